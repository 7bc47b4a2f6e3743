#pragma once

#include "common/kvdatabase.h"
#include "log/kvlogstruct.h"

#include <QDateTime>
#include <QList>

#include <optional>

class KVGroup;
class KVGroupChannel;
class KVGroupDevice;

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

    // The rows between from and to (both included), newest first, as new KVAlarmLog records with
    // their names and display text filled; the caller owns them. user: only that user's rows;
    // group, device, channel: only rows of that object, each needing the one above it (see
    // objectLevel). logType KVAlarmLogKind_All: any kind. Empty on failure, also on one part-way;
    // ok, when given, is false after a failure and true after a search that ran to its end.
    QList<KVLogStruct*> select(std::optional<qint64> user, KVGroup* group, KVGroupDevice* device,
        KVGroupChannel* channel, int logType, const QDateTime& from, const QDateTime& to, bool* ok = nullptr);
    // The KVLogLevel of the objects a search names; 6 when they form no level.
    static int objectLevel(KVGroup* group, KVGroupDevice* device, KVGroupChannel* channel);

    // Display text of an alarm kind; empty for a value without one.
    static QString kindText(int kind);

private:
    KVDatabase m_db;
};
