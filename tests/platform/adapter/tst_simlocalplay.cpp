/*
 * Generates record files, plays them as lists and follows each play by polling its played time.
 * writeFile() gives every frame a colour worked out from its index and remembers the file's time
 * span, which startList() passes on, so a captured picture can be matched to its frame. Tests of
 * exact timing take over the play clock before the start and advance it by hand; the others run in
 * real time. Except where stopping is itself tested, a PlayGuard owns the handle and is declared
 * after the tile, so the play stops before its receiver is destroyed.
 */
#include "kvrecordfilefixture.h"
#include "kvtestsupport.h"

#include "platform/adapter/kvvideofilewriter.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

// Local file plays of the library: record files played one after the other by the times their
// frames carry, at the mode's speed, with seeking, the end of the files, and what a played file
// shares with a stream (pictures, capture, recording, sound).

namespace {

// Times in these tests are microseconds, so one frame at Rate lasts 100000.
constexpr qint64 Second = 1'000'000;
constexpr int Rate = 10; // frames per second of the test files
// Qt gives milliseconds here; the factor 1000 turns them into the microseconds the plays use.
const qint64 DayStart = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;

// What a playback tile receives.
class TileSink : public QObject
{
public:
    QList<int> codes; // 1005
    QList<quint32> pictureFlags; // 1009
    // The played time as each code arrives, where the test says how to read it.
    std::function<qint64()> playedNow;
    // Stays empty unless playedNow is set; then it has one entry for each entry of codes.
    QList<qint64> playedAtCodes;

protected:
    void customEvent(QEvent* event) override
    {
        // Pictures have an event class of their own and are sorted out by cast. Of the device
        // events only play information is kept, and the rest are dropped.
        if (auto* picture = dynamic_cast<QRGBImageEvent*>(event)) {
            pictureFlags.append(picture->flags());
        } else if (auto* e = dynamic_cast<KVDeviceEvent*>(event); e && int(e->type()) == KVEventPlayInfo) {
            codes.append(e->code());
            // Read inside the handler, so the value is the played time at the moment the code is
            // heard and not when the test gets round to looking.
            if (playedNow)
                playedAtCodes.append(playedNow());
        }
    }
};

class Surface : public QWidget
{
public:
    KVAdapterHandle play = nullptr;
    int port = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Port 0 means that no play has been assigned yet, and the library is then not asked at
        // all. Black is also painted when the library reports that it drew nothing.
        if (port == 0 || !QKVAdapterPlayNSynchroRePaint(play, port))
            QPainter(this).fillRect(rect(), Qt::black);
    }
};

// Atomic because the draw callback may run on another thread than the test that reads the count.
// The counter is shared by several tests, so each either resets it first or compares it with an
// earlier reading.
std::atomic<int> callbacks { 0 };
void countingCallback(QPainter*, int, int, void*, int, int)
{
    ++callbacks;
}

using KvTest::framesInVideoFile;

// Stops a play however the test ends.
struct PlayGuard
{
    KVAdapterHandle handle = nullptr;
    ~PlayGuard()
    {
        // A null handle is skipped, which covers plays that never started and a guard whose handle
        // startShown() has handed on.
        if (handle)
            QKVAdapterStopLocalPlayHandle(handle);
    }
};

} // namespace

class tst_SimLocalPlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void filesPlayInOrderWithContinuousTimes();
    void unreadableFilesAreSkipped();
    void noReadableFileGivesNoPlay();
    void fastModeRunsFourTimesAsFast();
    void everyFrameShowsWhenTicksComeEarlyOrLate();
    void heldUpPlayShowsTheFramesItPassed();
    void pauseHaltsAndSingleFrameSteps();
    void seekLandsWithinAFrame_data();
    void seekLandsWithinAFrame();
    void endOfTheFilesIsPostedOnce();
    void captureAndRecordingWriteValidFiles();
    void shownPicturesAreDecodedFromTheFile_data();
    void shownPicturesAreDecodedFromTheFile();
    void recordingWritesThePlayedPictures();
    void stopClosesARecordingAndEndsEverything();
    void flaggedPictureComesOnDemand();
    void soundAndVolumeAreStateOnly();
    void portsAreUniqueAndCallsCheckThem();
    void surfaceIsDrawnWithTheCallback();

