/*
 * Checks that KVRecordScheModelManager keeps its memory, the database tables and the strategy list
 * in step when a write succeeds, fails or is cancelled. A test builds its own manager with
 * createForTest() on the database that init() has just renewed, acts on it, and compares its lists
 * with rows read straight from the tables. Failed writes are provoked by SQLite triggers that
 * abort the statement. Day rows are handed out as bare pointers, so the threaded test holds
 * recordMutex for as long as it uses them.
 */
#include "kvtestsupport.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgrouptreerecordservice.h"
#include "localrecord/kvlocalrecordschedule.h"
#include "localrecord/kvrecordschemodelmanager.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

// The process-wide keeper of record strategies and their day rows.

class tst_KVRecordScheModelManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void nextStrategyName_data();
    void nextStrategyName();
    void newStrategyIsStoredAndListed();
    void refusedNewStrategyIsToldAndNotListed();
    void refusedDayRowIsWrittenAtExit();
    void loadLinksByWholeId();
    void replacingDayRowsNeverShowsAFreedRow();
    void treeServiceWritesScheduleRows();
    void deleteStrategy_data();
    void deleteStrategy();

private:
    // Answers the next modal question with the key given, once it is up.
    static void answerNextQuestion(Qt::Key key);
    static bool exec(const QString& statement);
    static int rowCount(const QString& table);

    std::unique_ptr<Model_ServiceLocator> m_locator;
};

bool tst_KVRecordScheModelManager::exec(const QString& statement)
{
    KVDatabase db;
    return db.query().exec(statement);
}

int tst_KVRecordScheModelManager::rowCount(const QString& table)
{
    KVDatabase db;
    // The calls act on one result, so this needs db.query() to return the same query object each
    // time. A failed statement gives -1, which cannot pass for the count of an empty table.
    if (!db.query().exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !db.query().next())
        return -1;
    return db.query().value(0).toInt();
}

void tst_KVRecordScheModelManager::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
}

// QtTest runs this before each test function and each data row. The new database also gets rid of
// the triggers named refuse that some tests leave behind; creating a second one of that name would
// fail.
void tst_KVRecordScheModelManager::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    // A note left open by an earlier test would satisfy the checks that wait for visibleNotes() to
    // fill.
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
}

void tst_KVRecordScheModelManager::nextStrategyName_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("number");
    const QString prefix = KVLanguage::text(859);
    // An empty list starts at 0. Otherwise the result is the highest number found plus one, where
    // a name without a number counts as 0: a lone x gives 0 + 1 = 1, and 0, 3 and abc give 3 + 1 =
    // 4.
    QTest::newRow("empty list") << QStringList{} << 0;
    QTest::newRow("no numbers") << QStringList{prefix + QStringLiteral("x")} << 1;
    QTest::newRow("0, 3 and a non-number") << QStringList{prefix + QStringLiteral("0"), prefix + QStringLiteral("3"),
                                                          prefix + QStringLiteral("abc")}
                                           << 4;
    // Names stored before the prefix had its space are numbered as well.
    QTest::newRow("stored without and with the space")
        << QStringList { QStringLiteral("Strategy3"), QStringLiteral("Strategy 4") } << 5;
    QTest::newRow("stored without the space only") << QStringList { QStringLiteral("Strategy7") } << 8;
}

void tst_KVRecordScheModelManager::nextStrategyName()
{
    QFETCH(QStringList, items);
    QFETCH(int, number);
    std::unique_ptr<KVRecordScheModelManager> manager(KVRecordScheModelManager::createForTest());
    QListWidget widget;
    widget.addItems(items);
    QCOMPARE(manager->nextStrategyName(&widget), KVLanguage::text(858).arg(number));
    QVERIFY(manager->nextStrategyName(nullptr).isEmpty());
}

