/*
 * Stores groups, placements of devices in groups, and channels through their table classes, reads
 * them back, and checks what else changes when one is added, updated or deleted. The rows form a
 * chain: a channel names its placement in GroupDeviceID, and a placement names a group and a
 * device. The tests therefore insert from the top down, because each add call writes the new row's
 * ID into the object passed in and the next object needs that ID. Each test starts on a fresh
 * database, so expected counts are absolute. exec() and count() reach the tables by plain SQL
 * where the table classes aren't what is being checked.
 */
#include "common/kvdatabase.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupdevicetable.h"
#include "devices/kvgrouptable.h"
#include "kvtestsupport.h"

#include <QTest>

// The group, group device and group channel tables on the factory schema.
class tst_KVGroupTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase() once and init() before each test. The other slots run as tests,
    // in the order declared here.
    void initTestCase();
    void init();
    void groupsRoundTripInOrder();
    void groupNamesAreData();
    void groupDeviceMovesWithItsChannels();
    void channelValuesRoundTripUnsigned();
    void channelUpdateKeepsNumberAndPlacement();
    void newChannelGrantsAdministrators();
    void deletingGroupRemovesSubtreeRightsAndLogs();
    void deletingChannelOrPlacementCascades();

private:
    // Returns the ID of the inserted row, or -1 if the statement fails. The values fill the ?
    // marks from left to right, so their order must match the SQL.
    static qint64 exec(const QString& sql, const QVariantList& values = {});
    // Returns -1 on failure, which can't be mistaken for an empty table's 0. The table name
    // becomes part of the SQL text, as a name can't be bound, so pass fixed names only.
    static int count(const QString& table);
    static qint64 addDevice(const QString& name);
    // A new device "nvr" placed in group, which is added first: what channels hang on.
    static bool addPlacedDevice(KVGroup* group, KVGroupDevice* placement);
};

// A failed check here makes Qt Test skip the tests, so none of them runs without the client set
// up.
void tst_KVGroupTables::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
}

// Checks such as "one group is left" count whole tables, so rows of an earlier test would break
// them.
void tst_KVGroupTables::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

qint64 tst_KVGroupTables::exec(const QString& sql, const QVariantList& values)
{
    KVDatabase db;
    db.query().prepare(sql);
    for (const QVariant& value : values)
        db.query().addBindValue(value);
    return db.query().exec() ? db.query().lastInsertId().toLongLong() : -1;
}

int tst_KVGroupTables::count(const QString& table)
{
    KVDatabase db;
    // A query stands before its first row after exec(), so next() has to succeed before value()
    // can be read.
    if (!db.query().exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !db.query().next())
        return -1;
    return db.query().value(0).toInt();
}

qint64 tst_KVGroupTables::addDevice(const QString& name)
{
    return exec(QStringLiteral("INSERT INTO TDevice(Name, Address, DeviceID, Port, IsVirtualDevice) "
                               "VALUES(?, '10.0.0.1', '', 80, 0)"),
        { name });
}

bool tst_KVGroupTables::addPlacedDevice(KVGroup* group, KVGroupDevice* placement)
{
    const qint64 device = addDevice(QStringLiteral("nvr"));
    // The group goes in before the placement because addGroup() fills group->ID, which the
    // placement copies below.
    if (!KVGroupTable().addGroup(group))
        return false;
    placement->DeviceID = device;
    placement->GroupID = group->ID;
    // On success placement->ID is set too; callers hand it to their channels as GroupDeviceID.
    return KVGroupDeviceTable().addGroupDevice(placement);
}

