/*
 * Gives tests and demonstrations a flat set of functions over the simulated recorders' state,
 * nearly all of them forwarding to objects that live elsewhere. Recorder ids go to the core
 * singleton, while stream ports go mostly to the live-stream registry, which hands out shared
 * ownership of a preview that stays valid for the length of the call. Colour, PTZ, talk,
 * record-notice and disk-limit calls go to their own modules. Only the stream queries, the call
 * filter, the captured picture and the conversions of records hold logic here. This layer keeps no
 * state of its own, so calls see whatever those objects hold at that moment.
 */
#include "qkvadaptercontrol.h"

#include "kvlivepreview.h"
#include "kvparamstore.h"
#include "kvsimnetwork.h" // network record
#include "kvsimparamstore.h" // parameter store
#include "kvstreamsound.h"
#include "qrgbimageevent.h"

#include <QCoreApplication>

#include "kvadaptercore.h"
#include "kvlivestreams.h"
#include "kvsimptz.h" // PTZ control

namespace KVAdapterControl {

namespace {
// Looks the singleton up on each call, so no reference to it is stored in this layer.
KVAdapterCore& core()
{
    return KVAdapterCore::instance();
}
} // namespace

bool loadFleet(const QString& path, QString* error)
{
    return core().loadFleetFile(path, error);
}

bool loadFleetJson(const QByteArray& json, QString* error)
{
    return core().loadFleet(json, error);
}

QString fleetProblem()
{
    return core().fleetProblem();
}

QStringList recorderIds()
{
    return core().recorderIds();
}

void forgetStoredSettings()
{
    // Changed settings are spread over four holders and each is told to forget. A new holder of
    // client-set values needs its own line here, or its values would carry over into the next
    // test.
    core().forgetStoredSettings();
    kvParamForget();
    KVSimParamStore::forget(); // parameter store
    KVSimNetwork::forgetAnswersAsHeld(); // network record
}

void setTiming(int connectDelayMs, int retryBaseMs, int retryMaxMs, int searchStepMs, int upgradeStepMs)
{
    // All five values are plain ints, so the compiler cannot notice two of them swapped; keep the
    // order the same in the header, here and in the core.
    core().setTiming(connectDelayMs, retryBaseMs, retryMaxMs, searchStepMs, upgradeStepMs);
}

bool setRecorderOnline(const QString& id, bool online, int lossCode)
{
    return core().setRecorderOnline(id, online, lossCode);
}

bool scriptLogins(const QString& id, const QList<int>& codes)
{
    return core().scriptLogins(id, codes);
}

int postConnectionState(const QString& id, int code)
{
    return core().postConnectionState(id, code);
}

bool setDeviceInfoByte(const QString& id, int offset, quint8 value)
{
    return core().setDeviceInfoByte(id, offset, value);
}

QByteArray deviceInfo(const QString& id)
{
    return core().recorderDeviceInfo(id);
}

bool setPassword(const QString& id, const QByteArray& user, const QByteArray& password)
{
    return core().setPassword(id, user, password);
}

int raiseAlarm(const QString& id, int code, int channel, bool begins)
{
    return core().raiseAlarm(id, code, channel, begins);
}

bool setChannelState(const QString& id, int channel, int state, quint32 protocol, quint32 capabilities)
{
    return core().setChannelState(id, channel, state, protocol, capabilities);
}

int postDeviceMessage(const QString& id, int code, const QByteArray& payload)
{
    return core().postDeviceMessage(id, code, payload);
}

int postNotice(const QString& id, int code)
{
    return core().postNotice(id, code);
}

bool setFirmwareAnswer(const QString& id, quint8 answer)
{
    return core().setFirmwareAnswer(id, answer);
}

bool setStreamFormat(const QString& id, bool subStream, int width, int height, int framesPerSecond)
{
    return core().setStreamFormat(id, subStream, width, height, framesPerSecond);
}

// newer recorders' stream records
bool channelStream(const QString& id, int channel, bool subStream, int* width, int* height,
    int* framesPerSecond, bool* served)
{
    return core().channelStream(id, channel, subStream, width, height, framesPerSecond, served);
}

bool setRecorderClock(const QString& id, qint64 deviceTimeUs)
{
    return core().setRecorderClock(id, deviceTimeUs);
}

qint64 recorderClock(const QString& id)
{
    return core().recorderClock(id);
}

int livePreviewCount()
{
    return KVLiveStreams::instance().previewCount();
}

quint64 previewFrameCount(int port)
{
    return KVLiveStreams::instance().frameCount(port);
}

int drawCallbacksOf(const void* user)
{
    return KVLiveStreams::instance().drawCallbacksOf(user);
}

bool isSoundOpen(int port)
{
    return kvStreamSoundOpen(port);
}

void setToneVolume(double volume)
{
    kvSetStreamToneVolume(volume);
}

QMap<int, QString> osdTexts(int port)
{
    QMap<int, QString> texts;
    // The shared pointer lives for the whole if block, so the preview cannot be destroyed while
    // its texts are read. A port without a preview falls through to the empty map.
    if (const auto preview = KVLiveStreams::instance().previewAt(port)) {
        // One local copy supplies both iterators, so they belong to the same container and later
        // text changes cannot disturb the walk.
        const auto osd = preview->osdTexts();
        for (auto it = osd.cbegin(); it != osd.cend(); ++it)
            texts.insert(it.key(), it->text);
    }
    return texts;
}

bool isRecording(int port)
{
    const auto preview = KVLiveStreams::instance().previewAt(port);
    // The pointer is tested first, so an unknown port answers false.
    return preview && preview->isRecording();
}

int recordedFrameCount(int port)
{
    const auto preview = KVLiveStreams::instance().previewAt(port);
    // A result of 0 does not tell an unknown port from a preview that has recorded nothing.
    return preview ? preview->recordedFrames() : 0;
}

bool postCapturedPicture(int port, quint32 flags)
{
    if (!core().isReady())
        return false;
    const auto preview = KVLiveStreams::instance().previewAt(port);
    // A missing preview leaves both the receiver and the picture null, so the single test below
    // covers a missing preview, a preview without a receiver and one without a picture.
    QObject* receiver = preview ? preview->receiver() : nullptr;
    const QImage picture = preview ? preview->streamPicture() : QImage();
    if (!receiver || picture.isNull())
        return false;
    // Like the library's own events: nothing arrives once the preview has stopped or the
    // library has been released, even when it was queued before.
    const std::weak_ptr<KVLivePreview> sender = preview;
    // The lambda is queued to the receiver's thread, and Qt drops it if the receiver is destroyed
    // first, which is why a plain receiver pointer can be captured. The picture is captured by
    // value, so the one current at the call is delivered even if newer frames arrive meanwhile.
    QMetaObject::invokeMethod(
        receiver,
        [receiver, sender, port, picture, flags]() {
            const auto live = sender.lock();
            // Comparing the object, not just the port, matters when a port is reused: if port 5
            // now belongs to another preview, previewAt(5) differs from the sender and the old
            // picture is dropped.
            if (!live || !core().isReady() || KVLiveStreams::instance().previewAt(port) != live)
                return;
            // sendEvent delivers before it returns and does not take ownership, so the event can
            // live on the stack. A handler must not keep a pointer to it.
            QRGBImageEvent event(receiver, picture, flags);
            QCoreApplication::sendEvent(receiver, &event);
        },
        Qt::QueuedConnection);
    // True means the picture was queued; the checks in the lambda can still drop it.
    return true;
}

VideoColorRecord videoColour(const QString& id, int channel)
{
    // Zeroed first, so any byte the lookup does not write reads as 0.
    VideoColorRecord record {};
    kvParamStoredColour(id, channel, &record);
    return record;
}

int handleObjectCount()
{
    return core().handleObjectCount();
}

void setFreedHandlesKept(bool kept)
{
    core().setFreedHandlesKept(kept);
}

int endTalks(const QString& id)
{
    return core().endTalks(id);
}

bool setLanVisible(const QString& id, bool visible)
{
    return core().setLanVisible(id, visible);
}

void addLanAnnouncement(const FoundDeviceInfo& record)
{
    // The explicit length keeps all 280 bytes of the packed record; without it the copy would end
    // at the first zero byte, inside the address field. QByteArray makes its own copy, so the
    // caller's record need not outlive the call.
    core().addLanAnnouncement(QByteArray(reinterpret_cast<const char*>(&record), sizeof record));
}

void clearLanAnnouncements()
{
    core().clearLanAnnouncements();
}

QByteArray foundDeviceRecord(const QString& id)
{
    return core().foundDeviceRecord(id);
}

void failNextCall(const QString& function, int result)
{
    core().failNextCall(function, result);
}

QList<Call> calls()
{
    return core().calls();
}

QList<Call> callsOf(const QString& function)
{
    QList<Call> result;
    // Filters a snapshot of the log, keeping its order. Names must match exactly, including case:
    // for logged calls A, B, A, asking for A gives two entries and asking for a gives none.
    const QList<Call> all = core().calls();
    for (const Call& call : all) {
        if (call.function == function)
            result.append(call);
    }
    return result;
}

void clearCalls()
{
    core().clearCalls();
}

QString recorderOf(KVAdapterHandle connection)
{
    return core().recorderOf(connection);
}

int openConnectionCount()
{
    return core().openConnectionCount();
}

bool simulationRunning()
{
    return core().simulationRunning();
}

} // namespace KVAdapterControl

