#pragma once

#include "kvsimrecorder.h"
#include "qkvadapterglobal.h"
#include "qkvadapterrecords.h"
#include "qkvadapterstreamrecords.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// The older recorders' stream encodings: the main stream (507: a resolution-mode header and one
// record per channel), the sub stream (526) and the mobile stream (545, laid out as 526). Their
// defaults come from the fleet's stream formats; a set is checked against the lists the
// recorder's profile offers and, once stored, the main and sub records become the channel's live
// stream formats: previews opened afterwards get them, and running ones pick them up at their
// next frame. The simulated recorders serve no third stream, so a stored 545 is kept and answered
// but shows nowhere.
namespace KVSimOldStreams {

constexpr int IdMainStream = 507;
constexpr int IdSubStream = 526;
constexpr int IdMobileStream = 545;

bool serves(int id);

// The record the recorder answers before the client sets one: header for item -1.
QByteArray defaultRecord(const KVSimRecorder& recorder, int id, int item);

// 0 when every record of the set is one the recorder's lists allow; 1 otherwise (nothing is
// stored then).
int check(const KVSimRecorder& recorder, const ParamSetRequest* request);

// After a stored set: the channels' live formats follow the records.
void apply(const KVSimRecorder& recorder, const ParamSetRequest* request);

// Picture size of a main-stream resolution code; standard 0 PAL, other NTSC. resolutionFamily
// selects the one family whose codes are list positions. Invalid size for an unknown code.
QSize pictureSize(int code, int standard, int resolutionFamily = 0);

// The resolution codes and highest frame rate a recorder's main stream allows.
QList<int> allowedResolutions(const KVSimRecorder& recorder);
int mainFrameRateLimit(const KVSimRecorder& recorder);
int subFrameRateLimit(const KVSimRecorder& recorder);

// For running previews: the format applied last to a channel's stream, and a counter that
// grows with every change, so a preview reads the table only after one. Any thread; the lock
// behind them is taken last of all.
quint64 formatGeneration();
bool appliedFormat(const QString& recorderId, int channel, bool sub, KVSimStreamFormat* format);
// A new fleet: what the client stored earlier becomes its recorders' formats again, the frame
// budgets of the older recorders cover their fleet streams, and the formats applied to the
// previous fleet are forgotten. Called with the library lock held.
void restoreStored(QList<KVSimRecorder>& recorders);

} // namespace KVSimOldStreams

namespace KVAdapterControl {

// Test control: the size and rate a channel's live stream of the recorder runs with now (what
// previews opened from now on get); false for an unknown recorder or channel.
QKVOSADAPTER_EXPORT bool channelStreamFormat(
    const QString& id, int channel, bool subStream, int* width, int* height, int* framesPerSecond);

} // namespace KVAdapterControl
