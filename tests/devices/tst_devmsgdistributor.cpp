/*
 * Exercises DevMsgDistributor from the outside: each test builds a small device tree, calls the
 * distributor and reads what reached the fakes. Queued alarms come out in the AlarmSink, while
 * page and tile actions leave their traces in the counters and call lists of the fake pages. The
 * sink and the fake pages register themselves as process-wide instances, so init() builds a fresh
 * set and cleanup() takes it down before the next test. Sound rules come from real database
 * tables, and the chosen edition decides how they and the status letters are applied.
 */
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvalarmsoundrules.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvlivepreviewlookup.h"
#include "devices/kvlivetile.h"
#include "devices/kvliveviewpage.h"
#include "devices/kvlocalplaybackpage.h"
#include "devices/kvplaybackpage.h"
#include "devices/kvupgradelist.h"
#include "devices/kvviewpages.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QSqlQuery>
#include <QTest>

#include <cstring>
#include <memory>

// The distributor over a group tree built in memory: alarms, sounds, busy checks, closing
// views, status letters, the tile sound and the screen tour.

namespace {

// Stands in for the alarm model: every alarm that a placement passes on.
struct ReceivedAlarm
{
    KVGroupDevice* groupDevice;
    int channel;
    // Usually 1, but a test may put a running number here to follow single alarms through a flush.
    int state;
    int kind;
};

// Installs itself on construction and installs null on destruction, so two sinks must not overlap.
// If init() replaced a living sink, the new one would install itself first and the destructor of
// the old one would then remove it. cleanup() prevents this by resetting the pointer.
class AlarmSink : public KVGroupTreeAlarmService
{
public:
    AlarmSink() { install(this); }
    ~AlarmSink() override { install(nullptr); }

    void addAlarm(KVGroupDevice* groupDevice, KVAlarmRecord* record, int kind) override
    {
        // A null record is stored as -99 in both fields, a value no test expects, so it shows up
        // as a failed comparison instead of a crash.
        received.append({ groupDevice, record ? record->channel : -99, record ? record->state : -99, kind });
    }
    void stopChannelAlarmActions(KVGroupChannel*) override { }
    // Both strategy calls report success and write nothing; a test that needs strategy rows
    // inserts them by SQL.
    bool deleteAllChannelStrategies() override { return true; }
    bool insertChannelStrategy(qint64, qint64) override { return true; }

    QList<ReceivedAlarm> received;
};

// A machine without sound output still keeps the sound rules; the tests pretend it has one.
class TestDistributor : public DevMsgDistributor
{
public:
    bool soundOutputAvailable() const override { return true; }
};

// The tree of one test: groups appended in memory, placements and channels made by hand.
class TestTree : public KVGroupsModel
{
public:
    // The list size is read before the append, so the first group is numbered 0 and the second 1.
    // The append stands between the two reset calls because Qt's item models must announce a
    // structural change around it.
    KVGroup* addGroup(const QString& name)
    {
        beginResetModel();
        auto* group = new KVGroup(name, ushort(groupList.size()), this);
        groupList << group;
        endResetModel();
        return group;
    }
    // One device may be placed in several groups; each call makes a separate placement with its
    // own subscription. The append sends no model signals, so tests read the tree directly and not
    // through a view.
    static KVGroupDevice* place(KVGroup* group, KVDevice* device, bool subscribed)
    {
        auto* groupDevice = new KVGroupDevice(device, ushort(group->groupDevices().size()), group);
        groupDevice->setAlarmSubscribed(subscribed);
        group->groupDevices() << groupDevice;
        return groupDevice;
    }
    // The channel number and the position in the list are independent: the position is the list
    // size before the append, while no is whatever the caller passes. Numbers count from 0 and
    // captions from 1, so no = 0 gives CH1. In a virtual placement realDevice is the device the
    // picture comes from, not the device of the placement. Pass an id when strategy rows must find
    // the channel.
    static KVGroupChannel* addChannel(
        KVGroupDevice* groupDevice, KVDevice* realDevice, int no, qint64 id = -1)
    {
        auto* channel = new KVGroupChannel(QStringLiteral("CH%1").arg(no + 1), ushort(no), groupDevice->ID,
            ushort(groupDevice->channels().size()), groupDevice);
        channel->ID = id;
        channel->device = realDevice;
        channel->inVirtualDevice = groupDevice->isVirtual();
        groupDevice->channels() << channel;
        return channel;
    }
};

// A tile counts as showing a channel while shown is not null. Tests set the pointer by hand, and
// stopPreview() clears it.
class FakeTile : public KVLiveTile
{
public:
    KVGroupChannel* shown = nullptr;
    int stops = 0;
    struct Letter
    {
        int code;
        bool shown;
        int line;
        int colour;
    };
    QList<Letter> letters;

    KVGroupChannel* channel() const override { return shown; }
    // Counts only a stop that ends something, so a second call on the same tile leaves stops
    // unchanged. A test that wants to see another stop must set shown again first.
    void stopPreview() override
    {
        if (shown) {
            ++stops;
            shown = nullptr;
        }
    }
    void setOsdStatus(int code, bool on, int line, int colour) override
    {
        letters.append({ code, on, line, colour });
    }
    // Whether the letter is shown after all calls so far.
    bool letterShown(int code) const
    {
        // The last call for a code wins, and a code never mentioned counts as hidden. For example,
        // 191 cleared and later shown gives true.
        bool on = false;
        for (const Letter& letter : letters) {
            if (letter.code == code)
                on = letter.shown;
        }
        return on;
    }
};

// Pages travel through FakePages::list as plain QObject pointers, so a fake page needs both bases:
// QObject for the list and the object name, the view interface for the calls.
class FakeLivePage : public QObject, public KVLiveViewPage
{
public:
    explicit FakeLivePage(const char* name) { setObjectName(QLatin1String(name)); }
    QVector<FakeTile*> tiles;
    // Kept in call order, so a test can compare the sequence and not just the set of calls.
    QStringList calls;

    // Copied element by element because a vector of FakeTile pointers does not convert to a vector
    // of KVLiveTile pointers.
    QVector<KVLiveTile*> liveTiles() const override
    {
        QVector<KVLiveTile*> all;
        for (FakeTile* tile : tiles)
            all << tile;
        return all;
    }
    void hideControlBar() override { calls << QStringLiteral("hideControlBar"); }
    void updatePageInfo() override { calls << QStringLiteral("updatePageInfo"); }
    void syncGroupTree() override { calls << QStringLiteral("syncGroupTree"); }
    void updateSoundButton() override { calls << QStringLiteral("updateSoundButton"); }
};

// Channel stops are kept apart from the page-wide calls, since they carry the channel that was
// asked for.
class FakePlaybackPage : public QObject, public KVPlaybackPage
{
public:
    explicit FakePlaybackPage(const char* name) { setObjectName(QLatin1String(name)); }
    QList<KVGroupChannel*> stoppedChannels;
    QStringList calls;

