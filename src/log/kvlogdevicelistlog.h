#pragma once

#include "devices/kvdevicelistlog.h"

// The operation-log entries of the device list and the group tree, written through KVLog.
// Adding and changing a device are logged for the user alone (the device is no item of the
// group tree); renamed group devices and channels carry their place in the tree.
class KVLogDeviceListLog : public KVDeviceListLog
{
public:
    ~KVLogDeviceListLog() override;

    void writeAddDeviceLog(QObject* device) override;
    void writeModifyDeviceLog(QObject* device) override;
    void writeModifyGroupDeviceLog(QObject* groupDevice) override;
    void writeModifyChannelLog(QObject* channel) override;
    void writeAddGroupLog(QObject* group) override;
    void writeModifyGroupLog(QObject* group) override;
    void writeAddGroupDeviceLog(QObject* groupDevice) override;
    void writeAddChannelLog(QObject* channel) override;

    // Hands the one instance to the device list and the group tree.
    static void install();
};
