#pragma once

#include "common/kvdatabase.h"

#include <QList>
#include <QString>

class KVDevice;

// Accessor of TDevice, every recorder or camera the client knows, real or virtual. Built on
// the stack for one call.
//
// A device is identified, for duplicates, by the first that applies of: its Name (virtual
// device), its DeviceID (when not empty), its Address and Port together.
//
// Result codes: 0 done, 1 SQL error (or no such row for an update), 2 refused as duplicate.
// A refused add or update writes nothing and leaves the object as it was. The device password
// is stored as given: the device library needs it to log in.
class KVDeviceTable
{
public:
    // What identifies a device for the duplicate rules: a virtual device its name, a cloud
    // device its identifier, any other its address and port.
    enum class Key { Name, DeviceId, AddressPort };

    KVDeviceTable();

    // Inserting a device grants every administrator full rights on it (schema trigger).
    int addDevice(KVDevice* device);
    // Checks for duplicates only when the device's key differs from the stored one.
    int updateDevice(KVDevice* device);
    // No duplicate check: the caller decides about names.
    int renameDevice(KVDevice* device, const QString& name);
    // The cascades remove the device's placements with their channels and every right on it.
    bool deleteDevice(KVDevice* device);
    // New parentless devices owned by the caller, in the order SQLite returns the rows.
    QList<KVDevice*> getAllDevices();

private:
    static Key keyOf(const KVDevice* device);

    KVDatabase m_db;
};
