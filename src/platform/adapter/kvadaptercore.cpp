/*
 * Simulates recorders behind the adapter's calls: logins, alarms, talk, LAN search and previews
 * are answered from a fleet description. One object keeps the state under m_lock, and delayed work
 * runs on a simulation thread that looks up its handle again when its turn comes. Answers travel
 * as events: post() wraps them in an envelope with the target's gate and queues them on a relay
 * living in the receiver's thread. init() has to come first. Work that waits for threads or closes
 * gates happens after m_lock is released, because the other side may need that lock to finish.
 */
#include "kvadaptercore.h"
#include "kvsimupgrade.h" // firmware answer and recorder upgrade
#include "kvsimparamstore.h" // firmware answer

#include "kvadapterlogging.h"
#include "kvdeliveryrelay.h"
#include "kvhandover.h"
#include "kvlivestreams.h"
#include "kvsimoldstreams.h" // older stream encodings
#include "kvsimptz.h"
#include "kvsimdownload.h"
#include "kvsimaccounts.h" // account rights set through 505 apply at login
#include "kvsimmotion.h" // motion raised only where a channel detects it
#include "kvsimanalytics.h" // analytics shapes as the rule records hold them

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstring>

namespace {

// The tags spell four letters with the lowest byte first: 0x43, 0x4F, 0x4E, 0x4E reads C, O, N, N
// in a little-endian memory dump.
constexpr qint32 TagConnection = 0x4E4E4F43; // "CONN"
constexpr qint32 TagTalk = 0x4B4C4154; // "TALK"
constexpr qint32 TagSearch = 0x48435253; // "SRCH"
constexpr qint32 TagPreview = 0x56455250; // "PREV"

// How many freed handle objects rest before their memory goes back to the heap.
constexpr size_t RetiredHandleLimit = 256;

// These codes describe a condition that begins and ends, so a schedule raises them twice, unlike
// the one-off status messages.
bool isAlarmCode(int code)
{
    return code == KVMsgVideoLoss || code == KVMsgMotion || code == KVMsgAlarmInput;
}

// After these codes no retry is scheduled. The connection stays in the table as Ended until its
// owner stops it.
bool endsConnection(int code)
{
    return code == KVConnLoginRefused || code == KVConnClosedByDevice;
}

// Includes the codes of endsConnection(). A code outside this set is merely reported and leaves
// the login standing.
bool dropsConnection(int code)
{
    return code == KVConnLost || code == KVConnLostAfterPasswordChange || code == KVConnLostRetrying
        || endsConnection(code);
}

// A field filled to its last byte has no terminator, so the search for one stops at the width:
// eight letters in an eight-byte field give all eight and nothing of the next field.
QByteArray boundedText(const char* field, int width)
{
    return QByteArray(field, int(qstrnlen(field, size_t(width))));
}

// Reads four bytes in the order in which they are written, first byte first; the pointer must
// cover all four.
QString dottedAddress(const quint8* bytes)
{
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

} // namespace

// A static local is built on first use, and the language makes that safe when several threads
// arrive together.
KVAdapterCore& KVAdapterCore::instance()
{
    static KVAdapterCore core;
    return core;
}

KVAdapterCore::KVAdapterCore() = default;

// Retired handles were taken out of m_handleObjects when they were freed, so deleting the values
// of this table does not touch them twice.
KVAdapterCore::~KVAdapterCore()
{
    // Normally QKVAdapterRelease or the application's shutdown has already stopped everything.
    if (m_thread && m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
    qDeleteAll(m_handleObjects);
}

// --- Life cycle ---------------------------------------------------------------------------------

int KVAdapterCore::init()
{
    // A call while the library is ready succeeds and changes nothing. Calls are not counted, so a
    // single release() undoes several of them.
    QMutexLocker locker(&m_lock);
    if (m_ready)
        return KVAdapterSuccess;
    // The delivery of events and the exit routine below both hang on the application object.
    if (!QCoreApplication::instance()) {
        qCWarning(lcAdapter) << "QKVAdapterInit needs an application object";
        return KVAdapterFailure;
    }
    if (!m_exitHookInstalled) {
        // When the program ends without QKVAdapterRelease, the simulation still stops before the
        // application object (and the receivers) go away.
        qAddPostRoutine(&KVAdapterCore::releaseAtExit);
        // Not reset by release(), so repeated cycles of init() and release() register the routine
        // once.
        m_exitHookInstalled = true;
    }
    KVDeliveryRelay::setRerouter(&KVAdapterCore::reroute);

    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("QKVosAdapter simulation"));
    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    // Work queued to this object runs on the simulation thread.
    m_simulation = new QObject;
    m_simulation->moveToThread(m_thread.get());
    // Deferred deletions are still carried out while a thread finishes, so the object goes away on
    // the thread it lives in.
    QObject::connect(m_thread.get(), &QThread::finished, m_simulation, &QObject::deleteLater);
    // What the simulation thread did is over once release() has waited for it.
    QThread* simulationThread = m_thread.get();
    // The direct connection makes this run on the finishing thread itself. Its counterpart is the
    // kvTakeOver() call after the wait in release().
    QObject::connect(
        simulationThread, &QThread::finished, m_simulation,
        [simulationThread]() { kvHandOver(simulationThread); }, Qt::DirectConnection);
    m_thread->start();

    m_store = std::make_unique<KVSimFleet>();
    m_recorders.clear();
    m_fleetProblem.clear();
    const QString path = KVSimFleet::defaultFleetPath();
    // Only looked at here; whether it can be read is for KVSimFleet::readFile to say.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        QByteArray json;
        QString readError;
        KVSimFleet::readFile(path, &json, &readError);
        // The result is not used: a fleet file that cannot be read or parsed leaves no recorders
        // and a text for fleetProblem(), but initialisation still succeeds.
        installFleetFrom(path, json, readError, nullptr);
    } else {
        qCDebug(lcAdapter) << "no fleet file at" << path;
    }
    // Set last, though callers wait at m_lock throughout and do not see the steps in between.
    m_ready = true;
    return KVAdapterSuccess;
}

// Works in three stages: detach the whole state under the lock, stop threads and close gates
// without it, then take it again to free the handle objects. Handles the caller never closed are
// invalid afterwards.
int KVAdapterCore::release()
{
    QList<KVDeliveryGatePtr> gates;
    QList<KVDeliveryRelay*> relays;
    std::unique_ptr<QThread> thread;
    {
        QMutexLocker locker(&m_lock);
        // Both conditions are tested so that a thread left without the ready flag is still
        // stopped. A second call finds neither and succeeds.
        if (!m_ready && !m_thread)
            return KVAdapterSuccess;
        m_ready = false;
        for (const ConnectionPtr& c : std::as_const(m_connections)) {
            // The feed object is shared with the previews opened on this connection, so clearing
            // the flag here reaches them without a lookup.
            c->feed->delivering = false;
            c->feed->ended = true;
            gates.append(c->target.gate);
        }
        for (const Talk& t : std::as_const(m_talks))
            gates.append(t.target.gate);
        for (const Search& s : std::as_const(m_searches))
            gates.append(s.target.gate);
        m_connections.clear();
        m_talks.clear();
        m_searches.clear();
        relays = m_relays.values();
        m_relays.clear();
        // With this null, schedule() drops new work instead of queueing it to an object about to
        // be deleted.
        m_simulation = nullptr; // deleted on its thread when the thread finishes
        m_motionWatchStarted = false; // the watch goes with the simulation object
        m_motionWanted.clear();
        m_motionRaised.clear();
        // Moved out so that the wait below happens without m_lock. Jobs on the simulation thread
        // take that lock, and waiting while holding it would block both sides for good.
        thread = std::move(m_thread);
        m_recorders.clear();
        m_extraAnnouncements.clear();
        m_forcedResults.clear();
    }
    // The render threads go first: no draw callback and no repaint request after this returns.
    KVLiveStreams::instance().endAll();
    KVSimDownloads::instance().endAll(); // downloads
    for (const KVDeliveryGatePtr& gate : std::as_const(gates))
        gate->close();
    if (thread) {
        // quit() ends the event loop after the job now running; timers still pending die with the
        // simulation object.
        thread->quit();
        thread->wait();
        kvTakeOver(thread.get());
    }
    // Only the simulation thread touches the schedule holder; it went with that thread.
    m_schedules = nullptr;
    for (KVDeliveryRelay* relay : std::as_const(relays)) {
        // Deleting a relay also discards the envelopes still queued for it.
        if (relay->thread() == QThread::currentThread())
            delete relay;
        else
            relay->deleteLater();
    }
    // Comes after the threads have stopped, so no simulation job can still be looking up a handle.
    QMutexLocker locker(&m_lock);
    qDeleteAll(m_handleObjects);
    m_handleObjects.clear();
    m_retiredHandles.clear();
    return KVAdapterSuccess;
}

