#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QTreeView>

class QAction;
class QActionGroup;
class QDrag;
class QMenu;
class QMimeData;

// The tree of groups, placed devices and channels at the left of a live-view page. The operator
// drags a group, a device or a channel from it onto the tile grid, and opens a context menu per
// item kind whose entries are enabled, checked and shown by the item's state and the user's
// rights. The entries are bare actions: the page connects them and does the work.
class MainViewTree : public QTreeView
{
    Q_OBJECT

public:
    // The menu entries, for the page to connect.
    enum Entry {
        GroupMainStreamAll,
        GroupSubStreamAll,
        GroupDeviceTime,
        DeviceOpenAll,
        DeviceCloseAll,
        DeviceMainStreamAll,
        DeviceSubStreamAll,
        DeviceMobileStreamAll,
        DeviceAlarmSubscription,
        DeviceRemoteConfig,
        DeviceTalk,
        ChannelMainStream,
        ChannelSubStream,
        ChannelMobileStream,
        DeviceManagement,
        EntryCount
    };

    explicit MainViewTree(QWidget* parent = nullptr);
    ~MainViewTree() override;

    QAction* action(Entry entry) const { return m_actions[entry]; }

    // The context menu of an item with its entries' states set as it would run now; null for
    // anything that has no menu.
    QMenu* prepareMenu(const QModelIndex& index);

    // The format of a drag from the tree.
    static QString dragFormat();
    // The item a drag from a tree of this process names, as an index of that tree's model;
    // invalid for drags from elsewhere and for items that no longer exist. source is the widget
    // that started the drag (the drop event's source()).
    static QModelIndex droppedIndex(const QMimeData* data, const QObject* source);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Runs the drag modally.
    virtual void execDrag(QDrag* drag);

private:
    QAction* addEntry(Entry entry, int text, QMenu* menu, QActionGroup* group);
    QMenu* prepareGroupMenu(const QModelIndex& index);
    QMenu* prepareDeviceMenu(const QModelIndex& index);
    QMenu* prepareChannelMenu(const QModelIndex& index);

    QPoint m_pressPos;
    QMenu* m_groupMenu = nullptr;
    QMenu* m_deviceMenu = nullptr;
    QMenu* m_channelMenu = nullptr;
    QActionGroup* m_groupActions = nullptr;
    QActionGroup* m_openCloseActions = nullptr;
    QActionGroup* m_deviceStreamActions = nullptr;
    QActionGroup* m_channelStreamActions = nullptr;
    QAction* m_actions[EntryCount] = {};
};
