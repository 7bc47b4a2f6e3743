#pragma once

#include <QList>

// The built-in tables behind the older recorders' stream pages: the bitrates a list position or
// stored code stands for, and which of them a frame rate and picture size allow.
namespace StreamLists {

// Main-stream bitrates in Kbps, by code (index).
constexpr int MainBitrateCount = 22;
extern const int MainBitrateList[MainBitrateCount];
// Sub-stream bitrates in Kbps, by index. The last is the recorders' own 1526, not 1536.
constexpr int SubBitrateCount = 20;
extern const int SubBitrateList[SubBitrateCount];

// Lowest and highest bitrate index a frame rate allows.
struct BitrateRange
{
    int low = 0;
    int high = 0;
};

// The main-stream range of MainBitrateRanges: standard 0 PAL, other NTSC; position 0, 1 or any
// other resolution position; frame rates outside the table read its nearest row.
BitrateRange MainBitrateRanges(int standard, int position, int framesPerSecond);
// The sub-stream range of SubBitrateRanges.
BitrateRange SubBitrateRanges(int standard, int framesPerSecond);
// The one bitrate index the single-value tables give (PAL, two editions); -1 for a frame rate
// the tables do not list.
int singleBitrateIndex(int position, int framesPerSecond);
// The frame rates the same two editions offer in PAL.
const QList<int>& editionFrameRates();
// The MainBitrateList index of a Kbps value; -1 when it is none of them.
int mainBitrateIndex(int kbps);
int subBitrateIndex(int kbps);

} // namespace StreamLists
