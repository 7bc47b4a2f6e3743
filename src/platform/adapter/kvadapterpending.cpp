// Functions of the library that the simulation does not serve yet: each fails with the
// library's failure value (null for handles) and leaves the caller's memory untouched.

#include "qkvosadapter.h"

#include "kvadapterlogging.h"

namespace {
void notServed(const char* function)
{
    qCDebug(lcAdapter) << function << "is not served by the simulated recorders yet";
}
} // namespace

KVAdapterHandle QKVAdapterCreateSysRecordPlay(KVAdapterHandle*, const SyncPlayRequest*, int)
{
    notServed("QKVAdapterCreateSysRecordPlay");
    return nullptr;
}

int QKVAdapterDestroySysRecordPlay(KVAdapterHandle*, KVAdapterHandle, int)
{
    notServed("QKVAdapterDestroySysRecordPlay");
    return KVAdapterFailure;
}
