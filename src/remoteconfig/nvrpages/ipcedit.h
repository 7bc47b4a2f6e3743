#pragma once

#include "widgets/widget_dialogbase.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Changes the camera of an occupied channel of the IP-camera page. Works on a copy of the
// channel's record and ends with Accept and an IpcRecordResult on a valid OK.
class IPCEdit : public Widget_DialogBase
{
    Q_OBJECT

public:
    // record: the channel's 416-byte record (copied).
    IPCEdit(const QByteArray& record, QWidget* parent = nullptr);

    // The page's whole record list, for the address check.
    void setRecordList(const QList<QByteArray>& records);
    void showRecord();

public Q_SLOTS:
    void OnClickOk();
    void OnClickCancel();

public:
    QLabel* m_pLabChannel = nullptr;
    QLineEdit* m_pEditChannel = nullptr;
    QLabel* m_pLabChAlias = nullptr;
    QLineEdit* m_pEditChAlias = nullptr;
    QLabel* m_pLabAliasPos = nullptr;
    QComboBox* m_pComAliasPos = nullptr;
    QLabel* m_pLabIP = nullptr;
    QLineEdit* m_pEditIP = nullptr;
    QLabel* m_pLabNetmask = nullptr;
    QLineEdit* m_pEditNetmask = nullptr;
    QLabel* m_pLabPort = nullptr;
    QLineEdit* m_pEditPort = nullptr;
    QLabel* m_pLabProtocol = nullptr;
    QComboBox* m_pComProtocol = nullptr;
    QLabel* m_pLabName = nullptr;
    QLineEdit* m_pEditUser = nullptr;
    QLabel* m_pLabPwd = nullptr;
    QLineEdit* m_pEditPwd = nullptr;
    QPushButton* m_pBtnOK = nullptr;
    QPushButton* m_pBtnCancel = nullptr;

private:
    QByteArray m_record;
    QList<QByteArray> m_records;
    // The operator picked a protocol entry: a protocol code no entry holds goes back only until then.
    bool m_protocolPicked = false;
    // The texts the fields showed: a field left so goes back as the recorder served it, also a
    // value the field could not hold whole or that no check would pass.
    struct ShownTexts
    {
        QString alias;
        QString address;
        QString netmask;
        QString port;
        QString user;
        QString password;
    };
    ShownTexts m_shown;
};
