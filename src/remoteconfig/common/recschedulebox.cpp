/*
 * Shows a line or grid of checkable cells with a header button, and turns pointer positions into
 * cell changes. The mouse handlers work on the whole widget: cellAt maps a point to an index,
 * toggleCell flips that cell, and syncHeader then brings the header in line without setting it
 * off. A click on the header runs the other way, through its toggled signal into
 * setAllButtonChecked. The limit of four checked cells is only stored by setFourCellLimit; it
 * reaches the header through applyHeaderLimit or, in row arrangement, the next setCellCount.
 */
#include "remoteconfig/common/recschedulebox.h"

#include "remoteconfig/common/dragpushbutton.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {

// The mask is one 32-bit integer, so a longer row has no mask form.
constexpr int MaskCells = 32;
constexpr int LimitCells = 4;
constexpr int GridColumns = 8;
constexpr int LeftAlignedFrom = 17;

} // namespace

QStyle* RecScheduleBox::cellStyle()
{
    // One style object for every row of the process, freed with the application; making one
    // per row or per cell count would leak one each time.
    static QPointer<QStyle> style;
    // The pointer clears itself when the application deletes the style, so a later call creates a
    // new one instead of returning a dangling pointer. The result may still be null if the factory
    // has no such style, which is why callers test it.
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        if (style)
            style->setParent(qApp);
    }
    return style;
}

