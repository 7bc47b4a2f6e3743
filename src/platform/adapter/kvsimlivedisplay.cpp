/*
 * Supplies the default records of three parameter ids, works out which channel name a client has
 * set, and counts 501 sets so that cached pictures can be redrawn. defaultRecord writes the
 * factory name into both name fields, and nameOf later compares the stored record with that same
 * name to see what changed. applied has to run after the record is stored: counted earlier, a
 * picture could be redrawn with the old name and then pass for current. The atomic counter is the
 * only state kept here.
 */
#include "kvsimlivedisplay.h"

#include "kvsimparamstore.h"
#include "qkvadapterstreamrecords.h"

#include <QtEndian>

#include <atomic>
#include <cstring>

namespace KVSimLiveDisplay {

namespace {

constexpr int ItemHeader = -1;
constexpr int HeaderSize = 8;
constexpr int RecordSize = 104;

constexpr int OffsetPosition = 8;
constexpr int OffsetCovert = 9;
constexpr int OffsetName = 12;
constexpr int NameWidth = 20;
constexpr int OffsetLongName = 40;
constexpr int LongNameWidth = 32;

constexpr int ByteStandard = 167;

constexpr quint8 NoFirstSwitch = 255;
// Mobile streams run slowly: at most the rate every channel may have at once.
constexpr int MobileRatePal = 5;
constexpr int MobileRateNtsc = 6;
constexpr int NewerMobileRate = 6;
constexpr int NewerMobileBitrate = 7; // 96 Kbps
constexpr int MobileBitratePosition = 2;

std::atomic<quint64> g_namesGeneration { 0 };

bool newer(const KVSimRecorder& recorder)
{
    return recorder.deviceKind() == 3 || recorder.deviceKind() == 4;
}

// Channels count from 0, names from 1: channel 0 is CH1. nameOf compares against this text, so a
// changed pattern would make factory names already stored look like client names.
QString factoryName(int channel)
{
    return QStringLiteral("CH%1").arg(channel + 1);
}

// Leaves room for a closing zero but does not write one, so it relies on a zero-filled record.
void putName(QByteArray& record, int offset, int width, const QString& name)
{
    const QByteArray bytes = name.toUtf8().left(width - 1);
    std::memcpy(record.data() + offset, bytes.constData(), size_t(bytes.size()));
}

QString nameAt(const QByteArray& record, int offset, int width)
{
    if (record.size() < offset + width)
        return QString();
    const char* start = record.constData() + offset;
    const void* zero = std::memchr(start, 0, size_t(width));
    return QString::fromUtf8(start, zero ? int(static_cast<const char*>(zero) - start) : width);
}

} // namespace

bool serves(int id)
{
    return id == IdLiveDisplay || id == IdMobileStream || id == LensShadeRecord::ParamId;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int id, int item)
{
    // The header has to be answered first: in the branch below, item -1 would be a negative shift
    // count.
    if (id == IdLiveDisplay && item == ItemHeader) {
        QByteArray header(HeaderSize, '\0');
        qToLittleEndian(quint32(HeaderSize), header.data());
        header[5] = 1; // the second device-wide choice starts on
        return header;
    }
    if (id == IdLiveDisplay) {
        QByteArray record(RecordSize, '\0');
        qToLittleEndian(quint32(RecordSize), record.data());
        qToLittleEndian(item < 32 ? quint32(1) << item : 0u, record.data() + 4);
        // Positions repeat every four channels: channel 5 gets 1.
        record[OffsetPosition] = char(item % 4);
        record[OffsetCovert] = 0;
        putName(record, OffsetName, NameWidth, factoryName(item));
        putName(record, OffsetLongName, LongNameWidth, factoryName(item));
        return record;
    }
    if (id == LensShadeRecord::ParamId) {
        QByteArray record(LensShadeRecord::Size, '\0');
        qToLittleEndian(quint32(LensShadeRecord::Size), record.data());
        // Recorder data around the switch, so that a page keeping it can be seen to.
        for (int i = LensShadeRecord::OffsetSwitch + 1; i < LensShadeRecord::Size; ++i)
            record[i] = char(i);
        record[LensShadeRecord::OffsetSwitch] = 1;
        return record;
    }
    // Zero-filled because the whole struct is returned as raw bytes. Ids other than the two
    // handled above land here too, so callers have to ask serves first.
    StreamChannelRecord record {};
    record.size = sizeof record;
    record.channelWord = item >= 0 && item < 32 ? qint32(1u << item) : 0;
    if (newer(recorder)) {
        record.bitrateCode = NewerMobileBitrate;
        record.firstSwitch = NoFirstSwitch;
        record.framesPerSecond = NewerMobileRate;
    } else {
        record.bitrateCode = MobileBitratePosition;
        record.firstSwitch = 1;
        const int limit = recorder.deviceInfoByte(ByteStandard) == 1 ? MobileRateNtsc : MobileRatePal;
        // A 25 fps stream becomes 5 (6 on NTSC), a 3 fps stream stays at 3, and 0 is raised to 1.
        record.framesPerSecond = quint8(qBound(1, recorder.streamFormat(item, true).framesPerSecond, limit));
    }
    record.limitedSwitch = 1;
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

bool refuses(const KVSimRecorder& recorder, int id)
{
    return id == LensShadeRecord::ParamId && !newer(recorder);
}

void applied(const ParamSetRequest* request)
{
    // Sets that change no name are counted as well; that only costs a redraw.
    if (request && request->paramId == IdLiveDisplay)
        ++g_namesGeneration;
}

QString nameOf(const QString& recorderId, int channel)
{
    QByteArray record;
    if (!KVSimParamStore::storedRecord(recorderId, IdLiveDisplay, channel, &record)
        || record.size() != RecordSize)
        return QString();
    // A client writes the one field its recorder uses and sends the other back as it came, so
    // the field that no longer holds the factory name is the one that was set.
    const QString factory = factoryName(channel);
    const QString longName = nameAt(record, OffsetLongName, LongNameWidth);
    // The long field wins when both differ. On channel 2, long CH3 and short Gate give Gate; a
    // long field the client emptied gives an empty name, which nameOr treats as none.
    if (longName != factory)
        return longName;
    const QString name = nameAt(record, OffsetName, NameWidth);
    return name == factory ? QString() : name;
}

QString nameOr(const QString& recorderId, int channel, const QString& otherName)
{
    const QString name = nameOf(recorderId, channel);
    return name.isEmpty() ? otherName : name;
}

quint64 namesGeneration()
{
    return g_namesGeneration.load();
}

} // namespace KVSimLiveDisplay
