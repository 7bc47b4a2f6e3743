/*
 * Works the whole playback page as a user would, by ticking channels and clicking buttons, and
 * compares tiles, ruler and notes with the state of simulated recorders. startClient() loads the
 * recorders, fixes their clocks, waits for the logins and shows the page; putRecordings() then
 * decides what the searched day holds and searchDay() runs the search. Since notes and adapter
 * calls pile up, they are taken or cleared just before the action a test looks at. cleanup()
 * destroys the page before the client and then requires that no single or synchronous playback
 * remains. The last test uses the demo fleet and builds its page itself.
 */
#include "../liveview/livegridfixture.h"

#include "devices/kvchangepwdopener.h"
#include "devices/kvviewpages.h"
#include "devices/widget_changepwd.h"
#include "mainwindow/widget_void.h"
#include "playback/kvplaybackrules.h"
#include "playback/widget_playback.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "playback/widget_playback_videos.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvcalendarbutton.h"
#include "widgets/kvdragpayload.h"
#include "widgets/kvtreeview.h"
#include "widgets/widget_video.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

// The remote playback page over simulated recorders: day and month searches with their
// messages, playing alone and in step, layouts and the distributor's requests.

namespace {

using KvTest::colouredPixels;
using KvTest::distinctColours;
using KvTest::drawnIn;
using KvTest::placeIn;

// The ids and addresses must agree with those in startClient(). The guard account sees four
// channels live but may play back channel 0 alone, which gives the refused channels of the message
// test; kiosk is the recorder still on its factory password.
const QByteArray Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "recordings": {"days": 40, "fileMinutes": 60, "type": 1},
   "accounts": [{"user": "admin", "password": "pw"},
                {"user": "guard", "password": "g", "rights": {"live": [0, 1, 2, 3], "playback": [0]}}]},
  {"id": "nvr", "name": "Gate NVR", "profile": "older", "channels": 4, "address": "10.1.0.2", "port": 9000,
   "recordings": {"days": 40, "fileMinutes": 60, "type": 1},
   "accounts": [{"user": "admin", "password": "pw"},
                {"user": "guard", "password": "g", "rights": {"live": [0, 1, 2, 3], "playback": [0]}}]},
  {"id": "kiosk", "profile": "older", "onFactoryPassword": true, "channels": 4, "address": "10.1.0.5",
   "port": 9000, "recordings": {"days": 40, "fileMinutes": 60, "type": 1},
   "accounts": [{"user": "admin", "password": "482913", "rights": "all"}]}
]})";

// The day shown in the calendar and filled by putRecordings(). It lies before Clock, so for the
// recorders it is over.
const QDate Day(2024, 2, 19);
const QDateTime Clock(QDate(2024, 2, 20), QTime(12, 0, 0), Qt::UTC);

// The page is found by the distributor as the main window shows it.
class Pages : public KVViewPages
{
public:
    QList<QObject*> pages() const override { return { page }; }
    // Not owned. cleanup() withdraws the instance before the page is destroyed, so the distributor
    // does not come across a dead page.
    QObject* page = nullptr;
};

// Where a row of the ruler lies in a picture of the widget top.
QRect rulerRowIn(QWidget* top, const Widget_Playback_TimeCtrl* ruler, int row)
{
    // Row 0 starts right under the header and row 1 one row height further down. The ruler must
    // lie inside top for mapTo().
    const int y = Widget_Playback_TimeCtrl::HeaderHeight + row * Widget_Playback_TimeCtrl::RowHeight;
    return QRect(ruler->mapTo(top, QPoint(0, y)), QSize(ruler->width(), Widget_Playback_TimeCtrl::RowHeight));
}

} // namespace

class tst_Widget_Playback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void daySearchMessages_data();
    void daySearchMessages();
    void daySearchWhileATilePlaysChangesNothing();
    void monthSearchMarksTheRecordersDays();
    void monthSearchStopsAtADeviceNotLoggedIn();
    void calendarDayForgetsIdleTiles();
    void searchLocksWhilePlayingAlone();
    void synchronousPlayTakesTheLastTileWithRecordsAsReference();
    void synchronousPointerFollowsTheReferenceStream();
    void failedSynchronousCreatePlaysNothing();
    void synchronousStopResetsEverything();
    void dropDuringSynchronousPlayIsRefused();
    void droppedChannelPlaysAtOnce();
    void soundButtonTogglesTheCurrentTilesSound_data();
    void soundButtonTogglesTheCurrentTilesSound();
    void oneTileButtonCycles();
    void doubleClickTogglesLayouts();
    void controlButtonsFollowTheMode_data();
    void controlButtonsFollowTheMode();
    void noticeOfStoppedPlaybackStopsAll();
    void channelLeavingTheTreeStopsItsTile();
    void fullScreenTakesTheGridOutAndBack();
    void dropsFromOutsideTheProcessAreRefused();
    void factoryPasswordDeviceAsksBeforeSearching_data();
    void factoryPasswordDeviceAsksBeforeSearching();
    void userFindsAndPlaysDemoRecordings();

private:
    // Stores the recorders, the first one logged in with the given account.
    bool startClient(const char* user, const char* password, bool withKiosk = false);
    // Here and in the other helpers device is the position in startClient()'s list: 0 is dvr, 1 is
    // nvr and 2 is kiosk where it was asked for.
    void check(const QList<int>& channels, int device = 0);
    void putRecordings(int device, int channel, bool present);
    // The tile's number is also its row in the ruler, which is why the tests use one index for
    // both.
    Widget_Playback_Video* tile(int i) const { return m_page->videos().at(i); }
    void searchDay(const QList<int>& channels, int device = 0);

    LiveGrid::Client m_client;
    std::unique_ptr<Widget_Playback> m_page;
    Pages m_pages;
};

