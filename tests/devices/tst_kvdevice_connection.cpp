/*
 * Drives KVDevice through login, loss, refusal and closing against a fleet of simulated recorders,
 * and checks the device's own state, its signals, the calls logged by the adapter and those noted
 * by the router. The fleet, the call log and the router are set up afresh for each test, while the
 * client, the database and the service locator last for the whole run. A test first arranges the
 * recorder's side, then opens the connection, because the device takes in the device information
 * at login. Reports arrive through the event loop, so their effects are awaited with the QTRY
 * macros; what openConnection and closeConnection do at once is compared directly.
 */
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicetable.h"
#include "kvrecordingrouter.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace KVAdapterControl;

namespace {

// The ids, addresses and passwords have to agree with the Target constants below, from which
// makeDevice fills its devices. The 40 channels of "big" are more than a 32-bit channel mask can
// hold, which statusTableMaskNeverAliases relies on.
const QByteArray kFleet = R"({"recorders": [
  {"id": "nvr", "profile": "nvr", "channels": 8, "address": "10.1.0.3", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "older", "profile": "older", "channels": 4, "address": "10.1.0.4", "port": 9000,
   "accounts": [{"user": "admin", "password": "Old-pass1", "rights": "all"}]},
  {"id": "factory", "profile": "factory", "channels": 4, "address": "10.1.0.5", "port": 9000,
   "accounts": [{"user": "admin", "password": "482913", "rights": "all"}]},
  {"id": "big", "profile": "nvr", "channels": 40, "address": "10.1.0.6", "port": 9000,
   "accounts": [{"user": "admin", "password": "Big-pass1", "rights": "all"}]}
]})";

struct Target
{
    const char* id;
    const char* address;
    const char* password;
};
const Target kNvr{"nvr", "10.1.0.3", "Nvr-pass1"};
const Target kOlder{"older", "10.1.0.4", "Old-pass1"};
const Target kFactory{"factory", "10.1.0.5", "482913"};
const Target kBig{"big", "10.1.0.6", "Big-pass1"};

// Gives the command codes in the order they were sent, so comparing the list checks the order as
// well. The call log covers all connections, hence the filter by handle; a call logged without
// arguments is passed over, since first() needs a list that is not empty.
QList<qint64> commandsSentTo(KVAdapterHandle handle)
{
    QList<qint64> codes;
    for (const Call& call : callsOf(QStringLiteral("QKVAdapterSimpleCmd"))) {
        if (call.handle == handle && !call.arguments.isEmpty())
            codes << call.arguments.first();
    }
    return codes;
}

int notesShown()
{
    // The cast gives QCOMPARE the same type on both sides when a test compares with a plain
    // number.
    return int(KvTest::visibleNotes().size());
}

} // namespace

class tst_KVDeviceConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void connectsAndReadsDeviceInformation();
    void fewerChannelsAreStoredThenAnnounced();
    void moreChannelsAnnounceMinusTwo();
    void channelCountZeroIsIgnored();
    void failedRowUpdateAnnouncesNothing();
    void failedDeviceInformationChangesNothing();
    void subscriptionsFollowFlagsAndEdition_data();
    void subscriptionsFollowFlagsAndEdition();
    void statusTableFollowsTheRecorder();
    void statusTableMaskNeverAliases();
    void followsRecorderDownAndBack();
    void refusedLoginEndsLoggedOut();
    void connectionTheLibraryRefusesEndsLoggedOut();
    void openingAgainKeepsTheConnectionUnderWay_data();
    void openingAgainKeepsTheConnectionUnderWay();
    void sessionEndedByRecorderIsReopened();
    void factoryPasswordAsksForNewOne_data();
    void factoryPasswordAsksForNewOne();
    void alarmsArriveAfterLogin();
    void closingStopsEverything();
    void motionAsksForStatusRecord();

private:
    // The fixture keeps the returned device and deletes it in cleanup, so a test must not delete
    // it. With stored false the device gets no row in the database.
    KVDevice* makeDevice(const Target& target, unsigned channels = 0, bool stored = true);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVRecordingRouter> m_router;
    // The devices of the running test, owned here until cleanup has closed and deleted them.
    QList<KVDevice*> m_devices;
};

