/*
 * Plays recordings of a simulated recorder in playback tiles and checks the handles, the ruler,
 * the files written and what is left afterwards. The services and the adapter are started once for
 * the run, while init() loads the fleet and builds a page with four tiles and one shared ruler for
 * each test. A test logs the recorder in, lets searchDay() fill the tile's ruler row through
 * events sent to the page, and then plays the tile. Faults such as a full disk, cleared recordings
 * or a recorder offline are set through the adapter control, and the reaction is read from the
 * tile, the page's stop count and the notes. cleanup() requires that no network playback outlives
 * its test.
 */
#include "kvplayfixture.h"
#include "kvtestsupport.h"
#include "kvtilefixture.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvadapterdiskroom.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvindexobject.h"
#include "playback/kvplaybackrules.h"
#include "playback/kvrecordentry.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_video.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

// The playback tile on the simulated recorders' own streams: a channel of the demo fleet played
// from a day search, its recorder time in the title, speed, seeks, pictures and a playable local
// recording; the end of the day, a recorder going down and the flagged pictures the stream posts.

using namespace KVAdapterControl;

namespace {

using KvTest::drawnIn;
using KvTest::distinctColours;
using KvTest::colouredPixels;
using KvTest::placeIn;

// The page the tiles live on, reduced to what a tile asks of it, with the day search that fills
// a ruler row.
class TestPage : public QWidget, public KvIndexObject
{
public:
    // Reached when a tile asks its page to stop. The count lets a test tell this from a tile that
    // stopped by itself.
    void stopPlayback() override
    {
        ++stops;
        for (Widget_Playback_Video* tile : std::as_const(tiles))
            tile->stop();
    }

    // Events 1003 of a day search land in this row.
    int searchRow = -1;
    Widget_Playback_TimeCtrl* ruler = nullptr;
    // Children of the page, deleted with it. The position in the list is also the tile's index and
    // its ruler row.
    QList<Widget_Playback_Video*> tiles;
    int stops = 0;

protected:
    void customEvent(QEvent* event) override
    {
        KVRecordSegment segment {};
        // Tested in this order, an event is read as a segment only while a search has opened a
        // row; other events are ignored.
        if (ruler && searchRow >= 0 && KVPlaybackRules::segmentFromEvent(event, &segment))
            ruler->addEntry(searchRow, KVRecordEntry::fromSegment(segment));
    }
};

QStringList takeNotes()
{
    return KvTest::takeNoteTexts();
}

using KvTest::notesContain;

// Where a row of the ruler lies in a picture of the widget top.
QRect rulerRowIn(QWidget* top, const Widget_Playback_TimeCtrl* ruler, int row)
{
    // The rows lie under the header, so row 2 begins two row heights below it. mapTo() needs top
    // to be an ancestor of the ruler.
    const int y = Widget_Playback_TimeCtrl::HeaderHeight + row * Widget_Playback_TimeCtrl::RowHeight;
    return QRect(ruler->mapTo(top, QPoint(0, y)), QSize(ruler->width(), Widget_Playback_TimeCtrl::RowHeight));
}

struct VideoProbe
{
    // True once a video stream was found, not merely when the file could be opened.
    bool opened = false;
    int frames = 0;
};

// Counts the packets of the best video stream without decoding them. A file that cannot be opened,
// or has no video stream, gives opened false and no frames.
VideoProbe probeVideo(const QString& path)
{
    VideoProbe probe;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // On failure FFmpeg frees the context itself and leaves the pointer null, so this return has
    // nothing to close.
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return probe;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream >= 0) {
            probe.opened = true;
            AVPacket* packet = av_packet_alloc();
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == stream)
                    ++probe.frames;
                // av_read_frame() hands over a reference with each packet, of whatever stream, and
                // it has to be dropped before the packet is filled again.
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
    }
    // Reached with or without a video stream, as the context is open from the successful
    // avformat_open_input() on.
    avformat_close_input(&format);
    return probe;
}

} // namespace

class tst_PlaybackTileStreams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void playsTheDayWithTheRecorderTimeInTheTitle();
    void recordingThatCannotBeWrittenEnds();
    void dayWithoutRecordingsStaysStopped();
    void flaggedPictureIsSaved();
    void endOfTheDayStopsALoneTile();
    void recorderGoingDownStopsThePage();
    void dragsWhileFramesArrive();

