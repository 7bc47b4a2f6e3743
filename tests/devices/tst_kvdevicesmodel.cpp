/*
 * Runs KVDevicesModel against a real database and a simulated fleet of recorders, and checks
 * loading, adding, changing, deleting and channel count changes. A test first stores its rows,
 * then creates the model, which loads them and connects, and after it the group tree, which finds
 * its devices through the model. Neighbours stands in for the rest of the program: it records
 * calls, answers which devices are busy and holds the schedule lock. Connections report through
 * the event loop, so their results are polled with QTRY macros, and a question to the user must
 * have its answer prepared before the call that asks it.
 */
#include "devicelistfixture.h"

#include "app/kvquitsignals.h"

#include "devices/kvdevicetable.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvvirtualchannel.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>

#include <csignal>
#include <memory>

using namespace DeviceListTest;
using namespace KVAdapterControl;

namespace {

// The recorders that answer: one with 8 channels, one with 4, and one that is also reachable by
// its cloud id. Tests store devices with these addresses to get a login, and with others to get a
// device that nobody answers. The channel counts matter too: storing a different number for the
// first recorder is how the trim tests cause a change after login.
const QByteArray kFleet = R"({"recorders": [
  {"id": "nvr", "profile": "nvr", "channels": 8, "address": "10.2.0.3", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.2.0.4", "port": 9000,
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "cloud", "profile": "newer", "channels": 4, "address": "10.2.0.9", "port": 9000, "cloudId": "CLOUD9",
   "accounts": [{"user": "admin", "password": "Cloud-pass1", "rights": "all"}]}
]})";

// The caller owns the device until addDevice() returns 0; after a refusal it still has to delete
// it. The device gets 4 channels whatever recorder it points to, and the port is narrowed to 16
// bits.
KVDevice* newDevice(const QString& name, const QString& address, int port, const QString& password = {},
    const QString& user = QStringLiteral("admin"))
{
    auto* device = new KVDevice;
    device->Name = name;
    device->Address = address;
    device->Port = quint16(port);
    device->User = user;
    device->Password = password;
    device->ChannelNum = 4;
    return device;
}

QList<KVDevice*> devicesOf(const QList<QVariant>& arguments)
{
    return arguments.at(0).value<QList<KVDevice*>>();
}

// The refresh signals with this flag (connections announce their devices too, with -2).
QList<QList<KVDevice*>> refreshesWith(const QSignalSpy& spy, int flag)
{
    QList<QList<KVDevice*>> found;
    for (const auto& arguments : spy) {
        // Flags met in these tests: -2 for devices added or changed, -3 for devices removed, and a
        // positive number for a channel count that fell, where the flag is the new count. A device
        // stored with 16 channels whose recorder reports 8 is announced with 8.
        if (arguments.at(1).toInt() == flag)
            found << arguments.at(0).value<QList<KVDevice*>>();
    }
    return found;
}

// The refresh signals naming this device; the other devices of a fleet keep announcing
// their channel states while a test runs.
int refreshesNaming(const QSignalSpy& spy, KVDevice* device)
{
    int found = 0;
    for (const auto& arguments : spy)
        found += devicesOf(arguments).contains(device) ? 1 : 0;
    return found;
}

// Counts the adapter's start calls since clearCalls() in init(). Tests use it to tell a kept
// connection from a new one, which the status alone cannot show.
int loginAttempts()
{
    return int(callsOf(QStringLiteral("QKVAdapterConnectionStartEx")).size());
}

} // namespace

class tst_KVDevicesModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadsEveryDeviceAndConnectsTheRealOnes();
    void connectionsLeftForLaterStartFromTheEventLoop();
    void rowsFollowRemovals();
    void tableShowsStateNameAddressPortChannels();
    void addRefusesDuplicates_data();
    void addRefusesDuplicates();
    void addingOnlyDuplicatesReturnsMinusTwoAndEmitsNothing();
    void addedDeviceConnectsIsGrantedAndLogged();
    void virtualDeviceIsStoredWithItsMembers();
    void refusedVirtualDeviceStoresNothing_data();
    void refusedVirtualDeviceStoresNothing();
    void nameOnlyChangeDoesNotReconnect();
    void refusedChangeOfBusyDeviceLeavesItUnchanged();
    void confirmedChangeOfBusyDeviceReconnects();
    void cloudDevicePasswordChangeReconnects();
    void failedStoreRestoresAndEmitsNothing();
    void confirmedChangeThatIsNotStoredAnnouncesNothing();
    void deleteCascadesAndRemovesPlacements();
    void refusedDeleteKeepsTheDevice();
    void stopSignalWhileAskingDeletesNothing();
    void uncommittedDeleteKeepsEverything();
    void uncommittedRemoveKeepsEverything();
    void closedByDeviceWhileAskingDoesNotDeadlock();
    void deletedDevicesStopTheirRecordingsFirst_data();
    void deletedDevicesStopTheirRecordingsFirst();
    void devicesNotDeletedKeepRecording_data();
    void devicesNotDeletedKeepRecording();
    void deletingWithoutARecorderStillDeletes();
    void removeDevicesTakesThemOutOfTheCallersList();
    void fewerChannelsTrimEveryGroupWithFullCleanUp();
    void uncommittedTrimKeepsEveryChannel();
    void fewerChannelsReleaseVirtualMembersBeyondTheCount();
    void moreChannelsAnnounceAChange();

private:
    KVDevicesModel* createModel();
    KVGroupsModel* createTree();

    // The tree holds pointers to devices of the model, and both call the neighbours, so cleanup()
    // takes them down in the order tree, model, neighbours.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<Neighbours> m_neighbours;
    std::unique_ptr<KVGroupsModel> m_tree;
    std::unique_ptr<KVDevicesModel> m_model;
};

void tst_KVDevicesModel::initTestCase()
{
    prepareProgram(m_locator);
    // Set before QKVAdapterInit(), so that the adapter finds its data folder below the test's home
    // from the start.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QKVAdapterInit();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
    setTiming(2, 20, 80);
    KVDevice::setReconnectDelay(-1);
}

void tst_KVDevicesModel::cleanupTestCase()
{
    // Pairs with the QKVAdapterInit() of initTestCase(); by then cleanup() has destroyed the last
    // model and its connections.
    QKVAdapterRelease();
}

// The fleet is loaded again for each test because a test may change it, as
// cloudDevicePasswordChangeReconnects() does with a password. The recorded adapter calls are
// cleared after that, so loginAttempts() starts from zero, and new Neighbours start with no busy
// names and no calls.
void tst_KVDevicesModel::init()
{
    clearTables();
    forgetStoredSettings();
    QVERIFY(loadFleetJson(kFleet));
    clearCalls();
    m_neighbours = std::make_unique<Neighbours>();
}

void tst_KVDevicesModel::cleanup()
{
    closeNotes();
    // Tree before model, because its channels point to the model's devices; neighbours last,
    // because the other two may still call them while they are taken down.
    m_tree.reset();
    m_model.reset();
    m_neighbours.reset();
}

