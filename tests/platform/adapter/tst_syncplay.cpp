/*
 * Plays several channels of a simulated recorder against one shared clock and checks where that
 * clock stands, what the streams report and what is left after release. Apart from the check of
 * refused connections, a test lays recordings on a fixed day with putSegments, opens the
 * synchronous play with create, adds streams with join and then starts it. The handles live in the
 * test object, so cleanup can close them even when a failed check has left a test early. Time
 * really passes during a test, so running positions are compared with ranges.
 */
#include "kvplayfixture.h"
#include "kvplayinfosink.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDateTime>
#include <QTest>

// Remote synchronous playback of the simulated recorders: the member streams share one played
// clock that starts at their earliest recording and follows the mode sent for the synchronous id.

namespace {

const char* const Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "recordings": {"days": 7, "fileMinutes": 30, "type": 1},
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

// The day before Clock, so by the recorder's own clock the whole day lies in the past.
const QDate Day(2024, 2, 19);
const QDateTime Clock(QDate(2024, 2, 20), QTime(12, 0, 0), Qt::UTC);

// Gives microseconds since the epoch in UTC, the unit the played-time calls report: 10:00:00 and
// 10:00:01 on Day differ by 1,000,000.
qint64 deviceTime(const QTime& time)
{
    return QDateTime(Day, time, Qt::UTC).toMSecsSinceEpoch() * 1000;
}

KVAdapterTime adapterTime(const QTime& time)
{
    return KvTest::adapterTime(Day, time);
}

using KvTest::TileSink;

} // namespace

class tst_SyncPlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void membersWaitForStartThenShareOneClock();
    void playedTimeIsTheReferenceWindowsStream();
    void repositionOfAMemberMovesTheSharedClock();
    void modeSentForTheSynchronousIdSteersTheClock();
    void eachMemberStillEndsItsOwnDay();
    void stopHaltsAndDestroyReleases();
    void createNeedsAConnectedDevice();

private:
    KVAdapterHandle create(KVAdapterHandle connection, int referenceWindow);
    KVAdapterHandle join(
        KVAdapterHandle connection, KVAdapterHandle sync, int channel, int window, QObject* tile);
    void putSegments(int channel, const QTime& from, const QTime& to);
    void stopAll();

    KvTest::AdapterLogins m_logins;
    KVAdapterHandle m_connection = nullptr;
    KVAdapterHandle m_sync = nullptr;
    // Kept as a member because the destroy call is given the same request as the create call.
    KVSyncPlayRequest m_request {};
    QList<KVAdapterHandle> m_plays;
};

void tst_SyncPlay::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
}

void tst_SyncPlay::init()
{
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), Clock.toMSecsSinceEpoch() * 1000));
    m_connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(m_connection);
}

void tst_SyncPlay::cleanup()
{
    stopAll();
    QKVAdapterRelease();
    QCOMPARE(KVAdapterControl::netPlayCount(), 0);
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
    m_logins.clear();
}

// Stops the member streams before the synchronous play they belong to. Clearing the list and the
// handle makes a second call do nothing, which matters because stopHaltsAndDestroyReleases calls
// this itself and cleanup then calls it again.
void tst_SyncPlay::stopAll()
{
    for (KVAdapterHandle play : std::as_const(m_plays))
        QKVAdapterStopNetRecordPlay(m_connection, play, 0);
    m_plays.clear();
    if (m_sync) {
        QKVAdapterStopSysRecordPlay(m_connection, m_sync, 0);
        QKVAdapterDestroySysRecordPlay(&m_request, m_sync, 0);
        m_sync = nullptr;
    }
}

// Overwrites m_request and m_sync even when creation is refused, so after a failure m_sync is null
// and stopAll skips the stop and destroy calls.
KVAdapterHandle tst_SyncPlay::create(KVAdapterHandle connection, int referenceWindow)
{
    m_request = KVSyncPlayRequest { connection, referenceWindow, 0 };
    const KVReceiverPair receivers { this, this };
    m_sync = QKVAdapterCreateSysRecordPlay(&m_request, &receivers, 0);
    return m_sync;
}

// Adds one channel's stream for the whole of Day to the synchronous play. A refused play is
// returned as null and not remembered, so stopAll has no null handle to stop.
KVAdapterHandle tst_SyncPlay::join(
    KVAdapterHandle connection, KVAdapterHandle sync, int channel, int window, QObject* tile)
{
    KVRecordPlayRequest request {};
    request.channel = channel;
    request.recordTypeMask = -1;
    request.start = adapterTime(QTime(0, 0, 0));
    request.end = adapterTime(QTime(23, 59, 59));
    request.receiver = tile;
    request.context = tile;
    KVRecordPlayTarget target {};
    target.syncId = kvAdapterHandleId(sync);
    target.flags = 128;
    target.windowIndex = window;
    const KVAdapterHandle play = QKVAdapterStartNetRecordPlay(connection, &request, &target);
    if (play)
        m_plays.append(play);
    return play;
}