void tst_Widget_Playback::initTestCase()
{
    QVERIFY(LiveGrid::setUpOnce());
}

void tst_Widget_Playback::cleanupTestCase()
{
    QKVAdapterRelease();
    KVLanguage::release();
}

// Returns false as soon as a step fails, and the tests then stop at their QVERIFY. On success the
// lists of notes and calls are empty, so what a test finds there came after this call.
bool tst_Widget_Playback::startClient(const char* user, const char* password, bool withKiosk)
{
    QString error;
    // The given account is used for dvr alone; nvr logs in as admin throughout, so it stays
    // available when dvr is restricted.
    QList<LiveGrid::Recorder> recorders { { "dvr", "10.1.0.1", user, password, 4 },
        { "nvr", "10.1.0.2", "admin", "pw", 4 } };
    if (withKiosk)
        recorders.append({ "kiosk", "10.1.0.5", "admin", "482913", 4 });
    if (!m_client.start(Fleet, recorders, &error)) {
        qWarning() << error;
        return false;
    }
    // The clocks of the three recorders are set even when kiosk is not stored in the client, as
    // the fleet contains it anyway. The factor 1000 turns milliseconds into microseconds.
    for (const char* id : { "dvr", "nvr", "kiosk" })
        KVAdapterControl::setRecorderClock(QLatin1String(id), Clock.toMSecsSinceEpoch() * 1000);
    for (int row = 0; row < recorders.size(); ++row) {
        if (!m_client.waitReady(row))
            return false;
    }
    m_page = std::make_unique<Widget_Playback>();
    m_page->setObjectName(QStringLiteral("playback"));
    m_page->resize(1100, 760);
    // Set before the page is shown, so that searches ask for Day and not for the computer's date.
    m_page->calendar()->setDate(Day);
    m_page->show();
    if (!QTest::qWaitForWindowExposed(m_page.get()))
        return false;
    // The pointer is filled in before the instance is published, so pages() does not hand out
    // null.
    m_pages.page = m_page.get();
    KVViewPages::setInstance(&m_pages);
    // Logging in and showing the page may leave notes and calls behind, so both are emptied last.
    LiveGrid::takeNotes();
    KVAdapterControl::clearCalls();
    return true;
}

void tst_Widget_Playback::init()
{
    // Tiles must start silent, as the sound test expects the sound off before its first click.
    Model_ServiceLocator::appSettings()->autoOpenSound.setBoolValue(false);
}

// Several tests end while tiles still play, and destroying the page has to stop them. The counts
// come last, so a playback that survives both page and client fails the test.
void tst_Widget_Playback::cleanup()
{
    KVViewPages::setInstance(nullptr);
    m_page.reset();
    m_client.stop();
    QCOMPARE(KVAdapterControl::netPlayCount(), 0);
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
}

// Ticks channels through the model, 2 being the value of Qt::Checked. A tick also starts a month
// search, so a test that counts queries has to clear the call log afterwards.
void tst_Widget_Playback::check(const QList<int>& channels, int device)
{
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    for (int n : channels) {
        const QModelIndex index = model->indexOfItem(m_client.channel(device, n));
        QVERIFY(index.isValid());
        model->setData(index, 2, ChannelCheckRole);
    }
}

// With present set, the day holds two recordings, 08:00 to 09:00 and 10:00 to 12:00. A device
// other than 0 is taken as nvr, so kiosk cannot be filled from here.
void tst_Widget_Playback::putRecordings(int device, int channel, bool present)
{
    const QString id = device == 0 ? QStringLiteral("dvr") : QStringLiteral("nvr");
    if (present) {
        QVERIFY(KVAdapterControl::setRecordings(id, channel, Day,
            { KVAdapterControl::recordSegment(Day, QTime(8, 0, 0), QTime(9, 0, 0), 1, 1000),
                KVAdapterControl::recordSegment(Day, QTime(10, 0, 0), QTime(12, 0, 0), 1, 1000) }));
    } else {
        // Needed for an empty day, because the fleet gives its recorders recordings by itself.
        QVERIFY(KVAdapterControl::clearRecordings(id, channel, Day));
    }
}

void tst_Widget_Playback::searchDay(const QList<int>& channels, int device)
{
    check(channels, device);
    // Taken between the ticks and the click, so that notes from the month searches started by
    // ticking do not mix with those of the day search.
    LiveGrid::takeNotes();
    QTest::mouseClick(m_page->searchButton(), Qt::LeftButton);
}

void tst_Widget_Playback::daySearchMessages_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QList<int>>("withRecordings");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QList<int>>("filledRows");

    QTest::newRow("nothing checked") << QByteArray("admin") << QList<int>() << QList<int>()
                                     << KVLanguage::text(1104) << QList<int>();
    // Refused channels are listed by their number counted from 1, so channel 2 appears as "3,". As
    // channel 0 holds nothing, the text for an empty result follows in the same note.
    QTest::newRow("one refused, one empty")
        << QByteArray("guard") << QList<int>({ 0, 2 }) << QList<int>()
        << QStringLiteral("3,") + KVLanguage::text(1474) + KVLanguage::text(1105) << QList<int>();
    // Once something is found, the note names the refused channel and nothing more.
    QTest::newRow("one refused, one found")
        << QByteArray("guard") << QList<int>({ 0, 2 }) << QList<int>({ 0 })
        << QStringLiteral("3,") + KVLanguage::text(1474) << QList<int>({ 0 });
    QTest::newRow("all empty") << QByteArray("admin") << QList<int>({ 0, 1 }) << QList<int>()
                               << KVLanguage::text(1088) << QList<int>();
    // One channel with recordings is enough for the search to stay silent about the empty one.
    QTest::newRow("first empty") << QByteArray("admin") << QList<int>({ 0, 1 }) << QList<int>({ 1 })
                                 << QString() << QList<int>({ 1 });
}

