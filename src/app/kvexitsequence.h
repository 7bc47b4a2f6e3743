#pragma once

#include "app/kvstartup.h"

#include <memory>

class Model_ServiceLocator;

// The way out once the event loop has returned and the main window is gone, in the order the
// stored files depend on: a clean end (result 0) writes the exit log and releases the device
// library; the text table is released; the log writer stores everything still queued (the
// exit entry among it) and its thread ends; the services are torn down, making their last
// saves while the database is still there. Only then does a pending installer have the
// settings file and the database backed up and get opened, so the backup holds all of it.
class KvExitSequence
{
public:
    // Deletes the locator (and with it every service) on the way.
    static void run(int result, std::unique_ptr<Model_ServiceLocator>& locator, KVStartUp::ShutdownSteps steps);
};
