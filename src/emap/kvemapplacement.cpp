#include "emap/kvemapplacement.h"

#include <algorithm>
#include <cmath>

namespace KVEmapPlacement {

namespace {

// Far beyond any screen, and far enough inside int's range that moving a label cannot overflow.
constexpr double kFarthest = 1 << 20;

// A page coordinate as a whole pixel. A stored value far out of any picture (or one that is no
// number at all) puts the label just beyond every screen instead of past int's range.
int pixel(double value)
{
    if (std::isnan(value))
        return int(kFarthest);
    return int(std::trunc(std::clamp(value, -kFarthest, kFarthest)));
}

} // namespace

QPoint objectCorner(double x, double y, const QRectF& view, const QRectF& drawn)
{
    if (view.width() <= 0 || view.height() <= 0)
        return QPoint(pixel(drawn.x()) - labelHalf, pixel(drawn.y()) - labelHalf);
    return QPoint(pixel(drawn.x() + (x - view.x()) * drawn.width() / view.width() - labelHalf),
        pixel(drawn.y() + (y - view.y()) * drawn.height() / view.height() - labelHalf));
}

} // namespace KVEmapPlacement
