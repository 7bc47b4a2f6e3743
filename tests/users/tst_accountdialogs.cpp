/*
 * Drives the account dialogs (login, screen lock, creation of the first super user, password
 * checks) against a real test user table and checks what each one shows, emits and stores. A test
 * usually fills the form's widgets, calls the dialog's response method or sends keys, then reads
 * the tool tip text, the doneRequest signal, the current user and the log or table counts. Modal
 * dialogs block their caller, so those tests hand their steps to onNextModal before opening the
 * dialog. Settings, user model and current user are shared through Model_ServiceLocator, which is
 * why init resets the environment before each test.
 */
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "users/checkcurrentpassword.h"
#include "users/kvlockcover.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/widget_account_addsupper.h"
#include "users/widget_account_lock.h"
#include "users/widget_account_login.h"
#include "users/widget_check_password.h"
#include "userstestenv.h"
#include "widgets/dialog_base.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <optional>

using namespace UsersTestEnv;

namespace {

// The body's own line edits, in form order (the edit inside an editable combo box left out).
QList<QLineEdit*> edits(QWidget* body)
{
    QList<QLineEdit*> result;
    const auto all = body->findChildren<QLineEdit*>();
    for (QLineEdit* edit : all) {
        // An editable combo box owns an inner QLineEdit whose parent is the combo. Skipping it
        // makes index 0 the password field in the login and lock dialogs, whether or not their
        // combo is editable.
        if (!edit->parentWidget()->inherits("QComboBox"))
            result.append(edit);
    }
    return result;
}

// Reads the entries of the first combo box found in the body. The body must contain one, as the
// pointer is used unchecked.
QStringList comboItems(QWidget* body)
{
    QStringList items;
    auto* combo = body->findChild<QComboBox*>();
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

class tst_AccountDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase once, and init before each test and each data row. A slot ending
    // in _data supplies the rows for the test of the same name, so the two names must stay in
    // step.
    void initTestCase();
    void init();
    void shortPasswordIsRefusedWithoutQuery_data();
    void shortPasswordIsRefusedWithoutQuery();
    void wrongPasswordClearsAndReports();
    void unreadableDatabaseIsReportedAsSuch_data();
    void unreadableDatabaseIsReportedAsSuch();
    void repeatedFailuresDisableLoginUntilTheDelayPasses();
    void refusalTipStaysInsideTheDialog_data();
    void refusalTipStaysInsideTheDialog();
    void loginWithoutAutoLoginClearsStoredName();
    void returnInPasswordEditLogsIn();
    void adminUnderAutoCreateSkipsRule();
    void switchDialogLeavesOutCurrentUser();
    void lockDialogRefusesCloseAndEscape();
    void lockCoversWindowsAndHoldsPopups();
    void superUserDialogChecksInOrder();
    void superUserDialogRegistersAndLogsIn();
    void superUserDialogRefusesNameOfSpaces();
    void checkPasswordAcceptsAnyLength();
    void checkCurrentPasswordHandsTextBack();

private:
    // Id of the root account that init creates anew for each test; passed as the last argument
    // when a test adds further accounts.
    qint64 m_root = -1;
};

void tst_AccountDialogs::initTestCase()
{
    // A failed setup here makes Qt Test skip the remaining tests, with the environment's error
    // text as the message.
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_AccountDialogs::init()
{
    reset();
    // Each test starts with one account, root, of type 0. Tests that need an empty user table call
    // reset() again themselves.
    m_root = addUser(QStringLiteral("root"), QStringLiteral("rootpass"), 0);
    QVERIFY(m_root > 0);
}

void tst_AccountDialogs::shortPasswordIsRefusedWithoutQuery_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("text");
    // An empty password has its own text, 819; one that is present but too short, such as the five
    // letters of "abcde", gets 818.
    QTest::newRow("empty") << QString() << 819;
    QTest::newRow("five characters") << QStringLiteral("abcde") << 818;
}

// Proves that the length rule comes before the lookup: bob is stored with exactly the password
// typed, so a login that reached the user table would succeed, emit doneRequest and raise his
// login count. All three stay untouched.
void tst_AccountDialogs::shortPasswordIsRefusedWithoutQuery()
{
    QFETCH(QString, password);
    QFETCH(int, text);
    // Even an account that really has this password is not asked for.
    const qint64 bob = addUser(QStringLiteral("bob"), password, 2, m_root);
    Widget_Account_Login body;
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    body.findChild<QComboBox*>()->setCurrentText(QStringLiteral("bob"));
    edits(&body).at(0)->setText(password);
    body.loginResponse();
    QCOMPARE(QToolTip::text(), KVLanguage::text(text));
    QCOMPARE(done.count(), 0);
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);
    QCOMPARE(loginTimes(bob), 0);
}

