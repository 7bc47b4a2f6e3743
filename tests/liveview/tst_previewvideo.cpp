/*
 * Drives the live preview tile through Qt Test against recorders that the adapter library
 * simulates. A typical test places a device, polls until it is logged in, puts a tile into the
 * shared window and plays a channel, then checks the outcome from several sides: the tile's own
 * state, the preview registry and channel mark, the calls the adapter recorded, and the notes
 * meant for the user. Services and adapter live for the whole run, while window, tiles and devices
 * belong to one test. Recorded calls and notes pile up, so a test empties them just before the
 * action it wants to judge. Tiles must be gone before the devices, and cleanup() then proves that
 * no preview or registry entry is left.
 */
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
#include "devices/kvlivepreviewlookup.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videoscreen.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvadapterdiskroom.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

// The live tile against the simulated recorders: starting and stopping with the stream rules,
// the registry and the preview mark, pictures, records, sound, zoom and the messages the user
// gets.

using namespace KVAdapterControl;

namespace {

// The ids, addresses and accounts here must match what the tests pass to placeDevice(). The 352 x
// 288 main stream of the first recorder is relied on by the capture and overlay tests, and the 40
// channels of the last one are needed to go past a 32-bit channel mask.
const QByteArray kFleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.3.0.1", "port": 9000,
   "streams": {"main": {"width": 352, "height": 288, "fps": 10}},
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "nvr", "name": "Hall NVR", "profile": "nvr", "channels": 4, "address": "10.3.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "depot", "name": "Depot NVR", "profile": "nvr", "channels": 40, "address": "10.3.0.3", "port": 9000,
   "accounts": [{"user": "admin", "password": "Depot-pass1", "rights": "all"}]}
]})";

// Taking the notes also empties the list, which is why several callers drop the result: they only
// want later checks to see new notes.
QStringList takeNotes()
{
    return KvTest::takeNoteTexts();
}

using KvTest::notesContain;

} // namespace

// The slots share no results: init() and cleanup() run around each test and also around each data
// row, so a row can't lean on what an earlier one left behind.
class tst_PreviewVideo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void playMarksAndRegisters();
    void boundStreamType_data();
    void boundStreamType();
    void subStreamFallsBackToMainOnKind3();
    void statusEntryBeyondTheTableIsNotRead();
    void failedStartIsNotMarkedPlaying();
    void captureWritesThePicture();
    void captureWithoutPlayedTimeIsSilent();
    void adapterFailuresGiveTheirTexts_data();
    void adapterFailuresGiveTheirTexts();
    void failedRecordStopKeepsRecording();
    void folderThatCannotBeMadeIsToldByName_data();
    void folderThatCannotBeMadeIsToldByName();
    void fullDiskEndsRecordAndNamesTheFolder_data();
    void fullDiskEndsRecordAndNamesTheFolder();
    void recordWritesFileAndPicture();
    void tooLongPathIsRefused();
    void switchStreamKeepsRecordingAndSound();
    void secondTileSoundPausesFirst();
    void zoomDragThreshold_data();
    void zoomDragThreshold();
    void plainClickSendsNoView();
    void nestedZoomMapsIntoTheView();
    void capturedPictureEvent_data();
    void capturedPictureEvent();
    void stopWhileLoggedOutReleasesTheChannel();
    void stoppingAnUnstartedTileLetsTheChannelGo_data();
    void stoppingAnUnstartedTileLetsTheChannelGo();
    void destroyingAPreviewingTileStopsEverything();
    void statusLettersReachTheStream();
    void lettersAreTheFramesLetters_data();
    void lettersAreTheFramesLetters();
    void colourRoundTrip();
    void colourSettingsChangeThePicture();
    void colourOfAChannelPastTheMaskIsRefused_data();
    void colourOfAChannelPastTheMaskIsRefused();
    void analysisOverlayLiesOnThePicture();
    void mapVariantLeavesRegistryAndMark();

private:
    // Returns before the login is through, so callers poll deviceStatus() for DEV_LOGIN before
    // they touch channels or play.
    KVGroupDevice* placeDevice(const char* id, const char* address, const char* password);
    // The tile is a child of m_window, which deletes it; a test may also delete it earlier, since
    // Qt then takes it out of its parent.
    PreviewVideo* newTile();
    // A tile previewing channel n of the group device, with its first picture taken.
    PreviewVideo* playingTile(KVGroupDevice* groupDevice, int channel);
    void drag(PreviewVideo* tile, QPoint from, QPoint to);

    // Created once in initTestCase() and kept until the adapter has been released.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Owns the tiles of one test, so resetting it is what ends their previews.
    std::unique_ptr<QWidget> m_window;
    // Holds the devices the tiles point into through their channels; cleared only after m_window
    // is gone.
    KvTest::TileFleet m_fleet;
};

// The language table has to be loaded before the tests run, because they recognise notes by
// looking up the expected text by its number. The adapter is started last, when the services
// already exist.
void tst_PreviewVideo::initTestCase()
{
    QString error;
    QVERIFY2(KvTest::startTileClient(&error), qPrintable(error));
    QVERIFY(!KVLanguage::text(414).isEmpty());
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::devMsgDistributor());
    QVERIFY(KvTest::startTileAdapter(50));
}

// Goes back in the opposite order: the adapter is released while the services still exist, and the
// texts go last.
void tst_PreviewVideo::cleanupTestCase()
{
    QKVAdapterRelease();
    m_locator.reset();
    KVLanguage::release();
}

// Installing the fleet again undoes changes such as an altered channel state. Fresh media folders
// matter because some tests expect an exact number of pictures in the folder of the day.
void tst_PreviewVideo::init()
{
    QString error;
    QVERIFY2(KvTest::installFleet(kFleet, &error), qPrintable(error));
    KvTest::freshMediaFolders();
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 600);
    m_window->show();
    takeNotes();
}

void tst_PreviewVideo::cleanup()
{
    // Tiles go first: they stop their previews.
    m_window.reset();
    m_fleet.clear();
    // Many tests leave their tile previewing on purpose. Zero here shows that destroying the
    // window's children was enough to stop the previews and clear the registry.
    QCOMPARE(PreviewRegistry::count(), 0);
    QCOMPARE(livePreviewCount(), 0);
    takeNotes();
}

KVGroupDevice* tst_PreviewVideo::placeDevice(const char* id, const char* address, const char* password)
{
    return m_fleet.placeDevice(
        QString::fromLatin1(id), QString::fromLatin1(address), QString::fromLatin1(password));
}

