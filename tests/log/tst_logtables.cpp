/*
 * Checks how log records reach the three SQLite log tables, what the cut-off clean-up removes, and
 * what happens to stored rows when a group or channel goes. Most tests fill a log object, call
 * write() and compare the result code with the row read back through LogTestDb or raw SQL. One
 * tree of user, group, device and channel is inserted at the start and shared, while the log
 * tables are emptied before every test. The later tests rebuild two log tables with their older
 * channel link and expect KVLog::deleteExpiredLogs() to convert them, keeping the rows.
 */
#include "log/kvalarmlog.h"
#include "log/kvalarmlogtable.h"
#include "log/kvoperationlog.h"
#include "log/kvoperationlogtable.h"
#include "log/kvsystemlog.h"
#include "log/kvsystemlogtable.h"
#include "logtestdb.h"

#include "common/kvdatabase.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "log/kvlog.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// Qt Test runs the private slots in the order they are declared. The database is shared by them
// all, so a test that deletes part of a tree inserts a tree of its own and leaves m_tree whole.
class tst_LogTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Runs before each test and before each data row of a test, so the row counts below start from
    // zero. It clears log rows only; trees inserted by earlier tests are still there.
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
    void rowsOfATrimmedChannelStay();
    void olderDatabaseKeepsRowsOfATrimmedChannelAfterStartUp();
    void refusedChangeOfAnOlderDatabaseIsUndoneAndTriedAgain_data();
    void refusedChangeOfAnOlderDatabaseIsUndoneAndTriedAgain();

private:
    // IDs of the shared tree, set once in initTestCase(). Log rows refer to them by foreign key,
    // so deleting one of these rows would upset the tests that follow.
    LogTestDb::Tree m_tree;
    // Fixed time in the text form the tables store, so it can be compared as a string. Tests that
    // run the start-up clean-up use the current time instead, because old rows may be expired
    // there.
    static constexpr const char* happenTime = "2024-05-10 12:34:56";
};

void tst_LogTables::initTestCase()
{
    QString error;
    QVERIFY2(LogTestDb::setUp(&error), qPrintable(error));
    m_tree = LogTestDb::insertTree(QStringLiteral("tables"));
    // The channel is the deepest link of the tree. When a check fails here, Qt Test skips the test
    // functions rather than running them against a half-built tree.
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
    // The IDs are stored as a prefix of the list group, device, channel: 2 means group and device
    // are set and the channel is NULL. The value -1 means that the record is dropped and no row
    // exists.
    QTest::addColumn<int>("storedIds"); // how many of Group, GroupDevice, GroupChannel are set

    // Both tables follow the same mapping: levels 1, 2, 4 and 5 store 0, 1, 2 and 3 IDs. Levels 3,
    // 0 and 6 cover the gap in the middle and the values just outside the range.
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
        // The generic parameter lets one lambda fill either log type, and auto&& accepts the
        // temporaries passed in below.
        log.UserID = m_tree.user;
        log.GroupID = m_tree.group;
        log.GroupDeviceID = m_tree.groupDevice;
        log.GroupChannelID = m_tree.groupChannel;
        log.HappenTime = QLatin1String(happenTime);
        return log.write();
    };
    // Both constructors take the log type first, here 3, which is why one LogType check further
    // down serves both tables. The operation log has an extra content argument before the level.
    const KVLogWriteResult result = alarm ? write(KVAlarmLog(3, level)) : write(KVOperationLog(3, 4, level));

    const QList<QSqlRecord> rows = LogTestDb::rows(table);
    // Returning here also keeps rows.first() below from being called on an empty list.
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
    // With level 4, storedIds is 2: GroupID and GroupDeviceID must match the tree, and
    // GroupChannelID must be NULL although the log object had it filled.
    for (int i = 0; i < idColumns.size(); ++i) {
        if (i < storedIds)
            QCOMPARE(row.value(idColumns[i]).toLongLong(), ids[i]);
        else
            QVERIFY2(row.isNull(idColumns[i]), qPrintable(idColumns[i]));
    }
    QCOMPARE(row.value("HappenTime").toString(), QLatin1String(happenTime));
    QCOMPARE(row.value("LogType").toInt(), 3);
    // A NULL column also reads as an empty string through toString(), so only the isNull() check
    // shows that an empty comment is stored as text and not as NULL.
    QVERIFY(!row.isNull("Comment"));
    QCOMPARE(row.value("Comment").toString(), QString());
}

