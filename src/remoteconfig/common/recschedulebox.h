#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class DragPushButton;
class QGridLayout;
class QHBoxLayout;
class QLayout;
class QStyle;

namespace ParamTracking {
class PushButton;
}

// A row of checkable cells behind a checkable header button: the hours of a schedule day, or
// the channels, inputs or outputs of a right. Cells toggle on a press and on every cell a drag
// enters; the header checks or clears them all. The row's state is exchanged as a mask, bit i
// standing for cell i (rows of at most 32 cells). Changes made by program post no change event.
class RecScheduleBox : public QWidget
{
    Q_OBJECT

public:
    // Grid arrangement lays the cells out eight to a line; row arrangement keeps them on one.
    RecScheduleBox(QWidget* parent, int count, bool grid = false);
    ~RecScheduleBox() override;

    void setCellCount(int count);
    void setFirstNumber(int number);
    void setCellSize(int width, int height);
    void setCellStyleSheet(const QString& styleSheet);
    void setHeaderText(const QString& text);
    void setHeaderWidth(int width);
    void hideHeader();
    int checkedMask() const;
    void setCheckedMask(int mask);
    int checkedCount() const;
    void syncHeader();
    void setFourCellLimit(bool on);
    void applyHeaderLimit();
    void applyCheckLimit(int mode);

    int cellCount() const { return m_cellCount; }
    DragPushButton* cell(int index) const;
    ParamTracking::PushButton* header() const { return m_pHeader; }
    QWidget* cellsContainer() const { return m_pContainer; }
    // The cell under a point of the row, -1 for none.
    int cellAt(const QPoint& position) const;

    // The one style every row's cells and headers are drawn with.
    static QStyle* cellStyle();

public Q_SLOTS:
    void setAllButtonChecked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void createCells(int count);
    void placeCell(DragPushButton* cell, int index);
    void toggleCell(int index);
    void setUncheckedEnabled(bool enabled);

    bool m_fourCellLimit = false;
    QWidget* m_pContainer = nullptr;
    std::vector<DragPushButton*> m_cells;
    ParamTracking::PushButton* m_pHeader = nullptr;
    QLayout* m_pCellLayout = nullptr;
    int m_cellWidth = -1;
    int m_cellHeight = -1;
    QString m_keptStyleSheet;
    int m_cellCount = 0;
    int m_firstNumber = 0;
    int m_lastToggled = -1;
    bool m_pressed = false;
    bool m_grid = false;
};
