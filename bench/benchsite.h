#pragma once

// What the benchmarks of a page over a stored site share: the client prepared as a start
// prepares it (factory database, texts, edition, the users', devices' and groups' services
// registered), and the recorders that KvStorm::fleetJson serves stored as its devices, placed in
// one group with all their channels.

#include "alarmstormfleet.h"
#include "benchhome.h"

#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupsmodel.h"
#include "users/kvusersservices.h"
#include "widgets/model_msghelper.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSqlQuery>

namespace KvBench {

// False when the factory database cannot be installed.
inline bool prepareSiteClient()
{
    if (!installFactoryDatabase())
        return false;
    KVLanguage::create(QCoreApplication::applicationDirPath() + QStringLiteral("/Language/ENU.xml"));
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    Model_MsgHelper::registerService();
    KVUsersServices::registerServices();
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    return true;
}

// The recorders r0 .. r(recorders - 1) in the group "Site 1". The channels' ids, recorder by
// recorder in channel order; empty on failure.
inline QList<qint64> storeFleetSite(int recorders)
{
    using KvStorm::ChannelsPerRecorder;
    KVDatabase db;
    if (!db.beginTransaction())
        return {};
    QSqlQuery device(db);
    TreeRows tree(db);
    device.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, DeviceID, IDType, Port, User, "
                                  "Password, ChannelNum, IsVirtualDevice) VALUES(?, ?, ?, '', 0, 9000, "
                                  "'admin', ?, ?, 0)"));
    if (!tree.addGroup(1, 0))
        return {};
    const QList<KVDevice*> served = KvStorm::fleetDevices(recorders);
    const auto release = qScopeGuard([&] { qDeleteAll(served); });
    for (int id = 1; id <= recorders; ++id) {
        const QString name = QStringLiteral("r%1").arg(id - 1);
        device.addBindValue(id);
        device.addBindValue(name);
        device.addBindValue(served.at(id - 1)->Address);
        device.addBindValue(served.at(id - 1)->Password);
        device.addBindValue(ChannelsPerRecorder);
        if (!device.exec() || !tree.addPlacement(id, name, 1, id - 1, ChannelsPerRecorder))
            return {};
    }
    if (!db.commitTransaction())
        return {};
    QSqlQuery channels(db);
    QList<qint64> ids;
    if (channels.exec(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY GroupDeviceID, NO"))) {
        while (channels.next())
            ids << channels.value(0).toLongLong();
    }
    return ids;
}

} // namespace KvBench
