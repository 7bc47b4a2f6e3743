#pragma once

#include <QAbstractTableModel>
#include <QBrush>

// Base of every table model of the client. The view that shows the model (KvTableView) writes
// the row under the mouse pointer into m_hoveredRow; the subclass's data() answers
// hoverBrush() for Qt::BackgroundRole on that row (see hoverBackground()).
class KvTableModel : public QAbstractTableModel
{
public:
    explicit KvTableModel(QObject* parent = nullptr);
    ~KvTableModel() override;

    // The tint of the hovered row.
    static QBrush hoverBrush();
    // hoverBrush() when role is the background role and index lies on the hovered row; an
    // invalid variant otherwise. Subclasses return it first from data().
    QVariant hoverBackground(const QModelIndex& index, int role) const;

    // The row under the pointer in the view that shows the model, -1 for none. A model keeps a
    // single hovered row: every view showing it writes the same member.
    int m_hoveredRow = -1;
};
