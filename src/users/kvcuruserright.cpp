#include "users/kvcuruserright.h"

#include "common/kvuserrighttable.h"
#include "common/model_servicelocator.h"
#include "users/kvchannelrighttable.h"
#include "users/kvdevicerighttable.h"
#include "users/kvuser.h"
#include "users/kvuserbaseright.h"

KVCurUserRight::KVCurUserRight(KVUser* user, QObject* parent)
    : QObject(parent)
{
    if (!user || user->Type == KVUserType_Super)
        return;
    m_baseRight = KVUserRightTable().getUserRights(user);
    m_channelRights = KVChannelRightTable().getChannelRights(user);
    m_deviceRights = KVDeviceRightTable().getDeviceRights(user);
}

KVCurUserRight::~KVCurUserRight()
{
    delete m_baseRight;
    qDeleteAll(m_channelRights);
    qDeleteAll(m_deviceRights);
}

KVDeviceRight* KVCurUserRight::findDeviceRightById(qint64 deviceId) const
{
    for (KVDeviceRight* right : m_deviceRights) {
        if (right && right->DeviceID == deviceId)
            return right;
    }
    return nullptr;
}

KVChannelRight* KVCurUserRight::findChannelRightById(qint64 groupChannelId) const
{
    for (KVChannelRight* right : m_channelRights) {
        if (right && right->GroupChannelID == groupChannelId)
            return right;
    }
    return nullptr;
}

void KVCurUserRight::removeDeviceRightById(qint64 deviceId)
{
    if (KVDeviceRight* right = findDeviceRightById(deviceId)) {
        m_deviceRights.removeOne(right);
        delete right;
    }
}

void KVCurUserRight::removeChannelRightById(qint64 groupChannelId)
{
    if (KVChannelRight* right = findChannelRightById(groupChannelId)) {
        m_channelRights.removeOne(right);
        delete right;
    }
}

int KVCurUserRight::currentType()
{
    // Nobody logged in: no right at all.
    const KVUser* user = Model_ServiceLocator::curUser();
    return user ? int(user->Type) : -1;
}

bool KVCurUserRight::operationCheck(bool KVUserBaseRight::*flag) const
{
    if (currentType() == KVUserType_Super)
        return true;
    return m_baseRight && m_baseRight->*flag;
}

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
