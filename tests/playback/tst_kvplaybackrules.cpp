/*
 * Checks the KVPlaybackRules functions and KVRecordEntry by value: inputs go in, and the returned
 * request, mode, colour or text is compared with literals. Qt Test runs a _data slot first to fill
 * a table, then calls the slot of the same name once per row, where QFETCH reads the columns by
 * name. The tests share no members, so their order does not matter; the one piece of process state
 * changed, the TZ variable, is put back by its own test. Recorder times are built and compared
 * through the small helpers at the top, byte for byte.
 */
#include "playback/kvplaybackrules.h"
#include "playback/kvrecordentry.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"

#include <QObject>
#include <QTest>
#include <QWidget>

#include <cstring>
#include <ctime>

// The rules the playback page, tiles, ruler and download dialog share: what goes into the
// library's requests, how the speed moves, and how search events are read.

namespace {

// Starts from an all-zero struct, so a field not named here stays zero. sameTime compares raw
// bytes and relies on that. The casts narrow silently, so callers must pass values that fit 16
// bits for the year and 8 bits for the rest.
KVAdapterTime adapterTime(int year, int month, int day, int hour, int minute, int second)
{
    KVAdapterTime time = {};
    time.year = quint16(year);
    time.month = quint8(month);
    time.day = quint8(day);
    time.hour = quint8(hour);
    time.minute = quint8(minute);
    time.second = quint8(second);
    return time;
}

// Compares the whole struct, including fields that adapterTime leaves at zero. A rule that filled
// an extra field, or left one uninitialised, would fail here even with the right date and time.
bool sameTime(const KVAdapterTime& a, const KVAdapterTime& b)
{
    return std::memcmp(&a, &b, sizeof(KVAdapterTime)) == 0;
}

// The explicit size keeps zero bytes inside a struct from ending the array early, as they would if
// it were read as a C string. The bytes are copied, so the result does not depend on the source
// afterwards.
QByteArray bytesOf(const void* data, int size)
{
    return QByteArray(static_cast<const char*>(data), size);
}

} // namespace

// Lets addColumn and QFETCH carry the struct through QVariant. It has to stand at global scope and
// before the first use of the type in a table.
Q_DECLARE_METATYPE(KVAdapterTime)

class TestPlaybackRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the slots by name: one ending in _data feeds the slot without the suffix and
    // is not run as a test itself. Renaming one of a pair breaks the link between them.
    void recordQueries_data();
    void recordQueries();
    void speedSteps_data();
    void speedSteps();
    void speedLabels_data();
    void speedLabels();
    void stepValue_data();
    void stepValue();
    void thinning_data();
    void thinning();
    void playedTimeZeroIsNeverConverted();
    void playedTimeRoundsToSeconds_data();
    void playedTimeRoundsToSeconds();
    void playedTimeIgnoresTheMachineTimeZone();
    void recordTypeColours_data();
    void recordTypeColours();
    void entryWrapsTheSegment();
    void playRequestAndTarget_data();
    void playRequestAndTarget();
    void captureAndLocalRecordRequests();
    void repositionRunsToTheEndOfTheDay();
    void synchronousRequests();
    void viewAreaIsNormalised();
    void segmentEvents_data();
    void segmentEvents();
    void dayEvents_data();
    void dayEvents();
    void playInfoCodes();
};

