/*
 * Searches a simulated recorder for recordings and compares what reaches the playback ruler with
 * what the simulation itself holds. A test logs in through connect(), which keeps the receiver of
 * the connection alive, and then sends a query whose results come back as events to SearchPage.
 * For a day search, searchDay() opens one ruler row for the length of the call and SearchPage
 * enters the segments there; for a month search it collects the reported days instead. init()
 * starts the adapter and builds ruler and page anew for each test, and cleanup() releases the
 * adapter while its receivers still exist.
 */
#include "kvtestsupport.h"

#include "common/kvlanguage.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvplaybackrules.h"
#include "playback/widget_playback_timectrl.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>

// Day and month searches of a demo recorder through the simulated library, read as the playback
// page reads them: every segment of a day lands in its ruler row during the search call.

namespace {

// Recorder and Host must mean the same simulated recorder: connect() logs in by the address, while
// the expected recordings are read by the id.
const QString Recorder = QStringLiteral("dvr-older-4");
const QByteArray Host = "192.168.1.21";
// The recorder's clock: mid-day in a leap-year February, so that the day before is whole.
const QDateTime Clock(QDate(2024, 2, 20), QTime(12, 0, 0), Qt::UTC);
const QDate SearchedDay(2024, 2, 19);

// Receiver of a connection's state events. It keeps the last code alone, and -1 stands for no
// event so far.
class ConnectionSink : public QObject
{
public:
    int lastCode = -1;

protected:
    void customEvent(QEvent* event) override
    {
        // The cast gives null for a custom event of another class, and the type is compared as
        // well because a KVDeviceEvent need not be about the connection.
        if (auto* e = dynamic_cast<KVDeviceEvent*>(event); e && int(e->type()) == KVEventConnectionState)
            lastCode = e->code();
    }
};

// What the playback page does with the search events.
class SearchPage : public QObject
{
public:
    explicit SearchPage(Widget_Playback_TimeCtrl* ruler)
        : m_ruler(ruler)
    {
    }

    // Row that takes the segments of the running day search. At -1 no row is open and arriving
    // segments are dropped.
    int searchRow = -1;
    // One item per day event, duplicates included, so a day reported twice makes the list longer
    // than the expected set.
    QList<QDate> days;

protected:
    void customEvent(QEvent* event) override
    {
        // Left uninitialised on purpose of speed or not, it is read only after segmentFromEvent()
        // has returned true.
        KVRecordSegment segment;
        if (KVPlaybackRules::segmentFromEvent(event, &segment)) {
            if (searchRow >= 0 && searchRow < Widget_Playback_TimeCtrl::RowCount)
                m_ruler->addEntry(searchRow, KVRecordEntry::fromSegment(segment));
            // Leaves for a segment without an open row too, so that it is not tried as a day of a
            // month search.
            return;
        }
        const QDate day = KVPlaybackRules::recordDayFromEvent(event);
        if (day.isValid())
            days.append(day);
    }

private:
    // Not owned. cleanup() destroys the page before the ruler, so the pointer is good for the life
    // of the page.
    Widget_Playback_TimeCtrl* m_ruler;
};

// Start and end are compared byte for byte, so a difference in any part of either time counts,
// then type and size.
bool sameSegment(const KVRecordSegment& a, const KVRecordSegment& b)
{
    return std::memcmp(&a.start, &b.start, sizeof a.start) == 0
        && std::memcmp(&a.end, &b.end, sizeof a.end) == 0 && a.recordType == b.recordType && a.size == b.size;
}

} // namespace

class TestPlaybackDaySearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void daySearchFillsTheRulerRowsDuringTheCall();
    void typeMaskChoosesTheEntries_data();
    void typeMaskChoosesTheEntries();
    void monthSearchMarksTheDaysWithRecordings();
    void channelWithoutPlaybackRightFillsNothing();
    void filledRulerZoomsScrollsAndReportsClicks();

private:
    // Hides QObject::connect inside this class, so a signal connection made here would have to
    // name QObject.
    KVAdapterHandle connect(const QByteArray& user, const QByteArray& password);
    void searchDay(KVAdapterHandle connection, int channel, int row, int typeMask);

    std::unique_ptr<Widget_Playback_TimeCtrl> m_ruler;
    std::unique_ptr<SearchPage> m_page;
    // Receivers of the connections. They stay until the adapter is released, because a connection
    // holds a plain pointer to its sink.
    std::vector<std::unique_ptr<ConnectionSink>> m_sinks;
};

void TestPlaybackDaySearch::initTestCase()
{
    KvTest::setUpIdentity();
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
}

void TestPlaybackDaySearch::init()
{
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::setFreedHandlesKept(false); // a handle read after its stop is then reported
    QVERIFY(KVAdapterControl::recorderIds().contains(Recorder));
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    // The clock is set in microseconds: 12:00 UTC on 20 February 2024 is 1708430400000 ms, passed
    // as 1708430400000000.
    QVERIFY(KVAdapterControl::setRecorderClock(Recorder, Clock.toMSecsSinceEpoch() * 1000));

    m_ruler = std::make_unique<Widget_Playback_TimeCtrl>();
    m_ruler->resize(880, Widget_Playback_TimeCtrl::FixedHeight);
    m_ruler->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_ruler.get()));
    m_page = std::make_unique<SearchPage>(m_ruler.get());
}

