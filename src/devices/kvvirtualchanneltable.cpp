/*
 * Reads and writes TVirtualChannel rows, with each statement going through exec(). Every method
 * that runs a statement makes its own query on m_db, and exec() only borrows it, so the new key or
 * the selected rows can still be read afterwards. insertChannels() puts repeated insert() calls
 * into one transaction and keeps the IDs in the objects in step with what was stored.
 */
#include "devices/kvvirtualchanneltable.h"

#include "devices/kvdevice.h"
#include "devices/kvvirtualchannel.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

Q_DECLARE_LOGGING_CATEGORY(lcDevices)

KVVirtualChannelTable::KVVirtualChannelTable() = default;

// Values are bound by position, so their order must follow the question marks of the statement. A
// failed prepare skips binding and running, and is logged in the same way as a failed run.
bool KVVirtualChannelTable::exec(QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        qCDebug(lcDevices) << query.lastError().text();
        return false;
    }
    return true;
}

bool KVVirtualChannelTable::insert(KVVirtualChannel* channel)
{
    if (!channel)
        return false;
    QSqlQuery query(m_db);
    if (!exec(query, QStringLiteral("INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo)VALUES(?, ?, ?, ?)"),
              {channel->VirtualDeviceID, channel->RealDeviceID, channel->ChannelNo, channel->RowNo}))
        return false;
    // The object takes over the new row's key, because updateRowNo() and remove() find the row by
    // it.
    channel->ID = query.lastInsertId().toLongLong();
    return true;
}

bool KVVirtualChannelTable::updateRowNo(KVVirtualChannel* channel)
{
    if (!channel)
        return false;
    QSqlQuery query(m_db);
    // A statement that matches no row still succeeds, so true does not prove that a row changed;
    // the same holds for the deletes below.
    return exec(query, QStringLiteral("UPDATE TVirtualChannel SET RowNo = ? WHERE ID = ?"), {channel->RowNo, channel->ID});
}

bool KVVirtualChannelTable::remove(KVVirtualChannel* channel)
{
    if (!channel)
        return false;
    QSqlQuery query(m_db);
    return exec(query, QStringLiteral("DELETE FROM TVirtualChannel WHERE ID = ?"), {channel->ID});
}

bool KVVirtualChannelTable::removeByVirtualDevice(KVDevice* device)
{
    if (!device)
        return false;
    QSqlQuery query(m_db);
    return exec(query, QStringLiteral("DELETE FROM TVirtualChannel WHERE VirtualDeviceID = ?"), {device->ID});
}

bool KVVirtualChannelTable::insertChannels(KVDevice* device)
{
    // No device means nothing to store, which counts as success here, unlike the null case in
    // insert() or remove().
    if (!device)
        return true;
    const QList<KVVirtualChannel*> channels = device->virtualChannels();
    // All members or none: a device stored without one of them would show it now and lose it
    // at the next start. Inside the caller's transaction this is a savepoint of it.
    if (!m_db.beginTransaction())
        return false;
    QList<qint64> idsBefore;
    bool stored = true;
    for (int i = 0; i < channels.size() && stored; ++i) {
        // The old ID is saved before insert() can overwrite it, so the list covers just the
        // members tried: when the third of five fails, it holds three IDs.
        idsBefore << channels[i]->ID;
        channels[i]->RowNo = i;
        stored = insert(channels[i]);
    }
    // A failed commit takes the same way out as a failed insert: rollback, then the old IDs.
    if (stored && m_db.commitTransaction())
        return true;
    m_db.rollbackTransaction();
    // Rows that were rolled back leave no IDs behind.
    for (int i = 0; i < idsBefore.size(); ++i)
        channels[i]->ID = idsBefore.at(i);
    return false;
}

QList<KVVirtualChannel*> KVVirtualChannelTable::channelsOfDevice(KVDevice* device)
{
    QList<KVVirtualChannel*> channels;
    if (!device)
        return channels;
    QSqlQuery query(m_db);
    // A failed select gives an empty list, which the caller cannot tell from a device without
    // members.
    if (!exec(query, QStringLiteral("SELECT ID, VirtualDeviceID, RealDeviceID, ChannelNo, RowNo FROM TVirtualChannel "
                             "WHERE VirtualDeviceID = ? ORDER BY RowNo"),
              {device->ID}))
        return channels;
    while (query.next()) {
        auto* channel = new KVVirtualChannel;
        channel->ID = query.value(0).toLongLong();
        channel->VirtualDeviceID = query.value(1).toLongLong();
        channel->RealDeviceID = query.value(2).toLongLong();
        channel->ChannelNo = query.value(3).toInt();
        channel->RowNo = query.value(4).toInt();
        channels.append(channel);
    }
    return channels;
}