RecScheduleBox::RecScheduleBox(QWidget* parent, int count, bool grid)
    : QWidget(parent)
    , m_grid(grid)
{
    m_pContainer = new QWidget(this);
    if (grid) {
        auto* layout = new QGridLayout(m_pContainer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_pCellLayout = layout;
    } else {
        auto* layout = new QHBoxLayout(m_pContainer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_pCellLayout = layout;
    }
    // A negative count makes an empty row.
    m_cellCount = qMax(0, count);
    for (int i = 0; i < m_cellCount; ++i) {
        auto* cell = new DragPushButton(m_pContainer);
        cell->setText(QString::number(i));
        if (QStyle* style = cellStyle())
            cell->setStyle(style);
        m_cells.push_back(cell);
        if (m_grid)
            static_cast<QGridLayout*>(m_pCellLayout)->addWidget(cell, 0, i);
        else
            static_cast<QHBoxLayout*>(m_pCellLayout)->addWidget(cell);
    }

    m_pHeader = new ParamTracking::PushButton(this);
    m_pHeader->setCheckable(true);
    m_pHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // The header is as tall as a cell; 20 stands in while there is no cell to measure.
    m_pHeader->setFixedHeight(m_cells.empty() ? 20 : m_cells.front()->height());
    if (QStyle* style = cellStyle())
        m_pHeader->setStyle(style);

    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(m_pHeader);
    inner->addWidget(m_pContainer);
    // The stretch takes the spare width, so the header and the cells stay side by side.
    inner->addStretch();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(inner);

    connect(m_pHeader, &QPushButton::toggled, this, &RecScheduleBox::setAllButtonChecked);
}

RecScheduleBox::~RecScheduleBox() = default;

DragPushButton* RecScheduleBox::cell(int index) const
{
    return index >= 0 && index < int(m_cells.size()) ? m_cells[size_t(index)] : nullptr;
}

void RecScheduleBox::placeCell(DragPushButton* cell, int index)
{
    if (m_grid)
        static_cast<QGridLayout*>(m_pCellLayout)->addWidget(cell, index / GridColumns, index % GridColumns);
    else
        static_cast<QHBoxLayout*>(m_pCellLayout)->addWidget(cell);
}

// Rebuilds the row from scratch: the old cells are deleted, so pointers obtained earlier from
// cell() are no longer valid, and checked states are not carried over. A negative count changes
// nothing.
void RecScheduleBox::setCellCount(int count)
{
    if (count < 0)
        return;
    // The look must be read from the first cell before the cells are deleted. An empty row keeps
    // what was saved last, so going from 8 cells to 0 and back to 8 restores the earlier size.
    if (!m_cells.empty()) {
        m_cellWidth = m_cells.front()->width();
        m_cellHeight = m_cells.front()->height();
        m_keptStyleSheet = m_cells.front()->styleSheet();
    }
    for (DragPushButton* cell : m_cells) {
        m_pCellLayout->removeWidget(cell);
        cell->setParent(nullptr);
        delete cell;
    }
    m_cells.clear();
    m_cellCount = count;
    // The index refers to a cell that no longer exists.
    m_lastToggled = -1;
    for (int j = 0; j < count; ++j) {
        // Adding the cell to the layout moves it from this widget to the container the layout
        // manages.
        auto* cell = new DragPushButton(this);
        cell->setText(QString::number(m_firstNumber + j));
        if (m_cellWidth > 0 && m_cellHeight > 0)
            cell->setFixedSize(m_cellWidth, m_cellHeight);
        if (QStyle* style = cellStyle())
            cell->setStyle(style);
        if (m_grid || count < LeftAlignedFrom)
            cell->setStyleSheet(m_keptStyleSheet);
        else
            cell->setStyleSheet(m_keptStyleSheet + QStringLiteral("QPushButton {text-align:left;}"));
        m_cells.push_back(cell);
        placeCell(cell, j);
    }
    // Checking everything through the header would break the limit in a row of more than four
    // cells, so the header is disabled there.
    if (!m_grid)
        m_pHeader->setEnabled(!(m_fourCellLimit && count > LimitCells));
}

// Changes labels only. With a first number of 1 the first cell reads "1" but is still index 0 and
// bit 0 of the mask. The number is kept for cells made later by setCellCount.
void RecScheduleBox::setFirstNumber(int number)
{
    m_firstNumber = number;
    for (size_t i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setText(QString::number(number + int(i)));
}

void RecScheduleBox::setCellSize(int width, int height)
{
    for (DragPushButton* cell : m_cells)
        cell->setFixedSize(width, height);
    if (!m_cells.empty())
        m_pHeader->setFixedHeight(m_cells.front()->height());
}

// Replaces the whole sheet of the present cells; setCellCount later takes the first cell's sheet
// as the base for new ones.
void RecScheduleBox::setCellStyleSheet(const QString& styleSheet)
{
    m_pHeader->setStyleSheet(styleSheet);
    for (DragPushButton* cell : m_cells)
        cell->setStyleSheet(styleSheet);
}

void RecScheduleBox::setHeaderText(const QString& text)
{
    m_pHeader->setText(text);
}

void RecScheduleBox::setHeaderWidth(int width)
{
    m_pHeader->setFixedSize(width, m_cells.empty() ? m_pHeader->height() : m_cells.front()->height());
}

void RecScheduleBox::hideHeader()
{
    m_pHeader->hide();
}

// Cells 0, 2 and 5 checked give 1 + 4 + 32 = 37. With cell 31 checked the result is negative, so
// treat it as a bit pattern, not a number. An empty row and one of more than 32 cells both give 0.
int RecScheduleBox::checkedMask() const
{
    if (m_cells.empty() || m_cells.size() > size_t(MaskCells))
        return 0;
    quint32 mask = 0;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i]->isChecked())
            mask |= quint32(1) << i;
    }
    return int(mask);
}

void RecScheduleBox::setCheckedMask(int mask)
{
    // Shifting a 32-bit value by 32 or more is undefined, so a longer row is left as it is. Bits
    // beyond the last cell are ignored.
    if (m_cells.size() > size_t(MaskCells))
        return;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        m_cells[i]->setChecked(quint32(mask) & (quint32(1) << i));
        m_cells[i]->update();
    }
    syncHeader();
}

int RecScheduleBox::checkedCount() const
{
    int count = 0;
    for (DragPushButton* cell : m_cells)
        count += cell->isChecked() ? 1 : 0;
    return count;
}