void tst_KVGroupTables::groupsRoundTripInOrder()
{
    // Added in the order 2, 1, 65535, so a list that came back in insertion order would fail the
    // checks below.
    KVGroup second(QStringLiteral("second"), 2);
    KVGroup first(QStringLiteral("first"), 1);
    // 65535 is the largest ushort. Taken for a signed 16-bit number it would be -1 and sort before
    // the other two.
    KVGroup last(QStringLiteral("last"), 65535);
    QVERIFY(KVGroupTable().addGroup(&second));
    QVERIFY(KVGroupTable().addGroup(&first));
    QVERIFY(KVGroupTable().addGroup(&last));
    QVERIFY(first.ID > 0 && second.ID > 0 && first.ID != second.ID);

    QList<KVGroup*> groups = KVGroupTable().getAllGroups();
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups.at(0)->Name, QStringLiteral("first"));
    QCOMPARE(groups.at(0)->ID, first.ID);
    QCOMPARE(groups.at(1)->Name, QStringLiteral("second"));
    QCOMPARE(groups.at(2)->OrderNum, ushort(65535));
    // The objects have no QObject parent to delete them, so whoever asked for the list must; hence
    // the qDeleteAll() calls.
    QVERIFY(!groups.at(0)->parent());
    qDeleteAll(groups);

    // 9 lies between 2 and 65535, so the group moves from position 0 to position 1. The ID stays
    // the same, and updateGroup() finds the row by it.
    first.OrderNum = 9;
    first.Name = QStringLiteral("moved");
    QVERIFY(KVGroupTable().updateGroup(&first));
    groups = KVGroupTable().getAllGroups();
    QCOMPARE(groups.at(1)->Name, QStringLiteral("moved"));
    qDeleteAll(groups);
}

void tst_KVGroupTables::groupNamesAreData()
{
    // One name with a quote, one with QString::arg() markers and one that would end the statement
    // if it were pasted into the SQL.
    const QStringList names = { QStringLiteral("Gate's hall"), QStringLiteral("%1%2"),
        QStringLiteral("x', 0); DELETE FROM TGroup; --") };
    for (const QString& name : names) {
        KVGroup group(name, 0);
        QVERIFY(KVGroupTable().addGroup(&group));
        // The longer name sends a quote and a marker through the update as well, so both the
        // insert and the update have to treat names as values.
        group.Name = name + QStringLiteral(" ' %2");
        QVERIFY(KVGroupTable().updateGroup(&group));
    }
    const QList<KVGroup*> groups = KVGroupTable().getAllGroups();
    QStringList read;
    for (const KVGroup* group : groups)
        read << group->Name;
    qDeleteAll(groups);
    // The groups share OrderNum 0, which leaves their order open, so both lists are sorted before
    // they are compared.
    read.sort();
    QStringList expected;
    for (const QString& name : names)
        expected << name + QStringLiteral(" ' %2");
    expected.sort();
    QCOMPARE(read, expected);
}

// A channel refers to the placement and not to the group, so changing the placement's GroupID
// takes its channels along without touching their rows.
void tst_KVGroupTables::groupDeviceMovesWithItsChannels()
{
    const qint64 device = addDevice(QStringLiteral("nvr"));
    KVGroup from(QStringLiteral("from"), 0);
    KVGroup to(QStringLiteral("to"), 1);
    QVERIFY(KVGroupTable().addGroup(&from));
    QVERIFY(KVGroupTable().addGroup(&to));

    KVGroupDevice placement;
    placement.Name = QStringLiteral("nvr's place");
    placement.DeviceID = device;
    placement.GroupID = from.ID;
    // Above 32767, the signed 16-bit limit: read back as signed, 40000 would become -25536.
    placement.OrderNum = 40000;
    QVERIFY(KVGroupDeviceTable().addGroupDevice(&placement));
    QVERIFY(placement.ID > 0);
    // The constructor takes the name, the channel number, the placement's ID and the order number.
    KVGroupChannel channel(QStringLiteral("ch1"), 0, placement.ID, 0);
    QVERIFY(KVGroupChannelTable().addGroupChannel(&channel));

    QList<KVGroupDevice*> read = KVGroupDeviceTable().getGroupDevices(&from);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first()->ID, placement.ID);
    QCOMPARE(read.first()->Name, placement.Name);
    QCOMPARE(read.first()->DeviceID, device);
    QCOMPARE(read.first()->GroupID, from.ID);
    QCOMPARE(read.first()->OrderNum, ushort(40000));
    qDeleteAll(read);

    placement.GroupID = to.ID;
    placement.DeviceID = device + 100; // never written
    QVERIFY(KVGroupDeviceTable().updateGroupDevice(&placement));
    // Gone from the old group and, just below, present once in the new one: the row was moved, not
    // copied.
    QVERIFY(KVGroupDeviceTable().getGroupDevices(&from).isEmpty());
    read = KVGroupDeviceTable().getGroupDevices(&to);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first()->DeviceID, device);
    const QList<KVGroupChannel*> channels = KVGroupChannelTable().getGroupChannels(read.first());
    QCOMPARE(channels.size(), 1);
    QCOMPARE(channels.first()->ID, channel.ID);
    qDeleteAll(channels);
    qDeleteAll(read);
}

