#pragma once

#include <QStyledItemDelegate>

// Base of the group trees' check-box delegates: the check state lives in the model under a role
// of the delegate's own (not Qt::CheckStateRole), so that one model can carry several
// independent checks (remote playback, recording strategy, alarm strategy). A left press on the
// box toggles it; rows whose role holds KvItemRole::unShowCheckBox() show no box.
class KvRoleCheckDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // With flipCurrentEnabled the current row is painted with the opposite enabled state.
    KvRoleCheckDelegate(int checkRole, bool flipCurrentEnabled, QObject* parent);

    int checkRole() const { return m_checkRole; }

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const int m_checkRole;
    const bool m_flipCurrentEnabled;
};