// The 400 x 300 size is part of the zoom and overlay arithmetic further down; changing it changes
// the expected coordinates there.
PreviewVideo* tst_PreviewVideo::newTile()
{
    auto* tile = new PreviewVideo(nullptr, m_window.get());
    tile->setGeometry(0, 0, 400, 300);
    tile->show();
    return tile;
}

// Binds, plays and then waits for a played time other than 0, because capturing and recording are
// turned down before the first picture. It reports nothing itself: after a refused start or a
// timeout the tile is returned all the same, so callers check it.
PreviewVideo* tst_PreviewVideo::playingTile(KVGroupDevice* groupDevice, int channel)
{
    PreviewVideo* tile = newTile();
    tile->setChannel(groupDevice->channels().at(channel));
    tile->play();
    if (!tile->previewHandle())
        return tile;
    // At most 500 rounds of 10 ms, about 5 seconds. qWait() keeps the event loop running, so
    // events for the tile are still delivered meanwhile.
    for (int i = 0;
         i < 500 && QKVAdapterGetCurPlayedTime(groupDevice->deviceHandle(), tile->port(), 0, 0) == 0; ++i)
        QTest::qWait(10);
    return tile;
}

void tst_PreviewVideo::drag(PreviewVideo* tile, QPoint from, QPoint to)
{
    KvTest::dragOver(tile->surface(), from, to);
}

void tst_PreviewVideo::playMarksAndRegisters()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    // Kept apart from the tile because stop() clears tile->channel(), and the registry and mark
    // are checked after that.
    KVGroupChannel* channel = dvr->channels().at(1);
    PreviewVideo* tile = playingTile(dvr, 1);
    QVERIFY(tile->isPreviewing());
    QVERIFY(tile->surface()->isPlaying());
    QCOMPARE(channel->previewState(), int(KVGroupChannel::Open));
    QCOMPARE(PreviewRegistry::findPreview(channel), tile);
    // The distributor reaches the tile through the installed lookup.
    QCOMPARE(KVLivePreviewLookup::instance()->findPreview(channel), static_cast<KVLiveTile*>(tile));
    // A second tile does not take over the entry.
    PreviewVideo* other = newTile();
    // Binding alone normally enters a tile in the registry; here the channel is already taken, so
    // the first tile must stay the registered one.
    other->setChannel(channel);
    QCOMPARE(PreviewRegistry::findPreview(channel), tile);
    // Destroying a tile that never owned the entry must not remove the entry of the tile that
    // does.
    delete other;
    QCOMPARE(PreviewRegistry::findPreview(channel), tile);

    tile->stop();
    QVERIFY(!tile->isPreviewing());
    QVERIFY(!tile->channel());
    QCOMPARE(PreviewRegistry::findPreview(channel), nullptr);
    QCOMPARE(channel->previewState(), int(KVGroupChannel::Available));
    QCOMPARE(livePreviewCount(), 0);
}

// Pairs the type stored in the channel with the stream the tile should preview. Only 1 selects the
// sub stream; 2 and the unknown 7 both end at main, 0.
void tst_PreviewVideo::boundStreamType_data()
{
    QTest::addColumn<int>("streamType");
    QTest::addColumn<int>("stream");
    QTest::newRow("main") << 0 << 0;
    QTest::newRow("sub") << 1 << 1;
    QTest::newRow("mobile previews main") << 2 << 0;
    QTest::newRow("unknown previews main") << 7 << 0;
}

void tst_PreviewVideo::boundStreamType()
{
    QFETCH(int, streamType);
    QFETCH(int, stream);
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    // Has to be set before playingTile(), which binds the channel and starts it in one go.
    dvr->channels().at(0)->StreamType = ushort(streamType);
    clearCalls();
    PreviewVideo* tile = playingTile(dvr, 0);
    QCOMPARE(tile->stream(), stream);
    const QList<Call> starts = callsOf(QStringLiteral("QKVAdapterStartPreview"));
    QCOMPARE(starts.size(), 1);
    // Arguments: channel, sub flag, option, stream kind (3 on a device without status table).
    QCOMPARE(starts[0].arguments.at(1), qint64(stream));
    QCOMPARE(starts[0].arguments.at(3), qint64(3));
}

// The channel asks for the sub stream, but the recorder's status says the camera has main only.
// The start must then go out for stream 0, and the channel's stored type is corrected while the
// tile's own choice is kept.
void tst_PreviewVideo::subStreamFallsBackToMainOnKind3()
{
    KVGroupDevice* nvr = placeDevice("nvr", "10.3.0.2", "Nvr-pass1");
    QTRY_COMPARE(nvr->deviceStatus(), int(DEV_LOGIN));
    KVDevice* device = nvr->device();
    QCOMPARE(device->deviceType, 3);
    // The status table arrives separately from the login, so being logged in is not enough to read
    // an entry.
    QTRY_VERIFY(device->hasStatusTable() && device->statusEntry(0));
    // Camera 0 serves its main stream only.
    QVERIFY(setChannelState(QStringLiteral("nvr"), 0, 2, 0, 0x1));
    // The change has to reach the client before the tile plays, or the start would be decided on
    // the old capabilities.
    QTRY_COMPARE(device->statusEntry(0)->capabilities, quint32(0x1));
    KVGroupChannel* channel = nvr->channels().at(0);
    channel->StreamType = 1;
    clearCalls();
    PreviewVideo* tile = playingTile(nvr, 0);
    QVERIFY(tile->isPreviewing());
    const QList<Call> starts = callsOf(QStringLiteral("QKVAdapterStartPreview"));
    QCOMPARE(starts.size(), 1);
    // Stream 0 although StreamType was 1: the fallback shows in the call itself, not just in the
    // tile's state.
    QCOMPARE(starts[0].arguments.at(1), qint64(0));
    QCOMPARE(starts[0].arguments.at(3), qint64(7));
    QCOMPARE(channel->StreamType, ushort(0));
    // The tile's own choice stays.
    QCOMPARE(tile->stream(), 1);
}

