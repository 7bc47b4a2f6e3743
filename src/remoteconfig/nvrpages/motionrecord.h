#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>

// A channel's motion detection as recorders exchange it (516): 272 bytes per channel, one array
// in channel order. The area is either a cell mask (bit r x columns + c, least significant bit
// first) or, on channels that report a 200 x 200 or 201 x 201 grid, up to four rectangles in the
// 704 x 576 reference frame.
namespace MotionRecord {

constexpr int ParamId = 516;
constexpr int Size = 272;

constexpr int OffsetSensitivity = 8;
constexpr int OffsetMotionOn = 9;
constexpr int OffsetScreenSwitch = 10;
constexpr int OffsetLatch = 11;
constexpr int OffsetRecordChannels = 12;
constexpr int OffsetRecordDelay = 16;
constexpr int OffsetRecordOn = 17;
constexpr int OffsetMailSwitch = 18;
constexpr int OffsetBuzzer = 19;
constexpr int OffsetSmallMask = 20;
constexpr int SmallMaskBytes = 32;
constexpr int OffsetRows = 52;
constexpr int OffsetColumns = 53;
constexpr int OffsetOutputOn = 54;
constexpr int OffsetDuration = 55;
constexpr int OffsetOutputs = 56;
constexpr int MaxOutputs = 16;
constexpr int OffsetArea = 72;
constexpr int AreaBytes = 200;
constexpr int OffsetPresent = 72;
constexpr int OffsetRectangles = 76;
constexpr int OffsetRectangleSensitivity = 108;
constexpr int Rectangles = 4;

constexpr int ReferenceWidth = 704;
constexpr int ReferenceHeight = 576;
constexpr int RectangleRows = 200;
constexpr int SingleSensitivityRectangleRows = 201;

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

} // namespace MotionRecord
