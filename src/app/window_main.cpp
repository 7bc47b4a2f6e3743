#include "app/window_main.h"

#include "app/cappupdate.h"
#include "app/cappupdateprompt.h"
#include "log/kvlogwriter.h"
#include "users/widget_account_lock.h"
#include "users/widget_accountmanagement.h"

#include <QCloseEvent>
#include <QLoggingCategory>
#include <QShortcut>

namespace {

Q_LOGGING_CATEGORY(lcMainWindow, "kv.app")

Window_Main* s_mainWindow = nullptr;

} // namespace

Window_Main::Window_Main(QWidget* parent)
    : QMainWindow(parent)
{
    if (!s_mainWindow)
        s_mainWindow = this;
    resize(1024, 768);
    createWorkers();
    auto* lock = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(lock, &QShortcut::activated, this, &Window_Main::lockScreen);
    addUserListShortcut();
}

// Until the main window's menus exist, Ctrl+U shows the user list page as the window's page.
void Window_Main::addUserListShortcut()
{
    auto* users = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_U), this);
    connect(users, &QShortcut::activated, this, [this] {
        if (!qobject_cast<Widget_AccountManagement*>(centralWidget()))
            setCentralWidget(new Widget_AccountManagement(this));
    });
}

Window_Main::~Window_Main()
{
    if (s_mainWindow == this)
        s_mainWindow = nullptr;
}

Window_Main* Window_Main::instance()
{
    return s_mainWindow;
}

void Window_Main::createWorkers()
{
    KVLogWriter::startThread();
}

void Window_Main::triggerWizard()
{
    qCInfo(lcMainWindow) << "setup wizard not part of this build";
}

void Window_Main::showPendingFtpUpgrade()
{
    qCDebug(lcMainWindow) << "firmware-upgrade list not part of this build";
}

// Application update: the prompt asks, shows the progress and goes with the window, stopping
// the updater's thread; an installer that runs at exit closes the window.
void Window_Main::startUpdateCheck()
{
    auto* prompt = new CAppUpdatePrompt(this);
    connect(prompt, &CAppUpdatePrompt::closeWindowRequest, this, &QWidget::close);
    prompt->start(CAppUpdate::instance());
}

void Window_Main::lockScreen()
{
    Widget_Account_Lock::lockScreen(this);
}

void Window_Main::closeEvent(QCloseEvent* event)
{
    Q_EMIT quitSig();
    QMainWindow::closeEvent(event);
}
