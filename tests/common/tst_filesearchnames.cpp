/*
 * Checks the static FileSearch functions that make time stamps, convert device time, take file
 * names apart and fill fixed-size text fields. Table-driven cases come as rows from a _data slot;
 * the slot of the same name fetches each row, runs it through FileSearch and compares the result.
 * The stamp tests share state held inside FileSearch, so a second used by one row or test must not
 * be used by another, and the last of them swaps in its own clock and empties that state. The time
 * zone and the language table set at the start serve the device-time and tool-tip tests.
 */
#include "kvtestsupport.h"

#include "common/filesearch.h"
#include "common/kvlanguage.h"

#include <QDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QThread>

#include <cstring>
#include <ctime>

// Time stamps, device time, what file names say and the text fields of library requests.
// The stamp state is process-wide: each stamp test starts at a later time of day than the
// tests before it, so they keep their order.

namespace {

// The texts a thumbnail's description is made of, as the language file has them.
QString text(int id)
{
    // Expected tool-tip lines are built from the loaded language table, so a reworded entry in the
    // XML file does not break them. The table has to exist first, which initTestCase() sees to.
    return KVLanguage::text(id);
}

} // namespace

class tst_FileSearchNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test runs the slots in the order they are declared here, which the shared stamp state
    // depends on. On 14 March 2031 the rows take seconds between 01:00 and 02:30 and at 10:00 and
    // 22:00, the next test 03:00:00 and 03:00:01, the thread test 20:00 to 21:40. A new case needs
    // seconds outside these.
    void stampsCountWithinASecond_data();
    void stampsCountWithinASecond();
    void thousandthFurtherStampMovesToTheNextSecond();
    void stampsFromTwoThreadsNeverRepeat();
    // Stays last of the stamp tests, because it empties the memory the others build on.
    void onlyRecentStampsAreHeld();

    void deviceTimeIsReadAsUtc_data();
    void deviceTimeIsReadAsUtc();
    void deviceTimeRoundTrip();

    void namesAreReadFromTheRight_data();
    void namesAreReadFromTheRight();
    void recordCodes_data();
    void recordCodes();
    void fileToolTipDescribesTheFile();

    void charBufferNeverSplitsACharacter_data();
    void charBufferNeverSplitsACharacter();
    void charBufferKeepsItsBytesForEmptyText();
};

void tst_FileSearchNames::initTestCase()
{
    // Half-hour offset: any zone conversion would show in the device-time cases.
    qputenv("TZ", "Asia/Kolkata");
    // Changing the variable alone does not make the C library reread the zone; tzset() does.
    tzset();
    KvTest::setUpIdentity();
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
}

void tst_FileSearchNames::cleanupTestCase()
{
    // Counterpart of create() in initTestCase(); text() must not be used after it.
    KVLanguage::release();
}

// Each row lists times in the order they are stamped and the stamps expected for them.
void tst_FileSearchNames::stampsCountWithinASecond_data()
{
    QTest::addColumn<QList<QDateTime>>("times");
    QTest::addColumn<QStringList>("stamps");
    const QDate day(2031, 3, 14);
    // The stamper remembers the seconds it stamped across rows: each row uses seconds of its
    // own.
    QTest::newRow("after midnight the new day starts from its own time")
        << QList<QDateTime> { QDateTime(day.addDays(-2), QTime(23, 59, 59)),
               QDateTime(day.addDays(-1), QTime(0, 0, 5)), QDateTime(day.addDays(-1), QTime(0, 0, 5)) }
        << QStringList { "20310312235959", "20310313000005", "20310313000005_001" };
    // Milliseconds are cut off, not rounded: .400 and .900 both belong to 01:00:00. The third time
    // lies before the other two within that second and still counts on to _002.
    QTest::newRow("first in a second has no counter, then 001, 002")
        << QList<QDateTime> { QDateTime(day, QTime(1, 0, 0, 400)), QDateTime(day, QTime(1, 0, 0, 900)),
               QDateTime(day, QTime(1, 0, 0)) }
        << QStringList { "20310314010000", "20310314010000_001", "20310314010000_002" };
    QTest::newRow("a new second starts without counter") << QList<QDateTime> {
        QDateTime(day, QTime(1, 0, 5)), QDateTime(day, QTime(1, 0, 6)), QDateTime(day, QTime(1, 0, 6))
    } << QStringList { "20310314010005", "20310314010006", "20310314010006_001" };
    // Stamps need not grow. 01:30:00 comes after 02:00:00 was stamped and gets no counter, since
    // that second itself was not used before.
    QTest::newRow("an earlier time keeps its own time")
        << QList<QDateTime> { QDateTime(day, QTime(2, 0, 0)), QDateTime(day, QTime(1, 30, 0)),
               QDateTime(day.addDays(-3), QTime(1, 59, 59)) }
        << QStringList { "20310314020000", "20310314013000", "20310311015959" };
    // A stamper that compared only with its last stamp would give 20310314023000 twice here.
    QTest::newRow("an older day between two stamps of the same second keeps them apart")
        << QList<QDateTime> { QDateTime(day, QTime(2, 30, 0)), QDateTime(day.addDays(-3), QTime(1, 0, 0)),
               QDateTime(day, QTime(2, 30, 0)) }
        << QStringList { "20310314023000", "20310311010000", "20310314023000_001" };
    // Two seconds used in turn each keep a counter of their own, so both reach _001.
    QTest::newRow("a second stamped before gets the next counter, whatever came between")
        << QList<QDateTime> { QDateTime(day, QTime(22, 0, 0)), QDateTime(day, QTime(10, 0, 0)),
               QDateTime(day, QTime(22, 0, 0)), QDateTime(day, QTime(10, 0, 0)) }
        << QStringList { "20310314220000", "20310314100000", "20310314220000_001", "20310314100000_001" };
}