void RecScheduleBox::syncHeader()
{
    // Without the blocker, unchecking one cell of a fully checked row would switch the header off,
    // and its toggled signal would clear the remaining cells through setAllButtonChecked.
    const QSignalBlocker blocker(m_pHeader);
    m_pHeader->setChecked(checkedCount() == int(m_cells.size()));
}

void RecScheduleBox::setFourCellLimit(bool on)
{
    m_fourCellLimit = on;
}

void RecScheduleBox::applyHeaderLimit()
{
    if (int(m_cells.size()) > LimitCells)
        m_pHeader->setEnabled(!m_fourCellLimit);
}

// Checked cells are skipped so that, at the limit, the operator can still uncheck one of them.
void RecScheduleBox::setUncheckedEnabled(bool enabled)
{
    for (DragPushButton* cell : m_cells) {
        if (!cell->isChecked())
            cell->setEnabled(enabled);
    }
}

// Mode 1 locks the unchecked cells if exactly four are checked; mode 0 unlocks and clears the
// whole row; other values do nothing.
void RecScheduleBox::applyCheckLimit(int mode)
{
    if (mode == 1) {
        if (checkedCount() == LimitCells)
            setUncheckedEnabled(false);
    } else if (mode == 0) {
        for (DragPushButton* cell : m_cells) {
            cell->setEnabled(true);
            cell->setChecked(false);
        }
    }
}

void RecScheduleBox::setAllButtonChecked(bool checked)
{
    for (DragPushButton* cell : m_cells)
        cell->setChecked(checked);
}

int RecScheduleBox::cellAt(const QPoint& position) const
{
    const int n = int(m_cells.size());
    if (n == 0)
        return -1;
    // The cells' container starts where the header ends.
    const int x = position.x() - m_pContainer->x();
    const int y = position.y() - m_pContainer->y();
    const int width = m_pContainer->width();
    const int height = m_pContainer->height();
    if (x < 0 || x >= width || y < 0 || y >= height)
        return -1;
    int index = -1;
    if (!m_grid) {
        // The cell width stays fractional: 24 cells over 100 pixels are about 4.17 wide, so x = 99
        // gives cell 23, where a whole width of 4 would give 24, past the end.
        index = int(x / (double(width) / n));
    } else {
        // A grid whose last line is not full is hit by the cell under the pointer.
        for (int i = 0; i < n; ++i) {
            if (m_cells[size_t(i)]->geometry().contains(x, y))
                return i;
        }
        return -1;
    }
    return index >= 0 && index < n ? index : -1;
}

void RecScheduleBox::toggleCell(int index)
{
    if (DragPushButton* hit = cell(index))
        hit->setChecked(!hit->isChecked());
}

void RecScheduleBox::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    const int index = cellAt(event->position().toPoint());
    if (index >= 0) {
        const int checked = checkedCount();
        // Below the limit, or without one, a press flips the cell. Once four are checked, only a
        // press on a checked cell has an effect, and dropping to three unlocks the others.
        if (!m_fourCellLimit || checked < LimitCells) {
            m_lastToggled = index;
            toggleCell(index);
            if (m_fourCellLimit && checkedCount() == LimitCells)
                setUncheckedEnabled(false);
        } else if (m_cells[size_t(index)]->isChecked()) {
            m_cells[size_t(index)]->setChecked(false);
            if (checkedCount() == LimitCells - 1)
                setUncheckedEnabled(true);
        }
        syncHeader();
    }
    event->accept();
}

void RecScheduleBox::mouseMoveEvent(QMouseEvent* event)
{
    // An ignored move event is passed on to the parent widget.
    event->ignore();
    if (!m_pressed)
        return;
    const int index = cellAt(event->position().toPoint());
    if (index < 0 || index == m_lastToggled)
        return;
    // Remembering the cell stops further moves inside it from flipping it again. Pressing on 3 and
    // dragging over 4 and 5 back to 4 flips cell 4 twice, leaving it as it was.
    m_lastToggled = index;
    toggleCell(index);
    syncHeader();
}

void RecScheduleBox::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    event->accept();
}
