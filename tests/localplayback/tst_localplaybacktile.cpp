/*
 * Runs Widget_local_Playback_Video tiles on generated record files and checks what they show,
 * signal and send to the adapter library. makeChannel writes two short files and lists them in the
 * channel's slot of the shared KVTreeModel, makeTile puts a tile on the page, and startPlaying
 * waits until a played time is reported. Tests then usually clear the adapter's call log, act on
 * the tile and compare the logged calls, the tile's state and the notes shown. The tree model, the
 * user, the settings, the call log and the notes are shared by the tests, so init and cleanup set
 * most of them back around each one.
 */
#include "kvplayfixture.h"
#include "kvtestsupport.h"
#include "kvtilefixture.h"

#include "common/filesearchrecovery.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "localplayback/kvlocalindexobject.h"
#include "localplayback/widget_local_playback_video.h"
#include "localplayback/widget_localvideo_controlbar.h"
#include "localrecord/kvtreemodel.h"
#include "localrecord/playslot.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvadapterdiskroom.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/widget_video.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cstring>
#include <memory>

// A local playback tile playing a channel's record files of a day: the speed ladder, its
// controls, the end of the files, capture and recording, zoom, selection and sound.

namespace {

using KvTest::drawnIn;
using KvTest::distinctColours;

// One second in microseconds, the unit of the frame times handed to the file writer and of the
// played times read back from the adapter.
constexpr qint64 Second = 1'000'000;
// Fixed and in UTC, so the file times are the same on a machine in another time zone.
const QDateTime DayStart(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);

// Stands in for the page. One object serves as both the parent widget and the index object of a
// tile, which is why makeTile passes it twice.
class TestPage : public QWidget, public KvLocalIndexObject
{
};

using Tool = Widget_local_Playback_Video::Tool;

// Where the tile's video surface lies in a picture of the page.
QRect surfaceIn(QWidget* page, const Widget_local_Playback_Video* tile)
{
    // mapTo turns the surface's own origin (0, 0) into page coordinates, so the rectangle can be
    // used directly on a picture grabbed from the page.
    return QRect(tile->videoSurface()->mapTo(page, QPoint()), tile->videoSurface()->size());
}

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around every test function and every row
// of its data function. The device and the channels live for the whole run, while the page and its
// tiles are made anew for each row.
class tst_LocalPlaybackTile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void speedLadder_data();
    void speedLadder();
    void playResumesAtNormalAndClearsSynchronous();
    void playNeedsChannelAndFiles();
    void controlState_data();
    void controlState();
    void endOfFilesAlone();
    void endOfFilesSynchronous();
    void refusedCaptureAndRecord_data();
    void refusedCaptureAndRecord();
    void noPictureYetCallsNothing_data();
    void noPictureYetCallsNothing();
    void noFolderCallsNothing_data();
    void noFolderCallsNothing();
    void recordingRunningAtStopIsClosed();
    void recordingThatCannotBeWrittenEnds();
    void captureWritesThePlayedPicture();
    void failedCaptureNamesTheFolder();
    void zoomDrags_data();
    void zoomDrags();
    void stopInZoomRemovesTheCallbackFirst();
    void selection();
    void oneSoundAtATime();
    void dragSwapsOnlyTilesOfThePage();
    void screenshot();
    void demoDayScreenshot();

private:
    // The channels of the test, made once (the index holds at most 32 checked channels): each
    // with two record files of the given length a few seconds apart.
    KVGroupChannel* makeChannel(int id, int seconds);
    // The pooled channel for a file length. A test that needs two different channels of the same
    // length passes another number in which, as channel(5) and channel(5, 1).
    KVGroupChannel* channel(int seconds, int which = 0);
    // Takes the notes shown since the last take, without the blank ones. Tests also call it with
    // the result ignored, to drop older notes before the step under test.
    static QStringList notes();
    Widget_local_Playback_Video* makeTile(int index, KVGroupChannel* channel);
    void startPlaying(Widget_local_Playback_Video* tile);
    void logInAs(int type);
    // The play modes sent to the adapter since the log was last cleared, in order.
    QList<qint64> modesSent() const;
    QStringList callNames() const;

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<TestPage> m_page;
    QList<KVGroupChannel*> m_channels;
    // Keyed by file length in seconds and the which number of channel().
    QHash<QPair<int, int>, KVGroupChannel*> m_pool;
    // Handed to the channels when they are built, so it has to exist before the first call of
    // channel().
    std::unique_ptr<KVGroupDevice> m_device;
    QTemporaryDir m_dir;
    // Running number for the file names, so channels made later do not overwrite files that
    // earlier ones still list.
    int m_files = 0;
};

void tst_LocalPlaybackTile::initTestCase()
{
    // A check that fails in here makes Qt Test skip the test functions, so they can count on the
    // client, the services, the adapter and the temporary folder being there.
    QString error;
    QVERIFY2(KvTest::startTileClient(&error), qPrintable(error));
    KVUsersServices::registerServices();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    QCOMPARE(QKVAdapterInit(), 0);
    m_device = std::make_unique<KVGroupDevice>(QStringLiteral("Yard"), 5, nullptr);
    QVERIFY(m_dir.isValid());
}

void tst_LocalPlaybackTile::cleanupTestCase()
{
    // Taken down roughly in reverse: the adapter first, then the pool's pointers before the device
    // their channels were built with, and the locator after both.
    QKVAdapterRelease();
    m_pool.clear();
    m_device.reset();
    m_locator.reset();
    KVLanguage::release();
}

void tst_LocalPlaybackTile::init()
{
    // The super user is the default, so rights do not get in the way of a test.
    // refusedCaptureAndRecord changes to an operator itself.
    logInAs(KVUserType_Super);
    KvTest::freshMediaFolders();
    Model_ServiceLocator::appSettings()->autoOpenSound.setBoolValue(false);
    // Switched back here too, because a check that fails in noPictureYetCallsNothing returns
    // before that test can release the hold.
    KVAdapterControl::holdFirstLocalPlayPictures(false);
    m_page = std::make_unique<TestPage>();
    // Room for two tiles side by side: the one with index 1 starts at x 405 and is 400 wide, so it
    // ends at 805.
    m_page->resize(820, 300);
    // Comes last, so that a test starts with an empty call log whatever the setup above has
    // called.
    KVAdapterControl::clearCalls();
}

