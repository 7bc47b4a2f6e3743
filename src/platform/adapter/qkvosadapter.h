#pragma once

// The device library: every exchange with a recorder goes through these functions.
//
// Conventions:
// - int results: 0 = success, 1 = failure, unless a function says otherwise. Calls that start
//   something return a handle; null = not started.
// - Request records are read during the call only; the library copies what it keeps.
// - Results that arrive later are posted as Qt events (see qkvadapterconstants.h) to the
//   receiver named in the request, on the receiver's thread. Nothing is delivered for a handle
//   after its stop call has returned, nor to a receiver that has been destroyed.
// - QKVAdapterInit comes before any other call; after QKVAdapterRelease every call fails.
// - Every function may be called from any thread and blocks its caller until it returns.

#include "kvdeviceevent.h"
#include "qkvadapterconstants.h"
#include "qkvadapterglobal.h"
#include "qkvadapterrecords.h"
#include "qrgbimageevent.h"
#include "remotetestresultevent.h"
#include "upgradeprogressevent.h"

class QObject;
class QWidget;

// --- Library life cycle -----------------------------------------------------------------------

QKVOSADAPTER_EXPORT int QKVAdapterInit();
// Stops everything, joins the library's threads and discards every pending event.
QKVOSADAPTER_EXPORT int QKVAdapterRelease();

// --- Connection and device --------------------------------------------------------------------

// Logs in and keeps the connection, reconnecting by itself; reports through events 1000, 1006
// and 1016 to request->receiver.
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterConnectionStartEx(const KVConnectionRequest* request);
QKVOSADAPTER_EXPORT int QKVAdapterConnectionStop(KVAdapterHandle connection);
// size must be sizeof(KVDeviceInfo); on failure the record is left as given.
QKVOSADAPTER_EXPORT int QKVAdapterGetDevInfo(KVAdapterHandle connection, KVDeviceInfo* info, int size);
QKVOSADAPTER_EXPORT int QKVAdapterAlarmSubscribe(KVAdapterHandle connection, int enable);
QKVOSADAPTER_EXPORT int QKVAdapterSimpleCmd(
    KVAdapterHandle connection, int code, int value, int arg4, int arg5);
// Returns the talk handle, null when the talk does not start.
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterStartDualtalk(
    KVAdapterHandle connection, const KVTalkRequest* request);
QKVOSADAPTER_EXPORT int QKVAdapterStopDualtalk(KVAdapterHandle connection, KVAdapterHandle talk);

// --- LAN search and network settings of a found device ----------------------------------------

// Posts one KVEventLanSearch per found device (payload FoundDeviceInfo), then one with a null
// payload when the search has finished.
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterSearchDev(const KVSearchDevRequest* request);
QKVOSADAPTER_EXPORT int QKVAdapterStopSearch(KVAdapterHandle search);
// Non-zero (low byte) = success, 0 = refused.
QKVOSADAPTER_EXPORT int QKVAdapterSetNewDevInfo(const KVNewDevInfoRequest* request);

// --- Live preview, rendering, overlays, sound --------------------------------------------------
//
// A preview takes frames at its stream's rate on a render thread of its own while the recorder
// delivers (logged in, camera online); while the recorder is down its last picture stays. With a
// window, each frame is composed into a picture of the window's size and the window is asked to
// repaint (queued to its thread); its paint event calls QKVAdapterPlayNSynchroRePaint, which
// paints that picture into it. A window that is hidden gets no pictures until it paints again.
//
// Streams are named by (handle, port): the port (the id in the preview handle, unique over every
// kind of stream, never 0) finds the stream, and the handle must be the connection it started on.

// Null when the connection is not logged in, the channel does not exist or the account may not
// watch it. Stream kind 7 is the main, 8 the sub stream, otherwise subStream decides; a camera
// without the stream asked for serves its other one. An all-zero window: frames without pictures.
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterStartPreview(
    KVAdapterHandle connection, const PreviewRequest* request, const PreviewWindow* window);
// Waits for the render thread: no callback after it returns. Stopping the connection, or
// QKVAdapterRelease, stops its previews the same way.
QKVOSADAPTER_EXPORT int QKVAdapterStopPreview(KVAdapterHandle connection, KVAdapterHandle preview);
// The callback runs on the render thread, on every picture composed for the window (every frame,
// and again when the picture must be made anew: a new size, zoom region or display scale, or a
// repaint asked for outside the paint event), with a painter open on that picture: origin at the
// window's top-left, width and height the window's, left and top the insets of the video inside
// it. Without a window it runs on every frame, on a picture of the stream's size. A null callback
// unregisters; both wait for a callback in flight, so none runs after the call returns. The
// caller must not hold a lock its callback takes, and a callback must not call the library.
QKVOSADAPTER_EXPORT int QKVAdapterPlayRegisterDrawFun(
    KVAdapterHandle handle, int port, KVDrawCallback callback, void* user, QWidget* window);
