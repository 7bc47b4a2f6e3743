// Sound of a stream. The simulated recorders send pictures only, so there is no audio to start
// or stop: both calls check that (handle, port) names a running stream, are logged for
// inspection like every stream call, and answer as the library would. The mode (0 live, 1
// remote or local playback) is not interpreted.

#include "qkvosadapter.h"

#include "kvadaptercore.h"
#include "kvlivestreams.h"

namespace {

int soundCall(const char* function, KVAdapterHandle handle, int port, int mode, int arg4)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall(function, handle, { port, mode, arg4 }, &forced))
        return forced;
    return KVLiveStreams::instance().isOpen(handle, port) ? KVAdapterSuccess : KVAdapterFailure;
}

} // namespace

int QKVAdapterPlayOpenSound(KVAdapterHandle handle, int port, int mode, int arg4)
{
    return soundCall("QKVAdapterPlayOpenSound", handle, port, mode, arg4);
}

int QKVAdapterPlayCloseSound(KVAdapterHandle handle, int port, int mode, int arg4)
{
    return soundCall("QKVAdapterPlayCloseSound", handle, port, mode, arg4);
}
