/*
 * Turns the raw bytes of a channel's motion record into grid sizes, mask bits and rectangles, and
 * writes rectangles and copied settings back. The functions keep no state: callers pass in the
 * record, and edits change only the byte array given. For a grid, geometryFor supplies the column
 * count that cellBit needs, and cellSet tests the resulting bit. For rectangles, a drag passes
 * through toReference before setRectangle stores it, and toSurface maps a stored one back to
 * pixels.
 */
#include "remoteconfig/nvrpages/motionrecord.h"

#include "remoteconfig/common/recordfields.h"

#include <QtGlobal>

#include <cmath>
#include <cstring>

namespace MotionChannelRecord {

Geometry geometryFor(int areaLayout, int deviceKind, int videoStandard, const QByteArray* record)
{
    // Combinations matched by no branch below, such as layout 2 with a null record, keep the
    // default 12 x 15.
    Geometry g;
    const bool newer = deviceKind == 3 || deviceKind == 4;
    if (areaLayout == 1) {
        g.rows = videoStandard == 0 ? 36 : 30;
        g.columns = 44;
    } else if (areaLayout == 0 && newer) {
        g.rows = 15;
        g.columns = 16;
    } else if (areaLayout == 0) {
        g.rows = videoStandard == 0 ? 12 : 10;
        g.columns = 15;
    } else if (areaLayout == 2 && deviceKind == 3 && record) {
        g.rows = RecordFields::u8(*record, OffsetRows);
        g.columns = RecordFields::u8(*record, OffsetColumns);
    }
    return g;
}

bool isRectangleMode(const Geometry& geometry)
{
    return geometry.rows == RectangleRows || geometry.columns == RectangleRows
        || geometry.rows == SingleSensitivityRectangleRows;
}

// Pass the same layout to maskBytes, since the two mask fields differ in both place and size.
int maskOffset(int areaLayout)
{
    return areaLayout != 0 ? OffsetArea : OffsetSmallMask;
}

int maskBytes(int areaLayout)
{
    return areaLayout != 0 ? AreaBytes : SmallMaskBytes;
}

int cellBit(int row, int column, int columns)
{
    return row * columns + column;
}

// Bits run from the lowest of each byte: with 15 columns, row 2, column 3 is bit 33, found in byte
// 4 at position 1.
bool cellSet(const unsigned char* mask, int maskSize, int bit)
{
    // The negative test is needed because -1 / 8 is 0 and would pass the size test.
    if (bit < 0 || bit / 8 >= maskSize)
        return false;
    return (mask[bit / 8] >> (bit % 8)) & 1;
}

bool rectanglePresent(const QByteArray& record, int slot)
{
    return slot >= 0 && slot < Rectangles && RecordFields::u8(record, OffsetPresent + slot) != 0;
}

QRect rectangle(const QByteArray& record, int slot)
{
    if (slot < 0 || slot >= Rectangles)
        return QRect();
    const int at = rectangleOffset(slot);
    // The casts restore the sign, so a stored 65535 reads as -1.
    return QRect(qint16(RecordFields::u16(record, at)), qint16(RecordFields::u16(record, at + 2)),
        qint16(RecordFields::u16(record, at + 4)), qint16(RecordFields::u16(record, at + 6)));
}

void setRectangle(QByteArray& record, int slot, const QRect& reference)
{
    if (slot < 0 || slot >= Rectangles)
        return;
    const int at = rectangleOffset(slot);
    RecordFields::setU16(record, at, quint16(qint16(reference.left())));
    RecordFields::setU16(record, at + 2, quint16(qint16(reference.top())));
    RecordFields::setU16(record, at + 4, quint16(qint16(reference.width())));
    RecordFields::setU16(record, at + 6, quint16(qint16(reference.height())));
    // Writes exactly 1 because occupiedSlots counts no other value.
    RecordFields::setU8(record, OffsetPresent + slot, 1);
}

void removeRectangle(QByteArray& record, int slot)
{
    if (slot < 0 || slot >= Rectangles)
        return;
    RecordFields::setU8(record, OffsetPresent + slot, 0);
    for (int i = 0; i < 8; ++i)
        RecordFields::setU8(record, rectangleOffset(slot) + i, 0);
}

// Slots 0 and 2 present give 5.
int occupiedSlots(const QByteArray& record)
{
    int mask = 0;
    for (int slot = 0; slot < Rectangles; ++slot) {
        if (RecordFields::u8(record, OffsetPresent + slot) == 1)
            mask |= 1 << slot;
    }
    return mask;
}

namespace {

// Ties go upward for negatives too: -2.5 becomes -2, where std::round would give -3.
int halfUp(double value)
{
    return int(std::floor(value + 0.5));
}

} // namespace

QRect toSurface(const QRect& reference, const QSize& surface)
{
    const double sx = double(surface.width()) / ReferenceWidth;
    const double sy = double(surface.height()) / ReferenceHeight;
    // Position and size round separately, so the far edge can be a pixel off: left 10.4 and width
    // 5.4 end at 15, not 16.
    return QRect(halfUp(reference.left() * sx), halfUp(reference.top() * sy), halfUp(reference.width() * sx),
        halfUp(reference.height() * sy));
}

// The drag may run in either direction; a press without movement gives zero width and height.
QRect toReference(const QPoint& start, const QPoint& end, const QSize& surface)
{
    if (surface.width() <= 0 || surface.height() <= 0)
        return QRect();
    const int left = qMin(start.x(), end.x());
    const int right = qMax(start.x(), end.x());
    const int top = qMin(start.y(), end.y());
    const int bottom = qMax(start.y(), end.y());
    const double sx = double(ReferenceWidth) / surface.width();
    const double sy = double(ReferenceHeight) / surface.height();
    return QRect(halfUp(left * sx), halfUp(top * sy), halfUp((right - left) * sx), halfUp((bottom - top) * sy));
}

void copySettings(const QByteArray& from, QByteArray& to, int deviceKind, const Geometry& shown)
{
    if (from.size() < Size || to.size() < Size)
        return;
    const QByteArray keepChannels = to.mid(OffsetRecordChannels, 4);
    const QByteArray keepGeometry = to.mid(OffsetRows, 2);
    // Compares the target with the grid on show, not with the source record.
    const bool otherGrid = deviceKind == 3
        && (RecordFields::u8(to, OffsetRows) != shown.rows || RecordFields::u8(to, OffsetColumns) != shown.columns);
    // Saved before the block copy below overwrites it; covers everything from the area to the
    // record's end.
    const QByteArray keepArea = to.mid(OffsetArea, Size - OffsetArea);
    const char keepSensitivity = to.at(OffsetSensitivity);
    std::memcpy(to.data() + OffsetSensitivity, from.constData() + OffsetSensitivity, size_t(Size - OffsetSensitivity));
    std::memcpy(to.data() + OffsetRecordChannels, keepChannels.constData(), 4);
    std::memcpy(to.data() + OffsetRows, keepGeometry.constData(), 2);
    if (otherGrid) {
        std::memcpy(to.data() + OffsetArea, keepArea.constData(), size_t(keepArea.size()));
        to[OffsetSensitivity] = keepSensitivity;
    }
}

} // namespace MotionChannelRecord
