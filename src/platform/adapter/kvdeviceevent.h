#pragma once

#include "qkvadapterglobal.h"

#include <QByteArray>
#include <QEvent>

// The event the device library posts to a receiver named in a request. It carries a message
// code, the object (context) given in the request, an optional value, and a payload that
// belongs to the event: valid during delivery only, so receivers copy what they keep.
class QKVOSADAPTER_EXPORT KVDeviceEvent : public QEvent
{
public:
    // A null payload (QByteArray()) is delivered as a null pointer with length 0.
    KVDeviceEvent(int type, int code, void* object, const QByteArray& payload = QByteArray(), int value = 0);
    ~KVDeviceEvent() override;

    int code() const { return m_code; }
    void* object() const { return m_object; }
    int value() const { return m_value; }
    const void* payload() const { return m_payload.isNull() ? nullptr : m_payload.constData(); }
    int length() const { return int(m_payload.size()); }
    const QByteArray& payloadBytes() const { return m_payload; }

    // The payload as a record; null when it is shorter than the record.
    template <typename Record> const Record* payloadAs() const
    {
        return payload() && m_payload.size() >= qsizetype(sizeof(Record))
            ? reinterpret_cast<const Record*>(m_payload.constData())
            : nullptr;
    }

private:
    int m_code;
    void* m_object;
    int m_value;
    QByteArray m_payload;
};
