// The live-view page against simulated recorders: opening from the tree and opening all with
// the layout chosen by channel count, stream changes and their refusals, two-way talk per
// device, device time for a group, the page's screen tour, its saved view state and the date.

#include "livegridfixture.h"

#include "devices/kvgroupchanneltable.h"
#include "liveview/kvvideoscreen.h"
#include "liveview/kvvideoscreenlayoutmanager.h"
#include "liveview/mainviewtree.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/widget_mainview.h"
#include "liveview/widget_mainview_date.h"
#include "mainwindow/mainviewstatus.h"
#include "mainwindow/screenswitchctrlmenu.h"
#include "platform/adapter/kvdeviceevent.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace KVAdapterControl;
using LiveGrid::Recorder;

namespace {

// The DVR has nine channels so that opening all of them needs another layout than the page's first
// one and fills three pages of four tiles.
const QByteArray kFleet = R"({"recorders": [
  {"id": "nvr", "profile": "nvr", "channels": 4, "address": "10.6.0.1", "port": 9000,
   "streams": {"main": {"width": 64, "height": 48, "fps": 2}},
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "dvr", "profile": "older", "channels": 9, "address": "10.6.0.2", "port": 9000,
   "streams": {"main": {"width": 64, "height": 48, "fps": 2}},
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]}
]})";

// These fields must match the entries of kFleet, and the last number is the recorder's channel
// count.
const Recorder kNvr { "nvr", "10.6.0.1", "admin", "Nvr-pass1", 4 };
const Recorder kDvr { "dvr", "10.6.0.2", "admin", "Dvr-pass1", 9 };

// The page's methods take indexes of the shared groups model, so one index serves each of the
// pages.
QModelIndex indexOf(KVModel_Base* item)
{
    return Model_ServiceLocator::groupsModel()->indexOfItem(item);
}

QString text(int number)
{
    return KVLanguage::text(number);
}

} // namespace

// Most tests work on m_page, the page that start() creates, and those about several pages add
// another with addPage(). Menu entries are triggered through the actions of the page's tree, which
// work on its current item, so pick() comes before trigger().
class tst_Widget_MainView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void layoutForChannelCount_data();
    void layoutForChannelCount();
    void openAllChoosesLayoutAndOpensEveryChannel();
    void doubleClickOpensHereOrEnlargesWhereOpen();
    void streamChange_data();
    void streamChange();
    void streamChangeOfTheStreamInUseRestartsNothing();
    void streamNotStoredStillRestartsTheTile();
    void talkRunsPerDevice();
    void closedPageEndsItsTalks();
    void doubleClickOnChannelOfLoggedOutRecorderSaysWhy();
    void talkEndOtherCodesOrNoObjectChangeNothing_data();
    void talkEndOtherCodesOrNoObjectChangeNothing();
    void talkThatFailsToStartStoresNoHandle();
    void deviceTimeForAGroup();
    void pageTourShowsTheNextGridPage();
    void viewStateRoundTrip();
    void remoteConfigurationChecksRightsAndState();
    void dateShowsTextsOfMonthAndWeekday_data();
    void dateShowsTextsOfMonthAndWeekday();
    void demoFleetAsANewUserUsesIt();

private:
    // With oneGroup set, the recorders are placed together in group 0, which the entries for a
    // whole group need.
    bool start(const QList<Recorder>& recorders, bool oneGroup = false);
    // The page's second window: another live-view page of the program.
    Widget_MainView* addPage();
    // Picks an item in the page's tree as the user's click does.
    void pick(Widget_MainView* page, KVModel_Base* item);

    LiveGrid::Client m_client;
    // Owns the pages. An entry can be empty after a test has closed its page, so loops over the
    // list must allow for null.
    std::vector<std::unique_ptr<Widget_MainView>> m_pages;
    // Points at a page owned by m_pages and has to be moved or cleared when that page goes.
    Widget_MainView* m_page = nullptr;
};

void tst_Widget_MainView::initTestCase()
{
    QVERIFY(LiveGrid::setUpOnce());
}

void tst_Widget_MainView::cleanupTestCase()
{
    QKVAdapterRelease();
    KVLanguage::release();
}

void tst_Widget_MainView::cleanup()
{
    // The opener set by a test refers to a local list of that test, so it has to be dropped before
    // anything else can call it. cleanup() also runs after a failed check, when the test could no
    // longer do this itself.
    Widget_MainView::setRemoteConfigOpener({});
    m_page = nullptr;
    // The pages end their previews and talks while the client's devices still exist, so they go
    // before the client stops.
    m_pages.clear();
    m_client.stop();
    QCOMPARE(PreviewRegistry::count(), 0);
}

