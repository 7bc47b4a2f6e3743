#include "kvlivepreview.h"

#include "kvadapterlogging.h"
#include "kvsimipcameras.h" // IP cameras on the channels
#include "kvsimlivedisplay.h" // older recorders' live display names

#include "kvsimmotion.h" // motion detection sees the moving content
#include "kvsimoldstreams.h" // older stream encodings
#include "kvsimmasks.h" // privacy masks
#include "kvsimptz.h" // PTZ control

#include "kvdeviceevent.h"
#include "kvframenotifier.h"
#include "kvvideofilewriter.h"
#include "kvwritelimit.h"
#include "qkvrecordnotice.h"

#include <QCoreApplication>
#include <QFile>

#include <QDateTime>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr qint64 NanosecondsPerSecond = 1'000'000'000;
// Smallest zoom region, in picture pixels per side.
constexpr double SmallestView = 8.0;

// Frame n of every stream of a rate falls at n / rate seconds of the steady clock, so streams of
// one rate tick together and their windows are repainted in one pass.
Clock::time_point nextTick(Clock::time_point now, int framesPerSecond)
{
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    const qint64 n = ns / NanosecondsPerSecond * framesPerSecond
        + (ns % NanosecondsPerSecond) * framesPerSecond / NanosecondsPerSecond + 1;
    const qint64 tick = n / framesPerSecond * NanosecondsPerSecond
        + ((n % framesPerSecond) * NanosecondsPerSecond + framesPerSecond - 1) / framesPerSecond;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(tick)));
}

void drawShadowedText(QPainter& painter, const QPointF& baseline, const QString& text)
{
    painter.setPen(QColor(0, 0, 0, 200));
    painter.drawText(baseline + QPointF(1, 1), text);
    painter.setPen(Qt::white);
    painter.drawText(baseline, text);
}

} // namespace

KVLivePreview::KVLivePreview(const Setup& setup)
    : m_connection(setup.connection)
    , m_source(setup.source)
    , m_port(kvAdapterHandleId(setup.source.handle))
    , m_channel(setup.channel)
    , m_window(setup.window)
    , m_windowThread(setup.window ? setup.window->thread() : nullptr)
    , m_notifier(setup.notifier)
    , m_receiver(setup.receiver)
{
    initCanvas(m_windowCanvas);
}

KVLivePreview::~KVLivePreview()
{
    stop();
    qint64 first = 0;
    qint64 last = 0;
    stopRecording(&first, &last);
}

void KVLivePreview::initCanvas(Canvas& canvas) const
{
    canvas.font.setFamily(QStringLiteral("DejaVu Sans"));
    canvas.font.setStyleHint(QFont::SansSerif);
    canvas.font.setBold(true);
}

void KVLivePreview::start()
{
    if (m_windowThread && QThread::currentThread() == m_windowThread && m_window) {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_surfaceSize = m_window->size();
    }
    // A recorder that delivers has a picture at once, so a preview started a moment ago can
    // already be captured and recorded.
    if (!m_frameClock && m_source.feed->channelDelivers(m_channel))
        takeFrame();
    // The thread holds the preview: a preview released from inside its own callback still
    // outlives the thread's last access.
    m_thread = std::thread([self = shared_from_this()]() { self->run(); });
}