// PTZ control
namespace KVAdapterControl {

PtzState ptzState(const QString& id, int channel)
{
    // Copied field by field into the public struct, so the control header need not include the
    // simulation's own PTZ type. Presets come from a separate lookup with the same id and channel.
    const KVSimPtzPosition position = kvSimPtzPosition(id, channel);
    PtzState state;
    state.pan = position.pan;
    state.tilt = position.tilt;
    state.zoom = position.zoom;
    state.moving = position.moving;
    state.scanning = position.scanning;
    state.cruising = position.cruising;
    state.presets = kvSimPtzPresets(id, channel);
    return state;
}

void resetPtz()
{
    kvSimPtzForget();
}

} // namespace KVAdapterControl

// Date-time record form (524)
#include "kvsimtalk.h"

namespace KVAdapterControl {

void setOldDateTimeForm(const QString& id, bool old)
{
    KVSimTalk::setOldDateTimeForm(id, old);
}

// --- scheduled recorder's record notice ---
} // namespace KVAdapterControl
#include "kvsimschedrecord.h"
#include "kvwritelimit.h"
#include "qkvadapterdiskroom.h"
namespace KVAdapterControl {
bool postRecordNotice(int port)
{
    return kvSimPostRecordNotice(port);
}

bool postRecordNoticeWithHandle(int port, KVAdapterHandle handle)
{
    return kvSimPostRecordNoticeWithHandle(port, handle);
}
} // namespace KVAdapterControl

// Room on the disk
namespace KVAdapterControl {

// Declared in qkvadapterdiskroom.h rather than the main control header; both signatures must stay
// alike, or callers would link against a function that is not defined.
void setWriteLimit(const QString& folder, qint64 bytes)
{
    kvSetWriteLimit(folder, bytes);
}

} // namespace KVAdapterControl

// Record encoders opened off the caller's thread
namespace KVAdapterControl {

void holdRecordOpens(bool held)
{
    KVLivePreview::holdRecordOpens(held);
}

} // namespace KVAdapterControl

// The picture a live preview serves now
namespace KVAdapterControl {

QImage previewPicture(int port)
{
    const auto preview = KVLiveStreams::instance().previewAt(port);
    // Reads the same picture source as postCapturedPicture, so while this gives a null image that
    // function returns false.
    return preview ? preview->streamPicture() : QImage();
}

} // namespace KVAdapterControl
