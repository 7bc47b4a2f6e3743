#pragma once

#include "liveview/screenlayoutindex.h"

#include <QObject>

class KVVideoScreenLayout;

// The process-wide set of the live-view grid layouts, one per ScreenLayoutIndex. Made on the
// first instance() call with the layouts as its children in index order; nobody changes them
// afterwards, consumers only read them. GUI thread.
class KVVideoScreenLayoutManager : public QObject
{
    Q_OBJECT

public:
    static KVVideoScreenLayoutManager* instance();

    // The layout of that index, or null outside 0 to 17: an index may come from a damaged
    // layout file, and a null answer lets the caller keep what it has.
    KVVideoScreenLayout* layoutAt(int index) const;

private:
    KVVideoScreenLayoutManager();
    ~KVVideoScreenLayoutManager() override;

    static void destroyInstance();

    KVVideoScreenLayout* m_layouts[ScreenLayoutCount] = {};
};
