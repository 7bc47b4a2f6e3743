/*
 * Checks how users, their passwords and their operation rights are stored and read back. Users
 * form a tree through ParentUserID, starting at a super user of Type 0, and most tests first build
 * a small tree with addUser(). A password goes in as plain text on a KVUser, is stored as a salted
 * hash, and comes back empty from the reading methods. column(), setRights() and rightsOf() go
 * around the table classes and work on TUser by SQL, so the rows themselves are checked. Returned
 * users and rights belong to the caller, hence the unique_ptr and qDeleteAll().
 */
#include "common/kvdatabase.h"
#include "common/kvpasswordhash.h"
#include "kvtestsupport.h"
#include "users/kvuser.h"
#include "users/kvuserbaseright.h"
#include "users/kvuserrighttable.h"
#include "users/kvusertable.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QScopeGuard>
#include <QSqlError>
#include <QTest>

#include <memory>

// The user and operation-right tables on the factory schema.
class tst_KVUserTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void passwordHashVerifies();
    void hashAskingForMoreRoundsThanWrittenIsRefused();
    void duplicateNameRefused();
    void superUserHasNullParentAndStillUpdates();
    void passwordStoredHashedNeverReturned();
    void wrongPasswordFails();
    void quotesAndPlaceholdersAreData_data();
    void quotesAndPlaceholdersAreData();
    void updateWithoutPasswordKeepsIt();
    void updateWithPasswordReplacesIt();
    void updateOfDeletedUserChangesNothing();
    void descendantsDepthFirst();
    void namesByLastLoginNeverLoggedInLast();
    void deletingUserDeletesItsChildren();
    void superUserHasAllRights();
    void savingRightsNarrowsDirectChildrenOnly();
    void savingRightsRollsBackEntirelyOnFailure();
    void savingRightsInsideOuterTransaction();

private:
    // Builds the object in memory only, for tests that set more fields or need addUser()'s result
    // code.
    static std::unique_ptr<KVUser> makeUser(
        const QString& name, const QString& password, int type, qint64 parent = 0);
    // Stores a user and returns its ID, or -1 if it was refused.
    static qint64 addUser(const QString& name, const QString& password, int type, qint64 parent = 0);
    static QVariant column(const QString& column, qint64 id);
    // Both rights helpers use one order of flags: DeviceOP, GroupOP, LogOP, EmapOP,
    // LocalRecordSchuOP, AlarmConfig.
    static void setRights(qint64 id, const QList<int>& flags);
    static QList<int> rightsOf(qint64 id);
};

void tst_KVUserTable::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    // Every case stores users; only passwordHashVerifies() needs the program's own work factor.
    KVPasswordHash::setRoundsForTests(1000);
}

// User counts and the taken-name rule depend on which users exist, so each test, and each data
// row, starts on a new database.
void tst_KVUserTable::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

std::unique_ptr<KVUser> tst_KVUserTable::makeUser(
    const QString& name, const QString& password, int type, qint64 parent)
{
    auto user = std::make_unique<KVUser>();
    user->Name = name;
    user->Password = password;
    user->Type = quint8(type);
    user->ParentUserID = parent;
    return user;
}

qint64 tst_KVUserTable::addUser(const QString& name, const QString& password, int type, qint64 parent)
{
    auto user = makeUser(name, password, type, parent);
    // KVUserTable::addUser() returns 0 for success, not true, and writes the new ID into the
    // object. A taken name gives 2.
    return KVUserTable().addUser(user.get()) == 0 ? user->ID : -1;
}

// Reads one raw value of a user's row. The column's name can't be bound, so it is put into the SQL
// text and must be a fixed name.
QVariant tst_KVUserTable::column(const QString& column, qint64 id)
{
    KVDatabase db;
    db.query().prepare(QStringLiteral("SELECT %1 FROM TUser WHERE ID = ?").arg(column));
    db.query().addBindValue(id);
    // A missing row gives this text and not a null QVariant, so isNull() on the result can only
    // mean that the column is NULL.
    if (!db.query().exec() || !db.query().next())
        return QStringLiteral("<no row>");
    return db.query().value(0);
}

