/*
 * Loads the base, channel and device rights of one user in the constructor, then answers
 * permission checks from memory. A check first asks the service locator for the current user's
 * type, and looks at the record only when that is not the super user. Lookups by id go through one
 * RightIndex per list, which catches up with the list before it answers. The index holds
 * positions, while the lists own the records until take() hands one over to be deleted.
 */
#include "users/kvcuruserright.h"

#include "common/model_servicelocator.h"
#include "users/kvchannelrighttable.h"
#include "users/kvdevicerighttable.h"
#include "users/kvuser.h"
#include "users/kvuserbaseright.h"
#include "users/kvuserrighttable.h"

KVCurUserRight::KVCurUserRight(KVUser* user, QObject* parent)
    : QObject(parent)
{
    // Both cases leave the base right null and the lists empty. A super user needs no records
    // because the checks pass on the type before they look at one.
    if (!user || user->Type == KVUserType_Super)
        return;
    m_baseRight = KVUserRightTable().getUserRights(user);
    m_channelRights = KVChannelRightTable().getChannelRights(user);
    m_deviceRights = KVDeviceRightTable().getDeviceRights(user);
}

KVCurUserRight::~KVCurUserRight()
{
    // Records appended from outside through channelRights() or deviceRights() are deleted here
    // too, so they must be heap objects that nobody else deletes.
    delete m_baseRight;
    qDeleteAll(m_channelRights);
    qDeleteAll(m_deviceRights);
}

// With m_indexed back at 0, takeIn() skips its staleness test and reads the whole list again.
template <typename Right> void KVCurUserRight::RightIndex<Right>::rebuild(const QList<Right*>& list) const
{
    m_first.clear();
    m_repeated.clear();
    m_indexed = 0;
    m_lastIndexed = nullptr;
    takeIn(list);
}

// Reads only the positions not indexed yet: with 3 indexed and 5 in the list, it looks at 3 and 4.
// The last indexed pointer is compared but not dereferenced, so it may point to a deleted record.
template <typename Right> void KVCurUserRight::RightIndex<Right>::takeIn(const QList<Right*>& list) const
{
    // Anything but appends since the last look (a record taken out or replaced from outside)
    // leaves the positions unreliable.
    if (m_indexed > list.size() || (m_indexed > 0 && list.at(m_indexed - 1) != m_lastIndexed)) {
        m_first.clear();
        m_repeated.clear();
        m_indexed = 0;
    }
    for (; m_indexed < list.size(); ++m_indexed) {
        const Right* right = list.at(m_indexed);
        // A null entry gets no index entry but still counts in m_indexed, so positions keep
        // matching the list.
        if (!right)
            continue;
        const qint64 id = right->*m_id;
        // The first position wins: ids 7, 9, 7 give 7 at 0 and 9 at 1, with 7 marked as repeated.
        if (m_first.contains(id))
            m_repeated.insert(id);
        else
            m_first.insert(id, m_indexed);
    }
    m_lastIndexed = list.isEmpty() ? nullptr : list.constLast();
}

// Gives the position of the first record with the id, or -1.
template <typename Right>
qsizetype KVCurUserRight::RightIndex<Right>::positionOf(const QList<Right*>& list, qint64 id) const
{
    takeIn(list);
    const auto holds = [&](qsizetype position) {
        return position >= 0 && position < list.size() && list.at(position) && list.at(position)->*m_id == id;
    };
    qsizetype position = m_first.value(id, -1);
    // takeIn() checks only the last indexed entry, so a change further up shows here, when the
    // found position holds another record.
    if (position >= 0 && !holds(position)) {
        rebuild(list);
        position = m_first.value(id, -1);
    }
    return position;
}

template <typename Right>
Right* KVCurUserRight::RightIndex<Right>::find(const QList<Right*>& list, qint64 id) const
{
    const qsizetype position = positionOf(list, id);
    return position >= 0 ? list.at(position) : nullptr;
}

