// Editing the group tree: adding groups and channels, importing whole devices, renaming and
// deleting items. Every change reaches its table before the views hear of it, one transaction
// per call.
#include "devices/kvgroupsmodel.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicelistlog.h"
#include "devices/kvdevicelistrights.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupdevicetable.h"
#include "devices/kvgrouptable.h"
#include "devices/kvgrouptreerecordservice.h"
#include "devices/kvvirtualchannel.h"
#include "widgets/model_msghelper.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSet>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcGroupTree)

namespace {

constexpr int kTextGroupNameInUse = 472;
constexpr int kTextGroupNotStored = 473;
constexpr int kTextChannelName = 474;
constexpr int kTextVirtualChannelName = 475;
constexpr int kTextChannelAsImportTarget = 476;
constexpr int kTextNothingImported = 477;
constexpr int kTextDeviceWithoutChannels = 478;
constexpr int kTextImportPositionLost = 479;
constexpr int kTextChannelAlreadyPlaced = 480;
constexpr int kTextChannelNotStored = 481;
constexpr int kTextChannelOfOtherDevice = 482;
constexpr int kTextNothingSelected = 483;
constexpr int kTextGroupNotRenamed = 484;
constexpr int kTextGroupDeviceNameInUse = 485;
constexpr int kTextGroupDeviceNotRenamed = 486;
constexpr int kTextRenamedMemberChannel = 1481;

// A device's per-channel state word reports an online channel with 2 in its low byte.
constexpr int kChannelOnline = 2;

void showNote(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

KVDeviceListLog* editLog()
{
    return KVDeviceListLog::instance();
}

// The login state a new channel starts from: the device's own, or for a device that reports
// each channel separately, that channel's.
int channelDeviceState(const KVDevice* device, int channelNo)
{
    if (!device)
        return DEV_LOGOUT;
    if (device->deviceType == 3 && device->hasStatusTable()) {
        const KVChannelStatusEntry* entry = device->statusEntry(channelNo);
        return entry && (entry->connectionState & 0xFF) == kChannelOnline ? DEV_LOGIN : DEV_LOGOUT;
    }
    return device->status();
}

// The same recorder, by where it is reached.
bool sameRecorder(const KVDevice* a, const KVDevice* b)
{
    return a && b && a->Address == b->Address && a->Port == b->Port;
}

// Whether a placement shows the device that serves the channel.
bool showsChannelDevice(const KVGroupDevice* groupDevice, const KVGroupChannel* channel)
{
    if (channel->inVirtualDevice)
        return groupDevice->device() && groupDevice->device() == channel->virtualDevice;
    return sameRecorder(groupDevice->device(), channel->device);
}

// Whether the placement already holds this channel: by number on a recorder, by member on a
// virtual device.
bool holdsChannel(const KVGroupDevice* groupDevice, const KVGroupChannel* channel)
{
    for (const KVGroupChannel* other : groupDevice->channels()) {
        if (channel->inVirtualDevice ? other->VirtualChID == channel->VirtualChID : other->NO == channel->NO)
            return true;
    }
    return false;
}

QString realChannelName(int no)
{
    return KVLanguage::text(kTextChannelName).arg(no + 1);
}

QString virtualChannelName(const KVDevice* realDevice, int no)
{
    return KVLanguage::text(kTextVirtualChannelName)
        .arg(realDevice ? realDevice->Name : QString(), QString::number(no + 1));
}

} // namespace

// --- Queries --------------------------------------------------------------------------------

bool KVGroupsModel::groupNameExists(const QString& name) const
{
    for (const KVGroup* group : groupList) {
        if (group->Name == name)
            return true;
    }
    return false;
}

QList<qint64> KVGroupsModel::channelIdsOfGroup(KVGroup* group) const
{
    QList<qint64> ids;
    if (!group)
        return ids;
    for (KVGroupDevice* groupDevice : group->groupDevices())
        ids += channelIdsOfGroupDevice(groupDevice);
    return ids;
}

QList<qint64> KVGroupsModel::channelIdsOfGroupDevice(KVGroupDevice* groupDevice) const
{
    QList<qint64> ids;
    if (!groupDevice)
        return ids;
    ids.reserve(groupDevice->channels().size());
    for (const KVGroupChannel* channel : groupDevice->channels())
        ids.append(channel->ID);
    return ids;
}

void KVGroupsModel::grantChannelRight(KVGroupChannel* channel)
{
    if (!channel)
        return;
    if (KVDeviceListRights* rights = KVDeviceListRights::instance())
        rights->grantAddedChannel(channel->ID);
}

// --- Adding ---------------------------------------------------------------------------------

KVGroup* KVGroupsModel::addGroup(const QString& name)
{
    if (groupNameExists(name)) {
        showNote(kTextGroupNameInUse);
        return nullptr;
    }
    auto* group = new KVGroup(name, ushort(groupList.size()));
    if (!KVGroupTable().addGroup(group)) {
        delete group;
        showNote(kTextGroupNotStored);
        return nullptr;
    }
    if (KVDeviceListLog* log = editLog())
        log->writeAddGroupLog(group);
    connect(group, &KVGroup::checkStateChange, this, &KVGroupsModel::checkStateChangeResponce);
    const int row = int(groupList.size());
    beginInsertRows(QModelIndex(), row, row);
    groupList.append(group);
    endInsertRows();
    return group;
}

// Stores the channel under the placement at row (the end when row is the channel count) and
// shows it there. False when its row could not be written; the channel is then the caller's.
bool KVGroupsModel::insertChannel(
    KVGroupDevice* groupDevice, KVGroupChannel* channel, int row, int deviceState)
{
    channel->GroupDeviceID = groupDevice->ID;
    if (!KVGroupChannelTable().addGroupChannel(channel))
        return false;
    grantChannelRight(channel);
    channel->setParent(groupDevice);
    channel->applyDeviceState(deviceState);
    if (KVDeviceListLog* log = editLog())
        log->writeAddChannelLog(channel);
    beginInsertRows(indexOfGroupDevice(groupDevice), row, row);
    groupDevice->channels().insert(row, channel);
    endInsertRows();
    return true;
}

// A new placement of the device at row of the group, stored and shown; null when its row could
// not be written.
KVGroupDevice* KVGroupsModel::storeNewGroupDevice(KVGroup* group, KVDevice* device, int row)
{
    auto* groupDevice = new KVGroupDevice(device, ushort(row), group);
    groupDevice->Name = QStringLiteral("%1").arg(device->Name);
    groupDevice->setVirtual(device->IsVirtualDevice);
    if (!KVGroupDeviceTable().addGroupDevice(groupDevice)) {
        groupDevice->setParent(nullptr);
        delete groupDevice;
        return nullptr;
    }
    groupDevicesById.insert(int(groupDevice->ID), groupDevice);
    if (KVDeviceListLog* log = editLog())
        log->writeAddGroupDeviceLog(groupDevice);
    beginInsertRows(indexOfGroup(group), row, row);
    group->groupDevices().insert(row, groupDevice);
    connect(groupDevice, &KVModel_Base::destroyedRequest, group, &KVGroup::destroyedResponse);
    connect(groupDevice, &KVGroupDevice::checkStateChange, group, &KVGroup::checkStateChangeResponse);
    endInsertRows();
    return groupDevice;
}

int KVGroupsModel::addChannel(KVGroupChannel* channel, const QModelIndex& target)
{
    std::unique_ptr<KVGroupChannel> owned(channel);
    if (!channel)
        return 1;
    const int targetType = itemType(target);
    if (targetType == OBJECT_INVALID)
        return 1;

    channel->Name = channel->inVirtualDevice && channel->device
        ? virtualChannelName(channel->device, channel->NO)
        : realChannelName(channel->NO);
    channel->StreamType = 0;
    channel->StreamContent = 0;
    channel->StreamProtocol = 0;
    const int deviceState = channelDeviceState(channel->device, channel->NO);

    KVDbTransaction transaction;
    if (targetType == OBJECT_GROUP) {
        auto* group = static_cast<KVGroup*>(itemFromIndex(target));
        KVGroupDevice* shown = nullptr;
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (showsChannelDevice(groupDevice, channel)) {
                shown = groupDevice;
                break;
            }
        }
        if (shown) {
            if (holdsChannel(shown, channel)) {
                showNote(kTextChannelAlreadyPlaced);
                return -2;
            }
            channel->OrderNum = ushort(shown->channels().size());
            if (!insertChannel(shown, channel, int(shown->channels().size()), deviceState)) {
                showNote(kTextChannelNotStored);
                return 1;
            }
            owned.release();
            shown->channelcheckStateChangeresponse();
            return 0;
        }
        KVDevice* placed = channel->inVirtualDevice ? channel->virtualDevice : channel->device;
        if (!placed)
            return 1;
        KVGroupDevice* groupDevice = storeNewGroupDevice(group, placed, int(group->groupDevices().size()));
        if (!groupDevice)
            return 1;
        // A virtual placement is named after its virtual device even when the channel names a
        // member's recorder.
        groupDevice->setVirtual(channel->inVirtualDevice);
        channel->OrderNum = 0;
        if (!insertChannel(groupDevice, channel, 0, deviceState))
            return 1; // the new placement stays
        owned.release();
        groupDevice->channelcheckStateChangeresponse();
        return 0;
    }

