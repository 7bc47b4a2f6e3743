#pragma once

#include <QByteArray>
#include <QString>

class KVDevice;

// What a device object hands on to the rest of the client after it has updated itself: the
// device message distributor implements this (passing the list and tree parts on to the device
// list and the group tree) and registers itself while it exists. Until one is registered the
// device updates only itself.
class KVDeviceRouter
{
public:
    virtual ~KVDeviceRouter() = default;

    static KVDeviceRouter* instance() { return s_instance; }
    static void setInstance(KVDeviceRouter* router) { s_instance = router; }

    virtual void refreshDevice(KVDevice* device, bool skipRow) = 0;
    virtual void refreshChannelStates(KVDevice* device) = 0;
    virtual void closeDeviceViews(KVDevice* device) = 0;
    virtual void applyChannelState(KVDevice* device, int channel, int state) = 0;
    virtual void applyChannelMask(KVDevice* device, int mask) = 0;
    // code: the 16-bit message code; payload: a copy of the whole payload (empty for messages
    // that carry no alarm).
    virtual void queueAlarm(KVDevice* device, int code, const QByteArray& payload) = 0;
    virtual void markAnalytics(KVDevice* device, short kind) = 0;
    virtual void showStatusLetters(const QByteArray& record, KVDevice* device) = 0;
    virtual void addUpgradeDevice(KVDevice* device) = 0;
    virtual void addAndStartUpgrade(KVDevice* device) = 0;
    virtual void updateUpgrade(KVDevice* device, int state, int percent, bool remove) = 0;
    virtual void stopMainStreamViews(KVDevice* device) = 0;
    virtual void stopRemotePlayback() = 0;

    // A member channel's row of a virtual device was deleted: what depends on it (alarm
    // actions, tree items, local recording) goes too.
    virtual void virtualChannelRemoved(KVDevice* device, class KVVirtualChannel* channel) = 0;
    // A device was renamed: its placements in the group tree follow.
    virtual void renameDeviceItems(KVDevice* device, const QString& name) = 0;

private:
    static inline KVDeviceRouter* s_instance = nullptr;
};
