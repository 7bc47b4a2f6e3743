/*
 * Keeps device records as rows of TDevice, using prepared statements on the query object that m_db
 * hands out by reference, so each new prepare replaces the statement before it. Adding and
 * updating first decide by which key the device is identified, and that choice drives the search
 * for clashing rows. The row ID ties the calls together: a successful insert or a load puts it
 * into the object, and update, rename and delete find their row by it alone. SQL errors are logged
 * here and reach the caller only as a return value.
 */
#include "devices/kvdevicetable.h"

#include "devices/kvdevice.h"

#include <QLoggingCategory>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcDeviceTable, "kv.common")

KVDeviceTable::KVDeviceTable() = default;

// The order of the tests decides. A virtual device with DeviceID "A1" is still identified by Name;
// clear the virtual flag and "A1" identifies it; empty the DeviceID as well and Address with Port
// does.
KVDeviceTable::Key KVDeviceTable::keyOf(const KVDevice* device)
{
    if (device->IsVirtualDevice)
        return Key::Name;
    if (!device->DeviceID.isEmpty())
        return Key::DeviceId;
    return Key::AddressPort;
}

namespace {

// Prepares a search for rows that share the device's identifying key and binds the key.
void prepareKeyLookup(QSqlQuery& query, KVDeviceTable::Key key, const KVDevice* device, const QString& columns)
{
    // Only the column list is pasted into the text, because a placeholder cannot stand for a
    // column name; the values are bound. No search filters on IsVirtualDevice, so a virtual device
    // named "Hall" also clashes with a real device of that name.
    switch (key) {
    case KVDeviceTable::Key::Name:
        query.prepare(QStringLiteral("SELECT %1 FROM TDevice WHERE Name = ?").arg(columns));
        query.addBindValue(device->Name);
        break;
    case KVDeviceTable::Key::DeviceId:
        query.prepare(QStringLiteral("SELECT %1 FROM TDevice WHERE DeviceID = ?").arg(columns));
        query.addBindValue(device->DeviceID);
        break;
    case KVDeviceTable::Key::AddressPort:
        query.prepare(QStringLiteral("SELECT %1 FROM TDevice WHERE Address = ? AND Port = ?").arg(columns));
        query.addBindValue(device->Address);
        query.addBindValue(uint(device->Port));
        break;
    }
}

} // namespace

