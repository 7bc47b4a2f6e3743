#include "log/kvalarmlog.h"
#include "log/kvalarmlogtable.h"
#include "log/kvoperationlog.h"
#include "log/kvoperationlogtable.h"
#include "log/kvsystemlog.h"
#include "log/kvsystemlogtable.h"
#include "logtestdb.h"

#include "common/kvdatabase.h"

#include <QSqlQuery>
#include <QTest>

class tst_LogTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void levelDecidesWhichIdsAreStored_data();
    void levelDecidesWhichIdsAreStored();
    void systemRowStoresTypeAsTextContent();
    void contentTypeDiffersByTable();
    void bareRecordStoresNothing();
    void deleteBeforeIsInclusiveAtCutoffSecond_data();
    void deleteBeforeIsInclusiveAtCutoffSecond();
    void quoteInTextIsStoredAsGiven();
    void deletingGroupCascadesToItsLogRows();
    void recordOfAChannelThatWentIsKeptWithoutItsLink_data();
    void recordOfAChannelThatWentIsKeptWithoutItsLink();

private:
    LogTestDb::Tree m_tree;
    static constexpr const char* happenTime = "2024-05-10 12:34:56";
};

void tst_LogTables::initTestCase()
{
    QString error;
    QVERIFY2(LogTestDb::setUp(&error), qPrintable(error));
    m_tree = LogTestDb::insertTree(QStringLiteral("tables"));
    QVERIFY(m_tree.groupChannel > 0);
}

void tst_LogTables::init()
{
    LogTestDb::clearLogs();
}

void tst_LogTables::levelDecidesWhichIdsAreStored_data()
{
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("storedIds"); // how many of Group, GroupDevice, GroupChannel are set

    for (bool alarm : { false, true }) {
        const char* table = alarm ? "alarm" : "operation";
        QTest::addRow("%s level 1", table) << alarm << 1 << 0;
        QTest::addRow("%s level 2", table) << alarm << 2 << 1;
        QTest::addRow("%s level 3 is none", table) << alarm << 3 << -1;
        QTest::addRow("%s level 4", table) << alarm << 4 << 2;
        QTest::addRow("%s level 5", table) << alarm << 5 << 3;
        QTest::addRow("%s level 0 is none", table) << alarm << 0 << -1;
        QTest::addRow("%s level 6 is none", table) << alarm << 6 << -1;
    }
}

void tst_LogTables::levelDecidesWhichIdsAreStored()
{
    QFETCH(bool, alarm);
    QFETCH(int, level);
    QFETCH(int, storedIds);

    const QString table = alarm ? QStringLiteral("TAlarmLog") : QStringLiteral("TOperationLog");
    // Every ID is filled; the level alone decides which ones reach the row.
    const auto write = [this](auto&& log) {
        log.UserID = m_tree.user;
        log.GroupID = m_tree.group;
        log.GroupDeviceID = m_tree.groupDevice;
        log.GroupChannelID = m_tree.groupChannel;
        log.HappenTime = QLatin1String(happenTime);
        return log.write();
    };
    const KVLogWriteResult result = alarm ? write(KVAlarmLog(3, level)) : write(KVOperationLog(3, 4, level));

    const QList<QSqlRecord> rows = LogTestDb::rows(table);
    if (storedIds < 0) {
        QCOMPARE(result, KVLogWriteResult::Dropped);
        QCOMPARE(rows.size(), 0);
        return;
    }
    QCOMPARE(result, KVLogWriteResult::Stored);
    QCOMPARE(rows.size(), 1);
    const QSqlRecord row = rows.first();
    QCOMPARE(row.value("UserID").toLongLong(), m_tree.user);
    const QStringList idColumns { "GroupID", "GroupDeviceID", "GroupChannelID" };
    const QList<qint64> ids { m_tree.group, m_tree.groupDevice, m_tree.groupChannel };
    for (int i = 0; i < idColumns.size(); ++i) {
        if (i < storedIds)
            QCOMPARE(row.value(idColumns[i]).toLongLong(), ids[i]);
        else
            QVERIFY2(row.isNull(idColumns[i]), qPrintable(idColumns[i]));
    }
    QCOMPARE(row.value("HappenTime").toString(), QLatin1String(happenTime));
    QCOMPARE(row.value("LogType").toInt(), 3);
    QVERIFY(!row.isNull("Comment"));
    QCOMPARE(row.value("Comment").toString(), QString());
}

