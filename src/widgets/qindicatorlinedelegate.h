#pragma once

#include <QStyledItemDelegate>

// Delegate of the group editing tree: items without a focus frame, and the insertion line of a
// drag in progress, drawn across the top (drop above) or bottom (drop below) of the row that the
// model marks with KvItemRole::DropIndicator.
class QIndicatorLineDelegate : public QStyledItemDelegate
{
public:
    QIndicatorLineDelegate();

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