// The constructor loads the stored devices, so rows must be in the database before this is called.
// Neighbours gets the model to check whether a device is still listed when its recordings are
// stopped. The tester is a child of the model and is deleted with it; it turns a breach of the
// item model rules into a test failure.
KVDevicesModel* tst_KVDevicesModel::createModel()
{
    m_model = std::make_unique<KVDevicesModel>();
    m_neighbours->model = m_model.get();
    new QAbstractItemModelTester(
        m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_model.get());
    return m_model.get();
}

// Call it after createModel(): the model registers itself as the tree's device lookup, and the
// tree needs that to connect its placements with devices.
KVGroupsModel* tst_KVDevicesModel::createTree()
{
    m_tree = std::make_unique<KVGroupsModel>();
    new QAbstractItemModelTester(
        m_tree.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_tree.get());
    return m_tree.get();
}

void tst_KVDevicesModel::loadsEveryDeviceAndConnectsTheRealOnes()
{
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 combined = storeDevice("Combined", "", 0, "", "", 0, {}, 0, true);
    QVERIFY(exec(
        "INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) VALUES(?, ?, 2, 0)",
        { combined, dvr }));
    // No device has the ID 9999. The member must still load and keep its row, only without a real
    // device.
    QVERIFY(exec(
        "INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) VALUES(?, ?, 5, 1)",
        { combined, 9999 }));

    KVDevicesModel* model = createModel();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 5);
    QCOMPARE(KVGroupTreeDeviceLookup::instance(), static_cast<KVGroupTreeDeviceLookup*>(model));
    KVDevice* virtualDevice = model->deviceById(combined);
    QVERIFY(virtualDevice);
    // The device was stored with 0 channels; a virtual device's count comes from its member rows,
    // and the one without a real device counts too.
    QCOMPARE(virtualDevice->ChannelNum, 2u);
    QCOMPARE(virtualDevice->virtualChannelAt(0)->realDevice, model->deviceById(dvr));
    QCOMPARE(virtualDevice->virtualChannelAt(1)->realDevice, nullptr);

    QTRY_COMPARE(model->deviceById(nvr)->status(), DEV_LOGIN);
    QTRY_COMPARE(model->deviceById(dvr)->status(), DEV_LOGIN);
    QCOMPARE(virtualDevice->status(), DEV_LOGOUT);
    // One attempt for each real device. The virtual one has no connection of its own and stays at
    // DEV_LOGOUT.
    QCOMPARE(loginAttempts(), 2);
}

void tst_KVDevicesModel::connectionsLeftForLaterStartFromTheEventLoop()
{
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 combined = storeDevice("Combined", "", 0, "", "", 0, {}, 0, true);
    KVDevicesModel::setConnectionsStartLater(true);
    // The switch is static and would carry over to the next test. The guard also resets it when a
    // failed check leaves the function early.
    const auto startAtOnceAgain = qScopeGuard([] { KVDevicesModel::setConnectionsStartLater(false); });

    KVDevicesModel* model = createModel();
    QCOMPARE(model->rowCount(), 3);
    // The virtual device waits in the queue like the others, although its turn starts no
    // connection.
    QCOMPARE(model->waitingConnections(), 3);
    KVDevice* first = model->deviceById(nvr);
    QCOMPARE(first->status(), DEV_LOGOUT);
    QVERIFY(!first->handle());
    QVERIFY(!model->deviceById(dvr)->handle());

    // Removed before its turn: never started.
    QList<KVDevice*> gone { model->deviceById(dvr) };
    model->removeDevices(&gone, false);
    QVERIFY(gone.isEmpty());

    // The argument is the size of a batch. With 1, the remaining two devices need two passes of
    // the event loop.
    model->startConnections(1);
    // One batch per pass of the event loop, none before it.
    QVERIFY(!first->handle());
    QTRY_COMPARE(first->status(), DEV_LOGIN);
    QTRY_COMPARE(model->waitingConnections(), 0);
    QCOMPARE(model->deviceById(combined)->status(), DEV_LOGOUT);
    // Three devices were loaded: one was removed while waiting and one is virtual, so a single
    // attempt is left.
    QCOMPARE(loginAttempts(), 1);
    // Started once: asking again starts nothing more.
    model->startConnections(1);
    // Lets the event loop run once, so that a start wrongly queued by the second call would show
    // in the count.
    QTest::qWait(0);
    QCOMPARE(loginAttempts(), 1);
}

void tst_KVDevicesModel::rowsFollowRemovals()
{
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 combined = storeDevice("Combined", "", 0, "", "", 0, {}, 0, true);
    KVDevicesModel* model = createModel();
    KVDevice* last = model->deviceById(combined);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // refreshDevice() has to find the row of a device. The last of three devices is at row 2, and
    // after the first is removed it must be reported at row 1; a stale row number would redraw the
    // wrong line or one past the end.
    model->refreshDevice(last);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);

    QList<KVDevice*> gone { model->deviceById(nvr) };
    model->removeDevices(&gone, false);
    QVERIFY(gone.isEmpty());
    changed.clear();
    model->refreshDevice(last);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(model->deviceAt(1), last);

    // A device of no list redraws nothing.
    KVDevice stranger;
    changed.clear();
    model->refreshDevice(&stranger);
    QCOMPARE(changed.size(), 0);
}

void tst_KVDevicesModel::tableShowsStateNameAddressPortChannels()
{
    storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    storeDevice("Gone", "10.2.0.77", 65535, "admin", "x", 16);
    KVDevicesModel* model = createModel();
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), KVLanguage::text(445));
    QVERIFY(!model->headerData(1, Qt::Vertical).isValid());
    QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("Gone"));
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("10.2.0.77"));
    // The highest possible port shows that the value is not squeezed into a signed 16-bit number,
    // where it would become -1.
    QCOMPARE(model->index(1, 3).data().toInt(), 65535);
    QCOMPARE(model->index(1, 4).data().toUInt(), 16u);
    // Each index carries its device as internal pointer; deletedDevicesStopTheirRecordingsFirst()
    // relies on that to pick rows by name.
    QCOMPARE(model->index(1, 1).internalPointer(), model->deviceAt(1));
    // The first column shows the state as an icon only and has no text.
    QVERIFY(!model->index(1, 0).data().isValid());
    // A table is flat: asking for a child of a valid index must give an invalid one.
    QVERIFY(!model->index(0, 0, model->index(0, 0)).isValid());

    // QIcon has no comparison, so both sides are drawn at 16 by 16 pixels and compared as images.
    const auto icon = [](const char* name) {
        return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name))).pixmap(16, 16).toImage();
    };
    QTRY_COMPARE(model->deviceAt(0)->status(), DEV_LOGIN);
    QCOMPARE(
        model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage(), icon("device"));
    // Nobody answers at .77: the library keeps retrying, the device shows offline.
    QCOMPARE(model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage(),
        icon("device-offline"));
    // Sets the hovered row directly instead of moving a mouse. Only that row may have a
    // background.
    model->m_hoveredRow = 1;
    QCOMPARE(model->index(1, 3).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(251, 251, 194));
    QVERIFY(!model->index(0, 3).data(Qt::BackgroundRole).isValid());
}

