#pragma once

#include "kvlivepreview.h"
#include "kvsimfiledecoder.h"
#include "kvsimsyncmember.h"
#include "qkvosadapter.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <utility>

class KVSimSyncPlay;

// The played clock of one local play: a list of record files played one after the other by
// the device times of their frames, at the mode's speed.
//
// The GUI thread sets mode and position; everything else runs on the play's render thread,
// which reads each file when the play reaches it, skips files it cannot read, jumps over the
// gaps between files, and posts 1005/11 once when the last frame has been shown (again after a
// seek back into the files). A seek shows the last frame at or before the time asked for, also
// while paused. Each frame shown is decoded from its file there (a seek decodes forward from the
// key frame before it), and the stream paints that picture: window, capture and recording alike.
//
// Joined to a synchronous playback, the play shows, of its files, the frame at the shared clock
// instead: nothing before Start, its last picture over a gap, 1005/11 once past its last frame.
class KVLocalPlayClock : public KVFrameClock, public KVSyncMemberClock
{
public:
    struct File
    {
        QString path;
        qint64 begin = 0; // as the caller listed it; only a hint until the file is read
        qint64 end = 0;
    };

    KVLocalPlayClock(int port, const QList<File>& files);
    ~KVLocalPlayClock() override;
    // Before the play starts: what a file was already found to hold.
    void preload(int file, const KVRecordFileFrames& frames);

    qint64 takeFrameTime() override;
    void frameTaken() override;
    bool frameDue() const override;
    int framesPerSecond() const override;
    QString label(qint64 time) const override;
    QImage framePicture(qint64 time) const override;

    bool setMode(int mode);
    int mode() const;
    void seek(qint64 deviceTime);
    // Test control: whether 1005/11 was posted and no seek came since.
    bool ended() const;

    // From then on the play follows the shared clock; a seek moves that clock.
    void joinSync(const std::shared_ptr<KVSimSyncPlay>& sync);
    void setFirstRecording(qint64 time) { m_firstRecording = time; }
    qint64 firstRecording() const override { return m_firstRecording.load(); }

private:
    using SteadyClock = std::chrono::steady_clock;

    struct Loaded
    {
        bool read = false;
        bool preloaded = false;
        KVRecordFileFrames frames;
    };

    // Render thread only: the file's frames, reading it the first time.
    const KVRecordFileFrames& framesOf(int file);
    // The first file from index on that has frames; -1 past the last.
    int nextPlayable(int index);
    // Places the play on the last frame at or before time; false when no file has frames.
    bool locate(qint64 time);
    qint64 currentTime();
    // Decodes the frame the play is on; returns its time. fromHere: the played clock starts anew
    // from this frame (the first one, a seek).
    qint64 show(bool fromHere);
    void postEnd();
    // Render thread: the frame of the synchronous playback's clock, 0 when nothing new shows.
    qint64 followShared(qint64 shared);

    const int m_port;
    const QList<File> m_files;
    QList<Loaded> m_loaded; // render thread only
    int m_file = -1; // render thread only
    int m_frame = 0;
    qint64 m_position = 0; // the played clock, device time
    std::atomic<int> m_rate { 25 };

    mutable QMutex m_lock; // mode, pending seek and single frames, end flag
    int m_mode = KVPlayNormal;
    int m_pendingSingleFrames = 0;
    qint64 m_seekTo = 0;
    bool m_started = false;
    bool m_ended = false;
    SteadyClock::time_point m_lastTick;
    SteadyClock::time_point m_tickStart; // when the render thread's current tick began

    std::shared_ptr<KVSimSyncPlay> m_sync; // under m_lock
    std::atomic<qint64> m_firstRecording { 0 };
    qint64 m_syncShown = 0; // render thread only: the frame time last shown
    bool m_endAfterFrame = false; // render thread only: the frame just given was the last
    bool m_frameDue = false; // render thread only: the frame after the one given is due already

    KVRecordFileDecoder m_decoder; // render thread only
    mutable QMutex m_picturesLock;
    std::deque<std::pair<qint64, QImage>> m_pictures; // the latest decoded, by frame time
};

// The local plays that run now, by their handle, probes of a file's range among them: the play,
// mode, position and volume calls find their clock here; pictures, capture, recording, sound and drawing go to the play's stream among
// the live streams (kvlivestreams.h), whose connection handle is the play handle itself.
class KVLocalPlays
{
public:
    static KVLocalPlays& instance();

    // One file (files has one entry) or a list; null when no file can be read.
    KVAdapterHandle start(const LocalPlayOpenRequest* open, QObject* receiver, void* context,
        const QList<KVLocalPlayClock::File>& files, int* port);
    // A probe of one file: no picture, no receiver, only its time range; null when the file holds
    // no video.
    KVAdapterHandle probe(const QString& path, int* port);
    // False for a handle that is not a local play.
    bool stop(KVAdapterHandle play);
    bool contains(KVAdapterHandle play, int port);
    int setMode(KVAdapterHandle play, int port, int mode);
    int seek(KVAdapterHandle play, int port, qint64 deviceTime);
    int setVolume(KVAdapterHandle play, int port, int volume);
    qint64 playedTime(KVAdapterHandle play, int port);
    // The first and last frame time of a one-file play's file; false for another handle.
    bool timeRange(KVAdapterHandle play, int port, qint64* begin, qint64* end);

    // Test control.
    int count();
    int volume(int port);
    std::shared_ptr<KVLocalPlayClock> clockOf(int port);
    KVAdapterHandle handleOf(int port);

private:
    struct Entry
    {
        int port = 0;
        std::shared_ptr<KVLocalPlayClock> clock; // null for a probe
        qint64 first = 0; // a probe's range
        qint64 last = 0;
        int volume = -1; // not set
        QString singleFile; // a one-file play's file
    };

    KVLocalPlays() = default;

    QMutex m_lock;
    QHash<KVAdapterHandle, Entry> m_plays;
};

// The library's entry points that kvsimlocalprobe.cpp hands on: a play of one file with a picture
// or a receiver, a probe of its range, a stop and a time range.
KVAdapterHandle kvStartLocalFilePlay(const LocalPlayOpenRequest* open, LocalPlayFileRequest* file);
// A probe of a file's time range (an open without picture and receiver).
KVAdapterHandle kvStartLocalFileProbe(LocalPlayFileRequest* file);
bool kvStopLocalPlay(KVAdapterHandle play);
bool kvLocalPlayTimeRange(KVAdapterHandle play, int port, qint64* begin, qint64* end);
// The (play handle, port, 256, 0) form of QKVAdapterGetCurPlayedTime.
qint64 kvLocalPlayedTime(KVAdapterHandle play, int port);
