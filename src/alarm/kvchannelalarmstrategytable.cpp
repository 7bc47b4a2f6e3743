/*
 * Reads, adds and clears the links between channels and strategies. Each call runs one statement,
 * logs a failure and reports it by its return value.
 */
#include "alarm/kvchannelalarmstrategytable.h"

#include "alarm/kvalarmlogging.h"
#include "alarm/kvchannelalarmstrategy.h"

#include <QSqlError>
#include <QVariant>

bool KVChannelAlarmStrategyTable::insert(qint64 channelId, qint64 strategyId)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("INSERT INTO TChannelAlarmStrategy (ChannelID, StrategyID) VALUES (?, ?)"));
    // Bound in the order of the column list; both are 64-bit integers, so a swap would go
    // unnoticed by the compiler.
    query.addBindValue(channelId);
    query.addBindValue(strategyId);
    if (!query.exec()) {
        qCWarning(lcAlarm) << "channel link not inserted:" << query.lastError().text();
        return false;
    }
    return true;
}

bool KVChannelAlarmStrategyTable::deleteAll()
{
    QSqlQuery& query = m_db.query();
    // Without a WHERE clause this removes the links of every channel; an already empty table also
    // counts as success.
    if (!query.exec(QStringLiteral("DELETE FROM TChannelAlarmStrategy"))) {
        qCWarning(lcAlarm) << "channel links not deleted:" << query.lastError().text();
        return false;
    }
    return true;
}

QList<KVChannelAlarmStrategy*> KVChannelAlarmStrategyTable::selectAll()
{
    QList<KVChannelAlarmStrategy*> result;
    QSqlQuery& query = m_db.query();
    if (!query.exec(QStringLiteral("SELECT ChannelID, StrategyID FROM TChannelAlarmStrategy"))) {
        qCWarning(lcAlarm) << "channel links not read:" << query.lastError().text();
        // The caller sees the same empty list as for a table without links.
        return result;
    }
    while (query.next()) {
        auto* row = new KVChannelAlarmStrategy;
        row->ChannelID = query.value(0).toLongLong();
        row->StrategyID = query.value(1).toLongLong();
        result.append(row);
    }
    return result;
}
