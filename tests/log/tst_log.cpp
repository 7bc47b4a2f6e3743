/*
 * Checks the KVLog builders, the arithmetic for expiring old entries, the cleanup timer, and the
 * type list and text numbers. A builder takes the user from the source set in initTestCase() and
 * the object IDs from "ID" properties, and the stored row is read back through LogTestDb. Most
 * date tests pass in a fixed `now` and so don't depend on the clock; some switch the zone with
 * LocalZone. init() empties the log tables and logs the user in again before each run, while the
 * database and the tree stay.
 */
#include "log/kvlog.h"
#include "log/kvlogtimer.h"
#include "log/kvlogtypes.h"
#include "log/kvlogtypetable.h"
#include "log/kvlogwriter.h"
#include "logtestdb.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "kvtestsupport.h"

#include <QDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <functional>

#include <time.h>

namespace {

// Runs a test in another local time zone and puts the previous one back.
class LocalZone
{
public:
    // Setting the variable is not enough: tzset() makes the C library take up the new zone. Local
    // QDateTime values meant for this zone must be built after this object.
    explicit LocalZone(const QByteArray& zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Also runs when a failed check or QSKIP leaves the test early, so the zone can't leak into
    // the next one.
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from the text, because qgetenv() gives an empty array both for an unset variable
    // and for an empty one.
    bool m_had;
    QByteArray m_saved;
};

// A wrapper of KVLog, called with the group, the group device and the channel of a tree.
struct WrapperCase
{
    // Also the name of the test's data row.
    const char* name;
    // Receives all three objects so that every case has the same signature; each lambda passes on
    // the one its wrapper takes, or none.
    std::function<void(QObject* group, QObject* device, QObject* channel)> call;
    const char* table;
    int logType;
    int content;
    int storedIds; // how many of GroupID, GroupDeviceID, GroupChannelID the row carries
};

// Built once, on first use. The data function and the test both index this list, so an index means
// the same case in both.
const QList<WrapperCase>& wrapperCases()
{
    // After the call come the table, LogType, Content and the number of stored IDs. "motion"
    // expects a row in TAlarmLog with type 4, content 4 and all three IDs.
    static const QList<WrapperCase> cases {
        { "video loss", [](QObject*, QObject*, QObject* c) { KVLog::writeVideoLossLog(c); }, "TAlarmLog", 3,
            3, 3 },
        { "motion", [](QObject*, QObject*, QObject* c) { KVLog::writeMotionLog(c); }, "TAlarmLog", 4, 4, 3 },
        { "alarm input", [](QObject*, QObject* d, QObject*) { KVLog::writeAlarmInputLog(d); }, "TAlarmLog", 2,
            2, 2 },
        { "add device", [](QObject*, QObject*, QObject*) { KVLog::writeAddDeviceLog(); }, "TOperationLog", 1,
            0, 0 },
        { "modify device", [](QObject*, QObject*, QObject*) { KVLog::writeModifyDeviceLog(); },
            "TOperationLog", 1, 2, 0 },
        { "add group", [](QObject* g, QObject*, QObject*) { KVLog::writeAddGroupLog(g); }, "TOperationLog", 2,
            0, 1 },
        { "modify group", [](QObject* g, QObject*, QObject*) { KVLog::writeModifyGroupLog(g); },
            "TOperationLog", 2, 2, 1 },
        { "start preview", [](QObject*, QObject*, QObject* c) { KVLog::writeStartPreviewLog(c); },
            "TOperationLog", 3, 3, 3 },
        { "stop preview", [](QObject*, QObject*, QObject* c) { KVLog::writeStopPreviewLog(c); },
            "TOperationLog", 3, 4, 3 },
        { "add channel", [](QObject*, QObject*, QObject* c) { KVLog::writeAddChannelLog(c); },
            "TOperationLog", 7, 0, 3 },
        { "modify channel", [](QObject*, QObject*, QObject* c) { KVLog::writeModifyChannelLog(c); },
            "TOperationLog", 7, 2, 3 },
        { "start playback", [](QObject*, QObject*, QObject* c) { KVLog::writeStartPlaybackLog(c); },
            "TOperationLog", 9, 3, 3 },
        { "stop playback", [](QObject*, QObject*, QObject* c) { KVLog::writeStopPlaybackLog(c); },
            "TOperationLog", 9, 4, 3 },
        { "add group device", [](QObject*, QObject* d, QObject*) { KVLog::writeAddGroupDeviceLog(d); },
            "TOperationLog", 12, 0, 2 },
        { "modify group device", [](QObject*, QObject* d, QObject*) { KVLog::writeModifyGroupDeviceLog(d); },
            "TOperationLog", 12, 2, 2 },
        { "add user", [](QObject*, QObject*, QObject*) { KVLog::writeAddUserLog(); }, "TOperationLog", 16, 0,
            0 },
        { "modify user", [](QObject*, QObject*, QObject*) { KVLog::writeModifyUserLog(); }, "TOperationLog",
            16, 2, 0 },
        { "login", [](QObject*, QObject*, QObject*) { KVLog::writeLoginLog(); }, "TSystemLog", 1, 1, 0 },
        { "logout", [](QObject*, QObject*, QObject*) { KVLog::writeLogoutLog(); }, "TSystemLog", 2, 2, 0 },
        { "lock", [](QObject*, QObject*, QObject*) { KVLog::writeLockLog(); }, "TSystemLog", 3, 3, 0 },
        { "unlock", [](QObject*, QObject*, QObject*) { KVLog::writeUnlockLog(); }, "TSystemLog", 4, 4, 0 },
    };
    return cases;
}

} // namespace

class tst_KVLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void wrapperStoresItsRow_data();
    void wrapperStoresItsRow();
    void builderTakesIdsFromQObjectParents();
    void nothingIsWrittenWithoutLoggedInUser();
    void instanceIsShared();
    void keepingDays_data();
    void keepingDays();
    void expiryCutoff_data();
    void expiryCutoff();
    void timerIsArmedForComingMidnight_data();
    void timerIsArmedForComingMidnight();
    void timerIsArmedAcrossDaylightSavingChanges_data();
    void timerIsArmedAcrossDaylightSavingChanges();
    void timerNeverFiresAtOnce_data();
    void timerNeverFiresAtOnce();
    void cutoffOnDayWithoutMidnight();
    void cleanupPurgesExpiredRowsAndRearmsTimer();
    void typeTableListsSearchRows();
    void vocabularyTextNumbers();

private:
    LogTestDb::Tree m_tree;
    qint64 m_user = 0;
    // Read by the user source on every call; false makes it report that nobody is logged in.
    bool m_loggedIn = true;
};

