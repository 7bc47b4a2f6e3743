#pragma once

// Tells the service locator how the users area's services are made: the users model of the
// first stage and the current user's rights built at every change of the current user, which
// the device list and the group tree keep in step with added and deleted devices and channels.
// Called once before the locator's first stage.
class KVUsersServices
{
public:
    static void registerServices();
};
