#pragma once

#include <QList>
#include <QRect>

// Where a window may stand so that the operator can see and grab it: the screens of this run,
// not those of the run that saved a place or of the point a drag ended at.
namespace KvScreenFit {

// The height of a window frame's own title bar, by which a window is dragged.
constexpr int titleBarHeight = 30;

// `window` moved (never resized) as little as needed to lie inside `area`; a window larger than
// the area keeps its top-left corner at the area's.
QRect fitted(const QRect& window, const QRect& area);

// How much of a title bar must show for the operator to grab it.
constexpr int grabWidth = 160;

// True when the title bar strip of `window` lies within one of `areas` from top to bottom and at
// least grabWidth pixels of it (all of a narrower one) show there.
bool titleBarShown(const QRect& window, const QList<QRect>& areas);

// `window` unchanged when titleBarShown; otherwise fitted into the
// area it overlaps most (the first area when it overlaps none).
QRect keptReachable(const QRect& window, const QList<QRect>& areas);

// The work areas (screen minus task bars) of the screens there are now, the primary first.
QList<QRect> workAreas();

// The work area of the screen that holds most of `window` (the primary one when none does).
QRect workAreaOf(const QRect& window);

} // namespace KvScreenFit