void KVLivePreview::stop()
{
    {
        std::lock_guard<std::mutex> locker(m_wakeLock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void KVLivePreview::setDrawCallback(KVDrawCallback callback, void* user)
{
    std::lock_guard<std::recursive_mutex> locker(m_callbackLock);
    m_callback = callback;
    m_callbackUser = callback ? user : nullptr;
    m_hasCallback = callback != nullptr;
}

bool KVLivePreview::drawsFor(const void* user)
{
    std::lock_guard<std::recursive_mutex> locker(m_callbackLock);
    return m_callback && m_callbackUser == user;
}

int KVLivePreview::repaint()
{
    if (!m_windowThread)
        return 0;
    if (QThread::currentThread() == m_windowThread) {
        QWidget* window = m_window.data();
        if (!window)
            return 0;
        if (window->testAttribute(Qt::WA_WState_InPaintEvent)) {
            bool stale = !m_windowShown.exchange(true);
            {
                std::lock_guard<std::mutex> locker(m_stateLock);
                if (!m_hasPicture)
                    return 0;
                const QSize size = window->size();
                if (size != m_surfaceSize) {
                    m_surfaceSize = size;
                    ++m_settingsGeneration;
                }
                stale = stale || m_frontGeneration != m_settingsGeneration;
                QPainter painter(window);
                if (m_front.size() == size) {
                    painter.drawImage(0, 0, m_front);
                } else {
                    // Composed for the window's former size: stretched until the next picture.
                    painter.drawImage(window->rect(), m_front);
                }
            }
            if (stale)
                requestCompose();
            return 1;
        }
    }
    bool hasPicture = false;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        hasPicture = m_hasPicture;
    }
    if (!hasPicture)
        return 0;
    requestCompose();
    return 1;
}

void KVLivePreview::setViewArea(const ViewAreaRect* rect, int surfaceWidth, int surfaceHeight)
{
    KVSimStreamFormat format;
    int displayScale = 0;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        format = m_source.format;
        displayScale = m_displayScale;
    }
    const QSizeF picture(format.width, format.height);
    QRectF view;
    if (rect && surfaceWidth > 0 && surfaceHeight > 0) {
        const int x1 = qBound(0, qMin(rect->left, rect->right), surfaceWidth - 1);
        const int x2 = qBound(0, qMax(rect->left, rect->right), surfaceWidth - 1);
        const int y1 = qBound(0, qMin(rect->top, rect->bottom), surfaceHeight - 1);
        const int y2 = qBound(0, qMax(rect->top, rect->bottom), surfaceHeight - 1);
        // The rectangle is in pixels of the whole picture as such a window shows it.
        const Geometry whole
            = geometryFor(QSize(surfaceWidth, surfaceHeight), displayScale, QRectF(), format);
        const QTransform toPicture = whole.transform.inverted();
        view = toPicture.mapRect(QRectF(QPointF(x1, y1), QPointF(x2 + 1, y2 + 1)))
                   .intersected(QRectF(QPointF(0, 0), picture));
        // A degenerate rectangle (a plain click) still shows a sensible region around its centre.
        const QPointF centre = view.isNull() ? toPicture.map(QPointF(x1, y1)) : view.center();
        const double width = qMin(picture.width(), qMax(view.width(), SmallestView));
        const double height = qMin(picture.height(), qMax(view.height(), SmallestView));
        view = QRectF(qBound(0.0, centre.x() - width / 2, picture.width() - width),
            qBound(0.0, centre.y() - height / 2, picture.height() - height), width, height);
        if (view == QRectF(QPointF(0, 0), picture))
            view = QRectF();
    }
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        // A picture of another size came meanwhile: the area was measured in the former one.
        const bool sameFormat
            = m_source.format.width == format.width && m_source.format.height == format.height;
        m_view = sameFormat ? view : QRectF();
        ++m_settingsGeneration;
    }
    requestCompose();
}

void KVLivePreview::setDisplayScale(int mode)
{
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_displayScale = mode;
        ++m_settingsGeneration;
    }
    requestCompose();
}

KVSimStreamFormat KVLivePreview::pictureFormat() const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_source.format;
}

KVLivePreview::Geometry KVLivePreview::geometryFor(
    QSize surface, int displayScale, const QRectF& view, const KVSimStreamFormat& format) const
{
    const double pictureWidth = format.width;
    const double pictureHeight = format.height;
    Geometry g;
    g.format = format;
    g.surface = surface.isEmpty() ? QSize(format.width, format.height) : surface;
    g.displayScale = displayScale;
    g.target = QRect(QPoint(0, 0), g.surface);
    if (displayScale == 1) {
        const double scale = qMin(g.surface.width() / pictureWidth, g.surface.height() / pictureHeight);
        const int width = qMax(1, int(std::lround(pictureWidth * scale)));
        const int height = qMax(1, int(std::lround(pictureHeight * scale)));
        g.target = QRect((g.surface.width() - width) / 2, (g.surface.height() - height) / 2, width, height);
    }
    g.view = view.isEmpty() ? QRectF(0, 0, pictureWidth, pictureHeight) : view;
    const double sx = g.target.width() / g.view.width();
    const double sy = g.target.height() / g.view.height();
    g.transform = QTransform(sx, 0, 0, sy, g.target.x() - g.view.x() * sx, g.target.y() - g.view.y() * sy);
    g.camera = kvSimPtzSceneTransform(m_source.recorderId, m_channel, QSizeF(pictureWidth, pictureHeight));
    return g;
}

void KVLivePreview::requestCompose()
{
    {
        std::lock_guard<std::mutex> locker(m_wakeLock);
        m_composeRequested = true;
    }
    m_wake.notify_all();
}

