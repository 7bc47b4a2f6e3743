/*
 * Checks how the adapter library answers recording searches against recorders simulated from a
 * JSON description. Before each test the library is started, a two-recorder fleet loaded and the
 * clock of "dvr" set to a fixed noon, so the days asked about have known contents. Tests either
 * read the simulator's own list through KVAdapterControl::recordings, or log in, send a query with
 * a RecordSink as receiver and compare what arrives with that list. Day searches hand over their
 * segments inside the call, while month searches post their days, so those tests need the event
 * loop. After each test the library is released before the connection sinks are destroyed.
 */
#include "kvsimconnectionfixture.h"
#include "kvtestsupport.h"

#include "platform/adapter/kvsimdownload.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The tests depend on these numbers: "dvr" has channels 0 to 3 but records on 0, 1 and 2, keeps 14
// days, has a 40-minute gap each day and holds nothing three days back. The account "guard" may
// play back channel 0 alone. "nvr" has no recordings block, so it stands for a recorder that holds
// nothing.
const char* const Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "recordings": {"days": 14, "fileMinutes": 60, "type": 1, "bitrateKbps": 1024,
                  "events": [{"type": 2, "perDay": 8, "lastsMinutes": 4}, {"type": 4, "perDay": 3, "lastsMinutes": 1}],
                  "gaps": [{"from": "03:00", "to": "03:40"}], "emptyDays": [3], "channels": [0, 1, 2]},
   "accounts": [{"user": "admin", "password": "pw"},
                {"user": "guard", "password": "g", "rights": {"live": [0, 1], "playback": [0]}}]},
  {"id": "nvr", "name": "Hall NVR", "profile": "nvr", "channels": 8, "address": "10.1.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

// The recorder's clock during most tests: a leap-year February, mid-day.
const QDateTime Clock(QDate(2024, 2, 20), QTime(12, 0, 0), Qt::UTC);

// Recorder times are microseconds since the epoch, hence the factor 1000 on Qt's milliseconds. One
// second is a difference of 1000000.
qint64 deviceTime(const QDateTime& wallClock)
{
    return wallClock.toMSecsSinceEpoch() * 1000;
}

// Reads the fields as UTC, the same zone as Clock, so segment times and clock times can be
// compared as plain numbers whatever the zone of the machine.
qint64 deviceTime(const KVAdapterTime& t)
{
    return deviceTime(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC));
}

KVAdapterTime adapterTime(const QDate& day, int hour, int minute, int second)
{
    // Zeroed first, so that whatever the struct holds beyond these six fields goes out as zero.
    KVAdapterTime t {};
    t.year = quint16(day.year());
    t.month = quint8(day.month());
    t.day = quint8(day.day());
    t.hour = quint8(hour);
    t.minute = quint8(minute);
    t.second = quint8(second);
    return t;
}

bool sameSegment(const KVRecordSegment& a, const KVRecordSegment& b)
{
    // The times are compared byte by byte, so two segments match only if their whole time structs
    // agree, not just the fields that deviceTime reads.
    return std::memcmp(&a.start, &b.start, sizeof a.start) == 0
        && std::memcmp(&a.end, &b.end, sizeof a.end) == 0 && a.recordType == b.recordType && a.size == b.size;
}

using KvTest::ConnectionSink;

// What a search page receives: segments (1003) and days (1004), read through the typed payload.
class RecordSink : public QObject
{
public:
    QList<KVRecordSegment> segments;
    QList<QDate> days;
    int others = 0;
    std::function<void()> onSegment; // runs inside the handler

protected:
    // Sorts events by type and payload together. An event of the right type whose payload is not
    // of the expected struct falls through to the last branch and is counted there, so a wrong
    // payload shows up in a test as a missing segment and a raised count.
    void customEvent(QEvent* event) override
    {
        // The cast gives null for a custom event of another class, which then counts under others
        // instead of being read as a device event.
        auto* e = dynamic_cast<KVDeviceEvent*>(event);
        if (e && int(e->type()) == KVEventRecordSegment && e->payloadAs<KVRecordSegment>()) {
            segments.append(*e->payloadAs<KVRecordSegment>());
            // Called after the append, so a handler that looks at the list already finds the
            // segment that triggered it.
            if (onSegment)
                onSegment();
        } else if (e && int(e->type()) == KVEventRecordDay && e->payloadAs<KVRecordDay>()) {
            const KVRecordDay* d = e->payloadAs<KVRecordDay>();
            days.append(QDate(d->year, d->month, d->day));
        } else {
            ++others;
        }
    }
};

} // namespace

