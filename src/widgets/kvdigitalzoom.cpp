/*
 * Turns a mouse drag into a band and a band into a narrower view of the source picture. press()
 * starts the drag, move() updates the band once the mouse has gone far enough, and release()
 * returns it with sorted corners, the form nestView() needs. The drag state is copied under the
 * lock, while the view is touched without it and must stay on the GUI thread.
 */
#include "kvdigitalzoom.h"

#include "common/model_servicelocator.h"

#include <QCursor>
#include <QMutexLocker>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>

KvDigitalZoom::Rect KvDigitalZoom::Rect::normalized() const
{
    // A drag may run up or left: (50, 40, 10, 5) becomes (10, 5, 50, 40).
    return { qMin(x1, x2), qMin(y1, y2), qMax(x1, x2), qMax(y1, y2) };
}

void KvDigitalZoom::press(const QPoint& at)
{
    QMutexLocker locker(&m_lock);
    m_dragging = true;
    m_pressPoint = m_currentPoint = at;
    m_bandMoved = false;
}

bool KvDigitalZoom::move(const QPoint& at)
{
    QMutexLocker locker(&m_lock);
    // Distance is taken from the press point: (3, 3) away is still a click, (4, 0) is a band.
    // Coming back within the threshold later keeps the last band.
    if (!m_dragging
        || (std::abs(at.x() - m_pressPoint.x()) < DragThreshold
            && std::abs(at.y() - m_pressPoint.y()) < DragThreshold))
        return false;
    m_currentPoint = at;
    // Stored in drag direction, so band() and draggedBand() may return x2 below x1, which
    // isEmpty() reports as empty.
    m_band = { m_pressPoint.x(), m_pressPoint.y(), at.x(), at.y() };
    m_bandMoved = true;
    return true;
}

KvDigitalZoom::Rect KvDigitalZoom::release()
{
    QMutexLocker locker(&m_lock);
    const Rect band = m_bandMoved ? m_band.normalized() : Rect();
    m_band = Rect();
    m_dragging = false;
    m_bandMoved = false;
    return band;
}

bool KvDigitalZoom::draggedBand(Rect* band) const
{
    QMutexLocker locker(&m_lock);
    // The output is untouched on false. On true it may still be the null rectangle, until the
    // mouse passes the threshold.
    if (!m_dragging)
        return false;
    *band = m_band;
    return true;
}

KvDigitalZoom::Rect KvDigitalZoom::band() const
{
    QMutexLocker locker(&m_lock);
    return m_band;
}

bool KvDigitalZoom::isDragging() const
{
    QMutexLocker locker(&m_lock);
    return m_dragging;
}

bool KvDigitalZoom::nestView(const Rect& band, int width, int height)
{
    // With no view yet the band becomes the view unscaled, without the test for the smallest size.
    if (m_view.isEmpty() || width <= 0 || height <= 0) {
        m_view = band;
        return true;
    }
    // Corners are inclusive, hence the + 1. View (100, 100, 299, 199) on a 400 x 200 surface gives
    // a scale of 0.5; band (40, 20, 119, 59) then covers 40 x 20 source pixels and becomes (120,
    // 110, 159, 129).
    const float sx = float(m_view.x2 - m_view.x1 + 1) / float(width);
    const float sy = float(m_view.y2 - m_view.y1 + 1) / float(height);
    const int sourceWidth = int(float(band.x2 - band.x1 + 1) * sx);
    const int sourceHeight = int(float(band.y2 - band.y1 + 1) * sy);
    if (sourceWidth < SmallestNestedView || sourceHeight < SmallestNestedView)
        return false;
    Rect view;
    view.x1 = int(float(band.x1) * sx) + m_view.x1;
    view.y1 = int(float(band.y1) * sy) + m_view.y1;
    // Derived from the size instead of scaling x2 and y2, so rounding cannot change the size
    // tested above.
    view.x2 = view.x1 + sourceWidth - 1;
    view.y2 = view.y1 + sourceHeight - 1;
    m_view = view;
    return true;
}

void KvDigitalZoom::reset()
{
    {
        QMutexLocker locker(&m_lock);
        m_dragging = false;
        m_band = Rect();
        m_bandMoved = false;
    }
    m_view = Rect();
}

void KvDigitalZoom::setZoomCursor(QWidget* surface)
{
    const QPixmap icon(Model_ServiceLocator::iconPath(QStringLiteral("playback-zoomout")));
    // Without an icon the surface keeps its present cursor.
    if (!icon.isNull())
        surface->setCursor(QCursor(icon, icon.width() / 2, icon.height() / 2));
}