// An expected value of -2 is a refusal and 0 an addition. Real devices collide by address together
// with port, or by cloud id, but not by name; virtual devices have no address and collide by name.
void tst_KVDevicesModel::addRefusesDuplicates_data()
{
    QTest::addColumn<QString>("secondAddress");
    QTest::addColumn<int>("secondPort");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<QString>("secondCloudId");
    QTest::addColumn<bool>("virtualPair");
    QTest::addColumn<int>("expected");

    QTest::newRow("same address and port") << "10.2.0.4" << 9000 << "other"
                                           << "" << false << -2;
    QTest::newRow("same address, other port") << "10.2.0.4" << 9001 << "other"
                                              << "" << false << 0;
    QTest::newRow("same name, real devices") << "10.2.0.5" << 9000 << "first"
                                             << "" << false << 0;
    QTest::newRow("same cloud id") << "10.2.0.6" << 9000 << "other"
                                   << "CLOUD1" << false << -2;
    QTest::newRow("same name, virtual devices") << "" << 0 << "first"
                                                << "" << true << -2;
    QTest::newRow("other name, virtual devices") << "" << 0 << "second"
                                                 << "" << true << 0;
}

void tst_KVDevicesModel::addRefusesDuplicates()
{
    QFETCH(QString, secondAddress);
    QFETCH(int, secondPort);
    QFETCH(QString, secondName);
    QFETCH(QString, secondCloudId);
    QFETCH(bool, virtualPair);
    QFETCH(int, expected);

    KVDevicesModel* model = createModel();
    auto* first = newDevice("first", virtualPair ? "" : "10.2.0.4", virtualPair ? 0 : 9000);
    first->IsVirtualDevice = virtualPair;
    // For the cloud row both devices get the same id but different addresses, so only the id can
    // cause the refusal.
    if (!secondCloudId.isEmpty()) {
        first->DeviceID = secondCloudId;
        first->IDType = 1;
    }
    QCOMPARE(model->addDevice(first, false), 0);

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    // A QPointer becomes null if the model deletes the device, so the check below shows that a
    // refusal leaves the object to the caller.
    QPointer<KVDevice> second = newDevice(secondName, secondAddress, secondPort);
    second->IsVirtualDevice = virtualPair;
    second->DeviceID = secondCloudId;
    QCOMPARE(model->addDevice(second, true), expected);
    QVERIFY(second); // refused or not, the object lives
    QCOMPARE(model->rowCount(), expected == 0 ? 2 : 1);
    QCOMPARE(count("SELECT COUNT(*) FROM TDevice"), expected == 0 ? 2 : 1);
    if (expected == 0)
        QCOMPARE(devicesOf(refreshed.first()), QList<KVDevice*> { second.data() });
    else
        QCOMPARE(refreshed.size(), 0);
    // A refused device keeps the ID -1 of a device that is not stored, and it still belongs to the
    // test, which has to delete it. An accepted one belongs to the model, and deleting it here
    // would free it twice.
    if (expected != 0) {
        QCOMPARE(second->ID, -1);
        delete second.data();
    }
}

void tst_KVDevicesModel::addingOnlyDuplicatesReturnsMinusTwoAndEmitsNothing()
{
    KVDevicesModel* model = createModel();
    QCOMPARE(model->addDevice(newDevice("a", "10.2.0.4", 9000, "Dvr-pass1"), false), 0);
    QCOMPARE(model->addDevice(newDevice("b", "10.2.0.3", 9000, "Nvr-pass1"), false), 0);

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    // Held by the test, since the model refuses both and does not take them over.
    std::unique_ptr<KVDevice> again1(newDevice("a2", "10.2.0.4", 9000));
    std::unique_ptr<KVDevice> again2(newDevice("b2", "10.2.0.3", 9000));
    QCOMPARE(model->addDevices({ again1.get(), again2.get() }), -2);
    QCOMPARE(refreshed.size(), 0);
    QCOMPARE(model->rowCount(), 2);

    // A list with one new device among duplicates announces that one only.
    auto* fresh = newDevice("c", "10.2.0.9", 9000, "Cloud-pass1");
    // A mixed list counts as a success: 0 is returned as soon as one device is added, and the two
    // duplicates are passed over.
    QCOMPARE(model->addDevices({ again1.get(), fresh, again2.get() }), 0);
    // The announcement of the addition comes before anything the new connection reports.
    QCOMPARE(devicesOf(refreshed.at(0)), QList<KVDevice*> { fresh });
    QCOMPARE(refreshed.at(0).at(1).toInt(), -2);
}

void tst_KVDevicesModel::addedDeviceConnectsIsGrantedAndLogged()
{
    KVDevicesModel* model = createModel();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    auto* device = newDevice("DVR", "10.2.0.4", 9000, "Dvr-pass1");
    QCOMPARE(model->addDevice(device, true), 0);
    QVERIFY(device->ID > 0);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model->deviceAt(0), device);
    // The right is granted by the ID that the database gave the device, so the row must be written
    // before the grant. The log entry uses the name instead.
    QVERIFY(m_neighbours->calls.contains(QStringLiteral("grantAddedDevice:%1").arg(device->ID)));
    QCOMPARE(m_neighbours->count("writeAddDeviceLog:DVR"), 1);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
}

