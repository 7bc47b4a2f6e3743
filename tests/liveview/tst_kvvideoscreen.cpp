/*
 * Drives a grid of preview tiles through a running client whose devices are played by simulated
 * recorders. A test stores recorders and logs in, waits until their channels can be opened, builds
 * a grid inside a window, acts on it, and then compares tile order, page start, selection, notes
 * and the adapter's own call log. The steps must keep that order, since a grid needs the window
 * and the channels need the login. After each test the window goes first and the client second,
 * and no preview may be left running. Data functions supply rows, so one body covers many cases.
 */
#include "livegridfixture.h"

#include "devices/kvchangepwdopener.h"
#include "devices/widget_changepwd.h"
#include "liveview/kvvideoscreen.h"
#include "liveview/kvvideoscreenlayout.h"
#include "liveview/kvvideoscreenlayoutmanager.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videocontrolbarmanager.h"
#include "mainwindow/mainviewstatus.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_video_controlbar.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

// The live-view tile grid against simulated recorders: which tile a channel opens in, pages,
// the tile limit, the messages of opening devices and groups, enlarging, swapping, full screen
// and the saved page state.

using namespace KVAdapterControl;
using LiveGrid::Recorder;

namespace {

// The rights decide which channels a recorder refuses: "guard" may view 0 to 2, so only CH4 is
// refused, and "night" may view 0 and 1, so CH3 and CH4 are. The two 32-channel recorders together
// with the 4 channels of "hall" make 68, four more than the ordinary tile limit of 64.
const QByteArray kFleet = R"({"recorders": [
  {"id": "hall", "profile": "older", "channels": 4, "address": "10.4.0.1", "port": 9000,
   "streams": {"main": {"width": 64, "height": 48, "fps": 2}},
   "accounts": [{"user": "admin", "password": "Hall-pass1", "rights": "all"},
                {"user": "guard", "password": "Guard-pass1", "rights": {"live": [0, 1, 2]}},
                {"user": "night", "password": "Night-pass1", "rights": {"live": [0, 1]}}]},
  {"id": "yard", "profile": "older", "channels": 4, "address": "10.4.0.2", "port": 9000,
   "streams": {"main": {"width": 64, "height": 48, "fps": 2}},
   "accounts": [{"user": "admin", "password": "Yard-pass1", "rights": "all"}]},
  {"id": "kiosk", "profile": "older", "onFactoryPassword": true, "channels": 4, "address": "10.4.0.5",
   "port": 9000, "accounts": [{"user": "admin", "password": "482913", "rights": "all"}]},
  {"id": "big1", "profile": "older", "channels": 32, "address": "10.4.0.3", "port": 9000,
   "streams": {"main": {"width": 32, "height": 24, "fps": 1}},
   "accounts": [{"user": "admin", "password": "Big-pass1", "rights": "all"}]},
  {"id": "big2", "profile": "older", "channels": 32, "address": "10.4.0.4", "port": 9000,
   "streams": {"main": {"width": 32, "height": 24, "fps": 1}},
   "accounts": [{"user": "admin", "password": "Big-pass2", "rights": "all"}]}
]})";

// Each constant must agree with its entry in kFleet, because the client stores it as a device and
// logs in with it. The id also names the recorder in setRecorderOnline.
const Recorder kHall { "hall", "10.4.0.1", "admin", "Hall-pass1", 4 };
// All four channels are stored although the account may view three. They still become Available
// after login, so the refusal shows only when a channel is opened.
const Recorder kHallGuard { "hall", "10.4.0.1", "guard", "Guard-pass1", 4 };
const Recorder kHallNight { "hall", "10.4.0.1", "night", "Night-pass1", 4 };
const Recorder kYard { "yard", "10.4.0.2", "admin", "Yard-pass1", 4 };
const Recorder kKiosk { "kiosk", "10.4.0.5", "admin", "482913", 4 };
const Recorder kBig1 { "big1", "10.4.0.3", "admin", "Big-pass1", 32 };
const Recorder kBig2 { "big2", "10.4.0.4", "admin", "Big-pass2", 32 };

// The result is dereferenced unchecked, so the index must be one that the manager holds.
KVVideoScreenLayout& layout(ScreenLayoutIndex index)
{
    return *KVVideoScreenLayoutManager::instance()->layoutAt(index);
}

// Works only after initTestCase has loaded the language file. Qt Test runs initTestCase before the
// data functions, so they may call it too.
QString text(int number)
{
    return KVLanguage::text(number);
}

} // namespace

// Qt Test runs the private slots on one object in the order of declaration, and a slot ending in
// _data fills the table for the slot it is named after. The fields therefore outlive a single
// test, and cleanup() has to bring them back to empty.
class tst_KVVideoScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void openChannelPicksTile_data();
    void openChannelPicksTile();
    void channelPlayingElsewhereMovesToTheSelectedTile();
    void pagesWrapAndCount();
    void openingStopsAtTheTileLimit_data();
    void openingStopsAtTheTileLimit();
    void openMessages_data();
    void openMessages();
    void factoryPasswordDeviceAsksFirst_data();
    void factoryPasswordDeviceAsksFirst();
    void doubleClickEnlargesOnlyATileWithAChannel();
    void swapKeepsOrRestartsPreviews();
    void escapeTogglesFullScreen();
    void contextMenuServesTheTileUnderTheMouse_data();
    void contextMenuServesTheTileUnderTheMouse();
    void savedStateRoundTrip();
    void damagedSavedStateIsClampedOrSkipped_data();
    void damagedSavedStateIsClampedOrSkipped();
    void savedStateOpensNothingWhenSwitchedOff();
    void savedTileWaitsForItsRecordersLogin();
    void deletingAGridWithSoundOnStopsItsTiles();
    void demoFleetGrid();