void tst_Widget_Playback::daySearchMessages()
{
    QFETCH(QByteArray, user);
    QFETCH(QList<int>, checked);
    QFETCH(QList<int>, withRecordings);
    QFETCH(QString, note);
    QFETCH(QList<int>, filledRows);
    QVERIFY(startClient(user.constData(), user == "admin" ? "pw" : "g"));
    // Sets the four channels whether ticked or not, so that the recordings the fleet brings along
    // do not get into the result.
    for (int n = 0; n < 4; ++n)
        putRecordings(0, n, withRecordings.contains(n));

    searchDay(checked);
    const QStringList notes = LiveGrid::takeNotes();
    if (note.isEmpty())
        QVERIFY2(notes.isEmpty(), qPrintable(notes.join(u'|')));
    else
        QCOMPARE(notes, QStringList({ note }));
    // The search uses up the ticks and gives its button back, also when it ended with a message.
    QVERIFY(Model_ServiceLocator::groupsModel()->checkedChannels().isEmpty());
    QVERIFY(m_page->searchButton()->isEnabled());
    for (int row = 0; row < 4; ++row) {
        // Ruler and tile have to agree, since play goes by the tile's flag while the user sees the
        // bars.
        QCOMPARE(m_page->timeCtrl()->entryCount(row) > 0, filledRows.contains(row));
        QCOMPARE(tile(row)->recordsPresent(), filledRows.contains(row));
    }
    // Searched channels take the tiles in order, found or not.
    if (checked.size() == 2 && user == "admin")
        QCOMPARE(tile(1)->channel(), m_client.channel(0, checked.at(1)));
}

void tst_Widget_Playback::daySearchWhileATilePlaysChangesNothing()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    putRecordings(0, 1, true);
    searchDay({ 0 });
    QVERIFY(tile(0)->recordsPresent());
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(tile(0)->playHandle());
    const int entries = m_page->timeCtrl()->entryCount(0);

    // Channel 1 does have recordings, so a search that was carried out would show in the ruler or
    // in a tile.
    searchDay({ 1 });
    QVERIFY(LiveGrid::takeNotes().isEmpty());
    // The ticks are cleared even though nothing was searched.
    QVERIFY(Model_ServiceLocator::groupsModel()->checkedChannels().isEmpty());
    QVERIFY(tile(0)->playHandle());
    QCOMPARE(tile(0)->channel(), m_client.channel(0, 0));
    QCOMPARE(m_page->timeCtrl()->entryCount(0), entries);
    QCOMPARE(m_page->timeCtrl()->entryCount(1), 0);
    QVERIFY(m_page->isPlaying());
}

void tst_Widget_Playback::monthSearchMarksTheRecordersDays()
{
    QVERIFY(startClient("admin", "pw"));
    check({ 0, 2 });
    const QList<KVAdapterControl::Call> queries
        = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterQueryRecord"));
    // One month query per check, each for all channels checked so far.
    QVERIFY(!queries.isEmpty());
    // Argument 0 of a logged query is its kind, and argument 1, used below, is the channel mask.
    for (const KVAdapterControl::Call& call : queries)
        QCOMPARE(call.arguments.value(0), qint64(KVRecordQueryMonth));
    KVAdapterControl::clearCalls();
    m_page->searchRecFilesByMonth();
    const QList<KVAdapterControl::Call> last
        = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterQueryRecord"));
    // A query covers one channel, so two ticked channels give two queries with the masks 1 << 0 =
    // 1 and 1 << 2 = 4, in the order of the channels.
    QCOMPARE(last.size(), 2);
    QCOMPARE(last.at(0).arguments.value(1), qint64(1 << 0));
    QCOMPARE(last.at(1).arguments.value(1), qint64(1 << 2));

    // Exactly the days the recorder holds in that month.
    QSet<QDate> expected;
    for (QDate d(Day.year(), Day.month(), 1); d.month() == Day.month(); d = d.addDays(1)) {
        // A day counts if either channel has something, as the calendar has one mark for both.
        if (!KVAdapterControl::recordings(QStringLiteral("dvr"), 0, d).isEmpty()
            || !KVAdapterControl::recordings(QStringLiteral("dvr"), 2, d).isEmpty())
            expected.insert(d);
    }
    QVERIFY(!expected.isEmpty());
    auto marked = [this]() {
        QSet<QDate> days;
        for (int i = 0; i < KvCalendar::DayCount; ++i) {
            KvCalendarButton* cell = m_page->calendar()->dayButton(i);
            // The calendar has cells for days of the neighbouring months too, which are left out
            // here.
            if (cell && cell->isMarked() && cell->date().month() == Day.month())
                days.insert(cell->date());
        }
        return days;
    };
    // Retried, because the days are reported by events that may still be on their way.
    QTRY_COMPARE(marked(), expected);
}