void tst_KVDevicesModel::virtualDeviceIsStoredWithItsMembers()
{
    KVDevicesModel* model = createModel();
    auto* real = newDevice("DVR", "10.2.0.4", 9000, "Dvr-pass1");
    QCOMPARE(model->addDevice(real, false), 0);
    auto* combined = new KVDevice;
    combined->Name = QStringLiteral("Combined");
    combined->IsVirtualDevice = true;
    // With -1 as channel, all four channels of the real device become members. They are stored
    // with RowNo 0 to 3, which is why the highest one below is 3.
    QCOMPARE(combined->addVirtualChannels(real, -1, nullptr), 4);
    QCOMPARE(model->addDevice(combined, false), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM TVirtualChannel WHERE VirtualDeviceID = ?", { combined->ID }), 4);
    QCOMPARE(count("SELECT MAX(RowNo) FROM TVirtualChannel WHERE VirtualDeviceID = ?", { combined->ID }), 3);
    QCOMPARE(loginAttempts(), 1); // the virtual device has no connection of its own
}

// Two ways to fail: a member row is refused in the middle of the transaction, or the transaction
// does not start at all. Both must end with the same result.
void tst_KVDevicesModel::refusedVirtualDeviceStoresNothing_data()
{
    QTest::addColumn<bool>("cannotBegin");
    QTest::newRow("member row refused") << false;
    QTest::newRow("transaction cannot begin") << true;
}

// A virtual device is stored with its members or not at all, and the refusal is told: no
// device row may stay behind when the members could not be written.
void tst_KVDevicesModel::refusedVirtualDeviceStoresNothing()
{
    QFETCH(bool, cannotBegin);
    KVDevicesModel* model = createModel();
    auto* real = newDevice("DVR", "10.2.0.4", 9000, "Dvr-pass1");
    QCOMPARE(model->addDevice(real, false), 0);
    // Kept by the test: the addition is refused, so the model does not become its owner.
    std::unique_ptr<KVDevice> combined = std::make_unique<KVDevice>();
    combined->Name = QStringLiteral("Combined");
    combined->IsVirtualDevice = true;
    QCOMPARE(combined->addVirtualChannels(real, -1, nullptr), 4);
    // Members have the channels 0 to 3, and only channel 2 is refused. The failure therefore comes
    // when other rows of the same device may already be written, and only a rollback can take them
    // back.
    QVERIFY(exec("CREATE TRIGGER TTestRefuseMember BEFORE INSERT ON TVirtualChannel WHEN NEW.ChannelNo = 2 "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger lives in the database that the next tests use as well, so it is dropped on an
    // early return too.
    const auto allow = qScopeGuard([] { exec("DROP TRIGGER IF EXISTS TTestRefuseMember"); });
    // A transaction opened on the connection behind the program's back: its own cannot begin,
    // while single statements still run inside the foreign one, which is committed afterwards.
    if (cannotBegin)
        QVERIFY(exec("BEGIN"));
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

    const int result = model->addDevice(combined.get(), true);
    // Committed before counting: a row that the refused addition had left in the foreign
    // transaction would become permanent here and show in the counts below.
    if (cannotBegin)
        QVERIFY(exec("COMMIT"));

    QCOMPARE(result, -2);
    // The device must not keep an ID from the attempt, or it would look stored.
    QCOMPARE(combined->ID, qint64(-1));
    QCOMPARE(count("SELECT COUNT(*) FROM TDevice WHERE Name = 'Combined'"), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM TVirtualChannel"), 0);
    // A depth that stays above 0 would make later code believe that it is still inside a
    // transaction.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QVERIFY(inserted.isEmpty());
    QVERIFY(!model->devices().contains(combined.get()));
    QStringList notes = shownNotes();
    notes.removeAll(QString()); // the note's picture label
    QCOMPARE(notes, QStringList { "Combined" + KVLanguage::text(9531) });
    QCOMPARE(m_neighbours->count("writeAddDeviceLog:Combined"), 0);
}

void tst_KVDevicesModel::nameOnlyChangeDoesNotReconnect()
{
    const qint64 id = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 group = storeGroup("Hall", 0);
    storePlacement(group, id, "DVR", 4);
    KVDevicesModel* model = createModel();
    KVGroupsModel* tree = createTree();
    KVDevice* device = model->deviceById(id);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    // Taken after the login, so that any later attempt or another handle can only come from the
    // change.
    const int attempts = loginAttempts();
    const KVDevice::Handle handle = device->handle();

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    QSignalSpy renamed(tree, &KVGroupsModel::modifyItemRequest);
    m_neighbours->busyNames << "DVR"; // a name change never asks
    // Changes are made on a copy. modifyDevice() finds the listed device by the copied ID and
    // compares the two, which is how it tells a new name from new connection values.
    KVDevice edited;
    edited.assign(*device);
    edited.Name = QStringLiteral("Front door");
    QCOMPARE(model->modifyDevice(&edited), 0);

    QCOMPARE(device->Name, QStringLiteral("Front door"));
    QCOMPARE(text("SELECT Name FROM TDevice WHERE ID = ?", { id }), QStringLiteral("Front door"));
    QCOMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(device->handle(), handle);
    QCOMPARE(loginAttempts(), attempts);
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(renamed.size(), 1);
    // The placement carried the device's old name and follows the change.
    QCOMPARE(tree->groups().first()->groupDevices().first()->Name, QStringLiteral("Front door"));
    QCOMPARE(m_neighbours->count("writeModifyDeviceLog:Front door"), 1);
    QCOMPARE(m_neighbours->count("stopDeviceAlarmActions:DVR"), 0);

    // The same values once more change nothing at all.
    QCOMPARE(model->modifyDevice(&edited), 0);
    // Still the one signal of the first call: equal values are recognised and neither stored nor
    // announced.
    QCOMPARE(refreshed.size(), 1);
}

// A new password needs a new connection, which a busy device may only get after a yes. On a no the
// change is dropped as a whole: the name in the same edit is not taken either, neither in memory
// nor in the database.
void tst_KVDevicesModel::refusedChangeOfBusyDeviceLeavesItUnchanged()
{
    const qint64 id = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    KVDevicesModel* model = createModel();
    KVDevice* device = model->deviceById(id);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    const KVDevice::Handle handle = device->handle();
    m_neighbours->busyNames << "DVR";

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    QSignalSpy asked(model, &KVDevicesModel::modifyDev);
    KVDevice edited;
    edited.assign(*device);
    edited.Password = QStringLiteral("Other-pass1");
    edited.Name = QStringLiteral("Renamed too");
    int questions = 0;
    // Prepared before the call, because the question runs its own event loop inside modifyDevice()
    // and the next line does not return until it is answered.
    answerNextQuestion(false, {}, &questions);
    QCOMPARE(model->modifyDevice(&edited), -1);

    QCOMPARE(questions, 1);
    QCOMPARE(device->Password, QStringLiteral("Dvr-pass1"));
    QCOMPARE(device->Name, QStringLiteral("DVR"));
    QCOMPARE(text("SELECT Password FROM TDevice WHERE ID = ?", { id }), QStringLiteral("Dvr-pass1"));
    QCOMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(device->handle(), handle);
    QCOMPARE(refreshed.size(), 0);
    QCOMPARE(asked.size(), 0);
    QVERIFY(m_neighbours->calls.filter("stopDevice").isEmpty());
}

void tst_KVDevicesModel::confirmedChangeOfBusyDeviceReconnects()
{
    // Stored with a password that the recorder refuses; the edit brings the right one, so the
    // login at the end shows that the new value is really in use.
    const qint64 id = storeDevice("DVR", "10.2.0.4", 9000, "admin", "wrong", 4);
    KVDevicesModel* model = createModel();
    KVDevice* device = model->deviceById(id);
    QTRY_COMPARE(device->status(), DEV_LOGOUT); // refused login
    m_neighbours->busyNames << "DVR";

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    QSignalSpy asked(model, &KVDevicesModel::modifyDev);
    KVDevice edited;
    edited.assign(*device);
    edited.Password = QStringLiteral("Dvr-pass1");
    edited.ChannelNum = 99; // the copy's count is not taken
    // Forgets what loading and the refused login recorded, so the two stop calls counted below
    // belong to the change.
    m_neighbours->calls.clear();
    QString passwordWhenAnnounced;
    // Reads the password at the moment of the signal. Checking after modifyDevice() returned would
    // not show whether listeners saw the old or the new value.
    connect(model, &KVDevicesModel::modifyDev, this, [&] { passwordWhenAnnounced = device->Password; });
    answerNextQuestion(true);
    QCOMPARE(model->modifyDevice(&edited), 0);
    QCOMPARE(asked.size(), 1);
    // Whoever reacts to the change reads the stored new values.
    QCOMPARE(passwordWhenAnnounced, QStringLiteral("Dvr-pass1"));
    QCOMPARE(m_neighbours->count("stopDeviceAlarmActions:DVR"), 1);
    QCOMPARE(m_neighbours->count("stopDeviceRecords:DVR"), 1);
    // The count comes from the recorder and not from an edit: 99 in the copy leaves the device at
    // 4.
    QCOMPARE(device->ChannelNum, 4u);
    QCOMPARE(text("SELECT Password FROM TDevice WHERE ID = ?", { id }), QStringLiteral("Dvr-pass1"));
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QVERIFY(!refreshed.isEmpty());
    QCOMPARE(devicesOf(refreshed.first()), QList<KVDevice*> { device });
}

void tst_KVDevicesModel::cloudDevicePasswordChangeReconnects()
{
    // A cloud device is stored with its id in place of an address, with port 0 and id type 1.
    // recorderOf() below confirms that the right recorder was reached this way.
    const qint64 id = storeDevice("Cloud", "CLOUD9", 0, "admin", "Cloud-pass1", 4, "CLOUD9", 1);
    KVDevicesModel* model = createModel();
    KVDevice* device = model->deviceById(id);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(recorderOf(device->handle()), QStringLiteral("cloud"));

    // The recorder's password changes; the stored one is no longer good.
    QVERIFY(setPassword("cloud", "admin", "Cloud-pass2"));
    // Waits until the old session has ended, so that the login at the end cannot be the one from
    // before.
    QTRY_VERIFY(device->status() != DEV_LOGIN);

    const int attempts = loginAttempts();
    KVDevice edited;
    edited.assign(*device);
    edited.Password = QStringLiteral("Cloud-pass2");
    // The device is not marked busy here, so no question is asked and no answer has to be
    // prepared.
    QCOMPARE(model->modifyDevice(&edited), 0);
    QCOMPARE(device->Password, QStringLiteral("Cloud-pass2"));
    QCOMPARE(text("SELECT Password FROM TDevice WHERE ID = ?", { id }), QStringLiteral("Cloud-pass2"));
    // Checked without waiting: the new attempt starts inside modifyDevice(), and only its result
    // comes later.
    QVERIFY(loginAttempts() > attempts);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
}

void tst_KVDevicesModel::failedStoreRestoresAndEmitsNothing()
{
    const qint64 first = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    KVDevicesModel* model = createModel();
    KVDevice* device = model->deviceById(first);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    const KVDevice::Handle handle = device->handle();

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    KVDevice edited;
    edited.assign(*device);
    edited.Address = QStringLiteral("10.2.0.3"); // the other device's address and port
    // The name alone would be a valid change. It must go back as well, since the edit is stored as
    // a whole or not at all.
    edited.Name = QStringLiteral("Moved");
    QCOMPARE(model->modifyDevice(&edited), -1);
    QCOMPARE(device->Address, QStringLiteral("10.2.0.4"));
    QCOMPARE(device->Name, QStringLiteral("DVR"));
    QCOMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(device->handle(), handle);
    // Counts only signals naming this device, because the other recorder goes on announcing itself
    // during the test.
    QCOMPARE(refreshesNaming(refreshed, device), 0);
    QCOMPARE(text("SELECT Address FROM TDevice WHERE ID = ?", { first }), QStringLiteral("10.2.0.4"));
}

// The question comes before the attempt to store, so the user can say yes and the change still
// fails, here because another device has the address and port. modifyDev must wait for the stored
// row: listeners would otherwise act on values that are then taken back.
void tst_KVDevicesModel::confirmedChangeThatIsNotStoredAnnouncesNothing()
{
    const qint64 first = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    KVDevicesModel* model = createModel();
    KVDevice* device = model->deviceById(first);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    m_neighbours->busyNames << "DVR";

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    QSignalSpy announced(model, &KVDevicesModel::modifyDev);
    KVDevice edited;
    edited.assign(*device);
    edited.Address = QStringLiteral("10.2.0.3"); // the other device's address and port
    int questions = 0;
    answerNextQuestion(true, {}, &questions);
    QCOMPARE(model->modifyDevice(&edited), -1);
    QCOMPARE(questions, 1);
    QCOMPARE(announced.size(), 0);
    QCOMPARE(refreshesNaming(refreshed, device), 0);
    QCOMPARE(device->Address, QStringLiteral("10.2.0.4"));
    QCOMPARE(device->status(), DEV_LOGIN);
}

void tst_KVDevicesModel::deleteCascadesAndRemovesPlacements()
{
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    const qint64 hall = storeGroup("Hall", 0);
    const qint64 yard = storeGroup("Yard", 1);
    // The placements have 4, 8 and 2 channels, 14 in all. Deleting the first recorder removes its
    // 4 and 2, which gives the 8 rows left and the 6 dropChannel calls checked below.
    storePlacement(hall, dvr, "DVR", 4);
    storePlacement(hall, nvr, "NVR", 8);
    storePlacement(yard, dvr, "DVR in yard", 2);
    QVERIFY(exec("INSERT INTO TUser(ID, Name, Password, Type) VALUES(7, 'op', 'x', 2)"));
    QVERIFY(exec(
        "INSERT INTO TDeviceRight(UserID, DeviceID, DeviceConfig, Dualtalk) VALUES(7, ?, 1, 1)", { dvr }));
    KVDevicesModel* model = createModel();
    KVGroupsModel* tree = createTree();
    KVDevice* device = model->deviceById(dvr);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    // Checked for playback, in two placements.
    tree->checkedChannelList << tree->groups().at(0)->groupDevices().at(0)->channels().at(1)
                             << tree->groups().at(0)->groupDevices().at(1)->channels().at(0)
                             << tree->groups().at(1)->groupDevices().at(0)->channels().at(0);

    QStringList namesSeen;
    // Runs while the signal is being emitted and shows that the devices are removed from the list
    // but not yet freed; deleting them before the signal would leave listeners with dangling
    // pointers.
    connect(model, &KVDevicesModel::refresh, this, [&](QList<KVDevice*> devices, int flag) {
        QCOMPARE(flag, -3);
        for (KVDevice* d : devices)
            namesSeen << d->Name; // still readable while the signal runs
    });
    QSignalSpy hotspots(tree, &KVGroupsModel::deleteItemForhotSpotDeleted);
    QPointer<KVDevice> watched = device;
    // Two cells of the same row, as a selection of whole rows gives them. The device must be
    // deleted and announced once.
    QList<QModelIndex> rows { model->index(0, 1), model->index(0, 3) };
    model->deleteDevices(&rows);

    QCOMPARE(namesSeen, QStringList { "DVR" });
    QVERIFY(!watched);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->deviceById(dvr), nullptr);
    QCOMPARE(count("SELECT COUNT(*) FROM TDevice WHERE ID = ?", { dvr }), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupDevice WHERE DeviceID = ?", { dvr }), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel"), 8);
    QCOMPARE(count("SELECT COUNT(*) FROM TDeviceRight WHERE DeviceID = ?", { dvr }), 0);
    QCOMPARE(tree->groups().at(0)->groupDevices().size(), 1);
    QCOMPARE(tree->groups().at(1)->groupDevices().size(), 0);
    // One signal for each placement removed, in two different groups.
    QCOMPARE(hotspots.size(), 2);
    QCOMPARE(tree->checkedChannelList.size(), 1);
    QCOMPARE(m_neighbours->count("dropDeviceAlarms:DVR"), 1);
    // The alarms are dropped under the schedule lock. The tryLock() below then shows that it was
    // released.
    QVERIFY(m_neighbours->scheduleHeldAtDrop);
    QVERIFY(m_neighbours->calls.contains(QStringLiteral("removeDeviceRight:%1").arg(dvr)));
    QCOMPARE(m_neighbours->calls.filter("dropChannel:").size(), 6);
    QVERIFY(m_neighbours->schedule.tryLock());
    m_neighbours->schedule.unlock();
}

void tst_KVDevicesModel::refusedDeleteKeepsTheDevice()
{
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    KVDevicesModel* model = createModel();
    m_neighbours->busyNames << "DVR"
                            << "NVR";
    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    QList<QModelIndex> rows { model->index(0, 0), model->index(1, 0) };
    int questions = 0;
    // First question refused, second confirmed: both are asked before anything is deleted.
    answerNextQuestion(
        false, [&] { answerNextQuestion(true, {}, &questions); }, &questions);
    model->deleteDevices(&rows);
    QCOMPARE(questions, 2);
    QVERIFY(model->deviceById(dvr));
    QCOMPARE(model->deviceById(nvr), nullptr);
    // Picks the removals out of the signals, since connecting devices send others. One signal with
    // one device means that the refused one was not announced.
    const QList<QList<KVDevice*>> removals = refreshesWith(refreshed, -3);
    QCOMPARE(removals.size(), 1);
    QCOMPARE(removals.first().size(), 1);
}

void tst_KVDevicesModel::stopSignalWhileAskingDeletesNothing()
{
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    KVDevicesModel* model = createModel();
    m_neighbours->busyNames << "DVR";
    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    {
        // Must be alive before the signal is raised: the default action of SIGTERM would end the
        // test process. The block limits the handling to the deletion.
        KvQuitSignals quitSignals;
        // The session asks the program to stop while "delete the device?" is open: that is
        // no answer, least of all a yes.
        whileNextQuestionIsOpen([] { std::raise(SIGTERM); });
        QList<QModelIndex> rows { model->index(0, 0) };
        model->deleteDevices(&rows);
    }
    settlePendingQuit();
    QVERIFY(model->deviceById(dvr));
    QCOMPARE(count("SELECT COUNT(*) FROM TDevice WHERE ID = ?", { dvr }), 1);
    // Being logged in or refused may announce the device meanwhile, so only signals with the
    // removal flag count.
    QVERIFY(refreshesWith(refreshed, -3).isEmpty());
}

void tst_KVDevicesModel::uncommittedDeleteKeepsEverything()
{
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    const qint64 hall = storeGroup("Hall", 0);
    storePlacement(hall, dvr, "DVR", 4);
    storePlacement(hall, nvr, "NVR", 8);
    KVDevicesModel* model = createModel();
    KVGroupsModel* tree = createTree();
    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    {
        // Blocks the row of the second device only. The first could be deleted on its own, so this
        // shows that both share one transaction. The block ends before the checks, which removes
        // the blocker again.
        CommitBlocker blocker(CommitBlocker::Device, nvr);
        QList<QModelIndex> rows { model->index(0, 0), model->index(1, 0) };
        model->deleteDevices(&rows);
    }
    // All or nothing: the device whose row could go stays as well.
    QVERIFY(model->deviceById(dvr));
    QVERIFY(model->deviceById(nvr));
    QCOMPARE(count("SELECT COUNT(*) FROM TDevice"), 2);
    // 4 and 8 channels, none of them gone.
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel"), 12);
    QCOMPARE(tree->groups().at(0)->groupDevices().size(), 2);
    QVERIFY(refreshesWith(refreshed, -3).isEmpty());
    QVERIFY(m_neighbours->calls.filter("dropDeviceAlarms:").isEmpty());
    const QStringList notes = shownNotes();
    // Both names are reported, also that of the device whose own row was not blocked, because
    // neither was deleted.
    QVERIFY2(notes.contains("DVR" + KVLanguage::text(9532)), qPrintable(notes.join('|')));
    QVERIFY2(notes.contains("NVR" + KVLanguage::text(9532)), qPrintable(notes.join('|')));
}

// The same rule for removeDevices(): the caller reads from its list what was removed, so a device
// whose row could not go must stay in it. Placements, recordings and signals are untouched as
// well.
void tst_KVDevicesModel::uncommittedRemoveKeepsEverything()
{
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 hall = storeGroup("Hall", 0);
    storePlacement(hall, dvr, "DVR", 4);
    KVDevicesModel* model = createModel();
    KVGroupsModel* tree = createTree();
    KVDevice* device = model->deviceById(dvr);
    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    QList<KVDevice*> devices { device };
    {
        CommitBlocker blocker(CommitBlocker::Device, dvr);
        model->removeDevices(&devices, true);
    }
    QCOMPARE(devices, QList<KVDevice*> { device });
    QCOMPARE(model->deviceById(dvr), device);
    QCOMPARE(count("SELECT COUNT(*) FROM TDevice"), 1);
    QCOMPARE(tree->groups().at(0)->groupDevices().size(), 1);
    QCOMPARE(tree->groups().at(0)->groupDevices().at(0)->channels().size(), 4);
    QVERIFY(refreshesWith(refreshed, -3).isEmpty());
    QVERIFY(m_neighbours->calls.filter("stopDeviceRecords:").isEmpty());
    QVERIFY(shownNotes().contains("DVR" + KVLanguage::text(9532)));
}

void tst_KVDevicesModel::closedByDeviceWhileAskingDoesNotDeadlock()
{
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    KVDevicesModel* model = createModel();
    KVDevice* device = model->deviceById(dvr);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    m_neighbours->busyNames << "DVR";
    QSignalSpy loggedIn(device, &KVDevice::loginSuccessful);

    // While the question is open the recorder ends the session; the device handles that under
    // the schedule lock inside the question's event loop.
    answerNextQuestion(true, [&] {
        QCOMPARE(postConnectionState("dvr", 107), 1);
        // Waits inside the question's callback, for at most 5 seconds. If deleteDevices() held the
        // schedule lock while asking, the device could not finish handling the close and the
        // signal would not come.
        QVERIFY(QTest::qWaitFor([&] { return !loggedIn.isEmpty(); }, 5000));
    });
    QList<QModelIndex> rows { model->index(0, 0) };
    model->deleteDevices(&rows);
    QCOMPARE(loggedIn.size(), 1);
    // The signal carries false: it tells of the end of the session and not of a login. The
    // deletion then goes on with a device that has already been closed.
    QCOMPARE(loggedIn.at(0).at(0).toBool(), false);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM TDevice"), 0);
}

void tst_KVDevicesModel::deletedDevicesStopTheirRecordingsFirst_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("one") << QStringList { "DVR" };
    QTest::newRow("several at once") << QStringList { "DVR", "NVR", "Spare" };
}

void tst_KVDevicesModel::deletedDevicesStopTheirRecordingsFirst()
{
    QFETCH(QStringList, selected);
    storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    // This device and the next have addresses where no recorder answers; deleting has to work for
    // them as for a connected one.
    storeDevice("Spare", "10.2.0.7", 9000, "admin", "Spare-pass1", 4);
    storeDevice("Kept", "10.2.0.8", 9000, "admin", "Kept-pass1", 4);
    KVDevicesModel* model = createModel();
    QTRY_COMPARE(model->deviceById(dvr)->status(), DEV_LOGIN);
    QList<QModelIndex> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Picks rows by the name of the device behind them, so the test does not depend on the
        // order in which the model lists them.
        if (selected.contains(static_cast<KVDevice*>(index.internalPointer())->Name))
            rows << index;
    }

    model->deleteDevices(&rows);

    QCOMPARE(model->rowCount(), 4 - selected.size());
    const QStringList& calls = m_neighbours->calls;
    QStringList stopped;
    for (const QString& call : calls.filter("stopDeviceRecords:"))
        stopped << call.section(':', 1);
    // The order in which several devices are stopped is left open, so both lists are sorted before
    // they are compared. Equal lists also mean that each device is stopped once and the kept one
    // not at all.
    stopped.sort();
    selected.sort();
    QCOMPARE(stopped, selected);
    // The recorder takes the schedule lock itself, and finds each device still listed and
    // connected.
    QCOMPARE(m_neighbours->stopsWithScheduleHeld, QStringList());
    QCOMPARE(m_neighbours->stopsOfUnlistedDevices, QStringList());
    for (const QString& name : std::as_const(selected)) {
        // For each device the recordings are stopped before its alarms are dropped.
        QVERIFY2(calls.indexOf("stopDeviceRecords:" + name) < calls.indexOf("dropDeviceAlarms:" + name),
            qPrintable(calls.join('|')));
    }
    QVERIFY(m_neighbours->scheduleHeldAtDrop);
    QVERIFY(m_neighbours->schedule.tryLock());
    m_neighbours->schedule.unlock();
}

