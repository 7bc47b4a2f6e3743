#pragma once

#include "platform/adapter/qkvadapterrecords.h"

#include <QImage>
#include <QList>
#include <QString>

class QObject;

// The library's calls on played streams, replaced inside the tile tests by a recorder of calls:
// the tests see exactly what the tile asked, in order, and decide what each stream answers.
// Connections, device information and everything else still come from the simulated recorders.
//
// A stream with a registered draw callback has it run on a thread of the fake, as the library's
// render thread would; unregistering and stopping wait for a callback in flight.
namespace FakePlayStreams {

struct Call
{
    QString function;
    QList<qint64> arguments;
};

// What was called since the last reset, with the arguments that matter to the tile:
// QKVAdapterStartNetRecordPlay: channel, type mask, start day (yyyyMMdd), end hh*10000+mm*100+ss,
//     synchronous id, flags, window index
// QKVAdapterStopNetRecordPlay: play id, third argument
// QKVAdapterSetPlayMode: id, mode, fourth argument, window index, step value
// QKVAdapterReqRecordPlayCtrol: play id, control
// QKVAdapterReposRecordData: play id, from (yyyyMMdd, hhmmss), to (yyyyMMdd, hhmmss)
// QKVAdapterGetCurPlayedTime: id, third argument, fourth argument
// QKVAdapterPlayRegisterDrawFun: play id, whether a callback is given
// QKVAdapterSetViewArea: play id, left, top, right, bottom, width, height
// QKVAdapterPlayOpenSound / QKVAdapterPlayCloseSound: play id, mode
// QKVAdapterCapture: source, play id, window index, mode word
// QKVAdapterStartlocalrecordEx: play id, the four option words
// QKVAdapterStoplocalrecord: play id, fifth argument, sixth argument
QList<Call> calls();
QList<Call> callsOf(const QString& function);
// The names of the calls, of the given functions only, in order.
QStringList callNames(const QStringList& functions);
void clearCalls();

// Forgets every stream (the tests' cleanup checks that none is left first).
void reset();
int streamCount();
// The next call of the function fails (null for handles, result for ints).
void failNext(const QString& function, int result = KVAdapterFailure);

// What a stream (named by its play id) reports as its played time; 0 = no picture yet.
void setPlayedTime(int id, qint64 deviceTimeUs);
// The played time every new stream starts with.
void setStartPlayedTime(qint64 deviceTimeUs);
QString recordPathOf(int id);
bool isRecording(int id);
bool isSoundOpen(int id);
bool hasDrawCallback(int id);
QObject* receiverOf(int id);
// How often the draw callback of the stream has run, and the picture it last drew on.
int callbackRuns(int id);
QImage lastPicture(int id);
// Posts a picture of the stream (event 1009) with the flags to its receiver.
bool postPicture(int id, quint32 flags);

} // namespace FakePlayStreams
