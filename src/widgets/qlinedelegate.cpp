/*
 * Paints each item through the base delegate and then draws the separator over its bottom edge.
 */
#include "widgets/qlinedelegate.h"

#include "widgets/kvdelegatepainting.h"

#include <QPainter>
#include <QStyle>
#include <QTableView>

QLineDelegate::QLineDelegate(QTableView* view)
    : QStyledItemDelegate(view)
    , m_pView(view)
{
    // The pen is built once, here: a later change of the view's style or grid style does not reach
    // it. Width 0 makes it cosmetic, one pixel wide at any scale.
    const QStyleOptionViewItem option;
    const QRgb grid = static_cast<QRgb>(view->style()->styleHint(QStyle::SH_Table_GridLineColor, &option));
    m_pen = QPen(QBrush(QColor::fromRgb(grid)), 0, view->gridStyle(), Qt::SquareCap, Qt::BevelJoin);
}

void QLineDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, KvDelegatePainting::withoutFocus(option), index);

    painter->save();
    painter->setPen(m_pen);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}