void tst_KVDevicesModel::devicesNotDeletedKeepRecording_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("question refused") << true;
    QTest::newRow("rows not committed") << false;
}

// Recordings may be stopped only when the deletion is certain, which is after the question and
// after the commit. Each row breaks off at one of these two points, and in both cases no recording
// may have been touched.
void tst_KVDevicesModel::devicesNotDeletedKeepRecording()
{
    QFETCH(bool, refused);
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 8);
    KVDevicesModel* model = createModel();
    QList<QModelIndex> rows { model->index(0, 0), model->index(1, 0) };
    if (refused) {
        m_neighbours->busyNames << "DVR"
                                << "NVR";
        // One answer for each busy device; the second is prepared while the first question is
        // open.
        answerNextQuestion(false, [] { answerNextQuestion(false); });
        model->deleteDevices(&rows);
    } else {
        CommitBlocker blocker(CommitBlocker::Device, nvr);
        model->deleteDevices(&rows);
    }
    QVERIFY(model->deviceById(dvr));
    QVERIFY(model->deviceById(nvr));
    QVERIFY(m_neighbours->calls.filter("stopDeviceRecords:").isEmpty());
}

void tst_KVDevicesModel::deletingWithoutARecorderStillDeletes()
{
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    KVDevicesModel* model = createModel();
    // Without a registered hook there is nothing to stop recordings with. The model must skip that
    // step and still delete the device.
    KVDeviceRecordHooks::setInstance(nullptr);
    QList<QModelIndex> rows { model->index(0, 0) };
    model->deleteDevices(&rows);
    QCOMPARE(model->deviceById(dvr), nullptr);
    QCOMPARE(count("SELECT COUNT(*) FROM TDevice"), 0);
    QVERIFY(m_neighbours->calls.filter("stopDeviceRecords:").isEmpty());
}

