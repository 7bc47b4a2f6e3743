#pragma once

#include <QString>

// Device-related values that belong to the installation rather than the code: the recorders'
// factory-default password (only ever compared, to ask the user for a new one) and the P2P
// server hosts handed to the device library for cloud-identified devices. Read from the user
// settings file, falling back to the factory defaults beside the executable.
class KVDeviceConfig
{
public:
    static QString factoryDefaultPassword();
    static QString p2pServerHost(bool galvoEdition);
    static bool isFactoryDefaultPassword(const QString& password);

private:
    static QString value(const QString& key);
};
