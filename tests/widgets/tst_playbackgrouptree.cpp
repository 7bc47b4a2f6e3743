/*
 * Tests the check states, context menu, drag setting and pictures of Widget_Playback_GroupTree.
 * Most tests build their own tree with addGroup(), three levels deep, then change single items and
 * read back what the widget did to the items above and below them. Menu tests send a context menu
 * event to the viewport and look up the QMenu among the tree's children. No state is shared
 * between tests, so they can run in any order.
 */
#include "widgets/widget_playback_grouptree.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

// The checkable tree keeps groups, devices and channels consistent: checks spread down to the
// enabled children and are summed up into the parents.
class tst_PlaybackGroupTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupCheckSkipsDisabledDevice();
    void deviceFollowsItsChannels_data();
    void deviceFollowsItsChannels();
    void onlyChannelDisabledMakesDeviceUnchecked();
    void partlyCheckedByHandSpreadsNothing();
    void menuOpensOnGroupsOnly_data();
    void menuOpensOnGroupsOnly();
    void expandOpensGroupAndDevices();
    void dragFlagFollowsSetting();
    void picturesItShowsExist();

private:
    // A group of devices, each with the given number of channels, all enabled and unchecked.
    static QTreeWidgetItem* addGroup(Widget_Playback_GroupTree& tree, const QList<int>& channels);
    // Clears the enabled flag and leaves the check state as it is, so a test can disable an item
    // that is checked or unchecked.
    static void disable(QTreeWidgetItem* item) { item->setFlags(item->flags() & ~Qt::ItemIsEnabled); }
};

QTreeWidgetItem* tst_PlaybackGroupTree::addGroup(Widget_Playback_GroupTree& tree, const QList<int>& channels)
{
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    auto* group = new QTreeWidgetItem(QStringList(QStringLiteral("group")));
    group->setFlags(flags);
    group->setCheckState(0, Qt::Unchecked);
    for (int d = 0; d < channels.size(); ++d) {
        auto* device = new QTreeWidgetItem(group, QStringList(QStringLiteral("device %1").arg(d)));
        device->setFlags(flags);
        device->setCheckState(0, Qt::Unchecked);
        for (int c = 0; c < channels.at(d); ++c) {
            auto* channel = new QTreeWidgetItem(device, QStringList(QStringLiteral("channel %1").arg(c)));
            channel->setFlags(flags);
            channel->setCheckState(0, Qt::Unchecked);
        }
    }
    // The group joins the tree last, once its items are complete. Setting flags and check states
    // before this point causes no item changes in the widget, so the tests start from an untouched
    // tree.
    tree.addTopLevelItem(group);
    return group;
}

void tst_PlaybackGroupTree::groupCheckSkipsDisabledDevice()
{
    Widget_Playback_GroupTree tree;
    QTreeWidgetItem* group = addGroup(tree, { 2, 2, 2 });
    QTreeWidgetItem* blocked = group->child(1);
    disable(blocked);

    // Set once on the group; everything checked below comes from the tree spreading it.
    group->setCheckState(0, Qt::Checked);

    for (int d : { 0, 2 }) {
        QCOMPARE(group->child(d)->checkState(0), Qt::Checked);
        for (int c = 0; c < 2; ++c)
            QCOMPARE(group->child(d)->child(c)->checkState(0), Qt::Checked);
    }
    QCOMPARE(blocked->checkState(0), Qt::Unchecked);
    for (int c = 0; c < 2; ++c)
        QCOMPARE(blocked->child(c)->checkState(0), Qt::Unchecked);
    // The group was set to checked, but the sum over its devices corrects that: two of three are
    // checked. A disabled device does count here, whereas a disabled channel does not keep its
    // device from being checked, as deviceFollowsItsChannels() shows.
    QCOMPARE(group->checkState(0), Qt::PartiallyChecked);
}

