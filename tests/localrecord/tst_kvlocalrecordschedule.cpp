/*
 * Checks that record strategies, their day rows and the channel links come back from the database
 * as they went in, and that damaged or refused rows are handled. init() asks for a fresh database
 * before every test function, so IDs and row counts can be compared without regard to earlier
 * tests. The tests write through the table classes and read back with selectAll(), whose rows the
 * caller must delete. Where the stored form itself matters, they go past those classes with plain
 * SQL.
 */
#include "kvtestsupport.h"

#include "common/kvdatabase.h"
#include "localrecord/kvlocalrecordschedule.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

// The stored form of record strategies, their day rows and the channels' links to them.

class tst_KVLocalRecordSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void maskToText_data();
    void maskToText();
    void maskFromValueDropsHighBits();
    void strategyRoundTrip();
    void scheduleRoundTrip();
    void timeRowRoundTrip();
    void malformedMaskReadsEmpty();
    void refusedTimeInsertKeepsRow();

private:
    static bool exec(const QString& statement);
};

bool tst_KVLocalRecordSchedule::exec(const QString& statement)
{
    KVDatabase db;
    return db.query().exec(statement);
}

void tst_KVLocalRecordSchedule::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
}

void tst_KVLocalRecordSchedule::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

void tst_KVLocalRecordSchedule::maskToText_data()
{
    QTest::addColumn<QList<int>>("bits");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<int> {} << QStringLiteral("0");
    // Bit n has the weight 2^n, so bits 0 and 47 give 1 + 140737488355328. The largest mask needs
    // 48 bits and would not fit a 32-bit integer.
    QTest::newRow("first and last") << QList<int> { 0, 47 } << QStringLiteral("140737488355329");
    // One bit stands for half an hour: 08:00 is bit 16, and 09:30 is the open end, so bit 18
    // (09:00-09:30) is the last one set. 65536 + 131072 + 262144 = 458752.
    QTest::newRow("08:00-09:30") << QList<int> { 16, 17, 18 } << QStringLiteral("458752");
}

void tst_KVLocalRecordSchedule::maskToText()
{
    QFETCH(QList<int>, bits);
    QFETCH(QString, text);
    QBitArray mask(kRecordMaskBits);
    for (int bit : bits)
        mask.setBit(bit);
    QCOMPARE(recordMaskToText(mask), text);
    QCOMPARE(recordMaskFromValue(text.toULongLong()), mask);
}

void tst_KVLocalRecordSchedule::maskFromValueDropsHighBits()
{
    // Bits 48 and 63 lie past the 48 of a day and must vanish without widening the mask; the 2
    // sets bit 1, the only one left.
    const QBitArray mask = recordMaskFromValue((quint64(1) << 48) | (quint64(1) << 63) | 2u);
    QCOMPARE(mask.size(), kRecordMaskBits);
    QCOMPARE(mask.count(true), 1);
    QVERIFY(mask.testBit(1));
}

void tst_KVLocalRecordSchedule::strategyRoundTrip()
{
    KVLocalRecordStrategy strategy;
    QCOMPARE(strategy.ID, -1);
    // The apostrophe would end a quoted SQL literal early, so the name survives only if it is
    // bound or escaped.
    strategy.Name = QStringLiteral("O'Brien's plan");
    strategy.LocalRecordStreamType = 1;
    strategy.SwitchFileTime = 45;
    // insert() writes the new row's ID back into the object, and update() below needs it to find
    // the row.
    QVERIFY(KVLocalRecordStrategyTable().insert(&strategy));
    QVERIFY(strategy.ID > 0);

    strategy.SwitchFileTime = 10;
    QVERIFY(KVLocalRecordStrategyTable().update(&strategy));

    const QList<KVLocalRecordStrategy*> read = KVLocalRecordStrategyTable().selectAll();
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0]->ID, strategy.ID);
    QCOMPARE(read[0]->Name, strategy.Name);
    QCOMPARE(read[0]->LocalRecordStreamType, quint16(1));
    QCOMPARE(read[0]->SwitchFileTime, quint16(10));
    qDeleteAll(read);

    QVERIFY(KVLocalRecordStrategyTable().remove(strategy.ID));
    QVERIFY(KVLocalRecordStrategyTable().selectAll().isEmpty());
}

