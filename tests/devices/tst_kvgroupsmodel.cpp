/*
 * Checks how the group tree loads its groups, placements and channels from the database, what it
 * answers to views through indexes and item roles, and what it writes back when it is destroyed.
 * populate() fills the tables and a device list of the test's own, load() builds the tree from
 * them, and resetting the tree triggers the storing that the tear-down tests look at. The
 * surrounding areas are replaced by small classes installed through static hooks. An installed
 * object has to outlive the tree that uses it, which decides the order of the locals in several
 * tests.
 */
#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "widgets/kvdragitemlookup.h"
#include "widgets/kvitemroles.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreedevicelookup.h"
#include "devices/kvgrouptreefileindex.h"
#include "devices/kvgrouptreerecordservice.h"
#include "devices/kvvirtualchannel.h"
#include "kvdbexec.h"
#include "kvtestsupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMutex>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

// The local-recording area's strategy, as far as these tests need one.
class KVLocalRecordStrategy
{
public:
    // The tree handles strategies by pointer and asks strategyId() for the number, so this one
    // field is enough here. The class has the program's own name and sits outside the anonymous
    // namespace, so no second definition of it may be linked into this test.
    qint64 ID = -1;
};

namespace {

// The device list the tree links its placements to.
class FakeDevices : public KVGroupTreeDeviceLookup
{
public:
    // The list owns the devices still in it. A test that takes one out has to delete it itself.
    ~FakeDevices() override { qDeleteAll(devices); }
    // An unknown ID gives null, which is how a placement comes to have no device.
    KVDevice* deviceById(qint64 id) const override { return devices.value(id, nullptr); }
    KVDevice* add(qint64 id, const QString& name)
    {
        // Each ID is to be added once: insert() replaces the pointer stored under the same key,
        // and the destructor deletes only what is still in the hash.
        auto* device = new KVDevice;
        device->ID = id;
        device->Name = name;
        devices.insert(id, device);
        return device;
    }
    QHash<qint64, KVDevice*> devices;
};

using KvDbTest::exec;

// Returns the first column of the first row as a number, so it also serves to read a single
// OrderNum. A statement that fails or finds no row gives -1, which cannot be mistaken for an
// expected count of 0.
int count(const QString& statement)
{
    KVDatabase db;
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Strategy rows written the way the alarm and local-recording areas write them.
class TableStrategies : public KVGroupTreeAlarmService, public KVGroupTreeRecordService
{
public:
    // One object plays both the alarm and the recording area, so a test can install it under
    // either hook or both. Only the calls that write strategies or are counted do something.
    void addAlarm(KVGroupDevice*, KVAlarmRecord*, int) override { }
    void stopChannelAlarmActions(KVGroupChannel*) override { }
    bool deleteAllChannelStrategies() override
    {
        return exec(QStringLiteral("DELETE FROM TChannelAlarmStrategy"));
    }
    bool insertChannelStrategy(qint64 channelId, qint64 strategyId) override
    {
        // Pretends that the write failed without touching the table. The tree has to take the
        // false as a reason to undo its whole tear-down.
        if (failAlarmInsert)
            return false;
        return exec(QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(?, ?)"),
            { channelId, strategyId });
    }
    QMutex* recorderMutex() override { return &mutex; }
    // Only the ID is kept, because the channel may be destroyed soon after the call. The list also
    // keeps the order of the calls, which one test compares.
    void dropChannel(KVGroupChannel* channel) override { dropped.append(channel->ID); }
    void removeFromStrategy(KVLocalRecordStrategy*, KVGroupChannel*) override { }
    // Reads through the pointer without a check, so it may only be asked for channels that have a
    // strategy.
    qint64 strategyId(const KVLocalRecordStrategy* strategy) const override { return strategy->ID; }
    bool deleteAllSchedules() override { return exec(QStringLiteral("DELETE FROM TLocalRecordSchedule")); }
    bool insertSchedule(qint64 channelId, qint64 strategyId, bool isChecked, bool isStart) override
    {
        return exec(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, "
                                   "IsStart) VALUES(?, ?, ?, ?)"),
            { channelId, strategyId, int(isChecked), int(isStart) });
    }
    // Counts the calls, since clearing has to happen once per tear-down whether or not the storing
    // worked.
    void clearStrategies() override { ++strategiesCleared; }

    QMutex mutex;
    QList<qint64> dropped;
    bool failAlarmInsert = false;
    int strategiesCleared = 0;
};

// Resolution-independent look of an icon, to tell which state icon a role gave.
QImage look(const QIcon& icon)
{
    // QIcon has no comparison, so icons are drawn at a fixed size and brought to one pixel format;
    // two icons count as the same when their pixels match.
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage themed(const char* name)
{
    return look(QIcon(Model_ServiceLocator::iconPath(QLatin1String(name))));
}

QImage decoration(const QAbstractItemModel& model, const QModelIndex& index, int role = Qt::DecorationRole)
{
    // A role without an icon ends as a null image here, and so does an icon that cannot be found.
    // Tests that expect no icon therefore look at the QVariant itself.
    return look(model.data(index, role).value<QIcon>());
}

// Makes the index of a second column, which the model itself never hands out.
struct ColumnProbe : KVGroupsModel
{
    static QModelIndex at(const KVGroupsModel& model, int row, int column, const QModelIndex& parent)
    {
        // The model's own createIndex(), reached through a member pointer: casting the model to
        // this class would claim it is an object it is not.
        QModelIndex (QAbstractItemModel::*create)(int, int, const void*) const = &ColumnProbe::createIndex;
        // The item pointer is borrowed from column 0 of the same row, because index() gives an
        // invalid index for any other column. The result looks like what a faulty view might pass
        // in.
        const QModelIndex first = model.index(row, 0, parent);
        return (model.*create)(row, column, first.internalPointer());
    }
};

} // namespace

// All tests share one database file, emptied again by init(). The trees are locals of the tests
// and so are gone before cleanup() removes the devices they point to.
class tst_KVGroupsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void emptyDatabaseGivesNoRows();
    void loadsFleetInStoredOrder();
    void structureQueriesAnswerForEveryLevel();
    void virtualPlacementTakesMembersRecorderAndNumber();
    void placementOfUnknownDeviceShowsOffline();

