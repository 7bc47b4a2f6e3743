#pragma once

class KVDevice;
class QMutex;

// The scheduled recorder's side of a device's connection. The recorder works with device
// handles on its own thread under the schedule mutex, so a connection closed by the recorder
// side is stopped while that mutex is held. The local-recording subsystem implements this and
// registers itself while it exists.
class KVDeviceRecordHooks
{
public:
    virtual ~KVDeviceRecordHooks() = default;

    static KVDeviceRecordHooks* instance() { return s_instance; }
    static void setInstance(KVDeviceRecordHooks* hooks) { s_instance = hooks; }

    virtual void deviceLoggedIn(KVDevice* device) = 0;
    virtual void deviceDisconnected(KVDevice* device) = 0;
    virtual void stopDeviceRecords(KVDevice* device) = 0;
    // The device is being deleted: its channels leave recording for good. The caller holds the
    // schedule mutex, and calls this before the device's connection is closed.
    virtual void dropDeviceChannels(KVDevice* /*device*/) { }
    virtual QMutex* scheduleMutex() = 0;

private:
    static inline KVDeviceRecordHooks* s_instance = nullptr;
};
