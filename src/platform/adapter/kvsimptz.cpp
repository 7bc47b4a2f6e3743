// PTZ control of the simulated recorders. Each channel has a head that moves over the scene as
// the commands say; the live pictures show the scene through it (kvlivepreview.cpp).

#include "kvsimptz.h"

#include "kvsimupgrade.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "qkvadapterconstants.h"
#include "qkvosadapter.h"

#include <QHash>
#include <QMap>
#include <QMutex>

#include <chrono>
#include <cmath>

namespace {

constexpr int kStartAction = 0;
constexpr int kStopAction = 1;
constexpr int kMaximumSpeed = 100;
constexpr int kFirstPreset = 1;
constexpr int kLastPreset = 255;
constexpr double kMaximumZoom = 4;
// At full speed a head turns half a picture per second and zooms by one step of magnification.
constexpr double kTurnPerSecond = 0.5;
constexpr double kZoomPerSecond = 1.0;
// An automatic scan sweeps from one end to the other in this time; a cruise rests at each
// preset this long.
constexpr double kScanSweepSeconds = 8;
constexpr double kCruiseDwellSeconds = 3;

double secondsNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Point
{
    double pan = 0;
    double tilt = 0;
    double zoom = 1;
};

struct Head
{
    Point at;
    double since = 0; // when `at` was last brought up to date
    // Rates while a move or lens command runs, per second.
    double panRate = 0;
    double tiltRate = 0;
    double zoomRate = 0;
    bool scanning = false;
    double scanStart = 0;
    double scanFromPan = 0;
    double scanRate = 0;
    bool cruising = false;
    double cruiseStart = 0;
    QMap<int, Point> presets;

    bool moving() const { return panRate != 0 || tiltRate != 0 || zoomRate != 0; }

    // Brings the position up to now.
    void settle(double now)
    {
        const double elapsed = qMax(0.0, now - since);
        since = now;
        if (cruising && !presets.isEmpty()) {
            const auto stop
                = int(std::floor((now - cruiseStart) / kCruiseDwellSeconds)) % int(presets.size());
            at = std::next(presets.cbegin(), stop).value();
            return;
        }
        if (scanning) {
            // A triangle wave over the whole pan range, starting where the scan began.
            const double travelled = (now - scanStart) * scanRate + (scanFromPan + 1);
            const double phase = std::fmod(travelled, 4.0);
            at.pan = phase <= 2 ? phase - 1 : 3 - phase;
            return;
        }
        at.pan = qBound(-1.0, at.pan + panRate * elapsed, 1.0);
        at.tilt = qBound(-1.0, at.tilt + tiltRate * elapsed, 1.0);
        at.zoom = qBound(1.0, at.zoom + zoomRate * elapsed, kMaximumZoom);
    }

