/*
 * Tests how a group tree model handles check marks for playback, local recording, alarms and the
 * map. populate() writes groups, placements and channels to the database and then builds the model
 * over them; the tests mostly mark rows through setData() and compare channel fields, roles and
 * signals. Two fakes stand in for the services around the tree: one hands out the devices, the
 * other logs the calls and rows the model sends. init() installs the fakes before a model exists,
 * and cleanup() destroys the model before it takes them away. Some tests let the fake write real
 * tables, so that a refused row or commit shows whether a save is undone as a whole.
 */
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreedevicelookup.h"
#include "devices/kvgrouptreerecordservice.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <cstring>
#include <list>
#include <memory>

// The local-recording area's strategy, as far as these tests need one.
class KVLocalRecordStrategy
{
public:
    // Tests that compare saved rows set this themselves, as with 12 further down. The others tell
    // strategies apart by address, so the shared -1 does no harm there.
    qint64 ID = -1;
};

using namespace KVAdapterControl;

namespace {

// A recorder whose last four of eight channels are IP channels, played back apart from the
// first four.
const QByteArray kFleet = R"({"recorders": [
  {"id": "split", "profile": "nvr", "channels": 8, "address": "10.3.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "Split-pass1", "rights": "all"}]}
]})";

// Owns the devices that populate() puts into the hash and deletes them with itself. The tree gets
// plain pointers from it, so it has to outlive the model.
class FakeDevices : public KVGroupTreeDeviceLookup
{
public:
    ~FakeDevices() override { qDeleteAll(devices); }
    // An id that was not registered gives a null pointer, not a new entry.
    KVDevice* deviceById(qint64 id) const override { return devices.value(id, nullptr); }
    QHash<qint64, KVDevice*> devices;
};

// Both strategy areas, recording what the tree tells them.
class FakeAreas : public KVGroupTreeAlarmService, public KVGroupTreeRecordService
{
public:
    void addAlarm(KVGroupDevice*, KVAlarmRecord*, int) override { }
    void stopChannelAlarmActions(KVGroupChannel*) override { }
    // The in-memory list is emptied whether or not the table is used, and no rollback brings it
    // back. Tests with inTable set therefore compare the table, not alarmRows. The result of the
    // statement is passed on so that the model learns of a refusal.
    bool deleteAllChannelStrategies() override
    {
        alarmRows.clear();
        if (inTable) {
            KVDatabase db;
            return QSqlQuery(db).exec(QStringLiteral("DELETE FROM TChannelAlarmStrategy"));
        }
        return true;
    }
    bool insertChannelStrategy(qint64 channelId, qint64 strategyId) override
    {
        alarmRows.append({ channelId, strategyId });
        if (inTable) {
            // The object is made anew for each call, yet the row has to land on the connection
            // where the save began its transaction; otherwise a rollback would not take it back.
            KVDatabase db;
            QSqlQuery query(db);
            query.prepare(
                QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(?, ?)"));
            query.addBindValue(channelId);
            query.addBindValue(strategyId);
            return query.exec();
        }
        return true;
    }
    bool mayConfigureAlarms() const override { return mayConfigure; }

    // The mutex is a member, so the pointer stays good until cleanup() deletes the fake, which
    // happens after the model is gone.
    QMutex* recorderMutex() override { return &mutex; }
    // This and the other logging overrides append a verb and the channel's ID to one shared list,
    // so a test can compare the exact order across different calls and not just their number.
    void dropChannel(KVGroupChannel* channel) override
    {
        calls << QStringLiteral("drop %1").arg(channel->ID);
    }
    // The strategy is left out of the log; tests look at the channel's localRecordStrategy to see
    // which one it ended up with.
    void removeFromStrategy(KVLocalRecordStrategy*, KVGroupChannel* channel) override
    {
        calls << QStringLiteral("remove %1").arg(channel->ID);
    }
    qint64 strategyId(const KVLocalRecordStrategy* strategy) const override { return strategy->ID; }
    bool deleteAllSchedules() override
    {
        scheduleRows.clear();
        if (inTable) {
            KVDatabase db;
            return QSqlQuery(db).exec(QStringLiteral("DELETE FROM TLocalRecordSchedule"));
        }
        return true;
    }
    // The flags are widened to qint64 so that a row fits one flat list: channel 5, strategy 12,
    // checked and not started is kept as {5, 12, 1, 0}.
    bool insertSchedule(qint64 channelId, qint64 strategyId, bool isChecked, bool isStart) override
    {
        scheduleRows.append({ channelId, strategyId, qint64(isChecked), qint64(isStart) });
        if (inTable) {
            KVDatabase db;
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, "
                                         "IsStart) VALUES(?, ?, ?, ?)"));
            // Values are bound by position, so the order of this list must stay that of the column
            // list in the statement above.
            for (const qint64 value : { channelId, strategyId, qint64(isChecked), qint64(isStart) })
                query.addBindValue(value);
            return query.exec();
        }
        return true;
    }
    void clearStrategies() override { }
    bool mayEditSchedules() const override { return mayEdit; }
    void stopChannelRecord(KVGroupChannel* channel) override
    {
        calls << QStringLiteral("stop %1").arg(channel->ID);
    }
    void reportStatus(KVGroupChannel* channel, int status) override
    {
        calls << QStringLiteral("status %1 %2").arg(channel->ID).arg(status);
    }
    void addToStrategy(KVLocalRecordStrategy*, KVGroupChannel* channel) override
    {
        calls << QStringLiteral("add %1").arg(channel->ID);
    }

    QMutex mutex;
    // The schedule and alarm link rows go to their tables as well, as the two areas store them.
    bool inTable = false;
    // Both rights are granted by default, so a test that expects a refusal for lack of rights has
    // to take them away first.
    bool mayEdit = true;
    bool mayConfigure = true;
    // Grows over the whole test; a test that wants the calls of one step alone clears it just
    // before that step.
    QStringList calls;
    QList<QList<qint64>> scheduleRows;
    QList<QList<qint64>> alarmRows;
};

