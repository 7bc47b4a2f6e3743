#pragma once

#include <QtGlobal>

// What a newer recorder writes over a channel's live picture (573, 76 bytes per channel): the
// channel name, where it and the date and time stand in the 704 x 576 frame, their switches and
// formats. Bytes not named here are the recorder's own and go back as they came.
namespace ChannelOsdRecord {

constexpr int Size = 76;
constexpr int ParamId = 573;

constexpr int OffsetNameX = 8; // uint16
constexpr int OffsetNameY = 10;
constexpr int OffsetTimeX = 12;
constexpr int OffsetTimeY = 14;
constexpr int OffsetName = 16;
constexpr int NameWidth = 40;
constexpr int OffsetShowName = 56;
constexpr int OffsetShowTime = 57;
constexpr int OffsetFormats = 58; // date format << 4 | time format
constexpr int OffsetChoice = 59;
constexpr quint8 ChoiceNotOffered = 2;

constexpr double FrameWidth = 704.0;
constexpr double FrameHeight = 576.0;

inline int dateFormatOf(quint8 formats) { return formats >> 4; }
inline int timeFormatOf(quint8 formats) { return formats & 0x0F; }
inline quint8 formatsOf(int dateFormat, int timeFormat) { return quint8((dateFormat << 4) | (timeFormat & 0x0F)); }

} // namespace ChannelOsdRecord
