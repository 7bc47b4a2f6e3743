/*
 * Drives the users model through login, user switching, adding, modifying and deleting, and checks
 * return codes, model rows, signals and stored rows against each other. Before each test init()
 * empties the tables through reset() and stores one super user, root, whose ID serves as parent
 * for further accounts. Accounts written with the environment's addUser() go straight to the
 * table, so the model lists them only after a login has loaded its rows. Where a login opens a
 * dialog, the answer is queued with onNextModal() beforehand, because login() does not return
 * until that dialog is closed.
 */
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/kvuserswitchviews.h"
#include "users/kvusertable.h"
#include "users/widget_account_setpassword.h"
#include "userstestenv.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace UsersTestEnv;

namespace {

// One live tile showing a channel.
class FakeViews : public KVUserSwitchViews
{
public:
    // Both overrides work on the same flag, so after a login attempt tileOpen tells whether the
    // model had the views closed. It starts true, which makes the busy case the default.
    bool hasBusyGroups() const override { return tileOpen; }
    void closeBusyGroupViews() override { tileOpen = false; }
    bool tileOpen = true;
};

KVUsersModel* model()
{
    return Model_ServiceLocator::usersModel();
}

} // namespace

class tst_UsersModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void wrongPasswordChangesNothing();
    void loginFillsRowsWithDescendantsDepthFirst();
    void loginAsCurrentUserEmitsWithoutReload();
    void switchWithoutOpenViewsAsksNothing();
    void switchWithBusyTile_data();
    void switchWithBusyTile();
    void deleteTakesAdministratorThenDescendantsDepthFirst();
    void deleteStopsAtUnlistedRecord();
    void deleteIsWholeWhenTheDatabaseRefusesARow();
    void deleteRefusesSelectionHoldingCurrentUserWhole();
    void duplicateAddReturnsMinusTwoAndWritesNothing();
    void addWritesOperationLogOnlyForNonSuperUsers();
    void modifyWithEmptyPasswordKeepsPassword();
    void modifyThatWritesNoRowChangesNothing_data();
    void modifyThatWritesNoRowChangesNothing();
    void nameOfSpacesOnlyIsRefused();
    void unreadableDatabaseIsNotAWrongPassword();
    void repeatedFailuresDelayTheNextLogin();
    void loginByNameNeedsExistingUser();
    void accountWithoutPasswordMustSetOne();
    void automaticLoginOfAccountWithoutPasswordAsksForOne();
    void hoveredRowIsPainted();

private:
    // ID of the root account. init() writes it anew for each test, because reset() deletes the old
    // row; -1 is also what addUser() returns on failure.
    qint64 m_super = -1;
};

void tst_UsersModel::initTestCase()
{
    // When this function fails, Qt Test runs none of the test functions, so they may rely on the
    // model being there.
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_UsersModel::init()
{
    // Must come before addUser(): a root row left by the previous test would make the name a
    // duplicate.
    reset();
    m_super = addUser(QStringLiteral("root"), QStringLiteral("rootpass"), 0);
    QVERIFY(m_super > 0);
}

void tst_UsersModel::wrongPasswordChangesNothing()
{
    // The spy is attached before the login, so a signal sent from inside the call would be
    // counted.
    QSignalSpy changed(model(), &KVUsersModel::curUserChangeSingal);
    QVERIFY(!model()->login(QStringLiteral("root"), QStringLiteral("wrongpass")));
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);
    QCOMPARE(changed.count(), 0);
    // Read from the table, not from the model: a refused login must not raise the stored counter
    // either.
    QCOMPARE(loginTimes(m_super), 0);
}

void tst_UsersModel::loginFillsRowsWithDescendantsDepthFirst()
{
    // The tree is root > a > b and root > d. Depth first gives root, a, b, d; a walk level by
    // level would give root, a, d, b.
    const qint64 a = addUser(QStringLiteral("a"), QStringLiteral("secret1"), 1, m_super);
    addUser(QStringLiteral("b"), QStringLiteral("secret1"), 2, a);
    addUser(QStringLiteral("d"), QStringLiteral("secret1"), 2, m_super);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    QCOMPARE(model()->userNames(), (QStringList { "root", "a", "b", "d" }));
    // The counter has to agree in both places: in the logged-in user's object and in its stored
    // row.
    QCOMPARE(Model_ServiceLocator::curUser()->LoginTimes, 1);
    QCOMPARE(loginTimes(m_super), 1);
    // Column 0 holds a running number, one more than the row index: row 2 shows 3.
    QCOMPARE(model()->data(model()->index(2, 0)).toInt(), 3);
    // Column 2 shows the type as English text; row 1 is a, stored with type 1.
    QCOMPARE(model()->data(model()->index(1, 2)).toString(), QStringLiteral("Administrator"));
}

