#include "devices/kvgroupdevice.h"

#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreedevicelookup.h"
#include "devices/kvgrouptreerecordservice.h"
#include "devices/kvvirtualchannel.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSignalBlocker>

Q_DECLARE_LOGGING_CATEGORY(lcGroupTree)

namespace {
// The device reports the connection state of a channel in the low byte of its state word;
// 2 means the channel is online.
constexpr int ChannelOnline = 2;

bool channelOnline(int state)
{
    return (state & 0xFF) == ChannelOnline;
}

// Whether a channel served by this device can be opened: by the device's per-channel status
// table where it keeps one, otherwise by its login state.
bool channelAvailableOn(const KVDevice* device, int channelNo)
{
    if (!device || channelNo >= KVDevice::FlaggedChannels)
        return false; // beyond the rights block nothing can be opened
    if (device->deviceType == 3 && device->hasStatusTable()) {
        const KVChannelStatusEntry* entry = device->statusEntry(channelNo);
        return entry && entry->connectionState == ChannelOnline;
    }
    return device->status() == DEV_LOGIN;
}
} // namespace

KVGroupDevice::KVGroupDevice(QObject* parent)
    : KVModel_Base(DeviceKind, parent)
{
}

KVGroupDevice::KVGroupDevice(KVDevice* device, ushort orderNum, KVGroup* group)
    : KVModel_Base(DeviceKind, group)
    , GroupID(group ? group->ID : -1)
    , OrderNum(orderNum)
    , m_device(device)
    , m_group(group)
{
    if (device) {
        Name = device->Name;
        DeviceID = device->ID;
        m_virtual = device->IsVirtualDevice;
        connect(device, &KVModel_Base::destroyedRequest, this, &KVGroupDevice::destoryResponse);
    }
    qCDebug(lcGroupTree) << "addGroupDevice" << Name;
}

KVGroupDevice::KVGroupDevice(const QString& name, int id, KVGroup* group)
    : KVModel_Base(DeviceKind, group)
    , ID(id)
    , Name(name)
    , GroupID(group ? group->ID : -1)
    , m_group(group)
{
}

KVGroupDevice::~KVGroupDevice()
{
    while (!m_channels.isEmpty()) {
        KVGroupChannel* channel = m_channels.takeLast();
        channel->setParent(nullptr);
        delete channel;
    }
}

KVGroupDevice* KVGroupDevice::previousSibling() const
{
    auto* owner = qobject_cast<KVGroup*>(parent());
    if (!owner)
        return nullptr;
    const int row = owner->groupDevices().indexOf(const_cast<KVGroupDevice*>(this));
    return row > 0 ? owner->groupDevices().at(row - 1) : nullptr;
}

void KVGroupDevice::loadChannels()
{
    adoptChannels(KVGroupChannelTable().getGroupChannels(this));
}

void KVGroupDevice::adoptChannels(const QList<KVGroupChannel*>& channels)
{
    while (!m_channels.isEmpty()) {
        KVGroupChannel* channel = m_channels.takeLast();
        channel->setParent(nullptr);
        delete channel;
    }

    KVGroupTreeDeviceLookup* lookup = KVGroupTreeDeviceLookup::instance();
    m_device = lookup ? lookup->deviceById(DeviceID) : nullptr;
    if (m_device && m_device->IsVirtualDevice)
        m_virtual = true;

    m_channels = channels;
    for (KVGroupChannel* channel : std::as_const(m_channels)) {
        channel->setParent(this);
        channel->inVirtualDevice = m_virtual;
        if (m_virtual) {
            // A channel whose member is gone stays in the tree without a device: it shows as
            // unavailable and can be deleted, but is never attached to some other recorder.
            if (KVVirtualChannel* member = m_device->virtualChannelById(channel->VirtualChID)) {
                channel->device = member->realDevice;
                channel->NO = ushort(member->ChannelNo);
            } else {
                qCDebug(lcGroupTree) << "channel" << channel->ID << "has no virtual member"
                                     << channel->VirtualChID;
            }
            channel->virtualDevice = m_device;
        } else {
            channel->device = m_device;
        }
    }

    if (m_device)
        connect(m_device, &KVModel_Base::destroyedRequest, this, &KVGroupDevice::destoryResponse,
            Qt::UniqueConnection);
}

bool KVGroupDevice::setCheckState(quint8 state)
{
    if (!hasCheckableChannels())
        return false;
    // The channels change quietly and the placement reports them all at once: one report per
    // channel made every listener recount the whole placement for each of them.
    for (KVGroupChannel* channel : std::as_const(m_channels)) {
        const QSignalBlocker quiet(channel);
        channel->setCheckState(state);
    }
    checkState = state;
    reportCheckState();
    return true;
}

