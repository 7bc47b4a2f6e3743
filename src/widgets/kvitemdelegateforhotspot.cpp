/*
 * Draws items without focus, decorated from MapIcon; the base paint() calls initStyleOption() to
 * complete the option.
 */
#include "widgets/kvitemdelegateforhotspot.h"

#include "widgets/kvdelegatepainting.h"
#include "widgets/kvitemroles.h"

KvItemDelegateForHotSpot::KvItemDelegateForHotSpot(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void KvItemDelegateForHotSpot::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, KvDelegatePainting::withoutFocus(option), index);
}

void KvItemDelegateForHotSpot::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Comes after the base call, since that one sets the decoration from Qt::DecorationRole and
    // would replace the map mark.
    KvDelegatePainting::applyDecorationRole(option, index, KvItemRole::MapIcon);
}