    void toolTipShowsChannelNumberFromOne();
    void checkRolesHideBoxesOfGroupsAndDevices();
    void dropIndicatorOnlyOnTargetRow();
    void dragIdentifiersLeadBackToLiveItems();
    void strategyChecksFollowTheEditedStrategy();
    void iconsFollowRecorderGoingDownAndUp();
    void channelsBeyondRightsLookClosed();
    void invalidChannelStateHasNoIcon();
    void removedChannelsLeaveCheckedList();
    void removedPlacementLetsGoOfItsChannels();

    void tearDownStoresEachStrategyOnceAndOnlyChangedOrder();
    void failedTearDownKeepsStoredRows();
    void tearDownWithoutStrategyAreasLeavesTheirTablesAlone();

private:
    // groups x devices per group x channels; stored OrderNums run backwards so that the
    // loaded order differs from the insertion order.
    void populate(int groups, int devicesPerGroup, int channels);
    // The constructor reads the tables, so everything a test wants in the tree has to be stored
    // before this call. The caller decides with reset() when the tree writes back.
    std::unique_ptr<KVGroupsModel> load();

    FakeDevices* m_devices = nullptr;
};

void tst_KVGroupsModel::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QString databaseError;
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
}

void tst_KVGroupsModel::init()
{
    // TGroupDevice and TGroupChannel are not named here. populate() numbers placements from 1 in
    // each test, so their rows have to disappear together with their groups.
    for (const char* table :
        { "TLocalRecordSchedule", "TChannelAlarmStrategy", "TAlarmConfigStrategy", "TGroup", "TDevice" })
        QVERIFY(exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
    m_devices = new FakeDevices;
    KVGroupTreeDeviceLookup::install(m_devices);
}

void tst_KVGroupsModel::cleanup()
{
    // The hooks are cleared before the device list is deleted, so none of them is left pointing to
    // a destroyed object. The strategy objects were locals of the test and are already gone at
    // this point; cleanup() itself makes no call through the hooks.
    KVGroupTreeDeviceLookup::install(nullptr);
    KVGroupTreeAlarmService::install(nullptr);
    KVGroupTreeRecordService::install(nullptr);
    delete m_devices;
    m_devices = nullptr;
}

void tst_KVGroupsModel::populate(int groups, int devicesPerGroup, int channels)
{
    KVDatabase db;
    // One transaction for all rows: the largest fill has 4096 channels, and a commit for each of
    // them would make the test very slow.
    QVERIFY(db.beginTransaction());
    QSqlQuery device(db), group(db), placement(db), channel(db);
    device.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum, IsVirtualDevice) "
                                  "VALUES(?, ?, ?, ?, ?, 0)"));
    group.prepare(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(?, ?, ?)"));
    placement.prepare(QStringLiteral(
        "INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?, ?)"));
    channel.prepare(
        QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                       "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 1, 1, 1, ?, 0)"));
    // Runs on across the groups and is used both as the device's ID and as its placement's ID.
    // Tests can therefore ask for device 1 and placement 1 and mean the same pair.
    int deviceId = 0;
    for (int g = 0; g < groups; ++g) {
        group.addBindValue(g + 1);
        group.addBindValue(QStringLiteral("group %1").arg(g));
        // Counts down while g counts up: with 2 groups, group 0 gets 1 and group 1 gets 0, so the
        // tree shows group 1 in row 0.
        group.addBindValue(groups - 1 - g);
        QVERIFY2(group.exec(), qPrintable(group.lastError().text()));
        for (int d = 0; d < devicesPerGroup; ++d) {
            ++deviceId;
            const QString name = QStringLiteral("dvr %1").arg(deviceId);
            // The values are bound by position, so their order must follow the column list of the
            // prepared statement. The address is split at 250 to keep both parts small: device 256
            // gives 1 and 6.
            for (const QVariant& v : { QVariant(deviceId), QVariant(name),
                     QVariant(QStringLiteral("10.1.%1.%2").arg(deviceId / 250).arg(deviceId % 250)),
                     QVariant(9000), QVariant(channels) })
                device.addBindValue(v);
            QVERIFY2(device.exec(), qPrintable(device.lastError().text()));
            // The same device is put into the list behind the lookup hook; without it the
            // placement would load with no device.
            m_devices->add(deviceId, name);
            for (const QVariant& v : { QVariant(deviceId), QVariant(name), QVariant(deviceId),
                     QVariant(g + 1), QVariant(devicesPerGroup - 1 - d) })
                placement.addBindValue(v);
            QVERIFY2(placement.exec(), qPrintable(placement.lastError().text()));
            for (int n = 0; n < channels; ++n) {
                // The name counts from 1, NO from 0 and OrderNum backwards. With 3 channels, NO 2
                // is named with 3, gets OrderNum 0 and ends up in row 0.
                channel.addBindValue(QStringLiteral("%1-%2").arg(name).arg(n + 1));
                channel.addBindValue(deviceId);
                channel.addBindValue(n);
                channel.addBindValue(channels - 1 - n);
                QVERIFY2(channel.exec(), qPrintable(channel.lastError().text()));
            }
        }
    }
    QVERIFY(db.commitTransaction());
}