// A static function because the exit hook takes a plain function pointer. After an earlier
// release() it finds nothing left to do.
void KVAdapterCore::releaseAtExit()
{
    instance().release();
}

// --- Helpers (m_lock held) ----------------------------------------------------------------------

KVAdapterHandle KVAdapterCore::newHandle(qint32 tag)
{
    // The handle is the address of this object, and the table is keyed by it. Calls look a handle
    // up rather than follow the pointer, so an unknown or old value is refused without being read.
    auto* object = new KVAdapterHandleObject;
    object->tag = tag;
    object->id = m_nextId++;
    if (m_nextId <= 0)
        m_nextId = 1;
    m_handleObjects.insert(object, object);
    return object;
}

// take() gives null for a handle that is not in the table, so freeing one twice does nothing.
void KVAdapterCore::freeHandle(KVAdapterHandle handle)
{
    KVAdapterHandleObject* object = m_handleObjects.take(handle);
    if (!object)
        return;
    // A kept object still occupies its address. A new handle therefore cannot get the same value,
    // and a stale one stays recognisable as unknown.
    if (!m_freedHandlesKept) {
        delete object;
        return;
    }
    // The list owns the object from here. The oldest goes first: adding a 257th entry drops the
    // one that was freed earliest.
    m_retiredHandles.emplace_back(object);
    if (m_retiredHandles.size() > RetiredHandleLimit)
        m_retiredHandles.pop_front();
}

// Fills in where events go. Each target gets a gate of its own, so closing one subscription leaves
// others of the same receiver open. It fails without a receiver, or when the receiver belongs to
// no thread.
bool KVAdapterCore::makeTarget(QObject* receiver, void* context, Target* target)
{
    if (!receiver)
        return false;
    target->receiver = receiver;
    target->context = context;
    // The thread as it is now; reroute() serves a receiver that has moved since.
    target->thread = receiver->thread();
    target->gate = std::make_shared<KVDeliveryGate>();
    return relayFor(target->thread) != nullptr;
}

// Creates the relay of a thread on first use and shares it among the receivers there. Must be
// called with m_lock held, as it changes m_relays.
KVDeliveryRelay* KVAdapterCore::relayFor(QThread* thread)
{
    if (!thread)
        return nullptr;
    KVDeliveryRelay* relay = m_relays.value(thread);
    if (relay)
        return relay;
    relay = new KVDeliveryRelay;
    relay->moveToThread(thread);
    // A relay dies with its thread; the lambda runs on that thread as it finishes.
    QObject::connect(
        thread, &QThread::finished, relay,
        [this, thread, relay]() {
            {
                QMutexLocker locker(&m_lock);
                // release() may have emptied the table already, so the entry is removed only if it
                // is still this relay.
                if (m_relays.value(thread) == relay)
                    m_relays.remove(thread);
            }
            // Outside the block above, so m_lock is free again while the relay and its queued
            // envelopes are destroyed.
            delete relay;
        },
        Qt::DirectConnection);
    m_relays.insert(thread, relay);
    return relay;
}

// Takes ownership of the event, also when there is no relay or gate and the event is dropped.
void KVAdapterCore::post(const Target& target, QEvent* event)
{
    KVDeliveryRelay* relay = m_relays.value(target.thread);
    if (!relay || !target.gate) {
        delete event;
        return;
    }
    // The envelope belongs to Qt once posted. Callers hold m_lock, so events for one thread queue
    // in the order in which the state changed.
    QCoreApplication::postEvent(relay, new KVDeliveryEnvelope(event, target.receiver, target.gate));
}

// Takes over an envelope and queues it again for the thread its receiver lives in now. Unlike the
// helpers around it, it takes m_lock itself. If the receiver is gone or the library has been
// released, the envelope is deleted.
void KVAdapterCore::reroute(KVDeliveryEnvelope* envelope)
{
    KVAdapterCore& core = instance();
    QMutexLocker locker(&core.m_lock);
    QObject* receiver = envelope->receiver.data();
    KVDeliveryRelay* relay = receiver && core.m_ready ? core.relayFor(receiver->thread()) : nullptr;
    if (!relay) {
        delete envelope;
        return;
    }
    QCoreApplication::postEvent(relay, envelope);
}

// The context given when the connection was started goes back with the event, so the receiver can
// tell its connections apart.
void KVAdapterCore::postDeviceEvent(
    const ConnectionPtr& connection, int type, int code, const QByteArray& payload)
{
    post(connection->target, new KVDeviceEvent(type, code, connection->target.context, payload));
}

// The recorder id is filled in only for a connection that is known and logged in. Calls that
// create a handle log null first and set it in the last entry afterwards, under the same lock.
void KVAdapterCore::logCall(
    const char* function, KVAdapterHandle handle, std::initializer_list<qint64> arguments)
{
    KVAdapterControl::Call call;
    call.function = QString::fromLatin1(function);
    call.handle = handle;
    call.arguments = QList<qint64>(arguments);
    if (const ConnectionPtr c = m_connections.value(handle))
        call.recorderId = c->recorderId;
    // Calls are logged before their result is known, so refused and forced ones appear as well.
    m_calls.append(call);
    // The log is for inspection; keep it bounded in long demonstration runs.
    if (m_calls.size() > 10000)
        m_calls.remove(0, m_calls.size() - 10000);
}

// Uses up one queued result per call, in the order given. With two queued for a function, its
// third call runs normally again. A false return leaves *result untouched.
bool KVAdapterCore::forcedResult(const char* function, int* result)
{
    auto it = m_forcedResults.find(QString::fromLatin1(function));
    if (it == m_forcedResults.end() || it->isEmpty())
        return false;
    *result = it->takeFirst();
    return true;
}

