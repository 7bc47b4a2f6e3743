/*
 * Runs the recorder library's C calls against simulated recorders and checks return values and the
 * events that come back. KVAdapterControl loads a JSON fleet, switches recorders on and off and
 * posts messages, while the EventSink given as receiver records what Qt delivers to it. Events are
 * queued, so a test sees nothing until the event loop runs, which the QTRY_ macros and
 * processEvents take care of. init gives every test a started library, the same fleet and a new
 * sink; cleanup releases the library before the sink. To show that nothing arrives, several tests
 * wait until a second connection or search has got further.
 */
#include "kvtestsupport.h"

#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// Records every library event it receives.
class EventSink : public QObject
{
public:
    // One event copied out of its KVDeviceEvent, so that a test can inspect it after Qt has
    // destroyed the event itself.
    struct Received
    {
        int type = 0;
        int code = 0;
        void* object = nullptr;
        // Separates an event without a payload from one whose payload has length 0, since the byte
        // array below is empty in both cases. A LAN search marks its end with a null payload.
        bool nullPayload = true;
        QByteArray payload;
        // The length as the event reported it. It is kept apart from payload.size() because the
        // byte array stays empty for a null payload, whatever length the event gives.
        int length = 0;
    };

    // Filled without a lock in the thread the sink lives in, while the tests read it from the main
    // thread. A sink that is moved to another thread must report its results another way, as
    // eventsArriveOnTheReceiversThread does with atomics.
    QList<Received> events;
    // Runs inside the delivery of each event (for receivers that act on an event).
    std::function<void(const Received&)> onEvent;

    // Gives the codes in order of arrival. Comparing the whole list therefore checks the order and
    // also that no further event of this type has come in.
    QList<int> codes(int type) const
    {
        QList<int> result;
        for (const Received& r : events) {
            if (r.type == type)
                result.append(r.code);
        }
        return result;
    }
    // Answers -1 before the first event of the type, so that a QTRY_COMPARE on it just keeps
    // waiting. On a sink reused for a second connection, the last code of the first one stands
    // until a new event arrives.
    int lastCode(int type) const
    {
        const QList<int> all = codes(type);
        return all.isEmpty() ? -1 : all.last();
    }
    // A negative code matches every code of the type. Tests that cast a payload to a struct first
    // keep the returned value in a variable, so that the bytes outlive the expression.
    QList<Received> ofType(int type, int code = -1) const
    {
        QList<Received> result;
        for (const Received& r : events) {
            if (r.type == type && (code < 0 || r.code == code))
                result.append(r);
        }
        return result;
    }

protected:
    // Qt passes events with types from QEvent::User upwards to this virtual method, in the
    // receiver's own thread. Overriding it needs no signal or slot, so the class does without
    // Q_OBJECT.
    void customEvent(QEvent* event) override
    {
        auto* e = dynamic_cast<KVDeviceEvent*>(event);
        if (!e)
            return;
        Received r;
        r.type = int(e->type());
        r.code = e->code();
        r.object = e->object();
        r.nullPayload = e->payload() == nullptr;
        r.length = e->length();
        // This QByteArray constructor makes a deep copy. That is needed because Qt deletes the
        // event, once it is delivered, while the test looks at the bytes much later.
        if (e->payload())
            r.payload = QByteArray(static_cast<const char*>(e->payload()), e->length());
        // Recorded before the hook runs, so that a hook already finds its event in the list. The
        // hook gets the local copy and may itself call the library, for example to stop the very
        // connection that sent the event.
        events.append(r);
        if (onEvent)
            onEvent(r);
    }
};

// The fleet nearly every test runs against. Its exact values are used further down: four channels
// make channel 4 of "old" invalid, the rights of "guard" give known bit masks, "mode" 0 of "new"
// forbids a new address, and the rules of "ana" are looked up in its payloads. A change here has
// to be followed into Logins and into those tests.
const char* const TestFleet = R"({"recorders": [
  {"id": "old", "profile": "older", "channels": 4, "address": "10.0.0.1", "port": 9000,
   "mac": "02:00:00:00:00:01", "firmware": "V1", "name": "Old one", "webPort": 81,
   "netMask": "255.255.255.0", "gateway": "10.0.0.254",
   "accounts": [{"user": "admin", "password": "secret"},
                {"user": "guard", "password": "g", "rights": {"live": [0, 2], "ptz": [1]}}]},
  {"id": "new", "profile": "newer", "channels": 16, "address": "10.0.0.2", "port": 9000,
   "mac": "02:00:00:00:00:02", "mode": 0, "cloudId": "CLOUD02", "accounts": [{"user": "admin", "password": "pw"}]},
  {"id": "nvr", "profile": "nvr", "channels": 64, "address": "10.0.0.3", "port": 9000,
   "mac": "02:00:00:00:00:03", "accounts": [{"user": "admin", "password": "pw"}]},
  {"id": "ana", "profile": "analytics", "channels": 8, "address": "10.0.0.4", "port": 9000,
   "mac": "02:00:00:00:00:04", "accounts": [{"user": "admin", "password": "pw"}],
   "analytics": {"lines": [{"channel": 0, "rule": 0, "from": [0, 0], "to": [704, 0], "twoWay": true}],
                 "areas": [{"channel": 7, "rule": 2, "area": 3, "rect": [1, 2, 3, 4]}]}},
  {"id": "fw", "profile": "firmware", "channels": 1, "address": "10.0.0.5", "port": 9000,
   "mac": "02:00:00:00:00:05", "accounts": [{"user": "admin", "password": "pw"}]},
  {"id": "factory", "profile": "factory", "channels": 2, "address": "10.0.0.6", "port": 9000,
   "mac": "02:00:00:00:00:06", "accounts": [{"user": "admin", "password": "482913"}]}
]})";

// Owns the texts of a login as byte arrays, because the connection request itself holds plain
// character pointers.
struct Login
{
    QByteArray host;
    int port;
    QByteArray user;
    QByteArray password;
};

// Administrator logins by recorder id, which must match host, port and account in TestFleet. The
// table is const, so looking up an unknown id inserts nothing and yields an empty Login; a
// mistyped id shows up as a connection that never logs in.
const QHash<QString, Login> Logins = {
    { "old", { "10.0.0.1", 9000, "admin", "secret" } },
    { "new", { "10.0.0.2", 9000, "admin", "pw" } },
    { "nvr", { "10.0.0.3", 9000, "admin", "pw" } },
    { "ana", { "10.0.0.4", 9000, "admin", "pw" } },
    { "fw", { "10.0.0.5", 9000, "admin", "pw" } },
    { "factory", { "10.0.0.6", 9000, "admin", "482913" } },
};

// Starts a connection and returns its handle, or null when the library refuses, as it does outside
// init. The context comes back as object() of the connection's events. The sink stands in for it
// when none is given, which means a null context cannot be requested through this helper.
KVAdapterHandle startConnection(EventSink* sink, const Login& login, void* context = nullptr)
{
    KVConnectionRequest request {};
    // These pointers lead into the caller's Login, which is often a temporary that dies with the
    // calling statement. The request is a local too, so both can be relied on only during the
    // start call.
    request.host = login.host.constData();
    request.port = login.port;
    request.user = login.user.constData();
    request.password = login.password.constData();
    request.option1 = 1;
    request.receiver = sink;
    request.context = context ? context : sink;
    return QKVAdapterConnectionStartEx(&request);
}

void fillAddress(quint8* field, const char* dotted)
{
    const QList<QByteArray> parts = QByteArray(dotted).split('.');
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        field[i] = quint8(parts.at(i).toInt());
}

// Builds a request that changes a recorder's network settings. The recorder is described by its
// hardware address, current address and an account. Mask, gateway and web port are the same for
// every caller; networkSettingsNeedTheRightPassword later expects that mask and the web port 8080
// in the recorder's record.
KVNewDevInfoRequest networkRequest(const char* mac, const char* current, const char* address, quint16 port,
    const char* user, const char* password)
{
    // Zeroing comes first because the copies below write only as many bytes as the text has; the
    // rest of each field must already be 0.
    KVNewDevInfoRequest request {};
    std::strcpy(request.tag, "12");
    // Copies at most the size of the field. A text that fills the field completely ends without a
    // terminating zero, so the fields are not to be read as ordinary C strings.
    std::memcpy(request.user, user, qMin(std::strlen(user), sizeof request.user));
    std::memcpy(request.password, password, qMin(std::strlen(password), sizeof request.password));
    fillAddress(request.currentAddress, current);
    fillAddress(request.newAddress, address);
    fillAddress(request.netMask, "255.255.0.0");
    fillAddress(request.gateway, "10.0.0.254");
    request.mediaPort = port;
    request.webPort = 8080;
    std::memcpy(request.mac, mac, qMin(std::strlen(mac), sizeof request.mac));
    return request;
}

} // namespace

// Qt Test finds the private slots by name and runs them in the order of declaration. A slot ending
// in _data supplies the rows for the test of the same name, and init and cleanup run around every
// row, so that no row inherits connections or a changed fleet from the one before.
class tst_QKVosAdapter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loginReportsConnectingThenLoggedIn();
    void wrongPasswordIsRefusedAndNotRetried();
    void cloudIdReachesTheRecorder();
    void downRecorderIsRetriedUntilItComesUp();
    void lostConnectionReconnectsByItself();
    void stopDuringPendingConnectDeliversNothing();
    void stopDiscardsEventsAlreadyQueued();
    void receiverMayStopFromItsOwnHandler();
    void destroyedReceiverGetsNothing();
    void releaseWithOpenConnectionsJoinsThreads();
    void callsOutsideInitFailSafely();
    void deviceInformationOfEachProfile_data();
    void deviceInformationOfEachProfile();
    void deviceInformationCarriesTheAccountsRights();
    void failedDeviceInformationLeavesRecordUntouched();
    void alarmsOnlyAfterSubscription();
    void statusTableOnlyForKindThree();
    void statusRequestsAnswerWithTheAskedCode();
    void firmwareUpgradeReportsProgress();
    void analyticsPayloadsCoverEveryChannel();
    void analyticsRulesStayWithTheirRecorder();
    void noticesAndRawMessagesReachTheDevice();
    void talkEndsWhenTheRecorderEndsIt();
    void lanSearchListsVisibleRecordersThenEnds();
    void stoppedLanSearchDeliversNothingMore();
    void networkSettingsNeedTheRightPassword();
    void networkSettingsSurviveARestart();
    void manyConnectionsFromTwoThreads();
    void eventsArriveOnTheReceiversThread();
    void passwordChangeEndsTheAccountsSessions();
    void defaultFleetDescribesEveryProfile();
    void unusableFleetIsRefusedWhole_data();
    void unusableFleetIsRefusedWhole();
    void damagedFleetIsRefusedNamingRecorderAndField_data();
    void damagedFleetIsRefusedNamingRecorderAndField();
    void unreadableFleetFileIsRefusedWithoutReadingIt_data();
    void unreadableFleetFileIsRefusedWithoutReadingIt();
    void fleetFileAtStartIsReadOnlyWhenItIsAPlainFile_data();
    void fleetFileAtStartIsReadOnlyWhenItIsAPlainFile();
    void numericPasswordStandsForItsDigits();
    void rightsListsNameTheFirst32ChannelsOnly();
    void scheduledMessagesCarryTheirLayoutToSubscribersOnly();
    void stoppedHandlesAreFreed();

