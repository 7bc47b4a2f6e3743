#pragma once

#include "devices/kvdevicelistrights.h"

// Keeps the logged-in user's rights in memory in step with the device list and the group tree,
// the way the schema's triggers and cascades keep the stored rows: an administrator who adds a
// device may use it at once, and a deleted device or channel takes its right along. Reads the
// current user and its rights at every call, so it may be installed before anybody logs in.
class KVUsersDeviceListRights : public KVDeviceListRights
{
public:
    ~KVUsersDeviceListRights() override;

    void grantAddedDevice(qint64 deviceId) override;
    void removeDeviceRight(qint64 deviceId) override;
    void removeChannelRight(qint64 groupChannelId) override;
    void grantAddedChannel(qint64 groupChannelId) override;

    // Hands the one instance to the device list and the group tree.
    static void install();
};