    void stopChannel(KVGroupChannel* channel) override { stoppedChannels << channel; }
    void stopPlayback() override { calls << QStringLiteral("stopPlayback"); }
    void stopBusyDownloads() override { calls << QStringLiteral("stopBusyDownloads"); }
};

class FakeLocalPage : public QObject, public KVLocalPlaybackPage
{
public:
    FakeLocalPage() { setObjectName(QStringLiteral("localplayback")); }
    QList<KVGroupChannel*> closedChannels;
    void closeChannel(KVGroupChannel* channel) override { closedChannels << channel; }
};

// Serves two lookups that tests fill separately. list answers a walk over the pages, as for status
// letters and stream notices; openTiles answers the search for the tile of one channel, as when
// views are closed. A tile put into only one of them is not reached through the other. As with the
// sink, the destructor clears both instances, so the old object must go before a new one is made.
class FakePages : public KVViewPages, public KVLivePreviewLookup
{
public:
    FakePages()
    {
        KVViewPages::setInstance(this);
        KVLivePreviewLookup::setInstance(this);
    }
    ~FakePages() override
    {
        KVViewPages::setInstance(nullptr);
        KVLivePreviewLookup::setInstance(nullptr);
    }
    QList<QObject*> list;
    QList<FakeTile*> openTiles; // the live view's register of open channels

    QList<QObject*> pages() const override { return list; }
    // Compares with what the tile shows now, so a tile that was stopped is no longer found for its
    // former channel.
    KVLiveTile* findPreview(KVGroupChannel* channel) const override
    {
        for (FakeTile* tile : openTiles) {
            if (tile->shown == channel)
                return tile;
        }
        return nullptr;
    }
};

class FakeUpgradeList : public KVUpgradeList
{
public:
    QStringList calls;
    void addDevice(KVDevice* device) override { calls << QStringLiteral("add ") + device->Name; }
    void startUpgradeNow() override { calls << QStringLiteral("start"); }
    void updateProgress(KVDevice* device, int state, int percent, bool remove) override
    {
        // The bool is written as a number: device dvr, state 1, 40 percent, not removed gives
        // "progress dvr 1 40 0".
        calls << QStringLiteral("progress %1 %2 %3 %4").arg(device->Name).arg(state).arg(percent).arg(remove);
    }
};

// Builds the payload as the raw bytes of the record. Everything but channel and state is zeroed
// first, so no byte is left undefined, and the QByteArray takes its own copy before the local
// record goes out of scope.
QByteArray alarmRecord(int channel, int state)
{
    KVAlarmRecord record;
    std::memset(&record, 0, sizeof record);
    record.channel = channel;
    record.state = state;
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// Changes the settings object shared by the whole run, so the choice would leak into later tests
// if init() did not set the default again.
void setEdition(const char* company)
{
    Model_ServiceLocator::appSettings()->setCompany(QLatin1String(company), QStringLiteral("1.0.0"), false);
}

} // namespace

class tst_DevMsgDistributor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these private slots in the order they are declared, with init() and cleanup()
    // around each test function and around each data row. A slot ending in _data supplies the rows
    // for the function of the same name.
    void initTestCase();
    void init();
    void cleanup();

    void alarmsBetweenFlushesArriveNewestFirst();
    void flushRunsOnItsOwnEveryHalfSecond();
    void aLargeFlushIsHandedOverInBatchesInOrder();
    void removedDeviceLosesItsFlushedAlarms();
    void unsubscribedPlacementGetsNoAlarmAndNoSound();
    void everySubscribedPlacementGetsTheAlarm();
    void payloadCopyOutlivesTheEvent();
    void messageWithoutAlarmIsPaddedToARecord();
    void removedDeviceLeavesNothingToFlush();
    void deletedDeviceIsNeverReached();
    void soundRulesPerEdition_data();
    void soundRulesPerEdition();
    void soundFlagsFollowChannelNumberNotPosition();
    void soundRulesAreReadAgainOnlyAfterAChange_data();
    void soundRulesAreReadAgainOnlyAfterAChange();
    void restartingASoundIsPerKind();
    void switchingOffStopsEverySound();
    void busyChecks();
    void deviceShownOnlyInVirtualPlacementIsNotBusy();
    void closeChannelViewsReachesEveryKindOfPage();
    void closingUnshownChannelStopsNoTile();
    void closeDeviceViewsLeavesVirtualPlacements();
    void closeVirtualChannelViewsPicksTheMember();
    void statusLetters();
    void statusLettersOfOtherEditions();
    void mainStreamNoticeStopsMainStreamTiles();
    void remotePlaybackNoticeStopsDownloadsThenPlayback();
    void upgradeListIsNotCreatedToRemoveADevice();
    void openSoundClosesOthersUnlessMultiSound();
    void screenTourOneSecond();
    void screenTourBelowOneSecondStartsNothing();
    void screenTourCountsDownAndSwitches();
    void stoppingTheTourClearsTheCountdown();
    void stateChangesReachEveryPlacement();

private:
    KVDevice* makeDevice(const QString& name, unsigned channels);
    void queue(KVDevice* device, int code, int channel, int state = 1);
    void flushAlarms();

    // Built once for the whole run; the other pointers are renewed for each test.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<AlarmSink> m_sink;
    std::unique_ptr<TestDistributor> m_distributor;
    std::unique_ptr<TestTree> m_tree;
    std::unique_ptr<FakePages> m_pages;
    // Owns the devices; the tree and the distributor only refer to them.
    QList<KVDevice*> m_devices;
};

// Runs once before the tests. A check that fails here makes Qt Test skip all test functions, so a
// broken setup is reported in one place.
void tst_DevMsgDistributor::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    setEdition("kelvomar");
    QString databaseError;
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    // The sound tests compare the source of a playing sound with this setting, so the file has to
    // exist.
    QVERIFY(QFileInfo(Model_ServiceLocator::appSettings()->motionDetectionSound.stringValue()).isFile());
}

// The sink is installed before the distributor exists, so there is a receiver from the first alarm
// on.
void tst_DevMsgDistributor::init()
{
    setEdition("kelvomar");
    // Set again for each test because a check that fails halfway leaves its function at once and
    // could leave the setting switched on.
    Model_ServiceLocator::appSettings()->enableMultiSound.setBoolValue(false);
    m_sink = std::make_unique<AlarmSink>();
    m_distributor = std::make_unique<TestDistributor>();
    m_distributor->setAlarmSoundEnabled(true);
    m_tree = std::make_unique<TestTree>();
    m_pages = std::make_unique<FakePages>();
}

// Runs after a failed test too. The pages go first: their lists may still hold the addresses of
// tiles and pages that were locals of the test function and are already destroyed. The devices go
// last, after the placements and the distributor that refer to them.
void tst_DevMsgDistributor::cleanup()
{
    m_pages.reset();
    m_tree.reset();
    m_distributor.reset();
    m_sink.reset();
    qDeleteAll(m_devices);
    m_devices.clear();
    // The provider captures a local variable of its test by reference, so it must not survive that
    // test.
    KVUpgradeList::setProvider({});
    KVDatabase db;
    QSqlQuery query(db);
    // The channel rows refer to strategies by StrategyID, so they are deleted before the
    // strategies.
    query.exec(QStringLiteral("DELETE FROM TChannelAlarmStrategy"));
    query.exec(QStringLiteral("DELETE FROM TAlarmConfigStrategy"));
}

KVDevice* tst_DevMsgDistributor::makeDevice(const QString& name, unsigned channels)
{
    auto* device = new KVDevice;
    // Taken from the list size before the append, so the devices of one test get the IDs 1, 2 and
    // so on. Removing a device from the list and then making another could repeat an ID.
    device->ID = m_devices.size() + 1;
    device->Name = name;
    device->ChannelNum = channels;
    m_devices << device;
    return device;
}

// Queues one alarm with a record built for it. An alarm sound starts within this call, which is
// why the sound tests look for it without flushing; the sink receives the alarm only after a
// flush.
void tst_DevMsgDistributor::queue(KVDevice* device, int code, int channel, int state)
{
    m_distributor->queueAlarm(device, code, alarmRecord(channel, state));
}

