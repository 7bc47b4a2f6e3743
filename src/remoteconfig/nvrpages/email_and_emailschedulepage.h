#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/remotetest.h"

class EmailPage;

// Page 10 of the dialog: the e-mail page and, when the recorder keeps e-mail hours, the
// schedule page (the older recorders' own, or the newer recorders' week board in its e-mail
// mode). One of the two shows at a time; the schedule is saved only once it was shown.
class Email_And_EmailSchedulePage : public ParamDlg, public RemoteTestPage
{
    Q_OBJECT

public:
    explicit Email_And_EmailSchedulePage(QWidget* parent = nullptr);
    ~Email_And_EmailSchedulePage() override;

    // Builds this page for the dialog's E-mail button.
    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    RemoteTestState* remoteTestState(int testType) override;
    int startRemoteTest(int testType) override;
    void stopRemoteTest(int testType) override;
    QAbstractButton* remoteTestButton(int testType) override;

    EmailPage* emailPage() const { return m_pEmailPage; }
    ParamDlg* schedulePage() const { return m_pSchedulePage; }
    bool scheduleShown() const { return m_scheduleShown; }

public Q_SLOTS:
    void emailPageSwitchEmailSchedule();

private:
    void hand(ParamDlg* inner);

    EmailPage* m_pEmailPage = nullptr;
    ParamDlg* m_pSchedulePage = nullptr;
    bool m_scheduleShown = false;
};
