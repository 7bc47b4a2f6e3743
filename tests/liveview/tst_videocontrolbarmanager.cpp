/*
 * Puts one window with a multi-tile KVVideoScreen in front of recorders simulated from a JSON
 * fleet, and checks what the grid's single control bar does with requests and mouse events. Each
 * test calls start() before it touches m_grid or bar(), since both exist only from there until
 * cleanup(). Input arrives as signals emitted on the PTZ panel, as mouse events sent straight to a
 * tile, or as direct calls on the bar. Results are read back from the recorded adapter calls, the
 * notes shown to the user, the state kept by the simulated recorder and the widgets themselves.
 */
#include "livegridfixture.h"

#include "liveview/kvvideoscreen.h"
#include "liveview/kvvideoscreenlayout.h"
#include "liveview/kvvideoscreenlayoutmanager.h"
#include "liveview/previewrgbpanel.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videocontrolbarmanager.h"
#include "liveview/widget_mainview_ptz.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_video_controlbar.h"

#include <QCursor>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

// The tile control bar of a grid against simulated recorders: the PTZ commands it sends for the
// selected tile, its refusals, the buttons it enables for the device's capabilities, and how it
// follows the mouse over the tiles.

using namespace KVAdapterControl;
using LiveGrid::Recorder;

namespace {

// The viewer account may watch all four channels but steer only channel 0. ptzPanelRefusals()
// rests on that difference: channel 1 is refused and channel 0 opens the panel.
const QByteArray kFleet = R"({"recorders": [
  {"id": "nvr", "profile": "nvr", "channels": 4, "address": "10.5.0.1", "port": 9000,
   "streams": {"main": {"width": 64, "height": 48, "fps": 2}},
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"},
                {"user": "viewer", "password": "Viewer-pass1", "rights": {"live": [0, 1, 2, 3], "ptz": [0]}}]},
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.5.0.2", "port": 9000,
   "streams": {"main": {"width": 64, "height": 48, "fps": 2}},
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]}
]})";

// Id, address, account and channel count repeat an entry of kFleet, so a change in the JSON has to
// be made here too.
const Recorder kNvr { "nvr", "10.5.0.1", "admin", "Nvr-pass1", 4 };
const Recorder kNvrViewer { "nvr", "10.5.0.1", "viewer", "Viewer-pass1", 4 };
const Recorder kDvr { "dvr", "10.5.0.2", "admin", "Dvr-pass1", 4 };

// Expected messages are looked up by number, which keeps their wording out of the tests.
QString text(int number)
{
    return KVLanguage::text(number);
}

} // namespace

class tst_VideoControlBarManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void ptzRequestsBecomeCommands_data();
    void ptzRequestsBecomeCommands();
    void ptzRefusalOfTheRecorderIsReported_data();
    void ptzRefusalOfTheRecorderIsReported();
    void ptzPanelRefusals_data();
    void ptzPanelRefusals();
    void buttonsFollowChannelCapabilities_data();
    void buttonsFollowChannelCapabilities();
    void barFollowsTheMouse();
    void colourSliderKeepsTheOtherThreeValues();
    void plainClickResetsTheMagnifier_data();
    void plainClickResetsTheMagnifier();

private:
    // Reports failure through its result, because QVERIFY returns without a value and cannot be
    // used in a function that returns one. Callers wrap the call in QVERIFY.
    bool start(const QList<Recorder>& recorders);
    VideoControlBarManager* bar() const { return m_grid->controlBarManager(); }
    void doubleClick(QWidget* tile);
    // The mouse moves into or out of a tile, the cursor at a point of the grid.
    void crossTile(PreviewVideoFrame* tile, QEvent::Type type, QPoint cursorInGrid);

    LiveGrid::Client m_client;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child widget, so it must not be deleted here or used once the
    // window is gone.
    KVVideoScreen* m_grid = nullptr;
};

void tst_VideoControlBarManager::initTestCase()
{
    // When this check fails, Qt Test runs none of the test functions.
    QVERIFY(LiveGrid::setUpOnce());
}

void tst_VideoControlBarManager::cleanupTestCase()
{
    QKVAdapterRelease();
    KVLanguage::release();
}

void tst_VideoControlBarManager::cleanup()
{
    // The pointer is cleared first because the next line deletes the grid with its window. The
    // tiles then go while the client whose channels they show is still running, and the client
    // stops last.
    m_grid = nullptr;
    m_window.reset();
    m_client.stop();
    // cleanup() runs after each data row, so a preview that stays registered fails the row that
    // left it and not a later one.
    QCOMPARE(PreviewRegistry::count(), 0);
}