// The table has 4 entries, so valid indexes are 0 to 3. With the channel number raised to 6 there
// is no entry to consult, and the wish for the sub stream must pass through unchanged.
void tst_PreviewVideo::statusEntryBeyondTheTableIsNotRead()
{
    KVGroupDevice* nvr = placeDevice("nvr", "10.3.0.2", "Nvr-pass1");
    QTRY_COMPARE(nvr->deviceStatus(), int(DEV_LOGIN));
    KVDevice* device = nvr->device();
    QTRY_VERIFY(device->hasStatusTable() && device->statusEntry(0));
    QCOMPARE(device->statusEntryCount(), 4);
    // A channel numbered past the table keeps the stream asked for.
    KVGroupChannel* channel = nvr->channels().at(3);
    // Only the number changes; the channel object is still the one at index 3.
    channel->NO = 6;
    channel->StreamType = 1;
    clearCalls();
    // Plays by hand instead of through playingTile(), since the recorder has just four channels
    // and waiting for a picture of number 6 would serve nothing.
    PreviewVideo* tile = newTile();
    tile->setChannel(channel);
    tile->play();
    const QList<Call> starts = callsOf(QStringLiteral("QKVAdapterStartPreview"));
    QCOMPARE(starts.size(), 1);
    // The channel number and the sub flag go out as asked: 6 and 1. In the fallback test the same
    // recorder got flag 0 and kind 7; here the kind is 8.
    QCOMPARE(starts[0].arguments.mid(0, 2), QList<qint64>({ 6, 1 }));
    QCOMPARE(starts[0].arguments.at(3), qint64(8));
    QCOMPARE(channel->StreamType, ushort(1));
    tile->stop();
    takeNotes();
}

void tst_PreviewVideo::failedStartIsNotMarkedPlaying()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(0);
    // Arms a single failure: the next call of this function fails and later ones work again.
    failNextCall(QStringLiteral("QKVAdapterStartPreview"));
    PreviewVideo* tile = newTile();
    tile->setChannel(channel);
    tile->play();
    QVERIFY(!tile->previewHandle());
    QVERIFY(!tile->isPreviewing());
    QVERIFY(!tile->surface()->isPlaying());
    // The mark must stay at Available, otherwise the channel would look taken although nothing
    // plays.
    QCOMPARE(channel->previewState(), int(KVGroupChannel::Available));
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(1952)));
    // Nothing is attempted without a handle.
    clearCalls();
    tile->capture();
    tile->record();
    tile->openSound();
    // The whole call list is empty, so the tile gives up before it asks the library anything, not
    // just before the capture or record call.
    QVERIFY(calls().isEmpty());
    // A refused start leaves the tile bound to its channel, so it still has to be stopped.
    tile->stop();
}

void tst_PreviewVideo::captureWritesThePicture()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 2);
    QVERIFY(tile->isPreviewing());
    tile->capture();
    const QStringList notes = takeNotes();
    // Pictures go to a folder per day, named like 20240131, below the configured root.
    const QString folder = QDir(Model_ServiceLocator::appSettings()->picturePath.stringValue())
                               .filePath(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    const QStringList pictures = QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files);
    // Exactly one is meaningful because init() prepared fresh media folders.
    QCOMPARE(pictures.size(), 1);
    QVERIFY2(pictures[0].startsWith(QStringLiteral("dvr_CH3_2_101_1002_")), qPrintable(pictures[0]));
    // The picture has the size of the stream, 352 x 288, and not that of the 400 x 300 tile.
    QVERIFY(QImage(QDir(folder).filePath(pictures[0])).size() == QSize(352, 288));
    QVERIFY(!notesContain(notes, KVLanguage::text(414)));
}

void tst_PreviewVideo::captureWithoutPlayedTimeIsSilent()
{
    KVGroupDevice* nvr = placeDevice("nvr", "10.3.0.2", "Nvr-pass1");
    QTRY_COMPARE(nvr->deviceStatus(), int(DEV_LOGIN));
    // The camera is offline: the preview runs, but no picture has come.
    QVERIFY(setChannelState(QStringLiteral("nvr"), 1, 0, 1, 0x3));
    // playingTile() would wait out its full 5 seconds here, as no picture ever comes.
    PreviewVideo* tile = newTile();
    tile->setChannel(nvr->channels().at(1));
    tile->play();
    QVERIFY(tile->previewHandle());
    // Confirms the precondition: there is a handle, but the played time is still 0, the value
    // playingTile() waits to leave behind.
    QCOMPARE(QKVAdapterGetCurPlayedTime(nvr->deviceHandle(), tile->port(), 0, 0), qint64(0));
    clearCalls();
    tile->capture();
    QVERIFY(callsOf(QStringLiteral("QKVAdapterCapture")).isEmpty());
    QVERIFY(takeNotes().isEmpty());
    // Recording differs from capturing in the same state: capture stays silent, while record tells
    // the user with a text of its own.
    tile->record();
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(415)));
    QVERIFY(!tile->isRecording());
}

// Each row names the library function that is made to fail and the number of the text the user
// must then get.
void tst_PreviewVideo::adapterFailuresGiveTheirTexts_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("text");
    QTest::newRow("capture") << "QKVAdapterCapture" << 414;
    QTest::newRow("record start") << "QKVAdapterStartlocalrecordEx" << 416;
}

void tst_PreviewVideo::adapterFailuresGiveTheirTexts()
{
    QFETCH(QString, function);
    QFETCH(int, text);
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 0);
    QVERIFY(tile->isPreviewing());
    // Armed only once the tile plays, so the failure hits the action under test.
    failNextCall(function);
    if (function == QLatin1String("QKVAdapterCapture"))
        tile->capture();
    else
        tile->record();
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(text)));
    QVERIFY(!tile->isRecording());
}

// record() toggles, so the three calls here start, try to stop and stop. When the library refuses
// to stop, the tile must keep saying it records, which lets the user press again.
void tst_PreviewVideo::failedRecordStopKeepsRecording()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 0);
    tile->record();
    QVERIFY(tile->isRecording());
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(417)));
    failNextCall(QStringLiteral("QKVAdapterStoplocalrecord"));
    tile->record();
    QVERIFY(tile->isRecording());
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(418)));
    // The armed failure is used up, so the same call now ends the record.
    tile->record();
    QVERIFY(!tile->isRecording());
}

void tst_PreviewVideo::folderThatCannotBeMadeIsToldByName_data()
{
    QTest::addColumn<bool>("recording");
    QTest::newRow("capture") << false;
    QTest::newRow("record") << true;
}