// Inside the paint event of the stream's window: paints the latest picture over the window (its
// overlay was drawn when it was composed, so the callback does not run again here) and returns
// non-zero. Elsewhere: has the picture composed again at once, with the callback, and the window
// repainted; non-zero as well. 0 for an unknown stream, before the first frame and without a
// window. Never waits for the render thread.
QKVOSADAPTER_EXPORT int QKVAdapterPlayNSynchroRePaint(KVAdapterHandle handle, int port);
// Shows the inclusive rectangle (in pixels of a surfaceWidth x surfaceHeight window showing the
// whole picture) over the whole window; a zero size, or a null rectangle, shows the whole picture
// again. Reversed and out-of-range rectangles are clamped; the region is at least 8 x 8 picture
// pixels, so a degenerate one zooms around its point.
QKVOSADAPTER_EXPORT int QKVAdapterSetViewArea(KVAdapterHandle handle, int port, const ViewAreaRect* rect,
    int surfaceWidth, int surfaceHeight, int arg6);
// Mode 0: the picture fills the window (the default); 1: it keeps its proportions, centred.
QKVOSADAPTER_EXPORT int QKVAdapterVideoDisplayscale(KVAdapterHandle connection, int port, int mode);
QKVOSADAPTER_EXPORT int QKVAdapterSetOsdString(
    KVAdapterHandle connection, int port, int slot, const OsdTextRecord* text);
QKVOSADAPTER_EXPORT int QKVAdapterRemoveOsdstring(KVAdapterHandle connection, int port, int slot);
// Device time (us) of the picture shown / newest frame; 0 = none yet. Live form (connection, port,
// 0, 0): the recorder's clock at the preview's newest frame.
QKVOSADAPTER_EXPORT qint64 QKVAdapterGetCurPlayedTime(KVAdapterHandle handle, int id, int arg3, int arg4);
QKVOSADAPTER_EXPORT int QKVAdapterPlayOpenSound(KVAdapterHandle handle, int port, int mode, int arg4);
QKVOSADAPTER_EXPORT int QKVAdapterPlayCloseSound(KVAdapterHandle handle, int port, int mode, int arg4);
QKVOSADAPTER_EXPORT int QKVAdapterSetPlayVolume(
    KVAdapterHandle handle, int port, int volume, int arg4, int arg5);

// --- Capture and local recording of a stream --------------------------------------------------

// source 1: the stream named by port; source 0: device channel request->channel.
QKVOSADAPTER_EXPORT int QKVAdapterCapture(
    KVAdapterHandle handle, const CaptureRecord* request, int source, int port);
QKVOSADAPTER_EXPORT int QKVAdapterStartlocalrecordEx(
    KVAdapterHandle handle, int port, const LocalRecordRequest* request);
QKVOSADAPTER_EXPORT int QKVAdapterSwitchRecordFile(
    KVAdapterHandle connection, int port, const RecordSwitchRequest* request);
QKVOSADAPTER_EXPORT int QKVAdapterStoplocalrecord(
    KVAdapterHandle handle, int port, qint64* firstFrameTime, qint64* lastFrameTime, int arg5, int arg6);

// --- Remote playback on the recorder ----------------------------------------------------------

// Day queries deliver all their 1003 events before returning; month queries post 1004 later.
QKVOSADAPTER_EXPORT int QKVAdapterQueryRecord(
    KVAdapterHandle connection, const KVRecordQuery* query, int arg3);
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterStartNetRecordPlay(
    KVAdapterHandle connection, const KVRecordPlayRequest* request, const KVRecordPlayTarget* target);
QKVOSADAPTER_EXPORT int QKVAdapterStopNetRecordPlay(
    KVAdapterHandle connection, KVAdapterHandle play, int arg3);
QKVOSADAPTER_EXPORT int QKVAdapterSetPlayMode(
    KVAdapterHandle handle, int id, int mode, int arg4, int index, int arg6);
QKVOSADAPTER_EXPORT int QKVAdapterReqRecordPlayCtrol(
    KVAdapterHandle connection, KVAdapterHandle play, int control);
QKVOSADAPTER_EXPORT int QKVAdapterReposRecordData(
    KVAdapterHandle connection, KVAdapterHandle play, const KVRepositionPair* position);

