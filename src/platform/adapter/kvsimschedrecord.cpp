/*
 * Tells the receiver of the preview on a port that its record file ended. Both public functions go
 * through postNotice, which posts nothing and returns false unless adapter, preview and receiver
 * are all there; they differ only in whose handle the event carries.
 */
#include "kvsimschedrecord.h"

#include "kvadaptercore.h"
#include "kvdeviceevent.h"
#include "kvlivepreview.h"
#include "kvlivestreams.h"
#include "qkvadapterconstants.h"
#include "qkvrecordnotice.h"

#include <QCoreApplication>

namespace {
bool postNotice(int port, KVAdapterHandle handle, bool ownHandle)
{
    if (!KVAdapterCore::instance().isReady())
        return false;
    const auto preview = KVLiveStreams::instance().previewAt(port);
    QObject* receiver = preview ? preview->receiver() : nullptr;
    if (!receiver)
        return false;
    void* object = ownHandle ? static_cast<void*>(preview->handle()) : static_cast<void*>(handle);
    // Qt owns the event once it is posted.
    QCoreApplication::postEvent(
        receiver, new KVDeviceEvent(KVEventRecordNotice, KVRecordNoticeFileEnded, object));
    return true;
}
} // namespace

bool kvSimPostRecordNotice(int port)
{
    return postNotice(port, nullptr, true);
}

bool kvSimPostRecordNoticeWithHandle(int port, KVAdapterHandle handle)
{
    return postNotice(port, handle, false);
}
