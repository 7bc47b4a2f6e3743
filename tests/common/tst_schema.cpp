/*
 * Pins down the SQLite schema that the client relies on, by running SQL against a new copy of the
 * factory database for each test. One group of tests reads table, column and trigger names from
 * the database itself. The others insert a few linked rows, delete one of them and count what is
 * left in the tables around it. The helpers insert(), exec() and count() report a failed statement
 * through their return value, so a broken query shows up as a wrong id or count.
 */
#include "common/kvdatabase.h"
#include "kvtestsupport.h"

#include <QFile>
#include <QSqlError>
#include <QSqlRecord>
#include <QTest>

// The factory database as the build makes it from the schema: tables, column order, triggers
// and cascades, on the connection the client itself uses.
class tst_Schema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void holdsEveryTableEmpty();
    void userColumnsReadByPositionStandFirst();
    void columnsOfTables_data();
    void columnsOfTables();
    void bothTriggersExist();
    void newDeviceGrantsAdministrators();
    void newChannelGrantsAdministrators();
    void deletingGroupRemovesSubtreeRightsAndLogs();
    void deletingDeviceRemovesPlacementsRightsAndVirtualChannels();
    void deletingUserRemovesChildUsersRightsAndLogs();
    void deletingStrategyRemovesLinkageRows();
    void deletingMapOrChannelRemovesMapObjects();
    void recordFilesOutliveTheirChannel();
    void userNamesAreUnique();

private:
    // Helpers for the tests below. They are static and keep no state, since everything they work
    // on is in the database.
    static QStringList tableNames();
    static bool exec(const QString& sql);
    static qint64 insert(const QString& sql, const QVariantList& values = {});
    static int count(const QString& table, const QString& where = QString());

    // Ids of the rows made by insertChannel(). The default of -1 is also what insert() returns on
    // failure, so it never looks like a real row.
    struct Channel
    {
        qint64 group = -1;
        qint64 groupDevice = -1;
        qint64 id = -1;
    };
    // A device 'd' placed in a group 'g' with one channel 'c'.
    static Channel insertChannel();
};

// Runs once before everything else; if it fails, Qt Test runs none of the test functions.
void tst_Schema::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QVERIFY(QFile::exists(KvTest::factoryDatabase()));
}