private:
    // A record file of seconds at Rate frames per second from start; returns its path.
    QString writeFile(const QString& name, qint64 start, int seconds);
    KVAdapterHandle startList(
        const QStringList& paths, QObject* receiver, int* port, QWidget* surface = nullptr);
    // The colour of frame index of a file writeFile made.
    static QColor frameColour(int index) { return QColor::fromHsv((index * 7) % 360, 200, 200); }
    // Starts a play of one file and waits for its first picture; null when none comes.
    KVAdapterHandle startShown(const QString& file, QObject* receiver, int* port);
    // Captures the shown picture to a PNG file and returns the colour at its centre.
    QColor shownColour(KVAdapterHandle play, int port);
    // Zero means that no picture has been shown yet, or that handle and port do not name a play
    // together. Tests therefore wait for a value other than zero before they act on a play.
    qint64 playedTime(KVAdapterHandle play, int port)
    {
        return QKVAdapterGetCurPlayedTime(play, port, 256, 0);
    }

    QTemporaryDir m_dir;
    // Times of the first and last frame by path. A path that writeFile() did not make is not in
    // here and is passed on with 0 for both.
    QHash<QString, std::pair<qint64, qint64>> m_spans;
};

void tst_SimLocalPlay::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_SimLocalPlay::init()
{
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::clearCalls();
}

void tst_SimLocalPlay::cleanup()
{
    // Gives the clock back even when a test failed while driving it. Otherwise the plays of the
    // following real-time tests would stand still.
    KVAdapterControl::driveLocalPlayClock(false);
    QKVAdapterRelease();
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
}

// Frame i carries the time start + i * 100000. One second of video thus has ten frames, the last
// at start + 900000, and a second file that begins at start + Second follows without a gap. The
// result is an empty string when the file cannot be opened.
QString tst_SimLocalPlay::writeFile(const QString& name, qint64 start, int seconds)
{
    const QString path = m_dir.filePath(name);
    KVVideoFileWriter writer;
    if (!writer.open(path, 64, 48, Rate))
        return QString();
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int i = 0; i < seconds * Rate; ++i) {
        // The hue steps by 7 of 360 degrees and repeats only after 360 frames. The longest file
        // here has 300, so no two frames of one file share a hue.
        picture.fill(frameColour(i));
        writer.writeFrame(picture, start + qint64(i) * Second / Rate);
    }
    // The file has to be closed before it is handed to a play, which reads it from disk.
    writer.close();
    m_spans.insert(path, { start, start + qint64(seconds * Rate - 1) * Second / Rate });
    return path;
}

KVAdapterHandle tst_SimLocalPlay::startList(
    const QStringList& paths, QObject* receiver, int* port, QWidget* surface)
{
    // The array is freed right after the call, as the tile does.
    std::vector<LocalPlayFileEntry> entries(paths.size());
    // Zeroing ends the paths, of which at most 259 bytes are copied below.
    std::memset(entries.data(), 0, entries.size() * sizeof(LocalPlayFileEntry));
    for (int i = 0; i < paths.size(); ++i) {
        const QByteArray name = paths.at(i).toUtf8();
        std::memcpy(entries[i].path, name.constData(), size_t(qMin<qsizetype>(name.size(), 259)));
        entries[i].begin = m_spans.value(paths.at(i)).first;
        entries[i].end = m_spans.value(paths.at(i)).second;
    }
    LocalPlayOpenRequest open {};
    open.surface = surface;
    open.flags = 64;
    LocalFileListPlayRequest list {};
    list.receiver = receiver;
    list.context = receiver;
    list.entries = entries.data();
    list.count = int(entries.size());
    const KVAdapterHandle handle = QKVAdapterStartLocalFileListPlay(&open, &list);
    // Overwriting the entries makes a play that still pointed to them instead of keeping its own
    // copy fail at once, where freed memory might by chance still hold the old paths.
    std::memset(entries.data(), 0xAB, entries.size() * sizeof(LocalPlayFileEntry));
    *port = list.port;
    return handle;
}

