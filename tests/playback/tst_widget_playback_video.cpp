/*
 * Runs the playback tile against simulated recorders and a fake stream library, then compares the
 * logged library calls with the tile, its ruler row and the notes shown to the user. A typical
 * test places a recorder, waits for its login, gives the tile a channel and recordings, plays it,
 * clears the call log and performs one action. The wait matters because a tile refuses to play on
 * a logged-out device. The page owns the tiles and the ruler. After each test it is freed before
 * the devices, and no stream or adapter handle may remain.
 */
#include "fakeplaystreams.h"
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
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvindexobject.h"
#include "playback/kvplaybackrules.h"
#include "playback/kvrecordentry.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "users/kvchannelright.h"
#include "users/kvcuruserright.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_video.h"
#include "widgets/widget_video_controlbar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <memory>

// The remote playback tile: the rules of starting, the speed steps with their thinning and
// re-seeks, the stop order, the controls, the sound that follows the current tile, the zoom
// rectangle, the stream's events, capture and local recording. The simulated recorders serve the
// connections; the stream calls go to a fake that logs them (fakeplaystreams.h).

using namespace KVAdapterControl;
namespace Fake = FakePlayStreams;

namespace {

// The accounts here must match what the tests pass to placeDevice, or the login they wait for
// never comes. Most tests use the first recorder. The second serves the offline camera case and
// the switch from one recorder to another.
const QByteArray kFleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.4.0.1", "port": 9000,
   "streams": {"main": {"width": 352, "height": 288, "fps": 10}},
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "nvr", "name": "Hall NVR", "profile": "nvr", "channels": 4, "address": "10.4.0.2", "port": 9000,
   "streams": {"main": {"width": 352, "height": 288, "fps": 10}},
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]}
]})";

// The page the tiles live on, reduced to what a tile asks of it.
class FakePage : public QWidget, public KvIndexObject
{
public:
    // Only counts the request. The tile's stream therefore stays open after a failed play in
    // playInfoEvents, which shows that the tile leaves the stopping to the page.
    void stopPlayback() override { ++stops; }
    void FullScreen() override { fullScreen = !fullScreen; }
    bool isFullScreen() const override { return fullScreen; }

    int stops = 0;
    bool fullScreen = false;
};

QStringList takeNotes()
{
    return KvTest::takeNoteTexts();
}

using KvTest::notesContain;

// Expected enabled states, filled by position in the table rows, so a new member belongs at the
// end or every row shifts. The member tools stands for the four buttons with the texts 1143 to
// 1146, which are switched together.
struct Controls
{
    bool play, pause, stop, fast, slow, single, tools, download;
};

} // namespace

Q_DECLARE_METATYPE(Controls)

class tst_Widget_Playback_Video : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void playPreconditions_data();
    void playPreconditions();
    void modeSequences_data();
    void modeSequences();
    void unreadableDeviceInfoKeepsNoFrameSkip();
    void reseekFromTheRuler();
    void stopEndsRecordingZoomAndSoundFirst();
    void controls_data();
    void controls();
    void controlBarFollowsTheCursor();
    void contextMenuTexts();
    void selectingATileMovesTheSound();
    void anotherStreamsSoundClosesThisOne_data();
    void anotherStreamsSoundClosesThisOne();
    void openingAnOpenSoundKeepsIt();
    void zoomDrag_data();
    void zoomDrag();
    void clickWithoutDragRestoresTheWholePicture();
    void dragsWhileFramesArrive();
    void playInfoEvents_data();
    void playInfoEvents();
    void capturedPictureEvent_data();
    void capturedPictureEvent();
    void failedCaptureNamesTheFolder();
    void refusals_data();
    void refusals();
    void downloadOpensTheInstalledDialog();
    void tooLongPathIsRefused();
    void namesStayInTheDatedFolder_data();
    void namesStayInTheDatedFolder();
    void freeingThePageStopsLoneTilesQuietly();

private:
    KVGroupDevice* placeDevice(const char* id, const char* address, const char* password);
    // Gives the channel full-day recordings on the test day and fills the tile's ruler row.
    void giveRecordings(Widget_Playback_Video* tile, const char* id, KVGroupChannel* channel);
    Widget_Playback_Video* newTile(int index);
    // A tile playing channel n of the device alone, its first picture shown.
    Widget_Playback_Video* playingTile(KVGroupDevice* groupDevice, int channel, int index = 0);
    void drag(Widget_Playback_Video* tile, QPoint from, QPoint to);
    void becomeRestrictedUser(KVGroupChannel* channel, bool KVChannelRight::*refused);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Parent of the tiles and the ruler, so resetting it frees them all. KvIndexObject is the
    // second base of FakePage, so C++ destroys it before QWidget's destructor deletes the
    // children: a tile being freed this way can no longer use the page's index part.
    std::unique_ptr<FakePage> m_page;
    // Not owned here: it is a child of m_page and dangles once the page is reset, so cleanup sets
    // it to null.
    Widget_Playback_TimeCtrl* m_ruler = nullptr;
    // Channels keep the stream they ask for by default.
    KvTest::TileFleet m_fleet { KvTest::TileFleet::ChannelIds::ThousandPerDevice, std::nullopt };
    QDate m_day;
};

// Prepares what all tests share. The tests search notes, tooltips and menus for language texts,
// and an empty text would make such a search meaningless, so one text is checked before anything
// else. The services are registered before the locator creates them, and the adapter starts last.
void tst_Widget_Playback_Video::initTestCase()
{
    QString error;
    QVERIFY2(KvTest::startTileClient(&error), qPrintable(error));
    QVERIFY(!KVLanguage::text(1159).isEmpty());
    KVUsersServices::registerServices();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::devMsgDistributor());
    QVERIFY(KvTest::startTileAdapter(50));
}

void tst_Widget_Playback_Video::cleanupTestCase()
{
    QKVAdapterRelease();
    m_locator.reset();
    KVLanguage::release();
}

// Gives each test a new fleet, page and ruler and no current user. The start time is set in
// microseconds: the seconds of 10:20:30 times 1000000, plus 600000 for the .6. The notes and the
// call log are emptied last, so nothing from this setup reaches a test's expectations.
void tst_Widget_Playback_Video::init()
{
    QString error;
    QVERIFY2(KvTest::installFleet(kFleet, &error), qPrintable(error));
    KvTest::freshMediaFolders();
    Model_ServiceLocator::setCurUser(nullptr);
    m_day = QDate(2026, 3, 14);
    // Streams show 10:20:30.6 of the day until a test says otherwise.
    Fake::setStartPlayedTime(
        QDateTime(m_day, QTime(10, 20, 30), Qt::UTC).toSecsSinceEpoch() * 1000000 + 600000);
    m_page = std::make_unique<FakePage>();
    m_page->resize(900, 700);
    m_ruler = new Widget_Playback_TimeCtrl(m_page.get());
    m_ruler->setGeometry(0, 560, 900, Widget_Playback_TimeCtrl::FixedHeight);
    m_page->show();
    takeNotes();
    Fake::clearCalls();
}

