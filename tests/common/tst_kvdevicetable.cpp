/*
 * Drives adding, updating, renaming, deleting and listing of devices on a fresh database for each
 * test, and checks both the returned codes and the stored rows, often through direct SQL. In these
 * tests 0 means written, 2 a duplicate key and 1 an update whose row is gone. The device itself
 * decides which key counts: a virtual one goes by name, a real one with a device ID by that ID,
 * and others by address and port together. Adding fills in the object's ID, and the same object is
 * then changed and passed to the later calls.
 */
#include "common/kvdatabase.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicetable.h"
#include "kvtestsupport.h"

#include <QTest>

#include <memory>

// The device table on the factory schema: duplicate rules, round trips, trigger and cascades.
class tst_KVDeviceTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void addRefusesDuplicateKey_data();
    void addRefusesDuplicateKey();
    void valuesRoundTrip();
    void quotesAndPlaceholdersAreData();
    void updateWithUnchangedKeyRunsNoDuplicateCheck();
    void updateToAnotherDevicesAddressRefused();
    void updateGivingDeviceIdSwitchesKey();
    void updateOfDeletedRowFails();
    void renameSkipsDuplicateCheck();
    void newDeviceGrantsAdministrators();
    void deleteCascadesToPlacementsAndRights();

private:
    static std::unique_ptr<KVDevice> device(const QString& name, const QString& address, quint16 port,
        const QString& deviceId = QString(), bool isVirtual = false);
    static int count(const QString& table);
    static qint64 exec(const QString& sql, const QVariantList& values = {});
};

void tst_KVDeviceTable::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
}

// Runs before each test function and each data row. A fresh file also restarts the row IDs, which
// the test with administrators relies on.
void tst_KVDeviceTable::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

// Builds a device that is not yet stored. The test keeps ownership through the unique_ptr and
// lends the table a raw pointer; the ID is left for addDevice to set.
std::unique_ptr<KVDevice> tst_KVDeviceTable::device(
    const QString& name, const QString& address, quint16 port, const QString& deviceId, bool isVirtual)
{
    auto d = std::make_unique<KVDevice>();
    d->Name = name;
    d->Address = address;
    d->Port = port;
    d->DeviceID = deviceId;
    d->IsVirtualDevice = isVirtual;
    d->User = QStringLiteral("admin");
    d->Password = QStringLiteral("pw");
    d->ChannelNum = 4;
    return d;
}

// Returns -1 on failure so that an error is not taken for an empty table.
int tst_KVDeviceTable::count(const QString& table)
{
    KVDatabase db;
    if (!db.query().exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !db.query().next())
        return -1;
    return db.query().value(0).toInt();
}

// Writes rows directly, past the duplicate rules of the device table. Values are bound to the
// question marks in list order; the result is the last inserted row's ID, or -1 on failure.
qint64 tst_KVDeviceTable::exec(const QString& sql, const QVariantList& values)
{
    KVDatabase db;
    db.query().prepare(sql);
    for (const QVariant& value : values)
        db.query().addBindValue(value);
    return db.query().exec() ? db.query().lastInsertId().toLongLong() : -1;
}

void tst_KVDeviceTable::addRefusesDuplicateKey_data()
{
    // first: name, address, port, device id, virtual; second likewise; expected result of the second add.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("expected");
    QTest::newRow("same address and port") << QStringList { "a", "10.0.0.1", "8000", "", "0" }
                                           << QStringList { "b", "10.0.0.1", "8000", "", "0" } << 2;
    // Port 8001 against 8000 is enough to make a different key, since address and port count as a
    // pair.
    QTest::newRow("same address, other port") << QStringList { "a", "10.0.0.1", "8000", "", "0" }
                                              << QStringList { "b", "10.0.0.1", "8001", "", "0" } << 0;
    // The ID alone decides here, so the different address and port do not help.
    QTest::newRow("same device id, other address")
        << QStringList { "a", "10.0.0.1", "8000", "SN1", "0" }
        << QStringList { "b", "10.0.0.2", "9000", "SN1", "0" } << 2;
    // The second device has an ID, so only IDs are compared. The first one's is empty and does not
    // match SN1, and the identical address and port go unnoticed.
    QTest::newRow("device id not compared by address")
        << QStringList { "a", "10.0.0.1", "8000", "", "0" }
        << QStringList { "b", "10.0.0.1", "8000", "SN1", "0" } << 0;
    // The reverse order gives the opposite result: the second device has no ID, so its address and
    // port are compared with all rows, including one that does have an ID.
    QTest::newRow("address compared with every row") << QStringList { "a", "10.0.0.1", "8000", "SN1", "0" }
                                                     << QStringList { "b", "10.0.0.1", "8000", "", "0" } << 2;
    QTest::newRow("two virtual devices, one name")
        << QStringList { "v", "", "0", "", "1" } << QStringList { "v", "", "0", "", "1" } << 2;
    QTest::newRow("real device may bear a virtual name")
        << QStringList { "v", "", "0", "", "1" } << QStringList { "v", "10.0.0.9", "80", "", "0" } << 0;
}

