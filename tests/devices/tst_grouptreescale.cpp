// The group tree at the sizes of a large site: loading every level with one query, finding a
// device's placements through the tree's index, and check boxes that redraw only the rows a
// click changed.

#include "common/kvdatabase.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupdevicetable.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreedevicelookup.h"
#include "devices/kvvirtualchannel.h"
#include "kvtestsupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

// Owns the devices that placements are resolved to. It does not register itself; init installs it
// and cleanup removes it.
class FakeDevices : public KVGroupTreeDeviceLookup
{
public:
    ~FakeDevices() override { qDeleteAll(devices); }
    KVDevice* deviceById(qint64 id) const override { return devices.value(id, nullptr); }
    // The device stays owned by the hash, so IDs must be distinct within a test.
    KVDevice* add(qint64 id)
    {
        auto* device = new KVDevice;
        device->ID = id;
        device->Name = QStringLiteral("dvr %1").arg(id);
        devices.insert(id, device);
        return device;
    }
    QHash<qint64, KVDevice*> devices;
};

// Agrees to everything and stores nothing, so a strategy click can run through the model without
// alarm tables behind it.
class FakeAlarms : public KVGroupTreeAlarmService
{
public:
    void addAlarm(KVGroupDevice*, KVAlarmRecord*, int) override { }
    void stopChannelAlarmActions(KVGroupChannel*) override { }
    bool deleteAllChannelStrategies() override { return true; }
    bool insertChannelStrategy(qint64, qint64) override { return true; }
    bool mayConfigureAlarms() const override { return true; }
};

// Logs the statement with the database error and returns false, so the QVERIFY around the call
// fails with a readable cause in the output.
bool exec(const QString& statement)
{
    KVDatabase db;
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        qWarning() << statement << query.lastError().text();
        return false;
    }
    return true;
}

bool addGroup(int id, int order)
{
    // arg() replaces every occurrence of the lowest marker, so a single ID fills both the ID
    // column and the name.
    return exec(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(%1, 'group %1', %2)")
                    .arg(id)
                    .arg(order));
}

// Position and ID are separate arguments, which lets tests store rows in an order that differs
// from the one displayed.
bool addPlacement(int id, int deviceId, int groupId, int order)
{
    return exec(QStringLiteral("INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) "
                               "VALUES(%1, 'placement %1', %2, %3, %4)")
                    .arg(id)
                    .arg(deviceId)
                    .arg(groupId)
                    .arg(order));
}

// virtualMember is the ID of a KVVirtualChannel for channels of a virtual placement, and 0 for
// ordinary ones.
bool addChannel(int id, int placementId, int no, int order, int virtualMember = 0)
{
    return exec(
        QStringLiteral("INSERT INTO TGroupChannel(ID, Name, GroupDeviceID, NO, StreamType, StreamContent, "
                       "StreamProtocol, OrderNum, VirtualChID) VALUES(%1, 'ch %1', %2, %3, 1, 1, 1, %4, %5)")
            .arg(id)
            .arg(placementId)
            .arg(no)
            .arg(order)
            .arg(virtualMember));
}

// Writes only the table row. Tests that build a model also add the same ID to FakeDevices, which
// is where a placement gets its KVDevice from.
bool addDeviceRow(int id, bool isVirtual = false)
{
    return exec(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum, IsVirtualDevice) "
                               "VALUES(%1, 'dvr %1', '10.9.0.%1', 9000, 4, %2)")
                    .arg(id)
                    .arg(isVirtual ? 1 : 0));
}

// Keeps the order of the list, so a comparison of IDs checks the sorting too.
QList<qint64> idsOf(const QList<KVGroupDevice*>& placements)
{
    QList<qint64> ids;
    for (const KVGroupDevice* placement : placements)
        ids.append(placement->ID);
    return ids;
}

QList<qint64> idsOf(const QList<KVGroupChannel*>& channels)
{
    QList<qint64> ids;
    for (const KVGroupChannel* channel : channels)
        ids.append(channel->ID);
    return ids;
}