// A flush and the whole hand-over that follows it: on a busy machine the hand-over takes more
// than one turn of the event loop.
void tst_DevMsgDistributor::flushAlarms()
{
    m_distributor->processAlarmCache();
    // Spins the event loop until nothing is on its way any more. On a timeout the macro returns
    // from this helper only, so the calling test runs on, although it is already marked as failed.
    QTRY_COMPARE_WITH_TIMEOUT(m_distributor->cachedAlarmCount(), 0, 30000);
}

void tst_DevMsgDistributor::alarmsBetweenFlushesArriveNewestFirst()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVGroupDevice* placement = TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    // Queued as channels 0, 1, 2, so newest first must deliver 2, 1, 0.
    queue(device, 191, 0);
    queue(device, 191, 1);
    queue(device, 191, 2);
    QCOMPARE(m_sink->received.size(), 0); // nothing passes on before the flush
    flushAlarms();
    QCOMPARE(m_sink->received.size(), 3);
    QCOMPARE(m_sink->received.at(0).channel, 2);
    QCOMPARE(m_sink->received.at(1).channel, 1);
    QCOMPARE(m_sink->received.at(2).channel, 0);
    for (const ReceivedAlarm& alarm : std::as_const(m_sink->received)) {
        QCOMPARE(alarm.groupDevice, placement);
        QCOMPARE(alarm.kind, int(KVAlarmMotion));
    }
    flushAlarms();
    QCOMPARE(m_sink->received.size(), 3); // a flush empties the cache
}

void tst_DevMsgDistributor::flushRunsOnItsOwnEveryHalfSecond()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    queue(device, 192, 3);
    // Nothing here flushes: the distributor's own timer does. How soon (every 500 ms, a row
    // within a second) is bench_alarmdock's goal: a busy machine may take longer.
    QTRY_COMPARE_WITH_TIMEOUT(m_sink->received.size(), 1, 30000);
    QCOMPARE(m_sink->received.at(0).kind, int(KVAlarmInput));
    QCOMPARE(m_sink->received.at(0).channel, 3);
}

// Checks the batch limit, the count of alarms still waiting and the overall order in one run. With
// a batch of 10, for example, the first device would queue 15 alarms and the second 10, 25 in all:
// at most 10 may arrive inside the call and the others must still be counted as cached.
void tst_DevMsgDistributor::aLargeFlushIsHandedOverInBatchesInOrder()
{
    // More alarms than one batch, over two devices; each record's state field carries its
    // number here, so the order they arrive in can be read.
    KVDevice* first = makeDevice(QStringLiteral("dvr"), 4);
    KVDevice* second = makeDevice(QStringLiteral("nvr"), 4);
    KVGroup* group = m_tree->addGroup(QStringLiteral("Site"));
    TestTree::place(group, first, true);
    TestTree::place(group, second, true);
    constexpr int batch = DevMsgDistributor::AlarmHandOverBatch;
    const int firstCount = batch + batch / 2;
    const int secondCount = batch;
    // The two devices alternate while queueing, so an order by time of arrival would mix them and
    // fail the comparison at the end.
    for (int n = 0; n < firstCount; ++n) {
        queue(first, 191, n % 4, n);
        if (n < secondCount)
            queue(second, 192, n % 4, 10000 + n);
    }
    const int total = firstCount + secondCount;

    m_distributor->processAlarmCache();
    // One batch at once, the rest from the event loop: the window gets its turn in between.
    QVERIFY(!m_sink->received.isEmpty());
    QVERIFY2(m_sink->received.size() <= batch, qPrintable(QString::number(m_sink->received.size())));
    // An alarm that was flushed but not yet delivered still counts as cached, which is what lets
    // flushAlarms() wait for zero.
    QCOMPARE(m_distributor->cachedAlarmCount(), total - int(m_sink->received.size()));

    // A later flush queues behind what is still on its way.
    queue(first, 191, 0, 20000);
    queue(first, 191, 1, 20001);
    m_distributor->processAlarmCache();
    QTRY_COMPARE_WITH_TIMEOUT(int(m_sink->received.size()), total + 2, 30000);
    QCOMPARE(m_distributor->cachedAlarmCount(), 0);

    // Device by device in the order they first reported, each one's newest first.
    QList<int> expected;
    // With 15 and 10 alarms this would read 14 down to 0, then 10009 down to 10000, then 20001 and
    // 20000. The offsets keep the three ranges apart.
    for (int n = firstCount - 1; n >= 0; --n)
        expected << n;
    for (int n = secondCount - 1; n >= 0; --n)
        expected << 10000 + n;
    // Last although they belong to the first device: a new flush may not overtake the previous
    // one, and newest first holds only within a flush.
    expected << 20001 << 20000;
    QList<int> arrived;
    for (const ReceivedAlarm& alarm : std::as_const(m_sink->received))
        arrived << alarm.state;
    QCOMPARE(arrived, expected);
}

// Covers dropping a device after a flush, while part of its alarms still waits for the event loop.
// removedDeviceLeavesNothingToFlush covers the same call before a flush.
void tst_DevMsgDistributor::removedDeviceLosesItsFlushedAlarms()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVDevice* other = makeDevice(QStringLiteral("nvr"), 4);
    KVGroup* group = m_tree->addGroup(QStringLiteral("Site"));
    KVGroupDevice* kept = TestTree::place(group, other, true);
    TestTree::place(group, device, true);
    // Queued first so that it is delivered first. The first batch then takes it along, and what
    // remains of the 2 * batch + 1 alarms belongs to the dropped device alone, so the count must
    // fall to exactly 0.
    queue(other, 191, 1);
    for (int n = 0; n < 2 * DevMsgDistributor::AlarmHandOverBatch; ++n)
        queue(device, 191, 0);
    m_distributor->processAlarmCache();
    QVERIFY(m_distributor->cachedAlarmCount() > 0);
    const qsizetype before = m_sink->received.size();
    m_distributor->dropDeviceAlarms(device);
    QCOMPARE(m_distributor->cachedAlarmCount(), 0);
    // Gives a hand-over that is still scheduled its turn; it must find nothing left to deliver.
    QCoreApplication::processEvents();
    QCOMPARE(m_sink->received.size(), before);
    QCOMPARE(m_sink->received.first().groupDevice, kept);
}

void tst_DevMsgDistributor::unsubscribedPlacementGetsNoAlarmAndNoSound()
{
    setEdition("Obrant"); // sounds for every alarm of a subscribed device
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, false);
    queue(device, 191, 0);
    // Already 0 before the flush: an alarm without a subscribed placement is turned away when it
    // is queued.
    QCOMPARE(m_distributor->cachedAlarmCount(), 0);
    flushAlarms();
    QCOMPARE(m_sink->received.size(), 0);
    QVERIFY(!m_distributor->alarmSound(KVAlarmMotion));
}

void tst_DevMsgDistributor::everySubscribedPlacementGetsTheAlarm()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVGroupDevice* first = TestTree::place(m_tree->addGroup(QStringLiteral("Hall")), device, true);
    KVGroupDevice* silent = TestTree::place(m_tree->addGroup(QStringLiteral("Yard")), device, false);
    KVGroupDevice* second = TestTree::place(m_tree->addGroup(QStringLiteral("Gate")), device, true);
    Q_UNUSED(silent);
    // One queued alarm becomes two deliveries, in the order of the groups, and the placement in
    // the middle is passed over.
    queue(device, 189, 1);
    flushAlarms();
    QCOMPARE(m_sink->received.size(), 2);
    QCOMPARE(m_sink->received.at(0).groupDevice, first);
    QCOMPARE(m_sink->received.at(1).groupDevice, second);
    QCOMPARE(m_sink->received.at(1).kind, int(KVAlarmVideoLoss));
}