void tst_LogTables::recordOfAChannelThatWentIsKeptWithoutItsLink_data()
{
    QTest::addColumn<bool>("alarm");
    QTest::newRow("alarm") << true;
    QTest::newRow("operation") << false;
}

void tst_LogTables::recordOfAChannelThatWentIsKeptWithoutItsLink()
{
    QFETCH(bool, alarm);
    // The recorder logged in with fewer channels: the channel's row went before its record.
    const qint64 gone = m_tree.groupChannel + 1000;
    const auto write = [this, gone](auto&& log) {
        log.UserID = m_tree.user;
        log.GroupID = m_tree.group;
        log.GroupDeviceID = m_tree.groupDevice;
        log.GroupChannelID = gone;
        log.HappenTime = QLatin1String(happenTime);
        return log.write();
    };
    const KVLogWriteResult result = alarm ? write(KVAlarmLog(3, 5)) : write(KVOperationLog(3, 4, 5));
    QCOMPARE(result, KVLogWriteResult::Stored);
    const QList<QSqlRecord> rows
        = LogTestDb::rows(alarm ? QStringLiteral("TAlarmLog") : QStringLiteral("TOperationLog"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("GroupDeviceID").toLongLong(), m_tree.groupDevice);
    QVERIFY(rows.first().isNull("GroupChannelID"));
    QCOMPARE(rows.first().value("HappenTime").toString(), QLatin1String(happenTime));
}

void tst_LogTables::systemRowStoresTypeAsTextContent()
{
    KVSystemLog log(2);
    log.UserID = m_tree.user;
    log.HappenTime = QLatin1String(happenTime);
    QCOMPARE(log.write(), KVLogWriteResult::Stored);

    KVDatabase db;
    QVERIFY(db.query().exec(QStringLiteral("SELECT UserID, LogType, typeof(LogType), Content, "
                                           "typeof(Content), Comment, typeof(Comment) FROM TSystemLog")));
    QVERIFY(db.query().next());
    QCOMPARE(db.query().value(0).toLongLong(), m_tree.user);
    QCOMPARE(db.query().value(1).toInt(), 2);
    QCOMPARE(db.query().value(2).toString(), QStringLiteral("integer"));
    QCOMPARE(db.query().value(3).toString(), QStringLiteral("2"));
    QCOMPARE(db.query().value(4).toString(), QStringLiteral("text"));
    QCOMPARE(db.query().value(6).toString(), QStringLiteral("text"));
    QCOMPARE(db.query().value(5).toString(), QString());
}

void tst_LogTables::contentTypeDiffersByTable()
{
    KVOperationLog operation(1, 3, 1);
    operation.UserID = m_tree.user;
    operation.HappenTime = QLatin1String(happenTime);
    QCOMPARE(operation.write(), KVLogWriteResult::Stored);
    KVAlarmLog alarm(3, 1);
    alarm.UserID = m_tree.user;
    alarm.HappenTime = QLatin1String(happenTime);
    QCOMPARE(alarm.write(), KVLogWriteResult::Stored);

    KVDatabase db;
    QVERIFY(db.query().exec(
        QStringLiteral("SELECT Content, typeof(Content), typeof(LogType) FROM TOperationLog")));
    QVERIFY(db.query().next());
    QCOMPARE(db.query().value(0).toString(), QStringLiteral("3"));
    QCOMPARE(db.query().value(1).toString(), QStringLiteral("text"));
    QCOMPARE(db.query().value(2).toString(), QStringLiteral("integer"));
    QVERIFY(
        db.query().exec(QStringLiteral("SELECT Content, typeof(Content), typeof(LogType) FROM TAlarmLog")));
    QVERIFY(db.query().next());
    QCOMPARE(db.query().value(0).toInt(), 3);
    QCOMPARE(db.query().value(1).toString(), QStringLiteral("integer"));
    QCOMPARE(db.query().value(2).toString(), QStringLiteral("integer"));
}

void tst_LogTables::bareRecordStoresNothing()
{
    KVLogStruct bare;
    bare.HappenTime = QLatin1String(happenTime);
    bare.ContentText = QStringLiteral("imported");
    QCOMPARE(bare.write(), KVLogWriteResult::Dropped);
    QCOMPARE(
        LogTestDb::count("TSystemLog") + LogTestDb::count("TOperationLog") + LogTestDb::count("TAlarmLog"),
        0);
}

void tst_LogTables::deleteBeforeIsInclusiveAtCutoffSecond_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("system") << QStringLiteral("TSystemLog");
    QTest::newRow("operation") << QStringLiteral("TOperationLog");
    QTest::newRow("alarm") << QStringLiteral("TAlarmLog");
}