// One dataChanged range: the parent's item, first and last row.
struct Range
{
    // Null stands for the top level, where the groups are. The pointer is compared and printed but
    // not followed.
    const void* parent;
    int top;
    int bottom;
    bool operator==(const Range& other) const
    {
        return parent == other.parent && top == other.top && bottom == other.bottom;
    }
};

// QCOMPARE finds this overload through the type's namespace and prints both values with it when
// they differ. It also frees the returned text.
char* toString(const Range& range)
{
    return QTest::toString(
        QStringLiteral("(%1: %2..%3)").arg(quintptr(range.parent), 0, 16).arg(range.top).arg(range.bottom));
}

// Turns recorded dataChanged signals into ranges, in the order they were sent. The stored indexes
// are resolved only now, so the model must still be alive and its rows unmoved.
QList<Range> rangesOf(const QSignalSpy& spy)
{
    QList<Range> ranges;
    for (const QList<QVariant>& arguments : spy) {
        const auto top = arguments.at(0).value<QModelIndex>();
        const auto bottom = arguments.at(1).value<QModelIndex>();
        // Both corners of a range must share a parent. If they do not, the empty result makes the
        // caller's comparison fail.
        if (top.parent() != bottom.parent())
            return {};
        ranges.append({ top.parent().internalPointer(), top.row(), bottom.row() });
    }
    return ranges;
}

} // namespace

class tst_GroupTreeScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void wholeTableReadsKeepDisplayOrder();
    void loadHandsEveryRowToItsParent();
    void placementsOfDeviceFollowTheTree_data();
    void placementsOfDeviceFollowTheTree();
    void placementIndexForgetsWhatLeftTheTree();
    void checkClickRedrawsOnlyWhatItChanged_data();
    void checkClickRedrawsOnlyWhatItChanged();
    void playbackCheckRedrawsOnlyItsRows();
    void groupStrategyCheckRedrawsEachParentOnce();

private:
    // groups x placements x channels, placement IDs 10 * group + n, device of each its own.
    void populate(int groups, int placements, int channels);

    // Created by init and deleted by cleanup, so each test starts with no devices.
    FakeDevices* m_devices = nullptr;
    // Installed only by the strategy test; cleanup unregisters it after every test.
    FakeAlarms m_alarms;
};

void tst_GroupTreeScale::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QString databaseError;
    // The database is created once for all tests; init only empties the tables.
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
}

