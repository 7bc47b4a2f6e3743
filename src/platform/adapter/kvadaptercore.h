#pragma once

#include "kvdeliverygate.h"
#include "kvsimfleet.h"
#include "kvstreamfeed.h"
#include "qkvadaptercontrol.h"
#include "qkvosadapter.h"

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class KVDeliveryEnvelope;
class KVDeliveryRelay;
struct KVSimNetworkPlace; // network record

// The library's inside: the registry of handles, the simulated fleet and the simulation thread.
//
// Locking: m_lock guards everything here. It is never held while a gate's mutex is taken (a
// gate's mutex is held while a receiver runs, and a receiver may call back into the library), and
// never while a client callback runs.
class KVAdapterCore
{
public:
    static KVAdapterCore& instance();
    ~KVAdapterCore();

    int init();
    int release();
    bool isReady() const { return m_ready.load(); }

    KVAdapterHandle startConnection(const KVConnectionRequest* request);
    int stopConnection(KVAdapterHandle connection);
    int deviceInfo(KVAdapterHandle connection, KVDeviceInfo* info, int size);
    int alarmSubscribe(KVAdapterHandle connection, int enable);
    int simpleCommand(KVAdapterHandle connection, int code, int value, int arg4, int arg5);
    KVAdapterHandle startTalk(KVAdapterHandle connection, const KVTalkRequest* request);
    int stopTalk(KVAdapterHandle connection, KVAdapterHandle talk);
    KVAdapterHandle startSearch(const KVSearchDevRequest* request);
    int stopSearch(KVAdapterHandle search);
    int setNewDeviceInfo(const KVNewDevInfoRequest* request);

    // For the live streams (kvlivestreams.h). openStream checks that the connection is logged in
    // and may watch the channel, picks the stream served and gives out the preview's handle;
    // false when no preview can start.
    bool openStream(KVAdapterHandle connection, int channel, bool subStream, KVStreamSource* source);
    // Frees a preview's handle object once the preview has ended.
    void closeStream(KVAdapterHandle preview);
    // Logs a call for inspection; with a result pending from failNextCall, returns true and it.
    bool enterCall(const char* function, KVAdapterHandle handle, std::initializer_list<qint64> arguments,
        int* forced = nullptr);

    // Test control (qkvadaptercontrol.h).
    bool loadFleet(const QByteArray& json, QString* error);
    bool loadFleetFile(const QString& path, QString* error);
    QString fleetProblem() const;
    int handleObjectCount() const;
    void setFreedHandlesKept(bool kept);
    QStringList recorderIds() const;
    void forgetStoredSettings();
    void setTiming(int connectDelayMs, int retryBaseMs, int retryMaxMs, int searchStepMs, int upgradeStepMs);
    bool setRecorderOnline(const QString& id, bool online, int lossCode);
    bool scriptLogins(const QString& id, const QList<int>& codes);
    int postConnectionState(const QString& id, int code);
    bool setDeviceInfoByte(const QString& id, int offset, quint8 value);
    QByteArray recorderDeviceInfo(const QString& id) const;
    bool setPassword(const QString& id, const QByteArray& user, const QByteArray& password);
    int raiseAlarm(const QString& id, int code, int channel, bool begins);
    bool setChannelState(const QString& id, int channel, int state, quint32 protocol, quint32 capabilities);
    int postDeviceMessage(const QString& id, int code, const QByteArray& payload);
    int postNotice(const QString& id, int code);
    bool setFirmwareAnswer(const QString& id, quint8 answer);
    bool setStreamFormat(const QString& id, bool subStream, int width, int height, int framesPerSecond);
    // newer recorders' stream records: one channel's stream as a stored set chose it
    bool setChannelStream(
        const QString& id, int channel, bool subStream, int width, int height, int framesPerSecond, bool served);
    bool channelStream(const QString& id, int channel, bool subStream, int* width, int* height,
        int* framesPerSecond, bool* served) const;
    bool setRecorderClock(const QString& id, qint64 deviceTimeUs);
    qint64 recorderClock(const QString& id) const;
    int endTalks(const QString& id);
    bool setLanVisible(const QString& id, bool visible);
    void addLanAnnouncement(const QByteArray& record);
    void clearLanAnnouncements();
    QByteArray foundDeviceRecord(const QString& id) const;
    void failNextCall(const QString& function, int result);
    QList<KVAdapterControl::Call> calls() const;
    void clearCalls();
    QString recorderOf(KVAdapterHandle connection) const;
    // Channels of the recorder; 0 for an unknown one.
    int channelCountOf(const QString& id) const;
    int openConnectionCount() const;
    bool simulationRunning() const;

private:
    // Where the events of one handle go.
    struct Target
    {
        QPointer<QObject> receiver;
        void* context = nullptr;
        QThread* thread = nullptr;
        KVDeliveryGatePtr gate;
    };

