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
#include <array>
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

// Appends a unit's payload behind its start code and header with emulation prevention: no
// 00 00 0x (x <= 3) may appear inside the unit.
void appendEscaped(QByteArray* nal, const QByteArray& payload)
{
    int zeros = 0;
    for (char c : payload) {
        const auto byte = quint8(c);
        if (zeros >= 2 && byte <= 3) {
            nal->append(char(3));
            zeros = 0;
        }
        nal->append(c);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
}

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
    QByteArray nal("\x00\x00\x00\x01\x06", 5);
    appendEscaped(&nal, rbsp);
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

// ---------------------------------------------------------------------------------------------
// Key frames joined from rows: the bits of H.264 slices.

// The payload of a NAL unit (after its header byte) without its emulation prevention bytes.
QByteArray unescapedPayload(const char* data, qsizetype size)
{
    QByteArray out;
    out.reserve(size);
    int zeros = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = quint8(data[i]);
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        out.append(char(byte));
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
}

class BitReader
{
public:
    explicit BitReader(const QByteArray& bytes)
        : m_data(reinterpret_cast<const quint8*>(bytes.constData()))
        , m_size(bytes.size() * 8)
    {
    }
    bool ok() const { return m_ok; }
    qsizetype position() const { return m_at; }
    quint32 bit()
    {
        if (m_at >= m_size) {
            m_ok = false;
            return 0;
        }
        const quint32 b = (m_data[m_at / 8] >> (7 - m_at % 8)) & 1u;
        ++m_at;
        return b;
    }
    quint32 bits(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | bit();
        return v;
    }
    // Eight bits at once; the caller knows they are there.
    quint32 byte()
    {
        const qsizetype i = m_at / 8;
        const int shift = int(m_at % 8);
        quint32 v = quint32(m_data[i]) << 8;
        if (shift != 0)
            v |= m_data[i + 1];
        m_at += 8;
        return (v >> (8 - shift)) & 0xffu;
    }
    quint32 ue()
    {
        int zeros = 0;
        while (m_ok && bit() == 0) {
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        }
        return ((1u << zeros) - 1) + bits(zeros);
    }
    qint32 se()
    {
        const quint32 k = ue();
        return (k & 1) ? qint32((k + 1) / 2) : -qint32(k / 2);
    }

private:
    const quint8* m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
    bool m_ok = true;
};

class BitWriter
{
public:
    explicit BitWriter(qsizetype reserve) { m_bytes.reserve(reserve); }
    void bits(quint32 v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            m_current = (m_current << 1) | ((v >> i) & 1u);
            if (++m_used == 8) {
                m_bytes.append(char(m_current));
                m_current = 0;
                m_used = 0;
            }
        }
    }
    void byte(quint32 v)
    {
        if (m_used == 0) {
            m_bytes.append(char(v));
            return;
        }
        const quint32 both = (m_current << 8) | v;
        m_bytes.append(char((both >> m_used) & 0xffu));
        m_current = both & ((1u << m_used) - 1);
    }
    void ue(quint32 v)
    {
        const quint64 x = quint64(v) + 1;
        int length = 0;
        while ((x >> length) > 1)
            ++length;
        bits(0, length);
        bits(quint32(x), length + 1);
    }
    void se(qint32 v) { ue(v > 0 ? quint32(2 * qint64(v) - 1) : quint32(-2 * qint64(v))); }
    // The stop bit and the zeros to the byte's end.
    const QByteArray& finish()
    {
        bits(1, 1);
        if (m_used != 0)
            bits(0, 8 - m_used);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_current = 0;
    int m_used = 0;
};

// What the header of a slice holds, as the sequence and picture parameter sets say.
struct SliceSyntax
{
    bool valid = false;
    int frameNumBits = 0;
    int pocType = 0;
    int pocLsbBits = 0;
    bool pocDeltaAlwaysZero = false;
    bool bottomFieldPocPresent = false;
    bool redundantPicCountPresent = false;
    bool deblockingControlPresent = false;
};

// sps and pps: the NAL units, header byte first, without start codes. Invalid for what the
// joining does not handle (fields, slice groups, CABAC, scaling matrices).
SliceSyntax sliceSyntaxOf(const QByteArray& sps, const QByteArray& pps)
{
    SliceSyntax syntax;
    if (sps.size() < 2 || pps.size() < 2)
        return syntax;
    const QByteArray s = unescapedPayload(sps.constData() + 1, sps.size() - 1);
    BitReader r(s);
    const quint32 profile = r.bits(8);
    r.bits(16); // constraint flags, level
    r.ue(); // sequence parameter set id
    static const quint32 withChromaFormat[]
        = { 100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135 };
    if (std::find(std::begin(withChromaFormat), std::end(withChromaFormat), profile)
        != std::end(withChromaFormat)) {
        if (r.ue() == 3 && r.bit())
            return syntax; // separate colour planes
        r.ue();
        r.ue();
        r.bit();
        if (r.bit())
            return syntax; // scaling matrices
    }
    syntax.frameNumBits = int(r.ue()) + 4;
    syntax.pocType = int(r.ue());
    if (syntax.pocType == 0) {
        syntax.pocLsbBits = int(r.ue()) + 4;
    } else if (syntax.pocType == 1) {
        syntax.pocDeltaAlwaysZero = r.bit() != 0;
        r.se();
        r.se();
        const quint32 cycle = r.ue();
        for (quint32 i = 0; i < cycle && r.ok(); ++i)
            r.se();
    }
    r.ue(); // reference frames
    r.bit(); // gaps allowed
    r.ue(); // width
    r.ue(); // height
    if (!r.bit() || !r.ok() || syntax.frameNumBits > 16 || syntax.pocLsbBits > 16)
        return syntax; // fields
    const QByteArray p = unescapedPayload(pps.constData() + 1, pps.size() - 1);
    BitReader q(p);
    q.ue(); // picture parameter set id
    q.ue(); // sequence parameter set id
    if (q.bit())
        return syntax; // CABAC: its slice data starts aligned after the header
    syntax.bottomFieldPocPresent = q.bit() != 0;
    if (q.ue() != 0)
        return syntax; // slice groups
    q.ue();
    q.ue();
    q.bit();
    q.bits(2);
    q.se();
    q.se();
    q.se();
    syntax.deblockingControlPresent = q.bit() != 0;
    q.bit(); // constrained intra prediction
    syntax.redundantPicCountPresent = q.bit() != 0;
    syntax.valid = q.ok();
    return syntax;
}

// An IDR picture's I slice (its NAL unit without start code) with its header written again to
// start firstMb macroblocks further on in a picture numbered idrPicId, with its start code; empty
// when it is no such slice. The slice data is taken bit for bit.
QByteArray movedSlice(
    const char* nal, qsizetype size, const SliceSyntax& syntax, quint32 firstMb, quint32 idrPicId)
{
    if (!syntax.valid || size < 2 || (nal[0] & 0x1f) != 5 || (nal[0] & 0x60) == 0)
        return {};
    const QByteArray rbsp = unescapedPayload(nal + 1, size - 1);
    qsizetype last = rbsp.size() - 1;
    while (last >= 0 && rbsp[last] == 0)
        --last;
    if (last < 0)
        return {};
    int trailing = 0;
    while (((quint8(rbsp[last]) >> trailing) & 1) == 0)
        ++trailing;
    const qsizetype stopBit = last * 8 + (7 - trailing);
    BitReader r(rbsp);
    BitWriter w(rbsp.size() + 8);
    w.ue(r.ue() + firstMb);
    const quint32 type = r.ue();
    if (type % 5 != 2)
        return {};
    w.ue(type);
    w.ue(r.ue()); // picture parameter set id
    w.bits(r.bits(syntax.frameNumBits), syntax.frameNumBits);
    r.ue();
    w.ue(idrPicId);
    if (syntax.pocType == 0) {
        w.bits(r.bits(syntax.pocLsbBits), syntax.pocLsbBits);
        if (syntax.bottomFieldPocPresent)
            w.se(r.se());
    } else if (syntax.pocType == 1 && !syntax.pocDeltaAlwaysZero) {
        w.se(r.se());
        if (syntax.bottomFieldPocPresent)
            w.se(r.se());
    }
    if (syntax.redundantPicCountPresent)
        w.ue(r.ue());
    w.bits(r.bits(2), 2); // an IDR picture's reference marking
    w.se(r.se()); // quantiser
    if (syntax.deblockingControlPresent) {
        const quint32 filter = r.ue();
        w.ue(filter);
        if (filter != 1) {
            w.se(r.se());
            w.se(r.se());
        }
    }
    if (!r.ok() || r.position() > stopBit)
        return {};
    while (stopBit - r.position() >= 8)
        w.byte(r.byte());
    while (r.position() < stopBit)
        w.bits(r.bit(), 1);
    const QByteArray& moved = w.finish();
    QByteArray out;
    out.reserve(moved.size() + moved.size() / 64 + 8);
    out.append("\x00\x00\x00\x01", 4);
    out.append(nal[0]);
    appendEscaped(&out, moved);
    return out;
}

// The NAL units of an Annex B packet, header byte first, without start codes.
QList<QByteArray> nalUnitList(const uint8_t* data, qsizetype size)
{
    QList<QByteArray> units;
    qsizetype start = -1;
    const auto keep = [&](qsizetype end) {
        while (end > start && data[end - 1] == 0)
            --end;
        if (end > start)
            units.append(QByteArray(reinterpret_cast<const char*>(data + start), end - start));
    };
    for (qsizetype i = 0; i + 2 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start >= 0)
                keep(i);
            start = i + 3;
            i += 2;
        }
    }
    if (start >= 0)
        keep(size);
    return units;
}

