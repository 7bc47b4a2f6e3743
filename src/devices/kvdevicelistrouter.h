#pragma once

#include <QtGlobal>

class KVDevice;
class KVGroupChannel;

// What the device list and the group tree's device-following operations need of the device
// message distributor beyond KVDeviceRouter: whether a device is shown in a view, dropping the
// cached alarms of a device that goes away, and closing the views of channels that go away.
// The distributor implements this and registers itself while it exists; until then nothing
// counts as busy and there is nothing to drop or close.
class KVDeviceListRouter
{
public:
    virtual ~KVDeviceListRouter() = default;

    static KVDeviceListRouter* instance() { return s_instance; }
    static void setInstance(KVDeviceListRouter* router) { s_instance = router; }

    // Some placement of the device (virtual placements aside) is previewed or played back.
    virtual bool isDeviceBusy(KVDevice* device) = 0;
    // Frees the device's cached alarms so that the next flush does not reach a deleted device.
    virtual void dropDeviceAlarms(KVDevice* device) = 0;
    // Closes every live, playback and local-playback view of the channel.
    virtual void closeChannelViews(KVGroupChannel* channel) = 0;
    // Closes the views of every channel of the virtual device's placements that shows this
    // member channel.
    virtual void closeVirtualChannelViews(qint64 virtualDeviceId, qint64 virtualChannelId) = 0;

private:
    static inline KVDeviceListRouter* s_instance = nullptr;
};
