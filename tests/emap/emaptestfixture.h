#pragma once

#include "../devices/devicelistfixture.h"

#include "alarm/model_alarms.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "emap/kvemapsmodel.h"
#include "users/kvusersservices.h"

#include <QDir>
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
