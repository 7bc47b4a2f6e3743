#pragma once

// The users a benchmark starts the client or its services with.

#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "users/kvuser.h"
#include "users/kvusertable.h"

#include <QSqlQuery>

namespace KvBench {

// A super user who has logged in before and logs in automatically: the real client started on
// this home goes straight to its main window.
inline bool addAutoLoginUser()
{
    KVUser user;
    user.Name = QStringLiteral("admin");
    user.Type = KVUserType_Super;
    user.Password = QStringLiteral("Bench-admin1");
    if (KVUserTable().addUser(&user) != 0)
        return false;
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE TUser SET LoginTimes = 5 WHERE Name = ?"));
    query.addBindValue(user.Name);
    if (!query.exec())
        return false;
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->autoLogin.setBoolValue(true);
    settings->autoLoginUserName.setStringValue(user.Name);
    settings->sync();
    return true;
}

// The services a logged-in super user has, made in this process as the client makes them.
inline void createServicesAsSuperUser(Model_ServiceLocator& locator)
{
    locator.createLoginServices();
    auto* user = new KVUser;
    user->ID = 1;
    user->Type = KVUserType_Super;
    Model_ServiceLocator::setCurUser(user);
    locator.createServices();
}

} // namespace KvBench