private:
    // Returns false, with the reason logged, when the fleet or the database cannot be set up.
    bool start(const QList<Recorder>& recorders, bool oneGroup = false);
    KVVideoScreen* newGrid(ScreenLayoutIndex index, QWidget* parent = nullptr);
    int tileOf(KVGroupChannel* channel) const;

    // Declared ahead of m_window and so destroyed after it, the same order that cleanup() follows.
    LiveGrid::Client m_client;
    // Owns the grid through Qt's parent link, except while the grid is shown full screen as a
    // window of its own.
    std::unique_ptr<QWidget> m_window;
    // Does not own the grid. It has to be reset or reassigned whenever the grid is deleted by
    // hand.
    KVVideoScreen* m_grid = nullptr;
};

void tst_KVVideoScreen::initTestCase()
{
    QVERIFY(LiveGrid::setUpOnce());
    // Without loaded texts, both sides of a later comparison could be empty and match, so one text
    // is checked up front.
    QVERIFY(!text(577).isEmpty());
}

void tst_KVVideoScreen::cleanupTestCase()
{
    // Pairs with the QKVAdapterInit in setUpOnce. It runs once, after the last cleanup() has ended
    // the previews and the connections.
    QKVAdapterRelease();
    KVLanguage::release();
}

// Runs after every test function and data row, also when a check failed and the function returned
// early.
void tst_KVVideoScreen::cleanup()
{
    // Tiles go first: they stop their previews.
    m_grid = nullptr;
    // Deletes the grid as a child of the window. The client must still be up at this point,
    // because the tiles refer to its channels.
    m_window.reset();
    m_client.stop();
    QCOMPARE(PreviewRegistry::count(), 0);
    // Polled, because the adapter's count may reach zero a little later than the client's registry
    // does.
    QTRY_COMPARE(livePreviewCount(), 0);
}

// Every test that uses kFleet begins here. With oneGroup the devices share group 0, otherwise each
// has a group in its own row.
bool tst_KVVideoScreen::start(const QList<Recorder>& recorders, bool oneGroup)
{
    QString error;
    if (!m_client.start(kFleet, recorders, &error, oneGroup)) {
        // QVERIFY(start(...)) reports just the failed expression, so the reason is logged here.
        qWarning() << error;
        return false;
    }
    // The settings are written at each start, because some tests change them and the next one must
    // not inherit that. A test wanting another value sets it after start().
    Model_ServiceLocator::appSettings()->liveViewStatus.setBoolValue(true);
    Model_ServiceLocator::appSettings()->autoOpenSound.setBoolValue(false);
    Model_ServiceLocator::appSettings()->enableMultiSound.setBoolValue(false);
    Model_ServiceLocator::appSettings()->channels128 = false;
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 480);
    m_window->show();
    return true;
}

// The parent owns the new grid; without one given, that is m_window, so start() must have run. The
// caller stores the result in m_grid if the helpers and cleanup() are to see it.
KVVideoScreen* tst_KVVideoScreen::newGrid(ScreenLayoutIndex index, QWidget* parent)
{
    auto* grid = new KVVideoScreen(parent ? parent : m_window.get());
    grid->resize(640, 480);
    grid->setLayout(layout(index));
    grid->show();
    return grid;
}

// The index counts through all pages, not within the page shown: in a layout of 4, the first tile
// of the second page is 4. A channel without a tile gives -1, and a null channel would match the
// first empty tile.
int tst_KVVideoScreen::tileOf(KVGroupChannel* channel) const
{
    const QVector<PreviewVideoFrame*>& tiles = m_grid->videos();
    for (int i = 0; i < tiles.size(); ++i) {
        if (tiles.at(i)->channel() == channel)
            return i;
    }
    return -1;
}

void tst_KVVideoScreen::openChannelPicksTile_data()
{
    QTest::addColumn<QList<int>>("openTiles"); // tile i shows channel i of "big1"
    QTest::addColumn<int>("selected"); // -1: no selection
    QTest::addColumn<int>("expectedTile");

    // Tiles 0 and 2 are taken, so the gap at 1 is used rather than the next tile after the last
    // open one.
    QTest::newRow("no selection: first empty tile") << QList<int> { 0, 2 } << -1 << 1;
    // With no empty tile and no selection, tile 3 gives up its channel; no second page is started.
    QTest::newRow("no selection, all open: last tile") << QList<int> { 0, 1, 2, 3 } << -1 << 3;
    QTest::newRow("selected tile with a channel: replaced") << QList<int> { 0, 1, 2 } << 1 << 1;
    // Tile 1 is empty too and comes first, but the selection takes precedence.
    QTest::newRow("selected empty tile") << QList<int> { 0 } << 2 << 2;
}

void tst_KVVideoScreen::openChannelPicksTile()
{
    QFETCH(QList<int>, openTiles);
    QFETCH(int, selected);
    QFETCH(int, expectedTile);
    QVERIFY(start({ kBig1 }));
    QVERIFY(m_client.waitReady(0));
    m_grid = newGrid(ScreenLayout4);
    QCOMPARE(m_grid->videos().size(), 4);
    for (int i : openTiles)
        m_grid->videos().at(i)->setChannel(m_client.channel(0, i));
    // Null clears the selection, so the -1 rows start from none whatever setChannel did before.
    m_grid->setSelectedVideo(selected < 0 ? nullptr : m_grid->videos().at(selected));

    // Channel 10 is in none of the rows, so it cannot already be playing in a tile.
    KVGroupChannel* opened = m_client.channel(0, 10);
    m_grid->openChannel(opened);
    QCOMPARE(tileOf(opened), expectedTile);
    QCOMPARE(m_grid->selectedVideo(), m_grid->videos().at(expectedTile));
    // QCOMPARE wants the same type on both sides, hence the cast of the enum value to int.
    QCOMPARE(opened->previewState(), int(KVGroupChannel::Open));
    // The channels of the other tiles stay where they were.
    for (int i : openTiles) {
        // The expected tile is left out, because the channel it showed before has been replaced
        // there.
        if (i != expectedTile)
            QCOMPARE(tileOf(m_client.channel(0, i)), i);
    }
}

