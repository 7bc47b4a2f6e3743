/*
 * Paints a load bar in layers: green over the whole width, red from the left up to the value, then
 * black dividers on top. At the hinted width of 70, a value of 50 gives 35 pixels of red.
 */
#include "mainwindow/myprogressbar1.h"

#include <QPainter>

myProgressBar1::myProgressBar1(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("myProgressBar1"));
}

void myProgressBar1::setValue(double value)
{
    m_value = value;
    update();
}

QSize myProgressBar1::sizeHint() const
{
    return QSize(70, 8);
}

void myProgressBar1::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRect(0, 0, w, h), QColor(134, 183, 66));
    const double span = m_maximum - m_minimum;
    if (span > 0)
        painter.fillRect(QRectF(0, 0, w / span * m_value, h), QColor(248, 8, 9));
    // Width 75 gives a step of 7, with lines at 7 to 70 and a last one at 77. A step of 0 would
    // keep the loop below from ending.
    const int step = w / 10;
    // Too narrow for dividers; the meter never lays it out so.
    if (step <= 0)
        return;
    QPen pen(Qt::black);
    pen.setCosmetic(true);
    painter.setPen(pen);
    for (int x = step;; x += step) {
        painter.drawLine(x, 0, x, h);
        if (x >= w)
            break;
    }
}
