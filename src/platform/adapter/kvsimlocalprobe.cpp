// Local file plays of the library as far as the simulation serves them: the time-range probe
// of a record file (an open without picture and without receiver, its range, its stop). Probes
// and played files share one registry of local plays (kvsimlocalplay.cpp).

#include "kvadaptercore.h"
#include "kvsimlocalplay.h"
#include "qkvosadapter.h"

namespace {

qint64 handleValue(KVAdapterHandle handle)
{
    return qint64(reinterpret_cast<quintptr>(handle));
}

} // namespace

KVAdapterHandle QKVAdapterStartLocalPlayHandle(const LocalPlayOpenRequest* open, LocalPlayFileRequest* file)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!open || !file)
        return nullptr;
    if (core.enterCall("QKVAdapterStartLocalPlayHandle", nullptr, { open->flags, open->tileIndex }))
        return nullptr;
    // A play with a picture or a receiver is played; without, it only tells the file's range.
    if (open->surface || file->receiver)
        return kvStartLocalFilePlay(open, file);
    return kvStartLocalFileProbe(file);
}

int QKVAdapterGetPlayTimeRange(KVAdapterHandle handle, int port, qint64* begin, qint64* end)
{
    int forced = 0;
    if (KVAdapterCore::instance().enterCall("QKVAdapterGetPlayTimeRange", handle, { port }, &forced))
        return forced;
    if (!begin || !end)
        return KVAdapterFailure;
    return kvLocalPlayTimeRange(handle, port, begin, end) ? KVAdapterSuccess : KVAdapterFailure;
}

int QKVAdapterStopLocalPlayHandle(KVAdapterHandle handle)
{
    int forced = 0;
    if (KVAdapterCore::instance().enterCall(
            "QKVAdapterStopLocalPlayHandle", handle, { handleValue(handle) }, &forced))
        return forced;
    return kvStopLocalPlay(handle) ? KVAdapterSuccess : KVAdapterFailure;
}
