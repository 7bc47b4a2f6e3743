#pragma once

#include "qkvadapterrecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>

class KVSimRecorder;
class QPainter;
class QTransform;

// What the privacy masks (509) and the recording schedules (520) a client sets do to a simulated
// recorder. A channel's switched-on masks blank their rectangles, given in the device frame
// (704 x 576, 1280 x 720 on kind 4), out of every picture made of the channel: served, captured
// and recorded. Recordings the recorder makes after a schedule change follow the schedule: an
// hour left empty on its weekday gets no new recording; what was recorded before stays.
//
// Threads: paintMasks runs on render and recording threads; parametersSet on the caller of the
// set, before the store takes the records. Nothing here holds its lock while it calls the
// library core or the parameter store.
namespace KVSimMasks {

// The device frame the masks of a recorder of that kind are given in.
QSize deviceFrame(int deviceKind);

// The switched-on masks of a 509 record, in the device frame.
QList<QRect> masksOfRecord(const QByteArray& record);

// The masks of a channel as fractions of the picture (empty when none is on).
QList<QRectF> maskFractions(const QString& recorderId, int channel);

// Fills the channel's masks with one flat colour on a picture of pictureSize pixels mapped into
// the painter by toSurface, clipped to target.
void paintMasks(QPainter& painter, const QString& recorderId, int channel, const QSizeF& pictureSize,
    const QTransform& toSurface, const QRect& target);

// The hours (bit h = hour h) a 520 record schedules on a weekday (0 Sunday .. 6 Saturday), any
// record type, in the record's mode.
quint32 scheduledHours(const QByteArray& record, int weekday);

// A recorder records all day, every day, until a client sets its schedule: the first row of
// every weekday of a default 520 record.
void fillDefaultSchedule(QByteArray& record);

// The parameter store is about to keep the records of a set ("<id>/<channel>" keys).
void parametersSet(const KVSimRecorder& recorder, int paramId, const QHash<QString, QByteArray>& records);

// Generated recordings of a channel, cut to the schedules set since the program started.
QList<KVRecordSegment> followSchedule(
    const QString& recorderId, int channel, const QList<KVRecordSegment>& segments);

// Forgets every mask and schedule change held (the store forgot its records).
void forget();

} // namespace KVSimMasks
