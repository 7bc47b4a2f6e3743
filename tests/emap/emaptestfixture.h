#pragma once

#include "../devices/devicelistfixture.h"

#include "alarm/model_alarms.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "emap/kvemap.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/kvusersservices.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// The stored site the e-map page and canvas tests run against: one four-channel DVR placed in
// one group.
namespace EmapTest {

// Stores the DVR, the group and its placement; returns the device's id.
inline qint64 storeSite()
{
    using namespace DeviceListTest;
    const qint64 device = storeDevice(QStringLiteral("DVR"), QStringLiteral("10.7.0.2"), 9000,
        QStringLiteral("admin"), QStringLiteral("Dvr-pass1"), 4);
    const qint64 group = storeGroup(QStringLiteral("Site"), 0);
    storePlacement(group, device, QStringLiteral("DVR"), 4);
    return device;
}

// Registers the services the e-map tests create.
inline void registerServices()
{
    KVUsersServices::registerServices();
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    Model_Alarms::registerService();
    KVEMapsModel::registerService();
}

// Logs in a user of this type: the super user (id 1) or one other user; the page hears of it
// as of any user change.
inline void setUser(quint8 type)
{
    auto* user = new KVUser;
    user->ID = type == KVUserType_Super ? 1 : 7002;
    user->Name = QStringLiteral("user%1").arg(type);
    user->Type = type;
    Model_ServiceLocator::setCurUser(user);
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        Q_EMIT users->curUserChangeSingal();
}

// The whole start of a test case: a fresh database holding the site, the English texts, the
// services loaded with the super user logged in. False when a service is missing.
inline bool startSite(std::unique_ptr<Model_ServiceLocator>& locator)
{
    using namespace DeviceListTest;
    prepareProgram(locator);
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
    clearTables();
    storeSite();
    registerServices();
    locator->createLoginServices();
    setUser(KVUserType_Super);
    locator->createServices();
    return Model_ServiceLocator::usersModel() && Model_ServiceLocator::groupsModel()
        && Model_ServiceLocator::eMapsModel() && Model_ServiceLocator::alarmsModel();
}

// Ends what the test case set up: the services, the user and the language.
inline void releaseProgram(std::unique_ptr<Model_ServiceLocator>& locator)
{
    locator.reset();
    Model_ServiceLocator::setCurUser(nullptr);
    KVLanguage::release();
}

// The stored device placed in the first group; null before the services load it.
inline KVGroupDevice* firstPlacement()
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (!groups || groups->groups().isEmpty() || groups->groups().first()->groupDevices().isEmpty())
        return nullptr;
    return groups->groups().first()->groupDevices().first();
}

// Takes every channel of the site off the maps, so that each test places its own.
inline void unplaceChannels()
{
    KVGroupDevice* placed = firstPlacement();
    if (!placed)
        return;
    for (KVGroupChannel* channel : placed->channels()) {
        Model_ServiceLocator::eMapsModel()->removeChannelMap(channel->ID, -1);
        channel->onMap = false;
    }
}

// A plain map picture of this size written into the folder; its path.
inline QString writeMapPicture(const QTemporaryDir& folder, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(230, 232, 220));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    image.save(path, "PNG");
    return path;
}

// Stores a channel's object on a map and marks the channel as placed there; the object's id,
// or -1.
inline qint64 storeChannelObject(qint64 mapId, qint64 channelId, const QString& name, double x, double y)
{
    KVEmapObject object;
    object.Type = KVEmapObject::Channel;
    object.EmapID = mapId;
    object.ChannelID = channelId;
    object.Name = name;
    object.CoordinateX = x;
    object.CoordinateY = y;
    if (!KVEmapObjectTable().addObject(&object))
        return -1;
    Model_ServiceLocator::eMapsModel()->addChannelMap(channelId, mapId);
    return object.ID;
}

// Saves a picture of the widget into the folder KV_SHOTS_DIR names, if it names one.
inline void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).absoluteFilePath(name));
}

// The site's lookups, as members of the test cases that derive from it.
struct SiteLookups
{
    KVGroupDevice* placement() const { return firstPlacement(); }
    KVGroupChannel* channel(int n) const { return placement()->channels().value(n); }
    static void shot(QWidget* widget, const QString& name) { saveShot(widget, name); }
};

} // namespace EmapTest