// The order matters: the tiles hold pointers to channels of the fleet, so the page goes before
// m_fleet is cleared. The stream count is read before Fake::reset, and the handles are counted
// after the devices are gone, so a stream or connection that a test leaves behind is reported.
void tst_Widget_Playback_Video::cleanup()
{
    // Tiles go first: they stop their streams.
    m_page.reset();
    m_ruler = nullptr;
    m_fleet.clear();
    Model_ServiceLocator::setCurUser(nullptr);
    QCOMPARE(Fake::streamCount(), 0);
    Fake::reset();
    QCOMPARE(handleObjectCount(), 0);
    takeNotes();
}

KVGroupDevice* tst_Widget_Playback_Video::placeDevice(
    const char* id, const char* address, const char* password)
{
    return m_fleet.placeDevice(
        QString::fromLatin1(id), QString::fromLatin1(address), QString::fromLatin1(password));
}

// Stands in for a finished record search without asking the recorder: type 1 fills the morning and
// type 2 the rest of the day up to 23:59:59. The tile needs its index first, since that picks the
// ruler row. The row is cleared so that a second call for the same tile does not pile up entries.
void tst_Widget_Playback_Video::giveRecordings(
    Widget_Playback_Video* tile, const char* id, KVGroupChannel* channel)
{
    Q_UNUSED(id);
    KVRecordSegment continuous {};
    continuous.start = KVPlaybackRules::adapterTime(m_day, 0, 0, 0);
    continuous.end = KVPlaybackRules::adapterTime(m_day, 11, 59, 59);
    continuous.recordType = 1;
    KVRecordSegment alarm = continuous;
    alarm.start = KVPlaybackRules::adapterTime(m_day, 12, 0, 0);
    alarm.end = KVPlaybackRules::adapterTime(m_day, 23, 59, 59);
    alarm.recordType = 2;
    const QList<KVRecordSegment> segments { continuous, alarm };
    m_ruler->clearRow(tile->index());
    for (const KVRecordSegment& segment : segments)
        m_ruler->addEntry(tile->index(), KVRecordEntry::fromSegment(segment));
    tile->setChannel(channel);
    tile->setDate(m_day);
    tile->setRecordType(-1);
    tile->setRecordsPresent(true);
}

// The page is passed twice, as parent widget and as index object. Tiles lie in two columns: index
// 1 at (420, 0), index 2 at (0, 280), index 3 at (420, 280). The second row ends at y 549, above
// the ruler at 560.
Widget_Playback_Video* tst_Widget_Playback_Video::newTile(int index)
{
    auto* tile = new Widget_Playback_Video(m_page.get(), m_page.get(), m_ruler);
    tile->setIndex(index);
    tile->setGeometry((index % 2) * 420, (index / 2) * 280, 400, 269);
    tile->show();
    return tile;
}

// The device must be logged in already, or play is refused. The start is not checked here, so a
// test that depends on a stream has to look at playHandle itself. The channel number is a position
// in the device's channel list.
Widget_Playback_Video* tst_Widget_Playback_Video::playingTile(
    KVGroupDevice* groupDevice, int channel, int index)
{
    Widget_Playback_Video* tile = newTile(index);
    giveRecordings(tile, qPrintable(groupDevice->device()->Name), groupDevice->channels().at(channel));
    tile->play();
    return tile;
}

void tst_Widget_Playback_Video::drag(Widget_Playback_Video* tile, QPoint from, QPoint to)
{
    KvTest::dragOver(tile->videoSurface(), from, to);
}

// Makes a limited user current. It first grants every right on the channel and then takes away the
// one that refused points to, so a refusal in the test can come only from that right. With a null
// refused the user gets no channel rights entry at all. Channels other than the given one have no
// entry either.
void tst_Widget_Playback_Video::becomeRestrictedUser(KVGroupChannel* channel, bool KVChannelRight::*refused)
{
    auto* user = new KVUser;
    user->ID = 77;
    user->Type = 2;
    user->ParentUserID = -1;
    Model_ServiceLocator::setCurUser(user);
    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    QVERIFY(rights);
    if (!refused)
        return;
    auto* right = new KVChannelRight;
    right->grantAll(user->ID, channel->ID);
    right->*refused = false;
    rights->channelRights() << right;
}

// ---------------------------------------------------------------------------------------------

void tst_Widget_Playback_Video::playPreconditions_data()
{
    // The situation names are matched letter by letter in the test, so both places change
    // together. A text of 0 demands that no note at all is shown, not merely that none is checked.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("text");
    QTest::addColumn<bool>("plays");
    QTest::newRow("no channel") << "no channel" << 0 << false;
    QTest::newRow("empty ruler row") << "empty row" << 0 << false;
    QTest::newRow("no playback right") << "no right" << 1159 << false;
    QTest::newRow("device logged out") << "logged out" << 1160 << false;
    QTest::newRow("kind-3 camera offline") << "camera offline" << 1160 << false;
    QTest::newRow("refused start is silent") << "refused" << 0 << false;
    QTest::newRow("alone") << "alone" << 0 << true;
    QTest::newRow("synchronous") << "synchronous" << 0 << true;
}

