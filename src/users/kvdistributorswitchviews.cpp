/*
 * Connects user switching to the device message distributor, looking it up on each call and
 * treating a missing one as having no busy groups.
 */
#include "users/kvdistributorswitchviews.h"

#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvgroup.h"
#include "users/kvusersmodel.h"

bool KVDistributorSwitchViews::hasBusyGroups() const
{
    DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor();
    return distributor && !distributor->busyGroups().isEmpty();
}

void KVDistributorSwitchViews::closeBusyGroupViews()
{
    DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor();
    if (!distributor)
        return;
    for (KVGroup* group : distributor->busyGroups())
        distributor->closeGroupViews(group);
}

void KVDistributorSwitchViews::install()
{
    // The model receives a plain pointer, so the object is static and outlives the call;
    // installing again passes the same one.
    static KVDistributorSwitchViews views;
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        users->setSwitchViews(&views);
}