// Expects six flags, because the user's ID is bound after them and has to land on the last ? mark.
// A failed QVERIFY leaves just this helper: the test is marked as failed but goes on.
void tst_KVUserTable::setRights(qint64 id, const QList<int>& flags)
{
    KVDatabase db;
    db.query().prepare(QStringLiteral("UPDATE TUser SET DeviceOP = ?, GroupOP = ?, LogOP = ?, EmapOP = ?, "
                                      "LocalRecordSchuOP = ?, AlarmConfig = ? WHERE ID = ?"));
    for (int flag : flags)
        db.query().addBindValue(flag);
    db.query().addBindValue(id);
    QVERIFY(db.query().exec());
}

// Returns an empty list when the row is missing, which can't equal the six values a test expects.
// A NULL column reads as 0.
QList<int> tst_KVUserTable::rightsOf(qint64 id)
{
    KVDatabase db;
    db.query().prepare(QStringLiteral(
        "SELECT DeviceOP, GroupOP, LogOP, EmapOP, LocalRecordSchuOP, AlarmConfig FROM TUser WHERE ID = ?"));
    db.query().addBindValue(id);
    QList<int> flags;
    if (db.query().exec() && db.query().next()) {
        for (int i = 0; i < 6; ++i)
            flags << db.query().value(i).toInt();
    }
    return flags;
}

void tst_KVUserTable::passwordHashVerifies()
{
    // 0 switches back to the program's own number of rounds, which is compared with the stored
    // hash below.
    KVPasswordHash::setRoundsForTests(0);
    // A failed QVERIFY returns from the test at once. The guard restores the low count even then,
    // so later tests stay fast.
    const auto lowered = qScopeGuard([] { KVPasswordHash::setRoundsForTests(1000); });
    const QString stored = KVPasswordHash::hash(QStringLiteral("secret1"));
    // A stored hash has the form name$rounds$salt$key, so section 1 between the $ signs is the
    // number of rounds.
    QCOMPARE(stored.section(QLatin1Char('$'), 1, 1).toInt(), KVPasswordHash::iterations);
    QVERIFY(KVPasswordHash::isHash(stored));
    QVERIFY(!stored.contains(QLatin1String("secret1")));
    QVERIFY(KVPasswordHash::verify(QStringLiteral("secret1"), stored));
    QVERIFY(!KVPasswordHash::verify(QStringLiteral("secret2"), stored));
    QVERIFY(!KVPasswordHash::verify(QStringLiteral("Secret1"), stored));
    // The same password hashed again gives another text, because the salt differs. Hashes are
    // therefore checked with verify(), not by comparing them.
    QVERIFY(stored != KVPasswordHash::hash(QStringLiteral("secret1")));
    // A stored plain text or a damaged hash never lets anyone in, itself included.
    QVERIFY(!KVPasswordHash::verify(QStringLiteral("secret1"), QStringLiteral("secret1")));
    QVERIFY(!KVPasswordHash::verify(stored, stored));
    // Cutting four characters leaves valid Base64, but with a 32-byte key only 30 bytes remain, so
    // the text is refused as damaged.
    QVERIFY(!KVPasswordHash::verify(QStringLiteral("secret1"), stored.left(stored.size() - 4)));
    QVERIFY(!KVPasswordHash::verify(QString(), QString()));
    // An empty password is allowed if its hash was really stored. The line above shows that an
    // empty stored text doesn't match it.
    QVERIFY(KVPasswordHash::verify(QString(), KVPasswordHash::hash(QString())));
}

// Puts hashes together by hand so that the number of rounds can be chosen freely, one at the limit
// and one just above it.
void tst_KVUserTable::hashAskingForMoreRoundsThanWrittenIsRefused()
{
    // A fixed salt makes the two hashes differ in their rounds and the key derived from them,
    // nothing else.
    const QByteArray salt = QByteArray(16, '\x5a');
    const auto stored = [&salt](int rounds) {
        const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256, QByteArrayLiteral("secret1"), salt, rounds, 32);
        return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
            .arg(rounds)
            .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
    };
    // The control: built the same way with exactly the allowed rounds, the hash verifies. The
    // refusal below can then only come from the one extra round, not from a mistake in the format.
    QVERIFY(KVPasswordHash::verify(QStringLiteral("secret1"), stored(KVPasswordHash::iterations)));
    // Right password, but more work than this program ever asks for: not made here, not computed.
    const QString heavier = stored(KVPasswordHash::iterations + 1);
    QVERIFY(!KVPasswordHash::isHash(heavier));
    QVERIFY(!KVPasswordHash::verify(QStringLiteral("secret1"), heavier));
}

