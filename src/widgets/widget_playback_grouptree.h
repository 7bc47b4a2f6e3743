#pragma once

#include <QPixmap>
#include <QPoint>
#include <QTreeWidget>

class QAction;
class QMenu;

// A tree of groups, their devices and the devices' channels in which every item has a check
// box, kept consistent across the three levels: checking a group or a device checks its enabled
// children, and a channel's check is summed up into its device and group. The user builds the
// items (column 0: text, check state, and a pointer of its own as Qt::UserRole data); the tree
// reads no model. A context menu on a group expands or collapses it; a channel may be dragged.
//
// It belongs with remote playback, but lives with the widget kit so that the account dialog,
// which is its only user so far, can reach it without depending on a later area.
class Widget_Playback_GroupTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit Widget_Playback_GroupTree(QWidget* parent = nullptr);

    // Whether channel items may be dragged; also the view's own drag flag.
    void setItemDragEnabled(bool on);
    bool itemDragEnabled() const { return m_dragEnabled; }

    // The drag payload's format: one signed 64-bit value, the channel item's user-role pointer.
    static QString dragFormat();
    // The small picture that follows the pointer while a channel is dragged.
    static QPixmap dragPixmap();

public Q_SLOTS:
    void treeItemChanged(QTreeWidgetItem* item, int column);
    void expandGroup();
    void collapseGroup();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildMenu();
    void updateAncestors(QTreeWidgetItem* item);
    static bool isChannelItem(const QTreeWidgetItem* item);

    QPoint m_pressPos;
    QMenu* m_menu = nullptr;
    QAction* m_expandAction = nullptr;
    QAction* m_collapseAction = nullptr;
    QTreeWidgetItem* m_menuItem = nullptr;
    bool m_dragEnabled = true;
};