// Starts from a tile that could play, breaks one condition per row and then calls play. Each
// outcome is checked from several sides: the notes, the tile's mode and signal, the ruler row, the
// channel's playback state and the calls that reached the library.
void tst_Widget_Playback_Video::playPreconditions()
{
    QFETCH(QString, situation);
    QFETCH(int, text);
    QFETCH(bool, plays);
    const bool kind3 = situation == QLatin1String("camera offline");
    KVGroupDevice* groupDevice
        = kind3 ? placeDevice("nvr", "10.4.0.2", "Nvr-pass1") : placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(groupDevice->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = groupDevice->channels().at(1);
    Widget_Playback_Video* tile = newTile(2);
    giveRecordings(tile, kind3 ? "nvr" : "dvr", channel);
    QSignalSpy played(tile, &Widget_Playback_Video::playStatusChanged);

    if (situation == QLatin1String("no channel")) {
        tile->setChannel(nullptr);
    } else if (situation == QLatin1String("empty row")) {
        m_ruler->clearRow(2);
    } else if (situation == QLatin1String("no right")) {
        becomeRestrictedUser(channel, &KVChannelRight::Playback);
    } else if (situation == QLatin1String("logged out")) {
        groupDevice->device()->closeConnection(true);
        QTRY_COMPARE(groupDevice->device()->loginState, DEV_LOGOUT);
    } else if (kind3) {
        KVDevice* device = groupDevice->device();
        // Waits for the recorder's first status report. Without it the connection state could not
        // be told apart from an entry that has not arrived, and the change to 0 below would prove
        // nothing.
        QTRY_VERIFY(device->hasStatusTable() && device->statusEntry(1));
        QVERIFY(setChannelState(QStringLiteral("nvr"), 1, 0, 0, 0x3));
        QTRY_COMPARE(device->statusEntry(1)->connectionState, quint8(0));
    } else if (situation == QLatin1String("refused")) {
        Fake::failNext(QStringLiteral("QKVAdapterStartNetRecordPlay"));
    }
    Fake::clearCalls();
    const bool synchronous = situation == QLatin1String("synchronous");
    // A number other than 0 makes the playback synchronous and is handed on to the library. The
    // title timer and the ruler row then stay off, although the stream itself runs.
    tile->play(synchronous ? 42 : 0);

    const QStringList notes = takeNotes();
    if (text)
        QVERIFY2(notesContain(notes, KVLanguage::text(text)), qPrintable(notes.join(QLatin1Char('|'))));
    else
        QVERIFY2(notes.isEmpty(), qPrintable(notes.join(QLatin1Char('|'))));
    QCOMPARE(bool(tile->playHandle()), plays);
    QCOMPARE(played.size(), plays ? 1 : 0);
    QCOMPARE(tile->mode(), plays ? int(KVPlayNormal) : int(KVPlayStopped));
    // The page's timer drives titles and the pointer in synchronous playback.
    QCOMPARE(tile->isTitleTimerActive(), plays && !synchronous);
    QCOMPARE(m_ruler->isRowPlaying(2), plays && !synchronous);
    QCOMPARE(tile->isSynchronous(), synchronous);
    QCOMPARE(channel->playbackState() == 2, plays);
    // The tile checks channel, ruler row, right and connection on its own. Only a start that
    // passes all of them reaches the library, so the refused case is the one failure with a logged
    // call.
    const bool askedLibrary = !Fake::callsOf(QStringLiteral("QKVAdapterStartNetRecordPlay")).isEmpty();
    QCOMPARE(askedLibrary, situation == QLatin1String("refused") || plays);
    if (plays) {
        // Channel 1, every type, the searched day to its last second, this tile as receiver.
        const QList<qint64> start
            = Fake::callsOf(QStringLiteral("QKVAdapterStartNetRecordPlay")).at(0).arguments;
        // The date 2026-03-14 travels as the number 20260314 and the time 23:59:59 as 235959. The
        // number given to play comes fifth, and the sixth value is 128 for synchronous playback
        // and 64 for a tile alone.
        QCOMPARE(start,
            QList<qint64>({ 1, -1, 20260314, 235959, synchronous ? 42 : 0, synchronous ? 128 : 64, 2 }));
        QCOMPARE(Fake::receiverOf(tile->playId()), tile);
        QCOMPARE(tile->videoSurface()->m_streamId, tile->playId());
        QVERIFY(tile->videoSurface()->m_adapterRepaint);
        tile->stop();
        QCOMPARE(channel->playbackState(), 1);
        QVERIFY(!m_ruler->isRowPlaying(2));
        QVERIFY(!tile->isTitleTimerActive());
        // The surface keeps its own paint engine: only the library's repaint stops.
        QVERIFY(!tile->videoSurface()->m_adapterRepaint);
        QVERIFY(!tile->videoSurface()->testAttribute(Qt::WA_PaintOnScreen));
    }
}

void tst_Widget_Playback_Video::modeSequences_data()
{
    QTest::addColumn<int>("capability");
    QTest::addColumn<QStringList>("steps");
    // What the library hears: "thin <control>", "mode <mode> <step value>", "played <third argument>",
    // "reseek <hhmmss>", "start". Streams show 10:20:30.6, which rounds to 10:20:31.
    QTest::addColumn<QStringList>("expected");
    // Speeding up first tells the recorder to send fewer frames. The capability itself is the
    // control value, and the step value of the play mode is the capability times 1000: 2 gives
    // 2000 here, 1 gives 1000 in the next row.
    QTest::newRow("fast from normal, capability 2")
        << 2 << QStringList { "fast" } << QStringList { "thin 2", "mode 16 2000" };
    QTest::newRow("fast from normal, capability 1")
        << 1 << QStringList { "fast" } << QStringList { "thin 1", "mode 16 1000" };
    // Slow from x2 skips normal speed and goes straight to mode 4. To leave thinning the tile
    // sends control 0, reads the time being shown and seeks there, all before the new mode, so
    // that the recorder sends from that point with every frame again.
    QTest::newRow("slow from x2 leaves thinning and re-seeks")
        << 2 << QStringList { "fast", "slow" }
        << QStringList { "thin 2", "mode 16 2000", "thin 0", "played 0", "reseek 102031", "mode 4 0" };
    // The first three speed-ups stay thinned. The fourth, x16, ends thinning with the same re-seek
    // and sends a step value of 0.
    QTest::newRow("x16 is not thinned")
        << 1 << QStringList { "fast", "fast", "fast", "fast" }
        << QStringList { "thin 1", "mode 16 1000", "mode 17 1000", "mode 18 1000", "thin 0", "played 0",
               "reseek 102031", "mode 19 0" };
    // Shows the bare ladder of modes: up 16, 17, then down 16, 4, 5. With no thinning to enter or
    // leave there is neither a control call nor a re-seek.
    QTest::newRow("capability 0 never thins")
        << 0 << QStringList { "fast", "fast", "slow", "slow", "slow" }
        << QStringList { "mode 16 0", "mode 17 0", "mode 16 0", "mode 4 0", "mode 5 0" };
    QTest::newRow("play on a paused tile resumes without a new stream")
        << 2 << QStringList { "pause", "play" } << QStringList { "mode 3 0", "mode 1 0" };
    QTest::newRow("play from x2 leaves thinning")
        << 2 << QStringList { "fast", "play" }
        << QStringList { "thin 2", "mode 16 2000", "thin 0", "played 0", "reseek 102031", "mode 1 0" };
    // Pausing sends only its mode. The debt is settled on play, which ends thinning and seeks
    // before mode 1.
    QTest::newRow("pause keeps the thinning until normal speed")
        << 2 << QStringList { "fast", "pause", "play" }
        << QStringList { "thin 2", "mode 16 2000", "mode 3 0", "thin 0", "played 0", "reseek 102031",
               "mode 1 0" };
    QTest::newRow("single frame") << 2 << QStringList { "single", "single" }
                                  << QStringList { "mode 48 0", "mode 48 0" };
}

// The capability byte is written before the tile plays, because the tile takes it from the device
// information when a stream starts. The steps are invoked by name, so they must stay invokable,
// and directly, so each one has finished before the next begins. At the end the stream must still
// be the same one: no speed change may open another.
void tst_Widget_Playback_Video::modeSequences()
{
    QFETCH(int, capability);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QVERIFY(setDeviceInfoByte(QStringLiteral("dvr"), 282, quint8(capability)));
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(tile->playHandle());
    QCOMPARE(tile->frameSkipCapability(), capability);
    const int id = tile->playId();
    Fake::clearCalls();
    for (const QString& step : std::as_const(steps))
        QVERIFY(QMetaObject::invokeMethod(tile, step.toLatin1().constData(), Qt::DirectConnection));

    // Reduces each logged call to a short text for one list compare. Arguments that must be equal
    // in every row are checked on the spot. A function not listed here is added under its own
    // name, so an unexpected call makes the lists differ.
    QStringList seen;
    for (const Fake::Call& call : Fake::calls()) {
        QCOMPARE(call.arguments.value(0), qint64(id));
        if (call.function == QLatin1String("QKVAdapterReqRecordPlayCtrol")) {
            seen << QStringLiteral("thin %1").arg(call.arguments.value(1));
        } else if (call.function == QLatin1String("QKVAdapterSetPlayMode")) {
            // Remote form, window index 0 for a tile alone.
            QCOMPARE(call.arguments.value(2), qint64(1));
            QCOMPARE(call.arguments.value(3), qint64(0));
            seen << QStringLiteral("mode %1 %2").arg(call.arguments.value(1)).arg(call.arguments.value(4));
        } else if (call.function == QLatin1String("QKVAdapterGetCurPlayedTime")) {
            seen << QStringLiteral("played %1").arg(call.arguments.value(1));
        } else if (call.function == QLatin1String("QKVAdapterReposRecordData")) {
            QCOMPARE(call.arguments.value(1), qint64(20260314));
            QCOMPARE(call.arguments.value(3), qint64(20260314));
            QCOMPARE(call.arguments.value(4), qint64(235959));
            seen << QStringLiteral("reseek %1").arg(call.arguments.value(2));
        } else {
            seen << call.function;
        }
    }
    QCOMPARE(seen, expected);
    QCOMPARE(tile->playId(), id);
    QCOMPARE(Fake::streamCount(), 1);
}

// The tile is reused for a second recorder after playing one with capability 2. A failed read of
// the device information must not stop the playback, but it must set the capability to 0, or the
// tile would send thinning commands that were meant for the first recorder.
void tst_Widget_Playback_Video::unreadableDeviceInfoKeepsNoFrameSkip()
{
    QVERIFY(setDeviceInfoByte(QStringLiteral("dvr"), 282, 2));
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    KVGroupDevice* nvr = placeDevice("nvr", "10.4.0.2", "Nvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    QTRY_COMPARE(nvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(tile->playHandle());
    QCOMPARE(tile->frameSkipCapability(), 2);
    tile->stop();

    // The next recorder's information cannot be read: the first one's capability is not kept.
    giveRecordings(tile, "nvr", nvr->channels().at(0));
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterGetDevInfo"));
    tile->play();
    QVERIFY(tile->playHandle());
    QCOMPARE(tile->frameSkipCapability(), 0);
    tile->stop();
}

// The ruler's 15:30:05 becomes 153005, and the range still runs to the end of the searched day.
// Once the tile is stopped, the same call must not reach the library at all.
void tst_Widget_Playback_Video::reseekFromTheRuler()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(tile->playHandle());
    Fake::clearCalls();
    tile->changePlayTime(15, 30, 5);
    const QList<Fake::Call> moves = Fake::callsOf(QStringLiteral("QKVAdapterReposRecordData"));
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.at(0).arguments, QList<qint64>({ tile->playId(), 20260314, 153005, 20260314, 235959 }));
    tile->stop();
    Fake::clearCalls();
    tile->changePlayTime(16, 0, 0);
    QVERIFY(Fake::calls().isEmpty());
}