// Uses values beyond the signed range to show that the ushort columns come back unsigned and
// VirtualChID keeps its full 64-bit width.
void tst_KVGroupTables::channelValuesRoundTripUnsigned()
{
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice placement;
    QVERIFY(addPlacedDevice(&group, &placement));

    KVGroupChannel big(QStringLiteral("Bob's %2 camera"), 40000, placement.ID, 65535);
    big.StreamType = 2;
    big.StreamContent = 33000;
    big.StreamProtocol = 7;
    // Larger than 4294967295, the unsigned 32-bit maximum, so a conversion through a 32-bit
    // integer would change it.
    big.VirtualChID = 123456789012LL;
    QVERIFY(KVGroupChannelTable().addGroupChannel(&big));
    // Added second but with OrderNum 0 against 65535, so it must be read first.
    KVGroupChannel small(QStringLiteral("first"), 1, placement.ID, 0);
    QVERIFY(KVGroupChannelTable().addGroupChannel(&small));

    const QList<KVGroupChannel*> channels = KVGroupChannelTable().getGroupChannels(&placement);
    QCOMPARE(channels.size(), 2);
    QCOMPARE(channels.at(0)->ID, small.ID); // ordered by OrderNum
    const KVGroupChannel* read = channels.at(1);
    QCOMPARE(read->ID, big.ID);
    QCOMPARE(read->Name, big.Name);
    QCOMPARE(read->GroupDeviceID, placement.ID);
    QCOMPARE(read->NO, ushort(40000));
    QCOMPARE(read->StreamType, ushort(2));
    QCOMPARE(read->StreamContent, ushort(33000));
    QCOMPARE(read->StreamProtocol, ushort(7));
    QCOMPARE(read->OrderNum, ushort(65535));
    QCOMPARE(read->VirtualChID, 123456789012LL);
    QVERIFY(!read->parent());
    qDeleteAll(channels);
}

// An update writes the name and stream settings. NO and GroupDeviceID in the object are ignored,
// so the row keeps number 3 and its placement.
void tst_KVGroupTables::channelUpdateKeepsNumberAndPlacement()
{
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice placement;
    QVERIFY(addPlacedDevice(&group, &placement));
    KVGroupChannel channel(QStringLiteral("ch"), 3, placement.ID, 0);
    QVERIFY(KVGroupChannelTable().addGroupChannel(&channel));

    channel.NO = 9;
    // If this were written, the channel would no longer be listed under placement and the size
    // check below would fail.
    channel.GroupDeviceID = placement.ID + 50;
    channel.Name = QStringLiteral("renamed");
    channel.StreamType = 0;
    QVERIFY(KVGroupChannelTable().updateGroupChannel(&channel));
    const QList<KVGroupChannel*> channels = KVGroupChannelTable().getGroupChannels(&placement);
    QCOMPARE(channels.size(), 1);
    QCOMPARE(channels.first()->NO, ushort(3));
    QCOMPARE(channels.first()->Name, QStringLiteral("renamed"));
    QCOMPARE(channels.first()->StreamType, ushort(0));
    qDeleteAll(channels);
}

void tst_KVGroupTables::newChannelGrantsAdministrators()
{
    // The users must exist before the channel does, because rights are handed out while the
    // channel is being added. Two users have Type 1 and one has Type 2.
    exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('a1', 'x', 1)"));
    exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('a2', 'x', 1)"));
    exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('op', 'x', 2)"));
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice placement;
    QVERIFY(addPlacedDevice(&group, &placement));
    KVGroupChannel channel(QStringLiteral("ch"), 0, placement.ID, 0);
    QVERIFY(KVGroupChannelTable().addGroupChannel(&channel));

    KVDatabase db;
    QVERIFY(db.query().exec(QStringLiteral(
        "SELECT COUNT(*) FROM TChannelRight WHERE GroupChannelID = %1 AND LiveView = 1 AND PTZControl = 1 "
        "AND Capture = 1 AND Record = 1 AND Playback = 1 AND DownloadRecord = 1 AND RemoteRecord = 1")
                                .arg(channel.ID)));
    QVERIFY(db.query().next());
    // Two rows carry the full set of flags, one for each Type 1 user. The table holds two rows
    // altogether, so "op" was given none, not even one with the flags off.
    QCOMPARE(db.query().value(0).toInt(), 2);
    QCOMPARE(count(QStringLiteral("TChannelRight")), 2);
}

