// Remote playback of a recorder's recordings: the played clock, the stream calls that steer it,
// and the library functions that start and stop it. The pictures are made by a live-stream
// render thread (kvlivepreview.h) whose frames follow the played clock, so drawing, zoom,
// capture, local recording and sound work on a played stream as on a live one.

#include "kvsimnetplay.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvlivestreams.h"
#include "kvsimlocalplay.h"
#include "kvsimrecordings.h"
#include "kvsimsyncplay.h"
#include "qkvadaptercontrol.h"

#include <QDateTime>
#include <QThread>

namespace {

constexpr qint32 TagPlay = 0x59414C50; // "PLAY"
constexpr qint64 MicrosecondsPerSecond = 1'000'000;
// A render thread held up longer than this does not make the played clock jump ahead.
constexpr qint64 LongestStepUs = 2 * MicrosecondsPerSecond;

// Takes the pointer's value for the call arguments without reading what it points to.
qint64 handleValue(KVAdapterHandle handle)
{
    return qint64(reinterpret_cast<quintptr>(handle));
}

// Puts the time into one decimal number, two digits for each part after the year, so 14:07:09 ends
// it in 140709.
qint64 packedTime(const KVAdapterTime& t)
{
    return ((((qint64(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100
        + t.second;
}

} // namespace

// Normal speed and unknown modes give an empty text, which label takes as a sign to leave the
// speed out.
QString kvPlaySpeedText(int mode)
{
    switch (mode) {
    case KVPlayPause:
        return QStringLiteral("pause");
    case KVPlaySingleFrame:
        return QStringLiteral("frame");
    case KVPlaySlow2:
        return QStringLiteral("1/2");
    case KVPlaySlow4:
        return QStringLiteral("1/4");
    case KVPlaySlow8:
        return QStringLiteral("1/8");
    case KVPlaySlow16:
        return QStringLiteral("1/16");
    case KVPlayFast2:
        return QStringLiteral("x2");
    case KVPlayFast4:
        return QStringLiteral("x4");
    case KVPlayFast8:
        return QStringLiteral("x8");
    case KVPlayFast16:
        return QStringLiteral("x16");
    case KVPlayFast32:
        return QStringLiteral("x32");
    default:
        return QString();
    }
}

// Takes no lock itself; KVNetPlayClock::setMode calls it under its own, so the mode and the frame
// count change together. A refused mode leaves both values as they were.
bool kvSetPlayMode(int mode, int* current, int* pendingSingleFrames)
{
    // rateOf answers 1 for modes it does not know, so a rate of 1 on anything but normal play
    // marks an unknown mode. A mode added to rateOf with rate 1 would have to be listed here too.
    if (mode != KVPlayNormal && mode != KVPlayPause && mode != KVPlaySingleFrame
        && KVNetPlayClock::rateOf(mode) == 1)
        return false;
    // Requests add up: three single-frame calls before the next picture leave three steps, taken
    // one per picture. Any other mode drops the steps still waiting.
    if (mode == KVPlaySingleFrame)
        ++*pendingSingleFrames;
    else
        *pendingSingleFrames = 0;
    *current = mode;
    return true;
}

// --- The played clock -----------------------------------------------------------------------------

KVNetPlayClock::KVNetPlayClock(const Setup& setup)
    : m_playId(setup.playId)
    , m_feed(setup.feed)
    , m_baseRate(qMax(1, setup.framesPerSecond))
    , m_position(setup.startTime)
{
    // m_spans and m_types are filled in step, as typeAt looks up the type of a span by its index.
    for (const KVRecordSegment& s : setup.segments) {
        m_spans.append({ KVSimRecordingPlan::deviceTime(s.start), KVSimRecordingPlan::deviceTime(s.end) });
        m_types.append(s.recordType);
    }
}

KVNetPlayClock::~KVNetPlayClock()
{
    // However the stream ended (its stop, its connection's, the library's), nothing more of it
    // reaches the receiver.
    KVAdapterCore::instance().closePlayback(m_playId);
}

// Device time passed per unit of real time: at KVPlaySlow4 one second moves the clock by 250,000
// us. Pause and single frame give 0 because takeFrameTime handles them apart.
double KVNetPlayClock::rateOf(int mode)
{
    switch (mode) {
    case KVPlaySlow2:
        return 0.5;
    case KVPlaySlow4:
        return 0.25;
    case KVPlaySlow8:
        return 0.125;
    case KVPlaySlow16:
        return 0.0625;
    case KVPlayFast2:
        return 2;
    case KVPlayFast4:
        return 4;
    case KVPlayFast8:
        return 8;
    case KVPlayFast16:
        return 16;
    case KVPlayFast32:
        return 32;
    case KVPlayPause:
    case KVPlaySingleFrame:
        return 0;
    default:
        return 1;
    }
}

// Finds the place to show for a time: the time itself inside a recording, else the start of the
// nearest later one, and 0 when none follows. With spans 10 to 20 and 30 to 40, 15 stays 15, 25
// becomes 30 and 41 gives 0. The spans need not be sorted.
qint64 KVNetPlayClock::playable(qint64 time) const
{
    qint64 next = 0;
    for (const auto& [from, to] : m_spans) {
        if (time >= from && time <= to)
            return time;
        if (from > time && (next == 0 || from < next))
            next = from;
    }
    return next;
}

int KVNetPlayClock::typeAt(qint64 time) const
{
    // Where recordings overlap, the one begun last (an event inside a continuous file) shows.
    int type = 0;
    qint64 begun = -1;
    for (qsizetype i = 0; i < m_spans.size(); ++i) {
        const auto& [from, to] = m_spans.at(i);
        // Both ends count as inside. Of two recordings with the same start, the later one in the
        // list wins, and a time in a gap leaves type 0.
        if (time >= from && time <= to && from >= begun) {
            begun = from;
            type = m_types.at(i);
        }
    }
    return type;
}

// Advances the clock by the real time since the last call and returns the device time of the
// picture to draw, or 0 when there is no new one: paused, failed or past the last recording. The
// state changes under m_lock, and the event that reports an end or a failure is sent after it is
// released.
qint64 KVNetPlayClock::takeFrameTime()
{
    // Synchronous playback: the shared clock decides the frame.
    if (m_sync)
        return syncFrameTime();
    int post = 0;
    qint64 frame = 0;
    {
        QMutexLocker locker(&m_lock);
        const SteadyClock::time_point now = SteadyClock::now();
        const qint64 sinceLast
            = qint64(std::chrono::duration_cast<std::chrono::microseconds>(now - m_lastTick).count());
        // A stall of 5 s at x4 moves the clock by 8 s instead of 20.
        const qint64 elapsed = qBound(qint64(0), sinceLast, LongestStepUs);
        // Set on every pass, also in pause, so the time spent paused is not added when play goes
        // on.
        m_lastTick = now;
        // Once a play has ended or failed, later calls leave here, so the receiver gets the event
        // once and not per frame. reposition clears m_ended but not m_failed.
        if (m_feed->ended.load() || m_failed || m_ended)
            return 0;
        if (!m_feed->delivering.load()) {
            m_failed = true;
            post = KVPlayInfoFailed;
        } else {
            bool moves = true;
            // The first picture shows the start position itself, whatever time has passed since
            // the clock was made and whatever the mode.
            if (!m_started) {
                m_started = true;
            } else if (m_showAgain) {
                // A reposition shows its place at once, also in pause.
                m_showAgain = false;
            } else if (m_mode == KVPlayPause) {
                moves = false;
            } else if (m_mode == KVPlaySingleFrame) {
                moves = m_pendingSingleFrames > 0;
                if (moves) {
                    --m_pendingSingleFrames;
                    // One step is one picture at the full rate, 40,000 us at 25 per second, even
                    // when the stream is thinned.
                    m_position += MicrosecondsPerSecond / m_baseRate;
                }
            } else {
                m_position += qint64(double(elapsed) * rateOf(m_mode));
            }
            if (moves) {
                // In a gap between recordings the position jumps to the start of the next one, so
                // gaps take no playing time.
                const qint64 at = playable(m_position);
                if (at == 0) {
                    m_ended = true;
                    post = KVPlayInfoEnd;
                } else {
                    m_position = at;
                    // 0 stands for no picture, so a frame time is at least 1.
                    frame = qMax<qint64>(at, 1);
                }
            }
        }
    }
    // Sent outside m_lock, because postToPlayback takes the library's lock and the two are not to
    // be held together here.
    if (post != 0) {
        qCDebug(lcAdapter) << "play" << m_playId
                           << (post == KVPlayInfoEnd ? "reached the end of the day" : "failed");
        KVAdapterCore::instance().postToPlayback(m_playId, KVEventPlayInfo, post);
    }
    return frame;
}

// Integer division: 25 pictures become 12 or 6, and the result does not fall below 1. The clock's
// speed is untouched, since takeFrameTime goes by elapsed time.
int KVNetPlayClock::framesPerSecond() const
{
    QMutexLocker locker(&m_lock);
    // A thinned stream carries fewer pictures; how many fewer is the recorder's way of thinning.
    if (m_thinning == 1)
        return qMax(1, m_baseRate / 2);
    if (m_thinning == 2)
        return qMax(1, m_baseRate / 4);
    return m_baseRate;
}

// Describes the picture at the given time, which is the frame's own and may differ from m_position
// if a reposition came in between.
QString KVNetPlayClock::label(qint64 time) const
{
    QMutexLocker locker(&m_lock);
    QString text = QStringLiteral("PLAYBACK  type %1").arg(typeAt(time));
    const QString speed = kvPlaySpeedText(m_mode);
    if (!speed.isEmpty())
        text += QStringLiteral("  ") + speed;
    if (m_thinning != 0)
        text += QStringLiteral("  thinned");
    return text;
}

bool KVNetPlayClock::setMode(int mode)
{
    QMutexLocker locker(&m_lock);
    return kvSetPlayMode(mode, &m_mode, &m_pendingSingleFrames);
}

int KVNetPlayClock::mode() const
{
    QMutexLocker locker(&m_lock);
    return m_mode;
}

void KVNetPlayClock::setThinning(int control)
{
    QMutexLocker locker(&m_lock);
    // Values other than 1 and 2 switch thinning off.
    m_thinning = control == 1 || control == 2 ? control : 0;
}

int KVNetPlayClock::thinning() const
{
    QMutexLocker locker(&m_lock);
    return m_thinning;
}

void KVNetPlayClock::reposition(qint64 deviceTime)
{
    // Synchronous playback: a member's reposition moves the shared clock.
    if (m_sync) {
        m_sync->reposition(deviceTime);
        return;
    }
    QMutexLocker locker(&m_lock);
    // The next frame shows the new place (or the next recording after it).
    m_position = deviceTime;
    // A play that ran past its last recording starts again from the new place. The mode is left
    // alone, so a paused play shows one picture there and stays paused.
    m_ended = false;
    m_showAgain = true;
}

// --- The registry -------------------------------------------------------------------------------

KVNetPlays& KVNetPlays::instance()
{
    static KVNetPlays plays;
    return plays;
}

// Both the id and the connection must match; a play of another connection is not found, and its
// entry stays. The entry holds a weak reference, so the registry does not keep a clock alive, and
// a dead entry is removed here when it is next asked for.
std::shared_ptr<KVNetPlayClock> KVNetPlays::find(KVAdapterHandle connection, int playId)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_plays.find(playId);
    if (it == m_plays.end() || it->connection != connection)
        return nullptr;
    std::shared_ptr<KVNetPlayClock> clock = it->clock.lock();
    // A play whose connection was stopped ended with it.
    if (!clock || !KVLiveStreams::instance().isOpen(connection, playId)) {
        m_plays.erase(it);
        return nullptr;
    }
    return clock;
}

std::shared_ptr<KVNetPlayClock> KVNetPlays::findByHandle(
    KVAdapterHandle connection, KVAdapterHandle play, int* playId)
{
    int id = 0;
    {
        // The handle is compared, never read, until it is known to be one of ours.
        QMutexLocker locker(&m_lock);
        for (auto it = m_plays.cbegin(); it != m_plays.cend(); ++it) {
            // A null handle matches no entry.
            if (it->play == play && play) {
                id = it.key();
                break;
            }
        }
    }
    // Filled in even when find then returns null, for instance because the play belongs to another
    // connection; 0 means that the handle is unknown.
    if (playId)
        *playId = id;
    // m_lock has been released by now, as find takes it again.
    return id != 0 ? find(connection, id) : nullptr;
}

// Opens the playback in the library, builds its clock, enters it in the registry and then starts
// the stream that draws from it. Returns null at the first step that refuses.
KVAdapterHandle KVNetPlays::start(
    KVAdapterHandle connection, const KVRecordPlayRequest* request, const KVRecordPlayTarget* target)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request || !target)
        return nullptr;
    if (core.enterCall("QKVAdapterStartNetRecordPlay", connection,
            { request->channel, request->recordTypeMask, packedTime(request->start), packedTime(request->end),
                target->syncId, target->flags, target->windowIndex }))
        return nullptr;
    KVAdapterCore::PlaybackOpen open;
    if (!core.openPlayback(connection, request, &open))
        return nullptr;
    // The same id keys the registry, the library's event targets and the synchronous plays, so the
    // parts find each other by it.
    const int playId = kvAdapterHandleId(open.source.handle);

    KVNetPlayClock::Setup clockSetup;
    clockSetup.playId = playId;
    clockSetup.recorderName = open.source.recorderName;
    clockSetup.feed = open.source.feed;
    clockSetup.segments = open.segments;
    clockSetup.startTime = KVSimRecordingPlan::deviceTime(request->start);
    clockSetup.framesPerSecond = open.source.format.framesPerSecond;
    // From here on the playback is closed by the clock's destructor, which also covers a stream
    // that fails to start. Joining a synchronous play comes before the stream exists, so no
    // picture is asked for in between.
    auto clock = std::make_shared<KVNetPlayClock>(clockSetup);
    // Synchronous playback: a stream started with its id joins it.
    if (target->syncId != 0 && (target->flags & 128))
        KVSimSyncPlays::instance().join(target->syncId, playId, connection, target->windowIndex, clock);

    KVLivePreview::Setup setup;
    setup.connection = connection;
    setup.source = open.source;
    setup.channel = request->channel;
    setup.window = target->surface;
    setup.receiver = request->receiver;
    {
        QMutexLocker locker(&m_lock);
        // Entered before the stream starts, so that a call made as soon as it runs already finds
        // the play. If the start fails, the entry is taken out again.
        m_plays.insert(playId, Entry { connection, open.source.handle, clock });
    }
    const auto stream = KVLiveStreams::instance().startPlayed(setup, clock);
    if (!stream) {
        QMutexLocker locker(&m_lock);
        m_plays.remove(playId);
        return nullptr;
    }
    qCDebug(lcAdapter) << "play" << playId << "of channel" << request->channel << "started with"
                       << open.segments.size() << "recordings";
    return open.source.handle;
}

// Takes the play out of the registry first, so later calls no longer find it and a second stop
// fails. The stream is ended after m_lock is released.
int KVNetPlays::stop(KVAdapterHandle connection, KVAdapterHandle play)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterStopNetRecordPlay", connection, { handleValue(play) }, &forced))
        return forced;
    int playId = 0;
    {
        QMutexLocker locker(&m_lock);
        for (auto it = m_plays.begin(); it != m_plays.end(); ++it) {
            if (it->play == play && play && it->connection == connection) {
                playId = it.key();
                m_plays.erase(it);
                break;
            }
        }
    }
    if (playId == 0)
        return KVAdapterFailure;
    // Waits for the render thread and closes a local recording; then the events still queued
    // are dropped.
    const bool stopped = KVLiveStreams::instance().stopPlayed(connection, play);
    // Runs whether or not a stream was found. If the stream had already gone with its connection,
    // the playback is still closed but the result is a failure.
    core.closePlayback(playId);
    return stopped ? KVAdapterSuccess : KVAdapterFailure;
}

int KVNetPlays::setMode(KVAdapterHandle connection, int playId, int mode)
{
    const auto clock = find(connection, playId);
    return clock && clock->setMode(mode) ? KVAdapterSuccess : KVAdapterFailure;
}

int KVNetPlays::setThinning(KVAdapterHandle connection, KVAdapterHandle play, int control)
{
    int playId = 0;
    const auto clock = findByHandle(connection, play, &playId);
    // The control is checked here because the clock would quietly turn an unknown value into 0.
    if (!clock || control < 0 || control > 2)
        return KVAdapterFailure;
    qCInfo(lcAdapter) << "play" << playId << (control == 0 ? "sends the whole stream again" : "is thinned")
                      << "( way" << control << ")";
    clock->setThinning(control);
    return KVAdapterSuccess;
}

// Moves the play to the start of the given pair; the end of the pair is not used. An invalid time
// leaves the play where it is.
int KVNetPlays::reposition(KVAdapterHandle connection, KVAdapterHandle play, const KVRepositionPair* position)
{
    const auto clock = findByHandle(connection, play);
    if (!clock || !position || !KVSimRecordingPlan::isValid(position->from))
        return KVAdapterFailure;
    clock->reposition(KVSimRecordingPlan::deviceTime(position->from));
    return KVAdapterSuccess;
}

// Counts the plays whose clock is alive and whose stream is open, without removing dead entries.
// The ids are copied first and m_lock is taken anew for each, so an entry may have gone meanwhile
// and is looked up again.
int KVNetPlays::count()
{
    QList<int> ids;
    {
        QMutexLocker locker(&m_lock);
        ids = m_plays.keys();
    }
    int running = 0;
    for (int id : std::as_const(ids)) {
        QMutexLocker locker(&m_lock);
        const auto it = m_plays.constFind(id);
        if (it != m_plays.cend() && !it->clock.expired()
            && KVLiveStreams::instance().isOpen(it->connection, id))
            ++running;
    }
    return running;
}

// Looks a play up by id alone, without checking that its stream is still open. The returned
// pointer keeps the clock alive while the caller uses it.
std::shared_ptr<KVNetPlayClock> KVNetPlays::clockOf(int playId)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_plays.constFind(playId);
    return it != m_plays.cend() ? it->clock.lock() : nullptr;
}

