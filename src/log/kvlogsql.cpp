#include "log/kvlogsql.h"

#include "log/kvlogcategory.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

bool isBusy(const QSqlError& error)
{
    bool ok = false;
    // The driver reports SQLite's result code; the low byte is the primary code.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    constexpr int sqliteBusy = 5;
    constexpr int sqliteLocked = 6;
    return ok && (code == sqliteBusy || code == sqliteLocked);
}

KVLogWriteResult failure(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    if (isBusy(error)) {
        qCWarning(lcLog) << "log database busy, will retry:" << error.text();
        return KVLogWriteResult::Busy;
    }
    qCWarning(lcLog) << "log insert failed:" << error.text();
    return KVLogWriteResult::Dropped;
}

} // namespace

namespace KVLogSql {

KVLogWriteResult runInsert(QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    if (!query.prepare(statement))
        return failure(query);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return failure(query);
    query.finish();
    return KVLogWriteResult::Stored;
}

bool deleteBefore(QSqlQuery& query, const QString& statement, const QDateTime& cutoff)
{
    if (query.prepare(statement)) {
        query.addBindValue(cutoff.toString(KVLogStruct::timeFormat()));
        if (query.exec())
            return true;
    }
    qCWarning(lcLog) << "log clean-up failed:" << query.lastError().text();
    return false;
}

QString notNull(const QString& text)
{
    // A null QString binds as SQL NULL; the columns hold an empty text instead.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace KVLogSql
