/*
 * Fills the event at construction, sharing the payload's bytes by reference count and never
 * freeing object.
 */
#include "kvdeviceevent.h"

KVDeviceEvent::KVDeviceEvent(int type, int code, void* object, const QByteArray& payload, int value)
    : QEvent(QEvent::Type(type))
    , m_code(code)
    , m_object(object)
    , m_value(value)
    , m_payload(payload)
{
}

KVDeviceEvent::~KVDeviceEvent() = default;