void tst_GroupTreeScale::init()
{
    // From the channels upwards, so no row is deleted while rows of a lower level still refer to
    // it.
    for (const char* table : { "TGroupChannel", "TGroupDevice", "TGroup", "TDevice" })
        QVERIFY(exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
    m_devices = new FakeDevices;
    // Has to be in place before a test builds its model, because loading looks the devices up.
    KVGroupTreeDeviceLookup::install(m_devices);
}

void tst_GroupTreeScale::cleanup()
{
    // The models are local to the tests and already gone here, so the devices can be deleted once
    // the lookup is unregistered.
    KVGroupTreeDeviceLookup::install(nullptr);
    KVGroupTreeAlarmService::install(nullptr);
    delete m_devices;
    m_devices = nullptr;
}

// Must run before the model is built. A failed insert leaves only this function, but it still
// marks the test as failed.
void tst_GroupTreeScale::populate(int groups, int placements, int channels)
{
    int channelId = 0;
    for (int g = 1; g <= groups; ++g) {
        QVERIFY(addGroup(g, g));
        for (int p = 0; p < placements; ++p) {
            // Placement 1 of group 2 becomes 21, and its device has the same ID. With more than
            // ten placements the IDs of neighbouring groups would meet: 10 * 1 + 10 is already the
            // first ID of group 2.
            const int id = 10 * g + p;
            QVERIFY(addDeviceRow(id));
            m_devices->add(id);
            QVERIFY(addPlacement(id, id, g, p));
            // Channel IDs run on from 1 across the whole tree; number and position within the
            // placement are both n.
            for (int n = 0; n < channels; ++n)
                QVERIFY(addChannel(++channelId, id, n, n));
        }
    }
}

void tst_GroupTreeScale::wholeTableReadsKeepDisplayOrder()
{
    QVERIFY(addGroup(1, 0));
    QVERIFY(addGroup(2, 1));
    QVERIFY(addDeviceRow(1));
    // Placement 5 and 3 share an order number: the older row comes first.
    QVERIFY(addPlacement(5, 1, 2, 1));
    QVERIFY(addPlacement(3, 1, 2, 1));
    QVERIFY(addPlacement(4, 1, 2, 0));
    // The highest order number of all, but in group 1: order counts only within a group, so this
    // row is still read first.
    QVERIFY(addPlacement(9, 1, 1, 7));
    QVERIFY(addChannel(21, 5, 0, 2));
    QVERIFY(addChannel(22, 3, 0, 0));
    QVERIFY(addChannel(23, 5, 1, 0));
    QVERIFY(addChannel(24, 5, 2, 2));
    // A position beyond the item's 16-bit field still sorts as stored: after position 0.
    QVERIFY(addChannel(20, 3, 1, 65536));

    const QList<KVGroupDevice*> placements = KVGroupDeviceTable().getAllGroupDevices();
    // Group 1 gives 9. In group 2, placement 4 has order 0, then 3 and 5 tie at order 1 and the
    // lower ID wins.
    QCOMPARE(idsOf(placements), (QList<qint64> { 9, 4, 3, 5 }));
    QCOMPARE(placements.at(3)->OrderNum, ushort(1));
    QCOMPARE(placements.at(3)->DeviceID, qint64(1));
    QCOMPARE(placements.at(3)->GroupID, qint64(2));
    const QList<KVGroupChannel*> channels = KVGroupChannelTable().getAllGroupChannels();
    // Placement 3 gives 22 and 20. Cut to 16 bits, 65536 would be 0, and the tie would put 20
    // first. Placement 5 gives 23, then 21 and 24, which share order 2.
    QCOMPARE(idsOf(channels), (QList<qint64> { 22, 20, 23, 21, 24 }));
    QCOMPARE(channels.at(3)->GroupDeviceID, qint64(5));
    QCOMPARE(channels.at(3)->NO, ushort(0));
    // These items have no parent in a tree, so the test has to delete them.
    qDeleteAll(placements);
    qDeleteAll(channels);
}

void tst_GroupTreeScale::loadHandsEveryRowToItsParent()
{
    // The group with the higher ID has the lower order, so group 2 must come first in the model.
    QVERIFY(addGroup(1, 1));
    QVERIFY(addGroup(2, 0));
    for (int device : { 1, 2 }) {
        QVERIFY(addDeviceRow(device));
        m_devices->add(device);
    }
    QVERIFY(addPlacement(10, 1, 1, 1));
    QVERIFY(addPlacement(11, 2, 1, 0));
    QVERIFY(addPlacement(12, 1, 2, 0));
    // Shares order 1 with placement 10, so it must follow it by ID.
    QVERIFY(addPlacement(14, 2, 1, 1));
    QVERIFY(addChannel(100, 10, 0, 1));
    QVERIFY(addChannel(101, 10, 1, 0));
    QVERIFY(addChannel(102, 12, 0, 0));
    QVERIFY(addChannel(103, 14, 3, 0));
    // A placement of a group that is gone, and a channel of a placement that is gone; the
    // schema's cascades keep them from existing, so they are forced in past the checks.
    QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
    // Placement 13 brings its own channel 104, so a whole orphaned branch is covered as well as
    // the single channel 105.
    QVERIFY(addPlacement(13, 1, 99, 0));
    QVERIFY(addChannel(104, 13, 0, 0));
    QVERIFY(addChannel(105, 77, 0, 0));
    // Switched on again before the model loads, because the setting would otherwise outlast this
    // test on the connection.
    QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = ON")));

    KVGroupsModel model;
    // Declared after the model and therefore destroyed before it, as it watches the model through
    // a pointer.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 2);
    KVGroup* first = model.groups().at(0);
    KVGroup* second = model.groups().at(1);
    QCOMPARE(first->ID, qint64(2));
    QCOMPARE(idsOf(first->groupDevices()), (QList<qint64> { 12 }));
    // 11 has order 0; 10 and 14 share order 1 and follow by ID.
    QCOMPARE(idsOf(second->groupDevices()), (QList<qint64> { 11, 10, 14 }));
    QCOMPARE(idsOf(model.groupDeviceById(10)->channels()), (QList<qint64> { 101, 100 }));
    // A placement without channels is loaded with an empty list, and does not take over those of
    // its neighbour.
    QCOMPARE(idsOf(model.groupDeviceById(11)->channels()), (QList<qint64> {}));
    QCOMPARE(idsOf(model.groupDeviceById(12)->channels()), (QList<qint64> { 102 }));
    // The orphan is missing from the lookup by ID too, not just from the groups.
    QCOMPARE(model.groupDeviceById(13), nullptr);
    // Parent and device have to be set on every loaded item: the parent carries check states
    // upwards, and the device must be the object from the lookup, not a copy.
    for (KVGroupDevice* placement : second->groupDevices()) {
        QCOMPARE(placement->parent(), second);
        QCOMPARE(placement->device(), m_devices->deviceById(placement->DeviceID));
        for (KVGroupChannel* channel : placement->channels()) {
            QCOMPARE(channel->parent(), placement);
            QCOMPARE(channel->device, placement->device());
        }
    }
    // Items still tell their parents about check boxes.
    QVERIFY(model.groupDeviceById(14)->channels().at(0)->setCheckState(2));
    // Channel 103 is the only one in placement 14, so checking it checks the placement fully
    // instead of partly.
    QCOMPARE(int(model.groupDeviceById(14)->checkState), 2);
}

void tst_GroupTreeScale::placementsOfDeviceFollowTheTree_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("withVirtual");
    QTest::addColumn<QList<qint64>>("expected");

    // Tree order: group 1 holds 30 (device 1), 50 (virtual, members on 1 and 2), 31
    // (device 2); group 2 holds 32 (device 1).
    QTest::newRow("own and virtual, in tree order") << 1 << true << QList<qint64> { 30, 50, 32 };
    QTest::newRow("own only") << 1 << false << QList<qint64> { 30, 32 };
    QTest::newRow("virtual first") << 2 << true << QList<qint64> { 50, 31 };
    QTest::newRow("second device own only") << 2 << false << QList<qint64> { 31 };
    QTest::newRow("virtual device itself") << 40 << false << QList<qint64> { 50 };
    // With the flag set, placement 50 counts for the devices behind its channels, 1 and 2, but not
    // for device 40 itself.
    QTest::newRow("virtual device serves nothing") << 40 << true << QList<qint64> {};
    QTest::newRow("device without placement") << 3 << true << QList<qint64> {};
}