void tst_LogTables::recordOfAChannelThatWentIsKeptWithoutItsLink_data()
{
    QTest::addColumn<bool>("alarm");
    QTest::newRow("alarm") << true;
    QTest::newRow("operation") << false;
}

// A missing channel does not cost the record: it is stored with GroupChannelID NULL and its other
// links intact. A missing group is treated differently, as the end of
// deletingGroupCascadesToItsLogRows() shows.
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
    // Level 5 is the one level that stores a channel ID, so only there can a missing channel
    // matter.
    const KVLogWriteResult result = alarm ? write(KVAlarmLog(3, 5)) : write(KVOperationLog(3, 4, 5));
    QCOMPARE(result, KVLogWriteResult::Stored);
    const QList<QSqlRecord> rows
        = LogTestDb::rows(alarm ? QStringLiteral("TAlarmLog") : QStringLiteral("TOperationLog"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("GroupDeviceID").toLongLong(), m_tree.groupDevice);
    QVERIFY(rows.first().isNull("GroupChannelID"));
    QCOMPARE(rows.first().value("HappenTime").toString(), QLatin1String(happenTime));
}

// The single constructor argument ends up in two columns: 2 is stored as an integer in LogType and
// as the text "2" in Content. SQLite's typeof() is needed to see this, since QVariant converts
// between the two forms without complaint.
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
    // The storage class of Comment must be text; a NULL would report "null" here yet still pass
    // the comparison with an empty string below.
    QCOMPARE(db.query().value(6).toString(), QStringLiteral("text"));
    QCOMPARE(db.query().value(5).toString(), QString());
}

// Content is text in the operation table and an integer in the alarm table. The operation log
// takes it from its second argument, while the alarm log stores its first argument as the content.
// Level 1 needs no group, device or channel ID.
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

// A plain KVLogStruct belongs to none of the three tables, so write() drops it even with a time
// and content set. The counts are added up to show that no table received it.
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

// The four times lie on both sides of the cut-off of 2024-05-10 00:00:00. The row at exactly that
// second is deleted with the earlier one, and the row one second later stays.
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

    // The rows were inserted in ascending time order, and the comparison depends on that order as
    // well as on which rows are left.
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
    // If this text were pasted into the statement, its quotes would end the SQL literal early and
    // the rest would be read as SQL. Reading it back unchanged shows that it was handled as a
    // value only.
    log.Comment = QStringLiteral("it's'); DROP TABLE TSystemLog; --");
    QCOMPARE(log.write(), KVLogWriteResult::Stored);
    const QList<QSqlRecord> rows = LogTestDb::rows("TSystemLog");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("Comment").toString(), log.Comment);
}