// The adapter goes first, while the page and the sinks it was given as receivers are still there.
// The page follows before the ruler it points to.
void TestPlaybackDaySearch::cleanup()
{
    QKVAdapterRelease();
    m_page.reset();
    m_ruler.reset();
    m_sinks.clear();
}

// Returns null when the start fails or no login is reported within five seconds. On a failed start
// the sink dies with the function; otherwise it is stored even if the login does not come, since
// the connection still refers to it.
KVAdapterHandle TestPlaybackDaySearch::connect(const QByteArray& user, const QByteArray& password)
{
    auto sink = std::make_unique<ConnectionSink>();
    KVConnectionRequest request = {};
    request.host = Host.constData();
    request.port = 9000;
    request.user = user.constData();
    request.password = password.constData();
    request.option1 = 1;
    request.receiver = sink.get();
    request.context = sink.get();
    const KVAdapterHandle connection = QKVAdapterConnectionStartEx(&request);
    if (!connection)
        return nullptr;
    // Taken before the move, which empties sink. The object itself stays put when the vector
    // grows, as the vector holds pointers.
    ConnectionSink* watched = sink.get();
    m_sinks.push_back(std::move(sink));
    // The wait runs the event loop, and that is what delivers the state events to the sink.
    const bool loggedIn = QTest::qWaitFor([watched] { return watched->lastCode == KVConnLoggedIn; }, 5000);
    return loggedIn ? connection : nullptr;
}

// Gives no result of its own: the caller reads from the ruler row what the search found.
void TestPlaybackDaySearch::searchDay(KVAdapterHandle connection, int channel, int row, int typeMask)
{
    m_page->searchRow = row;
    const KVRecordQuery query = KVPlaybackRules::dayQuery(channel, SearchedDay, typeMask, m_page.get());
    QKVAdapterQueryRecord(connection, &query, 0);
    // Closed at once, so a segment delivered after the call is not entered and shows up as missing
    // in the counts.
    m_page->searchRow = -1;
}

void TestPlaybackDaySearch::daySearchFillsTheRulerRowsDuringTheCall()
{
    const KVAdapterHandle connection = connect("admin", "shop1234");
    QVERIFY(connection);
    for (int channel = 0; channel < 4; ++channel) {
        searchDay(connection, channel, channel, KVRecordTypeAll);
        // Read at once, as the page reads the row right after the call.
        const QList<KVRecordSegment> held = KVAdapterControl::recordings(Recorder, channel, SearchedDay);
        // Without this check two empty lists would compare as equal and the loop below would test
        // nothing.
        QVERIFY(!held.isEmpty());
        const KVRecordEntryList row = m_ruler->rowEntries(channel);
        QCOMPARE(row.size(), held.size());
        for (qsizetype i = 0; i < held.size(); ++i) {
            QVERIFY2(sameSegment(row.at(i).segment, held.at(i)), qPrintable(QString::number(i)));
            QCOMPARE(row.at(i).colour, KVPlaybackRules::recordTypeColour(held.at(i).recordType));
            QCOMPARE(row.at(i).status, 0);
        }
    }

    // The same search again answers the same segments.
    const KVRecordEntryList first = m_ruler->rowEntries(2);
    // Emptied so that the next count comes from the second search alone; first is a copy and keeps
    // the earlier entries.
    m_ruler->clearRow(2);
    searchDay(connection, 2, 2, KVRecordTypeAll);
    const KVRecordEntryList again = m_ruler->rowEntries(2);
    QCOMPARE(again.size(), first.size());
    for (qsizetype i = 0; i < first.size(); ++i)
        QVERIFY(sameSegment(again.at(i).segment, first.at(i).segment));
}

void TestPlaybackDaySearch::typeMaskChoosesTheEntries_data()
{
    QTest::addColumn<int>("typeMask");
    QTest::newRow("continuous") << 1;
    QTest::newRow("alarm") << 2;
    // The mask is a set of bits, 3 being 1 | 2, so this row takes recordings of either type.
    QTest::newRow("both") << 3;
}

void TestPlaybackDaySearch::typeMaskChoosesTheEntries()
{
    QFETCH(int, typeMask);
    const KVAdapterHandle connection = connect("admin", "shop1234");
    QVERIFY(connection);
    // Channel 0 goes into row 2, so that the last check can tell a row chosen by searchRow from
    // one chosen by channel number.
    searchDay(connection, 0, 2, typeMask);

    // Counts as the search should choose: a segment of type 2 gives 2 & 1 = 0 and is left out
    // under mask 1, while 2 & 3 = 2 counts under mask 3.
    int expected = 0;
    for (const KVRecordSegment& segment : KVAdapterControl::recordings(Recorder, 0, SearchedDay))
        expected += (segment.recordType & typeMask) ? 1 : 0;
    QVERIFY(expected > 0);
    QCOMPARE(m_ruler->entryCount(2), expected);
    for (const KVRecordEntry& entry : m_ruler->rowEntries(2))
        QVERIFY(entry.recordType() & typeMask);
    QCOMPARE(m_ruler->entryCount(0), 0);
}

