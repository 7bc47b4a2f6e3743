/*
 * Feeds hand-made KVDeviceEvent objects into a bare KVDevice and checks what the device makes of
 * them: its status, its signals, the notes on screen and the calls it hands to a recording router.
 * Each test gets a new router and device from init(), sends events through the small helpers, and
 * compares the router's call list. Delivery is synchronous, so most checks follow the send
 * directly; only reopening after a close is waited for. Services and the adapter are set up once
 * for all tests, while the company setting is shared state that cleanup() puts back.
 */
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvupgradedetectpage.h"
#include "kvrecordingrouter.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

// sendEvent() delivers before it returns, so the event can live on the stack and callers can check
// the outcome on their next line. With postEvent() the event would have to be on the heap and the
// event loop would have to run first.
void send(KVDevice& device, int type, int code, const QByteArray& payload = QByteArray())
{
    KVDeviceEvent event(type, code, &device, payload);
    QCoreApplication::sendEvent(&device, &event);
}

void sendState(KVDevice& device, int code)
{
    send(device, KVEventConnectionState, code);
}

void sendMessage(KVDevice& device, int code, const QByteArray& payload)
{
    send(device, KVEventDeviceMessage, code, payload);
}

// Packs the values as consecutive little-endian 32-bit numbers, whatever the host's byte order.
// size is a minimum length that is filled up with zeros: ints({1, 1}, 19) gives 8 bytes of values
// and 11 zero bytes, while the default 0 gives exactly four bytes for each value.
QByteArray ints(std::initializer_list<qint32> values, int size = 0)
{
    QByteArray bytes(std::max<int>(size, int(values.size()) * 4), '\0');
    int offset = 0;
    for (qint32 value : values) {
        qToLittleEndian(value, bytes.data() + offset);
        offset += 4;
    }
    return bytes;
}

// Appends byte by byte so that zeros count as content: bytes(0, 0) is a payload of length 2,
// whereas building it from a C string would end at the first zero.
QByteArray bytes(char first, char second)
{
    QByteArray result;
    result.append(first);
    result.append(second);
    return result;
}

QList<QWidget*> notes()
{
    return KvTest::visibleNotes();
}

// Joins the texts of all labels below the note, so a check for the device's name does not depend
// on which label shows it.
QString noteText(QWidget* note)
{
    QStringList texts;
    for (QLabel* label : note->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char(' '));
}

// Records the answers it is handed, in order of arrival. kestrinHandsAnswerToDetectPage() also
// destroys it early to see that the device's pointer to it becomes null.
class DetectPage : public QObject, public KVUpgradeDetectPage
{
public:
    QList<int> results;
    void showDetectResult(int result) override { results << result; }
};

} // namespace

class tst_KVDeviceEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginHandsOnInOrder();
    void lossNotesOnceUntilNextLogin_data();
    void lossNotesOnceUntilNextLogin();
    void lossAfterPasswordChangeIsSilent();
    void connectingMarksOffline_data();
    void connectingMarksOffline();
    void closedByDeviceNotesAndClears_data();
    void closedByDeviceNotesAndClears();
    void noticesOfTheConnection();
    void deviceNoticesStopViews();
    void upgradeProgressPassesEachPercentOnce();
    void upgradeProgressNeedsFirmwareNotice();
    void firmwareAnswerOfStatusRecord_data();
    void firmwareAnswerOfStatusRecord();
    void kestrinHandsAnswerToDetectPage();
    void alarmsAreQueuedWithTheirPayload_data();
    void alarmsAreQueuedWithTheirPayload();
    void unknownMessagesQueuedWithoutPayload();
    void channelStateOnlyForKindThree();
    void statusTableNeedsATable();
    void malformedPayloadsAreIgnored_data();
    void malformedPayloadsAreIgnored();
    void otherEventTypesAreIgnored();

