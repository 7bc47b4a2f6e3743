/*
 * Joins the storage and e-mail pages into one settings page that shows one of them at a time.
 * initPage hands its handle, channel count, device kind and context to both; loads and saves are
 * then passed on and their results merged into 0 or 1. Remote test calls are routed to an inner
 * page by test type.
 */
#include "remoteconfig/nvrpages/cloudstorage_and_emailpage.h"

#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/cloudemailpage.h"
#include "remoteconfig/nvrpages/cloudstoragepage.h"
#include "remoteconfig/nvrpages/servicepageforms.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CloudStorage_And_EmailPage::CloudStorage_And_EmailPage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(Cloud);
    m_pStoragePage = new CloudStoragePage(this);
    m_pEmailPage = new CloudEmailPage(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pStoragePage);
    layout->addWidget(m_pEmailPage);
    // The frame's title is the storage page's.
    m_pInfoLabel->setText(m_pStoragePage->infoLabel()->text());
}

CloudStorage_And_EmailPage::~CloudStorage_And_EmailPage() = default;

void CloudStorage_And_EmailPage::install()
{
    ServicePageForms::installInFront<CloudStorage_And_EmailPage>(Cloud);
}

void CloudStorage_And_EmailPage::initPage()
{
    m_pInfoLabel->hide();
    for (ParamDlg* inner : { static_cast<ParamDlg*>(m_pStoragePage), static_cast<ParamDlg*>(m_pEmailPage) }) {
        // These have to be set before the inner initPage, where the e-mail page reads its cloud
        // type from the context.
        inner->m_handle = m_handle;
        inner->m_channelCount = m_channelCount;
        inner->m_deviceKind = m_deviceKind;
        inner->setDeviceContext(m_pContext);
        inner->initPage();
    }
    m_pEmailPage->setStorageAddressEdit(m_pStoragePage->addressEdit());
    m_pEmailPage->hide();
    m_pStoragePage->show();
    connect(m_pStoragePage->emailButton(), &QPushButton::clicked, this,
        &CloudStorage_And_EmailPage::OnBtnClickedButtonEmailAndReturn);
    connect(m_pEmailPage->returnButton(), &QPushButton::clicked, this,
        &CloudStorage_And_EmailPage::OnBtnClickedButtonEmailAndReturn);
}

int CloudStorage_And_EmailPage::loadParams()
{
    // An inner page whose test outcome is still awaited refuses its load and keeps the
    // holder disabled; a re-attach during the loads disables it again.
    if (m_pStoragePage->activationTest().testAwaited || m_pEmailPage->emailTest().testAwaited)
        return 1;
    // Enabled before the loads, so a disabling during them is not undone afterwards.
    setEnabled(true);
    const int storage = m_pStoragePage->loadParams();
    // Runs even when the storage load failed, so each page reflects its own result.
    const int email = m_pEmailPage->loadParams();
    if (storage != 0 || email != 0)
        return 1;
    paramTrackingState().tracking = 1;
    return 0;
}

int CloudStorage_And_EmailPage::saveParams()
{
    const int storage = m_pStoragePage->saveParams();
    // The e-mail half is sent only once its page has been opened. A result of 1 can mean that one
    // half was accepted and the other refused.
    const int email = m_emailShown ? m_pEmailPage->saveParams() : 0;
    return storage != 0 || email != 0 ? 1 : 0;
}

void CloudStorage_And_EmailPage::OnBtnClickedButtonEmailAndReturn()
{
    // Never reset here, so the e-mail settings are still saved after the user returns to the
    // storage page.
    m_emailShown = true;
    // Both buttons share this slot, so the direction comes from the current state. isHidden()
    // tells the page's own state, whereas isVisible() would also be false when a parent is hidden.
    const bool toEmail = m_pEmailPage->isHidden();
    m_pStoragePage->setVisible(!toEmail);
    m_pEmailPage->setVisible(toEmail);
}

RemoteTestState* CloudStorage_And_EmailPage::remoteTestState(int testType)
{
    if (testType == RemoteTestCloudStorage)
        return &m_pStoragePage->activationTest();
    if (testType == RemoteTestEmail)
        return &m_pEmailPage->emailTest();
    // A test type of neither inner page gives null here and in remoteTestButton, and 1 in
    // startRemoteTest.
    return nullptr;
}

int CloudStorage_And_EmailPage::startRemoteTest(int testType)
{
    if (testType == RemoteTestCloudStorage)
        return m_pStoragePage->OnBtnCloudStorageTest();
    if (testType == RemoteTestEmail)
        return m_pEmailPage->OnBtnCloudEmailTest();
    return 1;
}

void CloudStorage_And_EmailPage::stopRemoteTest(int testType)
{
    // A started activation is left to run to its end.
    if (testType == RemoteTestEmail)
        m_pEmailPage->stopEmailTest();
}

QAbstractButton* CloudStorage_And_EmailPage::remoteTestButton(int testType)
{
    if (testType == RemoteTestCloudStorage)
        return m_pStoragePage->activateButton();
    if (testType == RemoteTestEmail)
        return m_pEmailPage->testButton();
    return nullptr;
}
