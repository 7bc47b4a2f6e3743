#include "common/kvblockingcall.h"
#include "log/kvlog.h"
#include "log/kvlogwriter.h"
#include "log/kvsystemlog.h"
#include "logtestdb.h"

#include "common/kvdatabase.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

namespace {

// Brings a signal of an object on another thread over to this thread: a spy on the relay is
// filled and read here only, while a spy on the writer itself would be filled by the writer's
// thread as this one reads it.
class MainThreadRelay : public QObject
{
    Q_OBJECT

public:
    void follow(KVLogWriter* writer)
    {
        connect(writer, &KVLogWriter::wrLogComplete, this, &MainThreadRelay::completed, Qt::QueuedConnection);
    }

Q_SIGNALS:
    void completed();
};

// Counts its ticks, so a test can wait for ticks that must have run instead of sleeping.
class TickCountingWriter : public KVLogWriter
{
    Q_OBJECT

public:
    using KVLogWriter::KVLogWriter;

    int ticks = 0;

protected:
    void timerEvent(QTimerEvent* event) override
    {
        KVLogWriter::timerEvent(event);
        ++ticks;
    }
};

} // namespace

// The writer on the test thread (created state and direct calls) and, through the singleton,
// on a thread of its own as the client runs it.
class tst_LogWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void ticksStoreInArrivalOrder();
    void urgentRecordStoresWholeQueueAndSignalsOnce();
    void emptyQueueTickDoesNothing();
    void urgentRecordAfterQuitStillSignals();
    void recordAfterQuitIsStoredAtOnce();
    void busyDatabaseIsRetriedNotDropped();
    void recordsFromBeforeThreadStartAreStoredAtFirstTick();
    void exitLogAfterQuitIsStoredWhenThreadStops();
    void logSearchEntryAnsweredFromWriterThread();

private:
    KVSystemLog* record(int type) const;
    QList<int> storedTypes() const;

    LogTestDb::Tree m_tree;
};

void tst_LogWriter::initTestCase()
{
    QString error;
    QVERIFY2(LogTestDb::setUp(&error), qPrintable(error));
    m_tree = LogTestDb::insertTree(QStringLiteral("writer"));
    const qint64 user = m_tree.user;
    KVLog::setCurrentUserIdSource([user]() -> std::optional<qint64> { return user; });
}

void tst_LogWriter::init()
{
    LogTestDb::clearLogs();
}

void tst_LogWriter::cleanup()
{
    if (KVLogWriter::isThreadRunning())
        KVLogWriter::stopThread();
}

KVSystemLog* tst_LogWriter::record(int type) const
{
    auto* log = new KVSystemLog(type);
    log->UserID = m_tree.user;
    log->HappenTime = QDateTime::currentDateTime().toString(KVLogStruct::timeFormat());
    return log;
}

QList<int> tst_LogWriter::storedTypes() const
{
    QList<int> types;
    for (const QSqlRecord& row : LogTestDb::rows(QStringLiteral("TSystemLog")))
        types << row.value("LogType").toInt();
    return types;
}

void tst_LogWriter::ticksStoreInArrivalOrder()
{
    KVLogWriter writer;
    writer.writeLogs(record(3));
    writer.writeLogs(record(1));
    writer.writeLogs(record(4));
    // Nothing is written before the ticks run.
    QCOMPARE(LogTestDb::count("TSystemLog"), 0);
    QCOMPARE(writer.pendingCount(), 3);

    writer.doWork();
    QTRY_COMPARE(writer.pendingCount(), 0);
    QCOMPARE(storedTypes(), QList<int>({ 3, 1, 4 }));
    writer.wmQuit();
}

void tst_LogWriter::urgentRecordStoresWholeQueueAndSignalsOnce()
{
    KVLogWriter writer;
    QSignalSpy completed(&writer, &KVLogWriter::wrLogComplete);
    QList<int> storedWhenSignalled;
    connect(&writer, &KVLogWriter::wrLogComplete, this, [&] { storedWhenSignalled = storedTypes(); });

    writer.writeLogs(record(1));
    writer.writeLogs(record(2));
    QCOMPARE(completed.count(), 0);
    KVSystemLog* urgent = record(3);
    urgent->m_urgent = true;
    writer.writeLogs(urgent);

    // At once, before any tick (none was started), the urgent one last.
    QCOMPARE(completed.count(), 1);
    QCOMPARE(storedWhenSignalled, QList<int>({ 1, 2, 3 }));
    QCOMPARE(writer.pendingCount(), 0);
}

void tst_LogWriter::emptyQueueTickDoesNothing()
{
    TickCountingWriter writer;
    QSignalSpy completed(&writer, &KVLogWriter::wrLogComplete);
    writer.doWork();
    QTRY_VERIFY_WITH_TIMEOUT(writer.ticks >= 2, 10000);
    QCOMPARE(completed.count(), 0);
    QCOMPARE(LogTestDb::count("TSystemLog"), 0);
    writer.wmQuit();
}