private:
    // Members are destroyed in reverse order of declaration: device, then router, then locator.
    // cleanup() keeps the same order for the two that are renewed for each test.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVRecordingRouter> m_router;
    std::unique_ptr<KVDevice> m_device;
};

void tst_KVDeviceEvents::initTestCase()
{
    KvTest::wipeHome();
    KVAppInfo::companyName() = QStringLiteral("kelvomar");
    KVAppInfo::fillFromExecutable(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Orvik")));
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    Model_MsgHelper::registerService();
    // Kept in a member so that one locator serves all test functions; a local one would be gone
    // when this function returns.
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    QVERIFY(Model_MsgHelper::instance());
    QKVAdapterInit();
}

// The router is created before the device, so a router is there for the device's whole life. The
// four channels make 0 to 3 the valid channel numbers, which the alarm and malformed payload tests
// build on.
void tst_KVDeviceEvents::init()
{
    m_router = std::make_unique<KVRecordingRouter>();
    m_device = std::make_unique<KVDevice>();
    m_device->ID = 7;
    m_device->Name = QStringLiteral("Gate");
    m_device->ChannelNum = 4;
}

// The device goes before the router it calls. Notes are deleted here because notes() counts the
// visible ones, and a leftover would add to the next test's count. The company setting is put back
// because two tests change it.
void tst_KVDeviceEvents::cleanup()
{
    m_device.reset();
    m_router.reset();
    qDeleteAll(notes());
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
}

// State 101 is the login. The whole call list is compared, so an extra call, a missing one or a
// changed order fails the test.
void tst_KVDeviceEvents::loginHandsOnInOrder()
{
    QSignalSpy login(m_device.get(), &KVDevice::loginSuccessful);
    sendState(*m_device, 101);
    QCOMPARE(m_device->status(), DEV_LOGIN);
    // A login leaves this flag set. lossNotesOnceUntilNextLogin() checks the visible side of it:
    // one note for the first loss after each login.
    QVERIFY(m_device->lossNoticeArmed);
    QCOMPARE(login.count(), 1);
    QCOMPARE(login.at(0).at(0).toBool(), true);
    QCOMPARE(m_router->calls, (QStringList{"refreshDevice(0)", "deviceLoggedIn", "refreshChannelStates"}));
    QVERIFY(notes().isEmpty());
}

void tst_KVDeviceEvents::lossNotesOnceUntilNextLogin_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("103") << 103;
    QTest::newRow("104") << 104;
}

// Runs the same steps for codes 103 and 104: login, loss, the same loss again, then a new login
// and another loss. The repeated loss must not add a note; the one after the new login must.
void tst_KVDeviceEvents::lossNotesOnceUntilNextLogin()
{
    QFETCH(int, code);
    sendState(*m_device, 101);
    // Drops the three calls of the login, so that the first entries compared below belong to the
    // loss.
    m_router->calls.clear();
    QSignalSpy login(m_device.get(), &KVDevice::loginSuccessful);

    sendState(*m_device, code);
    QCOMPARE(m_device->status(), DEV_OFFLINE);
    QCOMPARE(login.count(), 1);
    QCOMPARE(login.at(0).at(0).toBool(), false);
    // Only the first two calls and the last one are fixed; what is called between them is left
    // open.
    QCOMPARE(m_router->calls.mid(0, 2), (QStringList{"stopDeviceAlarmActions", "stopDeviceRecords"}));
    QCOMPARE(m_router->calls.last(), QStringLiteral("refreshChannelStates"));
    QCOMPARE(notes().size(), 1);
    QVERIFY(noteText(notes().first()).contains(QStringLiteral("Gate")));

    sendState(*m_device, code);
    QCOMPARE(notes().size(), 1);

    sendState(*m_device, 101);
    sendState(*m_device, code);
    // The first note is still on screen, so the total is 2 although the second login allowed only
    // one more.
    QCOMPARE(notes().size(), 2);
}

