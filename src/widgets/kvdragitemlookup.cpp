/*
 * Keeps one table for the whole process from model to lookup, which install() fills and forModel()
 * reads. It holds bare pointers, so an entry stays until it is replaced, removed with null, or its
 * lookup is destroyed.
 */
#include "widgets/kvdragitemlookup.h"

#include <QGlobalStatic>
#include <QHash>

namespace {
using LookupsByModel = QHash<const QAbstractItemModel*, KvDragItemLookup*>;
Q_GLOBAL_STATIC(LookupsByModel, installedLookups)
} // namespace

KvDragItemLookup::~KvDragItemLookup()
{
    // A lookup that outlives the registry (destroyed at process end) has nothing to undo.
    if (installedLookups.isDestroyed())
        return;
    // Searched by value because one lookup may be installed for several models.
    installedLookups->removeIf(
        [this](const LookupsByModel::iterator& entry) { return entry.value() == this; });
}

KvDragItemLookup* KvDragItemLookup::forModel(const QAbstractItemModel* model)
{
    if (!model || installedLookups.isDestroyed())
        return nullptr;
    // value() gives null for an unknown model and adds no entry.
    return installedLookups->value(model);
}

void KvDragItemLookup::install(const QAbstractItemModel* model, KvDragItemLookup* lookup)
{
    if (!model || installedLookups.isDestroyed())
        return;
    if (lookup)
        installedLookups->insert(model, lookup);
    else
        installedLookups->remove(model);
}
