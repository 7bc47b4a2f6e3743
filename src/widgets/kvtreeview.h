#pragma once

#include <QPoint>
#include <QTreeView>

class QAction;
class QActionGroup;
class QDrag;
class QMenu;
class QMimeData;

// The tree of groups (level 1), devices (level 2) and channels (level 3) from which the user
// drags items onto video windows. Which levels may be dragged is switched per level; a drag
// carries a KvDragPayload built from the model's KvItemRole::ItemId of the item under the press,
// which the drop resolves in this view's model.
// A group's context menu expands or collapses it together with all its devices.
class KvTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit KvTreeView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    void setGroupDragEnabled(bool on) { m_groupDragEnabled = on; }
    void setDeviceDragEnabled(bool on) { m_deviceDragEnabled = on; }
    void setChannelDragEnabled(bool on) { m_channelDragEnabled = on; }

    // 1 group, 2 device, 3 channel by the index's depth; 0 for an invalid index.
    static int levelOf(const QModelIndex& index);
    // The drag data of an item (null when its level may not be dragged or the model gives no
    // identifier for it).
    QMimeData* dragDataFor(const QModelIndex& index) const;

public Q_SLOTS:
    void expandGroup();
    void collapseGroup();

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
        const QList<int>& roles = QList<int>()) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Runs the drag modally; the result is of no interest to the view.
    virtual void execDrag(QDrag* drag);

private:
    // Sizes the columns to their contents once the current changes are over.
    void scheduleColumnSizing();
    void setGroupExpanded(bool expanded);
    void runMenu(QMenu* menu, const QPoint& globalPos);

    QMenu* m_pGroupMenu = nullptr;
    QMenu* m_pDeviceMenu = nullptr;
    QMenu* m_pChannelMenu = nullptr;
    QActionGroup* m_pActionGroup = nullptr;
    QAction* m_pExpandAction = nullptr;
    QAction* m_pCollapseAction = nullptr;
    bool m_groupDragEnabled = false;
    bool m_deviceDragEnabled = false;
    bool m_channelDragEnabled = false;
    QPoint m_pressPos;
    bool m_columnSizingPending = false;
};