void tst_KVLog::initTestCase()
{
    QString error;
    QVERIFY2(LogTestDb::setUp(&error), qPrintable(error));
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    m_tree = LogTestDb::insertTree(QStringLiteral("log"));
    m_user = m_tree.user;
    // Captures `this`, so that a test can log the user out through m_loggedIn. cleanupTestCase()
    // removes the source again before the test object goes away.
    KVLog::setCurrentUserIdSource([this]() -> std::optional<qint64> {
        return m_loggedIn ? std::optional<qint64>(m_user) : std::nullopt;
    });
    // A stopped writer stores each record on arrival, on this thread: the builders' rows are
    // there without waiting for ticks (the writer's thread is tst_logwriter's subject).
    KVLogWriter::stopThread();
}

void tst_KVLog::cleanupTestCase()
{
    KVLogWriter::stopThread();
    KVLog::setCurrentUserIdSource({});
    KVLanguage::release();
}

void tst_KVLog::init()
{
    // Set here as well, in case a test failed while the user was logged out.
    m_loggedIn = true;
    LogTestDb::clearLogs();
}

void tst_KVLog::wrapperStoresItsRow_data()
{
    // Only the index is passed as test data. The case itself holds a std::function and would have
    // to be made known to Qt's metatype system first.
    QTest::addColumn<int>("index");
    for (int i = 0; i < wrapperCases().size(); ++i)
        QTest::newRow(wrapperCases()[i].name) << i;
}