// Switches on recording, zoom and sound, then stops. All three work on the running stream, so each
// must be ended before QKVAdapterStopNetRecordPlay takes the stream away. The stream number is
// kept in a local variable because the calls are compared after the tile has given up its handle.
void tst_Widget_Playback_Video::stopEndsRecordingZoomAndSoundFirst()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(tile->playHandle());
    const int id = tile->playId();
    tile->record();
    QVERIFY(tile->isRecording());
    const QString recordPath = QDir::fromNativeSeparators(tile->recordPath());
    // Until it is closed the file has a name of its own, so a crash never leaves it as whole.
    QVERIFY(!QFileInfo::exists(recordPath));
    QVERIFY(QFileInfo::exists(FileSearch::writingPathFor(recordPath)));
    tile->zoom();
    QVERIFY(tile->isZoomOn());
    tile->sound();
    QVERIFY(tile->isSoundOn());
    QVERIFY(Fake::isSoundOpen(id));
    takeNotes();
    Fake::clearCalls();
    QSignalSpy stopped(tile, &Widget_Playback_Video::playStatusChanged);

    tile->stop();
    // Filters the log to the five calls whose order matters, so other calls made in between do not
    // disturb the compare.
    const QStringList order = Fake::callNames({ QStringLiteral("QKVAdapterStoplocalrecord"),
        QStringLiteral("QKVAdapterPlayRegisterDrawFun"), QStringLiteral("QKVAdapterSetViewArea"),
        QStringLiteral("QKVAdapterPlayCloseSound"), QStringLiteral("QKVAdapterStopNetRecordPlay") });
    QCOMPARE(order,
        QStringList({ "QKVAdapterStoplocalrecord", "QKVAdapterPlayRegisterDrawFun", "QKVAdapterSetViewArea",
            "QKVAdapterPlayCloseSound", "QKVAdapterStopNetRecordPlay" }));
    // The callback is taken away and the whole picture comes back.
    QCOMPARE(
        Fake::callsOf(QStringLiteral("QKVAdapterPlayRegisterDrawFun")).at(0).arguments.value(1), qint64(0));
    // The last two values are the size of the surface the rectangle refers to. Zeros there ask for
    // the whole picture, whatever the four edges are.
    const QList<qint64> whole = Fake::callsOf(QStringLiteral("QKVAdapterSetViewArea")).at(0).arguments;
    QCOMPARE(whole.mid(5), QList<qint64>({ 0, 0 }));
    QCOMPARE(Fake::callsOf(QStringLiteral("QKVAdapterStoplocalrecord")).at(0).arguments,
        QList<qint64>({ id, 1, 0 }));
    QCOMPARE(
        Fake::callsOf(QStringLiteral("QKVAdapterPlayCloseSound")).at(0).arguments, QList<qint64>({ id, 1 }));
    QCOMPARE(Fake::streamCount(), 0);
    QVERIFY(!tile->isRecording());
    QVERIFY(!tile->isZoomOn());
    QVERIFY(!tile->isSoundOn());
    QVERIFY(!tile->isSoundOpen());
    QVERIFY(!tile->playHandle());
    QCOMPARE(tile->mode(), int(KVPlayStopped));
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.at(0).at(0).toBool(), false);
    QCOMPARE(tile->playedTimeText(), QStringLiteral("0000-00-00 00:00:00"));
    QCOMPARE(m_ruler->pointerTime(0), QTime(0, 0, 0));
    QVERIFY(notesContain(takeNotes(), QFileInfo(recordPath).fileName()));
    // Closing the recording gives the file its final name, so the writing name must be gone. A
    // snapshot picture for the record must also exist by now.
    QVERIFY(QFileInfo::exists(recordPath));
    QVERIFY(!QFileInfo::exists(FileSearch::writingPathFor(recordPath)));
    QVERIFY(QFileInfo::exists(FileSearch::snapshotPathForRecord(recordPath)));
}