void tst_KVDeviceConnection::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    QString databaseError;
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();

    // Set before QKVAdapterInit, so that the adapter has its data folder from its first call on.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QKVAdapterInit();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
    // The delay is static and so holds for every device of the run. It is short so that
    // sessionEndedByRecorderIsReopened sees the new login within the time QTRY_COMPARE allows.
    KVDevice::setReconnectDelay(50);
}

void tst_KVDeviceConnection::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_KVDeviceConnection::init()
{
    // The router has to exist before a test opens a device, as the tests read the device's calls
    // from it. The log is cleared last, so a test that counts calls finds none from the setup.
    m_router = std::make_unique<KVRecordingRouter>();
    forgetStoredSettings();
    QVERIFY(loadFleetJson(kFleet));
    setTiming(5, 20, 80);
    clearCalls();
}

void tst_KVDeviceConnection::cleanup()
{
    // Devices are closed while the router still exists, since closing calls it too. The row is
    // deleted before the device object, from which deleteDevice takes what it needs.
    for (KVDevice* device : std::as_const(m_devices)) {
        device->closeConnection(true);
        if (device->ID > 0)
            KVDeviceTable().deleteDevice(device);
        delete device;
    }
    m_devices.clear();
    m_router.reset();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("tooltip"))
            delete widget;
    }
    // Some tests switch to another company, which would change the subscriptions and the password
    // question in the tests that follow.
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    // Checked after every test: once its devices are closed and deleted, no connection may be left
    // open.
    QCOMPARE(openConnectionCount(), 0);
}

// Registers the device for cleanup before anything can fail, then fills it from the target. If the
// row cannot be stored the ID becomes -1, which the tests that need a row catch with ID > 0 and
// which keeps cleanup from deleting a row.
KVDevice* tst_KVDeviceConnection::makeDevice(const Target& target, unsigned channels, bool stored)
{
    auto* device = new KVDevice;
    m_devices << device;
    device->Name = QString::fromLatin1(target.id);
    device->Address = QString::fromLatin1(target.address);
    device->Port = 9000;
    device->User = QStringLiteral("admin");
    device->Password = QString::fromLatin1(target.password);
    device->ChannelNum = channels;
    if (stored) {
        if (KVDeviceTable().addDevice(device) != 0)
            device->ID = -1;
    }
    return device;
}

void tst_KVDeviceConnection::connectsAndReadsDeviceInformation()
{
    KVDevice* device = makeDevice(kNvr, 8);
    QSignalSpy login(device, &KVDevice::loginSuccessful);
    device->openConnection();
    QVERIFY(device->handle());
    // openConnection returns with a handle but not yet logged in. The status is DEV_OFFLINE until
    // the login report comes in through the event loop.
    QCOMPARE(device->status(), DEV_OFFLINE);
    QVERIFY(device->lossNoticeArmed);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(login.last().at(0).toBool(), true); // after "connecting" (false)
    QCOMPARE(device->deviceType, 3);
    QVERIFY(device->hasStatusTable());
    QCOMPARE(device->statusEntryCount(), 8);
    // The device's copy of the rights has to equal the 40 bytes from offset 120 of the recorder's
    // raw device information.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(device->accountRights()), KVDevice::RightsBlockSize),
             deviceInfo(QString::fromLatin1(kNvr.id)).mid(120, 40));
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterAlarmSubscribe")).size(), 1);
    // value(0) gives 0 if no command was sent, so the comparison fails cleanly where first() would
    // be invalid on an empty list.
    QCOMPARE(commandsSentTo(device->handle()).value(0), 611);
    QVERIFY(m_router->calls.contains("deviceLoggedIn"));
}