void tst_KVRecordScheModelManager::newStrategyIsStoredAndListed()
{
    std::unique_ptr<KVRecordScheModelManager> manager(KVRecordScheModelManager::createForTest());
    QListWidget widget;
    QVERIFY(manager->listedStrategies().isEmpty());
    manager->newStrategy(&widget);
    QCOMPARE(manager->listedStrategies().size(), 1);
    KVLocalRecordStrategy* strategy = manager->listedStrategies().first();
    QVERIFY(strategy->ID > 0);
    // Item and strategy must lead to each other, and the new entry must be the current one.
    QCOMPARE(widget.currentItem(), manager->itemOfStrategy(strategy));
    QCOMPARE(manager->strategyOfItem(widget.currentItem()), strategy);
    QCOMPARE(rowCount(QStringLiteral("TLocalRecordStrategy")), 1);
    manager->clearStrategies();
}

void tst_KVRecordScheModelManager::refusedNewStrategyIsToldAndNotListed()
{
    // RAISE(ABORT) in a BEFORE trigger makes inserts into this table fail while reads still work,
    // which imitates a database error.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TLocalRecordStrategy "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    std::unique_ptr<KVRecordScheModelManager> manager(KVRecordScheModelManager::createForTest());
    QListWidget widget;
    manager->newStrategy(&widget);
    QCOMPARE(widget.count(), 0);
    QVERIFY(manager->listedStrategies().isEmpty());
    QVERIFY(manager->strategies().isEmpty());
    // The note may open only once the event loop runs, so the check polls.
    QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
}

void tst_KVRecordScheModelManager::refusedDayRowIsWrittenAtExit()
{
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TLocalRecordStrategyTime "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    std::unique_ptr<KVRecordScheModelManager> manager(KVRecordScheModelManager::createForTest());
    auto* row = new KVLocalRecordStrategyTime;
    row->StrategyID = 7;
    row->weekDay = 2;
    row->NomalRecord.setBit(16);
    // A false return does not hand the row back: the manager keeps it although the insert failed,
    // so the caller must not delete it.
    QVERIFY(!manager->addStrategyTime(row));
    // Still listed and intact (AddressSanitizer would catch a freed row here).
    QCOMPARE(manager->strategyTimes(7), QList<KVLocalRecordStrategyTime*>{row});
    QCOMPARE(row->weekDay, 2);

    QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse")));
    // With the trigger gone, the kept row is written now, and exactly one row for strategy 7 with
    // bit 16 set must come back.
    manager->saveStrategyTimes();
    const QList<KVLocalRecordStrategyTime*> stored = KVLocalRecordStrategyTimeTable().selectAll();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0]->StrategyID, 7);
    QVERIFY(stored[0]->NomalRecord.testBit(16));
    // selectAll() gives the caller objects of its own to delete, separate from the row the manager
    // still holds.
    qDeleteAll(stored);
    manager->removeStrategyTimes(7);
}

void tst_KVRecordScheModelManager::loadLinksByWholeId()
{
    // A strategy whose ID differs from another only above 32 bits must not catch its rows.
    QVERIFY(exec(QStringLiteral("INSERT INTO TLocalRecordStrategy(ID, Name, LocalRecordStreamType, SwitchFileTime) "
                                "VALUES (5, 'low', 0, 30), (4294967301, 'high', 0, 30)")));
    // Strategy 99 and the text 'junk' match no stored strategy, so these rows could not be
    // inserted with foreign keys enforced.
    QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
    // 4294967301 is 2^32 + 5. Cut to 32 bits it would read as 5 and link the first row to 'low'.
    // The other two rows must load with a null strategy instead of being dropped.
    QVERIFY(exec(QStringLiteral("INSERT INTO TLocalRecordSchedule VALUES (1, 4294967301, 1, 0), (2, 99, 0, 1), "
                                "(3, 'junk', 1, 1)")));
    std::unique_ptr<KVRecordScheModelManager> manager(KVRecordScheModelManager::createForTest());
    manager->load();
    QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    const QList<KVLocalRecordSchedule*> rows = manager->schedules();
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows[0]->strategy);
    QCOMPARE(rows[0]->strategy->Name, QStringLiteral("high"));
    QVERIFY(!rows[1]->strategy);
    QVERIFY(rows[1]->IsStart);
    QVERIFY(!rows[2]->strategy);
    // Until the page lists them, nothing is scheduled.
    QVERIFY(manager->listedStrategies().isEmpty());
    manager->clearStrategies();
}

