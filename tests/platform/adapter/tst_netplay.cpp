/*
 * Plays recordings of one simulated recorder over a login and follows each stream from its start
 * to its stop. init() loads the recorder and sets its clock; a test then lays down its recordings,
 * connects, and starts a play whose events land in a TileSink. The recordings have to be there
 * before the play starts, since a day without any gives no play. Progress is read from the played
 * time, the frame count and the codes received. Mode, time, capture and sound calls name the
 * stream by its id, while reposition, thinning and stop take the handle, and both kinds expect the
 * connection the play was started on.
 */
#include "kvplayfixture.h"
#include "kvrecordfilefixture.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

// Remote playback streams of the simulated recorders: the played clock, its modes, the end of the
// day and failures, and what a played stream shares with a live one (pictures, files, sound).

namespace {

// The tests lean on these values: four channels make 0 to 3 valid, and guard may watch channels 0
// and 1 live but play back channel 0 only.
const char* const Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "recordings": {"days": 7, "fileMinutes": 30, "type": 1, "events": [{"type": 2, "perDay": 5}]},
   "accounts": [{"user": "admin", "password": "pw"},
                {"user": "guard", "password": "g", "rights": {"live": [0, 1], "playback": [0]}}]}
]})";

const QDate Day(2024, 2, 19);
// Noon of the day after Day, so for the recorder the whole of Day is past.
const QDateTime Clock(QDate(2024, 2, 20), QTime(12, 0, 0), Qt::UTC);

// Microseconds since the epoch with the time read as UTC, which is how the played time is
// reported. Repositions take adapterTime() values instead.
qint64 deviceTime(const QTime& time, const QDate& day = Day)
{
    return QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch() * 1000;
}

using KvTest::adapterTime;

// What a playback tile receives.
class TileSink : public QObject
{
public:
    QList<int> codes; // 1005
    QList<void*> objects; // of each 1005
    QList<quint32> pictureFlags; // 1009
    QImage lastPicture;

protected:
    // Pictures are told by their class, play infos by class and type number, so a KVDeviceEvent of
    // another type never gets into codes.
    void customEvent(QEvent* event) override
    {
        if (auto* picture = dynamic_cast<QRGBImageEvent*>(event)) {
            pictureFlags.append(picture->flags());
            lastPicture = picture->GetImage();
        } else if (auto* e = dynamic_cast<KVDeviceEvent*>(event); e && int(e->type()) == KVEventPlayInfo) {
            // Both lists grow together, so the same index in each belongs to one event.
            codes.append(e->code());
            objects.append(e->object());
        }
    }
};

// A surface the stream draws into, as the tile's video surface does.
class Surface : public QWidget
{
public:
    KVAdapterHandle connection = nullptr;
    // 0 until the test has started its play. The surface is handed to the start call, so it exists
    // before there is an id to give it.
    int playId = 0;

protected:
    // Lets the stream draw and falls back to black when there is no play or the call returns 0.
    // surfaceShowsThePlayedTime() relies on that black to tell an empty surface from a picture.
    void paintEvent(QPaintEvent*) override
    {
        if (playId == 0 || !QKVAdapterPlayNSynchroRePaint(connection, playId))
            QPainter(this).fillRect(rect(), Qt::black);
    }
};

// Atomic, so that the count holds whichever thread the callback runs on. It outlives a test, so a
// user has to reset it first.
std::atomic<int> callbacks { 0 };
void countingCallback(QPainter*, int, int, void*, int, int)
{
    ++callbacks;
}

using KvTest::PlayGuard;

using KvTest::framesInVideoFile;

} // namespace

class tst_NetPlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playStartsAtTheDaysFirstRecording();
    void pauseHaltsAndSingleFrameStepsOneFrame();
    void fastModeRunsTheClockFaster();
    void gapsBetweenRecordingsAreSkipped();
    void repositionIntoAGapContinuesAtTheNextRecording();
    void endOfTheDayIsPostedOnce();
    void recorderGoingDownPostsAFailure();
    void playsThatCannotStartReturnNull_data();
    void playsThatCannotStartReturnNull();
    void streamCallsCheckPlayAndConnection();
    void thinningIsKeptPerPlay();
    void captureAndFlaggedPicturesShowThePlayedStream();
    void stopLeavesNothingBehind_data();
    void stopLeavesNothingBehind();
    void surfaceShowsThePlayedTime();

