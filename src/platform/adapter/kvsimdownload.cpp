// Downloads of recordings from the simulated recorders, and the library functions that start and
// stop them.

#include "kvsimdownload.h"
#include "kvsimmasks.h" // privacy masks

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvdeviceevent.h"
#include "kvsimrecordings.h"
#include "kvvideofilewriter.h"
#include "qkvadaptercontrol.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr qint32 TagDownload = 0x4C4E5744; // "DWNL"
constexpr qint64 MicrosecondsPerSecond = 1'000'000;
constexpr int FormatElementary = 1;
constexpr int FormatAvi = 2;

qint64 handleValue(KVAdapterHandle handle)
{
    return qint64(reinterpret_cast<quintptr>(handle));
}

// The target's path: read up to its terminating zero or the field's end, whichever comes first.
QString targetPath(const KVDownloadTarget& target)
{
    const char* end = static_cast<const char*>(std::memchr(target.path, 0, sizeof target.path));
    const qsizetype length = end ? end - target.path : qsizetype(sizeof target.path);
    return QString::fromUtf8(target.path, length);
}

// The writer picks the format by the suffix, so a path must name the format asked.
bool formatMatchesPath(int format, const QString& path)
{
    const bool avi = QFileInfo(path).suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
    return (format == FormatElementary && !avi) || (format == FormatAvi && avi);
}

QDateTime dateTimeOf(qint64 deviceTime)
{
    return QDateTime::fromMSecsSinceEpoch(deviceTime / 1000, Qt::UTC);
}

// Where a downloaded picture shows the recorder's time.
QRect timeRectOf(const QSize& picture)
{
    return QRect(0, picture.height() / 2 - 40, picture.width(), 40);
}

} // namespace

// One transfer: its thread writes the file while the GUI thread may stop it.
class KVSimDownloadTransfer
{
public:
    KVAdapterHandle connection = nullptr;
    KVAdapterHandle handle = nullptr;
    KVStreamFeedPtr feed;
    QString recorderName;
    QString recorderId;
    int channel = 0;
    QList<std::pair<qint64, qint64>> spans;
    KVSimStreamFormat format;
    qint64 seconds = 0;
    QString path;
    std::unique_ptr<KVVideoFileWriter> writer;
    std::thread thread;

    // Standard primitives: a wait releases the lock inside code the thread checks can follow.
    std::mutex lock;
    std::condition_variable wake;
    bool cancelled = false;
    bool complete = false; // 290 was posted
    std::atomic<bool> running { true };

    void run(const std::atomic<int>& rate);
    // Asks the thread to end and waits for it; true when the file was complete.
    bool finish();

private:
    bool isCancelled()
    {
        std::lock_guard<std::mutex> locker(lock);
        return cancelled;
    }
    // Waits until the pace allows the next picture; false when the transfer was stopped meanwhile.
    bool pace(const QElapsedTimer& elapsed, qint64 written, int rate);
    // The picture of one recorded second, painted into the transfer's one picture buffer: a
    // recording of hours is thousands of them.
    const QImage& picture(qint64 deviceTime);
    // Writes the key frame of the recorded second at deviceTime.
    bool writeSecond(qint64 deviceTime);
    void fail(const char* why);

    QImage canvas;
    // The channel's privacy masks each second was painted with, told apart by number: a second
    // looks like another of its minute's place and masks but for its time.
    QList<QList<QRectF>> maskSets;
};

bool KVSimDownloadTransfer::writeSecond(qint64 deviceTime)
{
    // The picture is the minute's shade, the recorder's name and channel and the masks, with the
    // time on them: the time's rows alone differ from the second a minute before.
    const int place = int((deviceTime / MicrosecondsPerSecond) % 60);
    const QList<QRectF> masks = KVSimMasks::maskFractions(recorderId, channel);
    qsizetype set = maskSets.indexOf(masks);
    if (set < 0) {
        set = maskSets.size();
        maskSets.append(masks);
    }
    const int backdrop = int(set) * 60 + place;
    const QImage& image = picture(deviceTime);
    // Masks changed while the picture was painted: it is no backdrop's.
    if (KVSimMasks::maskFractions(recorderId, channel) != masks)
        return writer->writeFrame(image, deviceTime);
    const QRect band = timeRectOf(image.size());
    return writer->writeKeyFrame(image, deviceTime, backdrop, band.top(), band.bottom() + 1);
}

