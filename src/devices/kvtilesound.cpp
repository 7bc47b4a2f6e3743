/*
 * Opening goes through the distributor when there is one, so that other tiles can be silenced;
 * closing bypasses it and calls the library directly.
 */
#include "devices/kvtilesound.h"

#include "platform/adapter/qkvosadapter.h"

namespace KvTileSound {

void open(KVAdapterHandle handle, int port, int mode)
{
    if (DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor())
        distributor->openSound(handle, port, mode);
    else
        QKVAdapterPlayOpenSound(handle, port, mode, 0);
}

void close(KVAdapterHandle handle, int port, int mode)
{
    QKVAdapterPlayCloseSound(handle, port, mode, 0);
}

} // namespace KvTileSound
