/*
 * Stores devices and one group in the database, builds a KVGroupsModel from the rows, then
 * switches recorders and cameras of a simulated fleet and compares the icons the model returns.
 * TreeRouter links the two sides: registered as device router and device lookup, it hands a
 * device's state changes to the placements that show the device. The order matters: fleet and
 * router first, then the devices, then placeAll() with the model, and openConnection() last. State
 * changes arrive through the event loop, so the tests wait for them with the QTRY macros.
 */
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicerouter.h"
#include "devices/kvdevicetable.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreedevicelookup.h"
#include "devicefleetfixture.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QIcon>
#include <QSqlQuery>
#include <QTest>

#include <memory>

// The group tree over simulated recorders: device objects connect through the device library
// stand-in, and the tree's icons follow them going down and coming back.

using namespace KVAdapterControl;

namespace {

// addDevice() is called with the same addresses and passwords, so change both together. The ids
// are the names that setRecorderOnline() and setChannelState() take.
const QByteArray kFleet = R"({"recorders": [
  {"id": "nvr", "profile": "nvr", "channels": 8, "address": "10.1.0.3", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "older", "profile": "older", "channels": 4, "address": "10.1.0.4", "port": 9000,
   "accounts": [{"user": "admin", "password": "Old-pass1", "rights": "all"}]}
]})";

// The distributor's share of device messages that concerns the tree: every placement of the
// device moves its channel states and redraws.
class TreeRouter : public KVDeviceRouter, public KVGroupTreeDeviceLookup
{
public:
    TreeRouter()
    {
        // Both registrations are process-wide and the destructor sets them back to null, so only
        // one TreeRouter should exist at a time.
        KVDeviceRouter::setInstance(this);
        KVGroupTreeDeviceLookup::install(this);
    }
    ~TreeRouter() override
    {
        KVDeviceRouter::setInstance(nullptr);
        KVGroupTreeDeviceLookup::install(nullptr);
    }

    // Not owned. Null until placeAll() has built the tree and again from the start of cleanup();
    // device messages in between find no placements and do nothing.
    KVGroupsModel* model = nullptr;
    // cleanup() deletes these devices; the router only holds the pointers.
    QList<KVDevice*> devices;

    // Returns null for an ID that no listed device has.
    KVDevice* deviceById(qint64 id) const override
    {
        for (KVDevice* device : devices) {
            if (device->ID == id)
                return device;
        }
        return nullptr;
    }

    // Goes through the whole tree instead of stopping at the first hit, because a device may be
    // placed in several groups.
    QList<KVGroupDevice*> placementsOf(KVDevice* device) const
    {
        QList<KVGroupDevice*> placements;
        if (!model)
            return placements;
        for (KVGroup* group : model->groups()) {
            for (KVGroupDevice* placement : group->groupDevices()) {
                // A normal placement matches by its own device, a virtual one by usesDevice(), so
                // both kinds follow the change.
                if (placement->device() == device
                    || (placement->isVirtual() && placement->usesDevice(device)))
                    placements << placement;
            }
        }
        return placements;
    }

    void refreshChannelStates(KVDevice* device) override
    {
        for (KVGroupDevice* placement : placementsOf(device)) {
            if (placement->isVirtual())
                placement->updateVirtualChannelStates(device);
            else
                placement->updateChannelStates();
        }
    }
    // A virtual placement is not given the mask; it is updated from the device object, as in
    // refreshChannelStates().
    void applyChannelMask(KVDevice* device, int mask) override
    {
        for (KVGroupDevice* placement : placementsOf(device)) {
            if (placement->isVirtual())
                placement->updateVirtualChannelStates(device);
            else
                placement->updateChannelStatesFromMask(mask);
        }
    }
    // A virtual placement also needs the device, since the channel number alone does not tell
    // whose channel it is.
    void applyChannelState(KVDevice* device, int channel, int state) override
    {
        for (KVGroupDevice* placement : placementsOf(device)) {
            if (placement->isVirtual())
                placement->updateVirtualChannelState(device, channel, state);
            else
                placement->updateChannelState(channel, state);
        }
    }