bool tst_Widget_MainView::start(const QList<Recorder>& recorders, bool oneGroup)
{
    QString error;
    // The position in the list is the row that channel() and groupDevice() take later: with {
    // kNvr, kDvr } row 0 is the NVR and row 1 the DVR.
    if (!m_client.start(kFleet, recorders, &error, oneGroup)) {
        qWarning() << error;
        return false;
    }
    for (int row = 0; row < recorders.size(); ++row) {
        if (!m_client.waitReady(row))
            return false;
    }
    m_page = addPage();
    return m_page != nullptr;
}

Widget_MainView* tst_Widget_MainView::addPage()
{
    m_pages.push_back(std::make_unique<Widget_MainView>());
    Widget_MainView* page = m_pages.back().get();
    page->resize(900, 600);
    page->show();
    // A page that does not appear in time yields null but stays in m_pages, so cleanup() still
    // deletes it.
    return QTest::qWaitForWindowExposed(page) ? page : nullptr;
}

void tst_Widget_MainView::pick(Widget_MainView* page, KVModel_Base* item)
{
    page->groupTree()->setCurrentIndex(indexOf(item));
}

void tst_Widget_MainView::layoutForChannelCount_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("layout");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("8") << 8 << 3;
    // Nine channels still fit index 4 and a tenth moves on to index 5, so this row and the next
    // cover both sides of that step.
    QTest::newRow("9") << 9 << 4;
    QTest::newRow("10: the first ten-tile layout") << 10 << 5;
    QTest::newRow("20") << 20 << 13;
    QTest::newRow("64") << 64 << 16;
    // More channels than 64 lead to 17, the highest index in use: viewStateRoundTrip() counts 18
    // among the values that name no layout.
    QTest::newRow("65") << 65 << 17;
}

void tst_Widget_MainView::layoutForChannelCount()
{
    QFETCH(int, channels);
    QFETCH(int, layout);
    // The function is static, so this test needs neither a recorder nor a page.
    QCOMPARE(Widget_MainView::layoutForChannelCount(channels), layout);
}

void tst_Widget_MainView::openAllChoosesLayoutAndOpensEveryChannel()
{
    QVERIFY(start({ kDvr }));
    // Pins the starting layout, so that the 4 below can only come from opening the nine channels.
    QCOMPARE(m_page->layoutIndex(), 1);
    pick(m_page, m_client.groupDevice(0));
    m_page->groupTree()->action(MainViewTree::DeviceOpenAll)->trigger();
    QCOMPARE(m_page->layoutIndex(), 4);
    QCOMPARE(m_page->videoScreen()->currentLayout(), KVVideoScreenLayoutManager::instance()->layoutAt(4));
    // The count is polled because the tiles need not all be open when trigger() returns.
    QTRY_COMPARE(m_page->videoScreen()->getOpenedVideoCount(), 9);
    QVERIFY(m_page->hasOpenedVideo());

    // Closing all stops every tile of the device.
    m_page->groupTree()->action(MainViewTree::DeviceCloseAll)->trigger();
    QTRY_COMPARE(m_page->videoScreen()->getOpenedVideoCount(), 0);
}

void tst_Widget_MainView::doubleClickOpensHereOrEnlargesWhereOpen()
{
    QVERIFY(start({ kDvr }));
    Widget_MainView* other = addPage();
    QVERIFY(other);
    KVGroupChannel* channel = m_client.channel(0, 2);
    // Groups and devices do not react.
    m_page->doTreeItemDoubleClicked(indexOf(m_client.groupDevice(0)));
    m_page->doTreeItemDoubleClicked(indexOf(m_client.group(0)));
    // One check covers both double clicks above, since a channel opened by either would count
    // here.
    QCOMPARE(m_page->videoScreen()->getOpenedVideoCount(), 0);

    m_page->doTreeItemDoubleClicked(indexOf(channel));
    QCOMPARE(m_page->videoScreen()->getOpenedVideoCount(), 1);
    PreviewVideoFrame* frame = m_page->videoScreen()->selectedVideo();
    // The pointer is tested first, so a missing selection fails the check and does not crash it.
    QVERIFY(frame && frame->channel() == channel);

    // The other page: its first click selects the tile where the channel is open, the double
    // click enlarges it there and opens nothing here.
    other->syncCurrentVideo(indexOf(channel));
    // The click on one page selects a tile on the other, because an open channel is looked up
    // across pages and not just in the page that was clicked.
    QCOMPARE(m_page->videoScreen()->selectedVideo(), frame);
    QCOMPARE(other->videoScreen()->selectedVideo(), nullptr);
    other->doTreeItemDoubleClicked(indexOf(channel));
    QCOMPARE(other->videoScreen()->getOpenedVideoCount(), 0);
    // An enlarged tile shows as a current layout that is not the normal one. The second double
    // click must bring the normal layout back.
    QVERIFY(m_page->videoScreen()->currentLayout() != m_page->videoScreen()->normalLayout());
    other->doTreeItemDoubleClicked(indexOf(channel));
    QCOMPARE(m_page->videoScreen()->currentLayout(), m_page->videoScreen()->normalLayout());
}