void tst_KVLocalRecordSchedule::scheduleRoundTrip()
{
    // No channel rows exist; the link's reference is not enforced for an unset channel.
    QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
    // 2^40 + 7 would shrink to 7 if the ID passed through a 32-bit integer anywhere on its way.
    const qint64 bigStrategy = (qint64(1) << 40) + 7;
    QVERIFY(KVLocalRecordScheduleTable().insert(5, bigStrategy, true, false));
    QVERIFY(KVLocalRecordScheduleTable().insert(6, 2, false, true));
    const QList<KVLocalRecordSchedule*> rows = KVLocalRecordScheduleTable().selectAll();
    // Switched back on before the comparisons, because a failing QCOMPARE leaves the function at
    // once.
    QVERIFY(exec(QStringLiteral("PRAGMA foreign_keys = ON")));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->ChannelID, 5);
    QCOMPARE(rows[0]->StrategyID, bigStrategy);
    QVERIFY(rows[0]->IsChecked);
    QVERIFY(!rows[0]->IsStart);
    // selectAll() fills in the strategy's ID but leaves the pointer to the strategy object null.
    QVERIFY(!rows[0]->strategy);
    QCOMPARE(rows[1]->StrategyID, 2);
    QVERIFY(rows[1]->IsStart);
    qDeleteAll(rows);

    QVERIFY(KVLocalRecordScheduleTable().deleteAll());
    QVERIFY(KVLocalRecordScheduleTable().selectAll().isEmpty());
}

void tst_KVLocalRecordSchedule::timeRowRoundTrip()
{
    KVLocalRecordStrategyTime row;
    row.weekDay = 3;
    row.StrategyID = 9;
    row.NomalRecord.setBit(0);
    row.NomalRecord.setBit(47);
    QVERIFY(KVLocalRecordStrategyTimeTable().insert(&row));
    QVERIFY(row.ID > 0);

    KVDatabase db;
    // Reads the columns directly: a round trip alone would also pass if writing and reading shared
    // the same wrong format.
    QVERIFY(
        db.query().exec(QStringLiteral("SELECT NomalRecord, MotionRecord FROM TLocalRecordStrategyTime")));
    QVERIFY(db.query().next());
    QCOMPARE(db.query().value(0).toString(), QStringLiteral("140737488355329"));
    QCOMPARE(db.query().value(1).toString(), QStringLiteral("0"));
    // Ends the SELECT, which could otherwise stay active in SQLite while the deletes below run.
    db.query().finish();

    const QList<KVLocalRecordStrategyTime*> rows = KVLocalRecordStrategyTimeTable().selectAll();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]->ID, row.ID);
    QCOMPARE(rows[0]->weekDay, 3);
    QCOMPARE(rows[0]->StrategyID, 9);
    QCOMPARE(rows[0]->NomalRecord, row.NomalRecord);
    QCOMPARE(rows[0]->MotionRecord.count(true), 0);
    qDeleteAll(rows);

    // No row belongs to strategy 8: removing nothing still counts as success, and the row of
    // strategy 9 stays.
    QVERIFY(KVLocalRecordStrategyTimeTable().removeByStrategy(8));
    const QList<KVLocalRecordStrategyTime*> left = KVLocalRecordStrategyTimeTable().selectAll();
    QCOMPARE(left.size(), 1);
    qDeleteAll(left);
    QVERIFY(KVLocalRecordStrategyTimeTable().removeByStrategy(9));
    QVERIFY(KVLocalRecordStrategyTimeTable().selectAll().isEmpty());
}

void tst_KVLocalRecordSchedule::malformedMaskReadsEmpty()
{
    // Text, NULL and a negative number stand where masks belong. Taken as an unsigned 64-bit
    // value, -5 would set nearly all bits, so it has to be rejected rather than converted.
    QVERIFY(exec(QStringLiteral("INSERT INTO TLocalRecordStrategyTime (weekDay, NomalRecord, MotionRecord, "
                                "AlarmRecord, StrategyID) VALUES (1, 'garbage', NULL, '-5', 'x')")));
    const QList<KVLocalRecordStrategyTime*> rows = KVLocalRecordStrategyTimeTable().selectAll();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]->NomalRecord.size(), kRecordMaskBits);
    QCOMPARE(rows[0]->NomalRecord.count(true), 0);
    QCOMPARE(rows[0]->AlarmRecord.count(true), 0);
    // An unreadable strategy ID becomes -1, the value of an unset ID, not 0.
    QCOMPARE(rows[0]->StrategyID, -1);
    qDeleteAll(rows);
}

void tst_KVLocalRecordSchedule::refusedTimeInsertKeepsRow()
{
    // The trigger makes SQLite abort each insert into this table, which forces the failure path of
    // insert().
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TLocalRecordStrategyTime "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // The unique_ptr keeps ownership throughout; if insert() freed the row on failure, the reads
    // below would touch freed memory and the row would be deleted twice.
    auto row = std::make_unique<KVLocalRecordStrategyTime>();
    row->StrategyID = 4;
    QVERIFY(!KVLocalRecordStrategyTimeTable().insert(row.get()));
    // Still the caller's, unsaved.
    QCOMPARE(row->ID, -1);
    QCOMPARE(row->StrategyID, 4);
}

QTEST_MAIN(tst_KVLocalRecordSchedule)
#include "tst_kvlocalrecordschedule.moc"
