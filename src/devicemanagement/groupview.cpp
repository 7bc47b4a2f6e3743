/*
 * Shows the tree of groups, the devices placed in them and their channels, and lets the user
 * rename, delete and rearrange them. Changes go through the groups model, and each path asks
 * mayEditGroups first. In a drag, the current row is the dragged one: dropTargetFor picks the
 * landing row and rowHalf decides whether the item goes above or below it. dragMoveEvent only
 * marks that place in the model, while dropEvent works it out again and performs the move.
 * m_dragCollapseKind carries over between these events which folding the tree has already been
 * given.
 */
#include "devicemanagement/groupview.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/widget_device_group_input.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvdevicetable.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "log/kvlog.h"
#include "users/kvcuruserright.h"
#include "widgets/dialog_base.h"
#include "widgets/kvdialogactivation.h"
#include "widgets/model_msghelper.h"
#include "widgets/qindicatorlinedelegate.h"
#include "widgets/widget_confirmbox.h"

#include <QAction>
#include <QCursor>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPersistentModelIndex>
#include <QScrollBar>

Q_LOGGING_CATEGORY(lcGroupView, "kv.devicemanagement")

namespace {

// Each number is passed to KVLanguage::text. kTextModify serves twice, as the menu entry and as
// the title of the rename dialog.
constexpr int kTextNothingToDelete = 155;
constexpr int kTextDeleteBusyItem = 156;
constexpr int kTextDeleteBusyChannel = 157;
constexpr int kTextDeleteItem = 158;
constexpr int kTextAddGroup = 159;
constexpr int kTextNoRight = 1474;
constexpr int kTextDeviceNotRenamed = 486;
constexpr int kTextDeviceNameInUse = 954;
constexpr int kTextExpand = 1617;
constexpr int kTextCollapse = 1618;
constexpr int kTextModify = 1620;
constexpr int kTextDelete = 1621;
constexpr int kTextDeleteTitle = 1622;

// Scrolling while a group or device is dragged keeps the pointer this far below the top; a
// channel drag stays closer.
constexpr int kGroupDragScrollOffset = 40;
constexpr int kChannelDragScrollOffset = 10;

// Silent while no message helper exists, so callers can report a refusal without checking for one.
void showNote(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

// Runs a name dialog with the caller's title; the typed name, or null when cancelled.
std::unique_ptr<QString> askName(const QString& initial, int titleText)
{
    auto* body = new Widget_Device_Group_Input(initial);
    Dialog_Base shell(body, KVLanguage::text(titleText), nullptr);
    // Activation and focus are arranged before exec, because exec blocks until the dialog closes.
    // Returning a pointer keeps a cancelled dialog distinct from a confirmed empty name.
    KvDialogActivation::activateWhenShown(&shell);
    body->focusNameEdit();
    if (shell.exec() != Accept)
        return nullptr;
    return Widget_Device_Group_Input::takeName(shell);
}

} // namespace

// The model getter gives null before the second service stage, so the view must cope with having
// no model.
GroupView::GroupView(QWidget* parent)
    : QTreeView(parent)
    , m_pModel(Model_ServiceLocator::groupsModel())
{
    // Creates an action owned by the view, connects it to a slot without arguments and appends it
    // to the menu. Entries therefore appear in the order of the calls.
    auto makeAction = [this](QMenu* menu, int textNumber, void (GroupView::*slot)()) {
        auto* action = new QAction(KVLanguage::text(textNumber), this);
        connect(action, &QAction::triggered, this, slot);
        menu->addAction(action);
        return action;
    };
    m_pGroupMenu = new QMenu(this);
    m_pExpandAction = makeAction(m_pGroupMenu, kTextExpand, &GroupView::expandGroup);
    m_pCollapseAction = makeAction(m_pGroupMenu, kTextCollapse, &GroupView::collapseGroup);
    m_pGroupMenu->addSeparator();
    // modifyItem has two overloads; qOverload<>() selects the one without arguments, which works
    // on the current row.
    m_pGroupModifyAction = makeAction(m_pGroupMenu, kTextModify, qOverload<>(&GroupView::modifyItem));
    m_pGroupDeleteAction = makeAction(m_pGroupMenu, kTextDelete, &GroupView::deleteItem);
    m_pDeviceMenu = new QMenu(this);
    m_pDeviceModifyAction = makeAction(m_pDeviceMenu, kTextModify, qOverload<>(&GroupView::modifyItem));
    m_pDeviceDeleteAction = makeAction(m_pDeviceMenu, kTextDelete, &GroupView::deleteItem);
    m_pChannelMenu = new QMenu(this);
    m_pChannelModifyAction = makeAction(m_pChannelMenu, kTextModify, qOverload<>(&GroupView::modifyItem));
    m_pChannelDeleteAction = makeAction(m_pChannelMenu, kTextDelete, &GroupView::deleteItem);

    setHeaderHidden(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &GroupView::slotCustomContextMenu);

    setDragEnabled(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);

    // setItemDelegate does not take ownership, so the view is made the parent to have the delegate
    // deleted with it.
    auto* delegate = new QIndicatorLineDelegate;
    delegate->setParent(this);
    setItemDelegate(delegate);
    setModel(m_pModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Has to follow setModel, which gives the view a new selection model and with it a new current
    // index.
    if (m_pModel && m_pModel->firstGroupIndex().isValid())
        setCurrentIndex(m_pModel->firstGroupIndex());
    setIconSize(QSize(25, 25));
    // -1 means no folding has been done for a drag, 1 that the device pass has run, 2 that all
    // groups were collapsed for a group drag.
    m_dragCollapseKind = -1;
}

// Splits a row at its middle. With top 0 and height 25, half is 12: y 0 to 11 is Upper, 13 to 24
// Lower and 12 Middle; with height 24 there is no Middle. The row need not contain y: a pointer
// above it gives Upper and one below it gives Lower. dropTargetFor relies on this when it returns
// a row other than the one under the pointer.
GroupView::RowHalf GroupView::rowHalf(const QRect& row, int y)
{
    const int half = (row.bottom() - row.top() + 1) / 2;
    if (y - row.top() < half)
        return RowHalf::Upper;
    if (row.bottom() - y < half)
        return RowHalf::Lower;
    return RowHalf::Middle;
}

// Without a rights object, as before a user is set, the answer is no.
bool GroupView::mayEditGroups()
{
    const KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    return rights && rights->canGroupOP();
}

// Asks the view for its model instead of using m_pModel; null when no model is set or it is of
// another type, which callers check.
KVGroupsModel* GroupView::groupsModel() const
{
    return qobject_cast<KVGroupsModel*>(model());
}

// exec runs its own event loop and returns once the menu has closed, so a chosen action's slot has
// already run by then.
void GroupView::runMenu(QMenu* menu, const QPoint& globalPos)
{
    menu->exec(globalPos);
}

// --- Menus and editing ----------------------------------------------------------------------

void GroupView::slotCustomContextMenu(const QPoint&)
{
    // The menu follows the current row, not the clicked position, because the slots behind its
    // actions also work on currentIndex().
    const QModelIndex index = currentIndex();
    KVGroupsModel* tree = groupsModel();
    if (!index.isValid() || !tree)
        return;
    switch (tree->itemType(index)) {
    case OBJECT_GROUP:
        runMenu(m_pGroupMenu, QCursor::pos());
        break;
    case OBJECT_GROUP_DEVICE:
        runMenu(m_pDeviceMenu, QCursor::pos());
        break;
    case OBJECT_CHANNEL:
        runMenu(m_pChannelMenu, QCursor::pos());
        break;
    default:
        break;
    }
}

void GroupView::setGroupExpanded(bool expanded)
{
    const QModelIndex index = currentIndex();
    KVGroupsModel* tree = groupsModel();
    if (!index.isValid() || !tree)
        return;
    // Opens or closes the row itself and then the devices below it, so expanding a group also
    // reveals the channels.
    setExpanded(index, expanded);
    for (const QModelIndex& groupDevice : tree->groupDeviceIndexes(index))
        setExpanded(groupDevice, expanded);
}

void GroupView::expandGroup()
{
    setGroupExpanded(true);
}

void GroupView::collapseGroup()
{
    setGroupExpanded(false);
}

void GroupView::addGroup()
{
    KVGroupsModel* tree = groupsModel();
    if (!tree)
        return;
    if (!mayEditGroups()) {
        showNote(kTextNoRight);
        return;
    }
    const std::unique_ptr<QString> name = askName(QString(), kTextAddGroup);
    if (!name)
        return;
    // The model reports its own refusals.
    KVGroup* group = tree->addGroup(*name);
    // A refused group gives an invalid index, which leaves the current row as it was.
    const QModelIndex index = group ? tree->indexOfGroup(group) : QModelIndex();
    if (index.isValid())
        setCurrentIndex(index);
}

void GroupView::modifyItem()
{
    modifyItem(currentIndex());
}

void GroupView::modifyItem(const QModelIndex& index)
{
    KVGroupsModel* tree = groupsModel();
    if (!tree || !index.isValid())
        return;
    if (!mayEditGroups()) {
        showNote(kTextNoRight);
        return;
    }
    // The dialog runs an event loop in which the tree may change. A persistent index follows the
    // row or becomes invalid if it is removed, whereas the plain index could go stale.
    const QPersistentModelIndex item(index);
    const std::unique_ptr<QString> newName = askName(index.data(Qt::DisplayRole).toString(), kTextModify);
    if (!newName || !item.isValid())
        return;
    KVModel_Base* renamed = tree->itemFromIndex(item);
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    // Stays null for groups and channels, and also for a placement whose DeviceID the device list
    // does not know or when there is no device list. All of these take the plain rename below.
    KVDevice* device = renamed->kind == KVModel_Base::DeviceKind && devices
        ? devices->deviceById(static_cast<KVGroupDevice*>(renamed)->DeviceID)
        : nullptr;
    if (!device) {
        // The model reports its own refusals.
        tree->modifyItem(item, *newName);
        return;
    }

    // The device and its placements take the name together or not at all, so that the device
    // list and the tree never disagree, now or at the next start: the device's row is written
    // in the tree's transaction, and nothing is shown, announced or logged before it commits.
    const QString oldName = device->Name;
    const int renamedAll = tree->renameGroupDeviceWith(item, *newName, [&]() {
        // The name is set first because updateDevice stores the device object as it stands. A
        // result of 0 is success; 2 selects the note about a name in use and other values the
        // general one.
        device->Name = *newName;
        const int stored = KVDeviceTable().updateDevice(device);
        if (stored != 0)
            showNote(stored == 2 ? kTextDeviceNameInUse : kTextDeviceNotRenamed);
        return stored;
    });
    // Covers any failure, including one outside the callback. If the callback never ran, putting
    // the old name back changes nothing.
    if (renamedAll != 0) {
        device->Name = oldName;
        return;
    }
    KVLog::writeModifyDeviceLog();
    emit refresh({ device }, -2);
}

// Asks for confirmation, closes the views that show the item, then removes it from the model. An
// item in use only changes the wording of the question; a Yes deletes it all the same.
void GroupView::deleteItem()
{
    const QModelIndex index = currentIndex();
    KVGroupsModel* tree = groupsModel();
    if (!index.isValid() || !tree) {
        showNote(kTextNothingToDelete);
        return;
    }
    const int type = tree->itemType(index);
    if (type == OBJECT_INVALID)
        return;
    if (!mayEditGroups()) {
        showNote(kTextNoRight);
        return;
    }
    KVModel_Base* item = tree->itemFromIndex(index);
    DevMsgDistributor* views = Model_ServiceLocator::devMsgDistributor();
    // Keeps the general wording when there is no distributor to ask.
    int question = kTextDeleteItem;
    if (views) {
        if (type == OBJECT_GROUP && views->isGroupBusy(static_cast<KVGroup*>(item)))
            question = kTextDeleteBusyItem;
        else if (type == OBJECT_GROUP_DEVICE && views->isGroupDeviceBusy(static_cast<KVGroupDevice*>(item)))
            question = kTextDeleteBusyItem;
        else if (type == OBJECT_CHANNEL && views->isChannelBusy(static_cast<KVGroupChannel*>(item)))
            question = kTextDeleteBusyChannel;
    }

    // The confirmation box also runs an event loop, so the row is held by a persistent index and
    // checked again afterwards. The item pointer read above must not be used past the dialog.
    const QPersistentModelIndex target(index);
    auto* box = new Widget_ConfirmBox(KVLanguage::text(question));
    Dialog_Base shell(box, KVLanguage::text(kTextDeleteTitle), nullptr);
    KvDialogActivation::activateWhenShown(&shell);
    if (shell.exec() != Yes || !target.isValid())
        return;

    // The item may have changed while the question was open.
    item = tree->itemFromIndex(target);
    // Views are closed while the item is still in the tree, since the distributor is handed a
    // pointer to it.
    views = Model_ServiceLocator::devMsgDistributor();
    if (views) {
        switch (tree->itemType(target)) {
        case OBJECT_GROUP:
            views->closeGroupViews(static_cast<KVGroup*>(item));
            break;
        case OBJECT_GROUP_DEVICE:
            views->closeGroupDeviceViews(static_cast<KVGroupDevice*>(item));
            break;
        case OBJECT_CHANNEL:
            views->closeChannelViews(static_cast<KVGroupChannel*>(item));
            break;
        default:
            break;
        }
    }
    // The schedule's lock first, the recorder's inside the model: the order every path keeps.
    KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance();
    // A locker given a null mutex does nothing, so deletion also works without record hooks. The
    // lock is held until the function returns and thus covers the whole deleteItem call.
    QMutexLocker locker(records ? records->scheduleMutex() : nullptr);
    tree->deleteItem(target);
}

// Replaces the base handling, so the tree's own toggle on double-click does not run in addition.
void GroupView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (!viewport()->rect().contains(pos))
        return;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    // indexAt finds the row even in the indentation left of the item, while visualRect starts
    // after it. A double-click on the item renames it; one in the indentation, or by a user
    // without the right, opens or closes the row.
    if (visualRect(index).contains(pos) && mayEditGroups())
        modifyItem(index);
    else
        setExpanded(index, !isExpanded(index));
}

// --- Drag and drop --------------------------------------------------------------------------

void GroupView::clearDropTarget()
{
    if (KVGroupsModel* tree = groupsModel())
        tree->dropTargetIndex = QModelIndex();
}

// Records the landing row and side in the model and accepts the event. On the exact middle line
// nothing is recorded and the event stays ignored; the caller must have cleared the previous
// target beforehand.
bool GroupView::markDropTarget(QDropEvent* event, const QModelIndex& target)
{
    KVGroupsModel* tree = groupsModel();
    if (!tree)
        return false;
    switch (rowHalf(visualRect(target), event->position().toPoint().y())) {
    case RowHalf::Upper:
        event->accept();
        tree->dropAbove = true;
        break;
    case RowHalf::Lower:
        event->accept();
        tree->dropAbove = false;
        break;
    case RowHalf::Middle:
        return false;
    }
    tree->dropTargetIndex = target;
    return true;
}

// Takes the side from the same rowHalf test as markDropTarget, so the item lands where the mark
// was. True means the move was passed to the model.
bool GroupView::dropOnTarget(const QModelIndex& dragged, const QModelIndex& target, int y)
{
    KVGroupsModel* tree = groupsModel();
    if (!tree || !target.isValid())
        return false;
    switch (rowHalf(visualRect(target), y)) {
    case RowHalf::Upper:
        tree->moveItem(dragged, target, true);
        return true;
    case RowHalf::Lower:
        tree->moveItem(dragged, target, false);
        return true;
    case RowHalf::Middle:
        break;
    }
    return false;
}

// Needs a groups model; dropTargetFor calls it only after the model has identified the dragged row
// as a group.
void GroupView::collapseAllGroups()
{
    for (const QModelIndex& group : groupsModel()->allGroupIndexes()) {
        if (isExpanded(group))
            collapse(group);
    }
}

// Leaves each group that holds devices open and each device closed, so a dragged device sees
// device rows without channels in between. Groups without devices keep their state.
void GroupView::runDeviceCollapsePass()
{
    KVGroupsModel* tree = groupsModel();
    for (const QModelIndex& groupDevice : tree->allGroupDeviceIndexes()) {
        const QModelIndex group = groupDevice.parent();
        if (!isExpanded(group))
            expand(group);
        if (isExpanded(groupDevice))
            collapse(groupDevice);
    }
}

// Returns the row to land beside, or an invalid index for no place here. stop may be null; when
// set to true it tells the caller to end at once, while an invalid index without stop still lets a
// drag move scroll and repaint. Calling it can fold the tree.
QModelIndex GroupView::dropTargetFor(const QModelIndex& dragged, const QModelIndex& under, int y, bool* stop)
{
    if (stop)
        *stop = false;
    KVGroupsModel* tree = groupsModel();
    const int draggedType = tree ? tree->itemType(dragged) : OBJECT_INVALID;
    const int underType = tree ? tree->itemType(under) : OBJECT_INVALID;

    if (draggedType == OBJECT_GROUP) {
        // Folds once per kind of drag, not on every mouse move, so groups opened meanwhile stay
        // open.
        if (m_dragCollapseKind != 2) {
            collapseAllGroups();
            m_dragCollapseKind = 2;
        }
        switch (underType) {
        case OBJECT_GROUP:
            return under;
        case OBJECT_GROUP_DEVICE:
            // A group can only land beside a group, so a device or channel row stands for the
            // group containing it. The pointer is below that group's row, which rowHalf reads as
            // Lower: the dragged group goes after it.
            return under.parent();
        case OBJECT_CHANNEL:
            return under.parent().parent();
        default:
            if (stop)
                *stop = true;
            return {};
        }
    }

    if (draggedType == OBJECT_GROUP_DEVICE) {
        if (m_dragCollapseKind != 1) {
            runDeviceCollapsePass();
            m_dragCollapseKind = 1;
        }
        if (underType == OBJECT_GROUP) {
            auto* group = static_cast<KVGroup*>(tree->itemFromIndex(under));
            switch (rowHalf(visualRect(under), y)) {
            case RowHalf::Upper: {
                // The upper half of a group's row is the end of the group above it.
                KVGroup* previous = tree->previousGroup(group);
                if (!previous)
                    return {};
                if (!tree->lastGroupDevice(previous))
                    return under;
                const QModelIndex previousIndex = tree->indexOfGroup(previous);
                if (!previousIndex.isValid())
                    return {};
                // Example with rows 24 high: the group's row starts at 100, the last device above
                // it spans 76 to 99 and y is 105. That is the group's upper half, yet it lies
                // below the device's row, so rowHalf gives Lower and the dragged device goes after
                // the last one.
                if (isExpanded(previousIndex))
                    return tree->indexOfGroupDevice(tree->lastGroupDevice(previous));
                return under;
            }
            case RowHalf::Lower: {
                KVGroupDevice* first = group->groupDeviceAt(0);
                // The first device's row lies below the pointer, so rowHalf gives Upper for it and
                // the dragged device goes before it. A closed or empty group has no such row and
                // is the target itself.
                if (isExpanded(under) && first)
                    return tree->indexOfGroupDevice(first);
                return under;
            }
            case RowHalf::Middle:
                return {};
            }
        }
        if (underType == OBJECT_GROUP_DEVICE) {
            auto* groupDevice = static_cast<KVGroupDevice*>(tree->itemFromIndex(under));
            switch (rowHalf(visualRect(under), y)) {
            case RowHalf::Upper: {
                KVGroupDevice* previous = groupDevice->previousSibling();
                if (!previous)
                    return under;
                const QModelIndex previousIndex = tree->indexOfGroupDevice(previous);
                if (!previousIndex.isValid())
                    return {};
                // Both answers name the same gap: below the previous device when that one is open,
                // otherwise above this one.
                return isExpanded(previousIndex) ? previousIndex : under;
            }
            case RowHalf::Lower:
                return under;
            case RowHalf::Middle:
                return {};
            }
        }
        if (underType == OBJECT_CHANNEL) {
            auto* channel = static_cast<KVGroupChannel*>(tree->itemFromIndex(under));
            const QModelIndex groupDevice = tree->indexOfGroupDevice(channel->groupDevice());
            if (!groupDevice.isValid())
                qCDebug(lcGroupView) << "drawLineIndex is valid for dev drag dev";
            return groupDevice;
        }
        if (stop)
            *stop = true;
        return {};
    }

    if (draggedType == OBJECT_CHANNEL) {
        auto* channel = static_cast<KVGroupChannel*>(tree->itemFromIndex(dragged));
        KVModel_Base* item = tree->itemFromIndex(under);
        // Channels can only be reordered within their own device; any other row gives an invalid
        // index without stop.
        if (underType == OBJECT_CHANNEL
            && static_cast<KVGroupChannel*>(item)->groupDevice() == channel->groupDevice())
            return under;
        // On the device's own row the target is its first channel. The pointer is above that row,
        // so the channel lands in front.
        if (underType == OBJECT_GROUP_DEVICE && item == channel->groupDevice())
            return tree->childIndex(under, 0);
        return {};
    }

    if (stop)
        *stop = true;
    return {};
}

// Shared conditions of drag move and drop: the drag began in this view, which is what makes the
// current row the dragged one, a move is possible, and both rows exist.
bool GroupView::acceptsDrag(QDropEvent* event, const QModelIndex& under, const QModelIndex& dragged)
{
    if (event->source() != this || !(event->possibleActions() & Qt::MoveAction) || !under.isValid()
        || !dragged.isValid())
        return false;
    if (!viewport()->rect().contains(event->position().toPoint())) {
        // The callers have just cleared the drop target, so a repaint lets the display catch up.
        viewport()->update();
        return false;
    }
    // Moves are edits of the groups like any other.
    return mayEditGroups();
}

void GroupView::dragMoveEvent(QDragMoveEvent* event)
{
    // Refused by default, so every early return rejects the position; only markDropTarget accepts
    // it.
    event->ignore();
    const QPoint pos = event->position().toPoint();
    const QModelIndex under = indexAt(pos);
    const QModelIndex dragged = currentIndex();
    clearDropTarget();
    if (!acceptsDrag(event, under, dragged))
        return;

    bool stop = false;
    const QModelIndex target = dropTargetFor(dragged, under, pos.y(), &stop);
    if (stop)
        return;
    // Must come before the scrolling below, which shifts the rows that pos is compared with.
    if (target.isValid())
        markDropTarget(event, target);

    KVGroupsModel* tree = groupsModel();
    const int draggedType = tree->itemType(dragged);
    if (draggedType == OBJECT_GROUP || draggedType == OBJECT_GROUP_DEVICE) {
        scrollTo(under, QAbstractItemView::PositionAtCenter);
        // Sets the bar from the pointer's height, replacing the vertical position scrollTo chose.
        // At y 100 a group drag sets 60 and a channel drag 90; at y 30 a group drag asks for -10,
        // which the bar limits to its minimum.
        verticalScrollBar()->setValue(pos.y() - kGroupDragScrollOffset);
    } else if (draggedType == OBJECT_CHANNEL) {
        const bool sibling = under.parent() == dragged.parent();
        const bool ownDevice = under == dragged.parent();
        // A channel drag scrolls only over places where the channel could land.
        if (sibling || ownDevice) {
            scrollTo(under, QAbstractItemView::PositionAtCenter);
            verticalScrollBar()->setValue(pos.y() - kChannelDragScrollOffset);
        }
    }
    viewport()->update();
}

void GroupView::dropEvent(QDropEvent* event)
{
    event->ignore();
    const QPoint pos = event->position().toPoint();
    const QModelIndex under = indexAt(pos);
    const QModelIndex dragged = currentIndex();
    clearDropTarget();
    if (!acceptsDrag(event, under, dragged))
        return;

    KVGroupsModel* tree = groupsModel();
    const int draggedType = tree->itemType(dragged);
    const int underType = tree->itemType(under);
    bool stop = false;
    const QModelIndex target = dropTargetFor(dragged, under, pos.y(), &stop);
    if (stop)
        return;
    // Taken before the move, because the plain indexes may no longer match their rows once the
    // model has moved something.
    const QPersistentModelIndex moved(dragged);
    const QPersistentModelIndex landing(target);
    if (target.isValid() && dropOnTarget(dragged, target, pos.y()))
        event->accept();

    if (draggedType == OBJECT_GROUP) {
        // The next drag of a group folds the tree afresh, whether or not this drop moved anything.
        m_dragCollapseKind = -1;
    } else if (draggedType == OBJECT_GROUP_DEVICE && underType == OBJECT_GROUP && target.isValid()) {
        // Regrouped: the groups are shown the way the next device drag starts from.
        if (moved.parent() != landing.parent()) {
            runDeviceCollapsePass();
            m_dragCollapseKind = -1;
        }
    }
    viewport()->update();
}

// Removes the mark when the pointer leaves. The folding state is kept, so coming back with the
// same kind of item does not fold again.
void GroupView::dragLeaveEvent(QDragLeaveEvent*)
{
    clearDropTarget();
    viewport()->update();
}
