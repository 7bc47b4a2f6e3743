// Moves inside the group tree by drag and drop: groups among groups, placements within or
// between groups, channels within their own placement. Views follow through beginMoveRows, so
// they keep their selection and expansion; the new positions are stored with the move, all of
// them or none: a move whose positions are not stored is taken back.
#include "devices/kvgroupsmodel.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicelistlog.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupdevicetable.h"
#include "devices/kvgrouptable.h"
#include "widgets/model_msghelper.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcGroupTree)

namespace {

constexpr int kTextTargetGroupLost = 488;
constexpr int kTextRecorderAlreadyInGroup = 489;
constexpr int kTextMoveNotStored = 9785;

void showNote(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

// Whether the group already shows the placement's recorder (same address and port) in
// another placement.
bool groupShowsRecorder(const KVGroup* group, const KVGroupDevice* groupDevice)
{
    const KVDevice* mine = groupDevice->device();
    if (!mine)
        return false;
    for (const KVGroupDevice* other : group->groupDevices()) {
        if (other == groupDevice)
            continue;
        const KVDevice* theirs = other->device();
        if (theirs && theirs->Address == mine->Address && theirs->Port == mine->Port)
            return true;
    }
    return false;
}

// Gives each item its position as OrderNum and returns those whose number changed, with
// their old numbers for a failed write.
template <class Item> QList<Item*> renumber(const QList<Item*>& items, QList<ushort>& oldNumbers)
{
    QList<Item*> changed;
    for (int i = 0; i < items.size(); ++i) {
        Item* item = items.at(i);
        if (item->OrderNum == ushort(i))
            continue;
        oldNumbers.append(item->OrderNum);
        item->OrderNum = ushort(i);
        changed.append(item);
    }
    return changed;
}

// A refused write leaves the old numbers in memory, so the tear-down tries again.
template <class Item> void restoreNumbers(const QList<Item*>& changed, const QList<ushort>& oldNumbers)
{
    for (int i = 0; i < changed.size(); ++i)
        changed.at(i)->OrderNum = oldNumbers.at(i);
}

// The positions of a list's items, to put back when their new ones are not stored.
template <class Item> QList<ushort> orderNumbers(const QList<Item*>& items)
{
    QList<ushort> numbers;
    for (const Item* item : items)
        numbers.append(item->OrderNum);
    return numbers;
}

template <class Item> void restoreOrderNumbers(const QList<Item*>& items, const QList<ushort>& numbers)
{
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->OrderNum = numbers.at(i);
}

// Writes and commits one move's positions: all of them, or none when a write or the commit
// is refused.
template <class Store> bool storeMove(Store store)
{
    KVDatabase db;
    if (!db.beginTransaction())
        return false;
    if (!store() || !db.commitTransaction()) {
        db.rollbackTransaction();
        return false;
    }
    return true;
}

} // namespace

bool KVGroupsModel::storeGroupOrder(const QList<KVGroup*>& order)
{
    QList<ushort> oldNumbers;
    const QList<KVGroup*> changed = renumber(order, oldNumbers);
    if (KVGroupTable().updateOrderNums(changed))
        return true;
    restoreNumbers(changed, oldNumbers);
    return false;
}

bool KVGroupsModel::storeGroupDeviceOrder(const QList<KVGroupDevice*>& order, KVGroupDevice* alsoStore)
{
    QList<ushort> oldNumbers;
    QList<KVGroupDevice*> changed = renumber(order, oldNumbers);
    const bool extra = alsoStore && !changed.contains(alsoStore);
    if (extra)
        changed.append(alsoStore);
    if (KVGroupDeviceTable().updateOrderNums(changed))
        return true;
    if (extra)
        changed.removeLast();
    restoreNumbers(changed, oldNumbers);
    return false;
}

bool KVGroupsModel::storeChannelOrder(const QList<KVGroupChannel*>& order)
{
    QList<ushort> oldNumbers;
    const QList<KVGroupChannel*> changed = renumber(order, oldNumbers);
    if (KVGroupChannelTable().updateOrderNums(changed))
        return true;
    restoreNumbers(changed, oldNumbers);
    return false;
}

int KVGroupsModel::moveItem(const QModelIndex& source, const QModelIndex& target, bool above)
{
    if (!target.isValid())
        return -2;
    switch (itemType(source)) {
    case OBJECT_GROUP:
        return moveGroup(static_cast<KVGroup*>(itemFromIndex(source)), target, above);
    case OBJECT_GROUP_DEVICE:
        return moveGroupDevice(static_cast<KVGroupDevice*>(itemFromIndex(source)), target, above);
    case OBJECT_CHANNEL: {
        KVModel_Base* item = itemFromIndex(source);
        if (item->kind != KVModel_Base::ChannelKind)
            return -1;
        auto* channel = static_cast<KVGroupChannel*>(item);
        if (!channel->groupDevice() || !channel->groupDevice()->channels().contains(channel))
            return -1;
        return moveChannel(channel, target, above);
    }
    default:
        return -1;
    }
}

int KVGroupsModel::moveGroup(KVGroup* group, const QModelIndex& target, bool above)
{
    const int from = int(groupList.indexOf(group));
    const int groupCount = int(groupList.size());
    int to = -1;
    switch (itemType(target)) {
    case OBJECT_GROUP: {
        const int row = int(groupList.indexOf(static_cast<KVGroup*>(itemFromIndex(target))));
        to = above ? row : row + 1;
        break;
    }
    case OBJECT_GROUP_DEVICE: {
        auto* owner = qobject_cast<KVGroup*>(itemFromIndex(target)->parent());
        const int row = int(groupList.indexOf(owner));
        if (row < 0) {
            showNote(kTextTargetGroupLost);
            return -1;
        }
        to = qMin(row + 1, groupCount);
        break;
    }
    case OBJECT_CHANNEL: {
        KVModel_Base* item = itemFromIndex(target);
        auto* groupDevice = item->kind == KVModel_Base::ChannelKind
            ? static_cast<KVGroupChannel*>(item)->groupDevice()
            : nullptr;
        auto* owner = groupDevice ? qobject_cast<KVGroup*>(groupDevice->parent()) : nullptr;
        const int row = int(groupList.indexOf(owner));
        if (row < 0)
            return -1;
        to = qMin(row + 1, groupCount);
        break;
    }
    default:
        return -1;
    }

    if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), to)) {
        qCDebug(lcGroupTree) << "beginMoveRows fail";
        return -1;
    }
    const QList<ushort> oldNumbers = orderNumbers(groupList);
    const int placed = from < to ? to - 1 : to;
    groupList.move(from, placed);
    endMoveRows();
    if (storeMove([this] { return storeGroupOrder(groupList); }))
        return 1;
    // Back where it was, with the positions it had.
    beginMoveRows(QModelIndex(), placed, placed, QModelIndex(), from < placed ? from : from + 1);
    groupList.move(placed, from);
    endMoveRows();
    restoreOrderNumbers(groupList, oldNumbers);
    showNote(kTextMoveNotStored);
    return -1;
}

