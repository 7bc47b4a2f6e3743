#include "log/kvlogsql.h"

#include "common/kvdatabase.h"
#include "log/kvlog.h"
#include "log/kvlogcategory.h"
#include "log/kvloglevel.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <memory>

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

// The statement and bound values of a search on one log table (see runSearch); false when
// nobody is logged in. The values are 64-bit integers, ints and texts only.
bool searchStatement(KVDatabase& db, const QString& table, const QString& columns,
    const KVLogSql::SearchFilter& filter, QString* statement, QVariantList* values)
{
    const std::optional<qint64> viewer = KVLog::loggedInUserId();
    if (!viewer) {
        qCWarning(lcLog) << "log search without a logged-in user";
        return false;
    }

    QStringList conditions;
    if (filter.user) {
        conditions << QStringLiteral("UserID = ?");
        *values << *filter.user;
    }
    if (!isSuperUser(db, *viewer)) {
        // A user below the super user sees his own rows and those of the users he created,
        // whether or not he names a user: naming another one finds nothing.
        conditions << QStringLiteral("UserID IN (SELECT ID FROM TUser WHERE ID = ? OR ParentUserID = ?)");
        *values << *viewer << *viewer;
    }
    if (filter.group) {
        conditions << QStringLiteral("GroupID = ?");
        *values << *filter.group;
    }
    if (filter.groupDevice) {
        conditions << QStringLiteral("GroupDeviceID = ?");
        *values << *filter.groupDevice;
    }
    if (filter.groupChannel) {
        conditions << QStringLiteral("GroupChannelID = ?");
        *values << *filter.groupChannel;
    }
    if (filter.logType != filter.allTypes) {
        conditions << QStringLiteral("LogType = ?");
        *values << filter.logType;
    }
    conditions << QStringLiteral("HappenTime >= ?") << QStringLiteral("HappenTime <= ?");
    *values << filter.from.toString(KVLogStruct::timeFormat())
            << filter.to.toString(KVLogStruct::timeFormat());

    // Rows of the same second keep the order in which they were written, newest first.
    *statement = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY HappenTime DESC, ID DESC")
                     .arg(columns, table, conditions.join(QStringLiteral(" AND ")));
    return true;
}

// The select list of the operation and alarm searches, in the order SubjectRow is read.
QString subjectColumns()
{
    return QStringLiteral("UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, LogType, "
                          "CAST(Content AS INTEGER), Comment");
}

// The connection's SQLite handle when its driver runs on the very build of the library this
// program is linked with; null otherwise (another driver, or a driver with a library of its own,
// whose handle this library must not touch).
sqlite3* directHandle(const KVDatabase& db)
{
    const QSqlDriver* driver = db.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection)
        return nullptr;
    // The driver's library names its source through SQL; the linked one through its API. Every
    // connection runs on the one driver plugin, so the first connection asked answers for all.
    static const bool sameLibrary = [&db] {
        QSqlQuery query(db);
        return query.exec(QStringLiteral("SELECT sqlite_source_id()")) && query.next()
            && query.value(0).toString() == QLatin1String(sqlite3_sourceid())
            && sqlite3_initialize() == SQLITE_OK;
    }();
    return sameLibrary ? connection : nullptr;
}

// A text column of the current row; a NULL reads as a null string.
QString textColumn(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

bool readDirectly(sqlite3* connection, const QString& statementText, const QVariantList& values,
    const KVLogSql::SubjectRowSink& take)
{
    sqlite3_stmt* prepared = nullptr;
    const QByteArray text = statementText.toUtf8();
    const int prepareCode
        = sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &prepared, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(prepared, &sqlite3_finalize);
    if (prepareCode != SQLITE_OK || !statement) {
        qCWarning(lcLog) << "log search failed:" << sqlite3_errmsg(connection);
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        int code = SQLITE_OK;
        if (value.typeId() == QMetaType::QString) {
            const QByteArray bytes = value.toString().toUtf8();
            code = sqlite3_bind_text(
                statement.get(), i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        } else {
            code = sqlite3_bind_int64(statement.get(), i + 1, value.toLongLong());
        }
        if (code != SQLITE_OK) {
            qCWarning(lcLog) << "log search failed:" << sqlite3_errmsg(connection);
            return false;
        }
    }
    KVLogSql::SubjectRow row;
    int code = SQLITE_OK;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
        row.user = sqlite3_column_int64(statement.get(), 0);
        row.group = sqlite3_column_int64(statement.get(), 1);
        row.groupDevice = sqlite3_column_int64(statement.get(), 2);
        row.groupChannel = sqlite3_column_int64(statement.get(), 3);
        row.happenTime = textColumn(statement.get(), 4);
        row.logType = static_cast<quint32>(sqlite3_column_int64(statement.get(), 5));
        row.content = static_cast<quint32>(sqlite3_column_int64(statement.get(), 6));
        row.comment = textColumn(statement.get(), 7);
        take(row);
    }
    // A failure part-way (the file went bad under the search) fails the search: the rows read so
    // far are not the result.
    if (code != SQLITE_DONE) {
        qCWarning(lcLog) << "log search stopped:" << sqlite3_errmsg(connection);
        return false;
    }
    return true;
}

bool readSearchDirectly(sqlite3* connection, KVDatabase& db, const QString& table,
    const KVLogSql::SearchFilter& filter, const KVLogSql::SubjectRowSink& take)
{
    QString statement;
    QVariantList values;
    return searchStatement(db, table, subjectColumns(), filter, &statement, &values)
        && readDirectly(connection, statement, values, take);
}

} // namespace

