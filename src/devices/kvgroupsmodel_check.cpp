#include "devices/kvgroupsmodel.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreerecordservice.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/model_msghelper.h"

#include <QLoggingCategory>
#include <QSet>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcGroupTree)

namespace {

constexpr int kTextNoRightToEdit = 1474;
constexpr int kTextNoAlarmStrategy = 9987;
constexpr int kMaxPlaybackChannels = 4;

void showNote(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

KVGroup* groupOf(const KVGroupDevice* groupDevice)
{
    return qobject_cast<KVGroup*>(groupDevice->parent());
}

// Every channel of every placement of the groups, in tree order.
template <typename Visit> void forEachChannel(const QList<KVGroup*>& groups, Visit visit)
{
    for (KVGroup* group : groups) {
        for (KVGroupDevice* groupDevice : std::as_const(group->groupDevices())) {
            for (KVGroupChannel* channel : std::as_const(groupDevice->channels()))
                visit(channel);
        }
    }
}

// The record or alarm strategy mark of a group or placement.
template <typename Item> void setStrategyMark(Item* item, int state, bool recordMode)
{
    if (recordMode)
        item->recordStrategyCheck = state;
    else
        item->strategyCheck = quint8(state);
}

int strategyMark(const KVGroupDevice* groupDevice, bool recordMode)
{
    return recordMode ? groupDevice->recordStrategyCheck : int(groupDevice->strategyCheck);
}

} // namespace

bool KVGroupsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int v = value.toInt();
    KVModel_Base* item = itemFromIndex(index);
    if (!item)
        return false;
    switch (role) {
    case ChannelCheckRole:
    case RecordFileCheckRole:
        if (index.column() != 0)
            return true;
        // Groups and placements carry no playback mark of their own.
        if (auto* channel = qobject_cast<KVGroupChannel*>(item))
            return setPlaybackCheck(channel, v, role);
        return true;
    case RecordStrategyCheckRole:
        return index.column() != 0 || setRecordCheck(item, v);
    case AlarmStrategyCheckRole:
        return index.column() != 0 || setAlarmCheck(item, v);
    default:
        return true;
    }
}

// --- Playback selection -----------------------------------------------------------------------

bool KVGroupsModel::setPlaybackCheck(KVGroupChannel* channel, int value, int role)
{
    if (role == ChannelCheckRole && value == 2) {
        // A full selection stays as it is; the page still hears of the attempt to say so.
        if (checkedChannelList.size() < kMaxPlaybackChannels && !checkedChannelList.contains(channel)) {
            uncheckOtherRange(channel);
            // A channel the rights refuse keeps its mark cleared and stays out of the list.
            if (channel->setCheckState(2))
                checkedChannelList.append(channel);
        }
        emit modelCheckBoxChange();
        return true;
    }
    if (role == ChannelCheckRole && value == 0) {
        if (!checkedChannelList.removeOne(channel))
            return false;
        channel->setCheckState(0);
        emit modelCheckBoxChange();
        return true;
    }
    emit modelCheckBoxChange();
    return true;
}

bool KVGroupsModel::isLowRangeChannel(const KVGroupChannel* channel, const KVDeviceInfo& info)
{
    return int(channel->NO) < int(info.channelCount) - int(info.ipChannelCount);
}

void KVGroupsModel::uncheckOtherRange(KVGroupChannel* channel)
{
    KVDevice* device = channel->device;
    // A device that cannot be asked (not connected) is taken to have one range.
    if (!device || !device->handle())
        return;
    KVDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    if (device->queryDeviceInfo(device->handle(), &info) != 0 || (info.ipChannelMode & 0x0F) != 1)
        return;
    const bool low = isLowRangeChannel(channel, info);
    for (int i = checkedChannelList.size() - 1; i >= 0; --i) {
        KVGroupChannel* other = checkedChannelList.at(i);
        if (other->device != device || isLowRangeChannel(other, info) == low)
            continue;
        other->setCheckState(0);
        checkedChannelList.removeAt(i);
    }
}