bool tst_VideoControlBarManager::start(const QList<Recorder>& recorders)
{
    QString error;
    if (!m_client.start(kFleet, recorders, &error)) {
        qWarning() << error;
        return false;
    }
    // Rows follow the order of the list passed in: with { kDvr } alone the DVR is row 0. The grid
    // is built only after each recorder is ready, and a failure on the way leaves the teardown to
    // cleanup().
    for (int row = 0; row < recorders.size(); ++row) {
        if (!m_client.waitReady(row))
            return false;
    }
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 480);
    m_grid = new KVVideoScreen(m_window.get());
    m_grid->resize(640, 480);
    // The tests use tiles up to index 3, so the layout must have at least four.
    m_grid->setLayout(*KVVideoScreenLayoutManager::instance()->layoutAt(ScreenLayout4));
    m_window->show();
    // isVisible() holds only for a widget whose parents are shown as well, so the window has to be
    // up before a test asks it of the bar.
    return QTest::qWaitForWindowExposed(m_window.get());
}

void tst_VideoControlBarManager::doubleClick(QWidget* tile)
{
    // Only the double-click event is sent, without the press and release that a real mouse
    // produces around it. sendEvent() returns after the handlers have run, so the effect can be
    // checked at once.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(10, 10), tile->mapToGlobal(QPointF(10, 10)),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &twice);
}

void tst_VideoControlBarManager::crossTile(PreviewVideoFrame* tile, QEvent::Type type, QPoint cursorInGrid)
{
    // A Leave event carries no position, so the cursor itself is placed first. That is what lets a
    // test tell leaving a tile onto the bar from leaving it for another tile.
    QCursor::setPos(m_grid->mapToGlobal(cursorInGrid));
    if (type == QEvent::Enter) {
        // Converts from grid to tile coordinates. For a tile whose corner lies at (320, 0) in the
        // grid, the point (480, 120) becomes (160, 120).
        const QPointF local = tile->mapFrom(m_grid, QPointF(cursorInGrid));
        QEnterEvent enter(local, local, tile->mapToGlobal(local));
        QApplication::sendEvent(tile, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tile, &leave);
    }
}

void tst_VideoControlBarManager::ptzRequestsBecomeCommands_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QList<uint>>("arguments");
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<qint64>>("record"); // first and second argument

    // In a normal request the second value is 0 for pressed and 1 for released. It passes
    // unchanged into the command, followed by the third value.
    QTest::newRow("up pressed") << "normal" << QList<uint> { 1, 0, 60 } << 1 << QList<qint64> { 0, 60 };
    QTest::newRow("up released") << "normal" << QList<uint> { 1, 1, 60 } << 1 << QList<qint64> { 1, 60 };
    QTest::newRow("zoom plus") << "normal" << QList<uint> { 11, 0, 5 } << 11 << QList<qint64> { 0, 5 };
    QTest::newRow("automatic scan") << "normal" << QList<uint> { 21, 0, 40 } << 21 << QList<qint64> { 0, 40 };
    // Preset rows count from 0 while the command carries row + 1, so row 0 is sent as 1 and row
    // 254 as 255. The second number of the record is a filler here, as the test does not compare
    // it for presets.
    QTest::newRow("call preset row 0") << "preset" << QList<uint> { 0, 93 } << 93 << QList<qint64> { 1, 0 };
    QTest::newRow("clear preset row 254")
        << "preset" << QList<uint> { 254, 92 } << 92 << QList<qint64> { 255, 0 };
    QTest::newRow("set preset row 9") << "preset" << QList<uint> { 9, 91 } << 91 << QList<qint64> { 10, 0 };
    // Starting and stopping a cruise share command 51, and only the first argument, 0 or 1, tells
    // them apart.
    QTest::newRow("cruise start") << "cruise" << QList<uint> { 0, 0 } << 51 << QList<qint64> { 0, 0 };
    QTest::newRow("cruise stop") << "cruise" << QList<uint> { 1, 0 } << 51 << QList<qint64> { 1, 0 };
}

