/*
 * Drives a DevMsgDistributor with two simulated recorders and checks what arrives in the group
 * tree, in an alarm sink and in the fixture's log of library calls. The client is started once for
 * the whole run, while sink, distributor and tree are built anew for each test. Status and alarms
 * travel through the event loop, so the tests wait for them with the QTRY macros instead of
 * reading them right after a call. Teardown closes the connections first and ends by requiring
 * that none is left open.
 */
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devicefleetfixture.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <memory>

// The distributor between simulated recorders and the group tree: alarms raised by recorders
// reach the alarm model's entry point for subscribed placements only, and connection changes
// reach the channels of the tree.

using namespace KVAdapterControl;

namespace {

// The ids are the keys that raiseAlarm() and setRecorderOnline() take. Address, port and account
// must agree with what connectDevice() sets, and the four channels with its ChannelNum.
const QByteArray kFleet = R"({"recorders": [
  {"id": "hall", "profile": "older", "channels": 4, "address": "10.2.0.4", "port": 9000,
   "accounts": [{"user": "admin", "password": "Hall-pass1", "rights": "all"}]},
  {"id": "yard", "profile": "older", "channels": 4, "address": "10.2.0.5", "port": 9000,
   "accounts": [{"user": "admin", "password": "Yard-pass1", "rights": "all"}]}
]})";

// Holds plain values copied from the alarm record, so the checks at the end of a test don't depend
// on how long the record lives.
struct ReceivedAlarm
{
    KVGroupDevice* groupDevice;
    int channel;
    int state;
    int kind;
};

// Puts itself in as the alarm service while it lives and takes itself out on destruction. Use one
// at a time: destroying either of two would leave no service installed.
class AlarmSink : public KVGroupTreeAlarmService
{
public:
    AlarmSink() { install(this); }
    ~AlarmSink() override { install(nullptr); }

    // Appends in call order, which the test of the flush order relies on.
    void addAlarm(KVGroupDevice* groupDevice, KVAlarmRecord* record, int kind) override
    {
        received.append({ groupDevice, record->channel, record->state, kind });
    }
    void stopChannelAlarmActions(KVGroupChannel*) override { }
    bool deleteAllChannelStrategies() override { return true; }
    bool insertChannelStrategy(qint64, qint64) override { return true; }

    QList<ReceivedAlarm> received;
};

// Fills the group list directly, so a tree can be built without any rows in the database.
class TestTree : public KVGroupsModel
{
public:
    // Gives every device a group of its own. Whether alarms of the device are passed on depends on
    // the subscribed flag set here.
    KVGroupDevice* place(KVDevice* device, bool subscribed)
    {
        beginResetModel();
        auto* group = new KVGroup(device->Name, ushort(groupList.size()), this);
        groupList << group;
        auto* groupDevice = new KVGroupDevice(device, 0, group);
        groupDevice->setAlarmSubscribed(subscribed);
        group->groupDevices() << groupDevice;
        // Names count from 1 and numbers from 0: a device with four channels gets CH1 to CH4 with
        // the numbers 0 to 3.
        for (unsigned n = 0; n < device->ChannelNum; ++n) {
            auto* channel = new KVGroupChannel(
                QStringLiteral("CH%1").arg(n + 1), ushort(n), -1, ushort(n), groupDevice);
            // The constructor is given the placement, not the recorder, so the channel's link to
            // its recorder is set by hand.
            channel->device = device;
            groupDevice->channels() << channel;
        }
        endResetModel();
        return groupDevice;
    }
};

} // namespace

class tst_DevMsgDistributorFleet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void raisedAlarmsReachSubscribedPlacementsOnly();
    void connectionChangesReachTheTree();
    void tileSoundGoesThroughTheLibrary();

private:
    KVDevice* connectDevice(const char* id, const char* address, const char* password);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<AlarmSink> m_sink;
    std::unique_ptr<DevMsgDistributor> m_distributor;
    std::unique_ptr<TestTree> m_tree;
    // Owned by the test and deleted in cleanup(). Placements and channels keep pointers to these
    // devices.
    QList<KVDevice*> m_devices;
};