template <typename Right> Right* KVCurUserRight::RightIndex<Right>::take(QList<Right*>& list, qint64 id)
{
    const qsizetype position = positionOf(list, id);
    if (position < 0)
        return nullptr;
    Right* taken = list.at(position);
    // A position was found, so the list is not empty and this index is valid.
    const qsizetype last = list.size() - 1;
    Right* moved = list.at(last);
    // Where an id has more than one record the first one decides, so the order must stay
    // (rare: the records of a user hold one per device or channel).
    if (m_repeated.contains(id) || (moved && m_repeated.contains(moved->*m_id))) {
        // Removing in the middle shifts every later record down by one, which makes their stored
        // positions wrong.
        list.removeAt(position);
        rebuild(list);
        return taken;
    }
    // Otherwise the last record fills the gap: no record after it moves.
    m_first.remove(id);
    // Taking position 1 of A, B, C, D leaves A, D, C, and the entry of D changes from 3 to 1.
    if (position != last) {
        list[position] = moved;
        if (moved)
            m_first.insert(moved->*m_id, position);
    }
    list.removeLast();
    // Keeps the marks in step with the shortened list, so the next takeIn() sees no outside change
    // and does not start over.
    m_indexed = list.size();
    m_lastIndexed = list.isEmpty() ? nullptr : list.constLast();
    return taken;
}

KVDeviceRight* KVCurUserRight::findDeviceRightById(qint64 deviceId) const
{
    return m_deviceIndex.find(m_deviceRights, deviceId);
}

KVChannelRight* KVCurUserRight::findChannelRightById(qint64 groupChannelId) const
{
    return m_channelIndex.find(m_channelRights, groupChannelId);
}

void KVCurUserRight::removeDeviceRightById(qint64 deviceId)
{
    // take() gives null for an unknown id, and deleting null does nothing. A pointer obtained
    // earlier from a find call dangles after this.
    delete m_deviceIndex.take(m_deviceRights, deviceId);
}

void KVCurUserRight::removeChannelRightById(qint64 groupChannelId)
{
    delete m_channelIndex.take(m_channelRights, groupChannelId);
}

int KVCurUserRight::currentType()
{
    // Nobody logged in: no right at all.
    const KVUser* user = Model_ServiceLocator::curUser();
    return user ? int(user->Type) : -1;
}

// The member pointer picks the flag, so one function serves all the operation checks. Without a
// base right the answer is no.
bool KVCurUserRight::operationCheck(bool KVUserBaseRight::*flag) const
{
    if (currentType() == KVUserType_Super)
        return true;
    return m_baseRight && m_baseRight->*flag;
}

// A null right, meaning no device or no record for it, is refused.
bool KVCurUserRight::deviceCheck(const KVDeviceRight* right, bool KVDeviceRight::*flag) const
{
    if (currentType() == KVUserType_Super)
        return true;
    return right && right->*flag;
}

bool KVCurUserRight::channelCheck(const KVChannelRight* right, bool KVChannelRight::*flag) const
{
    if (currentType() == KVUserType_Super)
        return true;
    return right && right->*flag;
}

bool KVCurUserRight::canDeviceOP() const
{
    return operationCheck(&KVUserBaseRight::DeviceOP);
}
bool KVCurUserRight::canGroupOP() const
{
    return operationCheck(&KVUserBaseRight::GroupOP);
}
bool KVCurUserRight::canLogOP() const
{
    return operationCheck(&KVUserBaseRight::LogOP);
}
bool KVCurUserRight::canEmapOP() const
{
    return operationCheck(&KVUserBaseRight::EmapOP);
}
bool KVCurUserRight::canLocalRecordSchuOP() const
{
    return operationCheck(&KVUserBaseRight::LocalRecordSchuOP);
}
bool KVCurUserRight::canAlarmConfig() const
{
    return operationCheck(&KVUserBaseRight::AlarmConfig);
}

bool KVCurUserRight::canAddUser() const
{
    const int type = currentType();
    return type == KVUserType_Super || type == KVUserType_Administrator;
}

bool KVCurUserRight::canDeleteUser() const
{
    return canAddUser();
}

bool KVCurUserRight::isSuperUser() const
{
    return currentType() == KVUserType_Super;
}
