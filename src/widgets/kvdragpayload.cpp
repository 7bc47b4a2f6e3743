#include "widgets/kvdragpayload.h"

#include "widgets/kvdragitemlookup.h"
#include "widgets/kvtreeview.h"

#include <QDataStream>
#include <QDropEvent>
#include <QMimeData>

namespace {
constexpr int PayloadSize = 12;
} // namespace

QByteArray KvDragPayload::encode() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(kind) << qint64(id);
    return bytes;
}

bool KvDragPayload::decode(const QByteArray& bytes, KvDragPayload* payload)
{
    if (bytes.size() != PayloadSize)
        return false;
    QDataStream stream(bytes);
    qint32 kind = 0;
    qint64 id = 0;
    stream >> kind >> id;
    if (stream.status() != QDataStream::Ok || kind < Group || kind > Channel)
        return false;
    payload->kind = kind;
    payload->id = id;
    return true;
}

bool KvDragPayload::fromEvent(const QDropEvent* event, KvDragPayload* payload)
{
    return event && fromMimeData(event->mimeData(), event->source(), payload);
}

bool KvDragPayload::fromMimeData(const QMimeData* data, const QObject* source, KvDragPayload* payload)
{
    if (!qobject_cast<const KvTreeView*>(source))
        return false;
    if (!data || !data->hasFormat(mimeType()))
        return false;
    return decode(data->data(mimeType()), payload);
}

QObject* KvDragPayload::item() const
{
    const KvDragItemLookup* lookup = KvDragItemLookup::instance();
    return lookup ? lookup->dragItem(kind, id) : nullptr;
}

QObject* KvDragPayload::itemFromEvent(const QDropEvent* event, int kind)
{
    KvDragPayload payload;
    if (!fromEvent(event, &payload) || (kind != 0 && payload.kind != kind))
        return nullptr;
    return payload.item();
}
