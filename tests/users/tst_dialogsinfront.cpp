/*
 * Opens eight dialogs, one per data row, while another window is active, and checks that each is
 * raised after it is shown and then becomes the active window. A row carries an Opens value.
 * dialogComesUpActive activates a plain window, queues a handler with onNextModal and only then
 * calls open, which prepares users and settings and starts the dialog. The handler has to be
 * queued first, as it is what inspects and closes the dialog while open is still running. The
 * users model and the settings are shared through Model_ServiceLocator, so init resets them before
 * each case.
 */
#include "../widgets/raiseaftershowwatch.h"

#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "users/kvstartuplogin.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/kvuserswitchviews.h"
#include "users/kvusertable.h"
#include "users/widget_account_lock.h"
#include "users/widget_account_login.h"
#include "users/widget_accountmanagement.h"
#include "userstestenv.h"
#include "widgets/dialog_base.h"
#include "widgets/kvtableview.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QTest>

using namespace UsersTestEnv;

namespace {

// One live tile showing a channel: switching users asks first.
class BusyViews : public KVUserSwitchViews
{
public:
    bool hasBusyGroups() const override { return true; }
    // Does nothing, so hasBusyGroups stays true even after the views were asked to close.
    void closeBusyGroupViews() override { }
};

// Each value selects a branch of open() and has its own row in dialogComesUpActive_data. A new
// value needs both: open() has no default branch, so a forgotten one opens nothing and the row
// fails on shown.
enum class Opens {
    FirstSuperUser,
    StartupLogin,
    NewPasswordOfCreatedAdmin,
    SwitchUser,
    SwitchQuestionWithOpenViews,
    AddAccount,
    DeleteAccountQuestion,
    LockScreen,
};

} // namespace

// Lets QTest keep the enum in a data column and QFETCH read it back. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Opens)

// Every dialog of the users area comes up in front of the window that was active, and takes
// the keys: none may open behind the main window.
class tst_DialogsInFront : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialogComesUpActive_data();
    void dialogComesUpActive();
    // Not a check: writes pictures of the login and lock forms into the folder KV_LOGIN_SHOTS names.
    void screenshots();

private:
    void logIn(qint64 id);
    void open(Opens opens, QWidget* other);

    // A member and not a local of open(), because the users model still holds its address after
    // open() returns, until cleanup() clears it.
    BusyViews m_busyViews;
};

void tst_DialogsInFront::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_DialogsInFront::init()
{
    reset();
}

// Runs after each row, failed ones included, so the fake views of one row cannot cause a question
// in the next.
void tst_DialogsInFront::cleanup()
{
    Model_ServiceLocator::usersModel()->setSwitchViews(nullptr);
}

// Makes a stored user the current one without password or dialog. The signal comes last, so its
// receivers find both the current user and the reloaded model up to date.
void tst_DialogsInFront::logIn(qint64 id)
{
    Model_ServiceLocator::setCurUser(KVUserTable().getUserById(id));
    Model_ServiceLocator::usersModel()->reload();
    Q_EMIT Model_ServiceLocator::usersModel()->curUserChangeSingal();
}

