/*
 * Turns the alarm flags of group devices into a list of IDs and back. save collects the IDs from
 * the current groups and writes them to the settings; restore reads that list and sets the flags
 * again. Flags are only set here, never cleared, so restoring adds to whatever is already
 * subscribed. Without settings, save and restore do nothing.
 */
#include "mainwindow/kvalarmsubscriptions.h"

#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"

namespace KvAlarmSubscriptions {

namespace {

// Without a groups model the list is empty, and the functions given it loop over nothing.
QList<KVGroup*> currentGroups()
{
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    return model ? model->groups() : QList<KVGroup*>();
}

} // namespace

QVariantList collect(const QList<KVGroup*>& groups)
{
    QVariantList ids;
    for (const KVGroup* group : groups) {
        if (!group)
            continue;
        for (const KVGroupDevice* groupDevice : group->groupDevices()) {
            // Stored as qint64 to match the toLongLong by which apply reads it back.
            if (groupDevice && groupDevice->isAlarmSubscribed())
                ids.append(QVariant::fromValue<qint64>(groupDevice->ID));
        }
    }
    return ids;
}

void apply(const QList<KVGroup*>& groups, const QVariantList& ids)
{
    for (const QVariant& value : ids) {
        bool ok = false;
        // An entry that does not convert to a number is skipped; those after it still apply.
        const qint64 id = value.toLongLong(&ok);
        if (!ok)
            continue;
        for (KVGroup* group : groups) {
            if (!group)
                continue;
            for (KVGroupDevice* groupDevice : group->groupDevices()) {
                if (groupDevice && groupDevice->ID == id) {
                    groupDevice->setAlarmSubscribed(true);
                    // Leaves only the device loop: if groups A and B both hold ID 7, the search
                    // goes on into B and subscribes it there too.
                    break;
                }
            }
        }
    }
}

void subscribeAll(const QList<KVGroup*>& groups)
{
    for (KVGroup* group : groups) {
        if (!group)
            continue;
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (groupDevice)
                groupDevice->setAlarmSubscribed(true);
        }
    }
}

void save()
{
    if (KVAppSettings* settings = Model_ServiceLocator::appSettings())
        settings->alarmSubscribedDevices.setListValue(collect(currentGroups()));
}

void restore()
{
    if (KVAppSettings* settings = Model_ServiceLocator::appSettings())
        apply(currentGroups(), settings->alarmSubscribedDevices.listValue());
}

void subscribeEveryDevice()
{
    subscribeAll(currentGroups());
}

} // namespace KvAlarmSubscriptions
