#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

// The frame-time message the record writer puts into a packet (KVVideoFileWriter::FrameTimeUuid,
// then 8 big-endian bytes with the stream's emulation-prevention bytes removed). False when the
// packet carries none.
bool kvFrameTimeIn(const unsigned char* data, int size, qint64* time);

// The frames a record file holds, read from the file alone (no picture is decoded). readable is
// false for a file that holds no frame of video at all; a damaged file gives the frames up to
// where it stops reading.
//
// Frame i is the i-th packet of the video stream that carries a frame time; in a file without
// any frame times (another writer's) every packet is a frame and its time is 0.
struct KVRecordFileFrames
{
    bool readable = false;
    bool timed = false; // the file's packets carry frame times
    QList<qint64> times; // device time of every frame, in file order
    QList<int> keyFrames; // indexes into times of the frames a decoder can start from, ascending
    int framesPerSecond = 0; // 0 when the file does not say
    int width = 0;
    int height = 0;
};
KVRecordFileFrames kvReadRecordFileFrames(const QString& path);

// Decodes the pictures of one record file, frame by frame in file order. Going forward it
// decodes every frame up to the one asked for, unless a key frame lies between (then it starts
// from there); going back it starts again from the key frame at or before the frame. One thread
// at a time.
class KVRecordFileDecoder
{
public:
    KVRecordFileDecoder();
    ~KVRecordFileDecoder();

    // frames: what kvReadRecordFileFrames found in the file. False when it cannot be opened.
    bool open(const QString& path, const KVRecordFileFrames& frames);
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }

    // The picture of frame index (RGB32 at the file's size); the last picture decoded before it
    // when the frame itself does not decode (a damaged file), null when there is none.
    QImage picture(int index);

private:
    struct Codec;

    bool restart();
    // Reads the next packet that is a frame; false at the end of what reads.
    bool readFrame(bool decode);

    QString m_path;
    KVRecordFileFrames m_frames;
    std::unique_ptr<Codec> m_codec;
    int m_nextFrame = 0; // index of the frame the next read brings
    int m_decodedFrame = -1; // index of m_picture
    QImage m_picture;
};