const QImage& KVSimDownloadTransfer::picture(qint64 deviceTime)
{
    if (canvas.isNull())
        canvas = QImage(format.width, format.height, QImage::Format_RGB32);
    QImage& image = canvas;
    // The picture changes every second, so each one shows where it stands in the recording; flat
    // but for a line of text, it costs little to encode.
    const int shade = int((deviceTime / MicrosecondsPerSecond) % 60) * 2;
    image.fill(QColor(20 + shade, 40, 70));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(20);
    painter.setFont(font);
    const QString time = dateTimeOf(deviceTime).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QRect timeRect = timeRectOf(image.size());
    painter.drawText(timeRect, Qt::AlignCenter, time);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QRect(0, timeRect.bottom() + 11, image.width(), 30), Qt::AlignCenter,
        recorderName + QStringLiteral("  CH") + QString::number(channel + 1));
    // A fetched recording shows the channel's privacy masks as its live picture does.
    KVSimMasks::paintMasks(painter, recorderId, channel, QSizeF(image.size()), QTransform(), image.rect());
    painter.end();
    return image;
}

bool KVSimDownloadTransfer::pace(const QElapsedTimer& elapsed, qint64 written, int rate)
{
    const qint64 dueMs = written * 1000 / qMax(rate, 1);
    std::unique_lock<std::mutex> locker(lock);
    while (!cancelled) {
        const qint64 left = dueMs - elapsed.elapsed();
        if (left <= 0)
            return true;
        wake.wait_for(locker, std::chrono::milliseconds(left));
    }
    return false;
}

void KVSimDownloadTransfer::fail(const char* why)
{
    qCWarning(lcAdapter) << "download" << kvAdapterHandleId(handle) << "failed:" << why;
    writer->close();
    QFile::remove(path);
    KVAdapterCore::instance().postToDownload(handle, KVDownloadFailed, 0);
}

void KVSimDownloadTransfer::run(const std::atomic<int>& rate)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 written = 0;
    int percent = -1;
    for (const auto& [from, to] : std::as_const(spans)) {
        for (qint64 time = from; time < to; time += MicrosecondsPerSecond) {
            if (isCancelled()) {
                writer->close();
                running = false;
                return;
            }
            if (!feed->delivering.load() || feed->ended.load()) {
                fail("the connection was lost");
                running = false;
                return;
            }
            // A recorded second is the stream's frames: its picture, then the same picture at
            // every further frame of the second (ready-made, not encoded again).
            bool stored = writeSecond(time);
            const qint64 secondEnd = qMin(to, time + MicrosecondsPerSecond);
            for (int frame = 1; stored; ++frame) {
                const qint64 at = time + frame * MicrosecondsPerSecond / format.framesPerSecond;
                if (at >= secondEnd)
                    break;
                stored = writer->repeatFrame(at);
            }
            if (!stored) {
                fail("the file could not be written");
                running = false;
                return;
            }
            ++written;
            const int now = int(written * 100 / seconds);
            if (now != percent) {
                percent = now;
                core.postToDownload(handle, KVDownloadProgress, percent);
            }
            if (!pace(elapsed, written, rate.load())) {
                writer->close();
                running = false;
                return;
            }
        }
    }
    writer->close();
    {
        std::lock_guard<std::mutex> locker(lock);
        if (!cancelled) {
            complete = true;
            core.postToDownload(handle, KVDownloadComplete, 100);
        }
    }
    qCDebug(lcAdapter) << "download" << kvAdapterHandleId(handle) << "wrote" << written << "seconds to"
                       << path;
    running = false;
}

