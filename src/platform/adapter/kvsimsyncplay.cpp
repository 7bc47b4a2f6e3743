// Synchronous playback, of the simulated recorders' streams or of local record files: a shared
// played clock that the member streams' frame clocks read, and the library functions that
// create, start, stop and release it.

#include "kvsimsyncplay.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvlivestreams.h"
#include "kvsimnetplay.h"
#include "kvsimlocalplay.h"
#include "kvsimrecordings.h"

namespace {

constexpr qint64 MicrosecondsPerSecond = 1'000'000;
constexpr int SingleFrameRate = 25;

// Turns a handle into a number for enterCall's argument list; the handle is not dereferenced.
qint64 handleValue(KVAdapterHandle handle)
{
    return qint64(reinterpret_cast<quintptr>(handle));
}

} // namespace

// --- One synchronous playback ---------------------------------------------------------------------

KVSimSyncPlay::KVSimSyncPlay(int id)
    : m_id(id)
{
}

// For a local member, playId is the player's port and connection its play handle. The clock is
// held weakly: an entry stays in the list after its stream is gone, and the readers skip it.
void KVSimSyncPlay::join(int playId, KVAdapterHandle connection, int windowIndex,
    const std::shared_ptr<KVSyncMemberClock>& clock, bool local)
{
    QMutexLocker locker(&m_lock);
    m_members.append(Member { playId, connection, windowIndex, clock, local });
}

// The first start needs a live member with a recording; without one it returns false and leaves
// the state unchanged, so it can be tried again.
bool KVSimSyncPlay::start()
{
    {
        // Again after a Stop: on from where the clock stands (a member's seek may have moved it).
        QMutexLocker locker(&m_lock);
        if (m_started) {
            // Only the tick is renewed: the time spent halted is not counted, and the base and the
            // play mode carry over.
            m_baseTick = SteadyClock::now();
            m_running = true;
            return true;
        }
    }
    qint64 earliest = 0;
    // The clocks are collected under the lock but asked after it is released. The shared pointers
    // keep them alive meanwhile, and no member code runs while m_lock is held.
    QList<std::shared_ptr<KVSyncMemberClock>> clocks;
    {
        QMutexLocker locker(&m_lock);
        for (const Member& m : std::as_const(m_members)) {
            if (auto clock = m.clock.lock())
                clocks.append(clock);
        }
    }
    for (const auto& clock : std::as_const(clocks)) {
        const qint64 first = clock->firstRecording();
        // A 0 means the member has no recording and must not win as the smallest value. With
        // answers of 0, 09:00 and 08:30 the clock begins at 08:30.
        if (first > 0 && (earliest == 0 || first < earliest))
            earliest = first;
    }
    if (earliest == 0)
        return false;
    QMutexLocker locker(&m_lock);
    m_base = earliest;
    m_baseTick = SteadyClock::now();
    m_mode = KVPlayNormal;
    m_running = true;
    m_started = true;
    return true;
}

// Freezes the clock where it stands. From here position() answers 0, while m_started stays set, so
// a later start() resumes instead of going back to the earliest recording.
void KVSimSyncPlay::halt()
{
    QMutexLocker locker(&m_lock);
    // Must come before m_running is cleared, because rebaseLocked adds the elapsed time only while
    // the clock runs.
    rebaseLocked();
    m_running = false;
}

bool KVSimSyncPlay::setMode(int mode)
{
    // Apart from the three modes named here, a mode is accepted only if rateOf gives it a rate
    // other than 1.
    if (mode != KVPlayNormal && mode != KVPlayPause && mode != KVPlaySingleFrame
        && KVNetPlayClock::rateOf(mode) == 1)
        return false;
    QMutexLocker locker(&m_lock);
    // Folds the time played so far into the base at the old rate. After 10 s at rate 2 the base
    // moves on by 20 s, and only what follows counts at the new rate.
    rebaseLocked();
    m_mode = mode;
    // Each call with this mode steps one frame on: 1,000,000 / 25 = 40,000 microseconds.
    if (mode == KVPlaySingleFrame)
        m_base += MicrosecondsPerSecond / SingleFrameRate;
    return true;
}

int KVSimSyncPlay::mode() const
{
    QMutexLocker locker(&m_lock);
    return m_mode;
}

// The new tick drops whatever had elapsed before the jump. Mode and running state are kept, so a
// jump made while halted takes effect at the next start().
void KVSimSyncPlay::reposition(qint64 deviceTime)
{
    QMutexLocker locker(&m_lock);
    m_base = deviceTime;
    m_baseTick = SteadyClock::now();
}