class tst_Recordings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dayQueryDeliversEverySegmentBeforeReturning();
    void typeMaskFiltersTheSegments_data();
    void typeMaskFiltersTheSegments();
    void repeatedQueriesAnswerTheSameSegments();
    void recordingsFollowTheDescription();
    void todaysRecordingsEndAtTheRecordersClock();
    void monthQueryMarksExactlyTheDaysWithRecordings();
    void testSegmentsReplaceAndClearADay();
    void refusedQueriesSendNothing_data();
    void refusedQueriesSendNothing();
    void receiverMayCallTheLibraryWhileSegmentsArrive();
    void unreadableRecordingDescriptionKeepsThePreviousFleet_data();
    void unreadableRecordingDescriptionKeepsThePreviousFleet();
    void everyDemoRecorderHoldsRecordingsToday();

private:
    KVAdapterHandle connect(
        const QByteArray& host, const QByteArray& user = "admin", const QByteArray& password = "pw");
    static int query(KVAdapterHandle connection, int kind, int channel, const QDate& first, const QDate& last,
        int typeMask, QObject* receiver);

    // Owns the sinks of the connections opened by connect(). The library was given raw pointers to
    // them, so they have to stay until cleanup() has released it.
    std::vector<std::unique_ptr<ConnectionSink>> m_sinks;
};

// Runs before each test, so changes one test makes to the clock, the online state or a day's
// recordings do not carry over. The fleet is loaded before the clock is set, because
// setRecorderClock names a recorder that the description defines.
void tst_Recordings::init()
{
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), deviceTime(Clock)));
}

void tst_Recordings::cleanup()
{
    // Release comes first: connections still open refer to the sinks, and destroying those earlier
    // would leave the library with dangling receivers.
    QKVAdapterRelease();
    m_sinks.clear();
}

// Starts a connection and waits up to five seconds for its login, returning null if it could not
// be started or did not log in. Callers check the result with QVERIFY before they use it.
KVAdapterHandle tst_Recordings::connect(
    const QByteArray& host, const QByteArray& user, const QByteArray& password)
{
    auto sink = std::make_unique<ConnectionSink>();
    KVAdapterHandle connection = KvTest::startSimConnection(host, user, password, sink.get());
    if (!connection)
        return nullptr;
    QElapsedTimer waited;
    waited.start();
    // qWait runs the event loop between looks, which lets login events posted to the sink arrive;
    // a plain sleep would hold them back.
    while (sink->lastCode != KVConnLoggedIn && waited.elapsed() < 5000)
        QTest::qWait(5);
    const bool loggedIn = sink->lastCode == KVConnLoggedIn;
    // Kept even when the login failed, since the connection was started with this pointer and is
    // not stopped here.
    m_sinks.push_back(std::move(sink));
    return loggedIn ? connection : nullptr;
}

// Builds one search over whole days, from 00:00:00 of the first to 23:59:59 of the last, and
// returns the library's result code. The receiver must outlive any events still to come, which
// matters for month searches because they answer after the call.
int tst_Recordings::query(KVAdapterHandle connection, int kind, int channel, const QDate& first,
    const QDate& last, int typeMask, QObject* receiver)
{
    KVRecordQuery request {};
    request.kind = kind;
    // A month search takes a bit mask of channels, a day search the plain number: channel 3
    // becomes 1 << 3 = 8 for a month and stays 3 for a day. The & 31 keeps the shift within the
    // width of the integer.
    request.channel = kind == KVRecordQueryMonth ? int(1u << (channel & 31)) : channel;
    request.start = adapterTime(first, 0, 0, 0);
    request.end = adapterTime(last, 23, 59, 59);
    request.recordTypeMask = typeMask;
    request.receiver = receiver;
    request.context = receiver;
    return QKVAdapterQueryRecord(connection, &request, 0);
}

