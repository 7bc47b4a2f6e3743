#pragma once

#include <QStyledItemDelegate>

// Item delegate of the local playback channel tree: channel rows show a check box (the model's
// check role), group and device rows none; the box toggles at the press of the left button, no
// row shows a focus frame, and keys never toggle a box.
class KVLoaclPlayBackDelege : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit KVLoaclPlayBackDelege(QObject* parent = nullptr);
    ~KVLoaclPlayBackDelege() override;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
