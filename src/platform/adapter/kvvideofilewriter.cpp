#include "kvvideofilewriter.h"
#include "kvadapterlogging.h"
#include "kvwritelimit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include "kvcodeclibrary.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

const unsigned char KVVideoFileWriter::FrameTimeUuid[16]
    = { 0x4b, 0x56, 0x46, 0x54, 0x9c, 0x31, 0x4e, 0x0a, 0xb2, 0x6f, 0x17, 0x53, 0xd0, 0x2e, 0x88, 0x41 };

namespace {

struct WriteLimit
{
    QString folder; // clean, absolute, ending in '/'
    qint64 left = 0;
};

QMutex g_limitLock;
QList<WriteLimit> g_limits;
bool g_limitsRead = false;

QString limitFolder(const QString& folder)
{
    QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

// The limit set through the environment; g_limitLock held.
void readEnvironmentLimit()
{
    if (g_limitsRead)
        return;
    g_limitsRead = true;
    const QString value = QString::fromLocal8Bit(qgetenv("QKV_ADAPTER_WRITE_LIMIT"));
    const qsizetype colon = value.indexOf(QLatin1Char(':'));
    bool ok = false;
    const qint64 bytes = colon > 0 ? value.left(colon).toLongLong(&ok) : -1;
    if (ok && bytes >= 0 && colon + 1 < value.size())
        g_limits.append({ limitFolder(value.mid(colon + 1)), bytes });
}

// The limit a file at path falls under; g_limitLock held.
WriteLimit* limitOf(const QString& path)
{
    readEnvironmentLimit();
    if (g_limits.isEmpty())
        return nullptr;
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (WriteLimit& limit : g_limits) {
        if (file.startsWith(limit.folder))
            return &limit;
    }
    return nullptr;
}

// An SEI NAL unit (with its start code) of type user data unregistered carrying the frame time.
QByteArray frameTimeSei(qint64 deviceTimeUs)
{
    QByteArray payload(reinterpret_cast<const char*>(KVVideoFileWriter::FrameTimeUuid), 16);
    for (int shift = 56; shift >= 0; shift -= 8)
        payload.append(char((quint64(deviceTimeUs) >> shift) & 0xff));
    QByteArray rbsp;
    rbsp.append(char(5)); // user data unregistered
    rbsp.append(char(payload.size()));
    rbsp.append(payload);
    rbsp.append(char(0x80)); // trailing bits
    // Emulation prevention: no 00 00 0x (x <= 3) may appear inside the unit.
    QByteArray nal("\x00\x00\x00\x01\x06", 5);
    int zeros = 0;
    for (char c : std::as_const(rbsp)) {
        const auto byte = quint8(c);
        if (zeros >= 2 && byte <= 3) {
            nal.append(char(3));
            zeros = 0;
        }
        nal.append(c);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
}

// Where the first picture slice of an Annex B packet starts (its start code), -1 when none.
qsizetype firstSliceAt(const uint8_t* data, qsizetype size)
{
    for (qsizetype i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            const int type = data[i + 3] & 0x1f;
            if (type == 1 || type == 5)
                return i > 0 && data[i - 1] == 0 ? i - 1 : i;
            i += 2;
        }
    }
    return -1;
}

} // namespace

void kvSetWriteLimit(const QString& folder, qint64 bytes)
{
    QMutexLocker locker(&g_limitLock);
    readEnvironmentLimit();
    const QString clean = limitFolder(folder);
    g_limits.removeIf([&clean](const WriteLimit& limit) { return limit.folder == clean; });
    if (bytes >= 0)
        g_limits.append({ clean, bytes });
}

bool kvHasWriteRoom(const QString& path)
{
    QMutexLocker locker(&g_limitLock);
    const WriteLimit* limit = limitOf(path);
    return !limit || limit->left > 0;
}

bool kvTakeWriteRoom(const QString& path, qint64 bytes)
{
    QMutexLocker locker(&g_limitLock);
    WriteLimit* limit = limitOf(path);
    if (!limit)
        return true;
    if (bytes > limit->left) {
        limit->left = 0;
        return false;
    }
    limit->left -= bytes;
    return true;
}

namespace {

// The frames that follow a key frame when nothing moves: for each place after the key frame, an
// H.264 frame whose blocks are all skipped, so it shows the frame before it again. They are made
// once for a size and rate by an encoder set up as the writers' own, and can follow a writer's key
// frame only when its parameter sets are these.
struct SkipFrames
{
    QByteArray parameterSets; // sequence and picture parameter sets, with their start codes
    QList<QByteArray> frames; // frames[k - 1] is the k-th frame after a key frame
};

// Every H.264 encoder of the writer is set up here, so that the skipped frames made by one suit
// the key frames of another.
void setUpH264(AVCodecContext* c, int width, int height, int framesPerSecond)
{
    c->width = width;
    c->height = height;
    c->time_base = AVRational { 1, framesPerSecond };
    c->framerate = AVRational { framesPerSecond, 1 };
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key frame at least every second; no frames held back, so each picture's time is
    // written with it in order.
    c->gop_size = framesPerSecond;
    c->keyint_min = 1;
    c->max_b_frames = 0;
    // One thread a file: files are written side by side, and a picture in slices of several
    // threads costs more to hand around than to encode.
    c->thread_count = 1;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "x264-params", "repeat-headers=1", 0);
    // A key frame asked for starts a new group that needs nothing before it.
    av_opt_set(c->priv_data, "forced-idr", "1", 0);
}

// The NAL units of an Annex B packet whose type is in types, with their start codes.
QByteArray nalUnitsOf(const uint8_t* data, qsizetype size, std::initializer_list<int> types)
{
    QByteArray units;
    qsizetype unit = -1; // where the current unit's start code begins
    int type = 0;
    const auto keep = [&](qsizetype end) {
        if (unit >= 0 && std::find(types.begin(), types.end(), type) != types.end())
            units.append(reinterpret_cast<const char*>(data + unit), end - unit);
    };
    for (qsizetype i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            const qsizetype start = i > 0 && data[i - 1] == 0 ? i - 1 : i;
            keep(start);
            unit = start;
            type = data[i + 3] & 0x1f;
            i += 2;
        }
    }
    keep(size);
    return units;
}