// A channel is moved, not shown twice: it leaves tile 5, appears in tile 1, and the count of open
// tiles stays 1.
void tst_KVVideoScreen::channelPlayingElsewhereMovesToTheSelectedTile()
{
    QVERIFY(start({ kBig1 }));
    QVERIFY(m_client.waitReady(0));
    m_grid = newGrid(ScreenLayout9);
    KVGroupChannel* channel = m_client.channel(0, 0);
    m_grid->videos().at(5)->setChannel(channel);
    QCOMPARE(channel->previewState(), int(KVGroupChannel::Open));
    m_grid->setSelectedVideo(m_grid->videos().at(1));

    m_grid->openChannel(channel);
    QCOMPARE(tileOf(channel), 1);
    QVERIFY(!m_grid->videos().at(5)->channel());
    QCOMPARE(m_grid->getOpenedVideoCount(), 1);
}

void tst_KVVideoScreen::pagesWrapAndCount()
{
    QVERIFY(start({ kBig1 }));
    QVERIFY(m_client.waitReady(0));
    m_grid = newGrid(ScreenLayout4);
    // Attached before the channels open, so that the page text sent during opening is caught as
    // well. last() then holds the newest text.
    QSignalSpy pages(m_grid, &KVVideoScreen::updatePageInfoRequest);
    // Five channels in a layout of 4 fill tiles 0 to 3 and tile 4, which makes two pages starting
    // at 0 and 4.
    m_grid->openChannels(m_client.channels(0).mid(0, 5));
    QCOMPARE(m_grid->getOpenedVideoCount(), 5);
    QVERIFY(!pages.isEmpty());
    QCOMPARE(pages.last().at(0).toString(), text(577).arg(1).arg(2));

    m_grid->nextScreenPage();
    QCOMPARE(m_grid->firstIndex(), 4);
    QCOMPARE(pages.last().at(0).toString(), text(577).arg(2).arg(2));
    // isHidden() tells whether the tile itself was hidden, whatever the state of the windows
    // around it.
    QVERIFY(!m_grid->videos().at(4)->isHidden());
    QVERIFY(m_grid->videos().at(0)->isHidden());
    // The selection follows to the page shown.
    QCOMPARE(m_grid->selectedVideo(), m_grid->videos().at(4));

    // Next on the last page wraps to the first.
    m_grid->nextScreenPage();
    QCOMPARE(m_grid->firstIndex(), 0);
    QCOMPARE(pages.last().at(0).toString(), text(577).arg(1).arg(2));

    // Previous on the first page goes to the page of the last open tile.
    m_grid->lastScreenPage();
    QCOMPARE(m_grid->firstIndex(), 4);
    QCOMPARE(pages.last().at(0).toString(), text(577).arg(2).arg(2));

    // The page of the last open tile empties: the grid comes back to the first page.
    m_grid->videos().at(4)->stopPreview();
    // Tiles 0 to 3 are still open and fit on one page, so the text goes from "2 of 2" to "1 of 1"
    // in the numbers passed to it.
    QCOMPARE(m_grid->firstIndex(), 0);
    QCOMPARE(pages.last().at(0).toString(), text(577).arg(1).arg(1));
}

void tst_KVVideoScreen::openingStopsAtTheTileLimit_data()
{
    QTest::addColumn<bool>("channels128");
    QTest::addColumn<int>("expectedOpen");
    QTest::newRow("64 tiles") << false << 64;
    // 68 is the number of channels stored (32 + 32 + 4), not the limit of this edition. The row
    // shows that opening goes on past 64.
    QTest::newRow("128-channel edition") << true << 68;
}

void tst_KVVideoScreen::openingStopsAtTheTileLimit()
{
    QFETCH(bool, channels128);
    QFETCH(int, expectedOpen);
    QVERIFY(start({ kBig1, kBig2, kHall }));
    for (int row = 0; row < 3; ++row)
        QVERIFY(m_client.waitReady(row));
    // Has to follow start(), which sets it to false, and precede the opening that it is meant to
    // affect.
    Model_ServiceLocator::appSettings()->channels128 = channels128;
    m_grid = newGrid(ScreenLayout16);
    QList<KVGroupChannel*> all = m_client.channels(0) + m_client.channels(1) + m_client.channels(2);
    QCOMPARE(all.size(), 68);

    m_grid->openChannels(all);
    QCOMPARE(m_grid->getOpenedVideoCount(), expectedOpen);
    // The grid adds tiles as channels need them and not by whole pages: 68 channels in a layout of
    // 16 give 68 tiles, not 80.
    QCOMPARE(m_grid->videos().size(), expectedOpen);
    // The channels that found no tile are left alone.
    for (int i = expectedOpen; i < all.size(); ++i)
        QCOMPARE(all.at(i)->previewState(), int(KVGroupChannel::Available));
}

