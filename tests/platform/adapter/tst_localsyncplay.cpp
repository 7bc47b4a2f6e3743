/*
 * Plays short generated video files in step and checks the shared clock they follow. A test
 * creates a shared playback, writes its files into a temporary directory, starts tiles under the
 * playback's id and then drives the clock through the adapter's start, stop, mode and seek calls.
 * The handles are kept in members, so that cleanup() can give them back before the adapter is
 * released even when a check fails halfway. Frame stamps, file ranges and expected positions come
 * from the same helper, at(), and can be compared directly.
 */
#include "kvplayinfosink.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

// Synchronous playback of local record files: tiles started with the synchronous id run on one
// shared clock that Start sets going, the mode sent for the id steers, a member's seek moves,
// and whose time the reference tile reports.

namespace {

const QDateTime Base(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// Microseconds since the epoch, the unit the adapter's times have here: at(2) is at(0) +
// 2'000'000.
qint64 at(int seconds)
{
    return Base.addSecs(seconds).toMSecsSinceEpoch() * 1000;
}

using KvTest::TileSink;

} // namespace

class tst_LocalSyncPlay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createStoresTheHandleAndDestroyClearsIt();
    void tilesWaitForStartThenShareOneClock();
    void modeSentForTheIdStepsEveryTile();
    void seekOfATileMovesTheSharedClock();
    void tileOfAnUnknownPlaybackPlaysAlone();
    void eventsGoToTheTilesOnly();

private:
    int createPlayback();
    QString writeFile(int fromSecond, int seconds);
    KVAdapterHandle startTile(int tile, quint32 syncId, const QString& path, int fromSecond, int seconds,
        QObject* receiver, int* port);

    QTemporaryDir m_dir;
    // Tiles that did start; cleanup() stops them before it destroys their playback.
    QList<KVAdapterHandle> m_plays;
    // Filled by the create call through its first argument and cleared again by the destroy call.
    KVAdapterHandle m_sync = nullptr;
    // What the create call returned. Null tells cleanup() that there is no playback to destroy.
    KVAdapterHandle m_record = nullptr;
    // Numbers the files, so that tiles and tests sharing m_dir never write to the same path.
    int m_files = 0;
};

void tst_LocalSyncPlay::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    QVERIFY(m_dir.isValid());
}

void tst_LocalSyncPlay::init()
{
    // The home is wiped while the adapter is down: cleanup() has released it after the test
    // before.
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
}

void tst_LocalSyncPlay::cleanup()
{
    for (KVAdapterHandle play : std::as_const(m_plays))
        QKVAdapterStopLocalPlayHandle(play);
    m_plays.clear();
    if (m_record)
        QKVAdapterDestroySysRecordPlay(&m_sync, m_record, 1);
    m_record = nullptr;
    m_sync = nullptr;
    // Counted before the release, so that the zero is owed to the destroy call alone.
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
    QKVAdapterRelease();
}

// The local synchronous playback, without receivers of its own, kept in m_record; its id.
int tst_LocalSyncPlay::createPlayback()
{
    const SyncPlayRequest receivers { nullptr, nullptr };
    // The last argument, 1, selects the local form; the create test gets null with 0.
    m_record = QKVAdapterCreateSysRecordPlay(&m_sync, &receivers, 1);
    return kvAdapterHandleId(m_record);
}

QString tst_LocalSyncPlay::writeFile(int fromSecond, int seconds)
{
    const QString path = m_dir.filePath(QStringLiteral("s%1.264").arg(m_files++));
    KVVideoFileWriter writer;
    if (!writer.open(path, 64, 48, 10))
        return QString();
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int i = 0; i < seconds * 10; ++i) {
        // The hue moves on by 7 with every frame, so neighbouring pictures differ; frame 52 wraps
        // round to 364 % 360 = 4.
        picture.fill(QColor::fromHsv((i * 7) % 360, 200, 200));
        writer.writeFrame(picture, at(fromSecond) + qint64(i) * 100000);
    }
    writer.close();
    return path;
}

