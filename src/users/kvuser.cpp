#include "users/kvuser.h"

#include "common/kvsettingitem.h"

KVUser::KVUser(QObject* parent)
    : QObject(parent)
{
}

KVUser::KVUser(const KVUser& other)
    : QObject(nullptr)
{
    *this = other;
}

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

QString KVUser::typeName() const
{
    const KVSettingItem twoLevel(QStringLiteral("function-customize/two_level_permission"), false);
    return typeName(Type, twoLevel.boolValue());
}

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

QString KVUser::loginTimeFormat()
{
    return QStringLiteral("yyyy-MM-dd hh:mm:ss");
}
