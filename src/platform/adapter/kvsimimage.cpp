/*
 * Turns byte records of on-screen text, camera image and colour settings into a Look, the
 * description of how a simulated channel's picture appears. lookOf fetches a channel's stored
 * records and hands them to lookFrom, which leaves defaults in place for a record that is absent
 * or malformed. defaultRecord builds records in the same layout that lookFrom reads, so offsets
 * must stay in step on both sides. noteSet advances a counter shared by all recorders, and
 * generation reads it, so a caller can tell that a Look it built earlier may be outdated.
 */
#include "kvsimimage.h"

#include "kvadaptercore.h"

#include "kvsimparamstore.h"

#include <QtEndian>

#include <atomic>
#include <cstring>

namespace KVSimImage {

namespace {

// The on-screen text record.
constexpr int OsdNameX = 8;
constexpr int OsdNameY = 10;
constexpr int OsdTimeX = 12;
constexpr int OsdTimeY = 14;
constexpr int OsdName = 16;
constexpr int OsdNameWidth = 40;
constexpr int OsdShowName = 56;
constexpr int OsdShowTime = 57;
constexpr int OsdFormats = 58;
constexpr int OsdChoice = 59;

// The camera image record.
constexpr int ImageScene = 8;
constexpr int ImageDelay = 9;
constexpr int ImageLensFlip = 11;
constexpr int ImageAngleFlip = 12;
constexpr int ImageNoise = 16;
constexpr int ImageNoiseLevel = 17;
constexpr int ImageWdrLevel = 19;
constexpr int ImageWhiteBalance = 21;
constexpr int ImageRed = 22;
constexpr int ImageGreen = 23;
constexpr int ImageBlue = 24;
constexpr int ImageShutter = 28;
constexpr quint8 WhiteBalanceManual = 1;
constexpr int NeutralGain = 128;

// Atomic, so one thread can count a change while another compares, without a lock.
std::atomic<quint64> g_generation { 1 };

quint8 byteAt(const QByteArray& record, int offset)
{
    return offset < record.size() ? quint8(record.at(offset)) : 0;
}

// Both bytes must lie inside the record: with 10 bytes, offset 8 is read but offset 9 gives 0.
quint16 wordAt(const QByteArray& record, int offset)
{
    return offset + 2 <= record.size() ? qFromLittleEndian<quint16>(record.constData() + offset) : 0;
}

// Unlike the readers this checks no bounds, so the record must already hold offset + 2 bytes.
void putWord(QByteArray& record, int offset, quint16 value)
{
    qToLittleEndian(value, record.data() + offset);
}

// A record starts with its own total size as four little-endian bytes, so size must be at least 4;
// the rest is zero.
QByteArray sized(int size)
{
    QByteArray record(size, '\0');
    qToLittleEndian(quint32(size), record.data());
    return record;
}

// The length is compared first, so an empty or short record is rejected before its four size bytes
// are read.
bool isRecord(const QByteArray& record, int size)
{
    return record.size() == size && qFromLittleEndian<quint32>(record.constData()) == quint32(size);
}

} // namespace

bool serves(int id)
{
    return id == IdOsd || id == IdDeviceImage || id == IdChannelImage;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int id, int item)
{
    Q_UNUSED(recorder);
    if (id == IdOsd) {
        QByteArray record = sized(OsdSize);
        putWord(record, OsdNameX, 16);
        putWord(record, OsdNameY, 40);
        putWord(record, OsdTimeX, 16);
        putWord(record, OsdTimeY, 530);
        // Items count from 0: item 0 becomes "CH01" and item 11 "CH12".
        const QByteArray name = QStringLiteral("CH%1").arg(item + 1, 2, 10, QLatin1Char('0')).toUtf8();
        // At most 39 bytes are copied, so a zero from sized() always ends the name.
        std::memcpy(record.data() + OsdName, name.constData(), size_t(qMin<qsizetype>(name.size(), OsdNameWidth - 1)));
        record[OsdShowName] = 1;
        record[OsdShowTime] = 1;
        record[OsdFormats] = char(1 << 4); // year first, 24-hour
        // Every fourth channel's camera does not offer the last choice.
        record[OsdChoice] = char(item % 4 == 3 ? 2 : 0);
        return record;
    }
    QByteArray record = sized(ImageSize);
    record[ImageScene] = 0;
    record[ImageDelay] = 1;
    record[ImageNoise] = 1;
    record[ImageNoiseLevel] = 64;
    record[ImageWdrLevel] = 64;
    record[ImageWhiteBalance] = 0;
    // 128 may turn negative in a signed char, but byteAt reads it back through quint8 as 128.
    record[ImageRed] = char(NeutralGain);
    record[ImageGreen] = char(NeutralGain);
    record[ImageBlue] = char(NeutralGain);
    qToLittleEndian(qint32(1), record.data() + ImageShutter);
    return record;
}

// The high four bits pick the date order and the low four the clock: 0x21 gives "dd/MM/yyyy
// hh:mm:ss AP". An order above 2 falls back to year first.
QString timeFormatOf(quint8 formats)
{
    static const char* const dates[] = { "MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy" };
    const int date = formats >> 4;
    const bool twelveHour = (formats & 0x0F) == 1;
    return QLatin1String(dates[date >= 0 && date < 3 ? date : 1])
        + (twelveHour ? QStringLiteral(" hh:mm:ss AP") : QStringLiteral(" HH:mm:ss"));
}

Look lookFrom(const QByteArray& osd, const QByteArray& image, const QByteArray& colour, int colourMaximum)
{
    Look look;
    look.colourMaximum = colourMaximum;
    look.hue = look.brightness = look.contrast = look.saturation = look.colourMiddle();
    if (isRecord(colour, ColourSize)) {
        // Size and channel mask come first, then the four values.
        auto value = [&colour, colourMaximum](int at) {
            return qBound(0, int(byteAt(colour, at)), colourMaximum);
        };
        look.hue = value(8);
        look.brightness = value(9);
        look.contrast = value(10);
        look.saturation = value(11);
    }
    if (isRecord(osd, OsdSize)) {
        look.osdSet = true;
        look.showName = byteAt(osd, OsdShowName) != 0;
        look.showTime = byteAt(osd, OsdShowTime) != 0;
        const char* start = osd.constData() + OsdName;
        // A name may fill all 40 bytes with no zero; the width then limits it, so the flags behind
        // it are not read as text.
        const void* zero = std::memchr(start, 0, OsdNameWidth);
        look.name = QString::fromUtf8(start, zero ? int(static_cast<const char*>(zero) - start) : OsdNameWidth);
        look.nameAt = QPointF(wordAt(osd, OsdNameX), wordAt(osd, OsdNameY));
        look.timeAt = QPointF(wordAt(osd, OsdTimeX), wordAt(osd, OsdTimeY));
        look.timeFormat = timeFormatOf(byteAt(osd, OsdFormats));
    }
    if (isRecord(image, ImageSize)) {
        look.mirror = byteAt(image, ImageLensFlip) == 1;
        look.turn = byteAt(image, ImageAngleFlip) == 1;
        if (byteAt(image, ImageWhiteBalance) == WhiteBalanceManual) {
            const int red = byteAt(image, ImageRed);
            const int green = byteAt(image, ImageGreen);
            const int blue = byteAt(image, ImageBlue);
            // Gains away from the neutral middle tint the picture, the further the stronger.
            const int spread = qMax(qMax(qAbs(red - NeutralGain), qAbs(green - NeutralGain)), qAbs(blue - NeutralGain));
            // The spread becomes the tint's opacity, held to 20-110: red 138 with the others at
            // 128 gives 10, raised to 20. With all three at 128 no tint is set.
            if (spread > 0)
                look.tint = QColor(red, green, blue, qBound(20, spread, 110));
        }
    }
    return look;
}

Look lookOf(const QString& recorderId, int channel)
{
    QByteArray osd;
    QByteArray image;
    QByteArray colour;
    KVSimParamStore::storedRecord(recorderId, IdOsd, channel, &osd);
    // A channel's own image record wins; the device-wide one, stored under channel -1, is only the
    // fallback.
    if (!KVSimParamStore::storedRecord(recorderId, IdChannelImage, channel, &image))
        KVSimParamStore::storedRecord(recorderId, IdDeviceImage, -1, &image);
    int colourMaximum = NarrowColourMaximum;
    // The range matters only for stored colour values, so the recorder is looked up only then; if
    // it isn't found, the narrow range stays.
    if (KVSimParamStore::storedRecord(recorderId, IdColour, channel, &colour)) {
        KVSimRecorder recorder;
        if (KVAdapterCore::instance().recorderSnapshot(recorderId, &recorder))
            colourMaximum = colourMaximumOf(recorder);
    }
    return lookFrom(osd, image, colour, colourMaximum);
}

int colourMaximumOf(const KVSimRecorder& recorder)
{
    // The range the recorder's information tells (bits 8 to 11 of its second word): 3 wide.
    return (recorder.deviceInfoByte(5) & 0x0F) == 3 ? WideColourMaximum : NarrowColourMaximum;
}

quint64 generation()
{
    return g_generation.load();
}

// Call it after the new record is stored: a reader that sees the new number earlier could rebuild
// from the old record and keep it. Colour is counted too, since lookOf reads it although serves()
// excludes it.
void noteSet(int id)
{
    if (serves(id) || id == IdColour)
        ++g_generation;
}

} // namespace KVSimImage
