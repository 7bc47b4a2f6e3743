#pragma once

#include <QByteArray>
#include <QPoint>
#include <QtGlobal>

#include <array>

// Records of the perimeter and line-crossing rules (566) and of the object left and removed
// areas (568), one per channel, and the geometry both pages share with the recorder: shapes
// travel in a 704 x 576 reference frame whatever the picture's real size. Kept apart from the
// widgets so that the byte layout and the arithmetic can be checked without a window.

namespace PeaChannelRecord {
constexpr int ParamId = 566;
constexpr int Size = 288;
constexpr int AnalysisOn = 8;
constexpr int List1469 = 9; // entries 0-4
constexpr int List1470 = 10; // entries 0-3
constexpr int List1462 = 11; // entries 0-3
constexpr int Outputs = 12; // one byte per output
constexpr int MaxOutputs = 4;
constexpr int RecordChannels = 16; // 32-bit, bit i = channel i
constexpr int RecordOn = 20;
constexpr int Switch1467 = 21;
constexpr int Switch1468 = 22;
constexpr int Switch1464 = 23;
constexpr int SwitchMask = 24; // bit r = rule r on
constexpr int TypeMask = 25; // bit r = rule r is a perimeter, clear a line
constexpr int TwoWayMask = 26; // bit r = line r alarms in both directions
constexpr int Slots = 32;
constexpr int SlotSize = 32;
constexpr int SlotCount = 8;
constexpr int EditableRules = 4; // the page edits slots 0-3; 4-7 go back as they came
constexpr int CopiedFrom = 8; // bytes 8 to the end go to other channels
} // namespace PeaChannelRecord

// The alarm settings of the object record sit at the same offsets as those of the rule record.
namespace OscChannelRecord {
constexpr int ParamId = 568;
constexpr int Size = 296;
constexpr int AnalysisOn = 8;
constexpr int SwitchMask = 24;
constexpr int TypeMask = 25; // bit r = object removed, clear = object left
constexpr int SceneMask = 26;
constexpr int AreaEnable = 32; // 8 bytes, byte r: bit a = area a of rule r in use
constexpr int Areas = 40; // 32 slots of 8 bytes, area a of rule r at slot 4r + a
constexpr int AreaSize = 8;
constexpr int RuleCount = 8;
constexpr int AreasPerRule = 4;
constexpr int AreaCount = RuleCount * AreasPerRule;
constexpr int EditableRules = 4; // rules the rule number list offers
constexpr int CopiedFrom = 8;
} // namespace OscChannelRecord

// One rule of a rule record: a line (start, end, the rest 0xFF), eight perimeter points, or
// nothing (all 0xFF). Values in the reference frame.
struct PeaRuleSlot
{
    std::array<qint16, 16> values {};

    // A slot holds a shape when its first point lies in the frame's positive quarter.
    bool holdsShape() const { return values[0] >= 0 && values[1] >= 0; }

    static PeaRuleSlot read(const QByteArray& record, int rule);
    void write(QByteArray& record, int rule) const;
    static PeaRuleSlot empty();
};

// One area of an object record: top-left and bottom-right corner in the reference frame.
struct OscAreaSlot
{
    qint16 x1 = -1, y1 = -1, x2 = -1, y2 = -1;

    // Recorders send unused areas as -1 or as all zeros.
    bool holdsArea() const { return x1 != -1 && !(x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0); }

    static OscAreaSlot read(const QByteArray& record, int index);
    void write(QByteArray& record, int index) const;
};

// A line rule as the page draws it, in preview pixels: its ends, its midpoint and the two ends
// of the direction tick (one-way lines draw A to the midpoint, two-way lines A to B).
struct PeaEditLine
{
    qint16 startX = 0, startY = 0;
    qint16 endX = 0, endY = 0;
    qint16 midX = 0, midY = 0;
    qint16 tickAX = 0, tickAY = 0;
    qint16 tickBX = 0, tickBY = 0;

    static PeaEditLine between(QPoint start, QPoint end);
};

// A perimeter rule in preview pixels; a point not placed is (-1, -1).
struct PeaEditPerimeter
{
    std::array<qint16, 16> points {};

    static PeaEditPerimeter unplaced();
    QPoint point(int k) const { return QPoint(points[size_t(2 * k)], points[size_t(2 * k + 1)]); }
    void setPoint(int k, QPoint at);
    static bool placed(QPoint at) { return at.x() >= 0 && at.y() >= 0; }
    int placedCount() const;
};

namespace ReferenceFrame {
constexpr int Width = 704;
constexpr int Height = 576;

// Rule pages truncate both ways.
int toPreviewTruncated(int value, int previewSize, int referenceSize);
int toReferenceTruncated(int value, int previewSize, int referenceSize);
// Area pages round half up both ways.
int toPreviewRounded(int value, int previewSize, int referenceSize);
int toReferenceRounded(int value, int previewSize, int referenceSize);
} // namespace ReferenceFrame