void tst_KVUserTable::duplicateNameRefused()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    QVERIFY(super > 0);
    QVERIFY(addUser(QStringLiteral("admin"), QStringLiteral("pw1234"), 1, super) > 0);
    auto again = makeUser(QStringLiteral("admin"), QStringLiteral("other1"), 2, super);
    // A recognisable value, to show that a refused addUser() leaves the object's ID alone.
    again->ID = 77;
    // The password, Type and ID all differ from the first "admin", so the name alone decides. The
    // count of 2 below is "root" and that first "admin".
    QCOMPARE(KVUserTable().addUser(again.get()), 2);
    QCOMPARE(again->ID, qint64(77));
    QCOMPARE(KVUserTable().userCount(), 2);
    // SQLite's default comparison: case-sensitive.
    QVERIFY(addUser(QStringLiteral("Admin"), QStringLiteral("pw1234"), 1, super) > 0);
}

void tst_KVUserTable::superUserHasNullParentAndStillUpdates()
{
    // A parent of -1 means none. It is stored as NULL and read back as 0.
    auto super = makeUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0, -1);
    QCOMPARE(KVUserTable().addUser(super.get()), 0);
    QVERIFY(super->ID > 0);
    QVERIFY(column(QStringLiteral("ParentUserID"), super->ID).isNull());

    std::unique_ptr<KVUser> read(KVUserTable().getSuperUser());
    QVERIFY(read);
    QCOMPARE(read->ID, super->ID);
    QCOMPARE(read->ParentUserID, qint64(0));
    QCOMPARE(read->Type, quint8(0));

    // The parent is part of what updateUser() matches on. In SQL a NULL column never equals a
    // value, so a plain comparison would find no row for this user and its login data couldn't be
    // saved.
    read->LoginTimes = 5;
    read->LastLoginTime = QStringLiteral("2024-05-10 08:00:00");
    QVERIFY(KVUserTable().updateUser(read.get()));
    QCOMPARE(column(QStringLiteral("LoginTimes"), super->ID).toInt(), 5);
    QCOMPARE(
        column(QStringLiteral("LastLoginTime"), super->ID).toString(), QStringLiteral("2024-05-10 08:00:00"));
}

// Gives both users the same password, so the stored texts can only differ through their salt.
void tst_KVUserTable::passwordStoredHashedNeverReturned()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("same-pass"), 0);
    const qint64 admin = addUser(QStringLiteral("adm"), QStringLiteral("same-pass"), 1, super);
    const QString storedSuper = column(QStringLiteral("Password"), super).toString();
    const QString storedAdmin = column(QStringLiteral("Password"), admin).toString();
    QVERIFY(KVPasswordHash::isHash(storedSuper));
    QVERIFY(!storedSuper.contains(QLatin1String("same-pass")));
    QVERIFY(storedSuper != storedAdmin); // salted per user

    std::unique_ptr<KVUser> found(KVUserTable().getUser(QStringLiteral("adm"), QStringLiteral("same-pass")));
    QVERIFY(found);
    QCOMPARE(found->ID, admin);
    QCOMPARE(found->ParentUserID, super);
    QCOMPARE(found->Type, quint8(1));
    // The empty Password matters beyond secrecy: updateUser() takes it to mean "leave the password
    // alone", so a user that was read can be saved again as it is.
    QVERIFY(found->Password.isEmpty());

    std::unique_ptr<KVUser> byId(KVUserTable().getUserById(admin));
    std::unique_ptr<KVUser> byName(KVUserTable().getUserByName(QStringLiteral("adm")));
    std::unique_ptr<KVUser> superUser(KVUserTable().getSuperUser());
    // The ways to read a user are checked one by one, the list of descendants included, so none of
    // them hands out the stored hash.
    QVERIFY(byId && byName && superUser);
    QVERIFY(byId->Password.isEmpty());
    QVERIFY(byName->Password.isEmpty());
    QVERIFY(superUser->Password.isEmpty());
    const QList<KVUser*> descendants = KVUserTable().getDescendantUsers(superUser.get());
    QCOMPARE(descendants.size(), 1);
    QVERIFY(descendants.first()->Password.isEmpty());
    qDeleteAll(descendants);
}

