/*
 * Tests the user list page on top of stored users, from button states to the dialogs it opens. A
 * test stores its users, makes one of them current with logIn, builds a page and then selects rows
 * and reads the three buttons. Users have to be stored before logIn, because that is where the
 * shared users model is reloaded. Row numbers are positions in the current user's own list, so the
 * same number can mean another user after a different login. Modal dialogs are answered by a
 * handler that is registered before the action that opens them.
 */
#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/kvusertable.h"
#include "users/widget_account_add.h"
#include "users/widget_accountmanagement.h"
#include "userstestenv.h"
#include "widgets/dialog_base.h"
#include "widgets/kvtableview.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace UsersTestEnv;

// The user list page: which buttons each user gets, and what Delete and a double click do.
class tst_AccountManagement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void addFollowsTypeAndPermissionLevels_data();
    void addFollowsTypeAndPermissionLevels();
    void operatorSeesItselfAndMayOnlyModify();
    void nobodyDeletesItself();
    void deleteQuestion_data();
    void deleteQuestion();
    void switchingUserClearsSelectionButtons();
    void doubleClickOpensTheSelectedUser();

private:
    void logIn(qint64 id);
    void select(Widget_AccountManagement& page, const QList<int>& rows);
    static QPushButton* button(Widget_AccountManagement& page, int index);
    qint64 m_super = -1;
};

void tst_AccountManagement::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_AccountManagement::init()
{
    // Runs before each test and each data row, so m_super holds the ID of the root user stored for
    // that run only.
    reset();
    m_super = addUserRow(QStringLiteral("root"), KVUserType_Super, -1);
}

// The user is read afresh from the table and made current before the model reloads. The signal is
// emitted last, so a page that already exists reacts to the new user with the list already
// reloaded.
void tst_AccountManagement::logIn(qint64 id)
{
    Model_ServiceLocator::setCurUser(KVUserTable().getUserById(id));
    Model_ServiceLocator::usersModel()->reload();
    Q_EMIT Model_ServiceLocator::usersModel()->curUserChangeSingal();
}

// Children come back in the order they were created, so the index depends on the form's layout
// order. An index past the end gives a null pointer; callers pass 0, 1 or 2.
QPushButton* tst_AccountManagement::button(Widget_AccountManagement& page, int index)
{
    // Add, Modify, Delete in form order (their object names are the style sheet's).
    return page.findChildren<QPushButton*>().value(index);
}