// Puts the placement at row toRow of group to (a row counted before it left its old place)
// and hands it to that group; the caller has announced the move.
void KVGroupsModel::placeGroupDevice(
    KVGroupDevice* groupDevice, KVGroup* from, int fromRow, KVGroup* to, int toRow)
{
    if (from == to) {
        from->groupDevices().move(fromRow, fromRow < toRow ? toRow - 1 : toRow);
        return;
    }
    from->groupDevices().removeAt(fromRow);
    to->groupDevices().insert(toRow, groupDevice);
    groupDevice->setParent(to);
    groupDevice->GroupID = to->ID;
    // Its check marks and its removal are now the new group's business.
    groupDevice->setReportsTo(to);
}

int KVGroupsModel::moveGroupDevice(KVGroupDevice* groupDevice, const QModelIndex& target, bool above)
{
    auto* from = qobject_cast<KVGroup*>(groupDevice->parent());
    if (!from)
        return -1;
    const int fromRow = int(from->groupDevices().indexOf(groupDevice));
    KVGroup* to = nullptr;
    int toRow = -1;
    const char* refusal = nullptr;

    switch (itemType(target)) {
    case OBJECT_GROUP: {
        auto* group = static_cast<KVGroup*>(itemFromIndex(target));
        if (above) {
            // The upper half of a group's row is the end of the group above it.
            to = previousGroup(group);
            if (!to)
                return -1;
            toRow = int(to->groupDevices().size());
        } else {
            to = group;
            toRow = 0;
        }
        refusal = "dest is group ,move fail";
        break;
    }
    case OBJECT_GROUP_DEVICE: {
        auto* other = static_cast<KVGroupDevice*>(itemFromIndex(target));
        to = qobject_cast<KVGroup*>(other->parent());
        if (!to)
            return -1;
        const int row = int(to->groupDevices().indexOf(other));
        toRow = qMin(above ? row : row + 1, int(to->groupDevices().size()));
        refusal = "dest is device ,move fail";
        break;
    }
    case OBJECT_CHANNEL: {
        KVModel_Base* item = itemFromIndex(target);
        KVGroupDevice* other = item->kind == KVModel_Base::ChannelKind
            ? static_cast<KVGroupChannel*>(item)->groupDevice()
            : nullptr;
        to = other ? qobject_cast<KVGroup*>(other->parent()) : nullptr;
        if (!to)
            return -1;
        // Whatever half the pointer is in, the placement goes right after the channel's own.
        toRow = int(to->groupDevices().indexOf(other)) + 1;
        refusal = "dest channel move fail";
        break;
    }
    default:
        return -1;
    }

    if (groupShowsRecorder(to, groupDevice)) {
        showNote(kTextRecorderAlreadyInGroup);
        return -1;
    }
    if (!beginMoveRows(indexOfGroup(from), fromRow, fromRow, indexOfGroup(to), toRow)) {
        qCDebug(lcGroupTree) << refusal;
        return -1;
    }
    const QList<ushort> fromNumbers = orderNumbers(from->groupDevices());
    const QList<ushort> toNumbers = orderNumbers(to->groupDevices());
    const ushort ownNumber = groupDevice->OrderNum;
    placeGroupDevice(groupDevice, from, fromRow, to, toRow);
    endMoveRows();

    // The new group and both orders in one write, or the move is taken back.
    const bool stored = storeMove([&] {
        return storeGroupDeviceOrder(to->groupDevices(), groupDevice)
            && (from == to || storeGroupDeviceOrder(from->groupDevices()));
    });
    if (!stored) {
        const int placedRow = int(to->groupDevices().indexOf(groupDevice));
        const int backRow = from == to && fromRow > placedRow ? fromRow + 1 : fromRow;
        beginMoveRows(indexOfGroup(to), placedRow, placedRow, indexOfGroup(from), backRow);
        placeGroupDevice(groupDevice, to, placedRow, from, backRow);
        endMoveRows();
        restoreOrderNumbers(from->groupDevices(), fromNumbers);
        if (from != to)
            restoreOrderNumbers(to->groupDevices(), toNumbers);
        groupDevice->OrderNum = ownNumber;
        showNote(kTextMoveNotStored);
        return -1;
    }
    if (from != to) {
        from->placementCheckStateChanged(nullptr);
        to->placementCheckStateChanged(nullptr);
    }
    if (KVDeviceListLog* log = KVDeviceListLog::instance())
        log->writeModifyGroupDeviceLog(groupDevice);
    return 1;
}