// Gives a channel a single segment of type 1 on Day. Channels count from zero here, while the
// remarks in the tests count from one, so index 1 is their channel 2.
void tst_SyncPlay::putSegments(int channel, const QTime& from, const QTime& to)
{
    QVERIFY(KVAdapterControl::setRecordings(
        QStringLiteral("dvr"), channel, Day, { KVAdapterControl::recordSegment(Day, from, to, 1, 1000) }));
}

void tst_SyncPlay::membersWaitForStartThenShareOneClock()
{
    putSegments(0, QTime(10, 0, 0), QTime(10, 30, 0));
    putSegments(1, QTime(9, 50, 0), QTime(10, 40, 0));
    QVERIFY(create(m_connection, 1));
    const int syncId = kvAdapterHandleId(m_sync);
    TileSink first, second;
    const KVAdapterHandle a = join(m_connection, m_sync, 0, 0, &first);
    const KVAdapterHandle b = join(m_connection, m_sync, 1, 1, &second);
    QVERIFY(a && b);
    QCOMPARE(KVAdapterControl::syncPlayMembers(syncId).size(), 2);
    // Nothing is shown before the start.
    QVERIFY(!QTest::qWaitFor(
        [&]() { return QKVAdapterGetCurPlayedTime(m_connection, kvAdapterHandleId(a), 1, 0) != 0; }, 200));
    QCOMPARE(KVAdapterControl::syncPlayPosition(syncId), qint64(0));

    QCOMPARE(QKVAdapterStartSysRecordPlay(m_connection, m_sync, 0), 0);
    // The earliest recording among the members: channel 2's at 09:50.
    const qint64 position = KVAdapterControl::syncPlayPosition(syncId);
    // The clock already runs when it is read, so five seconds of slack are allowed. Had it started
    // from the first member's recording, it would stand at 10:00, ten minutes later.
    QVERIFY(position >= deviceTime(QTime(9, 50, 0)));
    QVERIFY(position < deviceTime(QTime(9, 50, 5)));
    // Waiting for the second stream first shows that playback is under way, so the silence of the
    // other one below isn't just a slow start.
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(m_connection, kvAdapterHandleId(b), 1, 0) != 0);
    // Channel 1 holds nothing at 09:50: it shows no picture yet.
    QVERIFY(!QTest::qWaitFor(
        [&]() { return QKVAdapterGetCurPlayedTime(m_connection, kvAdapterHandleId(a), 1, 0) != 0; }, 200));
}

void tst_SyncPlay::playedTimeIsTheReferenceWindowsStream()
{
    putSegments(0, QTime(10, 0, 0), QTime(10, 30, 0));
    putSegments(2, QTime(10, 0, 0), QTime(10, 30, 0));
    QVERIFY(create(m_connection, 2));
    const int syncId = kvAdapterHandleId(m_sync);
    TileSink first, third;
    QVERIFY(join(m_connection, m_sync, 0, 0, &first));
    const KVAdapterHandle reference = join(m_connection, m_sync, 2, 2, &third);
    QVERIFY(reference);
    QCOMPARE(QKVAdapterStartSysRecordPlay(m_connection, m_sync, 0), 0);
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(m_connection, syncId, 1, 2) != 0);
    const qint64 own = QKVAdapterGetCurPlayedTime(m_connection, kvAdapterHandleId(reference), 1, 0);
    const qint64 shared = QKVAdapterGetCurPlayedTime(m_connection, syncId, 1, 2);
    // The two times are read one after the other while playback runs, so they may differ a little;
    // less than 1,000,000 microseconds, one second, is accepted.
    QVERIFY(qAbs(shared - own) < 1'000'000);
    // A window without a member reports nothing.
    QCOMPARE(QKVAdapterGetCurPlayedTime(m_connection, syncId, 1, 3), qint64(0));
}

void tst_SyncPlay::repositionOfAMemberMovesTheSharedClock()
{
    putSegments(0, QTime(10, 0, 0), QTime(10, 30, 0));
    putSegments(1, QTime(10, 0, 0), QTime(10, 30, 0));
    QVERIFY(create(m_connection, 0));
    const int syncId = kvAdapterHandleId(m_sync);
    TileSink first, second;
    const KVAdapterHandle a = join(m_connection, m_sync, 0, 0, &first);
    const KVAdapterHandle b = join(m_connection, m_sync, 1, 1, &second);
    QCOMPARE(QKVAdapterStartSysRecordPlay(m_connection, m_sync, 0), 0);
    const KVRepositionPair position { adapterTime(QTime(10, 20, 0)), adapterTime(QTime(23, 59, 59)) };
    // The move is sent through the member in window 1 although window 0 is the reference, so a
    // reposition isn't reserved for the reference stream.
    QCOMPARE(QKVAdapterReposRecordData(m_connection, b, &position), 0);
    QVERIFY(KVAdapterControl::syncPlayPosition(syncId) >= deviceTime(QTime(10, 20, 0)));
    // Both streams show the new place.
    QTRY_VERIFY(
        QKVAdapterGetCurPlayedTime(m_connection, kvAdapterHandleId(a), 1, 0) >= deviceTime(QTime(10, 20, 0)));
    QTRY_VERIFY(
        QKVAdapterGetCurPlayedTime(m_connection, kvAdapterHandleId(b), 1, 0) >= deviceTime(QTime(10, 20, 0)));
}

