/*
 * Forwards the entries of the device list and the group tree to KVLog, keeping no state of its
 * own. install() registers one shared instance, and its destructor withdraws it.
 */
#include "log/kvlogdevicelistlog.h"

#include "log/kvlog.h"

KVLogDeviceListLog::~KVLogDeviceListLog()
{
    // Another instance may have been set meanwhile; only its own registration is cleared, so no
    // dangling pointer stays.
    if (KVDeviceListLog::instance() == this)
        KVDeviceListLog::setInstance(nullptr);
}

void KVLogDeviceListLog::writeAddDeviceLog(QObject*)
{
    KVLog::writeAddDeviceLog();
}

void KVLogDeviceListLog::writeModifyDeviceLog(QObject*)
{
    KVLog::writeModifyDeviceLog();
}

void KVLogDeviceListLog::writeModifyGroupDeviceLog(QObject* groupDevice)
{
    KVLog::writeModifyGroupDeviceLog(groupDevice);
}

void KVLogDeviceListLog::writeModifyChannelLog(QObject* channel)
{
    KVLog::writeModifyChannelLog(channel);
}

void KVLogDeviceListLog::writeAddGroupLog(QObject* group)
{
    KVLog::writeAddGroupLog(group);
}

void KVLogDeviceListLog::writeModifyGroupLog(QObject* group)
{
    KVLog::writeModifyGroupLog(group);
}

void KVLogDeviceListLog::writeAddGroupDeviceLog(QObject* groupDevice)
{
    KVLog::writeAddGroupDeviceLog(groupDevice);
}

void KVLogDeviceListLog::writeAddChannelLog(QObject* channel)
{
    KVLog::writeAddChannelLog(channel);
}

void KVLogDeviceListLog::install()
{
    // Built on the first call; later calls hand over the same object.
    static KVLogDeviceListLog log;
    KVDeviceListLog::setInstance(&log);
}