void tst_Widget_Playback::monthSearchStopsAtADeviceNotLoggedIn()
{
    QVERIFY(startClient("admin", "pw"));
    QVERIFY(KVAdapterControl::setRecorderOnline(QStringLiteral("dvr"), false));
    // The status changes only when the client has noticed the loss, and the ticks below depend on
    // it.
    QTRY_VERIFY(m_client.groupDevice(0)->deviceStatus() != DEV_LOGIN);
    check({ 0 }, 1);
    // Cleared after the first tick, whose own query would otherwise be counted.
    KVAdapterControl::clearCalls();
    check({ 1 }, 0);
    check({ 2 }, 1);
    // The first channel's device is logged in, the second's is not: the search ends there.
    const QList<KVAdapterControl::Call> queries
        = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterQueryRecord"));
    // The second tick searches nvr 0 and stops at dvr 1; the third searches nvr 0 again and stops
    // at dvr 1 before reaching nvr 2. That makes two queries, where going on past dvr would make
    // three.
    QCOMPARE(queries.size(), 2);
    QCOMPARE(KVAdapterControl::recorderOf(queries.at(0).handle), QStringLiteral("nvr"));
    QCOMPARE(KVAdapterControl::recorderOf(queries.at(1).handle), QStringLiteral("nvr"));
}

void tst_Widget_Playback::calendarDayForgetsIdleTiles()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    searchDay({ 0 });
    QVERIFY(tile(0)->channel());
    // Emitted by hand with the date unchanged: the signal alone makes an idle tile give up its
    // channel and its row.
    emit m_page->calendar()->dateChanged();
    QVERIFY(!tile(0)->channel());
    QCOMPARE(m_page->timeCtrl()->entryCount(0), 0);
}

void tst_Widget_Playback::searchLocksWhilePlayingAlone()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    putRecordings(0, 1, true);
    searchDay({ 0, 1 });
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(tile(0)->playHandle() && tile(1)->playHandle());
    QVERIFY(!m_page->synchronousBox()->isEnabled());
    QVERIFY(!m_page->calendar()->isEnabled());
    // Tile 1 still plays, so the calendar has to stay locked; it is released when the page's stop
    // button has ended the playback.
    tile(0)->stop();
    QVERIFY(!m_page->calendar()->isEnabled());
    QTest::mouseClick(m_page->controlButton("m_pBtnStop"), Qt::LeftButton);
    QVERIFY(!m_page->isPlaying());
    QVERIFY(m_page->synchronousBox()->isEnabled());
    QVERIFY(m_page->calendar()->isEnabled());
}

void tst_Widget_Playback::synchronousPlayTakesTheLastTileWithRecordsAsReference()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    putRecordings(0, 1, false);
    putRecordings(0, 2, true);
    // The channels take tiles 0, 1 and 2. Tile 1 has no records, so the last tile that can serve
    // as reference is 2.
    searchDay({ 0, 1, 2 });
    m_page->synchronousBox()->setChecked(true);
    // Keeps the queries of the search out of the log, whose order is compared below.
    KVAdapterControl::clearCalls();
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(m_page->syncHandle());
    QCOMPARE(m_page->syncRequest().referenceWindow, 2);
    // The request carries the connection of the reference tile's recorder, through which the
    // played time is asked later.
    QCOMPARE(m_page->syncRequest().connection, m_client.channel(0, 2)->device->handle());
    QCOMPARE(m_page->syncMode(), int(KVPlayNormal));
    QVERIFY(m_page->isSyncTimerActive());
    QCOMPARE(m_page->syncDate(), Day);
    QVERIFY(tile(0)->playHandle() && tile(2)->playHandle());
    QVERIFY(!tile(1)->playHandle());
    QVERIFY(tile(0)->isSynchronous() && tile(2)->isSynchronous());
    // The tile without records must not be a member, so two remain of the three searched channels.
    const QList<int> members = KVAdapterControl::syncPlayMembers(kvAdapterHandleId(m_page->syncHandle()));
    QCOMPARE(members.size(), 2);
    // The calls of synchronous play, in order.
    QStringList order;
    // The first condition matches the calls on the synchronous playback by the common part of
    // their names; the start of a single stream does not contain it and is named in full.
    for (const KVAdapterControl::Call& call : KVAdapterControl::calls()) {
        if (call.function.contains(QLatin1String("SysRecordPlay"))
            || call.function == QLatin1String("QKVAdapterStartNetRecordPlay"))
            order << call.function;
    }
    // The common playback has to exist before the streams are opened for it, and it is started
    // after both have been.
    QCOMPARE(order,
        QStringList({ "QKVAdapterCreateSysRecordPlay", "QKVAdapterStartNetRecordPlay",
            "QKVAdapterStartNetRecordPlay", "QKVAdapterStartSysRecordPlay" }));
    // Play, pause, speed go to the synchronous id.
    QTest::mouseClick(m_page->controlButton("m_pBtnPause"), Qt::LeftButton);
    QCOMPARE(KVAdapterControl::syncPlayMode(kvAdapterHandleId(m_page->syncHandle())), int(KVPlayPause));
    QTest::mouseClick(m_page->controlButton("m_pBtnForward"), Qt::LeftButton);
    // The last mode was pause, so the faster mode is worked out from pause and not from normal
    // speed.
    QCOMPARE(m_page->syncMode(), KVPlaybackRules::fasterMode(KVPlayPause));
}

void tst_Widget_Playback::synchronousPointerFollowsTheReferenceStream()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    putRecordings(0, 2, true);
    searchDay({ 0, 2 });
    m_page->synchronousBox()->setChecked(true);
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(m_page->syncHandle());
    // Midnight is the pointer's place at rest, so leaving it shows that played time has come in.
    QTRY_VERIFY(m_page->timeCtrl()->sharedPointerTime() != QTime(0, 0, 0));
    const int syncId = kvAdapterHandleId(m_page->syncHandle());
    // Pause, so that the pointer and the stream's time stand still to be compared.
    QTest::mouseClick(m_page->controlButton("m_pBtnPause"), Qt::LeftButton);
    const qint64 played = QKVAdapterGetCurPlayedTime(m_page->syncRequest().connection, syncId, 1, 1);
    // Zero would mean that no time is known yet, and the comparison after it would be worthless.
    QVERIFY(played != 0);
    const QTime expected = KVPlaybackRules::playedDateTime(quint64(played)).time();
    // The pointer is moved by a timer, so it may reach the paused time one tick later.
    QTRY_COMPARE(m_page->timeCtrl()->sharedPointerTime(), expected);
    QVERIFY(m_page->timeCtrl()->isSynchronous());
    // The first recording starts at 08:00:00 and has been playing for moments, so the time must
    // lie before 08:01:00.
    QVERIFY(expected >= QTime(8, 0, 0) && expected < QTime(8, 1, 0));
}