KVGroup* KVGroupDevice::reportsTo() const
{
    return m_reportsTo;
}

void KVGroupDevice::setReportsTo(KVGroup* group)
{
    m_reportsTo = group;
}

void KVGroupDevice::reportCheckState()
{
    // A blocked placement tells nobody, its group included.
    if (m_reportsTo && !signalsBlocked())
        m_reportsTo->placementCheckStateChanged(this);
    emit checkStateChange();
}

bool KVGroupDevice::hasCheckableChannels() const
{
    return std::any_of(m_channels.cbegin(), m_channels.cend(),
        [](const KVGroupChannel* channel) { return !channel->refusedByRights(); });
}

void KVGroupDevice::channelcheckStateChangeresponse()
{
    channelCheckStateChanged(qobject_cast<KVGroupChannel*>(sender()));
}

void KVGroupDevice::channelCheckStateChanged(KVGroupChannel* channel)
{
    // Channels that cannot be checked never keep the placement from being checked.
    int checked = 0;
    int checkable = 0;
    for (const KVGroupChannel* channel : std::as_const(m_channels)) {
        if (channel->refusedByRights())
            continue;
        ++checkable;
        if (channel->checkState == 2)
            ++checked;
    }
    if (checked == 0)
        checkState = 0;
    else if (checked == checkable)
        checkState = 2;
    else
        checkState = 1;
    // Tells the listeners which channel changed, for as long as they are being told.
    m_checkChangeSource = channel;
    reportCheckState();
    m_checkChangeSource = nullptr;
}

void KVGroupDevice::destoryResponse()
{
    qCDebug(lcGroupTree) << "destoryResponse()";
    if (m_reportsTo && !signalsBlocked())
        m_reportsTo->destroyedResponse(this);
    emit destroyedRequest(this);
}

int KVGroupDevice::findChannelConflict(KVGroupChannel* channel, int kind) const
{
    if (!channel)
        return 0;
    const int self = m_channels.indexOf(channel);
    for (int i = 0; i < m_channels.size(); ++i) {
        if (i == self)
            continue;
        const KVGroupChannel* other = m_channels.at(i);
        switch (kind) {
        case 2:
            if (other->NO == channel->NO)
                return 1;
            break;
        case 3:
            if (other->Name == channel->Name)
                return 2;
            break;
        case 4:
            if (other->VirtualChID == channel->VirtualChID)
                return 3;
            break;
        default:
            return 0;
        }
    }
    return 0;
}

void KVGroupDevice::detachChannel(KVGroupChannel* channel)
{
    KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
    if (recorder) {
        recorder->dropChannel(channel);
        if (channel->localRecordStrategy)
            recorder->removeFromStrategy(channel->localRecordStrategy, channel);
    }
    if (KVGroupsModel* model = KVGroupsModel::activeModel())
        model->checkedChannelList.removeAll(channel);
    channel->setParent(nullptr);
    if (KVGroupTreeAlarmService* alarms = KVGroupTreeAlarmService::instance())
        alarms->stopChannelAlarmActions(channel);
}

QList<int> KVGroupDevice::removeAllChannels()
{
    QList<int> ids;
    KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
    // The scheduled recorder uses channels on its own thread: none may vanish under it.
    QMutexLocker locker(recorder ? recorder->recorderMutex() : nullptr);
    while (!m_channels.isEmpty()) {
        KVGroupChannel* channel = m_channels.takeLast();
        ids.append(int(channel->ID));
        detachChannel(channel);
        delete channel;
    }
    return ids;
}

QList<int> KVGroupDevice::removeVirtualChannels(qint64 virtualChId)
{
    QList<int> ids;
    for (int i = 0; i < m_channels.size();) {
        KVGroupChannel* channel = m_channels.at(i);
        if (!channel->inVirtualDevice || channel->VirtualChID != virtualChId) {
            ++i;
            continue;
        }
        if (!KVGroupChannelTable().deleteGroupChannel(channel))
            qCWarning(lcGroupTree) << "could not delete the row of channel" << channel->ID;
        ids.append(int(channel->ID));
        m_channels.removeAt(i);
        detachChannel(channel);
        delete channel;
    }
    return ids;
}

int KVGroupDevice::indexOfVirtualChannel(qint64 virtualChId) const
{
    for (int i = 0; i < m_channels.size(); ++i) {
        if (m_channels.at(i)->VirtualChID == virtualChId)
            return i;
    }
    return -1;
}

void* KVGroupDevice::deviceHandle() const
{
    return m_device ? m_device->handle() : nullptr;
}

int KVGroupDevice::deviceStatus() const
{
    return m_device ? int(m_device->status()) : int(DEV_OFFLINE);
}