// Compares the answer of a day search with the simulator's own list, entry by entry and in order,
// without running the event loop in between.
void tst_Recordings::dayQueryDeliversEverySegmentBeforeReturning()
{
    const KVAdapterHandle connection = connect("10.1.0.1");
    QVERIFY(connection);
    // Yesterday is a finished day, so its list cannot grow with the running clock between reading
    // it here and searching it below.
    const QDate day = Clock.date().addDays(-1);
    const QList<KVRecordSegment> held = KVAdapterControl::recordings(QStringLiteral("dvr"), 0, day);
    // Makes sure there is something to compare; two empty lists would match as well.
    QVERIFY(held.size() > 20);

    RecordSink sink;
    QCOMPARE(query(connection, KVRecordQueryDay, 0, day, day, KVRecordTypeAll, &sink), 0);
    // Read at once, as the page reads its ruler row right after the call.
    QCOMPARE(sink.segments.size(), held.size());
    for (qsizetype i = 0; i < held.size(); ++i) {
        QVERIFY2(sameSegment(sink.segments.at(i), held.at(i)), qPrintable(QString::number(i)));
        if (i > 0)
            QVERIFY(deviceTime(sink.segments.at(i - 1).start) <= deviceTime(sink.segments.at(i).start));
    }
    // Lets anything posted late arrive, so that a segment delivered a second time through the
    // queue would change the count.
    QCoreApplication::processEvents();
    QCOMPARE(sink.segments.size(), held.size());
    QCOMPARE(sink.others, 0);
}

void tst_Recordings::typeMaskFiltersTheSegments_data()
{
    // Masks are sums of type bits: 6 is 2 + 4 and lets both kinds of event through. The fleet
    // records types 1, 2 and 4, so 64 matches none of them.
    QTest::addColumn<int>("mask");
    QTest::newRow("all") << int(KVRecordTypeAll);
    QTest::newRow("continuous") << 1;
    QTest::newRow("alarm") << 2;
    QTest::newRow("alarm or motion") << 6;
    QTest::newRow("a type never recorded") << 64;
}

void tst_Recordings::typeMaskFiltersTheSegments()
{
    QFETCH(int, mask);
    const KVAdapterHandle connection = connect("10.1.0.1");
    QVERIFY(connection);
    // Two days back is 18 February; three days back would be the day the description leaves empty.
    const QDate day = Clock.date().addDays(-2);
    int expected = 0;
    // Works out the expected count from the unfiltered list, independently of the filter in the
    // search. The mask -1 lets every type through.
    for (const KVRecordSegment& s : KVAdapterControl::recordings(QStringLiteral("dvr"), 1, day))
        expected += (mask == -1 || (s.recordType & mask)) ? 1 : 0;

    RecordSink sink;
    QCOMPARE(query(connection, KVRecordQueryDay, 1, day, day, mask, &sink), 0);
    QCOMPARE(sink.segments.size(), expected);
    for (const KVRecordSegment& s : std::as_const(sink.segments))
        QVERIFY(mask == -1 || (s.recordType & mask));
    // Keeps the data honest: the row for 64 must expect nothing, and the other rows must expect
    // something, or they would pass without testing the filter.
    if (mask == 64)
        QCOMPARE(expected, 0);
    else
        QVERIFY(expected > 0);
}

