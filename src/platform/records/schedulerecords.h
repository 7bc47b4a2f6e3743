#pragma once

// A channel's weekly recording schedule (520): 732 bytes per channel, one array in channel order.
// The older recorders use the hour masks and lists from byte 8 to 187; the newer ones a week grid
// of half-hour cells at byte 348 (seven days shown, an eighth row kept), bit t of a cell = type t.
namespace RecordScheduleRecord {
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
constexpr int OffsetGrid = 348; // to the end of the record

// The offset of a row's hour mask of a weekday in the first mode.
constexpr int rowWordOffset(int row, int weekday)
{
    return OffsetMode0Rows + (row * RowWordsPerMode + weekday) * 4;
}
} // namespace RecordScheduleRecord

// A channel's week grid (the e-mail schedule 578 and the analysis schedule 585): 392 bytes per
// channel, one array in channel order; the size word and a word of the recorder's own, then the
// grid of half-hour cells, bit t = type t.
namespace WeekScheduleRecord {
constexpr int ParamIdAnalysis = 585;
constexpr int Size = 392;
constexpr int OffsetGrid = 8;
} // namespace WeekScheduleRecord

// The header of the e-mail schedule (578), before one WeekScheduleRecord per channel: a grid of
// half-hour cells holding 1 where the recorder-wide e-mail type is on.
namespace EmailScheduleHeader {
constexpr int ParamId = 578;
constexpr int Size = 388; // also the word at 0
constexpr int OffsetGrid = 4;
} // namespace EmailScheduleHeader
