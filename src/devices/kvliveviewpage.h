#pragma once

#include <QVector>

class KVLiveTile;

// What the distributor needs of a live-view page (object name "mainview"). The page widget
// implements this beside its QWidget base; the distributor finds it among KVViewPages.
class KVLiveViewPage
{
public:
    virtual ~KVLiveViewPage() = default;

    // Every tile of the page's video screen, in grid order.
    virtual QVector<KVLiveTile*> liveTiles() const = 0;
    // The tile control bar goes away (a tile under it may just have stopped).
    virtual void hideControlBar() = 0;
    // Page count and selection follow tiles that stopped.
    virtual void updatePageInfo() = 0;
    // The channel trees select the selected tile's channel again.
    virtual void syncGroupTree() = 0;
    // The sound button shows the selected tile's sound state.
    virtual void updateSoundButton() = 0;
};
