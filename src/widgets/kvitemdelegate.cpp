/*
 * Draws items without focus, decorated from PreviewIcon; the base paint() calls initStyleOption()
 * for the final option.
 */
#include "widgets/kvitemdelegate.h"

#include "widgets/kvdelegatepainting.h"
#include "widgets/kvitemroles.h"

KvItemDelegate::KvItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void KvItemDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, KvDelegatePainting::withoutFocus(option), index);
}

void KvItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Has to follow the base call, which fills the decoration from Qt::DecorationRole and would
    // overwrite the icon.
    KvDelegatePainting::applyDecorationRole(option, index, KvItemRole::PreviewIcon);
}