QList<KVGroupChannel*> KVGroupsModel::takeCheckedChannels()
{
    // The marks go without their change signals: the taker redraws the tree once.
    for (KVGroupChannel* channel : std::as_const(checkedChannelList))
        channel->checkState = 0;
    updateAllGroups();
    QList<KVGroupChannel*> taken;
    taken.swap(checkedChannelList);
    return taken;
}

// --- Redraws ------------------------------------------------------------------------------------

void KVGroupsModel::redrawChannelsOf(KVGroupDevice* groupDevice)
{
    const QList<KVGroupChannel*>& channels = groupDevice->channels();
    if (!channels.isEmpty())
        emit dataChanged(createIndex(0, 0, channels.first()),
            createIndex(channels.size() - 1, 0, channels.last()), checkRoles());
}

void KVGroupsModel::redrawGroupDevice(KVGroupDevice* groupDevice, KVGroup* group, int row)
{
    if (row < 0)
        row = group ? group->groupDevices().indexOf(groupDevice) : -1;
    if (row < 0)
        return;
    const QModelIndex index = createIndex(row, 0, groupDevice);
    emit dataChanged(index, index, checkRoles());
}

void KVGroupsModel::redrawGroupDevices(KVGroup* group)
{
    // One range for all placements of the group: a view handles it at once, where one
    // notification per row costs it a pass each.
    const QList<KVGroupDevice*>& groupDevices = group->groupDevices();
    if (!groupDevices.isEmpty())
        emit dataChanged(createIndex(0, 0, groupDevices.first()),
            createIndex(groupDevices.size() - 1, 0, groupDevices.last()), checkRoles());
}

void KVGroupsModel::redrawGroup(KVGroup* group)
{
    const QModelIndex index = indexOfGroup(group);
    if (index.isValid())
        emit dataChanged(index, index, checkRoles());
}

// --- Aggregated strategy checks -----------------------------------------------------------------

void KVGroupsModel::updateGroupDeviceCheck(KVGroupDevice* groupDevice, bool recordMode)
{
    KVGroup* group = groupDevice ? groupOf(groupDevice) : nullptr;
    const int row = group ? group->groupDevices().indexOf(groupDevice) : -1;
    if (row < 0)
        return;
    const QList<KVGroupChannel*>& channels = groupDevice->channels();
    int inUse = 0;
    for (const KVGroupChannel* channel : channels) {
        // An unlinked channel's -1 matches "no current strategy" but uses none.
        if (recordMode ? channel->localRecordStrategy == currentRecordStrategy
                       : channel->alarmStrategyId != -1 && channel->alarmStrategyId == currentAlarmStrategyId)
            ++inUse;
    }
    setStrategyMark(groupDevice, inUse == 0 ? 0 : inUse < channels.size() ? 1 : 2, recordMode);
    redrawGroupDevice(groupDevice, group, row);
    updateGroupCheck(group, recordMode);
}

void KVGroupsModel::updateGroupCheck(KVGroup* group, bool recordMode)
{
    if (!group || !groupList.contains(group))
        return;
    const QList<KVGroupDevice*>& groupDevices = group->groupDevices();
    int all = 0;
    int some = 0;
    for (const KVGroupDevice* groupDevice : groupDevices) {
        const int state = strategyMark(groupDevice, recordMode);
        if (state == 2)
            ++all;
        else if (state == 1)
            ++some;
    }
    setStrategyMark(group,
        all == groupDevices.size() && all > 0 ? 2
            : all > 0 || some > 0             ? 1
                                              : 0,
        recordMode);
    redrawGroup(group);
}

// --- Local-record strategies --------------------------------------------------------------------

void KVGroupsModel::assignRecordStrategy(KVGroupChannel* channel, bool restart)
{
    KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
    if (KVLocalRecordStrategy* old = channel->localRecordStrategy) {
        if (!restart && old == currentRecordStrategy)
            return;
        if (recorder) {
            recorder->stopChannelRecord(channel);
            recorder->removeFromStrategy(old, channel);
        }
    }
    if (recorder)
        recorder->reportStatus(channel, 2);
    channel->localRecordStrategy = currentRecordStrategy;
    if (recorder)
        recorder->addToStrategy(currentRecordStrategy, channel);
}