// One part of a key frame's rows, encoded alone as a picture of its own of the part's height.
struct RowPart
{
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int top = 0; // in pixel rows
    int height = 0;
    quint32 firstMb = 0; // where its rows start in the whole picture
    qint64 pts = 0;
    bool checked = false; // its parameter sets are found to suit the file's

    ~RowPart()
    {
        avcodec_free_context(&encoder);
        av_frame_free(&frame);
        sws_freeContext(scaler);
    }
};

// Key frames of pictures that change only in a band of rows. A key frame is three slices: the
// rows above the band, the band's, the rows below it, each encoded alone. A slice predicts
// nothing from another, so the slices above and below kept from the first picture of a backdrop
// and the band's slice of a later picture make one picture together, once each slice's header
// names its first macroblock and the picture's number.
struct KeyRows
{
    std::array<RowPart, 3> parts; // above the band, the band, below it; an empty one has no encoder
    int bandTop = 0;
    int bandBottom = 0;
    QByteArray pps;
    SliceSyntax syntax;
    // A backdrop's slices above and below the band, written for the picture numbers 0 and 1:
    // two key frames in a row are told apart by their numbers.
    QHash<int, std::array<std::array<QByteArray, 2>, 2>> backdrops;
    quint32 keys = 0;
};

bool sameSyntax(const SliceSyntax& a, const SliceSyntax& b)
{
    return a.valid && b.valid && a.frameNumBits == b.frameNumBits && a.pocType == b.pocType
        && a.pocLsbBits == b.pocLsbBits && a.pocDeltaAlwaysZero == b.pocDeltaAlwaysZero
        && a.bottomFieldPocPresent == b.bottomFieldPocPresent
        && a.redundantPicCountPresent == b.redundantPicCountPresent
        && a.deblockingControlPresent == b.deblockingControlPresent;
}

