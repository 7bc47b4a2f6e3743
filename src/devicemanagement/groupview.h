#pragma once

#include "devices/kvdevice.h"

#include <QList>
#include <QModelIndex>
#include <QTreeView>

class KVGroupsModel;
class QAction;
class QDropEvent;
class QMenu;

// The tree on which the user edits the device groups: context menus to rename and delete,
// adding groups, and reordering or regrouping items by dragging them inside the tree with an
// insertion line where they will land. The model does the changes; the view decides what is
// asked of it and what the user is asked first. Every editing path needs the right to edit
// groups.
class GroupView : public QTreeView
{
    Q_OBJECT

public:
    explicit GroupView(QWidget* parent = nullptr);

    // Where in a row a point lies: the upper half puts the insertion line on the row's top
    // edge, the lower half on its bottom edge; the middle pixel row of a row of odd height is
    // neither.
    enum class RowHalf { Upper, Lower, Middle };
    static RowHalf rowHalf(const QRect& row, int y);

    // The row a drag of `dragged` over `under` at viewport height y aims at, choosing it as a
    // drag move does (the collapse pass of the drag's kind included). Invalid when there is no
    // target; *stop is set when the pair is no drag of this tree at all.
    QModelIndex dropTargetFor(
        const QModelIndex& dragged, const QModelIndex& under, int y, bool* stop = nullptr);
    // Asks the model to move `dragged` before or after `target` by the half of target's row
    // that y lies in; false for the middle row, which moves nothing.
    bool dropOnTarget(const QModelIndex& dragged, const QModelIndex& target, int y);

    // Whether the current user may edit groups.
    static bool mayEditGroups();

Q_SIGNALS:
    void statusChanged(bool on);
    void refresh(QList<KVDevice*> devices, int code);

public Q_SLOTS:
    void modifyItem();
    void deleteItem();
    void addGroup();
    void modifyItem(const QModelIndex& index);
    void slotCustomContextMenu(const QPoint& pos);
    void expandGroup();
    void collapseGroup();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Shows a context menu; tests look at which one without running it.
    virtual void runMenu(QMenu* menu, const QPoint& globalPos);

private:
    KVGroupsModel* groupsModel() const;
    void clearDropTarget();
    bool markDropTarget(QDropEvent* event, const QModelIndex& target);
    // A drag event this tree answers: from itself, as a move, over an item, with an item
    // dragged. Outside the viewport the view is only repainted.
    bool acceptsDrag(QDropEvent* event, const QModelIndex& under, const QModelIndex& dragged);
    void collapseAllGroups();
    // Every group open, every placement closed: where a placement may go is in sight.
    void runDeviceCollapsePass();
    void setGroupExpanded(bool expanded);

    QMenu* m_pGroupMenu = nullptr;
    QAction* m_pExpandAction = nullptr;
    QAction* m_pCollapseAction = nullptr;
    QAction* m_pGroupModifyAction = nullptr;
    QAction* m_pGroupDeleteAction = nullptr;
    QMenu* m_pDeviceMenu = nullptr;
    QAction* m_pDeviceModifyAction = nullptr;
    QAction* m_pDeviceDeleteAction = nullptr;
    QMenu* m_pChannelMenu = nullptr;
    QAction* m_pChannelModifyAction = nullptr;
    QAction* m_pChannelDeleteAction = nullptr;
    KVGroupsModel* m_pModel = nullptr;
    // Which collapse pass this drag kind has had: -1 none, 1 a device drag's, 2 a group drag's.
    int m_dragCollapseKind = -1;
};
