#pragma once

#include <QImage>
#include <QString>

#include <memory>

// Writes a picture at exactly path, in the format its suffix names ("png", "jpg", "bmp" ...), the
// file the user's alone; false, with no file left, when it cannot.
bool kvWritePicture(const QImage& picture, const QString& path);

// Writes the pictures of a stream to a video file that common players open, in the format its
// suffix names: ".avi" is Motion-JPEG in an AVI container (H.264 when asked for), anything else
// (".264") an H.264 elementary stream. Every H.264 frame carries its device time in a user-data
// SEI message (the identifier below, then the time as 8 big-endian bytes), and a key frame comes
// at least once a second, so a reader can tell times and seek from the file alone. Every writer
// of record files in the library goes through this class.
//
// Not thread-safe: one thread at a time (callers hold their own lock).
class KVVideoFileWriter
{
public:
    // The 16-byte identifier of the frame-time SEI message.
    static const unsigned char FrameTimeUuid[16];

    KVVideoFileWriter();
    ~KVVideoFileWriter();

    KVVideoFileWriter(const KVVideoFileWriter&) = delete;
    KVVideoFileWriter& operator=(const KVVideoFileWriter&) = delete;

    enum class AviVideo { MotionJpeg, H264 };

    // Creates the file (owner read and write only); false, with nothing left behind, when it
    // cannot be made or the encoder cannot start. Width and height are rounded down to even.
    bool open(const QString& path, int width, int height, int framesPerSecond,
        AviVideo aviVideo = AviVideo::MotionJpeg);
    bool isOpen() const;
    // Encodes one picture (scaled to the file's size when it differs) taken at deviceTimeUs.
    bool writeFrame(const QImage& picture, qint64 deviceTimeUs);
    // Encodes one picture taken at deviceTimeUs as a key frame, for a stream whose pictures
    // change only in the rows from bandTop to bandBottom as long as their backdrop (a number the
    // caller gives) stays: pictures of one backdrop are the same outside the band. An H.264 file
    // then encodes the picture outside the band once a backdrop, and at later pictures of it the
    // band's rows alone, joined to the rows kept; the frame decodes to the whole picture. Costs
    // what writeFrame does otherwise (another format, another size, a stream that does not join,
    // a band other than the first picture's).
    bool writeKeyFrame(const QImage& picture, qint64 deviceTimeUs, int backdrop, int bandTop, int bandBottom);
    // The picture written last once more, taken at deviceTimeUs. An H.264 file gets a ready-made
    // frame of skipped blocks instead of an encoded one, so that a picture that stands still
    // for a second costs a few bytes and no encoding. False before the first picture.
    bool repeatFrame(qint64 deviceTimeUs);
    // Flushes the encoder and closes the file; the times stay readable.
    void close();

    QString path() const { return m_path; }
    qint64 firstFrameTime() const { return m_firstTime; }
    qint64 lastFrameTime() const { return m_lastTime; }
    int framesWritten() const { return m_frames; }

private:
    struct Codec;

    QString m_path;
    std::unique_ptr<Codec> m_codec;
    qint64 m_firstTime = 0;
    qint64 m_lastTime = 0;
    int m_frames = 0;
};
