/*
 * Checks what the log page learns about users through the KVLogPageUsers interface: whom it may
 * list, whether the log right is held, and when the current user changes. init stores the same
 * four users before each case, and logIn makes one of them current, or nobody. The checks then go
 * through pageUsers(), so they see what the log page would see. The expected lists follow from the
 * parent links set in addUsers, so a change to that tree changes the data rows as well.
 */
#include "common/model_servicelocator.h"
#include "log/kvlogpageusers.h"
#include "users/kvuser.h"
#include "users/kvuserbaseright.h"
#include "users/kvuserrighttable.h"
#include "users/kvuserslogpageusers.h"
#include "users/kvusersmodel.h"
#include "users/kvusertable.h"
#include "userstestenv.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace UsersTestEnv;

// The users' side of the log page: the users it may filter by, the log right of whoever is
// logged in, and word of a change of the current user.
class tst_UsersLogPageUsers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void installedByTheUsersServices();
    void usersAreTheCurrentUserAndItsDescendants_data();
    void usersAreTheCurrentUserAndItsDescendants();
    void logRightFollowsTheCurrentUser_data();
    void logRightFollowsTheCurrentUser();
    void changeOfCurrentUserReachesTheContext();

private:
    // The four users of every case: root (super), admin under root, op1 under admin, op2 under
    // root; the ID of each by name.
    void addUsers();
    void logIn(const QString& name);
    // Fetched anew on each call and not owned by the test.
    static KVLogPageUsers* pageUsers() { return KVLogPageUsers::instance(); }
    QHash<QString, qint64> m_ids;
};

void tst_UsersLogPageUsers::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_UsersLogPageUsers::init()
{
    reset();
    addUsers();
}

// Parents are stored before their children, because a child's row needs the parent's ID. Reading a
// name not yet in the hash would give 0 as the parent.
void tst_UsersLogPageUsers::addUsers()
{
    m_ids.clear();
    m_ids[QStringLiteral("root")] = addUserRow(QStringLiteral("root"), KVUserType_Super, -1);
    m_ids[QStringLiteral("admin")]
        = addUserRow(QStringLiteral("admin"), KVUserType_Administrator, m_ids["root"]);
    m_ids[QStringLiteral("op1")] = addUserRow(QStringLiteral("op1"), KVUserType_Operator, m_ids["admin"]);
    m_ids[QStringLiteral("op2")] = addUserRow(QStringLiteral("op2"), KVUserType_Operator, m_ids["root"]);
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
        QVERIFY2(it.value() > 0, qPrintable(it.key()));
}

// An empty name logs out. The model is reloaded before the signal is sent, because a receiver may
// read the user list at once, as the callback in changeOfCurrentUserReachesTheContext does.
void tst_UsersLogPageUsers::logIn(const QString& name)
{
    Model_ServiceLocator::setCurUser(name.isEmpty() ? nullptr : KVUserTable().getUserById(m_ids.value(name)));
    Model_ServiceLocator::usersModel()->reload();
    Q_EMIT Model_ServiceLocator::usersModel()->curUserChangeSingal();
}

// Nothing in this class installs the object, so finding it shows that the set-up of the users
// services did. The cast makes sure it is the users' own implementation.
void tst_UsersLogPageUsers::installedByTheUsersServices()
{
    QVERIFY(pageUsers());
    QVERIFY(dynamic_cast<KVUsersLogPageUsers*>(pageUsers()));
}

// The names in others have to be in alphabetical order, as the test sorts what it finds before
// comparing.
void tst_UsersLogPageUsers::usersAreTheCurrentUserAndItsDescendants_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("others");

    QTest::newRow("nobody logged in") << QString() << QStringList();
    QTest::newRow("super user sees everybody") << "root" << QStringList { "admin", "op1", "op2" };
    QTest::newRow("administrator sees its own operators") << "admin" << QStringList { "op1" };
    QTest::newRow("operator sees itself") << "op2" << QStringList();
}