void tst_Widget_Playback_Video::controls_data()
{
    QTest::addColumn<bool>("records");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<Controls>("expected");
    //                                                   play   pause  stop   fast   slow   single tools
    //                                                   download
    QTest::newRow("stopped without records")
        << false << QStringList {} << false
        << Controls { false, false, false, false, false, false, false, false };
    QTest::newRow("stopped with records")
        << true << QStringList {} << false
        << Controls { true, false, false, false, false, false, false, true };
    QTest::newRow("playing") << true << QStringList { "play" } << false
                             << Controls { false, true, true, true, true, true, true, true };
    QTest::newRow("paused") << true << QStringList { "play", "pause" } << false
                            << Controls { true, false, true, true, true, true, true, true };
    QTest::newRow("fast") << true << QStringList { "play", "fast" } << false
                          << Controls { true, true, true, true, true, true, true, true };
    QTest::newRow("single frame") << true << QStringList { "play", "single" } << false
                                  << Controls { true, true, true, true, true, true, true, true };
    // In synchronous playback the page steers all tiles together, so the tile's own play, pause,
    // stop and speed controls stay off in every state. Download depends only on the records being
    // there.
    QTest::newRow("synchronous, stopped")
        << true << QStringList {} << true
        << Controls { false, false, false, false, false, false, false, true };
    QTest::newRow("synchronous, playing")
        << true << QStringList { "play" } << true
        << Controls { false, false, false, false, false, false, true, true };
    // Differs from a lone paused tile, whose tools stay usable: here a pause switches them off
    // too.
    QTest::newRow("synchronous, paused")
        << true << QStringList { "play", "pause" } << true
        << Controls { false, false, false, false, false, false, false, true };
    QTest::newRow("synchronous, slow") << true << QStringList { "play", "slow" } << true
                                       << Controls { false, false, false, false, false, false, true, true };
}

// Every control exists twice, as a button on the bar and as a menu action, and both must agree.
// They are found by their language text, so a changed text number breaks the lookup and not the
// enabled check. updateControls comes last because it carries the synchronous state that the table
// expects.
void tst_Widget_Playback_Video::controls()
{
    QFETCH(bool, records);
    QFETCH(QStringList, steps);
    QFETCH(bool, synchronous);
    QFETCH(Controls, expected);
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = newTile(0);
    giveRecordings(tile, "dvr", dvr->channels().at(0));
    tile->setRecordsPresent(records);
    for (const QString& step : std::as_const(steps))
        QMetaObject::invokeMethod(tile, step.toLatin1().constData(), Qt::DirectConnection);
    tile->updateControls(synchronous);

    const QList<QToolButton*> buttons = tile->findChildren<QToolButton*>();
    auto button = [&](const char* icon, int tooltip) -> QToolButton* {
        Q_UNUSED(icon);
        for (QToolButton* b : buttons) {
            if (b->toolTip() == KVLanguage::text(tooltip))
                return b;
        }
        return nullptr;
    };
    auto action = [&](int text) -> QAction* {
        for (QAction* a : tile->contextMenu()->actions()) {
            if (a->text() == KVLanguage::text(text))
                return a;
        }
        return nullptr;
    };
    const struct
    {
        int text;
        bool on;
    } rows[] = { { 1148, expected.play }, { 1149, expected.pause }, { 1150, expected.stop },
        { 1152, expected.fast }, { 1151, expected.slow }, { 1153, expected.single }, { 1143, expected.tools },
        { 1144, expected.tools }, { 1147, expected.download } };
    for (const auto& row : rows) {
        QToolButton* b = button("", row.text);
        QAction* a = action(row.text);
        QVERIFY2(b && a, qPrintable(KVLanguage::text(row.text)));
        QCOMPARE(b->isEnabled(), row.on);
        QCOMPARE(a->isEnabled(), row.on);
    }
    // Record and sound are checked on the bar only. Their menu texts change with the state, so one
    // fixed text would not find the action; contextMenuTexts covers those.
    QToolButton* record = button("", 1145);
    QVERIFY(record);
    QCOMPARE(record->isEnabled(), expected.tools);
    QToolButton* sound = button("", 1146);
    QVERIFY(sound);
    QCOMPARE(sound->isEnabled(), expected.tools);
    // Returns the tile to playing alone. Cleanup frees the page and then demands that no stream is
    // left, and a lone tile stops its own stream when it is freed.
    if (tile->playHandle() && synchronous)
        tile->updateControls(false);
}

// The bar keeps 2 pixels free on each side, so 400 gives a width of 396, and one pixel free below.
// Entering the tile shows the bar only if there are records, so the same enter event is sent twice
// with the flag changed in between.
void tst_Widget_Playback_Video::controlBarFollowsTheCursor()
{
    Widget_Playback_Video* tile = newTile(0);
    tile->resize(400, 269);
    Widget_Video_Controlbar* bar = tile->controlBar();
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->geometry(), QRect(2, 269 - bar->height() - 1, 396, bar->height()));
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), tile->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(tile, &enter);
    QVERIFY(!bar->isVisible());
    tile->setRecordsPresent(true);
    QApplication::sendEvent(tile, &enter);
    QVERIFY(bar->isVisible());
    // The real cursor is moved out as well, so that code asking for the cursor position and code
    // relying on the event come to the same answer.
    QCursor::setPos(tile->mapToGlobal(QPoint(-50, -50)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    QVERIFY(!bar->isVisible());
}

// The sound, record and full screen entries change their wording with the state. With all three
// on, the menu shows 1139, 1141 and 1239; with all three off, 1140, 1142 and 1238. The page's flag
// is set directly, since the tile only asks for it.
void tst_Widget_Playback_Video::contextMenuTexts()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(tile->playHandle());
    QSignalSpy current(tile, &Widget_Playback_Video::curIndexChanged);
    m_page->fullScreen = true;
    tile->sound();
    tile->record();
    // Both sound and record make the tile current, yet the signal comes once: the second call
    // finds it current already.
    QCOMPARE(current.size(), 1);
    QTest::mouseClick(tile, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
    QMenu* menu = tile->contextMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList texts;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator())
            texts << a->text();
    }
    QVERIFY(texts.contains(KVLanguage::text(1139)));
    QVERIFY(texts.contains(KVLanguage::text(1141)));
    QVERIFY(texts.contains(KVLanguage::text(1239)));
    // Already current: no second signal.
    QCOMPARE(current.size(), 1);
    menu->hide();
    tile->sound();
    tile->record();
    m_page->fullScreen = false;
    QTest::mouseClick(tile, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
    QTRY_VERIFY(menu->isVisible());
    texts.clear();
    for (QAction* a : menu->actions())
        texts << a->text();
    QVERIFY(texts.contains(KVLanguage::text(1140)));
    QVERIFY(texts.contains(KVLanguage::text(1142)));
    QVERIFY(texts.contains(KVLanguage::text(1238)));
    menu->hide();
}

