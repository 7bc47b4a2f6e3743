#pragma once

// Control of the simulated recorders, for tests and demonstrations. Not part of the device
// library's surface: the client never includes this header.
//
// Recorders are named by the "id" of the fleet description. Every function is thread-safe and
// works between QKVAdapterInit and QKVAdapterRelease.

#include "qkvadapterconstants.h"
#include "qkvadapterglobal.h"
#include "qkvadapterrecords.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTime>

namespace KVAdapterControl {

// One call into the library, as logged for inspection.
struct Call
{
    QString function;
    KVAdapterHandle handle = nullptr;
    QList<qint64> arguments;
    QString recorderId; // the recorder behind the handle, when there is one
};

// Replaces the fleet (see kvsimfleet.h for the format). Open connections are dropped (105).
// A description with an unusable part is refused whole and the fleet stays as it was; the reason
// names the recorder and the field, and is also logged as a warning ("kv.adapter").
QKVOSADAPTER_EXPORT bool loadFleet(const QString& path, QString* error = nullptr);
QKVOSADAPTER_EXPORT bool loadFleetJson(const QByteArray& json, QString* error = nullptr);
// Why the last fleet given (the fleet file read by QKVAdapterInit, or loadFleet / loadFleetJson)
// was refused: "<file or description>: <reason>"; empty when it was used or there was no file.
QKVOSADAPTER_EXPORT QString fleetProblem();
QKVOSADAPTER_EXPORT QStringList recorderIds();
// Forgets what the client changed on the recorders (stored network settings and passwords).
QKVOSADAPTER_EXPORT void forgetStoredSettings();

// Simulated latencies: a login attempt, the first retry (doubling up to retryMaxMs), the gap
// between LAN search answers and between firmware-upgrade progress messages.
QKVOSADAPTER_EXPORT void setTiming(
    int connectDelayMs, int retryBaseMs, int retryMaxMs, int searchStepMs = 0, int upgradeStepMs = 0);

// A recorder going down drops its logged-in connections with lossCode (105: the library
// retries; 103: retried only after the back-off) and refuses logins until it is up again.
QKVOSADAPTER_EXPORT bool setRecorderOnline(const QString& id, bool online, int lossCode = KVConnLostRetrying);
// The next login attempts at the recorder answer with these codes, in order (101 success;
// 106 / 107 refuse and end the retries; any other code fails the attempt and is retried).
QKVOSADAPTER_EXPORT bool scriptLogins(const QString& id, const QList<int>& codes);
// Posts a connection state code to every logged-in connection of the recorder. 106 and 107
// also end those connections (no retry); 103, 104 and 105 drop them and retry.
QKVOSADAPTER_EXPORT int postConnectionState(const QString& id, int code);

QKVOSADAPTER_EXPORT bool setDeviceInfoByte(const QString& id, int offset, quint8 value);
// The device information as the recorder's first account sees it (328 bytes).
QKVOSADAPTER_EXPORT QByteArray deviceInfo(const QString& id);
// Changes an account's password (kept across restarts); the account's sessions drop with 104.
QKVOSADAPTER_EXPORT bool setPassword(const QString& id, const QByteArray& user, const QByteArray& password);

// An alarm (189, 191, 192) to the connections that subscribed to alarms; returns how many got it.
QKVOSADAPTER_EXPORT int raiseAlarm(const QString& id, int code, int channel, bool begins);
// Changes a channel of a kind-3 recorder and posts 190 to the connections that subscribed to its
// status table.
QKVOSADAPTER_EXPORT bool setChannelState(
    const QString& id, int channel, int state, quint32 protocol, quint32 capabilities);
// Posts any device message with any payload to every logged-in connection, bypassing the
// recorder's rules; returns how many got it.
QKVOSADAPTER_EXPORT int postDeviceMessage(const QString& id, int code, const QByteArray& payload);
QKVOSADAPTER_EXPORT int postNotice(const QString& id, int code);
// Answer of the next status requests (byte 332): 1 new firmware, 5 add and start, 0 none.
QKVOSADAPTER_EXPORT bool setFirmwareAnswer(const QString& id, quint8 answer);
// Size and rate of a recorder's main or sub stream, for previews started from now on.
QKVOSADAPTER_EXPORT bool setStreamFormat(
    const QString& id, bool subStream, int width, int height, int framesPerSecond);
// newer recorders' stream records: the stream one channel runs now, and whether it is served.
QKVOSADAPTER_EXPORT bool channelStream(const QString& id, int channel, bool subStream, int* width,
    int* height, int* framesPerSecond, bool* served);
// Sets the recorder's wall clock (device time, microseconds; see qkvosadapter.h); it runs on
// from there. recorderClock reads it now (0 for an unknown recorder).
QKVOSADAPTER_EXPORT bool setRecorderClock(const QString& id, qint64 deviceTimeUs);
QKVOSADAPTER_EXPORT qint64 recorderClock(const QString& id);
// Live previews running now, and the frames a preview (named by its port) has taken so far.
QKVOSADAPTER_EXPORT int livePreviewCount();
QKVOSADAPTER_EXPORT quint64 previewFrameCount(int port);
// Live previews whose draw callback is registered with this user pointer.
QKVOSADAPTER_EXPORT int drawCallbacksOf(const void* user);
// Whether the sound of the stream (named by its port) is open; the tones' loudness, 0 to 1.
QKVOSADAPTER_EXPORT bool isSoundOpen(int port);
QKVOSADAPTER_EXPORT void setToneVolume(double volume);
// Texts on the stream's picture by slot (QKVAdapterSetOsdString), empty when none.
QKVOSADAPTER_EXPORT QMap<int, QString> osdTexts(int port);
// Whether the stream is being recorded to a local file now.
QKVOSADAPTER_EXPORT bool isRecording(int port);
// Frames the stream's recording has written to its current file so far (a recording's thread
// that falls a second behind skips frames); 0 when no file is open.
QKVOSADAPTER_EXPORT int recordedFrameCount(int port);
// The stream posts its current picture to its receiver (event 1009) with these flags; false
// when the stream does not run or has no picture yet.
QKVOSADAPTER_EXPORT bool postCapturedPicture(int port, quint32 flags);
// The colour record (508) the recorder holds for a channel.
QKVOSADAPTER_EXPORT VideoColorRecord videoColour(const QString& id, int channel);
// Handle objects (connections, previews, talks, searches) given out and not yet stopped.
QKVOSADAPTER_EXPORT int handleObjectCount();
// Whether a stopped handle's object rests a while before its memory is given back (the default).
// Off, it is freed at once, so that a client that reads a handle after stopping it reads freed
// memory, which the address checker reports; the tests turn it off. Kept across a release.
QKVOSADAPTER_EXPORT void setFreedHandlesKept(bool kept);

// The recorder ends every two-way talk (event 1011, code 350); returns how many.
QKVOSADAPTER_EXPORT int endTalks(const QString& id);

QKVOSADAPTER_EXPORT bool setLanVisible(const QString& id, bool visible);
// Further answers of every LAN search, after the fleet's recorders.
QKVOSADAPTER_EXPORT void addLanAnnouncement(const FoundDeviceInfo& record);
QKVOSADAPTER_EXPORT void clearLanAnnouncements();
// What a LAN search reports for the recorder now (FoundDeviceInfo bytes), empty when unknown.
QKVOSADAPTER_EXPORT QByteArray foundDeviceRecord(const QString& id);

// The next call of the named function ("QKVAdapterGetDevInfo" ...) returns result without doing
// anything; handle results are null.
QKVOSADAPTER_EXPORT void failNextCall(const QString& function, int result = KVAdapterFailure);
QKVOSADAPTER_EXPORT QList<Call> calls();
QKVOSADAPTER_EXPORT QList<Call> callsOf(const QString& function);
QKVOSADAPTER_EXPORT void clearCalls();

QKVOSADAPTER_EXPORT QString recorderOf(KVAdapterHandle connection);
// Connections started and not yet stopped (whatever their state).
QKVOSADAPTER_EXPORT int openConnectionCount();
// True while the library's simulation thread runs.
QKVOSADAPTER_EXPORT bool simulationRunning();

// Recordings: what a channel of a recorder holds on a day (time order), as day queries and
// playback find it. setRecordings puts these segments there instead, clearRecordings leaves the
// day empty, restoreRecordings brings back what the fleet description generates.
QKVOSADAPTER_EXPORT bool setRecordings(
    const QString& id, int channel, const QDate& day, const QList<KVRecordSegment>& segments);
QKVOSADAPTER_EXPORT bool clearRecordings(const QString& id, int channel, const QDate& day);
QKVOSADAPTER_EXPORT bool restoreRecordings(const QString& id, int channel, const QDate& day);
QKVOSADAPTER_EXPORT QList<KVRecordSegment> recordings(const QString& id, int channel, const QDate& day);
// A segment of the day from one time to another (the end inclusive, at most 23:59:59).
QKVOSADAPTER_EXPORT KVRecordSegment recordSegment(
    const QDate& day, const QTime& from, const QTime& to, int type, quint32 size = 0);

// Remote playback streams: how many run now; the mode (QKVAdapterSetPlayMode, 1 at the start,
// 0 for no such play) and the thinning (0, 1 or 2; -1 for no such play) of one, by play id.
// A play's picture calls (capture, local recording, sound, flagged pictures through
// postCapturedPicture) take its play id as the port.
QKVOSADAPTER_EXPORT int netPlayCount();
QKVOSADAPTER_EXPORT int playMode(int playId);
QKVOSADAPTER_EXPORT int playThinning(int playId);

} // namespace KVAdapterControl