// With mustChangePassword set, the first 104 is used up by the flag: the status stays DEV_LOGIN,
// the flag falls to 0 and no note appears. A second 104 finds the flag cleared and takes the
// device offline with a note.
void tst_KVDeviceEvents::lossAfterPasswordChangeIsSilent()
{
    sendState(*m_device, 101);
    m_device->mustChangePassword = 1;
    m_router->calls.clear();

    sendState(*m_device, 104);
    QCOMPARE(m_device->status(), DEV_LOGIN);
    QCOMPARE(m_device->mustChangePassword, 0);
    QCOMPARE(m_router->calls, QStringList{"refreshChannelStates"});
    QVERIFY(notes().isEmpty());

    // The next loss is an ordinary one again.
    sendState(*m_device, 104);
    QCOMPARE(m_device->status(), DEV_OFFLINE);
    QCOMPARE(notes().size(), 1);
}

void tst_KVDeviceEvents::connectingMarksOffline_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("connecting") << 2;
    QTest::newRow("retrying") << 105;
}

// Codes 2 and 105 both take a logged-in device offline and tell the views, but show no note,
// unlike a loss. loginSuccessful is emitted once for the change.
void tst_KVDeviceEvents::connectingMarksOffline()
{
    QFETCH(int, code);
    sendState(*m_device, 101);
    m_router->calls.clear();
    QSignalSpy login(m_device.get(), &KVDevice::loginSuccessful);

    sendState(*m_device, code);
    QCOMPARE(m_device->status(), DEV_OFFLINE);
    QCOMPARE(login.count(), 1);
    QCOMPARE(m_router->calls, (QStringList{"refreshDevice(0)", "deviceDisconnected", "updateUpgrade(0,0,1)",
                                           "refreshChannelStates"}));
    QVERIFY(notes().isEmpty());

    // Already offline: the row is not redrawn again.
    m_router->calls.clear();
    sendState(*m_device, code);
    QCOMPARE(m_router->count("refreshDevice(0)"), 0);
}

// The reopens column tells the two closes apart: after 107 the device connects again by itself,
// after 106 it stays closed.
void tst_KVDeviceEvents::closedByDeviceNotesAndClears_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("reopens");
    QTest::newRow("login refused") << 106 << false;
    QTest::newRow("closed by the recorder") << 107 << true;
}

void tst_KVDeviceEvents::closedByDeviceNotesAndClears()
{
    QFETCH(int, code);
    QFETCH(bool, reopens);
    // The delay is static and so applies to all devices; 20 ms keeps the wait short, and the last
    // line sets 30000 for what follows.
    KVDevice::setReconnectDelay(20);
    sendState(*m_device, 101);
    m_router->calls.clear();

    sendState(*m_device, code);
    QVERIFY(!m_device->handle());
    QCOMPARE(m_device->status(), DEV_LOGOUT);
    QVERIFY(m_router->calls.contains("closeDeviceViews"));
    // The router notes whether the schedule mutex was held while the views were closed. That
    // tryLock() then succeeds shows that the device has released it again; it is unlocked at once
    // so that the next close can take it.
    QVERIFY(m_router->mutexHeldDuringClose);
    QVERIFY(m_router->schedule.tryLock());
    m_router->schedule.unlock();
    QCOMPARE(m_router->calls.first(), QStringLiteral("stopDeviceAlarmActions"));
    QCOMPARE(notes().size(), 1);

    // Always noted, also right after another close.
    sendState(*m_device, code);
    QCOMPARE(notes().size(), 2);

    if (reopens) {
        // Reopening comes from a timer, so the status is polled. DEV_OFFLINE is what a device
        // shows while connecting, see connectingMarksOffline(), and so marks the new attempt.
        QTRY_COMPARE(m_device->status(), DEV_OFFLINE);
    } else {
        // Reopening would redraw the device's row: nothing may come, well past the pause.
        QSignalSpy reopened(m_router.get(), &KVRecordingRouter::called);
        // wait() returns false when no signal came in time; 200 ms is ten times the delay set
        // above.
        QVERIFY(!reopened.wait(200));
        QCOMPARE(m_device->status(), DEV_LOGOUT);
    }
    m_device->closeConnection(true);
    KVDevice::setReconnectDelay(30000);
}

