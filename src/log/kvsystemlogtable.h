#pragma once

#include "common/kvdatabase.h"
#include "log/kvlogstruct.h"

#include <QDateTime>

class KVSystemLog;

// Accessor of TSystemLog on the calling thread's connection; built on the stack for one call.
class KVSystemLogTable
{
public:
    KVSystemLogTable() = default;

    KVLogWriteResult insert(KVSystemLog* log);
    // Deletes the rows whose HappenTime is at or before the cut-off second.
    bool deleteBefore(const QDateTime& cutoff);

private:
    KVDatabase m_db;
};
