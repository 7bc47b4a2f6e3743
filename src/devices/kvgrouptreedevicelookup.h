#pragma once

#include <QtGlobal>

class KVDevice;

// Where the group tree finds the device object of a stored placement: the device list model
// installs itself here when it has loaded the devices. Without one every placement is loaded
// without a device (shown offline).
class KVGroupTreeDeviceLookup
{
public:
    virtual ~KVGroupTreeDeviceLookup() = default;

    virtual KVDevice* deviceById(qint64 id) const = 0;

    static KVGroupTreeDeviceLookup* instance();
    static void install(KVGroupTreeDeviceLookup* service);
};
