#pragma once

#include <QByteArray>
#include <QList>

// The per-channel stream record of newer recorders (main 570, sub 571, mobile 572): the
// channel's settings and its own capability table, which says what the channel's camera can
// encode. All fields are read and written by offset (several are unaligned); bytes the pages do
// not know are kept as delivered.
namespace NvrStreamRecord {

constexpr int Size = 124;
constexpr int OffsetBitrateMode = 8; // 0 bitrate from the list, 1 typed
constexpr int OffsetBitrateIndex = 9; // index into the stream's bitrate list
constexpr int OffsetBitrate = 10; // 16-bit, Kbps
constexpr int OffsetStreamSetting = 13; // not shown, copied with the shown settings
constexpr int OffsetOnOff = 14; // valid only when OffsetOnOffOffered holds 1
constexpr int OffsetFrameRate = 17;
constexpr int OffsetResolution = 18; // capability entry in use
constexpr int OffsetOnOffOffered = 19;
constexpr int OffsetEntries = 20;
constexpr int EntryCount = 8;
constexpr int EntrySize = 12;
constexpr int OffsetMobileOn = 116; // mobile stream only
static_assert(OffsetEntries + EntryCount * EntrySize == OffsetMobileOn);
static_assert(OffsetMobileOn + 8 == Size);

// Entry 28 of the main-stream list (3072) is listed between 2048 and 4096.
constexpr int MainLateEntry = 28;
constexpr int MainLateEntryBefore = 22;

enum class Stream { Main, Sub, Mobile };

int paramIdOf(Stream stream);

// One capability entry: a resolution with its frame-rate range and allowed bitrates.
struct Capability
{
    int index = -1;
    int lowestFrameRate = 0;
    int highestFrameRate = 0;
    int width = 0;
    int height = 0;
    quint32 bitrateMask = 0; // bit n = entry n of the stream's bitrate list
    bool used() const { return width != 0 && height != 0; }
};

Capability capability(const QByteArray& record, int index);
void setCapability(QByteArray& record, const Capability& entry);
// The entry of the record's current resolution (byte 18); unused when it names none.
Capability currentCapability(const QByteArray& record);
// The used entry of that width and height, -1 when the record lists none.
int capabilityOfSize(const QByteArray& record, int width, int height);

// The stream's bitrate list in Kbps, by index.
const QList<int>& bitrateTable(Stream stream);

struct BitrateItem
{
    int index = 0; // item data: index into the bitrate table
    int kbps = 0;
};

// The bitrates an entry allows, in the order they are listed.
QList<BitrateItem> offeredBitrates(Stream stream, quint32 mask);

// The main stream's proposed bitrate for a size and frame rate (one edition proposes them);
// -1 when the size has none, 0 for a frame rate of 0.
int defaultBitrate(int width, int height, int frameRate);

// Copies the shown settings of source (current resolution sourceEntry) into target when target
// lists the same width and height: the resolution is the target's own entry of that size, the
// bitrate only where the target's entry allows it, the on/off setting only when both offer it.
// Returns whether target lists the size (and so was changed).
bool copySettings(const QByteArray& source, int sourceEntry, QByteArray& target, Stream stream);

} // namespace NvrStreamRecord
