// The group tree following the device list: renames, removals and shrinking channel counts of
// devices reach the placements and channels shown in the tree.
#include "devices/kvgroupsmodel.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicelistlog.h"
#include "devices/kvdevicelistrights.h"
#include "devices/kvdevicelistrouter.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupdevicetable.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreerecordservice.h"
#include "widgets/model_msghelper.h"

#include <QLoggingCategory>
#include <QMutexLocker>

// Carries changes of the device list into the group tree: new names, removed devices or virtual
// channels, and recorders that report fewer channels than before. The methods walk the groups for
// the placements and channels concerned. Single channels leave through takeChannelAt once their
// row is deleted, whole placements through destroyDevResponse, while detachRealDevice keeps the
// channels and only cuts their link to the recorder. The checked list, the lookup by ID and the
// recorder hold plain pointers, so an item has to leave them before it is deleted. Where both
// locks are needed, the schedule's is taken before the recorder's.
Q_DECLARE_LOGGING_CATEGORY(lcGroupTree)

namespace {

constexpr int kTextVirtualChannelName = 1481;
constexpr int kTextGroupDeviceNotStored = 486;

// The record-schedule manager's lock, held by the scheduled recorder while it walks the
// channels on its thread.
QMutex* scheduleMutex()
{
    // Null when there is no hooks instance. QMutexLocker accepts a null mutex and then locks
    // nothing, so callers pass the result on unchecked.
    KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance();
    return records ? records->scheduleMutex() : nullptr;
}

void showNote(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

// The device a channel belongs to for the playback selection: the virtual device for a channel
// of a virtual placement, the recorder otherwise.
const KVDevice* owningDevice(const KVGroupChannel* channel)
{
    return channel->inVirtualDevice ? channel->virtualDevice : channel->device;
}

} // namespace

// Gives the new name to the real placements of the device and rebuilds the names of its member
// channels in virtual placements. Returns 0 also when nothing in the tree shows the device, and -1
// for an ID that is not positive or a placement row that could not be updated.
int KVGroupsModel::renameDevice(qint64 deviceId, const QString& name)
{
    if (deviceId <= 0)
        return -1;
    KVDeviceListLog* log = KVDeviceListLog::instance();
    for (KVGroup* group : std::as_const(groupList)) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (groupDevice->isVirtual()) {
                for (KVGroupChannel* channel : groupDevice->channels()) {
                    if (!channel->device || channel->device->ID != deviceId)
                        continue;
                    // The three texts go in with one arg call, so a device name that itself
                    // contains something like %2 is not expanded again. NO counts from 0 and the
                    // shown number from 1: for the name Lobby and NO 0 the part in brackets is
                    // Lobby_1.
                    channel->Name = QStringLiteral("%1(%2_%3)")
                                        .arg(KVLanguage::text(kTextVirtualChannelName), name,
                                            QString::number(int(channel->NO) + 1));
                    refreshChannel(groupDevice, channel);
                    KVGroupChannelTable().updateGroupChannel(channel);
                    if (log)
                        log->writeModifyChannelLog(channel);
                    // Listeners get the bare device name here, not the composed name the channel
                    // now carries.
                    emit modifyItemRequest(OBJECT_CHANNEL, channel->ID, name);
                }
                // A virtual placement keeps its own name, since it is named after the virtual
                // device; renameDeviceItems handles that one.
                continue;
            }
            if (groupDevice->DeviceID != deviceId)
                continue;
            const QString oldName = groupDevice->Name;
            groupDevice->Name = name;
            if (!KVGroupDeviceTable().updateGroupDevice(groupDevice)) {
                // The row keeps the old name, so the tree does too.
                groupDevice->Name = oldName;
                showNote(kTextGroupDeviceNotStored);
                return -1;
            }
            refreshGroupDevice(group, groupDevice);
            emit modifyItemRequest(OBJECT_GROUP_DEVICE, groupDevice->ID, name);
            if (log)
                log->writeModifyGroupDeviceLog(groupDevice);
        }
    }
    return 0;
}

// Counterpart of renameDevice for the placement of a virtual device. The device is matched by
// pointer, so it must be the same object the placement holds. Returns 0 when no placement shows
// it.
int KVGroupsModel::renameDeviceItems(KVDevice* virtualDevice, const QString& name)
{
    if (!virtualDevice)
        return 0;
    for (KVGroup* group : std::as_const(groupList)) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (!groupDevice->isVirtual() || groupDevice->device() != virtualDevice)
                continue;
            const QString oldName = groupDevice->Name;
            groupDevice->Name = name;
            if (!KVGroupDeviceTable().updateGroupDevice(groupDevice)) {
                groupDevice->Name = oldName;
                showNote(kTextGroupDeviceNotStored);
                return -1;
            }
            refreshGroupDevice(group, groupDevice);
            emit modifyItemRequest(OBJECT_GROUP_DEVICE, groupDevice->ID, name);
            if (KVDeviceListLog* log = KVDeviceListLog::instance())
                log->writeModifyGroupDeviceLog(groupDevice);
            // Only the first placement takes the name; others keep theirs.
            return 0;
        }
    }
    return 0;
}