// The row says 16 channels and the recorder has 4. The signal carries the new count itself, unlike
// the -2 sent when channels are added, and the row is read back with a separate query to show that
// the database was changed and not just the object.
void tst_KVDeviceConnection::fewerChannelsAreStoredThenAnnounced()
{
    KVDevice* device = makeDevice(kOlder, 16);
    QVERIFY(device->ID > 0);
    QSignalSpy channels(device, &KVDevice::updataChannelNum);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(int(device->ChannelNum), 4);
    QCOMPARE(channels.count(), 1);
    QCOMPARE(channels.at(0).at(0).toInt(), 4);
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT ChannelNum FROM TDevice WHERE ID = ?"));
    query.addBindValue(device->ID);
    QVERIFY(query.exec() && query.next());
    QCOMPARE(query.value(0).toInt(), 4);
}

// The count grows from 2 to 8, yet the signal carries -2 and not 8. A receiver has to read the new
// number from ChannelNum.
void tst_KVDeviceConnection::moreChannelsAnnounceMinusTwo()
{
    KVDevice* device = makeDevice(kNvr, 2);
    QVERIFY(device->ID > 0);
    QSignalSpy channels(device, &KVDevice::updataChannelNum);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(int(device->ChannelNum), 8);
    QCOMPARE(channels.count(), 1);
    QCOMPARE(channels.at(0).at(0).toInt(), -2);
}

void tst_KVDeviceConnection::channelCountZeroIsIgnored()
{
    // Has to happen before the connection is opened. With this byte at zero the device keeps its 6
    // channels, where the same recorder otherwise brings the count to 4.
    QVERIFY(setDeviceInfoByte(QString::fromLatin1(kOlder.id), 166, 0));
    KVDevice* device = makeDevice(kOlder, 6);
    QSignalSpy channels(device, &KVDevice::updataChannelNum);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(int(device->ChannelNum), 6);
    QCOMPARE(channels.count(), 0);
}

void tst_KVDeviceConnection::failedRowUpdateAnnouncesNothing()
{
    KVDevice* device = makeDevice(kOlder, 9, false);
    // The ID passes for a stored device, but the update finds nothing to change. The object still
    // takes the recorder's 4 channels in place of 9; just the signal is held back, so receivers
    // are not told of a count the database does not have.
    device->ID = 987654; // no such row
    QSignalSpy channels(device, &KVDevice::updataChannelNum);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(int(device->ChannelNum), 4);
    QCOMPARE(channels.count(), 0);
}

void tst_KVDeviceConnection::failedDeviceInformationChangesNothing()
{
    // The login itself still succeeds and is announced with true. What depends on the device
    // information stays as it was: type 0, the 5 channels given here, no status table and no
    // command sent.
    failNextCall(QStringLiteral("QKVAdapterGetDevInfo"));
    KVDevice* device = makeDevice(kNvr, 5, false);
    QSignalSpy login(device, &KVDevice::loginSuccessful);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(login.last().at(0).toBool(), true);
    QCOMPARE(device->deviceType, 0);
    QCOMPARE(int(device->ChannelNum), 5);
    QVERIFY(!device->hasStatusTable());
    QVERIFY(commandsSentTo(device->handle()).isEmpty());
}

// Each row gives the commands expected, in order. Kind 3 brings 611, the firmware flag 610, and
// the extra status flag 612 and 613. The last row shows the company's part: for Kestrin 610 is
// left out although the firmware flag is set.
void tst_KVDeviceConnection::subscriptionsFollowFlagsAndEdition_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("firmware");
    QTest::addColumn<bool>("extraStatus");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QList<qint64>>("codes");
    QTest::newRow("plain") << 0 << false << false << "kelvomar" << QList<qint64>{};
    QTest::newRow("kind 3") << 3 << false << false << "kelvomar" << QList<qint64>{611};
    QTest::newRow("everything") << 3 << true << true << "kelvomar" << QList<qint64>{611, 610, 612, 613};
    QTest::newRow("firmware") << 0 << true << false << "Obrant" << QList<qint64>{610};
    QTest::newRow("firmware, Kestrin") << 0 << true << true << "Kestrin" << QList<qint64>{612, 613};
}

