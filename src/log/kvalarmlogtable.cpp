/*
 * Stores, expires and searches alarm rows by passing this table's name, columns and texts to the
 * shared helpers in KVLogSql. A search first checks that its objects form a level, then builds a
 * filter, then turns the matching rows into records.
 */
#include "log/kvalarmlogtable.h"

#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "log/kvalarmlog.h"
#include "log/kvlogcategory.h"
#include "log/kvlogsql.h"
#include "log/kvlogtypes.h"

KVLogWriteResult KVAlarmLogTable::insert(KVAlarmLog* log, int level)
{
    // Filled by position, from the user down to the channel, so the order has to stay.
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

QList<KVLogStruct*> KVAlarmLogTable::select(std::optional<qint64> user, KVGroup* group, KVGroupDevice* device,
    KVGroupChannel* channel, int logType, const QDateTime& from, const QDateTime& to, bool* ok)
{
    if (objectLevel(group, device, channel) == KVLogSql::NoObjectLevel) {
        qCWarning(lcLog) << "log search: objects that form no level";
        if (ok)
            *ok = false;
        return {};
    }
    // KVAlarmLogKind_All goes in beside logType so that the shared filter can tell a search for
    // any kind from one for a single kind.
    const KVLogSql::SearchFilter filter = KVLogSql::subjectFilter(
        user, group, device, channel, logType, KVAlarmLogKind_All, from, to);
    // The shared search knows no alarm kinds, so the lambda supplies the display text from each
    // record's LogType.
    return KVLogSql::selectSubjectRows<KVAlarmLog>(
        m_db, QStringLiteral("TAlarmLog"), filter,
        [](const KVAlarmLog& record) { return kindText(record.LogType); }, ok);
}

int KVAlarmLogTable::objectLevel(KVGroup* group, KVGroupDevice* device, KVGroupChannel* channel)
{
    return KVLogSql::objectLevel(group, device, channel);
}

QString KVAlarmLogTable::kindText(int kind)
{
    return KVLogVocabulary::alarmText(kind);
}