    if (targetType == OBJECT_GROUP_DEVICE) {
        auto* groupDevice = static_cast<KVGroupDevice*>(itemFromIndex(target));
        if (!showsChannelDevice(groupDevice, channel)) {
            showNote(kTextChannelOfOtherDevice);
            return -2;
        }
        if (holdsChannel(groupDevice, channel)) {
            showNote(kTextChannelAlreadyPlaced);
            return -4;
        }
        if (!insertChannel(groupDevice, channel, int(groupDevice->channels().size()), deviceState)) {
            showNote(kTextChannelNotStored);
            return 1;
        }
        owned.release();
        groupDevice->channelcheckStateChangeresponse();
        return 0;
    }

    // A channel row: the new channel goes before it, in the same placement.
    auto* targetChannel = static_cast<KVGroupChannel*>(itemFromIndex(target));
    KVGroupDevice* groupDevice = targetChannel->groupDevice();
    const bool sameDevice = channel->inVirtualDevice
        ? targetChannel->virtualDevice && targetChannel->virtualDevice == channel->virtualDevice
        : sameRecorder(targetChannel->device, channel->device);
    if (!groupDevice || !sameDevice) {
        showNote(kTextChannelOfOtherDevice);
        return -3;
    }
    if (holdsChannel(groupDevice, channel)) {
        showNote(kTextChannelAlreadyPlaced);
        return -5;
    }
    const int row = int(groupDevice->channels().indexOf(targetChannel));
    if (row < 0 || !insertChannel(groupDevice, channel, row, deviceState))
        return 1;
    owned.release();
    // The channels behind it moved down a place; their positions are stored with it.
    storeChannelOrder(groupDevice);
    groupDevice->channelcheckStateChangeresponse();
    return 0;
}