void tst_FileSearchNames::stampsCountWithinASecond()
{
    QFETCH(QList<QDateTime>, times);
    QFETCH(QStringList, stamps);
    QStringList made;
    // The whole row is stamped before anything is compared, as each stamp depends on those made
    // before it.
    for (const QDateTime& time : std::as_const(times))
        made << FileSearch::makeTimeStamp(time);
    QCOMPARE(made, stamps);
}

// A counter has three digits, so one second holds 1000 stamps: the plain one and _001 to _999. The
// next request has to borrow the following second.
void tst_FileSearchNames::thousandthFurtherStampMovesToTheNextSecond()
{
    const QDateTime time(QDate(2031, 3, 14), QTime(3, 0, 0));
    QCOMPARE(FileSearch::makeTimeStamp(time), QStringLiteral("20310314030000"));
    QString last;
    // With the plain stamp above, this uses up all 1000 places of 03:00:00.
    for (int i = 1; i <= 999; ++i)
        last = FileSearch::makeTimeStamp(time);
    QCOMPARE(last, QStringLiteral("20310314030000_999"));
    QCOMPARE(FileSearch::makeTimeStamp(time), QStringLiteral("20310314030001"));
    // The borrowed second counts as used: the same request now goes on with its counter instead of
    // returning 20310314030001 again.
    QCOMPARE(FileSearch::makeTimeStamp(time), QStringLiteral("20310314030001_001"));
}

namespace {
// Time in milliseconds as FileSearch sees it while the fake clock is set. The test moves it by
// hand, so a minute passes without waiting.
qint64 g_fakeMilliseconds = 0;
qint64 fakeClock()
{
    return g_fakeMilliseconds;
}
} // namespace

void tst_FileSearchNames::onlyRecentStampsAreHeld()
{
    // Drops what the earlier tests left, so that the number of held stamps below starts from zero.
    FileSearch::forgetTimeStamps();
    FileSearch::setTimeStampClock(&fakeClock);
    // Runs on every way out, also when a failing QCOMPARE returns early, so neither the fake clock
    // nor its stamps stay behind in the process.
    const auto restore = qScopeGuard([] {
        FileSearch::setTimeStampClock(nullptr);
        FileSearch::forgetTimeStamps();
    });
    g_fakeMilliseconds = 1000;
    const QDateTime start(QDate(2031, 5, 2), QTime(8, 0, 0));
    // A day of recording that switches files every few seconds.
    for (int i = 0; i < 3000; ++i)
        FileSearch::makeTimeStamp(start.addSecs(i * 5));
    // The clock has stood still, so none of the 3000 seconds, 08:00:00 to 12:09:55 in steps of
    // five, is old enough to be dropped.
    QCOMPARE(FileSearch::heldTimeStamps(), 3000);
    // Within the minute a second stamped before still counts on.
    g_fakeMilliseconds += 30 * 1000;
    // Clock at 31000, the first stamps 30 s old. Giving this one also renews the entry for
    // 08:00:00.
    QCOMPARE(FileSearch::makeTimeStamp(start), QStringLiteral("20310502080000_001"));
    // Clock at 76000: entries from 1000 are 75 s old and due to go, the one renewed at 31000 is
    // only 45 s old.
    g_fakeMilliseconds += 45 * 1000;
    // 08:00:01 is no multiple of five seconds from the start, so it adds a new entry. With the
    // renewed 08:00:00 that makes the two expected below.
    FileSearch::makeTimeStamp(start.addSecs(1));
    // Only what was given within the last minute is kept.
    QCOMPARE(FileSearch::heldTimeStamps(), 2);
    // The renewed entry kept its counter through the clean-up; had it been dropped, the plain
    // stamp would come out a second time.
    QCOMPARE(FileSearch::makeTimeStamp(start), QStringLiteral("20310502080000_002"));
}