void tst_KVLog::wrapperStoresItsRow()
{
    QFETCH(int, index);
    const WrapperCase& wrapper = wrapperCases()[index];

    // Declared from parent to child, so they are destroyed from child to parent. The other way
    // round, a parent would try to delete a child that lives on the stack.
    QObject group;
    group.setProperty("ID", m_tree.group);
    QObject device(&group);
    device.setProperty("ID", m_tree.groupDevice);
    QObject channel(&device);
    channel.setProperty("ID", m_tree.groupChannel);

    // Written in the format of the rows, year first and seconds last, so comparing as text is
    // comparing by time. It has no fractions of a second, so a row stored within the same second
    // still passes.
    const QString before = QDateTime::currentDateTime().toString(KVLogStruct::timeFormat());
    wrapper.call(&group, &device, &channel);
    const QString table = QLatin1String(wrapper.table);
    QTRY_COMPARE(LogTestDb::count(table), 1);

    const QSqlRecord row = LogTestDb::rows(table).first();
    QCOMPARE(row.value("UserID").toLongLong(), m_user);
    QCOMPARE(row.value("LogType").toInt(), wrapper.logType);
    QCOMPARE(row.value("Content").toInt(), wrapper.content);
    QVERIFY(row.value("HappenTime").toString() >= before);
    if (table != QLatin1String("TSystemLog")) {
        const QStringList columns { "GroupID", "GroupDeviceID", "GroupChannelID" };
        const QList<qint64> ids { m_tree.group, m_tree.groupDevice, m_tree.groupChannel };
        for (int i = 0; i < columns.size(); ++i) {
            // With storedIds 2, as for "alarm input", the group and group device are compared and
            // the channel has to be NULL, not 0.
            if (i < wrapper.storedIds)
                QCOMPARE(row.value(columns[i]).toLongLong(), ids[i]);
            else
                QVERIFY2(row.isNull(columns[i]), qPrintable(columns[i]));
        }
    }
}

void tst_KVLog::builderTakesIdsFromQObjectParents()
{
    // Only the channel is handed over; the group device and group are found as its parents.
    const LogTestDb::Tree other = LogTestDb::insertTree(QStringLiteral("parents"));
    // This tree's IDs differ from those of m_tree, so IDs taken from anywhere but these objects
    // would show up.
    QObject group;
    group.setProperty("ID", other.group);
    QObject device(&group);
    device.setProperty("ID", other.groupDevice);
    QObject channel(&device);
    channel.setProperty("ID", other.groupChannel);

    // The general builders take type and content as plain numbers: 8 is expected back as LogType
    // and 5 as Content.
    KVLog::writeGroupChannelOperationLog(&channel, 8, 5, 5);
    KVLog::writeGroupDeviceAlarmLog(&device, 9, 4);
    QTRY_COMPARE(LogTestDb::count(QStringLiteral("TAlarmLog")), 1);
    QTRY_COMPARE(LogTestDb::count(QStringLiteral("TOperationLog")), 1);

    const QSqlRecord operation = LogTestDb::rows(QStringLiteral("TOperationLog")).first();
    QCOMPARE(operation.value("GroupID").toLongLong(), other.group);
    QCOMPARE(operation.value("GroupDeviceID").toLongLong(), other.groupDevice);
    QCOMPARE(operation.value("GroupChannelID").toLongLong(), other.groupChannel);
    QCOMPARE(operation.value("LogType").toInt(), 8);
    QCOMPARE(operation.value("Content").toString(), QStringLiteral("5"));
    const QSqlRecord alarm = LogTestDb::rows(QStringLiteral("TAlarmLog")).first();
    QCOMPARE(alarm.value("GroupID").toLongLong(), other.group);
    QCOMPARE(alarm.value("GroupDeviceID").toLongLong(), other.groupDevice);
    // The alarm was raised for the device, so there is no channel to store. A parent can be found
    // from a child, but not a child from its parent.
    QVERIFY(alarm.isNull("GroupChannelID"));
}

