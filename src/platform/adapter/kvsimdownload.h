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
// recordings into a video file at the target path (one picture per recorded second, showing the
// recorder's time), at a pace the control API sets, on a thread of its own. It posts 1008/295 as
// the percent rises and one 1008/290 when the file is complete; a transfer that cannot finish
// (write failure, lost connection) ends with 1008/291 and leaves no file. After the stop call
// returns nothing more is delivered and an unfinished file is removed. Thread-safe.
class KVSimDownloads
{
public:
    // Recorded seconds written per second of transfer when nothing else is set: an hour of
    // recording takes three seconds.
    static constexpr int DefaultRate = 1200;
    // Size of the pictures written; small, so that a long span is written quickly.
    static constexpr int PictureWidth = 320;
    static constexpr int PictureHeight = 240;
    // What a downloaded recorded second takes in the file, in either format (one such picture,
    // with its share of the container): about 4.9 KB as an elementary stream, 5.3 KB as AVI. The
    // recorders report their recordings' sizes with it, so that the sizes a search shows are
    // what a download of them writes.
    static constexpr int BytesPerRecordedSecond = 5100;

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