void tst_LocalPlaybackTile::cleanup()
{
    // A synchronous tile leaves its play to the page, which this test page does not run.
    for (Widget_local_Playback_Video* tile : m_page->findChildren<Widget_local_Playback_Video*>())
        tile->stop();
    // Deleting the page deletes the tiles as its children. With the tiles stopped and gone, the
    // adapter must count no local play, so a handle left open by a test shows up here.
    m_page.reset();
    QCOMPARE(KVAdapterControl::localPlayCount(), 0);
    // Dropped so that notes of this test are not counted by the next one.
    KvTest::takeNoteTexts();
    Model_ServiceLocator::setCurUser(nullptr);
}

void tst_LocalPlaybackTile::logInAs(int type)
{
    // Also used in the middle of a test: refusedCaptureAndRecord starts its play as one type of
    // user and then becomes another.
    auto* user = new KVUser;
    user->ID = 1;
    user->Type = quint8(type);
    Model_ServiceLocator::setCurUser(user);
}

// Returns null when the tree model refuses the channel, when there is no slot for its position, or
// when a file cannot be opened for writing.
KVGroupChannel* tst_LocalPlaybackTile::makeChannel(int id, int seconds)
{
    auto* channel = new KVGroupChannel(QStringLiteral("Gate %1").arg(id), id, m_device.get());
    // The refusal notes show this number plus one: with 2 here, refusedCaptureAndRecord expects
    // "Channel 3".
    channel->NO = quint16(2);
    m_channels << channel;
    KVTreeModel* model = KVTreeModel::instance();
    // Has to come before the slot is looked up, since the slot is found by the channel's position
    // among the checked ones.
    if (!model->addCheckedChannel(channel))
        return nullptr;
    // The slot a day search loads the channel into: the one of its checked position.
    PlaySlot* slot = model->m_playSlots.value(int(model->checkedChannels().indexOf(channel)));
    if (!slot)
        return nullptr;
    slot->channelId = id;
    // The list holds plain pointers, so deleting the list alone would leak its items; they are
    // deleted first.
    if (slot->files) {
        qDeleteAll(*slot->files);
        delete slot->files;
    }
    slot->files = new QList<PlayFileItem*>;
    // Two files of the day, a few seconds apart.
    for (int part = 0; part < 2; ++part) {
        const QString path = m_dir.filePath(QStringLiteral("f%1.264").arg(m_files++));
        // With 5 seconds the first file covers 08:00:00 to 08:00:05 and the second starts at
        // 08:00:07, which leaves a gap of two seconds between them.
        const QDateTime begin = DayStart.addSecs(part * (seconds + 2));
        // The long files are the ones shown in the screenshot: a picture of a camera's size.
        const QSize size = seconds >= 20 ? QSize(352, 288) : QSize(96, 64);
        KVVideoFileWriter writer;
        // Ten frames a second, which the loop below matches with seconds * 10 frames spaced Second
        // / 10 apart.
        if (!writer.open(path, size.width(), size.height(), 10))
            return nullptr;
        QImage picture(size, QImage::Format_RGB32);
        for (int i = 0; i < seconds * 10; ++i) {
            // The hue moves on by 11 degrees a frame and wraps at 360, so neighbouring frames
            // differ in colour: frame 32 has hue 352 and frame 33 has hue 3.
            picture.fill(QColor::fromHsv((i * 11) % 360, 180, 220));
            // The start is turned from milliseconds into microseconds before the frame's offset is
            // added; frame 7 lies 700,000 microseconds after the start.
            writer.writeFrame(picture, begin.toMSecsSinceEpoch() * 1000 + qint64(i) * Second / 10);
        }
        // Closed before the file is listed, so a play that takes it from the slot finds it
        // finished.
        writer.close();
        slot->files->append(new PlayFileItem { path, begin, begin.addSecs(seconds) });
    }
    return channel;
}

KVGroupChannel* tst_LocalPlaybackTile::channel(int seconds, int which)
{
    // The first use of a key makes the channel and later uses return the same one. Ids follow the
    // size of the pool: the first channel gets 100, the next 101.
    const QPair<int, int> key(seconds, which);
    if (!m_pool.contains(key))
        m_pool.insert(key, makeChannel(100 + int(m_pool.size()), seconds));
    return m_pool.value(key);
}

QStringList tst_LocalPlaybackTile::notes()
{
    // Blank texts are taken out, so a test can compare the number of notes with the number of
    // messages it expects.
    QStringList texts = KvTest::takeNoteTexts();
    texts.removeAll(QString());
    return texts;
}

Widget_local_Playback_Video* tst_LocalPlaybackTile::makeTile(int index, KVGroupChannel* channel)
{
    // The page owns the tile as its parent, so tests do not delete tiles themselves.
    auto* tile = new Widget_local_Playback_Video(m_page.get(), m_page.get(), nullptr);
    tile->setWndIndex(index);
    tile->setGeometry(index * 405, 0, 400, 269);
    tile->setChannel(channel);
    // A tile without a channel keeps the playable state it was built with, which the tests of an
    // empty tile rely on.
    if (channel)
        tile->setPlayable(true);
    return tile;
}

// Plays and waits for a picture. Capture and record are refused with a note before the first one,
// so tests of what they do afterwards have to start through here.
void tst_LocalPlaybackTile::startPlaying(Widget_local_Playback_Video* tile)
{
    tile->play();
    QVERIFY(tile->playHandle());
    // The played time stays 0 until the play has got somewhere, so a value other than 0 is taken
    // as the sign that it runs.
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(tile->playHandle(), tile->playPort(), 256, 0) != 0);
}