void tst_SimLocalPlay::filesPlayInOrderWithContinuousTimes()
{
    const QStringList files { writeFile("a.264", DayStart, 1), writeFile("b.264", DayStart + Second, 1),
        writeFile("c.264", DayStart + 2 * Second, 1) };
    // Taken over before the start, so the play stays on its first frame until the test advances
    // the clock.
    KVAdapterControl::driveLocalPlayClock(true);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList(files, &tile, &port) };
    QVERIFY(guard.handle);
    QVERIFY(port != 0);
    QCOMPARE(KVAdapterControl::localPlayMode(port), int(KVPlayNormal));
    QTRY_COMPARE(playedTime(guard.handle, port), DayStart);
    QVERIFY(QKVAdapterSetPlayMode(guard.handle, port, KVPlayFast2, 256, 0, 0) == KVAdapterSuccess);
    // Every frame of the files in turn, over both file boundaries: at x2, half a tick of the
    // clock moves the play one frame on, never more, never back.
    for (qint64 frame = DayStart + Second / Rate; frame < DayStart + 3 * Second; frame += Second / Rate) {
        // 50000 microseconds of clock at double speed make 100000 of played time, exactly one
        // frame. Waiting for that frame before the next step keeps the clock from running ahead of
        // the pictures.
        KVAdapterControl::advanceLocalPlayClock(Second / Rate / 2);
        QTRY_COMPARE(playedTime(guard.handle, port), frame);
        // Checked at every step, so an end posted at the change from one file to the next would be
        // caught.
        QVERIFY(tile.codes.isEmpty());
    }
    // The last frame has its time on screen, then the end of the files comes.
    KVAdapterControl::advanceLocalPlayClock(Second / Rate / 2);
    QTRY_COMPARE(tile.codes, QList<int> { KVPlayInfoEnd });
    // The played time stays on the last frame, 2.9 seconds after DayStart, and does not run on to
    // the full three seconds.
    QCOMPARE(playedTime(guard.handle, port), DayStart + 3 * Second - Second / Rate);
}

void tst_SimLocalPlay::unreadableFilesAreSkipped()
{
    const QString bad = m_dir.filePath("bad.264");
    {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a video at all\n");
    }
    // The unreadable files stand first and third, so both the start of the play and a change of
    // file have to step over one.
    const QStringList files { bad, writeFile("d.264", DayStart + 10 * Second, 1),
        m_dir.filePath("missing.264"), writeFile("e.264", DayStart + 11 * Second, 1) };
    KVAdapterControl::driveLocalPlayClock(true);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList(files, &tile, &port) };
    QVERIFY(guard.handle);
    // Set only once the handle is there. The lambda holds references to guard and port, which live
    // until the test ends.
    tile.playedNow = [&] { return playedTime(guard.handle, port); };
    QTRY_COMPARE(playedTime(guard.handle, port), DayStart + 10 * Second);
    QVERIFY(QKVAdapterSetPlayMode(guard.handle, port, KVPlayFast8, 256, 0, 0) == KVAdapterSuccess);
    // One tick plays the rest at once, over the missing file to the last frame of the second:
    // that frame's time is the played time before the end is heard.
    KVAdapterControl::advanceLocalPlayClock(2 * Second);
    QTRY_COMPARE(tile.codes, QList<int> { KVPlayInfoEnd });
    // The second good file starts at 11 seconds, so its tenth and last frame is at 11.9.
    QCOMPARE(tile.playedAtCodes, QList<qint64> { DayStart + 12 * Second - Second / Rate });
}

void tst_SimLocalPlay::noReadableFileGivesNoPlay()
{
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ m_dir.filePath("none.264") }, &tile, &port) };
    // With nothing to play there is no handle, the port stays 0 and no play remains registered.
    QCOMPARE(guard.handle, nullptr);
    QCOMPARE(port, 0);
    QCOMPARE(KVAdapterControl::localPlayCount(), 0);
}

void tst_SimLocalPlay::fastModeRunsFourTimesAsFast()
{
    const QString file = writeFile("long.264", DayStart, 30);
    KVAdapterControl::driveLocalPlayClock(true);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ file }, &tile, &port) };
    QVERIFY(guard.handle);
    QTRY_COMPARE(playedTime(guard.handle, port), DayStart);
    KVAdapterControl::advanceLocalPlayClock(Second);
    QTRY_COMPARE(playedTime(guard.handle, port), DayStart + Second);
    // The new speed counts from where the play stands and not from its start: 1 second played plus
    // 4 times 1 gives 5, and another half second of clock adds 2 to make 7. The file is 30 seconds
    // long so that its end stays out of reach.
    QVERIFY(QKVAdapterSetPlayMode(guard.handle, port, KVPlayFast4, 256, 0, 0) == KVAdapterSuccess);
    KVAdapterControl::advanceLocalPlayClock(Second);
    QTRY_COMPARE(playedTime(guard.handle, port), DayStart + 5 * Second);
    KVAdapterControl::advanceLocalPlayClock(Second / 2);
    QTRY_COMPARE(playedTime(guard.handle, port), DayStart + 7 * Second);
}