void tst_VideoControlBarManager::ptzRequestsBecomeCommands()
{
    QFETCH(QString, request);
    QFETCH(QList<uint>, arguments);
    QFETCH(int, command);
    QFETCH(QList<qint64>, record);
    QVERIFY(start({ kNvr }));
    KVGroupChannel* channel = m_client.channel(0, 2);
    m_grid->openChannel(channel);
    QVERIFY(m_grid->selectedVideo());
    // PTZ requests go to the selected tile, so the bar has to agree with the grid about which one
    // that is before a request is emitted.
    QCOMPARE(bar()->selectedVideo(), m_grid->selectedVideo());

    clearCalls();
    Widget_MainView_PTZ* panel = bar()->ptzPanel();
    // The panel's own signals are emitted, so the test covers the way from a request to the
    // adapter call but not the panel's buttons.
    if (request == QLatin1String("normal"))
        emit panel->ptzNormalCtrlReq(arguments.at(0), arguments.at(1), arguments.at(2));
    else if (request == QLatin1String("preset"))
        emit panel->ptzPresetCtrlReq(arguments.at(0), arguments.at(1));
    else
        emit panel->ptzCruiseCtrlReq(arguments.at(0), arguments.at(1));

    const QList<Call> sent = callsOf(QStringLiteral("QKVAdapterPTZControl"));
    // Also guards the at(0) below, since a failed QCOMPARE leaves the function.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).handle, m_client.groupDevice(0)->deviceHandle());
    QCOMPARE(sent.at(0).arguments.value(0), qint64(command));
    QCOMPARE(sent.at(0).arguments.value(1), qint64(channel->NO));
    QCOMPARE(sent.at(0).arguments.value(2), record.at(0));
    if (request != QLatin1String("preset"))
        QCOMPARE(sent.at(0).arguments.value(3), record.at(1));
    QVERIFY(LiveGrid::takeNotes().isEmpty());
}

void tst_VideoControlBarManager::ptzRefusalOfTheRecorderIsReported_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("reported");
    // Only result 1 leads to a message. Another failure, here 7, stays as quiet as success.
    QTest::newRow("refused") << 1 << true;
    QTest::newRow("other failure") << 7 << false;
    QTest::newRow("success") << 0 << false;
}

void tst_VideoControlBarManager::ptzRefusalOfTheRecorderIsReported()
{
    QFETCH(int, result);
    QFETCH(bool, reported);
    QVERIFY(start({ kNvr }));
    m_grid->openChannel(m_client.channel(0, 0));
    LiveGrid::takeNotes();

    // The success row passes 0 through the same call, so all three rows run the same lines.
    failNextCall(QStringLiteral("QKVAdapterPTZControl"), result);
    emit bar()->ptzPanel()->ptzPresetCtrlReq(0, 93);
    if (reported) {
        QStringList notes;
        // takeNotes() empties the store, so each poll adds what it took to the list. Without that,
        // a note taken together with others in an earlier round would be lost. The inner
        // parentheses keep the comma expression one macro argument.
        QTRY_VERIFY((notes += LiveGrid::takeNotes(), notes.contains(text(759))));
    } else {
        // Absence can only be shown by waiting: the row passes after 300 ms without a note, and a
        // note of any kind fails it.
        QVERIFY(!QTest::qWaitFor([] { return !LiveGrid::takeNotes().isEmpty(); }, 300));
    }
}

void tst_VideoControlBarManager::ptzPanelRefusals_data()
{
    QTest::addColumn<bool>("viewerAccount");
    QTest::addColumn<int>("channel"); // -1: the selected tile is empty, -2: nothing selected
    QTest::addColumn<int>("message"); // 0: the panel opens

    QTest::newRow("nothing selected") << false << -2 << 756;
    QTest::newRow("selected tile empty") << false << -1 << 757;
    QTest::newRow("device account without PTZ right") << true << 1 << 758;
    QTest::newRow("device account with PTZ right") << true << 0 << 0;
    QTest::newRow("full account") << false << 3 << 0;
}

void tst_VideoControlBarManager::ptzPanelRefusals()
{
    QFETCH(bool, viewerAccount);
    QFETCH(int, channel);
    QFETCH(int, message);
    QVERIFY(start({ viewerAccount ? kNvrViewer : kNvr }));
    // For -2 neither branch runs and the new grid keeps its state without a selection. For -1 the
    // third tile is selected although no channel was opened in it.
    if (channel >= 0)
        m_grid->openChannel(m_client.channel(0, channel));
    else if (channel == -1)
        m_grid->setSelectedVideo(m_grid->videos().at(2));
    LiveGrid::takeNotes();

    m_grid->openPtzPanel();
    if (message) {
        QStringList notes;
        QTRY_VERIFY((notes += LiveGrid::takeNotes(), notes.contains(text(message))));
        QVERIFY(bar()->ptzDialog()->isHidden());
    } else {
        QVERIFY(bar()->ptzDialog()->isVisible());
        // Another selection hides it: its commands would steer another camera.
        m_grid->setSelectedVideo(m_grid->videos().at(3));
        QVERIFY(bar()->ptzDialog()->isHidden());
    }
}

