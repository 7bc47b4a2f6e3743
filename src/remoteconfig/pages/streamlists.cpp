/*
 * Answers by table which bitrates a stream may use: a frame rate picks a row, and the row gives
 * the lowest and highest index into a bitrate list. Equal neighbouring rows are folded into runs.
 * The single-value tables give one index for an exactly matching frame rate instead, and the two
 * index functions turn Kbps back into list positions.
 */
#include "remoteconfig/pages/streamlists.h"

#include <QtGlobal>

#include <iterator>

namespace StreamLists {

// The position is the code, so inserting or reordering values would change what the codes and the
// ranges below mean.
const int MainBitrateList[MainBitrateCount] = { 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448,
    512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048 };
const int SubBitrateList[SubBitrateCount]
    = { 8, 16, 24, 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 768, 1024, 1526 };

namespace {

// Runs of equal rows: frame rates up to `last` share low-high.
struct Run
{
    // A run starts just after the previous one ends: in PalPosition0 the run ending at 11 follows
    // the one ending at 9, so 10 and 11 frames both allow indices 10 to 20, which is 320 to 1792
    // Kbps.
    int last;
    int low;
    int high;
};

// Runs must stay in ascending order of `last`, because rowOf takes the first one that reaches the
// frame rate.
constexpr Run PalPosition0[] = { { 1, 0, 6 }, { 2, 2, 10 }, { 3, 3, 13 }, { 4, 5, 14 }, { 5, 6, 16 },
    { 6, 6, 17 }, { 7, 7, 18 }, { 8, 8, 18 }, { 9, 9, 19 }, { 11, 10, 20 }, { 12, 10, 21 }, { 15, 11, 21 },
    { 16, 12, 21 }, { 19, 13, 21 }, { 24, 14, 21 }, { 25, 15, 21 } };
constexpr Run NtscPosition0[] = { { 1, 0, 6 }, { 2, 2, 10 }, { 3, 3, 13 }, { 4, 5, 14 }, { 5, 6, 16 },
    { 6, 6, 17 }, { 8, 7, 18 }, { 10, 8, 18 }, { 12, 9, 19 }, { 14, 10, 20 }, { 15, 10, 21 }, { 18, 11, 21 },
    { 21, 12, 21 }, { 24, 13, 21 }, { 29, 14, 21 }, { 30, 15, 21 } };
constexpr Run PalPosition1[] = { { 1, 0, 0 }, { 2, 0, 3 }, { 3, 0, 5 }, { 4, 0, 6 }, { 5, 1, 8 }, { 6, 1, 9 },
    { 7, 1, 10 }, { 8, 2, 10 }, { 9, 2, 11 }, { 11, 3, 12 }, { 12, 3, 13 }, { 13, 4, 13 }, { 14, 4, 14 },
    { 16, 5, 14 }, { 19, 5, 15 }, { 23, 6, 16 }, { 24, 6, 17 }, { 25, 7, 17 } };
constexpr Run NtscPosition1[] = { { 1, 0, 0 }, { 2, 0, 3 }, { 3, 0, 5 }, { 4, 0, 6 }, { 6, 1, 8 },
    { 8, 1, 9 }, { 9, 1, 10 }, { 10, 2, 10 }, { 13, 2, 11 }, { 16, 3, 12 }, { 17, 3, 13 }, { 18, 4, 13 },
    { 19, 4, 14 }, { 21, 5, 14 }, { 24, 5, 15 }, { 28, 6, 16 }, { 29, 6, 17 }, { 30, 7, 17 } };
constexpr Run PalOther[] = { { 1, 0, 0 }, { 2, 0, 1 }, { 3, 0, 2 }, { 4, 1, 3 }, { 5, 1, 4 }, { 6, 1, 5 },
    { 7, 2, 6 }, { 9, 2, 7 }, { 10, 3, 7 }, { 11, 3, 8 }, { 13, 3, 9 }, { 14, 4, 9 }, { 16, 4, 10 },
    { 17, 5, 11 }, { 19, 5, 12 }, { 20, 6, 12 }, { 22, 6, 13 }, { 23, 7, 14 }, { 24, 7, 15 }, { 25, 8, 15 } };
constexpr Run NtscOther[] = { { 1, 0, 0 }, { 2, 0, 1 }, { 3, 0, 2 }, { 5, 1, 3 }, { 6, 1, 4 }, { 7, 1, 5 },
    { 8, 2, 5 }, { 9, 2, 6 }, { 11, 2, 7 }, { 12, 3, 7 }, { 14, 3, 8 }, { 16, 3, 9 }, { 18, 4, 9 },
    { 20, 4, 10 }, { 21, 5, 10 }, { 22, 5, 11 }, { 23, 5, 12 }, { 24, 6, 12 }, { 26, 6, 13 }, { 27, 7, 13 },
    { 28, 7, 14 }, { 29, 7, 15 }, { 30, 8, 15 } };
// Indices into SubBitrateList; no run goes past 16, so the ranges end at 512 Kbps at most.
constexpr Run SubPal[]
    = { { 1, 0, 2 }, { 2, 0, 5 }, { 4, 3, 8 }, { 8, 3, 10 }, { 11, 3, 13 }, { 16, 3, 14 }, { 25, 4, 16 } };
constexpr Run SubNtsc[] = { { 1, 0, 2 }, { 2, 0, 5 }, { 4, 3, 8 }, { 8, 3, 10 }, { 11, 3, 13 }, { 16, 3, 14 },
    { 19, 4, 15 }, { 30, 4, 16 } };

template <size_t N> BitrateRange rowOf(const Run (&runs)[N], int framesPerSecond)
{
    for (const Run& run : runs) {
        if (framesPerSecond <= run.last)
            return BitrateRange { run.low, run.high };
    }
    // Rates above the last run use that run, so 30 frames in a PAL table read the row for 25.
    return BitrateRange { runs[N - 1].low, runs[N - 1].high };
}

// The four arrays are read in parallel, so an entry added to one needs its partner in the others:
// 15 frames is entry 7, which for position 0 gives index 15, or 768 Kbps.
constexpr int SingleFrameRates[] = { 1, 2, 4, 6, 8, 10, 12, 15, 16, 18, 20, 22, 25 };
constexpr int SinglePosition0[] = { 2, 5, 8, 10, 12, 13, 14, 15, 16, 17, 18, 19, 21 };
constexpr int SinglePosition1[] = { 1, 3, 6, 9, 10, 12, 13, 14, 14, 15, 16, 16, 17 };
constexpr int SingleOther[] = { 0, 1, 3, 5, 6, 8, 9, 10, 10, 11, 12, 12, 13 };

} // namespace

BitrateRange MainBitrateRanges(int standard, int position, int framesPerSecond)
{
    const bool pal = standard == 0;
    if (position == 0)
        return pal ? rowOf(PalPosition0, framesPerSecond) : rowOf(NtscPosition0, framesPerSecond);
    if (position == 1)
        return pal ? rowOf(PalPosition1, framesPerSecond) : rowOf(NtscPosition1, framesPerSecond);
    return pal ? rowOf(PalOther, framesPerSecond) : rowOf(NtscOther, framesPerSecond);
}

BitrateRange SubBitrateRanges(int standard, int framesPerSecond)
{
    return standard == 0 ? rowOf(SubPal, framesPerSecond) : rowOf(SubNtsc, framesPerSecond);
}

int singleBitrateIndex(int position, int framesPerSecond)
{
    for (size_t i = 0; i < std::size(SingleFrameRates); ++i) {
        // Unlike rowOf, only an exact rate counts: 5 is not listed and ends in -1.
        if (SingleFrameRates[i] != framesPerSecond)
            continue;
        if (position == 0)
            return SinglePosition0[i];
        return position == 1 ? SinglePosition1[i] : SingleOther[i];
    }
    return -1;
}

const QList<int>& editionFrameRates()
{
    // Built once from the array that singleBitrateIndex searches, so each offered rate has an
    // index there.
    static const QList<int> rates(std::begin(SingleFrameRates), std::end(SingleFrameRates));
    return rates;
}

int mainBitrateIndex(int kbps)
{
    // Only exact values match: 1000 gives -1, not the index of 1024, so callers must test the
    // result before indexing.
    for (int i = 0; i < MainBitrateCount; ++i) {
        if (MainBitrateList[i] == kbps)
            return i;
    }
    return -1;
}

int subBitrateIndex(int kbps)
{
    // The table's own last value counts here: 1526 gives 19, while 1536 gives -1.
    for (int i = 0; i < SubBitrateCount; ++i) {
        if (SubBitrateList[i] == kbps)
            return i;
    }
    return -1;
}

} // namespace StreamLists
