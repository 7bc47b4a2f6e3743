/*
 * Reads and writes the rows of TGroup, turning them into KVGroup objects and back. The methods run
 * their SQL through the query object of m_db, so each prepare replaces the statement before it,
 * and results must be read before the next call. Values are bound by position, in the order of the
 * question marks. A failed statement is logged and reported to the caller, and no transaction is
 * opened here.
 */
#include "devices/kvgrouptable.h"

#include "devices/kvgroup.h"

#include <QLoggingCategory>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcGroupTable, "kv.common")

KVGroupTable::KVGroupTable() = default;

bool KVGroupTable::addGroup(KVGroup* group)
{
    if (!group)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, ?)"));
    query.addBindValue(group->Name);
    query.addBindValue(uint(group->OrderNum));
    if (!query.exec()) {
        qCWarning(lcGroupTable) << "addGroup:" << query.lastError().text();
        return false;
    }
    // Set only after a successful insert, so a refused one leaves the group's old ID in place.
    group->ID = query.lastInsertId().toLongLong();
    return true;
}

bool KVGroupTable::updateGroup(KVGroup* group)
{
    if (!group)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TGroup SET Name = ?, OrderNum = ? WHERE ID = ?"));
    query.addBindValue(group->Name);
    query.addBindValue(uint(group->OrderNum));
    query.addBindValue(group->ID);
    // An UPDATE that matches no row also succeeds: true means the statement ran, not that the
    // group was found.
    if (!query.exec()) {
        qCWarning(lcGroupTable) << "updateGroup:" << query.lastError().text();
        return false;
    }
    return true;
}

bool KVGroupTable::deleteGroup(KVGroup* group)
{
    if (!group)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TGroup WHERE ID = ?"));
    query.addBindValue(group->ID);
    if (!query.exec()) {
        qCWarning(lcGroupTable) << "deleteGroup:" << query.lastError().text();
        return false;
    }
    // Only the row is gone; the KVGroup object still exists and keeps its ID.
    return true;
}

QList<KVGroup*> KVGroupTable::getAllGroups()
{
    QList<KVGroup*> groups;
    QSqlQuery& query = m_db.query();
    if (!query.exec(QStringLiteral("SELECT ID, Name, OrderNum FROM TGroup ORDER BY OrderNum"))) {
        qCWarning(lcGroupTable) << "getAllGroups:" << query.lastError().text();
        // A failed read gives the same empty list as an empty table; only the log tells them
        // apart.
        return groups;
    }
    while (query.next()) {
        auto* group = new KVGroup(static_cast<QObject*>(nullptr));
        group->ID = query.value(0).toLongLong();
        group->Name = query.value(1).toString();
        group->OrderNum = ushort(query.value(2).toUInt());
        groups.append(group);
    }
    return groups;
}

bool KVGroupTable::updateOrderNums(const QList<KVGroup*>& groups)
{
    // A move that changes no number arrives here with an empty list and counts as stored.
    if (groups.isEmpty())
        return true;
    QVariantList orderNums;
    QVariantList ids;
    for (const KVGroup* item : groups) {
        orderNums.append(uint(item->OrderNum));
        ids.append(item->ID);
    }
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TGroup SET OrderNum = ? WHERE ID = ?"));
    // Both lists must stay parallel, as the batch pairs them by index: numbers 0, 1 with IDs 7, 3
    // put group 7 first and group 3 second.
    query.addBindValue(orderNums);
    query.addBindValue(ids);
    // Rows written before a failing one are not undone here; the group move relies on its
    // surrounding transaction for that.
    if (!query.execBatch()) {
        qCWarning(lcGroupTable) << "updateOrderNums:" << query.lastError().text();
        return false;
    }
    return true;
}
