#pragma once

#include "common/kvdatabase.h"
#include "log/kvlogstruct.h"

#include <QDateTime>
#include <QList>

#include <optional>

class KVSystemLog;

// Accessor of TSystemLog on the calling thread's connection; built on the stack for one call.
class KVSystemLogTable
{
public:
    KVSystemLogTable() = default;

    KVLogWriteResult insert(KVSystemLog* log);
    // Deletes the rows whose HappenTime is at or before the cut-off second.
    bool deleteBefore(const QDateTime& cutoff);

    // The rows between from and to (both included), newest first, as new KVSystemLog records
    // with their user name and display text filled; the caller owns them. user: only that
    // user's rows. logType KVSystemLogType_All: any type. Empty on failure, also on one part-way;
    // ok, when given, is false after a failure and true after a search that ran to its end.
    QList<KVLogStruct*> select(std::optional<qint64> user, int logType, const QDateTime& from,
        const QDateTime& to, bool* ok = nullptr);

    // Display text of a system log type; empty for a value without one.
    static QString typeText(int type);

private:
    KVDatabase m_db;
};