void tst_FileSearchNames::stampsFromTwoThreadsNeverRepeat()
{
    // Both threads start together and stamp the same second, over and over; a few rounds give
    // a lost race its chance to show.
    constexpr int PerThread = 10000;
    constexpr int Rounds = 10;
    for (int round = 0; round < Rounds; ++round) {
        // Rounds 0 to 4 use 20:00 to 20:40, rounds 5 to 9 use 21:00 to 21:40. The 20000 stamps of
        // a round fill 20 seconds of 1000 each, so ten minutes between rounds keep them apart.
        const QDateTime time(QDate(2031, 3, 14), QTime(20 + round / 5, (round % 5) * 10, 0));
        QSemaphore ready;
        QSemaphore go;
        // One list per thread, so collecting needs no lock and the stamper is the only thing they
        // compete for.
        QStringList stamps[2];
        const auto stamper = [&](QStringList* out) {
            // The pointer is captured by value because the parameter is gone once stamper()
            // returns; the semaphores and the time outlive the threads, which are joined within
            // the round.
            return KvTest::createThread([&, out] {
                // Memory is set aside before reporting ready, so growing the list does not hold a
                // thread back during the race.
                out->reserve(PerThread);
                ready.release();
                go.acquire();
                for (int i = 0; i < PerThread; ++i)
                    out->append(FileSearch::makeTimeStamp(time));
            });
        };
        std::unique_ptr<QThread> a(stamper(&stamps[0]));
        std::unique_ptr<QThread> b(stamper(&stamps[1]));
        a->start();
        b->start();
        // Both threads must be waiting at go before it opens; otherwise the first could be well
        // ahead of the second.
        ready.acquire(2);
        go.release(2);
        QVERIFY(KvTest::join(a.get(), 60000));
        QVERIFY(KvTest::join(b.get(), 60000));
        QSet<QString> all(stamps[0].cbegin(), stamps[0].cend());
        all.unite(QSet<QString>(stamps[1].cbegin(), stamps[1].cend()));
        // A set drops repeats, so any stamp given twice makes the size fall below 20000.
        QCOMPARE(all.size(), 2 * PerThread);
    }
}

void tst_FileSearchNames::deviceTimeIsReadAsUtc_data()
{
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<QDateTime>("time");
    const QDate epoch(1970, 1, 1);
    // Conversion goes to the nearest second, a half rounding up: 1499999 gives second 1, 1500000
    // gives second 2.
    QTest::newRow("one microsecond below 1.5 s")
        << qint64(1499999) << QDateTime(epoch, QTime(0, 0, 1), Qt::UTC);
    QTest::newRow("1.5 s rounds up") << qint64(1500000) << QDateTime(epoch, QTime(0, 0, 2), Qt::UTC);
    QTest::newRow("a working day") << qint64(1900000000) * 1000000
                                   << QDateTime(QDate(2030, 3, 17), QTime(17, 46, 40), Qt::UTC);
}

void tst_FileSearchNames::deviceTimeIsReadAsUtc()
{
    QFETCH(qint64, microseconds);
    QFETCH(QDateTime, time);
    const QDateTime converted = FileSearch::microsecondsToDateTime(microseconds);
    // Checked separately, because QDateTime compares points in time: an equal instant with another
    // time spec would pass the next line.
    QCOMPARE(converted.timeSpec(), Qt::UTC);
    QCOMPARE(converted, time);
}

