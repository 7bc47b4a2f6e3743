// Editing the group tree: adding groups and channels, importing whole devices, renaming and
// deleting items. Every change reaches its tables before the views hear of it, one transaction
// per call: when any write or the commit fails, nothing of the edit stays in the tables or in
// the tree, so no item keeps an ID the database may hand to another row.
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

#include <functional>
#include <memory>
#include <vector>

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
constexpr int kTextBlankGroupName = 9781;
constexpr int kTextChannelNotRenamed = 9782;
constexpr int kTextNotDeleted = 9783;
constexpr int kTextImportNotStored = 9784;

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

// Runs the writes of one edit as a whole: true when all of them are stored, and nothing of
// them is left when a write or the commit fails.
bool storeAtOnce(const std::function<bool()>& writes)
{
    KVDatabase db;
    if (!db.beginTransaction())
        return false;
    if (!writes() || !db.commitTransaction()) {
        db.rollbackTransaction();
        return false;
    }
    return true;
}

// The positions of tree items before an edit renumbers them, put back when the edit fails.
template <class Item> class OrderSnapshot
{
public:
    explicit OrderSnapshot(const QList<Item*>& items)
        : m_items(items)
    {
        for (const Item* item : items)
            m_numbers.append(item->OrderNum);
    }
    void restore() const
    {
        for (int i = 0; i < m_items.size(); ++i)
            m_items.at(i)->OrderNum = m_numbers.at(i);
    }

private:
    QList<Item*> m_items;
    QList<ushort> m_numbers;
};

// A placement made for the group but not yet in its list or its table.
KVGroupDevice* newGroupDevice(KVGroup* group, KVDevice* device, int row)
{
    auto* groupDevice = new KVGroupDevice(device, ushort(row), group);
    groupDevice->Name = QStringLiteral("%1").arg(device->Name);
    groupDevice->setVirtual(device->IsVirtualDevice);
    return groupDevice;
}

void discardGroupDevice(KVGroupDevice* groupDevice)
{
    groupDevice->setParent(nullptr);
    delete groupDevice;
}

using NewChannels = std::vector<std::unique_ptr<KVGroupChannel>>;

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
    if (name.trimmed().isEmpty()) {
        showNote(kTextBlankGroupName);
        return nullptr;
    }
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

// Shows a stored channel under the placement at row (the end when row is the channel count).
void KVGroupsModel::showChannel(KVGroupDevice* groupDevice, KVGroupChannel* channel, int row)
{
    grantChannelRight(channel);
    channel->setParent(groupDevice);
    channel->applyDeviceState(channelDeviceState(channel->device, channel->NO));
    if (KVDeviceListLog* log = editLog())
        log->writeAddChannelLog(channel);
    beginInsertRows(indexOfGroupDevice(groupDevice), row, row);
    groupDevice->channels().insert(row, channel);
    endInsertRows();
}

// Shows a stored placement at row of its group.
void KVGroupsModel::showGroupDevice(KVGroup* group, KVGroupDevice* groupDevice, int row)
{
    groupDevicesById.insert(int(groupDevice->ID), groupDevice);
    if (KVDeviceListLog* log = editLog())
        log->writeAddGroupDeviceLog(groupDevice);
    beginInsertRows(indexOfGroup(group), row, row);
    group->groupDevices().insert(row, groupDevice);
    groupDevice->setReportsTo(group);
    endInsertRows();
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

    // The channel at the end of a placement that is already shown.
    auto appendTo = [this, &owned](KVGroupDevice* groupDevice) {
        KVGroupChannel* added = owned.get();
        added->GroupDeviceID = groupDevice->ID;
        if (!storeAtOnce([added] { return KVGroupChannelTable().addGroupChannel(added); })) {
            showNote(kTextChannelNotStored);
            return 1;
        }
        showChannel(groupDevice, owned.release(), int(groupDevice->channels().size()));
        groupDevice->channelcheckStateChangeresponse();
        return 0;
    };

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
            return appendTo(shown);
        }
        KVDevice* placed = channel->inVirtualDevice ? channel->virtualDevice : channel->device;
        if (!placed)
            return 1;
        // The new placement and its channel are stored together or not at all.
        const int row = int(group->groupDevices().size());
        KVGroupDevice* groupDevice = newGroupDevice(group, placed, row);
        channel->OrderNum = 0;
        const bool stored = storeAtOnce([groupDevice, channel] {
            if (!KVGroupDeviceTable().addGroupDevice(groupDevice))
                return false;
            channel->GroupDeviceID = groupDevice->ID;
            return KVGroupChannelTable().addGroupChannel(channel);
        });
        if (!stored) {
            discardGroupDevice(groupDevice);
            showNote(kTextChannelNotStored);
            return 1;
        }
        // A virtual placement is named after its virtual device even when the channel names a
        // member's recorder.
        groupDevice->setVirtual(channel->inVirtualDevice);
        showGroupDevice(group, groupDevice, row);
        showChannel(groupDevice, owned.release(), 0);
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
        return appendTo(groupDevice);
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
    if (row < 0)
        return 1;
    // The channels behind it move down a place; their positions are stored with it.
    QList<KVGroupChannel*> order = groupDevice->channels();
    order.insert(row, channel);
    const OrderSnapshot<KVGroupChannel> positions(order);
    channel->GroupDeviceID = groupDevice->ID;
    const bool stored = storeAtOnce([this, channel, &order] {
        return KVGroupChannelTable().addGroupChannel(channel) && storeChannelOrder(order);
    });
    if (!stored) {
        positions.restore();
        showNote(kTextChannelNotStored);
        return 1;
    }
    showChannel(groupDevice, owned.release(), row);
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
    return device->IsVirtualDevice ? importVirtualDevice(device, group, before)
                                   : importRealDevice(device, group, before);
}

