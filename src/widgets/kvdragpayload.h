#pragma once

#include <QByteArray>
#include <QString>

class QDropEvent;
class QMimeData;
class QObject;

// What a drag from a channel tree (KvTreeView) carries under the MIME format "DragedIndex":
// 12 bytes written by a QDataStream in its default (big-endian) settings, a signed 32-bit item
// kind and a signed 64-bit item identifier. The identifier is looked up again at the drop, so a
// payload never stands for an address and an item deleted meanwhile is simply not found.
struct KvDragPayload
{
    enum Kind { Group = 1, Device = 2, Channel = 3 };

    int kind = 0;
    qint64 id = 0;

    static QString mimeType() { return QStringLiteral("DragedIndex"); }

    QByteArray encode() const;
    // False unless the bytes are exactly one well-formed payload of a known kind.
    static bool decode(const QByteArray& bytes, KvDragPayload* payload);

    // The payload of a drag that a KvTreeView of this process started (drags from other
    // processes have no source widget); false for anything else.
    static bool fromEvent(const QDropEvent* event, KvDragPayload* payload);
    // The same from the parts of an event: source is the widget that started the drag, null
    // for drags from other processes.
    static bool fromMimeData(const QMimeData* data, const QObject* source, KvDragPayload* payload);

    // The item the payload names, through KvDragItemLookup; null when it no longer exists.
    QObject* item() const;

    // The whole check a drop target makes: the item of an in-process tree drag of that kind
    // (any kind when kind is 0) that still exists, else null.
    static QObject* itemFromEvent(const QDropEvent* event, int kind = 0);
};