void tst_FileSearchNames::deviceTimeRoundTrip()
{
    // The calendar fields count, whatever the time spec: no zone shift either way.
    const QDateTime local(QDate(1970, 1, 1), QTime(0, 0, 2), Qt::LocalTime);
    // The way back takes off half a second: 00:00:02 becomes 1500000, the smallest value that
    // rounds to second 2 again.
    QCOMPARE(FileSearch::dateTimeToMicroseconds(local), qint64(1500000));
    const QDateTime day(QDate(2031, 3, 14), QTime(12, 30, 45), Qt::LocalTime);
    // Only date and time are compared below, since the result is in UTC while the input is local
    // time.
    const QDateTime back = FileSearch::microsecondsToDateTime(FileSearch::dateTimeToMicroseconds(day));
    QCOMPARE(back.date(), day.date());
    QCOMPARE(back.time(), day.time());
}

// From the right a name holds an optional counter, the stamp, channel id, device id and code;
// whatever is left of those is the names part, which may hold '_' and '.' itself.
void tst_FileSearchNames::namesAreReadFromTheRight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("names");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("channelId");
    QTest::addColumn<QDateTime>("time");
    const QDateTime stamp(QDate(2031, 3, 14), QTime(10, 11, 12));
    QTest::newRow("plain") << "/v/20310314/Hall_Door_5_42_7_20310314101112.264" << true << "Hall_Door" << 5
                           << "42"
                           << "7" << stamp;
    QTest::newRow("counter") << "Hall_Door_2_42_7_20310314101112_003.png" << true << "Hall_Door" << 2 << "42"
                             << "7" << stamp;
    // Split from the left, the 2 or 3 of the camera name would be taken for the code. The dot in
    // A.1 shows that only the last dot starts the suffix.
    QTest::newRow("'_' and '.' in the names")
        << "/p/Door_A.1_Cam_2_3_8192_1_2_20310314101112.png" << true << "Door_A.1_Cam_2_3" << 8192 << "1"
        << "2" << stamp;
    QTest::newRow("big ids") << "a_b_131073_9000000000_9000000001_20310314101112.264" << true << "a_b"
                             << 131073 << "9000000000"
                             << "9000000001" << stamp;
    // A field that cannot be read does not spoil the rest: the name stays valid with code 0, or in
    // the next row with an invalid time.
    QTest::newRow("code no number") << "a_b_x_1_2_20310314101112.264" << true << "a_b" << 0 << "1"
                                    << "2" << stamp;
    QTest::newRow("stamp no time") << "a_b_5_1_2_2031031410.264" << true << "a_b" << 5 << "1"
                                   << "2" << QDateTime();
    QTest::newRow("no dot") << "a_b_5_1_2_20310314101112" << false << "" << 0 << ""
                            << "" << QDateTime();
    // Five '_' are the least a name needs: one inside the names part and four before code, device
    // id, channel id and stamp.
    QTest::newRow("four '_'") << "ab_5_1_2_20310314101112.264" << false << "" << 0 << ""
                              << "" << QDateTime();
    QTest::newRow("short") << "_1.2" << false << "" << 0 << ""
                           << "" << QDateTime();
    QTest::newRow("only a dot") << "." << false << "" << 0 << ""
                                << "" << QDateTime();
    QTest::newRow("empty") << "" << false << "" << 0 << ""
                           << "" << QDateTime();
    // Separators in the folder do not count; only the part after the last '/' is read.
    QTest::newRow("folder with '_' and '.', name without") << "/a_b_c_d_e_f.g/name" << false << "" << 0 << ""
                                                           << "" << QDateTime();
}

void tst_FileSearchNames::namesAreReadFromTheRight()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(QString, names);
    QFETCH(int, code);
    QFETCH(QString, deviceId);
    QFETCH(QString, channelId);
    QFETCH(QDateTime, time);
    const FileSearch::NameParts parts = FileSearch::readFileName(name);
    QCOMPARE(parts.valid, valid);
    QCOMPARE(parts.names, names);
    QCOMPARE(parts.code, code);
    QCOMPARE(parts.deviceId, deviceId);
    QCOMPARE(parts.channelId, channelId);
    QCOMPARE(parts.time, time);
}

void tst_FileSearchNames::recordCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("record");
    // These codes are a power of two plus 1, such as 5 = 4 + 1, hence odd; the picture codes below
    // are plain powers of two.
    for (int code : { 5, 17, 65, 129, 257, 1025, 16385, 131073 })
        QTest::addRow("record %d", code) << code << true;
    for (int code : { 2, 8, 32, 512, 8192, 262144 })
        QTest::addRow("picture %d", code) << code << false;
}