// The channel field has two meanings. A day query carries the plain number, a month query a bit
// mask of 1 shifted left by the number modulo 32: channel 5 gives 32, channel 0 gives 1.
void TestPlaybackRules::recordQueries_data()
{
    QTest::addColumn<bool>("month");
    QTest::addColumn<int>("channelNumber");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("chosenType");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("channelField");
    QTest::addColumn<KVAdapterTime>("start");
    QTest::addColumn<KVAdapterTime>("end");
    QTest::addColumn<int>("typeMask");

    QTest::newRow("day sends number and chosen type")
        << false << 5 << QDate(2024, 3, 7) << 2 << 101 << 5 << adapterTime(2024, 3, 7, 0, 0, 0)
        << adapterTime(2024, 3, 7, 23, 59, 59) << 2;
    QTest::newRow("day of every type")
        << false << 0 << QDate(2023, 12, 31) << -1 << 101 << 0 << adapterTime(2023, 12, 31, 0, 0, 0)
        << adapterTime(2023, 12, 31, 23, 59, 59) << -1;
    // The chosen type 2 must not reach a month query, which asks for -1 whatever the page has
    // selected. The day of the month is dropped too: 7 March still gives the 1st to the 31st.
    QTest::newRow("month sends the mask and every type")
        << true << 5 << QDate(2024, 3, 7) << 2 << 102 << 32 << adapterTime(2024, 3, 1, 0, 0, 0)
        << adapterTime(2024, 3, 31, 23, 59, 59) << -1;
    QTest::newRow("February of a leap year")
        << true << 0 << QDate(2024, 2, 10) << 1 << 102 << 1 << adapterTime(2024, 2, 1, 0, 0, 0)
        << adapterTime(2024, 2, 29, 23, 59, 59) << -1;
    QTest::newRow("February of a common year")
        << true << 1 << QDate(2023, 2, 10) << 1 << 102 << 2 << adapterTime(2023, 2, 1, 0, 0, 0)
        << adapterTime(2023, 2, 28, 23, 59, 59) << -1;
    QTest::newRow("April has 30 days")
        << true << 3 << QDate(2025, 4, 30) << 1 << 102 << 8 << adapterTime(2025, 4, 1, 0, 0, 0)
        << adapterTime(2025, 4, 30, 23, 59, 59) << -1;
    // The mask is held in a signed int, so bit 31 appears as the negative number -2147483648; the
    // cast gives the expected value the same form.
    QTest::newRow("channel 31 sets the top bit")
        << true << 31 << QDate(2024, 1, 1) << 1 << 102 << int(0x80000000) << adapterTime(2024, 1, 1, 0, 0, 0)
        << adapterTime(2024, 1, 31, 23, 59, 59) << -1;
    // 33 modulo 32 is 1, so the mask is 2, the same as for channel 1. Masks alone therefore cannot
    // tell these two channels apart.
    QTest::newRow("channel 33 wraps to bit 1")
        << true << 33 << QDate(2024, 1, 1) << 1 << 102 << 2 << adapterTime(2024, 1, 1, 0, 0, 0)
        << adapterTime(2024, 1, 31, 23, 59, 59) << -1;
}

void TestPlaybackRules::recordQueries()
{
    QFETCH(bool, month);
    QFETCH(int, channelNumber);
    QFETCH(QDate, day);
    QFETCH(int, chosenType);
    QFETCH(int, kind);
    QFETCH(int, channelField);
    QFETCH(KVAdapterTime, start);
    QFETCH(KVAdapterTime, end);
    QFETCH(int, typeMask);

    // Only the address of this object is used, to see that the query names it both as receiver and
    // as context.
    QObject page;
    // monthQuery takes no type argument, so chosenType is unused in the month rows; there it only
    // documents what the page had selected.
    const KVRecordQuery query = month
        ? KVPlaybackRules::monthQuery(channelNumber, day.year(), day.month(), &page)
        : KVPlaybackRules::dayQuery(channelNumber, day, chosenType, &page);
    QCOMPARE(query.kind, kind);
    QCOMPARE(query.channel, channelField);
    // On failure the message shows the time the rule produced, since a byte comparison by itself
    // would only report false.
    QVERIFY2(sameTime(query.start, start), qPrintable(KVPlaybackRules::adapterTimeText(query.start)));
    QVERIFY2(sameTime(query.end, end), qPrintable(KVPlaybackRules::adapterTimeText(query.end)));
    QCOMPARE(query.recordTypeMask, typeMask);
    QCOMPARE(query.receiver, &page);
    QCOMPARE(query.context, static_cast<void*>(&page));
}

// Fast modes run from 16 (x2) to 19 (x16), slow ones from 4 (1/2) to 7 (1/16). Stepping across the
// middle skips normal speed: 4 goes straight up to 16, and 16 straight down to 4. Mode 1 is
// therefore not reached by stepping. Pause and single frame step as if playing normally.
void TestPlaybackRules::speedSteps_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("faster");
    QTest::addColumn<int>("slower");

    QTest::newRow("normal") << 1 << 16 << 4;
    QTest::newRow("pause") << 3 << 16 << 4;
    QTest::newRow("single frame") << 48 << 16 << 4;
    QTest::newRow("1/2") << 4 << 16 << 5;
    QTest::newRow("1/4") << 5 << 4 << 6;
    QTest::newRow("1/8") << 6 << 5 << 7;
    QTest::newRow("1/16: fast gives 1/8, slow stays") << 7 << 6 << 7;
    QTest::newRow("x2: slow gives 1/2") << 16 << 17 << 4;
    QTest::newRow("x4") << 17 << 18 << 16;
    QTest::newRow("x8") << 18 << 19 << 17;
    QTest::newRow("x16: fast stays") << 19 << 19 << 18;
    QTest::newRow("stopped changes nothing") << 2 << 2 << 2;
    // Although x32 has a label, stepping up stops at 19, and a stream already at 20 is moved
    // neither way.
    QTest::newRow("x32 changes nothing") << 20 << 20 << 20;
    QTest::newRow("unknown changes nothing") << 0 << 0 << 0;
}