void tst_LogTables::deleteBeforeIsInclusiveAtCutoffSecond()
{
    QFETCH(QString, table);
    for (const char* time :
        { "2024-05-09 23:59:59", "2024-05-10 00:00:00", "2024-05-10 00:00:01", "2024-05-11 08:00:00" })
        QVERIFY(LogTestDb::insertAt(table, m_tree.user, QLatin1String(time)));

    const QDateTime cutoff(QDate(2024, 5, 10), QTime(0, 0));
    bool done = false;
    if (table == QLatin1String("TSystemLog"))
        done = KVSystemLogTable().deleteBefore(cutoff);
    else if (table == QLatin1String("TOperationLog"))
        done = KVOperationLogTable().deleteBefore(cutoff);
    else
        done = KVAlarmLogTable().deleteBefore(cutoff);
    QVERIFY(done);

    QStringList left;
    for (const QSqlRecord& row : LogTestDb::rows(table))
        left << row.value("HappenTime").toString();
    QCOMPARE(left, QStringList({ "2024-05-10 00:00:01", "2024-05-11 08:00:00" }));
}

void tst_LogTables::quoteInTextIsStoredAsGiven()
{
    // Nothing in the client puts free text into a log row today; the statements bind anyway.
    KVSystemLog log(1);
    log.UserID = m_tree.user;
    log.HappenTime = QLatin1String(happenTime);
    log.Comment = QStringLiteral("it's'); DROP TABLE TSystemLog; --");
    QCOMPARE(log.write(), KVLogWriteResult::Stored);
    const QList<QSqlRecord> rows = LogTestDb::rows("TSystemLog");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("Comment").toString(), log.Comment);
}

void tst_LogTables::deletingGroupCascadesToItsLogRows()
{
    const LogTestDb::Tree other = LogTestDb::insertTree(QStringLiteral("cascade"));
    for (int level : { 2, 4, 5 }) {
        KVOperationLog log(7, 2, level);
        log.UserID = other.user;
        log.GroupID = other.group;
        log.GroupDeviceID = other.groupDevice;
        log.GroupChannelID = other.groupChannel;
        log.HappenTime = QLatin1String(happenTime);
        QCOMPARE(log.write(), KVLogWriteResult::Stored);
    }
    KVSystemLog system(1);
    system.UserID = other.user;
    system.HappenTime = QLatin1String(happenTime);
    QCOMPARE(system.write(), KVLogWriteResult::Stored);

    KVDatabase db;
    db.query().prepare(QStringLiteral("DELETE FROM TGroup WHERE ID = ?"));
    db.query().addBindValue(other.group);
    QVERIFY(db.query().exec());
    QCOMPARE(LogTestDb::count("TOperationLog"), 0);
    QCOMPARE(LogTestDb::count("TSystemLog"), 1);

    // A record whose group vanished after it was built fails on its foreign key: it is dropped,
    // not retried.
    KVOperationLog late(2, 2, 2);
    late.UserID = other.user;
    late.GroupID = other.group;
    late.HappenTime = QLatin1String(happenTime);
    QCOMPARE(late.write(), KVLogWriteResult::Dropped);
}

QTEST_GUILESS_MAIN(tst_LogTables)
#include "tst_logtables.moc"