void tst_KVDevicesModel::removeDevicesTakesThemOutOfTheCallersList()
{
    const qint64 dvr = storeDevice("DVR", "10.2.0.4", 9000, "admin", "Dvr-pass1", 4);
    const qint64 combined = storeDevice("Combined", "", 0, "", "", 0, {}, 0, true);
    QVERIFY(exec(
        "INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) VALUES(?, ?, 2, 0)",
        { combined, dvr }));
    const qint64 hall = storeGroup("Hall", 0);
    // The table holds the one row inserted above, so the highest ID is the ID of that member; the
    // placement below refers to it.
    const qint64 vc = count("SELECT MAX(ID) FROM TVirtualChannel");
    storePlacement(hall, combined, "Combined", 1, { vc }, { 2 });
    storePlacement(hall, dvr, "DVR", 4);
    KVDevicesModel* model = createModel();
    KVGroupsModel* tree = createTree();
    // The channel shown under the virtual device points to the real recorder behind it, so
    // removing that recorder concerns a placement which itself stays.
    KVGroupChannel* member = tree->groups().at(0)->groupDevices().at(0)->channels().at(0);
    QCOMPARE(member->device, model->deviceById(dvr));

    // Not known to the model, so it stays in the caller's list and in the caller's hands, to be
    // deleted by the test. Listed devices are taken out of the list when they are removed.
    KVDevice* stranger = newDevice("not listed", "10.9.9.9", 1);
    QList<KVDevice*> devices { model->deviceById(dvr), stranger };
    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    model->removeDevices(&devices, true);
    QCOMPARE(devices, QList<KVDevice*> { stranger });
    delete stranger;
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(tree->groups().at(0)->groupDevices().size(), 1);
    // The virtual placement stays, its channel no longer points at the removed recorder.
    QCOMPARE(member->device, nullptr);
    // The member keeps its place in the virtual device and only loses its recorder; a pointer left
    // here would lead to freed memory.
    QCOMPARE(model->deviceById(combined)->virtualChannelAt(0)->realDevice, nullptr);
    QCOMPARE(m_neighbours->count("dropDeviceAlarms:DVR"), 1);
}

