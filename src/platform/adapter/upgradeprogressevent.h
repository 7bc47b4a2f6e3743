#pragma once

#include "kvdeviceevent.h"

// Event 1007: progress of a firmware upgrade from a file; value() is the percent with code 394.
class QKVOSADAPTER_EXPORT UpgradeProgressEvent : public KVDeviceEvent
{
public:
    UpgradeProgressEvent(int code, void* object, int percent);
    ~UpgradeProgressEvent() override;
};
