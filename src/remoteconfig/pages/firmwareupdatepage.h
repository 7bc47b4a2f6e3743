#pragma once

#include "remoteconfig/frame/paramdlg.h"

#include <QPointer>

class QFileDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;

// Sends a firmware file from the PC to the recorder and shows how the recorder takes it. The
// transfer runs in the device library, which reports it to this page as UpgradeProgressEvent;
// the page has no device parameters of its own, so the frame offers no Refresh or Apply here.
class FirmwareUpdatePage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int UpgradeTypeNewer = 3;
    static constexpr int UpgradeTypeOlder = 1;

    explicit FirmwareUpdatePage(QWidget* parent = nullptr);
    // A transfer still running is stopped: the library must never report to a page that is gone.
    ~FirmwareUpdatePage() override;

    // Builds this page for the dialog's firmware update button from now on.
    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // The upgrade type the recorder takes: 3 when its information byte 230 has bit 7, else 1.
    int upgradeType() const;
    // The chosen firmware file, as the file dialog's OK sets it.
    void setChosenPath(const QString& path);
    QString chosenPath() const { return m_chosenPath; }
    bool upgradeRunning() const { return m_upgradeHandle != nullptr; }

    QLineEdit* pathEdit() const { return m_pPathEdit; }
    QLineEdit* statusEdit() const { return m_pStatusEdit; }
    QProgressBar* progressBar() const { return m_pProgress; }
    QPushButton* startButton() const { return m_pStartButton; }
    QPushButton* stopButton() const { return m_pStopButton; }
    QPushButton* browseButton() const { return m_pBrowseButton; }

public Q_SLOTS:
    void showfiledialog();
    void clickedButtonStart();
    void clickedButtonStop();
    void fileDialogClickOk();
    void fileDialogClickCancel();

protected:
    void customEvent(QEvent* event) override;

private:
    void showStatus(const QString& text);
    void showProgress(int percent);
    // Stops the transfer in the library (if any) and forgets its handle.
    void endUpgrade();

    QLineEdit* m_pPathEdit = nullptr;
    QPushButton* m_pBrowseButton = nullptr;
    QWidget* m_pStateHolder = nullptr;
    QLineEdit* m_pStatusEdit = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pStartButton = nullptr;
    QPushButton* m_pStopButton = nullptr;
    QString m_chosenPath;
    QPointer<QFileDialog> m_pFileDialog;
    KVAdapterHandle m_upgradeHandle = nullptr;
};
