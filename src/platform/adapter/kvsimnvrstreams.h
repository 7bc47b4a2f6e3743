#pragma once

#include "qkvadapterrecords.h"

#include <QByteArray>
#include <QString>

class KVSimRecorder;

// The newer recorders' stream records (570 main, 571 sub, 572 mobile; 124 bytes per channel):
// each channel carries the capability table of its camera, so the client offers only what the
// channel can encode. A set that the parameter store accepts changes the simulated streams:
// previews opened afterwards run at the chosen size and frame rate, and a stream switched off
// is no longer served.
namespace KVSimNvrStreams {

bool serves(int paramId);
// What a channel's record holds before the client changes it: the profile's capability table
// and the channel's running stream format.
QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId, int channel);
// Stores the records through the parameter store and applies them to the recorder's streams;
// 1 (nothing changed) for a record whose size word is not 124 or more records than channels.
int set(const QString& recorderId, const ParamSetRequest* request);

} // namespace KVSimNvrStreams