// The message column holds the full text of the one note expected, put together from the numbered
// texts. The opened column counts all open tiles afterwards, including one opened beforehand.
void tst_KVVideoScreen::openMessages_data()
{
    QTest::addColumn<QList<int>>("recorders"); // 0 hall/admin, 1 hall/guard, 2 hall/night, 3 yard
    QTest::addColumn<bool>("openGroup");
    QTest::addColumn<int>("offlineRow"); // the device taken down before opening, -1 none
    QTest::addColumn<int>("openFirst"); // a channel of the first device opened before, -1 none
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("opened");

    const QString offline = QStringLiteral("Channel offline!");
    QTest::newRow("device not logged in") << QList<int> { 3 } << false << 0 << -1 << text(576) << 0;
    // With a single refused channel the note names it; the row below, with two refused, expects
    // the plural text without names.
    QTest::newRow("device, one channel refused")
        << QList<int> { 1 } << false << -1 << -1 << text(573) + QStringLiteral(" CH4 ") + text(1474) << 3;
    QTest::newRow("device, channels refused")
        << QList<int> { 2 } << false << -1 << -1 << text(574) + QLatin1Char(' ') + text(1474) << 2;
    // Asking for the device again reports the channel that already plays, while the other three
    // open: 1 + 3 = 4.
    QTest::newRow("device, one channel already open")
        << QList<int> { 0 } << false << -1 << 0 << text(573) + QStringLiteral(" CH1 ") + offline << 4;
    QTest::newRow("device, all channels opened") << QList<int> { 0 } << false << -1 << -1 << QString() << 4;
    QTest::newRow("group with an offline device") << QList<int> { 0, 3 } << true << 1 << -1 << text(575) << 4;
    // Two channels of "hall" and all four of "yard" open, which makes 6. The note speaks of the
    // refused ones only.
    QTest::newRow("group with refused channels")
        << QList<int> { 2, 3 } << true << -1 << -1 << text(574) + QLatin1Char(' ') + text(1474) << 6;
    // Both findings share one note, the refused channel first and the offline device after it,
    // separated by a space.
    QTest::newRow("group with a refused channel and an offline device")
        << QList<int> { 1, 3 } << true << 1 << -1
        << text(573) + QStringLiteral(" CH4 ") + text(1474) + QLatin1Char(' ') + text(575) << 3;
    // Channels already open are skipped without a word.
    QTest::newRow("group with a channel already open")
        << QList<int> { 0, 3 } << true << -1 << 2 << QString() << 8;
}

void tst_KVVideoScreen::openMessages()
{
    QFETCH(QList<int>, recorders);
    QFETCH(bool, openGroup);
    QFETCH(int, offlineRow);
    QFETCH(int, openFirst);
    QFETCH(QString, message);
    QFETCH(int, opened);

    // The order must match the numbers explained at the recorders column.
    const Recorder choices[] = { kHall, kHallGuard, kHallNight, kYard };
    QList<Recorder> stored;
    for (int choice : recorders)
        stored << choices[choice];
    // A group request needs the devices in one group, so the same flag picks the request and the
    // way the devices are stored.
    QVERIFY(start(stored, openGroup));
    for (int row = 0; row < stored.size(); ++row)
        QVERIFY(m_client.waitReady(row));
    m_grid = newGrid(ScreenLayout16);
    if (offlineRow >= 0) {
        // The recorder goes down only after every device has logged in, and the test then waits
        // until the client has noticed. Otherwise the request could still find the device logged
        // in.
        QVERIFY(setRecorderOnline(QString::fromLatin1(stored.at(offlineRow).id), false));
        QTRY_COMPARE(m_client.groupDevice(offlineRow)->deviceStatus(), int(DEV_OFFLINE));
    }
    // The last tile of the layout is used, so the tiles that the request fills from the front stay
    // free.
    if (openFirst >= 0)
        m_grid->videos().at(15)->setChannel(m_client.channel(0, openFirst));
    // Drops notes raised by the login or the lost connection, so that the ones read below come
    // from the request.
    LiveGrid::takeNotes();

    if (openGroup)
        m_grid->openGroupRequest(m_client.group(0), QModelIndex());
    else
        m_grid->openDeviceRequest(m_client.groupDevice(0), QModelIndex());

    QCOMPARE(m_grid->getOpenedVideoCount(), opened);
    if (message.isEmpty()) {
        // A missing note can only be shown by watching for a while. Here that is 300 ms.
        QVERIFY(!QTest::qWaitFor([] { return !LiveGrid::takeNotes().isEmpty(); }, 300));
    } else {
        QStringList notes;
        // takeNotes() closes what it reads, so each poll adds its texts to the list instead of
        // replacing it.
        QTRY_VERIFY((notes += LiveGrid::takeNotes(), notes.contains(message)));
        // Exactly one text: the outcome is told in a single note, not in one per channel or
        // device.
        QCOMPARE(notes.size(), 1);
    }
}

void tst_KVVideoScreen::factoryPasswordDeviceAsksFirst_data()
{
    QTest::addColumn<QString>("newPassword"); // empty: the operator cancels
    QTest::addColumn<int>("note");
    // An empty password stands for pressing cancel, and the numbers are those of the note expected
    // afterwards.
    QTest::newRow("cancelled") << QString() << 572;
    QTest::newRow("changed") << QStringLiteral("Nw4567") << 571;
}