    void stopAutomatic()
    {
        scanning = false;
        cruising = false;
    }
};

QMutex g_lock;
QHash<QString, QHash<int, Head>> g_heads; // recorder -> channel -> head

// Direction of each move as (pan, tilt): right and up are positive.
bool moveDirection(int command, int* pan, int* tilt)
{
    switch (command) {
    case PtzUp:
        *pan = 0, *tilt = 1;
        return true;
    case PtzDown:
        *pan = 0, *tilt = -1;
        return true;
    case PtzLeft:
        *pan = -1, *tilt = 0;
        return true;
    case PtzRight:
        *pan = 1, *tilt = 0;
        return true;
    case PtzUpLeft:
        *pan = -1, *tilt = 1;
        return true;
    case PtzUpRight:
        *pan = 1, *tilt = 1;
        return true;
    case PtzDownLeft:
        *pan = -1, *tilt = -1;
        return true;
    case PtzDownRight:
        *pan = 1, *tilt = -1;
        return true;
    default:
        return false;
    }
}

// Applies one command to a head; false for a command or argument the head refuses.
bool steer(Head& head, int command, int first, int second)
{
    const double now = secondsNow();
    head.settle(now);
    const bool speedCommand = (command >= PtzUp && command <= PtzDownRight)
        || (command >= PtzZoomPlus && command <= PtzIrisMinus) || command == PtzAutoScan;
    if (speedCommand
        && (second < 0 || second > kMaximumSpeed || (first != kStartAction && first != kStopAction)))
        return false;
    const double speed = second / double(kMaximumSpeed);
    int pan = 0;
    int tilt = 0;
    if (moveDirection(command, &pan, &tilt)) {
        head.stopAutomatic();
        head.panRate = first == kStartAction ? pan * speed * kTurnPerSecond : 0;
        head.tiltRate = first == kStartAction ? tilt * speed * kTurnPerSecond : 0;
        return true;
    }
    switch (command) {
    case PtzZoomPlus:
    case PtzZoomMinus:
        head.stopAutomatic();
        head.zoomRate
            = first == kStartAction ? (command == PtzZoomPlus ? 1 : -1) * speed * kZoomPerSecond : 0;
        return true;
    case PtzFocusMinus:
    case PtzFocusPlus:
    case PtzIrisPlus:
    case PtzIrisMinus:
        // The synthetic picture is always sharp and lit: accepted, nothing to show.
        return true;
    case PtzAutoScan:
        head.cruising = false;
        head.panRate = head.tiltRate = head.zoomRate = 0;
        head.scanning = first == kStartAction;
        head.scanStart = now;
        head.scanFromPan = head.at.pan;
        head.scanRate = 4.0 / kScanSweepSeconds * speed;
        return true;
    case PtzCruise:
        if (first != kStartAction && first != kStopAction)
            return false;
        head.scanning = false;
        head.panRate = head.tiltRate = head.zoomRate = 0;
        head.cruising = first == kStartAction;
        head.cruiseStart = now;
        return true;
    case PtzPresetSet:
    case PtzPresetClear:
    case PtzPresetGoto:
        if (first < kFirstPreset || first > kLastPreset)
            return false;
        if (command == PtzPresetSet) {
            head.presets.insert(first, head.at);
        } else if (command == PtzPresetClear) {
            head.presets.remove(first);
        } else if (head.presets.contains(first)) {
            head.stopAutomatic();
            head.panRate = head.tiltRate = head.zoomRate = 0;
            head.at = head.presets.value(first);
        }
        return true;
    default:
        return false;
    }
}

} // namespace

int QKVAdapterPTZControl(KVAdapterHandle connection, int command, const PtzControlRecord* record)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !record)
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterPTZControl", connection,
            { command, record->channel, record->argument1, record->argument2 }, &forced))
        return forced;
    const QString recorder = core.recorderOf(connection);
    if (recorder.isEmpty() || !core.channelHasPtz(recorder, record->channel)) {
        qCDebug(lcAdapter) << "PTZ command" << command << "refused: no logged-in channel with PTZ";
        return KVAdapterFailure;
    }
    // A channel whose serial line is switched off answers as ever, but its camera stays put.
    const bool serialOn = KVSimUpgrade::serialPtzEnabled(recorder, record->channel);
    QMutexLocker locker(&g_lock);
    Head unconnected;
    Head& head = serialOn ? g_heads[recorder][record->channel] : unconnected;
    return steer(head, command, record->argument1, record->argument2) ? KVAdapterSuccess : KVAdapterFailure;
}

KVSimPtzPosition kvSimPtzPosition(const QString& recorderId, int channel)
{
    QMutexLocker locker(&g_lock);
    KVSimPtzPosition position;
    const auto recorder = g_heads.find(recorderId);
    if (recorder == g_heads.end())
        return position;
    const auto found = recorder->find(channel);
    if (found == recorder->end())
        return position;
    Head& head = *found;
    head.settle(secondsNow());
    position.pan = head.at.pan;
    position.tilt = head.at.tilt;
    position.zoom = head.at.zoom;
    position.moving = head.moving();
    position.scanning = head.scanning;
    position.cruising = head.cruising;
    return position;
}

QTransform kvSimPtzSceneTransform(const QString& recorderId, int channel, const QSizeF& picture)
{
    const KVSimPtzPosition position = kvSimPtzPosition(recorderId, channel);
    if (position.pan == 0 && position.tilt == 0 && position.zoom == 1)
        return QTransform();
    // Turning right moves the scene left, looking up moves it down; zoom enlarges it about the
    // middle of the picture.
    const double middleX = picture.width() / 2;
    const double middleY = picture.height() / 2;
    const double towardsX = position.pan * picture.width();
    const double towardsY = -position.tilt * picture.height();
    return QTransform::fromTranslate(-middleX - towardsX, -middleY - towardsY)
        * QTransform::fromScale(position.zoom, position.zoom) * QTransform::fromTranslate(middleX, middleY);
}

QList<int> kvSimPtzPresets(const QString& recorderId, int channel)
{
    QMutexLocker locker(&g_lock);
    return g_heads.value(recorderId).value(channel).presets.keys();
}

void kvSimPtzForget()
{
    QMutexLocker locker(&g_lock);
    g_heads.clear();
}
