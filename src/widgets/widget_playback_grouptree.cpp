/*
 * Keeps the check marks of a tree consistent, lets groups be expanded or collapsed from a menu,
 * and starts drags of third-level items. A changed mark spreads down through itemChanged, one
 * level per signal, until it reaches items without children; these climb back up through
 * updateAncestors() and set each parent from the states of its children. The menu remembers its
 * item in m_menuItem for the two slots that run later. A drag starts from the position stored at
 * the press and carries a pointer taken from the item.
 */
#include "widgets/widget_playback_grouptree.h"

#include "common/kvlanguage.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

namespace {

enum : int {
    TextExpand = 1617,
    TextCollapse = 1618,
};

bool isDisabled(const QTreeWidgetItem* item)
{
    return !(item->flags() & Qt::ItemIsEnabled);
}

} // namespace

Widget_Playback_GroupTree::Widget_Playback_GroupTree(QWidget* parent)
    : QTreeWidget(parent)
{
    buildMenu();
    header()->hide();
    connect(this, &QTreeWidget::itemChanged, this, &Widget_Playback_GroupTree::treeItemChanged);
    setStyleSheet(QStringLiteral(
        "QCheckBox::indicator{border-left: 2px groove  #808080;border-top: 2px groove  #808080;"
        "border-right: 1px solid  rgb(235,235,235);border-bottom: 1px solid   rgb(235,235,235);"
        "border-radius: 2px;background-color:rgb(255,255,255);}"
        "QCheckBox::indicator:checked{image: url(:/icons/res/gray1/checkbox-checked.png);}"));
}

void Widget_Playback_GroupTree::buildMenu()
{
    m_menu = new QMenu(this);
    m_expandAction = new QAction(KVLanguage::text(TextExpand), this);
    m_collapseAction = new QAction(KVLanguage::text(TextCollapse), this);
    // The mark tells which of the two the group is in now.
    m_expandAction->setCheckable(true);
    m_collapseAction->setCheckable(true);
    connect(m_expandAction, &QAction::triggered, this, &Widget_Playback_GroupTree::expandGroup);
    connect(m_collapseAction, &QAction::triggered, this, &Widget_Playback_GroupTree::collapseGroup);
    m_menu->addAction(m_expandAction);
    m_menu->addAction(m_collapseAction);
}

QString Widget_Playback_GroupTree::dragFormat()
{
    return QStringLiteral("Item");
}

QPixmap Widget_Playback_GroupTree::dragPixmap()
{
    return QPixmap(QStringLiteral(":/icons/res/gray1/channel.png"))
        .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void Widget_Playback_GroupTree::setItemDragEnabled(bool on)
{
    // The flag gates the drag that mouseMoveEvent() starts; setDragEnabled() switches the base
    // view's own dragging.
    m_dragEnabled = on;
    setDragEnabled(on);
}

void Widget_Playback_GroupTree::treeItemChanged(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column)
    if (!item)
        return;
    // Kept in a local because the item's own state changes during the loop below. When a device
    // with three unchecked channels is checked, it turns partial after the first channel and
    // checked again after the third.
    const Qt::CheckState state = item->checkState(0);
    // A partial state is a sum made by updateAncestors(); passing it down would overwrite the
    // children it was computed from.
    if (state == Qt::PartiallyChecked)
        return;
    if (item->childCount() == 0) {
        updateAncestors(item);
        return;
    }
    // Each child that changes raises its own change and so spreads further down; the
    // channels it reaches sum their states back up.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (!isDisabled(child) && child->checkState(0) != state)
            child->setCheckState(0, state);
    }
}