// The pointer leads into m_recorders. It is good only while m_lock is held and the list is not
// replaced, which installFleet() does.
KVSimRecorder* KVAdapterCore::recorder(const QString& id)
{
    for (KVSimRecorder& r : m_recorders) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

const KVSimRecorder* KVAdapterCore::recorder(const QString& id) const
{
    for (const KVSimRecorder& r : m_recorders) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// When two recorders match the same address, the first in fleet order answers.
KVSimRecorder* KVAdapterCore::recorderAt(const QByteArray& host, int port)
{
    for (KVSimRecorder& r : m_recorders) {
        if (r.matchesAddress(host, port))
            return &r;
    }
    return nullptr;
}

// Returns a list of its own with shared pointers, so callers can drop connections while walking
// it. dropConnection() changes the very fields tested here.
QList<KVAdapterCore::ConnectionPtr> KVAdapterCore::loggedIn(const QString& recorderId) const
{
    QList<ConnectionPtr> result;
    for (const ConnectionPtr& c : m_connections) {
        if (c->state == Connection::LoggedIn && c->recorderId == recorderId)
            result.append(c);
    }
    return result;
}

// Doubles the base for each failure after the first, up to the maximum. With a base of 100 and a
// maximum of 1000, attempts 1 to 5 wait 100, 200, 400, 800 and 1000 ms. The 64-bit value leaves
// room for the last doubling before the cap.
int KVAdapterCore::retryDelay(int failedAttempts) const
{
    qint64 delay = m_retryBaseMs;
    for (int i = 1; i < failedAttempts && delay < m_retryMaxMs; ++i)
        delay *= 2;
    return int(qMin<qint64>(delay, m_retryMaxMs));
}

// Goes to the simulation thread first and starts the timer there, because a timer fires in the
// thread that started it. Without a simulation object the work is dropped, so it must not be the
// only owner of something that needs tidying up.
void KVAdapterCore::schedule(int delayMs, std::function<void()> work)
{
    QObject* simulation = m_simulation;
    if (!simulation)
        return;
    queueToSimulation(simulation, [simulation, delayMs, work = std::move(work)]() {
        if (delayMs <= 0)
            work();
        else
            QTimer::singleShot(delayMs, simulation, work);
    });
}

// The call is queued even from the simulation thread itself. Jobs take m_lock, and one started
// directly would run into the lock its caller still holds.
void KVAdapterCore::queueToSimulation(QObject* simulation, std::function<void()> work)
{
    // The work and what it captured were made on this thread; the simulation's runs it.
    auto job = std::make_shared<std::function<void()>>(std::move(work));
    kvHandOver(job.get());
    QMetaObject::invokeMethod(
        simulation,
        [job]() {
            kvTakeOver(job.get());
            (*job)();
        },
        Qt::QueuedConnection);
}

// Captures the handle and the generation instead of the connection. The attempt then finds out
// when it runs whether the connection still exists and is still in the same round.
void KVAdapterCore::scheduleAttempt(const ConnectionPtr& connection, int delayMs)
{
    const KVAdapterHandle handle = connection->handle;
    const quint64 generation = connection->generation;
    schedule(delayMs, [this, handle, generation]() { attempt(handle, generation); });
}

// Ends a login but keeps the connection and its handle. Talks end first, so their receivers hear
// of it before the connection's own state event. The subscriptions belong to the login and must be
// made again after the next one.
void KVAdapterCore::dropConnection(const ConnectionPtr& connection, int code)
{
    endTalksOf(connection->handle, true, nullptr);
    connection->feed->delivering = false;
    // Makes attempts and upgrade steps already queued for this connection stale; each compares the
    // number it captured with this one.
    ++connection->generation;
    connection->recorderId.clear();
    connection->alarmSubscribed = false;
    connection->statusSubscribed = false;
    connection->statusRecordRequested = false;
    connection->extraSubscribed = false;
    postDeviceEvent(connection, KVEventConnectionState, code);
    // Returns before a retry is scheduled; only stopConnection() still has something to do with
    // it.
    if (endsConnection(code)) {
        connection->state = Connection::Ended;
        return;
    }
    connection->state = Connection::Retrying;
    // A plain loss (103) is not retried at once.
    connection->failedAttempts = code == KVConnLost ? 2 : 1;
    // The starting count sets the first wait: with a base of 100 ms and a higher maximum, a plain
    // loss waits 200 ms and the other codes 100 ms.
    scheduleAttempt(connection, retryDelay(connection->failedAttempts));
}

// Serves two cases. When the device ends the talks, the receivers are told and the gates stay open
// for that event. When the owner stops the connection, nothing is sent and the gates are
// collected, to be closed after m_lock is released.
void KVAdapterCore::endTalksOf(
    KVAdapterHandle connection, bool tellReceiver, QList<KVDeliveryGatePtr>* closedGates)
{
    for (auto it = m_talks.begin(); it != m_talks.end();) {
        if (it->connection != connection) {
            ++it;
            continue;
        }
        if (tellReceiver)
            post(it->target, new KVDeviceEvent(KVEventTalkState, KVTalkEndedByDevice, it->target.context));
        if (closedGates)
            closedGates->append(it->target.gate);
        // The event and the gate copy come before this, since both read the entry that erase()
        // removes. erase() returns the next position, so the loop does not advance by itself.
        freeHandle(it.key());
        it = m_talks.erase(it);
    }
}

// --- Simulation thread --------------------------------------------------------------------------

void KVAdapterCore::attempt(KVAdapterHandle handle, quint64 generation)
{
    // First half of a login: reports "connecting" and leaves the outcome to finishAttempt() after
    // the connect delay. A job whose connection was stopped or dropped meanwhile returns without
    // an event.
    QMutexLocker locker(&m_lock);
    const ConnectionPtr c = m_connections.value(handle);
    if (!c || c->generation != generation || c->state == Connection::Ended)
        return;
    c->state = Connection::Connecting;
    postDeviceEvent(c, KVEventConnectionState, KVConnConnecting);
    schedule(m_connectDelayMs, [this, handle, generation]() { finishAttempt(handle, generation); });
}

// Decides the login. The state must still be Connecting, and the generation must be the one that
// attempt() saw.
void KVAdapterCore::finishAttempt(KVAdapterHandle handle, quint64 generation)
{
    QMutexLocker locker(&m_lock);
    const ConnectionPtr c = m_connections.value(handle);
    if (!c || c->generation != generation || c->state != Connection::Connecting)
        return;
    // Looked up by address at this moment, so a recorder that came with a new fleet or moved to
    // this address is found by the next retry.
    KVSimRecorder* r = recorderAt(c->host, c->port);
    int code = KVConnLoggedIn;
    // A scripted code goes before the other checks and is used up. It applies even to a recorder
    // that is down, and a scripted success skips the password.
    if (r && !r->scriptedLogins.isEmpty())
        code = r->scriptedLogins.takeFirst();
    else if (!r || !r->up)
        code = KVConnLostRetrying;
    else if (!r->authenticate(c->user, c->password))
        code = KVConnLoginRefused;

    if (code == KVConnLoggedIn && r) {
        c->state = Connection::LoggedIn;
        c->recorderId = r->id;
        c->failedAttempts = 0;
        // The clock and the offline mask go into the feed before delivering is switched on, so a
        // preview starts from this login's values.
        c->feed->clockOffsetUs = r->clockOffsetUs;
        c->feed->offlineChannels = offlineChannels(*r);
        c->feed->delivering = true;
        applyRightsAtLogin(*r, c->user); // account rights set through 505 apply at login
        postDeviceEvent(c, KVEventConnectionState, KVConnLoggedIn);
        return;
    }
    postDeviceEvent(c, KVEventConnectionState, code == KVConnLoggedIn ? KVConnLostRetrying : code);
    if (endsConnection(code)) {
        // A refused login is not retried: the same credentials would be refused again.
        c->state = Connection::Ended;
        return;
    }
    c->state = Connection::Retrying;
    // The count grows with each failure and is reset by a login, so the waits lengthen from
    // attempt to attempt up to the maximum.
    ++c->failedAttempts;
    scheduleAttempt(c, retryDelay(c->failedAttempts));
}

// Sends one answer per step and queues the next. With two answers, steps 0 and 1 carry a record,
// and step 2 sends an event without payload that marks the end. The finished search stays in the
// table until it is stopped.
void KVAdapterCore::searchStep(KVAdapterHandle handle, int index)
{
    QMutexLocker locker(&m_lock);
    auto it = m_searches.find(handle);
    if (it == m_searches.end() || it->finished)
        return;
    if (index < it->answers.size()) {
        post(it->target, new KVDeviceEvent(KVEventLanSearch, 0, it->target.context, it->answers.at(index)));
        schedule(m_searchStepMs, [this, handle, index]() { searchStep(handle, index + 1); });
        return;
    }
    it->finished = true;
    post(it->target, new KVDeviceEvent(KVEventLanSearch, 0, it->target.context));
}

// Queues the twelve steps at once, spaced by the step time. Steps 0 to 10 report 0 to 100 percent
// in state 1, and step 11 reports 100 percent in state 2. With 200 ms per step the first comes
// after 200 ms and the last after 2400 ms.
void KVAdapterCore::startUpgradeProgress(const ConnectionPtr& connection)
{
    const KVAdapterHandle handle = connection->handle;
    const quint64 generation = connection->generation;
    for (int step = 0; step <= 11; ++step) {
        schedule(m_upgradeStepMs * (step + 1), [this, handle, generation, step]() {
            QMutexLocker locker(&m_lock);
            const ConnectionPtr c = m_connections.value(handle);
            // A connection lost on the way silences the remaining steps, the finishing one
            // included, because its generation has moved on.
            if (!c || c->generation != generation || c->state != Connection::LoggedIn)
                return;
            KVUpgradeProgressMessage progress {};
            progress.percent = quint8(step <= 10 ? step * 10 : 100);
            progress.state = step <= 10 ? 1 : 2;
            postDeviceEvent(c, KVEventDeviceMessage, KVMsgUpgradeProgress,
                QByteArray(reinterpret_cast<const char*>(&progress), sizeof progress));
            if (step == 11) // recorder upgrade: restarts with its new version
                finishRecorderUpgrade(c->recorderId);
        });
    }
}

// Copies the schedules together with their recorder ids while m_lock is held, so the simulation
// thread does not read m_recorders to set up the timers.
void KVAdapterCore::restartSchedules()
{
    QList<QPair<QString, KVSimSchedule>> schedules;
    for (const KVSimRecorder& r : std::as_const(m_recorders)) {
        for (const KVSimSchedule& s : r.schedules)
            schedules.append({ r.id, s });
    }
    QObject* simulation = m_simulation;
    if (!simulation)
        return;
    queueToSimulation(
        simulation, [this, simulation, schedules]() {
            // Deleting the holder stops the timers of the previous fleet and cancels the pending
            // "end" calls, which use it as their context. Deleting null on the first run does
            // nothing.
            delete m_schedules;
            m_schedules = new QObject(simulation);
            for (const auto& [id, s] : schedules) {
                auto* timer = new QTimer(m_schedules);
                timer->setInterval(s.periodMs);
                QObject* holder = m_schedules;
                QObject::connect(timer, &QTimer::timeout, holder, [this, holder, id = id, s = s]() {
                    raiseScheduled(id, s, true);
                    // Only conditions that begin and end get a second call after their duration;
                    // notices and status records are sent once per period.
                    if (s.eventType == KVEventDeviceMessage
                        && (isAlarmCode(s.code) || s.code == KVMsgChannelState))
                        QTimer::singleShot(
                            s.durationMs, holder, [this, id, s]() { raiseScheduled(id, s, false); });
                });
                timer->start();
            }
        });
}

// Runs on the simulation thread without m_lock, because the functions it hands over to take the
// lock themselves.
void KVAdapterCore::raiseScheduled(const QString& id, const KVSimSchedule& schedule, bool begins)
{
    if (schedule.eventType == KVEventDeviceNotice) {
        postNotice(id, schedule.code);
        return;
    }
    if (isAlarmCode(schedule.code)) {
        raiseAlarm(id, schedule.code, schedule.channel, begins);
        return;
    }
    if (schedule.code == KVMsgChannelState) {
        // The camera drops off and comes back, as the recorder reports it with 190.
        quint32 protocol = 0;
        quint32 capabilities = 0;
        {
            // Held just long enough to copy the two values, which are passed back unchanged;
            // setChannelState() below locks for itself.
            QMutexLocker locker(&m_lock);
            const KVSimRecorder* r = recorder(id);
            if (!r || schedule.channel >= r->channelStatus.size())
                return;
            protocol = r->channelStatus.at(schedule.channel).protocol;
            capabilities = r->channelStatus.at(schedule.channel).capabilities;
        }
        // State 0 takes the camera away and 2 brings it back; offlineChannels() counts every state
        // other than 2 as offline.
        setChannelState(id, schedule.channel, begins ? 0 : 2, protocol, capabilities);
        return;
    }
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    if (!r)
        return;
    // Scheduled records reach only the logins that asked for them, each kind through its own flag.
    for (const ConnectionPtr& c : loggedIn(id)) {
        switch (schedule.code) {
        case KVMsgChannelStatusTable:
            if (r->deviceKind() == 3 && c->statusSubscribed)
                postDeviceEvent(c, KVEventDeviceMessage, schedule.code, r->statusTablePayload());
            break;
        case KVMsgStatusRecord:
        case KVMsgStatusRecordNew:
            if (c->statusRecordRequested)
                postDeviceEvent(c, KVEventDeviceMessage, schedule.code, r->statusRecordPayload());
            break;
        case KVMsgAnalyticsLines:
            if (r->hasAnalytics() && c->extraSubscribed)
                postDeviceEvent(c, KVEventDeviceMessage, schedule.code, r->peaPayload);
            break;
        case KVMsgAnalyticsAreas:
            if (r->hasAnalytics() && c->extraSubscribed)
                postDeviceEvent(c, KVEventDeviceMessage, schedule.code, r->oscPayload);
            break;
        default:
            // The fleet reader lets no other code through: it has no payload to send.
            break;
        }
    }
}

// A read error skips the parsing and is reported the same way as a parse error. On failure the
// fleet in use stays, and the reason is kept with its source for fleetProblem().
bool KVAdapterCore::installFleetFrom(
    const QString& source, const QByteArray& json, const QString& readError, QString* error)
{
    QString problem = readError;
    if (problem.isEmpty() && installFleet(json, &problem)) {
        m_fleetProblem.clear();
        return true;
    }
    m_fleetProblem = QStringLiteral("%1: %2").arg(source, problem);
    qCWarning(lcAdapter).noquote() << "fleet" << source << "not used:" << problem;
    if (error)
        *error = problem;
    return false;
}

// Parses into a local list, so a faulty description returns before any connection is dropped or
// recorder replaced. Needs m_lock held.
bool KVAdapterCore::installFleet(const QByteArray& json, QString* error)
{
    QList<KVSimRecorder> recorders;
    if (!KVSimFleet::parse(json, &recorders, error))
        return false;
    // Only logins are dropped. Connections still retrying look their recorder up by address at the
    // next attempt and meet the new fleet that way.
    for (const ConnectionPtr& c : std::as_const(m_connections)) {
        if (c->state == Connection::LoggedIn)
            dropConnection(c, KVConnLostRetrying);
    }
    if (m_store)
        m_store->applyStored(recorders);
    m_recorders = recorders;
    KVSimOldStreams::restoreStored(m_recorders); // older stream encodings
    restartSchedules();
    // The cameras of a new fleet look straight ahead, whatever the old heads were doing.
    kvSimPtzForget();
    return true;
}

// --- Connection and device ----------------------------------------------------------------------

KVAdapterHandle KVAdapterCore::startConnection(const KVConnectionRequest* request)
{
    // The handle comes back at once, even for an address where no recorder answers. Whether the
    // login works is told later through events.
    QMutexLocker locker(&m_lock);
    if (!m_ready || !request)
        return nullptr;
    logCall("QKVAdapterConnectionStartEx", nullptr, { request->port, request->idType });
    int forced = 0;
    // A function that returns a handle has no code to hand out, so any forced result gives null
    // whatever its value.
    if (forcedResult("QKVAdapterConnectionStartEx", &forced))
        return nullptr;
    auto c = std::make_shared<Connection>();
    if (!makeTarget(request->receiver, request->context, &c->target))
        return nullptr;
    // The request's strings live only for the call.
    c->host = QByteArray(request->host ? request->host : "");
    c->user = QByteArray(request->user ? request->user : "");
    c->password = QByteArray(request->password ? request->password : "");
    c->p2pHost = QByteArray(request->p2pHost ? request->p2pHost : "");
    c->port = request->port;
    c->idType = request->idType;
    c->handle = newHandle(TagConnection);
    // The entry was logged before the handle existed; it is still the last one, as m_lock has been
    // held since.
    m_calls.last().handle = c->handle;
    m_connections.insert(c->handle, c);
    // A delay of 0 still goes through the simulation thread's queue, and the attempt waits for
    // m_lock until this call has returned.
    scheduleAttempt(c, 0);
    return c->handle;
}

// Removes the connection under the lock, then ends its previews and closes its gates without it.
int KVAdapterCore::stopConnection(KVAdapterHandle connection)
{
    QList<KVDeliveryGatePtr> gates;
    {
        QMutexLocker locker(&m_lock);
        if (!m_ready)
            return KVAdapterFailure;
        logCall("QKVAdapterConnectionStop", connection, {});
        // Taken out of the table first, so a second stop of the same handle fails and jobs still
        // queued for it find nothing.
        const ConnectionPtr c = m_connections.take(connection);
        if (!c)
            return KVAdapterFailure;
        ++c->generation;
        c->state = Connection::Ended;
        c->feed->delivering = false;
        c->feed->ended = true;
        gates.append(c->target.gate);
        endTalksOf(connection, false, &gates);
        freeHandle(connection);
    }
    // Its previews end with it (joining their render threads, so never under m_lock).
    KVLiveStreams::instance().endConnection(connection);
    // Outside m_lock: a receiver running on another thread may hold a gate while it calls in.
    for (const KVDeliveryGatePtr& gate : std::as_const(gates))
        gate->close();
    return KVAdapterSuccess;
}

// The size must match the structure exactly, so a caller built with another layout is refused and
// its buffer is not overrun. The answer is made for the account that logged in, so two users of
// one recorder can get different rights.
int KVAdapterCore::deviceInfo(KVAdapterHandle connection, KVDeviceInfo* info, int size)
{
    QMutexLocker locker(&m_lock);
    if (!m_ready)
        return KVAdapterFailure;
    logCall("QKVAdapterGetDevInfo", connection, { size });
    int forced = 0;
    if (forcedResult("QKVAdapterGetDevInfo", &forced))
        return forced;
    const ConnectionPtr c = m_connections.value(connection);
    if (!c || c->state != Connection::LoggedIn || !info || size != int(sizeof(KVDeviceInfo)))
        return KVAdapterFailure;
    const KVSimRecorder* r = recorder(c->recorderId);
    if (!r)
        return KVAdapterFailure;
    const QByteArray bytes = r->deviceInfoFor(r->account(c->user));
    std::memcpy(info, bytes.constData(), sizeof(KVDeviceInfo));
    return KVAdapterSuccess;
}

// The flag belongs to the present login. dropConnection() clears it, so the caller has to
// subscribe again after a reconnect.
int KVAdapterCore::alarmSubscribe(KVAdapterHandle connection, int enable)
{
    QMutexLocker locker(&m_lock);
    if (!m_ready)
        return KVAdapterFailure;
    logCall("QKVAdapterAlarmSubscribe", connection, { enable });
    int forced = 0;
    if (forcedResult("QKVAdapterAlarmSubscribe", &forced))
        return forced;
    const ConnectionPtr c = m_connections.value(connection);
    if (!c || c->state != Connection::LoggedIn)
        return KVAdapterFailure;
    c->alarmSubscribed = enable != 0;
    return KVAdapterSuccess;
}

// The return value says only whether the command was taken; the data follows as events. The
// records are fetched before the lock because recorderOf() takes m_lock itself, and the connection
// is checked again once the lock is held.
int KVAdapterCore::simpleCommand(KVAdapterHandle connection, int code, int value, int arg4, int arg5)
{
    // firmware answer: the automatic-upgrade record, read before the library's lock is taken
    const QByteArray autoUpgrade = code == KVMsgStatusRecord || code == KVMsgStatusRecordNew
        ? KVSimParamStore::recordOf(recorderOf(connection), KVSimUpgrade::ParamIdAutoUpgrade, -1)
        : QByteArray();
    // analytics shapes: from the rule records as they stand, read before the library's lock is taken
    const QByteArray analyticsLines
        = code == KVMsgExtraStatus2 ? KVSimAnalytics::linesPayloadOf(recorderOf(connection)) : QByteArray();
    const QByteArray analyticsAreas
        = code == KVMsgExtraStatus2 ? KVSimAnalytics::areasPayloadOf(recorderOf(connection)) : QByteArray();
    QMutexLocker locker(&m_lock);
    if (!m_ready)
        return KVAdapterFailure;
    logCall("QKVAdapterSimpleCmd", connection, { code, value, arg4, arg5 });
    int forced = 0;
    if (forcedResult("QKVAdapterSimpleCmd", &forced))
        return forced;
    const ConnectionPtr c = m_connections.value(connection);
    if (!c || c->state != Connection::LoggedIn)
        return KVAdapterFailure;
    const KVSimRecorder* r = recorder(c->recorderId);
    if (!r)
        return KVAdapterFailure;
    switch (code) {
    case KVMsgChannelStatusTable:
        // The channel status table exists only for device kind 3. For that kind the request sends
        // the table at once and subscribes to the scheduled ones.
        if (r->deviceKind() != 3)
            return KVAdapterFailure;
        c->statusSubscribed = true;
        postDeviceEvent(c, KVEventDeviceMessage, KVMsgChannelStatusTable, r->statusTablePayload());
        return KVAdapterSuccess;
    case KVMsgStatusRecord:
    case KVMsgStatusRecordNew: {
        QByteArray payload = r->statusRecordPayload();
        // firmware answer: the first request of a login is the recorder's automatic check
        payload[int(offsetof(KVDeviceStatusRecord, firmwareAnswer))] = char(KVSimUpgrade::firmwareAnswer(r->firmwareAnswer, autoUpgrade, !c->statusRecordRequested));
        // Set after the answer is built, which needs to know whether this is the first request of
        // the login. The same flag lets the scheduled status records through.
        c->statusRecordRequested = true;
        postDeviceEvent(c, KVEventDeviceMessage, code, payload);
        return KVAdapterSuccess;
    }
    case KVMsgExtraStatus1:
        c->extraSubscribed = true;
        return KVAdapterSuccess;
    case KVMsgExtraStatus2:
        c->extraSubscribed = true;
        // The analytics recorder reports its rules once the extra status is subscribed.
        if (r->hasAnalytics()) {
            // An empty payload means the rule records gave nothing; the one kept with the recorder
            // is sent instead.
            postDeviceEvent(c, KVEventDeviceMessage, KVMsgAnalyticsLines,
                analyticsLines.isEmpty() ? r->peaPayload : analyticsLines);
            postDeviceEvent(c, KVEventDeviceMessage, KVMsgAnalyticsAreas,
                analyticsAreas.isEmpty() ? r->oscPayload : analyticsAreas);
        }
        return KVAdapterSuccess;
    case KVSimpleCmdUpgradeCode:
        // Both the agreed value and a recorder with a firmware notice are needed, otherwise no
        // progress is started.
        if (value != KVSimpleCmdUpgradeValue || !r->hasFirmwareNotice())
            return KVAdapterFailure;
        startUpgradeProgress(c);
        return KVAdapterSuccess;
    default:
        return KVAdapterFailure;
    }
}

// Needs a logged-in connection to a recorder that has talk, and allows one talk per connection.
// Each refusal gives null without telling the reason.
KVAdapterHandle KVAdapterCore::startTalk(KVAdapterHandle connection, const KVTalkRequest* request)
{
    QMutexLocker locker(&m_lock);
    if (!m_ready)
        return nullptr;
    logCall("QKVAdapterStartDualtalk", connection, {});
    int forced = 0;
    if (forcedResult("QKVAdapterStartDualtalk", &forced) || !request)
        return nullptr;
    const ConnectionPtr c = m_connections.value(connection);
    if (!c || c->state != Connection::LoggedIn)
        return nullptr;
    const KVSimRecorder* r = recorder(c->recorderId);
    if (!r || !r->hasTalk())
        return nullptr;
    for (const Talk& t : std::as_const(m_talks)) {
        if (t.connection == connection)
            return nullptr; // one talk per connection
    }
    Talk talk;
    if (!makeTarget(request->receiver, request->context, &talk.target))
        return nullptr;
    talk.connection = connection;
    talk.handle = newHandle(TagTalk);
    m_talks.insert(talk.handle, talk);
    // The log entry's own handle is the connection, so the talk is added as an argument, in the
    // form in which stopTalk() logs it.
    m_calls.last().arguments.append(qint64(reinterpret_cast<quintptr>(talk.handle)));
    return talk.handle;
}

// The talk must belong to the connection named with it; a talk of another connection is refused
// and goes on.
int KVAdapterCore::stopTalk(KVAdapterHandle connection, KVAdapterHandle talk)
{
    KVDeliveryGatePtr gate;
    {
        QMutexLocker locker(&m_lock);
        if (!m_ready)
            return KVAdapterFailure;
        logCall("QKVAdapterStopDualtalk", connection, { qint64(reinterpret_cast<quintptr>(talk)) });
        auto it = m_talks.find(talk);
        if (it == m_talks.end() || it->connection != connection)
            return KVAdapterFailure;
        // Copied before the entry is erased, because the gate is closed only after m_lock is
        // released.
        gate = it->target.gate;
        m_talks.erase(it);
        freeHandle(talk);
    }
    gate->close();
    return KVAdapterSuccess;
}

// --- LAN search ---------------------------------------------------------------------------------

KVAdapterHandle KVAdapterCore::startSearch(const KVSearchDevRequest* request)
{
    // Collects the answers now, so a recorder shown, hidden or switched off later does not change
    // a search under way. Records added for the LAN come after those of the fleet.
    QMutexLocker locker(&m_lock);
    if (!m_ready || !request)
        return nullptr;
    logCall("QKVAdapterSearchDev", nullptr, {});
    int forced = 0;
    if (forcedResult("QKVAdapterSearchDev", &forced))
        return nullptr;
    Search search;
    if (!makeTarget(request->receiver, request->context, &search.target))
        return nullptr;
    for (const KVSimRecorder& r : std::as_const(m_recorders)) {
        if (r.up && r.lanVisible)
            search.answers.append(r.foundDeviceRecord());
    }
    search.answers += m_extraAnnouncements;
    search.handle = newHandle(TagSearch);
    m_calls.last().handle = search.handle;
    m_searches.insert(search.handle, search);
    const KVAdapterHandle handle = search.handle;
    schedule(m_searchStepMs, [this, handle]() { searchStep(handle, 0); });
    return handle;
}

// A step still queued finds the search gone and returns, so no end event follows a stopped search.
int KVAdapterCore::stopSearch(KVAdapterHandle search)
{
    KVDeliveryGatePtr gate;
    {
        QMutexLocker locker(&m_lock);
        if (!m_ready)
            return KVAdapterFailure;
        logCall("QKVAdapterStopSearch", search, {});
        auto it = m_searches.find(search);
        if (it == m_searches.end())
            return KVAdapterFailure;
        gate = it->target.gate;
        m_searches.erase(it);
        freeHandle(search);
    }
    gate->close();
    return KVAdapterSuccess;
}

// Answers 1 for success and 0 for refusal instead of the adapter's result codes. The checks come
// before the first change, so a refused request leaves the recorder as it was.
int KVAdapterCore::setNewDeviceInfo(const KVNewDevInfoRequest* request)
{
    QMutexLocker locker(&m_lock);
    if (!m_ready || !request)
        return 0;
    logCall("QKVAdapterSetNewDevInfo", nullptr, { request->mediaPort, request->webPort });
    int forced = 0;
    if (forcedResult("QKVAdapterSetNewDevInfo", &forced))
        return forced;

    const QString mac = QString::fromLatin1(boundedText(request->mac, sizeof request->mac));
    const QString current = dottedAddress(request->currentAddress);
    KVSimRecorder* r = nullptr;
    for (KVSimRecorder& candidate : m_recorders) {
        // With a MAC given, only the MAC counts, in either letter case. The current address
        // decides only when the MAC field is empty, and then the first recorder with that address
        // is taken.
        const bool sameMac = !mac.isEmpty() && candidate.mac.compare(mac, Qt::CaseInsensitive) == 0;
        if (sameMac || (mac.isEmpty() && candidate.address == current)) {
            r = &candidate;
            break;
        }
    }
    // Only a recorder that answers on the LAN can be reached.
    if (!r || !r->up || !r->lanVisible) {
        qCDebug(lcAdapter) << "network settings: no recorder answers for" << mac << current;
        return 0;
    }
    const QByteArray user = boundedText(request->user, sizeof request->user);
    const QByteArray password = boundedText(request->password, sizeof request->password);
    if (!r->authenticate(user, password)) {
        qCDebug(lcAdapter) << "network settings of" << r->id << "refused: wrong user or password";
        return 0;
    }
    const QString newAddress = dottedAddress(request->newAddress);
    // Only a recorder in mode 2 accepts a new address. With the address unchanged, the ports, mask
    // and gateway can be set in the other modes too.
    if (newAddress != r->address && r->mode != 2) {
        qCDebug(lcAdapter) << "network settings of" << r->id << "refused: its address cannot be changed";
        return 0;
    }
    // A recorder without an address or media port could never be reached again.
    if (request->newAddress[0] == 0 || request->mediaPort == 0) {
        qCDebug(lcAdapter) << "network settings of" << r->id << "refused: address or port unusable";
        return 0;
    }
    r->address = newAddress;
    r->netMask = dottedAddress(request->netMask);
    r->gateway = dottedAddress(request->gateway);
    r->extraAddress1 = dottedAddress(request->extraAddress1);
    r->extraAddress2 = dottedAddress(request->extraAddress2);
    r->port = request->mediaPort;
    r->webPort = request->webPort;
    if (m_store)
        m_store->storeNetwork(*r);

    // Sessions that reached the recorder at its old address are gone.
    for (const ConnectionPtr& c : std::as_const(m_connections)) {
        // The connection keeps the host and port it was started with, so its retries still go to
        // the old address.
        if (c->state == Connection::LoggedIn && c->recorderId == r->id
            && !r->matchesAddress(c->host, c->port))
            dropConnection(c, KVConnLostRetrying);
    }
    return 1;
}

// --- Live streams -------------------------------------------------------------------------------

quint64 KVAdapterCore::offlineChannels(const KVSimRecorder& recorder)
{
    // Bit i stands for channel i. States 2, 0, 2 give binary 010: channel 1 is offline. Without
    // status entries the mask is 0, which reads as everything online, and channels from 64 on have
    // no bit.
    quint64 mask = 0;
    for (int i = 0; i < recorder.channelStatus.size() && i < 64; ++i) {
        if (recorder.channelStatus.at(i).connectionState != 2)
            mask |= quint64(1) << i;
    }
    return mask;
}

// Logs a call made elsewhere and looks for a forced result. True means "return the forced value
// now". False also comes back when the library is not ready, a case that openStream() checks for
// itself.
bool KVAdapterCore::enterCall(
    const char* function, KVAdapterHandle handle, std::initializer_list<qint64> arguments, int* forced)
{
    QMutexLocker locker(&m_lock);
    if (!m_ready)
        return false;
    logCall(function, handle, arguments);
    int result = 0;
    if (!forcedResult(function, &result))
        return false;
    if (forced)
        *forced = result;
    return true;
}

// Fills *source only when the preview may start. The order is login, channel, right, stream
// choice, and the handle last, so a refusal leaves no handle behind.
bool KVAdapterCore::openStream(
    KVAdapterHandle connection, int channel, bool subStream, KVStreamSource* source)
{
    QMutexLocker locker(&m_lock);
    const ConnectionPtr c = m_connections.value(connection);
    if (!m_ready || !c || c->state != Connection::LoggedIn)
        return false;
    const KVSimRecorder* r = recorder(c->recorderId);
    if (!r || !r->up || channel < 0 || channel >= r->channelCount())
        return false;
    // The account must hold the live right of the channel (32-bit mask: channels from 32 on
    // need the whole mask).
    const QByteArray info = r->deviceInfoFor(r->account(c->user));
    quint32 live = 0;
    std::memcpy(&live, info.constData() + offsetof(KVDeviceInfo, accountRights) + 4, sizeof live);
    // Channel 3 needs bit 0x8. Channel 40 has no bit in the mask, and shifting by 40 would be
    // undefined, hence the separate test.
    if (channel < 32 ? !(live & (1u << channel)) : live != 0xFFFFFFFFu) {
        qCDebug(lcAdapter) << "preview of channel" << channel << "of" << r->id << "refused: no live right";
        return false;
    }
    // A camera that lacks the stream asked for serves its other one.
    bool sub = subStream;
    // The request is switched only when exactly the other stream is present. With both or neither
    // flagged it stays as asked, and streamServed() decides below.
    if (channel < r->channelStatus.size()) {
        const quint32 capabilities = r->channelStatus.at(channel).capabilities;
        const bool hasMain = capabilities & 0x1;
        const bool hasSub = capabilities & 0x2;
        if (sub && !hasSub && hasMain)
            sub = false;
        else if (!sub && !hasMain && hasSub)
            sub = true;
    }
    if (!r->streamServed(channel, sub))
        return false;
    // Shared, not copied: a later loss of the connection or a clock change reaches the running
    // preview through this object.
    source->feed = c->feed;
    source->recorderId = r->id;
    source->recorderName = r->name;
    source->subStream = sub;
    source->format = r->streamFormat(channel, sub);
    source->handle = newHandle(TagPreview);
    return true;
}

// Frees only the handle that openStream() made; a handle already freed is ignored.
void KVAdapterCore::closeStream(KVAdapterHandle preview)
{
    QMutexLocker locker(&m_lock);
    freeHandle(preview);
}

// --- Test control -------------------------------------------------------------------------------

bool KVAdapterCore::loadFleet(const QByteArray& json, QString* error)
{
    QMutexLocker locker(&m_lock);
    if (!m_ready) {
        if (error)
            *error = QStringLiteral("library not initialised");
        return false;
    }
    // The first argument is just the name under which fleetProblem() reports a fault, as there is
    // no file path here.
    return installFleetFrom(QStringLiteral("description"), json, QString(), error);
}

bool KVAdapterCore::loadFleetFile(const QString& path, QString* error)
{
    // Read before the lock is taken: a slow disk holds up no other call.
    QByteArray json;
    QString readError;
    KVSimFleet::readFile(path, &json, &readError);
    QMutexLocker locker(&m_lock);
    if (!m_ready) {
        if (error)
            *error = QStringLiteral("library not initialised");
        return false;
    }
    return installFleetFrom(path, json, readError, error);
}

QString KVAdapterCore::fleetProblem() const
{
    QMutexLocker locker(&m_lock);
    return m_fleetProblem;
}

// Switching this off also frees the objects that were resting, after which their addresses may be
// used again.
void KVAdapterCore::setFreedHandlesKept(bool kept)
{
    QMutexLocker locker(&m_lock);
    m_freedHandlesKept = kept;
    if (!kept)
        m_retiredHandles.clear();
}

// Counts handles still open; freed ones that are kept resting are not included.
int KVAdapterCore::handleObjectCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_handleObjects.size());
}