private:
    // The first recorder of the demo fleet, placed and logged in; null when it does not log in.
    KVGroupDevice* placeDemoRecorder();
    // Yesterday on the recorder's clock: today's recordings end at that clock, which may be
    // just past midnight.
    QDate recordedDay() const;
    // Searches the day for the channel into the tile's row, as the page does.
    void searchDay(Widget_Playback_Video* tile, KVGroupChannel* channel, const QDate& day);
    // Tile n searches the recorded day of the recorder's channel n and plays it.
    Widget_Playback_Video* playRecordedDay(KVGroupDevice* recorder, int n);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<TestPage> m_page;
    // Channels keep the stream they ask for by default.
    KvTest::TileFleet m_fleet { KvTest::TileFleet::ChannelIds::FromThousand, std::nullopt };
    QString m_recorderId;
    // The recorder's entry in the fleet file, from which placeDemoRecorder() takes name, address,
    // port, channel count and account.
    QJsonObject m_recorder;
};

void tst_PlaybackTileStreams::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    QString databaseError;
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    DevMsgDistributor::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    // Put into the environment before QKVAdapterInit(), so that it is in place when the adapter
    // starts.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::setFreedHandlesKept(false); // a handle read after its stop is then reported
    setTiming(5, 20, 80);
    KVDevice::setReconnectDelay(50);
    QFile demo(QStringLiteral(KV_DEMO_FLEET));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    m_recorder
        = QJsonDocument::fromJson(demo.readAll()).object().value("recorders").toArray().first().toObject();
    m_recorderId = m_recorder.value("id").toString();
    // A broken file, a missing key or an empty list does not raise an error in the chain above but
    // ends in an empty object, which is caught here.
    QVERIFY(!m_recorderId.isEmpty());
}

// Takes down in the reverse order of initTestCase(): the adapter, then the services, then the
// language.
void tst_PlaybackTileStreams::cleanupTestCase()
{
    QKVAdapterRelease();
    m_locator.reset();
    KVLanguage::release();
}

void tst_PlaybackTileStreams::init()
{
    QString error;
    // Loaded for each test, because some of them replace or clear recordings or take the recorder
    // offline.
    QVERIFY2(loadFleet(QStringLiteral(KV_DEMO_FLEET), &error), qPrintable(error));
    // Files of the test before would spoil the checks, above all the one that expects exactly one
    // saved picture.
    for (const char* folder : { "pictures", "videos" })
        QDir(QDir(KvTest::homePath()).filePath(QLatin1String(folder))).removeRecursively();
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->picturePath.setStringValue(QDir(KvTest::homePath()).filePath(QStringLiteral("pictures")));
    settings->videoPath.setStringValue(QDir(KvTest::homePath()).filePath(QStringLiteral("videos")));
    m_page = std::make_unique<TestPage>();
    m_page->resize(840, 700);
    auto* rows = new QVBoxLayout(m_page.get());
    rows->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    // No gaps between the tiles; the stretch of 1 below gives the grid the height that the fixed
    // ruler leaves.
    grid->setSpacing(0);
    rows->addLayout(grid, 1);
    m_page->ruler = new Widget_Playback_TimeCtrl(m_page.get());
    m_page->ruler->setFixedHeight(Widget_Playback_TimeCtrl::FixedHeight);
    rows->addWidget(m_page->ruler);
    for (int i = 0; i < 4; ++i) {
        auto* tile = new Widget_Playback_Video(m_page.get(), m_page.get(), m_page->ruler);
        tile->setIndex(i);
        tile->setTitle(KVLanguage::text(1089) + QStringLiteral("0%1").arg(i + 1));
        grid->addWidget(tile, i / 2, i % 2);
        m_page->tiles << tile;
    }
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // Drops notes that arose while the page was set up, so that a test starts without them.
    takeNotes();
}

void tst_PlaybackTileStreams::cleanup()
{
    // The tiles refer to channels of the fleet, so the page goes first. Its end also has to end
    // playbacks that a test left running, as the count below shows.
    m_page.reset();
    m_fleet.clear();
    QCOMPARE(netPlayCount(), 0);
    takeNotes();
}

// Logs in with the first account of the recorder's entry, on port 9000 if none is given. The
// result belongs to the fleet and is gone after cleanup().
KVGroupDevice* tst_PlaybackTileStreams::placeDemoRecorder()
{
    const QJsonObject account = m_recorder.value("accounts").toArray().first().toObject();
    KVGroupDevice* groupDevice
        = m_fleet.placeDevice(m_recorder.value("name").toString(), m_recorder.value("address").toString(),
            account.value("password").toString(), quint16(m_recorder.value("port").toInt(9000)),
            unsigned(m_recorder.value("channels").toInt()), account.value("user").toString());
    const bool loggedIn
        = QTest::qWaitFor([groupDevice]() { return groupDevice->deviceStatus() == DEV_LOGIN; });
    return loggedIn ? groupDevice : nullptr;
}

