#pragma once

#include <QPen>
#include <QStyledItemDelegate>

class QTableView;

// Delegate of the user, device and log tables: items without a focus frame and a separator
// line along the bottom of every cell in the view's grid colour and style (those tables switch
// the view's own grid off, so only horizontal separators show).
class QLineDelegate : public QStyledItemDelegate
{
public:
    explicit QLineDelegate(QTableView* view);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QPen pen() const { return m_pen; }

private:
    QPen m_pen;
    // Kept for the view the delegate serves; the painting needs only the pen taken from it.
    [[maybe_unused]] QTableView* m_pView;
};