void tst_UsersModel::loginAsCurrentUserEmitsWithoutReload()
{
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    // Kept to compare addresses later: a reload would replace the user objects, so the same
    // pointer together with no modelReset shows that the rows were left alone.
    KVUser* before = Model_ServiceLocator::curUser();
    QSignalSpy changed(model(), &KVUsersModel::curUserChangeSingal);
    QSignalSpy reset(model(), &QAbstractItemModel::modelReset);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    QCOMPARE(Model_ServiceLocator::curUser(), before);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reset.count(), 0);
    // The switch tests find one record of type 2 after a change of user; logging in again as the
    // same user must leave none.
    QCOMPARE(systemLogs(2), 0);
}

void tst_UsersModel::switchWithoutOpenViewsAsksNothing()
{
    addUser(QStringLiteral("op"), QStringLiteral("secret1"), 2, m_super);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    // No modal action is queued in this test. Should the model ask despite the closed tile,
    // nothing would answer the dialog and login() would not return.
    FakeViews views;
    views.tileOpen = false;
    model()->setSwitchViews(&views);
    QVERIFY(model()->login(QStringLiteral("op"), QStringLiteral("secret1")));
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("op"));
    // The rows belong to the user now logged in: op has no descendants, and root stands above it,
    // so op is the one row left.
    QCOMPARE(model()->userNames(), QStringList { "op" });
    QCOMPARE(systemLogs(2), 1);
}

void tst_UsersModel::switchWithBusyTile_data()
{
    // One flag drives both the key pressed and each expected value, so the two rows cover the
    // whole outcome of a refused and of an accepted switch.
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("cancel") << false;
    QTest::newRow("yes") << true;
}

void tst_UsersModel::switchWithBusyTile()
{
    QFETCH(bool, answerYes);
    const qint64 op = addUser(QStringLiteral("op"), QStringLiteral("secret1"), 2, m_super);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    FakeViews views;
    model()->setSwitchViews(&views);

    bool asked = false;
    // Queued before login(), since the dialog runs its own event loop inside that call and the
    // action has to fire there. Capturing locals by reference works because login() returns only
    // after the action has run.
    onNextModal([&](QDialog* dialog) {
        // The body widget tells which dialog came up. With another body the cast gives null and
        // asked stays false.
        asked = qobject_cast<Widget_ConfirmBox*>(static_cast<Dialog_Base*>(dialog)->bodyWidget()) != nullptr;
        // A key press belongs to the widget with the focus; the dialog itself takes it when no
        // child has the focus.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
            answerYes ? Qt::Key_Return : Qt::Key_Escape);
    });
    const bool switched = model()->login(QStringLiteral("op"), QStringLiteral("secret1"));
    QVERIFY(asked);
    QCOMPARE(switched, answerYes);
    QCOMPARE(UsersTestEnv::currentUserName(), answerYes ? QStringLiteral("op") : QStringLiteral("root"));
    // A cancelled switch must leave the views open, so the model may close them only after the
    // yes.
    QCOMPARE(views.tileOpen, !answerYes);
    QCOMPARE(systemLogs(2), answerYes ? 1 : 0);
    // A refused switch is no login.
    QCOMPARE(loginTimes(op), answerYes ? 1 : 0);
}