std::unique_ptr<KVGroupsModel> tst_KVGroupsModel::load()
{
    return std::make_unique<KVGroupsModel>();
}

void tst_KVGroupsModel::emptyDatabaseGivesNoRows()
{
    auto model = load();
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!model->firstGroupIndex().isValid());
    QVERIFY(model->allGroupIndexes().isEmpty());
    QVERIFY(!model->index(0, 0).isValid());
}

void tst_KVGroupsModel::loadsFleetInStoredOrder()
{
    populate(8, 32, 16);
    auto model = load();
    // The tester walks the whole model once now and again on later signals, and reports broken
    // parent, row or index relations as failures of this test.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model->rowCount(), 8);
    int placements = 0;
    int channels = 0;
    for (int g = 0; g < 8; ++g) {
        const QModelIndex groupIndex = model->index(g, 0);
        // Stored OrderNums run backwards: the last inserted group comes first.
        QCOMPARE(groupIndex.data().toString(), QStringLiteral("group %1").arg(7 - g));
        QCOMPARE(model->itemType(groupIndex), int(OBJECT_GROUP));
        QCOMPARE(model->rowCount(groupIndex), 32);
        auto* group = static_cast<KVGroup*>(model->itemFromIndex(groupIndex));
        for (int d = 0; d < 32; ++d) {
            const QModelIndex deviceIndex = model->index(d, 0, groupIndex);
            QCOMPARE(model->parent(deviceIndex), groupIndex);
            auto* placement = static_cast<KVGroupDevice*>(model->itemFromIndex(deviceIndex));
            QCOMPARE(placement->GroupID, group->ID);
            QCOMPARE(placement->device(), m_devices->deviceById(placement->DeviceID));
            // The device ID is also the placement ID in this fill, but it is asked for by the
            // placement's own ID, so the test covers the tree's index by ID for all 256
            // placements.
            QCOMPARE(model->groupDeviceById(int(placement->ID)), placement);
            QCOMPARE(model->rowCount(deviceIndex), 16);
            ++placements;
            for (int n = 0; n < 16; ++n) {
                const QModelIndex channelIndex = model->index(n, 0, deviceIndex);
                auto* channel = static_cast<KVGroupChannel*>(model->itemFromIndex(channelIndex));
                // Row 0 shows NO 15 and row 15 shows NO 0, because the stored numbers run
                // backwards.
                QCOMPARE(int(channel->NO), 15 - n);
                QCOMPARE(channel->device, placement->device());
                QCOMPARE(channel->parent(), placement);
                QCOMPARE(model->parent(channelIndex), deviceIndex);
                ++channels;
            }
        }
    }
    // 8 groups of 32 placements make 256, and 16 channels in each of those make 4096.
    QCOMPARE(placements, 256);
    QCOMPARE(channels, 4096);
    QCOMPARE(model->allGroupDeviceIndexes().size(), 256);
}

void tst_KVGroupsModel::structureQueriesAnswerForEveryLevel()
{
    // The indexes below take the first group, its second placement and that placement's third
    // channel. These are last rows on their level, so one step further has to give an invalid
    // index.
    populate(2, 2, 3);
    auto model = load();
    const QModelIndex group = model->index(0, 0);
    const QModelIndex device = model->index(1, 0, group);
    const QModelIndex channel = model->index(2, 0, device);
    QVERIFY(channel.isValid());

    QCOMPARE(model->rowCount(channel), 0);
    QCOMPARE(model->rowCount(group.siblingAtColumn(0)), 2);
    // In a Qt tree only column 0 has children. The same item seen through column 1 must report
    // none, although its internal pointer leads to a group with placements.
    QCOMPARE(model->rowCount(ColumnProbe::at(*model, 0, 1, group)), 0);
    QVERIFY(!model->index(0, 0, channel).isValid());
    QVERIFY(!model->index(0, 1).isValid());
    // The flags are compared as one number, so a flag that is added or lost changes the result
    // even if views seem to work the same.
    QCOMPARE(int(model->flags(channel)), 61);
    QCOMPARE(int(model->flags(QModelIndex())), 0);
    QCOMPARE(model->supportedDropActions(), Qt::MoveAction);
    QVERIFY(!model->headerData(0, Qt::Horizontal).isValid());

    QCOMPARE(model->itemType(QModelIndex()), int(OBJECT_INVALID));
    QCOMPARE(model->itemType(device), int(OBJECT_GROUP_DEVICE));
    QCOMPARE(model->itemType(channel), int(OBJECT_CHANNEL));
    QCOMPARE(model->indexOfItem(model->itemFromIndex(channel)), channel);
    QCOMPARE(model->indexOfItem(model->itemFromIndex(device)), device);
    auto* channelItem = static_cast<KVGroupChannel*>(model->itemFromIndex(channel));
    auto* deviceItem = static_cast<KVGroupDevice*>(model->itemFromIndex(device));
    auto* groupItem = static_cast<KVGroup*>(model->itemFromIndex(group));
    QCOMPARE(model->indexOfChannel(channelItem), channel);
    QCOMPARE(model->indexOfGroupDevice(deviceItem), device);
    QCOMPARE(model->indexOfGroup(groupItem), group);
    QCOMPARE(model->childIndex(group, 1), device);
    QCOMPARE(model->childIndex(device, 2), channel);
    QVERIFY(!model->childIndex(device, 3).isValid());
    QVERIFY(!model->childIndex(channel, 0).isValid());
    // The group in row 1 has the one in row 0 before it, and the first group has none, which is
    // answered with null.
    QCOMPARE(
        model->previousGroup(static_cast<KVGroup*>(model->itemFromIndex(model->index(1, 0)))), groupItem);
    QVERIFY(!model->previousGroup(groupItem));
    QCOMPARE(model->lastGroupDevice(groupItem), deviceItem);
    QCOMPARE(model->channelOfGroupDevice(deviceItem, channelItem->ID), channelItem);
    // The search goes by names through all three levels. One wrong name on the way is enough to
    // get null, even if the channel's own name exists.
    QCOMPARE(model->findChannel(groupItem->Name, deviceItem->Name, channelItem->Name), channelItem);
    QVERIFY(!model->findChannel(groupItem->Name, QStringLiteral("none"), channelItem->Name));
    QCOMPARE(model->groupDeviceIndexes(group).size(), 2);
    QVERIFY(model->groupDeviceIndexes(device).isEmpty());
}