    struct Connection
    {
        enum State { Connecting, LoggedIn, Retrying, Ended };

        KVAdapterHandle handle = nullptr;
        QByteArray host;
        QByteArray user;
        QByteArray password;
        QByteArray p2pHost;
        int port = 0;
        int idType = 0;
        Target target;
        State state = Connecting;
        int failedAttempts = 0;
        quint64 generation = 0; // invalidates timers of an earlier attempt
        QString recorderId; // while logged in
        bool alarmSubscribed = false;
        bool statusSubscribed = false; // 611, kind 3
        bool statusRecordRequested = false; // 610 or 614
        bool extraSubscribed = false;
        KVStreamFeedPtr feed = std::make_shared<KVStreamFeed>();
    };

    struct Talk
    {
        KVAdapterHandle handle = nullptr;
        KVAdapterHandle connection = nullptr;
        Target target;
    };

    struct Search
    {
        KVAdapterHandle handle = nullptr;
        Target target;
        QList<QByteArray> answers;
        bool finished = false;
    };

    using ConnectionPtr = std::shared_ptr<Connection>;

    KVAdapterCore();

    // All of these expect m_lock to be held.
    KVAdapterHandle newHandle(qint32 tag);
    void freeHandle(KVAdapterHandle handle);
    bool makeTarget(QObject* receiver, void* context, Target* target);
    KVDeliveryRelay* relayFor(QThread* thread);
    void post(const Target& target, QEvent* event);
    void postDeviceEvent(
        const ConnectionPtr& connection, int type, int code, const QByteArray& payload = QByteArray());
    void logCall(const char* function, KVAdapterHandle handle, std::initializer_list<qint64> arguments);
    bool forcedResult(const char* function, int* result);
    KVSimRecorder* recorder(const QString& id);
    const KVSimRecorder* recorder(const QString& id) const;
    KVSimRecorder* recorderAt(const QByteArray& host, int port);
    QList<ConnectionPtr> loggedIn(const QString& recorderId) const;
    int retryDelay(int failedAttempts) const;
    void scheduleAttempt(const ConnectionPtr& connection, int delayMs);
    void dropConnection(const ConnectionPtr& connection, int code);
    void endTalksOf(KVAdapterHandle connection, bool tellReceiver, QList<KVDeliveryGatePtr>* closedGates);
    void startUpgradeProgress(const ConnectionPtr& connection);
    void restartSchedules();
    static quint64 offlineChannels(const KVSimRecorder& recorder);
    bool installFleet(const QByteArray& json, QString* error);
    bool installFleetFrom(
        const QString& source, const QByteArray& json, const QString& readError, QString* error);
    // A recorder's scheduled happening; begins is false for the end of an alarm or camera loss.
    void raiseScheduled(const QString& id, const KVSimSchedule& schedule, bool begins);

    // Run on the simulation thread.
    void schedule(int delayMs, std::function<void()> work);
    // Queues work to the simulation object's thread, handed over so the thread sanitizer sees it.
    static void queueToSimulation(QObject* simulation, std::function<void()> work);
    void attempt(KVAdapterHandle handle, quint64 generation);
    void finishAttempt(KVAdapterHandle handle, quint64 generation);
    void searchStep(KVAdapterHandle handle, int index);

    static void reroute(KVDeliveryEnvelope* envelope);
    static void releaseAtExit();

