#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QMimeData>
#include <QPointer>
#include <QString>

class QDropEvent;
class QObject;

// What a drag from a channel tree (KvTreeView) carries under the MIME format "DragedIndex":
// 12 bytes written by a QDataStream in its default (big-endian) settings, a signed 32-bit item
// kind and a signed 64-bit item identifier. The identifier is looked up again at the drop, in the
// model of the tree the drag came from, so a payload never stands for an address, an item
// deleted meanwhile is simply not found, and two trees that number their items independently
// each resolve to their own.
struct KvDragPayload
{
    enum Kind { Group = 1, Device = 2, Channel = 3 };

    int kind = 0;
    qint64 id = 0;
    // The model whose items the identifier numbers; in this process only, never encoded.
    QPointer<const QAbstractItemModel> model;

    static QString mimeType() { return QStringLiteral("DragedIndex"); }

    QByteArray encode() const;
    // False unless the bytes are exactly one well-formed payload of a known kind. Leaves the
    // model alone.
    static bool decode(const QByteArray& bytes, KvDragPayload* payload);

    // The payload of a drag that a KvTreeView of this process started (drags from other
    // processes have no source widget), with the model it was started from; false for
    // anything else.
    static bool fromEvent(const QDropEvent* event, KvDragPayload* payload);
    // The same from the parts of an event: source is the widget that started the drag, null
    // for drags from other processes.
    static bool fromMimeData(const QMimeData* data, const QObject* source, KvDragPayload* payload);

    // The item the payload names, through the KvDragItemLookup of its model; null when it no
    // longer exists, when the model is gone or has no lookup, and for items not saved yet
    // (negative identifiers, which every unsaved item shares).
    QObject* item() const;

    // The whole check a drop target makes: the item of an in-process tree drag of that kind
    // (any kind when kind is 0) that still exists, else null.
    static QObject* itemFromEvent(const QDropEvent* event, int kind = 0);
};

// The MIME data of a drag that a KvTreeView starts: the payload bytes, and the model the view
// showed when the drag began.
class KvDragMimeData : public QMimeData
{
    Q_OBJECT

public:
    KvDragMimeData(const KvDragPayload& payload, const QAbstractItemModel* model);

    // Null once the model is gone.
    const QAbstractItemModel* sourceModel() const { return m_model; }

private:
    QPointer<const QAbstractItemModel> m_model;
};
