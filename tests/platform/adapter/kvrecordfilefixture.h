#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

// Record files as any player sees them: read with the system's codec libraries, not with the
// library's own reader.
namespace KvTest {

// The packets of a video file; -1 when it does not open as video.
inline int framesInVideoFile(const QString& path)
{
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return -1;
    int frames = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++frames;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return frames;
}

} // namespace KvTest