void tst_SyncPlay::modeSentForTheSynchronousIdSteersTheClock()
{
    putSegments(0, QTime(10, 0, 0), QTime(11, 0, 0));
    QVERIFY(create(m_connection, 0));
    const int syncId = kvAdapterHandleId(m_sync);
    TileSink tile;
    QVERIFY(join(m_connection, m_sync, 0, 0, &tile));
    QCOMPARE(QKVAdapterStartSysRecordPlay(m_connection, m_sync, 0), 0);

    QCOMPARE(QKVAdapterSetPlayMode(m_connection, syncId, KVPlayPause, 1, 0, 0), 0);
    QCOMPARE(KVAdapterControl::syncPlayMode(syncId), int(KVPlayPause));
    const qint64 paused = KVAdapterControl::syncPlayPosition(syncId);
    // qWaitFor gives false when its condition stays unmet for 200 ms, so the negation passes when
    // the paused clock hasn't moved.
    QVERIFY(!QTest::qWaitFor([&]() { return KVAdapterControl::syncPlayPosition(syncId) != paused; }, 200));

    QCOMPARE(QKVAdapterSetPlayMode(m_connection, syncId, KVPlayFast16, 1, 0, 2000), 0);
    QCOMPARE(KVAdapterControl::syncPlayMode(syncId), int(KVPlayFast16));
    // More than 20 seconds of recording have to pass within the 5 seconds allowed. Normal speed
    // would gain about 5, so this fails if the clock merely resumed.
    QTRY_VERIFY_WITH_TIMEOUT(KVAdapterControl::syncPlayPosition(syncId) > paused + 20'000'000, 5000);
}

void tst_SyncPlay::eachMemberStillEndsItsOwnDay()
{
    // Two seconds of recording end soon on this channel, while the other member has half an hour
    // left and must keep playing.
    putSegments(0, QTime(10, 0, 0), QTime(10, 0, 2));
    putSegments(1, QTime(10, 0, 0), QTime(10, 30, 0));
    QVERIFY(create(m_connection, 1));
    TileSink first, second;
    QVERIFY(join(m_connection, m_sync, 0, 0, &first));
    QVERIFY(join(m_connection, m_sync, 1, 1, &second));
    QCOMPARE(QKVAdapterStartSysRecordPlay(m_connection, m_sync, 0), 0);
    QTRY_COMPARE_WITH_TIMEOUT(first.codes, QList<int>({ int(KVPlayInfoEnd) }), 5000);
    // The further 200 ms serve two checks: the longer stream reports nothing, and the finished one
    // doesn't repeat its end.
    QVERIFY(!QTest::qWaitFor([&]() { return !second.codes.isEmpty(); }, 200));
    QCOMPARE(first.codes.size(), 1);
}

void tst_SyncPlay::stopHaltsAndDestroyReleases()
{
    const int handlesBefore = KVAdapterControl::handleObjectCount();
    putSegments(0, QTime(10, 0, 0), QTime(10, 30, 0));
    QVERIFY(create(m_connection, 0));
    const int syncId = kvAdapterHandleId(m_sync);
    TileSink tile;
    QVERIFY(join(m_connection, m_sync, 0, 0, &tile));
    QCOMPARE(QKVAdapterStartSysRecordPlay(m_connection, m_sync, 0), 0);
    QVERIFY(KVAdapterControl::syncPlayPosition(syncId) != 0);
    QCOMPARE(QKVAdapterStopSysRecordPlay(m_connection, m_sync, 0), 0);
    QCOMPARE(KVAdapterControl::syncPlayPosition(syncId), qint64(0));
    QCOMPARE(QKVAdapterDestroySysRecordPlay(&m_request, m_sync, 0), 0);
    const KVAdapterHandle released = m_sync;
    // Cleared before the next checks so that stopAll doesn't stop and destroy a handle that is
    // already gone.
    m_sync = nullptr;
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
    // The id names nothing any more.
    QVERIFY(QKVAdapterSetPlayMode(m_connection, syncId, KVPlayPause, 1, 0, 0) != 0);
    QVERIFY(QKVAdapterDestroySysRecordPlay(&m_request, released, 0) != 0);
    // The member stream is still open after its synchronous play is gone; the handle count is
    // compared once it is stopped too.
    stopAll();
    QCOMPARE(KVAdapterControl::handleObjectCount(), handlesBefore);
}

void tst_SyncPlay::createNeedsAConnectedDevice()
{
    QVERIFY(!create(nullptr, 0));
    const KVSyncPlayRequest unknown { reinterpret_cast<KVAdapterHandle>(quintptr(0x1234)), 0, 0 };
    const KVReceiverPair receivers { this, this };
    QVERIFY(!QKVAdapterCreateSysRecordPlay(&unknown, &receivers, 0));
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
}

QTEST_MAIN(tst_SyncPlay)
#include "tst_syncplay.moc"