private:
    // Inside this class the name hides QObject::connect, so connecting a signal here needs the
    // QObject:: prefix.
    KVAdapterHandle connect(const QByteArray& user = "admin", const QByteArray& password = "pw");
    // putSegments() writes recordings of type 1: the default mask of -1 finds them, a mask of 2
    // does not.
    KVAdapterHandle play(KVAdapterHandle connection, int channel, QObject* receiver,
        QWidget* surface = nullptr, int typeMask = -1, const QDate& day = Day);
    void putSegments(const QList<QPair<QTime, QTime>>& spans, int channel = 0);

    // The logins made through connect(). They are cleared after the adapter has been released, not
    // before.
    KvTest::AdapterLogins m_logins;
};

void tst_NetPlay::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
}

void tst_NetPlay::init()
{
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    // thinningIsKeptPerPlay() counts the logged calls, so the log has to be empty when a test
    // begins.
    KVAdapterControl::clearCalls();
    // Has to follow the fleet's loading, which is what makes the id dvr known.
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), Clock.toMSecsSinceEpoch() * 1000));
}

void tst_NetPlay::cleanup()
{
    QKVAdapterRelease();
    // Read after the release, so a stream that survived it fails the test that started it.
    QCOMPARE(KVAdapterControl::netPlayCount(), 0);
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
    m_logins.clear();
}

KVAdapterHandle tst_NetPlay::connect(const QByteArray& user, const QByteArray& password)
{
    return m_logins.connect("10.1.0.1", user, password);
}

KVAdapterHandle tst_NetPlay::play(KVAdapterHandle connection, int channel, QObject* receiver,
    QWidget* surface, int typeMask, const QDate& day)
{
    return KvTest::startDayPlay(connection, channel, receiver, day, surface, typeMask);
}

// Lays down the given spans as the recordings of one channel on Day. The gap tests need them to be
// the only ones there, because anything recorded in between would be played and no gap would be
// met.
void tst_NetPlay::putSegments(const QList<QPair<QTime, QTime>>& spans, int channel)
{
    QList<KVRecordSegment> segments;
    for (const auto& [from, to] : spans)
        segments.append(KVAdapterControl::recordSegment(Day, from, to, 1, 1000));
    QVERIFY(KVAdapterControl::setRecordings(QStringLiteral("dvr"), channel, Day, segments));
}

