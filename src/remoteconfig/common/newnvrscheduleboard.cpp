/*
 * Paints a week of schedule bits into a cached pixmap and edits those bits with the mouse. The
 * board works directly in the caller's bytes: setGrid stores the pointer, redraw reads through it
 * and a mouse release flips bits through it, so the bytes must stay alive while they are set here.
 * The pixmap is rebuilt on setGrid, on a resize and after a release; paintEvent only copies it and
 * lays the drag rectangle on top. A caller that changes the bytes itself has to call setGrid again
 * to show them.
 */
#include "remoteconfig/common/newnvrscheduleboard.h"

#include "remoteconfig/common/weekschedulegrid.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using namespace WeekScheduleGrid;

int truncated(double value)
{
    return int(std::trunc(value));
}

} // namespace

NewNvrScheduleBoard::NewNvrScheduleBoard(QWidget* parent, int typeMask)
    : NewNvrScheduleBoard(parent, typeMask, MaxTypes)
{
}

NewNvrScheduleBoard::NewNvrScheduleBoard(QWidget* parent, int typeMask, int typeLimit)
    : QFrame(parent)
{
    // With typeMask 0b1011 and a limit of 3, types 0 and 1 are enabled and m_typeCount becomes 2.
    for (int type = 0; type < typeLimit && type < MaxTypes; ++type) {
        m_typeEnabled[size_t(type)] = (typeMask >> type) & 1;
        if (m_typeEnabled[size_t(type)])
            ++m_typeCount;
    }
    // A board always shares its cells among at least one stripe.
    m_typeCount = qMax(1, m_typeCount);
}

bool NewNvrScheduleBoard::typeEnabled(int type) const
{
    return type >= 0 && type < MaxTypes && m_typeEnabled[size_t(type)];
}

double NewNvrScheduleBoard::stripeOffset(int type) const
{
    if (!typeEnabled(type))
        return -1;
    // Disabled types take up no room: with types 0 and 2 enabled, type 2 has rank 1 and starts one
    // stripe height down.
    int rank = 0;
    for (int lower = 0; lower < type; ++lower)
        rank += m_typeEnabled[size_t(lower)] ? 1 : 0;
    return rank * m_stripeHeight;
}

void NewNvrScheduleBoard::setGrid(unsigned char* rowZero)
{
    m_grid = rowZero;
    // Ends a drag begun on the previous grid, so that its release cannot flip bits in the new one.
    clearRectangle();
    redraw();
}

void NewNvrScheduleBoard::setCurrentType(int type)
{
    m_currentType = type;
}

void NewNvrScheduleBoard::setChangeNotified(bool notified)
{
    m_changeNotified = notified;
}

void NewNvrScheduleBoard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_width = width();
    m_height = height();
    m_cellWidth = (m_width - 1) / double(Cells);
    m_rowHeight = (m_height - 1) / double(Days);
    m_stripeHeight = m_height / double(Days * m_typeCount);
    m_pixmap = QPixmap(size());
    redraw();
}

void NewNvrScheduleBoard::redraw()
{
    // No pixmap exists before the first resize event, which calls redraw again once it has made
    // one.
    if (m_pixmap.isNull())
        return;
    // A new QPixmap has undefined contents, and a reused one still holds the old stripes.
    m_pixmap.fill(QColor(0, 0, 0, 0));
    QPainter painter(&m_pixmap);
    if (m_grid) {
        painter.setPen(Qt::NoPen);
        for (int type = 0; type < MaxTypes; ++type) {
            if (!typeEnabled(type))
                continue;
            painter.setBrush(QColor(TypeRgb[type][0], TypeRgb[type][1], TypeRgb[type][2]));
            const double offset = stripeOffset(type);
            const quint8 bit = quint8(1u << type);
            for (int day = 0; day < Days; ++day) {
                for (int cell = 0; cell < Cells; ++cell) {
                    if (!(m_grid[cellOffset(day, cell)] & bit))
                        continue;
                    // Positions are truncated but sizes are rounded to the nearest pixel: a cell
                    // 10.6 wide is painted 11 wide, and cell 1 starts at x 10.
                    painter.drawRect(
                        QRect(truncated(cell * m_cellWidth), truncated(day * m_rowHeight + offset),
                            truncated(m_cellWidth + 0.5), truncated(m_stripeHeight + 0.5)));
                }
            }
        }
    }
    QPen thin(QColor(100, 100, 100, 80));
    thin.setCosmetic(true);
    painter.setPen(thin);
    for (int i = 0; i <= Cells; ++i) {
        // Every fourth line is left to the stronger pen below; both pens are translucent, so
        // drawing it twice would darken it.
        if (i % 4 == 0)
            continue;
        const int x = truncated(i * m_cellWidth);
        painter.drawLine(x, 0, x, m_height);
    }
    QPen strong(QColor(100, 100, 100, 200));
    strong.setCosmetic(true);
    painter.setPen(strong);
    for (int i = 0; i <= Cells / 4; ++i) {
        const int x = truncated(i * 4 * m_cellWidth);
        painter.drawLine(x, 0, x, m_height);
    }
    for (int j = 0; j <= Days; ++j) {
        const int y = truncated(j * m_rowHeight);
        painter.drawLine(0, y, m_width, y);
    }
    painter.end();
    update();
}