void tst_GroupTreeScale::placementsOfDeviceFollowTheTree()
{
    QFETCH(int, device);
    QFETCH(bool, withVirtual);
    QFETCH(QList<qint64>, expected);

    QVERIFY(addGroup(1, 0));
    QVERIFY(addGroup(2, 1));
    for (int id : { 1, 2, 3 }) {
        QVERIFY(addDeviceRow(id));
        m_devices->add(id);
    }
    QVERIFY(addDeviceRow(40, true));
    KVDevice* virtualDevice = m_devices->add(40);
    virtualDevice->IsVirtualDevice = true;
    // The members get IDs 71 and 72, which the channels of placement 50 name as their virtual
    // member.
    for (int member : { 1, 2 }) {
        auto* channel = new KVVirtualChannel;
        channel->ID = 70 + member;
        channel->RealDeviceID = member;
        channel->realDevice = m_devices->deviceById(member);
        channel->ChannelNo = 0;
        virtualDevice->appendVirtualChannel(channel);
    }
    QVERIFY(addPlacement(30, 1, 1, 0));
    QVERIFY(addPlacement(50, 40, 1, 1));
    QVERIFY(addPlacement(31, 2, 1, 2));
    QVERIFY(addPlacement(32, 1, 2, 0));
    // Placements 31 and 32 get no channels at all; they must still be found for their own device.
    QVERIFY(addChannel(300, 30, 0, 0));
    QVERIFY(addChannel(500, 50, 0, 0, 71));
    QVERIFY(addChannel(501, 50, 0, 1, 72));
    // A second channel of member 71: placement 50 now shows device 1 twice but may appear only
    // once in the result.
    QVERIFY(addChannel(502, 50, 0, 2, 71));

    KVGroupsModel model;
    QCOMPARE(idsOf(model.placementsOfDevice(m_devices->deviceById(device), withVirtual)), expected);
    // Asked again, the index gives the same answer.
    QCOMPARE(idsOf(model.placementsOfDevice(m_devices->deviceById(device), withVirtual)), expected);
    // The lookup by ID covers a device's own placements only, so it is compared just when virtual
    // ones are left out.
    if (!withVirtual) {
        QList<qint64> byId;
        for (KVGroupDevice* placement : model.placementsOfDeviceId(device))
            byId.append(placement->ID);
        QCOMPARE(byId, expected);
    }
}

