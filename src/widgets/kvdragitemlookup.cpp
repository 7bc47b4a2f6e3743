#include "widgets/kvdragitemlookup.h"

namespace {
KvDragItemLookup* installedLookup = nullptr;
} // namespace

KvDragItemLookup* KvDragItemLookup::instance()
{
    return installedLookup;
}

void KvDragItemLookup::install(KvDragItemLookup* lookup)
{
    installedLookup = lookup;
}