void tst_KVDevicesModel::fewerChannelsTrimEveryGroupWithFullCleanUp()
{
    // Stored with 16 channels; the recorder reports 8 after login.
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 16);
    const qint64 hall = storeGroup("Hall", 0);
    const qint64 yard = storeGroup("Yard", 1);
    storePlacement(hall, nvr, "NVR", 16);
    storePlacement(yard, nvr, "NVR yard", 16);
    KVDevicesModel* model = createModel();
    KVGroupsModel* tree = createTree();
    KVGroupDevice* hallPlacement = tree->groups().at(0)->groupDevices().at(0);
    // One checked channel on each side of the new limit: 12 lies beyond 8 channels and must leave
    // the list, 3 stays.
    tree->checkedChannelList << hallPlacement->channels().at(12) << hallPlacement->channels().at(3);

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    QSignalSpy removedRows(tree, &QAbstractItemModel::rowsRemoved);
    QSignalSpy hotspots(tree, &KVGroupsModel::deleteItemForhotSpotDeleted);
    QTRY_COMPARE(model->deviceById(nvr)->status(), DEV_LOGIN);
    // The flag is the new count. One signal for the device is expected, although two groups are
    // trimmed.
    QTRY_COMPARE(refreshesWith(refreshed, 8).size(), 1);
    QCOMPARE(model->deviceById(nvr)->ChannelNum, 8u);

    for (KVGroup* group : tree->groups()) {
        const QList<KVGroupChannel*> channels = group->groupDevices().first()->channels();
        QCOMPARE(channels.size(), 8);
        for (KVGroupChannel* channel : channels)
            QVERIFY(channel->NO < 8);
    }
    // Each of the two placements goes from 16 channels to 8. That leaves 16 rows with numbers 0 to
    // 7 and removes 16 channels, hence the 16 in each of the checks that follow.
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel"), 16);
    QCOMPARE(count("SELECT MAX(NO) FROM TGroupChannel"), 7);
    QCOMPARE(removedRows.size(), 16);
    QCOMPARE(hotspots.size(), 16);
    QCOMPARE(m_neighbours->calls.filter("closeChannelViews:").size(), 16);
    QCOMPARE(m_neighbours->calls.filter("dropChannel:").size(), 16);
    QCOMPARE(m_neighbours->calls.filter("stopChannelAlarmActions:").size(), 16);
    QCOMPARE(m_neighbours->calls.filter("removeChannelRight:").size(), 16);
    QCOMPARE(tree->checkedChannelList, QList<KVGroupChannel*> { hallPlacement->channels().at(3) });
}