QMutex g_skipLock;
QHash<QString, std::shared_ptr<const SkipFrames>> g_skipFrames;

// Encodes one second of a flat grey picture: the key frame of a flat picture decodes to exactly
// that picture, so every frame after it is made of skipped blocks only, whatever picture the
// frames will later follow.
std::shared_ptr<const SkipFrames> makeSkipFrames(int width, int height, int framesPerSecond)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const auto release = qScopeGuard([&]() {
        avcodec_free_context(&c);
        av_frame_free(&frame);
        av_packet_free(&packet);
    });
    if (!c || !frame || !packet)
        return nullptr;
    setUpH264(c, width, height, framesPerSecond);
    if (avcodec_open2(c, codec, nullptr) < 0)
        return nullptr;
    frame->format = c->pix_fmt;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : height / 2;
        std::memset(frame->data[plane], 128, size_t(frame->linesize[plane]) * size_t(rows));
    }
    auto made = std::make_shared<SkipFrames>();
    QList<QByteArray> packets;
    bool keyFirst = false;
    for (int i = 0; i < framesPerSecond; ++i) {
        frame->pts = i;
        frame->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if (avcodec_send_frame(c, frame) < 0)
            return nullptr;
        while (avcodec_receive_packet(c, packet) >= 0) {
            if (packets.isEmpty())
                keyFirst = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            else if (packet->flags & AV_PKT_FLAG_KEY)
                return nullptr;
            packets.append(QByteArray(reinterpret_cast<const char*>(packet->data), packet->size));
            av_packet_unref(packet);
        }
    }
    if (!keyFirst || packets.size() != framesPerSecond)
        return nullptr;
    made->parameterSets = nalUnitsOf(
        reinterpret_cast<const uint8_t*>(packets.first().constData()), packets.first().size(), { 7, 8 });
    made->frames = packets.mid(1);
    if (made->parameterSets.isEmpty())
        return nullptr;
    return made;
}

