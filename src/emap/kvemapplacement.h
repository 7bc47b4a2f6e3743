#pragma once

#include <QPoint>
#include <QRectF>

// Where the map page puts what a map's records place on it.
namespace KVEmapPlacement {

// Half the size of an object's label: its corner lies this far up and left of its place.
constexpr int labelHalf = 20;

// The top-left corner of the label of an object stored at map coordinates (x, y), with the part
// `view` of the map (in the overview's coordinates) shown on the picture drawn at `drawn` (in
// the page's). A view without area puts every label at the drawn picture's corner; a place past
// any screen (stored far out, or not a number) is kept just beyond every screen.
QPoint objectCorner(double x, double y, const QRectF& view, const QRectF& drawn);

} // namespace KVEmapPlacement