// The folder is made before the library is asked. When that fails, no capture or record call may
// go out, and the note must name the folder that was configured.
void tst_PreviewVideo::folderThatCannotBeMadeIsToldByName()
{
    QFETCH(bool, recording);
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 0);
    QVERIFY(tile->isPreviewing());
    // The root lies under a plain file: no dated folder can be made there.
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path below an ordinary file can't be created, whatever rights the test runs with.
    const QString root = blocker.fileName() + QStringLiteral("/media");
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    (recording ? settings->videoPath : settings->picturePath).setStringValue(root);
    clearCalls();
    if (recording)
        tile->record();
    else
        tile->capture();
    const QStringList notes = takeNotes();
    bool named = false;
    // Notes show paths with the separators of the platform, so the root is converted before it is
    // searched for.
    for (const QString& note : notes)
        named = named || note.contains(QDir::toNativeSeparators(root));
    QVERIFY2(named, qPrintable(notes.join(QLatin1Char('|'))));
    QVERIFY(!tile->isRecording());
    QVERIFY(callsOf(QStringLiteral("QKVAdapterStartlocalrecordEx")).isEmpty());
    QVERIFY(callsOf(QStringLiteral("QKVAdapterCapture")).isEmpty());
}

void tst_PreviewVideo::fullDiskEndsRecordAndNamesTheFolder_data()
{
    QTest::addColumn<bool>("recording");
    QTest::newRow("capture") << false;
    QTest::newRow("record") << true;
}

// The record row lets the disk fill up in the middle of a running record, which must end by
// itself. The capture row finds the disk full from the start. Both must name the root folder in a
// note.
void tst_PreviewVideo::fullDiskEndsRecordAndNamesTheFolder()
{
    QFETCH(bool, recording);
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 0);
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const QString root = (recording ? settings->videoPath : settings->picturePath).stringValue();
    QVERIFY(!root.isEmpty());
    // A failing QVERIFY returns from the test at once; the guard still lifts the limit then, so
    // later tests can write. -1 means no limit and 0 lets nothing more be written.
    const auto lift = qScopeGuard([&root] { setWriteLimit(root, -1); });
    // The record ends without a call from the user, so a signal is the way for others to learn
    // that the state changed.
    QSignalSpy changed(tile, &PreviewVideo::videoStatusChanged);
    // The file is told once, not with every frame that could not be written.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("writing a frame")));
    QString path;
    if (recording) {
        tile->record();
        QVERIFY(tile->isRecording());
        // Read while the record runs, because the file is examined after it has ended.
        path = tile->recordPath();
        // At least two frames must be in the file before the disk fills up, or the later check
        // that the earlier part survives would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(recordedFrameCount(tile->port()) >= 2, 30000);
        // Drops the notes of the start, so that the search below sees only what was said after the
        // disk filled up.
        takeNotes();
        // The warning is expected once. Qt Test fails the test if an announced message doesn't
        // arrive, so this also checks that it is given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be written")));
        setWriteLimit(root, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!tile->isRecording(), 30000);
        QVERIFY(!changed.isEmpty());
        // Tile and library must agree: the port may not go on recording behind an idle button.
        QVERIFY(!isRecording(tile->port()));
        // What was recorded before stays.
        QVERIFY(QFileInfo(path).size() > 0);
    } else {
        setWriteLimit(root, 0);
        tile->capture();
    }
    const QStringList notes = takeNotes();
    bool named = false;
    for (const QString& note : notes)
        named = named || note.contains(QDir::toNativeSeparators(root));
    QVERIFY2(named, qPrintable(notes.join(QLatin1Char('|'))));
    if (recording) {
        // A later record asks again and is refused while the disk stays full; the button stays idle.
        tile->record();
        QVERIFY(!tile->isRecording());
        // With room on the disk again the same tile records normally: one call starts, the next
        // one stops.
        setWriteLimit(root, -1);
        tile->record();
        QVERIFY(tile->isRecording());
        tile->record();
        QVERIFY(!tile->isRecording());
    }
}

// Follows one file from its start to its end, with a switch to a second file in between. The
// picture that goes with a record is there as soon as recording begins.
void tst_PreviewVideo::recordWritesFileAndPicture()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 1);
    tile->record();
    QVERIFY(tile->isRecording());
    // Remembers the first file; switchRecord() moves on to another one, and the checks at the end
    // are about this one.
    const QString path = tile->recordPath();
    QVERIFY(path.endsWith(QStringLiteral(".264")));
    QVERIFY(QFile::exists(FileSearch::snapshotPathForRecord(path)));
    // Until it is complete the file has a name of its own, so a crash never leaves it as whole.
    QVERIFY(!QFile::exists(path));
    QVERIFY(QFile::exists(FileSearch::writingPathFor(path)));
    const quint64 from = previewFrameCount(tile->port());
    // Waits for five more frames, so the first file has content before it is closed.
    QTRY_VERIFY(previewFrameCount(tile->port()) >= from + 5);
    // Starts a new file without ending the record: the record() after it still finds a record to
    // stop.
    tile->switchRecord();
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(420)));
    tile->record();
    QVERIFY(!tile->isRecording());
    QVERIFY(QFileInfo(path).size() > 0);
    QVERIFY(!QFile::exists(FileSearch::writingPathFor(path)));
    // The stop note names the first file.
    QVERIFY(notesContain(takeNotes(), QFileInfo(path).fileName()));
}

void tst_PreviewVideo::tooLongPathIsRefused()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    // A root of multi-byte characters, so that a cut would land inside one.
    const QString root
        = QDir(KvTest::homePath())
              .filePath(QString(60, QChar(0x00e9)) + QLatin1Char('/') + QString(60, QChar(0x00e9)));
    // Each folder name is 60 characters of two bytes in UTF-8, so 120 bytes, and the two with
    // their separator come to 241 bytes before the home path, the day's folder and the file name
    // are counted. Each name alone stays short enough for common file systems; it is the whole
    // path that is too long.
    Model_ServiceLocator::appSettings()->picturePath.setStringValue(root);
    Model_ServiceLocator::appSettings()->videoPath.setStringValue(root);
    PreviewVideo* tile = playingTile(dvr, 0);
    clearCalls();
    tile->capture();
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(1951)));
    tile->record();
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(1951)));
    // The path is refused before the library sees it, so it can't be shortened there and written
    // under another name.
    QVERIFY(callsOf(QStringLiteral("QKVAdapterCapture")).isEmpty());
    QVERIFY(callsOf(QStringLiteral("QKVAdapterStartlocalrecordEx")).isEmpty());
    QVERIFY(!tile->isRecording());
}