void tst_Widget_Playback::failedSynchronousCreatePlaysNothing()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    searchDay({ 0 });
    m_page->synchronousBox()->setChecked(true);
    // Armed right before the click, because it applies to the next call of that function.
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterCreateSysRecordPlay"));
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(!m_page->syncHandle());
    // The request filled in for the attempt has to be emptied again, so that nothing takes it for
    // a running playback.
    QVERIFY(!m_page->syncRequest().connection);
    QVERIFY(!m_page->isPlaying());
    QVERIFY(!m_page->isSyncTimerActive());
    QVERIFY(LiveGrid::takeNotes().isEmpty());
}

void tst_Widget_Playback::synchronousStopResetsEverything()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    putRecordings(0, 1, true);
    searchDay({ 0, 1 });
    m_page->synchronousBox()->setChecked(true);
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(m_page->syncHandle());
    // The pointer must have left midnight first, or its return there after the stop would prove
    // nothing.
    QTRY_VERIFY(m_page->timeCtrl()->sharedPointerTime() != QTime(0, 0, 0));
    QTest::mouseClick(m_page->controlButton("m_pBtnStop"), Qt::LeftButton);
    QVERIFY(!m_page->syncHandle());
    QVERIFY(!m_page->isPlaying());
    QCOMPARE(m_page->syncMode(), int(KVPlayStopped));
    // -1 stands for no reference tile; 0 would name the first one.
    QCOMPARE(m_page->syncRequest().referenceWindow, -1);
    QVERIFY(!m_page->syncRequest().connection);
    QVERIFY(!m_page->syncDate().isValid());
    QVERIFY(!m_page->isSyncTimerActive());
    QCOMPARE(m_page->timeCtrl()->sharedPointerTime(), QTime(0, 0, 0));
    QVERIFY(!m_page->timeCtrl()->isSynchronous());
    // The page's own state is not enough: the adapter, too, must have let go of the synchronous
    // playback and its streams.
    QCOMPARE(KVAdapterControl::syncPlayCount(), 0);
    QCOMPARE(KVAdapterControl::netPlayCount(), 0);
    // Play is offered again; the others wait for a playback.
    QVERIFY(m_page->controlButton("m_pBtnPlay")->isEnabled());
    QVERIFY(!m_page->controlButton("m_pBtnPause")->isEnabled());
}

void tst_Widget_Playback::dropDuringSynchronousPlayIsRefused()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    // Channel 3 has recordings, so the refusal below cannot be put down to an empty day.
    putRecordings(0, 3, true);
    searchDay({ 0 });
    m_page->synchronousBox()->setChecked(true);
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(m_page->syncHandle());
    LiveGrid::takeNotes();
    // Called directly with the channel and the tile it was dropped on, without going through a
    // drag.
    m_page->searchResponse(m_client.channel(0, 3), tile(3));
    QCOMPARE(LiveGrid::takeNotes(), QStringList({ KVLanguage::text(1087) }));
    // The refusal comes before the tile takes the channel and before its row is filled.
    QVERIFY(!tile(3)->channel());
    QCOMPARE(m_page->timeCtrl()->entryCount(3), 0);
}

void tst_Widget_Playback::droppedChannelPlaysAtOnce()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 1, true);
    putRecordings(0, 2, false);
    // Channel 1 goes to tile 2, which shows that the ruler row follows the tile and not the
    // channel.
    m_page->searchResponse(m_client.channel(0, 1), tile(2));
    QCOMPARE(m_page->searchRow(), 2);
    QVERIFY(tile(2)->playHandle());
    QCOMPARE(m_page->currentVideo(), tile(2));
    QVERIFY(m_page->timeCtrl()->entryCount(2) > 0);
    // A channel without recordings that day says so and leaves the tile idle.
    LiveGrid::takeNotes();
    m_page->searchResponse(m_client.channel(0, 2), tile(3));
    QCOMPARE(LiveGrid::takeNotes(), QStringList({ KVLanguage::text(1088) }));
    QVERIFY(!tile(3)->playHandle());
    // A widget outside the tiles takes nothing.
    m_page->searchResponse(m_client.channel(0, 1), m_page->calendar());
    // Back to -1, so that no row is left open for segments after a drop that hit no tile.
    QCOMPARE(m_page->searchRow(), -1);
}

void tst_Widget_Playback::soundButtonTogglesTheCurrentTilesSound_data()
{
    QTest::addColumn<bool>("synchronous");
    QTest::newRow("tile alone") << false;
    QTest::newRow("synchronous") << true;
}