qint64 KVSimSyncPlay::position() const
{
    QMutexLocker locker(&m_lock);
    // 0 stands for a clock that is not running; syncFrameTime then shows no frame.
    return m_running ? positionLocked() : 0;
}

bool KVSimSyncPlay::isRunning() const
{
    QMutexLocker locker(&m_lock);
    return m_running;
}

// The caller holds m_lock. The position is the base plus the real time since the tick, scaled by
// the mode's rate: 2 s at rate 4 put it 8 s past the base.
qint64 KVSimSyncPlay::positionLocked() const
{
    const qint64 elapsed = qint64(
        std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - m_baseTick).count());
    return m_base + qint64(double(elapsed) * KVNetPlayClock::rateOf(m_mode));
}

// The caller holds m_lock. The tick is renewed even when the clock is stopped, so the next elapsed
// time is measured from this moment.
void KVSimSyncPlay::rebaseLocked()
{
    if (m_running)
        m_base = positionLocked();
    m_baseTick = SteadyClock::now();
}

// Finds the first live member in the window. Streams already gone are skipped, so a window that
// was reopened finds its new stream. On false the output arguments are untouched; local may be
// null.
bool KVSimSyncPlay::memberOf(int windowIndex, KVAdapterHandle* connection, int* playId, bool* local) const
{
    QMutexLocker locker(&m_lock);
    for (const Member& m : m_members) {
        if (m.windowIndex == windowIndex && !m.clock.expired()) {
            *connection = m.connection;
            *playId = m.playId;
            if (local)
                *local = m.local;
            return true;
        }
    }
    return false;
}

QList<int> KVSimSyncPlay::memberPlayIds() const
{
    QMutexLocker locker(&m_lock);
    QList<int> ids;
    for (const Member& m : m_members) {
        if (!m.clock.expired())
            ids.append(m.playId);
    }
    return ids;
}

// --- The member streams' side ----------------------------------------------------------------------

void KVNetPlayClock::joinSync(const std::shared_ptr<KVSimSyncPlay>& sync)
{
    QMutexLocker locker(&m_lock);
    // The stream shares ownership of the playback while the playback holds the stream's clock only
    // weakly, so neither keeps the other alive in a circle. m_sync also stays usable after the
    // registry has let the playback go.
    m_sync = sync;
}

qint64 KVNetPlayClock::firstRecording() const
{
    qint64 first = 0;
    for (const auto& [from, to] : m_spans) {
        // Takes the smallest start, so the result does not depend on the order of the spans.
        if (first == 0 || from < first)
            first = from;
    }
    return first;
}

// Returns the device time of the frame to show, or 0 for no new frame. joinSync must have been
// called before, since m_sync is used unchecked.
qint64 KVNetPlayClock::syncFrameTime()
{
    if (m_feed->ended.load())
        return 0;
    // Read before this clock's own lock is taken, so the locks of the playback and the stream are
    // not nested.
    const qint64 shared = m_sync->position();
    if (shared == 0)
        return 0;
    bool ends = false;
    qint64 frame = 0;
    {
        QMutexLocker locker(&m_lock);
        const qint64 at = playable(shared);
        if (at == 0) {
            // Past this stream's last recording: its day is over (again after a reposition).
            ends = !m_ended;
            m_ended = true;
        } else {
            m_ended = false;
            // Between two recordings the stream keeps its last picture.
            if (at == shared) {
                m_position = at;
                frame = at;
            }
        }
    }
    // Posted once m_lock is released, so the core is not called while the stream's lock is held.
    if (ends) {
        qCDebug(lcAdapter) << "play" << m_playId << "of synchronous playback" << m_sync->id()
                           << "reached the end of the day";
        KVAdapterCore::instance().postToPlayback(m_playId, KVEventPlayInfo, KVPlayInfoEnd);
    }
    return frame;
}

// --- The registry ---------------------------------------------------------------------------------

KVSimSyncPlays& KVSimSyncPlays::instance()
{
    static KVSimSyncPlays plays;
    return plays;
}

// Makes an empty playback; streams are added later through join(), by the id taken from the
// handle. Returns null when the adapter is not ready, enterCall takes the call over, or the
// request has no connection with a known recorder.
KVAdapterHandle KVSimSyncPlays::create(const KVSyncPlayRequest* request, const SyncPlayRequest* receivers)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request)
        return nullptr;
    if (core.enterCall("QKVAdapterCreateSysRecordPlay", request->connection,
            { request->referenceWindow, request->frameSkipCapability, receivers ? 1 : 0, 0 }))
        return nullptr;
    if (!request->connection || core.recorderOf(request->connection).isEmpty())
        return nullptr;
    const KVAdapterHandle handle = core.newSyncHandle();
    const int id = kvAdapterHandleId(handle);
    // Both maps are filled under one lock, so a playback can be found by its id and by its handle
    // from the same moment.
    QMutexLocker locker(&m_lock);
    m_plays.insert(id, std::make_shared<KVSimSyncPlay>(id));
    m_handles.insert(id, handle);
    qCDebug(lcAdapter) << "synchronous playback" << id << "created, reference window"
                       << request->referenceWindow;
    return handle;
}