// PTZ control
namespace KVAdapterControl {

// Where the PTZ head of a recorder's channel looks now: pan and tilt from -1 to 1 (a picture
// width or height either way from the start; tilt positive upwards), zoom 1 to 4; whether a move
// or lens command runs, it scans or cruises; its presets by number.
struct PtzState
{
    double pan = 0;
    double tilt = 0;
    double zoom = 1;
    bool moving = false;
    bool scanning = false;
    bool cruising = false;
    QList<int> presets;
};
QKVOSADAPTER_EXPORT PtzState ptzState(const QString& id, int channel);
// Every head back at its start, without presets.
QKVOSADAPTER_EXPORT void resetPtz();

} // namespace KVAdapterControl

// Recorder accounts (505)
namespace KVAdapterControl {
// The account records (SoleUserInfo, one after the other) the recorder answers now.
QKVOSADAPTER_EXPORT QByteArray accountRecords(const QString& id);
// Whether the recorder would let the account log in with this password now.
QKVOSADAPTER_EXPORT bool acceptsPassword(
    const QString& id, const QByteArray& user, const QByteArray& password);
// Forgets the account records set by the client (rights and switches come from the fleet again).
QKVOSADAPTER_EXPORT void forgetAccountRecords();
} // namespace KVAdapterControl

