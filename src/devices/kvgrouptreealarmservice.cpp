#include "devices/kvgrouptreealarmservice.h"

namespace {
// Installed once at start-up (or by a test) on the GUI thread, read there afterwards.
KVGroupTreeAlarmService* s_instance = nullptr;
} // namespace

KVGroupTreeAlarmService* KVGroupTreeAlarmService::instance()
{
    return s_instance;
}

void KVGroupTreeAlarmService::install(KVGroupTreeAlarmService* service)
{
    s_instance = service;
}
