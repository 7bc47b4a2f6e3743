#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPoint>

#include <array>

// The week grid of a newer recorder's schedule: 7 days by 48 half hours, each enabled schedule
// type painted as a stripe of its cells. The page owns the cell bytes and hands the board a
// pointer to the shown channel's grid; a click toggles the current type in one cell, a drag
// toggles it in every cell of the rectangle. The first edit after the page re-arms the board
// marks the page changed.
class NewNvrScheduleBoard : public QFrame
{
    Q_OBJECT

public:
    // Bit t of typeMask enables type t (0-3).
    NewNvrScheduleBoard(QWidget* parent, int typeMask);

    // Row 0 of the shown grid (bytes 0-335 are read and edited); null shows only the lines.
    void setGrid(unsigned char* rowZero);
    void setCurrentType(int type);
    void setChangeNotified(bool notified);

    unsigned char* grid() const { return m_grid; }
    int currentType() const { return m_currentType; }
    bool changeNotified() const { return m_changeNotified; }
    bool typeEnabled(int type) const;
    int typeCount() const { return m_typeCount; }
    double cellWidth() const { return m_cellWidth; }
    double rowHeight() const { return m_rowHeight; }
    double stripeHeight() const { return m_stripeHeight; }
    const QPixmap& pixmap() const { return m_pixmap; }
    // The top of type's stripe inside its cell, -1 when the type is not painted.
    double stripeOffset(int type) const;

protected:
    // typeLimit: how many types this board can have at all (3 on the three-type board).
    NewNvrScheduleBoard(QWidget* parent, int typeMask, int typeLimit);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void notifyChange();
    bool hasRectangle() const;
    void clearRectangle();

    std::array<bool, 4> m_typeEnabled {};
    int m_typeCount = 0;
    int m_currentType = 0;
    unsigned char* m_grid = nullptr;
    QPoint m_pressPoint;
    QPoint m_currentPoint;
    bool m_dragging = false;
    double m_cellWidth = 0;
    double m_rowHeight = 0;
    double m_stripeHeight = 0;
    int m_width = 0;
    int m_height = 0;
    QPixmap m_pixmap;
    bool m_changeNotified = false;
};
