#pragma once

#include "mainwindow/windowstatus.h"

// What a start may rebuild from a layout file. The file is the user's and may have been edited
// or damaged: before the windows are rebuilt, every value is brought into the range its field
// has, and what no range can hold is left out.
namespace LayoutFileCheck {

// The grid layouts there are and the most tiles a live-view page makes.
constexpr int gridLayouts = 18;
constexpr int tilesPerPage = 128;
// The page's own automatic switch interval as the slider's index.
constexpr int firstSwitchInterval = 1;
constexpr int lastSwitchInterval = 5;
// A screenIndex that names no layout: the live-view page keeps its own.
constexpr int noGridLayout = -1;

// Pages of an unknown kind are left out; a live-view page keeps one page state and a map page
// one map, every other page neither; tiles outside the grid, of no channel or shown twice are
// left out; flags become 0 or 1; an index or interval out of its range becomes its default.
// A window geometry that no screen could hold becomes a null rectangle; one whose title bar lies
// outside every screen's work area is moved onto the screen it overlaps most.
QList<WindowStatus> checked(const QList<WindowStatus>& windows);

// Puts a window's pages in their tab order: position p takes the first page at p or later whose
// order is p; a position that no page claims keeps what stands there.
void sortByOrder(QList<ViewStatus>& views);

} // namespace LayoutFileCheck
