/*
 * Copies user records, counts logins and turns levels into names, while database access goes
 * through table accessors built for a single call. A login runs from authenticate through getUser
 * to recordLogin, which writes the raised counter back to the row.
 */
#include "users/kvuser.h"

#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "users/kvchannelright.h"
#include "users/kvchannelrighttable.h"
#include "users/kvdeviceright.h"
#include "users/kvdevicerighttable.h"
#include "users/kvusertable.h"

#include <QDateTime>

KVUser::KVUser(QObject* parent)
    : QObject(parent)
{
}

KVUser::KVUser(const KVUser& other)
    : QObject(nullptr)
{
    *this = other;
}

// Password is copied too, so KVUsersModel clears it after overwriting a listed record. A new field
// must be added here, as the copy constructor relies on this assignment.
KVUser& KVUser::operator=(const KVUser& other)
{
    ID = other.ID;
    Name = other.Name;
    Password = other.Password;
    Type = other.Type;
    ParentUserID = other.ParentUserID;
    LoginTimes = other.LoginTimes;
    LastLoginTime = other.LastLoginTime;
    return *this;
}

KVUser::~KVUser() = default;

KVUser* KVUser::authenticate(const QString& name, const QString& password)
{
    KVUser* user = KVUserTable().getUser(name, password);
    if (user)
        user->recordLogin();
    return user;
}

bool KVUser::recordLogin()
{
    LastLoginTime = QDateTime::currentDateTime().toString(loginTimeFormat());
    ++LoginTimes;
    // The record carries no password, so the update leaves the stored one as it is.
    const QString typed = Password;
    Password.clear();
    const bool written = KVUserTable().updateUser(this);
    // The typed password comes back whether or not the write succeeded; the raised counters stay
    // as well.
    Password = typed;
    return written;
}

KVUser* KVUser::parentUser() const
{
    return KVUserTable().getUserById(ParentUserID);
}

QList<KVChannelRight*> KVUser::channelRights() const
{
    return KVChannelRightTable().getChannelRights(this);
}

QList<KVDeviceRight*> KVUser::deviceRights() const
{
    return KVDeviceRightTable().getDeviceRights(this);
}

bool KVUser::saveChannelRights(const QList<KVChannelRight*>& rights) const
{
    return KVChannelRightTable().saveChannelRights(this, rights);
}

bool KVUser::saveDeviceRights(const QList<KVDeviceRight*>& rights) const
{
    return KVDeviceRightTable().saveDeviceRights(this, rights);
}

QString KVUser::typeName() const
{
    return typeName(Type, Model_ServiceLocator::appSettings()->twoLevelPermission.boolValue());
}

// With two levels, Administrator and Operator share one name: type 2 gives "User" when the flag is
// true and "Operator" when it is false. A value outside 0 to 2 gives "Type Error".
QString KVUser::typeName(int type, bool twoLevelPermission)
{
    switch (type) {
    case KVUserType_Super:
        return twoLevelPermission ? QStringLiteral("Admin") : QStringLiteral("SuperUser");
    case KVUserType_Administrator:
        return twoLevelPermission ? QStringLiteral("User") : QStringLiteral("Administrator");
    case KVUserType_Operator:
        return twoLevelPermission ? QStringLiteral("User") : QStringLiteral("Operator");
    default:
        return QStringLiteral("Type Error");
    }
}

// Fixed width from year to second, so the text order of two stored times is their time order.
QString KVUser::loginTimeFormat()
{
    return QStringLiteral("yyyy-MM-dd hh:mm:ss");
}
