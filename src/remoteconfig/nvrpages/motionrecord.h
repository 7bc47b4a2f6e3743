#pragma once

#include "platform/records/motionchannelrecord.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>

// The page-side reading and editing of a channel's motion record: the grid a page shows, the
// rectangles in surface pixels, and copying between channels.
namespace MotionChannelRecord {

struct Geometry
{
    int rows = 12;
    int columns = 15;
};

// The grid a page shows: by the recorder's area layout (device information byte 221), its kind
// and video standard (byte 167), or on kind 3 with layout 2 the channel record's own numbers.
Geometry geometryFor(int areaLayout, int deviceKind, int videoStandard, const QByteArray* record);
bool isRectangleMode(const Geometry& geometry);
// Where the cell mask lies in the record for an area layout.
int maskOffset(int areaLayout);
int maskBytes(int areaLayout);

int cellBit(int row, int column, int columns);
bool cellSet(const unsigned char* mask, int maskSize, int bit);

// Rectangle i of the record, in the reference frame; empty when absent.
bool rectanglePresent(const QByteArray& record, int slot);
QRect rectangle(const QByteArray& record, int slot);
void setRectangle(QByteArray& record, int slot, const QRect& reference);
void removeRectangle(QByteArray& record, int slot);
// Bit i set when rectangle i is present (presence byte exactly 1).
int occupiedSlots(const QByteArray& record);

// Between the reference frame and a surface of the given size, rounding half up.
QRect toSurface(const QRect& reference, const QSize& surface);
QRect toReference(const QPoint& start, const QPoint& end, const QSize& surface);

// Copies the settings of one channel onto another: everything from byte 8 on except the
// recording channels and the grid geometry. On kind 3 a target whose geometry differs in
// either number keeps its own area and sensitivity, as a mask of another grid means nothing.
void copySettings(const QByteArray& from, QByteArray& to, int deviceKind, const Geometry& shown);

} // namespace MotionChannelRecord
