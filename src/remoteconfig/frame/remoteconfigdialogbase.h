#pragma once

#include <QDialog>
#include <QPoint>

class Dialog_TitleBar;
class KVDevice;
class RemoteSetWidget;

// The remote configuration dialog of one device: a title bar over the RemoteSetWidget body.
// Callers build it on the stack, run exec() and destroy it; open() does all of that.
class RemoteConfigDialogBase : public QDialog
{
    Q_OBJECT

public:
    RemoteConfigDialogBase(KVDevice* device, QWidget* parent = nullptr);
    ~RemoteConfigDialogBase() override;

    // Opens the dialog for device and runs it modally. The user's right to configure the
    // device is checked again here, whatever offered the entry; a device whose information
    // cannot be read gets no dialog. Both cases tell the user. Returns whether it was shown.
    static bool open(KVDevice* device, QWidget* parent = nullptr);
    // Whether the device information was read when the dialog was built.
    bool isUsable() const { return m_usable; }
    RemoteSetWidget* body() const { return m_pBody; }
    Dialog_TitleBar* titleBar() const { return m_pTitleBar; }

public Q_SLOTS:
    void moveWindow(QPoint delta);
    void doCloseDialog();
    // Escape closes the dialog the same way as its close button.
    void reject() override;

private:
    KVDevice* m_pDevice = nullptr;
    Dialog_TitleBar* m_pTitleBar = nullptr;
    RemoteSetWidget* m_pBody = nullptr;
    bool m_usable = false;
};