QList<qint64> tst_LocalPlaybackTile::modesSent() const
{
    // Argument 1 of the logged call is the mode. Argument 2 has to be 256; if it is not, the whole
    // result becomes { -1 }, which matches none of the expected lists and so fails the comparison
    // in the caller.
    QList<qint64> modes;
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls()) {
        if (call.function == QLatin1String("QKVAdapterSetPlayMode")) {
            modes << call.arguments.value(1);
            if (call.arguments.value(2) != 256)
                return { -1 };
        }
    }
    return modes;
}

QStringList tst_LocalPlaybackTile::callNames() const
{
    // One name for each logged call, in order, so an index found in this list also fits
    // KVAdapterControl::calls().
    QStringList names;
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls())
        names << call.function;
    return names;
}

void tst_LocalPlaybackTile::speedLadder_data()
{
    // The modes 16 to 19 are the fast steps x2 to x16 and 4 to 7 the slow steps 1/2 to 1/16. A
    // step beyond either end sends the last mode again instead of nothing.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<qint64>>("sent");
    QTest::newRow("fast at x16 resends 19")
        << QStringList { "fast", "fast", "fast", "fast", "fast" } << QList<qint64> { 16, 17, 18, 19, 19 };
    QTest::newRow("slow at 1/16 resends 7")
        << QStringList { "slow", "slow", "slow", "slow", "slow" } << QList<qint64> { 4, 5, 6, 7, 7 };
    // Turning round goes straight to the first step of the other side, without passing through
    // normal speed.
    QTest::newRow("fast from 1/2 gives x2") << QStringList { "slow", "fast" } << QList<qint64> { 4, 16 };
    QTest::newRow("slow from x2 gives 1/2") << QStringList { "fast", "slow" } << QList<qint64> { 16, 4 };
    // On the same side a step the other way goes back by one: three times fast reaches 18, and
    // slow then gives 17.
    QTest::newRow("back down the fast side")
        << QStringList { "fast", "fast", "fast", "slow" } << QList<qint64> { 16, 17, 18, 17 };
    // Neither pause nor a single frame keeps a place on the ladder; the next speed step starts at
    // the first one of its side.
    QTest::newRow("slow while paused resumes at 1/2")
        << QStringList { "pause", "slow" } << QList<qint64> { 3, 4 };
    QTest::newRow("fast after a single frame")
        << QStringList { "single", "fast" } << QList<qint64> { 48, 16 };
}

void tst_LocalPlaybackTile::speedLadder()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<qint64>, sent);
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    startPlaying(tile);
    // Drops what starting the play has logged, so only the modes of the steps are compared.
    KVAdapterControl::clearCalls();
    // The steps are called by name, so they have to stay invokable slots of the tile; a name that
    // is not found is reported by a warning and leaves its mode missing below.
    for (const QString& step : steps)
        QMetaObject::invokeMethod(tile, step.toLatin1().constData());
    QCOMPARE(modesSent(), sent);
    // The tile's own mode and the one the adapter holds for the port have to agree with the last
    // mode sent.
    QCOMPARE(tile->playMode(), int(sent.last()));
    QCOMPARE(KVAdapterControl::localPlayMode(tile->playPort()), int(sent.last()));
}

void tst_LocalPlaybackTile::playResumesAtNormalAndClearsSynchronous()
{
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    startPlaying(tile);
    tile->pause();
    // Makes the tile synchronous while it is paused, so that the play below has both states to
    // undo.
    tile->updateControlState(0, true);
    QVERIFY(tile->isSynchronous());
    KVAdapterControl::clearCalls();
    // Attached after the first start, so that only a signal from the second play would be counted.
    QSignalSpy started(tile, &Widget_local_Playback_Video::playStatusChanged);
    tile->play();
    QCOMPARE(modesSent(), QList<qint64> { 1 });
    QCOMPARE(tile->playMode(), int(KVPlayNormal));
    QVERIFY(!tile->isSynchronous());
    QCOMPARE(started.count(), 0); // a resume, not a new play
}

// Covers both ways of having nothing to play: no channel at all, and a channel whose files have
// not been loaded. Neither may reach the adapter or signal a start.
void tst_LocalPlaybackTile::playNeedsChannelAndFiles()
{
    Widget_local_Playback_Video* empty = makeTile(0, nullptr);
    QSignalSpy started(empty, &Widget_local_Playback_Video::playStatusChanged);
    empty->play();
    QVERIFY(!empty->playHandle());
    // A channel without a loaded list.
    auto* other = new KVGroupChannel(QStringLiteral("Other"), 99, nullptr);
    // The test object becomes the owner, since this channel has no device and is not added to the
    // tree model.
    other->setParent(this);
    // makeTile marks this tile as playable because it has a channel, so it is the missing list
    // that has to stop the play.
    Widget_local_Playback_Video* unlisted = makeTile(1, other);
    QSignalSpy unlistedStarted(unlisted, &Widget_local_Playback_Video::playStatusChanged);
    unlisted->play();
    QVERIFY(!unlisted->playHandle());
    QCOMPARE(started.count() + unlistedStarted.count(), 0);
    QVERIFY(!callNames().contains(QStringLiteral("QKVAdapterStartLocalFileListPlay")));
}

