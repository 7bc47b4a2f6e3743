#include "qkvosadapter.h"

#include "kvadaptercore.h"

int QKVAdapterInit()
{
    return KVAdapterCore::instance().init();
}

int QKVAdapterRelease()
{
    return KVAdapterCore::instance().release();
}

KVAdapterHandle QKVAdapterConnectionStartEx(const KVConnectionRequest* request)
{
    return KVAdapterCore::instance().startConnection(request);
}

int QKVAdapterConnectionStop(KVAdapterHandle connection)
{
    return KVAdapterCore::instance().stopConnection(connection);
}

int QKVAdapterGetDevInfo(KVAdapterHandle connection, KVDeviceInfo* info, int size)
{
    return KVAdapterCore::instance().deviceInfo(connection, info, size);
}

int QKVAdapterAlarmSubscribe(KVAdapterHandle connection, int enable)
{
    return KVAdapterCore::instance().alarmSubscribe(connection, enable);
}

int QKVAdapterSimpleCmd(KVAdapterHandle connection, int code, int value, int arg4, int arg5)
{
    return KVAdapterCore::instance().simpleCommand(connection, code, value, arg4, arg5);
}

KVAdapterHandle QKVAdapterStartDualtalk(KVAdapterHandle connection, const KVTalkRequest* request)
{
    return KVAdapterCore::instance().startTalk(connection, request);
}

int QKVAdapterStopDualtalk(KVAdapterHandle connection, KVAdapterHandle talk)
{
    return KVAdapterCore::instance().stopTalk(connection, talk);
}

KVAdapterHandle QKVAdapterSearchDev(const KVSearchDevRequest* request)
{
    return KVAdapterCore::instance().startSearch(request);
}

int QKVAdapterStopSearch(KVAdapterHandle search)
{
    return KVAdapterCore::instance().stopSearch(search);
}

int QKVAdapterSetNewDevInfo(const KVNewDevInfoRequest* request)
{
    return KVAdapterCore::instance().setNewDeviceInfo(request);
}