void tst_DevMsgDistributorFleet::initTestCase()
{
    QString error;
    QVERIFY2(KvTest::startFleetClient(&m_locator, &error), qPrintable(error));
}

void tst_DevMsgDistributorFleet::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_DevMsgDistributorFleet::init()
{
    // Settings stored by an earlier test must not influence this one, so they go before anything
    // is built.
    forgetStoredSettings();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
    m_sink = std::make_unique<AlarmSink>();
    m_distributor = std::make_unique<DevMsgDistributor>();
    m_tree = std::make_unique<TestTree>();
}

// The order matters. Connections close while tree and distributor still exist; the tree goes
// before the devices its placements point to; the sink goes last, so that the distributor has an
// alarm service for as long as it lives.
void tst_DevMsgDistributorFleet::cleanup()
{
    for (KVDevice* device : std::as_const(m_devices))
        device->closeConnection(true);
    m_tree.reset();
    qDeleteAll(m_devices);
    m_devices.clear();
    m_distributor.reset();
    m_sink.reset();
    QCOMPARE(openConnectionCount(), 0);
}

// Only prepares the device and opens nothing. The caller runs openConnection() itself, after
// placing the device where the tree matters.
KVDevice* tst_DevMsgDistributorFleet::connectDevice(const char* id, const char* address, const char* password)
{
    auto* device = new KVDevice;
    // Ids follow from the list size: the first device of a test gets 1, the second 2.
    device->ID = m_devices.size() + 1;
    device->Name = QString::fromLatin1(id);
    device->Address = QString::fromLatin1(address);
    device->Port = 9000;
    device->User = QStringLiteral("admin");
    device->Password = QString::fromLatin1(password);
    device->ChannelNum = 4;
    m_devices << device;
    return device;
}

void tst_DevMsgDistributorFleet::raisedAlarmsReachSubscribedPlacementsOnly()
{
    KVDevice* hall = connectDevice("hall", "10.2.0.4", "Hall-pass1");
    KVDevice* yard = connectDevice("yard", "10.2.0.5", "Yard-pass1");
    KVGroupDevice* hallPlacement = m_tree->place(hall, true);
    // This recorder connects and raises an alarm like the other one, so the missing subscription
    // is the only reason for its alarm to stay out of the sink.
    m_tree->place(yard, false);
    hall->openConnection();
    yard->openConnection();
    QTRY_COMPARE(hall->status(), DEV_LOGIN);
    QTRY_COMPARE(yard->status(), DEV_LOGIN);

    // The flushes are made here, so that it is known which alarms share one.
    for (QTimer* timer : m_distributor->findChildren<QTimer*>())
        timer->stop();
    QCOMPARE(raiseAlarm(QStringLiteral("yard"), KVMsgMotion, 1, true), 1);
    QCOMPARE(raiseAlarm(QStringLiteral("hall"), KVMsgMotion, 2, true), 1);
    QCOMPARE(raiseAlarm(QStringLiteral("hall"), KVMsgVideoLoss, 3, false), 1);
    QCoreApplication::sendPostedEvents(); // the library's events reach the devices
    // Each flush is handed over whole before the next alarm: on a busy machine a hand-over takes
    // more than one turn of the event loop.
    m_distributor->processAlarmCache();
    // An empty cache marks the end of the first flush. Raising the next alarm earlier could put it
    // into the same flush and change the expected order.
    QTRY_COMPARE_WITH_TIMEOUT(m_distributor->cachedAlarmCount(), 0, 30000);
    QCOMPARE(raiseAlarm(QStringLiteral("hall"), KVMsgAlarmInput, 0, true), 1);
    QCoreApplication::sendPostedEvents();
    m_distributor->processAlarmCache();
    QTRY_COMPARE_WITH_TIMEOUT(m_distributor->cachedAlarmCount(), 0, 30000);
    // This loop would also pass on an empty list; the comparison of the kinds below is what
    // demands three alarms.
    for (const ReceivedAlarm& alarm : std::as_const(m_sink->received))
        QCOMPARE(alarm.groupDevice, hallPlacement);
    // Within one flush the newest comes first; across flushes in arrival order.
    QList<int> kinds;
    for (const ReceivedAlarm& alarm : std::as_const(m_sink->received))
        kinds << alarm.kind;
    // Motion on channel 2 came before video loss on channel 3, so the first flush yields video
    // loss, then motion. The input alarm follows from the second flush.
    QCOMPARE(kinds, (QList<int> { KVAlarmVideoLoss, KVAlarmMotion, KVAlarmInput }));
}