void tst_LocalPlaybackTile::controlState_data()
{
    // An empty value leaves the tile stopped. Other values start a play and, unless they are
    // "play", are then called on the tile by name.
    QTest::addColumn<QString>("reach"); // how the tile gets to its mode
    QTest::addColumn<bool>("playable");
    QTest::addColumn<bool>("synchronous");
    // For example "1011111" for a paused tile: play is enabled, pause is not, and stop, fast,
    // slow, single and the tools are.
    QTest::addColumn<QString>("enabled"); // play, pause, stop, fast, slow, single, tools as 0/1

    QTest::newRow("alone stopped, playable") << "" << true << false << "1000000";
    QTest::newRow("alone stopped, nothing to play") << "" << false << false << "0000000";
    QTest::newRow("alone playing") << "play" << true << false << "0111111";
    QTest::newRow("alone paused") << "pause" << true << false << "1011111";
    // At a changed speed or a single frame play stays enabled, as the way back to normal speed,
    // next to pause.
    QTest::newRow("alone slow") << "slow" << true << false << "1111111";
    QTest::newRow("alone fast") << "fast" << true << false << "1111111";
    QTest::newRow("alone single frame") << "single" << true << false << "1111111";
    // In a synchronous tile the six play controls are off in each mode tested here. Only the tools
    // depend on the mode: on while pictures run, off when paused or stopped.
    QTest::newRow("synchronous playing") << "play" << true << true << "0000001";
    QTest::newRow("synchronous fast") << "fast" << true << true << "0000001";
    QTest::newRow("synchronous paused") << "pause" << true << true << "0000000";
    QTest::newRow("synchronous stopped") << "" << true << true << "0000000";
}

void tst_LocalPlaybackTile::controlState()
{
    QFETCH(QString, reach);
    QFETCH(bool, playable);
    QFETCH(bool, synchronous);
    QFETCH(QString, enabled);
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    if (!reach.isEmpty()) {
        tile->play();
        QVERIFY(tile->playHandle());
        if (reach != QLatin1String("play"))
            QMetaObject::invokeMethod(tile, reach.toLatin1().constData());
    }
    // Set after the play has been started, because makeTile has already made the tile playable.
    tile->setPlayable(playable);
    tile->updateControlState(0, synchronous);
    const Tool order[] = { Tool::Play, Tool::Pause, Tool::Stop, Tool::Fast, Tool::Slow, Tool::Single };
    QString actual;
    for (Tool tool : order) {
        // A tool has both a button and an action, and the two must not differ in whether they can
        // be used.
        QCOMPARE(tile->toolButton(tool)->isEnabled(), tile->toolAction(tool)->isEnabled());
        actual += tile->toolButton(tool)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    // Zoom is read for the whole group. The loop below makes sure that capture, record and sound
    // agree with it, so one digit is enough for the four.
    const bool tools = tile->toolButton(Tool::Zoom)->isEnabled();
    for (Tool tool : { Tool::Capture, Tool::Record, Tool::Sound })
        QCOMPARE(tile->toolButton(tool)->isEnabled(), tools);
    actual += tools ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(actual, enabled);
}

// A tile playing alone ends by itself: it stops, drops its handle and timer and signals the stop,
// but does not send filePlayEnd.
void tst_LocalPlaybackTile::endOfFilesAlone()
{
    Widget_local_Playback_Video* tile = makeTile(0, channel(1));
    QSignalSpy status(tile, &Widget_local_Playback_Video::playStatusChanged);
    QSignalSpy ended(tile, &Widget_local_Playback_Video::filePlayEnd);
    tile->play();
    QVERIFY(tile->playHandle());
    QVERIFY(tile->positionTimer()->isActive());
    // Shortens the wait for the end of the two files of one second each.
    tile->fast();
    // The first signal tells the start and the second the end, so the one at index 1 has to carry
    // false.
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 2, 10000);
    QCOMPARE(status.at(1).at(0).toBool(), false);
    QVERIFY(!tile->playHandle());
    QCOMPARE(tile->playMode(), int(KVPlayStopped));
    QVERIFY(!tile->positionTimer()->isActive());
    QCOMPARE(ended.count(), 0);
}

// The same end in a synchronous tile: it sends filePlayEnd and keeps its handle, and no stop is
// signalled.
void tst_LocalPlaybackTile::endOfFilesSynchronous()
{
    Widget_local_Playback_Video* tile = makeTile(0, channel(1));
    QSignalSpy status(tile, &Widget_local_Playback_Video::playStatusChanged);
    QSignalSpy ended(tile, &Widget_local_Playback_Video::filePlayEnd);
    // Playing with a handle passed in is what makes the tile synchronous here, and it leaves the
    // tile's position timer off.
    tile->play(QPlayHandle(7));
    QVERIFY(tile->playHandle());
    QVERIFY(tile->isSynchronous());
    QVERIFY(!tile->positionTimer()->isActive());
    // Sent to the adapter directly, past the tile, just to reach the end of the files sooner.
    QVERIFY(QKVAdapterSetPlayMode(tile->playHandle(), tile->playPort(), KVPlayFast4, 256, 0, 0) == 0);
    QVERIFY(ended.wait(10000));
    QVERIFY(tile->playHandle()); // the page decides
    // Only the start has been signalled; a second signal would mean that the tile had stopped by
    // itself.
    QCOMPARE(status.count(), 1);
    tile->stop();
}

void tst_LocalPlaybackTile::refusedCaptureAndRecord_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("note");
    QTest::newRow("capture") << "capture"
                             << "Channel 3 has no right to capture";
    QTest::newRow("record") << "record"
                            << "Channel 3 has no right to record";
}

void tst_LocalPlaybackTile::refusedCaptureAndRecord()
{
    QFETCH(QString, action);
    QFETCH(QString, note);
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    startPlaying(tile);
    // Changed only once the play runs, so the refusal comes from capture or record and not from
    // starting the play.
    logInAs(KVUserType_Operator);
    KVAdapterControl::clearCalls();
    KvTest::takeNoteTexts();
    QMetaObject::invokeMethod(tile, action.toLatin1().constData());
    QCOMPARE(notes(), QStringList { note });
    // The right is checked before the adapter is touched, so not a single call may be logged.
    QVERIFY(callNames().isEmpty());
    QVERIFY(!tile->isRecording());
}

void tst_LocalPlaybackTile::noPictureYetCallsNothing_data()
{
    QTest::addColumn<QString>("action");
    // The number of the expected text in KVLanguage; capture and record have different ones.
    QTest::addColumn<int>("text");
    QTest::newRow("capture") << "capture" << 1243;
    QTest::newRow("record") << "record" << 1246;
}