void tst_DevMsgDistributor::payloadCopyOutlivesTheEvent()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    // The event's payload belongs to the event and is gone after delivery.
    QByteArray eventPayload = alarmRecord(2, 1);
    // fromRawData makes a byte array that only points at the memory of eventPayload. An ordinary
    // copy would share and later detach, and the overwrite below would then prove nothing.
    m_distributor->queueAlarm(
        device, 191, QByteArray::fromRawData(eventPayload.constData(), eventPayload.size()));
    // Overwrites the very memory the queued array points at. If the distributor had kept just the
    // array, the channel would now read as 0x7F bytes instead of 2.
    std::memset(eventPayload.data(), 0x7F, eventPayload.size());
    eventPayload.clear();
    flushAlarms();
    QCOMPARE(m_sink->received.size(), 1);
    QCOMPARE(m_sink->received.at(0).channel, 2);
    QCOMPARE(m_sink->received.at(0).state, 1);
}

void tst_DevMsgDistributor::messageWithoutAlarmIsPaddedToARecord()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    // The code maps to no alarm kind and the payload is empty, yet the message is still delivered,
    // as KVAlarmNone with a record of zeros.
    m_distributor->queueAlarm(device, 777, QByteArray());
    flushAlarms();
    QCOMPARE(m_sink->received.size(), 1);
    QCOMPARE(m_sink->received.at(0).kind, int(KVAlarmNone));
    QCOMPARE(m_sink->received.at(0).channel, 0); // a zeroed record, not memory past the copy
}

void tst_DevMsgDistributor::removedDeviceLeavesNothingToFlush()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVDevice* other = makeDevice(QStringLiteral("nvr"), 4);
    KVGroup* group = m_tree->addGroup(QStringLiteral("Site"));
    TestTree::place(group, device, true);
    TestTree::place(group, other, true);
    queue(device, 191, 0);
    queue(other, 191, 1);
    // Only the alarms of this device go; the one queued for the other device stays and is
    // delivered.
    m_distributor->dropDeviceAlarms(device);
    QCOMPARE(m_distributor->cachedAlarmCount(), 1);
    flushAlarms();
    QCOMPARE(m_sink->received.size(), 1);
    QCOMPARE(m_sink->received.at(0).channel, 1);
}

void tst_DevMsgDistributor::deletedDeviceIsNeverReached()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    queue(device, 191, 0);
    // Deleted without being dropped first: the cache forgets it all the same, without ever
    // treating what is left of the object as a device (the undefined-behaviour sanitizer sees
    // such a cast).
    m_devices.removeOne(device);
    // The device has left m_devices by now; otherwise cleanup() would delete it a second time.
    delete device;
    QCOMPARE(m_distributor->cachedAlarmCount(), 0);
    flushAlarms();
    QCOMPARE(m_sink->received.size(), 0);
}

// Each row pairs an edition and an alarm with the sound a strategy allows. The alarm codes and the
// stored alarm types number the same things differently: 191 goes with type 0, 192 with type 1 and
// 189 with type 2. A row that sets the sound of another type therefore has to stay silent.
void tst_DevMsgDistributor::soundRulesPerEdition_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<int>("code"); // alarm message
    QTest::addColumn<int>("soundType"); // alarm type whose TriggerSound the strategy sets; -1 none
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("sounds");

    QTest::newRow("plain, input, no strategy") << "kelvomar" << 192 << -1 << 1 << false;
    QTest::newRow("plain, input, input sound") << "kelvomar" << 192 << 1 << 1 << true;
    QTest::newRow("plain, input, motion sound only") << "kelvomar" << 192 << 0 << 1 << false;
    QTest::newRow("plain, motion, motion sound") << "kelvomar" << 191 << 0 << 1 << true;
    QTest::newRow("plain, video loss, video loss sound") << "kelvomar" << 189 << 2 << 1 << true;
    QTest::newRow("plain, video loss, input sound") << "kelvomar" << 189 << 1 << 1 << false;
    // The strategy does set the motion sound for this channel, yet no sound is expected. The last
    // row shows the same channel number sounding in an edition that needs no strategy.
    QTest::newRow("plain, motion on channel 33") << "kelvomar" << 191 << 0 << 33 << false;
    QTest::newRow("Fostrel, motion, no strategy") << "Fostrel" << 191 << -1 << 1 << false;
    QTest::newRow("Obrant, input, no strategy") << "Obrant" << 192 << -1 << 1 << true;
    QTest::newRow("Kestrin, video loss, no strategy") << "Kestrin" << 189 << -1 << 1 << true;
    QTest::newRow("Obrant, motion on channel 33") << "Obrant" << 191 << -1 << 33 << true;
}

