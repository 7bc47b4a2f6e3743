#pragma once

// A client with its services over simulated recorders, for the tile grid and its control bar:
// recorders stored as devices, one group per recorder with all its channels, the super user
// logged in, connections started. Each test function gets fresh services, database and fleet.

#include "kvtestsupport.h"

#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvdevicetable.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "liveview/previewregistry.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace LiveGrid {

// One stored device: the recorder it reaches and the account it logs in with.
struct Recorder
{
    const char* id;
    const char* address;
    const char* user;
    const char* password;
    unsigned channels;
};

inline bool setUpOnce()
{
    if (!KvTest::setUpClient())
        return false;
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    DevMsgDistributor::registerService();
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    KVUsersServices::registerServices();
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    if (QKVAdapterInit() != 0)
        return false;
    KVAdapterControl::setFreedHandlesKept(false); // a handle read after its stop is then reported
    KVAdapterControl::setTiming(5, 20, 80);
    KVDevice::setReconnectDelay(50);
    return true;
}

// The texts of the popup notes now on screen; they are closed after reading.
inline QStringList takeNotes()
{
    QStringList texts;
    for (QWidget* note : KvTest::visibleNotes()) {
        for (QLabel* label : note->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        note->hide();
        note->deleteLater();
    }
    return texts;
}

class Client
{
public:
    // Stores the devices and their groups (one group per device, or one group holding them
    // all), then starts the services as a login does.
    bool start(
        const QByteArray& fleet, const QList<Recorder>& recorders, QString* error, bool oneGroup = false)
    {
        m_oneGroup = oneGroup;
        KVAdapterControl::forgetStoredSettings();
        if (!KVAdapterControl::loadFleetJson(fleet, error))
            return false;
        if (!KvTest::freshDatabase(error))
            return false;
        qint64 group = -1;
        for (int r = 0; r < recorders.size(); ++r) {
            if (!store(recorders.at(r), r, oneGroup ? &group : nullptr, error))
                return false;
        }
        m_locator = std::make_unique<Model_ServiceLocator>();
        m_locator->createLoginServices();
        auto* user = new KVUser;
        user->ID = 1;
        user->Type = KVUserType_Super;
        // Logging out deletes the user object.
        Model_ServiceLocator::setCurUser(user);
        m_locator->createServices();
        Model_ServiceLocator::devicesModel()->startConnections();
        return true;
    }

    void stop()
    {
        Model_ServiceLocator::setCurUser(nullptr);
        m_locator.reset();
        takeNotes();
    }

    KVGroup* group(int row) const { return Model_ServiceLocator::groupsModel()->groups().value(row); }
    // The placement of the row-th device stored.
    KVGroupDevice* groupDevice(int row) const
    {
        KVGroup* g = group(m_oneGroup ? 0 : row);
        return g ? g->groupDevices().value(m_oneGroup ? row : 0) : nullptr;
    }
    KVGroupChannel* channel(int row, int number) const
    {
        KVGroupDevice* d = groupDevice(row);
        return d ? d->channels().value(number) : nullptr;
    }
    QList<KVGroupChannel*> channels(int row) const
    {
        KVGroupDevice* d = groupDevice(row);
        return d ? d->channels() : QList<KVGroupChannel*>();
    }

    // Every channel of the device can be opened.
    bool waitReady(int row) const
    {
        KVGroupDevice* d = groupDevice(row);
        if (!d)
            return false;
        return QTest::qWaitFor(
            [d] {
                if (d->deviceStatus() != DEV_LOGIN)
                    return false;
                for (KVGroupChannel* c : d->channels()) {
                    if (c->previewState() != KVGroupChannel::Available)
                        return false;
                }
                return true;
            },
            10000);
    }

private:
    // With sharedGroup, every device goes to the group it names (made by the first device).
    static bool store(const Recorder& recorder, int order, qint64* sharedGroup, QString* error)
    {
        auto device = std::make_unique<KVDevice>();
        device->Name = QString::fromLatin1(recorder.id);
        device->Address = QString::fromLatin1(recorder.address);
        device->Port = 9000;
        device->User = QString::fromLatin1(recorder.user);
        device->Password = QString::fromLatin1(recorder.password);
        device->ChannelNum = recorder.channels;
        if (KVDeviceTable().addDevice(device.get()) != 0) {
            *error = QStringLiteral("device %1 not stored").arg(device->Name);
            return false;
        }
        KVDatabase db;
        QSqlQuery query(db);
        qint64 group = sharedGroup ? *sharedGroup : -1;
        if (group < 0) {
            query.prepare(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, ?)"));
            query.addBindValue(device->Name);
            query.addBindValue(order);
            if (!query.exec()) {
                *error = query.lastError().text();
                return false;
            }
            group = query.lastInsertId().toLongLong();
            if (sharedGroup)
                *sharedGroup = group;
        }
        query.prepare(
            QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?)"));
        query.addBindValue(device->Name);
        query.addBindValue(device->ID);
        query.addBindValue(group);
        query.addBindValue(order);
        if (!query.exec()) {
            *error = query.lastError().text();
            return false;
        }
        const qint64 placement = query.lastInsertId().toLongLong();
        for (unsigned n = 0; n < recorder.channels; ++n) {
            query.prepare(QStringLiteral(
                "INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 0, 1, 1, ?, 0)"));
            query.addBindValue(QStringLiteral("CH%1").arg(n + 1));
            query.addBindValue(placement);
            query.addBindValue(n);
            query.addBindValue(n);
            if (!query.exec()) {
                *error = query.lastError().text();
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<Model_ServiceLocator> m_locator;
    bool m_oneGroup = false;
};

} // namespace LiveGrid
