/*
 * Runs a recorder's remote tests: the outcome is decided when the test starts and delivered later
 * as one event. startRemoteTest settles code, text and delay, files a pending entry under
 * connection and type, and schedules finishRemoteTest, which takes the entry out and posts the
 * result. Reattaching swaps the entry's target and stopping removes the entry, all under m_lock,
 * so an entry that is gone yields no event. The exported functions check readiness and let
 * enterCall force a result before they reach the core. Scripts and recorded bodies sit under
 * g_scriptLock, which is taken inside m_lock and not the other way round.
 */
#include "kvsimremotetest.h"

#include "kvsimddns.h"
#include "kvsimemail.h"
#include "kvsimrecorder.h"
#include "kvadaptercore.h"
#include "kvsimcloud.h"
#include "kvsimnetservices.h"
#include "kvadapterlogging.h"
#include "qkvadaptercontrol.h"
#include "qkvosadapter.h"
#include "remotetestresultevent.h"

#include <QHash>
#include <QMutex>

#include <cstring>

namespace {

// A longer body is cut to this length, not refused.
constexpr int MostBodyBytes = 4096;
constexpr int PayloadSize = 260;
constexpr int TimedOutCode = -1;
constexpr int DefaultDelayMs = 10;

// Scripts and the last bodies, per recorder and test type.
QMutex g_scriptLock;
// Each started test takes the first script off its list; with the list empty, the decided outcome
// stands.
QHash<QString, QHash<int, QList<KVAdapterControl::RemoteTestScript>>> g_scripts;
QHash<QString, QHash<int, QByteArray>> g_bodies;

bool knownType(int type)
{
    switch (type) {
    case RemoteTestEmail:
    case RemoteTestDdns:
    case RemoteTestReboot:
    case RemoteTestCloudStorage:
    case RemoteTestFtp:
    case RemoteTestDdnsId:
        return true;
    default:
        return false;
    }
}

// A text field of the body: up to its NUL or its width, whichever comes first.
QByteArray field(const QByteArray& body, int offset, int width)
{
    // A body too short to reach the field reads as an empty field, which defaultCode counts as
    // missing.
    if (offset >= body.size())
        return QByteArray();
    const QByteArray raw = body.mid(offset, width);
    const int end = raw.indexOf('\0');
    // Text that fills the whole width has no NUL and is returned uncut.
    return end < 0 ? raw : raw.left(end);
}

} // namespace

namespace KVSimRemoteTest {

int defaultCode(int testType, const QByteArray& body)
{
    switch (testType) {
    case RemoteTestEmail: // server at 4, receiver at 76
        // A 76-byte body, for example, ends just before the receiver, so the code is 1 even with a
        // server filled in.
        return field(body, 4, 36).isEmpty() || field(body, 76, 36).isEmpty() ? 1 : 0;
    case RemoteTestDdns: // host at 1, user at 37
        return field(body, 1, 36).isEmpty() || field(body, 37, 36).isEmpty() ? 1 : 0;
    case RemoteTestFtp: // server, user, password and a port
        return KVSimNetServices::ftpTestCode(body);
    // Reboot, cloud storage and DDNS id tests succeed unless something later in startRemoteTest
    // decides otherwise.
    default:
        return 0;
    }
}

// The zero fill ends the text: at most 35 bytes are copied for the DDNS id form and 255 from
// offset 4 for the others, so at least one NUL follows.
QByteArray payload(int testType, int code, const QByteArray& text)
{
    QByteArray bytes(PayloadSize, '\0');
    if (testType == RemoteTestDdnsId) {
        std::memcpy(bytes.data(), text.constData(), size_t(qMin<qsizetype>(text.size(), 35)));
        // This form knows only 0 and -1, so a code of 1 is stored as -1; the event itself still
        // carries the 1.
        const qint32 value = code == 0 ? 0 : -1;
        std::memcpy(bytes.data() + 36, &value, sizeof(value));
        return bytes;
    }
    if (testType == RemoteTestCloudStorage) {
        bytes[1] = char(qint8(code));
    } else {
        const qint32 value = code;
        std::memcpy(bytes.data(), &value, sizeof(value));
    }
    std::memcpy(bytes.data() + 4, text.constData(), size_t(qMin<qsizetype>(text.size(), PayloadSize - 5)));
    return bytes;
}

} // namespace KVSimRemoteTest