void tst_LogTables::deletingGroupCascadesToItsLogRows()
{
    // A separate tree, because its group is deleted below.
    const LogTestDb::Tree other = LogTestDb::insertTree(QStringLiteral("cascade"));
    // Level 1 is left out because such a row stores no group ID and would survive the delete.
    // Levels 2, 4 and 5 all store it, so the operation count must fall from 3 to 0.
    for (int level : { 2, 4, 5 }) {
        KVOperationLog log(7, 2, level);
        log.UserID = other.user;
        log.GroupID = other.group;
        log.GroupDeviceID = other.groupDevice;
        log.GroupChannelID = other.groupChannel;
        log.HappenTime = QLatin1String(happenTime);
        QCOMPARE(log.write(), KVLogWriteResult::Stored);
    }
    // A system row is tied to the user but not to a group, so it has to outlive the group.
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

namespace {

// Writes one operation and one alarm row for each level of the tree, dated now so that the
// start-up clean-up keeps them.
void writeEveryLevel(const LogTestDb::Tree& tree)
{
    // Callers that run deleteExpiredLogs() compare the rows before and after, so none of these may
    // be old enough to expire.
    const QString now = QDateTime::currentDateTime().toString(KVLogStruct::timeFormat());
    // A failing QCOMPARE returns from this lambda only, not from the test. That is why callers
    // check QTest::currentTestFailed() right after writeEveryLevel().
    const auto fill = [&](auto& log) {
        log.UserID = tree.user;
        log.GroupID = tree.group;
        log.GroupDeviceID = tree.groupDevice;
        log.GroupChannelID = tree.groupChannel;
        log.HappenTime = now;
        QCOMPARE(log.write(), KVLogWriteResult::Stored);
    };
    // Level 5 comes last, so the last row of each table is the one with the channel link;
    // rowsOfATrimmedChannelStay() relies on this.
    for (int level : { 1, 2, 4, 5 }) {
        KVOperationLog operation(7, 2, level);
        fill(operation);
        KVAlarmLog alarm(3, level);
        fill(alarm);
    }
}

// Counts the rows of a log table that still point at the given channel. A failed query gives -1,
// so it cannot pass for the 0 that the tests expect after a trim. The table name goes in as text
// because SQL cannot bind an identifier.
int channelRows(const QString& table, qint64 channel)
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE GroupChannelID = ?").arg(table));
    query.addBindValue(channel);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// What the recorder's trim does to a channel beyond its new count.
bool trimChannel(qint64 id)
{
    KVGroupChannel channel;
    channel.ID = id;
    return KVGroupChannelTable().deleteGroupChannel(&channel);
}

// Reads the delete rule of the table's link to TGroupChannel from SQLite's own schema listing,
// which has a row for each foreign key. The result is "CASCADE" for the older tables and "SET
// NULL" for the converted ones, or an empty string if the query fails or there is no such link.
QString channelLinkAction(const QString& table)
{
    KVDatabase db;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table)))
        return QString();
    while (query.next()) {
        if (query.value(QStringLiteral("table")).toString() == QLatin1String("TGroupChannel"))
            return query.value(QStringLiteral("on_delete")).toString();
    }
    return QString();
}

// Rows are compared by position and columns by name, so a changed row order counts as a difference
// but a changed column order does not. ID is compared like the other columns, so rows copied into
// a new table must keep their IDs.
bool sameRows(const QList<QSqlRecord>& before, const QList<QSqlRecord>& after)
{
    if (before.size() != after.size())
        return false;
    for (int i = 0; i < before.size(); ++i) {
        for (int c = 0; c < before.at(i).count(); ++c) {
            const QString column = before.at(i).fieldName(c);
            if (before.at(i).value(column) != after.at(i).value(column))
                return false;
        }
    }
    return true;
}

