#pragma once

#include "qkvadapterrecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class KVSimRecorder;

// The IP cameras of a simulated recorder. Every channel of a recorder with a channel status
// table starts with a camera of its own; a few more cameras wait on the recorder's network and
// are what a camera search (310) finds until a client puts them on a channel. A set of the
// channel records (530) puts a camera on a channel or frees it: the channel's status entry
// follows (online or offline, with a 190 message) and its live pictures carry the camera's
// name.
//
// Threads: any; nothing here holds a lock while it calls the library core. nameOf reads the
// parameter store and is called by render threads, which hold no lock of the store.
namespace KVSimIpCameras {

constexpr int IdChannels = 530;
constexpr int RecordSize = 416;

bool serves(int id);

// The record of a channel before any client changed it.
QByteArray defaultRecord(const KVSimRecorder& recorder, int channel);

// Checks the records of a 530 set and gives them by the channel each names; KVAdapterFailure
// (nothing taken) for a record whose size word is not 416, whose mask names no channel, several
// channels or one beyond the recorder's, or a second record for one channel.
int take(const KVSimRecorder& recorder, const ParamSetRequest* request, QHash<int, QByteArray>* records);

// After the store kept the records: the channels follow them.
void setApplied(const KVSimRecorder& recorder, const QHash<int, QByteArray>& records);

// The search entries of the cameras on the recorder's network that no channel holds;
// recordOf gives the channel's current 530 record.
using ChannelRecord = QByteArray (*)(const KVSimRecorder& recorder, int channel);
QList<QByteArray> foundCameras(const KVSimRecorder& recorder, ChannelRecord recordOf);

// The name of the camera a client put on the channel, empty when none was.
QString nameOf(const QString& recorderId, int channel);

} // namespace KVSimIpCameras
