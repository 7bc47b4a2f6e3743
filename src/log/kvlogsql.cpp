#include "log/kvlogsql.h"

#include "common/kvdatabase.h"
#include "log/kvlog.h"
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

// A link to a row that is gone: the subject (a channel a recorder no longer has, say) was
// removed between the event and its log record.
bool isMissingLink(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    constexpr int sqliteConstraintForeignKey = 787;
    return (ok && code == sqliteConstraintForeignKey)
        || error.databaseText().contains(QLatin1String("FOREIGN KEY constraint failed"));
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
    static const QString parentColumns[]
        = { QStringLiteral("GroupID"), QStringLiteral("GroupDeviceID"), QStringLiteral("GroupChannelID") };
    const qint64 parentIds[] = { ids.group, ids.groupDevice, ids.groupChannel };

    // A record of a channel that went before it was stored (the recorder came back with fewer
    // channels; its placement stays) is kept without the channel's link instead of lost.
    for (int linked = parents;; --linked) {
        QStringList columns { QStringLiteral("UserID") };
        QVariantList values { ids.user };
        for (int i = 0; i < linked; ++i) {
            columns << parentColumns[i];
            values << parentIds[i];
        }
        columns << QStringLiteral("HappenTime") << QStringLiteral("LogType") << QStringLiteral("Content")
                << QStringLiteral("Comment");
        values << notNull(happenTime) << logType << content << notNull(comment);

        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString statement
            = QStringLiteral("INSERT INTO %1(%2)VALUES(%3)")
                  .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (linked < 3 || !query.prepare(statement))
            return runInsert(query, statement, values);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (query.exec()) {
            query.finish();
            return KVLogWriteResult::Stored;
        }
        if (!isMissingLink(query.lastError()))
            return failure(query);
        qCDebug(lcLog) << "log channel gone, stored without it:" << query.lastError().text();
    }
}

namespace {

// Whether the user of that ID is the super user, read from the user table.
bool isSuperUser(const KVDatabase& db, qint64 id)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT Type FROM TUser WHERE ID = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        qCWarning(lcLog) << "log search: user type:" << query.lastError().text();
        return false;
    }
    constexpr int superUserType = 0;
    return query.next() && !query.value(0).isNull() && query.value(0).toInt() == superUserType;
}

} // namespace

bool KVLogSql::runSearch(
    KVDatabase& db, const QString& table, const QString& columns, const SearchFilter& filter)
{
    const std::optional<qint64> viewer = KVLog::loggedInUserId();
    if (!viewer) {
        qCWarning(lcLog) << "log search without a logged-in user";
        return false;
    }

    QStringList conditions;
    QVariantList values;
    if (filter.user) {
        conditions << QStringLiteral("UserID = ?");
        values << *filter.user;
    }
    if (!isSuperUser(db, *viewer)) {
        // A user below the super user sees his own rows and those of the users he created,
        // whether or not he names a user: naming another one finds nothing.
        conditions << QStringLiteral("UserID IN (SELECT ID FROM TUser WHERE ID = ? OR ParentUserID = ?)");
        values << *viewer << *viewer;
    }
    if (filter.group) {
        conditions << QStringLiteral("GroupID = ?");
        values << *filter.group;
    }
    if (filter.groupDevice) {
        conditions << QStringLiteral("GroupDeviceID = ?");
        values << *filter.groupDevice;
    }
    if (filter.groupChannel) {
        conditions << QStringLiteral("GroupChannelID = ?");
        values << *filter.groupChannel;
    }
    if (filter.logType != filter.allTypes) {
        conditions << QStringLiteral("LogType = ?");
        values << filter.logType;
    }
    conditions << QStringLiteral("HappenTime >= ?") << QStringLiteral("HappenTime <= ?");
    values << filter.from.toString(KVLogStruct::timeFormat())
           << filter.to.toString(KVLogStruct::timeFormat());

    // Rows of the same second keep the order in which they were written, newest first.
    const QString statement = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY HappenTime DESC, ID DESC")
                                  .arg(columns, table, conditions.join(QStringLiteral(" AND ")));
    QSqlQuery& query = db.query();
    // The result is read once, front to back.
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        qCWarning(lcLog) << "log search failed:" << query.lastError().text();
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qCWarning(lcLog) << "log search failed:" << query.lastError().text();
        return false;
    }
    return true;
}

int KVLogSql::objectLevel(bool group, bool groupDevice, bool groupChannel)
{
    if (!group && !groupDevice && !groupChannel)
        return KVLogLevel_User;
    if (group && !groupDevice && !groupChannel)
        return KVLogLevel_Group;
    if (group && groupDevice && !groupChannel)
        return KVLogLevel_GroupDevice;
    if (group && groupDevice && groupChannel)
        return KVLogLevel_GroupChannel;
    return NoObjectLevel;
}

QString KVLogSql::NameCache::name(Table table, qint64 id)
{
    if (id == 0 || table < 0 || table >= TableCount)
        return QString();
    QHash<qint64, QString>& names = m_names[table];
    auto found = names.constFind(id);
    if (found == names.constEnd()) {
        static const QLatin1String tableNames[TableCount] = { QLatin1String("TUser"), QLatin1String("TGroup"),
            QLatin1String("TGroupDevice"), QLatin1String("TGroupChannel") };
        found = names.insert(id, m_db.nameById(QString(tableNames[table]), id));
    }
    return *found;
}

void KVLogSql::ensureSearchIndexes(KVDatabase& db)
{
    // The same definitions as the factory schema; each parent column paired with HappenTime.
    static const char* const indexes[][2] = {
        { "TSystemLog", "UserID" },
        { "TOperationLog", "UserID" },
        { "TOperationLog", "GroupID" },
        { "TOperationLog", "GroupDeviceID" },
        { "TOperationLog", "GroupChannelID" },
        { "TAlarmLog", "UserID" },
        { "TAlarmLog", "GroupID" },
        { "TAlarmLog", "GroupDeviceID" },
        { "TAlarmLog", "GroupChannelID" },
    };
    QSqlQuery query(db);
    for (const auto& index : indexes) {
        const QString table = QLatin1String(index[0]);
        const QString column = QLatin1String(index[1]);
        const QString statement
            = QStringLiteral("CREATE INDEX IF NOT EXISTS IX_%1_%2_HappenTime ON %1(%2, HappenTime)")
                  .arg(table, column);
        if (!query.exec(statement))
            qCWarning(lcLog) << "log index:" << query.lastError().text();
    }
}