void tst_SimLocalPlay::everyFrameShowsWhenTicksComeEarlyOrLate()
{
    const QString file = writeFile("steady.264", DayStart, 2);
    KVAdapterControl::driveLocalPlayClock(true);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ file }, &tile, &port) };
    QVERIFY(guard.handle);
    QTRY_COMPARE(playedTime(guard.handle, port), DayStart);
    // The render thread wakes a little before or after each frame is due: each tick still shows
    // the next frame, none is left out and none shows twice.
    const qint64 step = Second / Rate;
    for (int frame = 1; frame < 2 * Rate; ++frame) {
        // Steps alternate between 90000 and 110000, so the clock reads 90000, 200000, 290000,
        // 400000. Odd frames are asked for 10000 before they are due and must show all the same,
        // while even ones come exactly on time.
        KVAdapterControl::advanceLocalPlayClock(frame % 2 ? step - step / 10 : step + step / 10);
        QTRY_COMPARE(playedTime(guard.handle, port), DayStart + frame * step);
    }
}

void tst_SimLocalPlay::heldUpPlayShowsTheFramesItPassed()
{
    const QString file = writeFile("held.264", DayStart, 2);
    KVAdapterControl::driveLocalPlayClock(true);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ file }, &tile, &port) };
    QVERIFY(guard.handle);
    QTRY_COMPARE(playedTime(guard.handle, port), DayStart);
    // Without a window a picture is made only for each new frame, so the callbacks count them.
    callbacks = 0;
    // Registered only after the first frame is on screen, so that frame is not counted.
    QCOMPARE(
        QKVAdapterPlayRegisterDrawFun(guard.handle, port, countingCallback, this, nullptr), KVAdapterSuccess);
    // Held up for three frames' time, the play shows the three frames one after the other.
    KVAdapterControl::advanceLocalPlayClock(3 * Second / Rate);
    QTRY_COMPARE(playedTime(guard.handle, port), DayStart + 3 * Second / Rate);
    // The played time alone would also be right if the play had jumped straight to the third
    // frame. Three callbacks show that the two before it were drawn as well.
    QTRY_COMPARE(callbacks.load(), 3);
}

void tst_SimLocalPlay::pauseHaltsAndSingleFrameSteps()
{
    const QString file = writeFile("pause.264", DayStart, 5);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ file }, &tile, &port) };
    QVERIFY(guard.handle);
    QTRY_VERIFY(playedTime(guard.handle, port) != 0);
    QVERIFY(QKVAdapterSetPlayMode(guard.handle, port, KVPlayPause, 256, 0, 0) == KVAdapterSuccess);
    const qint64 held = playedTime(guard.handle, port);
    QTest::qWait(300); // the clock must not move
    // A frame already on its way when the pause was set may still appear, so one frame of movement
    // is allowed.
    QCOMPARE(playedTime(guard.handle, port) - held <= Second / Rate, true);
    // Read again after the wait, because the single step is measured from the frame that is really
    // on screen.
    const qint64 paused = playedTime(guard.handle, port);
    QVERIFY(QKVAdapterSetPlayMode(guard.handle, port, KVPlaySingleFrame, 256, 0, 0) == KVAdapterSuccess);
    QTRY_COMPARE(playedTime(guard.handle, port), paused + Second / Rate);
}

void tst_SimLocalPlay::seekLandsWithinAFrame_data()
{
    QTest::addColumn<qint64>("target");
    QTest::addColumn<qint64>("shown");
    QTest::addColumn<bool>("paused");
    // 33000 is a third of a frame, so the target lies between the frames at 6.0 and 6.1 seconds
    // and the earlier one is expected.
    QTest::newRow("inside the second file")
        << DayStart + 6 * Second + 33000 << DayStart + 6 * Second << false;
    QTest::newRow("on a frame, paused")
        << DayStart + 2 * Second + 300000 << DayStart + 2 * Second + 300000 << true;
    // The first file ends with the frame at 2.9 seconds and the second starts at 6. A target of
    // 4.999 lies in neither, and the play goes on to the next frame there is.
    QTest::newRow("in the gap") << DayStart + 5 * Second - 1000 << DayStart + 6 * Second << true;
}