// A refused login empties the password edit and leaves the dialog open, with no doneRequest and no
// current user.
void tst_AccountDialogs::wrongPasswordClearsAndReports()
{
    Widget_Account_Login body;
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    body.findChild<QComboBox*>()->setCurrentText(QStringLiteral("root"));
    QLineEdit* password = edits(&body).at(0);
    password->setText(QStringLiteral("wrongpass"));
    body.loginResponse();
    QCOMPARE(QToolTip::text(), KVLanguage::text(821));
    QVERIFY(password->text().isEmpty());
    QCOMPARE(done.count(), 0);
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);
}

void tst_AccountDialogs::unreadableDatabaseIsReportedAsSuch_data()
{
    QTest::addColumn<bool>("lockDialog");
    QTest::newRow("login") << false;
    QTest::newRow("unlock") << true;
}

void tst_AccountDialogs::unreadableDatabaseIsReportedAsSuch()
{
    QFETCH(bool, lockDialog);
    std::unique_ptr<Widget_DialogBase> body;
    if (lockDialog)
        body = std::make_unique<Widget_Account_Lock>();
    else
        body = std::make_unique<Widget_Account_Login>();
    // The form is built and filled while the table can still be read; only the login call itself
    // runs against the unreadable one.
    QSignalSpy done(body.get(), &Widget_DialogBase::doneRequest);
    body->findChild<QComboBox*>()->setCurrentText(QStringLiteral("root"));
    edits(body.get()).at(0)->setText(QStringLiteral("rootpass"));
    {
        // The guard lives for this block only, so its effect is limited to the login call and is
        // over before the checks below.
        UserTableUnreadable unreadable;
        if (lockDialog)
            static_cast<Widget_Account_Lock*>(body.get())->login();
        else
            static_cast<Widget_Account_Login*>(body.get())->loginResponse();
    }
    // Whether the pair was right is unknown: never "wrong user name or password".
    QCOMPARE(QToolTip::text(), KVLanguage::text(9504));
    // QToolTip::text() is empty when no tip is shown, so if text 9504 were missing, the comparison
    // above would pass without any message on screen.
    QVERIFY(!KVLanguage::text(9504).isEmpty());
    QCOMPARE(done.count(), 0);
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);
}

// Three wrong passwords in a row disable the login button. The first half checks that a correct
// password is held back during the delay, the second that the same password works once the button
// is enabled again.
void tst_AccountDialogs::repeatedFailuresDisableLoginUntilTheDelayPasses()
{
    Widget_Account_Login body;
    body.show();
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    body.findChild<QComboBox*>()->setCurrentText(QStringLiteral("root"));
    QLineEdit* password = edits(&body).at(0);
    QPushButton* loginButton = nullptr;
    for (QPushButton* button : body.findChildren<QPushButton*>()) {
        if (button->text() == KVLanguage::text(820))
            loginButton = button;
    }
    QVERIFY(loginButton);

    // Must be set up before the failures happen. It also acts as a check: Qt Test fails the test
    // if the expected warning never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed logins in a row")));
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The button has to be enabled before each of the three attempts, so the lockout may not
        // start after the first or second failure.
        QVERIFY(loginButton->isEnabled());
        password->setText(QStringLiteral("wrongpass"));
        loginButton->click();
        QCOMPARE(QToolTip::text(), KVLanguage::text(821));
    }
    QVERIFY(!loginButton->isEnabled());
    // Return still reaches the dialog; it is told to wait, and the right password is not tried.
    password->setText(QStringLiteral("rootpass"));
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(QToolTip::text(), KVLanguage::text(9505));
    QVERIFY(!KVLanguage::text(9505).isEmpty());
    QCOMPARE(done.count(), 0);
    // The login count of root is still 0, which shows that the correct password was not passed on
    // to a successful login.
    QCOMPARE(loginTimes(m_root), 0);

    // Polls while running the event loop, so a timer in the dialog can fire; the delay has to end
    // within five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(loginButton->isEnabled(), 5000);
    password->setText(QStringLiteral("rootpass"));
    loginButton->click();
    QCOMPARE(done.count(), 1);
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("root"));
}

