/*
 * Fills the week schedules a recorder starts with, for the three parameter ids that serves()
 * accepts. fillDefault picks the record layout by id and has fillDays write one type mask into
 * every half-hour cell.
 */
#include "kvsimschedules.h"

#include "kvsimmasks.h"

#include "platform/records/schedulerecords.h"

#include <cstring>

namespace KVSimSchedules {

namespace {

constexpr int ShownCells = 7 * 48;
constexpr quint8 FirstType = 0x01;
constexpr quint8 ThreeTypes = 0x07;

void fillDays(QByteArray& record, int grid, int size, quint8 types)
{
    // A record shorter than its layout is left alone, since the fill writes 7 * 48 = 336 bytes
    // from the grid offset on.
    if (record.size() < size)
        return;
    std::memset(record.data() + grid, types, ShownCells);
}

} // namespace

bool serves(int paramId)
{
    return paramId == RecordScheduleRecord::ParamId || paramId == EmailScheduleHeader::ParamId
        || paramId == WeekScheduleRecord::ParamIdAnalysis;
}

void fillDefault(const KVSimRecorder&, int paramId, int item, QByteArray& record)
{
    if (item < 0)
        return; // the e-mail header: the recorder-wide type starts off
    switch (paramId) {
    case RecordScheduleRecord::ParamId:
        KVSimMasks::fillDefaultSchedule(record);
        // Runs after the general fill, so the grid ends on the first type whatever that fill put
        // there.
        fillDays(record, RecordScheduleRecord::OffsetGrid, RecordScheduleRecord::Size, FirstType);
        break;
    case EmailScheduleHeader::ParamId:
        fillDays(record, WeekScheduleRecord::OffsetGrid, WeekScheduleRecord::Size, FirstType);
        break;
    case WeekScheduleRecord::ParamIdAnalysis:
        fillDays(record, WeekScheduleRecord::OffsetGrid, WeekScheduleRecord::Size, ThreeTypes);
        break;
    default:
        break;
    }
}

} // namespace KVSimSchedules
