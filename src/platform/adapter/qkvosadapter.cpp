#include "qkvosadapter.h"

#include "kvadapterlogging.h"

#include <atomic>

namespace {
std::atomic<bool> g_initialised { false };
void notServed(const char* function)
{
    qCDebug(lcAdapter) << function << "is not served yet";
}
} // namespace

int QKVAdapterInit()
{
    g_initialised = true;
    return KVAdapterSuccess;
}

int QKVAdapterRelease()
{
    g_initialised = false;
    return KVAdapterSuccess;
}

KVAdapterHandle QKVAdapterConnectionStartEx(const KVConnectionRequest*)
{
    notServed("QKVAdapterConnectionStartEx");
    return nullptr;
}

int QKVAdapterConnectionStop(KVAdapterHandle)
{
    notServed("QKVAdapterConnectionStop");
    return KVAdapterFailure;
}

int QKVAdapterGetDevInfo(KVAdapterHandle, KVDeviceInfo*, int)
{
    notServed("QKVAdapterGetDevInfo");
    return KVAdapterFailure;
}

int QKVAdapterAlarmSubscribe(KVAdapterHandle, int)
{
    notServed("QKVAdapterAlarmSubscribe");
    return KVAdapterFailure;
}

int QKVAdapterSimpleCmd(KVAdapterHandle, int, int, int, int)
{
    notServed("QKVAdapterSimpleCmd");
    return KVAdapterFailure;
}

KVAdapterHandle QKVAdapterStartDualtalk(KVAdapterHandle, const KVTalkRequest*)
{
    notServed("QKVAdapterStartDualtalk");
    return nullptr;
}

int QKVAdapterStopDualtalk(KVAdapterHandle, KVAdapterHandle)
{
    notServed("QKVAdapterStopDualtalk");
    return KVAdapterFailure;
}

KVAdapterHandle QKVAdapterSearchDev(const KVSearchDevRequest*)
{
    notServed("QKVAdapterSearchDev");
    return nullptr;
}

int QKVAdapterStopSearch(KVAdapterHandle)
{
    notServed("QKVAdapterStopSearch");
    return KVAdapterFailure;
}

int QKVAdapterSetNewDevInfo(const KVNewDevInfoRequest*)
{
    notServed("QKVAdapterSetNewDevInfo");
    return 0;
}
