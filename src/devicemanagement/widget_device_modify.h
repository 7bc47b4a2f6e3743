#pragma once

#include "widgets/widget_dialogbase.h"

struct OnlineDeviceInfo;
class QLabel;
class QLineEdit;
class QPushButton;

// The body in which the user changes the network settings of a recorder found on the LAN:
// its address (when the recorder allows it), web port and media port, authorised by the
// recorder's user name and password. It writes the checked values into the found-device
// record itself and asks the search dialog to apply them (ModifyClicked); it stays open until
// that succeeds or the user cancels.
class widget_device_modify : public Widget_DialogBase
{
    Q_OBJECT

public:
    widget_device_modify(QWidget* parent, OnlineDeviceInfo* info);

    // A port text the recorder can use: a whole number from 1 to 65535.
    static bool isUsablePort(const QString& text);

public Q_SLOTS:
    void Modify();
    void cancel();

Q_SIGNALS:
    void ModifyClicked(void* info);

private:
    void refuse(QLineEdit* field, const QString& message);

    OnlineDeviceInfo* m_info;
    QLineEdit* m_editIP = nullptr;
    QLineEdit* m_editGateWay = nullptr;
    QLineEdit* m_editNetMask = nullptr;
    QLineEdit* m_editWebPort = nullptr;
    QLineEdit* m_editMediaPort = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editPwd = nullptr;
    QPushButton* m_btnModify = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