void tst_KVUserTable::wrongPasswordFails()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    QVERIFY(super > 0);
    // getUser() returns null unless the name exists and the password fits, so nothing needs
    // freeing while these checks hold. Here just the case of two letters is wrong.
    QVERIFY(!KVUserTable().getUser(QStringLiteral("root"), QStringLiteral("rootPW")));
    // An empty password doesn't skip the comparison for an account that has one.
    QVERIFY(!KVUserTable().getUser(QStringLiteral("root"), QString()));
    QVERIFY(!KVUserTable().getUser(QStringLiteral("nobody"), QStringLiteral("rootpw")));
    std::unique_ptr<KVUser> found(KVUserTable().getUser(QStringLiteral("root"), QStringLiteral("rootpw")));
    QVERIFY(found);
    // The auto-created super user has an empty password, which verifies like any other.
    QVERIFY(addUser(QStringLiteral("admin"), QString(), 1, super) > 0);
    std::unique_ptr<KVUser> empty(KVUserTable().getUser(QStringLiteral("admin"), QString()));
    QVERIFY(empty);
}

// Texts that would change the SQL if they were pasted into it, by ending a string, starting a
// comment or being taken for QString::arg() markers.
void tst_KVUserTable::quotesAndPlaceholdersAreData_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("apostrophe") << "O'Brien"
                                << "it's mine";
    // With chained arg() calls a name containing %2 would have the next argument inserted into it,
    // and the row would hold another name.
    QTest::newRow("placeholders") << "%1 and %2"
                                  << "%2%1%3";
    QTest::newRow("injection in name") << "x' OR '1'='1"
                                       << "pw' --";
    QTest::newRow("statement end") << "a'); DELETE FROM TUser; --"
                                   << "'; DROP TABLE TUser; --";
    QTest::newRow("unicode") << "Jürgen \"quoted\""
                             << "pässwörd";
}

// Sends each pair through adding, logging in, looking up by name and updating, since each of these
// is a statement of its own.
void tst_KVUserTable::quotesAndPlaceholdersAreData()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    const qint64 id = addUser(name, password, 1, super);
    QVERIFY(id > 0);
    QCOMPARE(column(QStringLiteral("Name"), id).toString(), name);
    QCOMPARE(KVUserTable().userCount(), 2);

    std::unique_ptr<KVUser> found(KVUserTable().getUser(name, password));
    QVERIFY(found);
    QCOMPARE(found->Name, name);
    QCOMPARE(found->ID, id);

    // Classic bypass attempts get nobody in.
    QVERIFY(!KVUserTable().getUser(name, QStringLiteral("' OR '1'='1")));
    QVERIFY(!KVUserTable().getUser(QStringLiteral("root' --"), QString()));
    QVERIFY(!KVUserTable().getUser(QStringLiteral("root' OR '1'='1"), QStringLiteral("' OR '1'='1")));
    QVERIFY(!KVUserTable().getUser(QStringLiteral("%1"), QStringLiteral("%2")));
    // The temporary unique_ptr lives until the end of the full expression, so the pointer stays
    // valid during addUser(). The name is found to be taken although it holds quotes or markers.
    QCOMPARE(KVUserTable().addUser(makeUser(name, QStringLiteral("other"), 2, id).get()), 2);

    std::unique_ptr<KVUser> byName(KVUserTable().getUserByName(name));
    QVERIFY(byName);
    // A password set on a user read from the table is new plain text, which the update hashes
    // before storing it.
    byName->Password = QStringLiteral("new %2 o'pass");
    QVERIFY(KVUserTable().updateUser(byName.get()));
    std::unique_ptr<KVUser> again(KVUserTable().getUser(name, QStringLiteral("new %2 o'pass")));
    QVERIFY(again);
    QVERIFY(!KVUserTable().getUser(name, password));
    // Still "root" and the tested user: no text was run as a statement, and the refused duplicate
    // left no row.
    QCOMPARE(KVUserTable().getAllUserNames().size(), 2);
}

