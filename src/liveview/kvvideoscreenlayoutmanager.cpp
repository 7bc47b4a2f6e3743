/*
 * Turns a constant table of grid sizes and merged squares into layout objects, once, on first use.
 * The constructor makes one layout per table entry, and layoutAt hands them out by the same index.
 * An atomic pointer holds the shared object until a routine run at the application object's end
 * deletes it.
 */
#include "liveview/kvvideoscreenlayoutmanager.h"

#include "liveview/kvvideoscreenlayout.h"

#include <QAtomicPointer>
#include <QCoreApplication>

namespace {

// Top left cell and side length in cells: { 0, 3, 2 } covers rows 0 and 1, columns 3 and 4.
struct MergedSquare
{
    quint8 row;
    quint8 col;
    quint8 span;
};

// No layout merges more than four squares; unused entries have span 0.
struct LayoutShape
{
    quint8 rows;
    quint8 cols;
    MergedSquare merges[4];
};

// In ScreenLayoutIndex order; the squares are merged in the order given.
const LayoutShape kShapes[ScreenLayoutCount] = {
    { 1, 1, {} },
    { 2, 2, {} },
    { 3, 3, { { 0, 0, 2 } } },
    { 4, 4, { { 0, 0, 3 } } },
    { 3, 3, {} },
    { 4, 4, { { 0, 0, 2 }, { 0, 2, 2 } } },
    { 5, 5, { { 0, 0, 4 } } },
    { 4, 4, { { 1, 1, 2 } } },
    { 5, 5, { { 0, 0, 2 }, { 0, 2, 2 }, { 2, 0, 2 }, { 2, 2, 2 } } },
    { 5, 5, { { 0, 0, 3 }, { 0, 3, 2 } } },
    { 4, 4, {} },
    { 5, 5, { { 0, 0, 3 } } },
    { 5, 5, { { 0, 0, 2 }, { 0, 2, 2 } } },
    { 5, 5, { { 0, 0, 2 } } },
    { 5, 5, {} },
    { 7, 7, { { 0, 0, 2 }, { 0, 2, 2 }, { 2, 0, 2 }, { 2, 2, 3 } } },
    { 8, 8, {} },
    { 12, 12, { { 0, 0, 3 }, { 0, 3, 3 } } },
};

QAtomicPointer<KVVideoScreenLayoutManager> s_instance;

} // namespace

KVVideoScreenLayoutManager* KVVideoScreenLayoutManager::instance()
{
    if (!s_instance.loadAcquire()) {
        // Should two callers get here together, one swap from null succeeds; the other caller
        // deletes its copy, so the routine is added once per published object.
        auto* made = new KVVideoScreenLayoutManager;
        if (s_instance.testAndSetOrdered(nullptr, made))
            qAddPostRoutine(&KVVideoScreenLayoutManager::destroyInstance);
        else
            delete made;
    }
    return s_instance.loadAcquire();
}

void KVVideoScreenLayoutManager::destroyInstance()
{
    // The pointer is emptied before the delete, so it no longer leads to the dying object.
    delete s_instance.fetchAndStoreOrdered(nullptr);
}

KVVideoScreenLayoutManager::KVVideoScreenLayoutManager()
{
    for (int index = 0; index < ScreenLayoutCount; ++index) {
        const LayoutShape& shape = kShapes[index];
        // The manager is the parent and deletes the layouts, hence the defaulted destructor.
        auto* layout = new KVVideoScreenLayout(shape.rows, shape.cols, this);
        for (const MergedSquare& square : shape.merges) {
            if (square.span != 0)
                layout->mergeCells(square.row, square.col, square.span);
        }
        m_layouts[index] = layout;
    }
}

KVVideoScreenLayoutManager::~KVVideoScreenLayoutManager() = default;

KVVideoScreenLayout* KVVideoScreenLayoutManager::layoutAt(int index) const
{
    return isValidScreenLayoutIndex(index) ? m_layouts[index] : nullptr;
}
