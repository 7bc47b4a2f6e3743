/*
 * Paints items through QItemDelegate with the focus bit removed, and replaces the base class's
 * check mark with a check box control of the application style. The base paint() calls back into
 * drawCheck() for the mark.
 */
#include "widgets/kvcheckeditemdelegate.h"

#include "widgets/kvdelegatepainting.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyleOptionButton>

// The check box gets no parent widget, so the unique_ptr is its only owner.
KvCheckedItemDelegate::KvCheckedItemDelegate(QObject* parent)
    : QItemDelegate(parent)
    , m_pCheckBox(std::make_unique<QCheckBox>())
{
}

// Defined here because the unique_ptr needs the complete QCheckBox type to delete it.
KvCheckedItemDelegate::~KvCheckedItemDelegate() = default;

void KvCheckedItemDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QItemDelegate::paint(painter, KvDelegatePainting::withoutFocus(option), index);
}

void KvCheckedItemDelegate::drawCheck(
    QPainter* painter, const QStyleOptionViewItem&, const QRect& rect, Qt::CheckState state) const
{
    QStyleOptionButton button;
    // The state is built from nothing instead of from the item's option, so the mark looks enabled
    // even in a disabled or selected row.
    button.state = QStyle::State_Enabled;
    switch (state) {
    case Qt::Checked:
        button.state |= QStyle::State_On;
        break;
    case Qt::Unchecked:
        button.state |= QStyle::State_Off;
        break;
    case Qt::PartiallyChecked:
        button.state |= QStyle::State_NoChange;
        break;
    }
    button.rect = rect;
    QApplication::style()->drawControl(QStyle::CE_CheckBox, &button, painter, m_pCheckBox.get());
}