void tst_KVUserTable::updateWithoutPasswordKeepsIt()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    const qint64 op = addUser(QStringLiteral("op"), QStringLiteral("op-pass"), 2, super);
    const QString before = column(QStringLiteral("Password"), op).toString();
    std::unique_ptr<KVUser> user(KVUserTable().getUser(QStringLiteral("op"), QStringLiteral("op-pass")));
    QVERIFY(user);
    // user->Password is empty here because getUser() doesn't return it, so this update carries
    // login data but no password.
    user->LoginTimes = 3;
    QVERIFY(KVUserTable().updateUser(user.get()));
    // Comparing the stored text is stricter than logging in: hashing the same password again would
    // bring a new salt and another text.
    QCOMPARE(column(QStringLiteral("Password"), user->ID).toString(), before);
    QCOMPARE(column(QStringLiteral("LoginTimes"), user->ID).toInt(), 3);
    // The unique_ptr is there to free the user that the lookup returns.
    QVERIFY(std::unique_ptr<KVUser>(KVUserTable().getUser(QStringLiteral("op"), QStringLiteral("op-pass"))));
}

// A non-empty Password replaces the old one, provided the record still matches its row.
void tst_KVUserTable::updateWithPasswordReplacesIt()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    const qint64 id = addUser(QStringLiteral("op"), QStringLiteral("old-pass"), 2, super);
    std::unique_ptr<KVUser> user(KVUserTable().getUserById(id));
    QVERIFY(user);
    user->Password = QStringLiteral("new-pass");
    QVERIFY(KVUserTable().updateUser(user.get()));
    QVERIFY(!KVUserTable().getUser(QStringLiteral("op"), QStringLiteral("old-pass")));
    QVERIFY(std::unique_ptr<KVUser>(KVUserTable().getUser(QStringLiteral("op"), QStringLiteral("new-pass"))));
    QVERIFY(!column(QStringLiteral("Password"), id).toString().contains(QLatin1String("new-pass")));

    // Name, Type and parent are part of the match, never changed by the update; a record that
    // matches no row writes nothing and says so.
    user->Name = QStringLiteral("renamed");
    // Set together with the changed name to show that a failed match writes nothing at all:
    // "new-pass" still logs in below.
    user->Password = QStringLiteral("third-pass");
    QVERIFY(!KVUserTable().updateUser(user.get()));
    QCOMPARE(column(QStringLiteral("Name"), id).toString(), QStringLiteral("op"));
    QVERIFY(std::unique_ptr<KVUser>(KVUserTable().getUser(QStringLiteral("op"), QStringLiteral("new-pass"))));
}

// The object outlives its row. Updating it must report failure and must not bring the user back.
void tst_KVUserTable::updateOfDeletedUserChangesNothing()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    const qint64 id = addUser(QStringLiteral("op"), QStringLiteral("op-pass"), 2, super);
    std::unique_ptr<KVUser> user(KVUserTable().getUserById(id));
    QVERIFY(KVUserTable().deleteUser(user.get()));
    user->LoginTimes = 9;
    QVERIFY(!KVUserTable().updateUser(user.get()));
    QCOMPARE(KVUserTable().userCount(), 1);
    QVERIFY(!KVUserTable().getUserById(id));
}

