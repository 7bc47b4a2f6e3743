/*
 * Connects a mouse-driven zoom band to the playback library. start() registers the draw callback,
 * followMouse() turns presses, moves and releases into a band and sends it as the view area, and
 * stop() undoes both. The zoom object passed in carries the drag from one event to the next, so
 * the same one has to be used for followMouse(), drawDraggedBand() and stop().
 */
#include "localplayback/kvlocalzoom.h"

#include "platform/adapter/qkvosadapter.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QWidget>

namespace KvLocalZoom {

bool start(KVAdapterHandle handle, int port, QWidget* surface, KVDrawCallback callback, void* user)
{
    // Zero means success. The cursor changes only afterwards, so a refused start leaves the
    // surface as it was.
    if (QKVAdapterPlayRegisterDrawFun(handle, port, callback, user, surface) != 0)
        return false;
    KvDigitalZoom::setZoomCursor(surface);
    return true;
}

void stop(KVAdapterHandle handle, int port, QWidget* surface, void* user, const ViewAreaRect& whole,
    KvDigitalZoom* zoom)
{
    // Waits for a callback in flight, so none reads the caller after it returns.
    QKVAdapterPlayRegisterDrawFun(handle, port, nullptr, user, surface);
    // Zero width and height go with the whole picture here, as they do for a click in
    // followMouse(). The zoom is reset last, when no callback can still be reading it.
    QKVAdapterSetViewArea(handle, port, &whole, 0, 0, 0);
    surface->unsetCursor();
    zoom->reset();
}

void drawDraggedBand(QPainter* dc, const KvDigitalZoom& zoom)
{
    KvDigitalZoom::Rect band;
    if (!dc || !zoom.draggedBand(&band) || band.isNull())
        return;
    dc->save();
    dc->setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1, Qt::DashLine));
    dc->setBrush(Qt::NoBrush);
    // A drag may run up or to the left, so the corners are put in order before drawing.
    dc->drawRect(QRect(QPoint(band.x1, band.y1), QPoint(band.x2, band.y2)).normalized());
    dc->restore();
}

void followMouse(QEvent* event, KVAdapterHandle handle, int port, QWidget* surface, KvDigitalZoom* zoom)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        zoom->press(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseMove:
        // Both repaints are requested only when the zoom reports that the move mattered.
        if (zoom->move(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            QKVAdapterPlayNSynchroRePaint(handle, port);
            surface->update();
        }
        break;
    case QEvent::MouseButtonRelease: {
        // A release without a drag in progress must not change the view area.
        if (!zoom->isDragging())
            break;
        const KvDigitalZoom::Rect band = zoom->release();
        const ViewAreaRect rect { band.x1, band.y1, band.x2, band.y2 };
        // A click, or a drag too short to count, shows the whole picture again.
        if (band.isNull())
            QKVAdapterSetViewArea(handle, port, &rect, 0, 0, 0);
        else
            QKVAdapterSetViewArea(handle, port, &rect, surface->width(), surface->height(), 0);
        surface->update();
        break;
    }
    default:
        break;
    }
}

} // namespace KvLocalZoom