// Runs one statement outside the model. QVERIFY would report only the failed expression, so the
// statement and the database's error text are logged here before false is returned.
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

// A test takes this count before an action and waits for it to rise, which leaves notes that were
// already showing out of account.
int notesShown()
{
    return int(KvTest::visibleNotes().size());
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each of
// its data rows, so a test starts with fresh fakes and without a model. A slot ending in _data
// supplies the rows for the slot of the same name.
class tst_KVGroupChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void playbackSelectionHoldsFourChannels();
    void uncheckingUnlistedChannelFails();
    void channelRefusedByRightsStaysUnchecked();
    void takenChannelsComeInCheckingOrder();
    void otherRangeOfSameDeviceIsUnchecked();
    void strategyChecksNeedTheRight_data();
    void strategyChecksNeedTheRight();
    void recordCheckWithoutStrategyFails();
    void recheckedPlacementRestartsItsChannels();
    void aggregatesFollowChannels_data();
    void aggregatesFollowChannels();
    void selectingStrategyCountsPlacements();
    void clearedAlarmStrategySilencesChannel();
    void strategiesAreAppliedAndSaved();
    void refusedScheduleRowKeepsTheStoredSchedules_data();
    void refusedScheduleRowKeepsTheStoredSchedules();
    void refusedAlarmLinkKeepsTheStoredLinks_data();
    void refusedAlarmLinkKeepsTheStoredLinks();
    void mapMarksOnlyMatchingChannels();
    void loadedGroupsHearTheirPlacements();

private:
    // groups x placements per group x channels, each placement on its own device.
    void populate(int groups, int devicesPerGroup, int channels);
    KVGroupChannel* channel(int group, int device, int no) const;
    KVGroupDevice* placement(int group, int device) const;

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Created in init() and deleted in cleanup(). Installing a fake does not hand it over: the
    // fixture uninstalls it first and then deletes it.
    FakeDevices* m_devices = nullptr;
    FakeAreas* m_areas = nullptr;
    // Null until populate() has run, since the model is built over rows that must already be
    // stored. The helpers placement() and channel() go through it and so need populate() first.
    std::unique_ptr<KVGroupsModel> m_model;
    // Strategies outlive the model: its tear-down saves the channels' strategies.
    std::list<KVLocalRecordStrategy> m_strategies;
    // A std::list keeps its elements in place as it grows, so a reference returned earlier stays
    // good when a test asks for a second strategy, and channels may point at either.
    KVLocalRecordStrategy& newStrategy() { return m_strategies.emplace_back(); }
    // Watches m_model. It is declared after the model and so destroyed before it, the same order
    // that cleanup() follows explicitly.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Sets up what all tests share. The recorder fleet is loaded only here, so a test that changes a
// recorder's settings has to put them back.
void tst_KVGroupChecks::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QString databaseError;
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
    // A missing or unreadable language file would otherwise surface much later as blank texts; one
    // known entry shows that the file was loaded.
    QVERIFY(!KVLanguage::text(1474).isEmpty());
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    // Set ahead of QKVAdapterInit(), so that the folder is already known when the adapter starts,
    // and placed under the test's own home path.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QKVAdapterInit();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
}