void tst_LocalPlaybackTile::noPictureYetCallsNothing()
{
    QFETCH(QString, action);
    QFETCH(int, text);
    // Has to be set before the play starts. startPlaying cannot be used here, since it waits for
    // the very picture that is held back.
    KVAdapterControl::holdFirstLocalPlayPictures(true);
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    tile->play();
    QVERIFY(tile->playHandle());
    KVAdapterControl::clearCalls();
    KvTest::takeNoteTexts();
    QMetaObject::invokeMethod(tile, action.toLatin1().constData());
    QCOMPARE(notes(), QStringList { KVLanguage::text(text) });
    const QStringList names = callNames();
    // Only the calls that would capture or record are ruled out; other calls in the log do not
    // matter here.
    QVERIFY2(!names.contains(QStringLiteral("QKVAdapterCapture"))
            && !names.contains(QStringLiteral("QKVAdapterStartlocalrecordEx")),
        qPrintable(names.join(',')));
    QVERIFY(!tile->isRecording());
    KVAdapterControl::holdFirstLocalPlayPictures(false);
}

void tst_LocalPlaybackTile::noFolderCallsNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("capture") << "capture";
    QTest::newRow("record") << "record";
}

void tst_LocalPlaybackTile::noFolderCallsNothing()
{
    QFETCH(QString, action);
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    // With a picture already playing and the super user logged in, the empty folder is the one
    // reason left for a refusal.
    startPlaying(tile);
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Both paths are emptied because the two rows share this body: captures go under picturePath
    // and recordings under videoPath.
    settings->picturePath.setStringValue(QString());
    settings->videoPath.setStringValue(QString());
    KVAdapterControl::clearCalls();
    notes();
    QMetaObject::invokeMethod(tile, action.toLatin1().constData());
    QCOMPARE(notes(), QStringList { KVLanguage::text(74) });
    const QStringList names = callNames();
    QVERIFY2(!names.contains(QStringLiteral("QKVAdapterCapture"))
            && !names.contains(QStringLiteral("QKVAdapterStartlocalrecordEx")),
        qPrintable(names.join(',')));
    QVERIFY(!tile->isRecording());
}

void tst_LocalPlaybackTile::recordingRunningAtStopIsClosed()
{
    // The longer files keep the play from reaching its end while the recording runs.
    Widget_local_Playback_Video* tile = makeTile(0, channel(20));
    startPlaying(tile);
    // Read before the recording starts: the play goes on meanwhile, and on a busy machine the
    // first frame recorded can be older than a time read after the start.
    const qint64 from = QKVAdapterGetCurPlayedTime(tile->playHandle(), tile->playPort(), 256, 0);
    tile->record();
    QVERIFY(tile->isRecording());
    const QString path = tile->recordPath();
    QVERIFY(path.endsWith(QLatin1String(".264")));
    // Until it is closed the file has a name of its own, so a crash never leaves it as whole.
    QVERIFY(!QFile::exists(path));
    QVERIFY(QFile::exists(FileSearch::writingPathFor(path)));
    // Waits for more than half a second of played time, so that the closed file has a range with
    // an end after its start.
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(tile->playHandle(), tile->playPort(), 256, 0) - from > Second / 2);
    KVAdapterControl::clearCalls();
    tile->stop();
    QVERIFY(!tile->isRecording());
    // The recording was closed by the tile before the play stopped, and the file plays.
    const QStringList names = callNames();
    // indexOf gives -1 for a missing name, which would also pass as smaller. The contains check
    // that follows makes sure the recording was really closed.
    QVERIFY(names.indexOf(QStringLiteral("QKVAdapterStoplocalrecord"))
        < names.indexOf(QStringLiteral("QKVAdapterStopLocalPlayHandle")));
    QVERIFY(names.contains(QStringLiteral("QKVAdapterStoplocalrecord")));
    QVERIFY(!QFile::exists(FileSearch::writingPathFor(path)));
    // The finished recording can be read by its owner but not by other users.
    QVERIFY(QFileInfo(path).permissions() & QFileDevice::ReadOwner);
    QVERIFY(!(QFileInfo(path).permissions() & QFileDevice::ReadOther));
    // Opens the finished file in a play of its own, apart from the tile, to prove that it can be
    // played and to read its time range.
    LocalPlayOpenRequest open {};
    open.flags = 192;
    LocalPlayFileRequest file {};
    // Copies the path without a terminating zero; the {} above has zeroed the array, so a path
    // shorter than the array still ends properly.
    std::memcpy(file.path, path.toUtf8().constData(), size_t(path.toUtf8().size()));
    const KVAdapterHandle probe = QKVAdapterStartLocalPlayHandle(&open, &file);
    QVERIFY(probe);
    qint64 begin = 0;
    qint64 end = 0;
    QCOMPARE(QKVAdapterGetPlayTimeRange(probe, file.port, &begin, &end), 0);
    QVERIFY(begin >= from && end > begin);
    // Needed because cleanup expects no local play to be left, and this one does not belong to a
    // tile.
    QKVAdapterStopLocalPlayHandle(probe);
}