void tst_KVLog::nothingIsWrittenWithoutLoggedInUser()
{
    QObject channel;
    channel.setProperty("ID", m_tree.groupChannel);
    // From here the source returns no user, and all three builders have to drop their record, one
    // for each log table.
    m_loggedIn = false;
    KVLog::writeLoginLog();
    KVLog::writeAddUserLog();
    KVLog::writeMotionLog(&channel);
    // Logged in again, so that the two calls below are refused because of the null object and not
    // because there is no user. The marker needs a user too.
    m_loggedIn = true;
    // Nor anything about no object at all.
    KVLog::writeStopPreviewLog(nullptr);
    KVLog::writeAddGroupLog(nullptr);

    // The writer keeps order: once this marker is stored, everything before it was handled.
    KVLog::writeUnlockLog();
    // Exactly one row, of type 4 (unlock). A login row that had slipped through would have made it
    // two.
    QTRY_COMPARE(LogTestDb::count(QStringLiteral("TSystemLog")), 1);
    QCOMPARE(LogTestDb::rows(QStringLiteral("TSystemLog")).first().value("LogType").toInt(), 4);
    QCOMPARE(LogTestDb::count(QStringLiteral("TOperationLog")), 0);
    QCOMPARE(LogTestDb::count(QStringLiteral("TAlarmLog")), 0);
}

void tst_KVLog::instanceIsShared()
{
    KVLog* first = KVLog::instance();
    KVLog* fromThread = nullptr;
    // Asks for the instance on a second thread, which has to get the same object as this one.
    QThread* thread = KvTest::createThread([&fromThread] { fromThread = KVLog::instance(); });
    thread->start();
    // `fromThread` may be read only after the join, since the other thread writes it. The thread
    // object is deleted after that as well.
    QVERIFY(KvTest::join(thread));
    delete thread;
    QVERIFY(first);
    QCOMPARE(fromThread, first);
}

void tst_KVLog::keepingDays_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("days");
    // Only 1 and 2 select longer periods. Any other number, negative ones included, falls back to
    // seven days.
    QTest::newRow("0 default") << 0 << 7;
    QTest::newRow("1") << 1 << 15;
    QTest::newRow("2") << 2 << 30;
    QTest::newRow("3") << 3 << 7;
    QTest::newRow("5") << 5 << 7;
    QTest::newRow("-1") << -1 << 7;
}

void tst_KVLog::keepingDays()
{
    QFETCH(int, setting);
    QFETCH(int, days);
    QCOMPARE(KVLog::keepingDays(setting), days);
}

void tst_KVLog::expiryCutoff_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("setting");
    QTest::addColumn<QDateTime>("cutoff");
    // Today and the days before it that are kept stay; the cut-off day's midnight goes.
    QTest::newRow("7 days, afternoon")
        << QDateTime(QDate(2024, 5, 16), QTime(15, 30)) << 0 << QDateTime(QDate(2024, 5, 10), QTime(0, 0));
    // A day counts from its first second: at 00:00:01 the cut-off is already the same as in the
    // afternoon.
    QTest::newRow("7 days, just after midnight")
        << QDateTime(QDate(2024, 5, 16), QTime(0, 0, 1)) << 0 << QDateTime(QDate(2024, 5, 10), QTime(0, 0));
    // Today is one of the 15 days kept, so the cut-off lies 14 days back: 16 May becomes 2 May.
    QTest::newRow("15 days") << QDateTime(QDate(2024, 5, 16), QTime(9, 0)) << 1
                             << QDateTime(QDate(2024, 5, 2), QTime(0, 0));
    // 29 days back from 31 May is 2 May.
    QTest::newRow("30 days across a month")
        << QDateTime(QDate(2024, 5, 31), QTime(12, 0)) << 2 << QDateTime(QDate(2024, 5, 2), QTime(0, 0));
    // Setting 5 is handled like 0. Six days back from 3 March 2024 is 26 February, because that
    // year has a 29 February.
    QTest::newRow("unknown setting keeps 7")
        << QDateTime(QDate(2024, 3, 3), QTime(23, 59, 59)) << 5 << QDateTime(QDate(2024, 2, 26), QTime(0, 0));
}

void tst_KVLog::expiryCutoff()
{
    QFETCH(QDateTime, now);
    QFETCH(int, setting);
    QFETCH(QDateTime, cutoff);
    QCOMPARE(KVLog::expiryCutoff(now, setting), cutoff);
}

