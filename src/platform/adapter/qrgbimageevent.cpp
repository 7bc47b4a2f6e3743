/*
 * Fixes the event's type and a zero code in the base, keeping image and flags here.
 */
#include "qrgbimageevent.h"

#include "qkvadapterconstants.h"

QRGBImageEvent::QRGBImageEvent(void* object, const QImage& image, quint32 flags)
    : KVDeviceEvent(KVEventCapturedPicture, 0, object)
    , m_image(image)
    , m_flags(flags)
{
}

QRGBImageEvent::~QRGBImageEvent() = default;