// --- Import ---------------------------------------------------------------------------------

int KVGroupsModel::importDevice(KVDevice* device, const QModelIndex& target)
{
    if (!device)
        return 0;
    KVGroup* group = nullptr;
    KVGroupDevice* before = nullptr;
    switch (itemType(target)) {
    case OBJECT_GROUP:
        group = static_cast<KVGroup*>(itemFromIndex(target));
        break;
    case OBJECT_GROUP_DEVICE:
        before = static_cast<KVGroupDevice*>(itemFromIndex(target));
        group = qobject_cast<KVGroup*>(before->parent());
        break;
    case OBJECT_CHANNEL:
        showNote(kTextChannelAsImportTarget);
        return 2;
    default:
        return 0;
    }
    if (!group)
        return 0;
    KVDbTransaction transaction;
    return device->IsVirtualDevice ? importVirtualDevice(device, group, before)
                                   : importRealDevice(device, group, before);
}

int KVGroupsModel::importRealDevice(KVDevice* device, KVGroup* group, KVGroupDevice* before)
{
    const int channelCount = int(device->ChannelNum.load());
    KVGroupDevice* existing = nullptr;
    for (KVGroupDevice* groupDevice : group->groupDevices()) {
        if (groupDevice->DeviceID == device->ID) {
            existing = groupDevice;
            break;
        }
    }

    if (existing) {
        // Only the channels the placement lacks, so deleted ones come back and nothing twice.
        QSet<int> present;
        for (const KVGroupChannel* channel : existing->channels())
            present.insert(channel->NO);
        bool added = false;
        for (int n = 0; n < channelCount; ++n) {
            if (present.contains(n))
                continue;
            auto* channel = new KVGroupChannel(realChannelName(n), ushort(n), existing->ID, ushort(n));
            channel->device = device;
            if (!insertChannel(
                    existing, channel, int(existing->channels().size()), channelDeviceState(device, n))) {
                delete channel;
                continue;
            }
            added = true;
        }
        if (!added) {
            showNote(kTextNothingImported);
            return 0;
        }
        storeChannelOrder(existing);
        existing->channelcheckStateChangeresponse();
        return 1;
    }

    if (channelCount == 0) {
        showNote(kTextDeviceWithoutChannels);
        return -3;
    }
    int row = int(group->groupDevices().size());
    if (before) {
        row = int(group->groupDevices().indexOf(before));
        if (row < 0) {
            showNote(kTextImportPositionLost);
            return -100;
        }
    }
    KVGroupDevice* groupDevice = storeNewGroupDevice(group, device, row);
    if (!groupDevice)
        return 1;
    groupDevice->setAlarmSubscribed(true);
    if (before)
        storeGroupDeviceOrder(group);
    for (int n = 0; n < channelCount; ++n) {
        auto* channel = new KVGroupChannel(realChannelName(n), ushort(n), groupDevice->ID, ushort(n));
        channel->device = device;
        if (!insertChannel(groupDevice, channel, n, channelDeviceState(device, n)))
            delete channel;
    }
    groupDevice->channelcheckStateChangeresponse();
    return 1;
}

