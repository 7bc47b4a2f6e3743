#include "log/kvoperationlogtable.h"

#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "log/kvlogcategory.h"
#include "log/kvlogsql.h"
#include "log/kvlogtypes.h"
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

QList<KVLogStruct*> KVOperationLogTable::select(std::optional<qint64> user, KVGroup* group,
    KVGroupDevice* device, KVGroupChannel* channel, int logType, const QDateTime& from, const QDateTime& to)
{
    QList<KVLogStruct*> result;
    if (objectLevel(group, device, channel) == KVLogSql::NoObjectLevel) {
        qCWarning(lcLog) << "log search: objects that form no level";
        return result;
    }
    KVLogSql::SearchFilter filter;
    filter.user = user;
    if (group)
        filter.group = group->ID;
    if (device)
        filter.groupDevice = device->ID;
    if (channel)
        filter.groupChannel = channel->ID;
    filter.logType = logType;
    filter.allTypes = KVOperationLogType_All;
    filter.from = from;
    filter.to = to;
    if (!KVLogSql::runSearch(m_db, QStringLiteral("TOperationLog"), KVLogSql::subjectColumns(), filter))
        return result;

    KVLogSql::NameCache names(m_db);
    QSqlQuery& query = m_db.query();
    while (query.next()) {
        auto* record = new KVOperationLog(static_cast<QObject*>(nullptr));
        KVLogSql::readSubjectRow(query, record, names);
        record->ContentText = typeText(record->LogType, int(record->Content));
        result.append(record);
    }
    return result;
}

int KVOperationLogTable::objectLevel(KVGroup* group, KVGroupDevice* device, KVGroupChannel* channel)
{
    return KVLogSql::objectLevel(group, device, channel);
}

QString KVOperationLogTable::typeText(int type, int subType)
{
    return KVLogVocabulary::operationText(type, subType);
}
