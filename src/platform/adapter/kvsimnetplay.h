#pragma once

#include "kvlivepreview.h"
#include "kvsimsyncmember.h"
#include "kvstreamfeed.h"
#include "qkvosadapter.h"

#include <QHash>
#include <QList>
#include <QMutex>

#include <chrono>
#include <memory>

class KVSimSyncPlay;

// The speed of a play mode as the picture shows it ("x4", "1/2", "pause"); empty at normal speed.
QString kvPlaySpeedText(int mode);
// Takes a play mode into a played clock's state (the caller holds the clock's lock): single
// frames asked for add up until the render thread takes them. False for a mode a play cannot take.
bool kvSetPlayMode(int mode, int* current, int* pendingSingleFrames);

// The played clock of one remote playback: where in the searched day the stream is, at what
// speed it runs, and when it has reached the end of the day's recordings.
//
// The clock advances at the mode's rate while frames are taken, stands still in pause, moves one
// frame per single-frame request and jumps over the gaps between recordings. Thinning only
// lowers the frame rate. It posts 1005/11 once when the day's recordings are played out (again
// after a reposition) and 1005/306 once when the recorder stops delivering. Thread-safe.
class KVNetPlayClock : public KVFrameClock, public KVSyncMemberClock
{
public:
    struct Setup
    {
        int playId = 0;
        QString recorderName;
        KVStreamFeedPtr feed;
        QList<KVRecordSegment> segments; // time order
        qint64 startTime = 0; // device time where the play begins
        int framesPerSecond = 25;
    };

    explicit KVNetPlayClock(const Setup& setup);
    ~KVNetPlayClock() override;

    qint64 takeFrameTime() override;
    int framesPerSecond() const override;
    QString label(qint64 time) const override;

    // False for a mode a stream cannot take.
    bool setMode(int mode);
    int mode() const;
    // 0 whole stream; 1 and 2 two ways of thinning it.
    void setThinning(int control);
    int thinning() const;
    void reposition(qint64 deviceTime);

    static double rateOf(int mode);

private:
    using SteadyClock = std::chrono::steady_clock;

    // The first moment at or after time that a recording covers; 0 past the last one.
    qint64 playable(qint64 time) const;
    int typeAt(qint64 time) const;

    const int m_playId;
    const KVStreamFeedPtr m_feed;
    const int m_baseRate;
    QList<std::pair<qint64, qint64>> m_spans; // start, end of each recording (device time)
    QList<int> m_types;

    mutable QMutex m_lock;
    int m_mode = KVPlayNormal;
    int m_thinning = 0;
    int m_pendingSingleFrames = 0;
    qint64 m_position = 0;
    bool m_started = false; // a first frame was taken
    bool m_ended = false; // 11 was posted and no reposition came since
    bool m_failed = false; // 306 was posted
    bool m_showAgain = false; // a reposition waits for its frame
    SteadyClock::time_point m_lastTick;

    // Synchronous playback (kvsimsyncplay.cpp)
public:
    // From then on the stream follows the shared clock of the synchronous playback.
    void joinSync(const std::shared_ptr<KVSimSyncPlay>& sync);
    // Device time of the stream's earliest recording; 0 without any.
    qint64 firstRecording() const override;

private:
    qint64 syncFrameTime();
    std::shared_ptr<KVSimSyncPlay> m_sync;
};

// The remote playbacks that run now, by play id: the stream calls of the library find their
// clock here, the picture calls find the stream among the live streams (kvlivestreams.h).
class KVNetPlays
{
public:
    static KVNetPlays& instance();

    KVAdapterHandle start(
        KVAdapterHandle connection, const KVRecordPlayRequest* request, const KVRecordPlayTarget* target);
    int stop(KVAdapterHandle connection, KVAdapterHandle play);
    int setMode(KVAdapterHandle connection, int playId, int mode);
    int setThinning(KVAdapterHandle connection, KVAdapterHandle play, int control);
    int reposition(KVAdapterHandle connection, KVAdapterHandle play, const KVRepositionPair* position);

    // Test control.
    int count();
    std::shared_ptr<KVNetPlayClock> clockOf(int playId);

private:
    struct Entry
    {
        KVAdapterHandle connection = nullptr;
        KVAdapterHandle play = nullptr;
        std::weak_ptr<KVNetPlayClock> clock;
    };

    KVNetPlays() = default;
    // The clock of a running play named by its id or by its handle; null otherwise.
    std::shared_ptr<KVNetPlayClock> find(KVAdapterHandle connection, int playId);
    std::shared_ptr<KVNetPlayClock> findByHandle(
        KVAdapterHandle connection, KVAdapterHandle play, int* playId = nullptr);

    QMutex m_lock;
    QHash<int, Entry> m_plays;
};
