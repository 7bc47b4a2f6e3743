#pragma once

#include <QtGlobal>

// One open tile of a live-view page as the layout file keeps it: which channel it showed, in
// which tile, and whether it was selected and had its sound on. Filled and applied by the
// tile grid.
struct StreamStatus
{
    // The 64-bit ID of the group channel shown.
    qint64 groupChannelID = 0;
    // The tile's index in the grid. Read back from a file it may be anything: whoever makes
    // tiles from it checks it against the grid's tile limit first.
    int videoIndex = 0;
    // 1 for the selected tile, else 0.
    int isCurSelected = 0;
    // 1 when the tile's sound was on, else 0.
    int isSoundOn = 0;

    friend bool operator==(const StreamStatus&, const StreamStatus&) = default;
};
