#pragma once

#include <QMutex>
#include <QPoint>

class QWidget;

// The state of a video tile's digital zoom: the rubber band the user drags over the surface and
// the part of the picture currently shown. The tile's event filter feeds it the mouse; the
// tile's draw callback, which the library calls on its render thread, reads the band through
// draggedBand(). The band and the dragging flag are guarded by one lock that is held only for
// short copies, never while the caller talks to the library.
class KvDigitalZoom
{
public:
    // Inclusive corners; (0, 0, -1, -1) is the null rectangle (nothing chosen, whole picture).
    struct Rect
    {
        int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
        bool isEmpty() const { return x2 < x1 || y2 < y1; }
        bool isNull() const { return x2 - x1 + 1 == 0 && y2 - y1 + 1 == 0; }
        Rect normalized() const;
        bool operator==(const Rect&) const = default;
    };

    // A drag shorter than this on both axes is a click, not a band.
    static constexpr int DragThreshold = 4;
    // A band that would show fewer source pixels than this, inside a zoomed view, is refused.
    static constexpr int SmallestNestedView = 10;

    // GUI thread: the mouse on the surface.
    void press(const QPoint& at);
    // True when the band changed (the surface should be repainted).
    bool move(const QPoint& at);
    // Ends the drag; the normalised band, or the null rectangle when the mouse never went far
    // enough to draw one.
    Rect release();

    // Any thread: the band as drawn while dragging; false when no drag is under way.
    bool draggedBand(Rect* band) const;
    Rect band() const;
    bool isDragging() const;

    // The part of the source picture shown, in the coordinates the library's view area takes.
    Rect view() const { return m_view; }
    // Zooms further into the current view: the band (surface pixels of a surface width x height)
    // becomes the matching part of what is shown now. False, with the view kept, when the
    // result would be too small to be useful.
    bool nestView(const Rect& band, int width, int height);
    void clearView() { m_view = Rect(); }

    // Ends any drag and shows the whole picture again.
    void reset();

    // The surface's cursor while zoom is on: the zoom icon, its hot spot in the middle.
    static void setZoomCursor(QWidget* surface);

private:
    mutable QMutex m_lock;
    // Under m_lock: read by the render thread.
    bool m_dragging = false;
    Rect m_band;
    QPoint m_pressPoint;
    QPoint m_currentPoint;
    bool m_bandMoved = false;
    // GUI thread only.
    Rect m_view;
};