void tst_NetPlay::playStartsAtTheDaysFirstRecording()
{
    putSegments({ { QTime(10, 0, 0), QTime(10, 30, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    // Declared after the tile here and in the other tests: locals go in reverse order, so the
    // guard ends while the receiver still exists.
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    const int id = kvAdapterHandleId(handle);
    QVERIFY(id != 0);
    QCOMPARE(KVAdapterControl::playMode(id), int(KVPlayNormal));
    // The start call only sets the stream going, so the clock is read once it has a time to
    // report.
    QVERIFY(KvTest::waitForPlayedTime(connection, id));
    const qint64 played = QKVAdapterGetCurPlayedTime(connection, id, 1, 0);
    // The lower bound rules out a start at midnight, and the ten seconds above it allow for a slow
    // machine but not for a start well inside the recording.
    QVERIFY(played >= deviceTime(QTime(10, 0, 0)));
    QVERIFY(played < deviceTime(QTime(10, 0, 10)));
    // The re-seek form reads the same clock.
    QVERIFY(QKVAdapterGetCurPlayedTime(connection, id, 0, 0) >= played);
    // Another connection's handle names nothing.
    QCOMPARE(QKVAdapterGetCurPlayedTime(nullptr, id, 1, 0), qint64(0));
    QCOMPARE(KVAdapterControl::netPlayCount(), 1);
}

void tst_NetPlay::pauseHaltsAndSingleFrameStepsOneFrame()
{
    putSegments({ { QTime(10, 0, 0), QTime(10, 30, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    const int id = kvAdapterHandleId(handle);
    // Three frames prove that the stream runs; otherwise a count that stands still would say
    // nothing about the pause.
    QTRY_VERIFY(KVAdapterControl::previewFrameCount(id) >= 3);

    QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlayPause, 1, 0, 0), 0);
    const quint64 frames = KVAdapterControl::previewFrameCount(id);
    // At most a frame already on its way.
    QVERIFY(!QTest::qWaitFor([&]() { return KVAdapterControl::previewFrameCount(id) > frames + 1; }, 300));
    // Counted again after the wait, so that a frame which was still on its way is included. The
    // steps below are measured from here.
    const quint64 paused = KVAdapterControl::previewFrameCount(id);
    const qint64 pausedAt = QKVAdapterGetCurPlayedTime(connection, id, 1, 0);

    QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlaySingleFrame, 1, 0, 0), 0);
    QTRY_COMPARE(KVAdapterControl::previewFrameCount(id), paused + 1);
    // One frame at 25 a second is 1'000'000 / 25 = 40'000 microseconds.
    QCOMPARE(QKVAdapterGetCurPlayedTime(connection, id, 1, 0), pausedAt + 1'000'000 / 25);
    // A step must leave the stream paused, so no second frame may follow by itself.
    QVERIFY(!QTest::qWaitFor([&]() { return KVAdapterControl::previewFrameCount(id) > paused + 1; }, 200));
    QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlaySingleFrame, 1, 0, 0), 0);
    QTRY_COMPARE(KVAdapterControl::previewFrameCount(id), paused + 2);

    // Playing again goes on from there, with no new stream.
    QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlayNormal, 1, 0, 0), 0);
    // The two steps made it paused + 2, so this takes at least three more frames, which only a
    // running stream delivers.
    QTRY_VERIFY(KVAdapterControl::previewFrameCount(id) > paused + 4);
    QCOMPARE(KVAdapterControl::netPlayCount(), 1);
}

