/*
 * Translates between KVChannelRight objects and the generic rows of KVObjectRightStore, which does
 * the loading and saving. Flags travel by position only, so the column list in the layout, the
 * indexes in getChannelRights() and the initializer in saveChannelRights() must keep one order.
 */
#include "users/kvchannelrighttable.h"

#include "users/kvchannelright.h"
#include "users/kvobjectrightstore.h"
#include "users/kvuser.h"

namespace {

const KVObjectRightStore::Layout& channelRightLayout()
{
    // Position is the key: "Capture" is third here, so it is flag 2 when loading and the third
    // value when saving.
    static const KVObjectRightStore::Layout layout {
        QStringLiteral("TChannelRight"),
        QStringLiteral("GroupChannelID"),
        { QStringLiteral("LiveView"), QStringLiteral("PTZControl"), QStringLiteral("Capture"),
            QStringLiteral("Record"), QStringLiteral("Playback"), QStringLiteral("DownloadRecord"),
            QStringLiteral("RemoteRecord"), QStringLiteral("LocalPlayBack") },
    };
    return layout;
}

} // namespace

KVChannelRightTable::KVChannelRightTable() = default;

QList<KVChannelRight*> KVChannelRightTable::getChannelRights(const KVUser* user)
{
    QList<KVChannelRight*> rights;
    if (!user)
        return rights;
    const auto rows = KVObjectRightStore(m_database, channelRightLayout()).load(user->ID);
    for (const auto& row : rows) {
        // Created without a parent, so the objects in the returned list are the caller's to
        // delete.
        auto* right = new KVChannelRight;
        right->UserID = row.userId;
        right->GroupChannelID = row.objectId;
        // value() returns false for an index past the end, so a row with too few flags reads as
        // not granted.
        right->LiveView = row.flags.value(0);
        right->PTZControl = row.flags.value(1);
        right->Capture = row.flags.value(2);
        right->Record = row.flags.value(3);
        right->Playback = row.flags.value(4);
        right->DownloadRecord = row.flags.value(5);
        right->RemoteRecord = row.flags.value(6);
        right->LocalPlayBack = row.flags.value(7);
        rights.append(right);
    }
    return rights;
}

bool KVChannelRightTable::saveChannelRights(const KVUser* user, const QList<KVChannelRight*>& rights)
{
    if (!user)
        return false;
    QList<KVObjectRightStore::Row> rows;
    for (const KVChannelRight* right : rights) {
        // Null entries are skipped without failing the save; an empty list still reaches the
        // store.
        if (!right)
            continue;
        rows.append({ right->UserID, right->GroupChannelID,
            { right->LiveView, right->PTZControl, right->Capture, right->Record, right->Playback,
                right->DownloadRecord, right->RemoteRecord, right->LocalPlayBack } });
    }
    return KVObjectRightStore(m_database, channelRightLayout()).save(user->ID, rows);
}