std::shared_ptr<const SkipFrames> skipFramesFor(int width, int height, int framesPerSecond)
{
    const QString key = QStringLiteral("%1x%2@%3").arg(width).arg(height).arg(framesPerSecond);
    QMutexLocker locker(&g_skipLock);
    const auto found = g_skipFrames.constFind(key);
    if (found != g_skipFrames.cend())
        return *found;
    // Made once per size and rate; a failure is kept too, so it is not tried at every file.
    const std::shared_ptr<const SkipFrames> made = makeSkipFrames(width, height, framesPerSecond);
    g_skipFrames.insert(key, made);
    return made;
}

} // namespace

struct KVVideoFileWriter::Codec
{
    bool container = false; // AVI through libavformat; else a raw H.264 file
    bool h264 = false; // the frames are H.264 (always in a raw file)
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVPacket* own = nullptr; // a packet of the writer's own bytes, handed to the container
    FILE* raw = nullptr;
    qint64 nextPts = 0;
    QString path; // charged with the bytes written
    QList<qint64> pendingTimes; // frame times of pictures not yet out of the encoder
    // H.264: frames written since the last key frame (0 right after it, -1 before the first),
    // and whether the encoder made all of them (it numbers its frames; skipped frames put in
    // between make its next frame a key frame).
    int sinceKey = -1;
    bool encoderInStep = true;
    QByteArray parameterSets; // of the first key frame
    // The ready-made frames that follow this encoder's key frames; looked for at the first
    // repeat (a stream with motion never needs them), null when none suit.
    std::shared_ptr<const SkipFrames> skips;
    bool skipsLooked = false;

    ~Codec()
    {
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        if (raw)
            std::fclose(raw);
        avcodec_free_context(&encoder);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_packet_free(&own);
    }

    // One H.264 frame with the frame-time message put in front of its first slice.
    bool writeH264(const uint8_t* data, qsizetype size, qint64 pts, bool key, qint64 time)
    {
        const QByteArray sei = frameTimeSei(time);
        qsizetype at = firstSliceAt(data, size);
        if (at < 0)
            at = size;
        if (!kvTakeWriteRoom(path, size + sei.size()))
            return false;
        if (!container) {
            bool ok = std::fwrite(data, 1, size_t(at), raw) == size_t(at);
            ok = ok && std::fwrite(sei.constData(), 1, size_t(sei.size()), raw) == size_t(sei.size());
            ok = ok && std::fwrite(data + at, 1, size_t(size - at), raw) == size_t(size - at);
            return ok;
        }
        QByteArray bytes;
        bytes.reserve(size + sei.size() + AV_INPUT_BUFFER_PADDING_SIZE);
        bytes.append(reinterpret_cast<const char*>(data), at);
        bytes.append(sei);
        bytes.append(reinterpret_cast<const char*>(data + at), size - at);
        // Not counted: the container copies the bytes before this returns.
        av_packet_unref(own);
        own->data = reinterpret_cast<uint8_t*>(bytes.data());
        own->size = int(bytes.size());
        own->pts = own->dts = pts;
        own->flags = key ? AV_PKT_FLAG_KEY : 0;
        own->duration = 1;
        av_packet_rescale_ts(own, encoder->time_base, stream->time_base);
        own->stream_index = stream->index;
        const bool ok = av_interleaved_write_frame(format, own) >= 0;
        av_packet_unref(own);
        return ok;
    }

