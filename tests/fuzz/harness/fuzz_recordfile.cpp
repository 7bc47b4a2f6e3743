// Local record files as the client reads them back: the frame time a packet carries, the frames
// and times of a whole .264 or .avi file, the time range the local index probes through the
// device library for a row whose times were never saved, and a picture of one frame.
//
// Input: byte 0 the mode (low two bits: 0 one packet, 1 a .264 file, 2 an .avi file, 3 a .264
// file with pictures decoded; bit 2 in mode 3: the first picture is asked again afterwards, which
// makes the decoder start over), byte 1 the frame whose picture is asked for; the rest is the
// packet or the file.
//
// Each opening of a file costs the most (the codec library's probe and decoder set-up), so each
// mode opens as few times as its reading needs: modes 1 and 2 the probe's one, mode 3 the frame
// list's and the decoder's (the probe reads the same frame list, which mode 1 covers).
//
// Pictures larger than 256 x 256 are refused as damaged here, where the library's own bound is
// 4096 x 4096: a mutated stream header claims the largest picture easily, and each picture of
// that size (the probe's decoding of the first frames, a decoder's every frame) takes memory the
// checker hands out fresh every time, which costs seconds an input. The refusal and everything
// below the bound run the same code; the seeds' pictures are far smaller.

#include "recordsupport.h"

#include "localrecord/kvrecordfiletimes.h"
#include "platform/adapter/kvsimfiledecoder.h"
#include "platform/adapter/qkvadaptercontrol.h"

#include <QFile>

namespace {

constexpr int LargestPictureSide = 256;

// A new name for every input, so that nothing read from an earlier file can answer for this one.
QString recordPath(const char* suffix)
{
    static quint64 counter = 0;
    return QString::fromLocal8Bit(FuzzRecordSupport::homeFolder()) + QStringLiteral("/record-")
        + QString::number(++counter) + QLatin1String(suffix);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void probeRecordFile(const QString& path)
{
    // The index's probe reads the file's frames through the library.
    QDateTime begin;
    QDateTime end;
    kvProbeRecordFileTimes(path, &begin, &end);
}

void decodeRecordFile(const QString& path, int pictureFrame, bool back)
{
    const KVRecordFileFrames frames = kvReadRecordFileFrames(path);
    for (int key : frames.keyFrames) {
        if (key < 0 || key >= frames.times.size())
            __builtin_trap(); // a key frame the list of frames does not hold
    }
    KVRecordFileDecoder decoder;
    if (frames.readable && decoder.open(path, frames)) {
        // Forward: the decoder goes on from where it is.
        decoder.picture(pictureFrame / 2);
        decoder.picture(pictureFrame);
        if (back)
            decoder.picture(pictureFrame / 2);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The index probes a file's times through the device library.
    if (!FuzzRecordSupport::ensureDeviceLibrary())
        qFatal("the device library does not start");
    KVAdapterControl::limitRecordPictureSide(LargestPictureSide);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRecordSupport::InputReader input(data, size);
    const quint8 modeByte = input.u8();
    const int mode = modeByte & 0x03;
    const bool back = (modeByte & 0x04) != 0;
    const int pictureFrame = input.u8();
    const QByteArray body = input.rest();

    if (mode == 0) {
        qint64 time = 0;
        kvFrameTimeIn(reinterpret_cast<const unsigned char*>(body.constData()), int(body.size()), &time);
        return 0;
    }

    const QString path = recordPath(mode == 2 ? ".avi" : ".264");
    if (writeFile(path, body)) {
        if (mode == 3)
            decodeRecordFile(path, pictureFrame, back);
        else
            probeRecordFile(path);
    }
    QFile::remove(path);
    return 0;
}