void tst_KVDevicesModel::uncommittedTrimKeepsEveryChannel()
{
    // Stored with 16 channels; the recorder reports 8 after login.
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 16);
    const qint64 hall = storeGroup("Hall", 0);
    storePlacement(hall, nvr, "NVR", 16);
    KVDevicesModel* model = createModel();
    KVGroupsModel* tree = createTree();
    // Index 12 lies beyond the new count of 8, so this row is among those to be deleted. Blocking
    // this single one must keep all 16.
    const qint64 twelfth = tree->groups().at(0)->groupDevices().at(0)->channels().at(12)->ID;
    CommitBlocker blocker(CommitBlocker::GroupChannel, twelfth);

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    // The device's new count is announced even when the trim fails; only the placements stay as
    // they were, and a note tells the user.
    QTRY_COMPARE(refreshesWith(refreshed, 8).size(), 1);
    QCOMPARE(tree->groups().at(0)->groupDevices().at(0)->channels().size(), 16);
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel"), 16);
    QVERIFY(m_neighbours->calls.filter("closeChannelViews:").isEmpty());
    QVERIFY(m_neighbours->calls.filter("dropChannel:").isEmpty());
    QVERIFY(shownNotes().contains("NVR" + KVLanguage::text(9533)));
}

void tst_KVDevicesModel::fewerChannelsReleaseVirtualMembersBeyondTheCount()
{
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 16);
    const qint64 combined = storeDevice("Combined", "", 0, "", "", 0, {}, 0, true);
    // One member on channel 2 and one on channel 12. With 8 channels left the first is still valid
    // and the second is not: it keeps its row in the virtual device but loses its recorder.
    QVERIFY(exec("INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) "
                 "VALUES(?, ?, 2, 0), (?, ?, 12, 1)",
        { combined, nvr, combined, nvr }));
    KVDevicesModel* model = createModel();
    KVDevice* recorder = model->deviceById(nvr);
    KVDevice* virtualDevice = model->deviceById(combined);
    QCOMPARE(virtualDevice->virtualChannelAt(1)->realDevice, recorder);

    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    QTRY_COMPARE(refreshesWith(refreshed, 8).size(), 1);
    QCOMPARE(virtualDevice->virtualChannelAt(0)->realDevice, recorder);
    QCOMPARE(virtualDevice->virtualChannelAt(1)->realDevice, nullptr);
}

void tst_KVDevicesModel::moreChannelsAnnounceAChange()
{
    const qint64 nvr = storeDevice("NVR", "10.2.0.3", 9000, "admin", "Nvr-pass1", 4);
    const qint64 hall = storeGroup("Hall", 0);
    storePlacement(hall, nvr, "NVR", 4);
    KVDevicesModel* model = createModel();
    KVGroupsModel* tree = createTree();
    QSignalSpy refreshed(model, &KVDevicesModel::refresh);
    QSignalSpy redrawn(model, &QAbstractItemModel::dataChanged);
    // Set to zero where the spy starts, so that both count the same signals. The check below then
    // looks for exactly one more than those passed on for the connection.
    m_neighbours->refreshesPassedOn = 0;
    QTRY_COMPARE(model->deviceById(nvr)->ChannelNum, 8u);
    // The connection announces the device too; the rise of the count is announced on top of
    // that, and its row shows the new count.
    QTRY_COMPARE(refreshesWith(refreshed, -2).size(), m_neighbours->refreshesPassedOn + 1);
    bool countRedrawn = false;
    for (const auto& arguments : redrawn) {
        const auto from = arguments.at(0).value<QModelIndex>();
        const auto to = arguments.at(1).value<QModelIndex>();
        // dataChanged names a range of cells, so it is enough that one range includes column 4,
        // which shows the channel count.
        countRedrawn = countRedrawn || (from.column() <= 4 && to.column() >= 4);
    }
    QVERIFY(countRedrawn);
    QCOMPARE(model->data(model->index(0, 4)).toUInt(), 8u);
    QVERIFY(refreshesWith(refreshed, 4).isEmpty());
    // A rise does not add channels to existing placements: the device has 8 now, its placement
    // still the 4 it was stored with.
    QCOMPARE(tree->groups().first()->groupDevices().first()->channels().size(), 4);
}

QTEST_MAIN(tst_KVDevicesModel)
#include "tst_kvdevicesmodel.moc"