void tst_SimLocalPlay::seekLandsWithinAFrame()
{
    QFETCH(qint64, target);
    QFETCH(qint64, shown);
    QFETCH(bool, paused);
    // The second file starts three seconds after the first one's span of three, which makes the
    // gap that one row seeks into.
    const QStringList files { writeFile("s1.264", DayStart, 3),
        writeFile("s2.264", DayStart + 6 * Second, 3) };
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList(files, &tile, &port) };
    QVERIFY(guard.handle);
    QTRY_VERIFY(playedTime(guard.handle, port) != 0);
    // The row that is not paused runs in a slow mode, so the play does not leave the sought frame
    // before the poll has seen it.
    if (paused)
        QCOMPARE(QKVAdapterSetPlayMode(guard.handle, port, KVPlayPause, 256, 0, 0), KVAdapterSuccess);
    else
        QCOMPARE(QKVAdapterSetPlayMode(guard.handle, port, KVPlaySlow16, 256, 0, 0), KVAdapterSuccess);
    QCOMPARE(QKVAdapterSetPlayTimePosEx(guard.handle, port, target), KVAdapterSuccess);
    // Less than one frame off, in either direction.
    QTRY_VERIFY(qAbs(playedTime(guard.handle, port) - shown) < Second / Rate);
}

void tst_SimLocalPlay::endOfTheFilesIsPostedOnce()
{
    const QString file = writeFile("end.264", DayStart, 1);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ file }, &tile, &port) };
    QVERIFY(guard.handle);
    QTRY_COMPARE_WITH_TIMEOUT(tile.codes, QList<int> { KVPlayInfoEnd }, 5000);
    // The ended play keeps its handle and port, which is what lets the seek below start it again.
    QVERIFY(KVAdapterControl::localPlayEnded(port));
    QTest::qWait(300); // nothing more may come
    QCOMPARE(tile.codes.size(), 1);
    // A seek back into the file plays it out again, and the end comes once more.
    QCOMPARE(QKVAdapterSetPlayTimePos(guard.handle, port, DayStart + Second / 2), KVAdapterSuccess);
    QTRY_COMPARE_WITH_TIMEOUT(tile.codes.size(), 2, 5000);
}

void tst_SimLocalPlay::captureAndRecordingWriteValidFiles()
{
    // Twenty seconds, so the end of the file does not cut into a recording that lasts over one
    // second of played time.
    const QString file = writeFile("rec.264", DayStart, 20);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ file }, &tile, &port) };
    QVERIFY(guard.handle);
    QTRY_VERIFY(playedTime(guard.handle, port) != 0);

    // The request is zeroed, which ends the path copied into it without its terminator.
    CaptureRequest capture {};
    const QString picture = m_dir.filePath("shot.jpg");
    std::memcpy(capture.path, picture.toUtf8().constData(), size_t(picture.toUtf8().size()));
    capture.mode = 256;
    QCOMPARE(QKVAdapterCapture(guard.handle, &capture, 1, port), KVAdapterSuccess);
    QCOMPARE(QImageReader(picture).format(), QByteArray("jpeg"));

    LocalRecordRequest record {};
    record.options[0] = 1;
    record.options[2] = 256;
    const QString video = m_dir.filePath("copy.264");
    const QString snapshot = m_dir.filePath("copy.jpg");
    std::memcpy(record.recordPath, video.toUtf8().constData(), size_t(video.toUtf8().size()));
    std::memcpy(record.picturePath, snapshot.toUtf8().constData(), size_t(snapshot.toUtf8().size()));
    QCOMPARE(QKVAdapterStartlocalrecordEx(guard.handle, port, &record), KVAdapterSuccess);
    // The snapshot must be there as soon as the start call returns, so it is checked without
    // waiting.
    QVERIFY(QFileInfo::exists(snapshot));
    const qint64 from = playedTime(guard.handle, port);
    QTRY_VERIFY(playedTime(guard.handle, port) - from > Second);
    qint64 first = 0;
    qint64 last = 0;
    QCOMPARE(QKVAdapterStoplocalrecord(guard.handle, port, &first, &last, 256, 0), KVAdapterSuccess);
    // The first recorded frame is no older than the one shown when the recording began, and more
    // than one frame was written.
    QVERIFY(first >= from && last > first);
    // More than a second at ten frames per second gives about ten frames; the low limit leaves
    // room for slow runs.
    QVERIFY(framesInVideoFile(video) > 5);
    // The recorded copy plays again with the times it was played at.
    int again = 0;
    PlayGuard second { startList({ video }, &tile, &again) };
    QVERIFY(second.handle);
    // The copy is not in m_spans, so its entry goes in with begin and end 0. The time compared
    // here can only come from the copied file itself.
    QTRY_COMPARE(playedTime(second.handle, again), first);
}

