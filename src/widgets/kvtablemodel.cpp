/*
 * Supplies table models with the hovered row's background tint.
 */
#include "widgets/kvtablemodel.h"

#include <QColor>

KvTableModel::KvTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

KvTableModel::~KvTableModel() = default;

QBrush KvTableModel::hoverBrush()
{
    return QBrush(QColor(251, 251, 194, 255), Qt::SolidPattern);
}

QVariant KvTableModel::hoverBackground(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, which would match m_hoveredRow while no row is hovered.
    if (role == Qt::BackgroundRole && index.isValid() && index.row() == m_hoveredRow)
        return hoverBrush();
    return {};
}