// Codes 108 and 109 each show a note and leave the status alone. The unlisted code 555 still
// refreshes the channel states, which is the one call it may cause. The status is DEV_LOGOUT
// because no login was sent.
void tst_KVDeviceEvents::noticesOfTheConnection()
{
    sendState(*m_device, 108);
    sendState(*m_device, 109);
    QCOMPARE(notes().size(), 2);
    QCOMPARE(m_router->calls, (QStringList{"refreshChannelStates", "refreshChannelStates"}));
    m_router->calls.clear();
    sendState(*m_device, 555);
    QCOMPARE(m_router->calls, QStringList{"refreshChannelStates"});
    QCOMPARE(m_device->status(), DEV_LOGOUT);
}

// Three codes go in and exactly two calls come out, so one of them causes no call on the router.
void tst_KVDeviceEvents::deviceNoticesStopViews()
{
    send(*m_device, KVEventDeviceNotice, 306);
    send(*m_device, KVEventDeviceNotice, 307);
    send(*m_device, KVEventDeviceNotice, 308);
    QCOMPARE(m_router->calls, (QStringList{"stopMainStreamViews", "stopRemotePlayback"}));
}

// Each report is a percentage and a state. In state 1 a repeated percentage is dropped, so 10, 10,
// 20 gives two calls. In state 2 both reports of 50 pass, and states 0 and 3 pass as well. States
// 4 and 9 cause no call.
void tst_KVDeviceEvents::upgradeProgressPassesEachPercentOnce()
{
    m_device->hasFirmwareNotice = true;
    const QList<QPair<int, int>> reports{{10, 1}, {10, 1}, {20, 1}, {50, 2}, {50, 2}, {0, 0}, {9, 3}, {30, 4}, {30, 9}};
    for (const auto& report : reports)
        sendMessage(*m_device, 203, bytes(char(report.first), char(report.second)));
    QCOMPARE(m_router->calls, (QStringList{"updateUpgrade(1,10,0)", "updateUpgrade(1,20,0)", "updateUpgrade(2,50,0)",
                                           "updateUpgrade(2,50,0)", "updateUpgrade(0,0,0)", "updateUpgrade(3,9,0)"}));
    // Only state 1 moves the remembered percentage: it stays 20 although 50, 0, 9 and 30 came
    // later in other states.
    QCOMPARE(m_device->lastUpgradeProgress, 20);
}

// The same bytes that open the previous test, but without hasFirmwareNotice, must not reach the
// router.
void tst_KVDeviceEvents::upgradeProgressNeedsFirmwareNotice()
{
    sendMessage(*m_device, 203, bytes(char(10), char(1)));
    QVERIFY(m_router->calls.isEmpty());
}

void tst_KVDeviceEvents::firmwareAnswerOfStatusRecord_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("new firmware") << 1 << QStringList{"addUpgradeDevice"};
    QTest::newRow("add and start") << 5 << QStringList{"addAndStartUpgrade"};
    QTest::newRow("latest") << 3 << QStringList{};
}

void tst_KVDeviceEvents::firmwareAnswerOfStatusRecord()
{
    QFETCH(int, answer);
    QFETCH(QStringList, calls);
    m_device->hasFirmwareNotice = true;
    // 40 is a marker: an answer that starts or adds an upgrade resets it to -1, and the answer 3
    // leaves it. Since -1 equals no percentage, the first progress report afterwards is not taken
    // for a repetition.
    m_device->lastUpgradeProgress = 40;
    QByteArray record(KVDevice::StatusRecordSize, '\0');
    record[KVDevice::StatusRecordFirmwareByte] = char(answer);
    sendMessage(*m_device, 614, record);
    QCOMPARE(m_router->calls, calls);
    QCOMPARE(m_device->lastUpgradeProgress, calls.isEmpty() ? 40 : -1);

    // Without the firmware capability the answer is not acted on.
    m_router->calls.clear();
    m_device->hasFirmwareNotice = false;
    sendMessage(*m_device, 610, record);
    QVERIFY(m_router->calls.isEmpty());
}

