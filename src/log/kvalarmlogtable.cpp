#include "log/kvalarmlogtable.h"

#include "log/kvalarmlog.h"
#include "log/kvloglevel.h"
#include "log/kvlogsql.h"

KVLogWriteResult KVAlarmLogTable::insert(KVAlarmLog* log, int level)
{
    QString statement;
    QVariantList values { log->UserID };
    switch (level) {
    case KVLogLevel_User:
        statement = QStringLiteral("INSERT INTO TAlarmLog(UserID, HappenTime, LogType, Content, "
                                   "Comment)VALUES(?, ?, ?, ?, ?)");
        break;
    case KVLogLevel_Group:
        statement = QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, HappenTime, LogType, "
                                   "Content, Comment)VALUES(?, ?, ?, ?, ?, ?)");
        values << log->GroupID;
        break;
    case KVLogLevel_GroupDevice:
        statement = QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, HappenTime, "
                                   "LogType, Content, Comment)VALUES(?, ?, ?, ?, ?, ?, ?)");
        values << log->GroupID << log->GroupDeviceID;
        break;
    case KVLogLevel_GroupChannel:
        statement = QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, "
                                   "GroupChannelID, HappenTime, LogType, Content, Comment)VALUES(?, ?, "
                                   "?, ?, ?, ?, ?, ?)");
        values << log->GroupID << log->GroupDeviceID << log->GroupChannelID;
        break;
    default:
        return KVLogWriteResult::Dropped;
    }
    // Unlike the other two log tables, TAlarmLog keeps Content as an integer.
    values << KVLogSql::notNull(log->HappenTime) << int(log->LogType) << qlonglong(log->Content)
           << KVLogSql::notNull(log->Comment);
    return KVLogSql::runInsert(m_db.query(), statement, values);
}

bool KVAlarmLogTable::deleteBefore(const QDateTime& cutoff)
{
    static const QString statement = QStringLiteral("DELETE FROM TAlarmLog WHERE HappenTime <= ?");
    return KVLogSql::deleteBefore(m_db.query(), statement, cutoff);
}