void tst_KVLog::timerIsArmedForComingMidnight_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("interval");
    QTest::newRow("last second") << QDateTime(QDate(2024, 5, 16), QTime(23, 59, 59)) << 1000;
    // Milliseconds count too: the time left is not rounded to a full second.
    QTest::newRow("last half second") << QDateTime(QDate(2024, 5, 16), QTime(23, 59, 59, 500)) << 500;
    // A whole day is 86400000 ms, less the one second that has passed.
    QTest::newRow("first second") << QDateTime(QDate(2024, 5, 16), QTime(0, 0, 1)) << 86399000;
    QTest::newRow("noon") << QDateTime(QDate(2024, 5, 16), QTime(12, 0)) << 43200000;
}

void tst_KVLog::timerIsArmedForComingMidnight()
{
    QFETCH(QDateTime, now);
    QFETCH(int, interval);
    KVLogTimer timer;
    QCOMPARE(KVLog::nextCleanupTime(now), QDateTime(now.date().addDays(1), QTime(0, 0)));
    // Both times are passed in, so the interval is their exact difference and does not depend on
    // when the test runs.
    timer.scheduleAt(KVLog::nextCleanupTime(now), now);
    QVERIFY(timer.timer()->isActive());
    QCOMPARE(timer.timer()->interval(), interval);
    // Starting it again restarts it: one pending run, never two.
    timer.scheduleAt(KVLog::nextCleanupTime(now), now);
    QCOMPARE(timer.timer()->interval(), interval);
}

void tst_KVLog::timerIsArmedAcrossDaylightSavingChanges_data()
{
    // Date and time travel separately. The data function runs before the zone is switched, so a
    // local QDateTime built here would belong to the wrong zone.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    // Time that really passes, not the difference on the clock face: from noon on 7 September to
    // 01:00 on the 8th is 12 hours, because the hour from 00:00 to 01:00 does not exist.
    QTest::addColumn<qint64>("interval");

    // Santiago moves its clocks from 00:00 to 01:00 on 2024-09-08: that day has no midnight.
    QTest::newRow("day before a skipped midnight")
        << QByteArray("America/Santiago") << QDate(2024, 9, 7) << QTime(12, 0) << qint64(12) * 3600000;
    // One second after 23:59:59 the clock shows 01:00, and that is the start of the new day.
    QTest::newRow("last second before a skipped midnight")
        << QByteArray("America/Santiago") << QDate(2024, 9, 7) << QTime(23, 59, 59) << qint64(1000);
    // This day begins at 01:00, so only 23 hours are left until the next midnight.
    QTest::newRow("day of a skipped midnight")
        << QByteArray("America/Santiago") << QDate(2024, 9, 8) << QTime(1, 0) << qint64(23) * 3600000;
    // And back from 00:00 to 23:00 on 2024-04-07: the evening before has an extra hour.
    QTest::newRow("day before falling back")
        << QByteArray("America/Santiago") << QDate(2024, 4, 6) << QTime(12, 0) << qint64(13) * 3600000;
    // The same zone on a day without a change, to show that the zone alone does not shift the
    // result.
    QTest::newRow("ordinary day there")
        << QByteArray("America/Santiago") << QDate(2024, 5, 16) << QTime(12, 0) << qint64(12) * 3600000;
    // The same date and time as the first row, but in a zone where midnight exists.
    QTest::newRow("ordinary day, no daylight saving")
        << QByteArray("UTC") << QDate(2024, 9, 7) << QTime(12, 0) << qint64(12) * 3600000;
}

void tst_KVLog::timerIsArmedAcrossDaylightSavingChanges()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(qint64, interval);
    // Checked first, because the C library usually falls back to UTC for a name it has no data
    // for, and the intervals would then fail for the wrong reason.
    if (!QTimeZone(zone).isValid())
        QSKIP("no time zone data for this zone");
    // Has to come before `now`, which is a local time and takes its meaning from the current zone.
    LocalZone local(zone);
    const QDateTime now(date, time);
    QVERIFY(now.isValid());

    const QDateTime next = KVLog::nextCleanupTime(now);
    // On a day without midnight, a time put together from the date and 00:00 may be invalid.
    // Validity and date are therefore checked before the interval.
    QVERIFY(next.isValid());
    QCOMPARE(next.date(), date.addDays(1));
    QCOMPARE(now.msecsTo(next), interval);
    KVLogTimer timer;
    timer.scheduleAt(next, now);
    QVERIFY(timer.timer()->isActive());
    QCOMPARE(qint64(timer.timer()->interval()), interval);
}