void tst_Widget_MainView::streamChange_data()
{
    QTest::addColumn<int>("recorder"); // 0 nvr (kind 3), 1 dvr (no status table)
    QTest::addColumn<quint32>("capabilities");
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("refusal"); // the text shown, or 0 when applied

    // On kind 3 the sub stream needs bit 0x2 and the mobile stream bit 0x4. Here 0x1 | 0x4 is 0x5,
    // which lacks 0x2, so stream 1 is refused; the next row has 0x3 and lacks 0x4, so stream 2 is
    // refused.
    QTest::newRow("sub without its bit on kind 3") << 0 << quint32(0x1 | 0x4) << 1 << 1780;
    QTest::newRow("mobile without its bit on kind 3") << 0 << quint32(0x1 | 0x2) << 2 << 1779;
    QTest::newRow("sub with its bit on kind 3") << 0 << quint32(0x1 | 0x2) << 1 << 0;
    QTest::newRow("mobile with its bit on kind 3") << 0 << quint32(0x1 | 0x4) << 2 << 0;
    // The bits are asked only on kind 3. The 0 is not sent to this recorder, and both streams are
    // accepted.
    QTest::newRow("sub on another kind") << 1 << quint32(0) << 1 << 0;
    QTest::newRow("mobile on another kind") << 1 << quint32(0) << 2 << 0;
}

void tst_Widget_MainView::streamChange()
{
    QFETCH(int, recorder);
    QFETCH(quint32, capabilities);
    QFETCH(int, stream);
    QFETCH(int, refusal);
    QVERIFY(start({ recorder == 0 ? kNvr : kDvr }));
    KVGroupChannel* channel = m_client.channel(0, 1);
    KVDevice* device = m_client.groupDevice(0)->device();
    if (recorder == 0) {
        // The refusals depend on this kind, so a changed profile shows up here and not as a
        // puzzling result further down.
        QCOMPARE(device->deviceType, 3);
        QVERIFY(setChannelState(QStringLiteral("nvr"), 1, 2, 0, capabilities));
        // Waits until the device holds the new bits, because the menu entry would otherwise be
        // judged by the old ones.
        QTRY_VERIFY(device->statusEntry(1) && device->statusEntry(1)->capabilities == capabilities);
    }
    // Starts from the main stream, so that either entry asks for a real change and a refusal can
    // be seen by the value staying 0.
    channel->StreamType = 0;
    pick(m_page, channel);
    const MainViewTree::Entry entry
        = stream == 1 ? MainViewTree::ChannelSubStream : MainViewTree::ChannelMobileStream;
    m_page->groupTree()->action(entry)->trigger();
    // Taken at once and without polling: the refusal is expected by the time trigger() returns.
    const QStringList notes = LiveGrid::takeNotes();
    if (refusal) {
        QCOMPARE(channel->StreamType, ushort(0));
        QVERIFY2(notes.contains(text(refusal)), qPrintable(notes.join('|')));
    } else {
        QCOMPARE(channel->StreamType, ushort(stream));
        QVERIFY(notes.isEmpty());
        // Stored: the table gives it back.
        const QList<KVGroupChannel*> stored = KVGroupChannelTable().getGroupChannels(m_client.groupDevice(0));
        // value(1) gives null for a list that is too short, which turns into -1 and fails the
        // comparison without reading through the pointer. The channels read from the table are
        // separate objects owned by this test, hence the qDeleteAll() below.
        QCOMPARE(stored.value(1) ? int(stored.value(1)->StreamType) : -1, stream);
        qDeleteAll(stored);
    }
}