// Replaces the selection with the given rows. They are added one at a time, so the page sees each
// intermediate selection, and the last row in the list is the last change it has to react to.
void tst_AccountManagement::select(Widget_AccountManagement& page, const QList<int>& rows)
{
    auto* table = page.findChild<KvTableView*>();
    QItemSelectionModel* selection = table->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(
            table->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void tst_AccountManagement::addFollowsTypeAndPermissionLevels_data()
{
    // The type numbers are the stored ones: 0 super user, 1 administrator, 2 operator. The two
    // settings differ only for the administrator, who loses Add when twoLevels is true.
    QTest::addColumn<bool>("twoLevels");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("add");

    QTest::newRow("super user") << false << 0 << true;
    QTest::newRow("administrator") << false << 1 << true;
    QTest::newRow("operator") << false << 2 << false;
    QTest::newRow("two levels, top user") << true << 0 << true;
    QTest::newRow("two levels, administrator") << true << 1 << false;
}

void tst_AccountManagement::addFollowsTypeAndPermissionLevels()
{
    QFETCH(bool, twoLevels);
    QFETCH(int, type);
    QFETCH(bool, add);
    // Set for every row, true or false, and before the page is built, so that no row runs with the
    // value its predecessor left.
    Model_ServiceLocator::appSettings()->twoLevelPermission.setBoolValue(twoLevels);
    // init has already stored the super user, so type 0 reuses it; other types get a new user
    // created by root.
    logIn(type == 0 ? m_super : addUserRow(QStringLiteral("user"), type, m_super));
    Widget_AccountManagement page;
    QCOMPARE(button(page, 0)->isEnabled(), add);
    QVERIFY(!button(page, 1)->isEnabled());
    QVERIFY(!button(page, 2)->isEnabled());
    // Add must not depend on the selection, so it is read again with a row selected.
    select(page, { 0 });
    QCOMPARE(button(page, 0)->isEnabled(), add);
}

void tst_AccountManagement::operatorSeesItselfAndMayOnlyModify()
{
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    const qint64 op = addUserRow(QStringLiteral("op1"), KVUserType_Operator, admin);
    addUserRow(QStringLiteral("op2"), KVUserType_Operator, admin);
    logIn(op);
    Widget_AccountManagement page;
    // Four users are stored, among them op2 with the same creator, yet the operator's list has one
    // row. Row 0 below is therefore op1 itself.
    QCOMPARE(page.findChild<KvTableView*>()->model()->rowCount(), 1);
    select(page, { 0 });
    QVERIFY(!button(page, 0)->isEnabled());
    QVERIFY(button(page, 1)->isEnabled());
    QVERIFY(!button(page, 2)->isEnabled());
}

void tst_AccountManagement::nobodyDeletesItself()
{
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    addUserRow(QStringLiteral("op1"), KVUserType_Operator, admin);
    addUserRow(QStringLiteral("op2"), KVUserType_Operator, admin);
    logIn(admin);
    Widget_AccountManagement page;
    // Rows 1 and 2 are the two operators, row 0 is the administrator itself. Delete accepts
    // several users at once, while Modify is off for two.
    select(page, { 1, 2 });
    QVERIFY(button(page, 2)->isEnabled());
    QVERIFY(!button(page, 1)->isEnabled());
    // The own row joins last, after Delete was already enabled, and one such row is enough to
    // switch it off for the whole selection.
    select(page, { 1, 2, 0 });
    QVERIFY(!button(page, 2)->isEnabled());
}

void tst_AccountManagement::deleteQuestion_data()
{
    QTest::addColumn<int>("key");
    // The names expected to remain, compared in list order; their number is also the expected
    // count of stored rows.
    QTest::addColumn<QStringList>("left");

    QTest::newRow("escape") << int(Qt::Key_Escape)
                            << QStringList { QStringLiteral("root"), QStringLiteral("admin1"),
                                   QStringLiteral("op1"), QStringLiteral("admin2") };
    // Yes takes the administrator with every user it created.
    QTest::newRow("enter") << int(Qt::Key_Return)
                           << QStringList { QStringLiteral("root"), QStringLiteral("admin2") };
}

void tst_AccountManagement::deleteQuestion()
{
    QFETCH(int, key);
    QFETCH(QStringList, left);
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    addUserRow(QStringLiteral("op1"), KVUserType_Operator, admin);
    addUserRow(QStringLiteral("admin2"), KVUserType_Administrator, m_super);
    logIn(m_super);
    Widget_AccountManagement page;
    select(page, { 1 });
    QVERIFY(button(page, 2)->isEnabled());

    bool asked = false;
    // Registered before deleteAccountResponse, since the question has to be answered while that
    // call is still waiting for it.
    onNextModal([&asked, key](QDialog* dialog) {
        asked = true;
        // The key goes to the widget with the focus, as a real key press would; the dialog itself
        // takes it only when nothing in it has the focus.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key(key));
    });
    page.deleteAccountResponse();
    QVERIFY(asked);
    // Both the model and the table are checked: four users remain after Escape, two after Return.
    QCOMPARE(Model_ServiceLocator::usersModel()->userNames(), left);
    QCOMPARE(count(QStringLiteral("TUser")), int(left.size()));
}

void tst_AccountManagement::switchingUserClearsSelectionButtons()
{
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    addUserRow(QStringLiteral("op1"), KVUserType_Operator, admin);
    logIn(m_super);
    Widget_AccountManagement page;
    select(page, { 1 });
    QVERIFY(button(page, 1)->isEnabled());
    QVERIFY(button(page, 2)->isEnabled());
    // The page stays open across the login. The old selection must no longer count, while Add
    // stays on because an administrator may add users.
    logIn(admin);
    QVERIFY(!button(page, 1)->isEnabled());
    QVERIFY(!button(page, 2)->isEnabled());
    QVERIFY(button(page, 0)->isEnabled());
}

void tst_AccountManagement::doubleClickOpensTheSelectedUser()
{
    const qint64 op = addUserRow(QStringLiteral("op1"), KVUserType_Operator, m_super);
    logIn(op);
    Widget_AccountManagement page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    select(page, { 0 });

    bool readOnly = false;
    QString name;
    // If another kind of dialog comes up, body is null and readOnly stays false, so the test fails
    // instead of crashing. Escape is sent in either case so that the dialog closes.
    onNextModal([&](QDialog* dialog) {
        auto* shell = qobject_cast<Dialog_Base*>(dialog);
        auto* body = shell ? qobject_cast<Widget_Account_Add*>(shell->bodyWidget()) : nullptr;
        if (body) {
            readOnly = body->isReadOnly();
            name = body->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly).value(0)->text();
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    auto* table = page.findChild<KvTableView*>();
    Q_EMIT table->doubleClicked(table->model()->index(0, 1));
    // Keeps the event loop running while it waits, so the dialog may also open after the signal
    // has returned.
    QTRY_VERIFY(readOnly);
    QCOMPARE(name, QStringLiteral("op1"));
}

QTEST_MAIN(tst_AccountManagement)
#include "tst_accountmanagement.moc"