QDate tst_PlaybackTileStreams::recordedDay() const
{
    // With the recorder's clock at 00:05 on the 20th this gives the 19th, which is complete.
    return FileSearch::microsecondsToDateTime(recorderClock(m_recorderId)).date().addDays(-1);
}

void tst_PlaybackTileStreams::searchDay(
    Widget_Playback_Video* tile, KVGroupChannel* channel, const QDate& day)
{
    // Entries are added to a row, so those of an earlier search must go first.
    m_page->ruler->clearRow(tile->index());
    tile->setChannel(channel);
    tile->setDate(day);
    tile->setRecordType(-1);
    m_page->searchRow = tile->index();
    // As a mask -1 has every bit set, so recordings of any type match. The tile was given the same
    // type above.
    const KVRecordQuery query = KVPlaybackRules::dayQuery(channel->NO, day, -1, m_page.get());
    QKVAdapterQueryRecord(channel->device->handle(), &query, 0);
    m_page->searchRow = -1;
    // Counted straight after the call, which works because the segments arrive during it. An empty
    // row tells the tile that it has no records.
    tile->setRecordsPresent(m_page->ruler->entryCount(tile->index()) > 0);
}

// Hands the tile back whether or not playing began, so the callers check playHandle() first.
Widget_Playback_Video* tst_PlaybackTileStreams::playRecordedDay(KVGroupDevice* recorder, int n)
{
    Widget_Playback_Video* tile = m_page->tiles.at(n);
    searchDay(tile, recorder->channels().at(n), recordedDay());
    tile->play();
    return tile;
}

void tst_PlaybackTileStreams::playsTheDayWithTheRecorderTimeInTheTitle()
{
    KVGroupDevice* recorder = placeDemoRecorder();
    QVERIFY(recorder);
    const QDate day = recordedDay();
    Widget_Playback_Video* tile = m_page->tiles.at(0);
    searchDay(tile, recorder->channels().at(0), day);
    QVERIFY(m_page->ruler->entryCount(0) > 0);
    tile->play();
    QVERIFY(tile->playHandle());
    tile->setSelected(true);

    // The title shows the recorder time being played, and it moves.
    QTRY_VERIFY_WITH_TIMEOUT(
        tile->playedTimeText().startsWith(day.toString(QStringLiteral("yyyy-MM-dd"))), 5000);
    const QString first = tile->playedTimeText();
    QTRY_VERIFY_WITH_TIMEOUT(tile->playedTimeText() != first, 5000);
    // The text is a date of ten characters, a separator and the time, so mid(11) leaves hh:mm:ss.
    // Both sides are read without running the event loop in between.
    QCOMPARE(
        m_page->ruler->pointerTime(0).toString(QStringLiteral("hh:mm:ss")), tile->playedTimeText().mid(11));

    tile->fast();
    QCOMPARE(playMode(tile->playId()), int(KVPlayFast2));
    // A seek into the first hour of recordings.
    const KVRecordEntry firstEntry = m_page->ruler->rowEntries(0).first();
    // Ten minutes into the first recording: one that starts at 08:00:00 gives 08:10:00. first()
    // needs the entry count checked above.
    const QTime target = firstEntry.startTime().addSecs(600);
    tile->changePlayTime(target.hour(), target.minute(), target.second());
    // Accepts the five minutes from the target on, 08:10:00 up to but not including 08:15:00. An
    // unreadable time counts as not there yet. QTime wraps at midnight, so the first recording has
    // to start before 23:45.
    auto seeked = [&] {
        const QTime at = QTime::fromString(tile->playedTimeText().mid(11), QStringLiteral("hh:mm:ss"));
        return at.isValid() && at >= target && at < target.addSecs(300);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        seeked(), qPrintable(target.toString() + QLatin1Char(' ') + tile->playedTimeText()), 5000);

    takeNotes();
    tile->capture();
    const QStringList notes = takeNotes();
    QVERIFY2(notesContain(notes, QStringLiteral(".png")), qPrintable(notes.join(QLatin1Char('|'))));
    // The same call starts and ends a recording; the second one follows further down.
    tile->record();
    QVERIFY(tile->isRecording());
    const QString recordPath = QDir::fromNativeSeparators(tile->recordPath());
    // Leaves time for frames to be written, which the probe of the file counts later.
    QTest::qWait(1500);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), tile->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(tile, &enter);
    // The played tile shows the camera picture, the others nothing; the ruler has bars in the
    // searched row alone.
    QImage picture;
    // Each try grabs the page anew, and the last picture stays in the outer variable for the
    // checks that follow. More than 500 colours tells a camera picture from a plain surface.
    const auto showsPicture = [&] {
        picture = m_page->grab().toImage();
        return distinctColours(picture, placeIn(m_page.get(), tile->videoSurface())) > 500;
    };
    QTRY_VERIFY(showsPicture());
    for (int n = 1; n < m_page->tiles.size(); ++n)
        QVERIFY(!drawnIn(picture, placeIn(m_page.get(), m_page->tiles.at(n)->videoSurface())));
    for (int row = 0; row < Widget_Playback_TimeCtrl::RowCount; ++row) {
        // Compared as a condition both ways: row 0 must have entries and bars, the other rows must
        // have neither.
        QCOMPARE(m_page->ruler->entryCount(row) > 0, row == 0);
        QCOMPARE(colouredPixels(picture, rulerRowIn(m_page.get(), m_page->ruler, row)) > 100, row == 0);
    }
    QVERIFY(KvTest::saveShot(picture, QStringLiteral("h8-playback-tile.png")));
    // Ends the recording before the probe, so that the file is read after writing has finished.
    tile->record();
    QVERIFY(!tile->isRecording());
    const VideoProbe probe = probeVideo(recordPath);
    QVERIFY(probe.opened);
    QVERIFY(probe.frames > 0);
    tile->stop();
    QCOMPARE(netPlayCount(), 0);
}