QStringList KVAdapterCore::recorderIds() const
{
    QMutexLocker locker(&m_lock);
    QStringList ids;
    for (const KVSimRecorder& r : m_recorders)
        ids.append(r.id);
    return ids;
}

// Works on the default data folder directly and so needs no init(). The recorders now loaded keep
// their values.
void KVAdapterCore::forgetStoredSettings()
{
    QMutexLocker locker(&m_lock);
    KVSimFleet(KVSimFleet::defaultDataFolder()).forgetStored();
}

// The base is at least 1 because doubling 0 would never lengthen the wait, and the maximum is
// raised to the base: 0 and 0 become 1 and 1. Timers already started keep their old delay.
void KVAdapterCore::setTiming(
    int connectDelayMs, int retryBaseMs, int retryMaxMs, int searchStepMs, int upgradeStepMs)
{
    QMutexLocker locker(&m_lock);
    m_connectDelayMs = qMax(0, connectDelayMs);
    m_retryBaseMs = qMax(1, retryBaseMs);
    m_retryMaxMs = qMax(m_retryBaseMs, retryMaxMs);
    m_searchStepMs = qMax(0, searchStepMs);
    m_upgradeStepMs = qMax(0, upgradeStepMs);
}

// Going offline drops the logins with the given code, or with "lost, retrying" if that code does
// not stand for a loss. Going online sends nothing: waiting connections find the recorder at their
// next attempt.
bool KVAdapterCore::setRecorderOnline(const QString& id, bool online, int lossCode)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r)
        return false;
    r->up = online;
    if (!online) {
        for (const ConnectionPtr& c : loggedIn(id))
            dropConnection(c, dropsConnection(lossCode) ? lossCode : KVConnLostRetrying);
    }
    return true;
}