bool KVSimDownloadTransfer::finish()
{
    {
        std::lock_guard<std::mutex> locker(lock);
        cancelled = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> locker(lock);
    return complete;
}

KVSimDownloads& KVSimDownloads::instance()
{
    static KVSimDownloads downloads;
    return downloads;
}

KVSimDownloads::~KVSimDownloads()
{
    // Threads still writing at exit end here, before their objects go.
    for (const auto& transfer : std::as_const(m_transfers)) {
        if (!transfer->finish())
            QFile::remove(transfer->path);
    }
}

KVAdapterHandle KVSimDownloads::start(KVAdapterHandle connection, const KVDownloadRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request || !request->segment || !request->target)
        return nullptr;
    const KVRecordSegment segment = *request->segment;
    const KVDownloadTarget target = *request->target;
    const QString path = targetPath(target);
    if (core.enterCall("QKVAdapterStartDownloadRecord", connection,
            { request->channel, target.format, qint64(segment.size) }))
        return nullptr;
    if (path.isEmpty() || !formatMatchesPath(target.format, path)
        || !KVSimRecordingPlan::isValid(segment.start) || !KVSimRecordingPlan::isValid(segment.end))
        return nullptr;

    auto transfer = std::make_shared<KVSimDownloadTransfer>();
    KVAdapterCore::DownloadOpen open;
    if (!core.openDownload(connection, request->channel, KVSimRecordingPlan::deviceTime(segment.start),
            KVSimRecordingPlan::deviceTime(segment.end), request->receiver, request->context, &open))
        return nullptr;
    transfer->connection = connection;
    transfer->handle = open.handle;
    transfer->feed = open.feed;
    transfer->recorderName = open.recorderName;
    transfer->recorderId = open.recorderId;
    transfer->channel = request->channel;
    transfer->spans = open.spans;
    transfer->format = open.format;
    for (const auto& [from, to] : std::as_const(open.spans))
        transfer->seconds += (to - from + MicrosecondsPerSecond - 1) / MicrosecondsPerSecond;
    transfer->path = path;
    transfer->writer = std::make_unique<KVVideoFileWriter>();
    // Both formats hold H.264, as the recorders' own downloads do: a second that stands still
    // takes a few bytes per frame.
    if (!transfer->writer->open(path, open.format.width, open.format.height, open.format.framesPerSecond,
            KVVideoFileWriter::AviVideo::H264)) {
        qCDebug(lcAdapter) << "download target" << path << "cannot be created";
        core.closeDownload(open.handle);
        return nullptr;
    }
    {
        QMutexLocker locker(&m_lock);
        m_transfers.insert(open.handle, transfer);
    }
    KVSimDownloadTransfer* raw = transfer.get();
    transfer->thread = std::thread([raw, this]() { raw->run(m_rate); });
    qCDebug(lcAdapter) << "download" << kvAdapterHandleId(open.handle) << "of channel" << request->channel
                       << "started:" << transfer->seconds << "seconds to" << path;
    return open.handle;
}

int KVSimDownloads::stop(KVAdapterHandle connection, KVAdapterHandle download)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    int forced = 0;
    if (core.isReady()
        && core.enterCall("QKVAdapterStopDownloadRecord", connection, { handleValue(download) }, &forced))
        return forced;
    std::shared_ptr<KVSimDownloadTransfer> transfer;
    {
        // The handle is compared, never read, until it is known to be one of ours.
        QMutexLocker locker(&m_lock);
        const auto it = m_transfers.find(download);
        if (!download || it == m_transfers.end() || (*it)->connection != connection)
            return KVAdapterFailure;
        transfer = *it;
        m_transfers.erase(it);
    }
    // Nothing is delivered once the gate is closed, also what is queued already.
    core.closeDownload(download);
    if (!transfer->finish())
        QFile::remove(transfer->path);
    return KVAdapterSuccess;
}

void KVSimDownloads::endAll()
{
    QHash<KVAdapterHandle, std::shared_ptr<KVSimDownloadTransfer>> transfers;
    {
        QMutexLocker locker(&m_lock);
        transfers.swap(m_transfers);
    }
    for (auto it = transfers.cbegin(); it != transfers.cend(); ++it) {
        KVAdapterCore::instance().closeDownload(it.key());
        if (!it.value()->finish())
            QFile::remove(it.value()->path);
    }
}

void KVSimDownloads::setRate(int recordedSecondsPerSecond)
{
    m_rate = qMax(1, recordedSecondsPerSecond);
}