int KVGroupsModel::importVirtualDevice(KVDevice* device, KVGroup* group, KVGroupDevice* before)
{
    const QList<KVVirtualChannel*> members = device->virtualChannels();
    if (members.isEmpty()) {
        showNote(kTextDeviceWithoutChannels);
        return 0;
    }
    KVGroupDevice* existing = nullptr;
    for (KVGroupDevice* groupDevice : group->groupDevices()) {
        if (groupDevice->DeviceID == device->ID) {
            existing = groupDevice;
            break;
        }
    }

    auto makeChannel = [device](const KVVirtualChannel* member, qint64 groupDeviceId, int orderNum) {
        auto* channel = new KVGroupChannel(virtualChannelName(member->realDevice, member->ChannelNo),
            ushort(member->ChannelNo), groupDeviceId, ushort(orderNum));
        channel->VirtualChID = member->ID;
        channel->device = member->realDevice;
        channel->virtualDevice = device;
        channel->inVirtualDevice = true;
        return channel;
    };

    if (existing) {
        QSet<qint64> present;
        for (const KVGroupChannel* channel : existing->channels())
            present.insert(channel->VirtualChID);
        bool added = false;
        for (const KVVirtualChannel* member : members) {
            if (present.contains(member->ID))
                continue;
            KVGroupChannel* channel = makeChannel(member, existing->ID, int(existing->channels().size()));
            if (!insertChannel(existing, channel, int(existing->channels().size()),
                    channelDeviceState(member->realDevice, member->ChannelNo))) {
                delete channel;
                continue;
            }
            present.insert(member->ID);
            added = true;
        }
        if (!added) {
            showNote(kTextNothingImported);
            return 0;
        }
        existing->channelcheckStateChangeresponse();
        return 1;
    }

    int row = int(group->groupDevices().size());
    if (before) {
        row = int(group->groupDevices().indexOf(before));
        if (row < 0) {
            showNote(kTextImportPositionLost);
            return -100;
        }
    }
    KVGroupDevice* groupDevice = storeNewGroupDevice(group, device, row);
    if (!groupDevice)
        return 1;
    groupDevice->setVirtual(true);
    groupDevice->setAlarmSubscribed(true);
    if (before)
        storeGroupDeviceOrder(group);
    for (int k = 0; k < members.size(); ++k) {
        const KVVirtualChannel* member = members.at(k);
        KVGroupChannel* channel = makeChannel(member, groupDevice->ID, k);
        if (!insertChannel(groupDevice, channel, int(groupDevice->channels().size()),
                channelDeviceState(member->realDevice, member->ChannelNo)))
            delete channel;
    }
    groupDevice->channelcheckStateChangeresponse();
    return 1;
}

// --- Rename ---------------------------------------------------------------------------------