void TestPlaybackRules::speedSteps()
{
    QFETCH(int, current);
    QFETCH(int, faster);
    QFETCH(int, slower);
    QCOMPARE(KVPlaybackRules::fasterMode(current), faster);
    QCOMPARE(KVPlaybackRules::slowerMode(current), slower);
}

// An empty label means there is no speed to show. That covers normal, stopped, pause and single
// frame as well as unknown numbers such as 8, which lies between the slow and the fast range.
void TestPlaybackRules::speedLabels_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("label");

    QTest::newRow("normal") << 1 << QString();
    QTest::newRow("stopped") << 2 << QString();
    QTest::newRow("pause") << 3 << QString();
    QTest::newRow("1/2") << 4 << QStringLiteral("1/2");
    QTest::newRow("1/16") << 7 << QStringLiteral("1/16");
    QTest::newRow("x2") << 16 << QStringLiteral("x 2");
    QTest::newRow("x16") << 19 << QStringLiteral("x 16");
    QTest::newRow("x32") << 20 << QStringLiteral("x 32");
    QTest::newRow("single frame") << 48 << QString();
    QTest::newRow("unknown") << 8 << QString();
}

void TestPlaybackRules::speedLabels()
{
    QFETCH(int, mode);
    QFETCH(QString, label);
    QCOMPARE(KVPlaybackRules::speedLabel(mode), label);
}

void TestPlaybackRules::stepValue_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("capability");
    QTest::addColumn<int>("value");

    // Modes 16 to 18 must behave alike, so the loop builds the same four rows for each. addRow
    // formats the mode into the name to keep row names distinct. Capabilities other than 1 and 2
    // give 0, with 3 standing for an unexpected value.
    for (int mode : { 16, 17, 18 }) {
        QTest::addRow("mode %d, capability 1", mode) << mode << 1 << 1000;
        QTest::addRow("mode %d, capability 2", mode) << mode << 2 << 2000;
        QTest::addRow("mode %d, capability 0", mode) << mode << 0 << 0;
        QTest::addRow("mode %d, capability 3", mode) << mode << 3 << 0;
    }
    QTest::newRow("x16 never") << 19 << 1 << 0;
    QTest::newRow("x16 never, capability 2") << 19 << 2 << 0;
    QTest::newRow("normal") << 1 << 2 << 0;
    QTest::newRow("slow") << 4 << 1 << 0;
}

void TestPlaybackRules::stepValue()
{
    QFETCH(int, mode);
    QFETCH(int, capability);
    QFETCH(int, value);
    QCOMPARE(KVPlaybackRules::stepValue(mode, capability), value);
}

// Thinning applies to modes 16 to 18 with capability 1 or 2. A command is due only when that state
// changes: entering sends the capability as the control, leaving sends 0 and asks for a reseek.
// From x2 to x4 the state stays the same, so nothing is sent.
void TestPlaybackRules::thinning_data()
{
    QTest::addColumn<bool>("thinned");
    QTest::addColumn<int>("newMode");
    QTest::addColumn<int>("capability");
    QTest::addColumn<bool>("send");
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("reseek");
    QTest::addColumn<bool>("thinnedAfter");

    QTest::newRow("entering x2, capability 1") << false << 16 << 1 << true << 1 << false << true;
    QTest::newRow("entering x2, capability 2") << false << 16 << 2 << true << 2 << false << true;
    QTest::newRow("x2 to x4 stays thinned") << true << 17 << 2 << false << 0 << false << true;
    QTest::newRow("x8 to x16 leaves") << true << 19 << 1 << true << 0 << true << false;
    QTest::newRow("x2 to 1/2 leaves") << true << 4 << 2 << true << 0 << true << false;
    QTest::newRow("back to normal leaves") << true << 1 << 1 << true << 0 << true << false;
    QTest::newRow("slow stays whole") << false << 5 << 2 << false << 0 << false << false;
    QTest::newRow("x16 is never thinned") << false << 19 << 2 << false << 0 << false << false;
    QTest::newRow("capability 0 never entering") << false << 16 << 0 << false << 0 << false << false;
    // With capability 0 nothing is sent and no reseek is asked for, yet the thinned flag is still
    // cleared, so the caller must take over the returned state even when send is false.
    QTest::newRow("capability 0 never leaving") << true << 1 << 0 << false << 0 << false << false;
}