void tst_NetPlay::fastModeRunsTheClockFaster()
{
    putSegments({ { QTime(10, 0, 0), QTime(11, 0, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    const int id = kvAdapterHandleId(handle);
    QVERIFY(KvTest::waitForPlayedTime(connection, id));
    QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlayFast16, 1, 0, 0), 0);
    QCOMPARE(KVAdapterControl::playMode(id), int(KVPlayFast16));
    // Forty played seconds, which take forty seconds at normal speed.
    const qint64 from = QKVAdapterGetCurPlayedTime(connection, id, 1, 0);
    // Forty seconds within a limit of ten need at least four times normal speed, so a stream that
    // ignored the mode runs into the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(QKVAdapterGetCurPlayedTime(connection, id, 1, 0) > from + 40'000'000, 10000);
}

void tst_NetPlay::gapsBetweenRecordingsAreSkipped()
{
    // The first recording lasts one second, so the play soon meets a gap of nearly twenty minutes.
    putSegments({ { QTime(10, 0, 0), QTime(10, 0, 1) }, { QTime(10, 20, 0), QTime(10, 25, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    const int id = kvAdapterHandleId(handle);
    // QTRY_VERIFY gives up after five seconds by default, so the clock can reach 10:20 in time
    // only by jumping over the gap.
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(connection, id, 1, 0) >= deviceTime(QTime(10, 20, 0)));
    QVERIFY(QKVAdapterGetCurPlayedTime(connection, id, 1, 0) < deviceTime(QTime(10, 20, 10)));
    // A gap is not an end: the tile must hear nothing while later recordings remain.
    QVERIFY(tile.codes.isEmpty());
}

void tst_NetPlay::repositionIntoAGapContinuesAtTheNextRecording()
{
    putSegments({ { QTime(10, 0, 0), QTime(10, 10, 0) }, { QTime(11, 0, 0), QTime(11, 10, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    const int id = kvAdapterHandleId(handle);
    QVERIFY(KvTest::waitForPlayedTime(connection, id));

    // Only from changes in the steps below; the end of the range stays at the last second of the
    // day.
    KVRepositionPair pair { adapterTime(Day, QTime(10, 5, 0)), adapterTime(Day, QTime(23, 59, 59)) };
    QCOMPARE(QKVAdapterReposRecordData(connection, handle, &pair), 0);
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(connection, id, 1, 0) >= deviceTime(QTime(10, 5, 0)));
    QVERIFY(QKVAdapterGetCurPlayedTime(connection, id, 1, 0) < deviceTime(QTime(10, 5, 10)));

    // 10:30 lies after the recording that ends at 10:10 and before the one from 11:00, so the
    // clock should come out at 11:00.
    pair.from = adapterTime(Day, QTime(10, 30, 0));
    QCOMPARE(QKVAdapterReposRecordData(connection, handle, &pair), 0);
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(connection, id, 1, 0) >= deviceTime(QTime(11, 0, 0)));
    QVERIFY(QKVAdapterGetCurPlayedTime(connection, id, 1, 0) < deviceTime(QTime(11, 0, 10)));
    // Back into a recording while paused: the picture shows the new place at once.
    QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlayPause, 1, 0, 0), 0);
    pair.from = adapterTime(Day, QTime(10, 1, 0));
    QCOMPARE(QKVAdapterReposRecordData(connection, handle, &pair), 0);
    // The clock stood past 11:00, so this waits until it has gone back.
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(connection, id, 1, 0) < deviceTime(QTime(10, 2, 0)));
    // Without a valid time or a play, nothing.
    QCOMPARE(QKVAdapterReposRecordData(connection, handle, nullptr), int(KVAdapterFailure));
    QCOMPARE(QKVAdapterReposRecordData(nullptr, handle, &pair), int(KVAdapterFailure));
}

void tst_NetPlay::endOfTheDayIsPostedOnce()
{
    // One second of recording at the very end of the day, so the end comes soon after the start.
    putSegments({ { QTime(23, 59, 58), QTime(23, 59, 59) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    QTRY_COMPARE(tile.codes, QList<int>({ int(KVPlayInfoEnd) }));
    // The event carries the tile as its object. value(0) gives null on an empty list where at(0)
    // would assert.
    QCOMPARE(tile.objects.value(0), static_cast<void*>(&tile));
    // The wait is expected to run out: it returns true, and fails the test, as soon as a second
    // code arrives.
    QVERIFY(!QTest::qWaitFor([&tile]() { return tile.codes.size() > 1; }, 300));
    // A reposition brings the stream back; its end is told again.
    KVRepositionPair pair { adapterTime(Day, QTime(23, 59, 58)), adapterTime(Day, QTime(23, 59, 59)) };
    // The play outlives its end, so the same handle still takes a reposition and no new start is
    // needed.
    QCOMPARE(QKVAdapterReposRecordData(connection, handle, &pair), 0);
    QTRY_COMPARE(tile.codes.size(), 2);
}

void tst_NetPlay::recorderGoingDownPostsAFailure()
{
    putSegments({ { QTime(10, 0, 0), QTime(11, 0, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    // The stream has to be running first, so that the failure belongs to a play under way and not
    // to one that never began.
    QVERIFY(KvTest::waitForPlayedTime(connection, kvAdapterHandleId(handle)));
    QVERIFY(KVAdapterControl::setRecorderOnline(QStringLiteral("dvr"), false));
    // Compares the whole list, so an end code posted before or instead of the failure fails as
    // well.
    QTRY_COMPARE(tile.codes, QList<int>({ int(KVPlayInfoFailed) }));
    QVERIFY(!QTest::qWaitFor([&tile]() { return tile.codes.size() > 1; }, 300));
}

void tst_NetPlay::playsThatCannotStartReturnNull_data()
{
    // A switch for the test body rather than a user name. The value admin matches none of its
    // branches and simply gets the default login.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("channel");
    QTest::newRow("day without recordings") << "empty day" << 0;
    QTest::newRow("type without recordings") << "type" << 0;
    // Channels count from 0, so 4 is the first number past the recorder's four.
    QTest::newRow("missing channel") << "admin" << 4;
    QTest::newRow("no playback right") << "guard" << 1;
    QTest::newRow("null connection") << "null" << 0;
    QTest::newRow("stopped connection") << "stopped" << 0;
}

void tst_NetPlay::playsThatCannotStartReturnNull()
{
    QFETCH(QString, how);
    QFETCH(int, channel);
    putSegments({ { QTime(10, 0, 0), QTime(11, 0, 0) } }, 0);
    // Channel 1 gets recordings too, so that guard is refused for the missing right and not
    // because the day is empty.
    putSegments({ { QTime(10, 0, 0), QTime(11, 0, 0) } }, 1);
    KVAdapterHandle connection = nullptr;
    if (how == QLatin1String("guard"))
        connection = connect("guard", "g");
    else if (how != QLatin1String("null"))
        connection = connect();
    QVERIFY(how == QLatin1String("null") || connection);
    // The recordings are in place and the login worked, so the stopped connection is the only
    // reason left for a refusal.
    if (how == QLatin1String("stopped"))
        QKVAdapterConnectionStop(connection);
    if (how == QLatin1String("empty day"))
        QVERIFY(KVAdapterControl::clearRecordings(QStringLiteral("dvr"), 0, Day));
    // Taken after the login and the stop, so that only something left behind by the failed start
    // can change it.
    const int handles = KVAdapterControl::handleObjectCount();
    TileSink tile;
    QVERIFY(!play(connection, channel, &tile, nullptr, how == QLatin1String("type") ? 2 : -1));
    QCOMPARE(KVAdapterControl::netPlayCount(), 0);
    QCOMPARE(KVAdapterControl::handleObjectCount(), handles);
    // A failed start is told by its null result alone; no event may follow it.
    QVERIFY(!QTest::qWaitFor([&tile]() { return !tile.codes.isEmpty(); }, 100));
}

void tst_NetPlay::streamCallsCheckPlayAndConnection()
{
    putSegments({ { QTime(10, 0, 0), QTime(11, 0, 0) } });
    const KVAdapterHandle connection = connect();
    // A second login with the same account: a working connection, but not the one the play belongs
    // to.
    const KVAdapterHandle other = connect();
    QVERIFY(connection && other);
    TileSink tile;
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    const int id = kvAdapterHandleId(handle);
    QCOMPARE(QKVAdapterSetPlayMode(other, id, KVPlayPause, 1, 0, 0), int(KVAdapterFailure));
    QCOMPARE(QKVAdapterSetPlayMode(connection, id + 1000, KVPlayPause, 1, 0, 0), int(KVAdapterFailure));
    // Stopped is the client's own state, never a mode of the stream.
    QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlayStopped, 1, 0, 0), int(KVAdapterFailure));
    // The three refused calls must not have touched the stream, neither its mode nor, further
    // down, its place in the count.
    QCOMPARE(KVAdapterControl::playMode(id), int(KVPlayNormal));
    QCOMPARE(QKVAdapterReqRecordPlayCtrol(other, handle, 1), int(KVAdapterFailure));
    QCOMPARE(QKVAdapterStopNetRecordPlay(other, handle, 0), int(KVAdapterFailure));
    QCOMPARE(KVAdapterControl::netPlayCount(), 1);
    // Every mode a tile sends is taken.
    for (int mode : { 1, 3, 4, 5, 6, 7, 16, 17, 18, 19, 48 }) {
        // Mode 16 is sent with 2000 as its last argument, the other modes with 0. The mode is read
        // back each time, so a value that is accepted but not stored is noticed.
        QCOMPARE(QKVAdapterSetPlayMode(connection, id, mode, 1, 0, mode == 16 ? 2000 : 0), 0);
        QCOMPARE(KVAdapterControl::playMode(id), mode);
    }
    QCOMPARE(QKVAdapterStopNetRecordPlay(connection, handle, 0), 0);
    // After the stop the handle is refused, and on the next line so is the id; a repeated stop is
    // answered with a failure code.
    QCOMPARE(QKVAdapterStopNetRecordPlay(connection, handle, 0), int(KVAdapterFailure));
    QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlayNormal, 1, 0, 0), int(KVAdapterFailure));
}

void tst_NetPlay::thinningIsKeptPerPlay()
{
    putSegments({ { QTime(10, 0, 0), QTime(11, 0, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    const int id = kvAdapterHandleId(handle);
    QCOMPARE(KVAdapterControl::playThinning(id), 0);
    QCOMPARE(QKVAdapterReqRecordPlayCtrol(connection, handle, 2), 0);
    QCOMPARE(KVAdapterControl::playThinning(id), 2);
    QCOMPARE(QKVAdapterReqRecordPlayCtrol(connection, handle, 0), 0);
    QCOMPARE(KVAdapterControl::playThinning(id), 0);
    // 3 is outside what the call accepts, while 2 and 0 were taken above.
    QCOMPARE(QKVAdapterReqRecordPlayCtrol(connection, handle, 3), int(KVAdapterFailure));
    const auto calls = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterReqRecordPlayCtrol"));
    // The refused call is logged too: 2, 0 and 3 make three entries.
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls.at(0).arguments.value(1), qint64(2));
}

void tst_NetPlay::captureAndFlaggedPicturesShowThePlayedStream()
{
    putSegments({ { QTime(10, 0, 0), QTime(11, 0, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile));
    QVERIFY(handle);
    const int id = kvAdapterHandleId(handle);
    QVERIFY(KvTest::waitForPlayedTime(connection, id));

    const QString folder = QDir::homePath() + QStringLiteral("/captures");
    QVERIFY(QDir().mkpath(folder));
    // The suffix of the path decides the format of the picture. A jpg file is compared with jpeg,
    // the name Qt gives that format.
    for (const auto& [suffix, format] : { std::pair { "png", "png" }, std::pair { "jpg", "jpeg" } }) {
        KVCaptureRequest request {};
        const QByteArray path = (folder + QStringLiteral("/played.") + QLatin1String(suffix)).toUtf8();
        // qstrncpy ends the text with a zero even when it has to cut it.
        qstrncpy(request.path, path.constData(), sizeof request.path);
        request.windowIndex = 2;
        request.mode = 1;
        QCOMPARE(QKVAdapterCapture(connection, &request, 1, id), 0);
        QImageReader reader(QString::fromUtf8(path));
        QCOMPARE(reader.format(), QByteArray(format));
        QCOMPARE(reader.read().size(), QSize(704, 576));
    }
    // The picture reaches the tile as an event, so the compare below has to keep the event loop
    // turning until it is there.
    QVERIFY(KVAdapterControl::postCapturedPicture(id, KVImageFlagSave));
    QTRY_COMPARE(tile.pictureFlags, QList<quint32>({ KVImageFlagSave }));
    QCOMPARE(tile.lastPicture.size(), QSize(704, 576));
}

void tst_NetPlay::stopLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("byConnection");
    QTest::newRow("stop of the play") << false;
    QTest::newRow("stop of the connection") << true;
}

// Gives the play everything it can hold on to (a surface, a draw callback, sound and a local
// recording), ends it in one of two ways and checks that each of them is gone.
void tst_NetPlay::stopLeavesNothingBehind()
{
    QFETCH(bool, byConnection);
    putSegments({ { QTime(10, 0, 0), QTime(11, 0, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    // Taken with the connection open but before the play, so a stopped play must bring the count
    // back to it. This is compared only in the row where the connection stays up.
    const int handles = KVAdapterControl::handleObjectCount();
    TileSink tile;
    Surface surface;
    surface.resize(352, 288);
    surface.show();
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile, &surface));
    QVERIFY(handle);
    const int id = kvAdapterHandleId(handle);
    // The id exists only now; paint events that came earlier filled the surface with black.
    surface.connection = connection;
    surface.playId = id;
    QVERIFY(KvTest::waitForPlayedTime(connection, id));

    // The counter is shared by both rows of this test, so what the first one counted has to go
    // before the wait below.
    callbacks = 0;
    QCOMPARE(QKVAdapterPlayRegisterDrawFun(connection, id, &countingCallback, &tile, &surface), 0);
    QTRY_VERIFY(callbacks > 0);
    QCOMPARE(QKVAdapterPlayOpenSound(connection, id, 1, 0), 0);
    QVERIFY(KVAdapterControl::isSoundOpen(id));
    const QString record = QDir::homePath() + QStringLiteral("/played.264");
    const QString snapshot = QDir::homePath() + QStringLiteral("/played.jpg");
    KVLocalRecordRequest request {};
    request.options[0] = 1;
    request.options[2] = 1;
    qstrncpy(request.recordPath, QFile::encodeName(record).constData(), sizeof request.recordPath);
    qstrncpy(request.picturePath, QFile::encodeName(snapshot).constData(), sizeof request.picturePath);
    QCOMPARE(QKVAdapterStartlocalrecordEx(connection, id, &request), 0);
    QVERIFY(KVAdapterControl::isRecording(id));
    const quint64 frames = KVAdapterControl::previewFrameCount(id);
    // More than ten further frames while recording, so that the file can hold the ten asked for at
    // the end.
    QTRY_VERIFY(KVAdapterControl::previewFrameCount(id) > frames + 10);

    if (byConnection)
        QCOMPARE(QKVAdapterConnectionStop(connection), 0);
    else
        QCOMPARE(QKVAdapterStopNetRecordPlay(connection, handle, 0), 0);
    // Nothing of the play after the call: no callback, no sound, no open file, no event.
    const int seen = callbacks;
    QCOMPARE(KVAdapterControl::netPlayCount(), 0);
    QVERIFY(!KVAdapterControl::isSoundOpen(id));
    QVERIFY(!KVAdapterControl::isRecording(id));
    QVERIFY(!KVAdapterControl::postCapturedPicture(id, KVImageFlagSave));
    // Keeps the event loop running for 200 ms, so that an event still queued at the stop would be
    // delivered and seen.
    QVERIFY(!QTest::qWaitFor([&]() { return callbacks != seen || !tile.codes.isEmpty(); }, 200));
    QVERIFY(tile.pictureFlags.isEmpty());
    if (!byConnection)
        QCOMPARE(KVAdapterControl::handleObjectCount(), handles);
    // The file is whole and playable; its picture came with it.
    QVERIFY2(framesInVideoFile(record) >= 10, qPrintable(QString::number(framesInVideoFile(record))));
    QCOMPARE(QImageReader(snapshot).format(), QByteArray("jpeg"));
    // Masked down to the two read bits, the permissions must come out empty: neither the group nor
    // others may read the recording.
    QCOMPARE(QFileInfo(record).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

void tst_NetPlay::surfaceShowsThePlayedTime()
{
    putSegments({ { QTime(10, 0, 0), QTime(11, 0, 0) } });
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    TileSink tile;
    Surface surface;
    surface.resize(480, 320);
    surface.show();
    PlayGuard guard;
    const KVAdapterHandle handle = guard.keep(connection, play(connection, 0, &tile, &surface));
    QVERIFY(handle);
    surface.connection = connection;
    surface.playId = kvAdapterHandleId(handle);
    // The faster mode brings the clock past 10:00:02 sooner.
    QCOMPARE(QKVAdapterSetPlayMode(connection, surface.playId, KVPlayFast4, 1, 0, 0), 0);
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(connection, surface.playId, 1, 0) >= deviceTime(QTime(10, 0, 2)));
    // The check paintEvent() makes itself: once the call returns non-zero the stream has a picture
    // to draw, so the grab is not taken too early.
    QTRY_VERIFY(QKVAdapterPlayNSynchroRePaint(connection, surface.playId) != 0);
    QCoreApplication::processEvents();
    // grab() renders the widget through paintEvent(), so the image holds either the stream's
    // picture or the black fallback.
    const QImage shot = surface.grab().toImage();
    // Kept for a look when asked for.
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!shots.isEmpty())
        shot.save(shots + QStringLiteral("/h5-netplay.png"));
    // The picture is the stream's, not the black of an empty surface.
    QVERIFY(shot.pixelColor(shot.width() / 2, shot.height() / 3) != QColor(Qt::black));
}

QTEST_MAIN(tst_NetPlay)
#include "tst_netplay.moc"
