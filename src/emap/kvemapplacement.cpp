#include "emap/kvemapplacement.h"

#include <cmath>

namespace KVEmapPlacement {

QPoint objectCorner(double x, double y, const QRectF& view, const QRectF& drawn)
{
    if (view.width() <= 0 || view.height() <= 0)
        return QPoint(int(drawn.x()) - labelHalf, int(drawn.y()) - labelHalf);
    return QPoint(int(std::trunc(drawn.x() + (x - view.x()) * drawn.width() / view.width() - labelHalf)),
        int(std::trunc(drawn.y() + (y - view.y()) * drawn.height() / view.height() - labelHalf)));
}

} // namespace KVEmapPlacement