// Searches the same day before and after the fleet is loaded again, and expects byte-equal times,
// types and sizes. Other tests lean on this when they read a list once and compare it with a later
// answer.
void tst_Recordings::repeatedQueriesAnswerTheSameSegments()
{
    const KVAdapterHandle connection = connect("10.1.0.1");
    QVERIFY(connection);
    const QDate day = Clock.date().addDays(-4);
    RecordSink first;
    RecordSink second;
    QCOMPARE(query(connection, KVRecordQueryDay, 2, day, day, KVRecordTypeAll, &first), 0);
    // Even a fleet loaded anew generates them alike.
    QVERIFY(KVAdapterControl::loadFleetJson(Fleet));
    // The clock is set after the load, as in init(), so both searches are made at the same
    // recorder time and 16 February lies in the recorded window for both.
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), deviceTime(Clock)));
    // The second search goes through a fresh login made after the reload, not through the first
    // connection.
    const KVAdapterHandle again = connect("10.1.0.1");
    QVERIFY(again);
    QCOMPARE(query(again, KVRecordQueryDay, 2, day, day, KVRecordTypeAll, &second), 0);
    QVERIFY(!first.segments.isEmpty());
    QCOMPARE(second.segments.size(), first.segments.size());
    for (qsizetype i = 0; i < first.segments.size(); ++i)
        QVERIFY(sameSegment(first.segments.at(i), second.segments.at(i)));
}

// Checks the generated segments against the numbers in Fleet, without a connection: length limits,
// the gap, sizes, counts per type and the edges of the recorded window.
void tst_Recordings::recordingsFollowTheDescription()
{
    const QDate day = Clock.date().addDays(-1);
    const QList<KVRecordSegment> held = KVAdapterControl::recordings(QStringLiteral("dvr"), 0, day);
    const qint64 gapFrom = deviceTime(adapterTime(day, 3, 0, 0));
    const qint64 gapTo = deviceTime(adapterTime(day, 3, 40, 0));
    // Segments counted by type. Files last an hour at most, so the three hours before the gap need
    // 3 of them and the 20 h 20 min after it need 21, which makes the 24 expected below.
    QMap<int, int> perType;
    for (const KVRecordSegment& s : held) {
        const qint64 from = deviceTime(s.start);
        const qint64 to = deviceTime(s.end);
        QCOMPARE(QDate(s.start.year, s.start.month, s.start.day), day);
        // Rules out empty and reversed segments, which the gap check after it could let pass.
        QVERIFY(to > from);
        // Nothing inside the gap of the day.
        QVERIFY2(to <= gapFrom || from >= gapTo, qPrintable(QString::number(from)));
        const qint64 seconds = (to - from) / 1000000;
        // The limits come from the description: 60 file minutes are 3600 seconds, and events of
        // type 2 last 4 minutes, or 240 seconds.
        if (s.recordType == 1)
            QVERIFY(seconds <= 3600);
        else if (s.recordType == 2)
            QVERIFY(seconds <= 240);
        // The size is what a download of it writes (a last file ends at 23:59:59, one second short).
        const qint64 perSecond = KVSimDownloads::BytesPerRecordedSecond;
        // For a file from 23:00:00 to 23:59:59 the difference is 3599 seconds while its size is
        // that of 3600, which is why the second form is accepted. The message gives both numbers.
        QVERIFY2(s.size == quint32(seconds * perSecond) || s.size == quint32((seconds + 1) * perSecond),
            qPrintable(QStringLiteral("%1 bytes for %2 s").arg(s.size).arg(seconds)));
        ++perType[s.recordType];
    }
    // Continuous files cover the day around the gap; the event recordings are all there.
    QCOMPARE(perType.value(1), 24);
    // The description asks for 8 events of type 2 and 3 of type 4 a day; the lower bounds leave
    // room for two and one fewer.
    QVERIFY(perType.value(2) >= 6 && perType.value(2) <= 8);
    QVERIFY(perType.value(4) >= 2 && perType.value(4) <= 3);
    // A channel that does not record, a day past the window, a day marked empty and tomorrow.
    QVERIFY(KVAdapterControl::recordings(QStringLiteral("dvr"), 3, day).isEmpty());
    QVERIFY(KVAdapterControl::recordings(QStringLiteral("dvr"), 0, Clock.date().addDays(-14)).isEmpty());
    // The 14 days include the clock's own day, so the window runs from 7 to 20 February: 13 days
    // back is still recorded, 14 days back, 6 February, is not.
    QVERIFY(!KVAdapterControl::recordings(QStringLiteral("dvr"), 0, Clock.date().addDays(-13)).isEmpty());
    // An entry in emptyDays counts days back from the clock, so 3 means 17 February here.
    QVERIFY(KVAdapterControl::recordings(QStringLiteral("dvr"), 0, Clock.date().addDays(-3)).isEmpty());
    QVERIFY(KVAdapterControl::recordings(QStringLiteral("dvr"), 0, Clock.date().addDays(1)).isEmpty());
    // A recorder without a description holds nothing.
    QVERIFY(KVAdapterControl::recordings(QStringLiteral("nvr"), 0, QDate::currentDate()).isEmpty());
}