// Null matches nothing. The shared pointer returned keeps the playback usable even if another
// thread destroys it meanwhile.
std::shared_ptr<KVSimSyncPlay> KVSimSyncPlays::findByHandle(KVAdapterHandle sync)
{
    QMutexLocker locker(&m_lock);
    // The handle is compared, never read, until it is known to be one of ours.
    for (auto it = m_handles.cbegin(); it != m_handles.cend(); ++it) {
        if (it.value() == sync && sync)
            return m_plays.value(it.key());
    }
    return nullptr;
}

int KVSimSyncPlays::start(KVAdapterHandle connection, KVAdapterHandle sync)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    // Comes before the handle is looked up, so a forced result applies to an unknown handle as
    // well.
    if (core.enterCall("QKVAdapterStartSysRecordPlay", connection, { handleValue(sync), 0 }, &forced))
        return forced;
    const auto play = findByHandle(sync);
    // Failure means either an unknown handle or a playback whose members have no recording.
    return play && play->start() ? KVAdapterSuccess : KVAdapterFailure;
}

int KVSimSyncPlays::stop(KVAdapterHandle connection, KVAdapterHandle sync)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterStopSysRecordPlay", connection, { handleValue(sync), 0 }, &forced))
        return forced;
    const auto play = findByHandle(sync);
    if (!play)
        return KVAdapterFailure;
    // The playback stays registered with its members and can be started again; only destroying it
    // removes it.
    play->halt();
    return KVAdapterSuccess;
}

// The handle is returned and, where syncHandle is given, stored there too.
KVAdapterHandle KVSimSyncPlays::createLocal(KVAdapterHandle* syncHandle, const SyncPlayRequest* receivers)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return nullptr;
    if (core.enterCall("QKVAdapterCreateSysRecordPlay", nullptr, { receivers ? 1 : 0, 1 }))
        return nullptr;
    const KVAdapterHandle handle = core.newSyncHandle();
    const int id = kvAdapterHandleId(handle);
    {
        QMutexLocker locker(&m_lock);
        // The reference tile comes with every mode and time call instead.
        m_plays.insert(id, std::make_shared<KVSimSyncPlay>(id));
        m_handles.insert(id, handle);
    }
    if (syncHandle)
        *syncHandle = handle;
    qCDebug(lcAdapter) << "local synchronous playback" << id << "created";
    return handle;
}

int KVSimSyncPlays::destroyLocal(KVAdapterHandle* syncHandle, KVAdapterHandle sync)
{
    const int result = destroyPlay("QKVAdapterDestroySysRecordPlay", nullptr, sync);
    // The caller's handle is cleared only on success; after a failure it still names the playback.
    if (result == KVAdapterSuccess && syncHandle)
        *syncHandle = nullptr;
    return result;
}

int KVSimSyncPlays::destroy(const KVSyncPlayRequest* request, KVAdapterHandle sync)
{
    return destroyPlay("QKVAdapterDestroySysRecordPlay", request ? request->connection : nullptr, sync);
}

// Shared by the remote and local forms. A result forced by enterCall leaves the playback in place.
int KVSimSyncPlays::destroyPlay(const char* function, KVAdapterHandle caller, KVAdapterHandle sync)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall(function, caller, { handleValue(sync), 0 }, &forced))
        return forced;
    std::shared_ptr<KVSimSyncPlay> play;
    {
        QMutexLocker locker(&m_lock);
        for (auto it = m_handles.begin(); it != m_handles.end(); ++it) {
            if (it.value() == sync && sync) {
                // Both entries go under the same lock, so of two destroys with the same handle
                // only one gets the playback; the other fails below and does not free the handle
                // again.
                play = m_plays.take(it.key());
                m_handles.erase(it);
                break;
            }
        }
    }
    if (!play)
        return KVAdapterFailure;
    // Members still running show nothing more of it; their own stop ends them.
    play->halt();
    // Freed only after it has left m_handles, so findByHandle can no longer match it.
    core.freeSyncHandle(sync);
    return KVAdapterSuccess;
}