    mutable QMutex m_lock;
    std::atomic<bool> m_ready { false };
    bool m_exitHookInstalled = false;

    std::unique_ptr<QThread> m_thread;
    QObject* m_simulation = nullptr; // lives on m_thread
    // Child of m_simulation holding the fleet's periodic timers; used on the simulation thread only.
    QObject* m_schedules = nullptr;

    // Motion (191): channels asked to show motion (scheduled or scripted) and those that raised
    // it. A channel raises motion only while its detection sees the moving content; a watch on
    // the simulation thread begins and ends it as the content enters and leaves the area.
    int requestMotion(const QString& id, int channel, bool begins);
    void watchMotion();
    int postAlarm(const QString& id, int code, int channel, bool begins); // m_lock held
    QSet<QPair<QString, int>> m_motionWanted; // m_lock
    QSet<QPair<QString, int>> m_motionRaised; // m_lock
    bool m_motionWatchStarted = false; // m_lock; the watch is a child of m_simulation

    QHash<QThread*, KVDeliveryRelay*> m_relays;
    // Handle objects of what runs now. A freed one rests among the retired for a while before its
    // memory can be reused, so that a handle stopped a moment ago (a second stop, a late call)
    // does not name a new stream or connection at once.
    QHash<KVAdapterHandle, KVAdapterHandleObject*> m_handleObjects;
    std::deque<std::unique_ptr<KVAdapterHandleObject>> m_retiredHandles;
    bool m_freedHandlesKept = true; // m_lock
    qint32 m_nextId = 1;

    QHash<KVAdapterHandle, ConnectionPtr> m_connections;
    QHash<KVAdapterHandle, Talk> m_talks;
    QHash<KVAdapterHandle, Search> m_searches;

    std::unique_ptr<KVSimFleet> m_store;
    QString m_fleetProblem; // why the last fleet given was refused
    QList<KVSimRecorder> m_recorders;
    QList<QByteArray> m_extraAnnouncements;

    int m_connectDelayMs = 300;
    int m_retryBaseMs = 2000;
    int m_retryMaxMs = 30000;
    int m_searchStepMs = 50;
    int m_upgradeStepMs = 500;

    QList<KVAdapterControl::Call> m_calls;
    QHash<QString, QList<int>> m_forcedResults;

    // PTZ control
public:
    // Whether the recorder has the channel and the channel a PTZ head: a kind-3 recorder tells
    // per channel in its status table, the others have one on every channel.
    bool channelHasPtz(const QString& id, int channel) const;

    // Recordings and record queries (kvsimrecordings.cpp).
    int queryRecord(KVAdapterHandle connection, const KVRecordQuery* query);
    // A null list restores the recorder's own segments of that channel and day.
    bool setRecordedSegments(
        const QString& id, int channel, const QDate& day, const QList<KVRecordSegment>* segments);
    QList<KVRecordSegment> recordedSegments(const QString& id, int channel, const QDate& day) const;

    // Remote playback streams (kvsimnetplay.cpp).
    struct PlaybackOpen
    {
        KVStreamSource source;
        QList<KVRecordSegment> segments; // of the day and type mask, in time order
    };
    // Checks connection, channel and playback right, finds the day's recordings and gives out
    // the play handle; false (nothing given out) when the play cannot start.
    bool openPlayback(KVAdapterHandle connection, const KVRecordPlayRequest* request, PlaybackOpen* open);
    // Events of a play go to its receiver until closePlayback, which closes their gate.
    void postToPlayback(int playId, int type, int code);
    void closePlayback(int playId);

private:
    QHash<int, Target> m_playTargets;

    // Recorder accounts (505)
public:
    // Copies of the recorder's accounts in the fleet's order; empty for an unknown recorder.
    QList<KVSimAccount> recorderAccounts(const QString& id) const;

    // Remote synchronous playback (kvsimsyncplay.cpp)
public:
    // A handle object for a synchronous playback, numbered with the other handles; take locks.
    KVAdapterHandle newSyncHandle();
    void freeSyncHandle(KVAdapterHandle handle);