// Replaces what was left of an earlier script. Each login attempt at this recorder, from whichever
// connection, uses up one code.
bool KVAdapterCore::scriptLogins(const QString& id, const QList<int>& codes)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r)
        return false;
    r->scriptedLogins = codes;
    return true;
}

// Counts the logins found before the code was applied, so the number includes those that the code
// has just dropped.
int KVAdapterCore::postConnectionState(const QString& id, int code)
{
    QMutexLocker locker(&m_lock);
    const QList<ConnectionPtr> connections = loggedIn(id);
    for (const ConnectionPtr& c : connections) {
        if (dropsConnection(code))
            dropConnection(c, code);
        else
            postDeviceEvent(c, KVEventConnectionState, code);
    }
    return int(connections.size());
}

bool KVAdapterCore::setDeviceInfoByte(const QString& id, int offset, quint8 value)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r || offset < 0 || offset >= int(sizeof(KVDeviceInfo)))
        return false;
    r->setDeviceInfoByte(offset, value);
    return true;
}

// Uses the first account, or none when the recorder has no accounts.
QByteArray KVAdapterCore::recorderDeviceInfo(const QString& id) const
{
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    if (!r)
        return QByteArray();
    return r->deviceInfoFor(r->accounts.isEmpty() ? nullptr : &r->accounts.first());
}

