// Reading the library's record files back: their frame times, key frames and pictures.

#include "kvsimfiledecoder.h"

#include "kvadapterlogging.h"
#include "kvvideofilewriter.h"
#include "qkvadaptercontrol.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include "kvcodeclibrary.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 MicrosecondsPerSecond = 1'000'000;

// The largest picture a record file of the library holds (the recorders' streams are at most
// 4096 x 4096). A file that claims a larger one is damaged: refused before a decoder or a picture
// takes memory for its size.
constexpr int MaxPictureSide = 4096;

// Test control: a smaller bound, so that a reader run over many damaged files does not spend its
// time on pictures of the largest size (KVAdapterControl::limitRecordPictureSide).
std::atomic<int> g_pictureSideLimit { MaxPictureSide };

int largestPictureSide()
{
    return g_pictureSideLimit.load();
}

int largestPicturePixels()
{
    return largestPictureSide() * largestPictureSide();
}

bool pictureSizeFits(int width, int height)
{
    const int side = largestPictureSide();
    return width > 0 && height > 0 && width <= side && height <= side;
}

struct InputFile
{
    AVFormatContext* format = nullptr;
    int stream = -1;

    ~InputFile() { avformat_close_input(&format); }

    bool open(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
            return false;
        // The decoders that read the streams' parameters: one thread each (a file is read while
        // many plays run) and no picture beyond the bound.
        std::vector<AVDictionary*> options(format->nb_streams, nullptr);
        for (AVDictionary*& streamOptions : options) {
            av_dict_set(&streamOptions, "threads", "1", 0);
            av_dict_set_int(&streamOptions, "max_pixels", largestPicturePixels(), 0);
        }
        const int found = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
        for (AVDictionary*& streamOptions : options)
            av_dict_free(&streamOptions);
        if (found < 0)
            return false;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0)
            return false;
        const AVCodecParameters* parameters = format->streams[stream]->codecpar;
        // A size the stream does not tell yet is read from its pictures, within the bound.
        return (parameters->width == 0 && parameters->height == 0)
            || pictureSizeFits(parameters->width, parameters->height);
    }
};

// Whether a packet of the video stream is one of the file's frames, by the rule of
// KVRecordFileFrames.
bool isFrame(const AVPacket* packet, bool timed, qint64* time)
{
    *time = 0;
    const bool hasTime = kvFrameTimeIn(packet->data, packet->size, time) && *time > 0;
    return timed ? hasTime : true;
}

} // namespace

