// The main window's menus and the pages they open.
#include "app/cappupdate.h"
#include "app/cappupdateprompt.h"
#include "app/window_main.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "liveview/widget_mainview.h"
#include "mainwindow/widget_controlpanel.h"
#include "users/widget_accountmanagement.h"

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcMainPages, "kv.app.pages")

} // namespace

void Window_Main::createMenuBar() {}

void Window_Main::connectMenuActions() {}

void Window_Main::createViewerDialogs() {}

void Window_Main::restoreWindowLayout() {}

void Window_Main::saveWindowLayout()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<Window_Base*>(widget))
            widget->hide();
    }
}

void Window_Main::triggerWizard()
{
    qCInfo(lcMainPages) << "setup wizard not part of this build";
}

void Window_Main::showPendingFtpUpgrade()
{
    qCDebug(lcMainPages) << "firmware-upgrade list not part of this build";
}

// Application update: the prompt asks, shows the progress and goes with the window, stopping
// the updater's thread; an installer that runs at exit closes the window.
void Window_Main::startUpdateCheck()
{
    auto* prompt = new CAppUpdatePrompt(this);
    connect(prompt, &CAppUpdatePrompt::closeWindowRequest, this, [this] {
        setConfirmExit(false);
        close();
    });
    prompt->start(CAppUpdate::instance());
}

void Window_Main::showLocalPlayer(const QString& file, qint64 position)
{
    Q_UNUSED(file)
    Q_UNUSED(position)
}

void Window_Main::controlpanelResponse()
{
    addPage(controlPanel(), QIcon(Model_ServiceLocator::iconPath(QStringLiteral("controlpanel"))),
            KVLanguage::text(1311));
}

void Window_Main::mainviewResponse()
{
    for (QWidget* page : openPages) {
        auto* view = qobject_cast<Widget_MainView*>(page);
        if (view && view->parentWindow() == this) {
            addPage(view, QIcon(Model_ServiceLocator::iconPath(QStringLiteral("mainview"))), KVLanguage::text(1297));
            return;
        }
    }
    auto* view = new Widget_MainView(this);
    view->setObjectName(QStringLiteral("mainview"));
    openPages.append(view);
    addPage(view, QIcon(Model_ServiceLocator::iconPath(QStringLiteral("mainview"))), KVLanguage::text(1297));
}

void Window_Main::playbackResponse() {}

void Window_Main::importResponse() {}

void Window_Main::logResponse() {}

void Window_Main::accountResponse()
{
    if (!m_pAccount || !openPages.contains(m_pAccount.data())) {
        m_pAccount = new Widget_AccountManagement(this);
        m_pAccount->setObjectName(QStringLiteral("account"));
        openPages.append(m_pAccount);
    }
    addPage(m_pAccount, QIcon(Model_ServiceLocator::iconPath(QStringLiteral("account"))), KVLanguage::text(1302));
}

void Window_Main::deviceResponse() {}

void Window_Main::fileResponse() {}

void Window_Main::eMapResponse() {}

void Window_Main::localplayBackResponse() {}

void Window_Main::localRecordSchedule() {}

void Window_Main::AlarmConfigResponse() {}

void Window_Main::openPictureResponse() {}

void Window_Main::openVideoResponse()
{
    showLocalPlayer(QString(), 0);
}

void Window_Main::switchUserResponse() {}

void Window_Main::systemConfigureationResponse() {}

void Window_Main::systemResponse() {}

void Window_Main::openwizardResponse() {}

void Window_Main::openmanualResponse() {}

void Window_Main::openaboutResponse() {}

void Window_Main::updateCommandResponse(int code)
{
    Q_UNUSED(code)
}

void Window_Main::downloadAppFinishResponse(const QString& path)
{
    Q_UNUSED(path)
}

void Window_Main::closeUpdateResponse() {}