// Goes by the owning device: a checked channel in a virtual placement stays checked when its
// recorder is passed in, and goes only when the virtual device is.
void KVGroupsModel::uncheckDeviceChannels(KVDevice* device)
{
    if (!device)
        return;
    // Counting down keeps the remaining indexes valid, because removing entry i shifts only the
    // entries already looked at.
    for (qsizetype i = checkedChannelList.size() - 1; i >= 0; --i) {
        const KVDevice* owner = owningDevice(checkedChannelList.at(i));
        if (owner && owner->ID == device->ID)
            checkedChannelList.removeAt(i);
    }
}

void KVGroupsModel::removeDeviceItems(KVDevice* device)
{
    if (!device)
        return;
    QMutexLocker locker(scheduleMutex());
    // A list of its own, because destroyDevResponse takes entries out of the groups' lists while
    // this loop runs.
    const QList<KVGroupDevice*> placements = placementsOfDevice(device, false);
    for (KVGroupDevice* groupDevice : placements)
        destroyDevResponse(groupDevice);
}

// Takes one placement with all its channels out of the tree and leaves it alone if its group is no
// longer listed or does not hold it. It takes no lock itself; removeDeviceItems holds the
// schedule's lock around it.
void KVGroupsModel::destroyDevResponse(KVGroupDevice* groupDevice)
{
    qCDebug(lcGroupTree) << "KVGroupsModel::destroyDevResponse";
    if (!groupDevice)
        return;
    auto* group = qobject_cast<KVGroup*>(groupDevice->parent());
    if (!group || !groupList.contains(group)) {
        qCDebug(lcGroupTree) << "invalid group KVGroupsModel::destroyDevResponse";
        return;
    }
    const int row = group->groupDevices().indexOf(groupDevice);
    if (row < 0) {
        qCDebug(lcGroupTree) << "invalid device KVGroupsModel::destroyDevResponse";
        return;
    }

    // The key is the ID narrowed to int, the same cast used when the placement was entered.
    groupDevicesById.remove(int(groupDevice->ID));
    beginRemoveRows(indexOfGroup(group), row, row);
    if (!groupDevice->channels().isEmpty()) {
        // The IDs are collected and the rights dropped before removeAllChannels, while the
        // channels can still be read.
        QList<qint64> ids;
        for (const KVGroupChannel* channel : groupDevice->channels())
            ids.append(channel->ID);
        emit deleteItemForhotSpotDeleted(ids);
        if (KVDeviceListRights* rights = KVDeviceListRights::instance()) {
            for (const KVGroupChannel* channel : groupDevice->channels())
                rights->removeChannelRight(channel->ID);
        }
        groupDevice->removeAllChannels();
    }
    // The check after this call compares only the pointer value, and the placement is touched
    // again only if the group still lists it.
    group->removeGroupDevice(groupDevice);
    // The placement's row normally goes with its device's row; should deleting it fail, the
    // placement still leaves the tree, which would otherwise show a device that is gone.
    if (group->groupDevices().removeAll(groupDevice) > 0) {
        qCWarning(lcGroupTree) << "placement row" << groupDevice->ID << "not deleted";
        groupDevice->setParent(nullptr);
        delete groupDevice;
    }
    endRemoveRows();
}

// Removes a channel from the tree and deletes it. The caller must pass a valid row, have deleted
// the table row already and hold the recorder's lock, since the recorder may be using the channel
// on its own thread.
void KVGroupsModel::takeChannelAt(KVGroupDevice* groupDevice, int row)
{
    QList<KVGroupChannel*>& channels = groupDevice->channels();
    KVGroupChannel* channel = channels.at(row);
    beginRemoveRows(indexOfGroupDevice(groupDevice), row, row);
    channels.removeAt(row);
    if (KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance()) {
        recorder->dropChannel(channel);
        if (channel->localRecordStrategy)
            recorder->removeFromStrategy(channel->localRecordStrategy, channel);
    }
    checkedChannelList.removeAll(channel);
    channel->setParent(nullptr);
    if (KVGroupTreeAlarmService* alarms = KVGroupTreeAlarmService::instance())
        alarms->stopChannelAlarmActions(channel);
    if (KVDeviceListRights* rights = KVDeviceListRights::instance())
        rights->removeChannelRight(channel->ID);
    endRemoveRows();
    // Deleted last: the recorder, alarm and rights calls above still need the object or its ID.
    delete channel;
}