// One click on the page's sound button turns the current tile's sound on at the recorder's
// stream, the next one off again; the button shows the state, the other tile keeps its sound off,
// and the page's volume popup stays closed.
void tst_Widget_Playback::soundButtonTogglesTheCurrentTilesSound()
{
    QFETCH(bool, synchronous);
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    putRecordings(0, 1, true);
    searchDay({ 0, 1 });
    m_page->synchronousBox()->setChecked(synchronous);
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    // The two rows of data run the same clicks; this makes sure that the intended kind of playback
    // is under way.
    QCOMPARE(bool(m_page->syncHandle()), synchronous);
    QVERIFY(tile(0)->playHandle() && tile(1)->playHandle());
    // The sound button works on the selected tile, so tile 1 is selected to show that the first
    // tile is not simply taken.
    tile(1)->setSelected(true);
    QCOMPARE(m_page->currentVideo(), tile(1));
    QVERIFY(!tile(1)->isSoundOn());

    auto* popup = m_page->findChild<widget_void*>(QStringLiteral("widget_void"));
    QVERIFY(popup);
    QToolButton* button = m_page->controlButton("m_pBtnSound");
    QVERIFY(button->isEnabled());
    // Icons have no comparison of their own, so both are drawn at the same size and their images
    // compared.
    const auto iconOf = [](const char* name) {
        return QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(name))).pixmap(32, 28).toImage();
    };
    for (const bool on : { true, false }) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(tile(1)->isSoundOn(), on);
        // Asked at the adapter as well, so that a state changed in the tile alone does not pass.
        QCOMPARE(KVAdapterControl::isSoundOpen(tile(1)->playId()), on);
        QCOMPARE(
            button->icon().pixmap(32, 28).toImage(), iconOf(on ? "playback-sound_on" : "playback-sound_off"));
        QVERIFY(!tile(0)->isSoundOn());
        QVERIFY(!popup->isVisible());
    }
    QTest::mouseClick(m_page->controlButton("m_pBtnStop"), Qt::LeftButton);
}

void tst_Widget_Playback::oneTileButtonCycles()
{
    QVERIFY(startClient("admin", "pw"));
    QList<int> shown;
    for (int i = 0; i < 5; ++i) {
        QTest::mouseClick(m_page->controlButton("m_pBtnLayoutOne"), Qt::LeftButton);
        QCOMPARE(m_page->videoLayout(), 1);
        int visible = -1;
        for (int t = 0; t < 4; ++t) {
            if (tile(t)->isVisible()) {
                // Still -1 when the first visible tile is met, so a second visible tile fails
                // here.
                QCOMPARE(visible, -1);
                visible = t;
            }
        }
        QCOMPARE(visible, m_page->shownIndex());
        shown << visible;
    }
    // The first click shows tile 0 and further clicks move on by one, with the fifth wrapping
    // round from 3 to 0.
    QCOMPARE(shown, QList<int>({ 0, 1, 2, 3, 0 }));
    QTest::mouseClick(m_page->controlButton("m_pBtnLayoutTwo"), Qt::LeftButton);
    // This button brings back the four tiles, counted as layout 4.
    QCOMPARE(m_page->videoLayout(), 4);
    for (int t = 0; t < 4; ++t)
        QVERIFY(tile(t)->isVisible());
}

void tst_Widget_Playback::doubleClickTogglesLayouts()
{
    QVERIFY(startClient("admin", "pw"));
    // A single click selects the tile, and the double click then enlarges that one.
    QTest::mouseClick(tile(2)->videoSurface(), Qt::LeftButton);
    QCOMPARE(m_page->currentVideo(), tile(2));
    QTest::mouseDClick(tile(2)->videoSurface(), Qt::LeftButton);
    QCOMPARE(m_page->videoLayout(), 1);
    QVERIFY(tile(2)->isVisible());
    QVERIFY(!tile(0)->isVisible());
    // The same gesture on the enlarged tile leads back to the layout of four.
    QTest::mouseDClick(tile(2)->videoSurface(), Qt::LeftButton);
    QCOMPARE(m_page->videoLayout(), 4);
    QVERIFY(tile(0)->isVisible());
}

void tst_Widget_Playback::controlButtonsFollowTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<QList<bool>>("enabled"); // play, pause, stop, slow, fast, sound

    // Pause with the flag off leaves all six buttons enabled, in contrast to the pause row below:
    // the mode counts for synchronous play alone.
    QTest::newRow("alone") << int(KVPlayPause) << false
                           << QList<bool>({ true, true, true, true, true, true });
    QTest::newRow("normal") << int(KVPlayNormal) << true
                            << QList<bool>({ false, true, true, true, true, true });
    QTest::newRow("stopped") << int(KVPlayStopped) << true
                             << QList<bool>({ true, false, false, false, false, false });
    QTest::newRow("pause") << int(KVPlayPause) << true
                           << QList<bool>({ true, false, true, true, true, true });
    QTest::newRow("1/2") << int(KVPlaySlow2) << true << QList<bool>({ true, true, true, true, true, true });
    QTest::newRow("x16") << int(KVPlayFast16) << true << QList<bool>({ true, true, true, true, true, true });
}

void tst_Widget_Playback::controlButtonsFollowTheMode()
{
    QFETCH(int, mode);
    QFETCH(bool, synchronous);
    QFETCH(QList<bool>, enabled);
    QVERIFY(startClient("admin", "pw"));
    // Start from the opposite of what is expected, so that each button is seen to change.
    const char* const names[]
        = { "m_pBtnPlay", "m_pBtnPause", "m_pBtnStop", "m_pBtnBack", "m_pBtnForward", "m_pBtnSound" };
    for (int i = 0; i < 6; ++i)
        m_page->controlButton(names[i])->setEnabled(!enabled.at(i));
    m_page->updateControlButtons(mode, synchronous);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(m_page->controlButton(names[i])->isEnabled() == enabled.at(i), names[i]);
    // An unknown mode leaves them as they are.
    m_page->updateControlButtons(KVPlaySingleFrame, true);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(m_page->controlButton(names[i])->isEnabled(), enabled.at(i));
}

