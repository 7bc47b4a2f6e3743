/*
 * Turns stored parameter records into two things: dark rectangles painted over a picture, and
 * recording lists cut to the hours a schedule allows. parametersSet feeds both maps, which share
 * one lock. Mask rectangles are kept as fractions of the picture, so they fit whatever size is
 * painted, and a channel not yet held is read from the parameter store on first use. Schedule
 * changes are kept only in memory with their device time, so followSchedule can judge each stretch
 * by the change in force then; without any change it returns the segments as they came.
 */
#include "kvsimmasks.h"

#include "kvadaptercore.h"
#include "kvsimparamstore.h"
#include "kvsimrecorder.h"
#include "kvsimrecordings.h"

#include "platform/records/schedulerecords.h"

#include <QColor>
#include <QDateTime>
#include <QMutex>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstring>

namespace KVSimMasks {

namespace {

constexpr int IdMasks = 509;
constexpr int IdFactoryDefaults = 521;
constexpr int MaskSwitch = 8;
constexpr int MaskSlots = 12;
constexpr int MaskSlotSize = 24;
constexpr int SlotsPerRecord = 4;
constexpr qint64 HourUs = 3600LL * 1000 * 1000;
constexpr qint64 SecondUs = 1000LL * 1000;

const QColor MaskColour(24, 24, 24);

// Copies the bytes because a record offset need not be aligned for a qint32. An offset outside the
// record reads as 0, so callers need no range check of their own.
qint32 wordAt(const QByteArray& record, int offset)
{
    qint32 value = 0;
    if (offset >= 0 && offset + 4 <= record.size())
        std::memcpy(&value, record.constData() + offset, 4);
    return value;
}

struct RecorderMasks
{
    // The pixel size the fractions were divided by; empty until a channel is set or read.
    QSize frame;
    QHash<int, QList<QRectF>> channels; // fractions of the picture
};

struct ScheduleChange
{
    qint64 deviceTimeUs = 0;
    // One word for each weekday, Sunday at index 0; bit h stands for the hour starting at h.
    quint32 hours[7] {};
};

// Guards both maps. It is not held while the adapter core or the parameter store is called.
QMutex g_lock;
QHash<QString, RecorderMasks> g_masks;
// By recorder, then channel. Changes are appended, not replaced, since older recordings are still
// cut by the earlier ones.
QHash<QString, QHash<int, QList<ScheduleChange>>> g_schedules;

QList<QRectF> fractionsOf(const QByteArray& record, const QSize& frame)
{
    QList<QRectF> fractions;
    // Keeps the divisions below from dividing by zero. With a 704 wide frame, a mask at x 352
    // becomes 0.5.
    if (frame.isEmpty())
        return fractions;
    for (const QRect& mask : masksOfRecord(record)) {
        fractions.append(QRectF(double(mask.x()) / frame.width(), double(mask.y()) / frame.height(),
            double(mask.width()) / frame.width(), double(mask.height()) / frame.height()));
    }
    return fractions;
}

} // namespace

// The pixel grid in which a recorder of this kind gives its mask coordinates.
QSize deviceFrame(int deviceKind)
{
    return deviceKind == 4 ? QSize(1280, 720) : QSize(704, 576);
}

QList<QRect> masksOfRecord(const QByteArray& record)
{
    QList<QRect> masks;
    // The four slots need 12 + 4 * 24 = 108 bytes; a shorter record has no masks, nor has one
    // whose switch byte is 0.
    if (record.size() < MaskSlots + SlotsPerRecord * MaskSlotSize || record.at(MaskSwitch) == 0)
        return masks;
    for (int slot = 0; slot < SlotsPerRecord; ++slot) {
        const int at = MaskSlots + slot * MaskSlotSize;
        // The first slot not marked 1 ends the list, so slots after it are not looked at. Slot 1,
        // for example, starts at byte 36 and has its mark at byte 40.
        if (wordAt(record, at + 4) != 1)
            break;
        const QRect mask(wordAt(record, at + 8), wordAt(record, at + 12), wordAt(record, at + 16),
            wordAt(record, at + 20));
        if (mask.width() > 0 && mask.height() > 0)
            masks.append(mask);
    }
    return masks;
}

QList<QRectF> maskFractions(const QString& recorderId, int channel)
{
    {
        QMutexLocker locker(&g_lock);
        const auto recorder = g_masks.constFind(recorderId);
        if (recorder != g_masks.cend()) {
            // An empty list found here is an answer too: a channel without masks is not read from
            // the store again.
            const auto found = recorder->channels.constFind(channel);
            if (found != recorder->channels.cend())
                return *found;
        }
    }
    // Not known yet (a restart, or a channel never looked at): read what the store keeps, with
    // no lock of ours held. A set that lands meanwhile wins over what is read here.
    QSize frame;
    {
        QMutexLocker locker(&g_lock);
        frame = g_masks.value(recorderId).frame;
    }
    if (frame.isEmpty()) {
        KVSimRecorder recorder;
        // Nothing is cached for an unknown recorder, so a later call tries again.
        if (!KVAdapterCore::instance().recorderSnapshot(recorderId, &recorder))
            return {};
        frame = deviceFrame(recorder.deviceKind());
    }
    QByteArray record;
    const QList<QRectF> fractions = KVSimParamStore::storedRecord(recorderId, IdMasks, channel, &record)
        ? fractionsOf(record, frame)
        : QList<QRectF>();
    QMutexLocker locker(&g_lock);
    RecorderMasks& masks = g_masks[recorderId];
    if (masks.frame.isEmpty())
        masks.frame = frame;
    if (!masks.channels.contains(channel))
        masks.channels.insert(channel, fractions);
    return masks.channels.value(channel);
}

void paintMasks(QPainter& painter, const QString& recorderId, int channel, const QSizeF& pictureSize,
    const QTransform& toSurface, const QRect& target)
{
    const QList<QRectF> fractions = maskFractions(recorderId, channel);
    if (fractions.isEmpty())
        return;
    painter.save();
    painter.setClipRect(target);
    for (const QRectF& fraction : fractions) {
        const QRectF picture(fraction.x() * pictureSize.width(), fraction.y() * pictureSize.height(),
            fraction.width() * pictureSize.width(), fraction.height() * pictureSize.height());
        // From fractions to picture pixels, then to the surface. Under a rotation mapRect gives
        // the bounding rectangle, which still covers the whole mask.
        painter.fillRect(toSurface.mapRect(picture), MaskColour);
    }
    painter.restore();
}

// The hours in which a schedule record lets this weekday record, as bits. Mode 1 joins two words,
// any other mode three rows; an hour set in one of them is enough. A short record or a weekday out
// of range gives 0, no hour at all.
quint32 scheduledHours(const QByteArray& record, int weekday)
{
    if (weekday < 0 || weekday >= RecordScheduleRecord::Weekdays
        || record.size() < RecordScheduleRecord::Size)
        return 0;
    if (quint8(record.at(RecordScheduleRecord::OffsetMode)) == 1)
        return quint32(wordAt(record, RecordScheduleRecord::OffsetMode1First + weekday * 4)
            | wordAt(record, RecordScheduleRecord::OffsetMode1Third + weekday * 4));
    quint32 hours = 0;
    for (int row = 0; row < 3; ++row)
        hours |= quint32(wordAt(record, RecordScheduleRecord::rowWordOffset(row, weekday)));
    return hours;
}

void parametersSet(const KVSimRecorder& recorder, int paramId, const QHash<QString, QByteArray>& records)
{
    if (paramId == IdFactoryDefaults) {
        QMutexLocker locker(&g_lock);
        // With the entry gone, the next maskFractions reads the store afresh.
        g_masks.remove(recorder.id);
        return;
    }
    if (paramId != IdMasks && paramId != RecordScheduleRecord::ParamId)
        return;
    const QSize frame = deviceFrame(recorder.deviceKind());
    const qint64 now = KVAdapterCore::instance().recorderClock(recorder.id);
    QMutexLocker locker(&g_lock);
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        bool ok = false;
        // The channel is the second part of the key: "a/3/b" gives 3. Keys without a number there
        // are skipped.
        const int channel = it.key().section(QLatin1Char('/'), 1, 1).toInt(&ok);
        if (!ok)
            continue;
        if (paramId == IdMasks) {
            RecorderMasks& masks = g_masks[recorder.id];
            masks.frame = frame;
            masks.channels.insert(channel, fractionsOf(it.value(), frame));
            continue;
        }
        ScheduleChange change;
        change.deviceTimeUs = now;
        for (int day = 0; day < 7; ++day)
            change.hours[day] = scheduledHours(it.value(), day);
        g_schedules[recorder.id][channel].append(change);
    }
}