// Links both sides: the playback lists the stream, and the stream's clock gets the playback to
// read. An unknown id returns false with neither changed. The clock must not be null.
bool KVSimSyncPlays::join(int syncId, int playId, KVAdapterHandle connection, int windowIndex,
    const std::shared_ptr<KVNetPlayClock>& clock)
{
    const auto play = find(syncId);
    if (!play)
        return false;
    play->join(playId, connection, windowIndex, clock);
    clock->joinSync(play);
    return true;
}

bool KVSimSyncPlays::joinLocal(int syncId, int port, KVAdapterHandle play, int tileIndex,
    const std::shared_ptr<KVLocalPlayClock>& clock)
{
    const auto sync = find(syncId);
    if (!sync)
        return false;
    // The port and the play handle take the places of play id and connection; playedTime hands
    // them to kvLocalPlayedTime in that meaning.
    sync->join(port, play, tileIndex, clock, true);
    clock->joinSync(sync);
    return true;
}

bool KVSimSyncPlays::contains(int syncId)
{
    QMutexLocker locker(&m_lock);
    return syncId != 0 && m_plays.contains(syncId);
}

int KVSimSyncPlays::setMode(int syncId, int mode)
{
    const auto play = find(syncId);
    return play && play->setMode(mode) ? KVAdapterSuccess : KVAdapterFailure;
}

// The time is asked of the stream in the reference window, not of the shared clock, so it is 0
// when no live member plays there.
qint64 KVSimSyncPlays::playedTime(int syncId, int referenceWindow)
{
    const auto play = find(syncId);
    KVAdapterHandle connection = nullptr;
    int playId = 0;
    bool local = false;
    if (!play || !play->memberOf(referenceWindow, &connection, &playId, &local))
        return 0;
    if (local)
        return kvLocalPlayedTime(connection, playId);
    return KVLiveStreams::instance().playedTime(connection, playId, 1);
}

int KVSimSyncPlays::count()
{
    QMutexLocker locker(&m_lock);
    return int(m_plays.size());
}

// Null for an unknown id. The copy is made under the lock and stays valid after it.
std::shared_ptr<KVSimSyncPlay> KVSimSyncPlays::find(int syncId)
{
    QMutexLocker locker(&m_lock);
    return m_plays.value(syncId);
}

// --- Library surface ------------------------------------------------------------------------------

KVAdapterHandle QKVAdapterCreateSysRecordPlay(
    const KVSyncPlayRequest* request, const SyncPlayRequest* receivers, int source)
{
    // This overload serves remote playback only; any source other than 0 gives null.
    return source == 0 ? KVSimSyncPlays::instance().create(request, receivers) : nullptr;
}

KVAdapterHandle QKVAdapterCreateSysRecordPlay(
    KVAdapterHandle* syncHandle, const SyncPlayRequest* receivers, int source)
{
    // The counterpart for local files, which accepts only source 1.
    return source == 1 ? KVSimSyncPlays::instance().createLocal(syncHandle, receivers) : nullptr;
}

// Both forms name the playback by the second argument; the first is the reference device
// (remote) or the synchronous handle itself (local).
int QKVAdapterStartSysRecordPlay(KVAdapterHandle handle, KVAdapterHandle sync, int source)
{
    // Remote and local share one path here, since the synchronous handle alone finds the playback.
    return source == 0 || source == 1 ? KVSimSyncPlays::instance().start(handle, sync) : KVAdapterFailure;
}

int QKVAdapterStopSysRecordPlay(KVAdapterHandle handle, KVAdapterHandle sync, int source)
{
    return source == 0 || source == 1 ? KVSimSyncPlays::instance().stop(handle, sync) : KVAdapterFailure;
}

int QKVAdapterDestroySysRecordPlay(const KVSyncPlayRequest* request, KVAdapterHandle sync, int source)
{
    return source == 0 ? KVSimSyncPlays::instance().destroy(request, sync) : KVAdapterFailure;
}

int QKVAdapterDestroySysRecordPlay(KVAdapterHandle* syncHandle, KVAdapterHandle sync, int source)
{
    return source == 1 ? KVSimSyncPlays::instance().destroyLocal(syncHandle, sync) : KVAdapterFailure;
}

namespace KVAdapterControl {

int syncPlayCount()
{
    return KVSimSyncPlays::instance().count();
}

int syncPlayMode(int syncId)
{
    const auto play = KVSimSyncPlays::instance().find(syncId);
    return play ? play->mode() : 0;
}

// 0 means either an unknown id or a playback that is not running.
qint64 syncPlayPosition(int syncId)
{
    const auto play = KVSimSyncPlays::instance().find(syncId);
    return play ? play->position() : 0;
}

QList<int> syncPlayMembers(int syncId)
{
    const auto play = KVSimSyncPlays::instance().find(syncId);
    return play ? play->memberPlayIds() : QList<int>();
}

} // namespace KVAdapterControl