void tst_GroupTreeScale::placementIndexForgetsWhatLeftTheTree()
{
    // Gives placements 10, 11, 20 and 21, each with one channel and a device of the same ID.
    populate(2, 2, 1);
    // A virtual placement in group 1 showing a channel of device 10.
    QVERIFY(addDeviceRow(40, true));
    KVDevice* virtualDevice = m_devices->add(40);
    virtualDevice->IsVirtualDevice = true;
    auto* member = new KVVirtualChannel;
    member->ID = 71;
    member->RealDeviceID = 10;
    member->realDevice = m_devices->deviceById(10);
    virtualDevice->appendVirtualChannel(member);
    // Order 5 puts it behind placements 10 and 11 of the same group.
    QVERIFY(addPlacement(50, 40, 1, 5));
    QVERIFY(addChannel(500, 50, 0, 0, 71));

    KVGroupsModel model;
    KVDevice* device = m_devices->deviceById(10);
    QCOMPARE(idsOf(model.placementsOfDevice(device, true)), (QList<qint64> { 10, 50 }));

    // The placement leaves the tree: the index no longer names it.
    model.destroyDevResponse(model.groupDeviceById(10));
    QCOMPARE(model.groupDeviceById(10), nullptr);
    QCOMPARE(idsOf(model.placementsOfDevice(device, true)), (QList<qint64> { 50 }));
    // The virtual placement is not device 10's own, so without the flag nothing is left.
    QCOMPARE(idsOf(model.placementsOfDevice(device, false)), (QList<qint64> {}));
    QVERIFY(model.placementsOfDeviceId(10).isEmpty());

    // The recorder goes away under the virtual placement: no row changes, the index follows.
    model.detachRealDevice(device);
    // Placement 50 is still in the tree, but no channel of it leads to device 10 any more. Device
    // 11 shows that the entries of other devices survive the update.
    QCOMPARE(idsOf(model.placementsOfDevice(device, true)), (QList<qint64> {}));
    QCOMPARE(idsOf(model.placementsOfDevice(m_devices->deviceById(11), true)), (QList<qint64> { 11 }));
}

// States are 0 for unchecked, 1 for partly checked and 2 for checked. Level 1 is the group, 2 the
// placement and 3 the channel that is clicked.
void tst_GroupTreeScale::checkClickRedrawsOnlyWhatItChanged_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("expectedChannel");
    QTest::addColumn<int>("expectedPlacement");
    QTest::addColumn<int>("expectedGroup");

    // Group 1 of 2 with 3 placements of 4 channels; the click is on group 1, its placement 1
    // or that placement's channel 2.
    QTest::newRow("channel checked") << 3 << 2 << 2 << 1 << 1;
    QTest::newRow("placement checked") << 2 << 2 << 2 << 2 << 1;
    // No click comes before this one, and the same ranges are expected as for checking the
    // placement.
    QTest::newRow("placement unchecked") << 2 << 0 << 0 << 0 << 0;
    QTest::newRow("group checked") << 1 << 2 << 2 << 2 << 2;
}

