#pragma once

#include "kvstreamfeed.h"
#include "qkvosadapter.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class KVSimDownloadTransfer;

// Downloads of recordings from the simulated recorders: each copies the asked span of a channel's
// recordings into a video file at the target path, at the size and rate playback shows them (the
// recorder's main stream; the picture, showing the recorder's time, changes once a second), at a
// pace the control API sets, on a thread of its own. It posts 1008/295 as
// the percent rises and one 1008/290 when the file is complete; a transfer that cannot finish
// (write failure, lost connection) ends with 1008/291 and leaves no file. After the stop call
// returns nothing more is delivered and an unfinished file is removed. Thread-safe.
class KVSimDownloads
{
public:
    // Recorded seconds written per second of transfer when nothing else is set: an hour of
    // recording takes three seconds.
    static constexpr int DefaultRate = 1200;
    // What a downloaded recorded second of the main stream takes in the file, in either format
    // (one picture and the frames that repeat it, with their share of the container). The
    // recorders report their recordings' sizes with it, so that the sizes a search shows are
    // what a download of them writes.
    static constexpr int BytesPerRecordedSecond = 6000;

    static KVSimDownloads& instance();
    ~KVSimDownloads();

    KVAdapterHandle start(KVAdapterHandle connection, const KVDownloadRequest* request);
    int stop(KVAdapterHandle connection, KVAdapterHandle download);
    // Stops every transfer without a word to its receiver (the library is released).
    void endAll();

    // Test control.
    void setRate(int recordedSecondsPerSecond);
    int rate() const { return m_rate.load(); }
    // Transfers given out and not yet stopped (finished ones included).
    int count();
    // Transfers whose thread still writes.
    int runningCount();

private:
    KVSimDownloads() = default;

    QMutex m_lock;
    QHash<KVAdapterHandle, std::shared_ptr<KVSimDownloadTransfer>> m_transfers;
    std::atomic<int> m_rate { DefaultRate };
};