void tst_PlaybackGroupTree::deviceFollowsItsChannels_data()
{
    // Indexes of the channels left checked, from 0 to 2; the two columns after it hold the
    // expected Qt::CheckState values as int.
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("group");

    // Four channels, the last disabled and unchecked: it does not keep the device from being
    // checked.
    QTest::newRow("three enabled checked") << QList<int> { 0, 1, 2 } << int(Qt::Checked) << int(Qt::Checked);
    // Channel 1 is the one taken away. The device becomes partly checked, and the group takes that
    // over from its one device.
    QTest::newRow("two of three") << QList<int> { 0, 2 } << int(Qt::PartiallyChecked)
                                  << int(Qt::PartiallyChecked);
    QTest::newRow("none") << QList<int> {} << int(Qt::Unchecked) << int(Qt::Unchecked);
}

void tst_PlaybackGroupTree::deviceFollowsItsChannels()
{
    QFETCH(QList<int>, checked);
    QFETCH(int, device);
    QFETCH(int, group);

    Widget_Playback_GroupTree tree;
    QTreeWidgetItem* top = addGroup(tree, { 4 });
    QTreeWidgetItem* deviceItem = top->child(0);
    disable(deviceItem->child(3));
    // Start from all enabled channels checked, then take away what the row does not keep.
    for (int c = 0; c < 3; ++c)
        deviceItem->child(c)->setCheckState(0, Qt::Checked);
    // Three of four channels are checked here and the fourth is disabled, so the device already
    // counts as fully checked before any are taken away.
    QCOMPARE(deviceItem->checkState(0), Qt::Checked);
    // Each uncheck sums the device again. For the empty list it goes from checked through partly
    // checked to unchecked, and the partial steps in between must not alter the channels still to
    // come.
    for (int c = 0; c < 3; ++c) {
        if (!checked.contains(c))
            deviceItem->child(c)->setCheckState(0, Qt::Unchecked);
    }

    QCOMPARE(int(deviceItem->checkState(0)), device);
    QCOMPARE(int(top->checkState(0)), group);
    // A device that becomes checked through its sum must not pass the check on to the disabled
    // channel.
    QCOMPARE(deviceItem->child(3)->checkState(0), Qt::Unchecked);
}

void tst_PlaybackGroupTree::onlyChannelDisabledMakesDeviceUnchecked()
{
    Widget_Playback_GroupTree tree;
    QTreeWidgetItem* group = addGroup(tree, { 1 });
    QTreeWidgetItem* device = group->child(0);
    // While the channel is enabled, the device's check reaches it. This sets the normal case apart
    // from the disabled one below.
    device->setCheckState(0, Qt::Checked);
    QCOMPARE(device->child(0)->checkState(0), Qt::Checked);
    device->child(0)->setCheckState(0, Qt::Unchecked);
    disable(device->child(0));
    // Nothing is checked yet the sum ran on the check only; any change of the channel sums
    // again.
    device->setCheckState(0, Qt::Checked);
    // A new text leaves the check state alone, but it is still a change of the item, and that sets
    // off the sum in the parent. With its one channel disabled and unchecked, the device falls
    // back to unchecked.
    device->child(0)->setText(0, QStringLiteral("renamed"));
    QCOMPARE(device->checkState(0), Qt::Unchecked);
}