void tst_KVRecordScheModelManager::replacingDayRowsNeverShowsAFreedRow()
{
    std::unique_ptr<KVRecordScheModelManager> manager(KVRecordScheModelManager::createForTest());
    const qint64 strategyId = 3;
    // The bit set in the row depends on its weekday, which lets the reader tell an intact row from
    // an overwritten one. addStrategyTime() takes the row over.
    auto addDay = [&](int day) {
        auto* row = new KVLocalRecordStrategyTime;
        row->StrategyID = strategyId;
        row->weekDay = day;
        row->NomalRecord.setBit(day);
        manager->addStrategyTime(row);
    };
    addDay(1);
    addDay(2);

    std::atomic<bool> stop{false};
    std::atomic<int> emptySets{0};
    std::atomic<int> passes{0};
    QThread* reader = KvTest::createThread([&] {
        while (!stop.load()) {
            // The lock spans both the fetch and the walk over the rows, because the list holds
            // pointers to rows that the writer removes.
            QMutexLocker locker(&manager->recordMutex);
            const QList<KVLocalRecordStrategyTime*> rows = manager->strategyTimes(strategyId);
            if (rows.isEmpty())
                ++emptySets;
            for (KVLocalRecordStrategyTime* row : rows) {
                if (!row->NomalRecord.testBit(row->weekDay))
                    ++emptySets;
            }
            ++passes;
        }
    });
    reader->start();
    KVDbTransaction transaction;
    for (int i = 0; i < 10000; ++i) {
        // Removal and both inserts share one lock, so the reader finds either the old pair or the
        // new one. Pass 0 writes days 1 and 2, pass 6 writes days 7 and 1. A lock per call would
        // let the reader meet an empty list.
        QMutexLocker locker(&manager->recordMutex);
        manager->removeStrategyTimes(strategyId);
        addDay(1 + i % 7);
        addDay(1 + (i + 1) % 7);
    }
    stop = true;
    QVERIFY(KvTest::join(reader, 30000));
    delete reader;
    QCOMPARE(emptySets.load(), 0);
    // Zero bad passes would prove nothing if the reader had not run at all.
    QVERIFY(passes.load() > 0);
    manager->removeStrategyTimes(strategyId);
}

void tst_KVRecordScheModelManager::treeServiceWritesScheduleRows()
{
    std::unique_ptr<KVRecordScheModelManager> manager(KVRecordScheModelManager::createForTest());
    installRecordScheduleService(manager.get());
    KVGroupTreeRecordService* service = KVGroupTreeRecordService::instance();
    QVERIFY(service);
    QCOMPARE(service->recorderMutex(), &manager->recordMutex);

    KVLocalRecordStrategy strategy;
    // 2^33 + 1 would shrink to 1 in a 32-bit integer, so the ID checks below show that the service
    // carries the whole number.
    strategy.ID = (qint64(1) << 33) + 1;
    // No channel exists at this address. The test holds only while adding and removing compare and
    // store the pointer without reading through it.
    auto* channel = reinterpret_cast<KVGroupChannel*>(quintptr(0x10));
    service->addToStrategy(&strategy, channel);
    service->addToStrategy(&strategy, channel);
    QCOMPARE(strategy.channels.size(), 1);
    service->removeFromStrategy(&strategy, channel);
    QVERIFY(strategy.channels.isEmpty());
    QCOMPARE(service->strategyId(&strategy), strategy.ID);

    QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
    QVERIFY(service->insertSchedule(11, strategy.ID, true, true));
    QVERIFY(service->deleteAllSchedules());
    QVERIFY(service->insertSchedule(12, strategy.ID, false, true));
    const QList<KVLocalRecordSchedule*> rows = KVLocalRecordScheduleTable().selectAll();
    QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]->ChannelID, 12);
    QCOMPARE(rows[0]->StrategyID, strategy.ID);
    QVERIFY(!rows[0]->IsChecked);
    qDeleteAll(rows);
    // The service works on this manager, so it is uninstalled before the unique_ptr destroys the
    // manager at the end of the function.
    installRecordScheduleService(nullptr);
    QVERIFY(!KVGroupTreeRecordService::instance());
}