// The disk fills in the middle of a recording of the played video: the library closes the
// file, the tile ends its recording with one message naming the folder, and what was recorded
// is kept under the file's own name.
void tst_PlaybackTileStreams::recordingThatCannotBeWrittenEnds()
{
    KVGroupDevice* recorder = placeDemoRecorder();
    QVERIFY(recorder);
    Widget_Playback_Video* tile = playRecordedDay(recorder, 0);
    QVERIFY(tile->playHandle());
    QTRY_VERIFY_WITH_TIMEOUT(
        tile->playedTimeText().startsWith(recordedDay().toString(QStringLiteral("yyyy-MM-dd"))), 5000);
    const QString root = Model_ServiceLocator::appSettings()->videoPath.stringValue();
    QVERIFY(!root.isEmpty());
    // Lifts the limit even when a failed check leaves the test early; otherwise it would stay on
    // the folder for the tests after it.
    const auto lift = qScopeGuard([&root] { setWriteLimit(root, -1); });
    tile->record();
    QVERIFY(tile->isRecording());
    const QString path = QDir::fromNativeSeparators(tile->recordPath());
    // While recording, the data goes to a file of another name. The wait makes sure that there is
    // something to keep before the disk fills, and a new QFileInfo per try avoids a remembered
    // size.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(FileSearch::writingPathFor(path)).size() > 0, 10000);
    takeNotes();
    // Set up before the limit takes effect: a warning about writing a frame fails the test, while
    // the one about a file that cannot be written is expected and must come.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("writing a frame")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be written")));
    setWriteLimit(root, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!tile->isRecording(), 10000);
    QStringList notes = takeNotes();
    // Empty notes are not messages, so they are left out before exactly one is asked for.
    notes.removeAll(QString());
    QVERIFY2(notes.size() == 1, qPrintable(notes.join(QLatin1Char('|'))));
    QVERIFY2(notes.first().contains(QDir::toNativeSeparators(QFileInfo(path).absolutePath())),
        qPrintable(notes.first()));
    // The file now stands under its own name with content, the name used while writing is gone,
    // and playback goes on without the recording.
    QVERIFY(QFileInfo(path).size() > 0);
    QVERIFY(!QFile::exists(FileSearch::writingPathFor(path)));
    QVERIFY(tile->playHandle());
    tile->stop();
}

void tst_PlaybackTileStreams::dayWithoutRecordingsStaysStopped()
{
    KVGroupDevice* recorder = placeDemoRecorder();
    QVERIFY(recorder);
    const QDate day = recordedDay();
    Widget_Playback_Video* tile = m_page->tiles.at(1);
    searchDay(tile, recorder->channels().at(1), day);
    QVERIFY(m_page->ruler->entryCount(1) > 0);
    // The recordings went between the search and the play.
    QVERIFY(clearRecordings(m_recorderId, 1, day));
    // The tile was told that records are present and the ruler still shows them, so the play call
    // itself has to end quietly: no handle, no note and nothing left at the adapter.
    tile->play();
    QVERIFY(!tile->playHandle());
    QCOMPARE(tile->mode(), int(KVPlayStopped));
    QVERIFY(takeNotes().isEmpty());
    QCOMPARE(netPlayCount(), 0);
}

