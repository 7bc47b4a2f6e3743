// Local file plays: record files played one after the other by the times their frames carry.
// A play is a played stream of the live streams (kvlivestreams.h) whose connection handle is the
// play handle, so drawing, zoom, capture, local recording and sound work on it as on a live or a
// remote played stream; its frame clock walks through the files' frames.

#include "kvsimlocalplay.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvlivestreams.h"
#include "kvsimnetplay.h"
#include "kvsimsyncplay.h"
#include "kvvideofilewriter.h"
#include "qkvadaptercontrol.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <utility>

namespace {

constexpr qint32 TagLocalPlay = 0x59504C4C; // "LLPY"
constexpr qint64 MicrosecondsPerSecond = 1'000'000;
// Decoded pictures kept for the recording's and the capturing caller's threads, which may ask
// for a frame the render thread has already passed.
constexpr size_t KeptPictures = 12;
// A render thread held up longer than this does not make the played clock jump ahead.
constexpr qint64 LongestStepUs = 2 * MicrosecondsPerSecond;
constexpr int DefaultFramesPerSecond = 25;
// A tile's play joined with a synchronous id (LocalPlayOpenRequest::flags).
constexpr qint32 LocalPlaySynchronousFlag = 128;

// Test control: while set, plays that have not shown a picture yet show none.
std::atomic<bool> g_firstPictureHeld { false };
// Test control: while driven, local plays' clocks stand at g_drivenClockUs and move only when a
// test moves it.
std::atomic<bool> g_clockDriven { false };
std::atomic<qint64> g_drivenClockUs { 0 };

std::chrono::steady_clock::time_point playClockNow()
{
    if (g_clockDriven.load())
        return std::chrono::steady_clock::time_point(std::chrono::microseconds(g_drivenClockUs.load()));
    return std::chrono::steady_clock::now();
}

template <int N> QString fieldText(const char (&field)[N])
{
    return QString::fromUtf8(field, qsizetype(strnlen(field, N)));
}

} // namespace

// --- The played clock -----------------------------------------------------------------------------

KVLocalPlayClock::KVLocalPlayClock(int port, const QList<File>& files)
    : m_port(port)
    , m_files(files)
    , m_loaded(files.size())
{
}

void KVLocalPlayClock::preload(int file, const KVRecordFileFrames& frames)
{
    if (file < 0 || file >= m_loaded.size())
        return;
    m_loaded[file].read = false;
    m_loaded[file].frames = frames;
    m_loaded[file].preloaded = true;
}

KVLocalPlayClock::~KVLocalPlayClock()
{
    KVAdapterCore::instance().closePlayback(m_port);
}

const KVRecordFileFrames& KVLocalPlayClock::framesOf(int file)
{
    Loaded& loaded = m_loaded[file];
    if (!loaded.read) {
        loaded.read = true;
        if (!loaded.preloaded)
            loaded.frames = kvReadRecordFileFrames(m_files.at(file).path);
        QList<qint64>& times = loaded.frames.times;
        if (!times.isEmpty() && times.first() == 0) {
            // Frames without times: spread from the listed start at the file's rate.
            const qint64 step = MicrosecondsPerSecond / DefaultFramesPerSecond;
            for (qsizetype i = 0; i < times.size(); ++i)
                times[i] = m_files.at(file).begin + i * step;
        }
        if (!loaded.frames.readable || times.isEmpty())
            qCDebug(lcAdapter) << "local play" << m_port << "skips a file it cannot read";
        else if (loaded.frames.framesPerSecond > 0)
            m_rate = loaded.frames.framesPerSecond;
    }
    return loaded.frames;
}

int KVLocalPlayClock::nextPlayable(int index)
{
    for (int i = qMax(index, 0); i < m_files.size(); ++i) {
        if (!framesOf(i).times.isEmpty())
            return i;
    }
    return -1;
}

