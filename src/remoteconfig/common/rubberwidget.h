#pragma once

#include <QWidget>

// A transparent layer over a live picture on which the operator picks cells of a grid (the
// motion area of a channel): a click toggles one cell, a drag toggles every cell of the
// dragged rectangle once. The selection is kept as the recorder's bit mask (cell n is bit
// n mod 8 of byte n / 8), which the page reads directly. It paints nothing: the page draws the
// grid and repaints on every drag step.
class RubberWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaskBytes = 200;

    RubberWidget(QWidget* parent, int rows, int columns);

    // Copies the device's mask for a grid of rows x columns: rows x columns / 8 + 1 bytes, at
    // most the mask's 200 and never more than the caller's buffer (maskSize, when given).
    void setMask(const char* mask, int rows, int columns, int maskSize = MaskBytes);
    void clearMask();
    void fillMask();
    int cellAt(int x, int y) const;
    bool isCellSet(int index) const;

    unsigned char m_mask[MaskBytes] {};
    unsigned char m_touched[MaskBytes] {};
    bool m_dragging = false;
    int m_rows = 0;
    int m_columns = 0;
    int m_pressX = 0;
    int m_pressY = 0;
    int m_lastX = -1;
    int m_lastY = -1;

Q_SIGNALS:
    void DragMouseMove();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool noGrid() const;
    void toggleCell(int index);
    void restoreCell(int index);
};
