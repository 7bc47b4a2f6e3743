#include "widgets/kvtableview.h"

#include "widgets/kvtablemodel.h"

#include <QAbstractProxyModel>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QWheelEvent>

KvTableView::KvTableView(QWidget* parent)
    : QTableView(parent)
{
    // Moves without a pressed button reach the view and the header only with tracking on.
    setAttribute(Qt::WA_MouseTracking);
    horizontalHeader()->setAttribute(Qt::WA_MouseTracking);
    horizontalHeader()->installEventFilter(this);
}

KvTableModel* KvTableView::tableModel() const
{
    // Every model given to this view is a KvTableModel or a proxy over one; a plain
    // dynamic_cast keeps another model from being written through a wrong type.
    QAbstractItemModel* itemModel = model();
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(itemModel))
        itemModel = proxy->sourceModel();
    return dynamic_cast<KvTableModel*>(itemModel);
}

int KvTableView::sourceRow(int row) const
{
    if (row < 0 || !model())
        return -1;
    QModelIndex index = model()->index(row, 0);
    for (auto* proxy = qobject_cast<QAbstractProxyModel*>(model()); proxy;
         proxy = qobject_cast<QAbstractProxyModel*>(proxy->sourceModel()))
        index = proxy->mapToSource(index);
    return index.row();
}

void KvTableView::repaintRow(int row)
{
    QAbstractItemModel* itemModel = model();
    if (!itemModel || row < 0)
        return;
    for (int column = itemModel->columnCount() - 1; column >= 0; --column)
        update(itemModel->index(row, column));
}

void KvTableView::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    KvTableModel* target = tableModel();
    if (!target)
        return;
    target->m_hoveredRow = sourceRow(row);
    repaintRow(m_hoveredRow);
    repaintRow(row);
    m_hoveredRow = row;
}

void KvTableView::mouseMoveEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    // Below the last row (or in an empty view) the last tint stays and the move is dropped.
    if (row == -1)
        return;
    setHoveredRow(row);
    QAbstractItemView::mouseMoveEvent(event);
}

void KvTableView::wheelEvent(QWheelEvent* event)
{
    QAbstractScrollArea::wheelEvent(event);
    setHoveredRow(indexAt(event->position().toPoint()).row());
}

void KvTableView::leaveEvent(QEvent* event)
{
    KvTableModel* target = tableModel();
    if (!target)
        return;
    target->m_hoveredRow = -1;
    repaintRow(m_hoveredRow);
    m_hoveredRow = -1;
    QWidget::leaveEvent(event);
}

bool KvTableView::eventFilter(QObject* watched, QEvent* event)
{
    // Moving from the rows onto the header clears the tint as leaving the view does.
    if (watched == horizontalHeader() && event->type() == QEvent::Enter)
        leaveEvent(event);
    return QObject::eventFilter(watched, event);
}
