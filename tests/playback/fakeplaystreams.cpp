/*
 * Answers the library's stream calls from memory, so playback code can run in tests without a
 * device. A started play becomes a Stream in g_streams, found again by its id, and later calls
 * change or read that record. Calls other than the repaint are logged before anything else
 * happens, so a refused call shows in the log too. The functions in FakePlayStreams are the test's
 * side: they prepare failures and times, read the log and the stream state, and clear up. A
 * registered draw callback gets a thread of its own that keeps calling it until it is removed.
 */
#include "fakeplaystreams.h"

#include "common/filesearch.h"
#include "platform/adapter/qkvosadapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// One open play, owned by g_streams. The handle given out points at object inside it, so the
// handle dies with the stream. runs and picture are written by the drawing thread under
// g_drawLock. drawer has to be joined before the stream is deleted, since destroying a joinable
// std::thread ends the program.
struct Stream
{
    KVAdapterHandleObject object {};
    QObject* receiver = nullptr;
    qint64 played = 0;
    bool sound = false;
    bool recording = false;
    QString recordPath;
    KVDrawCallback callback = nullptr;
    void* user = nullptr;
    int runs = 0;
    QImage picture;
    std::atomic<bool> stopDrawing { false };
    std::thread drawer;
};

// The call log and the streams belong to the GUI thread; drawLock is what the drawing threads
// take around a callback, so that unregistering waits for one in flight.
QList<FakePlayStreams::Call> g_calls;
QHash<int, Stream*> g_streams;
QHash<QString, int> g_failures;
QMutex g_drawLock;
// Not put back by reset, so a stale id from an earlier test finds no stream.
int g_nextId = 7000;
qint64 g_startPlayed = 0;

void log(const char* function, QList<qint64> arguments)
{
    g_calls.append({ QString::fromLatin1(function), std::move(arguments) });
}

// Uses up a prepared failure. After failNext for QKVAdapterCapture with -3, the next capture
// returns -3 and the one after it runs normally. result is left alone when nothing was prepared,
// so callers can preset it.
bool failing(const char* function, int* result = nullptr)
{
    const QString name = QString::fromLatin1(function);
    if (!g_failures.contains(name))
        return false;
    if (result)
        *result = g_failures.value(name);
    g_failures.remove(name);
    return true;
}

Stream* streamOf(int id)
{
    return g_streams.value(id, nullptr);
}

Stream* streamOf(KVAdapterHandle handle)
{
    return handle ? streamOf(kvAdapterHandleId(handle)) : nullptr;
}

// Packs a date into one number for the log: 19 February 2024 becomes 20240219.
qint64 dayNumber(const KVAdapterTime& t)
{
    return qint64(t.year) * 10000 + t.month * 100 + t.day;
}

// Packs a time likewise: 23:59:59 becomes 235959, and 09:05:07 becomes 90507 without the leading
// zero.
qint64 timeNumber(const KVAdapterTime& t)
{
    return qint64(t.hour) * 10000 + t.minute * 100 + t.second;
}

// Must not be called with g_drawLock held: the drawing thread needs that lock to finish its round,
// and the join would wait for ever. The flag is cleared afterwards so that a later startDrawer
// doesn't end at once.
void stopDrawer(Stream* stream)
{
    if (!stream->drawer.joinable())
        return;
    stream->stopDrawing = true;
    stream->drawer.join();
    stream->stopDrawing = false;
}