// Moves the clock to the middle of a morning and checks that the day's recordings reach up to it
// and not beyond, then moves it a day on and looks at the same date once it is finished.
void tst_Recordings::todaysRecordingsEndAtTheRecordersClock()
{
    const QDateTime clock(QDate(2024, 3, 5), QTime(10, 30, 15), Qt::UTC);
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), deviceTime(clock)));
    const QList<KVRecordSegment> held = KVAdapterControl::recordings(QStringLiteral("dvr"), 0, clock.date());
    QVERIFY(!held.isEmpty());
    qint64 latest = 0;
    for (const KVRecordSegment& s : held) {
        // Starts are held to the set clock itself, while the latest end gets a few seconds of
        // allowance below.
        QVERIFY(deviceTime(s.start) <= deviceTime(clock));
        latest = qMax(latest, deviceTime(s.end));
    }
    // The clock ran on a little between setting and reading.
    QVERIFY(latest >= deviceTime(clock));
    QVERIFY(latest <= deviceTime(clock.addSecs(5)));
    // What today holds so far is what the finished day will hold, cut at the clock.
    const QDate yesterday = clock.date().addDays(-1);
    // With the clock on 6 March, 5 March is a complete day. It may have gained segments but must
    // not have lost any, so the counts are compared with >=.
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), deviceTime(clock.addDays(1))));
    const QList<KVRecordSegment> later = KVAdapterControl::recordings(QStringLiteral("dvr"), 0, clock.date());
    QVERIFY(later.size() >= held.size());
    QVERIFY(!KVAdapterControl::recordings(QStringLiteral("dvr"), 0, yesterday).isEmpty());
}

// Builds the expected set of days by hand and compares it with the posted ones. The search covers
// the whole month, so it also shows that the days after the clock, 21 to 29 February, stay
// unmarked.
void tst_Recordings::monthQueryMarksExactlyTheDaysWithRecordings()
{
    const KVAdapterHandle connection = connect("10.1.0.1");
    QVERIFY(connection);
    const QString dvr = QStringLiteral("dvr");
    // A day before the window with a segment put there, a day inside it emptied.
    QVERIFY(KVAdapterControl::setRecordings(dvr, 0, QDate(2024, 2, 2),
        { KVAdapterControl::recordSegment(QDate(2024, 2, 2), QTime(8, 0), QTime(8, 5), 2, 1000) }));
    // Clearing makes a day that would be generated count as empty, the opposite of the segment put
    // on 2 February.
    QVERIFY(KVAdapterControl::clearRecordings(dvr, 0, QDate(2024, 2, 10)));

    QSet<QDate> expected { QDate(2024, 2, 2) };
    // Adds the 14 days from 7 to 20 February to the one already there. With the 17th and the 10th
    // taken out again, 1 + 14 - 2 = 13 days remain.
    for (QDate d = Clock.date().addDays(-13); d <= Clock.date(); d = d.addDays(1))
        expected.insert(d);
    expected.remove(Clock.date().addDays(-3)); // empty by the description
    expected.remove(QDate(2024, 2, 10));

    RecordSink sink;
    QCOMPARE(query(connection, KVRecordQueryMonth, 0, QDate(2024, 2, 1), QDate(2024, 2, 29), KVRecordTypeAll,
                 &sink),
        0);
    // Posted, not sent in the call.
    QVERIFY(sink.days.isEmpty());
    // Runs the event loop until the posted days have come in or the macro's time is up.
    QTRY_COMPARE(sink.days.size(), expected.size());
    // qWaitFor returns false when its time runs out, so this passes when no extra day turns up
    // within 100 ms.
    QVERIFY(!QTest::qWaitFor([&sink, &expected]() { return sink.days.size() > expected.size(); }, 100));
    // The list and the set were found equal in size above, so equal sets here also rule out a day
    // reported twice.
    QCOMPARE(QSet<QDate>(sink.days.cbegin(), sink.days.cend()), expected);
    QCOMPARE(sink.segments.size(), 0);

    // A channel that records nothing marks no day.
    RecordSink none;
    QCOMPARE(query(connection, KVRecordQueryMonth, 3, QDate(2024, 2, 1), QDate(2024, 2, 29), KVRecordTypeAll,
                 &none),
        0);
    // The search itself succeeds with 0; having no recordings is not an error, it just brings no
    // events.
    QVERIFY(!QTest::qWaitFor([&none]() { return !none.days.isEmpty(); }, 100));
}

