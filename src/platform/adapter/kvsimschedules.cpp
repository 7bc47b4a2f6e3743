#include "kvsimschedules.h"

#include "kvsimmasks.h"

#include <cstring>

namespace KVSimSchedules {

namespace {

constexpr int IdRecording = 520;
constexpr int IdEmail = 578;
constexpr int IdAnalysis = 585;
constexpr int RecordingSize = 732;
constexpr int RecordingGrid = 348;
constexpr int WeekRecordSize = 392;
constexpr int WeekRecordGrid = 8;
constexpr int ShownCells = 7 * 48;
constexpr quint8 FirstType = 0x01;
constexpr quint8 ThreeTypes = 0x07;

void fillDays(QByteArray& record, int grid, int size, quint8 types)
{
    if (record.size() < size)
        return;
    std::memset(record.data() + grid, types, ShownCells);
}

} // namespace

bool serves(int paramId)
{
    return paramId == IdRecording || paramId == IdEmail || paramId == IdAnalysis;
}

void fillDefault(const KVSimRecorder&, int paramId, int item, QByteArray& record)
{
    if (item < 0)
        return; // the e-mail header: the recorder-wide type starts off
    switch (paramId) {
    case IdRecording:
        KVSimMasks::fillDefaultSchedule(record);
        fillDays(record, RecordingGrid, RecordingSize, FirstType);
        break;
    case IdEmail:
        fillDays(record, WeekRecordGrid, WeekRecordSize, FirstType);
        break;
    case IdAnalysis:
        fillDays(record, WeekRecordGrid, WeekRecordSize, ThreeTypes);
        break;
    default:
        break;
    }
}

} // namespace KVSimSchedules