bool KVLocalPlayClock::locate(qint64 time)
{
    // The file that holds the time by its listed span, or the first one after it; the listed
    // spans only guide: a file is placed by the frames it really holds.
    int from = 0;
    while (from + 1 < m_files.size() && m_files.at(from).end > 0 && m_files.at(from).end < time)
        ++from;
    int chosen = -1;
    for (int i = nextPlayable(from); i >= 0; i = nextPlayable(i + 1)) {
        chosen = i;
        if (framesOf(i).times.last() >= time)
            break;
    }
    // Past the last readable file: its last frame, from which the play ends.
    for (int i = from - 1; chosen < 0 && i >= 0; --i) {
        if (!framesOf(i).times.isEmpty())
            chosen = i;
    }
    if (chosen < 0)
        return false;
    const QList<qint64>& times = framesOf(chosen).times;
    int frame = 0;
    while (frame + 1 < times.size() && times.at(frame + 1) <= time)
        ++frame;
    m_file = chosen;
    m_frame = frame;
    m_position = qMax(time, times.at(frame));
    return true;
}

qint64 KVLocalPlayClock::currentTime()
{
    return m_file >= 0 ? framesOf(m_file).times.at(m_frame) : 0;
}

qint64 KVLocalPlayClock::show(bool fromHere)
{
    const qint64 time = currentTime();
    const QString& path = m_files.at(m_file).path;
    if (m_decoder.path() != path && !m_decoder.open(path, framesOf(m_file)))
        qCDebug(lcAdapter) << "local play" << m_port << "cannot decode a file";
    const QImage picture = m_decoder.picture(m_frame);
    if (!picture.isNull()) {
        QMutexLocker locker(&m_picturesLock);
        m_pictures.emplace_back(time, picture);
        while (m_pictures.size() > KeptPictures)
            m_pictures.pop_front();
    }
    if (fromHere) {
        // Opening a file and decoding up from its key frame takes time of its own: the first
        // picture and the one a seek shows get their whole time on screen, counted in whole ticks
        // of the render thread. The played clock starts again half a frame into this one, so that
        // each later tick finds exactly one new frame due although the thread wakes a little late
        // or early: on a frame's edge, a late tick would show two frames at once and one of them
        // never.
        const qint64 step = MicrosecondsPerSecond / qMax(1, m_rate.load());
        m_position = time + step / 2;
        const std::chrono::microseconds tick(step);
        QMutexLocker locker(&m_lock);
        const SteadyClock::duration spent = playClockNow() - m_tickStart;
        const auto ticks
            = spent <= SteadyClock::duration::zero() ? 0 : (spent + tick - SteadyClock::duration(1)) / tick;
        m_lastTick = m_tickStart + ticks * tick;
    }
    return time;
}

QImage KVLocalPlayClock::framePicture(qint64 time) const
{
    QMutexLocker locker(&m_picturesLock);
    if (m_pictures.empty())
        return QImage();
    // The newest picture of that time or before it: a recording's thread a few frames behind
    // still writes the frames it was given; a seek back leaves the times out of order.
    const std::pair<qint64, QImage>* best = nullptr;
    for (auto it = m_pictures.crbegin(); it != m_pictures.crend(); ++it) {
        if (it->first == time)
            return it->second;
        if (it->first < time && (!best || it->first > best->first))
            best = &*it;
    }
    return best ? best->second : m_pictures.back().second;
}

void KVLocalPlayClock::postEnd()
{
    qCDebug(lcAdapter) << "local play" << m_port << "reached the end of its files";
    KVAdapterCore::instance().postToPlayback(m_port, KVEventPlayInfo, KVPlayInfoEnd);
}

void KVLocalPlayClock::frameTaken()
{
    if (std::exchange(m_endAfterFrame, false))
        postEnd();
}

void KVLocalPlayClock::joinSync(const std::shared_ptr<KVSimSyncPlay>& sync)
{
    QMutexLocker locker(&m_lock);
    m_sync = sync;
}

