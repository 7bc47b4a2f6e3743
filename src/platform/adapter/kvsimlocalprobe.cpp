// Local file plays of the library as far as the simulation serves them: the time-range probe
// of a record file (an open without picture and without receiver, its range, its stop).

#include "kvsimlocalprobe.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvsimlocalplay.h"
#include "kvvideofilewriter.h"
#include "qkvosadapter.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>

namespace {

// A frame-time message inside a packet: the identifier, then 8 big-endian bytes with the
// emulation-prevention bytes of the stream removed. Returns whether one was found.
bool frameTimeIn(const uint8_t* data, int size, qint64* time)
{
    const uint8_t* uuid = KVVideoFileWriter::FrameTimeUuid;
    for (int i = 0; i + 16 <= size; ++i) {
        if (std::memcmp(data + i, uuid, 16) != 0)
            continue;
        quint64 value = 0;
        int bytes = 0;
        int zeros = 0;
        for (int at = i + 16; at < size && bytes < 8; ++at) {
            const uint8_t byte = data[at];
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            value = (value << 8) | byte;
            ++bytes;
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        if (bytes < 8)
            return false;
        *time = qint64(value);
        return true;
    }
    return false;
}

struct LocalPlay
{
    int port = 0;
    qint64 first = 0;
    qint64 last = 0;
};

struct LocalPlays
{
    QMutex lock;
    QHash<KVAdapterHandle, LocalPlay*> plays;
    int nextPort = 1;
};

LocalPlays& localPlays()
{
    static LocalPlays plays;
    return plays;
}

qint64 handleValue(KVAdapterHandle handle)
{
    return qint64(reinterpret_cast<quintptr>(handle));
}

} // namespace

bool kvReadRecordFileTimes(const QString& path, qint64* first, qint64* last)
{
    *first = 0;
    *last = 0;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return false;
    bool readable = avformat_find_stream_info(format, nullptr) >= 0;
    const int stream = readable ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    readable = stream >= 0;
    if (readable) {
        // A file without a single frame of its video stream is as good as unreadable.
        readable = false;
        AVPacket* packet = av_packet_alloc();
        while (packet && av_read_frame(format, packet) >= 0) {
            qint64 time = 0;
            if (packet->stream_index == stream)
                readable = true;
            if (packet->stream_index == stream && frameTimeIn(packet->data, packet->size, &time)) {
                if (*first == 0)
                    *first = time;
                *last = time;
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return readable;
}

KVAdapterHandle QKVAdapterStartLocalPlayHandle(const LocalPlayOpenRequest* open, LocalPlayFileRequest* file)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!open || !file)
        return nullptr;
    if (core.enterCall("QKVAdapterStartLocalPlayHandle", nullptr, { open->flags, open->tileIndex }))
        return nullptr;
    // Local file plays: a play with a picture or a receiver is played (kvsimlocalplay.cpp).
    if (open->surface || file->receiver)
        return kvStartLocalFilePlay(open, file);
    const QString path = QString::fromUtf8(file->path, int(qstrnlen(file->path, sizeof(file->path))));
    auto* play = new LocalPlay;
    if (!kvReadRecordFileTimes(path, &play->first, &play->last)) {
        delete play;
        return nullptr;
    }
    LocalPlays& plays = localPlays();
    QMutexLocker locker(&plays.lock);
    play->port = plays.nextPort++;
    file->port = play->port;
    plays.plays.insert(play, play);
    return play;
}

int QKVAdapterGetPlayTimeRange(KVAdapterHandle handle, int port, qint64* begin, qint64* end)
{
    int forced = 0;
    if (KVAdapterCore::instance().enterCall("QKVAdapterGetPlayTimeRange", handle, { port }, &forced))
        return forced;
    LocalPlays& plays = localPlays();
    QMutexLocker locker(&plays.lock);
    const LocalPlay* play = plays.plays.value(handle);
    // Local file plays: a played file's range (kvsimlocalplay.cpp).
    if (!play && begin && end) {
        locker.unlock();
        return kvLocalPlayTimeRange(handle, port, begin, end) ? KVAdapterSuccess : KVAdapterFailure;
    }
    if (!play || play->port != port || !begin || !end)
        return KVAdapterFailure;
    *begin = play->first;
    *end = play->last;
    return KVAdapterSuccess;
}

int QKVAdapterStopLocalPlayHandle(KVAdapterHandle handle)
{
    int forced = 0;
    if (KVAdapterCore::instance().enterCall(
            "QKVAdapterStopLocalPlayHandle", handle, { handleValue(handle) }, &forced))
        return forced;
    LocalPlays& plays = localPlays();
    QMutexLocker locker(&plays.lock);
    LocalPlay* play = plays.plays.take(handle);
    // Local file plays (kvsimlocalplay.cpp).
    if (!play) {
        locker.unlock();
        return kvStopLocalPlay(handle) ? KVAdapterSuccess : KVAdapterFailure;
    }
    delete play;
    return KVAdapterSuccess;
}
