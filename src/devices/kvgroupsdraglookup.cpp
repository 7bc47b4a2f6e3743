#include "devices/kvgroupsdraglookup.h"

#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"

KVGroupsDragLookup::KVGroupsDragLookup(const KVGroupsModel* model)
    : m_model(model)
{
    KvDragItemLookup::install(model, this);
}

// The base class uninstalls the lookup.
KVGroupsDragLookup::~KVGroupsDragLookup() = default;

QObject* KVGroupsDragLookup::dragItem(int kind, qint64 id) const
{
    // A drop is rare and the tree small enough that a walk costs nothing worth caching.
    for (KVGroup* group : m_model->groups()) {
        if (kind == OBJECT_GROUP && group->ID == id)
            return group;
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (kind == OBJECT_GROUP_DEVICE && groupDevice->ID == id)
                return groupDevice;
            if (kind != OBJECT_CHANNEL)
                continue;
            for (KVGroupChannel* channel : groupDevice->channels()) {
                if (channel->ID == id)
                    return channel;
            }
        }
    }
    return nullptr;
}