void tst_VideoControlBarManager::buttonsFollowChannelCapabilities_data()
{
    QTest::addColumn<int>("recorder"); // 0 nvr (kind 3), 1 dvr (no status table)
    QTest::addColumn<quint32>("capabilities");
    QTest::addColumn<bool>("ptzEnabled");
    QTest::addColumn<bool>("colourEnabled");

    // Bit 0x400 enables the PTZ button and 0x10 the colour button. The first row has both (0x413),
    // the second lacks 0x400 (0x13) and the third lacks 0x10 (0x403).
    QTest::newRow("PTZ and colour") << 0 << quint32(0x1 | 0x2 | 0x10 | 0x400) << true << true;
    // The capability decides even for the super user.
    QTest::newRow("no PTZ bit") << 0 << quint32(0x1 | 0x2 | 0x10) << false << true;
    QTest::newRow("no colour bit") << 0 << quint32(0x1 | 0x2 | 0x400) << true << false;
    // With no status table there are no capability bits to go by, and both buttons stay enabled.
    // The 0 in this row is not sent to the recorder.
    QTest::newRow("device without status table") << 1 << quint32(0) << true << true;
}

void tst_VideoControlBarManager::buttonsFollowChannelCapabilities()
{
    QFETCH(int, recorder);
    QFETCH(quint32, capabilities);
    QFETCH(bool, ptzEnabled);
    QFETCH(bool, colourEnabled);
    QVERIFY(start({ recorder == 0 ? kNvr : kDvr }));
    KVGroupChannel* channel = m_client.channel(0, 1);
    KVDevice* device = m_client.groupDevice(0)->device();
    if (recorder == 0) {
        QVERIFY(setChannelState(QStringLiteral("nvr"), 1, 2, 0, capabilities));
        // The change reaches the device some time after the recorder was told, so the test polls
        // until the new bits have arrived. The entry can still be missing, hence the null check
        // before it is read.
        QTRY_VERIFY(device->statusEntry(1) && device->statusEntry(1)->capabilities == capabilities);
    }
    m_grid->openChannel(channel);
    PreviewVideoFrame* tile = m_grid->selectedVideo();
    QVERIFY(tile);

    doubleClick(tile);
    // The bar's current tile is kept apart from its selected one. The buttons, the colour panel
    // and the magnifier work on the current tile, which a double click or the entering mouse sets.
    QCOMPARE(bar()->currentVideo(), tile);
    bar()->updateButtonStatus();
    QCOMPARE(bar()->button(VideoControlBarManager::Ptz)->isEnabled(), ptzEnabled);
    QCOMPARE(bar()->button(VideoControlBarManager::Colour)->isEnabled(), colourEnabled);
}

// A recorder whose picture values run to 255: the panel takes that range, and moving one
// slider leaves the camera's other three values as they were.
void tst_VideoControlBarManager::colourSliderKeepsTheOtherThreeValues()
{
    QVERIFY(start({ kNvr }));
    m_grid->openChannel(m_client.channel(0, 1));
    PreviewVideoFrame* tile = m_grid->selectedVideo();
    QVERIFY(tile && tile->previewVideo());
    // The order is colour, brightness, contrast, saturation. All four values differ, so two that
    // were swapped on the way would show in the checks below.
    tile->previewVideo()->setVideoColor(200, 150, 100, 250, false);
    QCOMPARE(int(videoColour(QStringLiteral("nvr"), 1).saturation), 250);

    doubleClick(tile);
    QCOMPARE(bar()->currentVideo(), tile);
    bar()->showRgbPanel();
    PreviewRgbPanel* panel = bar()->rgbPanel();
    const QList<QSlider*> sliders = panel->findChildren<QSlider*>(QStringLiteral("rgbSlider"));
    QCOMPARE(sliders.size(), 4);
    for (QSlider* slider : sliders)
        QCOMPARE(slider->maximum(), 255);
    QCOMPARE(sliders.at(0)->value(), 200);
    QCOMPARE(sliders.at(3)->value(), 250);
    // Each value shows whole in its box.
    const QList<QSpinBox*> boxes = panel->findChildren<QSpinBox*>();
    QCOMPARE(boxes.size(), 4);
    for (QSpinBox* box : boxes)
        QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->objectName()));

    // Moves the slider by a single step, as a key press does, and so takes the brightness from 150
    // to 151 while the other three must come back unchanged.
    sliders.at(1)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const VideoColorRecord stored = videoColour(QStringLiteral("nvr"), 1);
    QCOMPARE(int(stored.colour), 200);
    QCOMPARE(int(stored.brightness), 151);
    QCOMPARE(int(stored.contrast), 100);
    QCOMPARE(int(stored.saturation), 250);
    panel->hide();
}