void TestPlaybackRules::thinning()
{
    QFETCH(bool, thinned);
    QFETCH(int, newMode);
    QFETCH(int, capability);
    QFETCH(bool, send);
    QFETCH(int, control);
    QFETCH(bool, reseek);
    QFETCH(bool, thinnedAfter);

    const KVPlaybackRules::ThinningChange change
        = KVPlaybackRules::thinningChange(thinned, newMode, capability);
    QCOMPARE(change.send, send);
    // The control has meaning only when something is sent. In the other rows the 0 in the table is
    // a filler and is not compared.
    if (send)
        QCOMPARE(change.control, control);
    QCOMPARE(change.reseek, reseek);
    QCOMPARE(change.thinned, thinnedAfter);
}

// Zero means that no picture has been played yet. Converted like other values it would show as
// 1970-01-01 00:00:00, so both functions must return an invalid or empty result instead.
void TestPlaybackRules::playedTimeZeroIsNeverConverted()
{
    QVERIFY(!KVPlaybackRules::playedDateTime(0).isValid());
    QVERIFY(KVPlaybackRules::playedTimeText(0).isEmpty());
}

// Rounding goes to the nearest second with a half going up: 1500000 µs becomes 2 s, 1499999 µs
// becomes 1 s. In the third row the extra 400000 µs is below half a second and disappears.
void TestPlaybackRules::playedTimeRoundsToSeconds_data()
{
    QTest::addColumn<quint64>("microseconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("1.5 s rounds up") << quint64(1500000) << QStringLiteral("1970-01-01 00:00:02");
    QTest::newRow("1.499999 s rounds down") << quint64(1499999) << QStringLiteral("1970-01-01 00:00:01");
    // The cast comes before the multiplication because the product, about 1.7 * 10^15, does not
    // fit in 32 bits.
    QTest::newRow("a recorder afternoon")
        << quint64(1709820000) * 1000000 + 400000 << QStringLiteral("2024-03-07 14:00:00");
}

void TestPlaybackRules::playedTimeRoundsToSeconds()
{
    QFETCH(quint64, microseconds);
    QFETCH(QString, text);
    QCOMPARE(KVPlaybackRules::playedTimeText(microseconds), text);
}

void TestPlaybackRules::playedTimeIgnoresTheMachineTimeZone()
{
    const QByteArray previous = qgetenv("TZ");
    // A failing QCOMPARE returns from the function at once, so the restoring has to sit in a scope
    // guard; otherwise later tests would run in a foreign time zone. The guard refers to previous,
    // which must be declared before it in order to outlive it.
    auto restore = qScopeGuard([&] {
        // qgetenv returns a null array when the variable was not set. Writing that back would
        // leave TZ set but empty, which is a different state from unset.
        if (previous.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        // The C library keeps its own copy of the zone, so it has to read TZ again after either
        // branch.
        tzset();
    });
    const quint64 played = quint64(1709820000) * 1000000; // 14:00:00 on the recorder
    // The zones lie on both sides of UTC. A conversion to local time would give 03:00 on 8 March
    // in Auckland and 06:00 on 7 March in Los Angeles, so both the hour and the date would reveal
    // it.
    for (const char* zone : { "UTC", "Pacific/Auckland", "America/Los_Angeles" }) {
        qputenv("TZ", zone);
        tzset();
        const QDateTime time = KVPlaybackRules::playedDateTime(played);
        // The recorder's wall clock is carried as if it were UTC. The spec is checked as well
        // because a local time could show the right hour in the UTC round of the loop by chance.
        QCOMPARE(time.timeSpec(), Qt::UTC);
        QCOMPARE(time.time(), QTime(14, 0, 0));
        QCOMPARE(time.date(), QDate(2024, 3, 7));
        QCOMPARE(KVPlaybackRules::playedTimeText(played), QStringLiteral("2024-03-07 14:00:00"));
    }
}

// Colours are 0xAARRGGBB with full alpha. The type is matched as a whole value, not bit by bit:
// 112 (16 + 32 + 64) has an entry, while 96 (32 + 64) has none and falls back to the same green as
// type 1. The value -1 has a colour of its own.
void TestPlaybackRules::recordTypeColours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("colour");

    QTest::newRow("1") << 1 << 0xFF00FF00u;
    QTest::newRow("2") << 2 << 0xFFFF0000u;
    QTest::newRow("4") << 4 << 0xFFFFFF00u;
    QTest::newRow("8") << 8 << 0xFF0081C7u;
    QTest::newRow("16") << 16 << 0xFF0066B2u;
    QTest::newRow("32") << 32 << 0xFF0066B2u;
    QTest::newRow("64") << 64 << 0xFF0066B2u;
    QTest::newRow("112") << 112 << 0xFF0066B2u;
    QTest::newRow("all") << -1 << 0xFF10AA10u;
    QTest::newRow("96, not a type of the list") << 96 << 0xFF00FF00u;
    QTest::newRow("0") << 0 << 0xFF00FF00u;
}

void TestPlaybackRules::recordTypeColours()
{
    QFETCH(int, type);
    QFETCH(quint32, colour);
    QCOMPARE(KVPlaybackRules::recordTypeColour(type), colour);
}

void TestPlaybackRules::entryWrapsTheSegment()
{
    KVRecordSegment segment = {};
    // A non-zero mark in a field that the entry does not interpret. It shows in the byte
    // comparison below that the segment is taken over whole and not just field by field for the
    // known ones.
    segment.reserved0 = 77;
    segment.start = adapterTime(2024, 3, 7, 1, 2, 3);
    segment.end = adapterTime(2024, 3, 7, 4, 5, 6);
    segment.recordType = 2;
    segment.size = 123456;

    const KVRecordEntry entry = KVRecordEntry::fromSegment(segment);
    // Derived from record type 2, which recordTypeColours also expects to be red.
    QCOMPARE(entry.colour, 0xFFFF0000u);
    QCOMPARE(entry.status, 0);
    QCOMPARE(entry.reserved, 0);
    QCOMPARE(bytesOf(&entry.segment, sizeof segment), bytesOf(&segment, sizeof segment));
    QCOMPARE(entry.startTime(), QTime(1, 2, 3));
    QCOMPARE(entry.endTime(), QTime(4, 5, 6));
}

// The synchronous id alone selects the flags: 0 means the stream plays by itself and gives 64,
// while a non-zero id such as 9 gives 128.
void TestPlaybackRules::playRequestAndTarget_data()
{
    QTest::addColumn<quint32>("synchronousId");
    QTest::addColumn<int>("flags");

    QTest::newRow("alone") << 0u << 64;
    QTest::newRow("synchronous") << 9u << 128;
}

void TestPlaybackRules::playRequestAndTarget()
{
    QFETCH(quint32, synchronousId);
    QFETCH(int, flags);

    QObject tile;
    // Creating a widget needs a running QApplication, which QTEST_MAIN provides before the tests
    // start.
    QWidget surface;
    const KVRecordPlayRequest request = KVPlaybackRules::playRequest(3, 6, QDate(2024, 2, 29), &tile);
    QCOMPARE(request.channel, 3);
    QCOMPARE(request.recordTypeMask, 6);
    QVERIFY(sameTime(request.start, adapterTime(2024, 2, 29, 0, 0, 0)));
    QVERIFY(sameTime(request.end, adapterTime(2024, 2, 29, 23, 59, 59)));
    QCOMPARE(request.receiver, &tile);
    QCOMPARE(request.context, static_cast<void*>(&tile));

    const KVRecordPlayTarget target = KVPlaybackRules::playTarget(&surface, synchronousId, 2);
    QCOMPARE(target.surface, &surface);
    QCOMPARE(quint32(target.syncId), synchronousId);
    QCOMPARE(target.flags, flags);
    QCOMPARE(target.windowIndex, 2);
}

// The requests hold paths in fixed char arrays, so the tests look at encoding, truncation and
// termination as well as the plain fields.
void TestPlaybackRules::captureAndLocalRecordRequests()
{
    const QString picture = QStringLiteral("/data/u/pictures/Überall_20240307.png");
    const KVCaptureRequest capture = KVPlaybackRules::captureRequest(picture, 3);
    QCOMPARE(capture.channel, 0);
    QCOMPARE(capture.receiver, nullptr);
    // The Ü takes two bytes in UTF-8. Reading the field back as UTF-8 fails if the rule wrote it
    // in Latin-1 or another 8-bit encoding.
    QCOMPARE(QString::fromUtf8(capture.path), picture);
    QCOMPARE(capture.word268, 0);
    QCOMPARE(capture.short272, 0);
    QCOMPARE(capture.short274, 0);
    QCOMPARE(capture.windowIndex, 3);
    QCOMPARE(capture.mode, 1);

    // A path longer than the field keeps its terminating zero.
    const KVCaptureRequest longPath = KVPlaybackRules::captureRequest(QString(300, QLatin1Char('a')), 0);
    QCOMPARE(longPath.path[sizeof longPath.path - 1], '\0');
    // Together with the zero in the last byte this shows that the field is filled completely and
    // cut only where it must be. The 300 characters have to stay longer than the field for this
    // check to hold.
    QCOMPARE(qstrlen(longPath.path), sizeof longPath.path - 1);

    const KVLocalRecordRequest record
        = KVPlaybackRules::localRecordRequest(QStringLiteral("/r/a.264"), QStringLiteral("/r/a.png"));
    QCOMPARE(record.options[0], 1);
    QCOMPARE(record.options[1], 0);
    QCOMPARE(record.options[2], 1);
    QCOMPARE(record.options[3], 0);
    QCOMPARE(QByteArray(record.recordPath), QByteArray("/r/a.264"));
    QCOMPARE(QByteArray(record.picturePath), QByteArray("/r/a.png"));
    QCOMPARE(record.recordPath[sizeof record.recordPath - 1], '\0');
}

void TestPlaybackRules::repositionRunsToTheEndOfTheDay()
{
    // The caller gives only the new start. The end is derived from the same date, so playback goes
    // on past the position asked for until 23:59:59.
    const KVRepositionPair pair = KVPlaybackRules::repositionPair(QDate(2024, 3, 7), QTime(13, 14, 15));
    QVERIFY(sameTime(pair.from, adapterTime(2024, 3, 7, 13, 14, 15)));
    QVERIFY(sameTime(pair.to, adapterTime(2024, 3, 7, 23, 59, 59)));
}

void TestPlaybackRules::synchronousRequests()
{
    // Stands in for a connection: just its address is compared, as an opaque handle.
    int device = 0;
    const KVSyncPlayRequest running = KVPlaybackRules::syncPlayRequest(&device, 2, 1);
    QCOMPARE(running.connection, static_cast<KVAdapterHandle>(&device));
    QCOMPARE(running.referenceWindow, 2);
    QCOMPARE(running.frameSkipCapability, 1);

    const KVSyncPlayRequest idle = KVPlaybackRules::idleSyncPlayRequest();
    QCOMPARE(idle.connection, nullptr);
    // The idle request uses -1 because 0 is a usable window index, as the capture request above
    // shows.
    QCOMPARE(idle.referenceWindow, -1);

    QObject page;
    const KVReceiverPair pair = KVPlaybackRules::receiverPair(&page);
    QCOMPARE(pair.receiver, &page);
    QCOMPARE(pair.context, static_cast<void*>(&page));
}

void TestPlaybackRules::viewAreaIsNormalised()
{
    // The corners are given in reverse, as when a selection is dragged up and to the left, which
    // makes the width and height of the QRect negative. The rule must swap them: left 10 and right
    // 50, top 5 and bottom 40. Right and bottom are the corner coordinates themselves, without one
    // added.
    const ViewAreaRect area = KVPlaybackRules::viewArea(QRect(QPoint(50, 40), QPoint(10, 5)));
    QCOMPARE(area.left, 10);
    QCOMPARE(area.top, 5);
    QCOMPARE(area.right, 50);
    QCOMPARE(area.bottom, 40);
}

// A payload is accepted from the size of the struct upwards, with extra bytes ignored. One byte
// less, or the wrong event type with a payload of the right size, is refused. A size of -1 stands
// for no payload.
void TestPlaybackRules::segmentEvents_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<bool>("read");

    QTest::newRow("whole segment") << int(KVEventRecordSegment) << int(sizeof(KVRecordSegment)) << true;
    QTest::newRow("longer payload") << int(KVEventRecordSegment) << int(sizeof(KVRecordSegment)) + 4 << true;
    QTest::newRow("one byte short") << int(KVEventRecordSegment) << int(sizeof(KVRecordSegment)) - 1 << false;
    QTest::newRow("no payload") << int(KVEventRecordSegment) << -1 << false;
    QTest::newRow("a day event") << int(KVEventRecordDay) << int(sizeof(KVRecordSegment)) << false;
}

