#pragma once

// The simulated fleet and the measuring helpers both alarm-storm benchmarks share: recorders of
// 16 channels each, placed in groups of ten and subscribed to alarms, the fleet file that
// serves them, the resident memory, and a bounded wait that keeps the event loop running.

#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include "platform/adapter/qkvadaptercontrol.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

namespace KvStorm {

constexpr int ChannelsPerRecorder = 16;
constexpr int RecordersPerGroup = 10;

// Every recorder placed once, subscribed to alarms, in groups of ten.
class Tree : public KVGroupsModel
{
public:
    void place(const QList<KVDevice*>& devices)
    {
        beginResetModel();
        KVGroup* group = nullptr;
        for (int i = 0; i < devices.size(); ++i) {
            if (i % RecordersPerGroup == 0) {
                group = new KVGroup(
                    QStringLiteral("Site %1").arg(groupList.size() + 1), ushort(groupList.size()), this);
                groupList << group;
            }
            KVDevice* device = devices.at(i);
            auto* placement = new KVGroupDevice(device, ushort(group->groupDevices().size()), group);
            placement->setAlarmSubscribed(true);
            group->groupDevices() << placement;
            for (int n = 0; n < ChannelsPerRecorder; ++n) {
                auto* channel = new KVGroupChannel(
                    QStringLiteral("CH%1").arg(n + 1), ushort(n), -1, ushort(n), placement);
                channel->device = device;
                placement->channels() << channel;
            }
        }
        endResetModel();
    }
};

inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline QByteArray fleetJson(int recorders)
{
    QJsonArray list;
    for (int i = 0; i < recorders; ++i) {
        QJsonObject account { { QStringLiteral("user"), QStringLiteral("admin") },
            { QStringLiteral("password"), QStringLiteral("Storm-pass1") },
            { QStringLiteral("rights"), QStringLiteral("all") } };
        list.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("r%1").arg(i) },
            { QStringLiteral("profile"), QStringLiteral("older") },
            { QStringLiteral("channels"), ChannelsPerRecorder },
            { QStringLiteral("address"), QStringLiteral("10.40.%1.%2").arg(i / 200).arg(i % 200 + 1) },
            { QStringLiteral("port"), 9000 }, { QStringLiteral("accounts"), QJsonArray { account } } });
    }
    return QJsonDocument(QJsonObject { { QStringLiteral("recorders"), list } })
        .toJson(QJsonDocument::Compact);
}

// The client's device objects of the fleet that fleetJson serves, not yet connected.
inline QList<KVDevice*> fleetDevices(int recorders)
{
    QList<KVDevice*> devices;
    for (int i = 0; i < recorders; ++i) {
        auto* device = new KVDevice;
        device->ID = i + 1;
        device->Name = QStringLiteral("r%1").arg(i);
        device->Address = QStringLiteral("10.40.%1.%2").arg(i / 200).arg(i % 200 + 1);
        device->Port = 9000;
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("Storm-pass1");
        device->ChannelNum = ChannelsPerRecorder;
        devices << device;
    }
    return devices;
}

inline bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// True once every one of `devices` is logged in; false, said on stderr, when that takes more
// than a minute.
inline bool allLoggedIn(const QList<KVDevice*>& devices)
{
    const bool allIn = waitFor(
        [&] {
            return std::all_of(devices.begin(), devices.end(),
                [](const KVDevice* device) { return device->status() == DEV_LOGIN; });
        },
        60000);
    if (!allIn)
        std::fprintf(stderr, "not every recorder logged in\n");
    return allIn;
}