void tst_PlaybackGroupTree::partlyCheckedByHandSpreadsNothing()
{
    Widget_Playback_GroupTree tree;
    QTreeWidgetItem* group = addGroup(tree, { 2 });
    QTreeWidgetItem* device = group->child(0);
    device->child(0)->setCheckState(0, Qt::Checked);
    // One of two channels checked: here the partial state comes from the sum, while further down
    // it is set directly.
    QCOMPARE(device->checkState(0), Qt::PartiallyChecked);

    device->setCheckState(0, Qt::Unchecked);
    QCOMPARE(device->child(0)->checkState(0), Qt::Unchecked);
    // Both channels are unchecked at this point, so a partial state that spread downwards would
    // show up in either of them.
    device->setCheckState(0, Qt::PartiallyChecked);
    QCOMPARE(device->child(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(device->child(1)->checkState(0), Qt::Unchecked);
}

void tst_PlaybackGroupTree::menuOpensOnGroupsOnly_data()
{
    // Level of the item under the cursor: 0 for the group, 1 for the device, 2 for the channel,
    // and -1 for a point with no item.
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("opens");

    QTest::newRow("group") << 0 << true;
    QTest::newRow("device") << 1 << false;
    QTest::newRow("channel") << 2 << false;
    QTest::newRow("empty space") << -1 << false;
}

void tst_PlaybackGroupTree::menuOpensOnGroupsOnly()
{
    QFETCH(int, depth);
    QFETCH(bool, opens);

    Widget_Playback_GroupTree tree;
    tree.resize(300, 400);
    QTreeWidgetItem* group = addGroup(tree, { 1 });
    // The rows must be expanded and laid out before visualItemRect() can give a usable rectangle
    // for the device and the channel.
    tree.expandAll();
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    // Five pixels from the lower left corner. In a tree 400 pixels high, the three rows end well
    // above it, so no item lies there.
    QPoint at(5, tree.viewport()->height() - 5);
    if (depth >= 0) {
        QTreeWidgetItem* item = depth == 0 ? group : depth == 1 ? group->child(0) : group->child(0)->child(0);
        at = tree.visualItemRect(item).center();
    }
    // The position is in viewport coordinates, as visualItemRect() returns them, so the event goes
    // to the viewport and not to the tree itself.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &event);

    auto* menu = tree.findChild<QMenu*>();
    // The menu has to exist as a child of the tree even where it does not open, so visibility is
    // what tells the cases apart. A menu that blocked until closed would already be hidden by the
    // time it is checked.
    QVERIFY(menu);
    QCOMPARE(menu->isVisible(), opens);
    menu->hide();
}

void tst_PlaybackGroupTree::expandOpensGroupAndDevices()
{
    Widget_Playback_GroupTree tree;
    tree.resize(300, 400);
    QTreeWidgetItem* group = addGroup(tree, { 1, 1 });
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QPoint at = tree.visualItemRect(group).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &event);
    auto* menu = tree.findChild<QMenu*>();
    QVERIFY(menu);
    // The actions stay usable once the menu is hidden, so they can be triggered directly without
    // clicking on it.
    menu->hide();
    const QList<QAction*> actions = menu->actions();
    // The entries are addressed by position: 0 expands, 1 collapses. A new or reordered entry
    // means changing the indexes below.
    QCOMPARE(actions.size(), 2);
    // Collapsed now: the collapse entry is the marked one.
    QVERIFY(actions.at(1)->isChecked());

    actions.at(0)->trigger();
    QVERIFY(group->isExpanded());
    QVERIFY(group->child(0)->isExpanded());
    QVERIFY(group->child(1)->isExpanded());

    actions.at(1)->trigger();
    QVERIFY(!group->isExpanded());
    // Collapsing closes the devices as well, not just the group that hides them.
    QVERIFY(!group->child(0)->isExpanded());
}

void tst_PlaybackGroupTree::dragFlagFollowsSetting()
{
    Widget_Playback_GroupTree tree;
    // Dragging is on by default. The tree keeps its own getter next to Qt's dragEnabled(), and the
    // setter has to move both.
    QVERIFY(tree.itemDragEnabled());
    tree.setItemDragEnabled(false);
    QVERIFY(!tree.itemDragEnabled());
    QVERIFY(!tree.dragEnabled());
    tree.setItemDragEnabled(true);
    QVERIFY(tree.dragEnabled());
}

// The check mark and the drag picture come from the compiled-in drawings; a name that is not
// there leaves the checked box and the dragged channel blank.
void tst_PlaybackGroupTree::picturesItShowsExist()
{
    Widget_Playback_GroupTree tree;
    // Captures what stands between the parentheses of each url(...) in the style sheet, which is
    // then used as a pixmap path.
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    QStringList named;
    for (auto it = url.globalMatch(tree.styleSheet()); it.hasNext();)
        named << it.next().captured(1).trimmed();
    // Without this, a style sheet that names no pictures would pass, as the loop below would have
    // nothing to check.
    QVERIFY(!named.isEmpty());
    // A QPixmap is null when its file is missing or cannot be decoded; the path is printed to show
    // which one failed.
    for (const QString& path : std::as_const(named))
        QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
    const QPixmap drag = Widget_Playback_GroupTree::dragPixmap();
    QVERIFY(!drag.isNull());
    QCOMPARE(drag.size(), QSize(16, 16));
}

QTEST_MAIN(tst_PlaybackGroupTree)
#include "tst_playbackgrouptree.moc"
