#pragma once

#include <QStyledItemDelegate>

// The kit's everyday delegate: items without a focus frame, with the decoration taken from the
// model's KvItemRole::PreviewIcon when it gives one (the group tree's live-preview state icons).
class KvItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit KvItemDelegate(QObject* parent = nullptr);

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
