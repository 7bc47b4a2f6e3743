/*
 * Builds a channel's default motion record, computes where the synthetic content of its picture is
 * at a given time, and decides whether a record sees that content. detectsNow gathers a recorder's
 * device information, motion record and clock, has movingContent turn the clock into rectangles,
 * and hands everything to detects. defaultRecord and detects both take the cell layout from gridOf
 * and must pick the same mask field, or a default record would not cover the picture. Nothing is
 * kept between calls.
 */
#include "kvsimmotion.h"

#include "kvadaptercore.h"
#include "kvsimparamstore.h"
#include "qkvadaptercontrol.h"

#include "platform/records/motionchannelrecord.h"

#include <QHash>
#include <QtEndian>

#include <cstring>

namespace KVSimMotion {

namespace {

// Channels of recorders whose records carry their own grid start with this one.
constexpr int OwnGridRows = 18;
constexpr int OwnGridColumns = 22;

constexpr int InfoKindByte = 5; // bits 40-43 of the first word
constexpr int InfoStandard = 167;
constexpr int InfoAreaLayout = 221;

struct Grid
{
    int rows = 12;
    int columns = 15;
};

// Bytes outside the data read as 0, so an empty device information block counts as layout 0, kind
// 0 and standard 0, which gridOf turns into 12 rows of 15.
quint8 byteAt(const QByteArray& data, int offset)
{
    return offset >= 0 && offset < data.size() ? quint8(data.at(offset)) : 0;
}

// Combinations without a branch of their own, such as layout 2 on a kind other than 3, keep the
// defaults of Grid. record is null while a default record is being built, as it has no grid to
// read yet.
Grid gridOf(const QByteArray& info, const QByteArray* record)
{
    const int layout = byteAt(info, InfoAreaLayout);
    const int kind = byteAt(info, InfoKindByte) & 0x0F;
    const int standard = byteAt(info, InfoStandard);
    Grid g;
    if (layout == 1) {
        g.rows = standard == 0 ? 36 : 30;
        g.columns = 44;
    } else if (layout == 0 && (kind == 3 || kind == 4)) {
        g.rows = 15;
        g.columns = 16;
    } else if (layout == 0) {
        g.rows = standard == 0 ? 12 : 10;
        g.columns = 15;
    } else if (layout == 2 && kind == 3) {
        g.rows = record ? byteAt(*record, MotionChannelRecord::OffsetRows) : OwnGridRows;
        g.columns = record ? byteAt(*record, MotionChannelRecord::OffsetColumns) : OwnGridColumns;
    }
    return g;
}

double triangle(qint64 timeUs, qint64 periodUs)
{
    const double phase = double(timeUs % periodUs) / double(periodUs);
    return phase < 0.5 ? phase * 2.0 : 2.0 - phase * 2.0;
}

bool overlaps(const QRectF& a, const QList<QRectF>& content)
{
    for (const QRectF& c : content) {
        if (a.intersects(c))
            return true;
    }
    return false;
}

} // namespace

bool serves(int id)
{
    return id == MotionChannelRecord::ParamId;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int item)
{
    Q_UNUSED(item);
    QByteArray record(MotionChannelRecord::Size, '\0');
    qToLittleEndian<quint32>(quint32(MotionChannelRecord::Size), record.data());
    const QByteArray info = recorder.deviceInfoFor(nullptr);
    const Grid g = gridOf(info, nullptr);
    record[MotionChannelRecord::OffsetMotionOn] = 1;
    record[MotionChannelRecord::OffsetRows] = char(quint8(g.rows));
    record[MotionChannelRecord::OffsetColumns] = char(quint8(g.columns));
    const bool large = byteAt(info, InfoAreaLayout) != 0;
    const int offset = large ? MotionChannelRecord::OffsetArea : MotionChannelRecord::OffsetSmallMask;
    const int bytes = large ? MotionChannelRecord::AreaBytes : MotionChannelRecord::SmallMaskBytes;
    const int cells = qMin(g.rows * g.columns, bytes * 8);
    for (int bit = 0; bit < cells; ++bit)
        record[offset + bit / 8] = char(quint8(record.at(offset + bit / 8)) | (1u << (bit % 8)));
    return record;
}

QList<QRectF> movingContent(const QString& recorderId, int channel, qint64 deviceTimeUs, double aspect)
{
    // Puts each channel 6.13 s ahead of the one before it, and shifts recorders by up to 9.99 s,
    // so their pictures do not move in step.
    const qint64 time
        = deviceTimeUs + qint64(qHash(recorderId) % 1000u + uint(channel) * 613u) * 10'000;
    const double barWidth = 1.0 / 24;
    const QRectF bar((time % 4'000'000) / 4'000'000.0, 0, barWidth, 1);
    const double blockHeight = 1.0 / 6;
    // On a 704 x 576 picture the block measures 96 pixels both ways: 576 / 6 high, and 704 / 6 /
    // (704 / 576) wide.
    const double blockWidth = aspect > 0 ? blockHeight / aspect : blockHeight;
    // Scaling by 1 minus the block's size keeps the whole block inside the picture.
    const QRectF square(triangle(time, 3'100'000) * (1 - blockWidth), triangle(time, 2'300'000) * (1 - blockHeight),
        blockWidth, blockHeight);
    return { bar, square };
}

bool detects(const QByteArray& record, const QByteArray& info, const QList<QRectF>& content)
{
    if (record.size() < MotionChannelRecord::Size || byteAt(record, MotionChannelRecord::OffsetMotionOn) == 0)
        return false;
    const Grid g = gridOf(info, &record);
    const bool rectangles = g.rows == MotionChannelRecord::RectangleRows
        || g.columns == MotionChannelRecord::RectangleRows
        || g.rows == MotionChannelRecord::SingleSensitivityRectangleRows;
    if (rectangles) {
        for (int i = 0; i < MotionChannelRecord::Rectangles; ++i) {
            if (byteAt(record, MotionChannelRecord::OffsetPresent + i) != 1)
                continue;
            const int at = MotionChannelRecord::rectangleOffset(i);
            const auto field = [&](int offset) { return qint16(qFromLittleEndian<quint16>(record.constData() + at + offset)); };
            constexpr double width = MotionChannelRecord::ReferenceWidth;
            constexpr double height = MotionChannelRecord::ReferenceHeight;
            const QRectF area(field(0) / width, field(2) / height, field(4) / width, field(6) / height);
            // A rectangle without a positive width and height is skipped even when its present
            // byte is 1.
            if (area.isValid() && overlaps(area, content))
                return true;
        }
        return false;
    }
    if (g.rows <= 0 || g.columns <= 0)
        return false;
    const bool large = byteAt(info, InfoAreaLayout) != 0;
    const int offset = large ? MotionChannelRecord::OffsetArea : MotionChannelRecord::OffsetSmallMask;
    const int bits = (large ? MotionChannelRecord::AreaBytes : MotionChannelRecord::SmallMaskBytes) * 8;
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            // Cells are numbered row by row from the lowest bit: row 2, column 3 of a 15-column
            // grid is bit 33, which is bit 1 of byte 4.
            const int bit = r * g.columns + c;
            // Bit numbers grow through both loops, so the first cell past the mask ends the
            // search.
            if (bit >= bits)
                return false;
            if (!((byteAt(record, offset + bit / 8) >> (bit % 8)) & 1))
                continue;
            const QRectF cell(double(c) / g.columns, double(r) / g.rows, 1.0 / g.columns, 1.0 / g.rows);
            if (overlaps(cell, content))
                return true;
        }
    }
    return false;
}

bool detectsNow(const QString& recorderId, int channel)
{
    const QByteArray info = KVAdapterControl::deviceInfo(recorderId);
    const QByteArray record = KVSimParamStore::recordOf(recorderId, MotionChannelRecord::ParamId, channel);
    const qint64 now = KVAdapterCore::instance().recorderClock(recorderId);
    return detects(record, info, movingContent(recorderId, channel, now));
}

} // namespace KVSimMotion
