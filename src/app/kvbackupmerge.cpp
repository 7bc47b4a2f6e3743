#include "app/kvbackupmerge.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

Q_LOGGING_CATEGORY(lcMerge, "kv.app")

const QString kOldConnection = QStringLiteral("sqlite_connection_back");
const QString kNewConnection = QStringLiteral("sqlite_connection");
const QString kLanguageCurrent = QStringLiteral("function-customize/LanguageCurrent");
const QString kLanguageMask = QStringLiteral("function-customize/LanguageMask");

// Table and column names come from the databases themselves, yet a name is still quoted
// as an identifier rather than pasted into the statement.
QString quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The insert triggers grant administrators rights on every new device and channel. A merge
// copies the backed-up rights rows exactly as they were, so the triggers must not add their
// own meanwhile: they are dropped for the merge and made again from their stored text, both
// inside the merge's transaction (a failed merge rolls their removal back as well).
struct Trigger
{
    QString name;
    QString sql;
};

bool dropTriggers(QSqlQuery& query, QList<Trigger>* dropped)
{
    if (!query.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND sql IS NOT NULL"))) {
        qCWarning(lcMerge) << "cannot read the triggers" << query.lastError().text();
        return false;
    }
    while (query.next())
        dropped->append({query.value(0).toString(), query.value(1).toString()});
    for (const Trigger& trigger : std::as_const(*dropped)) {
        if (!query.exec(QStringLiteral("DROP TRIGGER %1").arg(quoted(trigger.name)))) {
            qCWarning(lcMerge) << "cannot set the trigger" << trigger.name << "aside" << query.lastError().text();
            return false;
        }
    }
    return true;
}

bool restoreTriggers(QSqlQuery& query, const QList<Trigger>& dropped)
{
    for (const Trigger& trigger : dropped) {
        if (!query.exec(trigger.sql)) {
            qCWarning(lcMerge) << "cannot make the trigger" << trigger.name << "again" << query.lastError().text();
            return false;
        }
    }
    return true;
}

bool columnNames(QSqlQuery& query, const QString& table, QStringList* names)
{
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)))) {
        qCWarning(lcMerge) << "cannot read the columns of" << table << query.lastError().text();
        return false;
    }
    while (query.next())
        names->append(query.value(1).toString());
    return true;
}

} // namespace

bool mergeSettingsFile(const QString& newPath, const QString& oldPath, bool removeOld)
{
    if (!QFile::exists(oldPath))
        return true;
    {
        QSettings newSettings(newPath, QSettings::IniFormat);
        const QSettings oldSettings(oldPath, QSettings::IniFormat);
        const QStringList newKeys = newSettings.allKeys();
        QStringList oldKeys = oldSettings.allKeys();

        if (oldSettings.contains(kLanguageCurrent)) {
            const unsigned int mask = newSettings.value(kLanguageMask, 1u).toUInt();
            const unsigned int language = oldSettings.value(kLanguageCurrent, 1u).toUInt();
            if (language & mask)
                newSettings.setValue(kLanguageCurrent, language);
        }
        for (const QString& key : newKeys)
            oldKeys.removeAll(key);
        for (const QString& key : std::as_const(oldKeys))
            newSettings.setValue(key, oldSettings.value(key));
        newSettings.sync();
    }
    if (removeOld)
        QFile::remove(oldPath);
    return true;
}

bool mergeTableRows(QSqlQuery& oldQuery, QSqlQuery& newQuery, const QString& table)
{
    QStringList oldColumns;
    QStringList newColumns;
    if (!columnNames(oldQuery, table, &oldColumns) || !columnNames(newQuery, table, &newColumns))
        return false;
    for (const QString& column : std::as_const(oldColumns)) {
        if (!newColumns.contains(column)) {
            qCWarning(lcMerge) << "backed-up table" << table << "has a column the new one lacks:" << column;
            return false;
        }
    }
    // Naming the old columns covers both the same layout and a new table with extra columns
    // (which then take their defaults).
    QStringList names;
    QStringList placeholders;
    for (const QString& column : std::as_const(oldColumns)) {
        names.append(quoted(column));
        placeholders.append(QStringLiteral("?"));
    }
    const QString insert = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                               .arg(quoted(table), names.join(QLatin1String(", ")),
                                    placeholders.join(QLatin1String(", ")));
    if (!newQuery.prepare(insert)) {
        qCWarning(lcMerge) << "cannot prepare the copy of" << table << newQuery.lastError().text();
        return false;
    }
    oldQuery.setForwardOnly(true);
    if (!oldQuery.exec(QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1String(", ")), quoted(table)))) {
        qCWarning(lcMerge) << "cannot read the backed-up" << table << oldQuery.lastError().text();
        return false;
    }
    while (oldQuery.next()) {
        for (int i = 0; i < oldColumns.size(); ++i)
            newQuery.bindValue(i, oldQuery.value(i));
        if (!newQuery.exec()) {
            qCWarning(lcMerge) << "cannot copy a row of" << table << newQuery.lastError().text();
            return false;
        }
    }
    return true;
}

void closeMergeConnections(const QString& oldPath, bool removeOld)
{
    for (const QString& name : {kOldConnection, kNewConnection}) {
        if (!QSqlDatabase::contains(name))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (removeOld)
        QFile::remove(oldPath);
}

bool mergeDatabaseFile(const QString& newPath, const QString& oldPath, bool removeOld)
{
    if (!QFile::exists(oldPath))
        return true;
    bool merged = true;
    {
        QSqlDatabase oldDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kOldConnection);
        oldDb.setDatabaseName(oldPath);
        oldDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlDatabase newDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kNewConnection);
        newDb.setDatabaseName(newPath);
        // SQLite opens any file lazily; reading its catalogue shows whether it is a database.
        const auto readable = [](QSqlDatabase& db) {
            return db.open() && QSqlQuery(db).exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        };
        // A backup that cannot be read is not merged: the caller starts from the factory
        // database and tells the user, and the backup stays for another try.
        if (!readable(oldDb) || !readable(newDb)) {
            qCWarning(lcMerge) << "backed-up database not merged: cannot open" << oldDb.lastError().text()
                               << newDb.lastError().text();
            oldDb = newDb = QSqlDatabase();
            closeMergeConnections(oldPath, false);
            return false;
        }

        QStringList oldTables = oldDb.tables(QSql::Tables);
        const QStringList newTables = newDb.tables(QSql::Tables);
        oldTables.removeAll(QStringLiteral("sqlite_sequence"));
        oldTables.removeAll(QStringLiteral("sqlite_stat1"));
        oldTables.removeIf([](const QString& table) { return table.contains(QLatin1String("old"), Qt::CaseInsensitive); });

        // All or nothing: a table that fails leaves the new database as the factory made it.
        if (!newDb.transaction()) {
            merged = false;
        } else {
            QSqlQuery oldQuery(oldDb);
            QSqlQuery newQuery(newDb);
            QList<Trigger> triggers;
            merged = dropTriggers(newQuery, &triggers);
            for (const QString& table : std::as_const(oldTables)) {
                if (!merged)
                    break;
                if (newTables.contains(table) && !mergeTableRows(oldQuery, newQuery, table))
                    merged = false;
            }
            merged = merged && restoreTriggers(newQuery, triggers);
            oldQuery.finish();
            newQuery.finish();
            if (merged && !newDb.commit()) {
                qCWarning(lcMerge) << "backed-up database not merged:" << newDb.lastError().text();
                merged = false;
            }
            if (!merged)
                newDb.rollback();
        }
    }
    closeMergeConnections(oldPath, merged && removeOld);
    return merged;
}