// The request must not be null; QKVAdapterRemoteTest has checked that. A refusal sends no event.
int KVAdapterCore::startRemoteTest(KVAdapterHandle connection, const RemoteTestRequest* request)
{
    const int type = request->testType;
    // The body lives only for the call: copied here.
    QByteArray body;
    if (request->body && request->bodySize > 0)
        body = QByteArray(static_cast<const char*>(request->body), qMin(request->bodySize, MostBodyBytes));
    QMutexLocker locker(&m_lock);
    const ConnectionPtr c = m_connections.value(connection);
    if (!c || c->state != Connection::LoggedIn || !knownType(type))
        return KVRemoteTestRefused;
    KVAdapterControl::RemoteTestScript script;
    script.code = KVSimRemoteTest::defaultCode(type, body);
    script.text = script.code == 0 ? QByteArrayLiteral("OK") : QByteArrayLiteral("failed");
    if (type == RemoteTestCloudStorage) // the activation answers with where to finish it
        script.text = KVSimCloud::activationText(c->recorderId, script.code);
    script.delayMs = DefaultDelayMs;
    // The deciders get the code and text chosen so far and may replace them. A queued script comes
    // last and replaces everything, delay and start result included.
    KVSimEmail::decideTest(type, body, &script.code, &script.text); // test e-mail
    if (const KVSimRecorder* r = recorder(c->recorderId)) // DDNS check and id
        KVSimDdns::decideTest(*r, type, body, &script.code, &script.text);
    {
        QMutexLocker scripts(&g_scriptLock);
        // Recorded ahead of the scripted and busy refusals below, so the body of a test refused
        // there is kept too.
        g_bodies[c->recorderId][type] = body;
        QList<KVAdapterControl::RemoteTestScript>& queued = g_scripts[c->recorderId][type];
        if (!queued.isEmpty())
            script = queued.takeFirst();
    }
    // These start results end the call without a pending test. Other values are returned at the
    // end, once the test is scheduled.
    if (script.startResult == 0 || script.startResult == KVRemoteTestRefused
        || script.startResult == KVRemoteTestRefusedBusy)
        return script.startResult;
    // One test of a type runs at a time on a connection; tests of different types may overlap.
    const QPair<KVAdapterHandle, int> key(connection, type);
    if (m_remoteTests.contains(key))
        return KVRemoteTestRefusedBusy;
    RemoteTest test;
    if (!makeTarget(request->receiver, request->context, &test.target))
        return KVRemoteTestRefused;
    // Stopping does not cancel the scheduled callback. If a new test of the same type has begun by
    // then, the key matches but the serial does not, and the old callback leaves the new test
    // alone.
    test.serial = ++m_remoteTestSerial;
    test.body = body;
    test.recorderId = c->recorderId;
    test.code = script.code;
    test.text = script.text;
    // With a time-out of 50 ms and a delay of 80 ms the test ends after 50 ms as timed out; with
    // both at 80 it ends normally. A time-out of 0 sets no limit.
    const bool timesOut = request->timeoutMs > 0 && script.delayMs > request->timeoutMs;
    const int delay = timesOut ? request->timeoutMs : qMax(0, script.delayMs);
    const quint64 serial = test.serial;
    m_remoteTests.insert(key, test);
    schedule(delay, [this, connection, type, serial, timesOut]() {
        finishRemoteTest(connection, type, serial, timesOut);
    });
    return script.startResult;
}

