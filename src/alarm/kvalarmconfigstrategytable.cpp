/*
 * Reads, adds and deletes strategy rows through the query of the object's own database handle.
 * Values are bound by position. A failed statement is logged and reported by the return value, not
 * thrown.
 */
#include "alarm/kvalarmconfigstrategytable.h"

#include "alarm/kvalarmconfigstrategy.h"
#include "alarm/kvalarmlogging.h"

#include <QSqlError>
#include <QVariant>

bool KVAlarmConfigStrategyTable::insert(KVAlarmConfigStrategy* strategy)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("INSERT INTO TAlarmConfigStrategy (Name) VALUES (?)"));
    query.addBindValue(strategy->Name);
    if (!query.exec()) {
        qCWarning(lcAlarm) << "strategy not inserted:" << query.lastError().text();
        return false;
    }
    // Read straight after the insert, before the shared query runs another statement and loses the
    // ID.
    strategy->ID = query.lastInsertId().toLongLong();
    return true;
}

bool KVAlarmConfigStrategyTable::deleteById(KVAlarmConfigStrategy* strategy)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TAlarmConfigStrategy WHERE ID = ?"));
    query.addBindValue(strategy->ID);
    // Deleting an ID that matches no row also succeeds. The object in memory is left as it was.
    if (!query.exec()) {
        qCWarning(lcAlarm) << "strategy not deleted:" << query.lastError().text();
        return false;
    }
    return true;
}

QList<KVAlarmConfigStrategy*> KVAlarmConfigStrategyTable::selectAll()
{
    // An empty list can mean an empty table or a failed read; only the log tells them apart.
    QList<KVAlarmConfigStrategy*> result;
    QSqlQuery& query = m_db.query();
    if (!query.exec(QStringLiteral("SELECT ID, Name FROM TAlarmConfigStrategy"))) {
        qCWarning(lcAlarm) << "strategies not read:" << query.lastError().text();
        return result;
    }
    while (query.next()) {
        auto* strategy = new KVAlarmConfigStrategy;
        strategy->ID = query.value(0).toLongLong();
        strategy->Name = query.value(1).toString();
        result.append(strategy);
    }
    return result;
}
