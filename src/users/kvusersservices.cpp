/*
 * Hands the service locator the factories for the users model and the current user's rights, gives
 * the log a way to ask who is logged in, and installs the users area's device list and log page
 * parts.
 */
#include "users/kvusersservices.h"

#include "common/model_servicelocator.h"
#include "log/kvlog.h"
#include "users/kvcuruserright.h"
#include "users/kvuser.h"
#include "users/kvusersdevicelistrights.h"
#include "users/kvuserslogpageusers.h"
#include "users/kvusersmodel.h"

void KVUsersServices::registerServices()
{
    Model_ServiceLocator::registerFactory<KVUsersModel>(
        [](QObject* parent) { return new KVUsersModel(parent); });
    Model_ServiceLocator::registerCurUserRightFactory(
        [](KVUser* user) { return new KVCurUserRight(user, nullptr); });
    KVLog::setCurrentUserIdSource([]() -> std::optional<qint64> {
        if (const KVUser* user = Model_ServiceLocator::curUser())
            return user->ID;
        return std::nullopt;
    });
    KVUsersDeviceListRights::install();
    KVUsersLogPageUsers::install();
}