// Under this company setting the firmware answer goes to the page that asked and not to the
// router, so the router's list stays empty throughout.
void tst_KVDeviceEvents::kestrinHandsAnswerToDetectPage()
{
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("Kestrin"), QStringLiteral("1.0.0"), false);
    m_device->hasFirmwareNotice = true;
    QByteArray record(KVDevice::StatusRecordSize, '\0');
    record[KVDevice::StatusRecordFirmwareByte] = char(1);
    sendMessage(*m_device, 610, record); // no page asked: nothing
    auto page = std::make_unique<DetectPage>();
    // The device does not own the page; it only watches it, which is why page.reset() below leaves
    // upgradePage null.
    m_device->upgradePage = page.get();
    sendMessage(*m_device, 610, record);
    QCOMPARE(page->results, QList<int>{1});
    QVERIFY(m_router->calls.isEmpty());
    page.reset();
    QVERIFY(m_device->upgradePage.isNull());
    // No comparison follows: the point is that delivery gets through with the page gone.
    sendMessage(*m_device, 610, record); // the page went away meanwhile
}

void tst_KVDeviceEvents::alarmsAreQueuedWithTheirPayload_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("video loss") << 189;
    QTest::newRow("motion") << 191;
    QTest::newRow("alarm input") << 192;
}

void tst_KVDeviceEvents::alarmsAreQueuedWithTheirPayload()
{
    QFETCH(int, code);
    // Channel 3 is the highest valid one with four channels, and five numbers make 20 bytes, the
    // shortest accepted length; the malformed rows use 19. The payload must arrive in the queue
    // unchanged.
    const QByteArray record = ints({3, 1, 0, 0, 0});
    sendMessage(*m_device, code, record);
    QCOMPARE(m_router->calls, QStringList{QStringLiteral("queueAlarm(%1)").arg(code)});
    QCOMPARE(m_router->queuedPayloads.first(), record);
}

void tst_KVDeviceEvents::unknownMessagesQueuedWithoutPayload()
{
    // The twelve bytes sent must not reach the queue: an unknown code is passed on with an empty
    // payload.
    sendMessage(*m_device, 612, QByteArray(12, 'x'));
    QCOMPARE(m_router->calls, QStringList{"queueAlarm(612)"});
    QVERIFY(m_router->queuedPayloads.first().isEmpty());
}

void tst_KVDeviceEvents::channelStateOnlyForKindThree()
{
    // The first number is the channel and the second its state, as in applyChannelState(2,2). The
    // same bytes are sent twice, so only deviceType can make the difference.
    const QByteArray message = ints({2, 2, 0, 0, 0x11, 0x403});
    sendMessage(*m_device, 190, message);
    QVERIFY(m_router->calls.isEmpty());

    m_device->deviceType = 3;
    sendMessage(*m_device, 190, message);
    QCOMPARE(m_router->calls, (QStringList{"applyChannelState(2,2)", "refreshDevice(0)", "queueAlarm(190)"}));
}

// The table itself and how its mask is read: tst_kvdevice_connection, where a recorder's login
// gives the device its table.
void tst_KVDeviceEvents::statusTableNeedsATable()
{
    m_device->deviceType = 3;
    QVERIFY(!m_device->hasStatusTable());
    // Sized in full for four channels with one non-zero byte in the first entry, so it is the
    // absence of a table in the device, and not a short payload, that stops it.
    QByteArray table(KVDevice::StatusTableHeaderSize + 4 * KVDevice::StatusTableEntryStride, '\0');
    table[KVDevice::StatusTableHeaderSize + 28] = char(2);
    sendMessage(*m_device, 611, table);
    QVERIFY2(m_router->calls.isEmpty(), qPrintable(m_router->calls.join(QLatin1Char(','))));
}