void KVLivePreview::run()
{
    int rate = frameRate();
    std::unique_lock<std::mutex> locker(m_wakeLock);
    Clock::time_point tick = nextTick(Clock::now(), rate);
    while (!m_stopping) {
        m_wake.wait_until(locker, tick, [this]() { return m_stopping || m_composeRequested; });
        if (m_stopping)
            break;
        const Clock::time_point now = Clock::now();
        const bool ticked = now >= tick;
        bool composeAgain = m_composeRequested;
        m_composeRequested = false;
        if (ticked)
            tick = nextTick(now, rate = frameRate()); // a late thread skips the frames it missed
        locker.unlock();

        bool fresh = false;
        if (ticked)
            followStoredFormat(); // older stream encodings
        if (ticked && takeNextFrame()) {
            recordFrame();
            fresh = true;
        }
        // Without a window, pictures are only made for a callback; nor for a hidden window.
        const bool wanted = hasWindow() ? m_windowShown.load() : m_hasCallback.load();
        if (wanted && (fresh || (composeAgain && m_frameCount.load() > 0)))
            compose();
        // A played stream held up shows the frames it missed at once, one a tick.
        if (fresh && m_frameClock && m_frameClock->frameDue())
            tick = Clock::now();
        locker.lock();
    }
}

void KVLivePreview::takeFrame()
{
    const qint64 time = kvLocalWallClockUs() + m_source.feed->clockOffsetUs.load();
    // 0 means "no picture yet" to the client, whatever the recorder's clock says.
    m_playedTime = qMax<qint64>(time, 1);
    ++m_frameCount;
}

void KVLivePreview::compose()
{
    Geometry g;
    quint64 generation = 0;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        g = geometryFor(m_surfaceSize, m_displayScale, m_view, m_source.format);
        generation = m_settingsGeneration;
    }
    Canvas& canvas = m_windowCanvas;
    QPainter painter;
    paintScene(canvas, painter, g, m_playedTime.load());
    drawOsd(painter);
    runCallback(painter, g);
    painter.end();

    if (!hasWindow())
        return;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_front.swap(canvas.back);
        m_frontGeneration = generation;
        m_hasPicture = true;
    }
    m_dirty = true;
    if (m_notifier)
        m_notifier->frameReady();
}

void KVLivePreview::paintScene(Canvas& canvas, QPainter& painter, const Geometry& g, qint64 playedTime) const
{
    // Local file plays: the picture decoded from the file (kvsimlocalplay.cpp).
    if (const QImage decoded = m_frameClock ? m_frameClock->framePicture(playedTime) : QImage(); !decoded.isNull()) {
        if (canvas.back.size() != g.surface)
            canvas.back = QImage(g.surface, QImage::Format_RGB32);
        canvas.back.fill(Qt::black);
        painter.begin(&canvas.back);
        painter.setClipRect(g.target);
        painter.setTransform(g.transform);
        painter.drawImage(QRectF(0, 0, g.format.width, g.format.height), decoded);
        painter.resetTransform();
        painter.setClipping(false);
        if (&canvas == &m_windowCanvas) // speed shown on the tile, not put into captures
            drawFrameLabel(painter, g, playedTime);
        return;
    }
    // The recorder's on-screen text and camera image settings; a set draws the scene anew.
    if (const quint64 generation = KVSimImage::generation(); generation != canvas.lookGeneration) {
        canvas.look = KVSimImage::lookOf(m_source.recorderId, m_channel);
        canvas.lookGeneration = generation;
        canvas.sceneValid = false;
    }
    const quint64 names = KVSimLiveDisplay::namesGeneration(); // a renamed channel is drawn anew
    if (!canvas.sceneValid || !canvas.sceneGeometry.sameAs(g) || canvas.namesGeneration != names) {
        canvas.namesGeneration = names;
        rebuildScene(canvas, g);
        canvas.sceneGeometry = g;
        canvas.sceneValid = true;
    }
    if (canvas.back.size() != g.surface)
        canvas.back = QImage(g.surface, QImage::Format_RGB32);

    painter.begin(&canvas.back);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, canvas.scene);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Moving content, driven by the recorder's clock: a bar sweeping across and a bouncing block,
    // each channel at its own phase.
    // The recorder's motion detection sees the same content (kvsimmotion.cpp).
    const double width = g.format.width;
    const double height = g.format.height;
    const QList<QRectF> content
        = KVSimMotion::movingContent(m_source.recorderId, m_channel, playedTime, height > 0 ? width / height : 1);
    const QTransform toPicture = QTransform::fromScale(width, height);
    const QRectF bar = toPicture.mapRect(content.at(0));
    const QRectF square = toPicture.mapRect(content.at(1));
    const QTransform scene = g.camera * g.transform;
    painter.fillRect(scene.mapRect(bar).toAlignedRect() & g.target, QColor(255, 255, 255, 70));
    painter.fillRect(scene.mapRect(square).toAlignedRect() & g.target, QColor(255, 190, 40));
    applyImageLook(canvas, painter, g);

    drawClock(canvas, painter, g, playedTime);
    drawFrameLabel(painter, g, playedTime);
    const bool namesInside = g.target.contains(QRect(canvas.namesAt, canvas.names.size()));
    if (!namesInside)
        painter.setClipRect(g.target);
    painter.drawImage(canvas.namesAt, canvas.names);
    if (!namesInside)
        painter.setClipping(false);
    if (canvas.look.osdSet && canvas.look.showName && !canvas.osdName.isNull()) {
        painter.setClipRect(g.target);
        painter.drawImage(osdPoint(g, canvas.look.nameAt), canvas.osdName);
        painter.setClipping(false);
    }
    // Privacy masks: blanked out of every picture of the channel, served or recorded.
    KVSimMasks::paintMasks(painter, m_source.recorderId, m_channel, QSizeF(g.format.width, g.format.height),
        g.transform, g.target);
}