// --- The library's inside -----------------------------------------------------------------------

bool KVAdapterCore::openPlayback(
    KVAdapterHandle connection, const KVRecordPlayRequest* request, PlaybackOpen* open)
{
    QMutexLocker locker(&m_lock);
    const ConnectionPtr c = m_connections.value(connection);
    if (!m_ready || !c || c->state != Connection::LoggedIn)
        return false;
    const KVSimRecorder* r = recorder(c->recorderId);
    const int channel = request->channel;
    if (!r || !r->up || channel < 0 || channel >= r->channelCount()
        || !KVSimRecordingPlan::isValid(request->start) || !KVSimRecordingPlan::isValid(request->end))
        return false;
    // The rights are those of the account that logged in on this connection.
    const QByteArray info = r->deviceInfoFor(r->account(c->user));
    quint32 playback = 0;
    std::memcpy(&playback, info.constData() + offsetof(KVDeviceInfo, accountRights) + 8, sizeof playback);
    // The first 32 channels have a bit each, so channel 5 needs 0x20. Higher channels have none
    // and are allowed when all 32 bits are set.
    if (channel < 32 ? !(playback & (1u << channel)) : playback != 0xFFFFFFFFu) {
        qCDebug(lcAdapter) << "play of channel" << channel << "of" << r->id << "refused: no playback right";
        return false;
    }
    const qint64 from = KVSimRecordingPlan::deviceTime(request->start);
    const qint64 to = KVSimRecordingPlan::deviceTime(request->end);
    const QDate day(request->start.year, request->start.month, request->start.day);
    const qint64 clockUs = kvLocalWallClockUs() + r->clockOffsetUs;
    // The recordings looked at are those of the day the request starts on, even if its end lies on
    // a later day.
    const QList<KVRecordSegment> held = r->recordings.segments(r->id, channel, day, clockUs);
    for (const KVRecordSegment& s : held) {
        // One shared bit between the recording's type and the mask is enough.
        const bool typeMatches
            = request->recordTypeMask == KVRecordTypeAll || (s.recordType & request->recordTypeMask);
        // A recording that touches the requested span is kept whole. For a request from 10:00 to
        // 11:00, one from 09:30 to 10:30 counts; play begins at 10:00, the clock's start time.
        if (typeMatches && KVSimRecordingPlan::deviceTime(s.end) >= from
            && KVSimRecordingPlan::deviceTime(s.start) <= to)
            open->segments.append(s);
    }
    if (open->segments.isEmpty()) {
        qCDebug(lcAdapter) << "play of channel" << channel << "of" << r->id
                           << "refused: no recordings that day";
        return false;
    }
    // Without a receiver the target stays empty, and postToPlayback drops the events.
    Target target;
    if (request->receiver && !makeTarget(request->receiver, request->context, &target))
        return false;
    open->source.feed = c->feed;
    open->source.recorderId = r->id;
    open->source.recorderName = r->name;
    open->source.subStream = false;
    open->source.format = r->mainStream;
    // The handle is made after the last check that can refuse, so a refused request leaves no
    // target behind.
    open->source.handle = newHandle(TagPlay);
    m_playTargets.insert(kvAdapterHandleId(open->source.handle), target);
    return true;
}