void tst_KVLog::timerNeverFiresAtOnce_data()
{
    QTest::addColumn<QDateTime>("when");
    // In UTC, so the comparison does not depend on the local zone of the machine.
    const QDateTime now(QDate(2024, 5, 16), QTime(12, 0), Qt::UTC);
    QTest::newRow("invalid time") << QDateTime();
    // A time equal to `now` is refused as well: the planned time has to be strictly later.
    QTest::newRow("now") << now;
    QTest::newRow("past") << now.addSecs(-1);
}

void tst_KVLog::timerNeverFiresAtOnce()
{
    QFETCH(QDateTime, when);
    const QDateTime now(QDate(2024, 5, 16), QTime(12, 0), Qt::UTC);
    KVLogTimer timer;
    // Has to be set before the call. It also makes the warning compulsory, since the test fails if
    // no message matching this text arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not after")));
    timer.scheduleAt(when, now);
    QVERIFY(timer.timer()->isActive());
    // The timer still runs, but with the fallback interval. An interval of 0 would start a cleanup
    // as soon as control returned to the event loop.
    QCOMPARE(qint64(timer.timer()->interval()), KVLogTimer::FallbackInterval);
}

void tst_KVLog::cutoffOnDayWithoutMidnight()
{
    if (!QTimeZone("America/Santiago").isValid())
        QSKIP("no time zone data for America/Santiago");
    LocalZone local("America/Santiago");
    // Seven days kept on 2024-09-14: 2024-09-08 goes, whose first moment is 01:00.
    const QDateTime cutoff = KVLog::expiryCutoff(QDateTime(QDate(2024, 9, 14), QTime(12, 0)), 0);
    // Seven days with today included means six days back from 14 September, which lands on the day
    // without a midnight.
    QVERIFY(cutoff.isValid());
    QCOMPARE(cutoff.toString(KVLogStruct::timeFormat()), QStringLiteral("2024-09-08 01:00:00"));
}

void tst_KVLog::cleanupPurgesExpiredRowsAndRearmsTimer()
{
    // Registered before createLoginServices(), after which the locator has to offer the timer as
    // logTimer().
    KVLogTimer::registerService();
    Model_ServiceLocator locator;
    locator.createLoginServices();
    KVLogTimer* service = Model_ServiceLocator::logTimer();
    QVERIFY(service);
    // Creating the service does not start the timer; the cleanup run below does.
    QVERIFY(!service->timer()->isActive());

    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Setting 1 keeps 15 days, today included, which is why the cut-off below lies 14 days back.
    settings->logKeepingTime.setIntValue(1);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime cutoff(now.date().addDays(-14), QTime(0, 0));
    const QString format = KVLogStruct::timeFormat();
    // Four rows for each table: a day before the cut-off, exactly on it, one second after it, and
    // now. The first two have to go, so the cut-off itself counts as expired.
    for (const char* table : { "TSystemLog", "TOperationLog", "TAlarmLog" }) {
        QVERIFY(LogTestDb::insertAt(QLatin1String(table), m_user, cutoff.addDays(-1).toString(format)));
        QVERIFY(LogTestDb::insertAt(QLatin1String(table), m_user, cutoff.toString(format)));
        QVERIFY(LogTestDb::insertAt(QLatin1String(table), m_user, cutoff.addSecs(1).toString(format)));
        QVERIFY(LogTestDb::insertAt(QLatin1String(table), m_user, now.toString(format)));
    }

    // As the saved client settings trigger it.
    service->autoDelLogs();

    for (const char* table : { "TSystemLog", "TOperationLog", "TAlarmLog" }) {
        QStringList left;
        for (const QSqlRecord& row : LogTestDb::rows(QLatin1String(table)))
            left << row.value("HappenTime").toString();
        // rows() sorts by ID, which here is the order of insertion, so the two rows that are left
        // can be compared as a list.
        QCOMPARE(left, QStringList({ cutoff.addSecs(1).toString(format), now.toString(format) }));
    }
    QVERIFY(service->timer()->isActive());
    // Armed from the moment of the run, which came after `now`.
    const qint64 toMidnight = now.msecsTo(KVLog::nextCleanupTime(now));
    QVERIFY(service->timer()->interval() <= toMidnight);
    // Leaves five seconds for the inserts and the cleanup between `now` and the arming of the
    // timer.
    QVERIFY(service->timer()->interval() >= toMidnight - 5000);
    // Back to 0, the value that keepingDays() turns into seven days.
    settings->logKeepingTime.setIntValue(0);
}