// The tree is root, then A below it, then B and D below A, and C below B. Starting from A, the
// result is B, C, D: a child's own children come before its next sibling, and A itself is left
// out.
void tst_KVUserTable::descendantsDepthFirst()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    const qint64 a = addUser(QStringLiteral("A"), QStringLiteral("pass-a"), 1, super);
    const qint64 b = addUser(QStringLiteral("B"), QStringLiteral("pass-b"), 2, a);
    addUser(QStringLiteral("D"), QStringLiteral("pass-d"), 2, a);
    // C is added last, so plain insertion order would give B, D, C and fail.
    addUser(QStringLiteral("C"), QStringLiteral("pass-c"), 2, b);
    std::unique_ptr<KVUser> parent(KVUserTable().getUserById(a));
    const QList<KVUser*> users = KVUserTable().getDescendantUsers(parent.get());
    QStringList names;
    for (const KVUser* user : users)
        names << user->Name;
    qDeleteAll(users);
    QCOMPARE(names, (QStringList { QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D") }));
}

void tst_KVUserTable::namesByLastLoginNeverLoggedInLast()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    addUser(QStringLiteral("never"), QStringLiteral("pass-n"), 2, super);
    // Built with makeUser() because addUser() has no argument for the login time.
    auto early = makeUser(QStringLiteral("early"), QStringLiteral("pass-e"), 2, super);
    early->LastLoginTime = QStringLiteral("2024-01-01 09:00:00");
    QCOMPARE(KVUserTable().addUser(early.get()), 0);
    auto late = makeUser(QStringLiteral("late"), QStringLiteral("pass-l"), 2, super);
    // The times are text with the year first and fixed widths, so sorting them as text also sorts
    // them by date.
    late->LastLoginTime = QStringLiteral("2024-03-01 09:00:00");
    QCOMPARE(KVUserTable().addUser(late.get()), 0);
    const QStringList names = KVUserTable().getUserNamesByLastLogin();
    // "root" and "never" haven't logged in, and their order among themselves isn't fixed. So only
    // the first two names are compared, and the size of 4 shows that the others are still listed.
    QCOMPARE(names.mid(0, 2), (QStringList { QStringLiteral("late"), QStringLiteral("early") }));
    QCOMPARE(names.size(), 4);
}

void tst_KVUserTable::deletingUserDeletesItsChildren()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    const qint64 admin = addUser(QStringLiteral("adm"), QStringLiteral("pass-a"), 1, super);
    addUser(QStringLiteral("op1"), QStringLiteral("pass-1"), 2, admin);
    addUser(QStringLiteral("op2"), QStringLiteral("pass-2"), 2, admin);
    QCOMPARE(KVUserTable().userCount(), 4);
    std::unique_ptr<KVUser> user(KVUserTable().getUserById(admin));
    QVERIFY(KVUserTable().deleteUser(user.get()));
    // Four users become one: both children go with their parent, while the deleted user's own
    // parent stays.
    QCOMPARE(KVUserTable().getAllUserNames(), QStringList { QStringLiteral("root") });
}

void tst_KVUserTable::superUserHasAllRights()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    // With the stored flags all 0, the rights read below can't come from the columns. They follow
    // from the user being the super user.
    setRights(super, { 0, 0, 0, 0, 0, 0 });
    std::unique_ptr<KVUser> user(KVUserTable().getSuperUser());
    std::unique_ptr<KVUserBaseRight> rights(KVUserRightTable().getUserRights(user.get()));
    QVERIFY(rights);
    QVERIFY(rights->DeviceOP && rights->GroupOP && rights->LogOP && rights->EmapOP
        && rights->LocalRecordSchuOP && rights->AlarmConfig);

    // A new user's right columns are NULL and read as false.
    const qint64 op = addUser(QStringLiteral("op"), QStringLiteral("op-pass"), 2, super);
    std::unique_ptr<KVUser> opUser(KVUserTable().getUserById(op));
    std::unique_ptr<KVUserBaseRight> none(KVUserRightTable().getUserRights(opUser.get()));
    QVERIFY(none);
    QVERIFY(!none->DeviceOP && !none->GroupOP && !none->LogOP && !none->EmapOP && !none->LocalRecordSchuOP
        && !none->AlarmConfig);
    // No row has this ID. The result is null, which keeps "no such user" apart from "a user
    // without rights".
    opUser->ID = 999;
    QVERIFY(!KVUserRightTable().getUserRights(opUser.get()));
}

