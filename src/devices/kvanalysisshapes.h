#pragma once

#include <QtGlobal>

// Analytics rule shapes in the recorder's 704 x 576 reference frame; the overlay painter scales
// them to its window.

struct PeaLineShape
{
    qint16 startX = 0, startY = 0;
    qint16 endX = 0, endY = 0;
    qint16 midX = 0, midY = 0;
    qint16 arrowX = 0, arrowY = 0;
    qint16 secondArrowX = -1, secondArrowY = -1; // both -1 for a one-way line
};

struct PeaPerimeterShape
{
    qint16 points[16] = {}; // eight points, each x then y
};

struct OscAreaShape
{
    qint16 x1 = 0, y1 = 0, x2 = 0, y2 = 0; // two corners
};

static_assert(sizeof(PeaLineShape) == 20);
static_assert(sizeof(PeaPerimeterShape) == 32);
static_assert(sizeof(OscAreaShape) == 8);