    // Downloads from the recorder (kvsimdownload.cpp)
public:
    struct DownloadOpen
    {
        KVStreamFeedPtr feed;
        QString recorderName;
        QString recorderId; // whose privacy masks the pictures carry
        QList<std::pair<qint64, qint64>> spans; // recorded parts of the asked span, device time
        KVSimStreamFormat format; // what playback of the recordings shows
        KVAdapterHandle handle = nullptr;
    };
    // Checks connection and channel, finds what the channel recorded from one device time to
    // another and gives out the download's handle; false (nothing given out) when nothing can
    // be fetched.
    bool openDownload(KVAdapterHandle connection, int channel, qint64 from, qint64 to, QObject* receiver,
        void* context, DownloadOpen* open);
    // Events of a download go to its receiver until closeDownload, which closes their gate and
    // frees the handle.
    void postToDownload(KVAdapterHandle download, int code, int value);
    void closeDownload(KVAdapterHandle download);

private:
    QHash<KVAdapterHandle, Target> m_downloadTargets;
    // Parameter store and remote tests (kvsimparamstore.cpp, kvsimremotetest.cpp)
public:
    // A copy of the recorder as it is now; false for an unknown one.
    bool recorderSnapshot(const QString& id, KVSimRecorder* copy) const;
    // network record (kvsimnetwork.cpp): the recorder answers at its new place from now on; the
    // connections open to it stay up.
    bool moveRecorder(const QString& id, const KVSimNetworkPlace& place);
    // Older stream encodings (kvsimoldstreams.cpp): a stored encoding becomes the channel's format.
    bool setChannelStreamFormat(const QString& id, int channel, bool subStream, const KVSimStreamFormat& format);
    int startRemoteTest(KVAdapterHandle connection, const RemoteTestRequest* request);
    int reattachRemoteTest(KVAdapterHandle connection, QObject* receiver, void* user, int testType);
    int stopRemoteTest(KVAdapterHandle connection, int testType);
    int runningRemoteTests() const;

private:
    struct RemoteTest
    {
        Target target;
        quint64 serial = 0;
        QByteArray body;
        QString recorderId;
        int code = 0;
        QByteArray text;
    };
    void finishRemoteTest(KVAdapterHandle connection, int testType, quint64 serial, bool timedOut);
    QHash<QPair<KVAdapterHandle, int>, RemoteTest> m_remoteTests;
    quint64 m_remoteTestSerial = 0;
    // Account rights set through 505 apply at login
    void applyRightsAtLogin(KVSimRecorder& recorder, const QByteArray& user);

    // Firmware transfer and the recorder's own upgrade (kvsimupgrade.cpp)
public:
    KVAdapterHandle startFileUpgrade(KVAdapterHandle connection, const KVUpgradeRequest* request);
    int stopFileUpgrade(KVAdapterHandle connection, KVAdapterHandle* upgrade);
    int fileUpgradeCount() const;

private:
    struct FileUpgrade
    {
        Target target;
        KVAdapterHandle connection = nullptr;
        QString recorderId;
        int upgradeType = 0;
        int endCode = 0;
    };
    void fileUpgradeStep(KVAdapterHandle upgrade, int step);
    // Expects m_lock held: the recorder runs its new version and its sessions log in again.
    void finishRecorderUpgrade(const QString& recorderId);
    QHash<KVAdapterHandle, FileUpgrade> m_fileUpgrades;

    // Local file plays (kvsimlocalplay.cpp)
public:
    // A local play's handle, numbered with the others; its events go to receiver (none when
    // null) until closePlayback. Null when the library is not ready.
    KVAdapterHandle openLocalPlay(QObject* receiver, void* context);
    // Posts a picture (1009) to a play's receiver; false when the play has none.
    bool postPictureToPlayback(int playId, const QImage& picture, quint32 flags);

    // Analytics rules (kvsimanalytics.cpp)
public:
    // The recorder reports these shapes from now on (205 lines and perimeters, 206 areas), and
    // its sessions that subscribed the extra status hear them at once. The number of sessions
    // told; -1 for an unknown recorder or one without analytics.
    int setAnalyticsShapes(const QString& id, int code, const QByteArray& payload);
};