void tst_Schema::init()
{
    // A fresh copy of the factory file for every test function.
    QString error;
    // Also runs before each row of a data-driven test. When it fails, the test function is not
    // run, and the error text goes into the report.
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

// Asks SQLite's own catalogue and leaves out names beginning with sqlite_, such as
// sqlite_sequence, which SQLite adds for AUTOINCREMENT tables. A failed query gives an empty list.
QStringList tst_Schema::tableNames()
{
    KVDatabase db;
    QStringList names;
    if (db.query().exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
        while (db.query().next())
            names << db.query().value(0).toString();
    }
    // The query sets no order, so the names are sorted here to be comparable with a sorted list.
    names.sort();
    return names;
}

// For statements without bound values, here the deletes. The SQL and the database's message are
// logged, because the caller's QVERIFY would only show that the result was false.
bool tst_Schema::exec(const QString& sql)
{
    KVDatabase db;
    if (!db.query().exec(sql)) {
        qWarning() << sql << db.query().lastError().text();
        return false;
    }
    return true;
}

// Binds the values to the question marks in order and returns the id of the new row, or -1 on
// failure. Many callers ignore the result, so a broken insert shows first in the log and then in a
// later count.
qint64 tst_Schema::insert(const QString& sql, const QVariantList& values)
{
    KVDatabase db;
    db.query().prepare(sql);
    for (const QVariant& value : values)
        db.query().addBindValue(value);
    if (!db.query().exec()) {
        qWarning() << sql << db.query().lastError().text();
        return -1;
    }
    // Triggers on TDevice and TGroupChannel insert further rows, but SQLite restores the last
    // insert id when a trigger ends. The id returned is therefore that of the row named in the
    // SQL, not of a rights row.
    return db.query().lastInsertId().toLongLong();
}

// The order is fixed by the references: the placement needs the ids of device and group, and the
// channel needs the id of the placement. If no user exists yet, the triggers have nobody to grant
// rights to, so just these four rows are added.
tst_Schema::Channel tst_Schema::insertChannel()
{
    Channel channel;
    const qint64 device = insert("INSERT INTO TDevice(Name) VALUES('d')");
    channel.group = insert("INSERT INTO TGroup(Name, OrderNum) VALUES('g', 0)");
    channel.groupDevice
        = insert("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)",
            { device, channel.group });
    channel.id = insert(
        "INSERT INTO TGroupChannel(Name, GroupDeviceID, NO) VALUES('c', ?, 0)", { channel.groupDevice });
    return channel;
}

// Returns -1 when the query fails, so that an error cannot pass for an empty table. For example,
// count("TUser", "Type = 1") runs SELECT COUNT(*) FROM TUser WHERE Type = 1.
int tst_Schema::count(const QString& table, const QString& where)
{
    KVDatabase db;
    // A table name cannot be bound as a value, so it goes into the text. The two-argument arg()
    // fills both places in one pass, and a percent sign in the condition is not taken for a
    // placeholder.
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1%2")
                            .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    if (!db.query().exec(sql) || !db.query().next())
        return -1;
    return db.query().value(0).toInt();
}

// Comparing the complete lists catches an additional table as well as a missing one.
void tst_Schema::holdsEveryTableEmpty()
{
    QStringList expected = {
        "TUser",
        "TDeviceRight",
        "TChannelRight",
        "TGroup",
        "TGroupDevice",
        "TGroupChannel",
        "TDevice",
        "TSystemLog",
        "TOperationLog",
        "TAlarmLog",
        "TVirtualChannel",
        "TAlarmConfigStrategy",
        "TAlarmConfig",
        "TChannelAlarmStrategy",
        "TLocalRecordStrategy",
        "TLocalRecordStrategyTime",
        "TLocalRecordSchedule",
        "TLocalRecordFileInfo",
        "TEmap",
        "TEmapObject",
    };
    expected.sort();
    // Guards the list above: adding or dropping a table in the schema means changing this number
    // too.
    QCOMPARE(expected.size(), 20);
    QCOMPARE(tableNames(), expected);
    for (const QString& table : expected)
        QCOMPARE(count(table), 0);
}

// The position of each column counts here, not just its name: ID must be at 0, Type at 3 and
// AlarmConfig at 12. A new column in the middle would shift all those after it.
void tst_Schema::userColumnsReadByPositionStandFirst()
{
    const QSqlRecord record = KVDatabase().record(QStringLiteral("TUser"));
    const QStringList columns = { "ID", "Name", "Password", "Type", "ParentUserID", "LoginTimes",
        "LastLoginTime", "DeviceOP", "GroupOP", "LogOP", "EmapOP", "LocalRecordSchuOP", "AlarmConfig" };
    // Checked before the loop, so that every index used there exists in the record.
    QCOMPARE(record.count(), columns.size());
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(record.fieldName(i), columns.at(i));
}

// One row per table, 19 in all; TUser, the twentieth, has its own test above. The names are
// compared with exact case and spelling, so forms such as weekDay, filePath and NomalRecord have
// to stay as the schema has them.
void tst_Schema::columnsOfTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("TDeviceRight") << "TDeviceRight"
                                  << QStringList { "UserID", "DeviceID", "DeviceConfig", "Dualtalk" };
    QTest::newRow("TChannelRight") << "TChannelRight"
                                   << QStringList { "UserID", "GroupChannelID", "LiveView", "PTZControl",
                                          "Capture", "Record", "Playback", "DownloadRecord", "RemoteRecord",
                                          "LocalPlayBack" };
    QTest::newRow("TGroup") << "TGroup" << QStringList { "ID", "Name", "OrderNum" };
    QTest::newRow("TGroupDevice") << "TGroupDevice"
                                  << QStringList { "ID", "Name", "DeviceID", "GroupID", "OrderNum" };
    QTest::newRow("TGroupChannel") << "TGroupChannel"
                                   << QStringList { "ID", "Name", "GroupDeviceID", "NO", "StreamType",
                                          "StreamContent", "StreamProtocol", "OrderNum", "VirtualChID" };
    QTest::newRow("TDevice") << "TDevice"
                             << QStringList { "ID", "Name", "Address", "DeviceID", "IDType", "Port", "User",
                                    "Password", "ChannelNum", "IsVirtualDevice" };
    QTest::newRow("TSystemLog") << "TSystemLog"
                                << QStringList { "ID", "UserID", "HappenTime", "LogType", "Content",
                                       "Comment" };
    // Both object logs share this layout: the six columns of TSystemLog with three more ids, for
    // group, placement and channel, after UserID.
    const QStringList objectLog = { "ID", "UserID", "GroupID", "GroupDeviceID", "GroupChannelID",
        "HappenTime", "LogType", "Content", "Comment" };
    QTest::newRow("TOperationLog") << "TOperationLog" << objectLog;
    QTest::newRow("TAlarmLog") << "TAlarmLog" << objectLog;
    QTest::newRow("TVirtualChannel") << "TVirtualChannel"
                                     << QStringList { "ID", "VirtualDeviceID", "RealDeviceID", "ChannelNo",
                                            "RowNo" };
    QTest::newRow("TAlarmConfigStrategy") << "TAlarmConfigStrategy" << QStringList { "ID", "Name" };
    QTest::newRow("TAlarmConfig") << "TAlarmConfig"
                                  << QStringList { "ID", "StrategyID", "TriggerCapture", "TriggerRecord",
                                         "TriggerRecordTime", "TriggerPopup", "TriggerPopupTime",
                                         "TriggerSound", "SoundFilePath", "CapturePicCount", "AlarmType" };
    QTest::newRow("TChannelAlarmStrategy")
        << "TChannelAlarmStrategy" << QStringList { "ChannelID", "StrategyID" };
    QTest::newRow("TLocalRecordStrategy")
        << "TLocalRecordStrategy" << QStringList { "ID", "Name", "LocalRecordStreamType", "SwitchFileTime" };
    QTest::newRow("TLocalRecordStrategyTime")
        << "TLocalRecordStrategyTime"
        << QStringList { "ID", "weekDay", "NomalRecord", "MotionRecord", "AlarmRecord", "StrategyID" };
    QTest::newRow("TLocalRecordSchedule")
        << "TLocalRecordSchedule" << QStringList { "ChannelID", "StrategyID", "IsChecked", "IsStart" };
    QTest::newRow("TLocalRecordFileInfo")
        << "TLocalRecordFileInfo"
        << QStringList { "ID", "GroupDevId", "ChannelId", "filePath", "SaveTime", "StartTime", "EndTime" };
    QTest::newRow("TEmap") << "TEmap"
                           << QStringList { "ID", "Name", "Path", "ZoomRate", "CoordinateX", "CoordinateY",
                                  "Width", "Height" };
    QTest::newRow("TEmapObject") << "TEmapObject"
                                 << QStringList { "ID", "CoordinateX", "CoordinateY", "Type", "EmapID",
                                        "ChannelID", "LinkMapID", "Name", "ColorName" };
}