KVAdapterHandle tst_SimLocalPlay::startShown(const QString& file, QObject* receiver, int* port)
{
    // The guard stops the play if no picture comes in time. On success std::exchange empties it,
    // so the handle passes on still playing and the caller has to stop it.
    PlayGuard play { startList({ file }, receiver, port) };
    if (!play.handle || !QTest::qWaitFor([&] { return playedTime(play.handle, *port) != 0; }))
        return nullptr;
    return std::exchange(play.handle, nullptr);
}

QColor tst_SimLocalPlay::shownColour(KVAdapterHandle play, int port)
{
    CaptureRequest capture {};
    const QString path = m_dir.filePath(QStringLiteral("shown.png"));
    // Removes the picture of the previous call, so that it cannot be taken for a new one if the
    // capture writes nothing.
    QFile::remove(path);
    const QByteArray name = path.toUtf8();
    std::memcpy(capture.path, name.constData(), size_t(name.size()));
    capture.mode = 256;
    if (QKVAdapterCapture(play, &capture, 1, port) != KVAdapterSuccess)
        return QColor();
    // PNG loses nothing, so a difference in colour comes from the video and not from the capture.
    // Every failure gives an invalid colour, which near() rejects.
    const QImage picture(path);
    return picture.isNull() ? QColor() : picture.pixelColor(picture.rect().center());
}

namespace {

bool near(const QColor& a, const QColor& b)
{
    // Frames 0 and 1 have the hues 0 and 7 and differ by about 18 in green, from 43 to 61, while
    // coding losses should stay within 10.
    constexpr int Tolerance = 10; // neighbouring frames differ by well over this
    return a.isValid() && qAbs(a.red() - b.red()) <= Tolerance && qAbs(a.green() - b.green()) <= Tolerance
        && qAbs(a.blue() - b.blue()) <= Tolerance;
}

} // namespace

void tst_SimLocalPlay::shownPicturesAreDecodedFromTheFile_data()
{
    // Frames to seek to one after the other while paused; a key frame comes every ten frames.
    QTest::addColumn<QList<int>>("frames");
    QTest::newRow("a key frame") << QList<int> { 20 };
    // Seven frames past key frame 20: the frames between have to be decoded as well to get the
    // right picture.
    QTest::newRow("after a key frame") << QList<int> { 27 };
    // From 3 to 8 the play stays behind the same key frame; the way to 45 passes the ones at 10,
    // 20, 30 and 40.
    QTest::newRow("forward over key frames") << QList<int> { 3, 8, 45 };
    // From 36 to 12 the play goes back past key frames. From 12 to 11 it goes back behind the same
    // key frame, 10, so decoding has to start there again even for a single step.
    QTest::newRow("back before the frame shown") << QList<int> { 36, 12, 11, 0 };
}

void tst_SimLocalPlay::shownPicturesAreDecodedFromTheFile()
{
    QFETCH(QList<int>, frames);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startShown(writeFile("colours.264", DayStart, 6), &tile, &port) };
    QVERIFY(guard.handle);
    // Paused, so the frame sought is still on screen when it is captured.
    QCOMPARE(QKVAdapterSetPlayMode(guard.handle, port, KVPlayPause, 256, 0, 0), KVAdapterSuccess);
    for (const int frame : frames) {
        const qint64 time = DayStart + qint64(frame) * Second / Rate;
        QCOMPARE(QKVAdapterSetPlayTimePosEx(guard.handle, port, time), KVAdapterSuccess);
        // Each target is exactly a frame's time, for example frame 27 at 2.7 seconds, so the
        // played time must match it exactly. Waiting for it also keeps the capture from taking the
        // picture before the seek.
        QTRY_COMPARE(playedTime(guard.handle, port), time);
        const QColor shown = shownColour(guard.handle, port);
        QVERIFY2(near(shown, frameColour(frame)),
            qPrintable(QStringLiteral("frame %1 shows %2, not %3")
                           .arg(frame)
                           .arg(shown.name(), frameColour(frame).name())));
    }
}

