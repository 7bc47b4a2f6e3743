#include "log/kvlogsql.h"

#include "log/kvlogcategory.h"
#include "log/kvloglevel.h"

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

KVLogWriteResult KVLogSql::insertAtLevel(QSqlQuery& query, const QString& table, int level,
    const SubjectIds& ids, const QString& happenTime, int logType, const QVariant& content,
    const QString& comment)
{
    int parents = 0;
    switch (level) {
    case KVLogLevel_User:
        parents = 0;
        break;
    case KVLogLevel_Group:
        parents = 1;
        break;
    case KVLogLevel_GroupDevice:
        parents = 2;
        break;
    case KVLogLevel_GroupChannel:
        parents = 3;
        break;
    default:
        return KVLogWriteResult::Dropped;
    }
    static const QString parentColumns[] = { QStringLiteral("GroupID"), QStringLiteral("GroupDeviceID"),
        QStringLiteral("GroupChannelID") };
    const qint64 parentIds[] = { ids.group, ids.groupDevice, ids.groupChannel };

    QStringList columns { QStringLiteral("UserID") };
    QVariantList values { ids.user };
    for (int i = 0; i < parents; ++i) {
        columns << parentColumns[i];
        values << parentIds[i];
    }
    columns << QStringLiteral("HappenTime") << QStringLiteral("LogType") << QStringLiteral("Content")
            << QStringLiteral("Comment");
    values << notNull(happenTime) << logType << content << notNull(comment);

    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString statement = QStringLiteral("INSERT INTO %1(%2)VALUES(%3)")
                                  .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    return runInsert(query, statement, values);
}