// Writes the strategy of the row, lets refreshDevice() read it into the device, then queues one
// alarm and looks for a playing sound.
void tst_DevMsgDistributor::soundRulesPerEdition()
{
    QFETCH(QString, edition);
    QFETCH(int, code);
    QFETCH(int, soundType);
    QFETCH(int, channel);
    QFETCH(bool, sounds);

    setEdition(edition.toLatin1().constData());
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 36);
    KVGroupDevice* placement = TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    // The database id is 5000 plus the channel number, so channel 33 has id 5033. The strategy row
    // below must use the same sum to be matched.
    TestTree::addChannel(placement, device, channel, 5000 + channel);
    if (soundType >= 0) {
        KVDatabase db;
        QSqlQuery query(db);
        // The channel exists only in memory here.
        QVERIFY(query.exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO TAlarmConfigStrategy(ID, Name) VALUES(7, 'loud')")));
        query.prepare(
            QStringLiteral("INSERT INTO TAlarmConfig(StrategyID, TriggerSound, AlarmType) VALUES(7, 1, ?)"));
        query.addBindValue(soundType);
        QVERIFY(query.exec());
        query.prepare(
            QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(?, 7)"));
        query.addBindValue(5000 + channel);
        QVERIFY(query.exec());
        // Switched on again so that later statements are checked against foreign keys as before.
        QVERIFY(query.exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    }
    m_distributor->refreshDevice(device, true);
    // Index 0 is the position in the list, not the channel number: the placement holds a single
    // channel, whose number is 1 or 33.
    if (soundType >= 0)
        QCOMPARE(placement->channels().at(0)->alarmStrategyId, qint64(7));

    queue(device, code, channel);
    const int kind = code == 191 ? KVAlarmMotion : code == 192 ? KVAlarmInput : KVAlarmVideoLoss;
    QCOMPARE(m_distributor->alarmSound(kind) != nullptr, sounds);
}

void tst_DevMsgDistributor::soundFlagsFollowChannelNumberNotPosition()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 8);
    KVGroupDevice* placement = TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    // Channel 5 was moved to the top of the list.
    TestTree::addChannel(placement, device, 5, 6005);
    // Position 0 now holds channel 5 and position 1 holds channel 0. Flags stored by position
    // would land on channel 0 and let the wrong alarm sound.
    TestTree::addChannel(placement, device, 0, 6000);
    {
        KVDatabase db;
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO TAlarmConfigStrategy(ID, Name) VALUES(8, 'motion')")));
        QVERIFY(query.exec(
            QStringLiteral("INSERT INTO TAlarmConfig(StrategyID, TriggerSound, AlarmType) VALUES(8, 1, 0)")));
        QVERIFY(query.exec(
            QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(6005, 8)")));
        QVERIFY(query.exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    }
    m_distributor->refreshDevice(device, true);
    QCOMPARE(device->alarmSoundFlag(5), int(KVAlarmSoundRules::MotionBit));
    QCOMPARE(device->alarmSoundFlag(0), 0);
    // The silent channel comes first: once channel 5 has started the motion sound, a check that
    // channel 0 has none could no longer be made.
    queue(device, 191, 0);
    QVERIFY(!m_distributor->alarmSound(KVAlarmMotion));
    queue(device, 191, 5);
    QVERIFY(m_distributor->alarmSound(KVAlarmMotion));
}

void tst_DevMsgDistributor::soundRulesAreReadAgainOnlyAfterAChange_data()
{
    QTest::addColumn<bool>("throughTheTree"); // the tree's save announces it, else the writer does

    QTest::newRow("writer announces") << false;
    QTest::newRow("tree saves the channel strategies") << true;
}

// Counts how often the rule tables are read: one load for fifty refreshes, still one after rows
// appear unannounced, and two after an announcement. Whoever writes these tables must therefore
// announce it, or the devices keep the old rules.
void tst_DevMsgDistributor::soundRulesAreReadAgainOnlyAfterAChange()
{
    QFETCH(bool, throughTheTree);

    KVDevice* device = makeDevice(QStringLiteral("dvr"), 8);
    KVGroupDevice* placement = TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    KVGroupChannel* channel = TestTree::addChannel(placement, device, 2, 6102);
    // A site starts with one refresh per device and more per login: the tables are read once.
    for (int i = 0; i < 50; ++i)
        m_distributor->refreshDevice(device, true);
    QCOMPARE(m_distributor->alarmSoundRulesLoads(), 1);
    QCOMPARE(channel->alarmStrategyId, qint64(-1));

    {
        KVDatabase db;
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO TAlarmConfigStrategy(ID, Name) VALUES(9, 'input')")));
        QVERIFY(query.exec(
            QStringLiteral("INSERT INTO TAlarmConfig(StrategyID, TriggerSound, AlarmType) VALUES(9, 1, 1)")));
        QVERIFY(query.exec(
            QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(6102, 9)")));
        QVERIFY(query.exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    }
    // Rows nobody announced are not read: the refresh keeps what it read before.
    m_distributor->refreshDevice(device, true);
    QCOMPARE(m_distributor->alarmSoundRulesLoads(), 1);
    QCOMPARE(device->alarmSoundFlag(2), 0);

    if (throughTheTree) {
        // The sink stores nothing; the rows above stand for what it would have written.
        m_tree->saveChannelAlarmStrategies();
    } else {
        // Static, so code that changes the tables can announce it without holding a distributor.
        DevMsgDistributor::alarmSoundRulesChanged();
    }
    // Refreshed twice on purpose: the announcement is used up by the first refresh, so the count
    // rises by one and not by two.
    m_distributor->refreshDevice(device, true);
    m_distributor->refreshDevice(device, true);
    QCOMPARE(m_distributor->alarmSoundRulesLoads(), 2);
    QCOMPARE(channel->alarmStrategyId, qint64(9));
    QCOMPARE(device->alarmSoundFlag(2), int(KVAlarmSoundRules::AlarmInputBit));
}

void tst_DevMsgDistributor::restartingASoundIsPerKind()
{
    setEdition("Obrant");
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    queue(device, 191, 0);
    // A QPointer turns null when its object is deleted. That makes it possible to tell a new sound
    // object from the old one played again, and to see that the old one is gone as soon as
    // queueAlarm() returns.
    QPointer<QSoundEffect> firstMotion = m_distributor->alarmSound(KVAlarmMotion);
    QVERIFY(firstMotion);
    QCOMPARE(firstMotion->source(),
        QUrl::fromLocalFile(Model_ServiceLocator::appSettings()->motionDetectionSound.stringValue()));
    queue(device, 191, 1);
    QPointer<QSoundEffect> secondMotion = m_distributor->alarmSound(KVAlarmMotion);
    QVERIFY(secondMotion);
    QVERIFY(!firstMotion); // the motion sound started again
    queue(device, 189, 2);
    QVERIFY(m_distributor->alarmSound(KVAlarmVideoLoss));
    QCOMPARE(m_distributor->alarmSound(KVAlarmMotion), secondMotion.data()); // plays alongside
}

// Starts one sound of each kind, so that switching off must end all three and not just the latest.
void tst_DevMsgDistributor::switchingOffStopsEverySound()
{
    setEdition("Obrant");
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, true);
    queue(device, 191, 0);
    queue(device, 192, 1);
    queue(device, 189, 2);
    QPointer<QSoundEffect> motion = m_distributor->alarmSound(KVAlarmMotion);
    QPointer<QSoundEffect> input = m_distributor->alarmSound(KVAlarmInput);
    QPointer<QSoundEffect> loss = m_distributor->alarmSound(KVAlarmVideoLoss);
    QVERIFY(motion && input && loss);
    m_distributor->setAlarmSoundEnabled(false);
    QVERIFY(!motion && !input && !loss);
    queue(device, 191, 0);
    QVERIFY(!m_distributor->alarmSound(KVAlarmMotion)); // off stays off
    flushAlarms();
    // Three alarms from before the switch and one from after it.
    QCOMPARE(m_sink->received.size(), 4); // the alarms themselves still pass on
}

// Walks one open channel through the checks by channel, placement, device and group. Each positive
// check has a quiet neighbour where there is one, such as channel 0 or the second group, so a
// check that always answered true would fail.
void tst_DevMsgDistributor::busyChecks()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVGroup* group = m_tree->addGroup(QStringLiteral("Site"));
    KVGroup* quiet = m_tree->addGroup(QStringLiteral("Quiet"));
    KVGroupDevice* placement = TestTree::place(group, device, false);
    KVGroupChannel* zero = TestTree::addChannel(placement, device, 0);
    KVGroupChannel* one = TestTree::addChannel(placement, device, 1);
    TestTree::place(quiet, makeDevice(QStringLiteral("other"), 1), false);

    // Available means the channel could be opened, not that it is open, so it must not count as
    // busy.
    zero->setPreviewState(KVGroupChannel::Available, false);
    one->setPreviewState(KVGroupChannel::Available, false);
    one->setPlaybackState(KVGroupChannel::Available, false);
    QVERIFY(!m_distributor->isChannelBusy(one));
    QVERIFY(!m_distributor->isDeviceBusy(device));

    // Shown only in a playback tile.
    one->setPreviewState(KVGroupChannel::Unavailable, false);
    one->setPlaybackState(KVGroupChannel::Open, false);
    QVERIFY(m_distributor->isChannelBusy(one));
    QVERIFY(!m_distributor->isChannelBusy(zero));
    QVERIFY(m_distributor->isGroupDeviceBusy(placement));
    QVERIFY(m_distributor->isGroupDeviceChannelBusy(placement, device->ID, 1));
    QVERIFY(!m_distributor->isGroupDeviceChannelBusy(placement, device->ID, 0));
    // The first ID names the device of the placement, the second the device behind the channel.
    // They are equal in an ordinary placement and differ in a virtual one.
    QVERIFY(m_distributor->isDeviceChannelBusy(device->ID, device->ID, 1));
    QVERIFY(m_distributor->isDeviceIdBusy(device->ID));
    QVERIFY(m_distributor->isDeviceBusy(device));
    QVERIFY(m_distributor->isGroupBusy(group));
    QVERIFY(!m_distributor->isGroupBusy(quiet));
    QCOMPARE(m_distributor->busyGroups(), QList<KVGroup*> { group });

    // Live while the device reconnects still counts.
    one->setPlaybackState(KVGroupChannel::Unavailable, false);
    one->setPreviewState(KVGroupChannel::OpenWhileOffline, false);
    QVERIFY(m_distributor->isDeviceBusy(device));
}

void tst_DevMsgDistributor::deviceShownOnlyInVirtualPlacementIsNotBusy()
{
    KVDevice* real = makeDevice(QStringLiteral("camera"), 4);
    KVDevice* virtualDevice = makeDevice(QStringLiteral("virtual"), 1);
    // Must be set before the channels are added, because addChannel() copies the virtual state of
    // the placement into each channel.
    virtualDevice->IsVirtualDevice = true;
    KVGroup* group = m_tree->addGroup(QStringLiteral("Site"));
    KVGroupDevice* virtualPlacement = TestTree::place(group, virtualDevice, false);
    QVERIFY(virtualPlacement->isVirtual());
    KVGroupChannel* member = TestTree::addChannel(virtualPlacement, real, 2);
    member->setPreviewState(KVGroupChannel::Open, false);

    // Busy follows the device of the placement. The open picture comes from the real device, but
    // it counts for the virtual device under which it is shown.
    QVERIFY(!m_distributor->isDeviceBusy(real));
    QVERIFY(m_distributor->isDeviceBusy(virtualDevice));
    QVERIFY(m_distributor->isDeviceChannelBusy(virtualDevice->ID, real->ID, 2));
    QVERIFY(!m_distributor->isDeviceChannelBusy(virtualDevice->ID, real->ID, 1));
    QVERIFY(m_distributor->isGroupBusy(group));
}

// One call has to stop the live tile, the channel on the playback page and the channel on the
// local page.
void tst_DevMsgDistributor::closeChannelViewsReachesEveryKindOfPage()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVGroupDevice* placement = TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, false);
    KVGroupChannel* channel = TestTree::addChannel(placement, device, 0);
    FakeTile tile;
    tile.shown = channel;
    m_pages->openTiles << &tile;
    FakePlaybackPage playback("playback");
    // A playback page by type but not by name. It stands first in the list, so the search must
    // pass over it and still reach the other two.
    FakePlaybackPage misnamed("logs");
    FakeLocalPage local;
    m_pages->list = { &misnamed, &playback, &local };

    m_distributor->closeChannelViews(channel);
    QCOMPARE(tile.stops, 1);
    QCOMPARE(playback.stoppedChannels, QList<KVGroupChannel*> { channel });
    QCOMPARE(local.closedChannels, QList<KVGroupChannel*> { channel });
    QVERIFY(misnamed.stoppedChannels.isEmpty());
}

void tst_DevMsgDistributor::closingUnshownChannelStopsNoTile()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVGroupDevice* placement = TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, false);
    KVGroupChannel* shown = TestTree::addChannel(placement, device, 0);
    KVGroupChannel* unshown = TestTree::addChannel(placement, device, 1);
    FakeTile tile;
    tile.shown = shown;
    m_pages->openTiles << &tile;
    // The tile lookup finds nothing for this channel, and that must not fall back to stopping some
    // other tile.
    m_distributor->closeChannelViews(unshown);
    QCOMPARE(tile.stops, 0);
    QCOMPARE(tile.shown, shown);
}