// The connections keep the old password, so their retry is refused and ends them, unless a
// scripted login says otherwise.
bool KVAdapterCore::setPassword(const QString& id, const QByteArray& user, const QByteArray& password)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    KVSimAccount* account = r ? r->account(user) : nullptr;
    if (!account)
        return false;
    account->setPassword(password);
    if (m_store)
        m_store->storeAccount(*r, *account);
    // The recorder ends the sessions of an account whose password changed.
    for (const ConnectionPtr& c : loggedIn(id)) {
        if (c->user == user)
            dropConnection(c, KVConnLostAfterPasswordChange);
    }
    return true;
}

// Gives the number of connections told. For motion, 0 can also mean that the channel saw nothing
// yet; the request is remembered and may be raised later.
int KVAdapterCore::raiseAlarm(const QString& id, int code, int channel, bool begins)
{
    if (code == KVMsgMotion) // the channel's motion detection decides
        return requestMotion(id, channel, begins);
    if (!isAlarmCode(code))
        return 0;
    QMutexLocker locker(&m_lock);
    return postAlarm(id, code, channel, begins);
}

// Changes the recorder's entry, then the feeds of its logins, and sends the message to those that
// subscribed to the status. Only device kind 3 has such entries.
bool KVAdapterCore::setChannelState(
    const QString& id, int channel, int state, quint32 protocol, quint32 capabilities)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r || r->deviceKind() != 3 || channel < 0 || channel >= r->channelStatus.size())
        return false;
    KVChannelStatusEntry& entry = r->channelStatus[channel];
    entry.connectionState = quint8(state);
    entry.protocol = protocol;
    entry.capabilities = capabilities;
    KVChannelStateMessage message {};
    message.channel = channel;
    message.state = state;
    message.protocol = qint32(protocol);
    message.capabilities = qint32(capabilities);
    const QByteArray payload(reinterpret_cast<const char*>(&message), sizeof message);
    const quint64 offline = offlineChannels(*r);
    for (const ConnectionPtr& c : loggedIn(id)) {
        // Updated for unsubscribed logins as well, since their previews depend on the mask and not
        // on the message.
        c->feed->offlineChannels = offline;
        if (c->statusSubscribed)
            postDeviceEvent(c, KVEventDeviceMessage, KVMsgChannelState, payload);
    }
    return true;
}

