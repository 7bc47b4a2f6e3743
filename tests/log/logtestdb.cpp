/*
 * Prepares the database for the log tests and reads and writes its tables with plain SQL, without
 * going through the log code under test. setUp() has to succeed before the other functions are
 * used. Errors come back as values: -1 for an ID or a count, false, or an empty list.
 */
#include "logtestdb.h"

#include "common/kvdatabase.h"
#include "kvtestsupport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace LogTestDb {

namespace {

// Returns the new row's ID, or -1 when the statement can't be prepared or run. The values must be
// in the order of the placeholders.
qint64 insert(const QString& statement, const QVariantList& values)
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    if (!query.prepare(statement))
        return -1;
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

} // namespace

bool setUp(QString* error)
{
    if (!KvTest::setUpClient()) {
        *error = QStringLiteral("no settings");
        return false;
    }
    return KvTest::freshDatabase(error);
}

// Each insert needs the ID of the one before it, so the order is fixed. A failed insert leaves -1
// in its field and the rest still run.
Tree insertTree(const QString& userName)
{
    Tree tree;
    tree.user
        = insert(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES(?, '', 1)"), { userName });
    tree.group
        = insert(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, 0)"), { userName + "-g" });
    const qint64 device
        = insert(QStringLiteral("INSERT INTO TDevice(Name, ChannelNum) VALUES(?, 4)"), { userName + "-d" });
    tree.groupDevice = insert(
        QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, 0)"),
        { userName + "-gd", device, tree.group });
    tree.groupChannel = insert(
        QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, OrderNum) VALUES(?, ?, 0, 0)"),
        { userName + "-ch", tree.groupDevice });
    return tree;
}

void clearLogs()
{
    KVDatabase db;
    // A table name can't be a bound value, so it is put into the statement text.
    for (const char* table : { "TSystemLog", "TOperationLog", "TAlarmLog" })
        db.query().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}

int count(const QString& table)
{
    KVDatabase db;
    // Relies on db.query() giving the same query object each time, so that next() steps through
    // the result of exec(). An empty table gives 0, an error -1.
    if (!db.query().exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !db.query().next())
        return -1;
    return db.query().value(0).toInt();
}

QList<QSqlRecord> rows(const QString& table)
{
    KVDatabase db;
    QList<QSqlRecord> result;
    // Declared after `db`, so the query is destroyed before the database object it uses.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(table)))
        return result;
    while (query.next())
        result.append(query.record());
    return result;
}

bool insertAt(const QString& table, qint64 userId, const QString& happenTime)
{
    return insert(QStringLiteral("INSERT INTO %1(UserID, HappenTime, LogType, Content, Comment) "
                                 "VALUES(?, ?, 1, 1, '')")
                      .arg(table),
               { userId, happenTime })
        > 0;
}

} // namespace LogTestDb