void tst_LogWriter::urgentRecordAfterQuitStillSignals()
{
    KVLogWriter writer;
    writer.doWork();
    writer.wmQuit();
    QSignalSpy completed(&writer, &KVLogWriter::wrLogComplete);
    KVSystemLog* urgent = record(1);
    urgent->m_urgent = true;
    writer.writeLogs(urgent);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(storedTypes(), QList<int>({ 1 }));
}

void tst_LogWriter::recordAfterQuitIsStoredAtOnce()
{
    KVLogWriter writer;
    writer.doWork();
    writer.writeLogs(record(1));
    writer.wmQuit();
    // wmQuit stored what was queued ...
    QCOMPARE(storedTypes(), QList<int>({ 1 }));
    // ... and a record that comes later (the exit entry) does not wait for a tick that will
    // never come.
    writer.writeLogs(record(2));
    QCOMPARE(storedTypes(), QList<int>({ 1, 2 }));
    QCOMPARE(writer.pendingCount(), 0);
}

void tst_LogWriter::busyDatabaseIsRetriedNotDropped()
{
    // This thread's connection gives up at once instead of waiting for the lock.
    KVDatabase db;
    QVERIFY(db.query().exec(QStringLiteral("PRAGMA busy_timeout = 0")));

    // Another connection holds the write lock, as the GUI thread's clean-up might.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("blocker"));
        other.setDatabaseName(KVDatabase::databasePath());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        QVERIFY2(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(lock.lastError().text()));

        KVLogWriter writer;
        QSignalSpy completed(&writer, &KVLogWriter::wrLogComplete);
        writer.writeLogs(record(1));
        KVSystemLog* urgent = record(2);
        urgent->m_urgent = true;
        writer.writeLogs(urgent);
        QCOMPARE(writer.pendingCount(), 2);
        QCOMPARE(completed.count(), 0);

        QVERIFY(lock.exec(QStringLiteral("COMMIT")));
        writer.doWork();
        QTRY_COMPARE(writer.pendingCount(), 0);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(storedTypes(), QList<int>({ 1, 2 }));
        writer.wmQuit();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
    QVERIFY(db.query().exec(QStringLiteral("PRAGMA busy_timeout = 5000")));
}

void tst_LogWriter::recordsFromBeforeThreadStartAreStoredAtFirstTick()
{
    // Hosted as the client hosts the singleton, with a writer of this test's own.
    KVLogWriter writer;
    writer.writeLogs(record(1));
    writer.writeLogs(record(3));
    QCOMPARE(writer.pendingCount(), 2);

    QThread thread;
    connect(&thread, &QThread::started, &writer, &KVLogWriter::doWork);
    writer.moveToThread(&thread);
    thread.start();
    QTRY_COMPARE(storedTypes(), QList<int>({ 1, 3 }));

    kvBlockingCall(&writer, [w = &writer] { w->wmQuit(); });
    thread.quit();
    QVERIFY(thread.wait());
}

void tst_LogWriter::exitLogAfterQuitIsStoredWhenThreadStops()
{
    KVLogWriter::startThread();
    KVLogWriter* writer = KVLogWriter::instance();
    // The main window's close: the writer stores its queue and stops ticking ...
    KVLog::writeLockLog();
    kvBlockingCall(writer, [w = writer] { w->wmQuit(); });
    QCOMPARE(storedTypes(), QList<int>({ 3 }));
    // ... then main writes the exit entry after the event loop and stops the thread.
    KVLog::writeLogoutLog();
    KVLogWriter::stopThread();
    QCOMPARE(storedTypes(), QList<int>({ 3, 2 }));
    QCOMPARE(writer->thread(), QThread::currentThread());
    QVERIFY(!KVLogWriter::isThreadRunning());

    // With the thread gone, entries are stored on the spot.
    KVLog::writeLoginLog();
    QCOMPARE(storedTypes(), QList<int>({ 3, 2, 1 }));
}

void tst_LogWriter::logSearchEntryAnsweredFromWriterThread()
{
    KVLogWriter::startThread();
    MainThreadRelay relay;
    relay.follow(KVLogWriter::instance());
    QSignalSpy completed(&relay, &MainThreadRelay::completed);
    KVLog::writeLockLog();
    KVLog::writeUnlockLog();
    KVLog::writeLogSearchLog();
    QVERIFY(completed.wait());
    QCOMPARE(completed.count(), 1);
    // Everything before the search entry is stored when the page is told to search.
    QCOMPARE(storedTypes(), QList<int>({ 3, 4 }));
    const QList<QSqlRecord> operations = LogTestDb::rows(QStringLiteral("TOperationLog"));
    QCOMPARE(operations.size(), 1);
    QCOMPARE(operations.first().value("LogType").toInt(), 14);
    QCOMPARE(operations.first().value("Content").toString(), QStringLiteral("5"));
}

QTEST_GUILESS_MAIN(tst_LogWriter)
#include "tst_logwriter.moc"
