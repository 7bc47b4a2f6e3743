/*
 * Builds the stream records of a recorder's channels and applies the ones a client sets.
 * defaultRecord writes a capability table into the record, then marks the entry, frame rate and
 * bitrate that match the running stream. set checks the request, stores it through KVSimParamStore
 * and only then passes each channel's size, rate and on/off state to
 * KVAdapterCore::setChannelStream. The resolution byte links the two: it is an index into the
 * table carried in the same record.
 */
#include "kvsimnvrstreams.h"

#include "kvadaptercore.h"
#include "kvsimparamstore.h"
#include "kvsimrecorder.h"

#include <QtEndian>

#include <climits>
#include <cstring>

namespace KVSimNvrStreams {

namespace {

constexpr int IdMain = 570;
constexpr int IdSub = 571;
constexpr int IdMobile = 572;
constexpr int RecordSize = 124;
constexpr int OffsetBitrateMode = 8;
constexpr int OffsetBitrateIndex = 9;
constexpr int OffsetBitrate = 10;
constexpr int OffsetOnOff = 14;
constexpr int OffsetFrameRate = 17;
constexpr int OffsetResolution = 18;
constexpr int OffsetOnOffOffered = 19;
// Eight entries of 12 bytes fill offsets 20 to 115, which is why the mobile flag follows at 116.
constexpr int OffsetEntries = 20;
constexpr int EntrySize = 12;
constexpr int EntryCount = 8;
constexpr int OffsetMobileOn = 116;

// One picture size a camera can encode, with its frame rate range. Bit n of the mask allows entry
// n of the stream's bitrate list.
struct Entry
{
    int lowestRate;
    int highestRate;
    int width;
    int height;
    quint32 mask;
};

// Both ends are included: bits(0, 2) is 7. The last bit must stay below 32, the width of the mask.
constexpr quint32 bits(int first, int last)
{
    quint32 mask = 0;
    for (int n = first; n <= last; ++n)
        mask |= quint32(1) << n;
    return mask;
}

// Bitrate masks name entries of the stream's list (main: 0-27 in order, 28 = 3072).
constexpr quint32 Main3072 = quint32(1) << 28;
// A row's position in these tables is the number clients see in the resolution byte, so reordering
// rows changes what a record means.
const QList<Entry> NvrWideMain { { 1, 20, 2560, 1440, bits(0, 27) | Main3072 },
    { 1, 25, 1920, 1080, bits(0, 25) | Main3072 }, { 1, 25, 1280, 720, bits(0, 24) },
    { 1, 25, 704, 576, bits(0, 21) } };
const QList<Entry> NvrMain { { 1, 25, 1920, 1080, bits(0, 25) | Main3072 }, { 1, 25, 1280, 720, bits(0, 24) },
    { 1, 25, 704, 576, bits(0, 21) } };
const QList<Entry> NewerMain { { 1, 15, 1920, 1080, bits(0, 25) }, { 1, 25, 1280, 720, bits(0, 24) | Main3072 },
    { 1, 25, 704, 576, bits(0, 21) }, { 1, 25, 352, 288, bits(0, 17) } };
const QList<Entry> Sub { { 1, 25, 704, 576, bits(0, 21) }, { 1, 25, 640, 360, bits(0, 19) },
    { 1, 25, 352, 288, bits(0, 18) }, { 1, 15, 176, 144, bits(0, 14) } };
const QList<Entry> Mobile { { 1, 15, 352, 288, bits(0, 17) }, { 1, 15, 176, 144, bits(0, 13) } };

// Positions here are the mask's bit numbers, so a new rate can only go at the end. 3072 stands
// last, out of order, so a higher index does not always mean a higher rate.
const QList<int> MainKbps { 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024,
    1280, 1536, 1792, 2048, 4096, 5120, 6144, 8192, 10240, 12288, 3072 };
const QList<int> SubKbps { 8, 16, 24, 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 768, 1024,
    1536, 2048, 3072, 4096, 5120 };

quint8 u8(const QByteArray& record, int offset)
{
    return offset < record.size() ? quint8(record.at(offset)) : 0;
}

// Low byte first: the bytes 0x00 0x05 give 1280. A read that would pass the end gives 0.
quint16 u16(const QByteArray& record, int offset)
{
    if (offset < 0 || offset + 2 > record.size())
        return 0;
    return quint16(quint8(record.at(offset)) | quint8(record.at(offset + 1)) << 8);
}

// Channels alternate two camera models on a recorder with IP channels, so a copy between them
// meets sizes one of them lacks.
const QList<Entry>& entriesOf(const KVSimRecorder& recorder, int paramId, int channel)
{
    if (paramId == IdSub)
        return Sub;
    if (paramId == IdMobile)
        return Mobile;
    if (recorder.deviceKind() == 3)
        return channel % 2 == 0 ? NvrWideMain : NvrMain;
    return NewerMain;
}

// The entry nearest the running size (an exact one when listed).
int entryFor(const QList<Entry>& entries, int width, int height)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < entries.size(); ++i) {
        // Compares pixel counts, not sides. In NewerMain, 960x540 (518400) is 112896 away from
        // 704x576 and 403200 from 1280x720, so entry 2 is chosen. On a tie the earlier entry
        // stays.
        const int distance = qAbs(entries.at(i).width * entries.at(i).height - width * height);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

bool serves(int paramId)
{
    return paramId == IdMain || paramId == IdSub || paramId == IdMobile;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId, int channel)
{
    QByteArray record(RecordSize, '\0');
    qToLittleEndian(quint32(RecordSize), record.data());
    qToLittleEndian(quint32(channel), record.data() + 4);
    const QList<Entry>& entries = entriesOf(recorder, paramId, channel);
    // Entries beyond the table stay zero from the record's initial fill.
    for (int i = 0; i < entries.size() && i < EntryCount; ++i) {
        char* at = record.data() + OffsetEntries + EntrySize * i;
        const Entry& entry = entries.at(i);
        at[0] = char(entry.lowestRate);
        at[1] = char(entry.highestRate);
        qToLittleEndian(quint16(entry.width), at + 4);
        qToLittleEndian(quint16(entry.height), at + 6);
        qToLittleEndian(entry.mask, at + 8);
    }
    // The mobile record has no format of its own here and reports the sub stream's.
    const KVSimStreamFormat format = recorder.streamFormat(channel, paramId != IdMain);
    const int current = entryFor(entries, format.width, format.height);
    const Entry& entry = entries.at(current);
    record[OffsetResolution] = char(current);
    // The running rate is forced into the entry's range: 25 frames at 2560x1440 is reported as 20.
    record[OffsetFrameRate] = char(qBound(entry.lowestRate, format.framesPerSecond, entry.highestRate));
    // The highest bitrate the entry allows, from the list.
    const QList<int>& kbps = paramId == IdMain ? MainKbps : SubKbps;
    int index = 0;
    for (int n = 0; n < kbps.size() && n < 32; ++n) {
        // Compares rates rather than indexes. For NewerMain's 1280x720, index 24 (6144) is kept
        // although the mask also allows index 28 (3072). Mobile uses only the first 20 entries of
        // the sub list.
        if (((entry.mask >> n) & 1) && (paramId != IdMobile || n < 20) && kbps.at(n) > kbps.at(index))
            index = n;
    }
    record[OffsetBitrateMode] = 0;
    record[OffsetBitrateIndex] = char(index);
    qToLittleEndian(quint16(kbps.at(index)), record.data() + OffsetBitrate);
    // Main streams can be switched off on this profile's even channels (every channel of a
    // recorder without IP channels).
    const bool switchable = paramId == IdMain && (recorder.deviceKind() != 3 || channel % 2 == 0);
    record[OffsetOnOffOffered] = char(switchable ? 1 : 0);
    record[OffsetOnOff] = char(recorder.streamServed(channel, paramId != IdMain) ? 1 : 0);
    if (paramId == IdMobile)
        record[OffsetMobileOn] = 1;
    return record;
}

int set(const QString& recorderId, const ParamSetRequest* request)
{
    if (!request || !serves(request->paramId))
        return KVAdapterFailure;
    KVAdapterCore& core = KVAdapterCore::instance();
    const int channels = core.channelCountOf(recorderId);
    if (!request->items || request->itemCount <= 0 || request->itemCount > channels)
        return KVAdapterFailure;
    // The records are the channels in order, or those a selector in the header names.
    QList<int> targets;
    const auto* selector = static_cast<const ParamSelector*>(request->header);
    // Item i belongs to the i-th channel collected here: a mask of 0x5 sends item 0 to channel 0
    // and item 1 to channel 2. Without a selector, or with all bits set, every channel counts;
    // otherwise the mask reaches only channels below 32.
    for (int channel = 0; channel < channels; ++channel) {
        if (!selector || selector->channelMask == 0xFFFFFFFFu
            || (channel < 32 && (selector->channelMask & (1u << channel))))
            targets.append(channel);
    }
    const auto* items = static_cast<const char*>(request->items);
    // All size words are checked before anything is stored, so one bad record refuses the whole
    // request.
    for (int i = 0; i < request->itemCount; ++i) {
        if (qFromLittleEndian<quint32>(items + qsizetype(i) * RecordSize) != quint32(RecordSize))
            return KVAdapterFailure;
    }
    const int result = KVSimParamStore::setOf(recorderId, request);
    if (result != KVAdapterSuccess || request->paramId == IdMobile)
        return result; // the simulation has no third live stream
    const bool sub = request->paramId == IdSub;
    for (int i = 0; i < request->itemCount && i < targets.size(); ++i) {
        const int channel = targets.at(i);
        const QByteArray record(items + qsizetype(i) * RecordSize, RecordSize);
        const int entry = u8(record, OffsetResolution);
        // An index outside the eight entries skips this channel's stream change; the remaining
        // records are still applied.
        if (entry >= EntryCount)
            continue;
        // The size comes from the table in the client's own record, not from entriesOf. Entry 2
        // starts at 20 + 24 = 44, with its width at 48 and height at 50.
        const int at = OffsetEntries + EntrySize * entry;
        const int width = u16(record, at + 4);
        const int height = u16(record, at + 6);
        const int rate = u8(record, OffsetFrameRate);
        // The on/off byte counts only where the record offers the switch; with the offer byte at 0
        // the stream stays served even if the on/off byte is 0.
        const bool served = u8(record, OffsetOnOffOffered) != 1 || u8(record, OffsetOnOff) != 0;
        core.setChannelStream(recorderId, channel, sub, width, height, rate, served);
    }
    return result;
}

} // namespace KVSimNvrStreams
