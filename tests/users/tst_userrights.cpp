/*
 * Checks how device and channel rights are saved for a user and what a save does to the users
 * below it, along with record defaults and type names. Tests build a small user tree under root,
 * put rows straight into the tables, save through a KVUser that carries only an ID, and read the
 * rows back as lists of 0 and 1. When an existing row loses a right, the direct children lose it
 * too; new rows, regained rights and grandchildren are left alone. A save is all or nothing. The
 * saved right objects stay with the caller, who deletes them.
 */
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "users/kvchannelright.h"
#include "users/kvchannelrighttable.h"
#include "users/kvdeviceright.h"
#include "users/kvdevicerighttable.h"
#include "users/kvuser.h"
#include "users/kvuserbaseright.h"
#include "userstestenv.h"

#include <QTest>

using namespace UsersTestEnv;

class tst_UserRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void newRecordsHaveDefaults();
    void typeNameFollowsTwoLevelSetting_data();
    void typeNameFollowsTwoLevelSetting();
    void emptySaveSucceeds();
    void newRowLeavesChildrenAlone();
    void narrowingReachesDirectChildrenOnly();
    void narrowingNeverWidens();
    void rowIsWrittenForSavingUserWhateverItsUserId();
    void failingStatementRollsBackEverything();
    void channelRightsNarrowLikeDeviceRights();
    void loadersReturnTheUsersRows();

private:
    // Parent of the users the tests add. Set anew by init() for each test, because the user is
    // created again after the reset.
    qint64 m_root = -1;
    static QList<KVDeviceRight*> deviceRights(qint64 deviceId, bool config, bool talk);
    static KVUser userWithId(qint64 id);
};

void tst_UserRights::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
}

void tst_UserRights::init()
{
    reset();
    m_root = addUser(QStringLiteral("root"), QStringLiteral("rootpass"), 0);
    QVERIFY(m_root > 0);
}

// Makes a list of one right, which the caller has to free with qDeleteAll. UserID keeps its
// default of -1, which does no harm, as a save writes the row for the saving user.
QList<KVDeviceRight*> tst_UserRights::deviceRights(qint64 deviceId, bool config, bool talk)
{
    auto* right = new KVDeviceRight;
    right->DeviceID = deviceId;
    right->DeviceConfig = config;
    right->Dualtalk = talk;
    return { right };
}

// Only the ID is filled in; name, type and parent keep their defaults. That is enough for the save
// and load methods tested here.
KVUser tst_UserRights::userWithId(qint64 id)
{
    KVUser user;
    user.ID = id;
    return user;
}

// A new user has ID 0, while references to other records start at -1, meaning none. Type 2 is the
// operator, the lowest level, and no right is granted by default.
void tst_UserRights::newRecordsHaveDefaults()
{
    KVUser user;
    QCOMPARE(user.ID, 0);
    QCOMPARE(int(user.Type), 2);
    QCOMPARE(user.ParentUserID, -1);
    QCOMPARE(user.LoginTimes, 0);
    KVChannelRight channel;
    QCOMPARE(channel.UserID, -1);
    QCOMPARE(channel.GroupChannelID, -1);
    QVERIFY(!channel.LiveView && !channel.LocalPlayBack);
    KVDeviceRight device;
    QCOMPARE(device.DeviceID, -1);
    QVERIFY(!device.DeviceConfig && !device.Dualtalk);

    QObject owner;
    user.setParent(&owner);
    user.Name = QStringLiteral("x");
    // A copy keeps the fields but not the QObject parent, so it belongs to whoever made it and is
    // not deleted along with the owner.
    const KVUser copy(user);
    QCOMPARE(copy.parent(), nullptr);
    QCOMPARE(copy.Name, QStringLiteral("x"));
    // owner is destroyed before user, as it was declared later, and a QObject deletes its
    // children. Without this line it would delete an object that lives on the stack.
    user.setParent(nullptr);
}

// With two levels, type 0 is called Admin and types 1 and 2 are both called User. The value 5
// stands for any unknown type and gives the error text under either setting.
void tst_UserRights::typeNameFollowsTwoLevelSetting_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("twoLevel");
    QTest::addColumn<QString>("name");
    QTest::newRow("super") << 0 << false << "SuperUser";
    QTest::newRow("super two-level") << 0 << true << "Admin";
    QTest::newRow("administrator") << 1 << false << "Administrator";
    QTest::newRow("administrator two-level") << 1 << true << "User";
    QTest::newRow("operator") << 2 << false << "Operator";
    QTest::newRow("operator two-level") << 2 << true << "User";
    QTest::newRow("unknown") << 5 << false << "Type Error";
    QTest::newRow("unknown two-level") << 5 << true << "Type Error";
}

