#pragma once

// A channel's motion detection (516): 272 bytes per channel, one array in channel order. The
// area is either a cell mask (bit r x columns + c, least significant bit first) or, on channels
// that report a 200 x 200 or 201 x 201 grid, up to four rectangles in the 704 x 576 reference
// frame.
namespace MotionChannelRecord {
constexpr int ParamId = 516;
constexpr int Size = 272;

constexpr int OffsetSensitivity = 8;
constexpr int OffsetMotionOn = 9;
constexpr int OffsetScreenSwitch = 10;
constexpr int OffsetLatch = 11;
constexpr int OffsetRecordChannels = 12; // 32-bit
constexpr int OffsetRecordDelay = 16;
constexpr int OffsetRecordOn = 17;
constexpr int OffsetMailSwitch = 18;
constexpr int OffsetBuzzer = 19;
constexpr int OffsetSmallMask = 20; // the cell mask of area layout 0
constexpr int SmallMaskBytes = 32;
constexpr int OffsetRows = 52;
constexpr int OffsetColumns = 53;
constexpr int OffsetOutputOn = 54;
constexpr int OffsetDuration = 55;
constexpr int OffsetOutputs = 56; // one byte per output
constexpr int MaxOutputs = 16;
constexpr int OffsetArea = 72; // the cell mask of the other area layouts
constexpr int AreaBytes = 200;
// Rectangle mode: a presence byte per rectangle, then per rectangle left, top, width and height
// (signed 16-bit), then a sensitivity byte per rectangle.
constexpr int OffsetPresent = 72;
constexpr int OffsetRectangles = 76;
constexpr int RectangleBytes = 8;
constexpr int OffsetRectangleSensitivity = 108;
constexpr int Rectangles = 4;

constexpr int ReferenceWidth = 704;
constexpr int ReferenceHeight = 576;
constexpr int RectangleRows = 200;
constexpr int SingleSensitivityRectangleRows = 201;

// Where rectangle slot begins.
constexpr int rectangleOffset(int slot)
{
    return OffsetRectangles + RectangleBytes * slot;
}
} // namespace MotionChannelRecord