// Puts back the log tables of a database made when the rows went with their channel.
bool makeOlderLogTables()
{
    // The two tables differ only in name and in the type of Content. That type has to be kept,
    // since SQLite uses it to decide whether a number is stored as text or as an integer.
    const auto oldTable = [](const char* table, const char* contentType) {
        return QStringLiteral(
            "CREATE TABLE %1 (ID INTEGER PRIMARY KEY ASC, UserID INTEGER, GroupID INTEGER, "
            "GroupDeviceID INTEGER, GroupChannelID INTEGER, HappenTime DATETIME, LogType INTEGER, "
            "Content %2, Comment TEXT, "
            "CONSTRAINT \"UserID\" FOREIGN KEY (UserID) REFERENCES TUser(ID) ON DELETE CASCADE, "
            "CONSTRAINT \"GroupID\" FOREIGN KEY (GroupID) REFERENCES TGroup(ID) ON DELETE CASCADE, "
            "CONSTRAINT \"GroupDeviceID\" FOREIGN KEY (GroupDeviceID) REFERENCES TGroupDevice(ID) "
            "ON DELETE CASCADE, "
            "CONSTRAINT \"GroupChannelID\" FOREIGN KEY (GroupChannelID) REFERENCES TGroupChannel(ID) "
            "ON DELETE CASCADE)")
            .arg(QLatin1String(table), QLatin1String(contentType));
    };
    KVDatabase db;
    QSqlQuery query(db);
    return query.exec(QStringLiteral("PRAGMA foreign_keys = OFF"))
        && query.exec(QStringLiteral("DROP TABLE TOperationLog"))
        && query.exec(QStringLiteral("DROP TABLE TAlarmLog")) && query.exec(oldTable("TOperationLog", "TEXT"))
        && query.exec(oldTable("TAlarmLog", "INTEGER"))
        && query.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

// The query is local, so its statement is finished when the function returns. An active statement
// left on the connection could get in the way of a later DROP or ROLLBACK.
bool execOnce(const QString& statement)
{
    KVDatabase db;
    QSqlQuery query(db);
    return query.exec(statement);
}

int pragmaValue(const QString& name)
{
    KVDatabase db;
    QSqlQuery query(db);
    return query.exec(QStringLiteral("PRAGMA %1").arg(name)) && query.next() ? query.value(0).toInt() : -1;
}

} // namespace

// A recorder that logs in with fewer channels loses the channels beyond the count; the log rows
// already stored for them stay, without the link.
void tst_LogTables::rowsOfATrimmedChannelStay()
{
    const LogTestDb::Tree tree = LogTestDb::insertTree(QStringLiteral("trimmed"));
    writeEveryLevel(tree);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(LogTestDb::count("TOperationLog"), 4);
    QCOMPARE(LogTestDb::count("TAlarmLog"), 4);
    // Four rows were written to each table, but only the level 5 row holds a channel ID.
    QCOMPARE(channelRows("TAlarmLog", tree.groupChannel), 1);

    QVERIFY(trimChannel(tree.groupChannel));
    QCOMPARE(LogTestDb::count("TOperationLog"), 4);
    QCOMPARE(LogTestDb::count("TAlarmLog"), 4);
    QCOMPARE(channelRows("TOperationLog", tree.groupChannel), 0);
    QCOMPARE(channelRows("TAlarmLog", tree.groupChannel), 0);
    // The trimmed channel's row loses that one link and still names its device, so the record can
    // be traced to where it came from.
    for (const char* table : { "TOperationLog", "TAlarmLog" }) {
        const QSqlRecord channelRow = LogTestDb::rows(table).last();
        QVERIFY(channelRow.isNull("GroupChannelID"));
        QCOMPARE(channelRow.value("GroupDeviceID").toLongLong(), tree.groupDevice);
    }
}