void TestPlaybackRules::segmentEvents()
{
    QFETCH(int, type);
    QFETCH(int, payloadSize);
    QFETCH(bool, read);

    KVRecordSegment sent = {};
    sent.start = adapterTime(2024, 3, 7, 8, 0, 0);
    sent.end = adapterTime(2024, 3, 7, 9, 30, 0);
    sent.recordType = 4;
    sent.size = 999;
    // Four bytes of padding back the longer payload row with real memory.
    const QByteArray whole = bytesOf(&sent, sizeof sent).leftJustified(int(sizeof sent) + 4, '\0');
    // Stays null for size -1. Otherwise fromRawData only points into whole without copying, so
    // whole must live as long as the payload and the event.
    QByteArray payload;
    if (payloadSize >= 0)
        payload = QByteArray::fromRawData(whole.constData(), payloadSize);
    const KVDeviceEvent event(type, 0, nullptr, payload);

    KVRecordSegment received = {};
    // The output is compared only after a successful read; what it holds after a refusal is not
    // part of the check.
    QCOMPARE(KVPlaybackRules::segmentFromEvent(&event, &received), read);
    if (read)
        QCOMPARE(bytesOf(&received, sizeof received), bytesOf(&sent, sizeof sent));

    // This event has the right type number but is not a KVDeviceEvent. The number alone must not
    // be enough, because a plain QEvent has no payload to read.
    const QEvent plain { QEvent::Type(KVEventRecordSegment) };
    QVERIFY(!KVPlaybackRules::segmentFromEvent(&plain, &received));
    QVERIFY(!KVPlaybackRules::segmentFromEvent(nullptr, &received));
}