// Two states are kept apart: isSoundOn is what the user wants for a tile, and the fake's open
// sound is what is heard. Changing the current tile closes the other one's sound but leaves its
// wish, which is why returning to it brings the sound back without another click.
void tst_Widget_Playback_Video::selectingATileMovesTheSound()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* a = playingTile(dvr, 0, 0);
    Widget_Playback_Video* b = playingTile(dvr, 1, 1);
    QVERIFY(a->playHandle() && b->playHandle());
    a->sound();
    QCOMPARE(m_page->currentVideo(), a);
    QVERIFY(Fake::isSoundOpen(a->playId()));

    // B becomes current: A falls silent but keeps wanting its sound; B wants none.
    b->setSelected(true);
    QCOMPARE(m_page->currentVideo(), b);
    QVERIFY(!Fake::isSoundOpen(a->playId()));
    QVERIFY(a->isSoundOn());
    QVERIFY(!Fake::isSoundOpen(b->playId()));

    // Back to A: its sound comes back.
    a->setSelected(true);
    QVERIFY(Fake::isSoundOpen(a->playId()));

    b->sound();
    QCOMPARE(m_page->currentVideo(), b);
    QVERIFY(Fake::isSoundOpen(b->playId()));
    QVERIFY(!Fake::isSoundOpen(a->playId()));
    a->setSelected(true);
    QVERIFY(Fake::isSoundOpen(a->playId()));
    QVERIFY(!Fake::isSoundOpen(b->playId()));
    QVERIFY(b->isSoundOn());
}

void tst_Widget_Playback_Video::anotherStreamsSoundClosesThisOne_data()
{
    QTest::addColumn<bool>("multiSound");
    QTest::newRow("one sound at a time") << false;
    QTest::newRow("several sounds") << true;
}

// The second tile opens its sound without being selected, so the selection cannot be what silences
// the first. With one sound at a time the first loses its open sound and reports that once; with
// several allowed it keeps it and stays quiet. Its wish for sound survives either way.
void tst_Widget_Playback_Video::anotherStreamsSoundClosesThisOne()
{
    QFETCH(bool, multiSound);
    Model_ServiceLocator::appSettings()->enableMultiSound.setBoolValue(multiSound);
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* a = playingTile(dvr, 0, 0);
    Widget_Playback_Video* b = playingTile(dvr, 1, 1);
    a->sound();
    QSignalSpy changed(a, &Widget_Playback_Video::soundStateChanged);
    // Another stream opens its sound without becoming current (the page's sound for all tiles).
    b->openSound();
    QVERIFY(Fake::isSoundOpen(b->playId()));
    QCOMPARE(Fake::isSoundOpen(a->playId()), multiSound);
    QCOMPARE(a->isSoundOpen(), multiSound);
    QVERIFY(a->isSoundOn());
    QCOMPARE(changed.size(), multiSound ? 0 : 1);
}

void tst_Widget_Playback_Video::openingAnOpenSoundKeepsIt()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    tile->openSound();
    QVERIFY(Fake::isSoundOpen(tile->playId()));
    // Opening again silences the other streams, not this one.
    tile->openSound();
    QVERIFY(Fake::isSoundOpen(tile->playId()));
    QVERIFY(tile->isSoundOpen());
    QVERIFY(tile->isSoundOn());
}

// The distance counts per axis: 3 pixels on both axes are still a click, while 4 on one axis with
// none on the other make a rectangle. The backwards row shows that the direction does not matter.
void tst_Widget_Playback_Video::zoomDrag_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("rectangle");
    QTest::newRow("3 px across") << QPoint(100, 100) << QPoint(103, 100) << false;
    QTest::newRow("3 px down and across") << QPoint(100, 100) << QPoint(103, 103) << false;
    QTest::newRow("4 px across") << QPoint(100, 100) << QPoint(104, 100) << true;
    QTest::newRow("10 px up") << QPoint(100, 100) << QPoint(100, 90) << true;
    QTest::newRow("10 px down") << QPoint(100, 100) << QPoint(100, 110) << true;
    QTest::newRow("backwards") << QPoint(200, 150) << QPoint(120, 60) << true;
}

void tst_Widget_Playback_Video::zoomDrag()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, rectangle);
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    tile->zoom();
    QVERIFY(tile->isZoomOn());
    QVERIFY(Fake::hasDrawCallback(tile->playId()));
    QWidget* surface = tile->videoSurface();

    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
    QVERIFY(tile->isDragging());
    // Built by hand to carry the state of a drag: no button caused the move, but the left one is
    // held down.
    QMouseEvent move(
        QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    // During the drag the corners stay in the order they were drawn, so dragging backwards from
    // (200, 150) to (120, 60) has its left edge at 200 and its right at 120.
    const ViewAreaRect band = tile->dragRect();
    if (rectangle) {
        QCOMPARE(band.left, from.x());
        QCOMPARE(band.top, from.y());
        QCOMPARE(band.right, to.x());
        QCOMPARE(band.bottom, to.y());
    } else {
        // An empty rectangle is one whose right edge is one less than its left, because both edges
        // count as inside: the width is right - left + 1.
        QCOMPARE(band.right - band.left + 1, 0);
        QCOMPARE(band.bottom - band.top + 1, 0);
    }
    Fake::clearCalls();
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
    QVERIFY(!tile->isDragging());
    const QList<Fake::Call> views = Fake::callsOf(QStringLiteral("QKVAdapterSetViewArea"));
    QCOMPARE(views.size(), 1);
    const QList<qint64> args = views.at(0).arguments;
    if (rectangle) {
        // On release the corners are put in order before the library gets them: the backwards row
        // sends 120, 60, 200, 150. The surface size goes along as the scale for these coordinates.
        const QList<qint64> expected { qMin(from.x(), to.x()), qMin(from.y(), to.y()), qMax(from.x(), to.x()),
            qMax(from.y(), to.y()), surface->width(), surface->height() };
        QCOMPARE(args.mid(1, 6), expected);
    } else {
        QCOMPARE(args.value(5), 0);
        QCOMPARE(args.value(6), 0);
    }
    tile->zoom();
    QVERIFY(!Fake::hasDrawCallback(tile->playId()));
}

// Zooms in with a real drag first, so that there is something to undo. The click that follows must
// send exactly one view area, with a surface size of 0 for the whole picture, while the zoom mode
// itself stays on.
void tst_Widget_Playback_Video::clickWithoutDragRestoresTheWholePicture()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    tile->zoom();
    drag(tile, QPoint(40, 40), QPoint(140, 120));
    Fake::clearCalls();
    QTest::mouseClick(tile->videoSurface(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    const QList<Fake::Call> views = Fake::callsOf(QStringLiteral("QKVAdapterSetViewArea"));
    QCOMPARE(views.size(), 1);
    QCOMPARE(views.at(0).arguments.value(5), 0);
    QCOMPARE(views.at(0).arguments.value(6), 0);
}

void tst_Widget_Playback_Video::dragsWhileFramesArrive()
{
    // The fake draws on a thread of its own, as the library's render thread does: under the
    // thread sanitizer this shows the callback and the drags sharing the rectangle cleanly.
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    tile->zoom();
    const int id = tile->playId();
    QWidget* surface = tile->videoSurface();
    // Each round draws from (20, 20) in five moves to (120, 95). Repeating it gives the drawing
    // thread many chances to read the rectangle while it changes.
    for (int i = 0; i < 30; ++i) {
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        for (int step = 1; step <= 5; ++step) {
            const QPoint at(20 + step * 20, 20 + step * 15);
            QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                Qt::NoModifier);
            QApplication::sendEvent(surface, &move);
        }
        if (i == 0) {
            // While dragging, each picture gets the dashed white rectangle, and nothing else.
            const int runs = Fake::callbackRuns(id);
            // One more run is not enough: that picture may have been in progress when the counter
            // was read. After two, at least one was drawn entirely during the drag.
            QTRY_VERIFY(Fake::callbackRuns(id) > runs + 1);
            const QImage picture = Fake::lastPicture(id);
            int white = 0;
            // The top edge covers 101 pixels. A solid line would turn all of them white and a
            // missing one none, so a count between 21 and 99 shows dashes. The probe at (70, 60)
            // lies inside the rectangle and must keep the picture's own colour.
            for (int x = 20; x <= 120; ++x)
                white += picture.pixelColor(x, 20) == QColor(Qt::white) ? 1 : 0;
            QVERIFY2(white > 20 && white < 100, qPrintable(QString::number(white)));
            QCOMPARE(picture.pixelColor(70, 60), QColor(Qt::darkBlue));
        }
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(120, 95));
    }
    // Not dragging: the pictures stay clean.
    const int runs = Fake::callbackRuns(id);
    QTRY_VERIFY(Fake::callbackRuns(id) > runs + 1);
    QCOMPARE(Fake::lastPicture(id).pixelColor(20, 20), QColor(Qt::darkBlue));
    tile->stop();
    QCOMPARE(Fake::streamCount(), 0);
}