// Saving a user's rights also takes from each direct child whatever the user no longer has. A
// child's new flag is its old one AND the parent's, and the levels below are left as they are.
void tst_KVUserTable::savingRightsNarrowsDirectChildrenOnly()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    const qint64 admin = addUser(QStringLiteral("adm"), QStringLiteral("pass-a"), 1, super);
    const qint64 wide = addUser(QStringLiteral("wide"), QStringLiteral("pass-w"), 2, admin);
    const qint64 narrow = addUser(QStringLiteral("narrow"), QStringLiteral("pass-n"), 2, admin);
    const qint64 grandchild = addUser(QStringLiteral("grand"), QStringLiteral("pass-g"), 2, wide);
    setRights(admin, { 1, 1, 1, 1, 1, 1 });
    setRights(wide, { 1, 1, 0, 1, 1, 1 });
    setRights(narrow, { 1, 0, 0, 0, 0, 0 });
    // Gets the full set so that a loss passed on to the second level would show up.
    setRights(grandchild, { 1, 1, 1, 1, 1, 1 });

    std::unique_ptr<KVUser> user(KVUserTable().getUserById(admin));
    KVUserBaseRight rights;
    rights.DeviceOP = true;
    rights.GroupOP = false;
    rights.LogOP = rights.EmapOP = rights.LocalRecordSchuOP = rights.AlarmConfig = true;
    // Saves 1,0,1,1,1,1 for "adm". "wide" goes from 1,1,0,1,1,1 to 1,0,0,1,1,1: it loses GroupOP
    // and doesn't gain LogOP. "narrow" had nothing to lose, and "grand" keeps GroupOP although
    // "wide" lost it.
    QVERIFY(KVUserRightTable().saveUserRights(user.get(), &rights));

    QCOMPARE(rightsOf(admin), (QList<int> { 1, 0, 1, 1, 1, 1 }));
    QCOMPARE(rightsOf(wide), (QList<int> { 1, 0, 0, 1, 1, 1 }));
    QCOMPARE(rightsOf(narrow), (QList<int> { 1, 0, 0, 0, 0, 0 }));
    QCOMPARE(rightsOf(grandchild), (QList<int> { 1, 1, 1, 1, 1, 1 }));

    // A right regained is not handed down.
    rights.GroupOP = true;
    QVERIFY(KVUserRightTable().saveUserRights(user.get(), &rights));
    QCOMPARE(rightsOf(wide), (QList<int> { 1, 0, 0, 1, 1, 1 }));
    // Back at 0, so neither save left a transaction open.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
}

void tst_KVUserTable::savingRightsRollsBackEntirelyOnFailure()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    const qint64 admin = addUser(QStringLiteral("adm"), QStringLiteral("pass-a"), 1, super);
    const qint64 child = addUser(QStringLiteral("op"), QStringLiteral("pass-o"), 2, admin);
    setRights(admin, { 1, 1, 1, 1, 1, 1 });
    setRights(child, { 1, 1, 1, 1, 1, 1 });
    {
        KVDatabase db;
        // Makes any update of the child's row fail, so the save can't be completed. The ID goes
        // into the text because SQLite allows no bound values inside a trigger. RAISE(ABORT)
        // undoes just the failing statement and leaves the transaction open, so the save has to
        // roll back the rest itself.
        QVERIFY2(db.query().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_child BEFORE UPDATE ON TUser "
                                                "WHEN OLD.ID = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(child)),
            qPrintable(db.query().lastError().text()));
    }
    std::unique_ptr<KVUser> user(KVUserTable().getUserById(admin));
    // A new KVUserBaseRight has its flags off, so a partly saved change would show up as zeros in
    // one of the two rows.
    KVUserBaseRight rights;
    QVERIFY(!KVUserRightTable().saveUserRights(user.get(), &rights));
    QCOMPARE(rightsOf(admin), (QList<int> { 1, 1, 1, 1, 1, 1 }));
    QCOMPARE(rightsOf(child), (QList<int> { 1, 1, 1, 1, 1, 1 }));
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    // A temporary trigger lasts as long as its connection, so it is dropped here and not left for
    // later tests.
    QVERIFY(KVDatabase().query().exec(QStringLiteral("DROP TRIGGER temp.refuse_child")));
}

void tst_KVUserTable::savingRightsInsideOuterTransaction()
{
    const qint64 super = addUser(QStringLiteral("root"), QStringLiteral("rootpw"), 0);
    const qint64 admin = addUser(QStringLiteral("adm"), QStringLiteral("pass-a"), 1, super);
    std::unique_ptr<KVUser> user(KVUserTable().getUserById(admin));
    KVUserBaseRight rights;
    rights.LogOP = true;
    {
        // The save runs inside a transaction that is already open and has to join it.
        KVDbTransaction outer;
        QVERIFY(outer.isActive());
        QVERIFY(KVUserRightTable().saveUserRights(user.get(), &rights));
        // Depth 1 means that the save ended its own level only and left the outer transaction open
        // for its owner.
        QCOMPARE(KVDatabase::transactionDepth(), 1);
    }
    // Read after the outer transaction has gone out of scope. The columns were NULL before, so the
    // 1 for LogOP shows that the saved rights outlasted it.
    QCOMPARE(rightsOf(admin), (QList<int> { 0, 0, 1, 0, 0, 0 }));
}

// No window is needed, so the test runs with a QCoreApplication.
QTEST_GUILESS_MAIN(tst_KVUserTable)
#include "tst_kvusertable.moc"
