#pragma once

#include <QtGlobal>

class KVDevice;

// The alarm model's side of a lost device: its running alarm actions (recordings, popups,
// timers) stop. The alarm model implements this and registers itself while it exists.
class KVDeviceAlarmActions
{
public:
    virtual ~KVDeviceAlarmActions() = default;

    static KVDeviceAlarmActions* instance() { return s_instance; }
    static void setInstance(KVDeviceAlarmActions* actions) { s_instance = actions; }

    virtual void stopDeviceAlarmActions(KVDevice* device) = 0;
    // A member channel left its virtual device: the actions of every channel showing it stop.
    virtual void stopVirtualChannelAlarmActions(qint64 virtualChannelId) { Q_UNUSED(virtualChannelId); }

private:
    static inline KVDeviceAlarmActions* s_instance = nullptr;
};
