#include "log/kvalarmlogtable.h"

#include "log/kvalarmlog.h"
#include "log/kvlogsql.h"

KVLogWriteResult KVAlarmLogTable::insert(KVAlarmLog* log, int level)
{
    const KVLogSql::SubjectIds ids { log->UserID, log->GroupID, log->GroupDeviceID, log->GroupChannelID };
    // Unlike the other two log tables, TAlarmLog keeps Content as an integer.
    return KVLogSql::insertAtLevel(m_db.query(), QStringLiteral("TAlarmLog"), level, ids, log->HappenTime,
        int(log->LogType), qlonglong(log->Content), log->Comment);
}

bool KVAlarmLogTable::deleteBefore(const QDateTime& cutoff)
{
    static const QString statement = QStringLiteral("DELETE FROM TAlarmLog WHERE HappenTime <= ?");
    return KVLogSql::deleteBefore(m_db.query(), statement, cutoff);
}