void KVGroupsModel::releaseRecordStrategy(KVGroupChannel* channel)
{
    KVLocalRecordStrategy* old = channel->localRecordStrategy;
    if (!old)
        return;
    if (KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance()) {
        recorder->dropChannel(channel);
        recorder->removeFromStrategy(old, channel);
    }
    channel->localRecordStrategy = nullptr;
}

bool KVGroupsModel::setRecordCheck(KVModel_Base* item, int value)
{
    if (!currentRecordStrategy)
        return false;
    KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
    if (!recorder || !recorder->mayEditSchedules()) {
        showNote(kTextNoRightToEdit);
        return false;
    }
    // The recorder's pass reads the strategies' channel lists and the channels' switches.
    KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance();
    QMutexLocker locker(records ? records->scheduleMutex() : nullptr);
    return setStrategyCheck(item, value, true);
}

// One walk for both kinds of strategy mark: a group hands its mark to its placements and their
// channels, a placement to its channels, and the marks above a changed item are summed again.
bool KVGroupsModel::setStrategyCheck(KVModel_Base* item, int value, bool recordMode)
{
    if (auto* group = qobject_cast<KVGroup*>(item)) {
        setStrategyMark(group, value, recordMode);
        const QList<KVGroupDevice*>& groupDevices = group->groupDevices();
        for (int row = 0; row < groupDevices.size(); ++row) {
            KVGroupDevice* groupDevice = groupDevices.at(row);
            setStrategyMark(groupDevice, value, recordMode);
            for (KVGroupChannel* channel : std::as_const(groupDevice->channels()))
                applyStrategyCheck(channel, value, recordMode, StrategyCheckFrom::Group);
            redrawChannelsOf(groupDevice);
        }
        redrawGroupDevices(group);
        redrawGroup(group);
        return true;
    }
    if (auto* groupDevice = qobject_cast<KVGroupDevice*>(item)) {
        setStrategyMark(groupDevice, value == 2 ? 2 : 0, recordMode);
        KVGroup* group = groupOf(groupDevice);
        redrawGroupDevice(groupDevice, group, -1);
        for (KVGroupChannel* channel : std::as_const(groupDevice->channels()))
            applyStrategyCheck(channel, value, recordMode, StrategyCheckFrom::GroupDevice);
        redrawChannelsOf(groupDevice);
        updateGroupCheck(group, recordMode);
        return true;
    }
    auto* channel = qobject_cast<KVGroupChannel*>(item);
    if (!channel)
        return false;
    applyStrategyCheck(channel, value, recordMode, StrategyCheckFrom::Channel);
    updateGroupDeviceCheck(channel->groupDevice(), recordMode);
    return true;
}

// A full mark gives the channel the current strategy, an empty one takes it away. A partial mark
// (1) handed down takes the local-record strategy away from a whole group or placement but only
// the alarm strategy of a placement; on a channel itself it changes nothing. Checking a
// placement or channel again restarts its channels that already had the local-record strategy.
void KVGroupsModel::applyStrategyCheck(
    KVGroupChannel* channel, int value, bool recordMode, StrategyCheckFrom from)
{
    const bool clears = value == 0
        || (value != 2 && from != StrategyCheckFrom::Channel
            && (recordMode || from == StrategyCheckFrom::GroupDevice));
    if (value == 2) {
        if (recordMode)
            assignRecordStrategy(channel, from != StrategyCheckFrom::Group);
        else
            setAlarmStrategy(channel);
    } else if (clears) {
        if (recordMode)
            releaseRecordStrategy(channel);
        else
            clearChannelAlarmStrategy(channel);
    }
}

