/*
 * Holds the placements of a group both in a list and as QObject children, and keeps the group's
 * check state in step with theirs. Loading reads placements with their channels and passes them to
 * adoption, which replaces the old ones and makes the new ones report here. Check changes run both
 * ways: a state set on the group is pushed down to the placements, while a change in one placement
 * leads to a recount of them all. Both ways end in a checkStateChange() signal.
 */
#include "devices/kvgroup.h"

#include "devices/kvdevice.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupdevicetable.h"

#include <QSignalBlocker>

KVGroup::KVGroup(QObject* parent)
    : KVModel_Base(GroupKind, parent)
{
}

KVGroup::KVGroup(const QString& name, ushort orderNum, QObject* parent)
    : KVModel_Base(GroupKind, parent)
    , Name(name)
    , OrderNum(orderNum)
{
}

// A null source leaves ID at -1 and the name empty; OrderNum is not copied in either case.
KVGroup::KVGroup(const KVGroup* other, QObject* parent)
    : KVModel_Base(GroupKind, parent)
{
    if (other) {
        ID = other->ID;
        Name = other->Name;
    }
}

KVGroup::~KVGroup()
{
    // Deleting here, not in the QObject base destructor, lets the placements go while the group's
    // own members still exist. Each leaves the list before it is deleted, so the list never holds
    // a dangling pointer.
    while (!m_groupDevices.isEmpty()) {
        KVGroupDevice* groupDevice = m_groupDevices.takeLast();
        groupDevice->setParent(nullptr);
        delete groupDevice;
    }
}

KVGroupDevice* KVGroup::groupDeviceAt(int row) const
{
    return row >= 0 && row < m_groupDevices.size() ? m_groupDevices.at(row) : nullptr;
}

void KVGroup::loadGroupDevices()
{
    const QList<KVGroupDevice*> groupDevices = KVGroupDeviceTable().getGroupDevices(this);
    // Channels are loaded before adoption, while these placements are not yet in the group's list.
    for (KVGroupDevice* groupDevice : groupDevices)
        groupDevice->loadChannels();
    adoptGroupDevices(groupDevices);
}

void KVGroup::adoptGroupDevices(const QList<KVGroupDevice*>& groupDevices)
{
    // The current placements are deleted before the new list is stored, so the argument must be a
    // separate list that contains none of them.
    while (!m_groupDevices.isEmpty()) {
        KVGroupDevice* groupDevice = m_groupDevices.takeLast();
        groupDevice->setParent(nullptr);
        delete groupDevice;
    }
    m_groupDevices = groupDevices;
    for (KVGroupDevice* groupDevice : std::as_const(m_groupDevices)) {
        groupDevice->setParent(this);
        groupDevice->setReportsTo(this);
    }
}

void KVGroup::removeGroupDeviceAt(int index)
{
    if (index < 0 || index >= m_groupDevices.size())
        return;
    KVGroupDevice* groupDevice = m_groupDevices.at(index);
    if (!KVGroupDeviceTable().deleteGroupDevice(groupDevice))
        return;
    // Off the list before its channels are removed, so a recount during that removal would no
    // longer include it.
    m_groupDevices.removeAt(index);
    // The channels' rows went with the placement's; the recorder, the alarm actions and the
    // checked lists must let go of the objects before they are deleted.
    groupDevice->removeAllChannels();
    groupDevice->setParent(nullptr);
    delete groupDevice;
}

void KVGroup::removeGroupDevice(KVGroupDevice* groupDevice)
{
    const int index = m_groupDevices.indexOf(groupDevice);
    if (index >= 0)
        removeGroupDeviceAt(index);
}

int KVGroup::findGroupDeviceConflict(KVGroupDevice* groupDevice, int kind) const
{
    if (!groupDevice)
        return 0;
    // This is -1 for a placement not yet in the group; no entry is skipped then, and it is
    // compared with all of them.
    const int self = m_groupDevices.indexOf(groupDevice);
    for (int i = 0; i < m_groupDevices.size(); ++i) {
        if (i == self)
            continue;
        const KVGroupDevice* other = m_groupDevices.at(i);
        if (kind == 0) {
            const KVDevice* mine = groupDevice->device();
            const KVDevice* theirs = other->device();
            if (mine && theirs && theirs->Address == mine->Address && theirs->Port == mine->Port)
                return 1;
        } else if (kind == 1) {
            if (other->Name == groupDevice->Name)
                return 2;
        } else {
            return 0;
        }
    }
    return 0;
}

bool KVGroup::setCheckState(quint8 state)
{
    // All placements first, then one report for the group (see KVGroupDevice::setCheckState).
    for (KVGroupDevice* groupDevice : std::as_const(m_groupDevices)) {
        const QSignalBlocker quiet(groupDevice);
        groupDevice->setCheckState(state);
    }
    checkState = state;
    emit checkStateChange();
    return true;
}

void KVGroup::destroyedResponse(QObject* groupDevice)
{
    emit dostroyDev(qobject_cast<KVGroupDevice*>(groupDevice));
}

void KVGroup::checkStateChangeResponse()
{
    // sender() is set only while a signal is calling this slot; otherwise the source passed on is
    // null.
    placementCheckStateChanged(qobject_cast<KVGroupDevice*>(sender()));
}

void KVGroup::placementCheckStateChanged(KVGroupDevice* source)
{
    int checked = 0;
    int partly = 0;
    int empty = 0;
    const int all = m_groupDevices.size();
    for (const KVGroupDevice* groupDevice : std::as_const(m_groupDevices)) {
        if (!groupDevice->hasCheckableChannels())
            ++empty;
        if (groupDevice->checkState == 2)
            ++checked;
        else if (groupDevice->checkState == 1)
            ++partly;
    }
    // Placements without channels that can be checked never keep a group from being checked.
    // Later rules override earlier ones.
    quint8 state = checkState;
    // With 4 placements, 1 of them empty, 2 checked give 1 because 2 < 3, while 3 checked give 2
    // because 3 equals 4 - 1.
    if (checked > 0 && checked < all - empty)
        state = 1;
    if (checked == 0 && partly == 0)
        state = 0;
    if (checked == all - empty)
        state = 2;
    // With none checked and one partly checked, the rules above change nothing, and this one sets
    // 1.
    if (partly > 0)
        state = 1;
    checkState = state;
    // Tells the listeners which placement changed, for as long as they are being told.
    m_checkChangeSource = source;
    emit checkStateChange();
    // A listener on a queued connection runs after this reset and reads null as the source.
    m_checkChangeSource = nullptr;
}