void KVLivePreview::drawOsd(QPainter& painter)
{
    QMap<int, OsdText> texts;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        if (m_osd.isEmpty())
            return;
        texts = m_osd;
    }
    painter.save();
    for (const OsdText& osd : std::as_const(texts)) {
        QFont font(osd.fontFace.isEmpty() ? QStringLiteral("DejaVu Sans") : osd.fontFace);
        font.setPixelSize(qBound(6, osd.fontSize, 200));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(osd.colour);
        const QRect rect = osd.rect.isValid() ? osd.rect : QRect(osd.rect.topLeft(), QSize(1, 1));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextDontClip, osd.text);
    }
    painter.restore();
}

QImage KVLivePreview::stillPicture()
{
    if (!m_frameClock && m_source.feed->channelDelivers(m_channel))
        takeFrame();
    return streamPicture();
}

QImage KVLivePreview::streamPicture() const
{
    const qint64 time = m_playedTime.load();
    if (time == 0)
        return QImage();
    // Drawn on the caller's thread with buffers of its own: the render thread is not disturbed.
    Canvas canvas;
    initCanvas(canvas);
    QPainter painter;
    paintScene(canvas, painter, geometryFor(QSize(), 0, QRectF(), pictureFormat()), time);
    painter.end();
    return canvas.back;
}