void tst_AccountDialogs::refusalTipStaysInsideTheDialog_data()
{
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<int>("text");
    QTest::newRow("wrong pair") << false << 821;
    QTest::newRow("unreadable users") << true << 9504;
}

// The login dialog's refusal is read inside the dialog: its tool tip neither runs past the
// dialog's edge nor past its foot, however long the text.
void tst_AccountDialogs::refusalTipStaysInsideTheDialog()
{
    QFETCH(bool, unreadable);
    QFETCH(int, text);
    auto* body = new Widget_Account_Login;
    Dialog_Base dialog(body, KVLanguage::text(820), nullptr);
    dialog.move(20, 20);
    dialog.show();
    // Positions are compared below, so the dialog must really be on screen before the tip is
    // placed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    body->findChild<QComboBox*>()->setCurrentText(QStringLiteral("root"));
    edits(body).at(0)->setText(QStringLiteral("wrongpass"));
    {
        // The optional creates the guard only for the row that asks for it, yet still ends it with
        // the block in both cases.
        std::optional<UserTableUnreadable> gone;
        if (unreadable)
            gone.emplace();
        body->loginResponse();
    }
    QCOMPARE(QToolTip::text(), KVLanguage::text(text));
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Qt shows tool tips in a private top-level widget class, QTipLabel, so it can be found
        // only by its class name.
        if (widget->isVisible() && widget->inherits("QTipLabel"))
            tip = widget;
    }
    QVERIFY(tip);
    // Both rectangles are in screen coordinates, so they can be compared directly. The message
    // gives the tip's position and size for a failing run.
    QVERIFY2(dialog.frameGeometry().contains(tip->frameGeometry()),
        qPrintable(QStringLiteral("tip %1,%2 %3x%4 in dialog %5x%6")
                       .arg(tip->x())
                       .arg(tip->y())
                       .arg(tip->width())
                       .arg(tip->height())
                       .arg(dialog.width())
                       .arg(dialog.height())));
    // Removes the tip so that the next row does not find this one.
    QToolTip::hideText();
}

// The combo is not touched here: root is the only entry and is already selected. Logging in with
// the box unchecked must wipe the name stored beforehand.
void tst_AccountDialogs::loginWithoutAutoLoginClearsStoredName()
{
    Model_ServiceLocator::appSettings()->autoLoginUserName.setStringValue(QStringLiteral("root"));
    Widget_Account_Login body;
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    QCOMPARE(comboItems(&body), QStringList { "root" });
    QVERIFY(!body.findChild<QCheckBox*>()->isChecked());
    edits(&body).at(0)->setText(QStringLiteral("rootpass"));
    body.loginResponse();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).value<ResultType>(), Accept);
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("root"));
    QVERIFY(Model_ServiceLocator::appSettings()->autoLoginUserName.stringValue().isEmpty());
    QCOMPARE(systemLogs(1), 1);
}

// Counterpart of the test above: with the box checked, the login stores both the name and the
// autoLogin flag. Return in the password edit triggers it without the button.
void tst_AccountDialogs::returnInPasswordEditLogsIn()
{
    Widget_Account_Login body;
    body.show();
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    body.findChild<QCheckBox*>()->setChecked(true);
    QLineEdit* password = edits(&body).at(0);
    password->setText(QStringLiteral("rootpass"));
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(done.count(), 1);
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("root"));
    QCOMPARE(Model_ServiceLocator::appSettings()->autoLoginUserName.stringValue(), QStringLiteral("root"));
    QVERIFY(Model_ServiceLocator::appSettings()->autoLogin.boolValue());
}

// With autoCreateSuper set, the name "admin" is exempt from the minimum length. "short" has five
// characters, which gave bob text 818, but here the answer is 821.
void tst_AccountDialogs::adminUnderAutoCreateSkipsRule()
{
    Model_ServiceLocator::appSettings()->autoCreateSuper.setBoolValue(true);
    addUser(QStringLiteral("admin"), QStringLiteral("adminpass"), 1, m_root);
    Widget_Account_Login body;
    body.findChild<QComboBox*>()->setCurrentText(QStringLiteral("admin"));
    edits(&body).at(0)->setText(QStringLiteral("short"));
    body.loginResponse();
    // Not the length rule: the login itself refused the wrong password.
    QCOMPARE(QToolTip::text(), KVLanguage::text(821));
}