// Does nothing when the playback has been closed, so an event raised late by a render thread is
// dropped.
void KVAdapterCore::postToPlayback(int playId, int type, int code)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_playTargets.constFind(playId);
    if (it != m_playTargets.cend() && it->receiver)
        post(*it, new KVDeviceEvent(type, code, it->context));
}

// Taking the target out stops new events, and closing its gate stops those still queued. stop and
// the clock's destructor may both come here; the second call finds no gate and does nothing.
void KVAdapterCore::closePlayback(int playId)
{
    KVDeliveryGatePtr gate;
    {
        QMutexLocker locker(&m_lock);
        gate = m_playTargets.take(playId).gate;
    }
    // Outside m_lock: a receiver running on another thread may hold the gate while it calls in.
    if (gate)
        gate->close();
}

// --- The live streams' side -----------------------------------------------------------------------

std::shared_ptr<KVLivePreview> KVLiveStreams::startPlayed(
    const KVLivePreview::Setup& given, const std::shared_ptr<KVFrameClock>& clock)
{
    KVLivePreview::Setup setup = given;
    // Builds the stream and enters it under m_lock, then lets the lock go before start is called.
    auto stream = [&]() {
        QMutexLocker locker(&m_lock);
        if (setup.window)
            setup.notifier = notifier();
        auto created = std::make_shared<KVLivePreview>(setup);
        // Set before start, so that the first picture already follows the played clock.
        created->setFrameClock(clock);
        m_previews.insert(created->port(), created);
        return created;
    }();
    stream->start();
    // The connection may have ended after the playback was opened. The stream is ended here if
    // take still finds it; otherwise it has already been taken out elsewhere.
    if (stream->feedEnded()) {
        if (take(setup.connection, stream->port()))
            end(stream);
        return nullptr;
    }
    return stream;
}

