/*
 * Converts perimeter, line and area shapes between the 16-bit fields of a channel record and the
 * coordinates a page draws with. The slot types read and write fixed offsets in the caller's
 * record, the edit types hold preview-pixel geometry, and the ReferenceFrame functions scale one
 * coordinate from one size to the other. No state is kept between calls, and -1 marks an unset
 * coordinate in slots and perimeters alike.
 */
#include "remoteconfig/nvrpages/analyticsrecords.h"

#include "remoteconfig/common/recordfields.h"

#include <cmath>
#include <limits>

namespace {

// NaN gives 0, 40000 gives 32767 and -1.5 gives -1. The tests must come before the cast, because
// converting NaN or an out-of-range double to an integer is undefined.
qint16 clamped16(double value)
{
    if (!(value == value))
        return 0;
    if (value > std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    if (value < std::numeric_limits<qint16>::min())
        return std::numeric_limits<qint16>::min();
    return qint16(std::trunc(value));
}

qint16 readValue(const QByteArray& record, int offset)
{
    // The cast turns a stored 0xFFFF into -1.
    return qint16(RecordFields::u16(record, offset));
}

} // namespace

// Each value is checked on its own, so a record that ends inside the slot keeps the values before
// the cut and gives -1 for the rest. Rule 2 starts at byte 32 + 2 * 32 = 96.
PeaRuleSlot PeaRuleSlot::read(const QByteArray& record, int rule)
{
    PeaRuleSlot slot;
    const int base = PeaChannelRecord::Slots + rule * PeaChannelRecord::SlotSize;
    for (int i = 0; i < int(slot.values.size()); ++i)
        slot.values[size_t(i)]
            = RecordFields::fits(record, base + 2 * i, 2) ? readValue(record, base + 2 * i) : qint16(-1);
    return slot;
}

void PeaRuleSlot::write(QByteArray& record, int rule) const
{
    const int base = PeaChannelRecord::Slots + rule * PeaChannelRecord::SlotSize;
    for (int i = 0; i < int(values.size()); ++i)
        RecordFields::setU16(record, base + 2 * i, quint16(values[size_t(i)]));
}

PeaRuleSlot PeaRuleSlot::empty()
{
    PeaRuleSlot slot;
    slot.values.fill(-1);
    return slot;
}

// Takes an area whole or not at all: if its 8 bytes do not fit, the corners stay at -1. Area 2 of
// rule 1 has index 6 and starts at byte 40 + 6 * 8 = 88.
OscAreaSlot OscAreaSlot::read(const QByteArray& record, int index)
{
    const int base = OscChannelRecord::Areas + index * OscChannelRecord::AreaSize;
    OscAreaSlot slot;
    if (!RecordFields::fits(record, base, OscChannelRecord::AreaSize))
        return slot;
    slot.x1 = readValue(record, base);
    slot.y1 = readValue(record, base + 2);
    slot.x2 = readValue(record, base + 4);
    slot.y2 = readValue(record, base + 6);
    return slot;
}

void OscAreaSlot::write(QByteArray& record, int index) const
{
    const int base = OscChannelRecord::Areas + index * OscChannelRecord::AreaSize;
    RecordFields::setU16(record, base, quint16(x1));
    RecordFields::setU16(record, base + 2, quint16(y1));
    RecordFields::setU16(record, base + 4, quint16(x2));
    RecordFields::setU16(record, base + 6, quint16(y2));
}

// From (0, 0) to (80, 0) the middle is (40, 0), P is (30, 0) and the tick ends are (40, -10) and
// (40, 10).
PeaEditLine PeaEditLine::between(QPoint start, QPoint end)
{
    const double sx = start.x(), sy = start.y(), ex = end.x(), ey = end.y();
    const double mx = std::trunc((sx + ex) * 0.5);
    const double my = std::trunc((sy + ey) * 0.5);
    // P: an eighth of the line's length from the middle towards the start; the tick ends are P
    // turned a quarter about the middle, one way and the other.
    const double px = std::trunc(0.625 * sx + 0.375 * ex);
    const double py = std::trunc(0.625 * sy + 0.375 * ey);
    PeaEditLine line;
    line.startX = clamped16(sx);
    line.startY = clamped16(sy);
    line.endX = clamped16(ex);
    line.endY = clamped16(ey);
    line.midX = clamped16(mx);
    line.midY = clamped16(my);
    line.tickAX = clamped16(mx + my - py);
    line.tickAY = clamped16(my + px - mx);
    line.tickBX = clamped16(mx + py - my);
    line.tickBY = clamped16(mx + my - px);
    return line;
}

PeaEditPerimeter PeaEditPerimeter::unplaced()
{
    PeaEditPerimeter perimeter;
    perimeter.points.fill(-1);
    return perimeter;
}

void PeaEditPerimeter::setPoint(int k, QPoint at)
{
    if (k < 0 || k >= 8)
        return;
    points[size_t(2 * k)] = clamped16(at.x());
    points[size_t(2 * k + 1)] = clamped16(at.y());
}

// Gaps do not end the count: points 0 and 5 alone give 2.
int PeaEditPerimeter::placedCount() const
{
    int count = 0;
    for (int k = 0; k < 8; ++k)
        count += placed(point(k)) ? 1 : 0;
    return count;
}

namespace ReferenceFrame {

// With a preview of 352 for a reference of 704, 101 becomes 50, and toReferenceTruncated returns
// 100, so a round trip can lose a unit. An unknown size of 0 gives 0 instead of a division by
// zero.
int toPreviewTruncated(int value, int previewSize, int referenceSize)
{
    return referenceSize > 0 ? int(std::trunc(double(previewSize) * value / referenceSize)) : 0;
}

int toReferenceTruncated(int value, int previewSize, int referenceSize)
{
    return previewSize > 0 ? int(std::trunc(double(value) * referenceSize / previewSize)) : 0;
}

// The same 101 becomes 51 here, since 50.5 + 0.5 is truncated.
int toPreviewRounded(int value, int previewSize, int referenceSize)
{
    return referenceSize > 0 ? int(std::trunc(double(previewSize) * value / referenceSize + 0.5)) : 0;
}

int toReferenceRounded(int value, int previewSize, int referenceSize)
{
    return previewSize > 0 ? int(std::trunc(double(value) * referenceSize / previewSize + 0.5)) : 0;
}

} // namespace ReferenceFrame
