#pragma once

#include <QtGlobal>

// What the device list and the group tree need of the current user's rights, which the users
// area (built on top of this one) keeps in memory. The users area implements this and
// registers itself while it exists; until then the rights stored in the database (the schema's
// triggers give administrators rights on new devices and channels) take effect at the next
// login only.
class KVDeviceListRights
{
public:
    virtual ~KVDeviceListRights() = default;

    static KVDeviceListRights* instance() { return s_instance; }
    static void setInstance(KVDeviceListRights* rights) { s_instance = rights; }

    // A device was added by the current user: an administrator gets full rights on it at once.
    virtual void grantAddedDevice(qint64 deviceId) = 0;
    // The device or channel is gone: the current user's right on it is dropped.
    virtual void removeDeviceRight(qint64 deviceId) = 0;
    virtual void removeChannelRight(qint64 groupChannelId) = 0;
    // A channel was added to the group tree by the current user: an administrator gets every
    // right on it at once.
    virtual void grantAddedChannel(qint64 /*groupChannelId*/) { }

private:
    static inline KVDeviceListRights* s_instance = nullptr;
};