// Date-time record form (524)
namespace KVAdapterControl {
// The recorder answers the older 72-byte date-time record (size word 72) instead of the 88-byte
// one; forgetStoredSettings() brings every recorder back to the 88-byte form.
QKVOSADAPTER_EXPORT void setOldDateTimeForm(const QString& id, bool old);
} // namespace KVAdapterControl

// Remote synchronous playback
namespace KVAdapterControl {
// How many synchronous playbacks exist (created, not yet destroyed); the mode sent for one (0 for
// no such playback), where its shared clock stands (device time; 0 while it does not run) and
// the play ids of the streams that joined it.
QKVOSADAPTER_EXPORT int syncPlayCount();
QKVOSADAPTER_EXPORT int syncPlayMode(int syncId);
QKVOSADAPTER_EXPORT qint64 syncPlayPosition(int syncId);
QKVOSADAPTER_EXPORT QList<int> syncPlayMembers(int syncId);
} // namespace KVAdapterControl

// Downloads
namespace KVAdapterControl {
// Recorded seconds a download writes per second (at least 1; by default an hour in three seconds).
QKVOSADAPTER_EXPORT void setDownloadRate(int recordedSecondsPerSecond);
QKVOSADAPTER_EXPORT int downloadRate();
// Downloads given out and not yet stopped (finished ones included), and those still writing.
QKVOSADAPTER_EXPORT int downloadCount();
QKVOSADAPTER_EXPORT int runningDownloadCount();
} // namespace KVAdapterControl

