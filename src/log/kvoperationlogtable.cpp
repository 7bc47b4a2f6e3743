/*
 * Stores, deletes and searches operation log rows by handing the SQL work to KVLogSql, adding the
 * table name, the all-types value and the text lookup that belong to this log. Rows go in at a
 * level that picks the stored IDs, and a search must name objects that form a level too. Inserts,
 * deletes and searches all run on this object's m_db.
 */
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
    KVGroupDevice* device, KVGroupChannel* channel, int logType, const QDateTime& from, const QDateTime& to,
    bool* ok)
{
    // Checked before a filter is built: a combination without a level is refused with ok set to
    // false, which tells it apart from a search that found nothing.
    if (objectLevel(group, device, channel) == KVLogSql::NoObjectLevel) {
        qCWarning(lcLog) << "log search: objects that form no level";
        if (ok)
            *ok = false;
        return {};
    }
    const KVLogSql::SearchFilter filter = KVLogSql::subjectFilter(
        user, group, device, channel, logType, KVOperationLogType_All, from, to);
    return KVLogSql::selectSubjectRows<KVOperationLog>(
        m_db, QStringLiteral("TOperationLog"), filter,
        [](const KVOperationLog& record) { return typeText(record.LogType, int(record.Content)); }, ok);
}

int KVOperationLogTable::objectLevel(KVGroup* group, KVGroupDevice* device, KVGroupChannel* channel)
{
    return KVLogSql::objectLevel(group, device, channel);
}

QString KVOperationLogTable::typeText(int type, int subType)
{
    return KVLogVocabulary::operationText(type, subType);
}
