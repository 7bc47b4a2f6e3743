/*
 * Translates between KVDeviceRight records and the generic rows of KVObjectRightStore, which does
 * the SQL. Loading and saving share one layout, whose flag columns set the meaning of each
 * position in a row's flags.
 */
#include "users/kvdevicerighttable.h"

#include "users/kvdeviceright.h"
#include "users/kvobjectrightstore.h"
#include "users/kvuser.h"

namespace {

const KVObjectRightStore::Layout& deviceRightLayout()
{
    // The order of the flag columns is a contract: index 0 is DeviceConfig and index 1 is
    // Dualtalk, both in getDeviceRights() and in saveDeviceRights().
    static const KVObjectRightStore::Layout layout {
        QStringLiteral("TDeviceRight"),
        QStringLiteral("DeviceID"),
        { QStringLiteral("DeviceConfig"), QStringLiteral("Dualtalk") },
    };
    return layout;
}

} // namespace

KVDeviceRightTable::KVDeviceRightTable() = default;

QList<KVDeviceRight*> KVDeviceRightTable::getDeviceRights(const KVUser* user)
{
    QList<KVDeviceRight*> rights;
    if (!user)
        return rights;
    const auto rows = KVObjectRightStore(m_database, deviceRightLayout()).load(user->ID);
    for (const auto& row : rows) {
        auto* right = new KVDeviceRight;
        right->UserID = row.userId;
        right->DeviceID = row.objectId;
        right->DeviceConfig = row.flags.value(0);
        right->Dualtalk = row.flags.value(1);
        rights.append(right);
    }
    return rights;
}

bool KVDeviceRightTable::saveDeviceRights(const KVUser* user, const QList<KVDeviceRight*>& rights)
{
    if (!user)
        return false;
    QList<KVObjectRightStore::Row> rows;
    for (const KVDeviceRight* right : rights) {
        // Null records are skipped. The record's own UserID is carried along, but the store writes
        // under the id of the given user.
        if (right)
            rows.append({ right->UserID, right->DeviceID, { right->DeviceConfig, right->Dualtalk } });
    }
    return KVObjectRightStore(m_database, deviceRightLayout()).save(user->ID, rows);
}