int KVGroupsModel::modifyItem(const QModelIndex& index, const QString& name)
{
    const int type = itemType(index);
    if (type == OBJECT_INVALID) {
        showNote(kTextNothingSelected);
        return -2;
    }
    KVModel_Base* item = itemFromIndex(index);

    if (type == OBJECT_GROUP) {
        auto* group = static_cast<KVGroup*>(item);
        // The group's own current name counts as taken too.
        if (groupNameExists(name)) {
            showNote(kTextGroupNameInUse);
            return -1;
        }
        // The row goes first: a name the database refused never shows.
        const QString oldName = group->Name;
        group->Name = name;
        if (!KVGroupTable().updateGroup(group)) {
            group->Name = oldName;
            showNote(kTextGroupNotRenamed);
            return -1;
        }
        const QModelIndex row = indexOfGroup(group);
        emit dataChanged(row, row);
        emit modifyItemRequest(OBJECT_GROUP, group->ID, name);
        if (KVDeviceListLog* log = editLog())
            log->writeModifyGroupLog(group);
        return 0;
    }

    if (type == OBJECT_GROUP_DEVICE)
        return renameGroupDevice(static_cast<KVGroupDevice*>(item), name);

    if (item->kind != KVModel_Base::ChannelKind)
        return -3;
    auto* channel = static_cast<KVGroupChannel*>(item);
    KVGroupDevice* groupDevice = channel->groupDevice();
    if (groupDevice) {
        for (const KVGroupChannel* other : groupDevice->channels()) {
            if (other != channel && other->Name == name)
                return -1;
        }
    }
    channel->Name = name;
    const QModelIndex row = indexOfChannel(channel);
    emit dataChanged(row, row);
    KVGroupChannelTable().updateGroupChannel(channel);
    if (KVDeviceListLog* log = editLog())
        log->writeModifyChannelLog(channel);
    emit modifyItemRequest(OBJECT_CHANNEL, channel->ID, name);
    return 0;
}

// Renames the device in every group: each placement of it, and the member channels that
// virtual placements show of it. All rows are written in one transaction before anything in
// memory changes, so a refused write leaves every name as it was.
int KVGroupsModel::renameGroupDevice(KVGroupDevice* renamed, const QString& name)
{
    auto* ownGroup = qobject_cast<KVGroup*>(renamed->parent());
    if (ownGroup) {
        for (const KVGroupDevice* other : ownGroup->groupDevices()) {
            if (other != renamed && other->Name == name) {
                showNote(kTextGroupDeviceNameInUse);
                return -1;
            }
        }
    }
    const qint64 deviceId = renamed->DeviceID;

    struct Renaming
    {
        KVGroupDevice* groupDevice = nullptr;
        KVGroupChannel* channel = nullptr;
        QString oldName;
    };
    QList<Renaming> renamings;
    for (KVGroup* group : std::as_const(groupList)) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (groupDevice->isVirtual()) {
                for (KVGroupChannel* channel : groupDevice->channels()) {
                    if (channel->device && channel->device->ID == deviceId)
                        renamings.append({ groupDevice, channel, channel->Name });
                }
            } else if (groupDevice->DeviceID == deviceId) {
                renamings.append({ groupDevice, nullptr, groupDevice->Name });
            }
        }
    }

    auto restore = [&renamings] {
        for (const Renaming& renaming : std::as_const(renamings)) {
            if (renaming.channel)
                renaming.channel->Name = renaming.oldName;
            else
                renaming.groupDevice->Name = renaming.oldName;
        }
    };

    KVDatabase db;
    if (!db.beginTransaction()) {
        showNote(kTextGroupDeviceNotRenamed);
        return -1;
    }
    bool stored = true;
    {
        KVGroupDeviceTable groupDeviceTable;
        KVGroupChannelTable channelTable;
        for (const Renaming& renaming : std::as_const(renamings)) {
            if (renaming.channel) {
                renaming.channel->Name = QStringLiteral("%1(%2_%3)")
                                             .arg(KVLanguage::text(kTextRenamedMemberChannel), name,
                                                 QString::number(int(renaming.channel->NO) + 1));
                stored = channelTable.updateGroupChannel(renaming.channel);
            } else {
                renaming.groupDevice->Name = name;
                stored = groupDeviceTable.updateGroupDevice(renaming.groupDevice);
            }
            if (!stored)
                break;
        }
    }
    if (!stored || !db.commitTransaction()) {
        db.rollbackTransaction();
        restore();
        showNote(kTextGroupDeviceNotRenamed);
        return -1;
    }

    KVDeviceListLog* log = editLog();
    for (const Renaming& renaming : std::as_const(renamings)) {
        if (renaming.channel) {
            updateChannel(renaming.channel);
            if (log)
                log->writeModifyChannelLog(renaming.channel);
            emit modifyItemRequest(OBJECT_CHANNEL, renaming.channel->ID, name);
        } else {
            const QModelIndex row = indexOfGroupDevice(renaming.groupDevice);
            emit dataChanged(row, row);
            emit modifyItemRequest(OBJECT_GROUP_DEVICE, renaming.groupDevice->ID, name);
            if (log)
                log->writeModifyGroupDeviceLog(renaming.groupDevice);
        }
    }
    return 0;
}