void TestPlaybackDaySearch::monthSearchMarksTheDaysWithRecordings()
{
    const KVAdapterHandle connection = connect("admin", "shop1234");
    QVERIFY(connection);
    QSet<QDate> expected;
    // Runs to 29 February, 2024 being a leap year, and ends when adding a day reaches March.
    for (QDate day(2024, 2, 1); day.month() == 2; day = day.addDays(1)) {
        if (!KVAdapterControl::recordings(Recorder, 1, day).isEmpty())
            expected.insert(day);
    }
    QVERIFY(!expected.isEmpty());

    const KVRecordQuery query = KVPlaybackRules::monthQuery(1, 2024, 2, m_page.get());
    QKVAdapterQueryRecord(connection, &query, 0);
    // The size is retried to give day events time to arrive. Comparing it before the set also
    // catches a day reported twice, which the set would hide.
    QTRY_COMPARE(m_page->days.size(), expected.size());
    QCOMPARE(QSet<QDate>(m_page->days.cbegin(), m_page->days.cend()), expected);
}

void TestPlaybackDaySearch::channelWithoutPlaybackRightFillsNothing()
{
    const KVAdapterHandle connection = connect("guard", "guard");
    QVERIFY(connection);
    searchDay(connection, 1, 1, KVRecordTypeAll);
    QCOMPARE(m_ruler->entryCount(1), 0);
    // The counterpart with the same login: channel 0 does fill its row, so the empty row 1 is due
    // to the channel and not to a failed login.
    searchDay(connection, 0, 0, KVRecordTypeAll);
    QVERIFY(m_ruler->entryCount(0) > 0);
}

void TestPlaybackDaySearch::filledRulerZoomsScrollsAndReportsClicks()
{
    const KVAdapterHandle connection = connect("admin", "shop1234");
    QVERIFY(connection);
    for (int channel = 0; channel < 4; ++channel)
        searchDay(connection, channel, channel, KVRecordTypeAll);
    m_ruler->setPointerTime(1, 9, 30, 0, false);
    m_ruler->setRowPlaying(1, true, false);

    // Pictures are saved only when this variable names a folder; the checks run either way.
    const QString shots = qEnvironmentVariable("KV_SHOTS_DIR");
    if (!shots.isEmpty())
        QVERIFY(m_ruler->grab().save(shots + QStringLiteral("/ruler-daysearch-day.png")));

    // Zoom to half-hour steps and scroll to the morning.
    m_ruler->btnZoomOut();
    m_ruler->btnZoomOut();
    // Fourteen steps of half an hour move the start of the view from 00:00 to 07:00.
    for (int i = 0; i < 14; ++i)
        m_ruler->btnForward();
    QCOMPARE(m_ruler->viewStart(), QTime(7, 0));
    QTest::mouseMove(m_ruler.get(), QPoint(500, 15));
    QTest::mousePress(m_ruler.get(), Qt::LeftButton, {}, QPoint(500, 15));
    // Dragging from 500 to 470 scrolls by 30 px, and the first step goes from 14 (07:00) to 15
    // (07:30).
    QTest::mouseMove(m_ruler.get(), QPoint(470, 15));
    QTest::mouseRelease(m_ruler.get(), Qt::LeftButton, {}, QPoint(470, 15));
    QCOMPARE(m_ruler->scrollOffset(), 30);
    QCOMPARE(m_ruler->firstStep(), 15);

    // 30 px into a 60 px step of half an hour.
    const QPoint row1(380, Widget_Playback_TimeCtrl::HeaderHeight + Widget_Playback_TimeCtrl::RowHeight + 12);
    // The half-hour step under the point starts at 09:30, and 30 of its 60 px are a further 15
    // minutes, hence 09:45.
    const QTime clicked = m_ruler->timeAt(row1.x());
    QCOMPARE(clicked, QTime(9, 45));
    // Created after the drag, so that the single signal expected below can come from the click on
    // the row alone.
    QSignalSpy spy(m_ruler.get(), &Widget_Playback_TimeCtrl::SendChangePos);
    QTest::mouseMove(m_ruler.get(), row1);
    QTest::mousePress(m_ruler.get(), Qt::LeftButton, {}, row1);
    if (!shots.isEmpty())
        QVERIFY(m_ruler->grab().save(shots + QStringLiteral("/ruler-daysearch-zoomed.png")));
    QTest::mouseRelease(m_ruler.get(), Qt::LeftButton, {}, row1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toTime(), clicked);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);
}

QTEST_MAIN(TestPlaybackDaySearch)
#include "tst_playbackdaysearch.moc"
