#pragma once

class QObject;

// The operation-log entries that adding, changing and renaming devices write. The log area
// (built on top of this one) implements this and registers itself while it exists; until then
// nothing is logged. The objects are the device, group device or group channel concerned.
class KVDeviceListLog
{
public:
    virtual ~KVDeviceListLog() = default;

    static KVDeviceListLog* instance() { return s_instance; }
    static void setInstance(KVDeviceListLog* log) { s_instance = log; }

    virtual void writeAddDeviceLog(QObject* device) = 0;
    virtual void writeModifyDeviceLog(QObject* device) = 0;
    virtual void writeModifyGroupDeviceLog(QObject* groupDevice) = 0;
    virtual void writeModifyChannelLog(QObject* channel) = 0;

    // Entries of the group editing page; an implementation that does not log them may leave
    // them out.
    virtual void writeAddGroupLog(QObject* /*group*/) { }
    virtual void writeModifyGroupLog(QObject* /*group*/) { }
    virtual void writeAddGroupDeviceLog(QObject* /*groupDevice*/) { }
    virtual void writeAddChannelLog(QObject* /*channel*/) { }

private:
    static inline KVDeviceListLog* s_instance = nullptr;
};