void tst_KVDeviceTable::addRefusesDuplicateKey()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, expected);
    // Fields 0 to 4 follow the order given above the data table, with the port as text and "1"
    // marking a virtual device.
    auto a = device(first[0], first[1], quint16(first[2].toUInt()), first[3], first[4] == QLatin1String("1"));
    QCOMPARE(KVDeviceTable().addDevice(a.get()), 0);
    QVERIFY(a->ID > 0);
    auto b = device(
        second[0], second[1], quint16(second[2].toUInt()), second[3], second[4] == QLatin1String("1"));
    // A value no stored row would have. A refused add must leave it alone, while the row count
    // stays at 1; an accepted add brings the count to 2.
    b->ID = -7;
    QCOMPARE(KVDeviceTable().addDevice(b.get()), expected);
    QCOMPARE(count(QStringLiteral("TDevice")), expected == 0 ? 2 : 1);
    if (expected != 0)
        QCOMPARE(b->ID, qint64(-7));
}

void tst_KVDeviceTable::valuesRoundTrip()
{
    // 65535 is the largest quint16. Passed through a signed 16-bit type it would come back as -1.
    auto d = device(QStringLiteral("NVR"), QStringLiteral("cam.example"), 65535, QStringLiteral("SN-9"));
    d->IDType = 3;
    d->ChannelNum = 64;
    d->User = QStringLiteral("operator");
    d->Password = QStringLiteral("p4ss");
    QCOMPARE(KVDeviceTable().addDevice(d.get()), 0);
    auto v = device(QStringLiteral("Virtual"), QString(), 0, QString(), true);
    QCOMPARE(KVDeviceTable().addDevice(v.get()), 0);

    const QList<KVDevice*> all = KVDeviceTable().getAllDevices();
    QCOMPARE(all.size(), 2);
    // Relies on the list following the order of insertion: the real device first, the virtual one
    // second.
    const KVDevice* read = all.first();
    QCOMPARE(read->ID, d->ID);
    QCOMPARE(read->Name, d->Name);
    QCOMPARE(read->Address, d->Address);
    QCOMPARE(read->DeviceID, d->DeviceID);
    QCOMPARE(read->IDType, 3);
    QCOMPARE(read->Port, quint16(65535));
    QCOMPARE(read->User, d->User);
    QCOMPARE(read->Password, d->Password);
    QCOMPARE(read->ChannelNum, 64u);
    QVERIFY(!read->IsVirtualDevice);
    QVERIFY(all.at(1)->IsVirtualDevice);
    // Without a parent no QObject tree will free the devices, so whoever asked for the list must
    // delete them, as the next line does.
    QVERIFY(!all.at(1)->parent());
    qDeleteAll(all);

    d->ChannelNum = 8;
    QCOMPARE(KVDeviceTable().updateDevice(d.get()), 0);
    KVDatabase db;
    // SQLite records a type with each stored value. Text "8" would also pass toInt(), so typeof is
    // what shows that the number was written as an integer.
    QVERIFY(db.query().exec(
        QStringLiteral("SELECT typeof(ChannelNum), ChannelNum, Port FROM TDevice WHERE ID = %1").arg(d->ID)));
    QVERIFY(db.query().next());
    QCOMPARE(db.query().value(0).toString(), QStringLiteral("integer"));
    QCOMPARE(db.query().value(1).toInt(), 8);
    QCOMPARE(db.query().value(2).toInt(), 65535);
}