// Needs the callback to be set already and no drawer running: the loop calls it without a null
// check.
void startDrawer(Stream* stream)
{
    stream->drawer = std::thread([stream] {
        QImage picture(352, 288, QImage::Format_RGB32);
        while (!stream->stopDrawing) {
            picture.fill(Qt::darkBlue);
            {
                // Covers the callback, the count and the picture together, so a reader sees values
                // from finished rounds. The sleep lies outside the lock, which gives the GUI
                // thread a chance to take it.
                QMutexLocker locker(&g_drawLock);
                QPainter painter(&picture);
                stream->callback(&painter, picture.width(), picture.height(), stream->user, 0, 0);
                painter.end();
                ++stream->runs;
                stream->picture = picture.copy();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

void removeCallback(Stream* stream)
{
    // The drawing thread finishes the callback it is in, then ends.
    stopDrawer(stream);
    QMutexLocker locker(&g_drawLock);
    stream->callback = nullptr;
    stream->user = nullptr;
}

} // namespace

namespace FakePlayStreams {

QList<Call> calls()
{
    return g_calls;
}

QList<Call> callsOf(const QString& function)
{
    QList<Call> found;
    for (const Call& call : std::as_const(g_calls)) {
        if (call.function == function)
            found << call;
    }
    return found;
}

// Gives the logged names in call order with repeats: for A and B, a log of A, C, B, A yields A, B,
// A.
QStringList callNames(const QStringList& functions)
{
    QStringList names;
    for (const Call& call : std::as_const(g_calls)) {
        if (functions.contains(call.function))
            names << call.function;
    }
    return names;
}

void clearCalls()
{
    g_calls.clear();
}

// Streams that the tested code left open are closed here, so streamCount has to be read earlier to
// notice them.
void reset()
{
    for (Stream* stream : std::as_const(g_streams)) {
        removeCallback(stream);
        delete stream;
    }
    g_streams.clear();
    g_failures.clear();
    g_calls.clear();
    g_startPlayed = 0;
}

int streamCount()
{
    return int(g_streams.size());
}

// Holds one failure per name; a second call before it is used replaces the first. It takes effect
// for the calls that consult failing: starting a play, registering a draw callback, capture, and
// starting and stopping a local record.
void failNext(const QString& function, int result)
{
    g_failures.insert(function, result);
}

void setPlayedTime(int id, qint64 deviceTimeUs)
{
    if (Stream* stream = streamOf(id))
        stream->played = deviceTimeUs;
}

void setStartPlayedTime(qint64 deviceTimeUs)
{
    g_startPlayed = deviceTimeUs;
}

QString recordPathOf(int id)
{
    Stream* stream = streamOf(id);
    return stream ? stream->recordPath : QString();
}

bool isRecording(int id)
{
    Stream* stream = streamOf(id);
    return stream && stream->recording;
}

bool isSoundOpen(int id)
{
    Stream* stream = streamOf(id);
    return stream && stream->sound;
}

bool hasDrawCallback(int id)
{
    Stream* stream = streamOf(id);
    return stream && stream->callback;
}

QObject* receiverOf(int id)
{
    Stream* stream = streamOf(id);
    return stream ? stream->receiver : nullptr;
}

int callbackRuns(int id)
{
    Stream* stream = streamOf(id);
    QMutexLocker locker(&g_drawLock);
    return stream ? stream->runs : 0;
}

QImage lastPicture(int id)
{
    Stream* stream = streamOf(id);
    QMutexLocker locker(&g_drawLock);
    return stream ? stream->picture : QImage();
}

bool postPicture(int id, quint32 flags)
{
    Stream* stream = streamOf(id);
    if (!stream || !stream->receiver)
        return false;
    QImage picture(176, 144, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QCoreApplication::postEvent(stream->receiver, new QRGBImageEvent(stream->receiver, picture, flags));
    return true;
}

} // namespace FakePlayStreams

// --- The library's stream calls ------------------------------------------------------------------

KVAdapterHandle QKVAdapterStartNetRecordPlay(
    KVAdapterHandle, const KVRecordPlayRequest* request, const KVRecordPlayTarget* target)
{
    // Logs the day of the start and the time of the end, so a whole-day request for 19 February
    // 2024 shows 20240219 and 235959.
    log("QKVAdapterStartNetRecordPlay",
        { request->channel, request->recordTypeMask, dayNumber(request->start), timeNumber(request->end),
            target->syncId, target->flags, target->windowIndex });
    if (failing("QKVAdapterStartNetRecordPlay"))
        return nullptr;
    auto* stream = new Stream;
    stream->object.id = ++g_nextId;
    stream->receiver = request->receiver;
    stream->played = g_startPlayed;
    g_streams.insert(stream->object.id, stream);
    return &stream->object;
}

int QKVAdapterStopNetRecordPlay(KVAdapterHandle, KVAdapterHandle play, int arg3)
{
    log("QKVAdapterStopNetRecordPlay", { kvAdapterHandleId(play), arg3 });
    Stream* stream = streamOf(play);
    if (!stream)
        return KVAdapterFailure;
    removeCallback(stream);
    g_streams.remove(stream->object.id);
    delete stream;
    return KVAdapterSuccess;
}

int QKVAdapterSetPlayMode(KVAdapterHandle, int id, int mode, int arg4, int index, int arg6)
{
    log("QKVAdapterSetPlayMode", { id, mode, arg4, index, arg6 });
    return streamOf(id) ? KVAdapterSuccess : KVAdapterFailure;
}

int QKVAdapterReqRecordPlayCtrol(KVAdapterHandle, KVAdapterHandle play, int control)
{
    log("QKVAdapterReqRecordPlayCtrol", { kvAdapterHandleId(play), control });
    return streamOf(play) ? KVAdapterSuccess : KVAdapterFailure;
}

// The played time doesn't follow the new position; a test that needs it to move calls
// setPlayedTime.
int QKVAdapterReposRecordData(KVAdapterHandle, KVAdapterHandle play, const KVRepositionPair* position)
{
    log("QKVAdapterReposRecordData",
        { kvAdapterHandleId(play), dayNumber(position->from), timeNumber(position->from),
            dayNumber(position->to), timeNumber(position->to) });
    return streamOf(play) ? KVAdapterSuccess : KVAdapterFailure;
}

qint64 QKVAdapterGetCurPlayedTime(KVAdapterHandle, int id, int arg3, int arg4)
{
    log("QKVAdapterGetCurPlayedTime", { id, arg3, arg4 });
    Stream* stream = streamOf(id);
    return stream ? stream->played : 0;
}

int QKVAdapterPlayRegisterDrawFun(KVAdapterHandle, int port, KVDrawCallback callback, void* user, QWidget*)
{
    log("QKVAdapterPlayRegisterDrawFun", { port, callback ? 1 : 0 });
    int result = KVAdapterSuccess;
    if (failing("QKVAdapterPlayRegisterDrawFun", &result))
        return result;
    Stream* stream = streamOf(port);
    if (!stream)
        return KVAdapterFailure;
    // Ends the old drawer before a new callback is stored, and is the whole work when callback is
    // null. A prepared failure returns earlier and leaves the old callback running.
    removeCallback(stream);
    if (callback) {
        stream->callback = callback;
        stream->user = user;
        startDrawer(stream);
    }
    return KVAdapterSuccess;
}

int QKVAdapterSetViewArea(
    KVAdapterHandle, int port, const ViewAreaRect* rect, int surfaceWidth, int surfaceHeight, int)
{
    log("QKVAdapterSetViewArea",
        { port, rect->left, rect->top, rect->right, rect->bottom, surfaceWidth, surfaceHeight });
    return streamOf(port) ? KVAdapterSuccess : KVAdapterFailure;
}

int QKVAdapterPlayNSynchroRePaint(KVAdapterHandle, int)
{
    // The surfaces paint their own background: nothing is composed here.
    return 0;
}

int QKVAdapterPlayOpenSound(KVAdapterHandle, int port, int mode, int)
{
    log("QKVAdapterPlayOpenSound", { port, mode });
    Stream* stream = streamOf(port);
    if (!stream)
        return KVAdapterFailure;
    stream->sound = true;
    return KVAdapterSuccess;
}

int QKVAdapterPlayCloseSound(KVAdapterHandle, int port, int mode, int)
{
    log("QKVAdapterPlayCloseSound", { port, mode });
    Stream* stream = streamOf(port);
    if (!stream)
        return KVAdapterFailure;
    stream->sound = false;
    return KVAdapterSuccess;
}

int QKVAdapterCapture(KVAdapterHandle, const CaptureRecord* request, int source, int port)
{
    log("QKVAdapterCapture", { source, port, request->windowIndex, request->mode });
    int result = KVAdapterSuccess;
    if (failing("QKVAdapterCapture", &result))
        return result;
    if (!streamOf(port))
        return KVAdapterFailure;
    QImage picture(176, 144, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = QString::fromUtf8(request->path);
    return picture.save(path) ? KVAdapterSuccess : KVAdapterFailure;
}

int QKVAdapterStartlocalrecordEx(KVAdapterHandle, int port, const LocalRecordRequest* request)
{
    log("QKVAdapterStartlocalrecordEx",
        { port, request->options[0], request->options[1], request->options[2], request->options[3] });
    int result = KVAdapterSuccess;
    if (failing("QKVAdapterStartlocalrecordEx", &result))
        return result;
    Stream* stream = streamOf(port);
    if (!stream)
        return KVAdapterFailure;
    // The recorder's own separators are "\"; the file lands where the path says on this system.
    stream->recordPath = QDir::fromNativeSeparators(QString::fromUtf8(request->recordPath));
    // A path that can't be opened fails here, before this call marks the stream as recording.
    QFile file(stream->recordPath);
    if (!file.open(QIODevice::WriteOnly))
        return KVAdapterFailure;
    file.write("stream");
    QImage picture(176, 144, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    picture.save(QString::fromUtf8(request->picturePath));
    stream->recording = true;
    return KVAdapterSuccess;
}

// A prepared failure returns before the flag changes, so the stream still counts as recording. On
// success both times, where asked for, are the current played time, since no start time is kept.
int QKVAdapterStoplocalrecord(KVAdapterHandle, int port, qint64* first, qint64* last, int arg5, int arg6)
{
    log("QKVAdapterStoplocalrecord", { port, arg5, arg6 });
    int result = KVAdapterSuccess;
    if (failing("QKVAdapterStoplocalrecord", &result))
        return result;
    Stream* stream = streamOf(port);
    if (!stream || !stream->recording)
        return KVAdapterFailure;
    stream->recording = false;
    if (first)
        *first = stream->played;
    if (last)
        *last = stream->played;
    return KVAdapterSuccess;
}
