#include "log/kvsystemlogtable.h"

#include "log/kvlogsql.h"
#include "log/kvsystemlog.h"

KVLogWriteResult KVSystemLogTable::insert(KVSystemLog* log)
{
    static const QString statement = QStringLiteral(
        "INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment)VALUES(?, ?, ?, ?, ?)");
    return KVLogSql::runInsert(m_db.query(), statement,
        { log->UserID, KVLogSql::notNull(log->HappenTime), int(log->LogType), QString::number(log->Content),
            KVLogSql::notNull(log->Comment) });
}

bool KVSystemLogTable::deleteBefore(const QDateTime& cutoff)
{
    static const QString statement = QStringLiteral("DELETE FROM TSystemLog WHERE HappenTime <= ?");
    return KVLogSql::deleteBefore(m_db.query(), statement, cutoff);
}
