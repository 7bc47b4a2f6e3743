/*
 * Draws one day as a strip of half-hour cells that the user sets or clears by dragging, with an
 * hour ruler above it. The outer widget passes schedules through the ruler widget to the board,
 * which holds the bits and a pixel region derived from them for painting. A left press fixes the
 * value to paint, moves stretch a preview rectangle, and the release writes the covered cells into
 * the bits. The region depends on the cell size, so it is rebuilt on every resize.
 */
#include "localrecord/widget_recordsche_time.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>

namespace {

QPen tickPen(QColor color)
{
    // The colour is a by-value copy, so forcing it opaque here leaves the board's own colour, and
    // the grid lines drawn with it, unchanged.
    color.setAlpha(255);
    return QPen(QBrush(color), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

RecScheduleBoard::RecScheduleBoard(QWidget* parent)
    : QFrame(parent)
{
    // A rectangle from (0, 0) to (-1, -1) is empty, which stands for no drag in progress: it adds
    // nothing to a region and paintEvent skips it.
    m_dragRect = QRect(QPoint(0, 0), QPoint(-1, -1));
    m_previousDragRect = m_dragRect;
    connect(this, &RecScheduleBoard::checkStatusRequest, this, &RecScheduleBoard::doCheckStatus);
}

void RecScheduleBoard::setSchedule(const QBitArray& newBits)
{
    // Always ends up with exactly CellCount bits, because rebuildRegion and the mouse handlers
    // index without checking the size. Missing bits become clear and surplus ones are dropped.
    bits = QBitArray(CellCount);
    for (int i = 0; i < CellCount && i < newBits.size(); ++i)
        bits.setBit(i, newBits.testBit(i));
    rebuildRegion();
}

// Needs the cell size from resizeEvent. Adjacent cells truncate the same product for their shared
// edge, so rounding leaves no gap between them.
void RecScheduleBoard::rebuildRegion()
{
    m_selectedRegion = QRegion();
    for (int c = 0; c < CellCount; ++c) {
        if (bits.testBit(c))
            m_selectedRegion += QRect(
                QPoint(int(c * m_cellWidth), 0), QPoint(int((c + 1) * m_cellWidth), int(m_cellHeight)));
    }
    update();
}

// The result is not clamped: during a drag the pointer may leave the board, giving negative or too
// large cells. Callers must limit it before indexing. A zero cell size, as before the first
// resize, yields cell 0.
RecScheduleBoard::Cell RecScheduleBoard::cellAt(const QPoint& point) const
{
    Cell cell;
    cell.row = m_cellHeight > 0 ? int(point.y() / m_cellHeight) : 0;
    cell.column = m_cellWidth > 0 ? int(point.x() / m_cellWidth) : 0;
    return cell;
}

int RecScheduleBoard::firstColumn() const
{
    const int first = qMin(m_pressCell.column, m_currentCell.column);
    return first < 1 ? 0 : first;
}

int RecScheduleBoard::lastColumn() const
{
    return qMin(qMax(m_pressCell.column, m_currentCell.column), CellCount - 1);
}

void RecScheduleBoard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressPoint = event->position().toPoint();
    m_pressCell = cellAt(m_pressPoint);
    m_currentCell = m_pressCell;
    // The pressed cell decides for the whole drag: it takes the opposite of its current value, and
    // so do all cells covered. Pressing clear cell 16 and releasing on 19 sets 16 to 19, that is
    // 08:00 to 10:00.
    m_paintValue = !bits.testBit(qBound(0, m_pressCell.column, CellCount - 1));
    m_dragging = true;
    emit checkStatusRequest();
    event->accept();
}

void RecScheduleBoard::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_dragging)
        return;
    const Cell cell = cellAt(event->position().toPoint());
    if (cell == m_currentCell)
        return;
    m_currentCell = cell;
    emit checkStatusRequest();
}

void RecScheduleBoard::doCheckStatus()
{
    const int firstColumn = this->firstColumn();
    // The end column is exclusive, hence the + 1: dragging from cell 19 back to 16 gives columns
    // 16 to 20, so the rectangle reaches the right edge of cell 19.
    const int endColumn = qMin(qMax(m_pressCell.column, m_currentCell.column) + 1, int(CellCount));
    int firstRow = qMin(m_pressCell.row, m_currentCell.row);
    if (firstRow < 1)
        firstRow = 0;
    const int endRow = qMin(qMax(m_pressCell.row, m_currentCell.row) + 1, 1);

    m_previousDragRect = m_dragRect;
    m_dragRect = QRect(QPoint(int(firstColumn * m_cellWidth), int(firstRow * m_cellHeight)),
        QPoint(int(endColumn * m_cellWidth), int(endRow * m_cellHeight)));
    // Only the area where the old and new rectangles differ needs repainting; the part common to
    // both looks the same.
    update(QRegion(m_dragRect).xored(QRegion(m_previousDragRect)));
}