void tst_KVDeviceConnection::subscriptionsFollowFlagsAndEdition()
{
    QFETCH(int, kind);
    QFETCH(bool, firmware);
    QFETCH(bool, extraStatus);
    QFETCH(QString, company);
    QFETCH(QList<qint64>, codes);
    Model_ServiceLocator::appSettings()->setCompany(company, QStringLiteral("1.0.0"), false);
    const QString id = QString::fromLatin1(kOlder.id);
    const QByteArray info = deviceInfo(id);
    // The kind sits in the low four bits of byte 5, so the high four are kept as the recorder had
    // them: a byte of 0x10 with kind 3 becomes 0x13.
    QVERIFY(setDeviceInfoByte(id, 5, quint8((quint8(info[5]) & 0xF0) | kind)));
    // The firmware case switches two places together, byte 173 and bit 0x40 of byte 231; the extra
    // status flag is bit 0x40 of byte 230. Both are written in the false case too, so a row does
    // not depend on what the profile holds.
    QVERIFY(setDeviceInfoByte(id, 173, firmware ? 1 : 0));
    QVERIFY(setDeviceInfoByte(id, 231, firmware ? 0x40 : 0));
    QVERIFY(setDeviceInfoByte(id, 230, extraStatus ? 0x40 : 0));

    KVDevice* device = makeDevice(kOlder, 4, false);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(device->hasFirmwareNotice, firmware);
    QCOMPARE(device->hasExtraStatus, extraStatus);
    QCOMPARE(commandsSentTo(device->handle()), codes);
}

void tst_KVDeviceConnection::statusTableFollowsTheRecorder()
{
    KVDevice* device = makeDevice(kNvr, 8, false);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    // Waits until the recorder's own table has been applied. Otherwise it could arrive after the
    // change to channel 5 below and blur which message set the entry.
    QTRY_VERIFY(m_router->countPrefix(QStringLiteral("applyChannelMask")) > 0);

    QVERIFY(setChannelState(QString::fromLatin1(kNvr.id), 5, 2, 0x21, 0x403));
    QTRY_VERIFY(m_router->calls.contains("applyChannelState(5,2)"));
    const KVChannelStatusEntry* entry = device->statusEntry(5);
    QVERIFY(entry);
    QCOMPARE(int(entry->connectionState), 2);
    QCOMPARE(entry->protocol, 0x21u);
    QCOMPARE(entry->capabilities, 0x403u);

    // Going offline clears every channel's online mark; the table itself stays for the next login.
    QVERIFY(setRecorderOnline(QString::fromLatin1(kNvr.id), false));
    QTRY_COMPARE(device->status(), DEV_OFFLINE);
    QCOMPARE(int(device->statusEntry(5)->connectionState), 0);
    const KVChannelStatusEntry* before = device->statusEntry(0);
    QVERIFY(setRecorderOnline(QString::fromLatin1(kNvr.id), true));
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    // The entry has the same address after the second login, so the table was kept through the
    // loss and not built anew. Closing the connection is different: closingStopsEverything finds
    // no table afterwards.
    QCOMPARE(device->statusEntry(0), before);
}

void tst_KVDeviceConnection::statusTableMaskNeverAliases()
{
    const QString id = QString::fromLatin1(kBig.id);
    KVDevice* device = makeDevice(kBig, 40, false);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(device->statusEntryCount(), 40);
    QTRY_VERIFY(m_router->countPrefix(QStringLiteral("applyChannelMask")) > 0); // the recorder's own
    // The comparison below is with the whole list of calls, so those from the recorder's first
    // table must be gone.
    m_router->calls.clear();

    // A full table for 40 channels, all offline at first. The lambda writes state 2 at byte 28 of
    // a channel's entry; it holds the table by reference, so marks add up from one message to the
    // next.
    QByteArray table(KVDevice::StatusTableHeaderSize + 40 * KVDevice::StatusTableEntryStride, '\0');
    auto setOnline = [&](int channel) {
        table[KVDevice::StatusTableHeaderSize + channel * KVDevice::StatusTableEntryStride + 28] = char(2);
    };
    setOnline(33); // would pose as channel 1 in a 32-bit mask
    QCOMPARE(postDeviceMessage(id, 611, table), 1);
    // Channel 33 has no bit in a 32-bit mask and must leave it at 0. A shift count wrapped at 32
    // would give 33 - 32 = 1 and show channel 1 as online.
    QTRY_COMPARE(m_router->calls, (QStringList{"applyChannelMask(0)", "refreshDevice(0)"}));
    QCOMPARE(int(device->statusEntry(33)->connectionState), 2); // its own entry still says so
    QCOMPARE(int(device->statusEntry(1)->connectionState), 0);

    m_router->calls.clear();
    setOnline(1);
    setOnline(31);
    QCOMPARE(postDeviceMessage(id, 611, table), 1);
    QTRY_VERIFY(!m_router->calls.isEmpty());
    // Channels 1 and 31 give 0x00000002 + 0x80000000 = 0x80000002, while 33, still marked in the
    // table, adds nothing. The cast makes the value negative, since the expected text is that of a
    // signed int.
    QCOMPARE(m_router->calls.first(), QStringLiteral("applyChannelMask(%1)").arg(int(0x80000002u)));
}

