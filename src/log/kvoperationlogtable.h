#pragma once

#include "common/kvdatabase.h"
#include "log/kvlogstruct.h"

#include <QDateTime>

class KVOperationLog;

// Accessor of TOperationLog on the calling thread's connection; built on the stack for one
// call.
class KVOperationLogTable
{
public:
    KVOperationLogTable() = default;

    // Stores the IDs that the KVLogLevel names; the others stay NULL. A value that is not a
    // level stores nothing.
    KVLogWriteResult insert(KVOperationLog* log, int level);
    // Deletes the rows whose HappenTime is at or before the cut-off second.
    bool deleteBefore(const QDateTime& cutoff);

private:
    KVDatabase m_db;
};