void tst_VideoControlBarManager::barFollowsTheMouse()
{
    QVERIFY(start({ kDvr }));
    // Fills tiles 0 and 1 and leaves tile 2 empty for the last step.
    m_grid->openChannels({ m_client.channel(0, 0), m_client.channel(0, 1) });
    PreviewVideoFrame* first = m_grid->videos().at(0);
    PreviewVideoFrame* second = m_grid->videos().at(1);
    PreviewVideoFrame* empty = m_grid->videos().at(2);
    Widget_Video_Controlbar* strip = bar()->controlBar();

    crossTile(first, QEvent::Enter, first->geometry().center());
    QCOMPARE(bar()->currentVideo(), first);
    QVERIFY(strip->isVisible());
    // The bar keeps one pixel free at the sides and at the bottom. For a 320 by 240 tile at (0, 0)
    // and a bar 30 high, bottom() is 239, so the bar covers rows 209 to 238 and columns 1 to 318.
    QCOMPARE(strip->geometry(),
        QRect(first->x() + 1, first->geometry().bottom() - strip->height(), first->width() - 2,
            strip->height()));
    QVERIFY(first->isCoveredByControlBar());

    // Onto the bar: the cursor is still inside the tile, the bar stays.
    crossTile(first, QEvent::Leave, strip->geometry().center());
    QVERIFY(strip->isVisible());
    QCOMPARE(bar()->currentVideo(), first);

    // Another tile with a channel takes the bar.
    crossTile(first, QEvent::Leave, second->geometry().center());
    // The old tile gets its Leave before the new one gets its Enter, the order in which Qt reports
    // a crossing.
    crossTile(second, QEvent::Enter, second->geometry().center());
    QCOMPARE(bar()->currentVideo(), second);
    QVERIFY(strip->isVisible());
    QVERIFY(!first->isCoveredByControlBar());

    // An empty tile hides the bar but leaves the current tile as it was.
    crossTile(second, QEvent::Leave, empty->geometry().center());
    crossTile(empty, QEvent::Enter, empty->geometry().center());
    QVERIFY(strip->isHidden());
    QCOMPARE(bar()->currentVideo(), second);
    QVERIFY(!second->isCoveredByControlBar());
}

void tst_VideoControlBarManager::plainClickResetsTheMagnifier_data()
{
    QTest::addColumn<bool>("moves");
    QTest::addColumn<int>("registrations");
    // The reset shows as two registrations of the draw function while the zoom stays on. A drag
    // must cause none.
    QTest::newRow("plain click") << false << 2;
    QTest::newRow("drag") << true << 0;
}

void tst_VideoControlBarManager::plainClickResetsTheMagnifier()
{
    QFETCH(bool, moves);
    QFETCH(int, registrations);
    QVERIFY(start({ kDvr }));
    m_grid->openChannel(m_client.channel(0, 0));
    PreviewVideoFrame* tile = m_grid->selectedVideo();
    QVERIFY(tile && tile->previewVideo()->previewHandle());
    // Entering makes the tile current, which doSwitchMagnifierMode() needs to know whose magnifier
    // to switch.
    crossTile(tile, QEvent::Enter, tile->geometry().center());
    QCOMPARE(bar()->currentVideo(), tile);
    bar()->doSwitchMagnifierMode();
    QVERIFY(tile->previewVideo()->isZoomOn());

    // Drops the registrations made by switching the magnifier on, so that only those of the click
    // are counted.
    clearCalls();
    const QPointF at(20, 20);
    QMouseEvent press(
        QEvent::MouseButtonPress, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &press);
    if (moves) {
        const QPointF to(60, 50);
        QMouseEvent move(
            QEvent::MouseMove, to, tile->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &move);
    }
    // The release comes at the press point in both rows. A drag therefore has to be recognised
    // from the move in between, not from the distance between press and release.
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, tile->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &release);

    QVERIFY(tile->previewVideo()->isZoomOn());
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterPlayRegisterDrawFun")).size(), registrations);
}

QTEST_MAIN(tst_VideoControlBarManager)
#include "tst_videocontrolbarmanager.moc"