// Compares names and order in one go; on a mismatch Qt Test reports the first column that differs.
void tst_Schema::columnsOfTables()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    const QSqlRecord record = KVDatabase().record(table);
    QStringList actual;
    for (int i = 0; i < record.count(); ++i)
        actual << record.fieldName(i);
    QCOMPARE(actual, columns);
}

void tst_Schema::bothTriggersExist()
{
    KVDatabase db;
    QVERIFY(db.query().exec(
        QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY name")));
    QStringList triggers;
    // Trigger and table are joined into one string, so that a trigger attached to the wrong table
    // fails as well.
    while (db.query().next())
        triggers << db.query().value(0).toString() + QLatin1Char('@') + db.query().value(1).toString();
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, and
    // the comma in the list would split it into two macro arguments.
    QCOMPARE(triggers, (QStringList { "Insert_Device@TDevice", "Insert_GroupChannel@TGroupChannel" }));
}

// Adding a device must give each user of type 1 a TDeviceRight row with both flags set. The super
// user (type 0) and the operator (type 2) are there to show that they get none.
void tst_Schema::newDeviceGrantsAdministrators()
{
    const qint64 super = insert("INSERT INTO TUser(Name, Password, Type) VALUES('su', 'x', 0)");
    const qint64 admin1
        = insert("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('a1', 'x', 1, ?)", { super });
    const qint64 admin2
        = insert("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('a2', 'x', 1, ?)", { super });
    insert("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('op', 'x', 2, ?)", { admin1 });
    // The users have to exist before this insert, as the trigger grants rights at the moment the
    // device is added.
    const qint64 device = insert("INSERT INTO TDevice(Name, Address, Port) VALUES('d', '10.0.0.1', 80)");
    QVERIFY(device > 0);
    KVDatabase db;
    QVERIFY(db.query().exec(
        QStringLiteral("SELECT UserID, DeviceID, DeviceConfig, Dualtalk FROM TDeviceRight ORDER BY UserID")));
    QList<qint64> users;
    while (db.query().next()) {
        users << db.query().value(0).toLongLong();
        QCOMPARE(db.query().value(1).toLongLong(), device);
        QCOMPARE(db.query().value(2).toInt(), 1);
        QCOMPARE(db.query().value(3).toInt(), 1);
    }
    // Ids rise with each insert, so ORDER BY UserID gives admin1 before admin2. This comparison
    // also catches an empty result, in which case the checks inside the loop would never have run.
    QCOMPARE(users, (QList<qint64> { admin1, admin2 }));
}

// The same rule for channels: one TChannelRight row for each user of type 1 and none for the
// operator. The administrators have no parent user here, so the grant does not depend on one.
void tst_Schema::newChannelGrantsAdministrators()
{
    const qint64 admin1 = insert("INSERT INTO TUser(Name, Password, Type) VALUES('a1', 'x', 1)");
    const qint64 admin2 = insert("INSERT INTO TUser(Name, Password, Type) VALUES('a2', 'x', 1)");
    insert("INSERT INTO TUser(Name, Password, Type) VALUES('op', 'x', 2)");
    const qint64 device = insert("INSERT INTO TDevice(Name) VALUES('d')");
    const qint64 group = insert("INSERT INTO TGroup(Name, OrderNum) VALUES('g', 0)");
    const qint64 gd
        = insert("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)",
            { device, group });
    const qint64 channel
        = insert("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO) VALUES('c', ?, 0)", { gd });
    QVERIFY(channel > 0);
    KVDatabase db;
    QVERIFY(db.query().exec(
        QStringLiteral("SELECT UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, Playback, "
                       "DownloadRecord, RemoteRecord, LocalPlayBack FROM TChannelRight ORDER BY UserID")));
    QList<qint64> users;
    while (db.query().next()) {
        users << db.query().value(0).toLongLong();
        QCOMPARE(db.query().value(1).toLongLong(), channel);
        // Columns 0 and 1 are the ids; 2 to 9 are the eight permissions, and each must be granted.
        for (int column = 2; column < 10; ++column)
            QCOMPARE(db.query().value(column).toInt(), 1);
    }
    QCOMPARE(users, (QList<qint64> { admin1, admin2 }));
}

// The same device is placed in two groups with one channel each, and one group is deleted. Its
// half of the tree must go while the other half and the device itself stay.
void tst_Schema::deletingGroupRemovesSubtreeRightsAndLogs()
{
    const qint64 admin = insert("INSERT INTO TUser(Name, Password, Type) VALUES('a', 'x', 1)");
    const qint64 device = insert("INSERT INTO TDevice(Name) VALUES('d')");
    const qint64 keep = insert("INSERT INTO TGroup(Name, OrderNum) VALUES('keep', 0)");
    const qint64 group = insert("INSERT INTO TGroup(Name, OrderNum) VALUES('gone', 1)");
    const qint64 gd
        = insert("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)",
            { device, group });
    const qint64 keptGd
        = insert("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)",
            { device, keep });
    const qint64 channel
        = insert("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO) VALUES('c', ?, 0)", { gd });
    insert("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO) VALUES('c', ?, 0)", { keptGd });
    // One administrator and two channels make two rows, both written by the trigger.
    QCOMPARE(count("TChannelRight"), 2);
    // Four log rows follow: an operation log that names the group, an alarm log that names group,
    // placement and channel, and then an operation log and a system log that name only the user.
    // The first two must go with the group.
    insert("INSERT INTO TOperationLog(UserID, GroupID, HappenTime, LogType, Content, Comment) VALUES(?, ?, "
           "'2024-01-01 00:00:00', 1, '1', '')",
        { admin, group });
    insert("INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, LogType, "
           "Content, Comment) VALUES(?, ?, ?, ?, '2024-01-01 00:00:00', 1, 1, '')",
        { admin, group, gd, channel });
    insert("INSERT INTO TOperationLog(UserID, HappenTime, LogType, Content, Comment) VALUES(?, '2024-01-01 "
           "00:00:00', 1, '1', '')",
        { admin });
    insert("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) VALUES(?, '2024-01-01 "
           "00:00:00', 1, '1', '')",
        { admin });

    // SQLite enforces foreign keys per connection and by default not at all, so the cascades
    // checked here also depend on KVDatabase's connection having them switched on.
    QVERIFY(exec(QStringLiteral("DELETE FROM TGroup WHERE ID = %1").arg(group)));
    QCOMPARE(count("TGroupDevice"), 1);
    QCOMPARE(count("TGroupChannel"), 1);
    QCOMPARE(count("TChannelRight"), 1);
    QCOMPARE(count("TAlarmLog"), 0);
    // The row left is the one without a GroupID: a null reference is tied to no group, so no
    // cascade reaches it.
    QCOMPARE(count("TOperationLog"), 1);
    QCOMPARE(count("TSystemLog"), 1);
    QCOMPARE(count("TDevice"), 1);
}

// The real device is placed in two groups with a channel in each, the other one in a single group
// without channels. A virtual device has one channel that is fed by the other device.
void tst_Schema::deletingDeviceRemovesPlacementsRightsAndVirtualChannels()
{
    insert("INSERT INTO TUser(Name, Password, Type) VALUES('a', 'x', 1)");
    const qint64 real = insert("INSERT INTO TDevice(Name, IsVirtualDevice) VALUES('real', 0)");
    const qint64 other = insert("INSERT INTO TDevice(Name, IsVirtualDevice) VALUES('other', 0)");
    const qint64 virt = insert("INSERT INTO TDevice(Name, IsVirtualDevice) VALUES('virtual', 1)");
    const qint64 g1 = insert("INSERT INTO TGroup(Name, OrderNum) VALUES('g1', 0)");
    const qint64 g2 = insert("INSERT INTO TGroup(Name, OrderNum) VALUES('g2', 1)");
    for (qint64 group : { g1, g2 }) {
        const qint64 gd
            = insert("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)",
                { real, group });
        insert("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO) VALUES('c', ?, 0)", { gd });
    }
    insert(
        "INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 1)", { other, g1 });
    insert("INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) VALUES(?, ?, 0, 0)",
        { virt, other });
    // One administrator times three devices; the virtual device is granted like the real ones.
    QCOMPARE(count("TDeviceRight"), 3);

    QVERIFY(exec(QStringLiteral("DELETE FROM TDevice WHERE ID = %1").arg(real)));
    // What stays is the placement of the other device in g1. Both channels belonged to the deleted
    // device, so no channel and no channel right is left.
    QCOMPARE(count("TGroupDevice"), 1);
    QCOMPARE(count("TGroupChannel"), 0);
    QCOMPARE(count("TChannelRight"), 0);
    QCOMPARE(count("TDeviceRight"), 2);
    QCOMPARE(count("TGroup"), 2);

    // Taking a real device out of a virtual one is the program's job, not a cascade's.
    QVERIFY(exec(QStringLiteral("DELETE FROM TDevice WHERE ID = %1").arg(other)));
    // The row now holds a RealDeviceID that no longer exists. Code that deletes a real device has
    // to remove such rows itself; only deleting the virtual device clears them.
    QCOMPARE(count("TVirtualChannel"), 1);
    QVERIFY(exec(QStringLiteral("DELETE FROM TDevice WHERE ID = %1").arg(virt)));
    QCOMPARE(count("TVirtualChannel"), 0);
}

// Users form a chain: super user, administrator, operator. Deleting the one in the middle must
// take the operator along but leave the parent.
void tst_Schema::deletingUserRemovesChildUsersRightsAndLogs()
{
    const qint64 super = insert("INSERT INTO TUser(Name, Password, Type) VALUES('su', 'x', 0)");
    const qint64 admin
        = insert("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('a', 'x', 1, ?)", { super });
    const qint64 op
        = insert("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('op', 'x', 2, ?)", { admin });
    const qint64 device = insert("INSERT INTO TDevice(Name) VALUES('d')");
    insert("INSERT INTO TDeviceRight(UserID, DeviceID, DeviceConfig, Dualtalk) VALUES(?, ?, 1, 0)",
        { op, device });
    insert("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) VALUES(?, '2024-01-01 "
           "00:00:00', 1, '1', '')",
        { op });
    insert("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) VALUES(?, '2024-01-01 "
           "00:00:00', 1, '1', '')",
        { super });
    // One row comes from the trigger, for the administrator, and one from the explicit insert for
    // the operator.
    QCOMPARE(count("TDeviceRight"), 2);

    QVERIFY(exec(QStringLiteral("DELETE FROM TUser WHERE ID = %1").arg(admin)));
    // Only the super user is left, and with it the one system log row that it owns. The operator's
    // rights and log went although only the administrator was named in the statement.
    QCOMPARE(count("TUser"), 1);
    QCOMPARE(count("TDeviceRight"), 0);
    QCOMPARE(count("TSystemLog"), 1);
    QCOMPARE(count("TDevice"), 1);
}

// A strategy owns its settings, one row per alarm type here, and its links to channels; both must
// go with it.
void tst_Schema::deletingStrategyRemovesLinkageRows()
{
    const qint64 channel = insertChannel().id;
    const qint64 strategy = insert("INSERT INTO TAlarmConfigStrategy (Name) VALUES('s')");
    for (int type = 0; type < 3; ++type)
        insert("INSERT INTO TAlarmConfig(StrategyID, AlarmType) VALUES(?, ?)", { strategy, type });
    insert("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(?, ?)", { channel, strategy });

    QVERIFY(exec(QStringLiteral("DELETE FROM TAlarmConfigStrategy WHERE ID = %1").arg(strategy)));
    QCOMPARE(count("TAlarmConfig"), 0);
    QCOMPARE(count("TChannelAlarmStrategy"), 0);
    // Ids of deleted strategies are never handed out again.
    QVERIFY(insert("INSERT INTO TAlarmConfigStrategy (Name) VALUES('t')") > strategy);
    // The same check for recording strategies. The table is empty again after the delete, and
    // without AUTOINCREMENT SQLite would take the largest present id plus one and so start over at
    // 1, which is not greater than the old id.
    const qint64 recordStrategy = insert("INSERT INTO TLocalRecordStrategy(Name) VALUES('r')");
    QVERIFY(exec(QStringLiteral("DELETE FROM TLocalRecordStrategy WHERE ID = %1").arg(recordStrategy)));
    QVERIFY(insert("INSERT INTO TLocalRecordStrategy(Name) VALUES('r2')") > recordStrategy);
}

// Three map objects are set up: the channel on map1, a hot region on map1 that links to map2, and
// the channel on map2. Each delete below then follows a different reference.
void tst_Schema::deletingMapOrChannelRemovesMapObjects()
{
    const qint64 channel = insertChannel().id;
    const qint64 map1 = insert("INSERT INTO TEmap(Name, Path) VALUES('m1', '/p1')");
    const qint64 map2 = insert("INSERT INTO TEmap(Name, Path) VALUES('m2', '/p2')");
    insert("INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, ChannelID, Name, ColorName) "
           "VALUES(1, 1, 0, ?, ?, 'c', 'Black')",
        { map1, channel });
    insert("INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, LinkMapID, Name, ColorName) "
           "VALUES(1, 1, 1, ?, ?, 'h', 'Black')",
        { map1, map2 });
    insert("INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, ChannelID, Name, ColorName) "
           "VALUES(1, 1, 0, ?, ?, 'c', 'Black')",
        { map2, channel });
    insert("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart) VALUES(?, 5, 1, 1)",
        { channel });

    QVERIFY(exec(QStringLiteral("DELETE FROM TGroupChannel WHERE ID = %1").arg(channel)));
    // Both objects for the channel are gone, whichever map they were on; the hot region has no
    // channel and stays.
    QCOMPARE(count("TEmapObject"), 1);
    QCOMPARE(count("TLocalRecordSchedule"), 0);
    // A hot region keeps its link to a deleted map; it goes only with its own map.
    QVERIFY(exec(QStringLiteral("DELETE FROM TEmap WHERE ID = %1").arg(map2)));
    // Still the hot region: it lies on map1, and map2 was merely the target of its link. Code that
    // follows LinkMapID must expect the map to be missing.
    QCOMPARE(count("TEmapObject"), 1);
    QVERIFY(exec(QStringLiteral("DELETE FROM TEmap WHERE ID = %1").arg(map1)));
    QCOMPARE(count("TEmapObject"), 0);
}

// Deleting the group takes the placement and the channel with it, but the entry for the recorded
// file stays. Its GroupDevId and ChannelId then point to nothing, so readers of this table must
// not count on finding the channel.
void tst_Schema::recordFilesOutliveTheirChannel()
{
    const Channel channel = insertChannel();
    insert("INSERT INTO TLocalRecordFileInfo (GroupDevId, ChannelId, filePath, SaveTime, StartTime, EndTime) "
           "VALUES(?, ?, '/r/a.264', '20240101 10:00:00', '', '')",
        { channel.groupDevice, channel.id });
    QVERIFY(exec(QStringLiteral("DELETE FROM TGroup WHERE ID = %1").arg(channel.group)));
    QCOMPARE(count("TLocalRecordFileInfo"), 1);
}

// The second insert has another password and type, so the name alone makes it fail. The comparison
// is case-sensitive: 'Admin' is accepted next to 'admin'.
void tst_Schema::userNamesAreUnique()
{
    QVERIFY(insert("INSERT INTO TUser(Name, Password, Type) VALUES('admin', 'x', 1)") > 0);
    // The refusal is expected, so a warning in the log at this point is normal. The cast is needed
    // because QCOMPARE wants the same type on both sides.
    QCOMPARE(insert("INSERT INTO TUser(Name, Password, Type) VALUES('admin', 'y', 2)"), qint64(-1));
    QVERIFY(insert("INSERT INTO TUser(Name, Password, Type) VALUES('Admin', 'y', 2)") > 0);
}

// These tests need no windows, so a QCoreApplication is enough and they can run without a display.
QTEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"
