#pragma once

// The map picture of the e-map benchmarks: a floor plan of light rooms drawn with dark walls.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>

namespace KvBench {

inline QImage floorPlan(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(235, 235, 225));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(40, 60, 90), 3));
    for (int x = 0; x < width; x += 97)
        painter.drawLine(x, 0, x, height);
    for (int y = 0; y < height; y += 89)
        painter.drawLine(0, y, width, y);
    return image;
}

} // namespace KvBench