void tst_KVDeviceConnection::followsRecorderDownAndBack()
{
    KVDevice* device = makeDevice(kOlder, 4, false);
    QSignalSpy login(device, &KVDevice::loginSuccessful);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QVERIFY(setRecorderOnline(QString::fromLatin1(kOlder.id), false));
    QTRY_COMPARE(device->status(), DEV_OFFLINE);
    QVERIFY(m_router->calls.contains("deviceDisconnected"));
    QVERIFY(setRecorderOnline(QString::fromLatin1(kOlder.id), true));
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    // The signal is also emitted with false while connecting, so its plain count would be too
    // high. Adding up the true ones gives 2: the first login and the one after the recorder came
    // back.
    int logins = 0;
    for (const QList<QVariant>& emitted : std::as_const(login))
        logins += emitted.at(0).toBool();
    QCOMPARE(logins, 2);
    QCOMPARE(login.last().at(0).toBool(), true);
    QCOMPARE(notesShown(), 0); // a retried loss says nothing
}

void tst_KVDeviceConnection::refusedLoginEndsLoggedOut()
{
    KVDevice* device = makeDevice(kOlder, 4, false);
    device->Password = QStringLiteral("wrong");
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGOUT);
    QVERIFY(!device->handle());
    QCOMPARE(openConnectionCount(), 0);
    QCOMPARE(notesShown(), 1);
    // Nothing reopens a refused login by itself: a reopening would redraw the device's row.
    QSignalSpy reopened(m_router.get(), &KVRecordingRouter::called);
    // Waits for a router call and not for a status, because a reopened login would be refused
    // again and could be back at DEV_LOGOUT by the time it is looked at. The 300 ms are well
    // beyond the reconnect delay of 50 set in initTestCase.
    QVERIFY(!reopened.wait(300));
    QCOMPARE(device->status(), DEV_LOGOUT);
    QCOMPARE(openConnectionCount(), 0);
}

void tst_KVDeviceConnection::connectionTheLibraryRefusesEndsLoggedOut()
{
    KVDevice* device = makeDevice(kOlder, 4, false);
    // Applies to the next start call alone, so the second openConnection further down goes
    // through. The refusal is known at once, which is why the state is checked without waiting for
    // the event loop.
    failNextCall(QStringLiteral("QKVAdapterConnectionStartEx"));
    device->openConnection();
    QVERIFY(!device->handle());
    QCOMPARE(device->status(), DEV_LOGOUT);
    QVERIFY(!device->lossNoticeArmed);
    QCOMPARE(notesShown(), 1);
    QVERIFY(m_router->calls.contains("refreshDevice(0)"));

    // No connection exists to report anything later: the device is not left "connecting".
    QSignalSpy reported(m_router.get(), &KVRecordingRouter::called);
    QVERIFY(!reported.wait(200));
    QCOMPARE(device->status(), DEV_LOGOUT);

    // The user's next attempt, once the library takes it on, connects as usual.
    device->openConnection();
    QVERIFY(device->handle());
    QTRY_COMPARE(device->status(), DEV_LOGIN);
}