// Encodes frame as a key frame; the NAL units of its packet, empty on failure.
QList<QByteArray> encodeKey(AVCodecContext* c, AVFrame* frame, qint64 pts, AVPacket* packet)
{
    frame->pts = pts;
    frame->pict_type = AV_PICTURE_TYPE_I;
    QList<QByteArray> units;
    if (avcodec_send_frame(c, frame) < 0)
        return units;
    bool key = false;
    while (avcodec_receive_packet(c, packet) >= 0) {
        if (units.isEmpty())
            key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        units += nalUnitList(packet->data, packet->size);
        av_packet_unref(packet);
    }
    if (!key)
        units.clear();
    return units;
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
    // Key frames joined from rows (writeKeyFrame); made at its first call, and dropped for good
    // when the stream does not join.
    std::unique_ptr<KeyRows> rows;
    bool rowsFailed = false;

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

    // Sets up the joining at its first use; false when it cannot be.
    bool startRows(int bandTop, int bandBottom)
    {
        const int width = encoder->width;
        const int height = encoder->height;
        const int fps = encoder->framerate.num;
        // The band is whole rows of macroblocks, so the parts above and below are too.
        const int top = qBound(0, bandTop, height) / 16 * 16;
        const int bottom = qMin(height, (qBound(top, bandBottom, height) + 15) / 16 * 16);
        if (bottom <= top)
            return false;
        // The band stays what the first picture gave.
        if (rows)
            return rows->bandTop == top && rows->bandBottom == bottom;
        rows = std::make_unique<KeyRows>();
        rows->bandTop = top;
        rows->bandBottom = bottom;
        // The file's parameter sets are the ready-made frames' (made by an encoder of the whole
        // picture set up as the file's own), unless its own encoder wrote first.
        if (parameterSets.isEmpty()) {
            const std::shared_ptr<const SkipFrames> made = skipFramesFor(width, height, fps);
            if (!made)
                return false;
            parameterSets = made->parameterSets;
        }
        QByteArray sps;
        for (const QByteArray& unit :
            nalUnitList(reinterpret_cast<const uint8_t*>(parameterSets.constData()), parameterSets.size())) {
            if ((unit[0] & 0x1f) == 7)
                sps = unit;
            else if ((unit[0] & 0x1f) == 8)
                rows->pps = unit;
        }
        rows->syntax = sliceSyntaxOf(sps, rows->pps);
        if (!rows->syntax.valid)
            return false;
        const int edges[4] = { 0, top, bottom, height };
        for (int i = 0; i < 3; ++i) {
            RowPart& part = rows->parts[i];
            part.top = edges[i];
            part.height = edges[i + 1] - edges[i];
            part.firstMb = quint32(part.top / 16 * ((width + 15) / 16));
            if (part.height == 0)
                continue;
            const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
            part.encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (!part.encoder)
                return false;
            setUpH264(part.encoder, width, part.height, fps);
            part.frame = av_frame_alloc();
            if (avcodec_open2(part.encoder, codec, nullptr) < 0 || !part.frame)
                return false;
            part.frame->format = AV_PIX_FMT_YUV420P;
            part.frame->width = width;
            part.frame->height = part.height;
            if (av_frame_get_buffer(part.frame, 0) < 0)
                return false;
            part.scaler = sws_getContext(width, part.height, AV_PIX_FMT_BGRA, width, part.height,
                AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!part.scaler)
                return false;
        }
        return true;
    }

    // Encodes a part's rows of source; its slices (NAL units without start codes), none on failure.
    QList<QByteArray> encodePart(RowPart& part, const QImage& source)
    {
        QList<QByteArray> slices;
        if (av_frame_make_writable(part.frame) < 0)
            return slices;
        const uint8_t* planes[1] = { source.constScanLine(part.top) };
        const int strides[1] = { int(source.bytesPerLine()) };
        sws_scale(part.scaler, planes, strides, 0, part.height, part.frame->data, part.frame->linesize);
        QByteArray sps;
        QByteArray pps;
        for (const QByteArray& unit : encodeKey(part.encoder, part.frame, part.pts++, packet)) {
            const int type = unit[0] & 0x1f;
            if (type == 5)
                slices.append(unit);
            else if (type == 7)
                sps = unit;
            else if (type == 8)
                pps = unit;
        }
        // Its slices read as the file's: the same picture parameters, the same header fields.
        if (!part.checked && !slices.isEmpty()) {
            part.checked = pps == rows->pps && sameSyntax(sliceSyntaxOf(sps, pps), rows->syntax);
            if (!part.checked)
                slices.clear();
        }
        return slices;
    }

    // The slices moved to a part's place in a picture numbered number; false when one cannot be.
    bool moveSlices(const QList<QByteArray>& slices, const RowPart& part, quint32 number, QByteArray* out)
    {
        for (const QByteArray& slice : slices) {
            const QByteArray moved
                = movedSlice(slice.constData(), slice.size(), rows->syntax, part.firstMb, number);
            if (moved.isEmpty())
                return false;
            out->append(moved);
        }
        return true;
    }

    // The key frame of source (in the file's size) as a backdrop's rows and the band's; false
    // when the stream does not join (nothing was written then, unless *written says so).
    bool joinKey(const QImage& source, int backdrop, int bandTop, int bandBottom, qint64 time, bool* written)
    {
        *written = false;
        if (!startRows(bandTop, bandBottom))
            return false;
        KeyRows& r = *rows;
        const quint32 number = r.keys & 1;
        QByteArray band;
        const QList<QByteArray> bandSlices = encodePart(r.parts[1], source);
        if (bandSlices.isEmpty() || !moveSlices(bandSlices, r.parts[1], number, &band))
            return false;
        auto found = r.backdrops.constFind(backdrop);
        if (found == r.backdrops.cend()) {
            std::array<std::array<QByteArray, 2>, 2> outside;
            for (int side = 0; side < 2; ++side) {
                RowPart& part = r.parts[side * 2];
                if (part.height == 0)
                    continue;
                const QList<QByteArray> slices = encodePart(part, source);
                if (slices.isEmpty() || !moveSlices(slices, part, 0, &outside[0][side])
                    || !moveSlices(slices, part, 1, &outside[1][side]))
                    return false;
            }
            found = r.backdrops.insert(backdrop, outside);
        }
        const std::array<QByteArray, 2>& kept = (*found)[number];
        QByteArray bytes;
        bytes.reserve(parameterSets.size() + kept[0].size() + band.size() + kept[1].size());
        bytes.append(parameterSets);
        bytes.append(kept[0]);
        bytes.append(band);
        bytes.append(kept[1]);
        ++r.keys;
        sinceKey = 0;
        // The writer's own encoder did not see this frame: its next one is a key frame.
        encoderInStep = false;
        *written = true;
        return writeH264(
            reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), nextPts++, true, time);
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

bool KVVideoFileWriter::writeKeyFrame(
    const QImage& picture, qint64 deviceTimeUs, int backdrop, int bandTop, int bandBottom)
{
    if (!m_codec || picture.isNull())
        return false;
    Codec& codec = *m_codec;
    if (!codec.h264 || codec.rowsFailed || picture.width() != codec.encoder->width
        || picture.height() != codec.encoder->height)
        return writeFrame(picture, deviceTimeUs);
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    bool written = false;
    const bool joined = codec.joinKey(source, backdrop, bandTop, bandBottom, deviceTimeUs, &written);
    if (!joined && written)
        return false; // the file could not take it
    if (!joined) {
        qCDebug(lcAdapter) << "key frames of" << m_path << "are encoded whole: their rows do not join";
        codec.rowsFailed = true;
        codec.rows.reset();
        return writeFrame(picture, deviceTimeUs);
    }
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
