#include "devices/kvtilerecordnotice.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvrecordnotice.h"

namespace KvTileRecordNotice {

bool isWriteFailure(const QEvent* event, const void* handle)
{
    if (!event || !handle || int(event->type()) != KVEventRecordNotice)
        return false;
    const auto* notice = static_cast<const KVDeviceEvent*>(event);
    return notice->code() == KVRecordNoticeWriteFailed && notice->object() == handle;
}

} // namespace KvTileRecordNotice
