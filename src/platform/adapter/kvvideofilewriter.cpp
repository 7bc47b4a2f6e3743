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

#include <cstdio>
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

struct KVVideoFileWriter::Codec
{
    bool container = false; // AVI through libavformat; else a raw H.264 file
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    FILE* raw = nullptr;
    qint64 nextPts = 0;
    QString path; // charged with the bytes written
    QList<qint64> pendingTimes; // frame times of pictures not yet out of the encoder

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
    }

    bool writePacket(AVPacket* p)
    {
        if (!kvTakeWriteRoom(path, p->size))
            return false;
        if (container) {
            av_packet_rescale_ts(p, encoder->time_base, stream->time_base);
            p->stream_index = stream->index;
            return av_interleaved_write_frame(format, p) >= 0;
        }
        const qint64 time = pendingTimes.isEmpty() ? 0 : pendingTimes.takeFirst();
        const QByteArray sei = frameTimeSei(time);
        qsizetype at = firstSliceAt(p->data, p->size);
        if (at < 0)
            at = p->size;
        bool ok = std::fwrite(p->data, 1, size_t(at), raw) == size_t(at);
        ok = ok && std::fwrite(sei.constData(), 1, size_t(sei.size()), raw) == size_t(sei.size());
        ok = ok && std::fwrite(p->data + at, 1, size_t(p->size - at), raw) == size_t(p->size - at);
        return ok;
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

bool KVVideoFileWriter::open(const QString& path, int width, int height, int framesPerSecond)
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
    const QByteArray nativePath = QFile::encodeName(path);

    const AVCodec* encoder
        = codec->container ? avcodec_find_encoder(AV_CODEC_ID_MJPEG) : avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!encoder)
        return false;
    codec->encoder = avcodec_alloc_context3(encoder);
    AVCodecContext* c = codec->encoder;
    c->width = width;
    c->height = height;
    c->time_base = AVRational { 1, framesPerSecond };
    c->framerate = AVRational { framesPerSecond, 1 };
    if (codec->container) {
        c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 4;
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // A key frame at least every second; no frames held back, so each picture's time is
        // written with it in order.
        c->gop_size = framesPerSecond;
        c->keyint_min = 1;
        c->max_b_frames = 0;
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        av_opt_set(c->priv_data, "x264-params", "repeat-headers=1", 0);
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
    codec.frame->pts = codec.nextPts++;
    codec.pendingTimes.append(deviceTimeUs);
    // The caller tells the failure, once for its file.
    if (avcodec_send_frame(codec.encoder, codec.frame) < 0 || !codec.drain(false))
        return false;
    if (m_frames == 0)
        m_firstTime = deviceTimeUs;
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