// A database made when the rows went with their channel gets the kept link at start-up, with
// every row it held.
void tst_LogTables::olderDatabaseKeepsRowsOfATrimmedChannelAfterStartUp()
{
    QVERIFY(makeOlderLogTables());
    // Confirms the starting point: without it, the SET NULL check below could pass even if the
    // older tables had never been put in place.
    QCOMPARE(channelLinkAction("TAlarmLog"), QStringLiteral("CASCADE"));
    const LogTestDb::Tree tree = LogTestDb::insertTree(QStringLiteral("older"));
    writeEveryLevel(tree);
    if (QTest::currentTestFailed())
        return;
    const QList<QSqlRecord> operationsBefore = LogTestDb::rows("TOperationLog");
    const QList<QSqlRecord> alarmsBefore = LogTestDb::rows("TAlarmLog");
    QCOMPARE(operationsBefore.size(), 4);

    // This call does the conversion along with the clean-up. The snapshots above must be taken
    // first, and the rows must come out of it with the same values and order.
    KVLog::deleteExpiredLogs();
    for (const char* table : { "TOperationLog", "TAlarmLog" })
        QCOMPARE(channelLinkAction(table), QStringLiteral("SET NULL"));
    QVERIFY(sameRows(operationsBefore, LogTestDb::rows("TOperationLog")));
    QVERIFY(sameRows(alarmsBefore, LogTestDb::rows("TAlarmLog")));
    {
        // The alarm table keeps its integer content.
        KVDatabase db;
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT typeof(Content) FROM TAlarmLog LIMIT 1")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("integer"));
    }

    // The converted tables must now behave like new ones: the channel goes, all four rows stay,
    // and none points at it any more.
    QVERIFY(trimChannel(tree.groupChannel));
    QCOMPARE(LogTestDb::count("TOperationLog"), 4);
    QCOMPARE(LogTestDb::count("TAlarmLog"), 4);
    QCOMPARE(channelRows("TAlarmLog", tree.groupChannel), 0);
    {
        // Deleting the group still takes its rows.
        KVDatabase db;
        QSqlQuery query(db);
        QVERIFY(query.prepare(QStringLiteral("DELETE FROM TGroup WHERE ID = ?")));
        query.addBindValue(tree.group);
        QVERIFY(query.exec());
    }
    // Only the level 1 row has no group ID, so one row of the four is left in each table.
    QCOMPARE(LogTestDb::count("TOperationLog"), 1);
    QCOMPARE(LogTestDb::count("TAlarmLog"), 1);
    // A second start finds nothing to change.
    KVLog::deleteExpiredLogs();
    QCOMPARE(LogTestDb::count("TAlarmLog"), 1);
    QCOMPARE(channelLinkAction("TAlarmLog"), QStringLiteral("SET NULL"));
}

void tst_LogTables::refusedChangeOfAnOlderDatabaseIsUndoneAndTriedAgain_data()
{
    QTest::addColumn<QString>("refusal");
    // The second table's copy cannot be made: the first one is already changed by then.
    QTest::newRow("a step refused") << "step";
    // A reader holds the file while the change is stored (a busy database past its timeout).
    QTest::newRow("the commit refused") << "commit";
    QTest::newRow("a read-only database") << "read-only";
}

