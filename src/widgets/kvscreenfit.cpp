/*
 * Works out positions that keep a window's title bar within reach on the present screens.
 * keptReachable() leaves a window alone if titleBarShown() accepts it; otherwise bestArea() picks
 * a screen and fitted() shifts the window into it. workAreas() lists the primary screen first,
 * which makes it the fallback when nothing overlaps.
 */
#include "widgets/kvscreenfit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace KvScreenFit {

namespace {

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    // Widened before the multiplication, so that a large area cannot overflow int.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

int placed(int start, int length, int areaStart, int areaLength)
{
    // Also keeps the bounds of the clamp below in order. A start of 1800 with length 400 in an
    // area from 0 to 1920 becomes 1520.
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

// The area holding most of `window`; the first when it overlaps none.
QRect bestArea(const QRect& window, const QList<QRect>& areas)
{
    // Needs a non-empty list, which both callers check beforehand.
    QRect best = areas.first();
    qint64 bestOverlap = overlap(window, best);
    for (const QRect& area : areas) {
        const qint64 each = overlap(window, area);
        // Strictly greater, so the earlier area wins a tie.
        if (each > bestOverlap) {
            best = area;
            bestOverlap = each;
        }
    }
    return best;
}

} // namespace

QRect fitted(const QRect& window, const QRect& area)
{
    if (!area.isValid())
        return window;
    QRect result = window;
    result.moveTo(placed(window.x(), window.width(), area.x(), area.width()),
        placed(window.y(), window.height(), area.y(), area.height()));
    return result;
}

bool titleBarShown(const QRect& window, const QList<QRect>& areas)
{
    const QRect titleBar(window.topLeft(), QSize(window.width(), std::min(window.height(), titleBarHeight)));
    const int needed = std::min(titleBar.width(), grabWidth);
    return std::any_of(areas.cbegin(), areas.cend(), [&titleBar, needed](const QRect& area) {
        const QRect shown = titleBar.intersected(area);
        // Each area is judged alone: a bar 200 wide with 100 pixels on each of two screens fails
        // the 160 needed.
        return !shown.isEmpty() && shown.top() == titleBar.top() && shown.bottom() == titleBar.bottom()
            && shown.width() >= needed;
    });
}

QRect keptReachable(const QRect& window, const QList<QRect>& areas)
{
    if (areas.isEmpty() || titleBarShown(window, areas))
        return window;
    return fitted(window, bestArea(window, areas));
}

QList<QRect> workAreas()
{
    QList<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas.append(screen->availableGeometry());
    }
    return areas;
}

QRect workAreaOf(const QRect& window)
{
    const QList<QRect> areas = workAreas();
    return areas.isEmpty() ? QRect() : bestArea(window, areas);
}

} // namespace KvScreenFit