private:
    // The main receiver of a test, living in the main thread. It is a pointer so that init can
    // replace it and cleanup can destroy it at a chosen moment, after the library has been
    // released.
    std::unique_ptr<EventSink> m_sink;
};

// The order matters: the library must be running before it is given a fleet, and stored settings
// must be dropped before the fleet is loaded. Saved addresses and passwords take precedence over
// the JSON, as networkSettingsSurviveARestart shows, so leftovers would make the logins of later
// tests fail.
void tst_QKVosAdapter::init()
{
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(TestFleet, &error), qPrintable(error));
    // The common timing of the tests. Those that need a longer or shorter run call setTiming again
    // before they start their connection or search.
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    // Empties the record of library calls, so that tests which count the entries of callsOf count
    // only their own.
    KVAdapterControl::clearCalls();
    m_sink = std::make_unique<EventSink>();
}

// Releases the library while the receiver still exists and destroys the receiver afterwards. It
// also runs after a failed check, when the test has returned early and left connections open, and
// after tests that have already released the library themselves.
void tst_QKVosAdapter::cleanup()
{
    QKVAdapterRelease();
    m_sink.reset();
}

void tst_QKVosAdapter::loginReportsConnectingThenLoggedIn()
{
    // Only the address of this variable matters. It differs from the sink, so the check below
    // shows that events carry the context of the request and not simply the receiver.
    int context = 0;
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["old"], &context);
    QVERIFY(handle);
    // Keeps running the event loop and comparing until the list matches or the time is up. An
    // extra or misplaced state makes the lists differ for good, and the test then fails.
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState), (QList<int> { KVConnConnecting, KVConnLoggedIn }));
    for (const auto& e : std::as_const(m_sink->events))
        QCOMPARE(e.object, static_cast<void*>(&context));
    QCOMPARE(KVAdapterControl::recorderOf(handle), QString("old"));
    QCOMPARE(QKVAdapterConnectionStop(handle), 0);
}

// Checks that a refused login is final, unlike a recorder that cannot be reached. As the absence
// of a retry cannot be waited for, a second connection that does retry serves as the clock.
void tst_QKVosAdapter::wrongPasswordIsRefusedAndNotRetried()
{
    Login login = Logins["old"];
    login.password = "wrong";
    KVAdapterHandle handle = startConnection(m_sink.get(), login);
    QTRY_COMPARE(
        m_sink->codes(KVEventConnectionState), (QList<int> { KVConnConnecting, KVConnLoginRefused }));

    // A connection to a recorder that is down retries twice meanwhile: by then a retry of the
    // refused login would have shown.
    KVAdapterControl::setRecorderOnline("new", false);
    EventSink other;
    KVAdapterHandle barrier = startConnection(&other, Logins["new"]);
    // The first failure belongs to the first attempt and the next two to retries, so three
    // failures mean that two retry periods have passed.
    QTRY_VERIFY(other.codes(KVEventConnectionState).count(KVConnLostRetrying) >= 3);
    QCOMPARE(m_sink->codes(KVEventConnectionState), (QList<int> { KVConnConnecting, KVConnLoginRefused }));
    KVDeviceInfo info {};
    // The refused connection still has a handle, but without a login there is no device
    // information, and the call reports 1 for failure.
    QCOMPARE(QKVAdapterGetDevInfo(handle, &info, sizeof info), 1);
    QKVAdapterConnectionStop(barrier);
    QKVAdapterConnectionStop(handle);
}

// Connects by cloud identifier: with idType 1 the host field holds the recorder's "cloudId" from
// the fleet and the port stays 0. recorderOf then confirms that the identifier led to "new", whose
// ordinary address was not given anywhere in the request.
void tst_QKVosAdapter::cloudIdReachesTheRecorder()
{
    KVConnectionRequest request {};
    request.host = "CLOUD02";
    request.port = 0;
    request.user = "admin";
    request.password = "pw";
    request.option1 = 1;
    request.receiver = m_sink.get();
    request.context = m_sink.get();
    request.idType = 1;
    request.p2pHost = "p2p.example.invalid";
    KVAdapterHandle handle = QKVAdapterConnectionStartEx(&request);
    QTRY_COMPARE(m_sink->lastCode(KVEventConnectionState), int(KVConnLoggedIn));
    QCOMPARE(KVAdapterControl::recorderOf(handle), QString("new"));
    QKVAdapterConnectionStop(handle);
}

// Starts while the recorder is off and waits for two failures before switching it on, so that the
// login must come from a retry and not from the first attempt. The caller does nothing in between.
void tst_QKVosAdapter::downRecorderIsRetriedUntilItComesUp()
{
    KVAdapterControl::setRecorderOnline("old", false);
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["old"]);
    QTRY_VERIFY(m_sink->codes(KVEventConnectionState).count(KVConnLostRetrying) >= 2);
    KVAdapterControl::setRecorderOnline("old", true);
    QTRY_COMPARE(m_sink->lastCode(KVEventConnectionState), int(KVConnLoggedIn));

    // Every attempt announces itself and ends in a failure or the login.
    const QList<int> codes = m_sink->codes(KVEventConnectionState);
    for (int i = 0; i < codes.size(); ++i)
        QCOMPARE(codes.at(i), i % 2 == 0 ? int(KVConnConnecting) : codes.at(i));
    QCOMPARE(codes.count(KVConnLoggedIn), 1);
    QKVAdapterConnectionStop(handle);
}

// Takes one connection through two losses, first by switching the recorder off and then by posting
// a loss. The same handle serves throughout, and the count of logins goes from 1 to 2 to 3.
void tst_QKVosAdapter::lostConnectionReconnectsByItself()
{
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["new"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QCOMPARE(QKVAdapterAlarmSubscribe(handle, 1), 0);
    KVAdapterControl::setRecorderOnline("new", false);
    // The first of these reports is the loss of the running session; the second can only come from
    // a failed attempt to reconnect, so the retry loop is known to be running.
    QTRY_VERIFY(m_sink->codes(KVEventConnectionState).count(KVConnLostRetrying) >= 2);
    KVAdapterControl::setRecorderOnline("new", true);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 2);
    // The loss follows the login directly, without a new connecting state in between. Only the
    // first three entries are compared, because the number of retries after them depends on
    // timing.
    QCOMPARE(m_sink->codes(KVEventConnectionState).mid(0, 3),
        (QList<int> { KVConnConnecting, KVConnLoggedIn, KVConnLostRetrying }));

    // A new session starts without the old session's subscriptions.
    QCOMPARE(KVAdapterControl::raiseAlarm("new", KVMsgMotion, 0, true), 0);
    // Here the recorder stays online, so the session ends with the posted code and the next
    // attempt succeeds at once, which is the third login.
    KVAdapterControl::postConnectionState("new", KVConnLost);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 3);
    QVERIFY(m_sink->codes(KVEventConnectionState).contains(KVConnLost));
    QKVAdapterConnectionStop(handle);
}

// Stops a connection before its first event has been delivered. The handle is given up for good:
// the first stop returns 0, the second 1, and no connecting state may turn up later.
void tst_QKVosAdapter::stopDuringPendingConnectDeliversNothing()
{
    // The first value is raised from the 5 set in init to 30, and has to be set before the
    // connection starts.
    KVAdapterControl::setTiming(30, 20, 80, 0, 2);
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["old"]);
    QVERIFY(handle);
    QCOMPARE(QKVAdapterConnectionStop(handle), 0);
    QCOMPARE(QKVAdapterConnectionStop(handle), 1); // a second stop does nothing

    EventSink other;
    KVAdapterHandle barrier = startConnection(&other, Logins["old"]);
    // The second connection was started later against the same recorder. Once it has logged in,
    // the stopped one would have had its events too, had it still been running.
    QTRY_COMPARE(other.codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QCOMPARE(m_sink->events.size(), 0);
    // The one open connection is the barrier, so the stopped one is no longer counted.
    QCOMPARE(KVAdapterControl::openConnectionCount(), 1);
    QKVAdapterConnectionStop(barrier);
}

// Checks that a stop also reaches events already waiting in Qt's queue. Without that, a receiver
// could be handed an event of a connection it has already closed.
void tst_QKVosAdapter::stopDiscardsEventsAlreadyQueued()
{
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["old"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    // The count is taken before posting. No statement between here and the stop runs the event
    // loop, so the two posted events are certain to be still queued when the connection is
    // stopped.
    const int before = m_sink->events.size();
    // Queued, but not yet delivered: the event loop has not run since.
    QCOMPARE(KVAdapterControl::postDeviceMessage("old", 999, QByteArray(4, 'x')), 1);
    QCOMPARE(KVAdapterControl::postNotice("old", KVNoticeStopMainStreams), 1);
    QKVAdapterConnectionStop(handle);
    // Delivers whatever is left in the queue. Without these two calls the count would stay
    // unchanged even if the stop had removed nothing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_sink->events.size(), before);
}

// Stops a connection from inside the delivery of one of its own events. If the stop waited for
// that delivery to end, it would wait for itself and the test would hang.
void tst_QKVosAdapter::receiverMayStopFromItsOwnHandler()
{
    Login login = Logins["old"];
    login.password = "wrong";
    // Captured by reference because the hook is set before the handle exists. Events are delivered
    // by the event loop, which first runs in the QTRY_COMPARE below, so by then startConnection
    // has returned and the handle is filled in.
    KVAdapterHandle handle = nullptr;
    // As the device object does on a refused login: it closes the connection at once.
    m_sink->onEvent = [&handle](const EventSink::Received& r) {
        if (r.type == KVEventConnectionState && r.code == KVConnLoginRefused)
            QCOMPARE(QKVAdapterConnectionStop(handle), 0);
    };
    handle = startConnection(m_sink.get(), login);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoginRefused), 1);
    QCOMPARE(KVAdapterControl::openConnectionCount(), 0);
}

