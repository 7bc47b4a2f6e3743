#pragma once

#include <QStyledItemDelegate>

#include <memory>

class QToolButton;

// Delegate of a table column that shows a 24 x 24 capture button in every cell whose
// Qt::UserRole text is not empty. It only paints: the page owning the table handles the clicks.
class KvButtonItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit KvButtonItemDelegate(QObject* parent = nullptr);
    ~KvButtonItemDelegate() override;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the button of a cell is drawn.
    static QRect buttonRect(const QRect& cell);

private:
    std::unique_ptr<QToolButton> m_pButton;
};