void tst_Widget_Playback::noticeOfStoppedPlaybackStopsAll()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    putRecordings(0, 1, true);
    searchDay({ 0, 1 });
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(m_page->isPlaying());
    LiveGrid::takeNotes();
    QVERIFY(KVAdapterControl::postNotice(QStringLiteral("dvr"), 307) >= 0);
    // The notice comes in through the event loop, so the stop is waited for. The message is then
    // looked for among the notes, and others may stand beside it.
    QTRY_VERIFY(!m_page->isPlaying());
    QVERIFY(LiveGrid::takeNotes().contains(KVLanguage::text(1757)));
}

void tst_Widget_Playback::channelLeavingTheTreeStopsItsTile()
{
    QVERIFY(startClient("admin", "pw"));
    putRecordings(0, 0, true);
    putRecordings(0, 1, true);
    searchDay({ 0, 1 });
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(tile(0)->playHandle() && tile(1)->playHandle());
    // The distributor finds the page through the instance that startClient() set.
    Model_ServiceLocator::devMsgDistributor()->closeChannelViews(m_client.channel(0, 1));
    QVERIFY(!tile(1)->playHandle());
    QVERIFY(!tile(1)->channel());
    QCOMPARE(m_page->timeCtrl()->entryCount(1), 0);
    // The other tile of the same recorder has to play on, as just one channel has left.
    QVERIFY(tile(0)->playHandle());
}

void tst_Widget_Playback::fullScreenTakesTheGridOutAndBack()
{
    QVERIFY(startClient("admin", "pw"));
    Widget_Playback_Videos* grid = m_page->videoGrid();
    // Remembered before the grid becomes a window of its own, to check that it returns to the same
    // parent.
    QWidget* stack = grid->parentWidget();
    QTest::mouseClick(m_page->controlButton("m_pBtnFullScreen"), Qt::LeftButton);
    QVERIFY(m_page->isFullScreen());
    QVERIFY(grid->isWindow());
    QVERIFY(grid->isFullScreen());
    QCOMPARE(tile(0)->parentWidget(), grid);
    // Sent to the grid and not to the page, as the grid is now the window in front of the user.
    QTest::keyClick(grid, Qt::Key_Escape);
    QVERIFY(!m_page->isFullScreen());
    QCOMPARE(grid->parentWidget(), stack);
    QVERIFY(m_page->isVisible());
    QVERIFY(grid->isVisible());
}

void tst_Widget_Playback::dropsFromOutsideTheProcessAreRefused()
{
    QVERIFY(startClient("admin", "pw"));
    // With recordings there, a drop that was let through would start playing and be noticed.
    putRecordings(0, 1, true);
    // A well-formed payload naming an existing channel, but from no tree of this process.
    KvDragPayload payload;
    payload.kind = KvDragPayload::Channel;
    payload.id = m_client.channel(0, 1)->ID;
    QMimeData data;
    data.setData(KvDragPayload::mimeType(), payload.encode());
    Widget_Playback_Videos* grid = m_page->videoGrid();
    // The events go to the grid, so the centre of the tile is expressed in the grid's coordinates.
    const QPointF at = tile(0)->mapTo(grid, tile(0)->rect().center());
    QSignalSpy requests(grid, &Widget_Playback_Videos::searhRequest);
    // The event is made without a running QDrag, so it has no source widget. That is the one thing
    // that sets it apart from a channel dragged out of the tree.
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &enter);
    QVERIFY(!enter.isAccepted());
    // Sent although the enter event was refused, so that the drop has to be turned down on its own
    // account.
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &drop);
    QCOMPARE(requests.count(), 0);
    QVERIFY(!tile(0)->channel());
    QVERIFY(!m_page->isPlaying());
}

void tst_Widget_Playback::factoryPasswordDeviceAsksBeforeSearching_data()
{
    QTest::addColumn<bool>("daySearch");
    // Ticking a channel starts a month search by itself, so this row needs no click; the other
    // adds the search button.
    QTest::newRow("month search") << false;
    QTest::newRow("day search") << true;
}

void tst_Widget_Playback::factoryPasswordDeviceAsksBeforeSearching()
{
    QFETCH(bool, daySearch);
    // The editions whose recorders ask for a new password.
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->setCompany(QStringLiteral("Tamsel"), QStringLiteral("1.0.0"), false);
    // Restores the edition even when a check fails, as the settings are shared with the tests that
    // follow.
    const auto edition = qScopeGuard(
        [settings] { settings->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false); });
    QVERIFY(startClient("admin", "pw", true));
    QVERIFY(KVChangePwdOpener::needsNewPassword(m_client.groupDevice(2)->device()));

    // The operator cancels the dialog from inside its loop.
    QStringList titles;
    // The dialog holds up the call that opened it, so it has to be answered from inside its own
    // event loop. A timer started beforehand still fires there.
    QTimer answerer;
    answerer.setInterval(5);
    connect(&answerer, &QTimer::timeout, &answerer, [&] {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        auto* body = shell ? shell->findChild<Widget_ChangePwd*>() : nullptr;
        // No modal window, or another one: the next tick looks again.
        if (!body)
            return;
        titles << shell->windowTitle();
        // The title is noted before the click closes the dialog. value(1) is the second button, or
        // null where there is none.
        QTest::mouseClick(
            body->findChildren<QPushButton*>(QStringLiteral("pushbutton")).value(1), Qt::LeftButton);
    });
    answerer.start();
    putRecordings(0, 0, true);
    // dvr is ticked first and kiosk second, so the search passes a working recorder before it
    // reaches the one that asks.
    check({ 0 }, 0);
    KVAdapterControl::clearCalls();
    LiveGrid::takeNotes();
    check({ 0 }, 2);
    if (daySearch) {
        // Ticking kiosk has already brought up the dialog once, so its title, note and calls are
        // dropped before the day search.
        titles.clear();
        LiveGrid::takeNotes();
        KVAdapterControl::clearCalls();
        QTest::mouseClick(m_page->searchButton(), Qt::LeftButton);
    }
    // One dialog and one note, so the user is not asked again for the same search.
    QCOMPARE(titles, QStringList({ KVLanguage::text(1101) }));
    QCOMPARE(LiveGrid::takeNotes(), QStringList({ KVLanguage::text(1103) }));
    // The search ends at the device: nothing is asked of it, and later channels are not searched.
    for (const KVAdapterControl::Call& call :
        KVAdapterControl::callsOf(QStringLiteral("QKVAdapterQueryRecord"))) {
        QVERIFY(KVAdapterControl::recorderOf(call.handle) != QLatin1String("kiosk"));
        QCOMPARE(call.arguments.value(0), qint64(daySearch ? KVRecordQueryDay : KVRecordQueryMonth));
    }
    if (daySearch) {
        // What came before the stop is kept: dvr's channel holds tile 0, while kiosk's has taken
        // none.
        QCOMPARE(tile(0)->channel(), m_client.channel(0, 0));
        QVERIFY(!tile(1)->channel());
        QVERIFY(m_page->searchButton()->isEnabled());
    }
}

