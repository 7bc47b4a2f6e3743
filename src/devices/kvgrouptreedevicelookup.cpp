#include "devices/kvgrouptreedevicelookup.h"

namespace {
// Installed once at start-up (or by a test) on the GUI thread, read there afterwards.
KVGroupTreeDeviceLookup* s_instance = nullptr;
} // namespace

KVGroupTreeDeviceLookup* KVGroupTreeDeviceLookup::instance()
{
    return s_instance;
}

void KVGroupTreeDeviceLookup::install(KVGroupTreeDeviceLookup* service)
{
    s_instance = service;
}