// Parameter store and remote tests
namespace KVAdapterControl {
// How the recorder answers the next remote tests of a type, one script per test in order:
// startResult is what QKVAdapterRemoteTest returns (1 and 801 refuse, 0 starts nothing, any
// other value runs the test), code and text the outcome, delayMs when it comes. Without a
// script a test runs and its outcome follows from its body.
struct RemoteTestScript
{
    int startResult = 3;
    int code = 0;
    QByteArray text;
    int delayMs = 10;
};
QKVOSADAPTER_EXPORT bool scriptRemoteTests(
    const QString& id, int testType, const QList<RemoteTestScript>& scripts);
// Tests started and not yet finished or stopped, on every recorder.
QKVOSADAPTER_EXPORT int runningRemoteTests();
// The body of the last test of that type the recorder got (copied in the call).
QKVOSADAPTER_EXPORT QByteArray lastRemoteTestBody(const QString& id, int testType);
// The record a recorder holds for a parameter: its header for item -1, else item (channel) n.
QKVOSADAPTER_EXPORT QByteArray storedParameter(const QString& id, int paramId, int item);
// Forgets what is held in memory of the stored parameters, as a restart of the program does.
QKVOSADAPTER_EXPORT void reloadStoredParameters();
// The recorder holds this record (item -1 the header) from now on, as if another client, edition
// or firmware had set it: its fields are not checked (the network record still answers where the
// recorder is). False for an unknown recorder or id, or a record of another size;
// forgetStoredSettings() brings the defaults back.
QKVOSADAPTER_EXPORT bool serveParameter(const QString& id, int paramId, int item, const QByteArray& record);
// The network record (511) of the recorder answers, from now on, as it is served or set, not with
// where the recorder is on the network, and a set of it no longer moves the recorder: every byte of
// it can then be served. forgetStoredSettings() brings the usual answer back.
QKVOSADAPTER_EXPORT bool serveNetworkRecordAsHeld(const QString& id, bool asHeld);
// The parameter ids the recorders hold, and how many item records one holds for an id.
QKVOSADAPTER_EXPORT QList<int> parameterIds();
QKVOSADAPTER_EXPORT int parameterItemCount(const QString& id, int paramId);
// The records the client sent with QKVAdapterSetParam since clearSentParameters(), as sent and in
// order, whether the recorder took them or not: item -1 is the header record, else the channel
// (or item) the record is for.
struct SentParameter
{
    QString recorderId;
    int paramId = 0;
    int item = -1;
    QByteArray record;
};
QKVOSADAPTER_EXPORT QList<SentParameter> sentParameters();
QKVOSADAPTER_EXPORT void clearSentParameters();
// serveParameter for many records of the recorder at once (their recorderId is not read); false,
// with none of them held, when one of them could not be.
QKVOSADAPTER_EXPORT bool serveParameters(const QString& id, const QList<SentParameter>& records);
// --- scheduled recorder's record notice ---
// Posts event 1012 for the hidden preview on port to its receiver, as the library does when the
// preview's record file ends; withHandle sends another handle (unknown or null) instead.
QKVOSADAPTER_EXPORT bool postRecordNotice(int port);
QKVOSADAPTER_EXPORT bool postRecordNoticeWithHandle(int port, KVAdapterHandle handle);
} // namespace KVAdapterControl

// Record encoders opened off the caller's thread
namespace KVAdapterControl {
// While held, local recordings started or switched wait to open their encoders (their frames
// queue meanwhile); a stop still ends them. Releasing lets every waiting recording open.
QKVOSADAPTER_EXPORT void holdRecordOpens(bool held);
} // namespace KVAdapterControl

// Local file plays
namespace KVAdapterControl {
// Local plays given out and not yet stopped.
QKVOSADAPTER_EXPORT int localPlayCount();
// The mode a local play runs at; 0 for an unknown port.
QKVOSADAPTER_EXPORT int localPlayMode(int port);
// The volume last set on a local play; -1 when none was set or the port is unknown.
QKVOSADAPTER_EXPORT int localPlayVolume(int port);
// Whether a local play has posted the end of its files (1005/11) and no seek came since.
QKVOSADAPTER_EXPORT bool localPlayEnded(int port);
// Posts the play's current picture (1009) to its receiver, flagged for saving when asked; false
// before the first picture or for a play without a receiver.
QKVOSADAPTER_EXPORT bool postLocalPlayPicture(int port, bool flagged);
// While held, local plays that have shown no picture yet show none (their played time stays 0).
QKVOSADAPTER_EXPORT void holdFirstLocalPlayPictures(bool hold);
// While driven, the clocks of local plays (what makes them move at their mode's speed) stand
// still and move only by advanceLocalPlayClock; plays started before keep their place.
QKVOSADAPTER_EXPORT void driveLocalPlayClock(bool driven);
QKVOSADAPTER_EXPORT void advanceLocalPlayClock(qint64 microseconds);
// Record files whose pictures are larger than side x side are refused as damaged, as those larger
// than the library's own bound (4096 x 4096) always are; 0 gives that bound back. A side above
// the bound is the bound.
QKVOSADAPTER_EXPORT void limitRecordPictureSide(int side);
} // namespace KVAdapterControl

// Firmware transfer from a file and the recorders' own upgrade
namespace KVAdapterControl {
// The code (390 to 396, not 394) that ends the recorder's next firmware transfers; 395 without.
QKVOSADAPTER_EXPORT bool scriptFirmwareTransferEnd(const QString& id, int code);
// The path of the last firmware file the recorder was sent (copied in the call).
QKVOSADAPTER_EXPORT QString lastFirmwarePath(const QString& id);
// Transfers started and not yet ended or stopped, on every recorder.
QKVOSADAPTER_EXPORT int firmwareTransferCount();
// The firmware version the recorder runs now; empty for an unknown one.
QKVOSADAPTER_EXPORT QString recorderFirmware(const QString& id);
QKVOSADAPTER_EXPORT void forgetFirmwareScripts();
} // namespace KVAdapterControl

// The picture a live preview serves now
namespace KVAdapterControl {
// The stream's current picture of the preview on that port, as a capture would take it (the
// recorder's on-screen text and camera image settings included); null without one.
QKVOSADAPTER_EXPORT QImage previewPicture(int port);
} // namespace KVAdapterControl