    bool writePacket(AVPacket* p)
    {
        const qint64 time = pendingTimes.isEmpty() ? 0 : pendingTimes.takeFirst();
        if (!h264) {
            if (!kvTakeWriteRoom(path, p->size))
                return false;
            av_packet_rescale_ts(p, encoder->time_base, stream->time_base);
            p->stream_index = stream->index;
            return av_interleaved_write_frame(format, p) >= 0;
        }
        const bool key = (p->flags & AV_PKT_FLAG_KEY) != 0;
        if (key) {
            sinceKey = 0;
            encoderInStep = true;
            if (parameterSets.isEmpty())
                parameterSets = nalUnitsOf(p->data, p->size, { 7, 8 });
        } else if (sinceKey >= 0) {
            ++sinceKey;
        }
        return writeH264(p->data, p->size, p->pts, key, time);
    }

    // Whether a ready-made frame suits the next place.
    bool canSkip()
    {
        if (!h264 || sinceKey < 0 || parameterSets.isEmpty())
            return false;
        if (!skipsLooked) {
            skipsLooked = true;
            skips = skipFramesFor(encoder->width, encoder->height, encoder->framerate.num);
            if (skips && skips->parameterSets != parameterSets)
                skips.reset();
        }
        return skips && sinceKey < skips->frames.size();
    }
    // The frame before shown again at time, without encoding it.
    bool writeSkip(qint64 time)
    {
        const QByteArray& frame = skips->frames.at(sinceKey);
        ++sinceKey;
        encoderInStep = false;
        return writeH264(
            reinterpret_cast<const uint8_t*>(frame.constData()), frame.size(), nextPts++, false, time);
    }

    bool drain(bool flush)
    {
        if (flush && avcodec_send_frame(encoder, nullptr) < 0)
            return false;
        for (;;) {
            const int r = avcodec_receive_packet(encoder, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            const bool ok = writePacket(packet);
            av_packet_unref(packet);
            if (!ok)
                return false;
        }
    }

    // Encodes what frame holds, taken at time.
    bool encode(qint64 time)
    {
        frame->pts = nextPts++;
        // After skipped frames the encoder's numbering no longer fits the file: a key frame.
        frame->pict_type = h264 && !encoderInStep ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        pendingTimes.append(time);
        return avcodec_send_frame(encoder, frame) >= 0 && drain(false);
    }
};

bool kvWritePicture(const QImage& picture, const QString& path)
{
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (picture.isNull() || format.isEmpty() || !kvHasWriteRoom(path))
        return false;
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, format.constData(), format == "png" ? 100 : 90))
            return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    bool written = kvTakeWriteRoom(path, encoded.size()) && file.write(encoded) == encoded.size();
    written = file.flush() && written;
    file.close();
    if (!written)
        file.remove();
    return written;
}

KVVideoFileWriter::KVVideoFileWriter() = default;

KVVideoFileWriter::~KVVideoFileWriter()
{
    close();
}

bool KVVideoFileWriter::isOpen() const
{
    return m_codec != nullptr;
}

