/*
 * Runs the start-up login as a whole and checks who is logged in afterwards, how many logins were
 * logged and which dialog came up. KVStartupLogin::run blocks while a dialog is open, so each test
 * queues its answer with onNextModal before calling it. The answer fills in the fields and presses
 * Return, or leaves the dialog. Users, settings and the current user are shared through the
 * database and Model_ServiceLocator, and init resets them before each test. A second start within
 * one test is played by clearing the current user and keeping the rest.
 */
#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "users/kvstartuplogin.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/kvusertable.h"
#include "users/widget_account_addsupper.h"
#include "users/widget_account_login.h"
#include "users/widget_account_setpassword.h"
#include "userstestenv.h"
#include "widgets/dialog_base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace UsersTestEnv;

namespace {

// The cast is unchecked, so the dialog has to be a Dialog_Base. Which form it holds is left to the
// caller, who tests the returned body with qobject_cast.
QWidget* bodyOf(QDialog* dialog)
{
    return static_cast<Dialog_Base*>(dialog)->bodyWidget();
}

// Returns the form's line edits without those inside combo boxes, since an editable combo box has
// a line edit of its own that findChildren also finds. In the login form the name is in a combo
// box, so index 0 is the password. Callers address the fields by position, so a new field in a
// form can shift their indexes.
QList<QLineEdit*> ownEdits(QWidget* body)
{
    QList<QLineEdit*> result;
    const auto all = body->findChildren<QLineEdit*>();
    for (QLineEdit* edit : all) {
        if (!edit->parentWidget()->inherits("QComboBox"))
            result.append(edit);
    }
    return result;
}

} // namespace

class tst_StartupLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void firstRunRegistersSuperUser();
    void cancelledFirstRunEndsProgram();
    void autoCreatedAdminSetsPasswordFirst();
    void autoLoginNeedsAStoredExistingUser_data();
    void autoLoginNeedsAStoredExistingUser();
    void loginDialogBoxTurnsAutomaticLoginOnAndOff();
    void rememberedNameStartsInThePasswordField();
};

void tst_StartupLogin::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_StartupLogin::init()
{
    reset();
}

void tst_StartupLogin::firstRunRegistersSuperUser()
{
    bool sawFirstRunDialog = false;
    onNextModal([&](QDialog* dialog) {
        // Only recorded here and verified after run(): a failing check inside the lambda would
        // leave the dialog open and run() blocked.
        sawFirstRunDialog = qobject_cast<Widget_Account_AddSupper*>(bodyOf(dialog)) != nullptr;
        const auto edits = ownEdits(bodyOf(dialog));
        // The fields are name, password and repeated password, in this order.
        edits[0]->setText(QStringLiteral("boss"));
        edits[1]->setText(QStringLiteral("bosspass"));
        edits[2]->setText(QStringLiteral("bosspass"));
        QTest::keyClick(edits[2], Qt::Key_Return);
    });
    QVERIFY(KVStartupLogin::run());
    QVERIFY(sawFirstRunDialog);
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("boss"));
    // The wizard's condition: the super user's first login.
    QCOMPARE(Model_ServiceLocator::curUser()->LoginTimes, 1);
    // One entry is counted for each login: 1 here, 2 after two starts, 0 when the dialog was left
    // with Escape.
    QCOMPARE(systemLogs(1), 1);
}

