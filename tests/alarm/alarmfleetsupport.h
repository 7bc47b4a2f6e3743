#pragma once

#include "common/model_servicelocator.h"

#include <QString>

#include <memory>

// The alarm road tests' client: one older simulated recorder "hall" (four channels at
// 10.6.0.4:9000, account admin) and the services the main window starts.
namespace AlarmFleet {

// The English texts, fresh settings and database, the stand-in library with the hall recorder.
bool startClient(QString* error);

// Stores the recorder as device "Hall"; with `placeInLobby` also group "Lobby" holding it with
// its four channels "Door 1" .. "Door 4". Returns the device's id, -1 on failure.
qint64 storeHall(bool placeInLobby);

// Creates the services (message helper, distributor, alarms, devices, groups) the way the main
// window does, so the stored devices connect.
std::unique_ptr<Model_ServiceLocator> startServices();

} // namespace AlarmFleet