void tst_UserRights::typeNameFollowsTwoLevelSetting()
{
    QFETCH(int, type);
    QFETCH(bool, twoLevel);
    QFETCH(QString, name);
    Model_ServiceLocator::appSettings()->twoLevelPermission.setBoolValue(twoLevel);
    KVUser user;
    user.Type = quint8(type);
    QCOMPARE(user.typeName(), name);
}

// An empty list is a success and not an error, so a caller need not check for it before saving.
void tst_UserRights::emptySaveSucceeds()
{
    const qint64 u = addUser(QStringLiteral("admin1"), QStringLiteral("secret1"), 1, m_root);
    const KVUser user = userWithId(u);
    QVERIFY(user.saveDeviceRights({}));
    QVERIFY(user.saveChannelRights({}));
}

// Inserting a row with 0, 0 for u must not touch the child's 1, 1. Narrowing compares with the row
// stored before, and here there is none.
void tst_UserRights::newRowLeavesChildrenAlone()
{
    const qint64 device = addDeviceWithChannel(nullptr);
    const qint64 u = addUser(QStringLiteral("admin1"), QStringLiteral("secret1"), 1, m_root);
    const qint64 c = addUser(QStringLiteral("op1"), QStringLiteral("secret1"), 2, u);
    // The administrator trigger granted u a row; drop it to make the save an insert.
    KVDatabase db;
    db.query().exec(QStringLiteral("DELETE FROM TDeviceRight"));
    putDeviceRight(c, device, true, true);

    const auto rights = deviceRights(device, false, false);
    QVERIFY(userWithId(u).saveDeviceRights(rights));
    qDeleteAll(rights);
    // The two values are DeviceConfig and Dualtalk, in this order, here and in the other device
    // checks.
    QCOMPARE(deviceRightRow(u, device), (QList<int> { 0, 0 }));
    QCOMPARE(deviceRightRow(c, device), (QList<int> { 1, 1 }));
}

// Three generations: c is the child of u, and g the child of c. Saving config off and talk on
// turns u from 1, 1 into 0, 1. Config is thereby taken from c, which goes from 1, 0 to 0, 0. The
// grandchild g keeps 1, 1, as the save does not go further down.
void tst_UserRights::narrowingReachesDirectChildrenOnly()
{
    const qint64 device = addDeviceWithChannel(nullptr);
    const qint64 u = addUser(QStringLiteral("admin1"), QStringLiteral("secret1"), 1, m_root);
    const qint64 c = addUser(QStringLiteral("op1"), QStringLiteral("secret1"), 2, u);
    const qint64 g = addUser(QStringLiteral("op2"), QStringLiteral("secret1"), 2, c);
    putDeviceRight(u, device, true, true);
    putDeviceRight(c, device, true, false);
    putDeviceRight(g, device, true, true);

    const auto rights = deviceRights(device, false, true);
    QVERIFY(userWithId(u).saveDeviceRights(rights));
    qDeleteAll(rights);
    QCOMPARE(deviceRightRow(u, device), (QList<int> { 0, 1 }));
    QCOMPARE(deviceRightRow(c, device), (QList<int> { 0, 0 }));
    QCOMPARE(deviceRightRow(g, device), (QList<int> { 1, 1 }));
}

// Taking both rights from u turns c from 1, 0 into 0, 0. Giving both back restores u to 1, 1 but
// leaves c at 0, 0: a right lost through the parent has to be granted to the child again.
void tst_UserRights::narrowingNeverWidens()
{
    const qint64 device = addDeviceWithChannel(nullptr);
    const qint64 u = addUser(QStringLiteral("admin1"), QStringLiteral("secret1"), 1, m_root);
    const qint64 c = addUser(QStringLiteral("op1"), QStringLiteral("secret1"), 2, u);
    putDeviceRight(u, device, true, true);
    putDeviceRight(c, device, true, false);

    auto narrow = deviceRights(device, false, false);
    QVERIFY(userWithId(u).saveDeviceRights(narrow));
    qDeleteAll(narrow);
    auto widen = deviceRights(device, true, true);
    QVERIFY(userWithId(u).saveDeviceRights(widen));
    qDeleteAll(widen);
    QCOMPARE(deviceRightRow(u, device), (QList<int> { 1, 1 }));
    QCOMPARE(deviceRightRow(c, device), (QList<int> { 0, 0 }));
}