int KVSimDownloads::count()
{
    QMutexLocker locker(&m_lock);
    return int(m_transfers.size());
}

int KVSimDownloads::runningCount()
{
    QMutexLocker locker(&m_lock);
    int running = 0;
    for (const auto& transfer : std::as_const(m_transfers))
        running += transfer->running.load() ? 1 : 0;
    return running;
}

// ---------------------------------------------------------------------------------------------
// The registry's part

bool KVAdapterCore::openDownload(KVAdapterHandle connection, int channel, qint64 from, qint64 to,
    QObject* receiver, void* context, DownloadOpen* open)
{
    QMutexLocker locker(&m_lock);
    const ConnectionPtr c = m_connections.value(connection);
    if (!m_ready || !c || c->state != Connection::LoggedIn || from >= to)
        return false;
    const KVSimRecorder* r = recorder(c->recorderId);
    if (!r || !r->up || channel < 0 || channel >= r->channelCount())
        return false;
    const qint64 clockUs = kvLocalWallClockUs() + r->clockOffsetUs;
    const QDate firstDay = dateTimeOf(from).date();
    const QDate lastDay = dateTimeOf(to).date();
    for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
        for (const KVRecordSegment& s : r->recordings.segments(r->id, channel, day, clockUs)) {
            const qint64 start = qMax(from, KVSimRecordingPlan::deviceTime(s.start));
            const qint64 end = qMin(to, KVSimRecordingPlan::deviceTime(s.end));
            if (start >= end)
                continue;
            // Overlapping recordings (an event inside a continuous one) are written once.
            if (!open->spans.isEmpty() && start < open->spans.last().second) {
                open->spans.last().second = qMax(open->spans.last().second, end);
                continue;
            }
            open->spans.append({ start, end });
        }
    }
    if (open->spans.isEmpty()) {
        qCDebug(lcAdapter) << "download of channel" << channel << "of" << r->id
                           << "refused: nothing recorded then";
        return false;
    }
    Target target;
    if (receiver && !makeTarget(receiver, context, &target))
        return false;
    open->feed = c->feed;
    open->recorderName = r->name;
    open->recorderId = r->id;
    // A recording plays at the recorder's main stream (openPlayback); its download holds the same.
    open->format = r->mainStream;
    open->handle = newHandle(TagDownload);
    m_downloadTargets.insert(open->handle, target);
    return true;
}

void KVAdapterCore::postToDownload(KVAdapterHandle download, int code, int value)
{
    QMutexLocker locker(&m_lock);
    const auto it = m_downloadTargets.constFind(download);
    if (it != m_downloadTargets.cend() && it->receiver)
        post(*it, new KVDeviceEvent(KVEventDownloadProgress, code, it->context, QByteArray(), value));
}

void KVAdapterCore::closeDownload(KVAdapterHandle download)
{
    KVDeliveryGatePtr gate;
    {
        QMutexLocker locker(&m_lock);
        const auto it = m_downloadTargets.find(download);
        if (it == m_downloadTargets.end())
            return;
        gate = it->gate;
        m_downloadTargets.erase(it);
        if (m_handleObjects.contains(download))
            freeHandle(download);
    }
    // Outside m_lock: a receiver running on another thread may hold the gate while it calls in.
    if (gate)
        gate->close();
}

// ---------------------------------------------------------------------------------------------
// The library's functions

KVAdapterHandle QKVAdapterStartDownloadRecord(KVAdapterHandle connection, const KVDownloadRequest* request)
{
    return KVSimDownloads::instance().start(connection, request);
}

int QKVAdapterStopDownloadRecord(KVAdapterHandle connection, KVAdapterHandle download)
{
    return KVSimDownloads::instance().stop(connection, download);
}

// Downloads
namespace KVAdapterControl {

void setDownloadRate(int recordedSecondsPerSecond)
{
    KVSimDownloads::instance().setRate(recordedSecondsPerSecond);
}

int downloadRate()
{
    return KVSimDownloads::instance().rate();
}

int downloadCount()
{
    return KVSimDownloads::instance().count();
}

int runningDownloadCount()
{
    return KVSimDownloads::instance().runningCount();
}

} // namespace KVAdapterControl
