#include "devices/kvgroupchannel.h"

#include "devices/kvdevice.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"

KVGroupChannel::KVGroupChannel(QObject* parent)
    : KVModel_Base(ChannelKind, parent)
{
}

KVGroupChannel::KVGroupChannel(
    const QString& name, ushort no, qint64 groupDeviceId, ushort orderNum, QObject* parent)
    : KVModel_Base(ChannelKind, parent)
    , Name(name)
    , GroupDeviceID(groupDeviceId)
    , NO(no)
    , OrderNum(orderNum)
{
}

KVGroupChannel::KVGroupChannel(const QString& name, int id, KVGroupDevice* groupDevice)
    : KVModel_Base(ChannelKind, groupDevice)
    , ID(id)
    , Name(name)
    , GroupDeviceID(groupDevice ? groupDevice->ID : -1)
    , NO(0xFFFF)
{
}

KVGroupChannel::~KVGroupChannel() = default;

bool KVGroupChannel::setCheckState(quint8 state)
{
    // Nothing may select for opening what cannot be opened.
    if (state != 0 && refusedByRights())
        return false;
    checkState = state;
    emit checkStateChange();
    // The placement hears of it directly: a connection per channel cost a large tree a good
    // part of its load. A placement that changes all its channels blocks their signals and
    // reports once itself.
    if (!signalsBlocked()) {
        if (KVGroupDevice* owner = groupDevice())
            owner->channelCheckStateChanged(this);
    }
    return true;
}

KVGroupDevice* KVGroupChannel::groupDevice() const
{
    return qobject_cast<KVGroupDevice*>(parent());
}

void KVGroupChannel::setPreviewState(int state, bool redraw)
{
    m_previewState = qint8(state);
    if (redraw)
        redrawRow();
}

void KVGroupChannel::setPlaybackState(int state, bool redraw)
{
    m_playbackState = qint8(state);
    if (redraw)
        redrawRow();
}

namespace {
// Where a live-view or playback state goes when the device's login state changes. An open
// channel remembers that it is open across a reconnection (3 and back to 2); a logged-out
// device closes everything.
int nextState(int current, int deviceState)
{
    const bool open = current == KVGroupChannel::Open || current == KVGroupChannel::OpenWhileOffline;
    switch (deviceState) {
    case DEV_LOGIN:
        if (open)
            return KVGroupChannel::Open;
        if (current == KVGroupChannel::Unavailable || current == KVGroupChannel::Available)
            return KVGroupChannel::Available;
        return current;
    case DEV_LOGOUT:
        return current >= 0 && current <= 3 ? KVGroupChannel::Unavailable : current;
    case DEV_OFFLINE:
        if (open)
            return KVGroupChannel::OpenWhileOffline;
        if (current == KVGroupChannel::Unavailable || current == KVGroupChannel::Available)
            return KVGroupChannel::Unavailable;
        return current;
    default:
        return current;
    }
}
} // namespace

bool KVGroupChannel::refusedByRights() const
{
    return device && NO >= KVDevice::FlaggedChannels;
}

void KVGroupChannel::applyDeviceState(int state)
{
    // Whatever the device reports, a channel the rights refuse never becomes available.
    if (state == DEV_LOGIN && refusedByRights())
        state = DEV_LOGOUT;
    m_previewState = qint8(nextState(m_previewState, state));
    m_playbackState = qint8(nextState(m_playbackState, state));
}

void KVGroupChannel::redrawRow()
{
    KVGroupsModel* model = KVGroupsModel::activeModel();
    KVGroupDevice* owner = groupDevice();
    if (model && owner)
        model->refreshChannel(owner, this);
}
