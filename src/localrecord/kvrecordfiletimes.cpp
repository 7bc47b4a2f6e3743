/*
 * Reads a record file's time range through a play handle and converts both ends from microseconds.
 */
#include "localrecord/kvrecordfiletimes.h"

#include "common/filesearch.h"
#include "platform/adapter/qkvosadapter.h"

bool kvProbeRecordFileTimes(const QString& path, QDateTime* begin, QDateTime* end)
{
    // No render target, no synchronous play and tile 0: the handle only reads the file.
    LocalPlayOpenRequest open {};
    open.flags = 192;
    LocalPlayFileRequest file {};
    if (!FileSearch::fillCharBuffer(file.path, path, int(sizeof(file.path))))
        return false;
    // The two earlier returns need no cleanup, as no handle exists before this call.
    KVAdapterHandle handle = QKVAdapterStartLocalPlayHandle(&open, &file);
    if (!handle)
        return false;
    qint64 first = 0;
    qint64 last = 0;
    QKVAdapterGetPlayTimeRange(handle, file.port, &first, &last);
    // Closed before the range is judged, so neither return below leaves it open.
    QKVAdapterStopLocalPlayHandle(handle);
    if (first == 0 || last == 0)
        return false;
    *begin = FileSearch::microsecondsToDateTime(first);
    *end = FileSearch::microsecondsToDateTime(last);
    return true;
}