namespace {

// Makes the record file the way the encoder will (the user's alone), so a path that cannot be
// written fails the call that names it, not the recording's thread later.
bool makeRecordFile(const QString& path)
{
    if (path.isEmpty() || !kvHasWriteRoom(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

std::atomic<bool> g_recordOpensHeld { false };

} // namespace

void KVLivePreview::holdRecordOpens(bool held)
{
    g_recordOpensHeld = held;
}

void KVLivePreview::queueRecordFile(const QString& recordPath)
{
    RecordJob job;
    job.openPath = recordPath;
    m_recordJobs.push_back(job);
    ++m_filesQueued;
    m_recordWake.notify_all();
}

int KVLivePreview::startRecording(const QString& recordPath, const QString& picturePath)
{
    std::lock_guard<std::mutex> life(m_recordLife);
    std::lock_guard<std::mutex> locker(m_recordLock);
    if (m_recording || !makeRecordFile(recordPath))
        return KVAdapterFailure;
    if (!picturePath.isEmpty()) {
        const QImage picture = streamPicture();
        if (picture.isNull() || !kvWritePicture(picture, picturePath)) {
            QFile::remove(recordPath);
            return KVAdapterFailure;
        }
    }
    m_queuedFrames = 0;
    m_filesQueued = 0;
    m_filesClosed = 0;
    m_lastClosed = ClosedFile();
    m_recordJobs.clear();
    queueRecordFile(recordPath);
    m_recording = true;
    m_recordThread = std::thread([this]() { recordLoop(); });
    return KVAdapterSuccess;
}

int KVLivePreview::switchRecording(const QString& recordPath)
{
    std::lock_guard<std::mutex> life(m_recordLife);
    std::unique_lock<std::mutex> locker(m_recordLock);
    if (!m_recording || !makeRecordFile(recordPath))
        return KVAdapterFailure;
    const quint64 ending = m_filesQueued;
    queueRecordFile(recordPath);
    m_recordClosed.wait(locker, [&]() { return m_filesClosed >= ending; });
    return KVAdapterSuccess;
}

int KVLivePreview::stopRecording(qint64* firstFrameTime, qint64* lastFrameTime)
{
    std::lock_guard<std::mutex> life(m_recordLife);
    std::thread recorder;
    {
        std::lock_guard<std::mutex> locker(m_recordLock);
        if (!m_recording)
            return KVAdapterFailure;
        m_recording = false;
        RecordJob job;
        job.finish = true;
        m_recordJobs.push_back(job);
        m_recordWake.notify_all();
        recorder = std::move(m_recordThread);
    }
    // Every frame queued so far is written and the file closed before this returns.
    recorder.join();
    std::lock_guard<std::mutex> locker(m_recordLock);
    const ClosedFile closed = m_lastClosed;
    // A file whose encoder could not start is gone.
    if (!closed.opened)
        return KVAdapterFailure;
    // Times of the file just closed: a file without frames gets the time of this moment.
    const qint64 now = qMax<qint64>(m_playedTime.load(), 1);
    if (firstFrameTime)
        *firstFrameTime = closed.frames > 0 ? closed.firstTime : now;
    if (lastFrameTime)
        *lastFrameTime = closed.frames > 0 ? closed.lastTime : now;
    return KVAdapterSuccess;
}

bool KVLivePreview::isRecording() const
{
    std::lock_guard<std::mutex> locker(m_recordLock);
    return m_recording;
}

void KVLivePreview::recordFrame()
{
    std::lock_guard<std::mutex> locker(m_recordLock);
    if (!m_recording)
        return;
    // A recording's thread a second behind skips frames, as a late render thread does; so a stop
    // never has more than a second of frames left to write.
    if (m_queuedFrames >= qMax(1, m_source.format.framesPerSecond))
        return;
    RecordJob job;
    job.frameTime = m_playedTime.load();
    m_recordJobs.push_back(job);
    ++m_queuedFrames;
    m_recordWake.notify_all();
}

void KVLivePreview::recordLoop()
{
#ifdef Q_OS_LINUX
    // Encoding is background work: under load the client's own threads come first, and the
    // encoder's threads, started from this one, inherit its priority.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
#endif
    Canvas canvas; // the stream's own picture, this thread's alone
    initCanvas(canvas);
    std::unique_ptr<KVVideoFileWriter> writer;
    bool haveFile = false;
    const auto closeFile = [&]() {
        ClosedFile closed;
        if (writer) {
            // A recording stopped before its first frame came still holds the picture shown
            // when it ends, as one opened at once would have.
            const qint64 shown = m_playedTime.load();
            if (writer->framesWritten() == 0 && shown > 0) {
                QPainter painter;
                paintScene(canvas, painter, geometryFor(QSize(), 0, QRectF(), pictureFormat()), shown);
                painter.end();
                writer->writeFrame(canvas.back, shown);
            }
            writer->close();
            m_recordedFrames = 0;
            closed.opened = true;
            closed.frames = writer->framesWritten();
            closed.firstTime = writer->firstFrameTime();
            closed.lastTime = writer->lastFrameTime();
            writer.reset();
        }
        return closed;
    };

    std::unique_lock<std::mutex> locker(m_recordLock);
    for (;;) {
        m_recordWake.wait(locker, [this]() { return !m_recordJobs.empty(); });
        const RecordJob job = m_recordJobs.front();
        m_recordJobs.pop_front();
        if (job.finish || !job.openPath.isEmpty()) {
            locker.unlock();
            const ClosedFile closed = closeFile();
            locker.lock();
            if (haveFile) {
                m_lastClosed = closed;
                ++m_filesClosed;
                m_recordClosed.notify_all();
            }
            if (job.finish)
                return;
            // Held by a test: the frames that come meanwhile queue, a stop or switch goes on.
            while (g_recordOpensHeld.load()
                && std::none_of(m_recordJobs.cbegin(), m_recordJobs.cend(),
                    [](const RecordJob& queued) { return queued.finish || !queued.openPath.isEmpty(); }))
                m_recordWake.wait_for(locker, std::chrono::milliseconds(20));
            locker.unlock();
            auto next = std::make_unique<KVVideoFileWriter>();
            const KVSimStreamFormat format = pictureFormat();
            if (next->open(job.openPath, format.width, format.height, format.framesPerSecond))
                writer = std::move(next);
            else
                QFile::remove(job.openPath); // made by the call that asked for it
            locker.lock();
            haveFile = true;
            continue;
        }
        --m_queuedFrames;
        if (!writer || !writer->isOpen())
            continue;
        locker.unlock();
        QPainter painter;
        paintScene(canvas, painter, geometryFor(QSize(), 0, QRectF(), pictureFormat()), job.frameTime);
        painter.end();
        if (!writer->writeFrame(canvas.back, job.frameTime)) {
            // Disk full, folder gone: the file ends here, told once, instead of failing again
            // with every frame still to come; the receiver hears of it and ends the recording.
            qCWarning(lcAdapter) << "the record file" << writer->path() << "is closed: it cannot be written";
            writer->close();
            if (QObject* receiver = m_receiver.data())
                QCoreApplication::postEvent(receiver,
                    new KVDeviceEvent(
                        KVEventRecordNotice, KVRecordNoticeWriteFailed, handle(), writer->path().toUtf8()));
        }
        m_recordedFrames = writer->framesWritten();
        locker.lock();
    }
}

void KVLivePreview::setOsdText(int slot, const OsdText* text)
{
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        if (text)
            m_osd.insert(slot, *text);
        else
            m_osd.remove(slot);
        ++m_settingsGeneration;
    }
    requestCompose();
}

QMap<int, KVLivePreview::OsdText> KVLivePreview::osdTexts() const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_osd;
}

void KVLivePreview::rebuildScene(Canvas& canvas, const Geometry& g) const
{
    if (canvas.scene.size() != g.surface)
        canvas.scene = QImage(g.surface, QImage::Format_RGB32);
    canvas.scene.fill(Qt::black);

    const double width = g.format.width;
    const double height = g.format.height;
    // Each channel has its own colours.
    const int hue = int((qHash(m_source.recorderId) + uint(m_channel) * 47u) % 360u);

    QPainter painter(&canvas.scene);
    painter.setClipRect(g.target);
    painter.setTransform(g.camera * g.transform);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv(hue, 170, 150));
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 60));
    // PTZ: the scene reaches a picture beyond each edge, where a turned camera looks.
    gradient.setSpread(QGradient::ReflectSpread);
    painter.fillRect(QRectF(-width, -height, 3 * width, 3 * height), gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 45), 0));
    for (int i = -7; i < 16; ++i) {
        const QColor line = i % 8 == 0 ? QColor(255, 255, 255, 110) : QColor(255, 255, 255, 45);
        painter.setPen(QPen(line, 0));
        painter.drawLine(QPointF(width * i / 8, -height), QPointF(width * i / 8, 2 * height));
        painter.drawLine(QPointF(-width, height * i / 8), QPointF(2 * width, height * i / 8));
    }
    painter.resetTransform();

    // Names in the picture's top-left corner, at a size a small tile can still read, kept apart
    // so that they stay above the moving content.
    canvas.font.setPixelSize(qBound(9, int(std::lround(22 * g.transform.m22())), 160));
    const QFontMetrics metrics(canvas.font);
    // IP cameras on the channels: a camera a client put on the channel is named after it.
    const QString camera = KVSimLiveDisplay::nameOr(
        m_source.recorderId, m_channel, KVSimIpCameras::nameOf(m_source.recorderId, m_channel));
    const QString channelLine = QStringLiteral("CH%1").arg(m_channel + 1, 2, 10, QLatin1Char('0'))
        + (camera.isEmpty() ? QString() : QStringLiteral(" ") + camera);
    QStringList lines = { m_source.recorderName, channelLine,
        QStringLiteral("%1x%2 %3fps %4")
            .arg(g.format.width)
            .arg(g.format.height)
            .arg(g.format.framesPerSecond)
            .arg(m_source.subStream ? QStringLiteral("sub") : QStringLiteral("main")) };
    // On-screen text set on the recorder: the channel name stands on its own where it is placed.
    canvas.osdName = QImage();
    if (canvas.look.osdSet) {
        lines.removeAt(1);
        if (canvas.look.showName && !canvas.look.name.isEmpty()) {
            canvas.osdName = QImage(QSize(metrics.horizontalAdvance(canvas.look.name) + 4, metrics.height() + 2),
                QImage::Format_ARGB32_Premultiplied);
            canvas.osdName.fill(Qt::transparent);
            QPainter osd(&canvas.osdName);
            osd.setFont(canvas.font);
            drawShadowedText(osd, QPointF(1, metrics.ascent() + 1), canvas.look.name);
        }
    }
    int namesWidth = 0;
    for (const QString& text : lines)
        namesWidth = qMax(namesWidth, metrics.horizontalAdvance(text));
    const QSize namesSize(namesWidth + 4, metrics.lineSpacing() * int(lines.size()) + 2);
    if (canvas.names.size() != namesSize)
        canvas.names = QImage(namesSize, QImage::Format_ARGB32_Premultiplied);
    canvas.names.fill(Qt::transparent);
    QPainter names(&canvas.names);
    names.setFont(canvas.font);
    QPointF line(1, metrics.ascent() + 1);
    for (const QString& text : lines) {
        drawShadowedText(names, line, text);
        line.ry() += metrics.lineSpacing();
    }
    canvas.namesAt = g.transform.map(QPointF(16, 16)).toPoint();

    // The clock line is drawn anew at this size.
    const QSize clockSize(metrics.horizontalAdvance(canvas.look.osdSet ? QStringLiteral("0000-00-00 00:00:00 PM")
                                                                       : QStringLiteral("0000-00-00 00:00:00"))
            + 4,
        metrics.height() + 2);
    if (canvas.clock.size() != clockSize)
        canvas.clock = QImage(clockSize, QImage::Format_ARGB32_Premultiplied);
    canvas.clockSecond = -1;
}