// The stored NO of a virtual channel is only a placeholder. Channel 500 is stored with NO 0 but
// names member 7, whose recorder is device 1 and whose number is 3, and the loaded channel has to
// show these. Channel 501 names member 8, which is not in the device's list.
void tst_KVGroupsModel::virtualPlacementTakesMembersRecorderAndNumber()
{
    populate(1, 1, 4);
    KVDevice* recorder = m_devices->deviceById(1);
    QVERIFY(exec(QStringLiteral(
        "INSERT INTO TDevice(ID, Name, ChannelNum, IsVirtualDevice) VALUES(50, 'virtual', 1, 1)")));
    QVERIFY(exec(QStringLiteral(
        "INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) VALUES(50, 'virtual', 50, 1, 5)")));
    QVERIFY(exec(QStringLiteral(
        "INSERT INTO TGroupChannel(ID, Name, GroupDeviceID, NO, StreamType, StreamContent, StreamProtocol, "
        "OrderNum, VirtualChID) VALUES(500, 'member', 50, 0, 1, 1, 1, 0, 7)")));
    QVERIFY(exec(QStringLiteral(
        "INSERT INTO TGroupChannel(ID, Name, GroupDeviceID, NO, StreamType, StreamContent, StreamProtocol, "
        "OrderNum, VirtualChID) VALUES(501, 'orphan', 50, 0, 1, 1, 1, 1, 8)")));
    KVDevice* virtualDevice = m_devices->add(50, QStringLiteral("virtual"));
    // The flag is set on the object in memory as well as in the table row, since the tree gets its
    // device from the lookup and not from TDevice.
    virtualDevice->IsVirtualDevice = true;
    auto* member = new KVVirtualChannel;
    member->ID = 7;
    member->RealDeviceID = recorder->ID;
    member->realDevice = recorder;
    member->ChannelNo = 3;
    virtualDevice->appendVirtualChannel(member);

    auto model = load();
    KVGroupDevice* placement = model->groupDeviceById(50);
    QVERIFY(placement);
    QVERIFY(placement->isVirtual());
    QCOMPARE(placement->device(), virtualDevice);
    KVGroupChannel* channel = placement->channels().at(0);
    QCOMPARE(channel->device, recorder);
    QCOMPARE(int(channel->NO), 3);
    QCOMPARE(channel->virtualDevice, virtualDevice);
    QVERIFY(channel->inVirtualDevice);
    // A member that no longer exists is never attached to some recorder.
    KVGroupChannel* orphan = placement->channels().at(1);
    QCOMPARE(orphan->device, nullptr);
    // The question is which recorder the channels really come from, so the answer is no for the
    // virtual device itself and yes for the recorder behind its member.
    QVERIFY(!placement->usesDevice(virtualDevice));
    QVERIFY(placement->usesDevice(recorder));
}

void tst_KVGroupsModel::placementOfUnknownDeviceShowsOffline()
{
    populate(1, 1, 1);
    // Taking the device out makes the lookup answer null for its ID. The list no longer deletes
    // it, so the unique_ptr takes it over.
    std::unique_ptr<KVDevice> unknown(m_devices->devices.take(1));
    auto model = load();
    const QModelIndex device = model->index(0, 0, model->index(0, 0));
    QCOMPARE(static_cast<KVGroupDevice*>(model->itemFromIndex(device))->device(), nullptr);
    QCOMPARE(decoration(*model, device), themed("device-offline"));
}

void tst_KVGroupsModel::toolTipShowsChannelNumberFromOne()
{
    populate(1, 1, 16);
    auto model = load();
    const QModelIndex device = model->index(0, 0, model->index(0, 0));
    const QModelIndex first = model->index(0, 0, device); // NO 15: stored order runs backwards
    // The channel is named dvr 1-16 and has NO 15; the number in brackets is NO + 1, so both say
    // 16.
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("dvr 1-16(16)"));
    QCOMPARE(model->index(15, 0, device).data(Qt::ToolTipRole).toString(), QStringLiteral("dvr 1-1(1)"));
    QCOMPARE(device.data(Qt::ToolTipRole).toString(), QStringLiteral("dvr 1"));

    auto* channel = static_cast<KVGroupChannel*>(model->itemFromIndex(first));
    // A name may contain a place marker. If the text were built by chained arg() calls, the %2 in
    // the name would be replaced by the channel number instead of being shown.
    channel->Name = QStringLiteral("cam %2");
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("cam %2(16)"));
}

