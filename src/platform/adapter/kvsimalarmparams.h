#pragma once

#include <QByteArray>

class KVSimRecorder;

// What a simulated recorder holds for its alarm settings before the client changes them: the
// alarm inputs (518, and 531 for the inputs of the newer recorders' other source), the video
// diagnosis of each channel (567) and the reactions to the recorder's three exception kinds
// (517). The parameter store keeps what is set, checks size words and counts, and answers later
// queries with it.
namespace KVSimAlarmParams {

bool serves(int paramId);
// The record of item n (an input's or channel's number, or the exception kind), sized as the
// id's records are and carrying its size word.
QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId, int item);

} // namespace KVSimAlarmParams