void KVLivePreview::drawClock(Canvas& canvas, QPainter& painter, const Geometry& g, qint64 time) const
{
    if (canvas.look.osdSet && !canvas.look.showTime)
        return;
    const qint64 second = time / 1'000'000;
    if (second != canvas.clockSecond) {
        canvas.clockSecond = second;
        canvas.clock.fill(Qt::transparent);
        QPainter clock(&canvas.clock);
        clock.setFont(canvas.font);
        const QString text = QDateTime::fromMSecsSinceEpoch(time / 1000, Qt::UTC)
                                 .toString(canvas.look.osdSet ? canvas.look.timeFormat
                                                              : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        drawShadowedText(clock, QPointF(1, QFontMetrics(canvas.font).ascent() + 1), text);
    }
    const QPointF bottomLeft = g.transform.map(QPointF(16, g.format.height - 16));
    const QPoint topLeft = canvas.look.osdSet
        ? osdPoint(g, canvas.look.timeAt).toPoint()
        : QPointF(bottomLeft.x(), bottomLeft.y() - canvas.clock.height()).toPoint();
    const bool inside = g.target.contains(QRect(topLeft, canvas.clock.size()));
    if (!inside)
        painter.setClipRect(g.target);
    painter.drawImage(topLeft, canvas.clock);
    if (!inside)
        painter.setClipping(false);
}

QPointF KVLivePreview::osdPoint(const Geometry& g, const QPointF& framePoint) const
{
    return g.transform.map(QPointF(framePoint.x() * g.format.width / KVSimImage::FrameWidth,
        framePoint.y() * g.format.height / KVSimImage::FrameHeight));
}

void KVLivePreview::applyImageLook(Canvas& canvas, QPainter& painter, const Geometry& g) const
{
    const KVSimImage::Look& look = canvas.look;
    if (look.colourAdjusted() && !g.target.isEmpty())
        applyColour(canvas, painter, g);
    if (look.tint.isValid())
        painter.fillRect(g.target, look.tint);
    if (!look.mirror && !look.turn)
        return;
    // The camera itself is turned: its picture flips, the recorder's texts drawn later do not.
    if (g.target.isEmpty())
        return;
    painter.end();
    const QImage flipped = canvas.back.copy(g.target).mirrored(look.mirror, look.turn);
    painter.begin(&canvas.back);
    painter.drawImage(g.target.topLeft(), flipped);
}

void KVLivePreview::applyColour(Canvas& canvas, QPainter& painter, const Geometry& g) const
{
    // The camera's colour settings, each the stronger the further from its middle: saturation
    // fades to grey, contrast fades to the middle grey or sharpens, brightness fades to black
    // or white, and the hue setting tints the picture with its colour.
    const KVSimImage::Look& look = canvas.look;
    const int middle = look.colourMiddle();
    const int top = look.colourMaximum;
    const QRect target = g.target;
    if (look.saturation < middle) {
        painter.end();
        const QImage grey = canvas.back.copy(target).convertToFormat(QImage::Format_Grayscale8);
        painter.begin(&canvas.back);
        painter.setOpacity(double(middle - look.saturation) / middle);
        painter.drawImage(target.topLeft(), grey);
        painter.setOpacity(1);
    }
    if (look.contrast < middle) {
        painter.fillRect(target, QColor(128, 128, 128, (middle - look.contrast) * 230 / middle));
    } else if (look.contrast > middle) {
        painter.end();
        const QImage picture = canvas.back.copy(target);
        painter.begin(&canvas.back);
        painter.setCompositionMode(QPainter::CompositionMode_Overlay);
        painter.setOpacity(double(look.contrast - middle) / (top - middle));
        painter.drawImage(target.topLeft(), picture);
        painter.setOpacity(1);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (look.brightness < middle)
        painter.fillRect(target, QColor(0, 0, 0, (middle - look.brightness) * 230 / middle));
    else if (look.brightness > middle)
        painter.fillRect(target, QColor(255, 255, 255, (look.brightness - middle) * 200 / (top - middle)));
    if (look.hue != middle) {
        const int hue = look.hue * 359 / top;
        painter.fillRect(target, QColor::fromHsv(hue, 255, 255, qAbs(look.hue - middle) * 100 / middle));
    }
}

void KVLivePreview::runCallback(QPainter& painter, const Geometry& g)
{
    std::lock_guard<std::recursive_mutex> locker(m_callbackLock);
    if (!m_callback)
        return;
    {
        std::lock_guard<std::mutex> wake(m_wakeLock);
        if (m_stopping)
            return;
    }
    painter.save();
    m_callback(&painter, g.surface.width(), g.surface.height(), m_callbackUser, g.target.x(), g.target.y());
    painter.restore();
}

// --- Played streams -------------------------------------------------------------------------------

bool KVLivePreview::takeNextFrame()
{
    if (!m_frameClock) {
        if (!m_source.feed->channelDelivers(m_channel))
            return false;
        takeFrame();
        return true;
    }
    const qint64 time = m_frameClock->takeFrameTime();
    if (time == 0)
        return false;
    m_playedTime = time;
    ++m_frameCount;
    m_frameClock->frameTaken();
    return true;
}

int KVLivePreview::frameRate() const
{
    return m_frameClock ? qMax(1, m_frameClock->framesPerSecond()) : m_source.format.framesPerSecond;
}

void KVLivePreview::drawFrameLabel(QPainter& painter, const Geometry& g, qint64 time) const
{
    if (!m_frameClock || time == 0)
        return;
    const QString text = m_frameClock->label(time);
    if (text.isEmpty())
        return;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(qBound(9, int(std::lround(22 * g.transform.m22())), 160));
    painter.save();
    painter.setFont(font);
    painter.setClipRect(g.target);
    const QPointF bottomLeft = g.transform.map(QPointF(16, g.format.height - 16));
    const QFontMetrics metrics(font);
    drawShadowedText(
        painter, QPointF(bottomLeft.x(), bottomLeft.y() - metrics.height() - metrics.descent() - 2), text);
    painter.restore();
}

// Older stream encodings: the picture takes the stored size and rate; a view area set in the
// former picture's pixels no longer fits and goes back to the whole picture. A local recording
// keeps the size its encoder was opened with: the stream follows once it has stopped.
void KVLivePreview::followStoredFormat()
{
    const quint64 generation = KVSimOldStreams::formatGeneration();
    if (generation == m_storedFormatGeneration || m_frameClock)
        return;
    KVSimStreamFormat format;
    if (!KVSimOldStreams::appliedFormat(m_source.recorderId, m_channel, m_source.subStream, &format)
        || (format.width == m_source.format.width && format.height == m_source.format.height
            && format.framesPerSecond == m_source.format.framesPerSecond)) {
        m_storedFormatGeneration = generation;
        return;
    }
    std::lock_guard<std::mutex> recordLocker(m_recordLock);
    if (m_recording)
        return;
    std::lock_guard<std::mutex> stateLocker(m_stateLock);
    m_source.format = format;
    m_view = QRectF();
    ++m_settingsGeneration;
    m_storedFormatGeneration = generation;
}
