#pragma once

#include "mainwindow/streamstatus.h"

#include <QList>

// The saved state of one live-view page: filled by the page, its tile grid and its screen
// auto-switch menu when the client closes, applied by them at the next start.
struct MainViewStatus
{
    // The grid layout's ScreenLayoutIndex. Read back from a file it may be outside 0 to 17;
    // the layout manager answers such an index with no layout.
    int screenIndex = 0;
    // The index of the first tile of the page of tiles shown.
    int screenBeginIndex = 0;
    // 1 when one tile was enlarged to the whole grid, else 0.
    int isScreenEnlarge = 0;
    // The page's own automatic switch interval as the menu's slider index, 1 to 5.
    int autoSwitchInterval = 0;
    // 1 when the page runs its own tour, 0 when it follows the global one.
    int autoSwitchIndependent = 0;
    // 1 when the page's own tour was running.
    int autoSwitchIsOn = 0;
    // One per tile with an open channel, in tile order.
    QList<StreamStatus> streams;

    friend bool operator==(const MainViewStatus&, const MainViewStatus&) = default;
};
