// Sound of a stream. Open and close are logged for inspection like every stream call and answer
// as the library would; a live stream's open sound plays its camera's tone. The mode (0 live, 1
// remote or local playback) is not interpreted.

#include "kvstreamsound.h"

#include "qkvosadapter.h"

#include "kvadaptercore.h"
#include "kvlivepreview.h"
#include "kvlivestreams.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QHash>
#include <QIODevice>
#include <QMediaDevices>
#include <QMutex>
#include <QPointer>

#include <atomic>
#include <cmath>

namespace {

// Generates a sine tone for a live stream and remembers, by port, which sounds are open. The open
// and close calls meet in soundCall, which checks the library and the stream, then adds or removes
// an entry in g_open under g_lock. An entry's owner object is the parent of the sink and its tone
// source, so deleting it ends the sound. An entry with a null owner still counts as open, only
// silent.
constexpr int SampleRate = 16000;

// An endless sine tone, 16-bit mono.
class ToneSource : public QIODevice
{
public:
    ToneSource(double frequency, QObject* parent)
        : QIODevice(parent)
        , m_step(2.0 * M_PI * frequency / SampleRate)
    {
        // The sink pulls from this device, so it must be readable before start() receives it.
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    // Claims 4096 bytes however much was read, so the endless tone does not look exhausted.
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        // Whole samples only: a request for 5 bytes yields 2 samples, 4 bytes.
        const qint64 samples = size / 2;
        auto* out = reinterpret_cast<qint16*>(data);
        for (qint64 i = 0; i < samples; ++i) {
            out[i] = qint16(std::lround(std::sin(m_phase) * 12000.0));
            // The phase carries over between reads, so blocks join without a click; wrapping it at
            // a full turn keeps it precise.
            m_phase = std::fmod(m_phase + m_step, 2.0 * M_PI);
        }
        return samples * 2;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    double m_step;
    double m_phase = 0.0;
};

std::atomic<double> g_volume { 0.05 };
QMutex g_lock;
QHash<int, QPointer<QObject>> g_open; // port -> owner of the tone (null without audio output)

QObject* startTone(int channel)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(SampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return nullptr;
    auto* owner = new QObject;
    auto* sink = new QAudioSink(device, format, owner);
    sink->setVolume(g_volume.load());
    // Channel 0 sounds at 330 Hz, channel 7 at 715 Hz, channel 8 at 330 Hz again.
    sink->start(new ToneSource(330.0 + 55.0 * (channel % 8), owner));
    return owner;
}

int soundCall(const char* function, KVAdapterHandle handle, int port, int mode, int arg4, bool open)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady())
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall(function, handle, { port, mode, arg4 }, &forced))
        return forced;
    if (!KVLiveStreams::instance().isOpen(handle, port))
        return KVAdapterFailure;
    const auto preview = KVLiveStreams::instance().preview(handle, port);
    QMutexLocker locker(&g_lock);
    if (open) {
        // A second open of the same port keeps the running tone and still succeeds.
        if (!g_open.contains(port))
            g_open.insert(port, preview ? startTone(preview->channel()) : nullptr);
    } else if (g_open.contains(port)) {
        // The close may come from another thread, so deletion is left to the owner's own.
        if (QObject* owner = g_open.take(port))
            owner->deleteLater();
    }
    return KVAdapterSuccess;
}

} // namespace

void kvCloseStreamSound(int port)
{
    QMutexLocker locker(&g_lock);
    if (QObject* owner = g_open.take(port))
        owner->deleteLater();
}

bool kvStreamSoundOpen(int port)
{
    QMutexLocker locker(&g_lock);
    return g_open.contains(port);
}

void kvSetStreamToneVolume(double volume)
{
    g_volume = qBound(0.0, volume, 1.0);
}

int QKVAdapterPlayOpenSound(KVAdapterHandle handle, int port, int mode, int arg4)
{
    return soundCall("QKVAdapterPlayOpenSound", handle, port, mode, arg4, true);
}

int QKVAdapterPlayCloseSound(KVAdapterHandle handle, int port, int mode, int arg4)
{
    return soundCall("QKVAdapterPlayCloseSound", handle, port, mode, arg4, false);
}