// Leaving the first dialog makes run() return false with nobody logged in, which tells the caller
// not to go on.
void tst_StartupLogin::cancelledFirstRunEndsProgram()
{
    onNextModal([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QVERIFY(!KVStartupLogin::run());
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);
}

// Plays two starts. In the first no user exists and the setting is on, so admin is created and has
// to choose a password. In the second the setting is still on, but admin is already stored and the
// ordinary login dialog comes up.
void tst_StartupLogin::autoCreatedAdminSetsPasswordFirst()
{
    Model_ServiceLocator::appSettings()->autoCreateSuper.setBoolValue(true);
    bool askedForPassword = false;
    onNextModal([&](QDialog* dialog) {
        askedForPassword = qobject_cast<Widget_Account_SetPassword*>(bodyOf(dialog)) != nullptr;
        const auto edits = ownEdits(bodyOf(dialog));
        edits[0]->setText(QStringLiteral("adminpass"));
        edits[1]->setText(QStringLiteral("adminpass"));
        QTest::keyClick(edits[1], Qt::Key_Return);
    });
    QVERIFY(KVStartupLogin::run());
    QVERIFY(askedForPassword);
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("admin"));
    QCOMPARE(int(Model_ServiceLocator::curUser()->Type), 0);
    QCOMPARE(Model_ServiceLocator::curUser()->LoginTimes, 1);
    // Looking admin up without a password must fail now, which shows that the password typed into
    // the dialog was stored.
    QVERIFY(!KVUserTable().getUser(QStringLiteral("admin"), QString()));

    // Next start: the stored admin now needs its password like anybody else.
    Model_ServiceLocator::setCurUser(nullptr);
    bool sawLoginDialog = false;
    onNextModal([&](QDialog* dialog) {
        sawLoginDialog = qobject_cast<Widget_Account_Login*>(bodyOf(dialog)) != nullptr;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QVERIFY(!KVStartupLogin::run());
    QVERIFY(sawLoginDialog);
}

// A dialog is expected only where the stored name matches no user: once it is empty, once it is
// unknown.
void tst_StartupLogin::autoLoginNeedsAStoredExistingUser_data()
{
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<bool>("dialogExpected");
    QTest::newRow("both set") << true << "root" << false;
    // The stored name alone decides, as the local settings dialog stores only the name.
    QTest::newRow("switch off") << false << "root" << false;
    QTest::newRow("no name") << true << "" << true;
    QTest::newRow("unknown name") << true << "gone" << true;
}

// One expectation decides all four checks. If a dialog is due, Escape ends it, so nobody is logged
// in and nothing is logged. If not, root is logged in and one login is logged.
void tst_StartupLogin::autoLoginNeedsAStoredExistingUser()
{
    QFETCH(bool, autoLogin);
    QFETCH(QString, storedName);
    QFETCH(bool, dialogExpected);
    QVERIFY(addUser(QStringLiteral("root"), QStringLiteral("rootpass"), 0) > 0);
    Model_ServiceLocator::appSettings()->autoLogin.setBoolValue(autoLogin);
    Model_ServiceLocator::appSettings()->autoLoginUserName.setStringValue(storedName);

    bool sawDialog = false;
    onNextModal([&](QDialog* dialog) {
        sawDialog = true;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    const bool loggedIn = KVStartupLogin::run();
    QCOMPARE(sawDialog, dialogExpected);
    QCOMPARE(loggedIn, !dialogExpected);
    QCOMPARE(UsersTestEnv::currentUserName(), dialogExpected ? QString() : QStringLiteral("root"));
    QCOMPARE(systemLogs(1), dialogExpected ? 0 : 1);
}

void tst_StartupLogin::loginDialogBoxTurnsAutomaticLoginOnAndOff()
{
    QVERIFY(addUser(QStringLiteral("root"), QStringLiteral("rootpass"), 0) > 0);
    // One start: nobody logged in yet; a login dialog, if one comes, is answered with the
    // password and the box set as given. Tells whether the dialog came.
    const auto start = [](bool tickBox) {
        Model_ServiceLocator::setCurUser(nullptr);
        Model_ServiceLocator::usersModel()->reload();
        bool sawDialog = false;
        // QPointer turns null if the timer is already gone once the dialog was answered, and
        // deleting null does nothing. A plain pointer could be deleted twice.
        const QPointer<QTimer> answer = onNextModal([&sawDialog, tickBox](QDialog* dialog) {
            sawDialog = true;
            QWidget* body = bodyOf(dialog);
            body->findChild<QCheckBox*>()->setChecked(tickBox);
            QLineEdit* password = ownEdits(body).at(0);
            password->setText(QStringLiteral("rootpass"));
            QTest::keyClick(password, Qt::Key_Return);
        });
        const bool loggedIn = KVStartupLogin::run();
        // No dialog came: the answer must not outlive this start (it holds sawDialog).
        delete answer.data();
        if (!loggedIn)
            return -1;
        return sawDialog ? 1 : 0;
    };

    QCOMPARE(start(true), 1);
    // The box was ticked: the next start logs in without asking.
    QCOMPARE(start(false), 0);
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("root"));
    QCOMPARE(systemLogs(1), 2);
}

void tst_StartupLogin::rememberedNameStartsInThePasswordField()
{
    QVERIFY(addUser(QStringLiteral("root"), QStringLiteral("rootpass"), 0) > 0);
    Model_ServiceLocator::setCurUser(nullptr);
    Model_ServiceLocator::usersModel()->reload();
    QString name;
    bool passwordFocused = false;
    const QPointer<QTimer> answer = onNextModal([&name, &passwordFocused](QDialog* dialog) {
        QWidget* body = bodyOf(dialog);
        name = body->findChild<QComboBox*>()->currentText();
        // Asks the dialog for its own focus widget, not the application, so the result does not
        // depend on the window being active.
        passwordFocused = dialog->focusWidget() == ownEdits(body).at(0);
        // The dialog is left without a login. The result of run() does not matter here, only what
        // was read from the form.
        dialog->reject();
    });
    KVStartupLogin::run();
    delete answer.data();
    QCOMPARE(name, QStringLiteral("root"));
    QVERIFY(passwordFocused);
}

QTEST_MAIN(tst_StartupLogin)
#include "tst_startuplogin.moc"