// Call this before the code that opens the question, because that code blocks until the dialog
// closes. The timer still fires inside the dialog's own event loop, looks for a modal widget every
// 10 ms and deletes itself after the one key press.
void tst_KVRecordScheModelManager::answerNextQuestion(Qt::Key key)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, key] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QTest::keyClick(modal, key);
            timer->deleteLater();
        }
    });
    timer->start();
}

void tst_KVRecordScheModelManager::deleteStrategy_data()
{
    QTest::addColumn<Qt::Key>("answer");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("deleted");
    // Return accepts the question and Escape cancels it. In the last row the user agrees but the
    // database refuses; apart from the note, the outcome must equal a cancel.
    QTest::newRow("yes") << Qt::Key_Return << false << true;
    QTest::newRow("cancel") << Qt::Key_Escape << false << false;
    QTest::newRow("refused") << Qt::Key_Return << true << false;
}

void tst_KVRecordScheModelManager::deleteStrategy()
{
    QFETCH(Qt::Key, answer);
    QFETCH(bool, refuse);
    QFETCH(bool, deleted);
    std::unique_ptr<KVRecordScheModelManager> manager(KVRecordScheModelManager::createForTest());
    QListWidget widget;
    manager->newStrategy(&widget);
    manager->newStrategy(&widget);
    QCOMPARE(widget.count(), 2);
    KVLocalRecordStrategy* doomed = manager->strategyOfItem(widget.item(1));
    // Copied now, because the pointer must not be used once the deletion has succeeded.
    const qint64 doomedId = doomed->ID;
    auto* day = new KVLocalRecordStrategyTime;
    day->StrategyID = doomedId;
    QVERIFY(manager->addStrategyTime(day));
    widget.setCurrentRow(1);
    if (refuse) {
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON TLocalRecordStrategy "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }

    answerNextQuestion(answer);
    manager->deleteCurrentStrategy(&widget);
    // The recorder lock is free again.
    QVERIFY(manager->recordMutex.tryLock());
    manager->recordMutex.unlock();

    QCOMPARE(widget.count(), deleted ? 1 : 2);
    QCOMPARE(manager->listedStrategies().size(), deleted ? 1 : 2);
    QCOMPARE(rowCount(QStringLiteral("TLocalRecordStrategy")), deleted ? 1 : 2);
    // The day rows stay (in memory and in the table), under an ID no later strategy gets.
    QCOMPARE(manager->strategyTimes(doomedId).size(), 1);
    QCOMPARE(rowCount(QStringLiteral("TLocalRecordStrategyTime")), 1);
    if (!deleted) {
        QCOMPARE(widget.item(1), manager->itemOfStrategy(doomed));
        QCOMPARE(widget.currentRow(), 1);
    } else {
        // The deleted strategy had the highest ID. Plain SQLite rowid keys would hand that number
        // out again: with 1 and 2 stored and 2 deleted, the next would be 2, and the new strategy
        // would inherit the old day rows.
        manager->newStrategy(&widget);
        KVLocalRecordStrategy* later = manager->strategyOfItem(widget.currentItem());
        QVERIFY(later->ID > doomedId);
        QVERIFY(manager->strategyTimes(later->ID).isEmpty());
    }
    if (refuse)
        QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
    manager->removeStrategyTimes(doomedId);
}

QTEST_MAIN(tst_KVRecordScheModelManager)
#include "tst_kvrecordschemodelmanager.moc"