// Destroys the receiver while its connection is open. Qt drops the events queued for a destroyed
// object, and the library must cope with a receiver that is gone when it posts the next one.
void tst_QKVosAdapter::destroyedReceiverGetsNothing()
{
    auto doomed = std::make_unique<EventSink>();
    KVAdapterHandle handle = startConnection(doomed.get(), Logins["old"]);
    QTRY_COMPARE(doomed->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    KVAdapterControl::postDeviceMessage("old", 999, QByteArray(8, 'y'));
    doomed.reset(); // the connection is still open and has an event queued

    KVAdapterHandle other = startConnection(m_sink.get(), Logins["old"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    // The result counts sessions of the recorder, not deliveries: the connection whose receiver
    // has gone is still open and counts, which makes 2.
    QCOMPARE(KVAdapterControl::postDeviceMessage("old", 998, QByteArray()), 2);
    // Message 999 was posted before this second connection was made, so 998 has to be the only one
    // in the list.
    QTRY_COMPARE(m_sink->codes(KVEventDeviceMessage), QList<int> { 998 });
    QKVAdapterConnectionStop(handle);
    QKVAdapterConnectionStop(other);
}

// Releases the library with one session logged in, one still retrying and an alarm on its way. All
// three must be gone when the call returns: no thread runs, no connection is open and no event is
// delivered afterwards.
void tst_QKVosAdapter::releaseWithOpenConnectionsJoinsThreads()
{
    KVAdapterHandle a = startConnection(m_sink.get(), Logins["old"]);
    KVAdapterControl::setRecorderOnline("new", false);
    // The handle is dropped on purpose. Nobody will stop this connection, so closing it is left to
    // the release.
    startConnection(m_sink.get(), Logins["new"]);
    // Both connections report to the same sink. One login is expected, because the recorder of the
    // second is switched off.
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QCOMPARE(QKVAdapterAlarmSubscribe(a, 1), 0);
    KVAdapterControl::raiseAlarm("old", KVMsgMotion, 1, true);
    QVERIFY(KVAdapterControl::simulationRunning());

    const int before = m_sink->events.size();
    QCOMPARE(QKVAdapterRelease(), 0);
    QVERIFY(!KVAdapterControl::simulationRunning());
    QCOMPARE(KVAdapterControl::openConnectionCount(), 0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(m_sink->events.size(), before);
}

// Calls the library after its release and with null handles. The failure value depends on the
// function: calls returning a handle give null, most others give 1, while setting the network and
// asking for the played time give 0, which must not be mistaken for success.
void tst_QKVosAdapter::callsOutsideInitFailSafely()
{
    QKVAdapterRelease();
    KVDeviceInfo info;
    // A pattern that no call would write by chance. If byte 166, the channel count, still holds it
    // afterwards, the failed call has not cleared or filled the caller's record.
    std::memset(&info, 0xAB, sizeof info);
    QVERIFY(!startConnection(m_sink.get(), Logins["old"]));
    QCOMPARE(QKVAdapterGetDevInfo(nullptr, &info, sizeof info), 1);
    QCOMPARE(reinterpret_cast<const quint8*>(&info)[166], quint8(0xAB));
    QCOMPARE(QKVAdapterSimpleCmd(nullptr, KVMsgChannelStatusTable, KVSimpleCmdSubscribeValue, 0, 0), 1);
    QCOMPARE(QKVAdapterConnectionStop(nullptr), 1);
    KVSearchDevRequest search { m_sink.get(), m_sink.get() };
    QVERIFY(!QKVAdapterSearchDev(&search));
    const KVNewDevInfoRequest request
        = networkRequest("02:00:00:00:00:01", "10.0.0.1", "10.0.0.9", 9000, "admin", "secret");
    QCOMPARE(QKVAdapterSetNewDevInfo(&request), 0);
    // Functions not served yet fail the same way.
    QVERIFY(!QKVAdapterStartPreview(nullptr, nullptr, nullptr));
    QCOMPARE(QKVAdapterPTZControl(nullptr, PtzUp, nullptr), 1);
    QCOMPARE(QKVAdapterGetCurPlayedTime(nullptr, 1, 0, 0), 0);
    QCOMPARE(QKVAdapterInit(), 0); // and the library starts again
}

// The expected bytes of the device information for each profile. The columns are named after byte
// offsets, so the test pins down the layout itself and does not depend on the names of struct
// fields.
void tst_QKVosAdapter::deviceInformationOfEachProfile_data()
{
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("byte173");
    QTest::addColumn<int>("byte230");
    QTest::addColumn<int>("byte231");
    QTest::addColumn<int>("byte240");
    QTest::addColumn<int>("byte244");
    QTest::addColumn<int>("byte245");

    QTest::newRow("older") << "old" << 4 << 0 << 0 << 0x00 << 0x00 << 0x00 << 0 << 0;
    QTest::newRow("newer") << "new" << 16 << 4 << 0 << 0x02 << 0x21 << 0x03 << 0 << 0;
    QTest::newRow("kind 3") << "nvr" << 64 << 3 << 0 << 0x02 << 0x00 << 0x03 << 2 << 64;
    QTest::newRow("analytics") << "ana" << 8 << 4 << 0 << 0x42 << 0x21 << 0x03 << 0 << 0;
    QTest::newRow("firmware notices") << "fw" << 1 << 0 << 1 << 0x00 << 0x40 << 0x00 << 0 << 0;
    QTest::newRow("factory password") << "factory" << 2 << 4 << 1 << 0x02 << 0x21 << 0x03 << 0 << 0;
}

// Reads the record as raw bytes and compares it with the row. init and cleanup run for each row,
// so the count of one login below always starts from a new sink.
void tst_QKVosAdapter::deviceInformationOfEachProfile()
{
    QFETCH(QString, recorder);
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins[recorder]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    KVDeviceInfo info {};
    QCOMPARE(QKVAdapterGetDevInfo(handle, &info, sizeof info), 0);
    const auto* bytes = reinterpret_cast<const quint8*>(&info);
    QTEST(int(bytes[166]), "channels");
    // The kind is held in the low four bits of byte 5. The next line requires deviceKind() to give
    // the same value as those raw bits.
    QTEST(bytes[5] & 0x0F, "kind");
    QTEST(info.deviceKind(), "kind");
    QCOMPARE(info.modelHigh >> 16, 0x4B56u);
    QTEST(int(bytes[173]), "byte173");
    QTEST(int(bytes[230]), "byte230");
    QTEST(int(bytes[231]), "byte231");
    QTEST(int(bytes[240]), "byte240");
    QTEST(int(bytes[244]), "byte244");
    QTEST(int(bytes[245]), "byte245");
    // The firmware-notice condition and the extra-status / analytics bit agree with the profile.
    QCOMPARE(bytes[173] != 0 && (bytes[231] & 0x40), recorder == "fw");
    QCOMPARE(bool(bytes[230] & 0x40), recorder == "ana");
    QKVAdapterConnectionStop(handle);
}

// Follows the rights of the "guard" account from JSON into bit masks with one bit per channel.
// "live": [0, 2] gives 1 + 4 = 0x5, "ptz": [1] gives 0x2, and playback, which the account does not
// name, gives 0.
void tst_QKVosAdapter::deviceInformationCarriesTheAccountsRights()
{
    Login guard = Logins["old"];
    guard.user = "guard";
    guard.password = "g";
    KVAdapterHandle handle = startConnection(m_sink.get(), guard);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    KVDeviceInfo info {};
    QCOMPARE(QKVAdapterGetDevInfo(handle, &info, sizeof info), 0);
    const quint8* rights = info.accountRights;
    quint32 live, ptz, playback;
    // The masks lie at offsets 4, 8 and 16 of a byte array. Copying them out avoids reading a
    // 32-bit number through a byte pointer, which C++ does not allow and which may be misaligned.
    std::memcpy(&live, rights + 4, 4);
    std::memcpy(&playback, rights + 8, 4);
    std::memcpy(&ptz, rights + 16, 4);
    QCOMPARE(rights[0] & 1, 0); // may not configure
    QCOMPARE(live, 0x5u);
    QCOMPARE(ptz, 0x2u);
    QCOMPARE(playback, 0u);
    QCOMPARE(int(rights[20]), 1);
    QCOMPARE(int(rights[21]), 0);
    QCOMPARE(int(rights[23]), 1);
    QKVAdapterConnectionStop(handle);
}

// A caller must be able to tell a failed call from an empty answer, and its record must not be
// half filled. The zeroed channel count is therefore checked again after each failure.
void tst_QKVosAdapter::failedDeviceInformationLeavesRecordUntouched()
{
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["nvr"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    KVDeviceInfo info {};
    // The prepared failure is used up by the next call. The second call fails for its own reason,
    // the size of 100, and the third succeeds with all 64 channels.
    KVAdapterControl::failNextCall("QKVAdapterGetDevInfo");
    QCOMPARE(QKVAdapterGetDevInfo(handle, &info, sizeof info), 1);
    QCOMPARE(int(info.channelCount), 0);
    QCOMPARE(QKVAdapterGetDevInfo(handle, &info, 100), 1); // wrong size
    QCOMPARE(int(info.channelCount), 0);
    QCOMPARE(QKVAdapterGetDevInfo(handle, &info, sizeof info), 0);
    QCOMPARE(int(info.channelCount), 64);
    QKVAdapterConnectionStop(handle);
}

// Checks who gets alarms and what the record holds. raiseAlarm returns the number of sessions it
// reached, so 0 before the subscription and 1 after it can be checked without waiting for events.
void tst_QKVosAdapter::alarmsOnlyAfterSubscription()
{
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["old"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QCOMPARE(KVAdapterControl::raiseAlarm("old", KVMsgMotion, 2, true), 0);
    QCOMPARE(QKVAdapterAlarmSubscribe(handle, 1), 0);
    QCOMPARE(KVAdapterControl::raiseAlarm("old", KVMsgMotion, 2, true), 1);
    QCOMPARE(KVAdapterControl::raiseAlarm("old", KVMsgVideoLoss, 3, false), 1);
    QCOMPARE(KVAdapterControl::raiseAlarm("old", KVMsgAlarmInput, 4, true), 0); // no such channel
    // The list holds exactly the two alarms raised after the subscription. The earlier one and the
    // one for channel 4 are missing, since "old" has four channels, numbered 0 to 3.
    QTRY_COMPARE(m_sink->codes(KVEventDeviceMessage), (QList<int> { KVMsgMotion, KVMsgVideoLoss }));

    const auto alarms = m_sink->ofType(KVEventDeviceMessage);
    QCOMPARE(alarms.at(0).length, 20);
    // The pointer leads into a payload held by the alarms list, which therefore has to stay alive
    // while the fields are compared.
    const auto* motion = reinterpret_cast<const KVAlarmRecord*>(alarms.at(0).payload.constData());
    QCOMPARE(motion->channel, 2);
    QCOMPARE(motion->state, 1);
    const auto* loss = reinterpret_cast<const KVAlarmRecord*>(alarms.at(1).payload.constData());
    QCOMPARE(loss->channel, 3);
    QCOMPARE(loss->state, 0);

    // The record of calls keeps the handle, the arguments after it and the recorder's id. Tests
    // can use it to check what was asked of the library, apart from what came back.
    const auto logged = KVAdapterControl::callsOf("QKVAdapterAlarmSubscribe");
    QCOMPARE(logged.size(), 1);
    QCOMPARE(logged.first().handle, handle);
    QCOMPARE(logged.first().arguments, QList<qint64> { 1 });
    QCOMPARE(logged.first().recorderId, QString("old"));
    QKVAdapterConnectionStop(handle);
}

// Only a recorder of kind 3 keeps a status per channel: "nvr" accepts the subscription and "old"
// refuses it. After subscribing, a session gets the complete table first and then a message for
// each change.
void tst_QKVosAdapter::statusTableOnlyForKindThree()
{
    EventSink older;
    KVAdapterHandle nvr = startConnection(m_sink.get(), Logins["nvr"]);
    KVAdapterHandle old = startConnection(&older, Logins["old"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QTRY_COMPARE(older.codes(KVEventConnectionState).count(KVConnLoggedIn), 1);

    // Before the subscription a channel change is not reported.
    QVERIFY(KVAdapterControl::setChannelState("nvr", 5, 0, 1, 0x3));
    QCOMPARE(QKVAdapterSimpleCmd(nvr, KVMsgChannelStatusTable, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QCOMPARE(QKVAdapterSimpleCmd(old, KVMsgChannelStatusTable, KVSimpleCmdSubscribeValue, 0, 0), 1);
    QVERIFY(!KVAdapterControl::setChannelState("old", 0, 2, 1, 0x3));
    // Channel 63 is the last of the 64, so this also covers the upper end of the range.
    QVERIFY(KVAdapterControl::setChannelState("nvr", 63, 2, 7, 0x403));
    QTRY_COMPARE(
        m_sink->codes(KVEventDeviceMessage), (QList<int> { KVMsgChannelStatusTable, KVMsgChannelState }));

    const auto table = m_sink->ofType(KVEventDeviceMessage, KVMsgChannelStatusTable).first();
    // A header of 8 bytes followed by one entry of 56 bytes per channel: 8 + 56 * 64 = 3592.
    QCOMPARE(table.length, 8 + 56 * 64);
    const auto* entries = reinterpret_cast<const KVChannelStatusTableEntry*>(table.payload.constData() + 8);
    // A channel nobody has touched starts with state 2, in contrast to channel 5, which was set to
    // 0 before the subscription.
    QCOMPARE(int(entries[0].entry.connectionState), 2);
    QCOMPARE(int(entries[5].entry.connectionState), 0);
    QCOMPARE(entries[5].entry.capabilities, 0x3u);

    const auto change = m_sink->ofType(KVEventDeviceMessage, KVMsgChannelState).first();
    QCOMPARE(change.length, 24);
    const auto* message = reinterpret_cast<const KVChannelStateMessage*>(change.payload.constData());
    QCOMPARE(message->channel, 63);
    // The state is compared by its lowest byte alone.
    QCOMPARE(message->state & 0xFF, 2);
    QCOMPARE(message->protocol, 7);
    QCOMPARE(message->capabilities, 0x403);

    // Delivers anything that might be waiting for the older recorder's sink. Otherwise its empty
    // list would prove nothing.
    QCoreApplication::processEvents();
    QVERIFY(older.ofType(KVEventDeviceMessage).isEmpty());
    QKVAdapterConnectionStop(nvr);
    QKVAdapterConnectionStop(old);
}

// Asks for the status record under two codes, and each answer must come back under the code that
// was asked. A caller can thus tell which of its requests an answer belongs to.
void tst_QKVosAdapter::statusRequestsAnswerWithTheAskedCode()
{
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["fw"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QCOMPARE(QKVAdapterSimpleCmd(handle, KVMsgStatusRecord, KVSimpleCmdSubscribeValue, 0, 0), 0);
    // Changed between the two requests and before the event loop has run. The first answer must
    // still carry 1 at byte 332, and the second the new value 5.
    KVAdapterControl::setFirmwareAnswer("fw", 5);
    QCOMPARE(QKVAdapterSimpleCmd(handle, KVMsgStatusRecordNew, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QTRY_COMPARE(
        m_sink->codes(KVEventDeviceMessage), (QList<int> { KVMsgStatusRecord, KVMsgStatusRecordNew }));
    const auto answers = m_sink->ofType(KVEventDeviceMessage);
    // Checked before byte 332 is read, since an access beyond the end of a byte array would end
    // the test program rather than fail the test.
    QVERIFY(answers.at(0).length >= 372);
    QCOMPARE(quint8(answers.at(0).payload.at(332)), quint8(1));
    QCOMPARE(quint8(answers.at(1).payload.at(332)), quint8(5));

    const auto logged = KVAdapterControl::callsOf("QKVAdapterSimpleCmd");
    QCOMPARE(logged.size(), 2);
    QCOMPARE(
        logged.at(1).arguments, (QList<qint64> { KVMsgStatusRecordNew, KVSimpleCmdSubscribeValue, 0, 0 }));
    QKVAdapterConnectionStop(handle);
}

// Starts an upgrade and follows its messages to the end. Byte 0 of the payload is the percentage;
// the value 2 in byte 1 marks the final message, which is what the wait looks for.
void tst_QKVosAdapter::firmwareUpgradeReportsProgress()
{
    EventSink older;
    KVAdapterHandle fw = startConnection(m_sink.get(), Logins["fw"]);
    KVAdapterHandle old = startConnection(&older, Logins["old"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QTRY_COMPARE(older.codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QCOMPARE(QKVAdapterSimpleCmd(old, 0, 320, 0, 0), 1); // no firmware notices: no upgrade
    QCOMPARE(QKVAdapterSimpleCmd(fw, 0, 320, 0, 0), 0);
    // The emptiness test has to come first, because last() must not be called on an empty list and
    // the condition is tried before the first message has arrived.
    QTRY_VERIFY(!m_sink->ofType(KVEventDeviceMessage, KVMsgUpgradeProgress).isEmpty()
        && m_sink->ofType(KVEventDeviceMessage, KVMsgUpgradeProgress).last().payload.at(1) == 2);
    const auto progress = m_sink->ofType(KVEventDeviceMessage, KVMsgUpgradeProgress);
    // Starts below 0 so that a first report of 0 percent passes. Equal values in a row are
    // allowed, falling ones are not.
    int lastPercent = -1;
    for (const auto& p : progress) {
        QVERIFY(p.length >= 2);
        QVERIFY(quint8(p.payload.at(0)) >= lastPercent);
        lastPercent = quint8(p.payload.at(0));
    }
    QCOMPARE(lastPercent, 100);
    QVERIFY(older.ofType(KVEventDeviceMessage).isEmpty());
    QKVAdapterConnectionStop(fw);
    QKVAdapterConnectionStop(old);
}

// Asks an analytics recorder for its rules and checks both payloads byte for byte where the fleet
// has defined something. Each holds one block per channel, also for channels without a rule: 264 *
// 8 = 2112 bytes for lines and 272 * 8 = 2176 for areas.
void tst_QKVosAdapter::analyticsPayloadsCoverEveryChannel()
{
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["ana"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QCOMPARE(QKVAdapterSimpleCmd(handle, KVMsgExtraStatus1, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QCOMPARE(QKVAdapterSimpleCmd(handle, KVMsgExtraStatus2, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QTRY_COMPARE(
        m_sink->codes(KVEventDeviceMessage), (QList<int> { KVMsgAnalyticsLines, KVMsgAnalyticsAreas }));

    const auto lines = m_sink->ofType(KVEventDeviceMessage, KVMsgAnalyticsLines).first();
    QCOMPARE(lines.length, 264 * 8);
    const auto* pea = reinterpret_cast<const KVPeaChannelBlock*>(lines.payload.constData());
    QCOMPARE(int(pea[0].hasRules), 1);
    QCOMPARE(int(pea[0].ruleMask), 1);
    QCOMPARE(int(pea[0].kindMask), 0);
    QCOMPARE(int(pea[0].directionMask), 1);
    // A line is stored as x and y of its start, then x and y of its end, each as a 16-bit number.
    // The fleet's line from [0, 0] to [704, 0] thus has 704 at index 2.
    QCOMPARE(pea[0].rules[0][2], qint16(704));
    QCOMPARE(pea[0].rules[0][4], qint16(-1)); // the rest of a line rule is 0xFF
    QCOMPARE(int(pea[1].hasRules), 0);

    const auto areas = m_sink->ofType(KVEventDeviceMessage, KVMsgAnalyticsAreas).first();
    QCOMPARE(areas.length, 272 * 8);
    const auto* osc = reinterpret_cast<const KVOscChannelBlock*>(areas.payload.constData());
    // Rule 2 sets bit 2 of the rule mask, giving 4, and its area 3 sets bit 3 of that rule's area
    // mask, giving 8.
    QCOMPARE(int(osc[7].ruleMask), 1 << 2);
    QCOMPARE(int(osc[7].areaMask[2]), 1 << 3);
    // Works out the position by hand. Seven blocks come before channel 7, 272 * 7 = 1904; then 16
    // bytes of block header; then 8 bytes per area with four areas per rule, so rule 2, area 3 is
    // number 11 and adds 88. The area starts at byte 2008.
    const auto* area
        = reinterpret_cast<const qint16*>(areas.payload.constData() + 272 * 7 + 16 + 8 * (4 * 2 + 3));
    QCOMPARE(area[0], qint16(1));
    QCOMPARE(area[3], qint16(4));
    QKVAdapterConnectionStop(handle);
}

// Loads two analytics recorders with the same number of channels, of which one has rules. If both
// shared one set of blocks, the rules of "ruled" would turn up in the answers of "plain".
void tst_QKVosAdapter::analyticsRulesStayWithTheirRecorder()
{
    // Recorders of one size start from the same empty rules; the rules one of them is given
    // are its own.
    const QByteArray fleet = R"({"recorders": [
      {"id": "ruled", "profile": "analytics", "channels": 8, "address": "10.0.9.1", "port": 9000,
       "accounts": [{"user": "admin", "password": "pw"}],
       "analytics": {"lines": [{"channel": 0, "rule": 0, "from": [0, 0], "to": [704, 0]}],
                     "areas": [{"channel": 7, "rule": 2, "area": 3, "rect": [1, 2, 3, 4]}]}},
      {"id": "plain", "profile": "analytics", "channels": 8, "address": "10.0.9.2", "port": 9000,
       "accounts": [{"user": "admin", "password": "pw"}]}
    ]})";
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(fleet, &error), qPrintable(error));
    struct Case
    {
        const char* host;
        bool ruled;
    };
    for (const Case& c : { Case { "10.0.9.2", false }, Case { "10.0.9.1", true } }) {
        EventSink sink;
        KVAdapterHandle handle = startConnection(&sink, Login { c.host, 9000, "admin", "pw" });
        QTRY_COMPARE(sink.lastCode(KVEventConnectionState), int(KVConnLoggedIn));
        QCOMPARE(QKVAdapterSimpleCmd(handle, KVMsgExtraStatus1, KVSimpleCmdSubscribeValue, 0, 0), 0);
        QCOMPARE(QKVAdapterSimpleCmd(handle, KVMsgExtraStatus2, KVSimpleCmdSubscribeValue, 0, 0), 0);
        QTRY_COMPARE(
            sink.codes(KVEventDeviceMessage), (QList<int> { KVMsgAnalyticsLines, KVMsgAnalyticsAreas }));
        const QByteArray lines = sink.ofType(KVEventDeviceMessage, KVMsgAnalyticsLines).first().payload;
        const QByteArray areas = sink.ofType(KVEventDeviceMessage, KVMsgAnalyticsAreas).first().payload;
        QCOMPARE(lines.size(), 264 * 8);
        QCOMPARE(areas.size(), 272 * 8);
        const auto* pea = reinterpret_cast<const KVPeaChannelBlock*>(lines.constData());
        const auto* osc = reinterpret_cast<const KVOscChannelBlock*>(areas.constData());
        // Every channel is compared, not just 0 and 7, so a rule that landed in a neighbouring
        // block is noticed as well.
        for (int channel = 0; channel < 8; ++channel) {
            const bool lineRule = c.ruled && channel == 0;
            const bool areaRule = c.ruled && channel == 7;
            QCOMPARE(int(pea[channel].hasRules), lineRule ? 1 : 0);
            QCOMPARE(int(pea[channel].ruleMask), lineRule ? 1 : 0);
            QCOMPARE(int(osc[channel].ruleMask), areaRule ? 1 << 2 : 0);
        }
        QKVAdapterConnectionStop(handle);
    }
}

// Posts one event of each kind and checks that it arrives under its own type with code and payload
// unchanged. The return value 1 is the number of sessions reached. The lists are kept per type, so
// the order between the three kinds is not compared.
void tst_QKVosAdapter::noticesAndRawMessagesReachTheDevice()
{
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["new"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QCOMPARE(KVAdapterControl::postNotice("new", KVNoticeStopRemotePlayback), 1);
    QCOMPARE(KVAdapterControl::postDeviceMessage("new", 777, QByteArray("abc", 3)), 1);
    QCOMPARE(KVAdapterControl::postConnectionState("new", KVConnNotice108), 1);
    QTRY_COMPARE(m_sink->codes(KVEventDeviceNotice), QList<int> { KVNoticeStopRemotePlayback });
    QTRY_COMPARE(m_sink->codes(KVEventDeviceMessage), QList<int> { 777 });
    QTRY_COMPARE(m_sink->lastCode(KVEventConnectionState), int(KVConnNotice108));
    QCOMPARE(m_sink->ofType(KVEventDeviceMessage).first().payload, QByteArray("abc"));
    QVERIFY(m_sink->ofType(KVEventDeviceNotice).first().nullPayload);
    QKVAdapterConnectionStop(handle);
}

// A talk has its own receiver and context, separate from those of the connection it runs on. The
// test covers both ways of ending it, by the recorder and by the caller, and a recorder that
// cannot talk.
void tst_QKVosAdapter::talkEndsWhenTheRecorderEndsIt()
{
    KVAdapterHandle handle = startConnection(m_sink.get(), Logins["old"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    EventSink page;
    int groupDevice = 0;
    KVTalkRequest request { &page, &groupDevice };
    KVAdapterHandle talk = QKVAdapterStartDualtalk(handle, &request);
    QVERIFY(talk);
    QVERIFY(!QKVAdapterStartDualtalk(handle, &request)); // one talk at a time
    QCOMPARE(KVAdapterControl::endTalks("old"), 1);
    QTRY_COMPARE(page.codes(KVEventTalkState), QList<int> { KVTalkEndedByDevice });
    QCOMPARE(page.events.first().object, static_cast<void*>(&groupDevice));
    // The handle has already been ended from the other side, so stopping it reports 1. It also no
    // longer blocks the connection: the next start succeeds.
    QCOMPARE(QKVAdapterStopDualtalk(handle, talk), 1); // already ended by the recorder

    KVAdapterHandle again = QKVAdapterStartDualtalk(handle, &request);
    QVERIFY(again);
    QCOMPARE(QKVAdapterStopDualtalk(handle, again), 0);
    QCOMPARE(KVAdapterControl::endTalks("old"), 0);
    // Both stops are in the record, including the one that returned 1, so failed calls are
    // recorded too.
    QCOMPARE(KVAdapterControl::callsOf("QKVAdapterStopDualtalk").size(), 2);

    // Changes the device information while the session is running, and the next start already
    // obeys it by returning null.
    KVAdapterControl::setDeviceInfoByte("old", 185, 0); // no talk capability
    QVERIFY(!QKVAdapterStartDualtalk(handle, &request));
    QKVAdapterConnectionStop(handle);
}

// A search reports recorders that are both visible on the network and online, then announcements
// added by hand, and finally an event without payload. "nvr" drops out because it is hidden and
// "fw" because it is off.
void tst_QKVosAdapter::lanSearchListsVisibleRecordersThenEnds()
{
    KVAdapterControl::setLanVisible("nvr", false);
    KVAdapterControl::setRecorderOnline("fw", false);
    FoundDeviceInfo stranger {};
    std::strcpy(stranger.address, "10.9.9.9");
    stranger.channelCount = 0;
    KVAdapterControl::addLanAnnouncement(stranger);

    KVSearchDevRequest request { m_sink.get(), m_sink.get() };
    KVAdapterHandle search = QKVAdapterSearchDev(&request);
    QVERIFY(search);
    // Waits for the end mark and not for a number of events, so a surplus recorder would be
    // noticed in the count below.
    QTRY_VERIFY(!m_sink->events.isEmpty() && m_sink->events.last().nullPayload);

    const auto found = m_sink->ofType(KVEventLanSearch);
    QCOMPARE(found.size(), 4 + 1 + 1); // old, new, ana, factory, the stranger, the end
    QStringList addresses;
    // Stops one short of the list's end, since the last event is the end mark and has no record to
    // read.
    for (int i = 0; i + 1 < found.size(); ++i) {
        QCOMPARE(found.at(i).length, int(sizeof(FoundDeviceInfo)));
        // The address is the first field of the record and ends with a zero, so it can be read
        // from the start of the payload as plain text.
        addresses.append(QString::fromUtf8(found.at(i).payload.constData()));
    }
    QCOMPARE(addresses, (QStringList { "10.0.0.1", "10.0.0.2", "10.0.0.4", "10.0.0.6", "10.9.9.9" }));
    const auto* old = reinterpret_cast<const FoundDeviceInfo*>(found.first().payload.constData());
    QCOMPARE(old->mediaPort, quint16(9000));
    QCOMPARE(old->webPort, 81u);
    QCOMPARE(old->channelCount, 4);
    QCOMPARE(QByteArray(old->mac), QByteArray("02:00:00:00:00:01"));
    QCOMPARE(QByteArray(old->name), QByteArray("Old one"));
    QCOMPARE(QByteArray(old->gateway), QByteArray("10.0.0.254"));
    // A search that has run to its end keeps its handle until it is stopped. The first stop
    // therefore still returns 0, and the second returns 1.
    QCOMPARE(QKVAdapterStopSearch(search), 0);
    QCOMPARE(QKVAdapterStopSearch(search), 1);
}

// Stops a search from inside the delivery of its first result. The sink must then stay at one
// event, even though the fleet has more recorders to report.
void tst_QKVosAdapter::stoppedLanSearchDeliversNothingMore()
{
    KVAdapterControl::setTiming(5, 20, 80, 20, 2);
    KVSearchDevRequest request { m_sink.get(), m_sink.get() };
    KVAdapterHandle search = nullptr;
    int stopResult = -1;
    // The search handle is captured by reference for the same reason as in
    // receiverMayStopFromItsOwnHandler: it is assigned before the event loop first runs. The
    // starting value -1 makes sure that only the first event leads to a stop.
    m_sink->onEvent = [&search, &stopResult](const EventSink::Received&) {
        if (stopResult < 0)
            stopResult = QKVAdapterStopSearch(search);
    };
    search = QKVAdapterSearchDev(&request);
    QTRY_COMPARE(m_sink->events.size(), 1);
    QCOMPARE(stopResult, 0);

    EventSink other;
    KVSearchDevRequest second { &other, &other };
    KVAdapterHandle barrier = QKVAdapterSearchDev(&second);
    // A second search, started later, has run to its end by now. The first would have reported
    // more in that time if it had gone on.
    QTRY_VERIFY(!other.events.isEmpty() && other.events.last().nullPayload);
    QCOMPARE(m_sink->events.size(), 1);
    QKVAdapterStopSearch(barrier);
}

// Tries four requests that differ in one point each, then a correct one. This function returns 0
// for a refusal and a value with a non-zero low byte for success, the opposite of most other
// calls.
void tst_QKVosAdapter::networkSettingsNeedTheRightPassword()
{
    KVNewDevInfoRequest wrong
        = networkRequest("02:00:00:00:00:01", "10.0.0.1", "10.0.0.11", 9100, "admin", "nope");
    QCOMPARE(QKVAdapterSetNewDevInfo(&wrong), 0);
    KVNewDevInfoRequest unknown
        = networkRequest("02:00:00:00:00:99", "10.0.0.99", "10.0.0.11", 9100, "admin", "secret");
    QCOMPARE(QKVAdapterSetNewDevInfo(&unknown), 0);
    // The newer recorder's address is fixed (mode 0): only its ports may change.
    KVNewDevInfoRequest fixed
        = networkRequest("02:00:00:00:00:02", "10.0.0.2", "10.0.0.12", 9000, "admin", "pw");
    QCOMPARE(QKVAdapterSetNewDevInfo(&fixed), 0);
    KVNewDevInfoRequest ports
        = networkRequest("02:00:00:00:00:02", "10.0.0.2", "10.0.0.2", 9002, "admin", "pw");
    QVERIFY(QKVAdapterSetNewDevInfo(&ports) & 0xFF);

    // Taken after the refused requests: the recorder must still have its old port, so a refusal
    // changes nothing.
    const QByteArray before = KVAdapterControl::foundDeviceRecord("old");
    QCOMPARE(reinterpret_cast<const FoundDeviceInfo*>(before.constData())->mediaPort, quint16(9000));

    // A session is opened first to show what happens to those already logged in when the recorder
    // moves to another address.
    EventSink device;
    KVAdapterHandle handle = startConnection(&device, Logins["old"]);
    QTRY_COMPARE(device.codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    KVNewDevInfoRequest good
        = networkRequest("02:00:00:00:00:01", "10.0.0.1", "10.0.0.11", 9100, "admin", "secret");
    QVERIFY(QKVAdapterSetNewDevInfo(&good) & 0xFF);
    // The byte array is kept in a variable because the record pointer on the next line leads into
    // it.
    const QByteArray afterBytes = KVAdapterControl::foundDeviceRecord("old");
    const auto* after = reinterpret_cast<const FoundDeviceInfo*>(afterBytes.constData());
    QCOMPARE(QByteArray(after->address), QByteArray("10.0.0.11"));
    QCOMPARE(QByteArray(after->netMask), QByteArray("255.255.0.0"));
    QCOMPARE(after->mediaPort, quint16(9100));
    QCOMPARE(after->webPort, 8080u);
    // The session at the old address is gone and cannot come back there.
    QTRY_VERIFY(device.codes(KVEventConnectionState).count(KVConnLostRetrying) >= 2);
    // Still the one login from before the change. Retrying goes on, but nothing answers at the old
    // address any more.
    QCOMPARE(device.codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QKVAdapterConnectionStop(handle);

    // The account is unchanged, so a login with the new host and port is enough to reach the
    // recorder again.
    Login moved = Logins["old"];
    moved.host = "10.0.0.11";
    moved.port = 9100;
    handle = startConnection(m_sink.get(), moved);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QKVAdapterConnectionStop(handle);
}

// Changes address and password, restarts the library and loads the same fleet again. The JSON
// still holds the old values, so the new ones can only come from the store, which must win over
// the fleet description.
void tst_QKVosAdapter::networkSettingsSurviveARestart()
{
    KVNewDevInfoRequest good
        = networkRequest("02:00:00:00:00:04", "10.0.0.4", "10.0.0.14", 9004, "admin", "pw");
    QVERIFY(QKVAdapterSetNewDevInfo(&good) & 0xFF);
    QVERIFY(KVAdapterControl::setPassword("ana", "admin", "changed"));

    QKVAdapterRelease();
    QCOMPARE(QKVAdapterInit(), 0);
    QVERIFY(KVAdapterControl::loadFleetJson(TestFleet));
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    const QByteArray foundBytes = KVAdapterControl::foundDeviceRecord("ana");
    const auto* found = reinterpret_cast<const FoundDeviceInfo*>(foundBytes.constData());
    QCOMPARE(QByteArray(found->address), QByteArray("10.0.0.14"));
    QCOMPARE(found->mediaPort, quint16(9004));

    // The old password is tried first, at the new address. A refusal, as opposed to a retry, shows
    // that the address was right and the password is what changed.
    KVAdapterHandle handle = startConnection(m_sink.get(), Login { "10.0.0.14", 9004, "admin", "pw" });
    QTRY_COMPARE(m_sink->lastCode(KVEventConnectionState), int(KVConnLoginRefused));
    QKVAdapterConnectionStop(handle);
    handle = startConnection(m_sink.get(), Login { "10.0.0.14", 9004, "admin", "changed" });
    // The sink still holds the refusal from the connection before, so this waits until the new one
    // has logged in.
    QTRY_COMPARE(m_sink->lastCode(KVEventConnectionState), int(KVConnLoggedIn));
    QKVAdapterConnectionStop(handle);

    // The password is kept only as a salted hash.
    QFile store(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + "/QKVosAdapter/recorders.ini");
    QVERIFY(store.open(QIODevice::ReadOnly));
    QVERIFY(!store.readAll().contains("changed"));
}

// Opens and closes connections from two threads while the main thread delivers their events, to
// bring out races between starting, stopping and posting. What counts is that no event is
// delivered once the stop call for its connection has returned.
void tst_QKVosAdapter::manyConnectionsFromTwoThreads()
{
    KVAdapterControl::setTiming(1, 5, 10, 0, 2);
    constexpr int Rounds = 200;
    // One flag per connection, used as its context: set once its stop call has returned.
    std::vector<std::atomic<bool>> stopped(2 * Rounds);
    // An ordinary int is enough: both sinks live in the main thread, so their hooks run there one
    // after the other.
    int lateEvents = 0;
    EventSink other;
    for (EventSink* sink : { m_sink.get(), &other }) {
        sink->onEvent = [&lateEvents](const EventSink::Received& r) {
            if (static_cast<std::atomic<bool>*>(r.object)->load())
                ++lateEvents;
        };
    }
    auto work = [&stopped](EventSink* sink, const Login& login, int first) {
        for (int i = 0; i < Rounds; ++i) {
            KVAdapterHandle handle = startConnection(sink, login, &stopped[first + i]);
            // Gives way in every third round, so that some connections get further than others
            // before they are stopped.
            if (i % 3 == 0)
                QThread::yieldCurrentThread();
            KVDeviceInfo info {};
            // The results are ignored here and below. Depending on timing the connection may or
            // may not be logged in, and both calls must cope with either case.
            QKVAdapterGetDevInfo(handle, &info, sizeof info);
            QKVAdapterSimpleCmd(handle, KVMsgStatusRecord, KVSimpleCmdSubscribeValue, 0, 0);
            QKVAdapterConnectionStop(handle);
            // Set only after the stop has returned. An event delivered while the stop is still at
            // work is therefore not counted as late, and a flag that reads true leaves no doubt.
            stopped[first + i] = true;
        }
    };
    std::unique_ptr<QThread> first(KvTest::createThread(work, m_sink.get(), Logins["old"], 0));
    std::unique_ptr<QThread> second(KvTest::createThread(work, &other, Logins["nvr"], Rounds));
    first->start();
    second->start();
    // Waiting this way keeps the event loop running, so deliveries really overlap with the starts
    // and stops. Joining straight away would hold all events back until the threads had finished.
    QTRY_VERIFY(first->isFinished() && second->isFinished());
    QVERIFY(KvTest::join(first.get()));
    QVERIFY(KvTest::join(second.get()));
    QCOMPARE(KVAdapterControl::openConnectionCount(), 0);

    // Whatever was still queued when the stops returned is never delivered.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(lateEvents, 0);
}

// Moves a sink to a thread of its own and checks where its events are delivered. Afterwards that
// thread ends, and a receiver in the main thread must still be served.
void tst_QKVosAdapter::eventsArriveOnTheReceiversThread()
{
    QThread thread;
    thread.start();
    // Atomics, because the hook writes in the other thread while the test reads here. The thread
    // is stored before the counter goes up, so a count of 2 means that deliveredOn has been set.
    std::atomic<QThread*> deliveredOn { nullptr };
    std::atomic<int> count { 0 };
    // On the heap, because the sink must be destroyed in the thread it belongs to, which a local
    // variable of this function could not do.
    auto* sink = new EventSink;
    sink->onEvent = [&deliveredOn, &count](const EventSink::Received&) {
        deliveredOn = QThread::currentThread();
        ++count;
    };
    sink->moveToThread(&thread);
    KVAdapterHandle handle = startConnection(sink, Logins["old"]);
    // Two events are expected: connecting and logged in.
    QTRY_COMPARE(count.load(), 2);
    QCOMPARE(deliveredOn.load(), &thread);
    QKVAdapterConnectionStop(handle);
    // Runs the deletion in the sink's own thread and waits for it. It has to come before quit(),
    // because without a running event loop there the call would wait for ever.
    QMetaObject::invokeMethod(
        sink, [sink]() { delete sink; }, Qt::BlockingQueuedConnection);
    thread.quit();
    // The thread must have ended before its QThread object is destroyed at the end of the
    // function; Qt aborts the program otherwise.
    QVERIFY(thread.wait());

    // The library keeps serving receivers of other threads after that thread ended.
    handle = startConnection(m_sink.get(), Logins["old"]);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QKVAdapterConnectionStop(handle);
}

// Two accounts are logged in to the same recorder and one of them gets a new password. Only that
// account's session is dropped, with a code of its own, and its automatic retry uses the old
// password and is refused.
void tst_QKVosAdapter::passwordChangeEndsTheAccountsSessions()
{
    EventSink guard;
    Login guardLogin { "10.0.0.1", 9000, "guard", "g" };
    KVAdapterHandle admin = startConnection(m_sink.get(), Logins["old"]);
    KVAdapterHandle other = startConnection(&guard, guardLogin);
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QTRY_COMPARE(guard.codes(KVEventConnectionState).count(KVConnLoggedIn), 1);
    QVERIFY(KVAdapterControl::setPassword("old", "admin", "fresh"));
    // The retry with the old password is refused; the other account stays logged in.
    QTRY_COMPARE(m_sink->codes(KVEventConnectionState),
        (QList<int> { KVConnConnecting, KVConnLoggedIn, KVConnLostAfterPasswordChange, KVConnConnecting,
            KVConnLoginRefused }));
    // Checked after the other session has gone through loss, retry and refusal, which gave this
    // one time to show a loss as well.
    QCOMPARE(guard.codes(KVEventConnectionState), (QList<int> { KVConnConnecting, KVConnLoggedIn }));
    QKVAdapterConnectionStop(admin);

    EventSink renewed;
    admin = startConnection(&renewed, Login { "10.0.0.1", 9000, "admin", "fresh" });
    QTRY_COMPARE(renewed.lastCode(KVEventConnectionState), int(KVConnLoggedIn));
    QKVAdapterConnectionStop(admin);
    QKVAdapterConnectionStop(other);
}

// Checks that the fleet in KV_DEFAULT_FLEET covers every case the other tests rely on: the kinds
// 0, 3 and 4, firmware notices, analytics, the smallest and the largest recorder, and an account
// that still has its factory password.
void tst_QKVosAdapter::defaultFleetDescribesEveryProfile()
{
    QString error;
    QVERIFY2(KVAdapterControl::loadFleet(KV_DEFAULT_FLEET, &error), qPrintable(error));
    const QStringList ids = KVAdapterControl::recorderIds();
    QVERIFY(ids.size() >= 6);
    QSet<int> kinds;
    bool firmwareNotices = false, analytics = false, factoryPassword = false;
    // Each starts at the opposite end of the permitted range of 1 to 64, so a result of 1 and 64
    // means that the fleet has recorders of both extremes.
    int fewest = 64, most = 1;
    for (const QString& id : ids) {
        const QByteArray info = KVAdapterControl::deviceInfo(id);
        QCOMPARE(info.size(), 328);
        const auto* bytes = reinterpret_cast<const quint8*>(info.constData());
        kinds.insert(bytes[5] & 0x0F);
        firmwareNotices |= bytes[173] && (bytes[231] & 0x40);
        analytics |= bool(bytes[230] & 0x40);
        fewest = qMin(fewest, int(bytes[166]));
        most = qMax(most, int(bytes[166]));
    }
    QVERIFY(kinds.contains(0) && kinds.contains(3) && kinds.contains(4));
    QVERIFY(firmwareNotices);
    QVERIFY(analytics);
    QCOMPARE(fewest, 1);
    QCOMPARE(most, 64);

    // One recorder still has the factory password and asks for a new one.
    for (const QString& id : ids) {
        const QByteArray found = KVAdapterControl::foundDeviceRecord(id);
        const auto* record = reinterpret_cast<const FoundDeviceInfo*>(found.constData());
        Login login { record->address, record->mediaPort, "admin", "482913" };
        EventSink sink;
        KVAdapterHandle handle = startConnection(&sink, login);
        // The first state is the connecting one and the second tells the outcome, so two states
        // are enough to decide.
        QTRY_VERIFY(sink.codes(KVEventConnectionState).size() >= 2);
        if (sink.codes(KVEventConnectionState).at(1) == KVConnLoggedIn) {
            KVDeviceInfo info {};
            QCOMPARE(QKVAdapterGetDevInfo(handle, &info, sizeof info), 0);
            factoryPassword |= info.accountNotice != 0;
        }
        QKVAdapterConnectionStop(handle);
    }
    QVERIFY(factoryPassword);
}

// Descriptions that must be turned down as a whole. Apart from the broken JSON, each row leaves
// the rest plausible and has one fault. The "byte out of range" row uses index 328, one past the
// last byte, since the device information has 328 bytes numbered from 0.
void tst_QKVosAdapter::unusableFleetIsRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not JSON") << QByteArray("{recorders: ");
    QTest::newRow("no id") << QByteArray(R"({"recorders": [{"accounts": [{"user": "a"}]}]})");
    QTest::newRow("no channels") << QByteArray(
        R"({"recorders": [{"id": "x", "channels": 0, "accounts": [{"user": "a"}]}]})");
    QTest::newRow("65 channels") << QByteArray(
        R"({"recorders": [{"id": "x", "channels": 65, "accounts": [{"user": "a"}]}]})");
    QTest::newRow("unknown profile") << QByteArray(
        R"({"recorders": [{"id": "x", "profile": "tv", "accounts": [{"user": "a"}]}]})");
    QTest::newRow("no account") << QByteArray(R"({"recorders": [{"id": "x"}]})");
    QTest::newRow("byte out of range") << QByteArray(
        R"({"recorders": [{"id": "x", "deviceInfo": {"328": 1}, "accounts": [{"user": "a"}]}]})");
    QTest::newRow("stream rate 0") << QByteArray(
        R"({"recorders": [{"id": "x", "streams": {"sub": {"fps": 0}}, "accounts": [{"user": "a"}]}]})");
    QTest::newRow("stream too small") << QByteArray(
        R"({"recorders": [{"id": "x", "streams": {"main": {"width": 8}}, "accounts": [{"user": "a"}]}]})");
    QTest::newRow("id twice") << QByteArray(R"({"recorders": [{"id": "x", "accounts": [{"user": "a"}]},
                                                               {"id": "x", "accounts": [{"user": "a"}]}]})");
}

// A refused description must leave the loaded one in place. The recorder ids from before are
// compared with those after, so a fleet that was cleared or half replaced would be noticed.
void tst_QKVosAdapter::unusableFleetIsRefusedWhole()
{
    QFETCH(QByteArray, json);
    const QStringList before = KVAdapterControl::recorderIds();
    QString error;
    QVERIFY(!KVAdapterControl::loadFleetJson(json, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(KVAdapterControl::recorderIds(), before);
}

namespace {

// A fleet description of one recorder, with extra fields spliced into it.
QByteArray oneRecorder(
    const QByteArray& fields, const QByteArray& account = R"({"user": "admin", "password": "pw"})")
{
    // The comma is added only when there are fields, because an empty piece followed by a comma
    // would not be valid JSON.
    return R"({"recorders": [{"id": "x", "address": "10.0.9.1", "port": 9000, )"
        + (fields.isEmpty() ? QByteArray() : fields + ", ") + R"("accounts": [)" + account + "]}]}";
}

} // namespace

// The reason column is a regular expression, which is why the brackets of list positions are
// escaped. A recorder is named by its id, or by its place counted from 1 if it has no usable id,
// whereas positions inside a field count from 0.
void tst_QKVosAdapter::damagedFleetIsRefusedNamingRecorderAndField_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason"); // part of the reason, as a pattern

    QTest::newRow("not an object") << QByteArray(R"([{"id": "x"}])") << "must be an object";
    QTest::newRow("recorders not a list")
        << QByteArray(R"({"recorders": {"id": "x"}})") << R"(field "recorders" must be a list)";
    QTest::newRow("recorder not an object")
        << QByteArray(R"({"recorders": [7]})") << "recorder 1: must be an object";
    QTest::newRow("number for text") << oneRecorder(R"("name": 12)")
                                     << R"(recorder "x": field "name" must be text)";
    QTest::newRow("number for the id")
        << QByteArray(R"({"recorders": [{"id": 5, "accounts": [{"user": "a"}]}]})")
        << R"(recorder 1: field "id" must be text)";
    QTest::newRow("text for a number")
        << oneRecorder(R"("channels": "8")") << R"(recorder "x": field "channels" must be a whole)";
    QTest::newRow("fraction for a number")
        << oneRecorder(R"("channels": 2.5)") << R"(field "channels" must be a whole)";
    QTest::newRow("text for a flag") << oneRecorder(R"("online": "yes")")
                                     << R"(field "online" must be true or false)";
    QTest::newRow("port 0") << oneRecorder(R"("webPort": 0)")
                            << R"(field "webPort" must be a whole number from 1 to 65535)";
    QTest::newRow("port 65536") << QByteArray(
        R"({"recorders": [{"id": "x", "port": 65536, "accounts": [{"user": "a"}]}]})")
                                << R"(field "port" must be a whole number from 1 to 65535)";
    QTest::newRow("negative port") << QByteArray(
        R"({"recorders": [{"id": "x", "port": -9000, "accounts": [{"user": "a"}]}]})")
                                   << R"(field "port")";
    QTest::newRow("channels 0") << oneRecorder(R"("channels": 0)")
                                << R"(field "channels" must be a whole number from 1 to 64)";
    QTest::newRow("channels 65") << oneRecorder(R"("channels": 65)")
                                 << R"(field "channels" must be a whole number from 1 to 64)";
    // One more than the 255 that fits into a byte. The index 230 itself is valid, so the value has
    // to be what is refused.
    QTest::newRow("device byte 256") << oneRecorder(R"("deviceInfo": {"230": 256})")
                                     << R"(field "deviceInfo.230")";
    QTest::newRow("accounts not a list")
        << QByteArray(R"({"recorders": [{"id": "x", "accounts": {"user": "a"}}]})")
        << R"(field "accounts" must be a list)";
    QTest::newRow("number for a user")
        << oneRecorder("", R"({"user": 1, "password": "p"})") << R"(field "accounts\[0\].user" must be text)";
    QTest::newRow("flag for a password") << oneRecorder("", R"({"user": "a", "password": true})")
                                         << R"(field "accounts\[0\].password" must be text)";
    QTest::newRow("fraction for a password") << oneRecorder("", R"({"user": "a", "password": 1.5})")
                                             << R"(field "accounts\[0\].password" must be text)";
    // Two limits apply to a channel in a rights list: the recorder's own count, so 4 is refused on
    // a recorder with channels 0 to 3, and the 32 bits of the mask, so the next row has 32 refused
    // although that recorder has 64 channels.
    QTest::newRow("rights of a channel beyond the recorder")
        << oneRecorder(R"("channels": 4)", R"({"user": "a", "rights": {"live": [4]}})")
        << R"(field "accounts\[0\].rights.live\[0\]" must be a channel from 0 to 3)";
    QTest::newRow("rights of channel 32")
        << oneRecorder(R"("channels": 64)", R"({"user": "a", "rights": {"ptz": [0, 32]}})")
        << R"(field "accounts\[0\].rights.ptz\[1\]" must be a channel from 0 to 31)";
    QTest::newRow("text for a rights list") << oneRecorder("", R"({"user": "a", "rights": {"live": "some"}})")
                                            << R"(field "accounts\[0\].rights.live")";
    QTest::newRow("schedule channel out of range")
        << oneRecorder(R"("channels": 4, "schedules": [{"message": 191, "channel": 4, "everySeconds": 9}])")
        << R"(field "schedules\[0\].channel")";
    QTest::newRow("schedule without period") << oneRecorder(R"("schedules": [{"message": 191}])")
                                             << R"(field "schedules\[0\].everySeconds" is needed)";
    QTest::newRow("camera state of an older recorder")
        << oneRecorder(R"("schedules": [{"message": 190, "everySeconds": 9}])")
        << R"(field "schedules\[0\].message" 190 is sent only by recorders with a channel status table)";
    QTest::newRow("analytics of a plain recorder")
        << oneRecorder(R"("profile": "nvr", "schedules": [{"message": 205, "everySeconds": 9}])")
        << R"(field "schedules\[0\].message" 205 is sent only by analytics recorders)";
    QTest::newRow("upgrade progress nobody started")
        << oneRecorder(R"("profile": "firmware", "schedules": [{"message": 203, "everySeconds": 9}])")
        << R"(field "schedules\[0\].message" 203 cannot be scheduled)";
    QTest::newRow("stream size as text")
        << oneRecorder(R"("streams": {"main": {"width": "704"}})") << R"(field "streams.main.width")";
    // Coordinates are stored as 16-bit signed numbers, which end at 32767, so 70000 cannot be
    // represented.
    QTest::newRow("analytics point out of range") << oneRecorder(
        R"("profile": "analytics", "analytics": {"lines": [{"channel": 0, "rule": 0, "from": [0, 0], "to": [70000, 0]}]})")
                                                  << R"(field "analytics.lines\[0\]" needs "from" and "to")";
}

// Loads each damaged description from a real file, because the warning and the stored problem name
// the path. Three places must agree on the reason: the log, the error text and fleetProblem().
void tst_QKVosAdapter::damagedFleetIsRefusedNamingRecorderAndField()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    const QStringList before = KVAdapterControl::recorderIds();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("kvfleet.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    // Closing writes the buffered text to disk. The library opens the file by its path and could
    // otherwise find it empty.
    file.close();

    // The warning names the file, the recorder and the field.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression("^fleet " + QRegularExpression::escape(path) + " not used: .*" + reason));
    // The expected warning had to be announced before the load. Qt Test also fails a test whose
    // announced message does not appear, so the announcement doubles as a check. The path is
    // escaped in it because a dot would match any character.
    QString error;
    QVERIFY(!KVAdapterControl::loadFleet(path, &error));
    QVERIFY2(error.contains(QRegularExpression(reason)), qPrintable(error));
    QVERIFY(KVAdapterControl::fleetProblem().startsWith(path + ": "));
    QCOMPARE(KVAdapterControl::recorderIds(), before);

    // A usable description clears the problem.
    QVERIFY(KVAdapterControl::loadFleetJson(TestFleet));
    QCOMPARE(KVAdapterControl::fleetProblem(), QString());
}

namespace {

// Makes the damaged file of a row: a pipe nobody writes to, a file too large to be a fleet, a
// device that never ends, a folder.
QString damagedFile(const QString& kind, const QTemporaryDir& folder)
{
    if (kind == QLatin1String("pipe")) {
        const QString path = folder.filePath("fleet.fifo");
        // Opening a pipe for reading normally blocks until somebody opens it for writing. A loader
        // that opened it like a plain file would hang here.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    }
    if (kind == QLatin1String("huge")) {
        const QString path = folder.filePath("huge.json");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(R"({"recorders": [)");
        // Valid JSON of 5 MiB: only its size is wrong.
        file.write(QByteArray(5 * 1024 * 1024, ' '));
        file.write("]}");
        // The file object goes out of scope on return, which writes out the rest and closes it
        // before anyone uses the path.
        return path;
    }
    if (kind == QLatin1String("device"))
        return QStringLiteral("/dev/zero");
    if (kind == QLatin1String("folder"))
        return folder.path();
    return folder.filePath("missing.json");
}

} // namespace

// Pairs each kind of file from damagedFile with a part of the expected error text. Pipe, device
// and folder are refused for what they are, the large file for its size.
void tst_QKVosAdapter::unreadableFleetFileIsRefusedWithoutReadingIt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe") << "pipe"
                          << "not a regular file";
    QTest::newRow("huge") << "huge"
                          << "larger than";
    QTest::newRow("endless device") << "device"
                                    << "not a regular file";
    QTest::newRow("folder") << "folder"
                            << "not a regular file";
    QTest::newRow("missing") << "missing"
                             << "No such file";
}

// Each of these must fail promptly: reading the pipe would block, and the device would supply
// bytes without end. The fleet that was loaded before stays in use.
void tst_QKVosAdapter::unreadableFleetFileIsRefusedWithoutReadingIt()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = damagedFile(kind, folder);
    QVERIFY(!path.isEmpty());
    const QStringList before = KVAdapterControl::recorderIds();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^fleet .* not used: " + reason));
    QString error;
    QVERIFY(!KVAdapterControl::loadFleet(path, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // An exact comparison: the problem is the path, a colon and the error, so the error text does
    // not have to repeat the path.
    QCOMPARE(KVAdapterControl::fleetProblem(), path + ": " + error);
    QCOMPARE(KVAdapterControl::recorderIds(), before);
}

// Takes over the rows of the other test by calling its function, which also adds the columns. The
// extra row therefore has to come after that call.
void tst_QKVosAdapter::fleetFileAtStartIsReadOnlyWhenItIsAPlainFile_data()
{
    unreadableFleetFileIsRefusedWithoutReadingIt_data();
    QTest::newRow("wrong type") << "json"
                                << R"(recorder "x": field "webPort" must be a whole number)";
}

// Checks the fleet file that the library loads by itself at start, named by an environment
// variable. A bad file must not keep the library from starting: it comes up with no recorders and
// remembers the problem.
void tst_QKVosAdapter::fleetFileAtStartIsReadOnlyWhenItIsAPlainFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString path = damagedFile(kind, folder);
    // For this kind damagedFile gives the path of a missing file, which is created here with a
    // port given as text. The inner block closes the file before the library reads it.
    if (kind == QLatin1String("json")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(oneRecorder(R"("webPort": "80")"));
    }
    QVERIFY(!path.isEmpty());
    // init has already started the library, and the file is read during QKVAdapterInit. It must be
    // released first, and the variable set, before the start below.
    QKVAdapterRelease();
    const QByteArray saved = qgetenv("QKV_ADAPTER_FLEET");
    qputenv("QKV_ADAPTER_FLEET", QFile::encodeName(path));
    // Runs on every way out, including the early return of a failed check, so that the changed
    // variable does not reach the following tests.
    const auto restore = qScopeGuard([&saved]() { qputenv("QKV_ADAPTER_FLEET", saved); });

    // A missing file is no problem at start: the library then simply has no recorders.
    if (kind != QLatin1String("missing"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^fleet .* not used: " + reason));
    // The start reports success for every row, including the damaged files. Unlike a failed
    // loadFleet, there is no earlier fleet to fall back on, so the list of recorders is empty.
    QCOMPARE(QKVAdapterInit(), 0);
    QCOMPARE(KVAdapterControl::recorderIds(), QStringList());
    if (kind == QLatin1String("missing"))
        QCOMPARE(KVAdapterControl::fleetProblem(), QString());
    else
        QVERIFY2(KVAdapterControl::fleetProblem().startsWith(path + ": "),
            qPrintable(KVAdapterControl::fleetProblem()));
}

// A fleet may give a password as a JSON number, and a login with the same digits as text must then
// work. The second connection, with no password, must be refused, as it would not be if the number
// had been read as an empty text.
void tst_QKVosAdapter::numericPasswordStandsForItsDigits()
{
    QVERIFY(KVAdapterControl::loadFleetJson(oneRecorder("", R"({"user": "admin", "password": 123456})")));
    EventSink empty;
    KVAdapterHandle refused = startConnection(&empty, Login { "10.0.9.1", 9000, "admin", "" });
    KVAdapterHandle accepted = startConnection(m_sink.get(), Login { "10.0.9.1", 9000, "admin", "123456" });
    QTRY_COMPARE(m_sink->lastCode(KVEventConnectionState), int(KVConnLoggedIn));
    QTRY_COMPARE(empty.lastCode(KVEventConnectionState), int(KVConnLoginRefused));
    QKVAdapterConnectionStop(refused);
    QKVAdapterConnectionStop(accepted);
}

// The account's masks have 32 bits although the recorder has 64 channels. The list [0, 31] sets
// the lowest and the highest bit, 0x80000001, and "all" sets every bit, 0xFFFFFFFF.
void tst_QKVosAdapter::rightsListsNameTheFirst32ChannelsOnly()
{
    QVERIFY(KVAdapterControl::loadFleetJson(
        oneRecorder(R"("profile": "nvr", "channels": 64)", R"({"user": "admin", "password": "pw",
            "rights": {"live": [0, 31], "playback": "all"}})")));
    KVAdapterHandle handle = startConnection(m_sink.get(), Login { "10.0.9.1", 9000, "admin", "pw" });
    QTRY_COMPARE(m_sink->lastCode(KVEventConnectionState), int(KVConnLoggedIn));
    KVDeviceInfo info {};
    QCOMPARE(QKVAdapterGetDevInfo(handle, &info, sizeof info), 0);
    quint32 live = 0, playback = 0;
    std::memcpy(&live, info.accountRights + 4, 4);
    std::memcpy(&playback, info.accountRights + 8, 4);
    QCOMPARE(live, 0x80000001u);
    QCOMPARE(playback, 0xFFFFFFFFu);
    QKVAdapterConnectionStop(handle);
}

// Two recorders send messages on a schedule, each to two sessions with different subscriptions.
// The test checks that every message has the size belonging to its code and that it reaches the
// sessions that asked for it and no others.
void tst_QKVosAdapter::scheduledMessagesCarryTheirLayoutToSubscribersOnly()
{
    const QByteArray fleet = R"({"recorders": [
      {"id": "nvr", "profile": "nvr", "channels": 4, "address": "10.0.8.1", "port": 9000,
       "accounts": [{"user": "admin", "password": "pw"}],
       "schedules": [{"message": 190, "channel": 1, "everySeconds": 0.04, "lastsSeconds": 0.01},
                     {"message": 611, "everySeconds": 0.04},
                     {"message": 610, "everySeconds": 0.04},
                     {"message": 614, "everySeconds": 0.04},
                     {"message": 192, "channel": 3, "everySeconds": 0.04, "lastsSeconds": 0.01}]},
      {"id": "ana", "profile": "analytics", "channels": 3, "address": "10.0.8.2", "port": 9000,
       "accounts": [{"user": "admin", "password": "pw"}],
       "schedules": [{"message": 205, "everySeconds": 0.04}, {"message": 206, "everySeconds": 0.04}]}
    ]})";
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(fleet, &error), qPrintable(error));
    EventSink nvrPlain, anaSubscribed, anaPlain;
    KVAdapterHandle nvr = startConnection(m_sink.get(), Login { "10.0.8.1", 9000, "admin", "pw" });
    KVAdapterHandle nvr2 = startConnection(&nvrPlain, Login { "10.0.8.1", 9000, "admin", "pw" });
    KVAdapterHandle ana = startConnection(&anaSubscribed, Login { "10.0.8.2", 9000, "admin", "pw" });
    KVAdapterHandle ana2 = startConnection(&anaPlain, Login { "10.0.8.2", 9000, "admin", "pw" });
    for (EventSink* sink : { m_sink.get(), &nvrPlain, &anaSubscribed, &anaPlain })
        QTRY_COMPARE(sink->lastCode(KVEventConnectionState), int(KVConnLoggedIn));
    // The subscriptions the device object makes after a login (only some of them on the second
    // session of each recorder).
    QCOMPARE(QKVAdapterAlarmSubscribe(nvr, 1), 0);
    QCOMPARE(QKVAdapterSimpleCmd(nvr, KVMsgChannelStatusTable, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QCOMPARE(QKVAdapterSimpleCmd(nvr, KVMsgStatusRecordNew, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QCOMPARE(QKVAdapterSimpleCmd(ana, KVMsgExtraStatus1, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QCOMPARE(QKVAdapterSimpleCmd(ana, KVMsgExtraStatus2, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QCOMPARE(QKVAdapterAlarmSubscribe(ana2, 1), 0);

    // The expected payload size for each code. The table is that of 4 channels; the analytics
    // blocks are counted for 3, giving 3 * 264 = 792 and 3 * 272 = 816 bytes. A code missing here
    // fails the check below, so it also lists what may arrive at all.
    const QHash<int, int> sizes { { KVMsgChannelState, int(sizeof(KVChannelStateMessage)) },
        { KVMsgChannelStatusTable, kvChannelStatusTableSize(4) },
        { KVMsgStatusRecord, int(sizeof(KVDeviceStatusRecord)) },
        { KVMsgStatusRecordNew, int(sizeof(KVDeviceStatusRecord)) },
        { KVMsgAlarmInput, int(sizeof(KVAlarmRecord)) },
        { KVMsgAnalyticsLines, 3 * int(sizeof(KVPeaChannelBlock)) },
        { KVMsgAnalyticsAreas, 3 * int(sizeof(KVOscChannelBlock)) } };
    const auto count
        = [](const EventSink& sink, int code) { return sink.ofType(KVEventDeviceMessage, code).size(); };
    // Beyond the answers to the subscriptions, each scheduled message comes at least twice.
    for (int code : { KVMsgChannelState, KVMsgStatusRecord, KVMsgStatusRecordNew, KVMsgAlarmInput })
        QTRY_VERIFY2(count(*m_sink, code) >= 2, qPrintable(QString::number(code)));
    // The first table answers the subscription itself, so three of them leave two from the
    // schedule. The same holds for the two analytics payloads.
    QTRY_VERIFY(count(*m_sink, KVMsgChannelStatusTable) >= 3);
    QTRY_VERIFY(count(anaSubscribed, KVMsgAnalyticsLines) >= 3);
    QTRY_VERIFY(count(anaSubscribed, KVMsgAnalyticsAreas) >= 3);
    for (const EventSink* sink : { m_sink.get(), &anaSubscribed }) {
        for (const EventSink::Received& r : sink->ofType(KVEventDeviceMessage)) {
            QVERIFY2(sizes.contains(r.code), qPrintable(QString::number(r.code)));
            QCOMPARE(r.length, sizes.value(r.code));
        }
    }
    // The camera of channel 1 drops and comes back, again and again.
    int previous = -1;
    QSet<int> states;
    for (const EventSink::Received& r : m_sink->ofType(KVEventDeviceMessage, KVMsgChannelState)) {
        const auto* message = reinterpret_cast<const KVChannelStateMessage*>(r.payload.constData());
        QCOMPARE(message->channel, 1);
        // Two equal states in a row would mean that a drop or a return went unreported. Together
        // with the set compared below, the messages must alternate between 0 and 2.
        QVERIFY(message->state != previous);
        previous = message->state;
        states.insert(message->state);
    }
    QCOMPARE(states, (QSet<int> { 0, 2 }));
    // Meanwhile the sessions that asked for none of it got none of it: the one with alarms but
    // without extra status not even the analytics of its recorder.
    QCOMPARE(nvrPlain.ofType(KVEventDeviceMessage).size(), 0);
    QCOMPARE(anaPlain.ofType(KVEventDeviceMessage).size(), 0);
    for (KVAdapterHandle handle : { nvr, nvr2, ana, ana2 })
        QKVAdapterConnectionStop(handle);
}

// Counts the library's handle objects over 50 rounds of connecting, searching and talking. Each
// round must end at the number it started with, so an object left behind shows up in the very
// first round.
void tst_QKVosAdapter::stoppedHandlesAreFreed()
{
    const int before = KVAdapterControl::handleObjectCount();
    for (int round = 0; round < 50; ++round) {
        EventSink sink;
        KVAdapterHandle connection = startConnection(&sink, Logins["old"]);
        QVERIFY(connection);
        KVSearchDevRequest request { &sink, &sink };
        KVAdapterHandle search = QKVAdapterSearchDev(&request);
        QVERIFY(search);
        QTRY_COMPARE(sink.lastCode(KVEventConnectionState), int(KVConnLoggedIn));
        int groupDevice = 0;
        KVTalkRequest talk { &sink, &groupDevice };
        KVAdapterHandle stoppedTalk = QKVAdapterStartDualtalk(connection, &talk);
        QVERIFY(stoppedTalk);
        QCOMPARE(QKVAdapterStopDualtalk(connection, stoppedTalk), 0);
        // This talk is deliberately not stopped and its handle is not kept. Stopping the
        // connection has to end and free it.
        QVERIFY(QKVAdapterStartDualtalk(connection, &talk)); // ended with its connection
        // Three objects are alive here: the connection, the search and the second talk. The first
        // talk was freed by its stop.
        QCOMPARE(KVAdapterControl::handleObjectCount(), before + 3);
        QCOMPARE(QKVAdapterStopSearch(search), 0);
        QCOMPARE(QKVAdapterConnectionStop(connection), 0);
        QCOMPARE(KVAdapterControl::handleObjectCount(), before);
        // A stopped handle stays stopped, also once others were given out meanwhile.
        QCOMPARE(QKVAdapterConnectionStop(connection), 1);
        QCOMPARE(QKVAdapterStopSearch(search), 1);
    }
}

// Provides a main function with a QCoreApplication, whose event loop the queued events depend on,
// and needs no display. The moc file is included after it because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_QKVosAdapter)
#include "tst_qkvosadapter.moc"