    // The tests do not look at what these messages cause, so they are dropped.
    void refreshDevice(KVDevice*, bool) override { }
    void closeDeviceViews(KVDevice*) override { }
    void queueAlarm(KVDevice*, int, const QByteArray&) override { }
    void markAnalytics(KVDevice*, short) override { }
    void showStatusLetters(const QByteArray&, KVDevice*) override { }
    void addUpgradeDevice(KVDevice*) override { }
    void addAndStartUpgrade(KVDevice*) override { }
    void updateUpgrade(KVDevice*, int, int, bool) override { }
    void stopMainStreamViews(KVDevice*) override { }
    void stopRemotePlayback() override { }
    void virtualChannelRemoved(KVDevice*, KVVirtualChannel*) override { }
    void renameDeviceItems(KVDevice*, const QString&) override { }
};

// QIcon has no equality operator, so icons are compared as images. Fixed size and pixel format
// make two renderings of the same icon equal.
QImage look(const QVariant& icon)
{
    return icon.value<QIcon>().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The expected icon takes the same way through look(), so scaling affects both sides alike.
QImage themed(const char* name)
{
    return look(QIcon(Model_ServiceLocator::iconPath(QLatin1String(name))));
}

} // namespace

class tst_KVGroupTreeFleet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void iconsFollowRecorderDownAndBack();
    void channelsOfNvrFollowItsCameras();

private:
    KVDevice* addDevice(const char* id, const char* address, const char* password, unsigned channels);
    void placeAll();

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<TreeRouter> m_router;
    std::unique_ptr<KVGroupsModel> m_model;
};

void tst_KVGroupTreeFleet::initTestCase()
{
    QString error;
    QVERIFY2(KvTest::startFleetClient(&m_locator, &error), qPrintable(error));
}

void tst_KVGroupTreeFleet::cleanupTestCase()
{
    // Released once after the last test, when cleanup() has already closed the devices'
    // connections.
    QKVAdapterRelease();
}

void tst_KVGroupTreeFleet::init()
{
    forgetStoredSettings();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
    m_router = std::make_unique<TreeRouter>();
}

void tst_KVGroupTreeFleet::cleanup()
{
    // Cleared before the tree is deleted: closing the connections below may still send states
    // through the router, which would walk a deleted model.
    m_router->model = nullptr;
    m_model.reset();
    {
        KVDatabase db;
        QSqlQuery query(db);
        // placeAll() inserts its group with the fixed ID 1, so the row has to go before the next
        // test.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM TGroup")));
    }
    for (KVDevice* device : std::as_const(m_router->devices)) {
        device->closeConnection(true);
        KVDeviceTable().deleteDevice(device);
        delete device;
    }
    m_router.reset();
    // Catches a connection that outlives its device and would reach into the next test.
    QCOMPARE(openConnectionCount(), 0);
}

KVDevice* tst_KVGroupTreeFleet::addDevice(
    const char* id, const char* address, const char* password, unsigned channels)
{
    auto* device = new KVDevice;
    device->Name = QString::fromLatin1(id);
    device->Address = QString::fromLatin1(address);
    device->Port = 9000;
    device->User = QStringLiteral("admin");
    device->Password = QString::fromLatin1(password);
    device->ChannelNum = channels;
    // Listed before it is saved, so that cleanup() deletes the device even if saving fails.
    m_router->devices << device;
    // On failure QCOMPARE executes a plain return, which does not compile in a function that
    // returns a pointer; hence the lambda. A failure is recorded, but the device is still
    // returned.
    [&] { QCOMPARE(KVDeviceTable().addDevice(device), 0); }();
    return device;
}

