#include "devices/kvgroupchanneltable.h"

#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlError>

#include <algorithm>
#include <tuple>

Q_LOGGING_CATEGORY(lcGroupChannelTable, "kv.common")

KVGroupChannelTable::KVGroupChannelTable() = default;

bool KVGroupChannelTable::addGroupChannel(KVGroupChannel* channel)
{
    if (!channel)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(
        QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO,StreamType, StreamContent, "
                       "StreamProtocol, OrderNum, VirtualChID)VALUES(?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(channel->Name);
    query.addBindValue(channel->GroupDeviceID);
    query.addBindValue(uint(channel->NO));
    query.addBindValue(uint(channel->StreamType));
    query.addBindValue(uint(channel->StreamContent));
    query.addBindValue(uint(channel->StreamProtocol));
    query.addBindValue(uint(channel->OrderNum));
    query.addBindValue(qint64(channel->VirtualChID));
    if (!query.exec()) {
        qCWarning(lcGroupChannelTable) << "addGroupChannel:" << query.lastError().text();
        return false;
    }
    channel->ID = query.lastInsertId().toLongLong();
    return true;
}

bool KVGroupChannelTable::updateGroupChannel(KVGroupChannel* channel)
{
    if (!channel)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TGroupChannel SET Name = ?,StreamType = ?, StreamContent = "
                                 "?,StreamProtocol = ?, OrderNum = ? ,VirtualChID = ? WHERE ID = ?"));
    query.addBindValue(channel->Name);
    query.addBindValue(uint(channel->StreamType));
    query.addBindValue(uint(channel->StreamContent));
    query.addBindValue(uint(channel->StreamProtocol));
    query.addBindValue(uint(channel->OrderNum));
    query.addBindValue(qint64(channel->VirtualChID));
    query.addBindValue(channel->ID);
    if (!query.exec()) {
        qCWarning(lcGroupChannelTable) << "updateGroupChannel:" << query.lastError().text();
        return false;
    }
    return true;
}

bool KVGroupChannelTable::deleteGroupChannel(KVGroupChannel* channel)
{
    if (!channel)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TGroupChannel WHERE ID = ?"));
    query.addBindValue(channel->ID);
    if (!query.exec()) {
        qCWarning(lcGroupChannelTable) << "deleteGroupChannel:" << query.lastError().text();
        return false;
    }
    return true;
}

namespace {

const QString channelColumns = QStringLiteral(
    "ID, Name, GroupDeviceID, NO, StreamType,StreamContent, StreamProtocol, OrderNum, VirtualChID");

// Distinct channel names shared by the channels that carry them; beyond this many the names
// are left as read.
constexpr qsizetype SharedNamesLimit = 4096;

// Where a channel row goes in the tree: its placement, then its position, then its ID, with
// the position as stored (OrderNum is narrowed to the item's field). Positions that do not fit
// that field are rare and kept aside by channel, so that nothing per row is kept beside the
// channel itself: a large tree's first load pays for every byte it touches.
struct ChannelPlaces
{
    QHash<const KVGroupChannel*, qint64> wideOrderNums;
    // Whether the rows came in tree order so far.
    bool sorted = true;

    qint64 orderNum(const KVGroupChannel* channel) const
    {
        return wideOrderNums.value(channel, qint64(channel->OrderNum));
    }
    bool less(const KVGroupChannel* a, const KVGroupChannel* b) const
    {
        return std::make_tuple(a->GroupDeviceID, orderNum(a), a->ID)
            < std::make_tuple(b->GroupDeviceID, orderNum(b), b->ID);
    }
};

// Reads the channel rows of the query; with places, also notes where each row goes.
QList<KVGroupChannel*> readChannels(QSqlQuery& query, ChannelPlaces* places = nullptr)
{
    QList<KVGroupChannel*> channels;
    // Most sites repeat the same few names ("CH1", "CH2", ...) on every recorder: a copy of
    // each per channel made a large tree's first load touch that much more fresh memory.
    QSet<QString> names;
    while (query.next()) {
        auto* channel = new KVGroupChannel(static_cast<QObject*>(nullptr));
        channel->ID = query.value(0).toLongLong();
        channel->Name = query.value(1).toString();
        if (const auto shared = names.constFind(channel->Name); shared != names.cend())
            channel->Name = *shared;
        else if (names.size() < SharedNamesLimit)
            names.insert(channel->Name);
        channel->GroupDeviceID = query.value(2).toLongLong();
        channel->NO = ushort(query.value(3).toUInt());
        channel->StreamType = ushort(query.value(4).toUInt());
        channel->StreamContent = ushort(query.value(5).toUInt());
        channel->StreamProtocol = ushort(query.value(6).toUInt());
        const qint64 orderNum = query.value(7).toLongLong();
        channel->OrderNum = ushort(orderNum);
        channel->VirtualChID = query.value(8).toLongLong();
        if (places) {
            if (qint64(channel->OrderNum) != orderNum)
                places->wideOrderNums.insert(channel, orderNum);
            if (places->sorted && !channels.isEmpty() && places->less(channel, channels.constLast()))
                places->sorted = false;
        }
        channels.append(channel);
    }
    return channels;
}

} // namespace

QList<KVGroupChannel*> KVGroupChannelTable::getGroupChannels(KVGroupDevice* groupDevice)
{
    if (!groupDevice)
        return {};
    QSqlQuery& query = m_db.query();
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM TGroupChannel WHERE GroupDeviceID = ? ORDER BY OrderNum, ID")
                      .arg(channelColumns));
    query.addBindValue(groupDevice->ID);
    if (!query.exec()) {
        qCWarning(lcGroupChannelTable) << "getGroupChannels:" << query.lastError().text();
        return {};
    }
    return readChannels(query);
}

QList<KVGroupChannel*> KVGroupChannelTable::getAllGroupChannels()
{
    QSqlQuery& query = m_db.query();
    // Forward only: the driver then keeps no copy of rows already read.
    query.setForwardOnly(true);
    // Read in the table's own order and put in tree order here: ordered by the index, every
    // row cost a second lookup in the table, a good part of a large tree's first load. Rows
    // are mostly stored placement by placement already, and then are not moved at all.
    if (!query.exec(QStringLiteral("SELECT %1 FROM TGroupChannel").arg(channelColumns))) {
        qCWarning(lcGroupChannelTable) << "getAllGroupChannels:" << query.lastError().text();
        return {};
    }
    ChannelPlaces places;
    QList<KVGroupChannel*> channels = readChannels(query, &places);
    if (!places.sorted) {
        std::sort(channels.begin(), channels.end(),
            [&](const KVGroupChannel* a, const KVGroupChannel* b) { return places.less(a, b); });
    }
    return channels;
}

bool KVGroupChannelTable::updateOrderNums(const QList<KVGroupChannel*>& channels)
{
    if (channels.isEmpty())
        return true;
    QVariantList orderNums;
    QVariantList ids;
    for (const KVGroupChannel* item : channels) {
        orderNums.append(uint(item->OrderNum));
        ids.append(item->ID);
    }
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TGroupChannel SET OrderNum = ? WHERE ID = ?"));
    query.addBindValue(orderNums);
    query.addBindValue(ids);
    if (!query.execBatch()) {
        qCWarning(lcGroupChannelTable) << "updateOrderNums:" << query.lastError().text();
        return false;
    }
    return true;
}