void tst_KVGroupsModel::checkRolesHideBoxesOfGroupsAndDevices()
{
    populate(1, 1, 2);
    auto model = load();
    const QModelIndex group = model->index(0, 0);
    const QModelIndex device = model->index(0, 0, group);
    const QModelIndex channel = model->index(0, 0, device);
    for (const QModelIndex& index : { group, device }) {
        // Rows without a check box answer with this word where a channel gives a number, so a
        // delegate has to look at the text before it reads a state.
        QCOMPARE(index.data(ChannelCheckRole).toString(), QStringLiteral("UnShowCheckBox"));
        QCOMPARE(index.data(RecordFileCheckRole).toString(), QStringLiteral("UnShowCheckBox"));
    }
    QCOMPARE(channel.data(ChannelCheckRole).toInt(), 0);
    static_cast<KVGroupChannel*>(model->itemFromIndex(channel))->setCheckState(2);
    QCOMPARE(channel.data(ChannelCheckRole).toInt(), 2);
    // Each check role has a state of its own: checking the channel for one purpose must not check
    // it for recorded files.
    QCOMPARE(channel.data(RecordFileCheckRole).toInt(), 0);
    QVERIFY(!channel.data(Qt::UserRole + 20).isValid());
}

void tst_KVGroupsModel::dropIndicatorOnlyOnTargetRow()
{
    populate(2, 2, 2);
    auto model = load();
    const QModelIndex target = model->index(1, 0, model->index(0, 0));
    model->dropTargetIndex = target;
    model->dropAbove = true;

    QCOMPARE(target.data(DropIndicatorRole), QVariant(true));
    model->dropAbove = false;
    // A false that is valid still means that there is an indicator, only on the other side of the
    // row. No indicator is an invalid value, so a painter has to test for validity first and the
    // value second.
    QCOMPARE(target.data(DropIndicatorRole), QVariant(false));
    // isValid() adds 1 for each marked row. The walk covers 2 groups, 4 placements and 8 channels,
    // and only the target may count.
    int marked = 0;
    for (const QModelIndex& group : model->allGroupIndexes()) {
        marked += group.data(DropIndicatorRole).isValid();
        for (int d = 0; d < model->rowCount(group); ++d) {
            const QModelIndex device = model->index(d, 0, group);
            marked += device.data(DropIndicatorRole).isValid();
            for (int c = 0; c < model->rowCount(device); ++c)
                marked += model->index(c, 0, device).data(DropIndicatorRole).isValid();
        }
    }
    QCOMPARE(marked, 1);
    model->dropTargetIndex = QModelIndex();
    QVERIFY(!target.data(DropIndicatorRole).isValid());
}

void tst_KVGroupsModel::dragIdentifiersLeadBackToLiveItems()
{
    populate(2, 2, 3);
    auto model = load();
    KvDragItemLookup* lookup = KvDragItemLookup::forModel(model.get());
    QVERIFY(lookup);

    const QModelIndex group = model->index(1, 0);
    const QModelIndex device = model->index(0, 0, group);
    const QModelIndex channel = model->index(2, 0, device);
    // The kind goes with the ID in every lookup, because groups, placements and channels are
    // numbered separately and the same number can occur on each level.
    const struct { QModelIndex index; int kind; } rows[] = {
        { group, OBJECT_GROUP }, { device, OBJECT_GROUP_DEVICE }, { channel, OBJECT_CHANNEL } };
    for (const auto& row : rows) {
        bool ok = false;
        const qint64 id = row.index.data(KvItemRole::ItemId).toLongLong(&ok);
        QVERIFY(ok);
        // The index holds the item as a KVModel_Base pointer stored in a void pointer. It has to
        // be cast back to exactly that type first; going straight to QObject could give a wrong
        // address.
        QCOMPARE(lookup->dragItem(row.kind, id), static_cast<QObject*>(static_cast<KVModel_Base*>(row.index.internalPointer())));
    }
    // Identifiers are per level: a channel's id never resolves to a group of the same number.
    const qint64 channelId = channel.data(KvItemRole::ItemId).toLongLong();
    // No row of this small fill has an ID that high, so the answer has to be null and not some
    // other item.
    QCOMPARE(lookup->dragItem(OBJECT_CHANNEL, channelId + 100000), nullptr);

    // The lookup lives and dies with the tree; a drop after that finds nothing.
    const QAbstractItemModel* gone = model.get();
    // The pointer kept above dangles from here on. The lookup may use it only as a key and must
    // not read through it, and the tree has to remove its entry when it is destroyed.
    model.reset();
    QCOMPARE(KvDragItemLookup::forModel(gone), nullptr);
}

void tst_KVGroupsModel::strategyChecksFollowTheEditedStrategy()
{
    populate(1, 1, 2);
    auto model = load();
    const QModelIndex device = model->index(0, 0, model->index(0, 0));
    const QModelIndex channel = model->index(0, 0, device);
    auto* item = static_cast<KVGroupChannel*>(model->itemFromIndex(channel));
    // Both strategies keep the default ID of -1. They can be told apart only by address, so a
    // comparison by ID would show the channel as checked for the wrong one.
    KVLocalRecordStrategy edited;
    KVLocalRecordStrategy other;

    item->localRecordStrategy = &other;
    model->currentRecordStrategy = &edited;
    QCOMPARE(channel.data(RecordStrategyCheckRole).toInt(), 0);
    item->localRecordStrategy = &edited;
    QCOMPARE(channel.data(RecordStrategyCheckRole).toInt(), 2);

    model->currentAlarmStrategyId = -1;
    QCOMPARE(channel.data(AlarmStrategyCheckRole).toInt(), 0); // -1 is no strategy, never a match
    // Alarm strategies are matched by number, unlike the recording ones: 4 on the channel and 4
    // being edited give a full check mark.
    item->alarmStrategyId = 4;
    model->currentAlarmStrategyId = 4;
    QCOMPARE(channel.data(AlarmStrategyCheckRole).toInt(), 2);

    // For a placement the role returns a field that someone else has to set; the test writes 1,
    // partly checked, although its channels are in another state.
    static_cast<KVGroupDevice*>(model->itemFromIndex(device))->recordStrategyCheck = 1;
    QCOMPARE(device.data(RecordStrategyCheckRole).toInt(), 1);
    // The strategies are declared after the tree and so are destroyed before it. The channel must
    // not point to one of them when the tree is torn down.
    item->localRecordStrategy = nullptr;
}

