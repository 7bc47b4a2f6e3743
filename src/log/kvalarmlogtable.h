#pragma once

#include "common/kvdatabase.h"
#include "log/kvlogstruct.h"

#include <QDateTime>

class KVAlarmLog;

// Accessor of TAlarmLog on the calling thread's connection; built on the stack for one call.
class KVAlarmLogTable
{
public:
    KVAlarmLogTable() = default;

    // Stores the IDs that the KVLogLevel names; the others stay NULL. A value that is not a
    // level stores nothing.
    KVLogWriteResult insert(KVAlarmLog* log, int level);
    // Deletes the rows whose HappenTime is at or before the cut-off second.
    bool deleteBefore(const QDateTime& cutoff);

private:
    KVDatabase m_db;
};