void tst_KVDeviceTable::quotesAndPlaceholdersAreData()
{
    // The %2 and %1 would be swallowed if the values were inserted with arg(), and the quotes
    // would end a literal early if they were pasted into the SQL.
    auto d = device(
        QStringLiteral("Bob's %2 NVR"), QStringLiteral("10.0.0.1' OR '1'='1"), 80, QStringLiteral("%1'"));
    d->User = QStringLiteral("o'user");
    // Pasted into an INSERT, this would close the value list and start a second statement. Both
    // devices being listed at the end shows that it stayed plain text.
    d->Password = QStringLiteral("'); DELETE FROM TDevice; --");
    QCOMPARE(KVDeviceTable().addDevice(d.get()), 0);
    // This device ID goes through the duplicate lookup. As part of the SQL its OR would match any
    // row and the add would return 2, so the 0 below shows that it was compared as a value.
    auto other
        = device(QStringLiteral("other"), QStringLiteral("10.0.0.2"), 80, QStringLiteral("x' OR '1'='1"));
    QCOMPARE(KVDeviceTable().addDevice(other.get()), 0);
    QCOMPARE(KVDeviceTable().renameDevice(other.get(), QStringLiteral("it's %1")), 0);

    const QList<KVDevice*> all = KVDeviceTable().getAllDevices();
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(0)->Name, d->Name);
    QCOMPARE(all.at(0)->Address, d->Address);
    QCOMPARE(all.at(0)->DeviceID, d->DeviceID);
    QCOMPARE(all.at(0)->User, d->User);
    QCOMPARE(all.at(0)->Password, d->Password);
    QCOMPARE(all.at(1)->Name, QStringLiteral("it's %1"));
    qDeleteAll(all);
}

void tst_KVDeviceTable::updateWithUnchangedKeyRunsNoDuplicateCheck()
{
    auto d = device(QStringLiteral("a"), QStringLiteral("10.0.0.1"), 8000);
    QCOMPARE(KVDeviceTable().addDevice(d.get()), 0);
    // A second row with the same key, as an older version could have left it.
    QVERIFY(exec(QStringLiteral("INSERT INTO TDevice(Name, Address, DeviceID, Port, IsVirtualDevice) "
                                "VALUES('b', '10.0.0.1', '', 8000, 0)"))
        > 0);
    d->Name = QStringLiteral("renamed");
    d->User = QStringLiteral("u2");
    QCOMPARE(KVDeviceTable().updateDevice(d.get()), 0);
    KVDatabase db;
    QVERIFY(db.query().exec(QStringLiteral("SELECT Name, User FROM TDevice WHERE ID = %1").arg(d->ID))
        && db.query().next());
    QCOMPARE(db.query().value(0).toString(), QStringLiteral("renamed"));
    QCOMPARE(db.query().value(1).toString(), QStringLiteral("u2"));
}

void tst_KVDeviceTable::updateToAnotherDevicesAddressRefused()
{
    auto a = device(QStringLiteral("a"), QStringLiteral("10.0.0.1"), 8000);
    auto b = device(QStringLiteral("b"), QStringLiteral("10.0.0.2"), 8000);
    QCOMPARE(KVDeviceTable().addDevice(a.get()), 0);
    QCOMPARE(KVDeviceTable().addDevice(b.get()), 0);
    b->Address = QStringLiteral("10.0.0.1");
    b->Name = QStringLiteral("b2");
    // A refused update writes nothing at all: the new name, harmless on its own, is not stored
    // either, as the query below confirms.
    QCOMPARE(KVDeviceTable().updateDevice(b.get()), 2);
    KVDatabase db;
    QVERIFY(db.query().exec(QStringLiteral("SELECT Name, Address FROM TDevice WHERE ID = %1").arg(b->ID))
        && db.query().next());
    QCOMPARE(db.query().value(0).toString(), QStringLiteral("b"));
    QCOMPARE(db.query().value(1).toString(), QStringLiteral("10.0.0.2"));
    b->Port = 8001;
    QCOMPARE(KVDeviceTable().updateDevice(b.get()), 0);
}

void tst_KVDeviceTable::updateGivingDeviceIdSwitchesKey()
{
    auto a = device(QStringLiteral("a"), QStringLiteral("10.0.0.1"), 8000);
    auto b = device(QStringLiteral("b"), QStringLiteral("10.0.0.1"), 8001, QStringLiteral("SN-B"));
    QCOMPARE(KVDeviceTable().addDevice(a.get()), 0);
    QCOMPARE(KVDeviceTable().addDevice(b.get()), 0);
    // Giving the device an ID changes which key is compared, from address and port to the ID, and
    // SN-B already belongs to the other row.
    a->DeviceID = QStringLiteral("SN-B");
    QCOMPARE(KVDeviceTable().updateDevice(a.get()), 2);
    a->DeviceID = QStringLiteral("SN-A");
    a->Port = 8001; // the same address and port as b: not compared any more
    QCOMPARE(KVDeviceTable().updateDevice(a.get()), 0);
}

void tst_KVDeviceTable::updateOfDeletedRowFails()
{
    auto d = device(QStringLiteral("a"), QStringLiteral("10.0.0.1"), 8000);
    QCOMPARE(KVDeviceTable().addDevice(d.get()), 0);
    QVERIFY(KVDeviceTable().deleteDevice(d.get()));
    // The object outlives its row. The update finds nothing to change and returns 1, distinct from
    // the 2 for a duplicate, and the count of 0 shows that it does not insert the row again.
    QCOMPARE(KVDeviceTable().updateDevice(d.get()), 1);
    QCOMPARE(count(QStringLiteral("TDevice")), 0);
}