void tst_SimLocalPlay::recordingWritesThePlayedPictures()
{
    TileSink tile;
    int port = 0;
    PlayGuard guard { startShown(writeFile("source.264", DayStart, 20), &tile, &port) };
    QVERIFY(guard.handle);
    const QByteArray video = m_dir.filePath("played.264").toUtf8();
    LocalRecordRequest record {};
    record.options[0] = 1;
    record.options[2] = 256;
    std::memcpy(record.recordPath, video.constData(), size_t(video.size()));
    QCOMPARE(QKVAdapterStartlocalrecordEx(guard.handle, port, &record), KVAdapterSuccess);
    const qint64 from = playedTime(guard.handle, port);
    QTRY_VERIFY(playedTime(guard.handle, port) - from > Second);
    qint64 first = 0;
    qint64 last = 0;
    QCOMPARE(QKVAdapterStoplocalrecord(guard.handle, port, &first, &last, 256, 0), KVAdapterSuccess);
    QVERIFY(last > first);

    // Each frame of the copy holds the picture the source had at its time.
    int again = 0;
    PlayGuard copy { startShown(QString::fromUtf8(video), &tile, &again) };
    QVERIFY(copy.handle);
    QCOMPARE(QKVAdapterSetPlayMode(copy.handle, again, KVPlayPause, 256, 0, 0), KVAdapterSuccess);
    for (const qint64 time : { first, last }) {
        QCOMPARE(QKVAdapterSetPlayTimePosEx(copy.handle, again, time), KVAdapterSuccess);
        QTRY_COMPARE(playedTime(copy.handle, again), time);
        // The copy keeps the times of its source, so the time gives the index of the source frame:
        // 1200000 after DayStart is frame 12. Its colour is then expected in the copy, though
        // frame 12 may stand elsewhere in that file.
        const int frame = int((time - DayStart) / (Second / Rate));
        QVERIFY(near(shownColour(copy.handle, again), frameColour(frame)));
    }
}

void tst_SimLocalPlay::stopClosesARecordingAndEndsEverything()
{
    const QString file = writeFile("stop.264", DayStart, 20);
    TileSink tile;
    int port = 0;
    // No guard here, since the test stops the play itself and checks what a second stop returns.
    KVAdapterHandle handle = startList({ file }, &tile, &port);
    QVERIFY(handle);
    QTRY_VERIFY(playedTime(handle, port) != 0);
    LocalRecordRequest record {};
    const QString video = m_dir.filePath("open.264");
    std::memcpy(record.recordPath, video.toUtf8().constData(), size_t(video.toUtf8().size()));
    QCOMPARE(QKVAdapterStartlocalrecordEx(handle, port, &record), KVAdapterSuccess);
    const qint64 from = playedTime(handle, port);
    // Half a second is about five frames, enough for the check of more than two below.
    QTRY_VERIFY(playedTime(handle, port) - from > Second / 2);
    QVERIFY(QKVAdapterPlayRegisterDrawFun(handle, port, countingCallback, this, nullptr) == KVAdapterSuccess);
    QCOMPARE(QKVAdapterStopLocalPlayHandle(handle), KVAdapterSuccess);
    // Read after the stop has returned. The counter may hold counts from earlier tests, so only a
    // change from this value matters.
    const int drawn = callbacks.load();
    // The recording bound to the play was closed with it: a whole file.
    QVERIFY(framesInVideoFile(video) > 2);
    QCOMPARE(KVAdapterControl::localPlayCount(), 0);
    // The old handle and port name nothing any more: the played time is 0, and a second stop or a
    // change of mode fails.
    QCOMPARE(playedTime(handle, port), 0);
    QCOMPARE(QKVAdapterStopLocalPlayHandle(handle), KVAdapterFailure);
    QCOMPARE(QKVAdapterSetPlayMode(handle, port, KVPlayNormal, 256, 0, 0), KVAdapterFailure);
    QTest::qWait(200); // nothing runs after the stop returned
    QCOMPARE(callbacks.load(), drawn);
    // Stopping a play is not the end of its files, so the tile hears no end code.
    QVERIFY(tile.codes.isEmpty());
}

void tst_SimLocalPlay::flaggedPictureComesOnDemand()
{
    const QString file = writeFile("flag.264", DayStart, 5);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ file }, &tile, &port) };
    QVERIFY(guard.handle);
    QTRY_VERIFY(playedTime(guard.handle, port) != 0);
    QVERIFY(KVAdapterControl::postLocalPlayPicture(port, true));
    // The stream may send unflagged pictures of its own; the one asked for is flagged once.
    QTRY_COMPARE(tile.pictureFlags.count(KVImageFlagSave), 1);
    const qsizetype before = tile.pictureFlags.size();
    QVERIFY(KVAdapterControl::postLocalPlayPicture(port, false));
    // The total has to grow while the flagged count stays at one: the second request brought a
    // picture, but without the flag.
    QTRY_VERIFY(tile.pictureFlags.size() > before);
    QCOMPARE(tile.pictureFlags.count(KVImageFlagSave), 1);
}

