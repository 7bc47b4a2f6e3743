#include "devices/kvgrouptreefileindex.h"

namespace {
// Installed once at start-up (or by a test) on the GUI thread, read there afterwards.
KVGroupTreeFileIndex* s_instance = nullptr;
} // namespace

KVGroupTreeFileIndex* KVGroupTreeFileIndex::instance()
{
    return s_instance;
}

void KVGroupTreeFileIndex::install(KVGroupTreeFileIndex* service)
{
    s_instance = service;
}
