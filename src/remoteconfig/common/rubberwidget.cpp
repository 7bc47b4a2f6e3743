/*
 * Turns presses and drags over a grid into changes of a bit mask. The current mask lives in
 * m_mask, while m_touched marks the cells the running drag has flipped, so each can be flipped
 * back when the rectangle shrinks away from it. A press starts with an empty m_touched, moves
 * compare the new rectangle with it, and the release empties it, which makes the result final.
 */
#include "remoteconfig/common/rubberwidget.h"

#include <QMouseEvent>
#include <QRect>

#include <cstring>

namespace {

// Sizes that stand for "no cell grid".
bool isNoGridSize(int rows, int columns)
{
    return (rows == 200 && columns == 200) || (rows == 201 && columns == 201);
}

// The smallest k in 1..count with value <= k * step, minus one; -1 when there is none.
int band(int value, double step, int count)
{
    // With a step of 10 and a count of 3, values 1 to 10 give 0, 11 gives 1 and 31 gives -1. An
    // edge value belongs to the lower band, and 0 belongs to none.
    if (value <= 0)
        return -1;
    for (int k = 1; k <= count; ++k) {
        if (value <= k * step)
            return k - 1;
    }
    return -1;
}

} // namespace

RubberWidget::RubberWidget(QWidget* parent, int rows, int columns)
    : QWidget(parent)
    , m_rows(rows)
    , m_columns(columns)
{
}

bool RubberWidget::noGrid() const
{
    // Also keeps zero out of the divisions by rows and columns in cellAt and the drag code.
    return isNoGridSize(m_rows, m_columns) || m_rows <= 0 || m_columns <= 0;
}

void RubberWidget::setMask(const char* mask, int rows, int columns, int maskSize)
{
    // The size is stored even when it means no grid; the mask then keeps its old content.
    m_rows = rows;
    m_columns = columns;
    if (isNoGridSize(rows, columns) || rows <= 0 || columns <= 0)
        return;
    std::memset(m_mask, 0, sizeof m_mask);
    if (!mask || maskSize <= 0)
        return;
    // A 10 x 10 grid needs 100 / 8 + 1 = 13 bytes. The 64-bit product cannot overflow, and bytes
    // past the copied ones stay zero.
    const qint64 wanted = qint64(rows) * columns / 8 + 1;
    const qint64 bytes = qMin<qint64>(qMin<qint64>(wanted, MaskBytes), maskSize);
    std::memcpy(m_mask, mask, size_t(bytes));
}

void RubberWidget::clearMask()
{
    std::memset(m_mask, 0, sizeof m_mask);
    std::memset(m_touched, 0, sizeof m_touched);
}

void RubberWidget::fillMask()
{
    // Sets every bit of the buffer, including those beyond rows x columns.
    std::memset(m_mask, 0xFF, sizeof m_mask);
    std::memset(m_touched, 0xFF, sizeof m_touched);
}

int RubberWidget::cellAt(int x, int y) const
{
    if (noGrid())
        return -1;
    const double cellWidth = double(width()) / m_columns;
    const double cellHeight = double(height()) / m_rows;
    const int row = band(y, cellHeight, m_rows);
    const int column = band(x, cellWidth, m_columns);
    if (row < 0 || column < 0)
        return -1;
    // Rows follow each other without padding: row 2, column 3 of a 10-column grid is cell 23,
    // which is bit 7 of byte 2.
    return column + m_columns * row;
}

bool RubberWidget::isCellSet(int index) const
{
    return index >= 0 && index / 8 < MaskBytes && (m_mask[index / 8] & (1u << (index % 8)));
}

void RubberWidget::toggleCell(int index)
{
    // A point outside the grid arrives here as -1 and changes nothing.
    if (index < 0 || index / 8 >= MaskBytes)
        return;
    m_mask[index / 8] ^= (1u << (index % 8));
    m_touched[index / 8] |= (1u << (index % 8));
}

void RubberWidget::restoreCell(int index)
{
    if (index < 0 || index / 8 >= MaskBytes)
        return;
    const unsigned bit = 1u << (index % 8);
    // A touched cell has been flipped once, so a second flip restores its earlier state. Clearing
    // its touched bit lets the same drag flip it again later.
    if (m_touched[index / 8] & bit) {
        m_mask[index / 8] ^= bit;
        m_touched[index / 8] &= ~bit;
    }
}

void RubberWidget::mousePressEvent(QMouseEvent* event)
{
    if (noGrid())
        return;
    m_dragging = true;
    // A new drag owns no cell yet, whatever the page's select-all left in the touched mask.
    std::memset(m_touched, 0, sizeof m_touched);
    m_lastX = -1;
    m_lastY = -1;
    const QPoint at = event->position().toPoint();
    m_pressX = at.x();
    m_pressY = at.y();
    toggleCell(cellAt(at.x(), at.y()));
}

void RubberWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (noGrid() || !m_dragging)
        return;
    const QPoint at = event->position().toPoint();
    // Normalizing puts the corners in order for drags up or to the left. The clamp to 1 is needed
    // because band finds no cell at 0 or below.
    const QRect rect
        = QRect(QPoint(m_pressX, m_pressY), QPoint(qMax(1, at.x()), qMax(1, at.y()))).normalized();
    const int a = cellAt(rect.left(), rect.top());
    const int b = cellAt(rect.right(), rect.bottom());
    // Tested first in the lambda, so a corner of -1 is never split into row and column.
    const bool inGrid = a >= 0 && b >= 0;
    const auto inRectangle = [&](int index) {
        const int row = index / m_columns;
        const int column = index % m_columns;
        return inGrid && row >= a / m_columns && row <= b / m_columns && column >= a % m_columns
            && column <= b % m_columns;
    };
    // Cells the rectangle no longer covers go back to what they were before the drag; only
    // those, so a cell on the new edge is not undone until the pointer really leaves it.
    if (m_lastX >= 0) {
        for (int index = 0; index < MaskBytes * 8; ++index) {
            if ((m_touched[index / 8] & (1u << (index % 8))) && !inRectangle(index))
                restoreCell(index);
        }
    }
    if (inGrid) {
        // With 10 columns, corners 12 and 34 cover rows 1 to 3 and columns 2 to 4, nine cells.
        // Those already touched are skipped, or each move event would flip them again.
        for (int row = a / m_columns; row <= b / m_columns; ++row) {
            for (int column = a % m_columns; column <= b % m_columns; ++column) {
                const int index = column + m_columns * row;
                if (index / 8 < MaskBytes && !(m_touched[index / 8] & (1u << (index % 8))))
                    toggleCell(index);
            }
        }
    }
    m_lastX = rect.right();
    m_lastY = rect.bottom();
    // Emitted once the mask is complete for this step, so a slot that reads it sees the current
    // rectangle.
    Q_EMIT DragMouseMove();
}

void RubberWidget::mouseReleaseEvent(QMouseEvent*)
{
    if (noGrid() || !m_dragging)
        return;
    std::memset(m_touched, 0, sizeof m_touched);
    m_dragging = false;
    m_lastX = -1;
    m_lastY = -1;
}