void tst_UsersModel::deleteTakesAdministratorThenDescendantsDepthFirst()
{
    // The tree is root > a > (b > c, d) and root > e, listed as root, a, b, c, d, e. Deleting a
    // must take b, c and d along and leave e.
    const qint64 a = addUser(QStringLiteral("a"), QStringLiteral("secret1"), 1, m_super);
    const qint64 b = addUser(QStringLiteral("b"), QStringLiteral("secret1"), 2, a);
    addUser(QStringLiteral("c"), QStringLiteral("secret1"), 2, b);
    addUser(QStringLiteral("d"), QStringLiteral("secret1"), 2, a);
    addUser(QStringLiteral("e"), QStringLiteral("secret1"), 2, m_super);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));

    QStringList order;
    QObject context;
    // rowsAboutToBeRemoved comes while the row is still in users(), so its name can be read. Only
    // the first row of each signal is noted: one removal of rows 1 to 4 would give just "a", so
    // the expected list also demands removal row by row. The context object ends the connection
    // when the test returns.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, &context,
        [&](const QModelIndex&, int first, int) { order << model()->users().at(first)->Name; });
    // Row 1 is a; its descendants are not part of the selection.
    QCOMPARE(model()->deleteUsers({ model()->users().at(1) }), 0);
    QCOMPARE(order, (QStringList { "a", "b", "c", "d" }));
    QCOMPARE(model()->userNames(), (QStringList { "root", "e" }));
    QCOMPARE(count(QStringLiteral("TUser")), 2);
}

void tst_UsersModel::deleteRefusesSelectionHoldingCurrentUserWhole()
{
    const qint64 a = addUser(QStringLiteral("a"), QStringLiteral("secret1"), 1, m_super);
    addUser(QStringLiteral("b"), QStringLiteral("secret1"), 2, a);
    QVERIFY(model()->login(QStringLiteral("a"), QStringLiteral("secret1")));
    // The operator first, then the logged-in administrator: nobody goes.
    QCOMPARE(model()->deleteUsers({ model()->users().at(1), model()->users().at(0) }), -2);
    QCOMPARE(model()->userNames(), (QStringList { "a", "b" }));
    // The table still holds root, a and b. The model lists two of them, because root is no
    // descendant of a.
    QCOMPARE(count(QStringLiteral("TUser")), 3);
}

void tst_UsersModel::deleteStopsAtUnlistedRecord()
{
    addUser(QStringLiteral("a"), QStringLiteral("secret1"), 2, m_super);
    addUser(QStringLiteral("b"), QStringLiteral("secret1"), 2, m_super);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    // A record that the model does not list, placed between two that it does, to show how far the
    // deletion gets.
    KVUser stranger;
    // The records are taken in order: a goes, the stranger ends the run with -1, and b is not
    // reached. Unlike the refusal with -2, what was deleted before the stop stays deleted.
    QCOMPARE(model()->deleteUsers({ model()->users().at(1), &stranger, model()->users().at(2) }), -1);
    QCOMPARE(model()->userNames(), (QStringList { "root", "b" }));
}