void tst_KVDeviceConnection::openingAgainKeepsTheConnectionUnderWay_data()
{
    QTest::addColumn<bool>("lostFirst");
    QTest::newRow("while it logs in") << false;
    QTest::newRow("while the library retries a lost one") << true;
}

// The models open every stored device as they load, and a user or a caller may ask again
// before the first login has answered: a second connection would leak the first, and the
// reports of both would make the device flicker between "connecting" and logged in.
void tst_KVDeviceConnection::openingAgainKeepsTheConnectionUnderWay()
{
    QFETCH(bool, lostFirst);
    KVDevice* device = makeDevice(kOlder, 4, false);
    device->openConnection();
    if (lostFirst) {
        QTRY_COMPARE(device->status(), DEV_LOGIN);
        QVERIFY(setRecorderOnline(QString::fromLatin1(kOlder.id), false));
        QTRY_COMPARE(device->status(), DEV_OFFLINE);
    }
    // The handle must be there in both rows: a lost connection is DEV_OFFLINE but still belongs to
    // the device, as the library goes on retrying it. A null handle here would make the comparison
    // below meaningless.
    const KVAdapterHandle first = device->handle();
    QVERIFY(first);
    device->openConnection();
    QCOMPARE(device->handle(), first);
    QCOMPARE(openConnectionCount(), 1);
    // The recorder has to come back before a login can be awaited; the library's retry then uses
    // the connection already there.
    if (lostFirst)
        QVERIFY(setRecorderOnline(QString::fromLatin1(kOlder.id), true));
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    // One start call in the whole test shows that the second openConnection did not close the
    // first connection and start another, which the count of open connections alone would not
    // tell.
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterConnectionStartEx")).size(), 1);
    QCOMPARE(device->handle(), first);
    KVDeviceInfo info {};
    // The handle is not just unchanged but still answers a query; 0 means success.
    QCOMPARE(device->queryDeviceInfo(device->handle(), &info), 0);
}

void tst_KVDeviceConnection::sessionEndedByRecorderIsReopened()
{
    KVDevice* device = makeDevice(kOlder, 4, false);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(postConnectionState(QString::fromLatin1(kOlder.id), 107), 1);
    // DEV_LOGOUT is a passing state here, since the device reopens by itself after the reconnect
    // delay. That is the opposite of a refused login, which stays logged out. The delay must leave
    // QTRY_COMPARE time to see this state.
    QTRY_COMPARE(device->status(), DEV_LOGOUT);
    QCOMPARE(notesShown(), 1);
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QVERIFY(device->handle());
}

void tst_KVDeviceConnection::factoryPasswordAsksForNewOne_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<int>("asks");
    QTest::newRow("Tamsel") << "Tamsel" << 1;
    QTest::newRow("Obrant") << "Obrant" << 1;
    QTest::newRow("other editions") << "kelvomar" << 0;
}

// The recorder, its password and its information are the same in each row, so the company alone
// decides whether the user is asked. Where nothing is asked the test ends after that check.
void tst_KVDeviceConnection::factoryPasswordAsksForNewOne()
{
    QFETCH(QString, company);
    QFETCH(int, asks);
    Model_ServiceLocator::appSettings()->setCompany(company, QStringLiteral("1.0.0"), false);
    QVERIFY(setDeviceInfoByte(QString::fromLatin1(kFactory.id), 173, 1));
    KVDevice* device = makeDevice(kFactory, 4, false);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(device->mustChangePassword, asks);
    if (!asks)
        return;

    // The user sets a new password; the recorder ends the session (104). That drop is silent
    // and keeps the device's state. The library's own retry still holds the old password, so
    // it is kept away here while the device, given the new password as the device list does
    // after such a change, connects again.
    setTiming(5, 5000, 5000);
    // Created after the first login, so an empty spy further down means that the dropped session
    // emitted neither true nor false.
    QSignalSpy login(device, &KVDevice::loginSuccessful);
    QVERIFY(setPassword(QString::fromLatin1(kFactory.id), "admin", "N3w-pass!"));
    // The flag going back to 0 is the sign that the device has handled the drop. The checks that
    // follow, that nothing else changed, mean something just because they come after it.
    QTRY_COMPARE(device->mustChangePassword, 0);
    QCOMPARE(device->status(), DEV_LOGIN);
    QVERIFY(login.isEmpty());
    QCOMPARE(notesShown(), 0);

    // Closing first is necessary: openConnection keeps a connection that is under way, and this
    // one still holds the old password.
    device->closeConnection(false);
    device->Password = QStringLiteral("N3w-pass!");
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QVERIFY(!login.isEmpty());
    QCOMPARE(login.last().at(0).toBool(), true);
    QVERIFY(device->handle());
    QCOMPARE(device->mustChangePassword, 0); // the new password is not the factory one
    QCOMPARE(notesShown(), 0);
}

