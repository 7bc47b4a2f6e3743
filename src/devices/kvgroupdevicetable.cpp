/*
 * Writes device placements to TGroupDevice and reads them back as objects. Each method prepares a
 * statement on the query its database member hands out, binds values by position and executes it;
 * a database error is logged and returned as false or an empty list. Both reads pass the executed
 * query to one row reader, so their SELECT lists must keep the column order it expects. An object
 * gets its row ID on insert, and updates and deletes find the row by it.
 */
#include "devices/kvgroupdevicetable.h"

#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"

#include <QLoggingCategory>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcGroupDeviceTable, "kv.common")

KVGroupDeviceTable::KVGroupDeviceTable() = default;

bool KVGroupDeviceTable::addGroupDevice(KVGroupDevice* groupDevice)
{
    if (!groupDevice)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(
        QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum)VALUES(?, ?, ?, ?)"));
    query.addBindValue(groupDevice->Name);
    query.addBindValue(groupDevice->DeviceID);
    query.addBindValue(groupDevice->GroupID);
    query.addBindValue(uint(groupDevice->OrderNum));
    if (!query.exec()) {
        qCWarning(lcGroupDeviceTable) << "addGroupDevice:" << query.lastError().text();
        return false;
    }
    // A placement built from a device still has ID -1 here. Without the generated key, later
    // updates, deletes and order writes would address no row.
    groupDevice->ID = query.lastInsertId().toLongLong();
    return true;
}

// True means the statement ran, not that a row matched: an ID absent from the table changes
// nothing and still succeeds.
bool KVGroupDeviceTable::updateGroupDevice(KVGroupDevice* groupDevice)
{
    if (!groupDevice)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TGroupDevice SET Name = ?,GroupID = ?, OrderNum = ? WHERE ID = ?"));
    query.addBindValue(groupDevice->Name);
    query.addBindValue(groupDevice->GroupID);
    query.addBindValue(uint(groupDevice->OrderNum));
    query.addBindValue(groupDevice->ID);
    if (!query.exec()) {
        qCWarning(lcGroupDeviceTable) << "updateGroupDevice:" << query.lastError().text();
        return false;
    }
    return true;
}

bool KVGroupDeviceTable::deleteGroupDevice(KVGroupDevice* groupDevice)
{
    if (!groupDevice)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TGroupDevice WHERE ID = ?"));
    query.addBindValue(groupDevice->ID);
    if (!query.exec()) {
        qCWarning(lcGroupDeviceTable) << "deleteGroupDevice:" << query.lastError().text();
        return false;
    }
    return true;
}

namespace {

// Expects an executed query standing before its first row. The objects come back without channels
// or a linked device; KVGroupDevice::adoptChannels() resolves both from the stored IDs.
QList<KVGroupDevice*> readGroupDevices(QSqlQuery& query)
{
    QList<KVGroupDevice*> groupDevices;
    while (query.next()) {
        auto* groupDevice = new KVGroupDevice(static_cast<QObject*>(nullptr));
        groupDevice->ID = query.value(0).toLongLong();
        groupDevice->Name = query.value(1).toString();
        groupDevice->DeviceID = query.value(2).toLongLong();
        groupDevice->GroupID = query.value(3).toLongLong();
        groupDevice->OrderNum = ushort(query.value(4).toUInt());
        groupDevices.append(groupDevice);
    }
    return groupDevices;
}

} // namespace

QList<KVGroupDevice*> KVGroupDeviceTable::getGroupDevices(KVGroup* group)
{
    if (!group)
        return {};
    QSqlQuery& query = m_db.query();
    // Has to be set before the statement is executed. It lets the driver skip caching rows, which
    // is enough because the reader only calls next().
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ID, Name, DeviceID, GroupID, OrderNum FROM TGroupDevice WHERE "
                                 "GroupID = ? ORDER BY OrderNum, ID"));
    query.addBindValue(group->ID);
    if (!query.exec()) {
        qCWarning(lcGroupDeviceTable) << "getGroupDevices:" << query.lastError().text();
        return {};
    }
    return readGroupDevices(query);
}

QList<KVGroupDevice*> KVGroupDeviceTable::getAllGroupDevices()
{
    QSqlQuery& query = m_db.query();
    query.setForwardOnly(true);
    // GroupID must stay the first sort key: the group tree cuts this list into one consecutive run
    // per group. ID settles equal order numbers, so the order is repeatable.
    if (!query.exec(QStringLiteral("SELECT ID, Name, DeviceID, GroupID, OrderNum FROM TGroupDevice ORDER BY "
                                   "GroupID, OrderNum, ID"))) {
        qCWarning(lcGroupDeviceTable) << "getAllGroupDevices:" << query.lastError().text();
        return {};
    }
    return readGroupDevices(query);
}

// Builds three parallel lists, where position i of each belongs to item i, in the order of the
// placeholders. Items must not be null.
bool KVGroupDeviceTable::updateOrderNums(const QList<KVGroupDevice*>& groupDevices)
{
    if (groupDevices.isEmpty())
        return true;
    QVariantList groupIds;
    QVariantList orderNums;
    QVariantList ids;
    for (const KVGroupDevice* item : groupDevices) {
        groupIds.append(item->GroupID);
        orderNums.append(uint(item->OrderNum));
        ids.append(item->ID);
    }
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TGroupDevice SET GroupID = ?, OrderNum = ? WHERE ID = ?"));
    query.addBindValue(groupIds);
    query.addBindValue(orderNums);
    query.addBindValue(ids);
    // Runs the UPDATE once per list position. No transaction is opened here, so a caller that
    // needs all rows or none has to hold one.
    if (!query.execBatch()) {
        qCWarning(lcGroupDeviceTable) << "updateOrderNums:" << query.lastError().text();
        return false;
    }
    return true;
}
