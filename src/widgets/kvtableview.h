#pragma once

#include <QTableView>

class KvTableModel;

// Table view that tints the row under the mouse pointer. It tells its model which row is
// hovered; the model (a KvTableModel, possibly behind sorting or filtering proxies) paints it. Moving into
// the empty area below the rows keeps the last row tinted; leaving the view or entering its header clears the
// tint.
class KvTableView : public QTableView
{
public:
    explicit KvTableView(QWidget* parent = nullptr);

    void setHoveredRow(int row);
    int hoveredRow() const { return m_hoveredRow; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    KvTableModel* tableModel() const;
    // The row of the table model behind the proxies for a row of this view.
    int sourceRow(int row) const;
    void repaintRow(int row);

    int m_hoveredRow = -1;
};
