#pragma once

#include "kvsimrecorder.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

// Motion detection of the simulated recorders (a MotionChannelRecord per channel). By default every
// channel detects motion over its whole picture. A channel raises motion (191) only while its
// detection is on and the synthetic moving content of its picture overlaps a cell of its area
// (or one of its rectangles, on channels that report a 200 x 200 or 201 x 201 grid).
namespace KVSimMotion {

bool serves(int id);

// The record a channel has before the client sets one.
QByteArray defaultRecord(const KVSimRecorder& recorder, int item);

// The moving content of a channel's picture at a device time, as parts (0 to 1) of the picture:
// a bar sweeping across and a bouncing block, square in a picture of that width / height. The
// previews draw exactly these.
QList<QRectF> movingContent(
    const QString& recorderId, int channel, qint64 deviceTimeUs, double aspect = 704.0 / 576.0);

// Whether a motion record sees any of the content; info is the recorder's device information.
bool detects(const QByteArray& record, const QByteArray& info, const QList<QRectF>& content);

// The same for a channel of a recorder now (its stored or default record, its clock).
bool detectsNow(const QString& recorderId, int channel);

} // namespace KVSimMotion