void tst_KVVideoScreen::factoryPasswordDeviceAsksFirst()
{
    QFETCH(QString, newPassword);
    QFETCH(int, note);
    // The editions whose recorders ask for a new password.
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->setCompany(QStringLiteral("Tamsel"), QStringLiteral("1.0.0"), false);
    // The settings outlive the test, so the values from setUpOnce are put back, also when a check
    // below returns early.
    const auto edition = qScopeGuard(
        [settings] { settings->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false); });
    QVERIFY(start({ kKiosk, kHall }, true));
    QVERIFY(m_client.waitReady(0));
    QVERIFY(m_client.waitReady(1));
    KVDevice* kiosk = m_client.groupDevice(0)->device();
    // Confirms the precondition: if the device did not need a new password, no dialog would come
    // and the rest would prove nothing.
    QVERIFY(KVChangePwdOpener::needsNewPassword(kiosk));
    m_grid = newGrid(ScreenLayout16);

    // Answers the dialog from inside its loop.
    QStringList titles;
    // The request blocks while the dialog is open, but timers still fire inside the dialog's loop,
    // so a timer can press the buttons.
    QTimer answerer;
    answerer.setInterval(5);
    connect(&answerer, &QTimer::timeout, &answerer, [&] {
        // Ticks that come before the dialog is up find no such widget and return without doing
        // anything.
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        auto* body = shell ? shell->findChild<Widget_ChangePwd*>() : nullptr;
        if (!body)
            return;
        // Noted just before answering, so the length of the list tells how often the operator was
        // asked.
        titles << shell->windowTitle();
        // The buttons are found by object name and told apart by order: 0 confirms and 1 cancels.
        const QList<QPushButton*> buttons = body->findChildren<QPushButton*>(QStringLiteral("pushbutton"));
        if (newPassword.isEmpty()) {
            QTest::mouseClick(buttons.value(1), Qt::LeftButton);
            return;
        }
        // Every field with this name gets the same text, so a password and its repetition agree.
        for (QLineEdit* edit : body->findChildren<QLineEdit*>(QStringLiteral("lineedit")))
            edit->setText(newPassword);
        QTest::mouseClick(buttons.value(0), Qt::LeftButton);
    });
    // Must run before the request below, which does not return until the dialog has been answered.
    answerer.start();
    LiveGrid::takeNotes();

    m_grid->openGroupRequest(m_client.group(0), QModelIndex());
    answerer.stop();

    // One title means one question for the device, although it has four channels in the group.
    QCOMPARE(titles, QStringList { text(570) });
    QStringList notes;
    QTRY_VERIFY((notes += LiveGrid::takeNotes(), notes.contains(text(note))));
    // Nothing of the recorder that was asked is opened now; the other one opens.
    QCOMPARE(m_grid->getOpenedVideoCount(), 4);
    for (KVGroupChannel* channel : m_client.channels(1))
        QVERIFY(tileOf(channel) >= 0);
    // For the changed row the recorder itself is asked, so a note claiming success is not enough.
    if (note == 571)
        QTRY_VERIFY(acceptsPassword(QStringLiteral("kiosk"), "admin", newPassword.toLatin1()));
}

void tst_KVVideoScreen::doubleClickEnlargesOnlyATileWithAChannel()
{
    QVERIFY(start({ kBig1 }));
    QVERIFY(m_client.waitReady(0));
    m_grid = newGrid(ScreenLayout4);
    // Six channels fill tiles 0 to 5, so the second page (4 to 7) has two open tiles and two empty
    // ones, 6 and 7.
    m_grid->openChannels(m_client.channels(0).mid(0, 6));
    m_grid->nextScreenPage();
    QCOMPARE(m_grid->firstIndex(), 4);
    // Sends the press ahead of the double click, as a real mouse does, straight to the tile and
    // without moving the cursor.
    auto doubleClick = [](QWidget* tile) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), tile->mapToGlobal(QPointF(10, 10)),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &press);
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(10, 10), tile->mapToGlobal(QPointF(10, 10)),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &twice);
    };

    // An empty tile is selected but not enlarged.
    doubleClick(m_grid->videos().at(6));
    QCOMPARE(m_grid->selectedVideo(), m_grid->videos().at(6));
    QCOMPARE(m_grid->currentLayout(), m_grid->normalLayout());

    doubleClick(m_grid->videos().at(5));
    QCOMPARE(m_grid->currentLayout(), KVVideoScreenLayoutManager::instance()->layoutAt(0));
    // While enlarged, the first index is the tile itself and need not be a multiple of the page
    // size.
    QCOMPARE(m_grid->firstIndex(), 5);
    for (int i = 0; i < m_grid->videos().size(); ++i)
        QCOMPARE(m_grid->videos().at(i)->isHidden(), i != 5);

    // Back to the layout, on the page that holds the tile.
    doubleClick(m_grid->videos().at(5));
    QCOMPARE(m_grid->currentLayout(), m_grid->normalLayout());
    // Tile 5 lies on the page of 4 to 7, so restoring goes from 5 back to 4.
    QCOMPARE(m_grid->firstIndex(), 4);
    for (int i = 0; i < m_grid->videos().size(); ++i)
        QCOMPARE(m_grid->videos().at(i)->isHidden(), i < 4 || i > 7);
}

void tst_KVVideoScreen::swapKeepsOrRestartsPreviews()
{
    QVERIFY(start({ kBig1 }));
    QVERIFY(m_client.waitReady(0));
    m_grid = newGrid(ScreenLayout4);
    m_grid->openChannels(m_client.channels(0).mid(0, 2));
    PreviewVideoFrame* first = m_grid->videos().at(0);
    PreviewVideoFrame* second = m_grid->videos().at(1);
    // The handles identify the running previews: an unchanged handle after the swap means the
    // preview was not started anew.
    const KVAdapterHandle firstHandle = first->previewVideo()->previewHandle();
    const KVAdapterHandle secondHandle = second->previewVideo()->previewHandle();
    QVERIFY(firstHandle && secondHandle);

    // Inside one grid the tiles change places and keep playing.
    clearCalls();
    // The signal is emitted directly, which stands in for dragging one tile onto another.
    emit second->switchVideoFrame(first, second);
    // The frames themselves trade places in the list, each keeping its channel, so nothing has to
    // be reopened.
    QCOMPARE(m_grid->videos().at(0), second);
    QCOMPARE(m_grid->videos().at(1), first);
    QCOMPARE(first->previewVideo()->previewHandle(), firstHandle);
    QCOMPARE(second->previewVideo()->previewHandle(), secondHandle);
    QVERIFY(callsOf(QStringLiteral("QKVAdapterStartPreview")).isEmpty());
    QVERIFY(callsOf(QStringLiteral("QKVAdapterStopPreview")).isEmpty());

    // With a tile of another window both channels move and both previews restart.
    QWidget otherWindow;
    otherWindow.resize(320, 240);
    otherWindow.show();
    auto* other = new KVVideoScreen(&otherWindow);
    other->resize(320, 240);
    other->setLayout(layout(ScreenLayout4));
    other->show();
    KVGroupChannel* third = m_client.channel(0, 2);
    other->videos().at(0)->setChannel(third);
    KVGroupChannel* firstChannel = first->channel();
    clearCalls();
    emit first->switchVideoFrame(other->videos().at(0), first);
    // Here the frames stay in their grids and the channels are exchanged, the opposite of the swap
    // inside one grid.
    QCOMPARE(first->channel(), third);
    QCOMPARE(other->videos().at(0)->channel(), firstChannel);
    // One stop and one start for each of the two tiles, counted from the clearCalls() just before
    // the swap.
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterStartPreview")).size(), 2);
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterStopPreview")).size(), 2);
    // Ends the second grid's preview before cleanup() looks for leftovers. If a check above fails,
    // the destructor of otherWindow deletes the grid instead.
    delete other;
}