// Changing the stream means a new preview on a new port, while registry entry, mark, record and
// sound have to carry over. The record goes on in a new file, as the old one belongs to the old
// preview.
void tst_PreviewVideo::switchStreamKeepsRecordingAndSound()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(0);
    PreviewVideo* tile = playingTile(dvr, 0);
    tile->record();
    tile->openSound();
    QVERIFY(tile->isRecording() && tile->isSoundOn());
    const QString firstPath = tile->recordPath();
    const int firstPort = tile->port();
    QTest::qWait(1100); // the next file gets a stamp of its own second
    clearCalls();
    // Stream 1 is the sub stream, the same numbering as in boundStreamType_data().
    tile->setMainStream(1);
    QVERIFY(tile->isPreviewing());
    QVERIFY(tile->port() != firstPort);
    QCOMPARE(PreviewRegistry::findPreview(channel), tile);
    QCOMPARE(channel->previewState(), int(KVGroupChannel::Open));
    QVERIFY(tile->isRecording());
    QVERIFY(isRecording(tile->port()));
    QVERIFY(tile->recordPath() != firstPath);
    QVERIFY(tile->isSoundOn());
    // The tile's flag alone would not show that sound was opened again on the new port, so the
    // library is asked as well.
    QVERIFY(isSoundOpen(tile->port()));
    // One start for the change; a second one would mean that the preview had been restarted twice.
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterStartPreview")).size(), 1);

    // The same stream again does nothing.
    clearCalls();
    tile->setMainStream(1);
    QVERIFY(calls().isEmpty());
}

// Two states are kept apart: isSoundOn() is what the user chose, isSoundPlaying() is what can be
// heard. Only one tile plays at a time, and the one that gives way stays switched on.
void tst_PreviewVideo::secondTileSoundPausesFirst()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* first = playingTile(dvr, 0);
    PreviewVideo* second = playingTile(dvr, 1);
    QSignalSpy paused(first, &PreviewVideo::videoStatusChanged);
    first->openSound();
    QVERIFY(isSoundOpen(first->port()));
    second->openSound();
    // One signal in all from the first tile over both openSound() calls.
    QCOMPARE(paused.size(), 1);
    QVERIFY(first->isSoundOn());
    QVERIFY(!first->isSoundPlaying());
    QVERIFY(!isSoundOpen(first->port()));
    QVERIFY(second->isSoundPlaying());
    // Brings the paused tile back and pauses the other in turn, which again stays switched on.
    first->openSoundSwitchVideo();
    QVERIFY(first->isSoundPlaying());
    QVERIFY(!second->isSoundPlaying());
    QVERIFY(second->isSoundOn());
}

// The press is at (100, 100). Four pixels along one axis start a band in either direction, while 3
// and 3 do not, though they add up to 6 and the diagonal is about 4.2: the axes are judged one by
// one.
void tst_PreviewVideo::zoomDragThreshold_data()
{
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("band");
    QTest::newRow("3 px both ways") << QPoint(103, 103) << false;
    QTest::newRow("4 px across") << QPoint(104, 100) << true;
    QTest::newRow("4 px down") << QPoint(100, 104) << true;
    QTest::newRow("4 px back") << QPoint(96, 100) << true;
}

void tst_PreviewVideo::zoomDragThreshold()
{
    QFETCH(QPoint, to);
    QFETCH(bool, band);
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 0);
    tile->zoom();
    QVERIFY(tile->isZoomOn());
    QWidget* surface = tile->surface();
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Built by hand so that the move carries the left button as held down, which makes it a drag.
    QMouseEvent move(
        QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    const ViewAreaRect rect = tile->rubberBand();
    if (band) {
        // The band follows the pointer unsorted while dragging: in the last row right is 96 and
        // left stays 100. Sorting comes later, when the view is made.
        QCOMPARE(rect.left, 100);
        QCOMPARE(rect.right, to.x());
        QCOMPARE(rect.bottom, to.y());
    } else {
        // A right edge of -1 stands for no band.
        QCOMPARE(rect.right, -1);
    }
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
}

void tst_PreviewVideo::plainClickSendsNoView()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 0);
    tile->zoom();
    clearCalls();
    QTest::mouseClick(tile->surface(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 60));
    // A click without a drag must neither send a view nor set one; a right edge of -1 again means
    // that the whole picture is shown.
    QVERIFY(callsOf(QStringLiteral("QKVAdapterSetViewArea")).isEmpty());
    QCOMPARE(tile->viewRect().right, -1);
}

// Bands are drawn in surface pixels but mean a part of what is shown at the moment. A second zoom
// must therefore be mapped through the current view and not taken as coordinates of the whole
// picture.
void tst_PreviewVideo::nestedZoomMapsIntoTheView()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 0);
    const QSize size = tile->surface()->size();
    QCOMPARE(size, QSize(400, 300));
    tile->zoom();
    clearCalls();
    drag(tile, QPoint(200, 150), QPoint(0, 0)); // dragged backwards: normalised
    ViewAreaRect view = tile->viewRect();
    QCOMPARE(QList<int>({ view.left, view.top, view.right, view.bottom }), QList<int>({ 0, 0, 200, 150 }));
    QList<Call> sent = callsOf(QStringLiteral("QKVAdapterSetViewArea"));
    QCOMPARE(sent.size(), 1);
    // After the first argument come the four edges of the view and then the surface size, 400 x
    // 300, that they refer to.
    QCOMPARE(sent[0].arguments.mid(1), QList<qint64>({ 0, 0, 200, 150, 400, 300 }));

    // Inside the view: 201 / 400 and 151 / 300 of the band.
    clearCalls();
    // The left edge is 100 x 201 / 400 = 50. Counting both ends the band is 200 wide, and 200 x
    // 201 / 400 = 100, so the right edge is 50 + 100 - 1 = 149. Downwards 100 x 151 / 300 = 50 for
    // both top and height, which gives 50 to 99. Fractions are dropped.
    drag(tile, QPoint(100, 100), QPoint(299, 199));
    view = tile->viewRect();
    QCOMPARE(QList<int>({ view.left, view.top, view.right, view.bottom }), QList<int>({ 50, 50, 149, 99 }));
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterSetViewArea")).size(), 1);

    // A band that maps to 9 picture pixels across keeps the view and calls nothing.
    clearCalls();
    // From 10 to 45 is 36 columns, and the view is now 100 wide: 36 x 100 / 400 = 9. The height
    // would do, so it is the width alone that rules the band out.
    drag(tile, QPoint(10, 10), QPoint(45, 200));
    view = tile->viewRect();
    QCOMPARE(QList<int>({ view.left, view.top, view.right, view.bottom }), QList<int>({ 50, 50, 149, 99 }));
    QVERIFY(callsOf(QStringLiteral("QKVAdapterSetViewArea")).isEmpty());

    // Leaving shows the whole picture again.
    tile->zoom();
    QVERIFY(!tile->isZoomOn());
    QCOMPARE(tile->viewRect().right, -1);
    sent = callsOf(QStringLiteral("QKVAdapterSetViewArea"));
    QCOMPARE(sent.size(), 1);
    // These are the places of the surface size. Zero in both asks for the whole picture.
    QCOMPARE(sent[0].arguments.mid(5, 2), QList<qint64>({ 0, 0 }));
}