void tst_DevMsgDistributor::closeDeviceViewsLeavesVirtualPlacements()
{
    KVDevice* real = makeDevice(QStringLiteral("camera"), 4);
    KVDevice* virtualDevice = makeDevice(QStringLiteral("virtual"), 1);
    virtualDevice->IsVirtualDevice = true;
    KVGroup* group = m_tree->addGroup(QStringLiteral("Site"));
    KVGroupChannel* own = TestTree::addChannel(TestTree::place(group, real, false), real, 0);
    KVGroupChannel* member = TestTree::addChannel(TestTree::place(group, virtualDevice, false), real, 1);
    FakeTile ownTile;
    ownTile.shown = own;
    FakeTile memberTile;
    memberTile.shown = member;
    m_pages->openTiles = { &ownTile, &memberTile };

    // Closes through the device's own placements. The member channel shows the same real device
    // but belongs to the virtual placement, so its tile plays on.
    m_distributor->closeDeviceViews(real);
    QCOMPARE(ownTile.stops, 1);
    QCOMPARE(memberTile.stops, 0);

    // Stopping cleared the pointer, so the tile is set to show the channel again. Closing the
    // whole group then takes both tiles: the own one goes from 1 to 2 stops, the member from 0 to
    // 1.
    ownTile.shown = own;
    m_distributor->closeGroupViews(group);
    QCOMPARE(ownTile.stops, 2);
    QCOMPARE(memberTile.stops, 1);
}

void tst_DevMsgDistributor::closeVirtualChannelViewsPicksTheMember()
{
    KVDevice* real = makeDevice(QStringLiteral("camera"), 4);
    KVDevice* virtualDevice = makeDevice(QStringLiteral("virtual"), 2);
    virtualDevice->IsVirtualDevice = true;
    KVGroup* group = m_tree->addGroup(QStringLiteral("Site"));
    KVGroupDevice* placement = TestTree::place(group, virtualDevice, false);
    KVGroupChannel* kept = TestTree::addChannel(placement, real, 0);
    kept->VirtualChID = 41;
    KVGroupChannel* leaving = TestTree::addChannel(placement, real, 1);
    leaving->VirtualChID = 42;
    FakeTile keptTile;
    keptTile.shown = kept;
    FakeTile leavingTile;
    leavingTile.shown = leaving;
    m_pages->openTiles = { &keptTile, &leavingTile };

    // A -1 in either place selects nothing. It must not act as a wildcard, or one call would close
    // channels that stay in the virtual device.
    m_distributor->closeVirtualChannelViews(-1, 42);
    m_distributor->closeVirtualChannelViews(virtualDevice->ID, -1);
    QCOMPARE(leavingTile.stops, 0);
    m_distributor->closeVirtualChannelViews(virtualDevice->ID, 42);
    QCOMPARE(leavingTile.stops, 1);
    QCOMPARE(keptTile.stops, 0);

    // Through the device: a logged-out virtual device shows nothing, so nothing is closed.
    keptTile.shown = kept;
    virtualDevice->loginState = DEV_LOGOUT;
    // Goes through the device, which asks for its views to be closed only while it is logged in.
    // The same call after the login below does stop the tile.
    virtualDevice->closeVirtualChannelViews(41);
    QCOMPARE(keptTile.stops, 0);
    virtualDevice->loginState = DEV_LOGIN;
    virtualDevice->closeVirtualChannelViews(41);
    QCOMPARE(keptTile.stops, 1);
}