// Stores the channels at the end of a placement the group already shows, then shows them;
// all of them or, when a row or the commit is refused, none.
int KVGroupsModel::importIntoPlacement(
    KVGroupDevice* existing, std::vector<std::unique_ptr<KVGroupChannel>>& channels)
{
    if (channels.empty()) {
        showNote(kTextNothingImported);
        return 0;
    }
    QList<KVGroupChannel*> order = existing->channels();
    for (const auto& channel : channels)
        order.append(channel.get());
    const OrderSnapshot<KVGroupChannel> positions(order);
    const bool stored = storeAtOnce([this, &channels, &order] {
        for (const auto& channel : channels) {
            if (!KVGroupChannelTable().addGroupChannel(channel.get()))
                return false;
        }
        return storeChannelOrder(order);
    });
    if (!stored) {
        positions.restore();
        showNote(kTextImportNotStored);
        return 0;
    }
    for (auto& channel : channels)
        showChannel(existing, channel.release(), int(existing->channels().size()));
    existing->channelcheckStateChangeresponse();
    return 1;
}

// Stores a new placement of the device at row of the group with all its channels, then shows
// them; all of it or, when a row or the commit is refused, nothing.
int KVGroupsModel::importAsPlacement(KVGroup* group, KVDevice* device, int row, bool renumber,
    std::vector<std::unique_ptr<KVGroupChannel>>& channels)
{
    KVGroupDevice* groupDevice = newGroupDevice(group, device, row);
    QList<KVGroupDevice*> order = group->groupDevices();
    order.insert(row, groupDevice);
    const OrderSnapshot<KVGroupDevice> positions(order);
    const bool stored = storeAtOnce([&] {
        if (!KVGroupDeviceTable().addGroupDevice(groupDevice))
            return false;
        for (const auto& channel : channels) {
            channel->GroupDeviceID = groupDevice->ID;
            if (!KVGroupChannelTable().addGroupChannel(channel.get()))
                return false;
        }
        return !renumber || storeGroupDeviceOrder(order);
    });
    if (!stored) {
        positions.restore();
        discardGroupDevice(groupDevice);
        showNote(kTextImportNotStored);
        return 0;
    }
    showGroupDevice(group, groupDevice, row);
    groupDevice->setAlarmSubscribed(true);
    for (auto& channel : channels)
        showChannel(groupDevice, channel.release(), int(groupDevice->channels().size()));
    groupDevice->channelcheckStateChangeresponse();
    return 1;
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

    auto makeChannel = [device](int n, qint64 groupDeviceId) {
        auto channel
            = std::make_unique<KVGroupChannel>(realChannelName(n), ushort(n), groupDeviceId, ushort(n));
        channel->device = device;
        return channel;
    };

    NewChannels channels;
    if (existing) {
        // Only the channels the placement lacks, so deleted ones come back and nothing twice.
        QSet<int> present;
        for (const KVGroupChannel* channel : existing->channels())
            present.insert(channel->NO);
        for (int n = 0; n < channelCount; ++n) {
            if (!present.contains(n))
                channels.push_back(makeChannel(n, existing->ID));
        }
        return importIntoPlacement(existing, channels);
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
    for (int n = 0; n < channelCount; ++n)
        channels.push_back(makeChannel(n, -1));
    return importAsPlacement(group, device, row, before != nullptr, channels);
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
        auto channel
            = std::make_unique<KVGroupChannel>(virtualChannelName(member->realDevice, member->ChannelNo),
                ushort(member->ChannelNo), groupDeviceId, ushort(orderNum));
        channel->VirtualChID = member->ID;
        channel->device = member->realDevice;
        channel->virtualDevice = device;
        channel->inVirtualDevice = true;
        return channel;
    };

    NewChannels channels;
    if (existing) {
        QSet<qint64> present;
        for (const KVGroupChannel* channel : existing->channels())
            present.insert(channel->VirtualChID);
        for (const KVVirtualChannel* member : members) {
            if (present.contains(member->ID))
                continue;
            present.insert(member->ID);
            channels.push_back(makeChannel(
                member, existing->ID, int(existing->channels().size() + qsizetype(channels.size()))));
        }
        return importIntoPlacement(existing, channels);
    }

    int row = int(group->groupDevices().size());
    if (before) {
        row = int(group->groupDevices().indexOf(before));
        if (row < 0) {
            showNote(kTextImportPositionLost);
            return -100;
        }
    }
    for (int k = 0; k < members.size(); ++k)
        channels.push_back(makeChannel(members.at(k), -1, k));
    return importAsPlacement(group, device, row, before != nullptr, channels);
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
        if (name.trimmed().isEmpty()) {
            showNote(kTextBlankGroupName);
            return -1;
        }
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
    // The row goes first: a name the database refused never shows.
    const QString oldName = channel->Name;
    channel->Name = name;
    if (!KVGroupChannelTable().updateGroupChannel(channel)) {
        channel->Name = oldName;
        showNote(kTextChannelNotRenamed);
        return -1;
    }
    const QModelIndex row = indexOfChannel(channel);
    emit dataChanged(row, row);
    if (KVDeviceListLog* log = editLog())
        log->writeModifyChannelLog(channel);
    emit modifyItemRequest(OBJECT_CHANNEL, channel->ID, name);
    return 0;
}

