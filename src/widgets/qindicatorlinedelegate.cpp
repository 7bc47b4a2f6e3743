/*
 * Paints the item through the base delegate first and the insertion line afterwards, so that the
 * line lies on top of the item's background. A row without a valid DropIndicator value gets no
 * line; true selects the top edge, false the bottom one.
 */
#include "widgets/qindicatorlinedelegate.h"

#include "widgets/kvdelegatepainting.h"
#include "widgets/kvitemroles.h"

#include <QPainter>

QIndicatorLineDelegate::QIndicatorLineDelegate() = default;

void QIndicatorLineDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, KvDelegatePainting::withoutFocus(option), index);
    if (!index.isValid())
        return;

    const QVariant above = index.data(KvItemRole::DropIndicator);
    if (!above.isValid())
        return;

    painter->save();
    painter->setPen(QPen(QColor(0, 0, 0, 255), 2));
    const QRect& cell = option.rect;
    if (above.toBool())
        painter->drawLine(cell.topLeft(), cell.topRight());
    else
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}