void tst_FileSearchNames::recordCodes()
{
    QFETCH(int, code);
    QFETCH(bool, record);
    // The names part holds a blank and numbers between '_', and a counter follows the stamp, so
    // the code is found only by reading from the right.
    const QString name
        = QStringLiteral("/v/20310314/Gate_ 1_2_Door_%1_42_7_20310314101112_002.264").arg(code);
    QCOMPARE(FileSearch::isRecordFileName(name), record);
}

void tst_FileSearchNames::fileToolTipDescribesTheFile()
{
    const QString path = QStringLiteral("/data/op/video/20310314/Hall_Door_5_42_7_20310314101112_004.264");
    const QStringList lines = FileSearch::fileToolTip(path).split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), text(86) + text(76));
    // The stamp is written out with its weekday; the counter _004 shows only in the file name on
    // the last line.
    QCOMPARE(lines.at(1), text(87) + QStringLiteral("2031/03/14 Friday 10:11:12"));
    QCOMPARE(lines.at(2), text(88) + QStringLiteral("/data/op/video/20310314"));
    QCOMPARE(lines.at(3), text(89) + QStringLiteral("Hall_Door_5_42_7_20310314101112_004.264"));
    // A code without a text of its own, and a name that says nothing.
    QVERIFY(FileSearch::fileToolTip(QStringLiteral("/p/a_b_8192_1_2_20310314101112.png"))
                .startsWith(text(86) + text(85) + QLatin1Char('\n')));
    const QStringList unknown = FileSearch::fileToolTip(QStringLiteral("/p/x.png")).split(QLatin1Char('\n'));
    QCOMPARE(unknown.at(0), text(86) + text(85));
    // Without a readable stamp the time line stays, with its label alone.
    QCOMPARE(unknown.at(1), text(87));
}

void tst_FileSearchNames::charBufferNeverSplitsACharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("copied");
    QTest::addColumn<bool>("fits");
    const QString e(QChar(0x00e9)); // two bytes in UTF-8
    const QString euro(QChar(0x20ac)); // three
    QTest::newRow("300 bytes") << QString(300, QLatin1Char('a')) << QByteArray(259, 'a') << false;
    QTest::newRow("259 bytes") << QString(259, QLatin1Char('a')) << QByteArray(259, 'a') << true;
    // 258 + 2 = 260 bytes, one more than the 259 that fit beside the closing zero. The whole
    // character is left out, not just its second byte.
    QTest::newRow("two-byte character across the edge")
        << QString(258, QLatin1Char('a')) + e << QByteArray(258, 'a') << false;
    QTest::newRow("two-byte character ending at the edge")
        << QString(257, QLatin1Char('a')) + e << QByteArray(257, 'a') + e.toUtf8() << true;
    QTest::newRow("three-byte character across the edge")
        << QString(257, QLatin1Char('a')) + euro << QByteArray(257, 'a') << false;
    // 86 * 3 = 258 bytes fit, an 87th character would need 261.
    QTest::newRow("three-byte characters only")
        << QString(100, QChar(0x20ac)) << euro.repeated(86).toUtf8() << false;
}

void tst_FileSearchNames::charBufferNeverSplitsACharacter()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, copied);
    QFETCH(bool, fits);
    char field[260];
    // Filled with a visible byte, so that zeros found later must come from the call.
    std::memset(field, 'x', sizeof(field));
    QCOMPARE(FileSearch::fillCharBuffer(field, text, int(sizeof(field))), fits);
    // Reads up to the first zero, so this also needs the text to be terminated inside the field.
    QCOMPARE(QByteArray(field), copied);
    // Everything after the text is zero.
    for (qsizetype i = copied.size(); i < qsizetype(sizeof(field)); ++i)
        QCOMPARE(field[i], '\0');
}

void tst_FileSearchNames::charBufferKeepsItsBytesForEmptyText()
{
    char field[8];
    std::memset(field, 'x', sizeof(field));
    // Empty text counts as fitting and leaves the field untouched, not even terminated; a caller
    // wanting an empty string has to clear the field itself.
    QVERIFY(FileSearch::fillCharBuffer(field, QString(), int(sizeof(field))));
    QCOMPARE(QByteArray(field, sizeof(field)), QByteArray(8, 'x'));
    // A missing field is refused with false.
    QVERIFY(!FileSearch::fillCharBuffer(nullptr, QStringLiteral("a"), 8));
}

QTEST_GUILESS_MAIN(tst_FileSearchNames)
#include "tst_filesearchnames.moc"