int KVGroupsModel::renameGroupDeviceWith(
    const QModelIndex& index, const QString& name, const std::function<int()>& storeFirst)
{
    if (itemType(index) != OBJECT_GROUP_DEVICE) {
        showNote(kTextNothingSelected);
        return -2;
    }
    return renameGroupDevice(static_cast<KVGroupDevice*>(itemFromIndex(index)), name, storeFirst);
}

// Renames the device in every group: each placement of it, and the member channels that
// virtual placements show of it. All rows are written in one transaction before anything in
// memory changes, so a refused write leaves every name as it was, and only a committed
// rename is shown, announced and logged.
int KVGroupsModel::renameGroupDevice(
    KVGroupDevice* renamed, const QString& name, const std::function<int()>& storeFirst)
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
    if (storeFirst) {
        // Nothing in memory changed yet; the refusal was told by whoever refused.
        if (const int refused = storeFirst(); refused != 0) {
            db.rollbackTransaction();
            return refused;
        }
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
        if (!KVGroupTable().deleteGroup(group)) {
            showNote(kTextNotDeleted);
            return -1;
        }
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
        if (!group)
            return -2;
        if (!KVGroupDeviceTable().deleteGroupDevice(groupDevice)) {
            showNote(kTextNotDeleted);
            return -2;
        }
        const int row = int(group->groupDevices().indexOf(groupDevice));
        beginRemoveRows(indexOfGroup(group), row, row);
        emit deleteItemForhotSpotDeleted(channelIdsOfGroupDevice(groupDevice));
        removeGroupDeviceItems(group, row);
        endRemoveRows();
        group->placementCheckStateChanged(nullptr);
        return 0;
    }

    auto* channel = static_cast<KVGroupChannel*>(item);
    KVGroupDevice* groupDevice = channel->groupDevice();
    const int row = groupDevice ? int(groupDevice->channels().indexOf(channel)) : -1;
    if (row < 0)
        return -1;
    if (!KVGroupChannelTable().deleteGroupChannel(channel)) {
        showNote(kTextNotDeleted);
        return -1;
    }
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
