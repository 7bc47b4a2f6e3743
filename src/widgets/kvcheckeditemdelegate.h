#pragma once

#include <QItemDelegate>

#include <memory>

class QCheckBox;

// Delegate of lists whose models give Qt::CheckStateRole: items without a focus frame, and
// check marks drawn as the application style sheet draws a check box.
class KvCheckedItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit KvCheckedItemDelegate(QObject* parent = nullptr);
    ~KvCheckedItemDelegate() override;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
        Qt::CheckState state) const override;

private:
    // Never shown: it only lets the style sheet's check-box rules select the check marks.
    std::unique_ptr<QCheckBox> m_pCheckBox;
};
