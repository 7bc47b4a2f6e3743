/*
 * Builds the playback grid's tile layouts from a constant table and hands them out by index. The
 * first call of instance() constructs the manager, whose constructor turns each table row into a
 * child layout that layoutAt() later finds by position. destroyInstance() leaves a flag that keeps
 * instance() from building another manager, so late callers get null.
 */
#include "localplayback/kvplaybackvideoscreenlayoutmanager.h"

#include "liveview/kvvideoscreenlayout.h"

#include <QAtomicInt>
#include <QAtomicPointer>
#include <QCoreApplication>

#include <cstdlib>

namespace {

struct MergedSquare
{
    quint8 row;
    quint8 col;
    quint8 span;
};

// A merge of span n turns n*n cells into one tile; the last table row gives 49 - 3 - 3 - 3 - 8 =
// 32 tiles.
struct LayoutShape
{
    quint8 rows;
    quint8 cols;
    MergedSquare merges[4]; // unused entries have span 0
};

// In chooser order: 1, 4, 6, 8, 9, 10, 13, 16, 17, 22, 25 and 32 tiles.
const LayoutShape kShapes[KVPlayBackVideoScreenLayoutManager::LayoutCount] = {
    { 1, 1, {} },
    { 2, 2, {} },
    { 3, 3, { { 0, 0, 2 } } },
    { 4, 4, { { 0, 0, 3 } } },
    { 3, 3, {} },
    { 5, 5, { { 0, 0, 4 } } },
    { 4, 4, { { 1, 1, 2 } } },
    { 4, 4, {} },
    { 5, 5, { { 0, 0, 3 } } },
    { 5, 5, { { 0, 0, 2 } } },
    { 5, 5, {} },
    { 7, 7, { { 0, 0, 2 }, { 0, 2, 2 }, { 2, 0, 2 }, { 2, 2, 3 } } },
};

QAtomicPointer<KVPlayBackVideoScreenLayoutManager> s_instance;
// Once deleted at the end of the run, the manager is not made again.
QAtomicInt s_destroyed;

} // namespace

KVPlayBackVideoScreenLayoutManager* KVPlayBackVideoScreenLayoutManager::instance()
{
    if (!s_instance.loadAcquire() && !s_destroyed.loadAcquire()) {
        auto* made = new KVPlayBackVideoScreenLayoutManager;
        // Two threads can arrive here, each with its own object. The one that swaps out the null
        // registers the cleanup; the other deletes its object and returns the published one.
        if (s_instance.testAndSetOrdered(nullptr, made)) {
            if (QCoreApplication::instance())
                qAddPostRoutine(&KVPlayBackVideoScreenLayoutManager::destroyInstance);
            else
                std::atexit(&KVPlayBackVideoScreenLayoutManager::destroyInstance);
        } else {
            delete made;
        }
    }
    return s_instance.loadAcquire();
}

void KVPlayBackVideoScreenLayoutManager::destroyInstance()
{
    // Set before the pointer is cleared, so a caller that finds the cleared pointer also finds the
    // flag.
    s_destroyed.storeRelease(1);
    delete s_instance.fetchAndStoreOrdered(nullptr);
}

KVPlayBackVideoScreenLayoutManager::KVPlayBackVideoScreenLayoutManager()
{
    for (const LayoutShape& shape : kShapes) {
        auto* layout = new KVVideoScreenLayout(shape.rows, shape.cols, this);
        for (const MergedSquare& square : shape.merges) {
            if (square.span != 0)
                layout->mergeCells(square.row, square.col, square.span);
        }
    }
}

KVPlayBackVideoScreenLayoutManager::~KVPlayBackVideoScreenLayoutManager() = default;

KVVideoScreenLayout* KVPlayBackVideoScreenLayoutManager::layoutAt(int index) const
{
    // Children stay in construction order, which makes the child index the table index; the
    // constructor must not create other children first.
    const QObjectList& layouts = children();
    if (index < 0 || index >= LayoutCount || index >= layouts.size())
        return nullptr;
    return qobject_cast<KVVideoScreenLayout*>(layouts.at(index));
}