void tst_UsersModel::deleteIsWholeWhenTheDatabaseRefusesARow()
{
    const qint64 a = addUser(QStringLiteral("a"), QStringLiteral("secret1"), 1, m_super);
    const qint64 b = addUser(QStringLiteral("b"), QStringLiteral("secret1"), 2, a);
    addUser(QStringLiteral("c"), QStringLiteral("secret1"), 2, b);
    addUser(QStringLiteral("e"), QStringLiteral("secret1"), 2, m_super);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    {
        KVDatabase db;
        // A temporary trigger exists only on the SQLite connection that made it, so it fires only
        // if the model deletes over the same connection. RAISE(ABORT) undoes just the refused
        // statement; rows deleted before it come back only when the whole transaction is rolled
        // back, and that is what this test is after.
        QVERIFY(
            db.query().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_e BEFORE DELETE ON TUser "
                                           "WHEN OLD.Name = 'e' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }
    // The administrator with its descendants, and a second user whose row is refused: none goes.
    QCOMPARE(model()->deleteUsers({ model()->users().at(1), model()->users().at(4) }), -2);
    {
        KVDatabase db;
        // Dropped before the next test: while the trigger stands and e exists, the DELETE on TUser
        // in reset() would be refused and the old rows would stay.
        QVERIFY(db.query().exec(QStringLiteral("DROP TRIGGER temp.refuse_e")));
    }
    // Rows and table must both be whole. If the model removed its rows before the database had
    // agreed, a, b and c would be missing here.
    QCOMPARE(model()->userNames(), (QStringList { "root", "a", "b", "c", "e" }));
    QCOMPARE(count(QStringLiteral("TUser")), 5);
}

void tst_UsersModel::duplicateAddReturnsMinusTwoAndWritesNothing()
{
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    // Called for its side effect: it stores the queued log records, so that the count taken below
    // does not grow later through records of the login.
    systemLogs(0);
    const int rows = model()->rowCount();
    const int operationLogs = count(QStringLiteral("TOperationLog"));
    // On the heap, because addUser() takes the object over even when it refuses it. The QPointer
    // below becomes null once the object has been deleted, which proves that the model did so.
    auto* again = new KVUser;
    again->Name = QStringLiteral("root");
    // Differs from root's password on purpose: the name alone makes the duplicate.
    again->Password = QStringLiteral("other1");
    again->ParentUserID = m_super;
    QPointer<KVUser> watch(again);
    QCOMPARE(model()->addUser(again), -2);
    QVERIFY(watch.isNull());
    QCOMPARE(model()->rowCount(), rows);
    QCOMPARE(count(QStringLiteral("TUser")), 1);
    // Flushes again before counting; a record still in the queue would otherwise go unnoticed.
    systemLogs(0);
    QCOMPARE(count(QStringLiteral("TOperationLog")), operationLogs);
}

void tst_UsersModel::addWritesOperationLogOnlyForNonSuperUsers()
{
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    systemLogs(0);
    const int before = count(QStringLiteral("TOperationLog"));
    auto* op = new KVUser;
    op->Name = QStringLiteral("op");
    op->Password = QStringLiteral("secret1");
    op->ParentUserID = m_super;
    QCOMPARE(model()->addUser(op), 0);
    // After a successful add the model keeps this very object as its last row, so the pointer
    // stays usable here. The plain password must be gone from it.
    QVERIFY(op->Password.isEmpty());
    QCOMPARE(model()->users().last(), op);
    systemLogs(0);
    QCOMPARE(count(QStringLiteral("TOperationLog")), before + 1);

    auto* super = new KVUser;
    super->Name = QStringLiteral("root2");
    super->Password = QStringLiteral("secret1");
    // Type 0 makes this a super user, and its addition leaves no operation record: the count stays
    // at before + 1, where op had brought it.
    super->Type = 0;
    QCOMPARE(model()->addUser(super), 0);
    systemLogs(0);
    QCOMPARE(count(QStringLiteral("TOperationLog")), before + 1);
}

void tst_UsersModel::modifyWithEmptyPasswordKeepsPassword()
{
    addUser(QStringLiteral("op"), QStringLiteral("secret1"), 2, m_super);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    KVUser edited;
    // Fills a copy, so edits stay out of the model until modifyUser() accepts them. The copy
    // carries no password, and an empty one therefore has to mean "keep the stored one".
    QCOMPARE(model()->userAt(model()->index(1, 0), &edited), 1);
    QVERIFY(edited.Password.isEmpty());
    QCOMPARE(model()->modifyUser(&edited), 0);
    // getUser() finds a user only by a matching name and password, which makes it the proof of
    // what is stored. The caller owns the object it returns, hence the unique_ptr.
    QVERIFY(std::unique_ptr<KVUser>(KVUserTable().getUser(QStringLiteral("op"), QStringLiteral("secret1"))));

    edited.Password = QStringLiteral("changed1");
    QCOMPARE(model()->modifyUser(&edited), 0);
    QVERIFY(model()->users().at(1)->Password.isEmpty());
    // Null is expected here: the old password must stop working as soon as the new one is stored.
    QVERIFY(!KVUserTable().getUser(QStringLiteral("op"), QStringLiteral("secret1")));
    std::unique_ptr<KVUser> found(KVUserTable().getUser(QStringLiteral("op"), QStringLiteral("changed1")));
    QVERIFY(found);

    KVUser unknown;
    // An ID that no listed user has. The answer is -1, apart from the -2 given for a listed user
    // whose row could not be written.
    unknown.ID = 9999;
    QCOMPARE(model()->modifyUser(&unknown), -1);
}

void tst_UsersModel::modifyThatWritesNoRowChangesNothing_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("row deleted meanwhile") << QStringLiteral("DELETE FROM TUser WHERE Name = 'op'");
    // The renamed row keeps its ID. An update that looked for the ID alone would still find it and
    // overwrite somebody else's change, so this case needs the name checked as well.
    QTest::newRow("row renamed meanwhile")
        << QStringLiteral("UPDATE TUser SET Name = 'other' WHERE Name = 'op'");
}

void tst_UsersModel::modifyThatWritesNoRowChangesNothing()
{
    QFETCH(QString, change);
    addUser(QStringLiteral("op"), QStringLiteral("secret1"), 2, m_super);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    KVUser edited;
    QCOMPARE(model()->userAt(model()->index(1, 0), &edited), 1);
    // Runs past the model, which goes on listing op as it was loaded.
    QVERIFY(KVDatabase().query().exec(change));
    systemLogs(0);
    const int operationLogs = count(QStringLiteral("TOperationLog"));
    QSignalSpy redrawn(model(), &QAbstractItemModel::dataChanged);

    // A value that the row cannot have by itself. If the model copied the edit before the database
    // had accepted it, row 1 would show 42 and dataChanged would be sent.
    edited.LoginTimes = 42;
    edited.Password = QStringLiteral("changed1");
    QCOMPARE(model()->modifyUser(&edited), -2);
    QCOMPARE(model()->users().at(1)->LoginTimes, 0);
    QCOMPARE(redrawn.count(), 0);
    systemLogs(0);
    QCOMPARE(count(QStringLiteral("TOperationLog")), operationLogs);
}

void tst_UsersModel::nameOfSpacesOnlyIsRefused()
{
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    auto* blank = new KVUser;
    // The password and parent are the same as in an accepted add, so only the blank name can cause
    // the refusal.
    blank->Name = QStringLiteral("   ");
    blank->Password = QStringLiteral("secret1");
    blank->ParentUserID = m_super;
    QCOMPARE(model()->addUser(blank), -2);
    QCOMPARE(count(QStringLiteral("TUser")), 1);
    QCOMPARE(model()->rowCount(), 1);
}

void tst_UsersModel::unreadableDatabaseIsNotAWrongPassword()
{
    {
        UserTableUnreadable unreadable;
        // Four attempts, one more than the three refusals in a row that start a delay in the test
        // below. If these counted as wrong passwords, a delay would be running by the end.
        for (int attempt = 0; attempt < 4; ++attempt) {
            QVERIFY(!model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
            QCOMPARE(model()->lastLoginFailure(), KVUsersModel::LoginFailure::DatabaseUnavailable);
        }
    }
    // Not a guess: nothing was learnt about the pair, so no delay follows.
    QCOMPARE(model()->loginDelayRemaining(), 0);
    // The inner block has ended, and with it the table has its name back, so the same pair now
    // succeeds at once.
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
}

void tst_UsersModel::repeatedFailuresDelayTheNextLogin()
{
    QVERIFY(!model()->login(QStringLiteral("root"), QStringLiteral("wrong-1")));
    QVERIFY(!model()->login(QStringLiteral("root"), QStringLiteral("wrong-2")));
    // Two failures are still free; the delay starts with the third.
    QCOMPARE(model()->loginDelayRemaining(), 0);
    // Has to be set up before the third attempt. It also demands the message: the test fails if
    // the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed logins in a row")));
    QVERIFY(!model()->login(QStringLiteral("root"), QStringLiteral("wrong-3")));
    QCOMPARE(model()->lastLoginFailure(), KVUsersModel::LoginFailure::Refused);
    QVERIFY(model()->loginDelayRemaining() > 0);

    // The right pair is not even tried while the delay runs.
    QVERIFY(!model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    QCOMPARE(model()->lastLoginFailure(), KVUsersModel::LoginFailure::TooSoon);
    // A right pair sent too early leaves no trace: the counter stays at 0 and nobody is logged in.
    QCOMPARE(loginTimes(m_super), 0);
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);

    // The next failure waits longer and is not logged again.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("failed logins in a row")));
    // Polls while events go on being handled. The third failure's delay must run out within 5000
    // ms.
    QTRY_COMPARE_WITH_TIMEOUT(model()->loginDelayRemaining(), 0, 5000);
    QVERIFY(!model()->login(QStringLiteral("root"), QStringLiteral("wrong-4")));
    QVERIFY(model()->loginDelayRemaining() > 1000);

    QTRY_COMPARE_WITH_TIMEOUT(model()->loginDelayRemaining(), 0, 5000);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    // A right pair ends the series.
    QCOMPARE(model()->loginDelayRemaining(), 0);
    // Without the restart this would be the fifth failure and bring a delay; as the first of a new
    // series it brings none.
    QVERIFY(!model()->login(QStringLiteral("root"), QStringLiteral("wrong-5")));
    QCOMPARE(model()->loginDelayRemaining(), 0);
}

void tst_UsersModel::loginByNameNeedsExistingUser()
{
    // No password is passed here, so the name is all there is to check. An unknown one must leave
    // nobody logged in, while a known one counts as a login like the others.
    QVERIFY(!model()->loginByName(QStringLiteral("nobody")));
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);
    QVERIFY(model()->loginByName(QStringLiteral("root")));
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("root"));
    QCOMPARE(loginTimes(m_super), 1);
}