// A user's walk through the page on two demo recorders placed in one group: tick a channel of
// each, search today, play, and see pictures, played times and bars.
void tst_Widget_Playback::userFindsAndPlaysDemoRecordings()
{
    QFile file(QStringLiteral(KV_DEMO_FLEET));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    QVERIFY2(m_client.start(file.readAll(),
                 { { "dvr-older-4", "192.168.1.21", "admin", "shop1234", 4 },
                     { "dvr-newer-16", "192.168.1.22", "admin", "store5678", 16 } },
                 &error, true),
        qPrintable(error));
    QVERIFY(m_client.waitReady(0));
    QVERIFY(m_client.waitReady(1));
    m_page = std::make_unique<Widget_Playback>();
    m_page->setObjectName(QStringLiteral("playback"));
    m_page->resize(1280, 800);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->tree()->expandAll();
    // The recorder's clock is in microseconds and Qt wants milliseconds, hence the division. Today
    // is the recorder's day, which need not be this computer's.
    const QDate today = QDateTime::fromMSecsSinceEpoch(
        KVAdapterControl::recorderClock(QStringLiteral("dvr-older-4")) / 1000, Qt::UTC)
                            .date();
    m_page->calendar()->setDate(today);

    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    model->setData(model->indexOfItem(m_client.channel(0, 0)), 2, ChannelCheckRole);
    // One channel from each recorder, so that the search and the playback use two connections.
    model->setData(model->indexOfItem(m_client.channel(1, 0)), 2, ChannelCheckRole);
    LiveGrid::takeNotes();
    QTest::mouseClick(m_page->searchButton(), Qt::LeftButton);
    QVERIFY(LiveGrid::takeNotes().isEmpty());
    QVERIFY(tile(0)->recordsPresent() && tile(1)->recordsPresent());
    QTest::mouseClick(m_page->controlButton("m_pBtnPlay"), Qt::LeftButton);
    QVERIFY(tile(0)->playHandle() && tile(1)->playHandle());
    // Until a time has been played the text starts with a year of 0000, so the change shows that
    // the stream is running.
    QTRY_VERIFY_WITH_TIMEOUT(!tile(0)->playedTimeText().startsWith(QLatin1String("0000")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!tile(1)->playedTimeText().startsWith(QLatin1String("0000")), 5000);
    QTRY_VERIFY(m_page->timeCtrl()->pointerTime(0) != QTime(0, 0, 0));
    QVERIFY(tile(0)->playedTimeText().startsWith(today.toString(Qt::ISODate)));
    // Selected first, because the speed button acts on the current tile.
    tile(0)->setSelected(true);
    QTest::mouseClick(m_page->controlButton("m_pBtnForward"), Qt::LeftButton);
    QCOMPARE(tile(0)->mode(), int(KVPlayFast2));
    QTest::qWait(1200);
    // The two played tiles show their cameras, the other two nothing; the ruler has bars in the
    // rows of the played tiles alone.
    QImage picture;
    // Grabs again on each try until both tiles show a rich picture, and leaves that picture for
    // the checks below.
    const auto showsPictures = [&] {
        picture = m_page->grab().toImage();
        return distinctColours(picture, placeIn(m_page.get(), tile(0)->videoSurface())) > 500
            && distinctColours(picture, placeIn(m_page.get(), tile(1)->videoSurface())) > 500;
    };
    QTRY_VERIFY(showsPictures());
    QVERIFY(!drawnIn(picture, placeIn(m_page.get(), tile(2)->videoSurface())));
    QVERIFY(!drawnIn(picture, placeIn(m_page.get(), tile(3)->videoSurface())));
    for (int row = 0; row < Widget_Playback_TimeCtrl::RowCount; ++row) {
        // Rows 0 and 1 must have entries and bars, the rest neither, so a bar drawn in a wrong row
        // fails as well.
        QCOMPARE(m_page->timeCtrl()->entryCount(row) > 0, row < 2);
        QCOMPARE(colouredPixels(picture, rulerRowIn(m_page.get(), m_page->timeCtrl(), row)) > 100, row < 2);
    }
    QVERIFY(KvTest::saveShot(picture, QStringLiteral("h8-playback-page.png")));
    QTest::mouseClick(m_page->controlButton("m_pBtnStop"), Qt::LeftButton);
    QVERIFY(!m_page->isPlaying());
}

QTEST_MAIN(tst_Widget_Playback)
#include "tst_widget_playback.moc"