// Channels of the current strategy are counted into their placement's mark; every channel that
// has a strategy of the kind is redrawn.
void KVGroupsModel::markStrategyUse(bool recordMode)
{
    for (KVGroup* group : std::as_const(groupList)) {
        const QList<KVGroupDevice*>& groupDevices = group->groupDevices();
        for (int row = 0; row < groupDevices.size(); ++row) {
            KVGroupDevice* groupDevice = groupDevices.at(row);
            const QList<KVGroupChannel*>& channels = groupDevice->channels();
            int inUse = 0;
            for (int i = 0; i < channels.size(); ++i) {
                KVGroupChannel* channel = channels.at(i);
                if (recordMode ? !channel->localRecordStrategy : channel->alarmStrategyId == -1)
                    continue;
                if (recordMode ? channel->localRecordStrategy == currentRecordStrategy
                               : channel->alarmStrategyId == currentAlarmStrategyId)
                    ++inUse;
                const QModelIndex index = createIndex(i, 0, channel);
                emit dataChanged(index, index);
            }
            setStrategyMark(groupDevice, inUse == channels.size() ? 2 : inUse > 0 ? 1 : 0, recordMode);
            redrawGroupDevice(groupDevice, group, row);
        }
        updateGroupCheck(group, recordMode);
    }
}

void KVGroupsModel::setCurrentRecordStrategy(KVLocalRecordStrategy* strategy)
{
    currentRecordStrategy = strategy;
    markStrategyUse(true);
}

void KVGroupsModel::clearRecordStrategy(KVLocalRecordStrategy* strategy)
{
    if (!strategy)
        return;
    forEachChannel(groupList, [&](KVGroupChannel* channel) {
        if (channel->localRecordStrategy == strategy)
            channel->localRecordStrategy = nullptr;
    });
}

void KVGroupsModel::applyRecordSchedules(const QList<KVGroupTreeRecordSchedule>& rows)
{
    // The first row of a channel counts.
    QHash<qint64, const KVGroupTreeRecordSchedule*> byChannel;
    byChannel.reserve(rows.size());
    for (const KVGroupTreeRecordSchedule& row : rows) {
        if (!byChannel.contains(row.channelId))
            byChannel.insert(row.channelId, &row);
    }
    KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
    forEachChannel(groupList, [&](KVGroupChannel* channel) {
        const KVGroupTreeRecordSchedule* row = byChannel.value(channel->ID, nullptr);
        if (!row)
            return;
        channel->localRecordStrategy = row->strategy;
        channel->IsChecked = row->isChecked;
        channel->IsStart = row->isStart;
        if (row->strategy && recorder)
            recorder->addToStrategy(row->strategy, channel);
    });
}

bool KVGroupsModel::saveRecordSchedules()
{
    KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
    if (!recorder)
        return true;
    // All rows or none: a channel left without its row would lose its schedule at the next
    // start while the page said it was saved.
    KVDatabase db;
    const bool begun = db.beginTransaction();
    bool stored = begun && recorder->deleteAllSchedules();
    forEachChannel(groupList, [&](KVGroupChannel* channel) {
        if (stored && channel->localRecordStrategy)
            stored = recorder->insertSchedule(channel->ID, recorder->strategyId(channel->localRecordStrategy),
                channel->IsChecked, channel->IsStart);
    });
    if (stored && db.commitTransaction())
        return true;
    if (begun)
        db.rollbackTransaction();
    qCWarning(lcGroupTree) << "record schedules not stored";
    return false;
}

// --- Alarm strategies ---------------------------------------------------------------------------

void KVGroupsModel::setAlarmStrategy(KVGroupChannel* channel)
{
    channel->alarmStrategyId = currentAlarmStrategyId;
    channel->alarmStrategyFlag = 1;
}

void KVGroupsModel::clearChannelAlarmStrategy(KVGroupChannel* channel)
{
    channel->alarmStrategyId = -1;
    channel->alarmStrategyFlag = -1;
    // Channels beyond the device's flag table have no sound flag to clear.
    if (channel->device && channel->NO < KVDevice::FlaggedChannels)
        channel->device->alarmSoundFlags[channel->NO] = 0;
}

