#pragma once

// Names one of the live-view grid layouts: in the layout manager, in the layout popup and in
// a page's saved view state. The names follow the popup's buttons, that is the tile counts;
// 101 and 131 are the second shapes of ten and thirteen tiles.
enum ScreenLayoutIndex : int {
    ScreenLayout1 = 0,
    ScreenLayout4,
    ScreenLayout6,
    ScreenLayout8,
    ScreenLayout9,
    ScreenLayout10,
    ScreenLayout101,
    ScreenLayout13,
    ScreenLayout131,
    ScreenLayout14,
    ScreenLayout16,
    ScreenLayout17,
    ScreenLayout19,
    ScreenLayout22,
    ScreenLayout25,
    ScreenLayout32,
    ScreenLayout64,
    ScreenLayout128,
    ScreenLayoutCount
};

// An index read back from the layout file may be anything; only these name a layout.
constexpr bool isValidScreenLayoutIndex(int index)
{
    return index >= 0 && index < ScreenLayoutCount;
}