void tst_Widget_MainView::streamChangeOfTheStreamInUseRestartsNothing()
{
    QVERIFY(start({ kDvr }));
    KVGroupChannel* channel = m_client.channel(0, 0);
    // Set before the channel is opened, so the tile starts with stream 1 and subStream() then asks
    // for the one already running.
    channel->StreamType = 1;
    m_page->videoScreen()->openChannel(channel);
    PreviewVideo* video = PreviewRegistry::findPreview(channel);
    QVERIFY(video && video->isPreviewing());
    // Drops the start made by opening the tile, so the two zeros below speak only of subStream().
    clearCalls();
    m_page->subStream(channel);
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterStopPreview")).size(), 0);
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterStartPreview")).size(), 0);
}

void tst_Widget_MainView::streamNotStoredStillRestartsTheTile()
{
    QVERIFY(start({ kDvr }));
    KVGroupChannel* channel = m_client.channel(0, 0);
    channel->StreamType = 0;
    m_page->videoScreen()->openChannel(channel);
    PreviewVideo* video = PreviewRegistry::findPreview(channel);
    QVERIFY(video && video->isPreviewing());
    QCOMPARE(video->stream(), 0);
    {
        // The block ends the query and its database object before subStream() writes to the table
        // itself.
        KVDatabase db;
        QSqlQuery query(db);
        // The trigger makes each UPDATE of the channel table fail, which gives a storing error
        // while the channel and its preview are in order.
        QVERIFY(
            query.exec(QStringLiteral("CREATE TRIGGER refuse_channel_update BEFORE UPDATE ON TGroupChannel "
                                      "BEGIN SELECT RAISE(FAIL, 'refused'); END")));
    }
    clearCalls();
    m_page->subStream(channel);
    // The channel keeps the new stream although it was not stored. The note tells of the failure,
    // and the tile restarts as it would otherwise.
    QCOMPARE(channel->StreamType, ushort(1));
    QVERIFY(LiveGrid::takeNotes().contains(text(1037)));
    QCOMPARE(video->stream(), 1);
    const QList<Call> starts = callsOf(QStringLiteral("QKVAdapterStartPreview"));
    QCOMPARE(starts.size(), 1);
    // The second argument of the start call is the stream, so this shows that the restart asked
    // the recorder for stream 1.
    QCOMPARE(starts[0].arguments.at(1), qint64(1));
}

void tst_Widget_MainView::talkRunsPerDevice()
{
    QVERIFY(start({ kNvr, kDvr }));
    KVGroupDevice* a = m_client.groupDevice(0);
    KVGroupDevice* b = m_client.groupDevice(1);
    // One action serves each device: it starts or stops the talk of whichever device is current in
    // the tree.
    QAction* talk = m_page->groupTree()->action(MainViewTree::DeviceTalk);
    pick(m_page, a);
    talk->trigger();
    pick(m_page, b);
    talk->trigger();
    QVERIFY(a->device()->talkHandle);
    QVERIFY(b->device()->talkHandle);
    QVERIFY(a->device()->talkHandle != b->device()->talkHandle);

    // The recorder of A ends its talk: only A's handle goes.
    QCOMPARE(endTalks(QStringLiteral("nvr")), 1);
    QTRY_VERIFY(!a->device()->talkHandle);
    QVERIFY(b->device()->talkHandle);

    // The menu stops B's talk.
    clearCalls();
    // B is still the current item from the last pick(), so the same action now finds its talk
    // running and stops it.
    talk->trigger();
    QVERIFY(!b->device()->talkHandle);
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterStopDualtalk")).size(), 1);
    QVERIFY(LiveGrid::takeNotes().isEmpty());
}

// A page that goes (its tab, its window or the exit) ends the talks it started; another
// page's talk goes on.
void tst_Widget_MainView::closedPageEndsItsTalks()
{
    QVERIFY(start({ kNvr, kDvr }));
    KVGroupDevice* a = m_client.groupDevice(0);
    KVGroupDevice* b = m_client.groupDevice(1);
    Widget_MainView* other = addPage();
    QVERIFY(other);
    pick(m_page, a);
    m_page->groupTree()->action(MainViewTree::DeviceTalk)->trigger();
    pick(other, b);
    other->groupTree()->action(MainViewTree::DeviceTalk)->trigger();
    QVERIFY(a->device()->talkHandle);
    QVERIFY(b->device()->talkHandle);

    clearCalls();
    // Emptying the entry deletes the page but keeps the list's length, so the loop can go on.
    // cleanup() clears the empty entry later.
    for (auto& page : m_pages) {
        if (page.get() == m_page)
            page.reset();
    }
    // The old pointer now refers to a deleted page, so it is moved to the one that is left.
    m_page = other;
    QVERIFY(!a->device()->talkHandle);
    QVERIFY(b->device()->talkHandle);
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterStopDualtalk")).size(), 1);
    // The recorder's end of the gone page's talk reaches nobody.
    QCOMPARE(endTalks(QStringLiteral("nvr")), 0);
    other->groupTree()->action(MainViewTree::DeviceTalk)->trigger();
    QVERIFY(!b->device()->talkHandle);
}