void tst_KVGroupsModel::iconsFollowRecorderGoingDownAndUp()
{
    populate(1, 1, 2);
    auto model = load();
    const QModelIndex group = model->index(0, 0);
    const QModelIndex device = model->index(0, 0, group);
    const QModelIndex channel = model->index(0, 0, device);
    auto* placement = static_cast<KVGroupDevice*>(model->itemFromIndex(device));
    auto* item = static_cast<KVGroupChannel*>(model->itemFromIndex(channel));
    KVDevice* recorder = placement->device();
    // If the icons could not be found, every comparison below would match one null image with
    // another and prove nothing.
    QVERIFY(!themed("device").isNull());
    QCOMPARE(decoration(*model, group), themed("addgroup"));

    QCOMPARE(decoration(*model, device), themed("device-logout"));
    QCOMPARE(decoration(*model, channel), themed("channel-disconnect"));

    // The login state is a plain field, so changing it tells nobody. updateChannelStates() has to
    // send the signals: the placement's own row first, then its channels as one range from the
    // first row to the last.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    recorder->loginState = DEV_LOGIN;
    placement->updateChannelStates();
    QVERIFY(changed.count() >= 2);
    QCOMPARE(changed.first().at(0).value<QModelIndex>(), device);
    QCOMPARE(changed.last().at(0).value<QModelIndex>(), channel);
    QCOMPARE(changed.last().at(1).value<QModelIndex>(), model->index(1, 0, device));
    QCOMPARE(decoration(*model, device), themed("device"));
    QCOMPARE(decoration(*model, channel), themed("channel"));
    QCOMPARE(decoration(*model, channel, PreviewIconRole), themed("channel"));

    // Cleared so that the count below belongs to the preview change alone: one channel, one
    // signal.
    changed.clear();
    item->setPreviewState(KVGroupChannel::Open, true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>(), channel);
    QCOMPARE(decoration(*model, channel, PreviewIconRole), themed("channel-preview"));
    QCOMPARE(decoration(*model, channel), themed("channel")); // playback state is separate

    recorder->loginState = DEV_OFFLINE;
    placement->updateChannelStates();
    QCOMPARE(decoration(*model, device), themed("device-offline"));
    // The preview was open when the recorder went away, so the preview icon says so. The playback
    // icon of the same channel falls back to the plain disconnected one.
    QCOMPARE(decoration(*model, channel, PreviewIconRole), themed("channel-offline-on-preview"));
    QCOMPARE(decoration(*model, channel), themed("channel-disconnect"));
    item->onMap = true;
    // The spelling belongs to the icon's name as it is looked up. Changing it here alone would ask
    // for a different icon.
    QCOMPARE(decoration(*model, channel, MapIconRole), themed("channle-alarm"));
    item->onMap = false;
    QCOMPARE(decoration(*model, channel, MapIconRole), themed("channel-offline-on-preview"));

    recorder->loginState = DEV_LOGIN;
    placement->updateChannelStates();
    // Nobody reopened the preview. The channel kept its preview state while the recorder was
    // offline, so the open icon returns with the login.
    QCOMPARE(decoration(*model, channel, PreviewIconRole), themed("channel-preview"));
    QCOMPARE(decoration(*model, device), themed("device"));
}

// A recorder's rights describe channels 0-31 only: a channel from 32 on cannot be opened, so
// nothing about its row may suggest it could.
void tst_KVGroupsModel::channelsBeyondRightsLookClosed()
{
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    const QString noRight = KVLanguage::text(441);
    // contains() finds an empty text in any string, so the tooltip checks below have a meaning
    // only if the language delivered something here.
    QVERIFY(!noRight.isEmpty());
    // 34 channels have the numbers 0 to 33, so the last two lie beyond the 32 that the rights can
    // describe.
    populate(1, 1, 34);
    auto model = load();
    const QModelIndex device = model->index(0, 0, model->index(0, 0));
    auto* placement = static_cast<KVGroupDevice*>(model->itemFromIndex(device));
    placement->device()->loginState = DEV_LOGIN;
    placement->updateChannelStates();

    QModelIndex one;
    QModelIndex thirtyThree;
    // The rows are searched by NO because the stored order runs backwards: NO 33 is in row 0 and
    // NO 1 in row 32.
    for (int row = 0; row < model->rowCount(device); ++row) {
        const QModelIndex index = model->index(row, 0, device);
        const int no = static_cast<KVGroupChannel*>(model->itemFromIndex(index))->NO;
        if (no == 1)
            one = index;
        else if (no == 33)
            thirtyThree = index;
    }
    QVERIFY(one.isValid() && thirtyThree.isValid());

    QCOMPARE(decoration(*model, one, PreviewIconRole), themed("channel"));
    QCOMPARE(decoration(*model, one), themed("channel"));
    QCOMPARE(one.data(ChannelCheckRole).toInt(), 0);
    QVERIFY(!one.data(Qt::ToolTipRole).toString().contains(noRight));

    QCOMPARE(decoration(*model, thirtyThree, PreviewIconRole), themed("channel-disconnect"));
    QCOMPARE(decoration(*model, thirtyThree), themed("channel-disconnect"));
    QCOMPARE(decoration(*model, thirtyThree, MapIconRole), themed("channel-disconnect"));
    // A closed channel answers like a group or placement does, with the word that hides the box,
    // so it cannot be checked from its row.
    QCOMPARE(thirtyThree.data(ChannelCheckRole).toString(), QStringLiteral("UnShowCheckBox"));
    // NO 33 is shown as 34, and the reason follows on a second line of the tooltip.
    QCOMPARE(thirtyThree.data(Qt::ToolTipRole).toString(), QStringLiteral("dvr 1-34(34)\n") + noRight);
    // Pairs with the create() above, so the language does not outlast this test.
    KVLanguage::release();
}

