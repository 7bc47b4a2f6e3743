#pragma once

#include "kvdeviceevent.h"

#include <QImage>

// Event 1009: a picture of a stream. With KVImageFlagSave in flags() the receiver saves it.
class QKVOSADAPTER_EXPORT QRGBImageEvent : public KVDeviceEvent
{
public:
    QRGBImageEvent(void* object, const QImage& image, quint32 flags);
    ~QRGBImageEvent() override;

    QImage GetImage() const { return m_image; }
    quint32 flags() const { return m_flags; }

private:
    QImage m_image;
    quint32 m_flags;
};