// A lone tile stops itself at the end of the day. In synchronous playback it keeps its stream and
// only reports the end, since other tiles may still be running. A failed play asks the page to
// stop and shows a note. Other codes change nothing.
void tst_Widget_Playback_Video::playInfoEvents_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<bool>("stopsTile");
    QTest::addColumn<int>("pageStops");
    QTest::addColumn<int>("ends");
    QTest::addColumn<int>("text");
    QTest::newRow("end of day alone") << int(KVPlayInfoEnd) << false << true << 0 << 0 << 0;
    QTest::newRow("end of day synchronous") << int(KVPlayInfoEnd) << true << false << 0 << 1 << 0;
    QTest::newRow("play failed") << int(KVPlayInfoFailed) << false << false << 1 << 0 << 1163;
    QTest::newRow("other code") << 12 << false << false << 0 << 0 << 0;
}

void tst_Widget_Playback_Video::playInfoEvents()
{
    QFETCH(int, code);
    QFETCH(bool, synchronous);
    QFETCH(bool, stopsTile);
    QFETCH(int, pageStops);
    QFETCH(int, ends);
    QFETCH(int, text);
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(tile->playHandle());
    if (synchronous)
        tile->updateControls(true);
    QSignalSpy ended(tile, &Widget_Playback_Video::filePlayEnd);
    takeNotes();
    KVDeviceEvent event(KVEventPlayInfo, code, tile);
    QApplication::sendEvent(tile, &event);
    QCOMPARE(!tile->playHandle(), stopsTile);
    QCOMPARE(m_page->stops, pageStops);
    QCOMPARE(ended.size(), ends);
    const QStringList notes = takeNotes();
    if (text)
        QVERIFY(notesContain(notes, KVLanguage::text(text)));
    else
        QVERIFY(notes.isEmpty());
    if (synchronous)
        tile->updateControls(false);
}

// Only bit 0x20 decides: 0x21 contains it, while 0x1F has the five bits below it and must save
// nothing.
void tst_Widget_Playback_Video::capturedPictureEvent_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<bool>("saved");
    QTest::newRow("save bit") << quint32(0x20) << true;
    QTest::newRow("save bit among others") << quint32(0x21) << true;
    QTest::newRow("other bits") << quint32(0x1F) << false;
    QTest::newRow("none") << quint32(0) << false;
}

// The picture is posted as the library would post it, without a call to capture, and the file goes
// into a folder named after today's date. The event is handled later in the event loop, so the
// saved case waits for the file.
void tst_Widget_Playback_Video::capturedPictureEvent()
{
    QFETCH(quint32, flags);
    QFETCH(bool, saved);
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(Fake::postPicture(tile->playId(), flags));
    const QString folder = QDir(KvTest::homePath())
                               .filePath(QStringLiteral("pictures/")
                                   + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    if (saved) {
        QTRY_COMPARE(QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).size(), 1);
        const QString file = QDir(folder).absoluteFilePath(
            QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).first());
        QImage picture(file);
        QVERIFY(!picture.isNull());
        QVERIFY(notesContain(takeNotes(), file));
    } else {
        // A picture without the save bit goes nowhere; the event is delivered by the next loop.
        QSignalSpy never(tile, &Widget_Playback_Video::playStatusChanged);
        QVERIFY(!never.wait(300));
        QCOMPARE(QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).size(), 0);
    }
}

// A capture the library could not write is told with the folder to check.
void tst_Widget_Playback_Video::failedCaptureNamesTheFolder()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(tile->playHandle());
    takeNotes();
    Fake::failNext(QStringLiteral("QKVAdapterCapture"));
    tile->capture();
    // The fake logs a call even if it is told to fail it, so this proves that the tile really
    // asked and did not refuse by itself.
    QVERIFY(!Fake::callsOf(QStringLiteral("QKVAdapterCapture")).isEmpty());
    const QString pictures
        = QDir::toNativeSeparators(QDir(KvTest::homePath()).filePath(QStringLiteral("pictures")));
    const QStringList notes = takeNotes();
    QVERIFY2(notesContain(notes, KVLanguage::text(1162)), qPrintable(notes.join(QLatin1Char('|'))));
    QVERIFY2(notesContain(notes, pictures), qPrintable(notes.join(QLatin1Char('|'))));
}

void tst_Widget_Playback_Video::refusals_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("text");
    QTest::newRow("capture") << "capture" << 1161;
    QTest::newRow("record") << "record" << 1164;
    QTest::newRow("download") << "fileDownload" << 1158;
}

// The right is taken away after playback has begun, so only the action is refused. The note counts
// tiles from 1: the tile with index 2 appears as 3. Besides the note, neither a capture nor a
// recording may reach the library.
void tst_Widget_Playback_Video::refusals()
{
    QFETCH(QString, action);
    QFETCH(int, text);
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 2);
    QVERIFY(tile->playHandle());
    // Each action name gets the matching right, so the other two stay granted and cannot cause the
    // refusal. A new row in the table needs its own branch, or it falls through to the download
    // right.
    bool KVChannelRight::*refused = action == QLatin1String("capture") ? &KVChannelRight::Capture
        : action == QLatin1String("record")                            ? &KVChannelRight::Record
                                                                       : &KVChannelRight::DownloadRecord;
    becomeRestrictedUser(tile->channel(), refused);
    takeNotes();
    Fake::clearCalls();
    QMetaObject::invokeMethod(tile, action.toLatin1().constData(), Qt::DirectConnection);
    const QStringList notes = takeNotes();
    const QString expected = KVLanguage::text(1481) + QStringLiteral(" 3 ") + KVLanguage::text(text);
    QVERIFY2(notesContain(notes, expected), qPrintable(notes.join(QLatin1Char('|'))));
    QVERIFY(Fake::callsOf(QStringLiteral("QKVAdapterCapture")).isEmpty());
    QVERIFY(Fake::callsOf(QStringLiteral("QKVAdapterStartlocalrecordEx")).isEmpty());
    QVERIFY(!tile->isRecording());
}