// How late the GUI event loop serves a timer due every `intervalMs`: from start() on, each
// round's delay beyond the interval.
class LatenessProbe
{
public:
    // `seconds`: how long the probe is expected to run, to make room for its rounds.
    LatenessProbe(int intervalMs, int seconds)
        : m_interval(intervalMs)
    {
        m_lateness.reserve(seconds * (1000 / intervalMs) + 100);
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_lateness << std::max<qint64>(0, now - m_last - m_interval);
            m_last = now;
        });
    }

    void start()
    {
        m_last = m_clock.elapsed();
        m_timer.start(m_interval);
    }

    void stop() { m_timer.stop(); }

    // The worst delay and the 99th percentile; 0 when the probe never ran.
    qint64 worst()
    {
        sort();
        return m_lateness.isEmpty() ? 0 : m_lateness.last();
    }

    qint64 p99()
    {
        sort();
        return m_lateness.isEmpty()
            ? 0
            : m_lateness.at(std::min<qsizetype>(m_lateness.size() - 1, m_lateness.size() * 99 / 100));
    }

private:
    void sort() { std::sort(m_lateness.begin(), m_lateness.end()); }

    const int m_interval;
    QList<qint64> m_lateness;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QTimer m_timer;
};

// The recorders' side: alarms raised at a steady rate on a thread of its own, in 10 ms slices,
// over the recorders r0 .. r(count - 1) and their channels, motion, video loss and alarm input in
// turn.
class Storm
{
public:
    Storm(int rate, int recorderCount)
        : m_thread(QThread::create([this, rate, recorderCount] { run(rate, recorderCount); }))
    {
    }
    ~Storm() { stop(); }

    void start()
    {
        m_clock.start();
        m_thread->start();
    }
    void stop()
    {
        if (m_stop.exchange(true))
            return;
        m_thread->wait();
        m_stoppedAtMs = m_clock.elapsed();
    }
    qint64 raised() const { return m_raised.load(); }
    // Alarms raised per second from start() until stop().
    double raisedPerSecond() const
    {
        return m_stoppedAtMs > 0 ? double(m_raised.load()) * 1000.0 / double(m_stoppedAtMs) : 0.0;
    }
    // Milliseconds since start().
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // When the count-th alarm (from 1) was raised, in elapsedMs() terms, to a slice of 10 ms.
    // Asked with counts that never go down: the slices before are forgotten.
    qint64 raisedAtMs(qint64 count)
    {
        QMutexLocker locker(&m_slicesLock);
        while (m_slices.size() > 1 && m_slices.front().raisedUpTo < count)
            m_slices.pop_front();
        return m_slices.empty() ? 0 : m_slices.front().startMs;
    }

private:
    void run(int rate, int recorderCount)
    {
        static constexpr int codes[3] = { 191, 192, 189 };
        auto next = std::chrono::steady_clock::now();
        qint64 n = 0;
        qint64 slices = 0;
        while (!m_stop.load()) {
            // As many as are due by the end of this slice: a rate below 100/s raises one
            // alarm every few slices rather than one in each.
            const qint64 due = ++slices * rate / 100;
            const qint64 startMs = m_clock.elapsed();
            // The rate is the one raised: a motion request that the channel's detection turns
            // down raises nothing, so requests go on until enough alarms were raised (bounded,
            // should the recorders raise none at all).
            const qint64 maxRequests = 4 * (rate / 100 + 1);
            for (qint64 requests = 0; m_raised.load() < due && requests < maxRequests; ++requests, ++n) {
                const QString id = QStringLiteral("r%1").arg(n % recorderCount);
                m_raised += KVAdapterControl::raiseAlarm(
                    id, codes[n % 3], int(n % ChannelsPerRecorder), (n / 3) % 2 == 0);
            }
            {
                QMutexLocker locker(&m_slicesLock);
                m_slices.push_back({ startMs, m_raised.load() });
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }

    struct Slice
    {
        qint64 startMs = 0;
        qint64 raisedUpTo = 0; // alarms raised since start() at the end of the slice
    };

    std::atomic<bool> m_stop { false };
    std::atomic<qint64> m_raised { 0 };
    qint64 m_stoppedAtMs = 0;
    QElapsedTimer m_clock;
    QMutex m_slicesLock;
    std::deque<Slice> m_slices;
    std::unique_ptr<QThread> m_thread;
};

} // namespace KvStorm