void KVAdapterCore::finishRemoteTest(KVAdapterHandle connection, int testType, quint64 serial, bool timedOut)
{
    QMutexLocker locker(&m_lock);
    const QPair<KVAdapterHandle, int> key(connection, testType);
    const auto it = m_remoteTests.constFind(key);
    if (it == m_remoteTests.cend() || it->serial != serial)
        return; // stopped, or another test of the type since
    // Taking the entry out frees the key for the next test and keeps the result from being posted
    // twice.
    const RemoteTest test = m_remoteTests.take(key);
    const int code = timedOut ? TimedOutCode : test.code;
    const QByteArray text = timedOut ? QByteArrayLiteral("timed out") : test.text;
    post(test.target,
        new RemoteTestResultEvent(
            testType, test.target.context, KVSimRemoteTest::payload(testType, code, text), code));
    // A recorder rebooting drops its sessions, which log in again when it is back.
    if (testType == RemoteTestReboot && !timedOut && code == 0) {
        // Looked up again, since the connection may have gone or lost its login during the delay.
        const ConnectionPtr c = m_connections.value(connection);
        if (c && c->state == Connection::LoggedIn)
            dropConnection(c, KVConnLostRetrying);
    }
}

// Returns 1 when a running test was moved to the new receiver, 0 otherwise. Its serial, outcome
// and remaining delay stay as they were.
int KVAdapterCore::reattachRemoteTest(KVAdapterHandle connection, QObject* receiver, void* user, int testType)
{
    KVDeliveryGatePtr oldGate;
    {
        QMutexLocker locker(&m_lock);
        const auto it = m_remoteTests.find(QPair<KVAdapterHandle, int>(connection, testType));
        if (it == m_remoteTests.end())
            return 0;
        Target target;
        // The new target is made before the old one is touched, so a failure here leaves the old
        // page attached.
        if (!makeTarget(receiver, user, &target))
            return 0;
        oldGate = it->target.gate;
        it->target = target;
    }
    // The old page gets nothing more: its gate closes outside the library's lock.
    if (oldGate)
        oldGate->close();
    return 1;
}

int KVAdapterCore::stopRemoteTest(KVAdapterHandle connection, int testType)
{
    KVDeliveryGatePtr gate;
    {
        QMutexLocker locker(&m_lock);
        // Without such a test, take() gives a default entry with a null gate, and the stop still
        // succeeds.
        gate = m_remoteTests.take(QPair<KVAdapterHandle, int>(connection, testType)).target.gate;
    }
    if (gate)
        gate->close();
    return KVAdapterSuccess;
}

int KVAdapterCore::runningRemoteTests() const
{
    QMutexLocker locker(&m_lock);
    return int(m_remoteTests.size());
}

// Copies the recorder under the lock, so the caller can read it afterwards without holding m_lock.
bool KVAdapterCore::recorderSnapshot(const QString& id, KVSimRecorder* copy) const
{
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    if (!r || !copy)
        return false;
    *copy = *r;
    return true;
}

int QKVAdapterRemoteTest(KVAdapterHandle connection, const RemoteTestRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request)
        return KVRemoteTestRefused;
    int forced = 0;
    if (core.enterCall(
            "QKVAdapterRemoteTest", connection, { request->testType, request->timeoutMs }, &forced))
        return forced;
    return core.startRemoteTest(connection, request);
}

int QKVAdapterGetRemoteTestNotify(KVAdapterHandle connection, QObject* receiver, void* user, int testType)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !receiver)
        return 0;
    int forced = 0;
    if (core.enterCall("QKVAdapterGetRemoteTestNotify", connection, { testType }, &forced))
        return forced;
    return core.reattachRemoteTest(connection, receiver, user, testType);
}

int QKVAdapterRemoteTestStop(KVAdapterHandle connection, int testType)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterRemoteTestStop", connection, { testType }, &forced))
        return forced;
    return core.stopRemoteTest(connection, testType);
}

namespace KVAdapterControl {

// Replaces the scripts still queued for the type; an empty list brings back the default outcomes.
bool scriptRemoteTests(const QString& id, int testType, const QList<RemoteTestScript>& scripts)
{
    if (!knownType(testType) || !KVAdapterCore::instance().recorderIds().contains(id))
        return false;
    // Taken only after the core has answered, which keeps the lock order of startRemoteTest.
    QMutexLocker locker(&g_scriptLock);
    g_scripts[id][testType] = scripts;
    return true;
}

int runningRemoteTests()
{
    return KVAdapterCore::instance().runningRemoteTests();
}

QByteArray lastRemoteTestBody(const QString& id, int testType)
{
    QMutexLocker locker(&g_scriptLock);
    return g_bodies.value(id).value(testType);
}

} // namespace KVAdapterControl
