#pragma once

#include <QStyledItemDelegate>

// Delegate of the e-map tree: items without a focus frame, with the decoration taken from the
// model's KvItemRole::MapIcon (the group tree's map marks) when it gives one.
class KvItemDelegateForHotSpot : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit KvItemDelegateForHotSpot(QObject* parent = nullptr);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
