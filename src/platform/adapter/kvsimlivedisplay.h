#pragma once

#include "kvsimrecorder.h"
#include "qkvadapterrecords.h"

#include "platform/records/lensshaderecord.h"

#include <QByteArray>
#include <QString>

// The older recorders' live display (501: an 8-byte header and one 104-byte record per
// channel), their mobile stream encoding (545) and the lens switch of the newer recorders (LensShadeRecord).
// A channel name set through 501 is what the channel's picture shows from then on; older
// recorders have no lens switch and refuse it.
namespace KVSimLiveDisplay {

constexpr int IdLiveDisplay = 501;
constexpr int IdMobileStream = 545;

bool serves(int id);

// The record the recorder answers before the client sets one: header for item -1.
QByteArray defaultRecord(const KVSimRecorder& recorder, int id, int item);

// Whether the recorder does not know the id at all (queries and sets fail).
bool refuses(const KVSimRecorder& recorder, int id);

// After a stored set: a renamed channel's pictures are drawn again.
void applied(const ParamSetRequest* request);

// The name a client gave the channel through 501, empty while it keeps the name it came with.
QString nameOf(const QString& recorderId, int channel);
// That name, or `otherName` while the channel has none.
QString nameOr(const QString& recorderId, int channel, const QString& otherName);

// Grows with every stored 501, so a cached picture knows its names may be stale. Any thread.
quint64 namesGeneration();

} // namespace KVSimLiveDisplay