void tst_KVDeviceConnection::alarmsArriveAfterLogin()
{
    KVDevice* device = makeDevice(kOlder, 4, false);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    QCOMPARE(raiseAlarm(QString::fromLatin1(kOlder.id), 192, 2, true), 1);
    QTRY_VERIFY(m_router->calls.contains("queueAlarm(192)"));
    // The payload is the 20-byte alarm record of five 32-bit values. Its first value is the
    // channel, here the 2 passed to raiseAlarm.
    const QByteArray record = m_router->queuedPayloads.last();
    QCOMPARE(record.size(), 20);
    QCOMPARE(qFromLittleEndian<qint32>(record.constData()), 2);
}

// Closing takes effect before closeConnection returns, so the state is compared without waiting.
// The router calls are compared as a whole list, which makes their order part of the check: a call
// added to or moved within the closing has to be changed here too.
void tst_KVDeviceConnection::closingStopsEverything()
{
    KVDevice* device = makeDevice(kNvr, 8, false);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    m_router->calls.clear();
    device->closeConnection(true);
    QCOMPARE(device->status(), DEV_LOGOUT);
    QVERIFY(!device->handle());
    QCOMPARE(device->deviceType, 0);
    QVERIFY(!device->hasStatusTable());
    QCOMPARE(openConnectionCount(), 0);
    QCOMPARE(m_router->calls, (QStringList{"closeDeviceViews", "refreshChannelStates", "refreshDevice(1)",
                                           "updateUpgrade(0,0,1)"}));
    // Nothing of the closed connection arrives afterwards.
    m_router->calls.clear();
    QSignalSpy arrived(m_router.get(), &KVRecordingRouter::called);
    // The result is 0 where alarmsArriveAfterLogin gets 1 for a device that is logged in: the
    // alarm finds no connection to go to. The wait then gives anything still queued time to show
    // up.
    QCOMPARE(raiseAlarm(QString::fromLatin1(kNvr.id), 191, 0, true), 0);
    QVERIFY(!arrived.wait(100));
    QVERIFY(m_router->calls.isEmpty());
    device->closeConnection(false); // a second close does nothing
    QVERIFY(m_router->calls.isEmpty());
}

void tst_KVDeviceConnection::motionAsksForStatusRecord()
{
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("Fostrel"), QStringLiteral("1.0.0"), false);
    const QString id = QString::fromLatin1(kOlder.id);
    // The company and this byte are both set before the connection is opened, so they are in place
    // when the device logs in.
    QVERIFY(setDeviceInfoByte(id, 240, 0x02));
    KVDevice* device = makeDevice(kOlder, 4, false);
    device->openConnection();
    QTRY_COMPARE(device->status(), DEV_LOGIN);
    // Drops the commands sent during login, so the list compared at the end holds just what the
    // motion alarm caused: a single 614.
    clearCalls();
    QCOMPARE(raiseAlarm(id, 191, 1, true), 1);
    QTRY_VERIFY(m_router->calls.contains("queueAlarm(191)"));
    QCOMPARE(commandsSentTo(device->handle()), QList<qint64>{614});
}

QTEST_MAIN(tst_KVDeviceConnection)
#include "tst_kvdevice_connection.moc"