// One group holding every device with all its channels, as an import makes them.
void tst_KVGroupTreeFleet::placeAll()
{
    KVDatabase db;
    QSqlQuery query(db);
    QVERIFY(query.exec(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(1, 'Site', 0)")));
    int order = 0;
    for (KVDevice* device : std::as_const(m_router->devices)) {
        query.prepare(
            QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, 1, ?)"));
        query.addBindValue(device->Name);
        query.addBindValue(device->ID);
        query.addBindValue(order++);
        QVERIFY(query.exec());
        // Taken now, because the loop below prepares the same query object again.
        const qint64 placement = query.lastInsertId().toLongLong();
        for (unsigned n = 0; n < device->ChannelNum; ++n) {
            query.prepare(QStringLiteral(
                "INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 1, 1, 1, ?, 0)"));
            query.addBindValue(QStringLiteral("CH%1").arg(n + 1));
            query.addBindValue(placement);
            // Bound twice, for NO and for OrderNum, so a channel's row equals its number. The
            // tests rely on it: row 5 is channel 5, named CH6.
            query.addBindValue(n);
            query.addBindValue(n);
            QVERIFY(query.exec());
        }
    }
    m_model = std::make_unique<KVGroupsModel>();
    // From here on device messages reach the tree.
    m_router->model = m_model.get();
}

void tst_KVGroupTreeFleet::iconsFollowRecorderDownAndBack()
{
    KVDevice* older = addDevice("older", "10.1.0.4", "Old-pass1", 4);
    placeAll();
    // The inner index is the group, the outer one its first placement. The indexes are kept
    // through the test, which works because only states change and no rows move.
    const QModelIndex device = m_model->index(0, 0, m_model->index(0, 0));
    const QModelIndex channel = m_model->index(1, 0, device);
    auto* item = static_cast<KVGroupChannel*>(m_model->itemFromIndex(channel));
    QCOMPARE(look(device.data(Qt::DecorationRole)), themed("device-logout"));

    older->openConnection();
    // The login finishes in the background, so the icon is polled while the event loop runs.
    QTRY_COMPARE(look(device.data(Qt::DecorationRole)), themed("device"));
    QTRY_COMPARE(look(channel.data(PreviewIconRole)), themed("channel"));
    item->setPreviewState(KVGroupChannel::Open, true); // a live tile opened it

    QVERIFY(setRecorderOnline(QStringLiteral("older"), false));
    QTRY_COMPARE(look(device.data(Qt::DecorationRole)), themed("device-offline"));
    QTRY_COMPARE(look(channel.data(PreviewIconRole)), themed("channel-offline-on-preview"));
    // Row 0 was never opened, so the same outage gives it another icon than row 1. No wait is
    // needed, as the change has already been seen above.
    QCOMPARE(look(m_model->index(0, 0, device).data(PreviewIconRole)), themed("channel-disconnect"));

    QVERIFY(setRecorderOnline(QStringLiteral("older"), true));
    QTRY_COMPARE(look(device.data(Qt::DecorationRole)), themed("device"));
    // The open mark has survived the outage: the test neither sets it again nor calls
    // openConnection() a second time.
    QTRY_COMPARE(look(channel.data(PreviewIconRole)), themed("channel-preview"));
    QCOMPARE(look(m_model->index(0, 0, device).data(PreviewIconRole)), themed("channel"));
}

void tst_KVGroupTreeFleet::channelsOfNvrFollowItsCameras()
{
    KVDevice* nvr = addDevice("nvr", "10.1.0.3", "Nvr-pass1", 8);
    placeAll();
    const QModelIndex device = m_model->index(0, 0, m_model->index(0, 0));
    auto* placement = static_cast<KVGroupDevice*>(m_model->itemFromIndex(device));
    KVGroupChannel* five = placement->channels().at(5);

    nvr->openConnection();
    QTRY_COMPARE(nvr->status(), DEV_LOGIN);
    // The recorder reports camera changes once its status table is subscribed; keep telling
    // until the first report arrives.
    QTRY_VERIFY([&] {
        setChannelState(QStringLiteral("nvr"), 5, 2, 0, 0);
        return five->previewState() == KVGroupChannel::Available;
    }());
    // The third argument takes the camera away with 0 and brings it back with 2. One call is
    // enough now, since a first report has already come through.
    QVERIFY(setChannelState(QStringLiteral("nvr"), 5, 0, 0, 0));
    QTRY_COMPARE(five->previewState(), int(KVGroupChannel::Unavailable));
    QCOMPARE(look(m_model->index(5, 0, device).data(PreviewIconRole)), themed("channel-disconnect"));
    QVERIFY(setChannelState(QStringLiteral("nvr"), 5, 2, 0, 0));
    QTRY_COMPARE(five->previewState(), int(KVGroupChannel::Available));
    QCOMPARE(look(m_model->index(5, 0, device).data(PreviewIconRole)), themed("channel"));
}

// Icons are rendered to pixmaps, which need a GUI application object; QTEST_MAIN creates it before
// the tests.
QTEST_MAIN(tst_KVGroupTreeFleet)
#include "tst_kvgrouptreefleet.moc"