// Only the bit 0x20 decides about saving. 0x21 has it beside another bit and saves, 0x1 alone does
// not.
void tst_PreviewVideo::capturedPictureEvent_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<bool>("saved");
    QTest::newRow("save asked") << quint32(0x20) << true;
    QTest::newRow("save among others") << quint32(0x21) << true;
    QTest::newRow("no save bit") << quint32(0x1) << false;
    QTest::newRow("no flags") << quint32(0) << false;
}

void tst_PreviewVideo::capturedPictureEvent()
{
    QFETCH(quint32, flags);
    QFETCH(bool, saved);
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 0);
    const QString folder = QDir(Model_ServiceLocator::appSettings()->picturePath.stringValue())
                               .filePath(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QVERIFY(postCapturedPicture(tile->port(), flags));
    // Whatever the library queued for the tile, the picture among it.
    QCoreApplication::sendPostedEvents(tile);
    const int pictures = int(QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).size());
    QCOMPARE(pictures, saved ? 1 : 0);
    // A saved picture is told to the user; an event without the bit passes in silence.
    QCOMPARE(takeNotes().isEmpty(), !saved);
}

// Stopping must clean up on the client's side even when the device is no longer logged in, or the
// channel would stay taken after the next login.
void tst_PreviewVideo::stopWhileLoggedOutReleasesTheChannel()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(0);
    PreviewVideo* tile = playingTile(dvr, 0);
    QVERIFY(tile->isPreviewing());
    // Logged out without the distributor reaching the tile.
    dvr->device()->setStatus(DEV_LOGOUT);
    tile->stop();
    QVERIFY(!tile->channel());
    QVERIFY(!tile->isPreviewing());
    QCOMPARE(PreviewRegistry::findPreview(channel), nullptr);
    // Only Open is ruled out, since the device is logged out and the exact state is not what this
    // test is about.
    QVERIFY(channel->previewState() != int(KVGroupChannel::Open));
}

void tst_PreviewVideo::stoppingAnUnstartedTileLetsTheChannelGo_data()
{
    QTest::addColumn<bool>("startFails");
    QTest::newRow("never played") << false;
    QTest::newRow("start refused") << true;
}

// A tile enters the registry when it gets its channel, before any preview exists. stop() must
// therefore release the channel even without a preview handle, both when play() was never called
// and when it failed.
void tst_PreviewVideo::stoppingAnUnstartedTileLetsTheChannelGo()
{
    QFETCH(bool, startFails);
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(2);
    PreviewVideo* tile = newTile();
    tile->setChannel(channel);
    if (startFails) {
        failNextCall(QStringLiteral("QKVAdapterStartPreview"));
        tile->play();
        takeNotes();
    }
    QVERIFY(!tile->previewHandle());
    QCOMPARE(PreviewRegistry::findPreview(channel), tile);
    tile->stop();
    QCOMPARE(PreviewRegistry::findPreview(channel), nullptr);
    QVERIFY(!tile->channel());
    QCOMPARE(PreviewRegistry::count(), 0);
    // Another tile may show the channel now.
    PreviewVideo* next = playingTile(dvr, 2);
    QCOMPARE(PreviewRegistry::findPreview(channel), next);
}

void tst_PreviewVideo::destroyingAPreviewingTileStopsEverything()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = dvr->channels().at(3);
    // Has to be set before playing, because the callback is registered while the preview starts.
    dvr->device()->hasExtraStatus = true; // analytics: a draw callback is registered
    PreviewVideo* tile = playingTile(dvr, 3);
    tile->record();
    tile->openSound();
    // The tile can't be asked for its port once it is deleted.
    const int port = tile->port();
    QVERIFY(isRecording(port));
    QCOMPARE(drawCallbacksOf(tile), 1);
    // Deleted without stop() while it previews, records and plays sound: the destructor has to end
    // all three and release the channel.
    delete tile;
    QCOMPARE(livePreviewCount(), 0);
    QVERIFY(!isRecording(port));
    QVERIFY(!isSoundOpen(port));
    QCOMPARE(PreviewRegistry::findPreview(channel), nullptr);
    QCOMPARE(channel->previewState(), int(KVGroupChannel::Available));
}

void tst_PreviewVideo::statusLettersReachTheStream()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 0);
    // The arguments are code, on or off, slot and state. Code 191 puts an M into slot 3 and code
    // 212 an R into slot 1.
    tile->setOsdStatus(191, true, 3, 0);
    tile->setOsdStatus(212, true, 1, 1);
    QCOMPARE(osdTexts(tile->port()),
        (QMap<int, QString> { { 1, QStringLiteral("R") }, { 3, QStringLiteral("M") } }));
    // Switching off clears only the slot named; the R in slot 1 has to remain.
    tile->setOsdStatus(191, false, 3, 0);
    tile->setOsdStatus(212, true, 7, 1); // beyond the last slot
    QCOMPARE(osdTexts(tile->port()), (QMap<int, QString> { { 1, QStringLiteral("R") } }));

    int slot = -1;
    // The record depends on the code for its slot, on the width for its font and box, and on the
    // state for its colour. Code 192 gives slot 2, and state 1 gives red.
    const OsdTextRecord narrow = PreviewVideo::osdLetterRecord(192, 1, 140, 100, &slot);
    QCOMPARE(slot, 2);
    QCOMPARE(narrow.fontSize, 14);
    QCOMPARE(narrow.x2 - narrow.x1, 18);
    QCOMPARE(narrow.red, quint8(255));
    // A width of 211 lies just past the border of 210 and gets the larger letter, 22 instead of
    // 14, in a box 30 wide instead of 18; state 0 gives green.
    const OsdTextRecord wide = PreviewVideo::osdLetterRecord(192, 0, 211, 100, &slot);
    QCOMPARE(wide.fontSize, 22);
    QCOMPARE(wide.x2 - wide.x1, 30);
    QCOMPARE(wide.green, quint8(255));
}