void tst_Widget_MainView::doubleClickOnChannelOfLoggedOutRecorderSaysWhy()
{
    QVERIFY(start({ kNvr }));
    KVGroupChannel* channel = m_client.channel(0, 1);
    KVDevice* device = m_client.groupDevice(0)->device();
    QVERIFY(setRecorderOnline(QStringLiteral("nvr"), false));
    // The device has to notice the lost connection by itself, which can take longer than the five
    // seconds QTRY_VERIFY allows by default.
    QTRY_VERIFY_WITH_TIMEOUT(device->status() != DEV_LOGIN, 30000);
    // Notes about the lost connection are dropped here, because the comparison below expects the
    // one answer to the double click and nothing else.
    LiveGrid::takeNotes();
    m_page->doTreeItemDoubleClicked(indexOf(channel));
    QCOMPARE(LiveGrid::takeNotes(), QStringList { text(1036) });
    QVERIFY(!PreviewRegistry::findPreview(channel));
    QVERIFY(setRecorderOnline(QStringLiteral("nvr"), true));
}

void tst_Widget_MainView::talkEndOtherCodesOrNoObjectChangeNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("withObject");
    // Each row differs from a valid end of talk in one point only: the code, the object or the
    // event type. That shows each of the three being checked.
    QTest::newRow("another code") << int(KVEventTalkState) << 351 << true;
    QTest::newRow("no object") << int(KVEventTalkState) << int(KVTalkEndedByDevice) << false;
    QTest::newRow("another event") << int(KVEventConnectionState) << int(KVTalkEndedByDevice) << true;
}

void tst_Widget_MainView::talkEndOtherCodesOrNoObjectChangeNothing()
{
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(bool, withObject);
    QVERIFY(start({ kNvr }));
    KVGroupDevice* a = m_client.groupDevice(0);
    pick(m_page, a);
    m_page->devDualTalk(true);
    KVAdapterHandle handle = a->device()->talkHandle;
    QVERIFY(handle);
    // The event can live on the stack, since sendEvent() delivers it before returning and does not
    // take ownership.
    KVDeviceEvent event(type, code, withObject ? a : nullptr);
    QCoreApplication::sendEvent(m_page, &event);
    QCOMPARE(a->device()->talkHandle, handle);
    // The right event does end it.
    KVDeviceEvent end(KVEventTalkState, KVTalkEndedByDevice, a);
    // Shows that the page does react to this kind of event, without which the unchanged handle
    // above would prove nothing.
    QCoreApplication::sendEvent(m_page, &end);
    QVERIFY(!a->device()->talkHandle);
}

void tst_Widget_MainView::talkThatFailsToStartStoresNoHandle()
{
    QVERIFY(start({ kNvr }));
    KVGroupDevice* a = m_client.groupDevice(0);
    pick(m_page, a);
    // Only the next call fails, so the second try below runs against a recorder that accepts
    // again.
    failNextCall(QStringLiteral("QKVAdapterStartDualtalk"));
    m_page->devDualTalk(true);
    QVERIFY(!a->device()->talkHandle);
    QVERIFY(LiveGrid::takeNotes().contains(text(9761)));
    // The next try starts it.
    m_page->devDualTalk(true);
    QVERIFY(a->device()->talkHandle);

    // A device that is not logged in is refused with its note and keeps its talk.
    a->device()->loginState = DEV_OFFLINE;
    m_page->devDualTalk(true);
    QVERIFY(LiveGrid::takeNotes().contains(text(1036)));
    // With a talk running, devDualTalk() would normally stop it. The handle is still there because
    // the login state is checked before that.
    QVERIFY(a->device()->talkHandle);
    a->device()->loginState = DEV_LOGIN;
}

