/*
 * Gives the library's plain function interface its behaviour by handing each call to a shared
 * object. Connection, device, talk and search calls go to KVAdapterCore, while preview and picture
 * calls go to KVLiveStreams. No state is kept here and no argument is checked, so results come
 * back exactly as those objects return them. Only the played-time query makes a choice, because
 * several kinds of playback share it.
 */
#include "qkvosadapter.h"

#include "kvadaptercore.h"
#include "kvlivestreams.h"
#include "kvsimlocalplay.h"
#include "kvsimsyncplay.h"

int QKVAdapterInit()
{
    return KVAdapterCore::instance().init();
}

// Only the core is called, so the header's promise that previews stop as well rests on what
// release() does.
int QKVAdapterRelease()
{
    return KVAdapterCore::instance().release();
}

KVAdapterHandle QKVAdapterConnectionStartEx(const KVConnectionRequest* request)
{
    return KVAdapterCore::instance().startConnection(request);
}

int QKVAdapterConnectionStop(KVAdapterHandle connection)
{
    return KVAdapterCore::instance().stopConnection(connection);
}

int QKVAdapterGetDevInfo(KVAdapterHandle connection, KVDeviceInfo* info, int size)
{
    return KVAdapterCore::instance().deviceInfo(connection, info, size);
}

int QKVAdapterAlarmSubscribe(KVAdapterHandle connection, int enable)
{
    return KVAdapterCore::instance().alarmSubscribe(connection, enable);
}

int QKVAdapterSimpleCmd(KVAdapterHandle connection, int code, int value, int arg4, int arg5)
{
    return KVAdapterCore::instance().simpleCommand(connection, code, value, arg4, arg5);
}

KVAdapterHandle QKVAdapterStartDualtalk(KVAdapterHandle connection, const KVTalkRequest* request)
{
    return KVAdapterCore::instance().startTalk(connection, request);
}

int QKVAdapterStopDualtalk(KVAdapterHandle connection, KVAdapterHandle talk)
{
    return KVAdapterCore::instance().stopTalk(connection, talk);
}

KVAdapterHandle QKVAdapterSearchDev(const KVSearchDevRequest* request)
{
    return KVAdapterCore::instance().startSearch(request);
}

int QKVAdapterStopSearch(KVAdapterHandle search)
{
    return KVAdapterCore::instance().stopSearch(search);
}

// The result is passed on unconverted: 0 means refused here, whereas 0 from QKVAdapterInit means
// success.
int QKVAdapterSetNewDevInfo(const KVNewDevInfoRequest* request)
{
    return KVAdapterCore::instance().setNewDeviceInfo(request);
}

KVAdapterHandle QKVAdapterStartPreview(
    KVAdapterHandle connection, const PreviewRequest* request, const PreviewWindow* window)
{
    return KVLiveStreams::instance().startPreview(connection, request, window);
}

int QKVAdapterStopPreview(KVAdapterHandle connection, KVAdapterHandle preview)
{
    return KVLiveStreams::instance().stopPreview(connection, preview);
}

int QKVAdapterPlayRegisterDrawFun(
    KVAdapterHandle handle, int port, KVDrawCallback callback, void* user, QWidget* /*window*/)
{
    // The callback draws on the stream's own window, named when the stream started.
    return KVLiveStreams::instance().registerDrawCallback(handle, port, callback, user);
}

int QKVAdapterPlayNSynchroRePaint(KVAdapterHandle handle, int port)
{
    return KVLiveStreams::instance().repaint(handle, port);
}

// The last argument is not forwarded, so its value cannot change the result.
int QKVAdapterSetViewArea(KVAdapterHandle handle, int port, const ViewAreaRect* rect, int surfaceWidth,
    int surfaceHeight, int /*arg6*/)
{
    return KVLiveStreams::instance().setViewArea(handle, port, rect, surfaceWidth, surfaceHeight);
}

int QKVAdapterVideoDisplayscale(KVAdapterHandle connection, int port, int mode)
{
    return KVLiveStreams::instance().setDisplayScale(connection, port, mode);
}

// The order of the tests matters because 256 is shared by synchronous and local playback. With
// arg3 256 and id 5, a synchronous playback holding 5 answers and handle is ignored; otherwise the
// local play does.
qint64 QKVAdapterGetCurPlayedTime(KVAdapterHandle handle, int id, int arg3, int arg4)
{
    // Synchronous playback: the reference window's stream reports (kvsimsyncplay.cpp).
    if ((arg3 == 1 || arg3 == 256) && KVSimSyncPlays::instance().contains(id))
        return KVSimSyncPlays::instance().playedTime(id, arg4);
    // Local file plays: (play handle, port, 256, 0) (kvsimlocalplay.cpp).
    if (arg3 == 256)
        return kvLocalPlayedTime(handle, id);
    // A call with arg3 1 whose id is no synchronous playback also ends here, with arg3 passed on
    // and arg4 dropped.
    return KVLiveStreams::instance().playedTime(handle, id, arg3);
}