void tst_KVGroupsModel::invalidChannelStateHasNoIcon()
{
    populate(1, 1, 1);
    auto model = load();
    const QModelIndex device = model->index(0, 0, model->index(0, 0));
    const QModelIndex channel = model->index(0, 0, device);
    auto* item = static_cast<KVGroupChannel*>(model->itemFromIndex(channel));
    // No icon belongs to state 4. The roles have to answer with an invalid value instead of
    // reaching past the icons they know. Playback and preview are set separately because each role
    // reads its own state.
    item->setPlaybackState(4, false);
    item->setPreviewState(4, false);
    QVERIFY(!channel.data(Qt::DecorationRole).isValid());
    QVERIFY(!channel.data(PreviewIconRole).isValid());
    QVERIFY(!channel.data(MapIconRole).isValid());
    QVERIFY(!device.data(MapIconRole).isValid());
}

void tst_KVGroupsModel::removedChannelsLeaveCheckedList()
{
    populate(1, 2, 2);
    auto model = load();
    auto* placement
        = static_cast<KVGroupDevice*>(model->itemFromIndex(model->index(0, 0, model->index(0, 0))));
    auto* other = static_cast<KVGroupDevice*>(model->itemFromIndex(model->index(1, 0, model->index(0, 0))));
    // One channel from each of two placements, so the test sees both that a removed channel leaves
    // the list and that a channel of another placement stays in it.
    model->checkedChannelList = { placement->channels().at(1), other->channels().at(0) };

    const QList<int> ids = placement->removeAllChannels();
    QCOMPARE(ids.size(), 2);
    QCOMPARE(model->checkedChannelList, (QList<KVGroupChannel*> { other->channels().at(0) }));
}

void tst_KVGroupsModel::removedPlacementLetsGoOfItsChannels()
{
    populate(1, 2, 2);
    // Declared before the tree and so destroyed after it, because the tree still calls the
    // installed service while it is torn down.
    TableStrategies recorder;
    KVGroupTreeRecordService::install(&recorder);
    auto model = load();
    auto* group = static_cast<KVGroup*>(model->itemFromIndex(model->index(0, 0)));
    KVGroupDevice* placement = group->groupDeviceAt(0);
    // Taken before the removal, and in the order in which the channels are expected to be dropped:
    // from the last row to the first.
    const QList<qint64> ids { placement->channels().at(1)->ID, placement->channels().at(0)->ID };
    model->checkedChannelList = { placement->channels().at(0) };

    group->removeGroupDeviceAt(0);
    QCOMPARE(group->groupDevices().size(), 1);
    QCOMPARE(recorder.dropped, ids);
    QVERIFY(model->checkedChannelList.isEmpty());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TGroupChannel WHERE ID IN (%1, %2)")
                       .arg(ids[0])
                       .arg(ids[1])),
        0);

    group->removeGroupDeviceAt(1); // outside the list: nothing
    QCOMPARE(group->groupDevices().size(), 1);
}