void tst_KVVideoScreen::escapeTogglesFullScreen()
{
    QVERIFY(start({ kHall }));
    auto* stack = new QStackedWidget(m_window.get());
    stack->resize(640, 480);
    m_grid = newGrid(ScreenLayout4, stack);
    stack->addWidget(m_grid);
    stack->show();
    // Leaving full screen puts the grid back under the stack, so that resetting m_window deletes
    // it. Without this, a failed check would leave a grid that nobody owns.
    const auto restore = qScopeGuard([this] {
        // A grid left in full screen is a window of its own.
        if (m_grid && m_grid->isFullScreenShown())
            m_grid->dofullOrRestoreScreen();
    });

    QTest::keyClick(m_grid, Qt::Key_Escape);
    QVERIFY(m_grid->isFullScreenShown());
    QVERIFY(m_grid->isWindow());
    QVERIFY(!m_window->isVisible());
    // The grid is taken out of the stack while it is full screen, so its index there is -1.
    QCOMPARE(stack->indexOf(m_grid), -1);

    QTest::keyClick(m_grid, Qt::Key_Escape);
    QVERIFY(!m_grid->isFullScreenShown());
    // The way back returns it to the same stack and makes it the current page again.
    QCOMPARE(m_grid->parentWidget(), stack);
    QCOMPARE(stack->currentWidget(), m_grid);
    QVERIFY(m_window->isVisible());
}

void tst_KVVideoScreen::contextMenuServesTheTileUnderTheMouse_data()
{
    QTest::addColumn<int>("tile"); // -1: the grid's border, outside every tile
    QTest::addColumn<bool>("tileCommands"); // stop, capture, record, PTZ

    QTest::newRow("tile with a channel") << 0 << true;
    QTest::newRow("empty tile") << 2 << false;
    QTest::newRow("outside the tiles") << -1 << false;
}

void tst_KVVideoScreen::contextMenuServesTheTileUnderTheMouse()
{
    QFETCH(int, tile);
    QFETCH(bool, tileCommands);
    QVERIFY(start({ kHall }));
    QVERIFY(m_client.waitReady(0));
    m_grid = newGrid(ScreenLayout4);
    m_grid->openChannel(m_client.channel(0, 0));
    // openChannel leaves its tile selected, so the selection is cleared to show that a click on
    // the border does not bring one.
    if (tile < 0)
        m_grid->setSelectedVideo(nullptr);

    QMenu* menu = m_grid->contextMenu();
    QList<bool> enabled;
    QStringList texts;
    bool shown = false;
    // The menu runs its own loop: it is read and closed from inside it.
    QMetaObject::Connection reader = connect(menu, &QMenu::aboutToShow, this, [&] {
        // aboutToShow comes before the menu's loop starts. The zero timer puts the reading off
        // until that loop runs, when the menu can also be closed.
        QTimer::singleShot(0, menu, [&] {
            shown = true;
            for (QAction* action : menu->actions()) {
                // Separators are left out, so the positions checked below count commands only.
                if (!action->isSeparator()) {
                    enabled << action->isEnabled();
                    texts << action->text();
                }
            }
            // Ends the menu's loop; until then the sendEvent below does not return.
            menu->close();
        });
    });
    // The lambda refers to locals of this function, while the menu may live on with the grid until
    // cleanup().
    const auto disconnectReader = qScopeGuard([&] { disconnect(reader); });
    QWidget* target = tile < 0 ? static_cast<QWidget*>(m_grid) : m_grid->videos().at(tile);
    const QPointF at = tile < 0 ? QPointF(0, 0) : QPointF(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
        Qt::NoModifier);
    QApplication::sendEvent(target, &press);

    QVERIFY(shown);
    // The right click also selects the tile under it; on the border the selection stays empty.
    QCOMPARE(m_grid->selectedVideo(), tile < 0 ? nullptr : m_grid->videos().at(tile));
    // The first four commands act on a tile and need a channel in it. The three after them serve
    // the grid and are enabled in every row.
    QCOMPARE(enabled.mid(0, 4), QList<bool>(4, tileCommands));
    QCOMPARE(enabled.mid(4), QList<bool>(3, true));
    QCOMPARE(texts.at(2), text(562));
    QCOMPARE(texts.at(6), text(580));
}