// Takes one day through the three overrides a test has: own segments in place of the generated
// ones, no segments, and back to the generated ones. Each state is read through a real search, not
// through the control interface.
void tst_Recordings::testSegmentsReplaceAndClearADay()
{
    const KVAdapterHandle connection = connect("10.1.0.1");
    QVERIFY(connection);
    const QString dvr = QStringLiteral("dvr");
    const QDate day = Clock.date().addDays(-1);
    const QList<KVRecordSegment> generated = KVAdapterControl::recordings(dvr, 1, day);
    // Given out of order: a search still answers in time order.
    const QList<KVRecordSegment> own {
        KVAdapterControl::recordSegment(day, QTime(14, 0), QTime(14, 30), 1, 300),
        KVAdapterControl::recordSegment(day, QTime(9, 0), QTime(9, 1, 30), 2, 100),
    };
    QVERIFY(KVAdapterControl::setRecordings(dvr, 1, day, own));
    RecordSink replaced;
    QCOMPARE(query(connection, KVRecordQueryDay, 1, day, day, KVRecordTypeAll, &replaced), 0);
    QCOMPARE(replaced.segments.size(), 2);
    // The 09:00 segment was given second but must arrive first, so the indexes are crossed on
    // purpose.
    QVERIFY(sameSegment(replaced.segments.at(0), own.at(1)));
    QVERIFY(sameSegment(replaced.segments.at(1), own.at(0)));

    QVERIFY(KVAdapterControl::clearRecordings(dvr, 1, day));
    RecordSink cleared;
    QCOMPARE(query(connection, KVRecordQueryDay, 1, day, day, KVRecordTypeAll, &cleared), 0);
    QCOMPARE(cleared.segments.size(), 0);

    // Restoring drops the override, so the day is generated again. Its segment count is compared
    // with the one read before anything was replaced.
    QVERIFY(KVAdapterControl::restoreRecordings(dvr, 1, day));
    RecordSink restored;
    QCOMPARE(query(connection, KVRecordQueryDay, 1, day, day, KVRecordTypeAll, &restored), 0);
    QCOMPARE(restored.segments.size(), generated.size());

    // Overrides are refused with false for a channel outside 0 to 3 and for an unknown recorder.
    QVERIFY(!KVAdapterControl::setRecordings(dvr, 4, day, own));
    QVERIFY(!KVAdapterControl::setRecordings(QStringLiteral("nobody"), 0, day, own));
}