void tst_UsersLogPageUsers::usersAreTheCurrentUserAndItsDescendants()
{
    QFETCH(QString, current);
    QFETCH(QStringList, others);
    logIn(current);

    const QList<KVLogPageUsers::User> users = pageUsers()->users();
    if (current.isEmpty()) {
        QVERIFY(users.isEmpty());
        return;
    }
    // The current user comes on top of the others and has to be first. For root that makes 3 + 1 =
    // 4 entries, for op2 just 1.
    QCOMPARE(users.size(), others.size() + 1);
    QCOMPARE(users.first().name, current);
    QStringList shown;
    for (const KVLogPageUsers::User& user : users) {
        // The ID is the stored one: the page filters the log rows by it.
        QCOMPARE(user.id, m_ids.value(user.name, -1));
        if (user.name != current)
            shown << user.name;
    }
    // Only the current user's place is fixed. Sorting keeps the test independent of the order of
    // the rest.
    shown.sort();
    QCOMPARE(shown, others);
}

// The super user row stores no log right and still expects true: for that type the right does not
// depend on what is stored.
void tst_UsersLogPageUsers::logRightFollowsTheCurrentUser_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("storeLogRight");
    QTest::addColumn<bool>("expected");

    QTest::newRow("nobody logged in") << QString() << false << false;
    QTest::newRow("super user without a stored right") << "root" << false << true;
    QTest::newRow("administrator with the log right") << "admin" << true << true;
    QTest::newRow("administrator without it") << "admin" << false << false;
    QTest::newRow("operator with the log right") << "op1" << true << true;
    QTest::newRow("operator without it") << "op1" << false << false;
}

void tst_UsersLogPageUsers::logRightFollowsTheCurrentUser()
{
    QFETCH(QString, current);
    QFETCH(bool, storeLogRight);
    QFETCH(bool, expected);

    if (!current.isEmpty()) {
        // Every other operation right is stored the opposite way, so only the log right counts.
        const std::unique_ptr<KVUser> user(KVUserTable().getUserById(m_ids.value(current)));
        QVERIFY(user);
        KVUserBaseRight base;
        base.DeviceOP = base.GroupOP = base.EmapOP = base.LocalRecordSchuOP = base.AlarmConfig
            = !storeLogRight;
        base.LogOP = storeLogRight;
        // Saved before logIn(), so the right is already in the database when the user is read and
        // made current.
        QVERIFY(KVUserRightTable().saveUserRights(user.get(), &base));
    }
    logIn(current);
    QCOMPARE(pageUsers()->canLogOP(), expected);
}

void tst_UsersLogPageUsers::changeOfCurrentUserReachesTheContext()
{
    // Done before connecting, so this change is not counted and the two logins below give exactly
    // 2 calls.
    logIn(QStringLiteral("root"));
    int calls = 0;
    QStringList seen;
    auto context = std::make_unique<QObject>();
    // The context object bounds the life of the connection. It is declared after calls and seen,
    // so it is destroyed before them even if a check returns early, and the lambda cannot reach
    // dead locals. value(0) gives an empty user for an empty list, so a wrong list shows up in the
    // comparison and not as a crash.
    const QMetaObject::Connection connection = pageUsers()->onCurUserChanged(context.get(), [&] {
        ++calls;
        // Called after the change: the list already is the new user's.
        seen << pageUsers()->users().value(0).name;
    });
    QVERIFY(connection);

    logIn(QStringLiteral("admin"));
    logIn(QStringLiteral("op2"));
    QCOMPARE(calls, 2);
    QCOMPARE(seen, (QStringList { "admin", "op2" }));

    // Once the page is gone nothing is called.
    context.reset();
    logIn(QStringLiteral("root"));
    QCOMPARE(calls, 2);
}

QTEST_MAIN(tst_UsersLogPageUsers)
#include "tst_userslogpageusers.moc"
