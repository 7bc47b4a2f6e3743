#pragma once

#include <QtGlobal>

// Older recorders' stream records, exchanged by the configuration pages and the stand-in: 507 (header and one
// record per channel), 526 and 545 (one record per channel each).
struct ResolutionModeHeader
{
    qint32 size; // 8, written back as delivered
    quint8 ResolutionMode; // recorder-wide 960H mode, 0 to 3
    quint8 reserved5[3];
};
static_assert(sizeof(ResolutionModeHeader) == 8);

struct MainStreamRecord
{
    qint32 size; // 24
    qint32 channelWord; // the recorder's own per-channel word; a copy never overwrites it
    qint32 bitrateCode;
    quint8 resolution; // resolution code
    quint8 framesPerSecond;
    quint8 limitedSwitch;
    quint8 mode1Resolution; // resolution code used in 960H mode 1: 10, 9 or 7
    quint8 reserved16;
    quint8 level;
    quint8 reserved18[6];
};
static_assert(sizeof(MainStreamRecord) == 24);

struct StreamChannelRecord
{
    qint32 size; // 24
    qint32 channelWord;
    qint32 bitrateCode;
    quint8 firstSwitch;
    quint8 reserved13;
    quint8 framesPerSecond;
    quint8 limitedSwitch;
    quint8 reserved16[8];
};
static_assert(sizeof(StreamChannelRecord) == 24);
