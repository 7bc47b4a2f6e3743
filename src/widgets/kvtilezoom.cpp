#include "widgets/kvtilezoom.h"

#include "platform/adapter/qkvosadapter.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QWidget>

namespace KvTileZoom {

bool start(KVAdapterHandle handle, int port, QWidget* surface, KVDrawCallback callback, void* user)
{
    if (QKVAdapterPlayRegisterDrawFun(handle, port, callback, user, surface) != 0)
        return false;
    KvDigitalZoom::setZoomCursor(surface);
    return true;
}

void stop(KVAdapterHandle handle, int port, QWidget* surface, void* user, const ViewAreaRect& whole,
    KvDigitalZoom* zoom, KVDrawCallback restored)
{
    // Waits for a callback in flight, so none reads the caller after it returns; the zoom
    // state's lock is not held here, since that callback takes it.
    QKVAdapterPlayRegisterDrawFun(handle, port, restored, user, surface);
    QKVAdapterSetViewArea(handle, port, &whole, 0, 0, 0);
    surface->unsetCursor();
    zoom->reset();
}

bool followDrag(QEvent* event, KVAdapterHandle handle, int port, QWidget* surface, KvDigitalZoom* zoom)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        zoom->press(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::MouseMove:
        if (zoom->move(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            // Composed again with the band drawn by the callback.
            QKVAdapterPlayNSynchroRePaint(handle, port);
            surface->update();
        }
        return true;
    default:
        return false;
    }
}

void showBand(KVAdapterHandle handle, int port, QWidget* surface, const KvDigitalZoom::Rect& band)
{
    const ViewAreaRect rect { band.x1, band.y1, band.x2, band.y2 };
    if (band.isNull())
        QKVAdapterSetViewArea(handle, port, &rect, 0, 0, 0);
    else
        QKVAdapterSetViewArea(handle, port, &rect, surface->width(), surface->height(), 0);
}

void drawBand(QPainter* dc, const KvDigitalZoom::Rect& band, Qt::PenStyle style)
{
    if (!dc)
        return;
    dc->save();
    dc->setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1, style));
    dc->setBrush(Qt::NoBrush);
    dc->drawRect(QRect(QPoint(band.x1, band.y1), QPoint(band.x2, band.y2)).normalized());
    dc->restore();
}

void drawDraggedBand(QPainter* dc, const KvDigitalZoom& zoom)
{
    KvDigitalZoom::Rect band;
    if (!zoom.draggedBand(&band) || band.isNull())
        return;
    drawBand(dc, band, Qt::DashLine);
}

void followMouse(QEvent* event, KVAdapterHandle handle, int port, QWidget* surface, KvDigitalZoom* zoom)
{
    if (followDrag(event, handle, port, surface, zoom))
        return;
    if (event->type() != QEvent::MouseButtonRelease || !zoom->isDragging())
        return;
    // A click, or a drag too short to count, shows the whole picture again.
    showBand(handle, port, surface, zoom->release());
    surface->update();
}

} // namespace KvTileZoom
