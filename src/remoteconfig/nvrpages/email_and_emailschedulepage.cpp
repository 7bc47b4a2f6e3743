/*
 * Shows the e-mail form and, where that form reports schedule support, a second page for the
 * hours, in one layout with one of them visible at a time. initPage passes the dialog's session
 * values to the inner pages and must run before loadParams or saveParams, as it decides whether a
 * schedule page exists. Loading and saving go on to the inner pages and merge their results.
 * Remote test calls for the e-mail type pass to the e-mail form.
 */
#include "remoteconfig/nvrpages/email_and_emailschedulepage.h"

#include "platform/adapter/qkvadapterconstants.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/emailpage.h"
#include "remoteconfig/nvrpages/emailschedulepage.h"
#include "remoteconfig/nvrpages/newnvrschedulepage.h"
#include "remoteconfig/nvrpages/servicepageforms.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int ByteAlarmInputs = 168;
constexpr int ByteScheduleLayout = 234;
} // namespace

Email_And_EmailSchedulePage::Email_And_EmailSchedulePage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(Email);
    m_pEmailPage = new EmailPage(this);
}

Email_And_EmailSchedulePage::~Email_And_EmailSchedulePage() = default;

void Email_And_EmailSchedulePage::install()
{
    ServicePageForms::installInFront<Email_And_EmailSchedulePage>(Email);
}

// Copies this dialog's handle, channel data and device context into an inner page, then
// initialises it. The context has to be set first, because EmailPage::initPage reads capability
// bytes from it.
void Email_And_EmailSchedulePage::hand(ParamDlg* inner)
{
    inner->m_handle = m_handle;
    inner->m_channelCount = m_channelCount;
    inner->m_pChannelStatus = m_pChannelStatus;
    inner->m_channelStatusCount = m_channelStatusCount;
    inner->setDeviceContext(m_pContext);
    inner->initPage();
}

void Email_And_EmailSchedulePage::initPage()
{
    m_pInfoLabel->hide();
    hand(m_pEmailPage);
    // The frame names this page in its status line after the title of its info line.
    m_pInfoLabel->setText(m_pEmailPage->infoLabel()->text());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pEmailPage);
    m_pEmailPage->show();
    // The answer is valid only after hand has run the form's initPage. Returning here leaves
    // m_pSchedulePage null, which the other methods take as no schedule.
    if (!m_pEmailPage->scheduleSupported())
        return;
    const int byte234 = m_pContext ? m_pContext->byte(ByteScheduleLayout) : 0;
    QPushButton* returnButton = nullptr;
    // Either condition is enough: device kind 3 gets the week board even when the byte is 0.
    if (byte234 == 2 || m_deviceKind == 3) {
        auto* board = new NewNVRSchedulePage(
            this, 1, m_pContext ? m_pContext->byte(ByteAlarmInputs) : 0, m_pContext, byte234);
        hand(board);
        returnButton = board->returnButton();
        if (returnButton)
            returnButton->setVisible(true);
        m_pSchedulePage = board;
    } else {
        auto* hours = new EmailSchedulePage(this);
        hand(hours);
        returnButton = hours->returnButton();
        m_pSchedulePage = hours;
    }
    layout->addWidget(m_pSchedulePage);
    m_pSchedulePage->hide();
    connect(m_pEmailPage->scheduleButton(), &QPushButton::clicked, this,
        &Email_And_EmailSchedulePage::emailPageSwitchEmailSchedule);
    if (returnButton)
        connect(returnButton, &QPushButton::clicked, this,
            &Email_And_EmailSchedulePage::emailPageSwitchEmailSchedule);
}

int Email_And_EmailSchedulePage::loadParams()
{
    if (m_pSchedulePage) {
        // Both pages are loaded even when the first fails, and any failure becomes 1. Without a
        // schedule page the e-mail form's own code is returned.
        const int schedule = m_pSchedulePage->loadParams();
        const int email = m_pEmailPage->loadParams();
        if (schedule != 0 || email != 0)
            return 1;
    } else {
        const int email = m_pEmailPage->loadParams();
        if (email != 0)
            return email;
    }
    // Reached only after the loads succeeded, so a failed load leaves the tracking state as it
    // was.
    paramTrackingState().tracking = 1;
    return 0;
}

int Email_And_EmailSchedulePage::saveParams()
{
    const int email = m_pEmailPage->saveParams();
    if (!m_pSchedulePage || !m_scheduleShown)
        return email;
    // A failed e-mail save does not hold back the schedule; either failure gives 1.
    const int schedule = m_pSchedulePage->saveParams();
    return (email != 0 || schedule != 0) ? 1 : 0;
}

void Email_And_EmailSchedulePage::emailPageSwitchEmailSchedule()
{
    if (!m_pSchedulePage)
        return;
    // Stays set after going back to the e-mail form, so a later save still includes the schedule.
    m_scheduleShown = true;
    // isHidden tells whether the form itself was hidden, so the swap also works while this dialog
    // is not on screen.
    if (m_pEmailPage->isHidden()) {
        m_pSchedulePage->hide();
        m_pEmailPage->show();
    } else {
        m_pEmailPage->hide();
        m_pSchedulePage->show();
    }
}

RemoteTestState* Email_And_EmailSchedulePage::remoteTestState(int testType)
{
    return testType == RemoteTestEmail ? &m_pEmailPage->emailTest().state() : nullptr;
}

int Email_And_EmailSchedulePage::startRemoteTest(int testType)
{
    return testType == RemoteTestEmail ? m_pEmailPage->OnBtnEMailTest() : KVRemoteTestRefused;
}

void Email_And_EmailSchedulePage::stopRemoteTest(int testType)
{
    if (testType == RemoteTestEmail)
        m_pEmailPage->stopEmailTest();
}

QAbstractButton* Email_And_EmailSchedulePage::remoteTestButton(int testType)
{
    return testType == RemoteTestEmail ? m_pEmailPage->testButton() : nullptr;
}
