/*
 * Passes code and percent to the base event, with an empty payload between them.
 */
#include "upgradeprogressevent.h"

#include "qkvadapterconstants.h"

UpgradeProgressEvent::UpgradeProgressEvent(int code, void* object, int percent)
    : KVDeviceEvent(KVEventUpgradeProgress, code, object, QByteArray(), percent)
{
}

UpgradeProgressEvent::~UpgradeProgressEvent() = default;