bool KVLiveStreams::stopPlayed(KVAdapterHandle connection, KVAdapterHandle play)
{
    PreviewPtr found;
    {
        QMutexLocker locker(&m_lock);
        for (auto it = m_previews.begin(); it != m_previews.end(); ++it) {
            if ((*it)->handle() == play && (*it)->connection() == connection) {
                // This reference keeps the stream alive once it is out of the map, so it can be
                // ended without holding m_lock.
                found = *it;
                m_previews.erase(it);
                break;
            }
        }
    }
    if (!found)
        return false;
    end(found);
    // Comes after end, when the render thread no longer adds pictures to the recording.
    found->stopRecording(nullptr, nullptr);
    return true;
}

// --- Library surface ------------------------------------------------------------------------------

KVAdapterHandle QKVAdapterStartNetRecordPlay(
    KVAdapterHandle connection, const KVRecordPlayRequest* request, const KVRecordPlayTarget* target)
{
    return KVNetPlays::instance().start(connection, request, target);
}

int QKVAdapterStopNetRecordPlay(KVAdapterHandle connection, KVAdapterHandle play, int /*arg3*/)
{
    return KVNetPlays::instance().stop(connection, play);
}

// The id may name a synchronous play, a local file play or a remote play, and they are tried in
// that order. For a remote play the handle is its connection.
int QKVAdapterSetPlayMode(KVAdapterHandle handle, int id, int mode, int arg4, int index, int arg6)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterSetPlayMode", handle, { id, mode, arg4, index, arg6 }, &forced))
        return forced;
    // Synchronous playback: the mode sent for its id steers the shared clock.
    if (KVSimSyncPlays::instance().contains(id))
        return KVSimSyncPlays::instance().setMode(id, mode);
    // Local file plays: (play handle, port, mode, 256, 0, 0).
    if (KVLocalPlays::instance().contains(handle, id))
        return KVLocalPlays::instance().setMode(handle, id, mode);
    // The step value (arg6) is the recorder's hint for thinning a fast stream; the simulated
    // recorder thins by the request of QKVAdapterReqRecordPlayCtrol alone.
    return KVNetPlays::instance().setMode(handle, id, mode);
}