void tst_UsersModel::accountWithoutPasswordMustSetOne()
{
    // Removes the root account made by init(), which leaves admin as the sole account. The model
    // accepts it without a password.
    reset();
    auto* admin = new KVUser;
    admin->Name = QStringLiteral("admin");
    admin->Type = 0;
    QCOMPARE(model()->addUser(admin), 0);

    // Cancelled: nobody logs in.
    onNextModal([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QVERIFY(!model()->login(QStringLiteral("admin"), QString()));
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);

    onNextModal([](QDialog* dialog) {
        auto* body
            = qobject_cast<Widget_Account_SetPassword*>(static_cast<Dialog_Base*>(dialog)->bodyWidget());
        QVERIFY(body);
        const auto edits = body->findChildren<QLineEdit*>();
        QCOMPARE(edits.size(), 2);
        // Too short first: refused, the dialog stays.
        edits[0]->setText(QStringLiteral("abc"));
        edits[1]->setText(QStringLiteral("abc"));
        // Return submits the dialog. Three characters are refused and the dialog stays open, so
        // the same action can go on and enter a longer password.
        QTest::keyClick(edits[1], Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        edits[0]->setText(QStringLiteral("newsecret"));
        edits[1]->setText(QStringLiteral("newsecret"));
        QTest::keyClick(edits[1], Qt::Key_Return);
    });
    QVERIFY(model()->login(QStringLiteral("admin"), QString()));
    QCOMPARE(UsersTestEnv::currentUserName(), QStringLiteral("admin"));
    // Setting the password must replace the empty one in the table, or the account would still
    // open without one.
    QVERIFY(!KVUserTable().getUser(QStringLiteral("admin"), QString()));
    QVERIFY(
        std::unique_ptr<KVUser>(KVUserTable().getUser(QStringLiteral("admin"), QStringLiteral("newsecret"))));
}

void tst_UsersModel::automaticLoginOfAccountWithoutPasswordAsksForOne()
{
    reset();
    auto* admin = new KVUser;
    admin->Name = QStringLiteral("admin");
    admin->Type = 0;
    QCOMPARE(model()->addUser(admin), 0);
    bool asked = false;
    onNextModal([&asked](QDialog* dialog) {
        asked = qobject_cast<Widget_Account_SetPassword*>(static_cast<Dialog_Base*>(dialog)->bodyWidget());
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // Login by name skips the password check, but it must not skip this question. Escape therefore
    // ends it with nobody logged in.
    QVERIFY(!model()->loginByName(QStringLiteral("admin")));
    QVERIFY(asked);
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);
}

void tst_UsersModel::hoveredRowIsPainted()
{
    addUser(QStringLiteral("op"), QStringLiteral("secret1"), 2, m_super);
    QVERIFY(model()->login(QStringLiteral("root"), QStringLiteral("rootpass")));
    // Row 1 alone gets the brush. For other rows data() must return an invalid value, which leaves
    // the background to the view.
    model()->setHoveredRow(1);
    QCOMPARE(model()->data(model()->index(1, 1), Qt::BackgroundRole).value<QBrush>().color(),
        QColor(251, 251, 194));
    QVERIFY(!model()->data(model()->index(0, 1), Qt::BackgroundRole).isValid());
}

QTEST_MAIN(tst_UsersModel)
#include "tst_usersmodel.moc"
