/*
 * Reads the hour masks and mode bytes of a channel's raw record by offset, leaving the record
 * unchanged.
 */
#include "remoteconfig/pages/schedulerecord.h"

#include "remoteconfig/common/recordfields.h"

namespace RecordScheduleRecord {

Day day(const QByteArray& record, int mode, int weekday)
{
    Day day;
    if (weekday < 0 || weekday >= Weekdays)
        return day;
    if (mode == 0) {
        for (int row = 0; row < 3; ++row)
            day.rows[size_t(row)] = RecordFields::u32(record, rowWordOffset(row, weekday));
        return day;
    }
    // One u32 per weekday, so weekday 2 lies 8 bytes past each offset; rows[1] keeps its zero from
    // the initialiser.
    day.rows[0] = RecordFields::u32(record, OffsetMode1First + weekday * 4);
    day.rows[2] = RecordFields::u32(record, OffsetMode1Third + weekday * 4);
    return day;
}

quint8 modeOffered(const QByteArray& record)
{
    return RecordFields::u8(record, OffsetModeOffered);
}

int mode(const QByteArray& record)
{
    return RecordFields::u8(record, OffsetMode) == 1 ? 1 : 0;
}

} // namespace RecordScheduleRecord