void tst_Recordings::refusedQueriesSendNothing_data()
{
    // The first column picks the situation. "admin" and "guard" name the account to log in with,
    // "null" passes no connection, and "stopped" and "down" log in as admin and then take the
    // connection or the recorder away.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("channel");
    QTest::newRow("null connection") << "null" << int(KVRecordQueryDay) << 0;
    QTest::newRow("stopped connection") << "stopped" << int(KVRecordQueryDay) << 0;
    QTest::newRow("stopped connection, month") << "stopped" << int(KVRecordQueryMonth) << 0;
    QTest::newRow("recorder down") << "down" << int(KVRecordQueryDay) << 0;
    // Channels count from 0, so with four of them 4 is the first number out of range.
    QTest::newRow("channel beyond the count") << "admin" << int(KVRecordQueryDay) << 4;
    QTest::newRow("negative channel") << "admin" << int(KVRecordQueryDay) << -1;
    // The guard may watch channel 1 live but not play it back, so the row shows that the live
    // right does not open the recordings.
    QTest::newRow("no playback right") << "guard" << int(KVRecordQueryDay) << 1;
    QTest::newRow("no playback right, month") << "guard" << int(KVRecordQueryMonth) << 1;
    QTest::newRow("unknown kind") << "admin" << 103 << 0;
}

void tst_Recordings::refusedQueriesSendNothing()
{
    QFETCH(QString, how);
    QFETCH(int, kind);
    QFETCH(int, channel);
    // Stays null for the row that searches without a connection.
    KVAdapterHandle connection = nullptr;
    if (how == QLatin1String("guard")) {
        connection = connect("10.1.0.1", "guard", "g");
        QVERIFY(connection);
        // The same account may search the channel it holds the right for.
        RecordSink allowed;
        QCOMPARE(query(connection, KVRecordQueryDay, 0, Clock.date(), Clock.date(), -1, &allowed), 0);
        QVERIFY(!allowed.segments.isEmpty());
    } else if (how != QLatin1String("null")) {
        connection = connect("10.1.0.1");
        QVERIFY(connection);
    }
    // Both situations are set up after a successful login, so the refusal comes from the state at
    // the time of the search and not from a failed connect.
    if (how == QLatin1String("stopped"))
        QKVAdapterConnectionStop(connection);
    if (how == QLatin1String("down"))
        QVERIFY(KVAdapterControl::setRecorderOnline(QStringLiteral("dvr"), false));

    RecordSink sink;
    QCOMPARE(query(connection, kind, channel, Clock.date().addDays(-1), Clock.date().addDays(-1), -1, &sink),
        int(KVAdapterFailure));
    // A return code alone would not show events posted before the refusal, so the test waits 100
    // ms for any.
    QVERIFY(!QTest::qWaitFor([&sink]() { return !sink.segments.isEmpty() || !sink.days.isEmpty(); }, 100));
    QCOMPARE(sink.others, 0);
}

// Calls back into the library from inside the segment handler. If a lock were held during delivery
// that the same thread cannot take twice, this would hang instead of returning.
void tst_Recordings::receiverMayCallTheLibraryWhileSegmentsArrive()
{
    const KVAdapterHandle connection = connect("10.1.0.1");
    QVERIFY(connection);
    RecordSink sink;
    RecordSink inner;
    int nested = -1;
    sink.onSegment = [&]() {
        // Runs on the first segment; from then on nested holds a result code. The inner sink has
        // no handler of its own, so the nested search does not recurse.
        if (nested == -1)
            nested = query(connection, KVRecordQueryDay, 0, Clock.date(), Clock.date(), 2, &inner);
        // Another entry point that takes the library's lock.
        KVAdapterControl::recorderIds();
    };
    // Segments arrive within this call, so the locals the handler captured by reference are still
    // alive whenever it runs.
    QCOMPARE(query(connection, KVRecordQueryDay, 1, Clock.date(), Clock.date(), -1, &sink), 0);
    QVERIFY(!sink.segments.isEmpty());
    QCOMPARE(nested, 0);
    QVERIFY(!inner.segments.isEmpty());
}

