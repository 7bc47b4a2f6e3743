/*
 * Inserts, deletes and searches the rows of TSystemLog through the KVLogSql helpers, on the query
 * of this object's m_db. A search fills a filter, runs it, then turns each row into a new
 * KVSystemLog with its user name and display text looked up; it hands over the full list or
 * nothing.
 */
#include "log/kvsystemlogtable.h"

#include "log/kvlogcategory.h"
#include "log/kvlogsql.h"
#include "log/kvlogtypes.h"
#include "log/kvsystemlog.h"

#include <QSqlError>

KVLogWriteResult KVSystemLogTable::insert(KVSystemLog* log)
{
    static const QString statement = QStringLiteral(
        "INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment)VALUES(?, ?, ?, ?, ?)");
    // The values bind by position, so they must keep the order of the columns named above.
    return KVLogSql::runInsert(m_db.query(), statement,
        { log->UserID, KVLogSql::notNull(log->HappenTime), int(log->LogType), QString::number(log->Content),
            KVLogSql::notNull(log->Comment) });
}

bool KVSystemLogTable::deleteBefore(const QDateTime& cutoff)
{
    static const QString statement = QStringLiteral("DELETE FROM TSystemLog WHERE HappenTime <= ?");
    return KVLogSql::deleteBefore(m_db.query(), statement, cutoff);
}

QList<KVLogStruct*> KVSystemLogTable::select(
    std::optional<qint64> user, int logType, const QDateTime& from, const QDateTime& to, bool* ok)
{
    // Failure is the default: both early returns below rely on it, and only a walk that reached
    // its end sets true.
    if (ok)
        *ok = false;
    KVLogSql::SearchFilter filter;
    filter.user = user;
    filter.logType = logType;
    filter.allTypes = KVSystemLogType_All;
    filter.from = from;
    filter.to = to;
    QList<KVLogStruct*> result;
    if (!KVLogSql::runSearch(m_db, QStringLiteral("TSystemLog"),
            QStringLiteral("ID, UserID, HappenTime, LogType, Content, Comment"), filter))
        return result;

    KVLogSql::NameCache names(m_db);
    QSqlQuery& query = m_db.query();
    while (query.next()) {
        // Made without a parent, so the caller alone owns it. Columns are read by their place in
        // the list given to runSearch: 0 is ID, which is not kept, 1 is UserID, 2 is HappenTime
        // and so on.
        auto* record = new KVSystemLog(static_cast<QObject*>(nullptr));
        record->UserID = query.value(1).toLongLong();
        record->UserName = names.name(KVLogSql::NameCache::Users, record->UserID);
        record->HappenTime = query.value(2).toString();
        record->LogType = static_cast<quint8>(query.value(3).toUInt());
        record->Content = query.value(4).toUInt();
        record->ContentText = typeText(record->LogType);
        record->Comment = query.value(5).toString();
        result.append(record);
    }
    // next() is false also when reading stopped on an error: the rows read so far are no result.
    if (query.lastError().isValid()) {
        qCWarning(lcLog) << "log search stopped:" << query.lastError().text();
        qDeleteAll(result);
        return {};
    }
    if (ok)
        *ok = true;
    return result;
}

QString KVSystemLogTable::typeText(int type)
{
    return KVLogVocabulary::systemText(type);
}
