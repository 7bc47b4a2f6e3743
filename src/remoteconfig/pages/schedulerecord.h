#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>

// One channel's weekly recording schedule of the older recorders (parameter 520), a 732-byte
// record: in the first mode three rows of hour masks per weekday, in the second mode two rows
// and two lists per weekday, and whether the channel offers the second mode.
namespace ScheduleRecord {

constexpr int ParamId = 520;
constexpr int Size = 732;
constexpr int Weekdays = 7;
constexpr int OffsetMode0Rows = 8; // three rows of eight weekday words
constexpr int RowWordsPerMode = 8;
constexpr int OffsetModeOffered = 136;
constexpr int OffsetMode = 137;
constexpr int OffsetFirstList = 140;
constexpr int OffsetSecondList = 148;
constexpr int OffsetMode1First = 156;
constexpr int OffsetMode1Third = 188;

// The offset of a row's hour mask of a weekday in the first mode.
constexpr int rowWordOffset(int row, int weekday)
{
    return OffsetMode0Rows + (row * RowWordsPerMode + weekday) * 4;
}

// What a weekday of a record shows. In the first mode the three rows; in the second the first
// and third rows (the second stays empty) and the positions of the two lists (0 or 1).
struct Day
{
    std::array<quint32, 3> rows {};
    int firstList = 0;
    int secondList = 0;
};

// A record shorter than Size reads as zeros where it ends; a weekday outside 0 to 6 as an
// empty day.
Day day(const QByteArray& record, int mode, int weekday);

// Whether the channel offers the second mode: 0 no, 1 yes; other values are the recorder's own.
quint8 modeOffered(const QByteArray& record);
// The mode the record holds: 1 the second, anything else the first (0).
int mode(const QByteArray& record);

} // namespace ScheduleRecord
