/*
 * Reads and changes the stream record: its capability entries, each with a size, a frame rate
 * range and a bitrate mask, and the chosen settings beside them. A mask bit, a stored bitrate
 * index and a position in bitrateTable() are the same number, which ties the offered lists to the
 * stored values. Copying between channels matches sizes, because each record has entries of its
 * own.
 */
#include "remoteconfig/nvrpages/nvrstreamrecord.h"

#include "remoteconfig/common/recordfields.h"

namespace NvrStreamRecord {

namespace {

int entryOffset(int index)
{
    return OffsetEntries + EntrySize * index;
}

// The twelve kbps values line up with firstRates in defaultColumn(), so a column has to be added
// or removed in both.
struct DefaultRow
{
    int width;
    int height;
    int kbps[12];
};

// Columns: 1, 2-3, 4-5, 6-7, 8-9, 10-11, 12-14, 15-17, 18-19, 20-21, 22-24, 25 and up frames
// per second. 767 at 1280 x 720 and 2-3 frames is what the recorders expect.
constexpr DefaultRow DefaultRows[] = {
    { 1920, 1080, { 1024, 1792, 2048, 3072, 3072, 4096, 4096, 4096, 5120, 5120, 6144, 8192 } },
    { 1280, 720, { 512, 767, 1280, 1536, 1536, 1536, 1792, 1792, 2048, 2048, 3072, 6144 } },
    { 1280, 960, { 512, 896, 1280, 1536, 1792, 2048, 2048, 2048, 3072, 3072, 3072, 6144 } },
    { 720, 576, { 160, 320, 512, 640, 640, 768, 896, 1024, 1280, 1280, 1536, 2048 } },
};

// Keeps the last column whose first rate is not above frameRate: 17 passes 15 but not 18 and gives
// column 7. Rates over 25 stay in column 11.
int defaultColumn(int frameRate)
{
    constexpr int firstRates[] = { 1, 2, 4, 6, 8, 10, 12, 15, 18, 20, 22, 25 };
    int column = 0;
    for (int i = 0; i < 12; ++i) {
        if (frameRate >= firstRates[i])
            column = i;
    }
    return column;
}

// Whether target's entry takes the bitrate settings of source.
bool bitrateFits(const QByteArray& source, const Capability& targetEntry, Stream stream)
{
    const QList<BitrateItem> offered = offeredBitrates(stream, targetEntry.bitrateMask);
    if (offered.isEmpty())
        return false;
    // A typed bitrate need only lie between the lowest and highest offered, while a listed one
    // must itself be on offer: with 512 and 1024 offered, a typed 700 fits.
    if (RecordFields::u8(source, OffsetBitrateMode) == 1) {
        const int kbps = RecordFields::u16(source, OffsetBitrate);
        return kbps >= offered.first().kbps && kbps <= offered.last().kbps;
    }
    const int index = RecordFields::u8(source, OffsetBitrateIndex);
    for (const BitrateItem& item : offered) {
        if (item.index == index)
            return true;
    }
    return false;
}

} // namespace

int paramIdOf(Stream stream)
{
    switch (stream) {
    case Stream::Main:
        return 570;
    case Stream::Sub:
        return 571;
    case Stream::Mobile:
        return 572;
    }
    return 0;
}

// An index outside the entries gives a default Capability, so a stored resolution byte can be
// passed in unchecked. Bytes 2 and 3 of an entry are not read.
Capability capability(const QByteArray& record, int index)
{
    Capability entry;
    if (index < 0 || index >= EntryCount)
        return entry;
    const int at = entryOffset(index);
    entry.index = index;
    entry.lowestFrameRate = RecordFields::u8(record, at);
    entry.highestFrameRate = RecordFields::u8(record, at + 1);
    entry.width = RecordFields::u16(record, at + 4);
    entry.height = RecordFields::u16(record, at + 6);
    entry.bitrateMask = RecordFields::u32(record, at + 8);
    return entry;
}

void setCapability(QByteArray& record, const Capability& entry)
{
    if (entry.index < 0 || entry.index >= EntryCount)
        return;
    const int at = entryOffset(entry.index);
    RecordFields::setU8(record, at, quint8(entry.lowestFrameRate));
    RecordFields::setU8(record, at + 1, quint8(entry.highestFrameRate));
    RecordFields::setU16(record, at + 4, quint16(entry.width));
    RecordFields::setU16(record, at + 6, quint16(entry.height));
    RecordFields::setU32(record, at + 8, entry.bitrateMask);
}

Capability currentCapability(const QByteArray& record)
{
    return capability(record, RecordFields::u8(record, OffsetResolution));
}

// The first match wins if a size appears twice; -1 means the record does not offer it.
int capabilityOfSize(const QByteArray& record, int width, int height)
{
    for (int i = 0; i < EntryCount; ++i) {
        const Capability entry = capability(record, i);
        if (entry.used() && entry.width == width && entry.height == height)
            return i;
    }
    return -1;
}

// Positions are the numbers the record stores, so the tables must not be sorted, even though 3072
// stands last in the main one. The mobile table is the first 20 sub entries, 8 to 1536.
const QList<int>& bitrateTable(Stream stream)
{
    static const QList<int> main { 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768,
        896, 1024, 1280, 1536, 1792, 2048, 4096, 5120, 6144, 8192, 10240, 12288, 3072 };
    static const QList<int> sub { 8, 16, 24, 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512,
        768, 1024, 1536, 2048, 3072, 4096, 5120 };
    static const QList<int> mobile = sub.mid(0, 20);
    switch (stream) {
    case Stream::Main:
        return main;
    case Stream::Sub:
        return sub;
    case Stream::Mobile:
        break;
    }
    return mobile;
}

// Items come out in table order, except that the main stream's late entry goes in just ahead of
// MainLateEntryBefore. On the sub stream, bits 16 and 17 give 512 and 768.
QList<BitrateItem> offeredBitrates(Stream stream, quint32 mask)
{
    const QList<int>& table = bitrateTable(stream);
    QList<BitrateItem> items;
    const int ordered = stream == Stream::Main ? MainLateEntry : int(table.size());
    for (int n = 0; n < ordered; ++n) {
        if (!((mask >> n) & 1))
            continue;
        if (stream == Stream::Main && n == MainLateEntryBefore && ((mask >> MainLateEntry) & 1))
            items.append({ MainLateEntry, table.at(MainLateEntry) });
        items.append({ n, table.at(n) });
    }
    return items;
}

// -1 means the size has no row, 0 that there is no frame rate to go by. 1280 x 720 at 17 uses
// column 7 and gives 1792.
int defaultBitrate(int width, int height, int frameRate)
{
    for (const DefaultRow& row : DefaultRows) {
        if (row.width == width && row.height == height)
            return frameRate <= 0 ? 0 : row.kbps[defaultColumn(frameRate)];
    }
    return -1;
}

// Stores the target's own entry number for the source's size: entry 1 in one record may be entry 3
// in the other. Returns false, with target unchanged, when the source entry is unused or the
// target lacks the size.
bool copySettings(const QByteArray& source, int sourceEntry, QByteArray& target, Stream stream)
{
    const Capability from = capability(source, sourceEntry);
    if (!from.used())
        return false;
    const int own = capabilityOfSize(target, from.width, from.height);
    if (own < 0)
        return false;
    RecordFields::setU8(target, OffsetStreamSetting, RecordFields::u8(source, OffsetStreamSetting));
    RecordFields::setU8(target, OffsetResolution, quint8(own));
    // A bitrate the target does not offer leaves its three bitrate fields as they were; the copy
    // goes on and still returns true.
    if (bitrateFits(source, capability(target, own), stream)) {
        RecordFields::setU8(target, OffsetBitrateMode, RecordFields::u8(source, OffsetBitrateMode));
        RecordFields::setU8(target, OffsetBitrateIndex, RecordFields::u8(source, OffsetBitrateIndex));
        RecordFields::setU16(target, OffsetBitrate, RecordFields::u16(source, OffsetBitrate));
    }
    RecordFields::setU8(target, OffsetFrameRate, RecordFields::u8(source, OffsetFrameRate));
    if (RecordFields::u8(target, OffsetOnOffOffered) == RecordFields::u8(source, OffsetOnOffOffered))
        RecordFields::setU8(target, OffsetOnOff, RecordFields::u8(source, OffsetOnOff));
    return true;
}

} // namespace NvrStreamRecord
