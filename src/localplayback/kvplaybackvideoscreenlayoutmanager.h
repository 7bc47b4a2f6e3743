#pragma once

#include <QObject>

class KVVideoScreenLayout;

// The twelve tile arrangements of the local playback grid, from one tile to 32, kept apart from
// the live view's set. One process-wide object, made on first use from any thread and deleted at
// the end of the run; the layouts are its children in index order and never change.
class KVPlayBackVideoScreenLayoutManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int LayoutCount = 12;

    static KVPlayBackVideoScreenLayoutManager* instance();

    // Null for an index outside 0..LayoutCount-1.
    KVVideoScreenLayout* layoutAt(int index) const;

private:
    KVPlayBackVideoScreenLayoutManager();
    ~KVPlayBackVideoScreenLayoutManager() override;
    static void destroyInstance();
};