void tst_SimLocalPlay::soundAndVolumeAreStateOnly()
{
    const QString file = writeFile("sound.264", DayStart, 5);
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ file }, &tile, &port) };
    QVERIFY(guard.handle);
    // Reads minus one as long as no volume has been set for the play.
    QCOMPARE(KVAdapterControl::localPlayVolume(port), -1);
    QCOMPARE(QKVAdapterPlayOpenSound(guard.handle, port, 1, 0), KVAdapterSuccess);
    QCOMPARE(QKVAdapterSetPlayVolume(guard.handle, port, 40, 256, 0), KVAdapterSuccess);
    QCOMPARE(KVAdapterControl::localPlayVolume(port), 40);
    // A volume of 101 is refused and the earlier 40 stays in force, so a failed call changes
    // nothing.
    QCOMPARE(QKVAdapterSetPlayVolume(guard.handle, port, 101, 256, 0), KVAdapterFailure);
    QCOMPARE(KVAdapterControl::localPlayVolume(port), 40);
    QCOMPARE(QKVAdapterPlayCloseSound(guard.handle, port, 1, 0), KVAdapterSuccess);
}

void tst_SimLocalPlay::portsAreUniqueAndCallsCheckThem()
{
    const QString file = writeFile("ports.264", DayStart, 5);
    TileSink tile;
    int first = 0;
    int second = 0;
    // Both plays read the same file on purpose, so only handle and port can tell them apart.
    PlayGuard a { startList({ file }, &tile, &first) };
    PlayGuard b { startList({ file }, &tile, &second) };
    QVERIFY(a.handle && b.handle);
    QVERIFY(first != 0 && second != 0 && first != second);
    // A port with another play's handle names nothing.
    QCOMPARE(QKVAdapterSetPlayMode(a.handle, second, KVPlayPause, 256, 0, 0), KVAdapterFailure);
    QCOMPARE(QKVAdapterSetPlayTimePosEx(b.handle, first, DayStart), KVAdapterFailure);
    QCOMPARE(QKVAdapterSetPlayVolume(a.handle, second, 10, 256, 0), KVAdapterFailure);
    QCOMPARE(QKVAdapterGetCurPlayedTime(a.handle, second, 256, 0), 0);
    // The refused pause must not have reached the second play either, which still runs in normal
    // mode.
    QCOMPARE(KVAdapterControl::localPlayMode(second), int(KVPlayNormal));
}

void tst_SimLocalPlay::surfaceIsDrawnWithTheCallback()
{
    const QString file = writeFile("draw.264", DayStart, 5);
    Surface surface;
    surface.resize(160, 120);
    surface.show();
    TileSink tile;
    int port = 0;
    PlayGuard guard { startList({ file }, &tile, &port, &surface) };
    QVERIFY(guard.handle);
    // The surface learns handle and port only now and has painted black until here. It is declared
    // before the guard, so it outlives the play that draws on it.
    surface.play = guard.handle;
    surface.port = port;
    callbacks = 0;
    QCOMPARE(QKVAdapterPlayRegisterDrawFun(guard.handle, port, countingCallback, this, &surface),
        KVAdapterSuccess);
    // Callbacks keep coming as the play goes on, not just once at registration.
    QTRY_VERIFY(callbacks.load() > 2);
    QTRY_VERIFY(QKVAdapterPlayNSynchroRePaint(guard.handle, port) != 0);
    ViewAreaRect area { 10, 10, 60, 50 };
    QCOMPARE(QKVAdapterSetViewArea(guard.handle, port, &area, 160, 120, 0), KVAdapterSuccess);
    // A null function takes the callback off again.
    QCOMPARE(QKVAdapterPlayRegisterDrawFun(guard.handle, port, nullptr, this, &surface), KVAdapterSuccess);
    // Read once the call has returned: from then on no callback may come, though the play goes on
    // and the surface is still shown.
    const int drawn = callbacks.load();
    QTest::qWait(200);
    QCOMPARE(callbacks.load(), drawn);
}

QTEST_MAIN(tst_SimLocalPlay)
#include "tst_simlocalplay.moc"
