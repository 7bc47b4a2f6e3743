#pragma once

#include "kvsimrecorder.h"

#include <QDateTime>
#include <QtGlobal>

#include <atomic>
#include <memory>

// What the live streams of one connection read on their render threads, lock-free: whether the
// recorder delivers pictures now, its clock and which cameras are offline. The connection
// writes it (under the library lock) whenever its state changes.
struct KVStreamFeed
{
    std::atomic<bool> delivering { false }; // logged in and the recorder up
    std::atomic<bool> ended { false }; // the connection was stopped; it never delivers again
    std::atomic<qint64> clockOffsetUs { 0 }; // the recorder's wall clock minus the PC's
    std::atomic<quint64> offlineChannels { 0 }; // bit n: camera n of a kind-3 recorder is offline

    bool channelDelivers(int channel) const
    {
        return delivering.load() && !ended.load()
            && (channel >= 64 || !(offlineChannels.load() & (quint64(1) << channel)));
    }
};

using KVStreamFeedPtr = std::shared_ptr<KVStreamFeed>;

// What a new preview needs to know of its connection and recorder, taken when it starts.
struct KVStreamSource
{
    KVStreamFeedPtr feed;
    KVAdapterHandle handle = nullptr; // the preview's handle object
    QString recorderId;
    QString recorderName;
    KVSimStreamFormat format; // of the stream served
    bool subStream = false; // the stream served
};

// The PC's local wall clock as a device time: microseconds whose UTC breakdown is local time.
inline qint64 kvLocalWallClockUs()
{
    const QDateTime now = QDateTime::currentDateTime();
    return (now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000) * 1000;
}