void tst_Recordings::unreadableRecordingDescriptionKeepsThePreviousFleet_data()
{
    // Each row gives a broken recordings value and the path the error message must name. List
    // entries are counted from 0: in [0, 9] the 9 is out of range for four channels, so the path
    // is channels[1].
    QTest::addColumn<QString>("recordings");
    QTest::addColumn<QString>("field");
    QTest::newRow("not an object") << R"("yes")"
                                   << "recordings";
    QTest::newRow("days zero") << R"({"days": 0})"
                               << "recordings.days";
    QTest::newRow("file length as text") << R"({"fileMinutes": "60"})"
                                         << "recordings.fileMinutes";
    QTest::newRow("channel beyond the count") << R"({"channels": [0, 9]})"
                                              << "recordings.channels[1]";
    QTest::newRow("event without a list") << R"({"events": {"type": 2}})"
                                          << "recordings.events";
    QTest::newRow("event type zero") << R"({"events": [{"type": 0}]})"
                                     << "recordings.events[0].type";
    // Both times can be read, so the fault lies in their order, and the message is expected to
    // blame the end of the gap.
    QTest::newRow("gap backwards") << R"({"gaps": [{"from": "05:00", "to": "04:00"}]})"
                                   << "recordings.gaps[0].to";
    QTest::newRow("gap time unreadable") << R"({"gaps": [{"from": "5h", "to": "06:00"}]})"
                                         << "recordings.gaps[0].from";
    QTest::newRow("empty day negative") << R"({"emptyDays": [-1]})"
                                        << "recordings.emptyDays[0]";
}

void tst_Recordings::unreadableRecordingDescriptionKeepsThePreviousFleet()
{
    QFETCH(QString, recordings);
    QFETCH(QString, field);
    const QDate day = Clock.date().addDays(-1);
    const QList<KVRecordSegment> before = KVAdapterControl::recordings(QStringLiteral("dvr"), 0, day);
    // The broken block sits in the second recorder, after a valid "dvr" that has no recordings. A
    // load that took over recorders one by one before failing would therefore show in the ids or
    // in the emptied day checked below.
    const QString fleet = QStringLiteral(R"({"recorders": [
      {"id": "dvr", "profile": "older", "channels": 4, "address": "10.1.0.1", "accounts": [{"user": "admin"}]},
      {"id": "cam-9", "profile": "older", "channels": 4, "address": "10.1.0.9", "accounts": [{"user": "admin"}],
       "recordings": %1}]})")
                              .arg(recordings);
    QString error;
    QVERIFY(!KVAdapterControl::loadFleetJson(fleet.toUtf8(), &error));
    QVERIFY2(error.contains(QLatin1String("cam-9")), qPrintable(error));
    // The path is looked for with its quotes, so "recordings" is not found merely as the start of
    // a longer path.
    QVERIFY2(error.contains(QStringLiteral("\"%1\"").arg(field)), qPrintable(error));
    QCOMPARE(KVAdapterControl::recorderIds(), QStringList({ QStringLiteral("dvr"), QStringLiteral("nvr") }));
    QCOMPARE(KVAdapterControl::recordings(QStringLiteral("dvr"), 0, day).size(), before.size());
}

// Replaces the test fleet with the default one and asks of each recorder that channel 0 holds
// something on its own current or previous day.
void tst_Recordings::everyDemoRecorderHoldsRecordingsToday()
{
    QString error;
    QVERIFY2(KVAdapterControl::loadFleet(QStringLiteral(KV_DEFAULT_FLEET), &error), qPrintable(error));
    const QStringList ids = KVAdapterControl::recorderIds();
    QVERIFY(!ids.isEmpty());
    for (const QString& id : ids) {
        // Early in the day a recorder whose files are long may not have closed one yet: look at
        // yesterday as well.
        const QDate today
            = QDateTime::fromMSecsSinceEpoch(KVAdapterControl::recorderClock(id) / 1000, Qt::UTC).date();
        // The day comes from the recorder's own clock, brought from microseconds to milliseconds,
        // since a recorder's date need not be that of the machine.
        const bool holds = !KVAdapterControl::recordings(id, 0, today).isEmpty()
            || !KVAdapterControl::recordings(id, 0, today.addDays(-1)).isEmpty();
        QVERIFY2(holds, qPrintable(id));
    }
}

// The test class with its Q_OBJECT is defined in this .cpp, so the generated moc code has to be
// included after it for its slots to be found and run.
QTEST_MAIN(tst_Recordings)
#include "tst_recordings.moc"