void tst_KVGroupTables::deletingGroupRemovesSubtreeRightsAndLogs()
{
    // With a Type 1 user present, adding the channel below creates a right, which gives the
    // deletion something to remove from TChannelRight.
    const qint64 admin = exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('a1', 'x', 1)"));
    const qint64 device = addDevice(QStringLiteral("nvr"));
    KVGroup group(QStringLiteral("gone"), 0);
    KVGroup other(QStringLiteral("kept"), 1);
    QVERIFY(KVGroupTable().addGroup(&group));
    QVERIFY(KVGroupTable().addGroup(&other));
    KVGroupDevice placement;
    placement.DeviceID = device;
    placement.GroupID = group.ID;
    QVERIFY(KVGroupDeviceTable().addGroupDevice(&placement));
    KVGroupChannel channel(QStringLiteral("ch"), 0, placement.ID, 0);
    QVERIFY(KVGroupChannelTable().addGroupChannel(&channel));
    exec(QStringLiteral(
             "INSERT INTO TOperationLog(UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, LogType, "
             "Content, Comment) VALUES(?, ?, ?, ?, '2024-05-10 00:00:00', 2, '1', '')"),
        { admin, group.ID, placement.ID, channel.ID });
    exec(QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, HappenTime, LogType, Content, Comment) "
                        "VALUES(?, ?, '2024-05-10 00:00:00', 2, 2, '')"),
        { admin, group.ID });
    // This alarm belongs to the group that stays. It is the one row expected in TAlarmLog at the
    // end.
    exec(QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, HappenTime, LogType, Content, Comment) "
                        "VALUES(?, ?, '2024-05-10 00:00:00', 2, 2, '')"),
        { admin, other.ID });
    // Makes sure the log row was there, as the 0 expected after the deletion would prove nothing
    // otherwise.
    QCOMPARE(count(QStringLiteral("TOperationLog")), 1);

    QVERIFY(KVGroupTable().deleteGroup(&group));
    QCOMPARE(count(QStringLiteral("TGroup")), 1);
    QCOMPARE(count(QStringLiteral("TGroupDevice")), 0);
    QCOMPARE(count(QStringLiteral("TGroupChannel")), 0);
    QCOMPARE(count(QStringLiteral("TChannelRight")), 0);
    QCOMPARE(count(QStringLiteral("TOperationLog")), 0);
    QCOMPARE(count(QStringLiteral("TAlarmLog")), 1);
    // The device outlives its placement: a placement refers to a device but doesn't own it.
    QCOMPARE(count(QStringLiteral("TDevice")), 1);
}

void tst_KVGroupTables::deletingChannelOrPlacementCascades()
{
    // One Type 1 user means one right for each channel, so the rights can be counted along with
    // the channels: 2, then 1, then 0.
    exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('a1', 'x', 1)"));
    KVGroup group(QStringLiteral("g"), 0);
    KVGroupDevice placement;
    QVERIFY(addPlacedDevice(&group, &placement));
    KVGroupChannel one(QStringLiteral("1"), 0, placement.ID, 0);
    KVGroupChannel two(QStringLiteral("2"), 1, placement.ID, 1);
    QVERIFY(KVGroupChannelTable().addGroupChannel(&one));
    QVERIFY(KVGroupChannelTable().addGroupChannel(&two));
    QCOMPARE(count(QStringLiteral("TChannelRight")), 2);

    QVERIFY(KVGroupChannelTable().deleteGroupChannel(&one));
    QCOMPARE(count(QStringLiteral("TGroupChannel")), 1);
    QCOMPARE(count(QStringLiteral("TChannelRight")), 1);
    // Channel "two" is still there at this point, so deleting the placement has to remove that
    // channel and its right, while the group stays.
    QVERIFY(KVGroupDeviceTable().deleteGroupDevice(&placement));
    QCOMPARE(count(QStringLiteral("TGroupChannel")), 0);
    QCOMPARE(count(QStringLiteral("TChannelRight")), 0);
    QCOMPARE(count(QStringLiteral("TGroup")), 1);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output for it has to be included
// after it.
QTEST_MAIN(tst_KVGroupTables)
#include "tst_kvgrouptables.moc"