// Expects an item without children: its parent is judged by the rule for leaves, every higher
// ancestor by the stricter rule further down.
void Widget_Playback_GroupTree::updateAncestors(QTreeWidgetItem* item)
{
    QTreeWidgetItem* left = item;
    for (QTreeWidgetItem* parent = item->parent(); parent; left = parent, parent = parent->parent()) {
        // The counters overlap: a disabled unchecked child raises both allUnchecked and
        // disabledNotChecked, while a checked child, disabled or not, raises checked alone.
        const int n = parent->childCount();
        int checked = 0;
        int enabledUnchecked = 0;
        int allUnchecked = 0;
        int disabledNotChecked = 0;
        for (int i = 0; i < n; ++i) {
            const QTreeWidgetItem* child = parent->child(i);
            const Qt::CheckState state = child->checkState(0);
            if (state == Qt::Checked) {
                ++checked;
                continue;
            }
            if (isDisabled(child))
                ++disabledNotChecked;
            if (state == Qt::Unchecked) {
                ++allUnchecked;
                if (!isDisabled(child))
                    ++enabledUnchecked;
            }
        }
        Qt::CheckState next = parent->checkState(0);
        if (left->childCount() == 0) {
            // Leaves: disabled ones that are not checked do not keep the parent from being
            // checked, since nobody can check them here.
            const int counted = n - disabledNotChecked;
            // Of four channels, one disabled and unchecked, counted is 3: three checked give
            // Checked, one or two PartiallyChecked, none Unchecked. This test has to come first:
            // with all channels disabled and unchecked, counted and checked are both 0, which the
            // last test would take for Checked.
            if (checked == 0 && (enabledUnchecked > 0 || disabledNotChecked > 0))
                next = Qt::Unchecked;
            else if (checked > 0 && checked < counted)
                next = Qt::PartiallyChecked;
            else if (counted - enabledUnchecked - checked > 0)
                next = Qt::PartiallyChecked;
            else if (checked == counted)
                next = Qt::Checked;
        } else if (checked == n) {
            // Above the leaves a disabled child counts like any other: two checked devices out of
            // three leave the group partial even when the third is disabled.
            next = Qt::Checked;
        } else if (allUnchecked == n) {
            next = Qt::Unchecked;
        } else {
            next = Qt::PartiallyChecked;
        }
        // Setting the state enters treeItemChanged() again for the parent, where a partial state
        // returns at once.
        if (parent->checkState(0) != next)
            parent->setCheckState(0, next);
    }
}

// True only at the third level: there must be a parent and a grandparent, and nothing above them.
// Null is accepted, since itemAt() finds no item on empty space.
bool Widget_Playback_GroupTree::isChannelItem(const QTreeWidgetItem* item)
{
    if (!item || !item->parent())
        return false;
    const QTreeWidgetItem* grandparent = item->parent()->parent();
    return grandparent && !grandparent->parent();
}

void Widget_Playback_GroupTree::contextMenuEvent(QContextMenuEvent* event)
{
    // The earlier item is forgotten first, so that after a click on empty space the two slots have
    // nothing to act on.
    m_menuItem = nullptr;
    QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!item)
        return;
    m_menuItem = item;
    // Only groups have the menu.
    if (item->parent())
        return;
    // The two actions are not in an exclusive group, so both marks are set anew before each
    // showing. setChecked() does not emit triggered(), so this expands or collapses nothing.
    m_expandAction->setChecked(item->isExpanded());
    m_collapseAction->setChecked(!item->isExpanded());
    // popup() returns at once; the chosen action runs later and finds its group in m_menuItem.
    m_menu->popup(event->globalPos());
}

// Reaches the group and its direct children; deeper items keep their state.
void Widget_Playback_GroupTree::expandGroup()
{
    if (!m_menuItem)
        return;
    m_menuItem->setExpanded(true);
    for (int i = 0; i < m_menuItem->childCount(); ++i)
        m_menuItem->child(i)->setExpanded(true);
}

void Widget_Playback_GroupTree::collapseGroup()
{
    if (!m_menuItem)
        return;
    m_menuItem->setExpanded(false);
    for (int i = 0; i < m_menuItem->childCount(); ++i)
        m_menuItem->child(i)->setExpanded(false);
}

void Widget_Playback_GroupTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    QTreeWidget::mousePressEvent(event);
}

void Widget_Playback_GroupTree::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_dragEnabled
        && (event->position().toPoint() - m_pressPos).manhattanLength()
            >= QApplication::startDragDistance()) {
        // The item under the press is dragged, even if the pointer has moved onto another row by
        // now.
        QTreeWidgetItem* item = itemAt(m_pressPos);
        if (isChannelItem(item)) {
            QByteArray payload;
            QDataStream stream(&payload, QIODevice::WriteOnly);
            // The drag carries a bare address, meaningful only inside this process and while the
            // object lives. An item without such a pointer gives 0.
            const auto pointer = reinterpret_cast<quintptr>(item->data(0, Qt::UserRole).value<void*>());
            // The whole pointer: cutting it to 32 bits would lose it on a 64-bit build.
            stream << qint64(pointer);
            auto* mime = new QMimeData;
            mime->setData(dragFormat(), payload);
            auto* drag = new QDrag(this);
            drag->setMimeData(mime);
            drag->setPixmap(dragPixmap());
            // Blocks until the drop or the cancellation; the base class sees the move only
            // afterwards.
            drag->exec(Qt::MoveAction);
        }
    }
    QTreeWidget::mouseMoveEvent(event);
}
