/*
 * Packs the kind and identifier of a dragged tree item into bytes and finds the item again at the
 * drop. A drop passes from itemFromEvent() through fromEvent() and fromMimeData() to decode(),
 * after which item() asks the lookup of the source model. Of these steps only fromMimeData() sets
 * the model, which comes from the source view and not from the bytes.
 */
#include "widgets/kvdragpayload.h"

#include "widgets/kvdragitemlookup.h"
#include "widgets/kvtreeview.h"

#include <QDataStream>
#include <QDropEvent>

namespace {
// 4 bytes of kind plus 8 of identifier, as encode() streams them; a change of either type has to
// change this too.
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
    // Relies on the kinds being consecutive: 1 to 3 pass, 0 and 4 do not. The payload is written
    // only afterwards, so a failed decode leaves it untouched.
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
    const auto* view = qobject_cast<const KvTreeView*>(source);
    if (!view)
        return false;
    if (!data || !data->hasFormat(mimeType()))
        return false;
    if (!decode(data->data(mimeType()), payload))
        return false;
    // The identifiers are the numbering of the model the drag began in. Should the view have
    // been given another model since (or that model be gone), they name nothing it shows.
    const QAbstractItemModel* model = view->model();
    // A mismatch does not fail the call: the payload keeps its kind and identifier but gets a null
    // model.
    if (const auto* own = qobject_cast<const KvDragMimeData*>(data); own && own->sourceModel() != model)
        model = nullptr;
    payload->model = model;
    return true;
}

QObject* KvDragPayload::item() const
{
    if (id < 0)
        return nullptr;
    const KvDragItemLookup* lookup = KvDragItemLookup::forModel(model);
    return lookup ? lookup->dragItem(kind, id) : nullptr;
}

QObject* KvDragPayload::itemFromEvent(const QDropEvent* event, int kind)
{
    KvDragPayload payload;
    if (!fromEvent(event, &payload) || (kind != 0 && payload.kind != kind))
        return nullptr;
    return payload.item();
}

KvDragMimeData::KvDragMimeData(const KvDragPayload& payload, const QAbstractItemModel* model)
    : m_model(model)
{
    setData(KvDragPayload::mimeType(), payload.encode());
}