bool kvFrameTimeIn(const unsigned char* data, int size, qint64* time)
{
    const unsigned char* uuid = KVVideoFileWriter::FrameTimeUuid;
    for (int i = 0; i + 16 <= size; ++i) {
        if (std::memcmp(data + i, uuid, 16) != 0)
            continue;
        quint64 value = 0;
        int bytes = 0;
        int zeros = 0;
        for (int at = i + 16; at < size && bytes < 8; ++at) {
            const unsigned char byte = data[at];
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

KVRecordFileFrames kvReadRecordFileFrames(const QString& path)
{
    KVRecordFileFrames result;
    InputFile file;
    if (!file.open(path))
        return result;
    const AVCodecParameters* parameters = file.format->streams[file.stream]->codecpar;
    result.width = parameters->width;
    result.height = parameters->height;
    int packets = 0;
    QList<int> packetKeys; // for a file without frame times: every packet is a frame
    AVPacket* packet = av_packet_alloc();
    // A damaged file reads as far as it can.
    while (packet && av_read_frame(file.format, packet) >= 0) {
        if (packet->stream_index == file.stream) {
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (key)
                packetKeys.append(packets);
            ++packets;
            qint64 time = 0;
            if (kvFrameTimeIn(packet->data, packet->size, &time) && time > 0) {
                if (key)
                    result.keyFrames.append(int(result.times.size()));
                result.times.append(time);
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    result.readable = packets > 0;
    result.timed = !result.times.isEmpty();
    if (result.times.size() >= 2) {
        const qint64 step = (result.times.last() - result.times.first()) / (result.times.size() - 1);
        if (step > 0)
            result.framesPerSecond
                = int(qBound<qint64>(qint64(1), (MicrosecondsPerSecond + step / 2) / step, qint64(120)));
    }
    if (!result.timed && packets > 0) {
        result.times.resize(packets, 0);
        result.keyFrames = packetKeys;
    }
    return result;
}

// --- Decoder ------------------------------------------------------------------------------------

struct KVRecordFileDecoder::Codec
{
    InputFile input;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr; // the latest picture decoded
    AVFrame* received = nullptr;
    int frameIndex = -1; // the frame held in frame
    SwsContext* scaler = nullptr;

    ~Codec()
    {
        sws_freeContext(scaler);
        av_frame_free(&received);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
};

KVRecordFileDecoder::KVRecordFileDecoder() = default;

KVRecordFileDecoder::~KVRecordFileDecoder() = default;

bool KVRecordFileDecoder::open(const QString& path, const KVRecordFileFrames& frames)
{
    close();
    m_path = path;
    m_frames = frames;
    if (m_frames.keyFrames.isEmpty() || m_frames.keyFrames.first() != 0)
        m_frames.keyFrames.prepend(0); // the file's start is where a decoder can always begin
    if (!restart()) {
        close();
        return false;
    }
    return true;
}

void KVRecordFileDecoder::close()
{
    m_codec.reset();
    m_path.clear();
    m_frames = KVRecordFileFrames();
    m_nextFrame = 0;
    m_decodedFrame = -1;
    m_picture = QImage();
}

bool KVRecordFileDecoder::isOpen() const
{
    return m_codec != nullptr;
}

bool KVRecordFileDecoder::restart()
{
    // A file still being written ends in a cut-off packet, which the library remarks on.
    kvRouteCodecMessages();
    auto codec = std::make_unique<Codec>();
    if (!codec->input.open(m_path))
        return false;
    const AVCodecParameters* parameters = codec->input.format->streams[codec->input.stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return false;
    codec->decoder = avcodec_alloc_context3(decoder);
    if (!codec->decoder || avcodec_parameters_to_context(codec->decoder, parameters) < 0)
        return false;
    // A picture for every packet at once; one thread a play, as many plays run side by side.
    codec->decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    codec->decoder->thread_count = 1;
    codec->decoder->max_pixels = largestPicturePixels();
    if (avcodec_open2(codec->decoder, decoder, nullptr) < 0)
        return false;
    codec->packet = av_packet_alloc();
    codec->frame = av_frame_alloc();
    codec->received = av_frame_alloc();
    if (!codec->packet || !codec->frame || !codec->received)
        return false;
    m_codec = std::move(codec);
    m_nextFrame = 0;
    return true;
}

bool KVRecordFileDecoder::readFrame(bool decode)
{
    Codec& codec = *m_codec;
    while (av_read_frame(codec.input.format, codec.packet) >= 0) {
        qint64 time = 0;
        const bool video = codec.packet->stream_index == codec.input.stream;
        const bool frame = video && isFrame(codec.packet, m_frames.timed, &time);
        if (video && decode && avcodec_send_packet(codec.decoder, codec.packet) >= 0) {
            // A failed receive empties the frame it was given: the last picture is kept apart.
            while (avcodec_receive_frame(codec.decoder, codec.received) >= 0) {
                av_frame_unref(codec.frame);
                av_frame_move_ref(codec.frame, codec.received);
                codec.frameIndex = m_nextFrame;
            }
        }
        av_packet_unref(codec.packet);
        if (frame) {
            ++m_nextFrame;
            return true;
        }
    }
    return false;
}

QImage KVRecordFileDecoder::picture(int index)
{
    if (!m_codec || index < 0 || index >= m_frames.times.size())
        return m_picture;
    if (index == m_decodedFrame)
        return m_picture;
    // The key frame to start from: the last one at or before the frame; going forward only when
    // it lies beyond what has been read.
    const auto key = std::upper_bound(m_frames.keyFrames.cbegin(), m_frames.keyFrames.cend(), index) - 1;
    const int start = *key;
    if (index < m_nextFrame && !restart())
        return m_picture;
    if (start > m_nextFrame) {
        // Frames before the key frame are passed over unread by the decoder.
        avcodec_flush_buffers(m_codec->decoder);
        while (m_nextFrame < start && readFrame(false)) {
        }
    }
    while (m_nextFrame <= index && readFrame(true)) {
    }
    Codec& codec = *m_codec;
    if (codec.frameIndex < 0 || codec.frameIndex == m_decodedFrame)
        return m_picture;
    const AVFrame* frame = codec.frame;
    if (!pictureSizeFits(frame->width, frame->height))
        return m_picture;
    codec.scaler = sws_getCachedContext(codec.scaler, frame->width, frame->height, AVPixelFormat(frame->format),
        frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!codec.scaler)
        return m_picture;
    QImage picture(frame->width, frame->height, QImage::Format_RGB32);
    if (picture.isNull())
        return m_picture; // no memory for it
    uint8_t* planes[4] = { picture.bits(), nullptr, nullptr, nullptr };
    const int strides[4] = { int(picture.bytesPerLine()), 0, 0, 0 };
    sws_scale(codec.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    m_picture = picture;
    m_decodedFrame = codec.frameIndex;
    return m_picture;
}

namespace KVAdapterControl {

void limitRecordPictureSide(int side)
{
    g_pictureSideLimit = side > 0 ? qMin(side, MaxPictureSide) : MaxPictureSide;
}

} // namespace KVAdapterControl