// Feeds one status record to three tiles and reads the letters each ends up with. The third tile
// shows channel 2 of another device, so it has to be told apart by device, as its channel number
// matches one in the record.
void tst_DevMsgDistributor::statusLetters()
{
    setEdition("Fostrel");
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVDevice* other = makeDevice(QStringLiteral("nvr"), 4);
    KVGroup* group = m_tree->addGroup(QStringLiteral("Site"));
    KVGroupDevice* placement = TestTree::place(group, device, false);
    FakeTile zero, two, foreign;
    zero.shown = TestTree::addChannel(placement, device, 0);
    two.shown = TestTree::addChannel(placement, device, 2);
    foreign.shown = TestTree::addChannel(TestTree::place(group, other, false), other, 2);
    FakeLivePage page("mainview");
    page.tiles = { &zero, &two, &foreign };
    m_pages->list = { &page };

    KVDeviceStatusRecord record;
    std::memset(&record, 0, sizeof record);
    // The arrays are indexed by channel number, so entry 2 is for the tile named two, which is
    // second on the page.
    record.channelCodes[2] = 5; // M and I
    record.channelLetters[2] = 9; // beyond the table: P, A and O stay cleared
    record.channelLetters[0] = 6; // A and O
    // One bit per channel: 1u << 0 marks channel 0 for motion, and 1u << 2 below marks channel 2
    // for input.
    record.motionMask = 1u << 0;
    record.inputMask = 1u << 2;
    // This byte concerns channel 0 alone: letter 213 appears there because the byte is not 1, and
    // the tile of channel 2 stays without it.
    record.channel0Health = 0;
    m_distributor->showStatusLetters(
        QByteArray(reinterpret_cast<const char*>(&record), sizeof record), device);

    QVERIFY(foreign.letters.isEmpty());
    // Every tile of the device is cleared first, all seven letters.
    QCOMPARE(two.letters.size() >= 7, true);
    QCOMPARE(two.letters.at(0).code, 191);
    QVERIFY(two.letterShown(191));
    QVERIFY(two.letterShown(192));
    QVERIFY(!two.letterShown(194));
    QVERIFY(!two.letterShown(195));
    QVERIFY(!two.letterShown(204));
    QVERIFY(!two.letterShown(212));
    QVERIFY(!two.letterShown(213));

    QVERIFY(zero.letterShown(191)); // motion mask, colour 0
    QCOMPARE(zero.letters.last().code, 213);
    QVERIFY(zero.letterShown(213)); // health byte not 1
    QVERIFY(zero.letterShown(195));
    QVERIFY(zero.letterShown(204));
    QVERIFY(!zero.letterShown(194));
    QVERIFY(!zero.letterShown(192));

    // A record too short for its layout changes nothing.
    const int before = zero.letters.size();
    m_distributor->showStatusLetters(QByteArray(100, '\0'), device);
    QCOMPARE(zero.letters.size(), before);
}

// The same kind of record under another edition. Code 5 yields only the motion letter here, and
// neither the input mask nor the letter entry adds anything.
void tst_DevMsgDistributor::statusLettersOfOtherEditions()
{
    setEdition("Obrant");
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVGroupDevice* placement = TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, false);
    FakeTile tile;
    tile.shown = TestTree::addChannel(placement, device, 1);
    FakeLivePage page("mainview");
    page.tiles = { &tile };
    m_pages->list = { &page };

    KVDeviceStatusRecord record;
    std::memset(&record, 0, sizeof record);
    record.channelCodes[1] = 5;
    record.channelLetters[1] = 7;
    // Every bit is set, so if this edition read the mask at all, the input letter would appear on
    // channel 1.
    record.inputMask = 0xFFFFFFFF;
    m_distributor->showStatusLetters(
        QByteArray(reinterpret_cast<const char*>(&record), sizeof record), device);
    QVERIFY(tile.letterShown(191));
    QVERIFY(!tile.letterShown(192));
    QVERIFY(!tile.letterShown(194));
    QCOMPARE(tile.letters.size(), 8); // seven cleared, one shown
}

// Stream type 0 is the main stream and 1 the sub stream; only the tile on the main stream may
// stop. The live page is then told to tidy up in a fixed order, and playback stops as well.
void tst_DevMsgDistributor::mainStreamNoticeStopsMainStreamTiles()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVGroupDevice* placement = TestTree::place(m_tree->addGroup(QStringLiteral("Site")), device, false);
    KVGroupChannel* main = TestTree::addChannel(placement, device, 0);
    main->StreamType = 0;
    KVGroupChannel* sub = TestTree::addChannel(placement, device, 1);
    sub->StreamType = 1;
    FakeTile mainTile, subTile;
    mainTile.shown = main;
    subTile.shown = sub;
    FakeLivePage page("mainview");
    page.tiles = { &mainTile, &subTile };
    FakePlaybackPage playback("playback");
    m_pages->list = { &page, &playback };

    m_distributor->stopMainStreamViews(device);
    QCOMPARE(mainTile.stops, 1);
    QCOMPARE(subTile.stops, 0);
    QCOMPARE(page.calls, (QStringList { "hideControlBar", "updatePageInfo", "syncGroupTree" }));
    QCOMPARE(playback.calls, QStringList { "stopPlayback" });
}

void tst_DevMsgDistributor::remotePlaybackNoticeStopsDownloadsThenPlayback()
{
    FakePlaybackPage first("playback");
    FakePlaybackPage second("playback");
    FakeLivePage live("mainview");
    // The live page stands between the two playback pages, so the walk must skip it and go on to
    // the last one.
    m_pages->list = { &first, &live, &second };
    m_distributor->stopRemotePlayback();
    QCOMPARE(first.calls, (QStringList { "stopBusyDownloads", "stopPlayback" }));
    QCOMPARE(second.calls, (QStringList { "stopBusyDownloads", "stopPlayback" }));
    QVERIFY(live.calls.isEmpty());
}

// Removing a device from an upgrade list that was never opened must not open one. The provider
// below builds the list only when asked to create it, so the pointer shows whether the distributor
// did ask.
void tst_DevMsgDistributor::upgradeListIsNotCreatedToRemoveADevice()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    std::unique_ptr<FakeUpgradeList> list;
    KVUpgradeList::setProvider([&list](bool create) -> KVUpgradeList* {
        if (!list && create)
            list = std::make_unique<FakeUpgradeList>();
        return list.get();
    });
    // No list exists yet, so the provider returns null and the update has to do nothing.
    m_distributor->updateUpgrade(device, 0, 0, true);
    QVERIFY(!list);
    m_distributor->addAndStartUpgrade(device);
    QVERIFY(list);
    m_distributor->updateUpgrade(device, 1, 40, false);
    m_distributor->updateUpgrade(device, 0, 0, true);
    QCOMPARE(list->calls, (QStringList { "add dvr", "start", "progress dvr 1 40 0", "progress dvr 0 0 1" }));
}

void tst_DevMsgDistributor::openSoundClosesOthersUnlessMultiSound()
{
    FakeLivePage page("mainview");
    m_pages->list = { &page };
    QSignalSpy closeRequests(m_distributor.get(), &DevMsgDistributor::closeSoundRequest);

    // A tile that already plays its sound has connected itself.
    bool firstTileSounding = true;
    // The lambda holds a reference to a local variable. The connection lasts until cleanup()
    // destroys the distributor, so nothing may emit this signal between the end of this function
    // and that point.
    connect(m_distributor.get(), &DevMsgDistributor::closeSoundRequest, this,
        [&firstTileSounding] { firstTileSounding = false; });

    Model_ServiceLocator::appSettings()->enableMultiSound.setBoolValue(true);
    m_distributor->openSound(nullptr, 7, 0);
    QCOMPARE(closeRequests.size(), 0);
    QVERIFY(firstTileSounding);

    Model_ServiceLocator::appSettings()->enableMultiSound.setBoolValue(false);
    // Here the others must fall silent before the new sound opens, so the request goes out once
    // and reaches both the spy and the connected tile.
    m_distributor->openSound(nullptr, 8, 1);
    QCOMPARE(closeRequests.size(), 1);
    QVERIFY(!firstTileSounding);
    // One entry after two calls: with several sounds allowed, the first call left the button
    // alone.
    QCOMPARE(page.calls, QStringList { "updateSoundButton" });
}