namespace {
// Written by the opener below. That lambda captures nothing, so it needs a place outside the test
// function for its result.
Widget_Playback_Video* g_downloadFor = nullptr;
} // namespace

void tst_Widget_Playback_Video::downloadOpensTheInstalledDialog()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = newTile(1);
    giveRecordings(tile, "dvr", dvr->channels().at(0));
    Widget_Playback_Video::installDownloadOpener([](Widget_Playback_Video* t) { g_downloadFor = t; });
    // The opener is installed for the class and not for one tile, so it would outlive this test.
    // The guard removes it even if a failed check returns early.
    auto uninstall = qScopeGuard([] {
        Widget_Playback_Video::installDownloadOpener(nullptr);
        g_downloadFor = nullptr;
    });
    // A stopped tile with records offers the download; the click makes it current first.
    QToolButton* download = nullptr;
    for (QToolButton* button : tile->findChildren<QToolButton*>()) {
        if (button->toolTip() == KVLanguage::text(1147))
            download = button;
    }
    QVERIFY(download && download->isEnabled());
    download->click();
    QCOMPARE(g_downloadFor, tile);
    QCOMPARE(m_page->currentVideo(), tile);
    QVERIFY(takeNotes().isEmpty());
}

// A path the library's field cannot hold is refused whole, never cut (a cut path names another
// file, possibly inside a character).
void tst_Widget_Playback_Video::tooLongPathIsRefused()
{
    // The folder is built from two names of 60 accented letters. In UTF-8 each of these letters
    // takes two bytes, so the added 121 characters need 241 bytes, and a check that counted
    // characters would see only half the length. Capture and record must both refuse with text
    // 1951 before they call the library.
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    const QString root
        = QDir(KvTest::homePath())
              .filePath(QString(60, QChar(0x00e9)) + QLatin1Char('/') + QString(60, QChar(0x00e9)));
    Model_ServiceLocator::appSettings()->picturePath.setStringValue(root);
    Model_ServiceLocator::appSettings()->videoPath.setStringValue(root);
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(tile->playHandle());
    takeNotes();
    Fake::clearCalls();

    tile->capture();
    QStringList notes = takeNotes();
    QVERIFY2(notesContain(notes, KVLanguage::text(1951)), qPrintable(notes.join(QLatin1Char('|'))));
    tile->record();
    notes = takeNotes();
    QVERIFY2(notesContain(notes, KVLanguage::text(1951)), qPrintable(notes.join(QLatin1Char('|'))));
    QVERIFY(!tile->isRecording());
    QVERIFY(Fake::callsOf(QStringLiteral("QKVAdapterCapture")).isEmpty());
    QVERIFY(Fake::callsOf(QStringLiteral("QKVAdapterStartlocalrecordEx")).isEmpty());
}

void tst_Widget_Playback_Video::namesStayInTheDatedFolder_data()
{
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("channelName");
    QTest::newRow("slashes") << "../../outside"
                             << "cam/../../x";
    QTest::newRow("dots only") << ".."
                               << "..";
    QTest::newRow("backslashes") << "..\\..\\up"
                                 << "a\\b";
}

// Device and channel names become part of file names, so separators and dots in them must not lead
// to another folder. The names are changed after the start because only capture and record are
// under test. Recording is switched on and off again, so the file has its final name when the
// folders are read.
void tst_Widget_Playback_Video::namesStayInTheDatedFolder()
{
    QFETCH(QString, deviceName);
    QFETCH(QString, channelName);
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* tile = playingTile(dvr, 0);
    QVERIFY(tile->playHandle());
    dvr->Name = deviceName;
    tile->channel()->Name = channelName;
    takeNotes();

    tile->capture();
    tile->record();
    QVERIFY(tile->isRecording());
    tile->record();
    const QStringList notes = takeNotes();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Captures are filed under the day being played, recordings under today's date, so the two
    // folders differ unless both days are the same.
    const QString pictures
        = QDir(KvTest::homePath())
              .filePath(QStringLiteral("pictures/") + m_day.toString(QStringLiteral("yyyyMMdd")));
    const QString videos = QDir(KvTest::homePath()).filePath(QStringLiteral("videos/") + today);
    // Hidden files are included because on Unix a name that begins with a dot would otherwise be
    // missing from the list.
    const QStringList shot = QDir(pictures).entryList(QDir::Files | QDir::Hidden);
    // A name beginning with ".." stays one file name inside the dated folder.
    QVERIFY2(shot.size() == 1, qPrintable(notes.join(QLatin1Char('|'))));
    QVERIFY(shot.first().endsWith(QLatin1String(".png")));
    QCOMPARE(QFileInfo(QDir::fromNativeSeparators(tile->recordPath())).absolutePath(),
        QFileInfo(videos).absoluteFilePath());
    QVERIFY(QFileInfo::exists(QDir::fromNativeSeparators(tile->recordPath())));
    // Nothing landed beside or above the dated folders.
    QCOMPARE(QDir(QDir(KvTest::homePath()).filePath(QStringLiteral("pictures")))
                 .entryList(QDir::Files | QDir::Hidden)
                 .size(),
        0);
    QCOMPARE(QDir(QDir(KvTest::homePath()).filePath(QStringLiteral("videos")))
                 .entryList(QDir::Files | QDir::Hidden)
                 .size(),
        0);
    QCOMPARE(QDir(KvTest::homePath())
                 .entryList({ QStringLiteral("*_17_*"), QStringLiteral("*_8_*") }, QDir::Files | QDir::Hidden)
                 .size(),
        0);
}

// Two tiles play, one of them wanting a sound that is closed because the other was selected.
// Freeing the page must end both streams without a single signal, since a receiver could be half
// destroyed by then. The spies are made after the setup, so any count above 0 comes from the
// freeing.
void tst_Widget_Playback_Video::freeingThePageStopsLoneTilesQuietly()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.4.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    Widget_Playback_Video* alone = playingTile(dvr, 0, 0);
    Widget_Playback_Video* other = playingTile(dvr, 1, 1);
    alone->sound();
    other->setSelected(true);
    QCOMPARE(Fake::streamCount(), 2);
    QSignalSpy played(alone, &Widget_Playback_Video::playStatusChanged);
    QSignalSpy sound(alone, &Widget_Playback_Video::soundStateChanged);
    QSignalSpy current(other, &Widget_Playback_Video::speedStatusChanged);
    // The page's index part is gone before its widget part frees the tiles: they stop their
    // streams without asking or telling the page anything.
    m_page.reset();
    QCOMPARE(Fake::streamCount(), 0);
    QCOMPARE(Fake::callsOf(QStringLiteral("QKVAdapterStopNetRecordPlay")).size(), 2);
    QCOMPARE(played.size(), 0);
    QCOMPARE(sound.size(), 0);
    QCOMPARE(current.size(), 0);
}

QTEST_MAIN(tst_Widget_Playback_Video)
#include "tst_widget_playback_video.moc"