void tst_Widget_MainView::deviceTimeForAGroup()
{
    QVERIFY(start({ kNvr, kDvr }, true));
    // One recorder takes the old form of the date and time and the other the current one, so a
    // single run covers both.
    setOldDateTimeForm(QStringLiteral("dvr"), true);
    const QDateTime past(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    // The recorder's clock counts microseconds and Qt gives milliseconds, hence the factor of
    // 1000. Midnight on 1 January 2020 is 1577836800000 ms and is passed as 1577836800000000.
    QVERIFY(setRecorderClock(QStringLiteral("nvr"), past.toMSecsSinceEpoch() * 1000));
    QVERIFY(setRecorderClock(QStringLiteral("dvr"), past.toMSecsSinceEpoch() * 1000));
    pick(m_page, m_client.group(0));
    // The times before and after the call enclose the moment of setting, as the exact one is not
    // known here.
    const QDateTime before = QDateTime::currentDateTime();
    m_page->groupTree()->action(MainViewTree::GroupDeviceTime)->trigger();
    const QDateTime after = QDateTime::currentDateTime();
    // One success note for each recorder of the group.
    QCOMPARE(LiveGrid::takeNotes(), QStringList({ text(645), text(645) }));
    // The recorders now keep the PC's local wall clock.
    const auto wall
        = [](const QDateTime& t) { return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch(); };
    // wall() reads local date and time as if they were UTC, the way the recorders keep them: 14:00
    // on the PC counts as 14:00 UTC in any time zone. The margins allow for seconds cut off by the
    // division and for the clock running on until it is read.
    for (const char* id : { "nvr", "dvr" }) {
        const qint64 set = recorderClock(QString::fromLatin1(id)) / 1000000;
        QVERIFY2(set >= wall(before) - 1 && set <= wall(after) + 2, id);
    }

    // A recorder that refuses the set reports its own failure; one that cannot be asked is skipped.
    failNextCall(QStringLiteral("QKVAdapterSetParam"));
    m_page->setDevTimeAll();
    QStringList notes = LiveGrid::takeNotes();
    // Both lists are sorted because it does not matter which recorder reports first, only that one
    // failed and the other was set.
    notes.sort();
    QStringList expected { text(1768), text(645) };
    expected.sort();
    QCOMPARE(notes, expected);
    failNextCall(QStringLiteral("QKVAdapterQueryParamEx"));
    m_page->setDevTimeAll();
    // Only the other recorder's success is reported. The skipped one leaves no note, so the list
    // has a single entry.
    QCOMPARE(LiveGrid::takeNotes(), QStringList({ text(645) }));
}

void tst_Widget_MainView::pageTourShowsTheNextGridPage()
{
    QVERIFY(start({ kDvr }));
    m_page->openAllChannel(m_client.groupDevice(0), QModelIndex());
    m_page->switchScreenLayout(1); // four tiles a page, three pages
    QTRY_COMPARE(m_page->videoScreen()->getOpenedVideoCount(), 9);
    // The tour is measured from wherever the grid stands, without assuming that it shows its first
    // page.
    const int first = m_page->videoScreen()->firstIndex();
    ScreenSwitchCtrlMenu* menu = m_page->screenSwitchMenu();
    menu->findChild<QPushButton*>(QStringLiteral("mSoleApply"))->click();
    auto* remain = m_page->findChild<QLabel*>(QStringLiteral("mRemainTicksLabel"));
    QVERIFY(remain);
    // The ticks are called by hand, so the test does not wait in real time, and no event loop runs
    // in between to add ticks of its own. The first interval is 20 ticks: after 19 the label shows
    // 1 and the page stands still, and the twentieth shows 0 and moves on by four tiles.
    for (int i = 0; i < 19; ++i)
        menu->processSoleScreenSwitch();
    QCOMPARE(remain->text(), KVLanguage::text(698).arg(1));
    QCOMPARE(m_page->videoScreen()->firstIndex(), first);
    menu->processSoleScreenSwitch();
    QCOMPARE(remain->text(), KVLanguage::text(698).arg(0));
    QCOMPARE(m_page->videoScreen()->firstIndex(), first + 4);
}

void tst_Widget_MainView::viewStateRoundTrip()
{
    QVERIFY(start({ kDvr }));
    m_page->switchScreenLayout(2);
    m_page->videoScreen()->openChannel(m_client.channel(0, 3));
    // The three values are the interval index, whether the page tours on its own and whether the
    // tour is on, as the saved fields below show.
    m_page->screenSwitchMenu()->restoreState(3, true, true);
    const MainViewStatus saved = m_page->saveViewState();
    QCOMPARE(saved.screenIndex, 2);
    QCOMPARE(saved.autoSwitchInterval, 3);
    QCOMPARE(saved.autoSwitchIndependent, 1);
    QCOMPARE(saved.autoSwitchIsOn, 1);
    QCOMPARE(saved.streams.size(), 1);
    // Closes the channel on the first page, so the count on the restored page can only come from a
    // tile opened there.
    m_page->stopAllPreview();
    QTRY_COMPARE(m_page->videoScreen()->getOpenedVideoCount(), 0);

    Widget_MainView* restored = addPage();
    restored->restoreViewState(saved);
    QCOMPARE(restored->layoutIndex(), 2);
    QTRY_COMPARE(restored->videoScreen()->getOpenedVideoCount(), 1);
    QVERIFY(restored->screenSwitchMenu()->isRunning());
    QCOMPARE(restored->screenSwitchMenu()->intervalIndex(), 3);

    // A hand-edited file naming no layout keeps the page's layout.
    MainViewStatus edited = saved;
    // Without streams the restore has no channel to open, which leaves the layout as the point
    // under test.
    edited.streams.clear();
    // 18 lies just past the last layout, -1 just before the first and 1000 far outside.
    for (int bad : { 18, -1, 1000 }) {
        edited.screenIndex = bad;
        restored->restoreViewState(edited);
        QCOMPARE(restored->layoutIndex(), 2);
    }
}

void tst_Widget_MainView::remoteConfigurationChecksRightsAndState()
{
    QVERIFY(start({ kNvr }));
    clearCalls();
    QList<KVDevice*> opened;
    // Replaces what would open the configuration and records the device instead. The list is
    // captured by reference, so cleanup() has to remove the opener.
    Widget_MainView::setRemoteConfigOpener([&opened](KVDevice* device) { opened << device; });
    KVGroupDevice* a = m_client.groupDevice(0);
    pick(m_page, a);
    m_page->remoteConfig();
    QCOMPARE(opened, QList<KVDevice*>({ a->device() }));

    a->device()->loginState = DEV_LOGOUT;
    m_page->remoteConfig();
    // The count still stands at the one device opened before, so this call was refused. The later
    // checks of the same number work alike.
    QCOMPARE(opened.size(), 1);
    QVERIFY(LiveGrid::takeNotes().contains(text(1036)));
    a->device()->loginState = DEV_LOGIN;

    // A virtual placement has no remote configuration.
    a->setVirtual(true);
    m_page->remoteConfig();
    QCOMPARE(opened.size(), 1);
    a->setVirtual(false);

    // The rights are asked when the entry runs: another user without them gets nothing, though
    // the page and its menus were made for the first one.
    auto* plain = new KVUser;
    // This user is given an ID and a type but no rights, so whatever the page still allowed would
    // come from the first user.
    plain->ID = 99;
    plain->Type = KVUserType_Operator;
    Model_ServiceLocator::setCurUser(plain);
    pick(m_page, a);
    m_page->remoteConfig();
    QCOMPARE(opened.size(), 1);
    m_page->devDualTalk(true);
    QVERIFY(!a->device()->talkHandle);
    // Counts from the clearCalls() at the start of the test. No talk was tried before this user,
    // so even a single start would be the one that should have been refused.
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterStartDualtalk")).size(), 0);
}

void tst_Widget_MainView::dateShowsTextsOfMonthAndWeekday_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("weekday");
    // Month texts run from 1545 for January, so March is 1547 and December 1556. Weekday texts
    // begin with Sunday at 1524, unlike QDate::dayOfWeek(), which gives Sunday 7: Monday is 1525
    // and Saturday 1530.
    QTest::newRow("Sunday in January") << QDate(2026, 1, 4) << 1545 << 1524;
    QTest::newRow("Monday in March") << QDate(2026, 3, 2) << 1547 << 1525;
    QTest::newRow("Saturday in December") << QDate(2026, 12, 19) << 1556 << 1530;
}

