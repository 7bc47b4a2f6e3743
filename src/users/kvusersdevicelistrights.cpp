#include "users/kvusersdevicelistrights.h"

#include "common/model_servicelocator.h"
#include "users/kvchannelright.h"
#include "users/kvcuruserright.h"
#include "users/kvdeviceright.h"
#include "users/kvuser.h"

KVUsersDeviceListRights::~KVUsersDeviceListRights()
{
    if (KVDeviceListRights::instance() == this)
        KVDeviceListRights::setInstance(nullptr);
}

void KVUsersDeviceListRights::grantAddedDevice(qint64 deviceId)
{
    const KVUser* user = Model_ServiceLocator::curUser();
    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (!user || !rights || user->Type != KVUserType_Administrator)
        return;
    // Device IDs are reused once the highest one was deleted. A record left behind for the
    // old device would be found first and hide the new grant, so it takes the grant instead;
    // the stored row is the trigger's fresh one either way.
    if (KVDeviceRight* existing = rights->findDeviceRightById(deviceId)) {
        existing->grantAll(user->ID, deviceId);
        return;
    }
    auto* right = new KVDeviceRight;
    right->grantAll(user->ID, deviceId);
    rights->deviceRights().append(right);
}

void KVUsersDeviceListRights::removeDeviceRight(qint64 deviceId)
{
    if (KVCurUserRight* rights = Model_ServiceLocator::curUserRight())
        rights->removeDeviceRightById(deviceId);
}

void KVUsersDeviceListRights::removeChannelRight(qint64 groupChannelId)
{
    if (KVCurUserRight* rights = Model_ServiceLocator::curUserRight())
        rights->removeChannelRightById(groupChannelId);
}

void KVUsersDeviceListRights::grantAddedChannel(qint64 groupChannelId)
{
    const KVUser* user = Model_ServiceLocator::curUser();
    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    if (!user || !rights || user->Type != KVUserType_Administrator)
        return;
    // Channel IDs are reused like device IDs: a record left for an old channel takes the grant.
    if (KVChannelRight* existing = rights->findChannelRightById(groupChannelId)) {
        existing->grantAll(user->ID, groupChannelId);
        return;
    }
    auto* right = new KVChannelRight;
    right->grantAll(user->ID, groupChannelId);
    rights->channelRights().append(right);
}

void KVUsersDeviceListRights::install()
{
    static KVUsersDeviceListRights rights;
    KVDeviceListRights::setInstance(&rights);
}