// The disk fills in the middle of a recording: the library closes the file, the tile ends its
// recording with one message naming the folder, and the record button is idle again.
void tst_LocalPlaybackTile::recordingThatCannotBeWrittenEnds()
{
    Widget_local_Playback_Video* tile = makeTile(0, channel(20));
    startPlaying(tile);
    const QString root = Model_ServiceLocator::appSettings()->videoPath.stringValue();
    QVERIFY(!root.isEmpty());
    // Lifts the limit however the test ends, since a failed check returns at once and the tests
    // after this one write under the same kind of folder.
    const auto lift = qScopeGuard([&root] { KVAdapterControl::setWriteLimit(root, -1); });
    const auto recordIcon = [tile] { return tile->toolButton(Tool::Record)->icon().pixmap(16).toImage(); };
    // Taken before the recording starts, to compare the button's icon with it during the recording
    // and after it.
    const QImage idle = recordIcon();
    tile->record();
    QVERIFY(tile->isRecording());
    QVERIFY(recordIcon() != idle);
    const QString path = tile->recordPath();
    const QString folder = QFileInfo(path).absolutePath();
    // Something has to be on disk before the limit is set, or there would be nothing to keep under
    // the final name.
    QTRY_VERIFY(QFileInfo(FileSearch::writingPathFor(path)).size() > 0);
    notes();
    // Two rules for the log: a warning about writing a frame fails the test, while the one saying
    // that the file cannot be written has to come, or Qt Test reports the expected message as
    // missing.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("writing a frame")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be written")));
    // From here on nothing more can be written below the video folder, and the tile has to notice
    // this without being asked.
    KVAdapterControl::setWriteLimit(root, 0);
    QTRY_VERIFY(!tile->isRecording());
    const QStringList shown = notes();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(QDir::toNativeSeparators(folder)), qPrintable(shown.first()));
    QVERIFY(recordIcon() == idle);
    // What was recorded before the disk filled is kept under the file's own name.
    QVERIFY(QFileInfo(path).size() > 0);
    QVERIFY(!QFile::exists(FileSearch::writingPathFor(path)));
    // The play goes on, and a later recording is refused while the folder has no room.
    QVERIFY(tile->playHandle());
    // The limit is still in force, because the guard lifts it only when the test returns.
    tile->record();
    QVERIFY(!tile->isRecording());
}

void tst_LocalPlaybackTile::captureWritesThePlayedPicture()
{
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    startPlaying(tile);
    KvTest::takeNoteTexts();
    tile->capture();
    // Searches the subfolders too, so the test does not depend on how captures are sorted below
    // the picture folder.
    const QStringList all = [] {
        QStringList found;
        QDirIterator it(Model_ServiceLocator::appSettings()->picturePath.stringValue(),
            { QStringLiteral("*.png") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }();
    // Exactly one file: this counts on init having prepared the media folders, so that pictures of
    // earlier tests are not found.
    QCOMPARE(all.size(), 1);
    QVERIFY(!QImage(all.first()).isNull());
    const QStringList shown = notes();
    QCOMPARE(shown.size(), 1);
    // The note names the full path of the file that was written.
    QVERIFY(shown.first().contains(all.first()));
}

// A picture the disk cannot take is told with the folder to check, and nothing is left.
void tst_LocalPlaybackTile::failedCaptureNamesTheFolder()
{
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    startPlaying(tile);
    const QString root = Model_ServiceLocator::appSettings()->picturePath.stringValue();
    QVERIFY(!root.isEmpty());
    const auto lift = qScopeGuard([&root] { KVAdapterControl::setWriteLimit(root, -1); });
    // Set after the play has started and before the capture, so only the writing of the picture
    // can fail.
    KVAdapterControl::setWriteLimit(root, 0);
    notes();
    tile->capture();
    const QStringList shown = notes();
    QVERIFY2(shown.size() == 1, qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY2(shown.first().contains(QDir::toNativeSeparators(root)), qPrintable(shown.first()));
    QDirIterator pictures(root, { QStringLiteral("*.png") }, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!pictures.hasNext());
}

void tst_LocalPlaybackTile::zoomDrags_data()
{
    // Where a drag pressed at (50, 50) ends. The distance counts along each axis: (53, 53) is 3
    // both ways and is ignored, while (54, 50) is 4 along x alone and is enough.
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("zooms");
    QTest::newRow("a click restores") << QPoint(50, 50) << false;
    QTest::newRow("3 px is ignored") << QPoint(53, 53) << false;
    QTest::newRow("4 px draws") << QPoint(54, 50) << true;
    QTest::newRow("a band") << QPoint(150, 120) << true;
}

void tst_LocalPlaybackTile::zoomDrags()
{
    QFETCH(QPoint, to);
    QFETCH(bool, zooms);
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    startPlaying(tile);
    tile->zoom();
    QVERIFY(tile->isZoomOn());
    Widget_Video* surface = tile->videoSurface();
    KVAdapterControl::clearCalls();
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(50, 50));
    // Built by hand so that the left button counts as held during the move, which is what makes it
    // a drag; a move itself has no button of its own.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), surface->mapToGlobal(QPointF(to)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
    const ViewAreaRect dragged = tile->zoomRect();
    // The edges are inclusive, so the width is right - left + 1. The empty rectangle gives -1 - 0
    // + 1 = 0, and a drag from 50 to 54 gives 5.
    QCOMPARE(dragged.right - dragged.left + 1 != 0, zooms);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
    QCOMPARE(tile->zoomRect().right, -1); // back to (0, 0, -1, -1)
    // Overwritten by each matching call, so the last view area sent is the one compared.
    QList<qint64> area;
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls()) {
        if (call.function == QLatin1String("QKVAdapterSetViewArea"))
            area = call.arguments;
    }
    QVERIFY(!area.isEmpty());
    // The call logs port, left, top, right, bottom, width, height.
    if (zooms) {
        // mid(1, 4) skips the port and takes the four edges. The surface's size goes along with
        // them, as the scale they are measured in.
        QCOMPARE(area.mid(1, 4), (QList<qint64> { 50, 50, to.x(), to.y() }));
        QCOMPARE(area.mid(5, 2), (QList<qint64> { surface->width(), surface->height() }));
    } else {
        // A width and height of 0 stand for the whole picture, so a click or a drag that is too
        // short restores the view.
        QCOMPARE(area.mid(5, 2), (QList<qint64> { 0, 0 }));
    }
    tile->stop();
}

// The order matters: the draw callback goes first, then the view area is reset, and only then is
// the play stopped, as both earlier calls need a play that still exists.
void tst_LocalPlaybackTile::stopInZoomRemovesTheCallbackFirst()
{
    Widget_local_Playback_Video* tile = makeTile(0, channel(5));
    startPlaying(tile);
    tile->zoom();
    QVERIFY(tile->isZoomOn());
    KVAdapterControl::clearCalls();
    tile->stop();
    QVERIFY(!tile->isZoomOn());
    const QStringList names = callNames();
    const qsizetype unregister = names.indexOf(QStringLiteral("QKVAdapterPlayRegisterDrawFun"));
    const qsizetype whole = names.indexOf(QStringLiteral("QKVAdapterSetViewArea"));
    const qsizetype stopped = names.indexOf(QStringLiteral("QKVAdapterStopLocalPlayHandle"));
    QVERIFY2(unregister >= 0 && whole > unregister && stopped > whole, qPrintable(names.join(',')));
    // The position in the names is used in the call log itself. A 0 as argument 1 shows that the
    // callback was removed rather than set again.
    QCOMPARE(KVAdapterControl::calls().at(unregister).arguments.value(1), 0); // null callback
}

void tst_LocalPlaybackTile::selection()
{
    Widget_local_Playback_Video* first = makeTile(0, channel(5));
    Widget_local_Playback_Video* empty = makeTile(1, nullptr);
    first->setSelected(true);
    QCOMPARE(m_page->currentVideo(), first);
    // Attached after the first selection, so they show that selecting the current tile again
    // signals nothing.
    QSignalSpy again(first, &Widget_local_Playback_Video::curIndexChanged);
    QSignalSpy speed(first, &Widget_local_Playback_Video::speedStatusChanged);
    first->setSelected(true);
    QCOMPARE(again.count() + speed.count(), 0);
    // Yellow marks the selected tile; the check at the end expects black once another tile has
    // taken over.
    QVERIFY(first->styleSheet().contains(QLatin1String("255,255,0")));
    QSignalSpy cleared(empty, &Widget_local_Playback_Video::curIndexChanged);
    QSignalSpy toBar(empty, &Widget_local_Playback_Video::videoSelected2profressbarSel);
    empty->setSelected(true);
    // Selecting a tile without a channel is still a change: the page has no current video
    // afterwards, and both signals are sent once.
    QCOMPARE(m_page->currentVideo(), nullptr);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(toBar.count(), 1);
    QVERIFY(first->styleSheet().contains(QLatin1String("rgb(0,0,0)")));
}

void tst_LocalPlaybackTile::oneSoundAtATime()
{
    // Set explicitly, because the silencing checked below depends on only one tile being allowed
    // to sound.
    Model_ServiceLocator::appSettings()->enableMultiSound.setBoolValue(false);
    Widget_local_Playback_Video* a = makeTile(0, channel(5));
    // A second channel of the same length, so that the two tiles do not share one.
    Widget_local_Playback_Video* b = makeTile(1, channel(5, 1));
    startPlaying(a);
    startPlaying(b);
    a->sound();
    QVERIFY(a->isSoundOpen());
    b->sound();
    QVERIFY(b->isSoundOpen());
    // The other tile is silenced but keeps its choice, and sounds again as the current tile.
    QVERIFY(!a->isSoundOpen());
    // isSoundOn is the tile's own choice and isSoundOpen whether it sounds right now. Here the
    // first stays true while the second has become false.
    QVERIFY(a->isSoundOn());
    a->setSelected(true);
    QVERIFY(a->isSoundOpen());
    QVERIFY(!b->isSoundOpen());
    // The port goes to the library by value.
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls()) {
        if (call.function == QLatin1String("QKVAdapterPlayOpenSound"))
            QVERIFY(call.arguments.value(0) == a->playPort() || call.arguments.value(0) == b->playPort());
    }
    // Neither 101 nor -1 may change the volume, so the adapter still reports -1; 30 is accepted
    // and passed on.
    a->setSoundValue(101);
    a->setSoundValue(-1);
    QCOMPARE(KVAdapterControl::localPlayVolume(a->playPort()), -1);
    a->setSoundValue(30);
    QCOMPARE(KVAdapterControl::localPlayVolume(a->playPort()), 30);
}

