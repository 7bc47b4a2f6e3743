#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/remotetest.h"
#include "remoteconfig/nvrpages/pageremotetest.h"

#include <QByteArray>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;

namespace ParamTracking {
class ComboBox;
class GroupBox;
class LineEdit;
} // namespace ParamTracking

// The recorder's dynamic DNS account (one DdnsRecord): on or off, the provider, the
// host name with the provider's fixed suffix, user and password. Two providers need no account:
// the host row then shows the recorder's device id, which the recorder can be asked to fetch
// (test 403). The page also runs the account check (test 302).
class DDNSPage : public ParamDlg, public RemoteTestPage
{
    Q_OBJECT

public:
    static constexpr int ParamIdUsers = 505;
    static constexpr int TestBodySize = 124;
    static constexpr int ProviderCount = 31;

    explicit DDNSPage(QWidget* parent = nullptr);
    ~DDNSPage() override;

    // Builds this page for the dialog's DDNS button.
    static void install();
    // The device-side provider j's name and fixed suffix (empty when it has none).
    static QString providerName(int provider);
    static QString providerSuffix(int provider, int byte234);
    // Providers for which the recorder registers under its device id, with no account.
    static bool needsNoAccount(int provider);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    RemoteTestState* remoteTestState(int testType) override;
    int startRemoteTest(int testType) override;
    void stopRemoteTest(int testType) override;
    QAbstractButton* remoteTestButton(int testType) override;

    void stopDdnsTest();
    void stopGetIdTest();
    PageRemoteTest& ddnsTest() { return m_ddnsTest; }
    PageRemoteTest& idTest() { return m_idTest; }
    // The provider number of the shown item (0 when the item carries none).
    int currentProvider() const;
    // The account check's body from the settings on screen.
    QByteArray testBody() const;
    const QByteArray& record() const { return m_record; }

    ParamTracking::GroupBox* ddnsGroup() const { return m_pGroup; }
    ParamTracking::ComboBox* providerList() const { return m_pProviderList; }
    ParamTracking::LineEdit* hostEdit() const { return m_pHostEdit; }
    ParamTracking::LineEdit* userEdit() const { return m_pUserEdit; }
    ParamTracking::LineEdit* passwordEdit() const { return m_pPasswordEdit; }
    ParamTracking::LineEdit* registrationEdit() const { return m_pRegistrationEdit; }
    ParamTracking::LineEdit* stateEdit() const { return m_pStateEdit; }
    QLabel* hostLabel() const { return m_pHostLabel; }
    QLabel* suffixLabel() const { return m_pSuffixLabel; }
    QPushButton* getButton() const { return m_pGetButton; }
    QPushButton* testButton() const { return m_pTestButton; }

public Q_SLOTS:
    void OnCbnSelchangeComboAddress();
    void OnBnClickedCheckDdns();
    int OnBtnDDNSTest();
    int OnGetButtonClicked();

protected:
    void customEvent(QEvent* event) override;

private:
    void setAccountMode(bool account);
    static void takeUserHeader(const void* record, void* user);
    static void takeUserRecord(const void* record, void* user);

    QByteArray m_record;
    PageRemoteTest m_ddnsTest;
    PageRemoteTest m_idTest;
    bool m_ddnsOn = false;
    // Only whether the first account has the text the id request needs; nothing else of the
    // account records is kept.
    bool m_userRecordSeen = false;
    bool m_userTextPresent = false;
    QString m_accountHostText;
    QString m_deviceIdText;
    bool m_lastAccountMode = true;
    bool m_deviceIdTextPending = true;
    bool m_accountHostTextPending = true;

    ParamTracking::GroupBox* m_pGroup = nullptr;
    ParamTracking::ComboBox* m_pProviderList = nullptr;
    QLabel* m_pHostLabel = nullptr;
    ParamTracking::LineEdit* m_pHostEdit = nullptr;
    QLabel* m_pSuffixLabel = nullptr;
    QPushButton* m_pGetButton = nullptr;
    QLabel* m_pUserLabel = nullptr;
    ParamTracking::LineEdit* m_pUserEdit = nullptr;
    QLabel* m_pPasswordLabel = nullptr;
    ParamTracking::LineEdit* m_pPasswordEdit = nullptr;
    QLabel* m_pRegistrationLabel = nullptr;
    ParamTracking::LineEdit* m_pRegistrationEdit = nullptr;
    QLabel* m_pStateLabel = nullptr;
    ParamTracking::LineEdit* m_pStateEdit = nullptr;
    QPushButton* m_pTestButton = nullptr;
};