qint64 KVLocalPlayClock::followShared(qint64 shared)
{
    // Before Start and after Stop the shared clock stands still at 0: the picture stays.
    if (shared <= 0)
        return 0;
    const qint64 step = MicrosecondsPerSecond / qMax(1, m_rate.load());
    const bool far = m_file < 0 || shared < currentTime() || shared - currentTime() > LongestStepUs;
    if (far && !locate(shared)) {
        bool post = false;
        {
            QMutexLocker locker(&m_lock);
            post = !m_ended;
            m_ended = true;
        }
        if (post)
            postEnd();
        return 0;
    }
    bool ended = false;
    for (;;) {
        const QList<qint64>& times = framesOf(m_file).times;
        if (m_frame + 1 < times.size()) {
            if (times.at(m_frame + 1) > shared)
                break;
            ++m_frame;
            continue;
        }
        if (shared < times.last() + step)
            break;
        const int next = nextPlayable(m_file + 1);
        if (next < 0) {
            QMutexLocker locker(&m_lock);
            ended = !m_ended;
            m_ended = true;
            break;
        }
        // Over a gap between files the last picture stays until the next file begins.
        if (framesOf(next).times.first() > shared)
            break;
        m_file = next;
        m_frame = 0;
    }
    const qint64 at = currentTime();
    if (at > shared || at == m_syncShown) {
        if (ended)
            postEnd();
        return 0;
    }
    m_syncShown = at;
    m_position = at;
    m_endAfterFrame = ended;
    return show(false);
}

qint64 KVLocalPlayClock::takeFrameTime()
{
    m_frameDue = false;
    std::shared_ptr<KVSimSyncPlay> sync;
    {
        QMutexLocker locker(&m_lock);
        sync = m_sync;
    }
    if (sync)
        return followShared(sync->position());

    int mode = KVPlayNormal;
    bool single = false;
    qint64 seekTo = 0;
    qint64 elapsed = 0;
    bool first = false;
    {
        QMutexLocker locker(&m_lock);
        const SteadyClock::time_point now = playClockNow();
        elapsed = qBound(qint64(0),
            qint64(std::chrono::duration_cast<std::chrono::microseconds>(now - m_lastTick).count()),
            LongestStepUs);
        m_lastTick = now;
        m_tickStart = now;
        seekTo = m_seekTo;
        m_seekTo = 0;
        if (seekTo == 0 && m_ended)
            return 0;
        if (seekTo != 0)
            m_ended = false;
        first = !m_started;
        m_started = true;
        mode = m_mode;
        if (mode == KVPlaySingleFrame && m_pendingSingleFrames > 0) {
            --m_pendingSingleFrames;
            single = true;
        }
    }
    if (first && seekTo == 0 && g_firstPictureHeld.load()) {
        QMutexLocker locker(&m_lock);
        m_started = false;
        return 0;
    }
    if (first && seekTo == 0) {
        const int file = nextPlayable(0);
        if (file < 0) {
            QMutexLocker locker(&m_lock);
            m_ended = true;
            locker.unlock();
            postEnd();
            return 0;
        }
        m_file = file;
        m_frame = 0;
        m_position = currentTime();
        return show(true);
    }
    if (seekTo != 0) {
        // The shown picture is the last frame at or before the time, in pause as well.
        if (!locate(seekTo)) {
            QMutexLocker locker(&m_lock);
            m_ended = true;
            locker.unlock();
            postEnd();
            return 0;
        }
        return show(true);
    }
    if (m_file < 0)
        return 0;

    if (mode == KVPlayPause || (mode == KVPlaySingleFrame && !single))
        return 0;
    const qint64 step = MicrosecondsPerSecond / qMax(1, m_rate.load());
    if (single)
        m_position = currentTime() + step;
    else
        m_position += qint64(double(elapsed) * KVNetPlayClock::rateOf(mode));

    // At normal speed and slower every frame shows: a render thread held up shows the frames it
    // passed one after the other, ticking again at once while one is due (frameDue), instead of
    // leaving them out. Faster speeds leave frames out by design.
    const bool everyFrame = !single && KVNetPlayClock::rateOf(mode) <= 1.0;
    bool moved = false;
    for (;;) {
        if (moved && everyFrame)
            break;
        const QList<qint64>& times = framesOf(m_file).times;
        if (m_frame + 1 < times.size()) {
            if (times.at(m_frame + 1) > m_position)
                break;
            ++m_frame;
            moved = true;
            continue;
        }
        // The file is played out once its last frame has had its time on screen.
        if (m_position < times.last() + step)
            break;
        const int next = nextPlayable(m_file + 1);
        if (next < 0) {
            {
                QMutexLocker locker(&m_lock);
                m_ended = true;
            }
            if (!moved) {
                postEnd();
                return 0;
            }
            // The last frame first becomes the played time, then the end is told.
            m_endAfterFrame = true;
            return show(false);
        }
        m_file = next;
        m_frame = 0;
        moved = true;
        // Over a gap between files the clock jumps to the next file's first frame, half a frame
        // into it as after a seek.
        m_position = qMax(m_position, framesOf(next).times.first() + step / 2);
    }
    if (!moved)
        return 0;
    const QList<qint64>& times = framesOf(m_file).times;
    m_frameDue = everyFrame
        && (m_frame + 1 < times.size() ? times.at(m_frame + 1) <= m_position
                                       : m_position >= times.last() + step);
    return show(false);
}

