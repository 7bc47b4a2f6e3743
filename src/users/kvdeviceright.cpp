/*
 * Holds the device flags of one user as plain fields on a QObject. QObject itself cannot be
 * copied, so the copy constructors build a fresh one and assign the fields. A new field has to be
 * added to operator=, grantAll() and clearAll() alike.
 */
#include "users/kvdeviceright.h"

KVDeviceRight::KVDeviceRight(QObject* parent)
    : QObject(parent)
{
}

KVDeviceRight::KVDeviceRight(const KVDeviceRight& other)
    : KVDeviceRight(other, nullptr)
{
}

KVDeviceRight::KVDeviceRight(const KVDeviceRight& other, QObject* parent)
    : QObject(parent)
{
    *this = other;
}

KVDeviceRight& KVDeviceRight::operator=(const KVDeviceRight& other)
{
    UserID = other.UserID;
    DeviceID = other.DeviceID;
    DeviceConfig = other.DeviceConfig;
    Dualtalk = other.Dualtalk;
    return *this;
}

void KVDeviceRight::grantAll(qint64 userId, qint64 deviceId)
{
    UserID = userId;
    DeviceID = deviceId;
    DeviceConfig = true;
    Dualtalk = true;
}

void KVDeviceRight::clearAll(qint64 userId, qint64 deviceId)
{
    UserID = userId;
    DeviceID = deviceId;
    DeviceConfig = false;
    Dualtalk = false;
}