// Sends to the recorder's logins without looking at their subscriptions, unlike the scheduled
// messages.
int KVAdapterCore::postDeviceMessage(const QString& id, int code, const QByteArray& payload)
{
    QMutexLocker locker(&m_lock);
    const QList<ConnectionPtr> connections = loggedIn(id);
    for (const ConnectionPtr& c : connections)
        postDeviceEvent(c, KVEventDeviceMessage, code, payload);
    return int(connections.size());
}

int KVAdapterCore::postNotice(const QString& id, int code)
{
    QMutexLocker locker(&m_lock);
    const QList<ConnectionPtr> connections = loggedIn(id);
    for (const ConnectionPtr& c : connections)
        postDeviceEvent(c, KVEventDeviceNotice, code);
    return int(connections.size());
}

// Takes effect at the next status request, where simpleCommand() uses it to work out the answer.
bool KVAdapterCore::setFirmwareAnswer(const QString& id, quint8 answer)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r)
        return false;
    r->firmwareAnswer = answer;
    return true;
}

// Sets the format for a whole recorder. Sizes from 16 to 4096 and rates from 1 to 120 are
// accepted, ends included; outside them nothing changes.
bool KVAdapterCore::setStreamFormat(
    const QString& id, bool subStream, int width, int height, int framesPerSecond)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r || width < 16 || width > 4096 || height < 16 || height > 4096 || framesPerSecond < 1
        || framesPerSecond > 120)
        return false;
    (subStream ? r->subStream : r->mainStream) = KVSimStreamFormat { width, height, framesPerSecond };
    return true;
}

// newer recorders' stream records: one channel's stream as a stored set chose it
bool KVAdapterCore::setChannelStream(
    const QString& id, int channel, bool subStream, int width, int height, int framesPerSecond, bool served)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r || channel < 0 || channel >= r->channelCount())
        return false;
    // A size or rate out of range leaves the format alone, but the served flag is still set and
    // the call succeeds. A stream can so be switched off without naming a format.
    if (width >= 16 && width <= 4096 && height >= 16 && height <= 4096 && framesPerSecond >= 1
        && framesPerSecond <= 120)
        r->setChannelStreamFormat(channel, subStream, KVSimStreamFormat { width, height, framesPerSecond });
    r->setStreamServed(channel, subStream, served);
    return true;
}

// Null is allowed for any of the outputs, so a caller can ask for a single value.
bool KVAdapterCore::channelStream(const QString& id, int channel, bool subStream, int* width, int* height,
    int* framesPerSecond, bool* served) const
{
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    if (!r || channel < 0 || channel >= r->channelCount())
        return false;
    const KVSimStreamFormat format = r->streamFormat(channel, subStream);
    if (width)
        *width = format.width;
    if (height)
        *height = format.height;
    if (framesPerSecond)
        *framesPerSecond = format.framesPerSecond;
    if (served)
        *served = r->streamServed(channel, subStream);
    return true;
}