// Starts one file as a tile of the playback syncId. On failure it returns null, leaves *port
// untouched and keeps nothing for cleanup(), so callers have to check the result before using the
// port.
KVAdapterHandle tst_LocalSyncPlay::startTile(int tile, quint32 syncId, const QString& path, int fromSecond,
    int seconds, QObject* receiver, int* port)
{
    LocalPlayFileEntry entry;
    std::memset(&entry, 0, sizeof entry);
    const QByteArray bytes = path.toUtf8();
    // One byte less than the array is copied at most, and the array was zeroed, so even a path
    // that is cut stays terminated.
    std::memcpy(entry.path, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), sizeof entry.path - 1)));
    entry.begin = at(fromSecond);
    entry.end = at(fromSecond + seconds);
    LocalPlayOpenRequest open;
    std::memset(&open, 0, sizeof open);
    open.syncId = syncId;
    open.flags = 128;
    open.tileIndex = tile;
    LocalFileListPlayRequest list;
    std::memset(&list, 0, sizeof list);
    list.receiver = receiver;
    list.context = receiver;
    // Points to a local, so the list must not be used once this method has returned.
    list.entries = &entry;
    list.count = 1;
    const KVAdapterHandle play = QKVAdapterStartLocalFileListPlay(&open, &list);
    if (play) {
        m_plays.append(play);
        *port = list.port;
    }
    return play;
}

void tst_LocalSyncPlay::createStoresTheHandleAndDestroyClearsIt()
{
    const SyncPlayRequest receivers { nullptr, nullptr };
    m_record = QKVAdapterCreateSysRecordPlay(&m_sync, &receivers, 1);
    QVERIFY(m_record);
    QCOMPARE(m_sync, m_record);
    QCOMPARE(KVAdapterControl::syncPlayCount(), 1);
    // Start and Stop name the playback by their second argument.
    QCOMPARE(QKVAdapterStopSysRecordPlay(nullptr, m_record, 1), 0);
    QCOMPARE(QKVAdapterDestroySysRecordPlay(&m_sync, m_record, 1), 0);
    QVERIFY(!m_sync);
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
    // Destroyed already; without this cleanup() would destroy it a second time.
    m_record = nullptr;
    // The remote form's creation is not the local one's.
    KVAdapterHandle unused = nullptr;
    QVERIFY(!QKVAdapterCreateSysRecordPlay(&unused, &receivers, 0));
}

// The files cover seconds 0 to 6 and 2 to 8, so the second tile has nothing to show for the first
// two seconds of the clock.
void tst_LocalSyncPlay::tilesWaitForStartThenShareOneClock()
{
    const int id = createPlayback();
    TileSink first;
    TileSink second;
    int port0 = 0;
    int port1 = 0;
    QVERIFY(startTile(0, quint32(id), writeFile(0, 6), 0, 6, &first, &port0));
    QVERIFY(startTile(1, quint32(id), writeFile(2, 6), 2, 6, &second, &port1));
    QCOMPARE(KVAdapterControl::syncPlayMembers(id).size(), 2);
    QTest::qWait(300);
    // The last argument is the tile index given at its start. Before Start the tile must still
    // report 0, even after the wait.
    QCOMPARE(QKVAdapterGetCurPlayedTime(m_sync, id, 256, 1), 0);

    QCOMPARE(QKVAdapterStartSysRecordPlay(m_sync, m_record, 1), 0);
    // The clock starts at the earliest file; the later tile shows its first picture once the
    // clock reaches it, and then reports the shared time.
    QTRY_VERIFY_WITH_TIMEOUT(QKVAdapterGetCurPlayedTime(m_sync, id, 256, 1) >= at(2), 5000);
    // Held still, the shared clock stands where both tiles end up: each shows its frame of that time.
    QCOMPARE(QKVAdapterSetPlayMode(m_sync, id, KVPlayPause, 256, 0, 0), 0);
    const qint64 shared = KVAdapterControl::syncPlayPosition(id);
    // Half a second, or five frames of these files, is the distance allowed. One reading of the
    // clock is enough, as it is paused.
    const auto sharesTheClock
        = [&](int tile) { return qAbs(shared - QKVAdapterGetCurPlayedTime(m_sync, id, 256, tile)) < 500000; };
    QTRY_VERIFY_WITH_TIMEOUT(sharesTheClock(0) && sharesTheClock(1), 10000);
}

