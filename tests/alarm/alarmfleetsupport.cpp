/*
 * Sets up a test client around one simulated recorder. startClient prepares texts, settings, an
 * empty database and the device library; storeHall then writes the rows that describe the
 * recorder; startServices creates the services last, so that they find those rows. The steps share
 * the database and the library's loaded fleet rather than variables of this namespace.
 */
#include "alarmfleetsupport.h"

#include "alarm/model_alarms.h"
#include "alarmtestsupport.h"
#include "common/kvappsettings.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupsmodel.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QDir>

namespace AlarmFleet {

namespace {

// Address, port, account and channel count are repeated in the row that storeHall writes; change
// both together, or the stored device no longer matches the simulated one.
const QByteArray kFleet = R"({"recorders": [
  {"id": "hall", "profile": "older", "channels": 4, "address": "10.6.0.4", "port": 9000,
   "accounts": [{"user": "admin", "password": "Hall-pass1", "rights": "all"}]}
]})";

} // namespace

// Stops at the first step that fails and returns false. The error pointer is written without a
// null test, so it must point to a string.
bool startClient(QString* error)
{
    AlarmTest::prepareTexts();
    if (!KvTest::setUpClient()) {
        *error = QStringLiteral("client set-up failed");
        return false;
    }
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    if (!KvTest::freshDatabase(error))
        return false;
    // Set ahead of QKVAdapterInit, so that the variable is in place when the library starts. The
    // folder lies under the test's own home path.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    if (QKVAdapterInit() != 0) {
        *error = QStringLiteral("the device library did not start");
        return false;
    }
    return KVAdapterControl::loadFleetJson(kFleet, error);
}

qint64 storeHall(bool placeInLobby)
{
    using AlarmTest::insertRow;
    const qint64 device = insertRow(QStringLiteral("INSERT INTO TDevice(Name, Address, DeviceID, IDType, Port,"
                                                   " User, Password, ChannelNum, IsVirtualDevice)"
                                                   " VALUES('Hall', '10.6.0.4', '', 0, 9000, 'admin', ?, 4, 0)"),
        { QStringLiteral("Hall-pass1") });
    // Without a placement the insert's result is returned as it is, so a failed insert gives -1
    // here too.
    if (device < 0 || !placeInLobby)
        return device;
    const qint64 group = insertRow(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('Lobby', 0)"), {});
    // The new ids link the rows: the placement names the device and the group, and each channel
    // below names the placement, not the device.
    const qint64 placement = insertRow(
        QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('Hall', ?, ?, 0)"),
        { device, group });
    if (group < 0 || placement < 0)
        return -1;
    // Numbers count from 0 and names from 1: channel 0 is "Door 1" and channel 3 is "Door 4". The
    // number also serves as the sort order.
    for (int no = 0; no < 4; ++no) {
        if (insertRow(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType,"
                                     " StreamContent, StreamProtocol, OrderNum, VirtualChID)"
                                     " VALUES(?, ?, ?, 0, 0, 0, ?, 0)"),
                { QStringLiteral("Door %1").arg(no + 1), placement, no, no })
            < 0)
            return -1;
    }
    return device;
}

// Registers the five services before the locator is asked to create any. The caller owns the
// locator and must hold on to it for as long as the services are needed.
std::unique_ptr<Model_ServiceLocator> startServices()
{
    Model_MsgHelper::registerService();
    DevMsgDistributor::registerService();
    Model_Alarms::registerService();
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    auto locator = std::make_unique<Model_ServiceLocator>();
    locator->createLoginServices();
    locator->createServices();
    return locator;
}

} // namespace AlarmFleet