void NewNvrScheduleBoard::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
    if (!hasRectangle())
        return;
    QPen pen(QColor(0, 85, 225), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(QColor(0, 85, 255, 85));
    const int left = qMin(m_pressPoint.x(), m_currentPoint.x());
    const int top = qMin(m_pressPoint.y(), m_currentPoint.y());
    painter.drawRect(
        left, top, qAbs(m_currentPoint.x() - m_pressPoint.x()), qAbs(m_currentPoint.y() - m_pressPoint.y()));
}

bool NewNvrScheduleBoard::hasRectangle() const
{
    // clearRectangle resets both points to (0, 0), which isNull reports as no rectangle.
    return !m_pressPoint.isNull() || !m_currentPoint.isNull();
}

void NewNvrScheduleBoard::clearRectangle()
{
    m_pressPoint = QPoint();
    m_currentPoint = QPoint();
    m_dragging = false;
}

void NewNvrScheduleBoard::notifyChange()
{
    // The flag latches only when reportChange returns true; otherwise the next move or editing
    // release tries again.
    if (m_changeNotified || !paramTrackingState().tracking)
        return;
    if (ParamTracking::reportChange(this))
        m_changeNotified = true;
}

void NewNvrScheduleBoard::mousePressEvent(QMouseEvent* event)
{
    if (!m_grid)
        return;
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Both points start out equal, so a release without a move covers just the cell under the
    // pointer.
    m_pressPoint = m_currentPoint = event->position().toPoint();
    m_dragging = true;
    event->accept();
}

void NewNvrScheduleBoard::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_grid || !m_dragging)
        return;
    m_currentPoint = event->position().toPoint();
    notifyChange();
    update();
    event->accept();
}

void NewNvrScheduleBoard::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_grid || !m_dragging || event->button() != Qt::LeftButton)
        return;
    // The size checks guard the divisions below, and the type range keeps the shifted bit within
    // those the board knows.
    if (hasRectangle() && m_cellWidth > 0 && m_rowHeight > 0 && m_currentType >= 0
        && m_currentType < MaxTypes) {
        const double x0 = qMin(m_pressPoint.x(), m_currentPoint.x());
        const double x1 = qMax(m_pressPoint.x(), m_currentPoint.x());
        const double y0 = qMin(m_pressPoint.y(), m_currentPoint.y());
        const double y1 = qMax(m_pressPoint.y(), m_currentPoint.y());
        // Start indexes are inclusive and end indexes exclusive. With cells 10 wide, a drag from x
        // 12 to 37 gives colStart 1 and colEnd 4, so cells 1, 2 and 3 flip. The limits clip a drag
        // that ended outside the board, keeping the writes inside the grid.
        const int colStart = qMax(0, truncated(x0 / m_cellWidth));
        const int rowStart = qMax(0, truncated(y0 / m_rowHeight));
        const int colEnd = qMin(Cells, truncated(x1 / m_cellWidth + 1));
        const int rowEnd = qMin(Days, truncated(y1 / m_rowHeight + 1));
        const quint8 bit = quint8(1u << m_currentType);
        bool edited = false;
        for (int day = rowStart; day < rowEnd; ++day) {
            for (int cell = colStart; cell < colEnd; ++cell) {
                // Flips the current type's bit and leaves the others alone. A rectangle over mixed
                // cells inverts each one rather than making them alike.
                m_grid[cellOffset(day, cell)] ^= bit;
                edited = true;
            }
        }
        // A click without movement edits too: the page must learn of it.
        if (edited)
            notifyChange();
    }
    // The update inside redraw only queues a paint, so the rectangle is already cleared when that
    // paint runs.
    redraw();
    clearRectangle();
    event->accept();
}
