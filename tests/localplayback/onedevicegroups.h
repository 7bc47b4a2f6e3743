#pragma once

#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"

#include <QStringList>

namespace LocalPlaybackTest {

// A group tree of one group "Yard" (ID 5) holding the device "Gate camera" (ID 9) with the
// channels named, their IDs 100, 101, ... in that order.
class OneDeviceGroups : public KVGroupsModel
{
public:
    explicit OneDeviceGroups(const QStringList& channels)
    {
        qDeleteAll(groupList);
        groupList.clear();
        groupDevicesById.clear();
        auto* group = new KVGroup(QStringLiteral("Yard"), 0, this);
        group->ID = 5;
        auto* device = new KVGroupDevice(QStringLiteral("Gate camera"), 9, group);
        for (int c = 0; c < channels.size(); ++c)
            device->channels().append(new KVGroupChannel(channels.at(c), 100 + c, device));
        group->groupDevices().append(device);
        groupList.append(group);
        groupDevicesById.insert(9, device);
    }
    KVGroupChannel* firstChannel() const
    {
        return groupList.first()->groupDevices().first()->channels().first();
    }
    ~OneDeviceGroups() override
    {
        qDeleteAll(groupList);
        groupList.clear();
        groupDevicesById.clear();
    }
};

} // namespace LocalPlaybackTest