// Stores the distance to the local clock, not the time itself, so the recorder's clock goes on
// running. A time 5 seconds ahead gives an offset of 5000000 microseconds; one behind gives a
// negative offset.
bool KVAdapterCore::setRecorderClock(const QString& id, qint64 deviceTimeUs)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r || deviceTimeUs <= 0)
        return false;
    r->clockOffsetUs = deviceTimeUs - kvLocalWallClockUs();
    for (const ConnectionPtr& c : loggedIn(id))
        c->feed->clockOffsetUs = r->clockOffsetUs;
    return true;
}

qint64 KVAdapterCore::recorderClock(const QString& id) const
{
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    return r ? kvLocalWallClockUs() + r->clockOffsetUs : 0;
}

// endTalksOf() returns no count, so the size of the table before and after each connection tells
// how many ended.
int KVAdapterCore::endTalks(const QString& id)
{
    QMutexLocker locker(&m_lock);
    int ended = 0;
    for (const ConnectionPtr& c : loggedIn(id)) {
        const qsizetype before = m_talks.size();
        endTalksOf(c->handle, true, nullptr);
        ended += int(before - m_talks.size());
    }
    return ended;
}

bool KVAdapterCore::setLanVisible(const QString& id, bool visible)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r)
        return false;
    r->lanVisible = visible;
    return true;
}

void KVAdapterCore::addLanAnnouncement(const QByteArray& record)
{
    QMutexLocker locker(&m_lock);
    // Kept as given and added to searches started from now on; release() discards them.
    m_extraAnnouncements.append(record);
}

void KVAdapterCore::clearLanAnnouncements()
{
    QMutexLocker locker(&m_lock);
    m_extraAnnouncements.clear();
}

QByteArray KVAdapterCore::foundDeviceRecord(const QString& id) const
{
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    return r ? r->foundDeviceRecord() : QByteArray();
}

// The name must be spelled as the function passes it to forcedResult(), for example
// "QKVAdapterSimpleCmd". Results for one name queue up and are used one per call.
void KVAdapterCore::failNextCall(const QString& function, int result)
{
    QMutexLocker locker(&m_lock);
    m_forcedResults[function].append(result);
}

QList<KVAdapterControl::Call> KVAdapterCore::calls() const
{
    QMutexLocker locker(&m_lock);
    return m_calls;
}

void KVAdapterCore::clearCalls()
{
    QMutexLocker locker(&m_lock);
    m_calls.clear();
}

// Empty for an unknown handle and also between logins, because dropConnection() clears the id.
QString KVAdapterCore::recorderOf(KVAdapterHandle connection) const
{
    QMutexLocker locker(&m_lock);
    const ConnectionPtr c = m_connections.value(connection);
    return c ? c->recorderId : QString();
}

int KVAdapterCore::channelCountOf(const QString& id) const
{
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    return r ? r->channelCount() : 0;
}

int KVAdapterCore::openConnectionCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_connections.size());
}

bool KVAdapterCore::simulationRunning() const
{
    QMutexLocker locker(&m_lock);
    return m_thread && m_thread->isRunning();
}

// PTZ control
bool KVAdapterCore::channelHasPtz(const QString& id, int channel) const
{
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    if (!r || channel < 0 || channel >= r->channelCount())
        return false;
    // For kinds other than 3 every existing channel counts as movable. Kind 3 goes by bit 0x400 of
    // the channel's capabilities, and a channel without a status entry has none.
    if (r->deviceKind() != 3)
        return true;
    return channel < r->channelStatus.size() && (r->channelStatus.at(channel).capabilities & 0x400);
}

// Recorder accounts (505)
QList<KVSimAccount> KVAdapterCore::recorderAccounts(const QString& id) const
{
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    return r ? r->accounts : QList<KVSimAccount>();
}

// Remote synchronous playback
KVAdapterHandle KVAdapterCore::newSyncHandle()
{
    // Takes the lock on behalf of newHandle(), which expects its caller to hold it. The handle
    // shares the common table and has to be given back through freeSyncHandle().
    QMutexLocker locker(&m_lock);
    return newHandle(0x434E5953); // "SYNC"
}

void KVAdapterCore::freeSyncHandle(KVAdapterHandle handle)
{
    QMutexLocker locker(&m_lock);
    freeHandle(handle);
}

// Account rights set through 505 apply at login
void KVAdapterCore::applyRightsAtLogin(KVSimRecorder& recorder, const QByteArray& user)
{
    // Called with m_lock held. Rights that are not exactly 40 bytes long are ignored, and
    // unchanged ones return early, so an ordinary login does not write to the store.
    KVSimAccount* account = recorder.account(user);
    const QByteArray rights = account ? KVSimAccounts::rightsAtLogin(recorder, user) : QByteArray();
    if (rights.size() != 40 || rights == account->rights)
        return;
    account->rights = rights;
    if (m_store)
        m_store->storeAccount(recorder, *account);
}

// Called with m_lock held. Sends state 1 for the beginning and 0 for the end to the logins that
// subscribed to alarms, and returns how many there were.
int KVAdapterCore::postAlarm(const QString& id, int code, int channel, bool begins)
{
    const KVSimRecorder* r = recorder(id);
    if (!r || channel < 0 || channel >= r->channelCount())
        return 0;
    KVAlarmRecord alarm {};
    alarm.channel = channel;
    alarm.state = begins ? 1 : 0;
    const QByteArray payload(reinterpret_cast<const char*>(&alarm), sizeof alarm);
    int reached = 0;
    for (const ConnectionPtr& c : loggedIn(id)) {
        if (!c->alarmSubscribed)
            continue;
        postDeviceEvent(c, KVEventDeviceMessage, code, payload);
        ++reached;
    }
    return reached;
}

// Keeps two sets: m_motionWanted holds the channels where motion was requested, m_motionRaised
// those whose alarm has been reported. The gap between them lets the watch raise or end an alarm
// later.
int KVAdapterCore::requestMotion(const QString& id, int channel, bool begins)
{
    // Read before the lock: the record and the clock take it themselves.
    const bool seen = begins && KVSimMotion::detectsNow(id, channel);
    QMutexLocker locker(&m_lock);
    const KVSimRecorder* r = recorder(id);
    if (!r || channel < 0 || channel >= r->channelCount())
        return 0;
    const QPair<QString, int> key(id, channel);
    if (!begins) {
        m_motionWanted.remove(key);
        // An end is sent only if a beginning went out before; a request that the channel never
        // detected ends silently.
        return m_motionRaised.remove(key) ? postAlarm(id, KVMsgMotion, channel, false) : 0;
    }
    // Remembered even when nothing is seen now, so watchMotion() can raise the alarm as soon as
    // the channel detects it.
    m_motionWanted.insert(key);
    if (m_simulation && !m_motionWatchStarted) {
        // Set before the job is queued, so a second request does not start another timer.
        // release() resets it, because the timer goes with the simulation object.
        m_motionWatchStarted = true;
        QObject* simulation = m_simulation;
        queueToSimulation(simulation, [this, simulation]() {
            auto* watch = new QTimer(simulation);
            watch->setInterval(100);
            QObject::connect(watch, &QTimer::timeout, simulation, [this]() { watchMotion(); });
            watch->start();
        });
    }
    if (!seen)
        return 0;
    // A channel still in motion reports it again, as the recorder repeats its alarms.
    m_motionRaised.insert(key);
    return postAlarm(id, KVMsgMotion, channel, true);
}

// Copies the wanted channels, asks the detection without the lock, then applies the answers under
// it. Only changes are sent: a wanted channel that now sees motion begins an alarm, and one that
// no longer does ends it but stays wanted, so it can begin again.
void KVAdapterCore::watchMotion()
{
    QSet<QPair<QString, int>> wanted;
    {
        QMutexLocker locker(&m_lock);
        wanted = m_motionWanted;
    }
    QHash<QPair<QString, int>, bool> seen;
    for (const auto& key : std::as_const(wanted))
        seen.insert(key, KVSimMotion::detectsNow(key.first, key.second));
    QMutexLocker locker(&m_lock);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (!m_motionWanted.contains(it.key()))
            continue; // ended meanwhile
        const bool raised = m_motionRaised.contains(it.key());
        if (it.value() == raised)
            continue;
        if (it.value())
            m_motionRaised.insert(it.key());
        else
            m_motionRaised.remove(it.key());
        postAlarm(it.key().first, KVMsgMotion, it.key().second, it.value());
    }
}