void tst_PreviewVideo::lettersAreTheFramesLetters_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("width");
    // One width on each side of the 210 border, so each of the seven codes is compared in both
    // letter sizes.
    for (int width : { 200, 400 }) {
        const QByteArray size = width <= 210 ? " narrow" : " wide";
        QTest::newRow("record" + size) << 212 << 1 << 0 << width;
        QTest::newRow("motion" + size) << 191 << 3 << 1 << width;
        QTest::newRow("input" + size) << 192 << 2 << 0 << width;
        QTest::newRow("hold" + size) << 213 << 0 << 0 << width;
        QTest::newRow("ptz" + size) << 194 << 4 << 0 << width;
        QTest::newRow("alarm" + size) << 195 << 5 << 1 << width;
        QTest::newRow("output" + size) << 204 << 6 << 0 << width;
    }
}

// The letters exist twice: the frame around the tile keeps its own, and the tile builds records
// for the stream. Slot, place, colour, font and letter must agree, so a change to one side needs
// the same change on the other.
void tst_PreviewVideo::lettersAreTheFramesLetters()
{
    QFETCH(int, code);
    QFETCH(int, slot);
    QFETCH(int, state);
    QFETCH(int, width);
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    auto* frame = new PreviewVideoFrame(m_window.get());
    frame->setGeometry(0, 0, width, 240);
    frame->show();
    frame->setChannel(dvr->channels().at(1));
    // Nobody called play() here: giving the frame its channel already starts the preview.
    QVERIFY(frame->previewVideo()->previewHandle());
    frame->setOsdStatus(code, true, unsigned(slot), state);
    const OsdTextRecord framed = frame->osdRecord(unsigned(slot));
    // Makes sure the frame really filled the slot, so that the comparison below is not made
    // against an empty record.
    QVERIFY(framed.text[0] != 0);

    int ownSlot = -1;
    const OsdTextRecord own = PreviewVideo::osdLetterRecord(code, state, width, 240, &ownSlot);
    QCOMPARE(ownSlot, slot);
    QCOMPARE(QRect(QPoint(own.x1, own.y1), QPoint(own.x2, own.y2)),
        QRect(QPoint(framed.x1, framed.y1), QPoint(framed.x2, framed.y2)));
    QCOMPARE(QColor(own.red, own.green, own.blue), QColor(framed.red, framed.green, framed.blue));
    QCOMPARE(own.fontSize, framed.fontSize);
    QCOMPARE(own.text[0], framed.text[0]);
    // Compares the characters of the two font names; comparing the arrays directly would compare
    // addresses.
    QCOMPARE(QByteArray(own.fontFace), QByteArray(framed.fontFace));
}

void tst_PreviewVideo::colourRoundTrip()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 2);
    // Four different values, so that two settings swapped on the way out or back would show.
    tile->setVideoColor(11, 22, 33, 44, false);
    unsigned char c = 0, b = 0, k = 0, s = 0;
    tile->videoColor(&c, &b, &k, &s);
    QCOMPARE(QList<int>({ c, b, k, s }), QList<int>({ 11, 22, 33, 44 }));
    QVERIFY(takeNotes().isEmpty());
    failNextCall(QStringLiteral("QKVAdapterQueryParam"));
    tile->videoColor(&c, &b, &k, &s);
    // After a failed query the values from the last successful read must not linger: 11, 22, 33
    // and 44 become zeros.
    QCOMPARE(QList<int>({ c, b, k, s }), QList<int>({ 0, 0, 0, 0 }));
    QVERIFY(notesContain(takeNotes(), KVLanguage::text(421)));
}

void tst_PreviewVideo::colourSettingsChangeThePicture()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* tile = playingTile(dvr, 1);
    QVERIFY(tile->previewHandle());
    // The mean lightness of the recorder's picture now.
    auto lightness = [tile] {
        const QImage picture = KVAdapterControl::previewPicture(tile->port());
        if (picture.isNull())
            return -1;
        qint64 sum = 0;
        int n = 0;
        for (int y = 0; y < picture.height(); y += 4) {
            for (int x = 0; x < picture.width(); x += 4, ++n)
                sum += picture.pixelColor(x, y).lightness();
        }
        return n ? int(sum / n) : -1;
    };
    QTRY_VERIFY(lightness() >= 0);
    const int plain = lightness();
    // Only the second value changes in this test, from 0 over 62 to 32. The picture must get
    // darker, then lighter, then return to about the starting value.
    QVERIFY(tile->setVideoColor(32, 0, 32, 32, false));
    // The setting shows only in pictures that come later, so the lightness is polled instead of
    // read once.
    QTRY_VERIFY2(lightness() < plain - 30, qPrintable(QString::number(lightness())));
    const int dark = lightness();
    QVERIFY(tile->setVideoColor(32, 62, 32, 32, false));
    QTRY_VERIFY2(lightness() > dark + 100, qPrintable(QString::number(lightness())));
    QVERIFY(lightness() > plain + 30);
    // Back to the middle: the camera's own picture.
    QVERIFY(tile->setVideoColor(32, 32, 32, 32, false));
    QTRY_VERIFY(qAbs(lightness() - plain) < 15);
}

void tst_PreviewVideo::colourOfAChannelPastTheMaskIsRefused_data()
{
    // The colour request names its channel by one bit of 32: a channel past the 32nd would name
    // the camera of its number less 32 (or 64).
    QTest::addColumn<int>("channel");
    // The camera that must stay untouched. For the refused rows it is the channel less 32, such as
    // 39 - 32 = 7; for channel 31, which the mask can still name, it is simply another camera.
    QTest::addColumn<int>("named");
    QTest::addColumn<bool>("addressable");
    QTest::newRow("channel 32 of 40") << 31 << 0 << true;
    QTest::newRow("channel 33 of 40") << 32 << 0 << false;
    QTest::newRow("channel 34 of 40") << 33 << 1 << false;
    QTest::newRow("channel 40 of 40") << 39 << 7 << false;
}