int KVGroupsModel::moveChannel(KVGroupChannel* channel, const QModelIndex& target, bool above)
{
    KVGroupDevice* owner = channel->groupDevice();
    QList<KVGroupChannel*>& channels = owner->channels();
    const int from = int(channels.indexOf(channel));
    const int count = int(channels.size());
    int to = -1;
    const char* refusal = nullptr;

    switch (itemType(target)) {
    case OBJECT_CHANNEL: {
        auto* other = static_cast<KVGroupChannel*>(itemFromIndex(target));
        // A channel never leaves its own placement.
        if (other->groupDevice() != owner)
            return -1;
        const int row = int(channels.indexOf(other));
        to = qMin(above ? row : row + 1, count);
        refusal = "dest is channel move fail";
        break;
    }
    case OBJECT_GROUP_DEVICE: {
        auto* other = static_cast<KVGroupDevice*>(itemFromIndex(target));
        if (other == owner) {
            if (above)
                return -1;
            to = 0;
            refusal = "dest is device move fail!";
            break;
        }
        // The upper half of the next placement's row is the end of this one.
        if (!above || other->previousSibling() != owner)
            return -1;
        to = count;
        refusal = "dest is next device move fail!";
        break;
    }
    case OBJECT_GROUP: {
        // So is the upper half of the next group's row, below the group's last placement.
        auto* group = static_cast<KVGroup*>(itemFromIndex(target));
        auto* ownGroup = qobject_cast<KVGroup*>(owner->parent());
        const int ownRow = int(groupList.indexOf(ownGroup));
        if (!above || ownRow < 0 || groupList.indexOf(group) != ownRow + 1
            || lastGroupDevice(ownGroup) != owner)
            return -1;
        to = count;
        break;
    }
    default:
        return -1;
    }

    const QModelIndex parent = indexOfGroupDevice(owner);
    if (!beginMoveRows(parent, from, from, parent, to)) {
        if (refusal)
            qCDebug(lcGroupTree) << refusal;
        return -1;
    }
    const QList<ushort> oldNumbers = orderNumbers(channels);
    const int placed = from < to ? to - 1 : to;
    channels.move(from, placed);
    endMoveRows();
    if (storeMove([this, owner] { return storeChannelOrder(owner->channels()); }))
        return 1;
    beginMoveRows(parent, placed, placed, parent, from < placed ? from : from + 1);
    channels.move(placed, from);
    endMoveRows();
    restoreOrderNumbers(channels, oldNumbers);
    showNote(kTextMoveNotStored);
    return -1;
}