int QKVAdapterReqRecordPlayCtrol(KVAdapterHandle connection, KVAdapterHandle play, int control)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterReqRecordPlayCtrol", connection, { handleValue(play), control }, &forced))
        return forced;
    return KVNetPlays::instance().setThinning(connection, play, control);
}

int QKVAdapterReposRecordData(
    KVAdapterHandle connection, KVAdapterHandle play, const KVRepositionPair* position)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    // A null position is passed on as zeros here and refused by KVNetPlays::reposition.
    if (core.enterCall("QKVAdapterReposRecordData", connection,
            { handleValue(play), position ? packedTime(position->from) : 0,
                position ? packedTime(position->to) : 0 },
            &forced))
        return forced;
    return KVNetPlays::instance().reposition(connection, play, position);
}

namespace KVAdapterControl {

int netPlayCount()
{
    return KVNetPlays::instance().count();
}

int playMode(int playId)
{
    const auto clock = KVNetPlays::instance().clockOf(playId);
    return clock ? clock->mode() : 0;
}

int playThinning(int playId)
{
    const auto clock = KVNetPlays::instance().clockOf(playId);
    // -1 marks an unknown play, because 0 already means that the whole stream is sent.
    return clock ? clock->thinning() : -1;
}

} // namespace KVAdapterControl