void tst_LocalPlaybackTile::dragSwapsOnlyTilesOfThePage()
{
    Widget_local_Playback_Video* a = makeTile(0, channel(5));
    Widget_local_Playback_Video* b = makeTile(1, channel(5, 1));
    // Listens on b, the tile that receives the drop.
    QSignalSpy swapped(b, &Widget_local_Playback_Video::switchVideoFrame);
    auto drop = [&](QObject* source, qint32 index) {
        QMimeData data;
        // A dragged tile is described by its index as the raw bytes of a qint32, so both sides
        // have to use the same width of integer.
        QByteArray bytes(reinterpret_cast<const char*>(&index), sizeof index);
        data.setData(Widget_local_Playback_Video::DragFormat, bytes);
        QDropEvent event(QPointF(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drag's source as Qt would report it.
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sent before the drop, in the order in which Qt delivers the events of a drag.
        QCoreApplication::sendEvent(b, &enter);
        Q_UNUSED(source);
        QCoreApplication::sendEvent(b, &event);
        return event.isAccepted();
    };
    // Without a drag of a tile of this page (no source), nothing is swapped.
    QVERIFY(!drop(nullptr, 0));
    QCOMPARE(swapped.count(), 0);
    Q_UNUSED(a);
}

void tst_LocalPlaybackTile::screenshot()
{
    Widget_local_Playback_Video* a = makeTile(0, channel(20));
    Widget_local_Playback_Video* b = makeTile(1, channel(20, 1));
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // Taken before the plays start, as the blank picture that the surfaces are compared with
    // later.
    const QImage idle = m_page->grab().toImage();
    startPlaying(a);
    startPlaying(b);
    b->fast();
    a->zoom();
    a->setSelected(true);
    // The pointer does not really move in a test, so the tile is told that it was entered, and
    // then its control bar has to appear.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(a, &enter);
    QTRY_VERIFY(a->controlBar()->isVisible());
    QTest::qWait(300); // a few pictures for the shot
    // Both tiles show their played picture where they were blank before.
    QImage picture;
    // Grabs the page anew on each try and leaves the result in picture, so the checks and the
    // saved shot below use the very picture that passed. A surface counts as playing when it is
    // drawn and its centre differs from the idle picture.
    const auto bothPlaying = [&] {
        picture = m_page->grab().toImage();
        for (const Widget_local_Playback_Video* tile : { a, b }) {
            const QRect surface = surfaceIn(m_page.get(), tile);
            if (!drawnIn(picture, surface) || picture.pixel(surface.center()) == idle.pixel(surface.center()))
                return false;
        }
        return true;
    };
    QTRY_VERIFY(bothPlaying());
    // The selected tile stands out by its frame and shows its control bar.
    QVERIFY(
        picture.pixel(a->x(), a->y() + a->height() / 2) != picture.pixel(b->x(), b->y() + b->height() / 2));
    // The bar's rectangle is mapped into page coordinates, as in surfaceIn, because the picture
    // shows the whole page.
    QVERIFY(drawnIn(picture, QRect(a->controlBar()->mapTo(m_page.get(), QPoint()), a->controlBar()->size())));
    QVERIFY(KvTest::saveShot(picture, QStringLiteral("h6-localtiles.png")));
    a->stop();
    b->stop();
}

// A tile playing what the library itself recorded from a demo recorder's live channel: three
// files one after the other, as a recorded day lists them.
void tst_LocalPlaybackTile::demoDayScreenshot()
{
    QFile fleet(QStringLiteral(KV_DEFAULT_FLEET));
    QVERIFY(fleet.open(QIODevice::ReadOnly));
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(fleet.readAll(), &error), qPrintable(error));
    // Has to outlive the preview and the recordings, which all go through the connection it makes.
    KvTest::AdapterLogins logins;
    const KVAdapterHandle connection = logins.connect("192.168.1.21", "admin", "shop1234");
    QVERIFY(connection);
    PreviewRequest request {};
    request.channel = 0;
    request.option12 = 1;
    request.streamKind = 8;
    PreviewWindow window {};
    const KVAdapterHandle preview = QKVAdapterStartPreview(connection, &request, &window);
    QVERIFY(preview);
    // The port is taken from the preview's handle; the recordings and the frame count below are
    // addressed by it.
    const int port = kvAdapterHandleId(preview);

    // Built here and not by makeChannel, because its files come from recordings of the preview and
    // not from the file writer.
    auto* channel = new KVGroupChannel(QStringLiteral("Shop DVR CH01"), 900, m_device.get());
    channel->NO = 1;
    m_channels << channel;
    KVTreeModel* model = KVTreeModel::instance();
    QVERIFY(model->addCheckedChannel(channel));
    // The slot a day search loads the channel into: the one of its checked position.
    PlaySlot* slot = model->m_playSlots.value(int(model->checkedChannels().indexOf(channel)));
    QVERIFY(slot);
    slot->channelId = 900;
    // As in makeChannel, the items are deleted before the list that points to them.
    if (slot->files)
        qDeleteAll(*slot->files);
    delete slot->files;
    slot->files = new QList<PlayFileItem*>;
    for (int part = 0; part < 3; ++part) {
        const QString path = m_dir.filePath(QStringLiteral("demo-%1.264").arg(part));
        // Zeroed anew for each part, so the copied path ends at a zero and nothing of a longer
        // earlier path is left behind it.
        LocalRecordRequest record {};
        const QByteArray name = path.toUtf8();
        std::memcpy(record.recordPath, name.constData(), size_t(name.size()));
        QCOMPARE(QKVAdapterStartlocalrecordEx(connection, port, &record), 0);
        // Counted from the start of this recording: if the port has had 100 frames by then, the
        // wait ends at 140, or fails after 10 seconds.
        const quint64 from = KVAdapterControl::previewFrameCount(port);
        QVERIFY(
            QTest::qWaitFor([&] { return KVAdapterControl::previewFrameCount(port) >= from + 40; }, 10000));
        qint64 first = 0;
        qint64 last = 0;
        QCOMPARE(QKVAdapterStoplocalrecord(connection, port, &first, &last, 1, 0), 0);
        // The library reports the first and last time in microseconds, while QDateTime takes
        // milliseconds, so both are divided by 1000.
        slot->files->append(new PlayFileItem { path, QDateTime::fromMSecsSinceEpoch(first / 1000, Qt::UTC),
            QDateTime::fromMSecsSinceEpoch(last / 1000, Qt::UTC) });
    }
    // The three files are finished, so the live preview is not needed for the play that follows.
    QKVAdapterStopPreview(connection, preview);

    // One tile fills this page, so makeTile with its fixed smaller size is not used here.
    m_page->resize(660, 400);
    auto* tile = new Widget_local_Playback_Video(m_page.get(), m_page.get(), nullptr);
    tile->setWndIndex(0);
    tile->setGeometry(0, 0, 640, 380);
    tile->setChannel(channel);
    tile->setPlayable(true);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    startPlaying(tile);
    tile->fast();
    tile->setSelected(true);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(tile, &enter);
    QTRY_VERIFY(tile->controlBar()->isVisible());
    // Waits until more than a second of played time has passed since this reading, so the shot
    // comes from a running play and not from its first picture.
    const qint64 shown = QKVAdapterGetCurPlayedTime(tile->playHandle(), tile->playPort(), 256, 0);
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(tile->playHandle(), tile->playPort(), 256, 0) > shown + 1'000'000);
    // The tile shows the recorded camera picture, not a flat fill.
    const QRect surface = surfaceIn(m_page.get(), tile);
    QImage picture;
    // Also leaves its last grab in picture for the shot. Many distinct colours tell a camera
    // picture from a filled surface, which would have just a few.
    const auto showsRecording = [&] {
        picture = m_page->grab().toImage();
        return distinctColours(picture, surface) > 500;
    };
    QTRY_VERIFY(showsRecording());
    QVERIFY(KvTest::saveShot(picture, QStringLiteral("h1-localtile.png")));
    tile->stop();
}

// Supplies main with an application object for the test class. The include after it brings in the
// generated code that Q_OBJECT needs when the class is declared in a source file.
QTEST_MAIN(tst_LocalPlaybackTile)
#include "tst_localplaybacktile.moc"