bool KVLocalPlayClock::frameDue() const
{
    return m_frameDue;
}

int KVLocalPlayClock::framesPerSecond() const
{
    return m_rate.load();
}

QString KVLocalPlayClock::label(qint64 /*time*/) const
{
    std::shared_ptr<KVSimSyncPlay> sync;
    int mode = KVPlayNormal;
    {
        QMutexLocker locker(&m_lock);
        sync = m_sync;
        mode = m_mode;
    }
    // In synchronous playback the shared clock's mode is the one shown.
    if (sync)
        mode = sync->mode();
    QString text = QStringLiteral("LOCAL FILE");
    const QString speed = kvPlaySpeedText(mode);
    if (!speed.isEmpty())
        text += QStringLiteral("  ") + speed;
    return text;
}

bool KVLocalPlayClock::setMode(int mode)
{
    QMutexLocker locker(&m_lock);
    return kvSetPlayMode(mode, &m_mode, &m_pendingSingleFrames);
}

int KVLocalPlayClock::mode() const
{
    QMutexLocker locker(&m_lock);
    return m_mode;
}

void KVLocalPlayClock::seek(qint64 deviceTime)
{
    QMutexLocker locker(&m_lock);
    if (m_sync) {
        // A member's seek moves the shared clock, and with it every member.
        m_ended = false;
        const std::shared_ptr<KVSimSyncPlay> sync = m_sync;
        locker.unlock();
        sync->reposition(qMax<qint64>(deviceTime, 1));
        return;
    }
    m_seekTo = qMax<qint64>(deviceTime, 1);
}

bool KVLocalPlayClock::ended() const
{
    QMutexLocker locker(&m_lock);
    return m_ended;
}

// --- The registry -------------------------------------------------------------------------------

KVLocalPlays& KVLocalPlays::instance()
{
    static KVLocalPlays plays;
    return plays;
}