void tst_DevMsgDistributor::screenTourOneSecond()
{
    QSignalSpy ticks(m_distributor.get(), &DevMsgDistributor::screenSwitchRemainTick);
    QSignalSpy switches(m_distributor.get(), &DevMsgDistributor::multiScreenSwitchRequest);
    QSignalSpy syncs(m_distributor.get(), &DevMsgDistributor::syncAllScreenSwitchRequest);
    // Milliseconds are cut down to whole seconds, so 1500 gives an interval of 1.
    m_distributor->startScreenSwitch(1500);
    QCOMPARE(m_distributor->screenSwitchInterval(), 1);
    QVERIFY(m_distributor->isScreenSwitchRunning());
    QCOMPARE(syncs.size(), 1);
    QVERIFY(ticks.wait(3000)); // the timer drives it
    QCOMPARE(ticks.last().at(0).toInt(), 0);
    QCOMPARE(switches.size(), 1);
    // Takes one countdown step directly, without waiting for the timer. With an interval of 1 each
    // step reaches 0 and therefore switches.
    m_distributor->processScreenSwitch();
    QCOMPARE(ticks.last().at(0).toInt(), 0);
    QCOMPARE(switches.size(), 2);
}

void tst_DevMsgDistributor::screenTourBelowOneSecondStartsNothing()
{
    QSignalSpy syncs(m_distributor.get(), &DevMsgDistributor::syncAllScreenSwitchRequest);
    // 999 ms comes to 0 whole seconds, and an interval of 0 must not start a tour.
    m_distributor->startScreenSwitch(999);
    QVERIFY(!m_distributor->isScreenSwitchRunning());
    QCOMPARE(syncs.size(), 0);

    // A running tour keeps running.
    m_distributor->startScreenSwitch(2000);
    // Also 0 seconds, so the call is ignored: it neither stops the tour nor changes the interval
    // of 2. Ending a tour takes stopScreenSwitch().
    m_distributor->startScreenSwitch(0);
    QVERIFY(m_distributor->isScreenSwitchRunning());
    QCOMPARE(m_distributor->screenSwitchInterval(), 2);
}

void tst_DevMsgDistributor::screenTourCountsDownAndSwitches()
{
    QSignalSpy ticks(m_distributor.get(), &DevMsgDistributor::screenSwitchRemainTick);
    QSignalSpy switches(m_distributor.get(), &DevMsgDistributor::multiScreenSwitchRequest);
    m_distributor->startScreenSwitch(3000);
    QList<int> seen;
    QList<int> switchesAfter;
    // The steps are taken by hand and the event loop does not run in between, so the timer adds
    // none of its own. An interval of 3 counts 2, 1, 0, switches at 0 and begins again at 2.
    for (int i = 0; i < 4; ++i) {
        m_distributor->processScreenSwitch();
        seen << ticks.last().at(0).toInt();
        switchesAfter << int(switches.size());
    }
    QCOMPARE(seen, (QList<int> { 2, 1, 0, 2 }));
    QCOMPARE(switchesAfter, (QList<int> { 0, 0, 1, 1 }));

    // Restarting resets the countdown.
    m_distributor->startScreenSwitch(3000);
    // The loop ended at 2, so without the reset this step would give 1.
    m_distributor->processScreenSwitch();
    QCOMPARE(ticks.last().at(0).toInt(), 2);
}

void tst_DevMsgDistributor::stoppingTheTourClearsTheCountdown()
{
    QSignalSpy ticks(m_distributor.get(), &DevMsgDistributor::screenSwitchRemainTick);
    m_distributor->stopScreenSwitch(); // also when none runs
    QCOMPARE(ticks.size(), 1);
    // -1 means that no tour runs. 0 would not do, since it is the last value of a real countdown.
    QCOMPARE(ticks.last().at(0).toInt(), -1);
    m_distributor->startScreenSwitch(5000);
    m_distributor->stopScreenSwitch();
    QVERIFY(!m_distributor->isScreenSwitchRunning());
    QCOMPARE(ticks.last().at(0).toInt(), -1);
}

// Follows one real device that appears in its own placement and as a member of a virtual one. Each
// change of state must reach both channels, and the virtual device's status follows that of the
// device behind its member.
void tst_DevMsgDistributor::stateChangesReachEveryPlacement()
{
    KVDevice* device = makeDevice(QStringLiteral("dvr"), 4);
    KVDevice* virtualDevice = makeDevice(QStringLiteral("virtual"), 1);
    virtualDevice->IsVirtualDevice = true;
    KVGroup* group = m_tree->addGroup(QStringLiteral("Site"));
    KVGroupChannel* own = TestTree::addChannel(TestTree::place(group, device, true), device, 0);
    KVGroupChannel* member = TestTree::addChannel(TestTree::place(group, virtualDevice, false), device, 1);

    device->loginState = DEV_LOGIN;
    // Queued only to be seen again below: it arrives without flushAlarms(), carried out by the
    // state refresh.
    queue(device, 191, 0);
    m_distributor->refreshChannelStates(device);
    QCOMPARE(own->previewState(), int(KVGroupChannel::Available));
    QCOMPARE(member->previewState(), int(KVGroupChannel::Available));
    QCOMPARE(virtualDevice->status(), DEV_LOGIN);
    QCOMPARE(m_sink->received.size(), 1); // a state refresh flushes at once

    // An open channel keeps its picture slot when the device drops out, so it turns to
    // OpenWhileOffline and not to Unavailable.
    own->setPreviewState(KVGroupChannel::Open, false);
    device->loginState = DEV_OFFLINE;
    m_distributor->refreshChannelStates(device);
    QCOMPARE(own->previewState(), int(KVGroupChannel::OpenWhileOffline));
    QCOMPARE(virtualDevice->status(), DEV_LOGOUT);

    device->loginState = DEV_LOGIN;
    // Bit n stands for channel n: 0x2 is binary 10, so channel 1 is online and channel 0 is not.
    m_distributor->applyChannelMask(device, 0x2);
    QCOMPARE(own->previewState(), int(KVGroupChannel::Unavailable)); // channel 0 not online
    // For a single channel, state 2 makes it available, and state 0 in the next call makes it
    // unavailable.
    m_distributor->applyChannelState(device, 0, 2);
    QCOMPARE(own->previewState(), int(KVGroupChannel::Available));
    m_distributor->applyChannelState(device, 1, 0);
    QCOMPARE(member->previewState(), int(KVGroupChannel::Unavailable));

    // This code marks one kind of shape as changed, on both placements, and must leave the flag
    // for the other kind alone.
    m_distributor->markAnalytics(device, 566);
    QVERIFY(own->peaShapesChanged);
    QVERIFY(member->peaShapesChanged);
    QVERIFY(!own->oscShapesChanged);
}

// Supplies main() with an application object and runs the class above. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_DevMsgDistributor)
#include "tst_devmsgdistributor.moc"
