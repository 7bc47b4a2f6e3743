#include "log/kvoperationlogtable.h"

#include "log/kvloglevel.h"
#include "log/kvlogsql.h"
#include "log/kvoperationlog.h"

KVLogWriteResult KVOperationLogTable::insert(KVOperationLog* log, int level)
{
    QString statement;
    QVariantList values { log->UserID };
    switch (level) {
    case KVLogLevel_User:
        statement = QStringLiteral("INSERT INTO TOperationLog(UserID, HappenTime, LogType, Content, "
                                   "Comment)VALUES(?, ?, ?, ?, ?)");
        break;
    case KVLogLevel_Group:
        statement = QStringLiteral("INSERT INTO TOperationLog(UserID, GroupID, HappenTime, LogType, "
                                   "Content, Comment)VALUES(?, ?, ?, ?, ?, ?)");
        values << log->GroupID;
        break;
    case KVLogLevel_GroupDevice:
        statement = QStringLiteral("INSERT INTO TOperationLog(UserID, GroupID, GroupDeviceID, HappenTime, "
                                   "LogType, Content, Comment)VALUES(?, ?, ?, ?, ?, ?, ?)");
        values << log->GroupID << log->GroupDeviceID;
        break;
    case KVLogLevel_GroupChannel:
        statement = QStringLiteral("INSERT INTO TOperationLog(UserID, GroupID, GroupDeviceID, "
                                   "GroupChannelID, HappenTime, LogType, Content, Comment)VALUES(?, ?, "
                                   "?, ?, ?, ?, ?, ?)");
        values << log->GroupID << log->GroupDeviceID << log->GroupChannelID;
        break;
    default:
        return KVLogWriteResult::Dropped;
    }
    values << KVLogSql::notNull(log->HappenTime) << int(log->LogType) << QString::number(log->Content)
           << KVLogSql::notNull(log->Comment);
    return KVLogSql::runInsert(m_db.query(), statement, values);
}

bool KVOperationLogTable::deleteBefore(const QDateTime& cutoff)
{
    static const QString statement = QStringLiteral("DELETE FROM TOperationLog WHERE HappenTime <= ?");
    return KVLogSql::deleteBefore(m_db.query(), statement, cutoff);
}