// Sets up what the chosen dialog needs and opens it. The window that was active is handed on only
// to the user switch and the screen lock; the other branches open their dialog without it.
void tst_DialogsInFront::open(Opens opens, QWidget* other)
{
    KVUsersModel* users = Model_ServiceLocator::usersModel();
    switch (opens) {
    case Opens::FirstSuperUser:
        KVStartupLogin::run();
        return;
    case Opens::StartupLogin:
        addUser(QStringLiteral("root"), QStringLiteral("rootpass"), KVUserType_Super);
        KVStartupLogin::run();
        return;
    case Opens::NewPasswordOfCreatedAdmin:
        // No user is added here. With this setting the start asks for the password of a created
        // admin instead of registering a first super user.
        Model_ServiceLocator::appSettings()->autoCreateSuper.setBoolValue(true);
        KVStartupLogin::run();
        return;
    case Opens::SwitchUser:
        logIn(addUser(QStringLiteral("root"), QStringLiteral("rootpass"), KVUserType_Super));
        addUserRow(QStringLiteral("op"), KVUserType_Operator, Model_ServiceLocator::curUser()->ID);
        Widget_Account_Login::switchUser(other);
        return;
    case Opens::SwitchQuestionWithOpenViews: {
        const qint64 root = addUser(QStringLiteral("root"), QStringLiteral("rootpass"), KVUserType_Super);
        addUser(QStringLiteral("op"), QStringLiteral("secret1"), KVUserType_Operator, root);
        logIn(root);
        users->setSwitchViews(&m_busyViews);
        // The name and password are right, so the login gets as far as the busy views and the
        // question about them. That is why op was added with a password.
        users->login(QStringLiteral("op"), QStringLiteral("secret1"));
        return;
    }
    case Opens::LockScreen:
        logIn(addUserRow(QStringLiteral("root"), KVUserType_Super, -1));
        Widget_Account_Lock::lockScreen(other);
        return;
    case Opens::AddAccount:
    case Opens::DeleteAccountQuestion: {
        const qint64 root = addUserRow(QStringLiteral("root"), KVUserType_Super, -1);
        addUserRow(QStringLiteral("op"), KVUserType_Operator, root);
        logIn(root);
        // The page is never shown: its handlers are called directly. It lives until the branch
        // returns, which is after its dialog was closed.
        Widget_AccountManagement page;
        if (opens == Opens::AddAccount) {
            page.addAccountResponse();
            return;
        }
        auto* table = page.findChild<KvTableView*>();
        // Rows count from 0, so this selects the second of the two stored users, across the full
        // row, before the delete handler runs.
        table->selectionModel()->select(
            table->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        page.deleteAccountResponse();
        return;
    }
    }
}

void tst_DialogsInFront::dialogComesUpActive_data()
{
    QTest::addColumn<Opens>("opens");
    QTest::newRow("first super user at start-up") << Opens::FirstSuperUser;
    QTest::newRow("login at start-up") << Opens::StartupLogin;
    QTest::newRow("new password of the created admin") << Opens::NewPasswordOfCreatedAdmin;
    QTest::newRow("switch user") << Opens::SwitchUser;
    QTest::newRow("switch question with open views") << Opens::SwitchQuestionWithOpenViews;
    QTest::newRow("add account") << Opens::AddAccount;
    QTest::newRow("delete account question") << Opens::DeleteAccountQuestion;
    QTest::newRow("screen lock") << Opens::LockScreen;
}

void tst_DialogsInFront::dialogComesUpActive()
{
    QFETCH(Opens, opens);
    // Another window of the client is in front when the dialog opens.
    QWidget other;
    other.show();
    other.activateWindow();
    // Without this wait the dialog might become active merely because no window was active yet,
    // and the test would prove nothing.
    QVERIFY(QTest::qWaitForWindowActive(&other));

    // Created before open(), so it is already in place when the dialog is shown.
    RaiseAfterShowWatch watch;
    bool shown = false;
    bool raised = false;
    bool active = false;
    // The results go into locals and are checked after open(). A failing QVERIFY in here would
    // return from the lambda alone and leave the dialog open, with open() still waiting. Each wait
    // ends after 5 seconds, so the dialog is closed even when both fail.
    onNextModal([&](QDialog* dialog) {
        shown = true;
        raised = QTest::qWaitFor([&] { return watch.raisedSinceShown(dialog); }, 5000);
        active = QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 5000);
        static_cast<Dialog_Base*>(dialog)->closeDialog();
    });
    open(opens, &other);
    // Checked first, since raised and active are false as well when no dialog came at all.
    QVERIFY(shown);
    QVERIFY(raised);
    QVERIFY(active);
}

void tst_DialogsInFront::screenshots()
{
    const QString folder = QString::fromLocal8Bit(qgetenv("KV_LOGIN_SHOTS"));
    if (folder.isEmpty())
        QSKIP("KV_LOGIN_SHOTS names the folder to write into");
    addUser(QStringLiteral("root"), QStringLiteral("rootpass"), KVUserType_Super);
    // grab() paints the form without showing the dialog, so nothing has to be closed here. The
    // user root is stored beforehand, so the login form has a user to work with.
    Dialog_Base login(new Widget_Account_Login, QStringLiteral("Login"), nullptr);
    QVERIFY(login.grab().save(QDir(folder).filePath(QStringLiteral("login.png"))));
    Dialog_Base lock(new Widget_Account_Lock, QStringLiteral("Lock"), nullptr);
    QVERIFY(lock.grab().save(QDir(folder).filePath(QStringLiteral("lock.png"))));
}

QTEST_MAIN(tst_DialogsInFront)
#include "tst_dialogsinfront.moc"