// --- Delete ---------------------------------------------------------------------------------

// Takes the placement at row out of the group once its row is gone: its channels let go of
// the recorder, the alarm actions, the checked list and the current user's rights first.
void KVGroupsModel::removeGroupDeviceItems(KVGroup* group, int row)
{
    KVGroupDevice* groupDevice = group->groupDevices().at(row);
    groupDevicesById.remove(int(groupDevice->ID));
    groupDevice->setAlarmSubscribed(false);
    if (KVDeviceListRights* rights = KVDeviceListRights::instance()) {
        // IDs are reused once the highest rows are gone: a right kept in memory would pass to
        // the next channel stored under the same ID.
        for (const KVGroupChannel* channel : groupDevice->channels())
            rights->removeChannelRight(channel->ID);
    }
    if (!groupDevice->channels().isEmpty())
        groupDevice->removeAllChannels();
    group->groupDevices().removeAt(row);
    groupDevice->setParent(nullptr);
    delete groupDevice;
}

int KVGroupsModel::deleteItem(const QModelIndex& index)
{
    const int type = itemType(index);
    if (type == OBJECT_INVALID) {
        showNote(kTextNothingSelected);
        return -2;
    }
    KVModel_Base* item = itemFromIndex(index);

    if (type == OBJECT_GROUP) {
        auto* group = static_cast<KVGroup*>(item);
        // The cascades take the placements, channels and their rights with the group's row.
        if (!KVGroupTable().deleteGroup(group))
            return -1;
        const int row = int(groupList.indexOf(group));
        beginRemoveRows(QModelIndex(), row, row);
        emit deleteItemForhotSpotDeleted(channelIdsOfGroup(group));
        // Last first: each placement leaves from the end of the list.
        for (int last = int(group->groupDevices().size()) - 1; last >= 0; --last)
            removeGroupDeviceItems(group, last);
        groupList.removeAt(row);
        endRemoveRows();
        group->setParent(nullptr);
        delete group;
        return 0;
    }

    if (type == OBJECT_GROUP_DEVICE) {
        auto* groupDevice = static_cast<KVGroupDevice*>(item);
        auto* group = qobject_cast<KVGroup*>(groupDevice->parent());
        if (!group || !KVGroupDeviceTable().deleteGroupDevice(groupDevice))
            return -2;
        const int row = int(group->groupDevices().indexOf(groupDevice));
        beginRemoveRows(indexOfGroup(group), row, row);
        emit deleteItemForhotSpotDeleted(channelIdsOfGroupDevice(groupDevice));
        removeGroupDeviceItems(group, row);
        endRemoveRows();
        group->checkStateChangeResponse();
        return 0;
    }

    auto* channel = static_cast<KVGroupChannel*>(item);
    KVGroupDevice* groupDevice = channel->groupDevice();
    const int row = groupDevice ? int(groupDevice->channels().indexOf(channel)) : -1;
    if (row < 0)
        return -1;
    if (!KVGroupChannelTable().deleteGroupChannel(channel))
        return -1;
    emit deleteItemForhotSpotDeleted({ channel->ID });
    {
        KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
        // The scheduled recorder uses channels on its own thread: none may vanish under it.
        QMutexLocker locker(recorder ? recorder->recorderMutex() : nullptr);
        takeChannelAt(groupDevice, row);
    }
    groupDevice->channelcheckStateChangeresponse();
    return 0;
}