void tst_KVVideoScreen::savedStateRoundTrip()
{
    QVERIFY(start({ kBig1 }));
    QVERIFY(m_client.waitReady(0));
    m_grid = newGrid(ScreenLayout4);
    m_grid->openChannels(m_client.channels(0).mid(0, 6));
    m_grid->setSelectedVideo(m_grid->videos().at(5));
    // Enlarging the selected tile makes the saved page start 5 instead of 4, so the state covers a
    // start that is not a page boundary.
    m_grid->maxmizeOrRestoreVideo();
    MainViewStatus state;
    m_grid->collectTileState(state);
    QCOMPARE(state.screenBeginIndex, 5);
    QCOMPARE(state.isScreenEnlarge, 1);
    QCOMPARE(state.streams.size(), 6);
    QCOMPARE(state.streams.at(5).isCurSelected, 1);
    QCOMPARE(state.streams.at(5).groupChannelID, m_client.channel(0, 5)->ID);
    // Stops the first grid's previews, so that the tiles checked next can only have been opened by
    // the restore.
    delete m_grid;

    m_grid = newGrid(ScreenLayout4);
    m_grid->restoreTileState(state);
    // Polled, because the restore opens its tiles in a later pass and not within the call.
    QTRY_COMPARE(m_grid->getOpenedVideoCount(), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(tileOf(m_client.channel(0, i)), i);
    QCOMPARE(m_grid->selectedVideo(), m_grid->videos().at(5));
    QCOMPARE(m_grid->currentLayout(), KVVideoScreenLayoutManager::instance()->layoutAt(0));
    QCOMPARE(m_grid->firstIndex(), 5);
    MainViewStatus again;
    m_grid->collectTileState(again);
    // Saving the restored grid gives the same state, so repeated saves and restores do not drift.
    QCOMPARE(again, state);
}

void tst_KVVideoScreen::damagedSavedStateIsClampedOrSkipped_data()
{
    QTest::addColumn<int>("beginIndex");
    QTest::addColumn<int>("videoIndex");
    QTest::addColumn<int>("expectedTile"); // -1: the channel is not opened
    QTest::addColumn<int>("expectedFirst");

    QTest::newRow("tile index far beyond the grid") << 0 << 1000000 << -1 << 0;
    // With the ordinary limit the tiles run from 0 to 63, so 64 is the first index to be skipped.
    QTest::newRow("tile index just beyond the grid") << 0 << 64 << -1 << 0;
    QTest::newRow("negative tile index") << 0 << -3 << -1 << 0;
    // Tile 63 is on the sixteenth page of 4, which starts at 60, so both saved values are accepted
    // unchanged.
    QTest::newRow("last tile of the grid") << 60 << 63 << 63 << 60;
    QTest::newRow("page start far beyond the grid") << 1000000 << 2 << 2 << 0;
    // 40 is a possible page start, but the only open tile is 2, so the grid shows the first page.
    QTest::newRow("page start beyond the open tiles") << 40 << 2 << 2 << 0;
    QTest::newRow("negative page start") << -8 << 2 << 2 << 0;
}

void tst_KVVideoScreen::damagedSavedStateIsClampedOrSkipped()
{
    QFETCH(int, beginIndex);
    QFETCH(int, videoIndex);
    QFETCH(int, expectedTile);
    QFETCH(int, expectedFirst);
    QVERIFY(start({ kBig1 }));
    QVERIFY(m_client.waitReady(0));
    m_grid = newGrid(ScreenLayout4);
    MainViewStatus state;
    state.screenBeginIndex = beginIndex;
    // The second entry names a channel ID that is not stored. It has to be passed over without
    // adding to the count or disturbing the first entry.
    state.streams << StreamStatus { m_client.channel(0, 1)->ID, videoIndex, 0, 0 }
                  << StreamStatus { 987654321, 1, 0, 0 };
    QSignalSpy pages(m_grid, &KVVideoScreen::updatePageInfoRequest);
    m_grid->restoreTileState(state);
    // The page signal marks that the restore pass has run. In the rows that expect no open tile, a
    // count of 0 would already match before it.
    QTRY_VERIFY(!pages.isEmpty());
    QTRY_COMPARE(m_grid->getOpenedVideoCount(), expectedTile < 0 ? 0 : 1);
    QCOMPARE(tileOf(m_client.channel(0, 1)), expectedTile);
    // An index of 1000000 must not make the grid lay out tiles up to that number.
    QVERIFY(m_grid->videos().size() <= KVVideoScreen::tileLimit());
    QCOMPARE(m_grid->firstIndex(), expectedFirst);
    // Only the page shown is on screen, whatever pages were laid out on the way.
    for (int i = 0; i < m_grid->videos().size(); ++i)
        QCOMPARE(!m_grid->videos().at(i)->isHidden(), i >= expectedFirst && i < expectedFirst + 4);
}

void tst_KVVideoScreen::savedStateOpensNothingWhenSwitchedOff()
{
    QVERIFY(start({ kHall }));
    QVERIFY(m_client.waitReady(0));
    // Set after start(), which turns it on.
    Model_ServiceLocator::appSettings()->liveViewStatus.setBoolValue(false);
    m_grid = newGrid(ScreenLayout4);
    MainViewStatus state;
    state.streams << StreamStatus { m_client.channel(0, 0)->ID, 0, 1, 0 };
    m_grid->restoreTileState(state);
    // Nothing is expected to happen, so the grid is watched for 1.5 s, and any tile opening in
    // that time fails the test.
    QVERIFY(!QTest::qWaitFor([this] { return m_grid->getOpenedVideoCount() > 0; }, 1500));
}

// A recorder that logs in only after the restore ran still gets its saved tile back, and until
// then a save keeps the tile.
void tst_KVVideoScreen::savedTileWaitsForItsRecordersLogin()
{
    QVERIFY(start({ kHall }));
    QVERIFY(m_client.waitReady(0));
    KVGroupChannel* channel = m_client.channel(0, 1);
    KVDevice* device = m_client.groupDevice(0)->device();
    QVERIFY(KVAdapterControl::setRecorderOnline(QStringLiteral("hall"), false));
    // Losing and regaining a connection may take longer than the usual five seconds of QTRY, hence
    // the long limits here and below.
    QTRY_VERIFY_WITH_TIMEOUT(device->status() != DEV_LOGIN, 30000);

    m_grid = newGrid(ScreenLayout4);
    MainViewStatus state;
    state.streams << StreamStatus { channel->ID, 2, 1, 0 };
    QSignalSpy pages(m_grid, &KVVideoScreen::updatePageInfoRequest);
    m_grid->restoreTileState(state);
    // Taken between the call and its pass: a save at that moment must write the tiles still to be
    // restored, or they would be lost.
    MainViewStatus beforePass;
    m_grid->collectTileState(beforePass);
    QCOMPARE(beforePass.streams, state.streams);
    QTRY_VERIFY(!pages.isEmpty());
    QCOMPARE(m_grid->getOpenedVideoCount(), 0);
    MainViewStatus whileWaiting;
    // The pass has run and opened nothing, yet the tile is still part of the state, now as one
    // that waits for its recorder.
    m_grid->collectTileState(whileWaiting);
    QCOMPARE(whileWaiting.streams, state.streams);

    QVERIFY(KVAdapterControl::setRecorderOnline(QStringLiteral("hall"), true));
    QTRY_COMPARE_WITH_TIMEOUT(m_grid->getOpenedVideoCount(), 1, 30000);
    // The channel goes to its saved tile 2, not to the first empty one, which would be 0.
    QCOMPARE(tileOf(channel), 2);
    QVERIFY(m_grid->waitingTiles().isEmpty());
}

void tst_KVVideoScreen::deletingAGridWithSoundOnStopsItsTiles()
{
    QVERIFY(start({ kHall }));
    QVERIFY(m_client.waitReady(0));
    m_grid = newGrid(ScreenLayout4);
    m_grid->openChannels(m_client.channels(0).mid(0, 2));
    m_grid->setSelectedVideo(m_grid->videos().at(1));
    m_grid->videos().at(1)->setSound(true);
    QVERIFY(m_grid->videos().at(1)->previewVideo()->isSoundOn());
    // Both previews must be live in the adapter first, or the zero checked at the end would say
    // nothing.
    QTRY_VERIFY(livePreviewCount() == 2);

    // Tiles closing their sound report it to the grid as they go.
    delete m_grid;
    m_grid = nullptr;
    // The window and the client are still up here, so it is the deletion of the grid alone that
    // ended the previews.
    QCOMPARE(PreviewRegistry::count(), 0);
    QTRY_COMPARE(livePreviewCount(), 0);
}

// The demo fleet's recorders in a 4 x 4 grid, one tile enlarged afterwards. With KV_SHOTS_DIR set,
// both pictures are saved there for a look.
void tst_KVVideoScreen::demoFleetGrid()
{
    QFile demo(QDir(KvTest::programFolder()).filePath(QStringLiteral("kvfleet.json")));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QString error;
    // Starts the client directly, because start() loads kFleet. The window is therefore made here
    // as well, and each device gets its own group.
    QVERIFY2(m_client.start(demo.readAll(),
                 { { "dvr-older-4", "192.168.1.21", "admin", "shop1234", 4 },
                     { "dvr-analytics-8", "192.168.1.24", "admin", "park2468", 8 } },
                 &error),
        qPrintable(error));
    QVERIFY(m_client.waitReady(0));
    QVERIFY(m_client.waitReady(1));
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 600);
    m_grid = newGrid(ScreenLayout16);
    m_grid->resize(800, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    m_grid->openGroupRequest(m_client.group(0), QModelIndex());
    m_grid->openDeviceRequest(m_client.groupDevice(1), QModelIndex());
    // Four channels from the group and eight from the device fill 12 of the 16 tiles, with none
    // refused.
    QCOMPARE(m_grid->getOpenedVideoCount(), 12);
    for (int i = 0; i < 12; ++i) {
        PreviewVideo* tile = m_grid->videos().at(i)->previewVideo();
        QVERIFY(tile->previewHandle());
        // More than one frame per tile shows a running picture and not just an opened preview.
        QTRY_VERIFY(previewFrameCount(tile->port()) > 1);
    }
    PreviewVideoFrame* chosen = m_grid->videos().at(5);
    m_grid->setSelectedVideo(chosen);
    QCursor::setPos(m_grid->mapToGlobal(chosen->geometry().center()));
    // Sent by hand, so that showing the control bar does not depend on the platform reporting the
    // moved cursor.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), chosen->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(chosen, &enter);
    QVERIFY(m_grid->controlBarManager()->controlBar()->isVisible());
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!shots.isEmpty())
        QVERIFY(m_window->grab().save(QDir(shots).filePath(QStringLiteral("h7-grid.png"))));

    m_grid->maxmizeOrRestoreVideo();
    QCOMPARE(m_grid->currentLayout(), KVVideoScreenLayoutManager::instance()->layoutAt(0));
    // Waits for the new geometry: in a grid 800 wide the enlarged picture becomes 796.
    QTRY_COMPARE(chosen->previewVideo()->width(), m_grid->width() - 4);
    // Counted after enlarging, so the frames awaited next prove that the picture goes on in its
    // new size.
    const quint64 frames = previewFrameCount(chosen->previewVideo()->port());
    QTRY_VERIFY(previewFrameCount(chosen->previewVideo()->port()) > frames + 1);
    if (!shots.isEmpty())
        QVERIFY(m_window->grab().save(QDir(shots).filePath(QStringLiteral("h7-enlarged.png"))));
}

// Creates the application and runs the slots. The moc file has to be included below it, because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_KVVideoScreen)
#include "tst_kvvideoscreen.moc"