void tst_Widget_MainView::dateShowsTextsOfMonthAndWeekday()
{
    QFETCH(QDate, date);
    QFETCH(int, month);
    QFETCH(int, weekday);
    // Works on its own, without a page, a recorder or being shown, since only the label texts are
    // read.
    Widget_MainView_Date widget;
    widget.showDate(date);
    QCOMPARE(widget.findChild<QLabel*>(QStringLiteral("m_pDatemonth"))->text(), text(month));
    QCOMPARE(widget.findChild<QLabel*>(QStringLiteral("m_pDateweek"))->text(), text(weekday));
    // Day and year are plain numbers without padding: 4 January shows "4".
    QCOMPARE(widget.findChild<QLabel*>(QStringLiteral("m_pDateday"))->text(), QString::number(date.day()));
    QCOMPARE(widget.findChild<QLabel*>(QStringLiteral("m_pDateyear"))->text(), QString::number(date.year()));
}

// The demo fleet laid out beside the program, used as a new user would: a channel opened from
// the tree, all channels of another device opened, a stream changed, the page's tour started and
// a talk begun. With KV_SHOTS_DIR set, the page is saved there as a picture.
void tst_Widget_MainView::demoFleetAsANewUserUsesIt()
{
    // Read from the program's folder, so the ids, addresses and accounts given below have to match
    // that file and not kFleet.
    QFile demo(QDir(KvTest::programFolder()).filePath(QStringLiteral("kvfleet.json")));
    QVERIFY(demo.open(QIODevice::ReadOnly));
    QString error;
    QVERIFY2(m_client.start(demo.readAll(),
                 { { "dvr-older-4", "192.168.1.21", "admin", "shop1234", 4 },
                     { "dvr-analytics-8", "192.168.1.24", "admin", "park2468", 8 } },
                 &error, true),
        qPrintable(error));
    QVERIFY(m_client.waitReady(0));
    QVERIFY(m_client.waitReady(1));
    m_page = addPage();
    QVERIFY(m_page);
    m_page->resize(1100, 700);
    m_page->groupTree()->expandAll();

    // Open from the tree, then every channel of the other device.
    KVGroupChannel* shopChannel = m_client.channel(0, 1);
    // A user's double click begins with a click that selects, so the selection is synchronised
    // before the double click is handled.
    m_page->syncCurrentVideo(indexOf(shopChannel));
    m_page->doTreeItemDoubleClicked(indexOf(shopChannel));
    QCOMPARE(m_page->videoScreen()->getOpenedVideoCount(), 1);
    pick(m_page, m_client.groupDevice(1));
    m_page->groupTree()->action(MainViewTree::DeviceOpenAll)->trigger();
    // The layout follows the eight channels of the chosen device and not the nine that are open in
    // the end, which would give index 4.
    QCOMPARE(m_page->layoutIndex(), 3);
    // The shop channel stays open beside the eight.
    QTRY_COMPARE(m_page->videoScreen()->getOpenedVideoCount(), 9);

    // Sub stream for one open channel restarts its tile with it.
    KVGroupChannel* parkChannel = m_client.channel(1, 0);
    parkChannel->StreamType = 0;
    PreviewVideo* parkTile = PreviewRegistry::findPreview(parkChannel);
    QVERIFY(parkTile);
    pick(m_page, parkChannel);
    m_page->groupTree()->action(MainViewTree::ChannelSubStream)->trigger();
    QCOMPARE(parkTile->stream(), 1);

    // The page's tour and a talk with the shop recorder.
    m_page->screenSwitchMenu()->findChild<QPushButton*>(QStringLiteral("mSoleApply"))->click();
    // Five ticks are fewer than the 20 of the first interval, so these calls do not turn the page.
    for (int i = 0; i < 5; ++i)
        m_page->screenSwitchMenu()->processSoleScreenSwitch();
    pick(m_page, m_client.groupDevice(0));
    m_page->groupTree()->action(MainViewTree::DeviceTalk)->trigger();
    QVERIFY(m_client.groupDevice(0)->device()->talkHandle);
    // Covers the whole run up to here: none of the steps a new user takes may bring up a message.
    QVERIFY(LiveGrid::takeNotes().isEmpty());

    m_page->videoScreen()->setSelectedVideo(parkTile->videoFrame());
    for (PreviewVideoFrame* frame : m_page->videoScreen()->videos()) {
        // Tiles without a channel are passed over. More than one frame is asked for, because a
        // single picture would not show that the stream keeps running.
        if (frame->previewVideo() && frame->channel())
            QTRY_VERIFY(previewFrameCount(frame->previewVideo()->port()) > 1);
    }
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!shots.isEmpty())
        QVERIFY(m_page->grab().save(QDir(shots).filePath(QStringLiteral("h9-liveview-page.png"))));
    // Selecting the tile took the tree to its channel; the talk is stopped from its device.
    pick(m_page, m_client.groupDevice(0));
    m_page->devDualTalk(true);
    QVERIFY(!m_client.groupDevice(0)->device()->talkHandle);
}

QTEST_MAIN(tst_Widget_MainView)
#include "tst_widget_mainview.moc"
