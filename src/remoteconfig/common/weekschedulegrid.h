#pragma once

#include <QtGlobal>

// The week a schedule board edits: 8 rows of 48 half-hour cells, one byte per cell, inside a
// recorder's record. Rows 0-6 are the days shown (cell c = the half hour from c x 30 minutes);
// row 7 is carried but never shown. Bit t of a cell switches schedule type t on.
namespace WeekScheduleGrid {

constexpr int Days = 7;
constexpr int Rows = 8;
constexpr int Cells = 48;
constexpr int Size = Rows * Cells; // 384
constexpr int ShownSize = Days * Cells; // 336
constexpr int MaxTypes = 4;

inline int cellOffset(int day, int cell)
{
    return day * Cells + cell;
}

// Colours of the types' stripes.
constexpr int TypeRgb[MaxTypes][3] = { { 0, 150, 30 }, { 180, 150, 0 }, { 200, 0, 0 }, { 0, 102, 178 } };

} // namespace WeekScheduleGrid