void tst_KVGroupChecks::init()
{
    // populate() numbers groups and devices from 1 again in each test, so rows of the previous
    // test would clash or mix with the new ones.
    for (const char* table : { "TGroup", "TDevice" })
        QVERIFY(exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
    m_devices = new FakeDevices;
    KVGroupTreeDeviceLookup::install(m_devices);
    // One object serves as both strategy areas, so a test sees alarm and recording effects in one
    // place. It is installed once for each interface, and both have to be withdrawn before it is
    // deleted.
    m_areas = new FakeAreas;
    KVGroupTreeAlarmService::install(m_areas);
    KVGroupTreeRecordService::install(m_areas);
}

// The order matters: the tester goes before the model it watches, and the model before the
// strategies, devices and fakes, because its tear-down still saves through them.
void tst_KVGroupChecks::cleanup()
{
    m_tester.reset();
    m_model.reset();
    m_strategies.clear();
    for (KVDevice* device : std::as_const(m_devices->devices)) {
        // Releasing the connection here and not at the end of a test also covers a test that
        // stopped early at a failed check.
        if (device->handle())
            device->stopConnection(device->handle());
        device->setHandle(nullptr);
    }
    // The services are withdrawn before the fakes are deleted, so that no lookup can return a
    // dangling pointer.
    KVGroupTreeDeviceLookup::install(nullptr);
    KVGroupTreeAlarmService::install(nullptr);
    KVGroupTreeRecordService::install(nullptr);
    delete m_devices;
    m_devices = nullptr;
    delete m_areas;
    m_areas = nullptr;
}

// Device ids run on across groups: with two placements per group, the first placement of the
// second group is device 3, named "dvr 3", and its channels are "dvr 3-1", "dvr 3-2" and so on. A
// placement takes the same ID as its device, which is why deviceId is also bound as GroupDeviceID.
void tst_KVGroupChecks::populate(int groups, int devicesPerGroup, int channels)
{
    KVDatabase db;
    QVERIFY(db.beginTransaction());
    QSqlQuery device(db), group(db), placement(db), channel(db);
    // All devices share the address and port of the one recorder in kFleet, so whichever of them a
    // test connects reaches that recorder.
    device.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum, IsVirtualDevice) "
                                  "VALUES(?, ?, '10.3.0.1', 9000, ?, 0)"));
    group.prepare(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(?, ?, ?)"));
    placement.prepare(QStringLiteral(
        "INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?, ?)"));
    channel.prepare(
        QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                       "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 1, 1, 1, ?, 0)"));
    int deviceId = 0;
    for (int g = 0; g < groups; ++g) {
        // addBindValue() fills the placeholders in call order and starts over after exec(), which
        // lets one prepared statement serve all rows as long as the order matches its columns.
        group.addBindValue(g + 1);
        group.addBindValue(QStringLiteral("group %1").arg(g));
        group.addBindValue(g);
        QVERIFY2(group.exec(), qPrintable(group.lastError().text()));
        for (int d = 0; d < devicesPerGroup; ++d) {
            ++deviceId;
            const QString name = QStringLiteral("dvr %1").arg(deviceId);
            device.addBindValue(deviceId);
            device.addBindValue(name);
            device.addBindValue(channels);
            QVERIFY2(device.exec(), qPrintable(device.lastError().text()));
            // The object repeats the stored row and is registered before the model exists, so that
            // the tree finds it by id while loading. Its user and password must match the account
            // in kFleet for connect() to work.
            auto* object = new KVDevice;
            object->ID = deviceId;
            object->Name = name;
            object->Address = QStringLiteral("10.3.0.1");
            object->Port = 9000;
            object->User = QStringLiteral("admin");
            object->Password = QStringLiteral("Split-pass1");
            object->ChannelNum = channels;
            m_devices->devices.insert(deviceId, object);
            for (const QVariant& v :
                { QVariant(deviceId), QVariant(name), QVariant(deviceId), QVariant(g + 1), QVariant(d) })
                placement.addBindValue(v);
            QVERIFY2(placement.exec(), qPrintable(placement.lastError().text()));
            // The channel number counts from 0, the name from 1. No ID is given, so the database
            // assigns it; tests read it from the channel and must not assume a value.
            for (int n = 0; n < channels; ++n) {
                channel.addBindValue(QStringLiteral("%1-%2").arg(name).arg(n + 1));
                channel.addBindValue(deviceId);
                channel.addBindValue(n);
                channel.addBindValue(n);
                QVERIFY2(channel.exec(), qPrintable(channel.lastError().text()));
            }
        }
    }
    QVERIFY(db.commitTransaction());
    // The model comes after the commit, so it loads complete rows.
    m_model = std::make_unique<KVGroupsModel>();
    // From here on the tester checks the model's structure and signals as it changes, and a
    // violation fails the test that is running.
    m_tester = std::make_unique<QAbstractItemModelTester>(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// The cast relies on the tree's shape: a row directly under a group is a placement. Both arguments
// are row positions from 0, not database ids.
KVGroupDevice* tst_KVGroupChecks::placement(int group, int device) const
{
    return static_cast<KVGroupDevice*>(
        m_model->itemFromIndex(m_model->index(device, 0, m_model->index(group, 0))));
}

// The position in the list equals the channel number, because populate() stores channels in that
// order. It must be below the channel count given to populate().
KVGroupChannel* tst_KVGroupChecks::channel(int group, int device, int no) const
{
    return placement(group, device)->channels().at(no);
}

// At most four channels can be selected for playback. A fifth mark is accepted by setData() but
// not kept, and the signal is still sent.
void tst_KVGroupChecks::playbackSelectionHoldsFourChannels()
{
    populate(1, 2, 4);
    QSignalSpy changes(m_model.get(), &KVGroupsModel::modelCheckBoxChange);
    QList<KVGroupChannel*> checked;
    for (int n = 0; n < 4; ++n) {
        checked << channel(0, 0, n);
        QVERIFY(m_model->setData(m_model->indexOfChannel(checked.last()), 2, ChannelCheckRole));
    }
    // The fifth channel sits on the other device, so the limit is shown to count over the whole
    // tree and not per device.
    KVGroupChannel* fifth = channel(0, 1, 0);
    QVERIFY(m_model->setData(m_model->indexOfChannel(fifth), 2, ChannelCheckRole));
    // Four kept marks and the refused one make five signals; the two marks tried further down
    // bring the count to seven.
    QCOMPARE(changes.size(), 5);
    QCOMPARE(fifth->checkState, quint8(0));
    QCOMPARE(m_model->indexOfChannel(fifth).data(ChannelCheckRole).toInt(), 0);
    QCOMPARE(m_model->checkedChannels(), checked);

    // A partial mark and the file marks change nothing but still tell the page.
    QVERIFY(m_model->setData(m_model->indexOfChannel(fifth), 1, ChannelCheckRole));
    QVERIFY(m_model->setData(m_model->indexOfChannel(fifth), 2, RecordFileCheckRole));
    QCOMPARE(changes.size(), 7);
    QCOMPARE(m_model->checkedChannels(), checked);
}

void tst_KVGroupChecks::uncheckingUnlistedChannelFails()
{
    populate(1, 1, 2);
    QVERIFY(m_model->setData(m_model->indexOfChannel(channel(0, 0, 0)), 2, ChannelCheckRole));
    // Created after the first mark, so that its count covers only what the unmarking does.
    QSignalSpy changes(m_model.get(), &KVGroupsModel::modelCheckBoxChange);
    QVERIFY(!m_model->setData(m_model->indexOfChannel(channel(0, 0, 1)), 0, ChannelCheckRole));
    // Waiting a moment gives a signal sent later through the event loop the chance to show up; an
    // immediate count would miss it.
    QVERIFY(!changes.wait(50));
    QCOMPARE(m_model->checkedChannels(), { channel(0, 0, 0) });

    QVERIFY(m_model->setData(m_model->indexOfChannel(channel(0, 0, 0)), 0, ChannelCheckRole));
    QCOMPARE(changes.size(), 1);
    QVERIFY(m_model->checkedChannels().isEmpty());
    QCOMPARE(channel(0, 0, 0)->checkState, quint8(0));
}

void tst_KVGroupChecks::channelRefusedByRightsStaysUnchecked()
{
    // 33 channels carry the numbers 0 to 32, one more than the account may use: 32 is refused and
    // 31, marked at the end, is the last one allowed.
    populate(1, 1, 33);
    KVGroupChannel* beyond = channel(0, 0, 32);
    QVERIFY(beyond->refusedByRights());
    QSignalSpy changes(m_model.get(), &KVGroupsModel::modelCheckBoxChange);
    QVERIFY(m_model->setData(m_model->indexOfChannel(beyond), 2, ChannelCheckRole));
    // As with the fifth channel, the refusal is seen in the state and not in the result: setData()
    // returned true and one signal was sent.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(beyond->checkState, quint8(0));
    QVERIFY(m_model->checkedChannels().isEmpty());
    QVERIFY(m_model->setData(m_model->indexOfChannel(channel(0, 0, 31)), 2, ChannelCheckRole));
    QCOMPARE(m_model->checkedChannels(), { channel(0, 0, 31) });
}

void tst_KVGroupChecks::takenChannelsComeInCheckingOrder()
{
    populate(1, 2, 2);
    // Deliberately not the order of the tree, so that a list gathered by walking the rows would
    // fail the comparison.
    const QList<KVGroupChannel*> order { channel(0, 1, 1), channel(0, 0, 0), channel(0, 1, 0) };
    for (KVGroupChannel* item : order)
        QVERIFY(m_model->setData(m_model->indexOfChannel(item), 2, ChannelCheckRole));
    // Taking hands over the list and clears the selection in one step, so both the list and the
    // marks on the channels must be empty afterwards.
    QCOMPARE(m_model->takeCheckedChannels(), order);
    QVERIFY(m_model->checkedChannels().isEmpty());
    for (KVGroupChannel* item : order)
        QCOMPARE(item->checkState, quint8(0));
}

void tst_KVGroupChecks::otherRangeOfSameDeviceIsUnchecked()
{
    // With these two settings the recorder has two ranges of channels: numbers up to 3 are low,
    // and 4 begins the other one, as the checks on isLowRangeChannel() confirm.
    QVERIFY(setDeviceInfoByte(QStringLiteral("split"), 244, 0x31)); // only the low four bits count
    QVERIFY(setDeviceInfoByte(QStringLiteral("split"), 245, 4));
    populate(1, 2, 8);
    KVDevice* split = m_devices->devices.value(1);
    split->setHandle(split->connect());
    QVERIFY(split->handle());
    KVDeviceInfo info;
    // connect() may return before the recorder can answer, so the query is repeated until it gives
    // 0, and the structure is cleared before each attempt. The extra parentheses keep the comma
    // expression a single macro argument.
    QTRY_VERIFY((std::memset(&info, 0, sizeof info), split->queryDeviceInfo(split->handle(), &info) == 0));
    QVERIFY(KVGroupsModel::isLowRangeChannel(channel(0, 0, 3), info));
    QVERIFY(!KVGroupsModel::isLowRangeChannel(channel(0, 0, 4), info));

    // The second device cannot be asked: it keeps its channels of both ranges.
    for (KVGroupChannel* item : { channel(0, 0, 0), channel(0, 1, 0), channel(0, 1, 5) })
        QVERIFY(m_model->setData(m_model->indexOfChannel(item), 2, ChannelCheckRole));
    QCOMPARE(m_model->checkedChannels().size(), 3);
    QVERIFY(m_model->setData(m_model->indexOfChannel(channel(0, 0, 1)), 2, ChannelCheckRole)); // same range
    QCOMPARE(m_model->checkedChannels().size(), 4);
    // Brings the selection back to three, so that the limit of four cannot be what decides about
    // the next mark.
    QVERIFY(m_model->setData(m_model->indexOfChannel(channel(0, 0, 1)), 0, ChannelCheckRole));
    // Channel 6 lies in the other range of the first device, so channel 0 of that device is
    // dropped. The two channels of the second device stay and keep their places ahead of the new
    // one.
    QVERIFY(m_model->setData(m_model->indexOfChannel(channel(0, 0, 6)), 2, ChannelCheckRole));
    QCOMPARE(m_model->checkedChannels(),
        (QList<KVGroupChannel*> { channel(0, 1, 0), channel(0, 1, 5), channel(0, 0, 6) }));
    QCOMPARE(channel(0, 0, 0)->checkState, quint8(0));
    QCOMPARE(channel(0, 0, 1)->checkState, quint8(0));
    QCOMPARE(channel(0, 0, 6)->checkState, quint8(2));
    QCOMPARE(channel(0, 1, 5)->checkState, quint8(2));
    // The recorder lives on after this test, so its settings go back to 0 for the tests that
    // follow.
    QVERIFY(setDeviceInfoByte(QStringLiteral("split"), 244, 0));
    QVERIFY(setDeviceInfoByte(QStringLiteral("split"), 245, 0));
}

void tst_KVGroupChecks::strategyChecksNeedTheRight_data()
{
    // The same body runs for either kind of strategy; the role chooses which mark is set and read.
    QTest::addColumn<int>("role");
    QTest::newRow("local record") << int(RecordStrategyCheckRole);
    QTest::newRow("alarm") << int(AlarmStrategyCheckRole);
}

void tst_KVGroupChecks::strategyChecksNeedTheRight()
{
    QFETCH(int, role);
    populate(1, 1, 2);
    KVLocalRecordStrategy& strategy = newStrategy();
    // Both kinds have a current strategy, so a refusal can come only from the missing right and
    // not from having nothing to assign.
    m_model->setCurrentRecordStrategy(&strategy);
    m_model->setCurrentAlarmStrategy(7);
    m_areas->mayEdit = false;
    m_areas->mayConfigure = false;
    const int notes = notesShown();
    // The right is asked for at each level of the tree: group, placement and channel.
    for (const QModelIndex& index : { m_model->index(0, 0), m_model->indexOfGroupDevice(placement(0, 0)),
             m_model->indexOfChannel(channel(0, 0, 0)) })
        QVERIFY(!m_model->setData(index, 2, role));
    // The note may appear only after control returns to the event loop, so the count is polled.
    QTRY_VERIFY(notesShown() > notes);
    QVERIFY(!channel(0, 0, 0)->localRecordStrategy);
    QCOMPARE(channel(0, 0, 0)->alarmStrategyId, -1);
    QCOMPARE(m_model->indexOfChannel(channel(0, 0, 0)).data(role).toInt(), 0);
    QCOMPARE(m_model->index(0, 0).data(role).toInt(), 0);
    QVERIFY(m_areas->calls.isEmpty());

    // Without the area that knows the user's rights nobody may edit either.
    KVGroupTreeAlarmService::install(nullptr);
    KVGroupTreeRecordService::install(nullptr);
    QVERIFY(!m_model->setData(m_model->indexOfChannel(channel(0, 0, 0)), 2, role));
}

void tst_KVGroupChecks::recordCheckWithoutStrategyFails()
{
    populate(1, 1, 1);
    // The right is granted by default and no current strategy was set, which leaves the missing
    // strategy as the reason for the refusal.
    QVERIFY(!m_model->setData(m_model->indexOfChannel(channel(0, 0, 0)), 2, RecordStrategyCheckRole));
    QVERIFY(m_areas->calls.isEmpty());
}

void tst_KVGroupChecks::recheckedPlacementRestartsItsChannels()
{
    populate(1, 1, 2);
    KVLocalRecordStrategy& strategy = newStrategy();
    m_model->setCurrentRecordStrategy(&strategy);
    KVGroupChannel* first = channel(0, 0, 0);
    KVGroupChannel* second = channel(0, 0, 1);
    QVERIFY(m_model->setData(m_model->indexOfChannel(first), 2, RecordStrategyCheckRole));
    // A channel that had no strategy is not stopped or removed first: its status is reported, then
    // it is added.
    QCOMPARE(m_areas->calls,
        (QStringList {
            QStringLiteral("status %1 2").arg(first->ID), QStringLiteral("add %1").arg(first->ID) }));

    // The group leaves channels that already record by the strategy alone.
    m_areas->calls.clear();
    QVERIFY(m_model->setData(m_model->index(0, 0), 2, RecordStrategyCheckRole));
    QCOMPARE(m_areas->calls,
        (QStringList {
            QStringLiteral("status %1 2").arg(second->ID), QStringLiteral("add %1").arg(second->ID) }));

    // The placement stops and restarts all of them.
    m_areas->calls.clear();
    QVERIFY(m_model->setData(m_model->indexOfGroupDevice(placement(0, 0)), 2, RecordStrategyCheckRole));
    // Each channel goes through all four steps before the next one starts: stop, remove from the
    // old strategy, report, add. The strategy is the same before and after, so only the log shows
    // the restart.
    QStringList expected;
    for (const KVGroupChannel* item : { first, second })
        expected << QStringLiteral("stop %1").arg(item->ID) << QStringLiteral("remove %1").arg(item->ID)
                 << QStringLiteral("status %1 2").arg(item->ID) << QStringLiteral("add %1").arg(item->ID);
    QCOMPARE(m_areas->calls, expected);
    QCOMPARE(first->localRecordStrategy, &strategy);

    m_areas->calls.clear();
    QVERIFY(m_model->setData(m_model->indexOfGroupDevice(placement(0, 0)), 0, RecordStrategyCheckRole));
    // Unmarking ends with the channel dropped and removed, without a stop or a status report.
    expected.clear();
    for (const KVGroupChannel* item : { first, second })
        expected << QStringLiteral("drop %1").arg(item->ID) << QStringLiteral("remove %1").arg(item->ID);
    QCOMPARE(m_areas->calls, expected);
    QVERIFY(!first->localRecordStrategy && !second->localRecordStrategy);
}

void tst_KVGroupChecks::aggregatesFollowChannels_data()
{
    QTest::addColumn<int>("role");
    QTest::newRow("local record") << int(RecordStrategyCheckRole);
    QTest::newRow("alarm") << int(AlarmStrategyCheckRole);
}

// For groups and placements 0 means none, 1 some and 2 all. The marks are set channel by channel,
// and the states above them are read after each stage.
void tst_KVGroupChecks::aggregatesFollowChannels()
{
    QFETCH(int, role);
    populate(2, 2, 2);
    KVLocalRecordStrategy& strategy = newStrategy();
    m_model->setCurrentRecordStrategy(&strategy);
    m_model->setCurrentAlarmStrategy(3);
    // These indexes are kept through all the marks below, which relies on marking neither adding
    // nor removing rows.
    const QModelIndex group = m_model->index(0, 0);
    const QModelIndex first = m_model->index(0, 0, group);
    const QModelIndex second = m_model->index(1, 0, group);
    auto state = [role](const QModelIndex& index) { return index.data(role).toInt(); };
    auto check = [&](KVGroupChannel* item, int value) {
        QVERIFY(m_model->setData(m_model->indexOfChannel(item), value, role));
    };

    QCOMPARE(state(group), 0);
    check(channel(0, 0, 0), 2); // some of one placement
    QCOMPARE(state(first), 1);
    QCOMPARE(state(group), 1);
    check(channel(0, 0, 1), 2); // all of one placement, none of the other
    QCOMPARE(state(first), 2);
    QCOMPARE(state(second), 0);
    QCOMPARE(state(group), 1);
    check(channel(0, 1, 0), 2);
    check(channel(0, 1, 1), 2); // all placements
    QCOMPARE(state(second), 2);
    QCOMPARE(state(group), 2);
    QCOMPARE(state(m_model->index(1, 0)), 0); // the other group is untouched
    check(channel(0, 1, 1), 1); // a partial mark on a channel changes nothing
    QCOMPARE(state(group), 2);
    // Marks are taken back one channel at a time, so the states above must also fall to 0 without
    // a mark on the placement or group itself.
    for (KVGroupChannel* item : placement(0, 0)->channels() + placement(0, 1)->channels())
        check(item, 0);
    QCOMPARE(state(first), 0);
    QCOMPARE(state(group), 0);

    // Marking a whole group marks its placements and channels.
    QVERIFY(m_model->setData(group, 2, role));
    QCOMPARE(state(second), 2);
    QCOMPARE(state(m_model->indexOfChannel(channel(0, 1, 1))), 2);
}

void tst_KVGroupChecks::selectingStrategyCountsPlacements()
{
    populate(1, 3, 2);
    KVLocalRecordStrategy& edited = newStrategy();
    KVLocalRecordStrategy& other = newStrategy();
    // The strategies are written straight into the channels, past setData(), so nothing has been
    // counted when the current strategy is chosen.
    channel(0, 0, 0)->localRecordStrategy = &edited;
    channel(0, 0, 1)->localRecordStrategy = &other;
    channel(0, 1, 0)->localRecordStrategy = &edited;
    channel(0, 1, 1)->localRecordStrategy = &edited;
    // A placement without channels counts as using the strategy.
    QCOMPARE(placement(0, 2)->removeAllChannels().size(), 2);
    // What a mark shows depends on the current strategy, so choosing one must tell the views to
    // redraw even though no channel changed.
    QSignalSpy redraws(m_model.get(), &QAbstractItemModel::dataChanged);
    m_model->setCurrentRecordStrategy(&edited);
    QVERIFY(!redraws.isEmpty());
    // One of two channels uses the strategy, hence 1; the next placement has two of two, hence 2;
    // the emptied one has none that differs, hence 2. The partial first placement keeps the group
    // at 1.
    QCOMPARE(m_model->index(0, 0, m_model->index(0, 0)).data(RecordStrategyCheckRole).toInt(), 1);
    QCOMPARE(m_model->index(1, 0, m_model->index(0, 0)).data(RecordStrategyCheckRole).toInt(), 2);
    QCOMPARE(m_model->index(2, 0, m_model->index(0, 0)).data(RecordStrategyCheckRole).toInt(), 2);
    QCOMPARE(m_model->index(0, 0).data(RecordStrategyCheckRole).toInt(), 1);

    // Only channels that point at the given strategy lose it; the neighbour in the same placement
    // keeps the other one.
    m_model->clearRecordStrategy(&edited);
    QVERIFY(!channel(0, 0, 0)->localRecordStrategy);
    QCOMPARE(channel(0, 0, 1)->localRecordStrategy, &other);
}

void tst_KVGroupChecks::clearedAlarmStrategySilencesChannel()
{
    populate(1, 1, 2);
    KVGroupChannel* item = channel(0, 0, 1);
    // The flags are indexed by channel number. Entry 1 belongs to the channel under test, while
    // entry 0 belongs to its neighbour and must come through unchanged.
    item->device->alarmSoundFlags[1] = 5;
    item->device->alarmSoundFlags[0] = 5;
    m_model->setCurrentAlarmStrategy(9);
    QVERIFY(m_model->setData(m_model->indexOfChannel(item), 2, AlarmStrategyCheckRole));
    QCOMPARE(item->alarmStrategyId, 9);
    QCOMPARE(item->alarmStrategyFlag, 1);
    QVERIFY(m_model->setData(m_model->indexOfChannel(item), 0, AlarmStrategyCheckRole));
    // -1 stands for no strategy in both fields, and the two are reset together.
    QCOMPARE(item->alarmStrategyId, -1);
    QCOMPARE(item->alarmStrategyFlag, -1);
    QCOMPARE(item->device->alarmSoundFlags[1], 0);
    QCOMPARE(item->device->alarmSoundFlags[0], 5);

    // Set directly, as on a loaded channel, to show that removing a strategy as a whole also
    // reaches channels that were not marked through the model.
    channel(0, 0, 0)->alarmStrategyId = 9;
    m_model->clearAlarmStrategy(9);
    QCOMPARE(channel(0, 0, 0)->alarmStrategyId, -1);
    QCOMPARE(channel(0, 0, 0)->alarmStrategyFlag, -1);
}

void tst_KVGroupChecks::strategiesAreAppliedAndSaved()
{
    populate(1, 1, 3);
    KVLocalRecordStrategy& strategy = newStrategy();
    strategy.ID = 12;
    const qint64 a = channel(0, 0, 0)->ID;
    const qint64 c = channel(0, 0, 2)->ID;
    // Only the first row has an effect. The second repeats the channel without a strategy and must
    // not undo it, and 999 belongs to no channel and is skipped, so a single call is logged.
    m_model->applyRecordSchedules(
        { { c, &strategy, true, false }, { c, nullptr, false, false }, { 999, &strategy, true, true } });
    QCOMPARE(channel(0, 0, 2)->localRecordStrategy, &strategy);
    QVERIFY(channel(0, 0, 2)->IsChecked);
    QCOMPARE(m_areas->calls, { QStringLiteral("add %1").arg(c) });
    // Two rows for one channel: the first is kept, so the strategy is 4 and not 5.
    m_model->applyChannelAlarmStrategies({ { a, 4 }, { a, 5 } });
    QCOMPARE(channel(0, 0, 0)->alarmStrategyId, 4);

    // A stale row that must vanish: saving deletes what is stored before it writes. Only channels
    // with a strategy get a row, here one of three.
    m_areas->scheduleRows = { { 1, 1, 1, 1 } };
    m_model->saveRecordSchedules();
    QCOMPARE(m_areas->scheduleRows, (QList<QList<qint64>> { { c, 12, 1, 0 } }));
    m_model->saveChannelAlarmStrategies();
    QCOMPARE(m_areas->alarmRows, (QList<QList<qint64>> { { a, 4 } }));
}

void tst_KVGroupChecks::refusedScheduleRowKeepsTheStoredSchedules_data()
{
    // The two rows fail at different moments: during the writes, or only when the transaction is
    // to be completed.
    QTest::addColumn<bool>("commitFails");
    QTest::newRow("a row refused") << false;
    QTest::newRow("the commit refused") << true;
}

// The schedules are stored all or none, and the caller hears which: a channel must never be
// left without its row while the page says saved.
void tst_KVGroupChecks::refusedScheduleRowKeepsTheStoredSchedules()
{
    QFETCH(bool, commitFails);
    populate(1, 1, 3);
    // The triggers below act on the real table, so the fake has to write there and not only into
    // its lists.
    m_areas->inTable = true;
    KVLocalRecordStrategy& strategy = newStrategy();
    strategy.ID = 12;
    QList<qint64> ids;
    for (int n = 0; n < 3; ++n) {
        channel(0, 0, n)->localRecordStrategy = &strategy;
        channel(0, 0, n)->IsChecked = true;
        ids << channel(0, 0, n)->ID;
    }
    // Reads the table as short texts such as "5:12" for channel 5 with strategy 12, sorted by
    // channel so that two readings can be compared directly.
    const auto storedRows = [] {
        KVDatabase db;
        QSqlQuery query(db);
        query.exec(QStringLiteral(
            "SELECT ChannelID || ':' || StrategyID FROM TLocalRecordSchedule ORDER BY ChannelID"));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    };
    QVERIFY(exec(QStringLiteral("DELETE FROM TLocalRecordSchedule")));
    // The stored row names strategy 7 while the channels hold 12, so even a partly kept save would
    // change what storedRows() returns.
    QVERIFY(exec(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart) "
                                "VALUES(%1, 7, 1, 1)")
                     .arg(ids.first())));
    const QStringList before = storedRows();

    if (commitFails) {
        // Every write passes; the dangling link it leaves is checked at the commit.
        QVERIFY(exec(QStringLiteral("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TGroup (ID) "
                                    "DEFERRABLE INITIALLY DEFERRED)")));
        // No group has the ID -1, but a deferred reference is not checked when it is written. The
        // inserts succeed and SQLite refuses the COMMIT, which leaves the transaction open until
        // it is rolled back.
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER TTestRefuseSchedule AFTER INSERT ON TLocalRecordSchedule "
                                    "BEGIN INSERT INTO TTestCommitGuard VALUES (-1); END")));
    } else {
        // RAISE(ABORT) undoes only the refused statement and leaves the transaction open, so the
        // deletion made before it stays pending until the save itself rolls back. The last channel
        // is the one refused, so that there are earlier writes to undo.
        QVERIFY(
            exec(QStringLiteral("CREATE TRIGGER TTestRefuseSchedule BEFORE INSERT ON TLocalRecordSchedule "
                                "WHEN NEW.ChannelID = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .arg(ids.last())));
    }
    const bool saved = m_model->saveRecordSchedules();
    // The trigger and table go before the results are checked: a failed check ends the function,
    // and a leftover trigger would make later saves fail too. Only the commit case creates the
    // table, hence IF EXISTS.
    QVERIFY(exec(QStringLiteral("DROP TRIGGER IF EXISTS TTestRefuseSchedule")));
    QVERIFY(exec(QStringLiteral("DROP TABLE IF EXISTS TTestCommitGuard")));
    QVERIFY(!saved);
    // A depth above 0 would mean that the failed save left its transaction open, and later writes
    // would then join it.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QCOMPARE(storedRows(), before);

    // The channels still hold their strategies after the failure, so the same call succeeds once
    // the obstacle is gone and writes all three rows.
    QVERIFY(m_model->saveRecordSchedules());
    QCOMPARE(storedRows().size(), 3);
    QVERIFY(exec(QStringLiteral("DELETE FROM TLocalRecordSchedule")));
}

void tst_KVGroupChecks::refusedAlarmLinkKeepsTheStoredLinks_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a row refused") << "row";
    QTest::newRow("the commit refused") << "commit";
    // The connection is inside a transaction nobody here opened: none of its own can begin.
    QTest::newRow("no transaction") << "begin";
}

// The channels' alarm strategies are stored all or none, only inside a transaction of their
// own, and the caller hears which: the page must not say saved while the links are not.
void tst_KVGroupChecks::refusedAlarmLinkKeepsTheStoredLinks()
{
    QFETCH(QString, refusal);
    populate(1, 1, 3);
    m_areas->inTable = true;
    QList<qint64> ids;
    for (int n = 0; n < 3; ++n) {
        // Assigned directly, because only the saving is under test here, not the marks.
        channel(0, 0, n)->alarmStrategyId = 4;
        ids << channel(0, 0, n)->ID;
    }
    const auto storedRows = [] {
        KVDatabase db;
        QSqlQuery query(db);
        query.exec(QStringLiteral(
            "SELECT ChannelID || ':' || StrategyID FROM TChannelAlarmStrategy ORDER BY ChannelID"));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    };
    // Both strategies must exist for the link rows to refer to. init() does not empty this table,
    // so they may be left from the previous data row, and OR IGNORE lets them stand.
    QVERIFY(exec(QStringLiteral(
        "INSERT OR IGNORE INTO TAlarmConfigStrategy(ID, Name) VALUES(4, 'four'), (7, 'seven')")));
    QVERIFY(exec(QStringLiteral("DELETE FROM TChannelAlarmStrategy")));
    QVERIFY(exec(QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(%1, 7)")
                     .arg(ids.first())));
    const QStringList before = storedRows();

    if (refusal == QLatin1String("commit")) {
        // Every write passes; the dangling link it leaves is checked at the commit.
        QVERIFY(exec(QStringLiteral("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TGroup (ID) "
                                    "DEFERRABLE INITIALLY DEFERRED)")));
        // As with the schedules, the unmatched reference is noticed only at COMMIT, after all
        // links have been written.
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER TTestRefuseLink AFTER INSERT ON TChannelAlarmStrategy "
                                    "BEGIN INSERT INTO TTestCommitGuard VALUES (-1); END")));
    } else if (refusal == QLatin1String("row")) {
        // Refuses the last channel's link alone, after the old links have been deleted.
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER TTestRefuseLink BEFORE INSERT ON TChannelAlarmStrategy "
                                    "WHEN NEW.ChannelID = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(ids.last())));
    } else {
        // Opened by a plain statement, so KVDatabase does not count it. SQLite allows no BEGIN
        // inside a transaction, so the save cannot start its own and must give up without writing.
        QVERIFY(exec(QStringLiteral("BEGIN")));
    }
    const bool saved = m_model->saveChannelAlarmStrategies();
    // Inside the foreign transaction the connection sees what the save wrote, if anything.
    const QStringList after = storedRows();
    if (refusal == QLatin1String("begin"))
        QVERIFY(exec(QStringLiteral("ROLLBACK")));
    QVERIFY(exec(QStringLiteral("DROP TRIGGER IF EXISTS TTestRefuseLink")));
    QVERIFY(exec(QStringLiteral("DROP TABLE IF EXISTS TTestCommitGuard")));
    QVERIFY(!saved);
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QCOMPARE(after, before);
    // Read a second time because in the foreign transaction case the first reading came before the
    // rollback.
    QCOMPARE(storedRows(), before);

    // With the guards dropped and the foreign transaction ended, the same save stores one link for
    // each of the three channels.
    QVERIFY(m_model->saveChannelAlarmStrategies());
    QCOMPARE(storedRows().size(), 3);
}