KVAdapterHandle KVLocalPlays::start(const LocalPlayOpenRequest* open, QObject* receiver, void* context,
    const QList<KVLocalPlayClock::File>& files, int* port)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return nullptr;
    // A tile joins the synchronous playback its id names; an id that names none leaves the tile
    // on its own clock, as the library did before synchronous playback of local files existed.
    const bool synchronous = open && open->syncId != 0 && (open->flags & LocalPlaySynchronousFlag)
        && KVSimSyncPlays::instance().contains(int(open->syncId));
    // Only files the library can read make a play; reading the first one also gives the size
    // of its pictures. The others are read when the play reaches them.
    int firstReadable = -1;
    KVRecordFileFrames first;
    for (qsizetype i = 0; i < files.size() && firstReadable < 0; ++i) {
        first = kvReadRecordFileFrames(files.at(i).path);
        if (first.readable)
            firstReadable = int(i);
    }
    if (firstReadable < 0)
        return nullptr;
    const KVAdapterHandle handle = core.openLocalPlay(receiver, context);
    if (!handle)
        return nullptr;
    const int id = kvAdapterHandleId(handle);
    auto clock = std::make_shared<KVLocalPlayClock>(id, files);
    // Files before the first readable one were found unreadable here already.
    for (int i = 0; i < firstReadable; ++i)
        clock->preload(i, KVRecordFileFrames());
    clock->preload(firstReadable, first);
    clock->setFirstRecording(
        first.timed && !first.times.isEmpty() ? first.times.first() : files.at(firstReadable).begin);
    if (synchronous
        && !KVSimSyncPlays::instance().joinLocal(int(open->syncId), id, handle, open->tileIndex, clock)) {
        core.closePlayback(id);
        core.closeStream(handle);
        return nullptr;
    }

    KVLivePreview::Setup setup;
    setup.connection = handle;
    setup.source.handle = handle;
    setup.source.feed = std::make_shared<KVStreamFeed>();
    setup.source.feed->delivering = true;
    setup.source.recorderId = QStringLiteral("local");
    setup.source.recorderName = QFileInfo(files.at(firstReadable).path).completeBaseName();
    if (first.width > 0 && first.height > 0) {
        setup.source.format.width = first.width;
        setup.source.format.height = first.height;
    }
    if (first.framesPerSecond > 0)
        setup.source.format.framesPerSecond = first.framesPerSecond;
    setup.channel = open ? open->tileIndex : 0;
    setup.window = open ? open->surface : nullptr;
    setup.receiver = receiver;
    {
        QMutexLocker locker(&m_lock);
        Entry entry;
        entry.port = id;
        entry.clock = clock;
        if (files.size() == 1)
            entry.singleFile = files.first().path;
        m_plays.insert(handle, entry);
    }
    if (!KVLiveStreams::instance().startPlayed(setup, clock)) {
        {
            QMutexLocker locker(&m_lock);
            m_plays.remove(handle);
        }
        core.closePlayback(id);
        core.closeStream(handle);
        return nullptr;
    }
    *port = id;
    qCDebug(lcAdapter) << "local play" << id << "started with" << files.size() << "files";
    return handle;
}

KVAdapterHandle KVLocalPlays::probe(const QString& path, int* port)
{
    const KVRecordFileFrames frames = kvReadRecordFileFrames(path);
    if (!frames.readable)
        return nullptr;
    const KVAdapterHandle handle = KVAdapterCore::instance().openLocalPlay(nullptr, nullptr);
    if (!handle)
        return nullptr;
    Entry entry;
    entry.port = kvAdapterHandleId(handle);
    if (frames.timed) {
        entry.first = frames.times.first();
        entry.last = frames.times.last();
    }
    QMutexLocker locker(&m_lock);
    m_plays.insert(handle, entry);
    *port = entry.port;
    return handle;
}

bool KVLocalPlays::stop(KVAdapterHandle play)
{
    int port = 0;
    {
        QMutexLocker locker(&m_lock);
        const auto it = m_plays.constFind(play);
        if (it == m_plays.cend())
            return false;
        port = it->port;
        const bool probe = !it->clock;
        m_plays.erase(it);
        if (probe) {
            locker.unlock();
            KVAdapterCore::instance().closeStream(play); // frees the handle
            return true;
        }
    }
    // Waits for the render thread, closes a recording bound to the play and its sound and frees
    // the handle; then events still queued are dropped.
    KVLiveStreams::instance().stopPlayed(play, play);
    KVAdapterCore::instance().closePlayback(port);
    return true;
}

bool KVLocalPlays::contains(KVAdapterHandle play, int port)
{
    {
        QMutexLocker locker(&m_lock);
        const auto it = m_plays.constFind(play);
        if (it == m_plays.cend() || it->port != port || port == 0)
            return false;
        if (!it->clock)
            return true; // a probe has no stream
    }
    // A play the library ended with everything else (QKVAdapterRelease) is gone.
    if (KVLiveStreams::instance().isOpen(play, port))
        return true;
    QMutexLocker locker(&m_lock);
    const auto it = m_plays.constFind(play);
    if (it != m_plays.cend() && it->port == port)
        m_plays.erase(it);
    return false;
}

int KVLocalPlays::setMode(KVAdapterHandle play, int port, int mode)
{
    const auto clock = contains(play, port) ? clockOf(port) : nullptr;
    return clock && clock->setMode(mode) ? KVAdapterSuccess : KVAdapterFailure;
}