// --- Synchronous playback: source 0 remote, 1 local files -------------------------------------

// Remote form.
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterCreateSysRecordPlay(
    const KVSyncPlayRequest* request, const SyncPlayRequest* receivers, int source);
// Local form: the handle is also written through syncHandle.
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterCreateSysRecordPlay(
    KVAdapterHandle* syncHandle, const SyncPlayRequest* receivers, int source);
// The playback is named by the second argument.
QKVOSADAPTER_EXPORT int QKVAdapterStartSysRecordPlay(
    KVAdapterHandle handle, KVAdapterHandle sync, int source);
QKVOSADAPTER_EXPORT int QKVAdapterStopSysRecordPlay(KVAdapterHandle handle, KVAdapterHandle sync, int source);
QKVOSADAPTER_EXPORT int QKVAdapterDestroySysRecordPlay(
    const KVSyncPlayRequest* request, KVAdapterHandle sync, int source);
// Local form: also stores null through syncHandle.
QKVOSADAPTER_EXPORT int QKVAdapterDestroySysRecordPlay(
    KVAdapterHandle* syncHandle, KVAdapterHandle sync, int source);

// --- Download from the recorder ---------------------------------------------------------------

QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterStartDownloadRecord(
    KVAdapterHandle connection, const KVDownloadRequest* request);
QKVOSADAPTER_EXPORT int QKVAdapterStopDownloadRecord(KVAdapterHandle connection, KVAdapterHandle download);

// --- Local files: playback, probe, thumbnail --------------------------------------------------

// Both write the play port into the file / list request before returning.
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterStartLocalPlayHandle(
    const LocalPlayOpenRequest* open, LocalPlayFileRequest* file);
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterStartLocalFileListPlay(
    const LocalPlayOpenRequest* open, LocalFileListPlayRequest* list);
QKVOSADAPTER_EXPORT int QKVAdapterStopLocalPlayHandle(KVAdapterHandle play);
QKVOSADAPTER_EXPORT int QKVAdapterGetPlayTimeRange(
    KVAdapterHandle play, int port, qint64* begin, qint64* end);
QKVOSADAPTER_EXPORT int QKVAdapterSetPlayTimePos(KVAdapterHandle play, int port, qint64 deviceTime);
QKVOSADAPTER_EXPORT int QKVAdapterSetPlayTimePosEx(KVAdapterHandle play, int port, qint64 deviceTime);
QKVOSADAPTER_EXPORT int QKVAdapterCreatePicbylocalFile(const RecordThumbnailRequest* request);

// --- Device parameters ------------------------------------------------------------------------

QKVOSADAPTER_EXPORT int QKVAdapterQueryParamEx(KVAdapterHandle connection, const ParamRequest* request);
// Runs the header callback once and the item callback per record before returning.
QKVOSADAPTER_EXPORT int QKVAdapterQueryParam(KVAdapterHandle connection, const ParamAsyncRequest* request);
QKVOSADAPTER_EXPORT int QKVAdapterQueryTemporaryParam(
    KVAdapterHandle connection, const TemporaryParamRequest* request);
QKVOSADAPTER_EXPORT int QKVAdapterSetParam(KVAdapterHandle connection, const ParamSetRequest* request);

// --- Remote tests and firmware upgrade from a file --------------------------------------------

// 1 or 801 = refused; any other non-zero = running (one event 1010 follows).
QKVOSADAPTER_EXPORT int QKVAdapterRemoteTest(KVAdapterHandle connection, const RemoteTestRequest* request);
// 1 = a test of that type still runs; its outcome goes to the receiver given here.
QKVOSADAPTER_EXPORT int QKVAdapterGetRemoteTestNotify(
    KVAdapterHandle connection, QObject* receiver, void* user, int testType);
QKVOSADAPTER_EXPORT int QKVAdapterRemoteTestStop(KVAdapterHandle connection, int testType);
QKVOSADAPTER_EXPORT KVAdapterHandle QKVAdapterStartRemoteUpgrade(
    KVAdapterHandle connection, const KVUpgradeRequest* request);
// Sets *upgrade to null.
QKVOSADAPTER_EXPORT int QKVAdapterStopRemoteUpgrade(KVAdapterHandle connection, KVAdapterHandle* upgrade);

// --- PTZ --------------------------------------------------------------------------------------

// 1 = failure.
QKVOSADAPTER_EXPORT int QKVAdapterPTZControl(
    KVAdapterHandle connection, int command, const PtzControlRecord* record);