// The UserID inside the right object is ignored: the row goes to the user whose method is called.
// Both users are operators because administrators get rows from a trigger, which would spoil the
// check that other has none.
void tst_UserRights::rowIsWrittenForSavingUserWhateverItsUserId()
{
    const qint64 device = addDeviceWithChannel(nullptr);
    const qint64 u = addUser(QStringLiteral("op1"), QStringLiteral("secret1"), 2, m_root);
    const qint64 other = addUser(QStringLiteral("op2"), QStringLiteral("secret1"), 2, m_root);
    auto rights = deviceRights(device, true, false);
    rights.first()->UserID = other;
    QVERIFY(userWithId(u).saveDeviceRights(rights));
    qDeleteAll(rights);
    QCOMPARE(deviceRightRow(u, device), (QList<int> { 1, 0 }));
    QVERIFY(deviceRightRow(other, device).isEmpty());
}

void tst_UserRights::failingStatementRollsBackEverything()
{
    const qint64 device = addDeviceWithChannel(nullptr);
    const qint64 second = addDeviceWithChannel(nullptr);
    const qint64 u = addUser(QStringLiteral("admin1"), QStringLiteral("secret1"), 1, m_root);
    const qint64 c = addUser(QStringLiteral("op1"), QStringLiteral("secret1"), 2, u);
    putDeviceRight(u, device, true, true);
    putDeviceRight(c, device, true, true);
    KVDatabase db;
    // Removes the row the trigger gave u for the second device, so that saving it is an insert
    // whose undoing can be seen.
    db.query().exec(QStringLiteral("DELETE FROM TDeviceRight WHERE DeviceID = %1").arg(second));

    // The list is ordered so that work is done before the failure: the first entry updates u and
    // narrows c, the second inserts a row, and the third is refused. Afterwards u and c must be
    // back at 1, 1 and the inserted row gone.
    auto rights = deviceRights(device, false, false);
    rights += deviceRights(second, true, true);
    // No such device: the foreign key refuses the last insert.
    rights += deviceRights(second + 1000, true, true);
    QVERIFY(!userWithId(u).saveDeviceRights(rights));
    qDeleteAll(rights);
    QCOMPARE(deviceRightRow(u, device), (QList<int> { 1, 1 }));
    QCOMPARE(deviceRightRow(c, device), (QList<int> { 1, 1 }));
    QVERIFY(deviceRightRow(u, second).isEmpty());
    // The failed save must also close its transaction. At a depth above 0, later statements would
    // still run inside it.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
}

void tst_UserRights::channelRightsNarrowLikeDeviceRights()
{
    qint64 channel = -1;
    addDeviceWithChannel(&channel);
    // Administrators created before the channel got full rights from the trigger; these are
    // created after it and start without rows.
    const qint64 u = addUser(QStringLiteral("op1"), QStringLiteral("secret1"), 2, m_root);
    const qint64 c = addUser(QStringLiteral("op2"), QStringLiteral("secret1"), 2, u);
    auto* full = new KVChannelRight;
    full->grantAll(u, channel);
    // The object was filled in for u, yet the row is written for c, as with device rights. The
    // child gets its row first, so it has something to lose when u is narrowed. The next save is
    // an insert for u and leaves c alone.
    QVERIFY(userWithId(c).saveChannelRights({ full }));
    QVERIFY(userWithId(u).saveChannelRights({ full }));
    full->PTZControl = false;
    full->LocalPlayBack = false;
    QVERIFY(userWithId(u).saveChannelRights({ full }));
    delete full;
    // Of the eight flags, the two zeros are the ones cleared above. The child shows the same list,
    // although only its parent was saved.
    QCOMPARE(channelRightRow(u, channel), (QList<int> { 1, 0, 1, 1, 1, 1, 1, 0 }));
    QCOMPARE(channelRightRow(c, channel), (QList<int> { 1, 0, 1, 1, 1, 1, 1, 0 }));
}

// The loaded objects have no parent, so the caller deletes them. An operator gets no rows from the
// trigger: the device row is the one put in here, and the channel list is empty although a channel
// exists.
void tst_UserRights::loadersReturnTheUsersRows()
{
    qint64 channel = -1;
    const qint64 device = addDeviceWithChannel(&channel);
    const qint64 u = addUser(QStringLiteral("op1"), QStringLiteral("secret1"), 2, m_root);
    putDeviceRight(u, device, false, true);
    const KVUser user = userWithId(u);
    const QList<KVDeviceRight*> devices = user.deviceRights();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first()->DeviceID, device);
    QVERIFY(!devices.first()->DeviceConfig);
    QVERIFY(devices.first()->Dualtalk);
    QCOMPARE(devices.first()->parent(), nullptr);
    qDeleteAll(devices);
    QVERIFY(user.channelRights().isEmpty());
}

QTEST_MAIN(tst_UserRights)
#include "tst_userrights.moc"