int KVLocalPlays::seek(KVAdapterHandle play, int port, qint64 deviceTime)
{
    const auto clock = contains(play, port) ? clockOf(port) : nullptr;
    if (!clock || deviceTime <= 0)
        return KVAdapterFailure;
    clock->seek(deviceTime);
    return KVAdapterSuccess;
}

int KVLocalPlays::setVolume(KVAdapterHandle play, int port, int volume)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_plays.find(play);
    if (it == m_plays.end() || !it->clock || it->port != port || volume < 0 || volume > 100)
        return KVAdapterFailure;
    it->volume = volume;
    return KVAdapterSuccess;
}

qint64 KVLocalPlays::playedTime(KVAdapterHandle play, int port)
{
    if (!contains(play, port))
        return 0;
    const auto stream = KVLiveStreams::instance().preview(play, port);
    return stream ? stream->playedTime() : 0;
}

bool KVLocalPlays::timeRange(KVAdapterHandle play, int port, qint64* begin, qint64* end)
{
    QString path;
    {
        QMutexLocker locker(&m_lock);
        const auto it = m_plays.constFind(play);
        if (it == m_plays.cend() || it->port != port)
            return false;
        if (!it->clock) {
            *begin = it->first;
            *end = it->last;
            return true;
        }
        path = it->singleFile;
    }
    const KVRecordFileFrames frames = kvReadRecordFileFrames(path);
    *begin = frames.times.isEmpty() ? 0 : frames.times.first();
    *end = frames.times.isEmpty() ? 0 : frames.times.last();
    return true;
}

int KVLocalPlays::count()
{
    QList<std::pair<KVAdapterHandle, int>> plays;
    {
        QMutexLocker locker(&m_lock);
        for (auto it = m_plays.cbegin(); it != m_plays.cend(); ++it) {
            if (it->clock)
                plays.append({ it.key(), it->port });
        }
    }
    int running = 0;
    for (const auto& [handle, port] : std::as_const(plays))
        running += contains(handle, port) ? 1 : 0;
    return running;
}

int KVLocalPlays::volume(int port)
{
    QMutexLocker locker(&m_lock);
    for (const Entry& entry : std::as_const(m_plays)) {
        if (entry.port == port)
            return entry.volume;
    }
    return -1;
}

std::shared_ptr<KVLocalPlayClock> KVLocalPlays::clockOf(int port)
{
    QMutexLocker locker(&m_lock);
    for (const Entry& entry : std::as_const(m_plays)) {
        if (entry.port == port)
            return entry.clock;
    }
    return nullptr;
}

KVAdapterHandle KVLocalPlays::handleOf(int port)
{
    QMutexLocker locker(&m_lock);
    for (auto it = m_plays.cbegin(); it != m_plays.cend(); ++it) {
        if (it->port == port)
            return it.key();
    }
    return nullptr;
}

// --- The library's inside -----------------------------------------------------------------------

KVAdapterHandle KVAdapterCore::openLocalPlay(QObject* receiver, void* context)
{
    QMutexLocker locker(&m_lock);
    // A probe of a file's range needs no initialised library; a play does (KVLocalPlays::start).
    if (!m_ready && receiver)
        return nullptr;
    Target target;
    if (receiver && !makeTarget(receiver, context, &target))
        return nullptr;
    const KVAdapterHandle handle = newHandle(TagLocalPlay);
    if (receiver)
        m_playTargets.insert(kvAdapterHandleId(handle), target);
    return handle;
}

bool KVAdapterCore::postPictureToPlayback(int playId, const QImage& picture, quint32 flags)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_playTargets.constFind(playId);
    if (it == m_playTargets.cend() || !it->receiver)
        return false;
    post(*it, new QRGBImageEvent(it->context, picture, flags));
    return true;
}

// --- Library surface ------------------------------------------------------------------------------

KVAdapterHandle kvStartLocalFilePlay(const LocalPlayOpenRequest* open, LocalPlayFileRequest* file)
{
    const QString path = fieldText(file->path);
    int port = 0;
    const KVAdapterHandle handle
        = KVLocalPlays::instance().start(open, file->receiver, file->context, { { path, 0, 0 } }, &port);
    if (handle)
        file->port = port;
    return handle;
}