bool KVVideoFileWriter::open(
    const QString& path, int width, int height, int framesPerSecond, AviVideo aviVideo)
{
    // The encoder reports its statistics at every file's end: a diagnostic, as the decoder's are.
    kvRouteCodecMessages();
    close();
    m_firstTime = m_lastTime = 0;
    m_frames = 0;
    width &= ~1;
    height &= ~1;
    if (path.isEmpty() || width < 2 || height < 2 || framesPerSecond < 1 || !kvHasWriteRoom(path))
        return false;
    auto codec = std::make_unique<Codec>();
    codec->path = path;
    codec->container = QFileInfo(path).suffix().compare(QLatin1String("avi"), Qt::CaseInsensitive) == 0;
    codec->h264 = !codec->container || aviVideo == AviVideo::H264;
    const QByteArray nativePath = QFile::encodeName(path);

    const AVCodec* encoder
        = codec->h264 ? avcodec_find_encoder(AV_CODEC_ID_H264) : avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!encoder)
        return false;
    codec->encoder = avcodec_alloc_context3(encoder);
    AVCodecContext* c = codec->encoder;
    if (!c)
        return false;
    if (codec->h264) {
        setUpH264(c, width, height, framesPerSecond);
    } else {
        c->width = width;
        c->height = height;
        c->time_base = AVRational { 1, framesPerSecond };
        c->framerate = AVRational { framesPerSecond, 1 };
        c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 4;
    }

    if (codec->container) {
        if (avformat_alloc_output_context2(&codec->format, nullptr, "avi", nativePath.constData()) < 0)
            return false;
        if (codec->format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(c, encoder, nullptr) < 0)
        return false;

    // A file that could not be set up is not left behind.
    const auto discard = [&path]() {
        QFile::remove(path);
        return false;
    };
    // The file is the user's alone, whatever the umask.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.close();

    if (codec->container) {
        codec->stream = avformat_new_stream(codec->format, nullptr);
        if (!codec->stream || avcodec_parameters_from_context(codec->stream->codecpar, c) < 0)
            return discard();
        codec->stream->time_base = c->time_base;
        if (avio_open(&codec->format->pb, nativePath.constData(), AVIO_FLAG_WRITE) < 0
            || avformat_write_header(codec->format, nullptr) < 0)
            return discard();
    } else {
        codec->raw = std::fopen(nativePath.constData(), "wb");
        if (!codec->raw)
            return discard();
    }

    codec->frame = av_frame_alloc();
    codec->packet = av_packet_alloc();
    codec->own = av_packet_alloc();
    if (!codec->frame || !codec->packet || !codec->own)
        return discard();
    codec->frame->format = c->pix_fmt;
    codec->frame->width = width;
    codec->frame->height = height;
    if (av_frame_get_buffer(codec->frame, 0) < 0)
        return discard();
    codec->scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AVPixelFormat(c->pix_fmt),
        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!codec->scaler)
        return discard();
    m_codec = std::move(codec);
    m_path = path;
    return true;
}

bool KVVideoFileWriter::writeFrame(const QImage& picture, qint64 deviceTimeUs)
{
    if (!m_codec || picture.isNull())
        return false;
    Codec& codec = *m_codec;
    QImage source = picture.convertToFormat(QImage::Format_RGB32);
    if (source.width() != codec.encoder->width || source.height() != codec.encoder->height)
        source = source.scaled(
            codec.encoder->width, codec.encoder->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (av_frame_make_writable(codec.frame) < 0)
        return false;
    const uint8_t* planes[1] = { source.constBits() };
    const int strides[1] = { int(source.bytesPerLine()) };
    sws_scale(codec.scaler, planes, strides, 0, source.height(), codec.frame->data, codec.frame->linesize);
    // The caller tells the failure, once for its file.
    if (!codec.encode(deviceTimeUs))
        return false;
    if (m_frames == 0)
        m_firstTime = deviceTimeUs;
    m_lastTime = deviceTimeUs;
    ++m_frames;
    return true;
}

bool KVVideoFileWriter::repeatFrame(qint64 deviceTimeUs)
{
    if (!m_codec || m_frames == 0)
        return false;
    Codec& codec = *m_codec;
    // Without a ready-made frame for the place the picture is encoded again; frame still holds it.
    if (!(codec.canSkip() ? codec.writeSkip(deviceTimeUs) : codec.encode(deviceTimeUs)))
        return false;
    m_lastTime = deviceTimeUs;
    ++m_frames;
    return true;
}

void KVVideoFileWriter::close()
{
    if (!m_codec)
        return;
    Codec& codec = *m_codec;
    codec.drain(true);
    if (codec.container)
        av_write_trailer(codec.format);
    m_codec.reset();
}