void tst_KVLog::typeTableListsSearchRows()
{
    const KVLogTypeTable* table = KVLogTypeTable::instance();
    QCOMPARE(table, KVLogTypeTable::instance());
    // The sizes include the "all types" row: 17 operation rows are 16 types and that one.
    QCOMPARE(table->alarmKinds.size(), 11);
    QCOMPARE(table->operationTypes.size(), 17);
    QCOMPARE(table->systemTypes.size(), 5);

    // Row 0 is "all types", valued one above the list's largest type.
    QCOMPARE(table->alarmKinds.first().value, 12);
    QCOMPARE(table->operationTypes.first().value, 18);
    QCOMPARE(table->systemTypes.first().value, 5);
    QCOMPARE(table->operationTypes.first().name, KVLanguage::text(1626));
    QVERIFY(!table->operationTypes.first().name.isEmpty());

    QList<int> operationValues;
    for (const KVLogTypeItem& item : table->operationTypes)
        operationValues << item.value;
    // There is no 11, so a row's position is not always its type number: type 12 is in row 11.
    // Code that picks a type from a list has to use the row's value.
    QCOMPARE(operationValues, QList<int>({ 18, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17 }));

    // The alarm list has a gap as well: row 8 holds 9.
    QCOMPARE(table->alarmKinds.at(8).value, 9);
    QCOMPARE(table->alarmKinds.at(8).filterFlags, quint8(7));
    QCOMPARE(table->operationTypes.at(1).filterFlags, quint8(3));
    // The same text number that systemTextId(4) gives in the test below, so the search list and
    // the log text name the type alike.
    QCOMPARE(table->systemTypes.at(4).name, KVLanguage::text(1656));
}

void tst_KVLog::vocabularyTextNumbers()
{
    using namespace KVLogVocabulary;
    QCOMPARE(systemTextId(1), 1653);
    QCOMPARE(systemTextId(4), 1656);
    // 0 means that there is no text. 5 is the value of the "all types" row in the system list and
    // not a type of its own; 18 for operations and 12 for alarms are treated the same way.
    QCOMPARE(systemTextId(5), 0);
    QCOMPARE(operationTextId(1, 1), 1712);
    QCOMPARE(operationTextId(3, 4), 1718);
    // A known type with a content that has no text also gives 0.
    QCOMPARE(operationTextId(3, 0), 0);
    QCOMPARE(operationTextId(6, 3), 1723);
    QCOMPARE(operationTextId(10, 3), 1730);
    QCOMPARE(operationTextId(14, 5), 1737);
    QCOMPARE(operationTextId(16, 2), 1741);
    QCOMPARE(operationTextId(18, 0), 0);
    QCOMPARE(alarmTextId(0), 0);
    // The numbers run in step with the type: 3 gives 1702 and 11, eight higher, gives 1710.
    QCOMPARE(alarmTextId(3), 1702);
    QCOMPARE(alarmTextId(11), 1710);
    QCOMPARE(alarmTextId(12), 0);
    // These look up the words themselves and so need the language file loaded in initTestCase().
    QVERIFY(!operationText(3, 4).isEmpty());
    QVERIFY(!alarmText(4).isEmpty());
}

// No windows are used here, so a QCoreApplication is enough; the timers need one for their event
// loop.
QTEST_GUILESS_MAIN(tst_KVLog)
#include "tst_log.moc"