int KVDeviceTable::addDevice(KVDevice* device)
{
    if (!device)
        return 1;
    QSqlQuery& query = m_db.query();
    prepareKeyLookup(query, keyOf(device), device, QStringLiteral("*"));
    // A failed search ends the call, so nothing is inserted without a completed duplicate check.
    if (!query.exec()) {
        qCWarning(lcDeviceTable) << "addDevice:" << query.lastError().text();
        return 1;
    }
    if (query.next())
        return 2;
    // Releases the SELECT's result before the same query object is prepared again for the INSERT.
    query.finish();

    query.prepare(QStringLiteral("INSERT INTO TDevice(Name, Address, DeviceID, IDType, Port, User, Password, "
                                 "ChannelNum, IsVirtualDevice)VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The placeholders are positional: these calls must stay in the order of the column list
    // above.
    query.addBindValue(device->Name);
    query.addBindValue(device->Address);
    query.addBindValue(device->DeviceID);
    query.addBindValue(device->IDType);
    query.addBindValue(uint(device->Port));
    query.addBindValue(device->User);
    query.addBindValue(device->Password);
    query.addBindValue(uint(device->ChannelNum));
    query.addBindValue(device->IsVirtualDevice ? 1 : 0);
    if (!query.exec()) {
        qCWarning(lcDeviceTable) << "addDevice:" << query.lastError().text();
        return 1;
    }
    // Set only after the insert succeeded; later updates, renames and deletes of this object
    // depend on it.
    device->ID = query.lastInsertId().toLongLong();
    return 0;
}

// Reads the stored key by ID, compares it with the object, searches for duplicates if it differs,
// then writes all columns. The kind of key comes from the object's new values: a device that has
// just gained DeviceID "A1" is compared with the empty DeviceID in its row and so counts as
// changed.
int KVDeviceTable::updateDevice(KVDevice* device)
{
    if (!device)
        return 1;
    const Key key = keyOf(device);
    QSqlQuery& query = m_db.query();
    switch (key) {
    case Key::Name:
        query.prepare(QStringLiteral("SELECT Name FROM TDevice WHERE ID = ?"));
        break;
    case Key::DeviceId:
        query.prepare(QStringLiteral("SELECT DeviceID FROM TDevice WHERE ID = ?"));
        break;
    case Key::AddressPort:
        query.prepare(QStringLiteral("SELECT Address, Port FROM TDevice WHERE ID = ?"));
        break;
    }
    query.addBindValue(device->ID);
    if (!query.exec()) {
        qCWarning(lcDeviceTable) << "updateDevice:" << query.lastError().text();
        return 1;
    }
    // An UPDATE that matches no row still executes without error, so a missing ID has to be caught
    // here.
    if (!query.next())
        return 1;
    bool keyChanged = false;
    switch (key) {
    case Key::Name:
        keyChanged = query.value(0).toString() != device->Name;
        break;
    case Key::DeviceId:
        keyChanged = query.value(0).toString() != device->DeviceID;
        break;
    case Key::AddressPort:
        // A difference in either part is enough: the same Address with stored port 8000 and new
        // port 8001 is a changed key.
        keyChanged = query.value(0).toString() != device->Address
            || quint16(query.value(1).toUInt()) != device->Port;
        break;
    }
    query.finish();

    // The search does not exclude the device's own row. With an unchanged key it would find that
    // row and refuse the update; with a changed key the own row still holds the old value, so a
    // hit is another device.
    if (keyChanged) {
        QSqlQuery duplicate(m_db);
        prepareKeyLookup(duplicate, key, device, QStringLiteral("ID"));
        if (!duplicate.exec()) {
            qCWarning(lcDeviceTable) << "updateDevice:" << duplicate.lastError().text();
            return 1;
        }
        if (duplicate.next())
            return 2;
    }

    query.prepare(
        QStringLiteral("UPDATE TDevice SET Name = ?,Address = ?,DeviceID = ?, IDType = ?, Port = ?, User = "
                       "?, Password = ? ,ChannelNum = ?, IsVirtualDevice = ? WHERE ID = ?"));
    query.addBindValue(device->Name);
    query.addBindValue(device->Address);
    query.addBindValue(device->DeviceID);
    query.addBindValue(device->IDType);
    query.addBindValue(uint(device->Port));
    query.addBindValue(device->User);
    query.addBindValue(device->Password);
    query.addBindValue(uint(device->ChannelNum));
    query.addBindValue(device->IsVirtualDevice ? 1 : 0);
    // Bound last because it fills the placeholder of the WHERE clause.
    query.addBindValue(device->ID);
    if (!query.exec()) {
        qCWarning(lcDeviceTable) << "updateDevice:" << query.lastError().text();
        return 1;
    }
    return 0;
}

// Changes the stored name only; device->Name keeps its old value. The result 0 means that the
// statement ran, even if no row had this ID.
int KVDeviceTable::renameDevice(KVDevice* device, const QString& name)
{
    if (!device)
        return 1;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TDevice SET Name = ? WHERE ID = ?"));
    query.addBindValue(name);
    query.addBindValue(device->ID);
    if (!query.exec()) {
        qCWarning(lcDeviceTable) << "renameDevice:" << query.lastError().text();
        return 1;
    }
    return 0;
}

// Removes the row but does not delete the object. True means that the statement ran, not that a
// row was there.
bool KVDeviceTable::deleteDevice(KVDevice* device)
{
    if (!device)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TDevice WHERE ID = ?"));
    query.addBindValue(device->ID);
    if (!query.exec()) {
        qCWarning(lcDeviceTable) << "deleteDevice:" << query.lastError().text();
        return false;
    }
    return true;
}

// An empty list can mean an empty table or a failed query; only the log tells them apart.
QList<KVDevice*> KVDeviceTable::getAllDevices()
{
    QList<KVDevice*> devices;
    QSqlQuery& query = m_db.query();
    if (!query.exec(QStringLiteral("SELECT ID, Address, DeviceID, IDType, Port, User,Password, ChannelNum, "
                                   "Name, IsVirtualDevice FROM TDevice"))) {
        qCWarning(lcDeviceTable) << "getAllDevices:" << query.lastError().text();
        return devices;
    }
    while (query.next()) {
        auto* device = new KVDevice(nullptr);
        // The indexes are positions in the SELECT list above, where Name comes ninth and so is
        // value 8; reordering that list means renumbering here.
        device->ID = query.value(0).toLongLong();
        device->Address = query.value(1).toString();
        device->DeviceID = query.value(2).toString();
        device->IDType = query.value(3).toInt();
        device->Port = quint16(query.value(4).toUInt());
        device->User = query.value(5).toString();
        device->Password = query.value(6).toString();
        device->ChannelNum = query.value(7).toUInt();
        device->Name = query.value(8).toString();
        device->IsVirtualDevice = query.value(9).toInt() != 0;
        devices.append(device);
    }
    return devices;
}