// Drops the channels a device no longer has from its own placements. Its member channels in the
// placements of virtual devices are not touched, because those placements show another device.
void KVGroupsModel::trimDeviceChannels(KVDevice* device)
{
    if (!device)
        return;
    KVDeviceListRouter* router = KVDeviceListRouter::instance();
    KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
    KVDbTransaction transaction;
    for (KVGroup* group : std::as_const(groupList)) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (!groupDevice->device() || groupDevice->device()->ID != device->ID)
                continue;
            bool removedAny = false;
            for (int k = int(groupDevice->channels().size()) - 1; k >= 0; --k) {
                KVGroupChannel* channel = groupDevice->channels().at(k);
                // NO counts from 0, so with ChannelNum 4 the channels 0 to 3 stay and 4 and up go.
                if (channel->NO < device->ChannelNum)
                    continue;
                // When the row cannot be deleted the channel stays in the tree too, with its views
                // open and its rights kept.
                if (!KVGroupChannelTable().deleteGroupChannel(channel))
                    continue;
                // Cleaned up as a deleted channel: nothing may keep showing, recording or
                // pointing at it.
                if (router)
                    router->closeChannelViews(channel);
                emit deleteItemForhotSpotDeleted({ channel->ID });
                // The schedule's lock first, the recorder's channel lock inside it.
                QMutexLocker scheduleLocker(scheduleMutex());
                // Both lockers end with each pass of the loop, so closing views, the signal and
                // the table write of the next channel run without these locks.
                QMutexLocker locker(recorder ? recorder->recorderMutex() : nullptr);
                takeChannelAt(groupDevice, k);
                removedAny = true;
            }
            if (removedAny)
                groupDevice->channelcheckStateChangeresponse();
        }
    }
}

void KVGroupsModel::uncheckVirtualChannel(qint64 virtualChannelId)
{
    if (virtualChannelId == -1)
        return;
    for (qsizetype i = checkedChannelList.size() - 1; i >= 0; --i) {
        const KVGroupChannel* channel = checkedChannelList.at(i);
        if (channel->inVirtualDevice && channel->VirtualChID == virtualChannelId)
            checkedChannelList.removeAt(i);
    }
}

// Removes each placement of one virtual channel. One failed row does not stop the walk: the others
// still go and the result is false. An ID of -1 means there is nothing to remove and counts as
// success.
bool KVGroupsModel::removeVirtualChannelItems(qint64 virtualDeviceId, qint64 virtualChannelId)
{
    if (virtualDeviceId == -1 || virtualChannelId == -1)
        return true;
    bool allRemoved = true;
    KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
    // Held for the whole walk, with the recorder's lock taken inside it just around each removal,
    // the same order as in trimDeviceChannels.
    QMutexLocker locker(scheduleMutex());
    for (KVGroup* group : std::as_const(groupList)) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (!groupDevice->isVirtual() || !groupDevice->device()
                || groupDevice->device()->ID != virtualDeviceId)
                continue;
            bool removedAny = false;
            for (int row = int(groupDevice->channels().size()) - 1; row >= 0; --row) {
                KVGroupChannel* channel = groupDevice->channels().at(row);
                if (channel->VirtualChID != virtualChannelId)
                    continue;
                // A channel whose row stays would come back at the next start: it stays now too.
                if (!KVGroupChannelTable().deleteGroupChannel(channel)) {
                    qCWarning(lcGroupTree) << "could not delete the row of channel" << channel->ID;
                    allRemoved = false;
                    continue;
                }
                emit deleteItemForhotSpotDeleted({ channel->ID });
                QMutexLocker recorderLocker(recorder ? recorder->recorderMutex() : nullptr);
                takeChannelAt(groupDevice, row);
                removedAny = true;
            }
            if (removedAny)
                groupDevice->channelcheckStateChangeresponse();
        }
    }
    return allRemoved;
}

// Channels of virtual placements outlive their recorder: they stay in the tree with their names
// and rows, but without a device and shown as logged out. Code reading channel->device must
// therefore expect null.
void KVGroupsModel::detachRealDevice(KVDevice* device)
{
    if (!device)
        return;
    // Only the virtual placements that show a channel of this recorder have anything to let go.
    const QList<KVGroupDevice*> placements = placementsOfDevice(device, true);
    for (KVGroupDevice* groupDevice : placements) {
        if (!groupDevice->isVirtual())
            continue;
        auto* group = qobject_cast<KVGroup*>(groupDevice->parent());
        bool changed = false;
        for (KVGroupChannel* channel : groupDevice->channels()) {
            if (channel->device != device)
                continue;
            channel->device = nullptr;
            channel->applyDeviceState(DEV_LOGOUT);
            changed = true;
        }
        // One refresh per placement, after its last channel has changed.
        if (changed && group)
            refreshGroupDevice(group, groupDevice);
    }
}