void tst_KVDeviceEvents::malformedPayloadsAreIgnored_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("payload");
    // Must match the ChannelNum that init() gives the device; it makes channel 4 the first one out
    // of range.
    const int channels = 4;
    for (int code : {189, 191, 192}) {
        const QByteArray name = QByteArray::number(code);
        QTest::newRow(name + " empty") << code << QByteArray();
        QTest::newRow(name + " short") << code << ints({1, 1}, 19);
        QTest::newRow(name + " negative channel") << code << ints({-1, 1, 0, 0, 0});
        QTest::newRow(name + " channel beyond") << code << ints({channels, 1, 0, 0, 0});
        // The largest 32-bit value, for a range check that would overflow when it adds to or
        // multiplies the channel.
        QTest::newRow(name + " huge channel") << code << ints({0x7fffffff, 1, 0, 0, 0});
    }
    QTest::newRow("190 empty") << 190 << QByteArray();
    QTest::newRow("190 short") << 190 << ints({1, 2}, 23);
    QTest::newRow("190 negative channel") << 190 << ints({-5, 2, 0, 0, 0, 0});
    QTest::newRow("190 channel beyond") << 190 << ints({channels, 2, 0, 0, 0, 0});
    QTest::newRow("203 empty") << 203 << QByteArray();
    QTest::newRow("203 short") << 203 << QByteArray(1, char(10));
    QTest::newRow("205 empty") << 205 << QByteArray();
    QTest::newRow("205 short") << 205 << QByteArray(KVDevice::PeaBlockSize * channels - 1, char(0xff));
    QTest::newRow("206 empty") << 206 << QByteArray();
    QTest::newRow("206 short") << 206 << QByteArray(KVDevice::OscBlockSize * channels - 1, char(0xff));
    QTest::newRow("610 short") << 610 << QByteArray(KVDevice::StatusRecordSize - 1, char(1));
    QTest::newRow("614 empty") << 614 << QByteArray();
    QTest::newRow("611 empty") << 611 << QByteArray();
    // One byte less than the header and four entries need, so the last entry is cut off.
    QTest::newRow("611 short") << 611
                               << QByteArray(KVDevice::StatusTableHeaderSize + channels * KVDevice::StatusTableEntryStride - 1,
                                             char(2));
}

void tst_KVDeviceEvents::malformedPayloadsAreIgnored()
{
    QFETCH(int, code);
    QFETCH(QByteArray, payload);
    // Both conditions are switched on so that a payload is turned down for its content, and not
    // because the device kind or the firmware notice is lacking.
    m_device->deviceType = 3;
    m_device->hasFirmwareNotice = true;
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("Fostrel"), QStringLiteral("1.0.0"), false);
    sendMessage(*m_device, code, payload);
    QVERIFY2(m_router->calls.isEmpty(), qPrintable(m_router->calls.join(QLatin1Char(','))));
    QVector<PeaLineShape> lines;
    // Codes 205 and 206 might store something without calling the router, so the lines of channel
    // 0 are asked for too; false means that nothing was stored.
    QVERIFY(!m_device->analysisLines(0, &lines, nullptr));
}

void tst_KVDeviceEvents::otherEventTypesAreIgnored()
{
    // A plain QEvent and not a KVDeviceEvent: reading a code or payload from it would reach past
    // the object.
    QEvent event(QEvent::Type(QEvent::User + 3));
    QCoreApplication::sendEvent(m_device.get(), &event);
    QVERIFY(m_router->calls.isEmpty());
}

// Creates a QApplication, which the note widgets need. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_KVDeviceEvents)
#include "tst_kvdevice_events.moc"