void tst_GroupTreeScale::checkClickRedrawsOnlyWhatItChanged()
{
    QFETCH(int, level);
    QFETCH(int, state);
    QFETCH(int, expectedChannel);
    QFETCH(int, expectedPlacement);
    QFETCH(int, expectedGroup);

    populate(2, 3, 4);
    KVGroupsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    KVGroup* group = model.groups().at(0);
    KVGroupDevice* placement = group->groupDevices().at(1);
    KVGroupChannel* channel = placement->channels().at(2);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    // The casts give all three branches the common base type, without which the conditional
    // expression would not compile.
    KVModel_Base* item = level == 1 ? static_cast<KVModel_Base*>(group)
        : level == 2                ? static_cast<KVModel_Base*>(placement)
                                    : static_cast<KVModel_Base*>(channel);
    QVERIFY(item->setCheckState(quint8(state)));

    QCOMPARE(int(channel->checkState), expectedChannel);
    QCOMPARE(int(placement->checkState), expectedPlacement);
    QCOMPARE(int(group->checkState), expectedGroup);
    // The second group is there to show that a click does not spread to its neighbours.
    QCOMPARE(int(model.groups().at(1)->checkState), 0);

    // One range per parent whose rows changed, each once.
    QList<Range> expected;
    if (level == 3)
        expected << Range { placement, 2, 2 };
    // A clicked placement passes its state down, and its four channels are announced as one range
    // instead of four.
    if (level == 2)
        expected << Range { placement, 0, 3 };
    // A group click should give five ranges: its three placements together, the channels of each
    // placement, and the group's own row.
    if (level == 1) {
        expected << Range { group, 0, 2 };
        for (KVGroupDevice* each : group->groupDevices())
            expected << Range { each, 0, 3 };
    }
    // The clicked placement, or the one above the clicked channel, is at row 1 and changes alone.
    if (level > 1)
        expected << Range { group, 1, 1 };
    expected << Range { nullptr, 0, 0 };
    QList<Range> seen = rangesOf(spy);
    // The order of the signals is not tested. Both lists are sorted by the same pointers, so it
    // does not matter how the addresses happen to compare.
    const auto byPosition = [](const Range& a, const Range& b) {
        return std::tie(a.parent, a.top) < std::tie(b.parent, b.top);
    };
    std::sort(seen.begin(), seen.end(), byPosition);
    std::sort(expected.begin(), expected.end(), byPosition);
    QCOMPARE(seen, expected);
}

void tst_GroupTreeScale::playbackCheckRedrawsOnlyItsRows()
{
    populate(1, 5, 4);
    KVGroupsModel model;
    KVGroup* group = model.groups().at(0);
    KVGroupDevice* placement = group->groupDevices().at(3);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    // This role fills the list returned by checkedChannels; 2 means checked.
    QVERIFY(model.setData(model.indexOfChannel(placement->channels().at(1)), 2, ChannelCheckRole));

    QCOMPARE(model.checkedChannels(), QList<KVGroupChannel*> { placement->channels().at(1) });
    // One signal each for the channel, its placement and its group. As first and last index are
    // equal, the other four placements are not redrawn.
    QCOMPARE(spy.size(), 3);
    for (const QList<QVariant>& arguments : spy)
        QCOMPARE(arguments.at(0).value<QModelIndex>(), arguments.at(1).value<QModelIndex>());
}

void tst_GroupTreeScale::groupStrategyCheckRedrawsEachParentOnce()
{
    populate(1, 6, 2);
    KVGroupTreeAlarmService::install(&m_alarms);
    KVGroupsModel model;
    // Checking a row under AlarmStrategyCheckRole assigns the current strategy, so the channels
    // must end up with the ID 7.
    model.setCurrentAlarmStrategy(7);
    KVGroup* group = model.groups().at(0);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setData(model.indexOfGroup(group), 2, AlarmStrategyCheckRole));

    for (KVGroupDevice* placement : group->groupDevices()) {
        for (KVGroupChannel* channel : placement->channels())
            QCOMPARE(channel->alarmStrategyId, qint64(7));
    }
    // The group's row, its placements' rows together, each placement's channels.
    QCOMPARE(spy.size(), 2 + 6);
    QList<Range> seen = rangesOf(spy);
    // The six placements form one range. Together with the group's row that makes two of the eight
    // signals, which leaves one for the channels of each placement.
    QCOMPARE(seen.count(Range { group, 0, 5 }), 1);
    QCOMPARE(seen.count(Range { nullptr, 0, 0 }), 1);
}

QTEST_MAIN(tst_GroupTreeScale)
#include "tst_grouptreescale.moc"