void tst_KVGroupChecks::mapMarksOnlyMatchingChannels()
{
    populate(2, 1, 2);
    // An empty request marks nothing and gives an empty map.
    QVERIFY(m_model->markMapChannels({}).isEmpty());
    const qint64 wanted = channel(1, 0, 1)->ID;
    // 4711 belongs to no channel; it is left out of the result and does not appear as a null
    // entry.
    const QMap<qint64, KVGroupChannel*> marked = m_model->markMapChannels({ wanted, 4711 });
    QCOMPARE(marked.size(), 1);
    QCOMPARE(marked.value(wanted), channel(1, 0, 1));
    // Counts the marks over both groups, so a channel marked by mistake would show even if it were
    // missing from the returned map.
    int onMap = 0;
    for (int g = 0; g < 2; ++g)
        for (KVGroupChannel* item : placement(g, 0)->channels())
            onMap += item->onMap;
    QCOMPARE(onMap, 1);
}

void tst_KVGroupChecks::loadedGroupsHearTheirPlacements()
{
    populate(2, 2, 2);
    KVGroup* group = m_model->groups().at(0);
    KVGroup* other = m_model->groups().at(1);
    KVGroupDevice* first = placement(0, 0);
    QList<KVGroupDevice*> sources;
    // The source is read while the signal is being delivered, so the list records which placement
    // caused each change.
    connect(group, &KVGroup::checkStateChange, this, [&] { sources << group->checkChangeSource(); });
    QSignalSpy otherChanges(other, &KVGroup::checkStateChange);

    // Set on the channel itself, not through the model, to follow the path upwards: one of two
    // channels puts the placement at 1, and that puts the group at 1.
    QVERIFY(channel(0, 0, 0)->setCheckState(2));
    QCOMPARE(first->checkState, quint8(1));
    QCOMPARE(group->checkState, quint8(1));
    QCOMPARE(sources, QList<KVGroupDevice*> { first });
    QVERIFY(first->setCheckState(2));
    QVERIFY(placement(0, 1)->setCheckState(2));
    QCOMPARE(group->checkState, quint8(2));
    // One signal for the channel's mark and one for each of the two placements marked after it.
    QCOMPARE(sources.size(), 3);
    {
        // A placement whose signals are blocked tells its group nothing either.
        const QSignalBlocker quiet(first);
        // The placement does change and returns true, but the group learns of changes only by
        // signal, so it stays at 2 in the checks that follow.
        QVERIFY(first->setCheckState(0));
    }
    QCOMPARE(group->checkState, quint8(2));
    QCOMPARE(sources.size(), 3);
    QCOMPARE(otherChanges.size(), 0);

    // A removal request of the placement reaches its group.
    QList<KVGroupDevice*> removals;
    connect(group, &KVGroup::dostroyDev, this, [&](KVGroupDevice* removed) { removals << removed; });
    // The placement only asks to be removed; its group passes the request on through its own
    // signal, naming the placement.
    first->destoryResponse();
    QCOMPARE(removals, QList<KVGroupDevice*> { first });
}

// QTEST_MAIN supplies main() with an application object. The .moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_KVGroupChecks)
#include "tst_kvgroupchecks.moc"