// Each refusal returns an invalid QDate, and two invalid dates compare equal. The last row has a
// complete payload but names 30 February 2024, so the date itself has to be validated, not just
// the size.
void TestPlaybackRules::dayEvents_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("date");

    QTest::newRow("a day") << int(sizeof(KVRecordDay)) << 29 << QDate(2024, 2, 29);
    QTest::newRow("null payload") << -1 << 29 << QDate();
    QTest::newRow("short payload") << int(sizeof(KVRecordDay)) - 1 << 29 << QDate();
    QTest::newRow("a day that does not exist") << int(sizeof(KVRecordDay)) << 30 << QDate();
}

void TestPlaybackRules::dayEvents()
{
    QFETCH(int, payloadSize);
    QFETCH(int, day);
    QFETCH(QDate, date);

    KVRecordDay sent = {};
    sent.year = 2024;
    sent.month = 2;
    sent.day = quint8(day);
    // Raw data, so that the bytes past a short payload are the record's own, not a terminator.
    QByteArray payload;
    if (payloadSize >= 0)
        payload = QByteArray::fromRawData(reinterpret_cast<const char*>(&sent), payloadSize);
    const KVDeviceEvent event(KVEventRecordDay, 0, nullptr, payload);
    QCOMPARE(KVPlaybackRules::recordDayFromEvent(&event), date);
}

void TestPlaybackRules::playInfoCodes()
{
    const KVDeviceEvent end(KVEventPlayInfo, KVPlayInfoEnd, nullptr);
    const KVDeviceEvent failed(KVEventPlayInfo, KVPlayInfoFailed, nullptr);
    // Carries the end code under a different event type, so the expected 0 can come only from the
    // check of the type. Callers can take 0 as "not a play information event".
    const KVDeviceEvent other(KVEventRecordDay, KVPlayInfoEnd, nullptr);
    QCOMPARE(KVPlaybackRules::playInfoCode(&end), int(KVPlayInfoEnd));
    QCOMPARE(KVPlaybackRules::playInfoCode(&failed), int(KVPlayInfoFailed));
    QCOMPARE(KVPlaybackRules::playInfoCode(&other), 0);
}

// Generates main, which creates the application object and runs the slots. The moc output is
// included after it because a class with Q_OBJECT defined in a .cpp file needs its meta-object
// code in the same translation unit.
QTEST_MAIN(TestPlaybackRules)
#include "tst_kvplaybackrules.moc"
