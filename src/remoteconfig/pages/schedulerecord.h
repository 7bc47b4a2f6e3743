#pragma once

#include "platform/records/schedulerecords.h"

#include <QByteArray>
#include <QtGlobal>

#include <array>

// The page-side reading of a channel's weekly recording schedule of the older recorders: in the
// first mode three rows of hour masks per weekday, in the second mode two rows and two lists per
// weekday, and whether the channel offers the second mode.
namespace RecordScheduleRecord {

// What a weekday of a record shows in its rows. In the first mode the three rows; in the second
// the first and third rows (the second stays empty); the page shows the two lists' bytes itself.
struct Day
{
    std::array<quint32, 3> rows {};
};

// A record shorter than Size reads as zeros where it ends; a weekday outside 0 to 6 as an
// empty day.
Day day(const QByteArray& record, int mode, int weekday);

// Whether the channel offers the second mode: 0 no, 1 yes; other values are the recorder's own.
quint8 modeOffered(const QByteArray& record);
// The mode the record holds: 1 the second, anything else the first (0).
int mode(const QByteArray& record);

} // namespace RecordScheduleRecord