bool KVGroupDevice::hasChannelRight(unsigned rightType, KVGroupChannel* channel) const
{
    if (!channel)
        return false;
    const KVDevice* device = m_virtual ? channel->device : m_device;
    if (!device)
        return false;
    // The rights block describes channels 0-31 only; a channel beyond it has no right rather
    // than borrowing the bit of a lower channel.
    return device->accountChannelRight(rightType, channel->NO);
}

void KVGroupDevice::dispatchAlarm(KVAlarmRecord* record, int kind)
{
    if (!m_alarmSubscribed)
        return;
    if (KVGroupTreeAlarmService* alarms = KVGroupTreeAlarmService::instance())
        alarms->addAlarm(this, record, kind);
}

bool KVGroupDevice::usesDevice(KVDevice* device) const
{
    if (!device)
        return false;
    for (const KVGroupChannel* channel : m_channels) {
        if (channel->device && channel->device->ID == device->ID)
            return true;
    }
    return false;
}

void KVGroupDevice::markAnalyticsAlarm(short code)
{
    markAnalyticsAlarm(nullptr, code);
}

void KVGroupDevice::markAnalyticsAlarm(KVDevice* device, short code)
{
    if (code != PerimeterAnalytics && code != ObjectAnalytics)
        return;
    for (KVGroupChannel* channel : std::as_const(m_channels)) {
        // A virtual placement gathers channels of several recorders: only those of the
        // reporting one have new shapes.
        if (m_virtual && device && channel->device != device)
            continue;
        if (code == PerimeterAnalytics)
            channel->peaShapesChanged = true;
        else
            channel->oscShapesChanged = true;
    }
}

void KVGroupDevice::updateChannelStates()
{
    const int state = deviceStatus();
    for (KVGroupChannel* channel : std::as_const(m_channels))
        channel->applyDeviceState(state);
    redrawRows();
}

void KVGroupDevice::updateChannelStatesFromMask(int mask)
{
    for (KVGroupChannel* channel : std::as_const(m_channels)) {
        // The mask covers the 32 channels the rights block describes; a channel beyond them
        // can never be opened and is not aliased to a lower bit.
        const int no = channel->NO;
        const bool online = no < KVDevice::FlaggedChannels && ((quint32(mask) >> no) & 1u);
        channel->applyDeviceState(online ? DEV_LOGIN : DEV_LOGOUT);
    }
    redrawRows();
}

void KVGroupDevice::updateChannelState(int channelNo, int state)
{
    for (KVGroupChannel* channel : std::as_const(m_channels)) {
        if (channel->NO != channelNo)
            continue;
        channel->applyDeviceState(channelOnline(state) ? 0 : 1);
        redrawChannel(channel);
    }
}

void KVGroupDevice::updateVirtualChannelStates(KVDevice* realDevice)
{
    if (!m_device || !realDevice)
        return;
    bool anyAvailable = false;
    for (KVGroupChannel* channel : std::as_const(m_channels)) {
        if (!channel->device)
            continue;
        const bool available = channelAvailableOn(channel->device, channel->NO);
        if (channel->device == realDevice) {
            if (realDevice->deviceType == 3 && realDevice->hasStatusTable())
                channel->applyDeviceState(available ? 0 : 1);
            else
                channel->applyDeviceState(realDevice->status());
        }
        anyAvailable = anyAvailable || available;
    }
    // A virtual device has no connection of its own: it is logged in while it has something
    // to show and logged out otherwise, never offline.
    m_device->setStatus(anyAvailable ? DEV_LOGIN : DEV_LOGOUT);
    redrawRows();
}

void KVGroupDevice::updateVirtualChannelState(KVDevice* realDevice, int channelNo, int state)
{
    if (!m_device || !realDevice)
        return;
    bool anyAvailable = false;
    for (KVGroupChannel* channel : std::as_const(m_channels)) {
        if (!channel->device)
            continue;
        bool available;
        if (channel->device == realDevice && channel->NO == channelNo) {
            available = channelOnline(state) && !channel->refusedByRights();
            channel->applyDeviceState(available ? 0 : 1);
        } else {
            available = channelAvailableOn(channel->device, channel->NO);
        }
        anyAvailable = anyAvailable || available;
    }
    m_device->setStatus(anyAvailable ? DEV_LOGIN : DEV_LOGOUT);
    redrawRows();
}

void KVGroupDevice::redrawRows()
{
    KVGroupsModel* model = KVGroupsModel::activeModel();
    if (model)
        model->refreshGroupDevice(qobject_cast<KVGroup*>(parent()), this);
}

void KVGroupDevice::redrawChannel(KVGroupChannel* channel)
{
    if (KVGroupsModel* model = KVGroupsModel::activeModel())
        model->refreshChannel(this, channel);
}