void tst_KVDeviceTable::renameSkipsDuplicateCheck()
{
    auto a = device(QStringLiteral("v1"), QString(), 0, QString(), true);
    auto b = device(QStringLiteral("v2"), QString(), 0, QString(), true);
    QCOMPARE(KVDeviceTable().addDevice(a.get()), 0);
    QCOMPARE(KVDeviceTable().addDevice(b.get()), 0);
    // Renaming writes the name without looking for others, so two virtual devices called v1 now
    // exist.
    QCOMPARE(KVDeviceTable().renameDevice(b.get(), QStringLiteral("v1")), 0);
    b->Name = QStringLiteral("v1");
    // The stored key now equals the current one: written without a duplicate query.
    QCOMPARE(KVDeviceTable().updateDevice(b.get()), 0);
    // Moving away to the free name v3 succeeds. Coming back to v1 is then a change from the stored
    // key, so the lookup runs, finds the other v1 and returns 2.
    a->Name = QStringLiteral("v3");
    QCOMPARE(KVDeviceTable().updateDevice(a.get()), 0);
    a->Name = QStringLiteral("v1");
    QCOMPARE(KVDeviceTable().updateDevice(a.get()), 2);
}

void tst_KVDeviceTable::newDeviceGrantsAdministrators()
{
    // In a fresh table the four users get IDs 1 to 4 in this order, so the parent IDs 1 and 2
    // below mean su and a1. These rows must exist before the device is added.
    exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('su', 'x', 0)"));
    exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('a1', 'x', 1, 1)"));
    exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('a2', 'x', 1, 1)"));
    exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('op', 'x', 2, 2)"));
    auto d = device(QStringLiteral("a"), QStringLiteral("10.0.0.1"), 8000);
    QCOMPARE(KVDeviceTable().addDevice(d.get()), 0);
    KVDatabase db;
    // Counts rows that grant both rights. This gives 2, and the total for the table is also 2, so
    // the users of type 0 and 2 received no row, not even an empty one.
    QVERIFY(db.query().exec(QStringLiteral(
        "SELECT COUNT(*) FROM TDeviceRight WHERE DeviceID = %1 AND DeviceConfig = 1 AND Dualtalk = 1")
                                .arg(d->ID)));
    QVERIFY(db.query().next());
    QCOMPARE(db.query().value(0).toInt(), 2);
    QCOMPARE(count(QStringLiteral("TDeviceRight")), 2);
}

void tst_KVDeviceTable::deleteCascadesToPlacementsAndRights()
{
    // A single user of type 1, so each device yields one row of device rights and each channel one
    // row of channel rights.
    exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('a1', 'x', 1)"));
    auto d = device(QStringLiteral("a"), QStringLiteral("10.0.0.1"), 8000);
    auto keep = device(QStringLiteral("b"), QStringLiteral("10.0.0.2"), 8000);
    QCOMPARE(KVDeviceTable().addDevice(d.get()), 0);
    QCOMPARE(KVDeviceTable().addDevice(keep.get()), 0);
    // Each pass creates a group holding both devices, with one channel under the first. After two
    // passes there are 4 placements, 2 channels and, for the one administrator, 2 channel rights.
    for (int group = 0; group < 2; ++group) {
        const qint64 g = exec(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('g', ?)"), { group });
        const qint64 gd
            = exec(QStringLiteral(
                       "INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)"),
                { d->ID, g });
        exec(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO) VALUES('c', ?, 0)"), { gd });
        exec(QStringLiteral(
                 "INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 1)"),
            { keep->ID, g });
    }
    QCOMPARE(count(QStringLiteral("TChannelRight")), 2);
    QVERIFY(KVDeviceTable().deleteDevice(d.get()));
    // What remains belongs to the kept device: its 2 placements and its 1 row of device rights.
    // The deleted device's channels and their rights go with its placements, while both groups
    // stay.
    QCOMPARE(count(QStringLiteral("TGroupDevice")), 2);
    QCOMPARE(count(QStringLiteral("TGroupChannel")), 0);
    QCOMPARE(count(QStringLiteral("TChannelRight")), 0);
    QCOMPARE(count(QStringLiteral("TDeviceRight")), 1);
    QCOMPARE(count(QStringLiteral("TGroup")), 2);
}

// Unlike the guiless variant, this creates a GUI or widgets application when the test is linked
// with those Qt modules.
QTEST_MAIN(tst_KVDeviceTable)
#include "tst_kvdevicetable.moc"
