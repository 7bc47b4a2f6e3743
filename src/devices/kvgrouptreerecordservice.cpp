#include "devices/kvgrouptreerecordservice.h"

namespace {
// Installed once at start-up (or by a test) on the GUI thread, read there afterwards.
KVGroupTreeRecordService* s_instance = nullptr;
} // namespace

KVGroupTreeRecordService* KVGroupTreeRecordService::instance()
{
    return s_instance;
}

void KVGroupTreeRecordService::install(KVGroupTreeRecordService* service)
{
    s_instance = service;
}