void tst_DevMsgDistributorFleet::connectionChangesReachTheTree()
{
    KVDevice* hall = connectDevice("hall", "10.2.0.4", "Hall-pass1");
    // Placed without an alarm subscription: connection changes must reach the channels all the
    // same.
    KVGroupDevice* placement = m_tree->place(hall, false);
    KVGroupChannel* channel = placement->channels().at(1);
    QCOMPARE(channel->previewState(), int(KVGroupChannel::Unavailable));
    hall->openConnection();
    QTRY_COMPARE(channel->previewState(), int(KVGroupChannel::Available));
    channel->setPreviewState(KVGroupChannel::Open, false); // a live tile opened it
    QVERIFY(m_distributor->isDeviceBusy(hall));

    // Going offline turns Open into OpenWhileOffline, not Unavailable. The tile's use of the
    // channel is remembered, so the device still counts as busy and the channel returns to Open,
    // not just Available, once the recorder is back.
    QVERIFY(setRecorderOnline(QStringLiteral("hall"), false));
    QTRY_COMPARE(channel->previewState(), int(KVGroupChannel::OpenWhileOffline));
    QVERIFY(m_distributor->isDeviceBusy(hall));
    QVERIFY(setRecorderOnline(QStringLiteral("hall"), true));
    QTRY_COMPARE(channel->previewState(), int(KVGroupChannel::Open));
}

void tst_DevMsgDistributorFleet::tileSoundGoesThroughTheLibrary()
{
    KVDevice* hall = connectDevice("hall", "10.2.0.4", "Hall-pass1");
    hall->openConnection();
    QTRY_COMPARE(hall->status(), DEV_LOGIN);
    PreviewRequest request {};
    request.option12 = 1;
    request.streamKind = 3;
    KVAdapterHandle preview = QKVAdapterStartPreview(hall->handle(), &request, nullptr);
    QVERIFY(preview);
    // Set up once the preview is known to exist. A failing check returns from the function early,
    // and the guard stops the stream then too, before cleanup() closes the connection.
    const auto stop = qScopeGuard([&]() { QKVAdapterStopPreview(hall->handle(), preview); });
    const int port = kvAdapterHandleId(preview);
    // Drops the calls recorded while connecting and starting the preview, so the count below
    // covers openSound() alone.
    clearCalls();
    m_distributor->openSound(hall->handle(), port, 1);
    const QList<Call> calls = callsOf(QStringLiteral("QKVAdapterPlayOpenSound"));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).handle, hall->handle());
    // The port and the 1 are handed on as given; the distributor itself adds the final 0.
    QCOMPARE(calls.at(0).arguments, (QList<qint64> { port, 1, 0 }));
    // Here 0 reports success and 1 a refusal. Closing succeeds because openSound() has opened the
    // sound on this port.
    QCOMPARE(QKVAdapterPlayCloseSound(hall->handle(), port, 1, 0), 0);
    QCOMPARE(QKVAdapterPlayCloseSound(hall->handle(), port + 1, 1, 0), 1); // nothing runs there
    QCOMPARE(QKVAdapterPlayOpenSound(hall->handle(), 0, 0, 0), 1); // no stream has port 0
}

// The test class is declared in a .cpp file, so its moc output has to be included below it;
// otherwise the meta-object code is missing at link time.
QTEST_MAIN(tst_DevMsgDistributorFleet)
#include "tst_devmsgdistributor_fleet.moc"