void tst_PlaybackTileStreams::flaggedPictureIsSaved()
{
    KVGroupDevice* recorder = placeDemoRecorder();
    QVERIFY(recorder);
    Widget_Playback_Video* tile = playRecordedDay(recorder, 0);
    QVERIFY(tile->playHandle());
    // Waits until the stream reports a played time, so that the picture is posted to a playback
    // under way.
    QVERIFY(KvTest::waitForPlayedTime(recorder->deviceHandle(), tile->playId()));
    QVERIFY(postCapturedPicture(tile->playId(), KVImageFlagSave));
    // The folder is named after this computer's date, not the day being played.
    const QString folder = QDir(KvTest::homePath())
                               .filePath(QStringLiteral("pictures/")
                                   + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QTRY_COMPARE(QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).size(), 1);
    const QString file = QDir(folder).absoluteFilePath(
        QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).first());
    // Reads the file back, as a name ending in .png does not prove a picture inside.
    QVERIFY(!QImage(file).isNull());
}

void tst_PlaybackTileStreams::endOfTheDayStopsALoneTile()
{
    KVGroupDevice* recorder = placeDemoRecorder();
    QVERIFY(recorder);
    const QDate day = recordedDay();
    // Replaces the day by a single recording of nine seconds just before midnight, so that its end
    // comes soon; the two speed steps shorten the wait further.
    QVERIFY(
        setRecordings(m_recorderId, 2, day, { recordSegment(day, QTime(23, 59, 50), QTime(23, 59, 59), 1) }));
    Widget_Playback_Video* tile = m_page->tiles.at(2);
    searchDay(tile, recorder->channels().at(2), day);
    tile->play();
    QVERIFY(tile->playHandle());
    tile->fast();
    tile->fast();
    // Created after play and the speed changes, so that the signals these may emit are not taken
    // for the end.
    QSignalSpy stopped(tile, &Widget_Playback_Video::playStatusChanged);
    QVERIFY(stopped.wait(15000));
    QVERIFY(!tile->playHandle());
    // The tile ended on its own, without asking the page to stop the others.
    QCOMPARE(m_page->stops, 0);
    QCOMPARE(netPlayCount(), 0);
}

void tst_PlaybackTileStreams::recorderGoingDownStopsThePage()
{
    KVGroupDevice* recorder = placeDemoRecorder();
    QVERIFY(recorder);
    Widget_Playback_Video* tile = playRecordedDay(recorder, 3);
    QVERIFY(tile->playHandle());
    QVERIFY(setRecorderOnline(m_recorderId, false));
    // One lost recorder must stop the page once. The count rises when the tile calls
    // stopPlayback(), which in turn stops the tiles.
    QTRY_COMPARE_WITH_TIMEOUT(m_page->stops, 1, 5000);
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(1163)));
    QVERIFY(!tile->playHandle());
    QVERIFY(setRecorderOnline(m_recorderId, true));
}

void tst_PlaybackTileStreams::dragsWhileFramesArrive()
{
    // Under the thread sanitizer: the library's render thread runs the zoom callback while the
    // GUI thread drags.
    KVGroupDevice* recorder = placeDemoRecorder();
    QVERIFY(recorder);
    Widget_Playback_Video* tile = playRecordedDay(recorder, 0);
    QVERIFY(tile->playHandle());
    tile->zoom();
    QVERIFY(tile->isZoomOn());
    QWidget* surface = tile->videoSurface();
    for (int i = 0; i < 20; ++i) {
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        for (int step = 1; step <= 5; ++step) {
            // Five steps lead from (20, 20) by (20, 15) each to (120, 95), the point of the
            // release below.
            const QPoint at(20 + step * 20, 20 + step * 15);
            // Built by hand with the left button held in the button state, so that the surface
            // takes it for a drag and not for a hovering pointer.
            QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                Qt::NoModifier);
            QApplication::sendEvent(surface, &move);
            // Runs the event loop briefly and leaves the render thread time to work between two
            // moves.
            QTest::qWait(5);
        }
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(120, 95));
    }
    tile->stop();
    QCOMPARE(netPlayCount(), 0);
}

QTEST_MAIN(tst_PlaybackTileStreams)
#include "tst_playbacktile_streams.moc"