KVAdapterHandle kvStartLocalFileProbe(LocalPlayFileRequest* file)
{
    int port = 0;
    const KVAdapterHandle handle = KVLocalPlays::instance().probe(fieldText(file->path), &port);
    if (handle)
        file->port = port;
    return handle;
}

bool kvStopLocalPlay(KVAdapterHandle play)
{
    return KVLocalPlays::instance().stop(play);
}

bool kvLocalPlayTimeRange(KVAdapterHandle play, int port, qint64* begin, qint64* end)
{
    return KVLocalPlays::instance().timeRange(play, port, begin, end);
}

qint64 kvLocalPlayedTime(KVAdapterHandle play, int port)
{
    return KVLocalPlays::instance().playedTime(play, port);
}

KVAdapterHandle QKVAdapterStartLocalFileListPlay(
    const LocalPlayOpenRequest* open, LocalFileListPlayRequest* list)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !open || !list)
        return nullptr;
    if (core.enterCall("QKVAdapterStartLocalFileListPlay", nullptr,
            { open->syncId, open->flags, open->tileIndex, list->count }))
        return nullptr;
    if (!list->entries || list->count < 1)
        return nullptr;
    // The caller frees the entries as soon as the call returns.
    QList<KVLocalPlayClock::File> files;
    files.reserve(list->count);
    for (int i = 0; i < list->count; ++i) {
        const LocalPlayFileEntry& entry = list->entries[i];
        files.append({ fieldText(entry.path), entry.begin, entry.end });
    }
    int port = 0;
    const KVAdapterHandle handle
        = KVLocalPlays::instance().start(open, list->receiver, list->context, files, &port);
    if (handle)
        list->port = port;
    return handle;
}

int QKVAdapterSetPlayTimePos(KVAdapterHandle play, int port, qint64 deviceTime)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterSetPlayTimePos", play, { port, deviceTime }, &forced))
        return forced;
    return KVLocalPlays::instance().seek(play, port, deviceTime);
}

int QKVAdapterSetPlayTimePosEx(KVAdapterHandle play, int port, qint64 deviceTime)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterSetPlayTimePosEx", play, { port, deviceTime }, &forced))
        return forced;
    return KVLocalPlays::instance().seek(play, port, deviceTime);
}

int QKVAdapterSetPlayVolume(KVAdapterHandle play, int port, int volume, int arg4, int arg5)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterSetPlayVolume", play, { port, volume, arg4, arg5 }, &forced))
        return forced;
    // The simulated play has no audio to turn up: the volume is kept for inspection.
    return KVLocalPlays::instance().setVolume(play, port, volume);
}

namespace KVAdapterControl {

int localPlayCount()
{
    return KVLocalPlays::instance().count();
}

int localPlayMode(int port)
{
    const auto clock = KVLocalPlays::instance().clockOf(port);
    return clock ? clock->mode() : 0;
}

int localPlayVolume(int port)
{
    return KVLocalPlays::instance().volume(port);
}

bool localPlayEnded(int port)
{
    const auto clock = KVLocalPlays::instance().clockOf(port);
    return clock && clock->ended();
}

void holdFirstLocalPlayPictures(bool hold)
{
    g_firstPictureHeld = hold;
}

void driveLocalPlayClock(bool driven)
{
    g_drivenClockUs = 0;
    g_clockDriven = driven;
}

void advanceLocalPlayClock(qint64 microseconds)
{
    g_drivenClockUs += qMax<qint64>(0, microseconds);
}

bool postLocalPlayPicture(int port, bool flagged)
{
    const KVAdapterHandle handle = KVLocalPlays::instance().handleOf(port);
    const auto stream = handle ? KVLiveStreams::instance().preview(handle, port) : nullptr;
    if (!stream)
        return false;
    const QImage picture = stream->streamPicture();
    if (picture.isNull())
        return false;
    return KVAdapterCore::instance().postPictureToPlayback(port, picture, flagged ? KVImageFlagSave : 0);
}

} // namespace KVAdapterControl