// Storing happens in the tree's destructor, so each check follows a reset(). The strategies are
// written anew from what the channels hold, while the order is written only where an OrderNum
// differs from the row an item stands in.
void tst_KVGroupsModel::tearDownStoresEachStrategyOnceAndOnlyChangedOrder()
{
    populate(2, 2, 3);
    QVERIFY(exec(QStringLiteral("INSERT INTO TAlarmConfigStrategy(ID, Name) VALUES(5, 'night')")));
    TableStrategies strategies;
    KVGroupTreeAlarmService::install(&strategies);
    KVGroupTreeRecordService::install(&strategies);
    // The triggers note each UPDATE, even one that writes the value already there, which comparing
    // rows before and after could not show. Temporary tables and triggers belong to one
    // connection, so the tree has to write through the same connection as these statements.
    QVERIFY(exec(QStringLiteral("CREATE TEMP TABLE Touched(What TEXT)")));
    for (const char* table : { "TGroup", "TGroupDevice", "TGroupChannel" })
        QVERIFY(exec(QStringLiteral(
            "CREATE TEMP TRIGGER Touch%1 AFTER UPDATE ON main.%1 BEGIN INSERT INTO Touched VALUES('%1'); END")
                         .arg(QLatin1String(table))));

    KVLocalRecordStrategy recording;
    // The strategy is declared before the tree, because the tear-down reads its ID through the
    // channel's pointer.
    recording.ID = 9;
    auto model = load();
    auto* placement
        = static_cast<KVGroupDevice*>(model->itemFromIndex(model->index(1, 0, model->index(0, 0))));
    KVGroupChannel* a = placement->channels().at(0);
    KVGroupChannel* b = placement->channels().at(2);
    a->localRecordStrategy = &recording;
    a->IsChecked = true;
    b->localRecordStrategy = &recording;
    b->IsStart = true;
    b->alarmStrategyId = 5;
    // Copied now, since the channels do not survive the reset() below.
    const qint64 aId = a->ID;
    const qint64 bId = b->ID;
    // One channel moved in front of another: exactly those two change position.
    placement->channels().move(0, 1);
    model.reset();

    QCOMPARE(strategies.strategiesCleared, 1);
    // Two channels have a recording strategy, so two schedules are stored, and the two checks that
    // follow make sure that each took its own flags.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordSchedule")), 2);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordSchedule WHERE ChannelID = %1 AND "
                                  "StrategyID = 9 AND IsChecked = 1 AND IsStart = 0")
                       .arg(aId)),
        1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordSchedule WHERE ChannelID = %1 AND "
                                  "IsChecked = 0 AND IsStart = 1")
                       .arg(bId)),
        1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy")), 1);
    QCOMPARE(count(QStringLiteral(
                 "SELECT COUNT(*) FROM TChannelAlarmStrategy WHERE ChannelID = %1 AND StrategyID = 5")
                       .arg(bId)),
        1);
    // The move swapped rows 0 and 1, so the channel from row 0 is stored with 1 and the other with
    // 0. The channel in row 2 keeps its number and must not be written.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Touched WHERE What = 'TGroupChannel'")), 2);
    // Groups and placements stand where their stored numbers put them: not rewritten.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Touched WHERE What <> 'TGroupChannel'")), 0);
    QCOMPARE(count(QStringLiteral("SELECT OrderNum FROM TGroupChannel WHERE ID = %1").arg(aId)), 1);
    // Emptied so that the next count shows only what the second tear-down writes.
    QVERIFY(exec(QStringLiteral("DELETE FROM Touched")));

    // A second load finds everything in place: nothing is rewritten.
    load().reset();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Touched")), 0);
    // Loading does not give the new channels a recording strategy here. The second tear-down
    // deletes the old schedules and has none to write, so the table ends empty.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordSchedule")), 0);
    // Temporary objects last as long as their connection, so they are dropped here and do not fire
    // for the tests that follow.
    QVERIFY(exec(QStringLiteral("DROP TABLE Touched")));
    for (const char* table : { "TGroup", "TGroupDevice", "TGroupChannel" })
        QVERIFY(exec(QStringLiteral("DROP TRIGGER Touch%1").arg(QLatin1String(table))));
}

// The tear-down deletes the old strategy rows before it inserts the new ones, so a failing insert
// would lose them unless everything is one transaction. The test stores one row of each kind,
// makes the alarm insert fail and expects both rows and the old order back.
void tst_KVGroupsModel::failedTearDownKeepsStoredRows()
{
    populate(1, 1, 2);
    QVERIFY(exec(QStringLiteral("INSERT INTO TAlarmConfigStrategy(ID, Name) VALUES(5, 'night')")));
    auto model = load();
    auto* placement
        = static_cast<KVGroupDevice*>(model->itemFromIndex(model->index(0, 0, model->index(0, 0))));
    const qint64 id = placement->channels().at(0)->ID;
    QVERIFY(exec(
        QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(?, 5)"), { id }));
    QVERIFY(exec(
        QStringLiteral(
            "INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart) VALUES(?, 3, 1, 1)"),
        { id }));

    TableStrategies strategies;
    strategies.failAlarmInsert = true;
    KVGroupTreeAlarmService::install(&strategies);
    KVGroupTreeRecordService::install(&strategies);
    // Gives the tear-down an alarm row to insert. Without one the prepared failure would not be
    // reached and the storing would succeed.
    placement->channels().at(1)->alarmStrategyId = 5;
    placement->channels().move(0, 1);
    model.reset();

    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy WHERE ChannelID = %1").arg(id)), 1);
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordSchedule WHERE ChannelID = %1").arg(id)), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy")), 1);
    // The channel stood in row 1 when the tree was destroyed, but its stored number is still 0, so
    // the new order was undone along with the strategies.
    QCOMPARE(count(QStringLiteral("SELECT OrderNum FROM TGroupChannel WHERE ID = %1").arg(id)), 0);
    // The strategies in memory are released even though nothing was stored, because the tree is
    // going away in any case.
    QCOMPARE(strategies.strategiesCleared, 1);
    // A transaction left open here would swallow the writes of whatever comes next, so the failure
    // path has to end with a rollback.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
}

// With no service installed the tree cannot write the strategies again, so it must not delete the
// stored ones either. The row inserted here has to be there after the tear-down.
void tst_KVGroupsModel::tearDownWithoutStrategyAreasLeavesTheirTablesAlone()
{
    populate(1, 1, 1);
    QVERIFY(exec(QStringLiteral("INSERT INTO TAlarmConfigStrategy(ID, Name) VALUES(5, 'night')")));
    auto model = load();
    const qint64 id
        = static_cast<KVGroupDevice*>(model->itemFromIndex(model->index(0, 0, model->index(0, 0))))
              ->channels()
              .at(0)
              ->ID;
    QVERIFY(exec(
        QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(?, 5)"), { id }));
    model.reset();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy")), 1);
}

// Gives this test its own main() with an application object, which the icons need for drawing. The
// include after it brings in the meta-object code for the class declared in this .cpp file.
QTEST_MAIN(tst_KVGroupsModel)
#include "tst_kvgroupsmodel.moc"