bool KVGroupsModel::setAlarmCheck(KVModel_Base* item, int value)
{
    KVGroupTreeAlarmService* alarms = KVGroupTreeAlarmService::instance();
    if (!alarms || !alarms->mayConfigureAlarms()) {
        showNote(kTextNoRightToEdit);
        return false;
    }
    // Once the last strategy is deleted there is none to link to: a tick would link the
    // channels to nothing while Save said they were saved.
    if (value != 0 && currentAlarmStrategyId == -1) {
        showNote(kTextNoAlarmStrategy);
        return false;
    }
    return setStrategyCheck(item, value, false);
}

void KVGroupsModel::setCurrentAlarmStrategy(qint64 strategyId)
{
    currentAlarmStrategyId = strategyId;
    markStrategyUse(false);
}

void KVGroupsModel::clearAlarmStrategy(qint64 strategyId)
{
    if (strategyId == -1)
        return;
    forEachChannel(groupList, [&](KVGroupChannel* channel) {
        if (channel->alarmStrategyId == strategyId) {
            channel->alarmStrategyId = -1;
            channel->alarmStrategyFlag = -1;
        }
    });
}

void KVGroupsModel::applyChannelAlarmStrategies(const QList<KVGroupTreeChannelAlarmStrategy>& rows)
{
    QHash<qint64, qint64> byChannel;
    byChannel.reserve(rows.size());
    for (const KVGroupTreeChannelAlarmStrategy& row : rows) {
        if (!byChannel.contains(row.channelId))
            byChannel.insert(row.channelId, row.strategyId);
    }
    forEachChannel(groupList, [&](KVGroupChannel* channel) {
        const auto found = byChannel.constFind(channel->ID);
        if (found != byChannel.constEnd())
            channel->alarmStrategyId = found.value();
    });
}

bool KVGroupsModel::saveChannelAlarmStrategies()
{
    KVGroupTreeAlarmService* alarms = KVGroupTreeAlarmService::instance();
    if (!alarms)
        return false;
    // All rows or none: a rewrite stopped halfway would unlink every channel after the failure.
    // Alone this is a transaction of its own. The alarm linkage page's Save calls it on purpose
    // inside its own transaction: the rows then go into a nested one, and are stored or rolled
    // back with the page's records. A failure here undoes only these rows and returns false.
    KVDatabase db;
    const bool begun = db.beginTransaction();
    bool written = begun && alarms->deleteAllChannelStrategies();
    forEachChannel(groupList, [&](KVGroupChannel* channel) {
        if (written && channel->alarmStrategyId != -1)
            written = alarms->insertChannelStrategy(channel->ID, channel->alarmStrategyId);
    });
    if (written)
        written = db.commitTransaction();
    if (!written) {
        if (begun)
            db.rollbackTransaction();
        qCWarning(lcGroupTree) << "channel alarm strategies not stored";
        return false;
    }
    // The distributor keeps the rules it read; the next device refresh must see these rows.
    DevMsgDistributor::alarmSoundRulesChanged();
    return true;
}

// --- Map marks ----------------------------------------------------------------------------------

QMap<qint64, KVGroupChannel*> KVGroupsModel::markMapChannels(const QList<qint64>& ids)
{
    QMap<qint64, KVGroupChannel*> found;
    if (ids.isEmpty())
        return found;
    const QSet<qint64> wanted(ids.cbegin(), ids.cend());
    int matched = 0;
    for (KVGroup* group : std::as_const(groupList)) {
        for (KVGroupDevice* groupDevice : std::as_const(group->groupDevices())) {
            const QList<KVGroupChannel*>& channels = groupDevice->channels();
            for (int i = 0; i < channels.size(); ++i) {
                KVGroupChannel* channel = channels.at(i);
                if (!wanted.contains(channel->ID))
                    continue;
                found.insert(channel->ID, channel);
                channel->onMap = true;
                const QModelIndex index = createIndex(i, 0, channel);
                emit dataChanged(index, index);
                if (++matched >= wanted.size())
                    return found;
            }
        }
    }
    return found;
}