QList<KVRecordSegment> followSchedule(
    const QString& recorderId, int channel, const QList<KVRecordSegment>& segments)
{
    QList<ScheduleChange> changes;
    {
        QMutexLocker locker(&g_lock);
        const auto recorder = g_schedules.constFind(recorderId);
        if (recorder == g_schedules.cend())
            return segments;
        changes = recorder->value(channel);
    }
    if (changes.isEmpty())
        return segments;
    const qint64 firstChange = changes.first().deviceTimeUs;
    // Whether the second starting at t may be recorded: before the first change always, after it
    // as the latest change before t says.
    auto recorded = [&changes, firstChange](qint64 t) {
        if (t < firstChange)
            return true;
        // Changes lie in the order they were set, so of two with the same time the later one
        // governs.
        const ScheduleChange* governing = &changes.first();
        for (const ScheduleChange& change : changes) {
            if (change.deviceTimeUs <= t)
                governing = &change;
        }
        // Read as UTC so that the host's time zone does not shift the hour. Qt counts Sunday as 7,
        // which the remainder turns into index 0.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(t / 1000, Qt::UTC);
        const int weekday = at.date().dayOfWeek() % 7;
        return ((governing->hours[weekday] >> at.time().hour()) & 1u) != 0;
    };
    QList<KVRecordSegment> out;
    for (const KVRecordSegment& segment : segments) {
        const qint64 start = KVSimRecordingPlan::deviceTime(segment.start);
        const qint64 end = KVSimRecordingPlan::deviceTime(segment.end);
        if (end <= firstChange) {
            out.append(segment);
            continue;
        }
        // Cut at the first change and at every hour after it; pieces next to each other that are
        // both kept stay one recording.
        QList<qint64> cuts { start };
        if (firstChange > start)
            cuts.append(firstChange);
        // Starts at the next full hour: from 10:20 the first cut is 11:00.
        for (qint64 hour = (qMax(start, firstChange) / HourUs + 1) * HourUs; hour < end; hour += HourUs)
            cuts.append(hour);
        for (const ScheduleChange& change : std::as_const(changes)) {
            if (change.deviceTimeUs > start && change.deviceTimeUs < end
                && !cuts.contains(change.deviceTimeUs))
                cuts.append(change.deviceTimeUs);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.append(end);
        // Start of the piece being kept, -1 while none is open.
        qint64 keptFrom = -1;
        auto flush = [&](qint64 to) {
            if (keptFrom < 0 || to <= keptFrom)
                return;
            KVRecordSegment piece = segment;
            piece.start = KVSimRecordingPlan::adapterTime(keptFrom);
            piece.end = KVSimRecordingPlan::adapterTime(to);
            // The size is shared out by duration: 30 minutes of a two-hour segment of 1000 get
            // 250.
            const double share = end > start ? double(to - keptFrom) / double(end - start) : 1.0;
            piece.size = quint32(double(segment.size) * share);
            out.append(piece);
        };
        for (int i = 0; i + 1 < cuts.size(); ++i) {
            const qint64 a = cuts.at(i);
            const qint64 b = cuts.at(i + 1);
            if (b <= a)
                continue;
            // Testing the start is enough, as the answer can change only at a cut.
            if (recorded(a)) {
                if (keptFrom < 0)
                    keptFrom = a;
            } else {
                // A piece ends one second before an hour that records nothing.
                flush(qMax(keptFrom, a - SecondUs));
                keptFrom = -1;
            }
        }
        // A piece still open runs to the segment's own end, without the second taken off.
        flush(end);
    }
    return out;
}

void fillDefaultSchedule(QByteArray& record)
{
    if (record.size() < RecordScheduleRecord::Size)
        return;
    // Bits 0 to 23, one for each hour. Only row 0 is written; the mode byte and the other rows
    // stay as they are.
    const quint32 allDay = 0x00FFFFFFu;
    for (int day = 0; day < RecordScheduleRecord::RowWordsPerMode; ++day)
        std::memcpy(record.data() + RecordScheduleRecord::rowWordOffset(0, day), &allDay, 4);
}

void forget()
{
    QMutexLocker locker(&g_lock);
    g_masks.clear();
    g_schedules.clear();
}

} // namespace KVSimMasks
