#pragma once

#include "kvsimsyncmember.h"
#include "qkvosadapter.h"

#include <QHash>
#include <QList>
#include <QMutex>

#include <chrono>
#include <memory>

class KVLocalPlayClock;
class KVNetPlayClock;

// One synchronous playback: the streams started with its id (flags 128; remote streams on one
// or several recorders, or local file plays) run on one shared played clock. Until Start the
// members show nothing; the first Start sets the clock to the earliest recording among them, a
// later one (after a Stop) goes on from where the clock stood or was moved to; a member without a recording at
// the shared time keeps its last picture, and each member still reports the end of its own day.
// The mode sent for the synchronous id steers the shared clock, and a reposition of any member
// moves it. Thread-safe: the members' render threads read the clock.
class KVSimSyncPlay
{
public:
    explicit KVSimSyncPlay(int id);

    int id() const { return m_id; }

    // local: the member is a local file play (connection is its play handle, playId its port).
    void join(int playId, KVAdapterHandle connection, int windowIndex,
        const std::shared_ptr<KVSyncMemberClock>& clock, bool local = false);
    bool start();
    void halt();
    bool setMode(int mode);
    int mode() const;
    void reposition(qint64 deviceTime);
    // Where the shared clock stands now; 0 while it does not run (before Start, after Stop).
    qint64 position() const;
    bool isRunning() const;
    // The member playing in the window (the reference tile); false when none does.
    bool memberOf(int windowIndex, KVAdapterHandle* connection, int* playId, bool* local = nullptr) const;
    QList<int> memberPlayIds() const;

private:
    using SteadyClock = std::chrono::steady_clock;

    struct Member
    {
        int playId = 0;
        KVAdapterHandle connection = nullptr;
        int windowIndex = -1;
        std::weak_ptr<KVSyncMemberClock> clock;
        bool local = false;
    };

    // Expects m_lock to be held.
    qint64 positionLocked() const;
    void rebaseLocked();

    const int m_id;

    mutable QMutex m_lock;
    QList<Member> m_members;
    bool m_running = false;
    bool m_started = false; // a Start has set the clock once
    int m_mode = 1;
    qint64 m_base = 0;
    SteadyClock::time_point m_baseTick;
};

// The synchronous playbacks that exist now, by id: the library calls find them here.
class KVSimSyncPlays
{
public:
    static KVSimSyncPlays& instance();

    KVAdapterHandle create(const KVSyncPlayRequest* request, const SyncPlayRequest* receivers);
    int start(KVAdapterHandle connection, KVAdapterHandle sync);
    int stop(KVAdapterHandle connection, KVAdapterHandle sync);
    int destroy(const KVSyncPlayRequest* request, KVAdapterHandle sync);
    // The local-file form: no recorder behind it; the handle is also stored through syncHandle,
    // and Destroy stores null there.
    KVAdapterHandle createLocal(KVAdapterHandle* syncHandle, const SyncPlayRequest* receivers);
    int destroyLocal(KVAdapterHandle* syncHandle, KVAdapterHandle sync);

    // For the stream calls: a stream started with a synchronous id joins it (false for an id
    // that names no synchronous playback).
    bool join(int syncId, int playId, KVAdapterHandle connection, int windowIndex,
        const std::shared_ptr<KVNetPlayClock>& clock);
    // A local file play started with a synchronous id joins it the same way.
    bool joinLocal(int syncId, int port, KVAdapterHandle play, int tileIndex,
        const std::shared_ptr<KVLocalPlayClock>& clock);
    bool contains(int syncId);
    int setMode(int syncId, int mode);
    // The played time of the stream in the reference window; 0 when there is none.
    qint64 playedTime(int syncId, int referenceWindow);

    // Test control.
    int count();
    std::shared_ptr<KVSimSyncPlay> find(int syncId);

private:
    KVSimSyncPlays() = default;
    std::shared_ptr<KVSimSyncPlay> findByHandle(KVAdapterHandle sync);
    int destroyPlay(const char* function, KVAdapterHandle caller, KVAdapterHandle sync);

    QMutex m_lock;
    QHash<int, std::shared_ptr<KVSimSyncPlay>> m_plays;
    QHash<int, KVAdapterHandle> m_handles;
};