void tst_PreviewVideo::colourOfAChannelPastTheMaskIsRefused()
{
    QFETCH(int, channel);
    QFETCH(int, named);
    QFETCH(bool, addressable);
    // Goes to the fleet directly, because the short helper can't pass on the 40 channels.
    KVGroupDevice* depot = m_fleet.placeDevice(
        QStringLiteral("depot"), QStringLiteral("10.3.0.3"), QStringLiteral("Depot-pass1"), 9000, 40);
    QTRY_COMPARE(depot->deviceStatus(), int(DEV_LOGIN));
    PreviewVideo* other = playingTile(depot, named);
    unsigned char before[4] = { 0, 0, 0, 0 };
    // The colours of the other camera are read before anything is set, to be compared at the end.
    QVERIFY(other->videoColor(&before[0], &before[1], &before[2], &before[3]));
    PreviewVideo* tile = playingTile(depot, channel);
    takeNotes();

    QCOMPARE(tile->setVideoColor(11, 22, 33, 44, false), addressable);
    unsigned char c = 0, b = 0, k = 0, s = 0;
    // Reading is bound to the same mask as setting, so it must be refused as well and not return
    // another camera's values.
    QCOMPARE(tile->videoColor(&c, &b, &k, &s), addressable);
    if (addressable) {
        QCOMPARE(QList<int>({ c, b, k, s }), QList<int>({ 11, 22, 33, 44 }));
        QVERIFY(takeNotes().isEmpty());
    } else {
        QCOMPARE(QList<int>({ c, b, k, s }), QList<int>({ 0, 0, 0, 0 }));
        QVERIFY(notesContain(takeNotes(), KVLanguage::text(1953)));
    }
    // The camera the mask's bit would have named keeps its own picture.
    unsigned char after[4] = { 0, 0, 0, 0 };
    // A return value alone could hide a request that went to the wrong camera; reading that camera
    // again shows whether it did.
    QVERIFY(other->videoColor(&after[0], &after[1], &after[2], &after[3]));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(after), 4),
        QByteArray(reinterpret_cast<const char*>(before), 4));
}

// Checks where the analysis shapes are drawn when the picture doesn't fill the tile. An area over
// the whole reference frame must end at the edges of the picture, so its outline can be measured
// in one row of pixels.
void tst_PreviewVideo::analysisOverlayLiesOnThePicture()
{
    KVGroupDevice* dvr = placeDevice("dvr", "10.3.0.1", "Dvr-pass1");
    QTRY_COMPARE(dvr->deviceStatus(), int(DEV_LOGIN));
    KVDevice* device = dvr->device();
    device->hasExtraStatus = true;
    // One object area over the whole reference frame of channel 0.
    std::vector<KVOscChannelBlock> blocks(device->ChannelNum);
    // All blocks start out as zeros, so only channel 0 gets a shape.
    std::memset(blocks.data(), 0, blocks.size() * sizeof(KVOscChannelBlock));
    blocks[0].hasRules = 1;
    blocks[0].ruleMask = 1;
    blocks[0].areaMask[0] = 1;
    // Corners of a 704 x 576 frame, counted from 0 and with both ends included.
    const qint16 whole[4] = { 0, 0, 703, 575 };
    std::memcpy(blocks[0].areas[0][0], whole, sizeof(whole));
    device->readOscShapes(blocks.data(), int(blocks.size() * sizeof(KVOscChannelBlock)));
    KVGroupChannel* channel = dvr->channels().at(0);
    // Announces new shapes; the tile clears the flag once it has taken them up, which is what the
    // wait further down looks for.
    channel->oscShapesChanged = true;
    PreviewVideo* tile = playingTile(dvr, 0);
    QVERIFY(tile->isAnalysisOn());
    tile->setOsdStatus(191, true, 3, 0);
    tile->setOsdStatus(213, true, 0, 1);
    // Proportional display: the 352 x 288 picture lies 367 x 300 in the middle of 400 x 300.
    tile->toggleDisplayScale();
    QTRY_VERIFY(!channel->oscShapesChanged.load());
    const quint64 from = previewFrameCount(tile->port());
    // Three more frames make sure the surface was painted again after the shapes were taken up.
    QTRY_VERIFY(previewFrameCount(tile->port()) >= from + 3);
    QImage picture;
    const QRgb blue = qRgb(0, 0, 255);
    // The overlay follows the picture, not the surface's black bars.
    int leftmost = -1;
    int rightmost = -1;
    const auto blueEdges = [&]() {
        // A fixed pixel format lets the plain comparison with the blue value work, whatever format
        // the grab has.
        picture = tile->surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        leftmost = rightmost = -1;
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, 150) == blue) {
                rightmost = x;
                if (leftmost < 0)
                    leftmost = x;
            }
        }
        // Both the left and the right edge must be there; a grab with only one blue column counts
        // as not ready and is tried again.
        return leftmost >= 0 && rightmost > leftmost;
    };
    QTRY_VERIFY(blueEdges());
    QCOMPARE(leftmost, 16);
    QVERIFY2(rightmost >= 383 && rightmost <= 384, qPrintable(QString::number(rightmost)));
    // Only for looking at the result by eye: with the variable set, the tile is saved to that
    // path. The outcome of the test doesn't depend on it.
    const QString shot = qEnvironmentVariable("KV_TILE_SHOT");
    if (!shot.isEmpty())
        tile->grab().save(shot);
}

// On a map a channel is shown beside its ordinary use. This way of playing must not enter the
// registry or touch the mark, neither when it starts nor when it stops, and it has its own set,
// play and stop calls that belong together.
void tst_PreviewVideo::mapVariantLeavesRegistryAndMark()
{
    KVGroupDevice* nvr = placeDevice("nvr", "10.3.0.2", "Nvr-pass1");
    QTRY_COMPARE(nvr->deviceStatus(), int(DEV_LOGIN));
    KVGroupChannel* channel = nvr->channels().at(2);
    // Taken before the tile gets the channel and compared both while it plays and after it has
    // stopped.
    const int stateBefore = channel->previewState();
    channel->StreamType = 1;
    clearCalls();
    PreviewVideo* tile = newTile();
    tile->setChannelForEmap(channel);
    tile->playForEmap();
    QVERIFY(tile->isPreviewing());
    QCOMPARE(PreviewRegistry::findPreview(channel), nullptr);
    QCOMPARE(channel->previewState(), stateBefore);
    const QList<Call> starts = callsOf(QStringLiteral("QKVAdapterStartPreview"));
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts[0].arguments.at(3), qint64(3)); // no device: kind 3 always
    // No draw callback either, so nothing of the analysis is painted on a map tile.
    QCOMPARE(drawCallbacksOf(tile), 0);
    tile->stopForEmap();
    QVERIFY(!tile->isPreviewing());
    QVERIFY(!tile->channel());
    QCOMPARE(livePreviewCount(), 0);
    QCOMPARE(channel->previewState(), stateBefore);
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(tst_PreviewVideo)
#include "tst_previewvideo.moc"