bool KVLogSql::runSearch(
    KVDatabase& db, const QString& table, const QString& columns, const SearchFilter& filter)
{
    QString statement;
    QVariantList values;
    if (!searchStatement(db, table, columns, filter, &statement, &values))
        return false;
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

bool KVLogSql::readSubjectRows(
    KVDatabase& db, const QString& table, const SearchFilter& filter, const SubjectRowSink& take)
{
    if (sqlite3* connection = directHandle(db))
        return readSearchDirectly(connection, db, table, filter, take);
    return readSubjectRowsThroughDriver(db, table, filter, take);
}

bool KVLogSql::readSubjectRowsDirectly(
    KVDatabase& db, const QString& table, const SearchFilter& filter, const SubjectRowSink& take)
{
    sqlite3* connection = directHandle(db);
    return connection && readSearchDirectly(connection, db, table, filter, take);
}

bool KVLogSql::readSubjectRowsThroughDriver(
    KVDatabase& db, const QString& table, const SearchFilter& filter, const SubjectRowSink& take)
{
    if (!runSearch(db, table, subjectColumns(), filter))
        return false;
    QSqlQuery& query = db.query();
    SubjectRow row;
    while (query.next()) {
        row.user = query.value(0).toLongLong();
        row.group = query.value(1).toLongLong();
        row.groupDevice = query.value(2).toLongLong();
        row.groupChannel = query.value(3).toLongLong();
        row.happenTime = query.value(4).toString();
        row.logType = query.value(5).toUInt();
        row.content = query.value(6).toUInt();
        row.comment = query.value(7).toString();
        take(row);
    }
    // next() is false also when reading stopped on an error.
    if (query.lastError().isValid()) {
        qCWarning(lcLog) << "log search stopped:" << query.lastError().text();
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
    if (found == names.constEnd())
        found = names.insert(id, readName(table, id));
    return *found;
}

QString KVLogSql::NameCache::readName(Table table, qint64 id)
{
    // The statements of KVDatabase::nameById, each prepared once per cache.
    static const QLatin1String statements[TableCount] = {
        QLatin1String("SELECT Name FROM TUser WHERE ID = ?"),
        QLatin1String("SELECT Name FROM TGroup WHERE ID = ?"),
        QLatin1String("SELECT Name FROM TGroupDevice WHERE ID = ?"),
        QLatin1String("SELECT Name FROM TGroupChannel WHERE ID = ?"),
    };
    QSqlQuery& lookup = m_lookups[table];
    if (!m_prepared[table]) {
        lookup = QSqlQuery(m_db);
        lookup.setForwardOnly(true);
        m_prepared[table] = lookup.prepare(QString(statements[table]));
    }
    lookup.bindValue(0, id);
    if (!m_prepared[table] || !lookup.exec()) {
        qCWarning(lcLog) << "log search: name:" << lookup.lastError().text();
        return QString();
    }
    const QString name = lookup.next() ? lookup.value(0).toString() : QString();
    lookup.finish();
    return name;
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

namespace {

// The ON DELETE action of the table's reference to TGroupChannel; empty when it has none or it
// cannot be read.
QString channelLinkAction(QSqlQuery& query, const QString& table)
{
    // PRAGMA takes no bound values; the name comes from the fixed list of the caller.
    if (!query.exec(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table)))
        return QString();
    QString action;
    while (query.next()) {
        if (query.value(QStringLiteral("table"))
                .toString()
                .compare(QLatin1String("TGroupChannel"), Qt::CaseInsensitive)
            == 0)
            action = query.value(QStringLiteral("on_delete")).toString().toUpper();
    }
    query.finish();
    return action;
}

// Copies the table into one of the same columns whose channel link is cleared on delete, and
// puts the copy in its place with the table's indexes. Runs inside the caller's transaction.
bool rebuildWithChannelLinkKept(QSqlQuery& query, const QString& table, const QString& contentType)
{
    const QString copy = table + QStringLiteral("_Kept");
    const QString create = QStringLiteral(
        "CREATE TABLE %1 (\n"
        "    ID INTEGER PRIMARY KEY ASC,\n"
        "    UserID INTEGER,\n"
        "    GroupID INTEGER,\n"
        "    GroupDeviceID INTEGER,\n"
        "    GroupChannelID INTEGER,\n"
        "    HappenTime DATETIME,\n"
        "    LogType INTEGER,\n"
        "    Content %2,\n"
        "    Comment TEXT,\n"
        "    CONSTRAINT \"UserID\" FOREIGN KEY (UserID) REFERENCES TUser(ID) ON DELETE CASCADE,\n"
        "    CONSTRAINT \"GroupID\" FOREIGN KEY (GroupID) REFERENCES TGroup(ID) ON DELETE CASCADE,\n"
        "    CONSTRAINT \"GroupDeviceID\" FOREIGN KEY (GroupDeviceID) REFERENCES TGroupDevice(ID) "
        "ON DELETE CASCADE,\n"
        "    CONSTRAINT \"GroupChannelID\" FOREIGN KEY (GroupChannelID) REFERENCES TGroupChannel(ID) "
        "ON DELETE SET NULL\n"
        ")");
    const QString columns = QStringLiteral(
        "ID, UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, LogType, Content, Comment");
    const QStringList steps {
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(copy),
        create.arg(copy, contentType),
        QStringLiteral("INSERT INTO %1(%3) SELECT %3 FROM %2").arg(copy, table, columns),
        QStringLiteral("DROP TABLE %1").arg(table),
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(copy, table),
        QStringLiteral("CREATE INDEX IF NOT EXISTS IX_%1_HappenTime ON %1(HappenTime)").arg(table),
    };
    for (const QString& step : steps) {
        if (!query.exec(step)) {
            qCWarning(lcLog) << "log table" << table
                             << "keeps its channel cascade:" << query.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace

bool KVLogSql::keepRowsOfRemovedChannels(KVDatabase& db)
{
    static const char* const tables[][2] = { { "TOperationLog", "TEXT" }, { "TAlarmLog", "INTEGER" } };
    QSqlQuery query(db);
    QStringList stale;
    for (const auto& table : tables) {
        if (channelLinkAction(query, QLatin1String(table[0])) == QLatin1String("CASCADE"))
            stale << QLatin1String(table[0]);
    }
    if (stale.isEmpty())
        return true;

    // A table is only replaced with foreign keys off (dropping it would otherwise be checked
    // row by row); SQLite ignores the switch inside a transaction.
    if (KVDatabase::transactionDepth() > 0) {
        qCWarning(lcLog) << "log tables keep their channel cascade until the next start:"
                         << "a transaction is open";
        return false;
    }
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys = OFF"))) {
        qCWarning(lcLog) << "log tables keep their channel cascade until the next start:"
                         << query.lastError().text();
        return false;
    }
    const bool begun = db.beginTransaction();
    bool ok = begun;
    const char* failure = begun ? nullptr : "no transaction";
    for (int i = 0; ok && i < int(std::size(tables)); ++i) {
        const QString table = QLatin1String(tables[i][0]);
        if (stale.contains(table) && !rebuildWithChannelLinkKept(query, table, QLatin1String(tables[i][1]))) {
            ok = false;
            failure = "a table could not be changed";
        }
    }
    if (ok && !db.commitTransaction()) {
        ok = false;
        failure = "the change could not be stored";
    }
    if (!ok) {
        // Whatever was changed goes back, also after a refused commit, which leaves the
        // transaction open: a connection left inside it would take every later write of this
        // thread with it, never stored, with foreign keys off. The next start tries again.
        if (begun)
            db.rollbackTransaction();
        qCWarning(lcLog) << "log tables keep their channel cascade until the next start:" << failure;
    }
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
        qCWarning(lcLog) << "foreign keys stay off:" << query.lastError().text();
    if (ok)
        ensureSearchIndexes(db);
    return ok;
}
