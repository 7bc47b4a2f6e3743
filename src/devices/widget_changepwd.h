#pragma once

#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/widget_dialogbase.h"

#include <QByteArray>
#include <QVector>

#include <memory>

class KVDevice;
namespace Ui {
class Widget_ChangePwd;
}

// Asks for a new password for a recorder that still has its factory-default one, and writes it
// into the recorder's first account (parameter 505) through the device library.
//
// The body works on a copy of the device, never on the stored device. After a change the
// recorder accepted it ends with Accept and hands the copy (new Password, password state 3)
// to the caller, who then owns it; after a failed exchange with the recorder it ends with
// Accept and no object; Cancel ends with Cancel and no object. While the typed passwords are
// refused it stays open and sends nothing.
class Widget_ChangePwd : public Widget_DialogBase
{
    Q_OBJECT

public:
    // Values of a device's password state (KVDevice::passwordState): only NotAsked,
    // Needed and Changed are ever held by a stored device; the dialog's copy passes through
    // Changing to Changed or ChangeFailed.
    enum PasswordState : int {
        PasswordNotAsked = 0,
        PasswordNeeded = 1,
        PasswordChanging = 2,
        PasswordChanged = 3,
        PasswordChangeFailed = 4,
    };

    // The edits take at most this many characters.
    static constexpr int MaximumPasswordLength = 6;
    // The recorders' factory-default password; never accepted as a new one.
    static const char* const FactoryDefaultPassword;

    explicit Widget_ChangePwd(KVDevice* device, QWidget* parent = nullptr);
    ~Widget_ChangePwd() override;

    // Called once the body is in its shell, before it runs.
    void focusPasswordEdit();

    // The records of the last read, for inspection.
    QByteArray userListHeader() const { return m_userListHeader; }
    int userRecordCount() const { return m_userRecords.size(); }

    // Callbacks of the account query; they run inside the query, on the calling thread.
    static void userListHeaderCallback(const void* record, void* user);
    static void userRecordCallback(const void* record, void* user);

public Q_SLOTS:
    void OnModifyPwd();
    void OnCancel();

private:
    bool checkPasswords();
    bool readDeviceUsers();
    bool writeDeviceUsers();
    void clearTypedPasswords();

    std::unique_ptr<Ui::Widget_ChangePwd> ui;
    // The copy; null once it was handed out (or when no device was given).
    std::unique_ptr<KVDevice> m_pDevice;
    QByteArray m_userListHeader;
    QVector<SoleUserInfo> m_userRecords;
};
