#include "log/kvoperationlogtable.h"

#include "log/kvlogsql.h"
#include "log/kvoperationlog.h"

KVLogWriteResult KVOperationLogTable::insert(KVOperationLog* log, int level)
{
    const KVLogSql::SubjectIds ids { log->UserID, log->GroupID, log->GroupDeviceID, log->GroupChannelID };
    return KVLogSql::insertAtLevel(m_db.query(), QStringLiteral("TOperationLog"), level, ids, log->HappenTime,
        int(log->LogType), QString::number(log->Content), log->Comment);
}

bool KVOperationLogTable::deleteBefore(const QDateTime& cutoff)
{
    static const QString statement = QStringLiteral("DELETE FROM TOperationLog WHERE HappenTime <= ?");
    return KVLogSql::deleteBefore(m_db.query(), statement, cutoff);
}