void tst_LocalSyncPlay::modeSentForTheIdStepsEveryTile()
{
    const int id = createPlayback();
    TileSink tile;
    int port = 0;
    // Twenty seconds of frames keep the end of the file out of reach while the modes are tried.
    QVERIFY(startTile(0, quint32(id), writeFile(0, 20), 0, 20, &tile, &port));
    QCOMPARE(QKVAdapterStartSysRecordPlay(m_sync, m_record, 1), 0);
    QCOMPARE(QKVAdapterSetPlayMode(m_sync, id, KVPlayPause, 256, 0, 0), 0);
    QCOMPARE(KVAdapterControl::syncPlayMode(id), int(KVPlayPause));
    // Read after the pause was sent, so an equal value 300 ms later shows that the clock really
    // stands.
    const qint64 paused = KVAdapterControl::syncPlayPosition(id);
    QTest::qWait(300);
    QCOMPARE(KVAdapterControl::syncPlayPosition(id), paused);
    QCOMPARE(QKVAdapterSetPlayMode(m_sync, id, KVPlayFast4, 256, 0, 0), 0);
    QTest::qWait(500);
    // Half a second at normal speed would move the clock by about 500'000, so passing 1'000'000
    // shows that the faster mode took hold.
    QVERIFY(KVAdapterControl::syncPlayPosition(id) - paused > 1'000'000);
}

void tst_LocalSyncPlay::seekOfATileMovesTheSharedClock()
{
    const int id = createPlayback();
    TileSink first;
    TileSink second;
    int port0 = 0;
    int port1 = 0;
    const KVAdapterHandle play0 = startTile(0, quint32(id), writeFile(0, 20), 0, 20, &first, &port0);
    const KVAdapterHandle play1 = startTile(1, quint32(id), writeFile(0, 20), 0, 20, &second, &port1);
    QVERIFY(play0 && play1);
    QCOMPARE(QKVAdapterStartSysRecordPlay(m_sync, m_record, 1), 0);
    // The page's seek: Stop, every tile's position, Start again from there.
    QCOMPARE(QKVAdapterStopSysRecordPlay(m_sync, m_record, 1), 0);
    // A seek needs the port that came back from the tile's start along with its handle. Second 12
    // lies inside both files.
    QCOMPARE(QKVAdapterSetPlayTimePosEx(play0, port0, at(12)), 0);
    QCOMPARE(QKVAdapterSetPlayTimePosEx(play1, port1, at(12)), 0);
    QCOMPARE(QKVAdapterStartSysRecordPlay(m_sync, m_record, 1), 0);
    // Checked without waiting: a clock that began again at the start of the files would still be
    // near at(0).
    QVERIFY(KVAdapterControl::syncPlayPosition(id) >= at(12));
    QTRY_VERIFY_WITH_TIMEOUT(QKVAdapterGetCurPlayedTime(m_sync, id, 256, 1) >= at(12), 5000);
}

void tst_LocalSyncPlay::tileOfAnUnknownPlaybackPlaysAlone()
{
    TileSink tile;
    int port = 0;
    // No playback exists in this test, so the id matches none, and the start has to succeed all
    // the same.
    QVERIFY(startTile(0, 987654, writeFile(0, 2), 0, 2, &tile, &port));
    QTRY_VERIFY_WITH_TIMEOUT(KVAdapterControl::localPlayCount() == 1, 5000);
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
}

void tst_LocalSyncPlay::eventsGoToTheTilesOnly()
{
    TileSink page;
    // Unlike createPlayback(), this names a receiver, so that an event sent to the page would show
    // up in page.codes.
    const SyncPlayRequest receivers { &page, &page };
    m_record = QKVAdapterCreateSysRecordPlay(&m_sync, &receivers, 1);
    const int id = kvAdapterHandleId(m_record);
    TileSink tile;
    int port = 0;
    QVERIFY(startTile(0, quint32(id), writeFile(0, 1), 0, 1, &tile, &port));
    QCOMPARE(QKVAdapterStartSysRecordPlay(m_sync, m_record, 1), 0);
    // Past its one second of frames the tile hears the end of its files, once.
    QTRY_COMPARE_WITH_TIMEOUT(tile.codes, QList<int>({ KVPlayInfoEnd }), 5000);
    // Leaves time for a second end event to arrive before the codes are counted.
    QTest::qWait(300);
    QCOMPARE(tile.codes.size(), 1);
    QVERIFY(page.codes.isEmpty());
}

QTEST_MAIN(tst_LocalSyncPlay)
#include "tst_localsyncplay.moc"