void tst_AccountDialogs::switchDialogLeavesOutCurrentUser()
{
    addUser(QStringLiteral("op"), QStringLiteral("secret1"), 2, m_root);
    // Root must be logged in before the dialogs are built, since their lists depend on the current
    // user.
    QVERIFY(Model_ServiceLocator::usersModel()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    {
        Widget_Account_Login login;
        QCOMPARE(comboItems(&login), QStringList { "op" });
    }
    systemLogs(0);
    const int lockLogs = systemLogs(3);
    Widget_Account_Lock lock;
    // Unlike the login dialog, the lock dialog offers the current user too, and lists it first.
    // The extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(comboItems(&lock), (QStringList { "root", "op" }));
    QVERIFY(!lock.findChild<QComboBox*>()->isEditable());
    // Constructing the lock dialog is enough to add one log entry of kind 3; comparing with the
    // earlier count leaves out entries already there.
    QCOMPARE(systemLogs(3), lockLogs + 1);
}

void tst_AccountDialogs::lockDialogRefusesCloseAndEscape()
{
    QVERIFY(Model_ServiceLocator::usersModel()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    bool stillOpenAfterEscapeAndClose = false;
    bool refusedWrongPassword = false;
    // Registered before lockScreen, which blocks until the dialog ends. Results leave through
    // flags because a failing QVERIFY inside the lambda would only return from the lambda and
    // leave the dialog open.
    onNextModal([&](QDialog* dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        QCoreApplication::processEvents();
        stillOpenAfterEscapeAndClose = dialog->isVisible();
        QWidget* body = static_cast<Dialog_Base*>(dialog)->bodyWidget();
        QLineEdit* password = edits(body).at(0);
        password->setText(QStringLiteral("wrongpass"));
        QTest::keyClick(password, Qt::Key_Return);
        // The lock dialog reports a wrong password with text 815, where the login dialog uses 821.
        refusedWrongPassword = dialog->isVisible() && QToolTip::text() == KVLanguage::text(815);
        password->setText(QStringLiteral("rootpass"));
        QTest::keyClick(password, Qt::Key_Return);
    });
    Widget_Account_Lock::lockScreen(nullptr);
    QVERIFY(stillOpenAfterEscapeAndClose);
    QVERIFY(refusedWrongPassword);
    // Exactly one entry of kind 4 is written by the whole run, so neither Escape, the close
    // attempt nor the wrong password adds one.
    QCOMPARE(systemLogs(4), 1);
}

// While locked, the open windows show nothing of their content and a window that comes up (an
// alarm popup) stays off the screen; both come back once the lock ends.
void tst_AccountDialogs::lockCoversWindowsAndHoldsPopups()
{
    QVERIFY(Model_ServiceLocator::usersModel()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    QWidget page;
    page.resize(400, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget popup;
    popup.resize(200, 150);
    bool covered = false;
    bool popupHeld = false;
    onNextModal([&](QDialog* dialog) {
        // The cover must fill the page exactly, in the page's own coordinates, while the lock
        // dialog itself has none, or the password could not be entered.
        QWidget* cover = KvLockCover::coverOf(&page);
        covered = cover && cover->isVisible() && cover->geometry() == page.rect()
            && !KvLockCover::coverOf(dialog);
        popup.show();
        QCoreApplication::processEvents();
        // Asks the native window, not the widget: show() has already been called on the popup, and
        // what matters is whether it reached the screen.
        popupHeld = popup.windowHandle() && !popup.windowHandle()->isVisible();
        QLineEdit* password = edits(static_cast<Dialog_Base*>(dialog)->bodyWidget()).at(0);
        password->setText(QStringLiteral("rootpass"));
        QTest::keyClick(password, Qt::Key_Return);
    });
    Widget_Account_Lock::lockScreen(&page);
    QVERIFY(covered);
    QVERIFY(popupHeld);
    QVERIFY(!KvLockCover::coverOf(&page));
    QVERIFY(popup.isVisible());
    // The widget counts as visible at once, but its native window may appear only after further
    // events, hence the retry.
    QTRY_VERIFY(popup.windowHandle() && popup.windowHandle()->isVisible());
}

// Each step repairs one field and expects the next complaint: no name 801, no password 807, five
// characters 805, differing repeat 806. "abcdef" gets past the length check, so six characters are
// enough.
void tst_AccountDialogs::superUserDialogChecksInOrder()
{
    reset();
    Widget_Account_AddSupper body;
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    const QList<QLineEdit*> fields = edits(&body);
    QCOMPARE(fields.size(), 3);
    body.registerResponse();
    QCOMPARE(QToolTip::text(), KVLanguage::text(801));
    fields[0]->setText(QStringLiteral("boss"));
    body.registerResponse();
    QCOMPARE(QToolTip::text(), KVLanguage::text(807));
    fields[1]->setText(QStringLiteral("abcde"));
    body.registerResponse();
    QCOMPARE(QToolTip::text(), KVLanguage::text(805));
    fields[1]->setText(QStringLiteral("abcdef"));
    fields[2]->setText(QStringLiteral("abcdeg"));
    body.registerResponse();
    QCOMPARE(QToolTip::text(), KVLanguage::text(806));
    QCOMPARE(done.count(), 0);
    QCOMPARE(count(QStringLiteral("TUser")), 0);
}

void tst_AccountDialogs::superUserDialogRegistersAndLogsIn()
{
    reset();
    Widget_Account_AddSupper body;
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    const QList<QLineEdit*> fields = edits(&body);
    fields[0]->setText(QStringLiteral("boss"));
    fields[1]->setText(QStringLiteral("bosspass"));
    fields[2]->setText(QStringLiteral("bosspass"));
    body.findChild<QCheckBox*>()->setChecked(true);
    body.registerResponse();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).value<ResultType>(), Accept);
    // The second signal argument is an object that the receiver must free, which the unique_ptr
    // does here.
    std::unique_ptr<QObject> result(done.first().at(1).value<QObject*>());
    QVERIFY(result);
    // The result has to be separate from the current user; otherwise freeing it would destroy the
    // user still logged in.
    QVERIFY(result.get() != Model_ServiceLocator::curUser());
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("boss"));
    QCOMPARE(int(Model_ServiceLocator::curUser()->Type), 0);
    // Registering also logs the new user in, which counts as the first login.
    QCOMPARE(Model_ServiceLocator::curUser()->LoginTimes, 1);
    QCOMPARE(Model_ServiceLocator::appSettings()->autoLoginUserName.stringValue(), QStringLiteral("boss"));
    // What start-up reads to log the stored name in.
    QVERIFY(Model_ServiceLocator::appSettings()->autoLogin.boolValue());
}

// A name made of three spaces is treated like an empty one: same text 801, and no row is written
// although both passwords match.
void tst_AccountDialogs::superUserDialogRefusesNameOfSpaces()
{
    reset();
    Widget_Account_AddSupper body;
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    const QList<QLineEdit*> fields = edits(&body);
    fields[0]->setText(QStringLiteral("   "));
    fields[1]->setText(QStringLiteral("bosspass"));
    fields[2]->setText(QStringLiteral("bosspass"));
    body.registerResponse();
    QCOMPARE(QToolTip::text(), KVLanguage::text(801));
    QCOMPARE(done.count(), 0);
    QCOMPARE(count(QStringLiteral("TUser")), 0);
}

// No length rule applies here: the five characters of "wrong" are refused as a mismatch, and all
// 22 of the expected password can be typed. The refusal appears in the dialog's label instead of a
// tool tip.
void tst_AccountDialogs::checkPasswordAcceptsAnyLength()
{
    const QString expected = QStringLiteral("a-much-longer-password");
    Widget_Check_Password body(expected);
    QSignalSpy done(&body, &Widget_DialogBase::doneRequest);
    QLineEdit* edit = edits(&body).at(0);
    edit->setText(QStringLiteral("wrong"));
    body.loginResponse();
    QCOMPARE(done.count(), 0);
    QCOMPARE(body.findChild<QLabel*>()->text(), KVLanguage::text(309));
    QVERIFY(edit->text().isEmpty());
    QTest::keyClicks(edit, expected);
    body.loginResponse();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).value<ResultType>(), Accept);
}

// The dialog accepts without judging the password and sets no result object; the caller reads the
// text from the body after exec returns.
void tst_AccountDialogs::checkCurrentPasswordHandsTextBack()
{
    auto* body = new CheckCurrentPassword;
    Dialog_Base dialog(body, QStringLiteral("Password Verification"), nullptr);
    onNextModal([body](QDialog*) {
        QLineEdit* edit = body->findChild<QLineEdit*>();
        QTest::keyClicks(edit, QStringLiteral("123456789"));
        body->findChildren<QPushButton*>().first()->click();
    });
    QCOMPARE(dialog.exec(), int(Accept));
    QCOMPARE(dialog.m_pResult, nullptr);
    // Nine characters were typed and eight come back, so the input stops at eight.
    QCOMPARE(body->typedPassword(), QStringLiteral("12345678"));
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_AccountDialogs)
#include "tst_accountdialogs.moc"