void RecScheduleBoard::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Only the release that ends a left-button drag writes: a press of another button started
    // nothing, and must change nothing.
    if (!m_dragging)
        return;
    m_dragging = false;
    // The bits change only here, so until the release they still hold the schedule from before the
    // drag.
    for (int c = firstColumn(); c <= lastColumn(); ++c)
        bits.setBit(c, m_paintValue);
    // The region is adjusted by the preview rectangle instead of being rebuilt, and this must
    // happen before that rectangle is reset below.
    if (m_paintValue)
        m_selectedRegion = m_selectedRegion.united(m_dragRect);
    else
        m_selectedRegion = m_selectedRegion.subtracted(m_dragRect);
    m_dragRect = QRect(QPoint(0, 0), QPoint(-1, -1));
}

void RecScheduleBoard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // One pixel is held back so that the line closing the last cell still falls inside the widget.
    m_cellWidth = (width() - 1) / double(CellCount);
    m_cellHeight = height() - 1;
    rebuildRegion();
}

void RecScheduleBoard::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(m_fillColor, Qt::SolidPattern));
    // The dragged area is left out of the stored selection, so that a clearing drag shows it as
    // empty and a setting drag does not fill it twice.
    for (const QRect& rect : m_selectedRegion.subtracted(QRegion(m_dragRect)))
        painter.drawRect(rect);
    if (!m_dragRect.isEmpty()) {
        painter.setBrush(m_paintValue ? QBrush(m_fillColor, Qt::SolidPattern) : QBrush(Qt::transparent));
        painter.drawRect(m_dragRect);
    }
    painter.setPen(QPen(QBrush(m_gridColor), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int bottom = int(m_cellHeight);
    painter.drawLine(0, 0, width(), 0);
    painter.drawLine(0, bottom, width(), bottom);
    for (int c = 0; c <= CellCount; c += 4) {
        const int x = int(c * m_cellWidth);
        painter.drawLine(x, 0, x, height());
    }
}

RecScheduleWidget::RecScheduleWidget(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("RecScheduleWidget"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_layout->setSpacing(0);
    // The top margin is the space in which paintEvent draws the ticks and hour labels; the left
    // one leaves room for the first label, which starts 4 pixels before its tick.
    m_layout->setContentsMargins(4, 25, 0, 0);
    m_board = new RecScheduleBoard(this);
    m_board->setObjectName(QStringLiteral("mScheduleBoard"));
    m_board->setStyleSheet(QString());
    m_board->setFrameShape(QFrame::StyledPanel);
    m_board->setFrameShadow(QFrame::Raised);
    m_layout->addWidget(m_board);
}

void RecScheduleWidget::setSchedule(const QBitArray& bits)
{
    m_board->setSchedule(bits);
}

QBitArray RecScheduleWidget::schedule() const
{
    return m_board->schedule();
}

void RecScheduleWidget::doRefreshSchedule()
{
    m_board->rebuildRegion();
}

// One text for every fourth cell, in hours: cell 12 gives 6. The end of the day reads 0 again, as
// midnight. paintEvent relies on this spacing when it places text k at cell k * 4.
QStringList RecScheduleWidget::labels()
{
    QStringList texts;
    for (int i = 0; i <= RecScheduleBoard::CellCount; i += 4)
        texts.append(
            i == RecScheduleBoard::CellCount ? QStringLiteral("0") : QStringLiteral("%1").arg(i / 2));
    return texts;
}

void RecScheduleWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const int bx = m_board->x();
    const int by = m_board->y();
    const double w = m_board->cellWidth();
    // Turns a cell index into this widget's coordinates by adding the board's offset, so the ticks
    // line up with the grid lines the board draws itself.
    auto x = [&](int i) { return int(i * w + bx); };

    painter.setPen(tickPen(m_board->minorTickColor()));
    for (int i = 1; i < RecScheduleBoard::CellCount; ++i)
        painter.drawLine(x(i), by - 3, x(i), by);
    painter.setPen(tickPen(m_board->gridColor()));
    for (int i = 0; i <= RecScheduleBoard::CellCount; i += 4)
        painter.drawLine(x(i), by - 8, x(i), by);

    painter.setPen(labelColor);
    painter.setBrush(QBrush(labelColor, Qt::SolidPattern));
    const QStringList texts = labels();
    for (int k = 0; k < texts.size(); ++k)
        painter.drawText(QPoint(x(k * 4) - 4, by - 13), texts.at(k));
}

Widget_RecordSche_time::Widget_RecordSche_time(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Widget_RecordSche_time"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_ruler = new RecScheduleWidget(this);
    m_ruler->setObjectName(QStringLiteral("frame"));
    layout->addWidget(m_ruler);
    editDisabled = false;
    setMinimumHeight(43);
}

void Widget_RecordSche_time::setSchedule(const QBitArray& bits)
{
    m_ruler->setSchedule(bits);
}

void Widget_RecordSche_time::clearSchedule()
{
    m_ruler->setSchedule(QBitArray(RecScheduleBoard::CellCount));
}

QBitArray Widget_RecordSche_time::schedule() const
{
    return m_ruler->schedule();
}

void Widget_RecordSche_time::setEditDisabled(bool disabled)
{
    // Disabling a widget also disables its children, so the board gets no mouse input, while
    // setSchedule and clearSchedule still work from code.
    setDisabled(disabled);
    editDisabled = disabled;
}