// A start-up whose change of the log tables is refused leaves them and their rows as they were,
// leaves the connection with no transaction open and with foreign keys on, says so, and the
// next start makes the change.
void tst_LogTables::refusedChangeOfAnOlderDatabaseIsUndoneAndTriedAgain()
{
    QFETCH(QString, refusal);
    QVERIFY(makeOlderLogTables());
    // The name includes the kind of refusal, so each data row inserts a tree of its own beside
    // those left by earlier rows.
    const LogTestDb::Tree tree = LogTestDb::insertTree(QStringLiteral("refused ") + refusal);
    writeEveryLevel(tree);
    if (QTest::currentTestFailed())
        return;
    const QList<QSqlRecord> operationsBefore = LogTestDb::rows("TOperationLog");
    const QList<QSqlRecord> alarmsBefore = LogTestDb::rows("TAlarmLog");
    // Guards the later comparisons: sameRows() would also accept two empty lists.
    QCOMPARE(alarmsBefore.size(), 4);
    const int busyTimeout = pragmaValue(QStringLiteral("busy_timeout"));
    const QString restoreBusyTimeout = QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeout);
    // Runs on every way out, including a failed check, so that one refused case cannot spoil the
    // next. The order matters: open transactions end first because foreign_keys cannot be switched
    // inside one, and query_only goes off before the view is dropped because it would block that
    // write. The plain ROLLBACK covers a transaction opened by a bare BEGIN; with none open it
    // fails and the result is ignored.
    const auto tidy = qScopeGuard([restoreBusyTimeout] {
        KVDatabase db;
        while (KVDatabase::transactionDepth() > 0)
            db.rollbackTransaction();
        execOnce(QStringLiteral("ROLLBACK"));
        execOnce(QStringLiteral("PRAGMA foreign_keys = ON"));
        execOnce(QStringLiteral("PRAGMA query_only = OFF"));
        execOnce(restoreBusyTimeout);
        execOnce(QStringLiteral("DROP VIEW IF EXISTS TAlarmLog_Kept"));
    });

    const QString readerName = QStringLiteral("tst_logtables_reader");
    // Qt wants every QSqlDatabase and QSqlQuery of a connection gone before its name is removed.
    // The inner block below ensures this, as reader is destroyed at its end, before this guard
    // runs. In the cases that add no such connection the call does nothing.
    const auto closeReader = qScopeGuard([readerName] { QSqlDatabase::removeDatabase(readerName); });
    {
        QSqlDatabase reader;
        if (refusal == QLatin1String("step")) {
            // SQLite keeps tables and views under one set of names, so while this view exists no
            // table called TAlarmLog_Kept can be created.
            QVERIFY(execOnce(QStringLiteral("CREATE VIEW TAlarmLog_Kept AS SELECT 1 AS One")));
        } else if (refusal == QLatin1String("commit")) {
            // The change waits for no one: the busy reader fails the commit at once.
            QVERIFY(execOnce(QStringLiteral("PRAGMA busy_timeout = 0")));
            reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), readerName);
            reader.setDatabaseName(KVDatabase::databasePath());
            QVERIFY(reader.open());
            QSqlQuery read(reader);
            // A plain BEGIN takes no lock yet; the SELECT after it does. The reader then holds its
            // shared lock until the ROLLBACK below, after the refused start-up.
            QVERIFY(read.exec(QStringLiteral("BEGIN")));
            QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM TAlarmLog")) && read.next());
        } else {
            QVERIFY(execOnce(QStringLiteral("PRAGMA query_only = ON")));
        }

        // Must be set before the call. Qt Test fails the test if the expected message never
        // arrives, so this is also the check that the refusal is reported.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^log tables keep their channel "
                                              "cascade until the next start")));
        KVLog::deleteExpiredLogs();
        // Only the "commit" case opens the reader. It has to let go of the file here, or the next
        // start would be refused as well.
        if (reader.isOpen()) {
            QSqlQuery(reader).exec(QStringLiteral("ROLLBACK"));
            reader.close();
        }
    }
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QCOMPARE(pragmaValue(QStringLiteral("foreign_keys")), 1);
    // The three obstacles are removed here and not left to the guard, since the second start below
    // must find none of them.
    QVERIFY(execOnce(QStringLiteral("PRAGMA query_only = OFF")));
    QVERIFY(execOnce(QStringLiteral("DROP VIEW IF EXISTS TAlarmLog_Kept")));
    QVERIFY(execOnce(restoreBusyTimeout));
    // Nothing is left open on the connection: a transaction of its own begins.
    QVERIFY(execOnce(QStringLiteral("BEGIN")));
    QVERIFY(execOnce(QStringLiteral("ROLLBACK")));
    // Both tables must have the older link, including the one already changed when the second was
    // refused: the two are converted together or not at all.
    for (const char* table : { "TOperationLog", "TAlarmLog" })
        QCOMPARE(channelLinkAction(table), QStringLiteral("CASCADE"));
    QVERIFY(sameRows(operationsBefore, LogTestDb::rows("TOperationLog")));
    QVERIFY(sameRows(alarmsBefore, LogTestDb::rows("TAlarmLog")));

    // The next start.
    KVLog::deleteExpiredLogs();
    for (const char* table : { "TOperationLog", "TAlarmLog" })
        QCOMPARE(channelLinkAction(table), QStringLiteral("SET NULL"));
    QVERIFY(sameRows(operationsBefore, LogTestDb::rows("TOperationLog")));
    QVERIFY(sameRows(alarmsBefore, LogTestDb::rows("TAlarmLog")));
    QCOMPARE(pragmaValue(QStringLiteral("foreign_keys")), 1);
}

// Builds a main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_LogTables)
#include "tst_logtables.moc"
