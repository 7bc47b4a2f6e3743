#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/remotetest.h"

class CloudEmailPage;
class CloudStoragePage;

// The cloud page of the dialog: the storage page and the cloud e-mail page, one shown at a
// time, each switching to the other with a button. The e-mail page is saved only once it was
// shown. The holder answers the frame for both pages' tests, and is the page a test disables
// until the frame shows its outcome.
class CloudStorage_And_EmailPage : public ParamDlg, public RemoteTestPage
{
    Q_OBJECT

public:
    explicit CloudStorage_And_EmailPage(QWidget* parent = nullptr);
    ~CloudStorage_And_EmailPage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    RemoteTestState* remoteTestState(int testType) override;
    int startRemoteTest(int testType) override;
    void stopRemoteTest(int testType) override;
    QAbstractButton* remoteTestButton(int testType) override;

    CloudStoragePage* storagePage() const { return m_pStoragePage; }
    CloudEmailPage* emailPage() const { return m_pEmailPage; }
    bool emailShown() const { return m_emailShown; }

public Q_SLOTS:
    void OnBtnClickedButtonEmailAndReturn();

private:
    CloudStoragePage* m_pStoragePage = nullptr;
    CloudEmailPage* m_pEmailPage = nullptr;
    bool m_emailShown = false;
};
