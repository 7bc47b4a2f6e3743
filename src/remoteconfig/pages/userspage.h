#pragma once

#include "platform/adapter/qkvadapterrecords.h"
#include "remoteconfig/frame/paramdlg.h"

#include <array>
#include <vector>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class RecScheduleBox;

namespace ParamTracking {
class CheckBox;
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// The recorder's own accounts (not the client's users): their names, passwords and switches,
// eight operation rights and four per-channel rights, read and written whole as parameter 505.
// Recorders with the per-user list (information byte 173) get an editor for the selected
// account; older ones a read-only table, on newer recorders with the connection user's own
// password beneath it. Every account received is kept and sent back, shown or not.
class UsersPage : public ParamDlg
{
    Q_OBJECT

public:
    static constexpr int ParamIdUsers = 505;
    static constexpr int ListedAccounts = 7;

    explicit UsersPage(QWidget* parent = nullptr);
    ~UsersPage() override;

    // Builds this page for the dialog's Users button from now on.
    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    void connectUserList();
    bool verifyCurrentPassword();

    // What the dialog's checks before a save read and change.
    ParamTracking::ComboBox* passwordSwitch() const { return m_pPasswordSwitch; }
    ParamTracking::LineEdit* passwordEdit() const { return m_pPassword; }
    ParamTracking::LineEdit* confirmEdit() const { return m_pConfirm; }
    QLineEdit* currentPasswordEdit() const { return m_pCurrentPassword; }
    ParamTracking::LineEdit* userNameEdit() const { return m_pUserName; }
    ParamTracking::ComboBox* accountSwitch() const { return m_pAccountSwitch; }
    QString storedPassword() const { return m_storedPassword; }
    int firstPasswordSwitch() const { return m_firstPasswordSwitch; }
    // Whether the operator typed into the password or its confirmation since the account was
    // shown: until then the account's password goes back as the recorder holds it.
    bool passwordTyped() const;
    // The password of the account shown as the recorder holds it, which may be longer than the
    // edits show.
    QString shownPassword() const { return m_shownPassword; }

    // For the page's readers and tests.
    const std::vector<SoleUserInfo>& records() const { return m_records; }
    QListWidget* userList() const { return m_pUserList; }
    QTableWidget* table() const { return m_pTable; }
    int editedRow() const { return m_editedRow; }
    QCheckBox* operationBox(int bit) const;
    QCheckBox* rightBox(int right) const; // 0 live view, 1 playback, 2 backup, 3 PTZ
    RecScheduleBox* channelRow(int right) const;
    bool longPasswords() const;
    // The password of a record as the recorder's password flag selects it.
    QString recordPassword(const SoleUserInfo& record) const;
    static QString recordName(const SoleUserInfo& record);

public Q_SLOTS:
    void OnCbnSelchangeComboUse();
    void OnCbnSelchangeComboUsepsw();
    void OnBnClickedCheckRecback();
    void OnBnClickedCheckBackup();
    void OnBnClickedCheckPtz();
    void OnBnClickedCheckPview();
    void OnLbnSelchangeListUser();
    void OnEnKillfocusEditUsername();

protected:
    void customEvent(QEvent* event) override;

private:
    static void headerCallback(const void* record, void* user);
    static void itemCallback(const void* record, void* user);
    void takeRecord(const SoleUserInfo& record);
    void showUser(const SoleUserInfo& record);
    void showPasswords(const SoleUserInfo& record);
    void updateFieldStates();
    bool collectUser(SoleUserInfo& record);
    bool collectOwnPassword();
    void writePasswords(SoleUserInfo& record) const;
    int ownRecordIndex(bool last) const;
    bool editsOwnRecordOnly() const;
    bool ownPasswordOnly() const;
    bool isKestrin() const;
    bool isPellundra() const;
    bool isGalvo() const;
    bool strictEdition() const;
    void wipeSecrets();
    int askName(int textNumber);

    UserListHeader m_header {};
    std::vector<SoleUserInfo> m_records;
    std::vector<SoleUserInfo> m_arrived; // filled by a load in progress
    QListWidget* m_pUserList = nullptr;
    ParamTracking::ComboBox* m_pPasswordSwitch = nullptr;
    ParamTracking::LineEdit* m_pPassword = nullptr;
    ParamTracking::LineEdit* m_pConfirm = nullptr;
    QLineEdit* m_pCurrentPassword = nullptr;
    ParamTracking::LineEdit* m_pUserName = nullptr;
    int m_listedCount = 0;
    int m_firstPasswordSwitch = 0;
    QString m_storedPassword;
    QString m_shownPassword;
    ParamTracking::ComboBox* m_pAccountSwitch = nullptr;
    QTableWidget* m_pTable = nullptr;
    int m_editedRow = 0;
    bool m_protectedRow = false;

    QGroupBox* m_pUserGroup = nullptr;
    QGroupBox* m_pOperationGroup = nullptr;
    QGroupBox* m_pChannelGroup = nullptr;
    QGridLayout* m_pUserGrid = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QLabel* m_pSwitchLabel = nullptr;
    QLabel* m_pAccountLabel = nullptr;
    QLabel* m_pCurrentLabel = nullptr;
    QLabel* m_pPasswordLabel = nullptr;
    QLabel* m_pConfirmLabel = nullptr;
    std::array<ParamTracking::CheckBox*, 8> m_operationBoxes {};
    std::array<ParamTracking::CheckBox*, 4> m_rightBoxes {};
    std::array<RecScheduleBox*, 4> m_channelRows {};
};
