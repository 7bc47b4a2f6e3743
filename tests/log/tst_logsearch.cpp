/*
 * Tests searching the alarm, operation and system logs in a test database, and the table model
 * that shows the result. initTestCase() creates the users and two object trees once; init() then
 * empties the logs and logs in the super user before each case. Cases insert rows with plain SQL
 * and search through the table classes, queryLogs() or KVLogsModel. Who is searching comes from
 * m_viewer, which KVLog asks for through a registered callback, so logIn() switches users without
 * a real login. Found records belong to a Result or to the model.
 */
#include "log/kvalarmlog.h"
#include "log/kvalarmlogtable.h"
#include "log/kvlog.h"
#include "log/kvlogsmodel.h"
#include "log/kvlogsql.h"
#include "log/kvlogtypeitem.h"
#include "log/kvlogtypes.h"
#include "log/kvoperationlog.h"
#include "log/kvoperationlogtable.h"
#include "log/kvsystemlog.h"
#include "log/kvsystemlogtable.h"
#include "logtestdb.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "kvtestsupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// Bounds of the day the test rows fall on; as bounds are inclusive, the last second of the day
// still belongs to the search.
const QDateTime dayStart
    = QDateTime::fromString(QStringLiteral("2024-05-10 00:00:00"), KVLogStruct::timeFormat());
const QDateTime dayEnd
    = QDateTime::fromString(QStringLiteral("2024-05-10 23:59:59"), KVLogStruct::timeFormat());

QDateTime at(const char* time)
{
    return QDateTime::fromString(QLatin1String(time), KVLogStruct::timeFormat());
}

// Runs one statement with the values bound by position and returns the last inserted row ID, or -1
// on failure. An UPDATE creates no new ID, so callers check inserts for above 0 and updates only
// for at least 0.
qint64 exec(const QString& statement, const QVariantList& values)
{
    // Declared before the query so that the query is destroyed first and does not outlive the
    // database object.
    KVDatabase db;
    QSqlQuery query(db);
    if (!query.prepare(statement))
        return -1;
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

QVariant idOrNull(qint64 id)
{
    // A null QVariant is bound as SQL NULL, whereas binding the ID itself would store the number
    // 0.
    return id > 0 ? QVariant(id) : QVariant(QMetaType::fromType<qint64>());
}

// A row of the operation or alarm log; object IDs of 0 stay NULL as a lower level leaves them.
bool insertSubjectRow(const QString& table, qint64 user, qint64 group, qint64 groupDevice,
    qint64 groupChannel, const QString& time, int logType, int content)
{
    // The table name goes in through arg(), as SQL placeholders can stand only for values. The
    // content is bound as text for the operation log and as a number for the alarm log, a
    // difference the readers have to level out.
    return exec(QStringLiteral("INSERT INTO %1(UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, "
                               "LogType, Content, Comment) VALUES(?, ?, ?, ?, ?, ?, ?, '')")
                    .arg(table),
               { user, idOrNull(group), idOrNull(groupDevice), idOrNull(groupChannel), time, logType,
                   table == QLatin1String("TOperationLog") ? QVariant(QString::number(content))
                                                           : QVariant(content) })
        > 0;
}

bool insertSystemRow(qint64 user, const QString& time, int type)
{
    return exec(QStringLiteral("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) "
                               "VALUES(?, ?, ?, ?, '')"),
               { user, time, type, QString::number(type) })
        > 0;
}

QStringList userNames(const QList<KVLogStruct*>& logs)
{
    QStringList names;
    for (const KVLogStruct* log : logs)
        names << log->UserName;
    // Rows of the same second have no order the test relies on, so both sides are compared sorted.
    // Duplicates stay in the list and would make a comparison fail.
    names.sort();
    return names;
}

// Owns what a search returned.
struct Result
{
    explicit Result(QList<KVLogStruct*> found)
        : logs(std::move(found))
    {
    }
    ~Result() { qDeleteAll(logs); }
    // A copy would delete the same records a second time.
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    QList<KVLogStruct*> logs;
};

// A search's rows as text, one line per row, in the order they came.
QStringList readRows(bool directly, const QString& table, const KVLogSql::SearchFilter& filter, bool* ran)
{
    QStringList lines;
    // An empty and a null comment look the same between the brackets, so the last value tells them
    // apart. Each row ends up as one line, which lets two readers be compared with a single
    // QCOMPARE.
    const auto take = [&lines](KVLogSql::SubjectRow& row) {
        lines << QStringLiteral("%1 %2 %3 %4 [%5] %6 %7 [%8] null:%9")
                     .arg(row.user)
                     .arg(row.group)
                     .arg(row.groupDevice)
                     .arg(row.groupChannel)
                     .arg(row.happenTime)
                     .arg(row.logType)
                     .arg(row.content)
                     .arg(row.comment)
                     .arg(row.comment.isNull());
    };
    KVDatabase db;
    *ran = directly ? KVLogSql::readSubjectRowsDirectly(db, table, filter, take)
                    : KVLogSql::readSubjectRowsThroughDriver(db, table, filter, take);
    return lines;
}

} // namespace

// Qt Test runs the test slots in the order they are declared, with init() before each one and
// before each data row of it.
class tst_LogSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void userClauseFollowsTheLoggedInUser_data();
    void userClauseFollowsTheLoggedInUser();
    void nobodyLoggedInFindsNothing();
    void objectFiltersNeedTheLevelAbove_data();
    void objectFiltersNeedTheLevelAbove();
    void allTypesValueMeansNoTypeFilter_data();
    void allTypesValueMeansNoTypeFilter();
    void timeBoundsAreInclusive_data();
    void timeBoundsAreInclusive();
    void rowsCarryNamesAndTextNewestFirst();
    void directReadingGivesTheDriversRows_data();
    void directReadingGivesTheDriversRows();
    void searchThatStopsPartWayFails_data();
    void searchThatStopsPartWayFails();

    void modelSearchFillsRows();
    void modelShowsHeadersAndNumbersRows();
    void modelSearchOfUnknownKindEmptiesTable();
    void systemSearchIgnoresObjects();
    void setLogsDeletesTheOldRecords();
    void hoveredRowIsTinted();
    void typeNamesAndFilterFlags();
    void cleanUpGivesOlderDatabasesTheSearchIndexes();

private:
    // An empty name stands for nobody logged in. The name must otherwise be a key of m_users,
    // since an unknown one would give the ID 0.
    void logIn(const QString& who)
    {
        m_viewer = who.isEmpty() ? std::nullopt : std::optional(m_users.value(who));
    }

    QHash<QString, qint64> m_users;
    std::optional<qint64> m_viewer;
    // The user admin with one group, device and channel; m_otherTree holds the same for an
    // unrelated user.
    LogTestDb::Tree m_tree;
    LogTestDb::Tree m_otherTree;
};

void tst_LogSearch::initTestCase()
{
    QString error;
    QVERIFY2(LogTestDb::setUp(&error), qPrintable(error));
    // The tests compare content texts and column headers with this language, so it has to be
    // loaded before a search or model is checked.
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));

    // super -> (none); admin -> operator -> grandchild; other stands apart.
    m_users[QStringLiteral("super")]
        = exec(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('super', '', 0)"), {});
    m_tree = LogTestDb::insertTree(QStringLiteral("admin"));
    m_users[QStringLiteral("admin")] = m_tree.user;
    m_users[QStringLiteral("operator")] = exec(
        QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('operator', '', 2, ?)"),
        { m_tree.user });
    m_users[QStringLiteral("grandchild")]
        = exec(QStringLiteral(
                   "INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('grandchild', '', 2, ?)"),
            { m_users.value(QStringLiteral("operator")) });
    m_otherTree = LogTestDb::insertTree(QStringLiteral("other"));
    m_users[QStringLiteral("other")] = m_otherTree.user;
    // exec() reports a failed insert as -1, so setup stops here and no test compares against a
    // missing user.
    for (qint64 id : std::as_const(m_users))
        QVERIFY(id > 0);

    // The callback reads m_viewer each time it is called, so a later logIn() takes effect without
    // registering again.
    KVLog::setCurrentUserIdSource([this]() { return m_viewer; });
}

void tst_LogSearch::cleanupTestCase()
{
    // The callback captured this object, so it is taken out before the object is gone.
    KVLog::setCurrentUserIdSource({});
    KVLanguage::release();
}

// The super user is the default viewer because no user restriction applies to it; a test that logs
// in somebody else is undone before the next one.
void tst_LogSearch::init()
{
    LogTestDb::clearLogs();
    logIn(QStringLiteral("super"));
}

void tst_LogSearch::userClauseFollowsTheLoggedInUser_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");

    // In alphabetical order, as userNames() sorts what was found.
    const QStringList everybody { "admin", "grandchild", "operator", "other", "super" };
    for (int kind : { KVLogKind_Alarm, KVLogKind_Operation, KVLogKind_System }) {
        QTest::addRow("kind %d: super user, no filter: every row", kind) << kind << "super"
                                                                         << "" << everybody;
        QTest::addRow("kind %d: super user names a user", kind) << kind << "super"
                                                                << "other" << QStringList { "other" };
        // Only direct children are included: operator has admin as its parent and is seen,
        // grandchild has operator as its parent and is not.
        QTest::addRow("kind %d: admin, no filter: own rows and his users'", kind)
            << kind << "admin"
            << "" << QStringList { "admin", "operator" };
        QTest::addRow("kind %d: admin names his user", kind) << kind << "admin"
                                                             << "operator" << QStringList { "operator" };
        QTest::addRow("kind %d: admin names himself", kind) << kind << "admin"
                                                            << "admin" << QStringList { "admin" };
        // Naming a user out of reach gives an empty result; the search must not fall back to the
        // viewer's own rows.
        QTest::addRow("kind %d: admin names the super user", kind) << kind << "admin"
                                                                   << "super" << QStringList {};
        QTest::addRow("kind %d: admin names a stranger", kind) << kind << "admin"
                                                               << "other" << QStringList {};
        QTest::addRow("kind %d: admin names his user's user", kind) << kind << "admin"
                                                                    << "grandchild" << QStringList {};
        QTest::addRow("kind %d: operator, no filter", kind) << kind << "operator"
                                                            << "" << QStringList { "grandchild", "operator" };
        QTest::addRow("kind %d: operator names his creator", kind) << kind << "operator"
                                                                   << "admin" << QStringList {};
    }
}

void tst_LogSearch::userClauseFollowsTheLoggedInUser()
{
    QFETCH(int, kind);
    QFETCH(QString, viewer);
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);

    // One row per user in each table, all at the same time, so the names found show exactly whose
    // rows the search let through.
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        QVERIFY(insertSystemRow(*it, QStringLiteral("2024-05-10 12:00:00"), KVSystemLogType_Login));
        QVERIFY(insertSubjectRow(QStringLiteral("TOperationLog"), *it, 0, 0, 0,
            QStringLiteral("2024-05-10 12:00:00"), KVOperationLogType_Device, KVOperationLogSubType_Modify));
        QVERIFY(insertSubjectRow(QStringLiteral("TAlarmLog"), *it, 0, 0, 0,
            QStringLiteral("2024-05-10 12:00:00"), KVAlarmLogKind_Motion, KVAlarmLogKind_Motion));
    }
    logIn(viewer);
    const std::optional<qint64> user = filter.isEmpty() ? std::nullopt : std::optional(m_users.value(filter));
    Result result(queryLogs(user, nullptr, nullptr, nullptr, 0, dayStart, dayEnd, kind));
    QCOMPARE(userNames(result.logs), expected);
}

void tst_LogSearch::nobodyLoggedInFindsNothing()
{
    QVERIFY(insertSystemRow(m_tree.user, QStringLiteral("2024-05-10 12:00:00"), KVSystemLogType_Login));
    logIn(QString());
    // A missing viewer must not be taken for a viewer without restriction: the row lies within the
    // day and would otherwise be found.
    Result result(KVSystemLogTable().select(std::nullopt, KVSystemLogType_All, dayStart, dayEnd));
    QVERIFY(result.logs.isEmpty());
}

void tst_LogSearch::objectFiltersNeedTheLevelAbove_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("device");
    QTest::addColumn<bool>("channel");
    // What objectLevel() has to return: 1 for no object, 2 for a group, 4 for a device, 5 for a
    // channel, and 6 for a combination that skips a level above.
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("rows");

    for (const char* table : { "TOperationLog", "TAlarmLog" }) {
        QTest::addRow("%s: no object", table) << table << false << false << false << 1 << 4;
        QTest::addRow("%s: group", table) << table << true << false << false << 2 << 3;
        QTest::addRow("%s: group and device", table) << table << true << true << false << 4 << 2;
        QTest::addRow("%s: group, device and channel", table) << table << true << true << true << 5 << 1;
        QTest::addRow("%s: group and channel without device", table)
            << table << true << false << true << 6 << 0;
        QTest::addRow("%s: device without group", table) << table << false << true << false << 6 << 0;
        QTest::addRow("%s: channel alone", table) << table << false << false << true << 6 << 0;
        QTest::addRow("%s: device and channel without group", table)
            << table << false << true << true << 6 << 0;
    }
}

void tst_LogSearch::objectFiltersNeedTheLevelAbove()
{
    QFETCH(QString, table);
    QFETCH(bool, group);
    QFETCH(bool, device);
    QFETCH(bool, channel);
    QFETCH(int, level);
    QFETCH(int, rows);

    const QString time = QStringLiteral("2024-05-10 12:00:00");
    const LogTestDb::Tree& t = m_tree;
    // The four rows reach one level deeper each time: none, group, device, channel. A group filter
    // matches the last three, a device filter the last two and a channel filter the last one.
    QVERIFY(insertSubjectRow(table, t.user, 0, 0, 0, time, 1, 1));
    QVERIFY(insertSubjectRow(table, t.user, t.group, 0, 0, time, 2, 2));
    QVERIFY(insertSubjectRow(table, t.user, t.group, t.groupDevice, 0, time, 3, 3));
    QVERIFY(insertSubjectRow(table, t.user, t.group, t.groupDevice, t.groupChannel, time, 4, 4));
    // Rows of another tree never match an object filter of this one.
    QVERIFY(insertSubjectRow(table, m_otherTree.user, m_otherTree.group, m_otherTree.groupDevice,
        m_otherTree.groupChannel, time, 4, 4));

    // Only the IDs are set, and these are all the search needs from the objects.
    KVGroup groupItem;
    groupItem.ID = t.group;
    KVGroupDevice deviceItem;
    deviceItem.ID = t.groupDevice;
    KVGroupChannel channelItem;
    channelItem.ID = t.groupChannel;
    KVGroup* g = group ? &groupItem : nullptr;
    KVGroupDevice* d = device ? &deviceItem : nullptr;
    KVGroupChannel* c = channel ? &channelItem : nullptr;

    const bool alarm = table == QLatin1String("TAlarmLog");
    QCOMPARE(
        alarm ? KVAlarmLogTable::objectLevel(g, d, c) : KVOperationLogTable::objectLevel(g, d, c), level);
    // Only the admin's rows: the other tree's row counts only in the search without objects.
    const std::optional<qint64> user = t.user;
    Result result(alarm
            ? KVAlarmLogTable().select(user, g, d, c, KVAlarmLogKind_All, dayStart, dayEnd)
            : KVOperationLogTable().select(user, g, d, c, KVOperationLogType_All, dayStart, dayEnd));
    QCOMPARE(result.logs.size(), rows);
}

void tst_LogSearch::allTypesValueMeansNoTypeFilter_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("logType");
    QTest::addColumn<int>("rows");

    // 12 is the value for all kinds in the alarm log; the operation log uses 18 and the system log
    // 5, so the values cannot be exchanged.
    QTest::newRow("alarm: all kinds") << int(KVLogKind_Alarm) << 12 << 3;
    QTest::newRow("alarm: motion") << int(KVLogKind_Alarm) << 4 << 2;
    QTest::newRow("alarm: a kind without rows") << int(KVLogKind_Alarm) << 9 << 0;
    QTest::newRow("operation: all types") << int(KVLogKind_Operation) << 18 << 3;
    QTest::newRow("operation: live view") << int(KVLogKind_Operation) << 3 << 2;
    // Type 11 is missing from the type lists, yet a stored row of it is still found when asked for
    // and is counted under all types.
    QTest::newRow("operation: a type the lists do not offer") << int(KVLogKind_Operation) << 11 << 1;
    QTest::newRow("system: all types") << int(KVLogKind_System) << 5 << 3;
    QTest::newRow("system: logout") << int(KVLogKind_System) << 2 << 1;
}

void tst_LogSearch::allTypesValueMeansNoTypeFilter()
{
    QFETCH(int, kind);
    QFETCH(int, logType);
    QFETCH(int, rows);

    const QString time = QStringLiteral("2024-05-10 12:00:00");
    const qint64 user = m_tree.user;
    // Each table gets three rows. Kinds 3, 4 and 4 give three for all kinds, two for motion and
    // none for 9.
    for (int kindValue : { 3, 4, 4 })
        QVERIFY(insertSubjectRow(QStringLiteral("TAlarmLog"), user, 0, 0, 0, time, kindValue, kindValue));
    for (int type : { 3, 3, 11 })
        QVERIFY(insertSubjectRow(QStringLiteral("TOperationLog"), user, 0, 0, 0, time, type, 4));
    for (int type : { 1, 2, 3 })
        QVERIFY(insertSystemRow(user, time, type));

    // Calls select() directly, because the type values of the data rows are meant for it and not
    // for queryLogs(), where 0 already stands for all types.
    Result result(kind == KVLogKind_Alarm
            ? KVAlarmLogTable().select(std::nullopt, nullptr, nullptr, nullptr, logType, dayStart, dayEnd)
            : kind == KVLogKind_Operation
            ? KVOperationLogTable().select(std::nullopt, nullptr, nullptr, nullptr, logType, dayStart, dayEnd)
            : KVSystemLogTable().select(std::nullopt, logType, dayStart, dayEnd));
    QCOMPARE(result.logs.size(), rows);
}

void tst_LogSearch::timeBoundsAreInclusive_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("times");

    const QString t10 = QStringLiteral("2024-05-10 10:00:00");
    const QString t11 = QStringLiteral("2024-05-10 11:00:00");
    const QString t12 = QStringLiteral("2024-05-10 12:00:00");
    QTest::newRow("bounds on the first and last row")
        << at("2024-05-10 10:00:00") << at("2024-05-10 12:00:00") << QStringList { t12, t11, t10 };
    // One second later and one second earlier are enough to lose the rows at 10:00 and 12:00.
    QTest::newRow("one second inside each")
        << at("2024-05-10 10:00:01") << at("2024-05-10 11:59:59") << QStringList { t11 };
    QTest::newRow("from equals to") << at("2024-05-10 11:00:00") << at("2024-05-10 11:00:00")
                                    << QStringList { t11 };
    QTest::newRow("from after to") << at("2024-05-10 12:00:00") << at("2024-05-10 10:00:00")
                                   << QStringList {};
}

void tst_LogSearch::timeBoundsAreInclusive()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, times);

    // Inserted out of time order, so a result sorted by ID instead of by time would be noticed:
    // the expected order is 12, 11, 10.
    for (const char* time : { "2024-05-10 11:00:00", "2024-05-10 10:00:00", "2024-05-10 12:00:00" }) {
        QVERIFY(insertSystemRow(m_tree.user, QLatin1String(time), KVSystemLogType_Login));
        QVERIFY(insertSubjectRow(
            QStringLiteral("TOperationLog"), m_tree.user, 0, 0, 0, QLatin1String(time), 1, 0));
        QVERIFY(
            insertSubjectRow(QStringLiteral("TAlarmLog"), m_tree.user, 0, 0, 0, QLatin1String(time), 3, 3));
    }
    for (int kind : { KVLogKind_Alarm, KVLogKind_Operation, KVLogKind_System }) {
        Result result(queryLogs(std::nullopt, nullptr, nullptr, nullptr, 0, from, to, kind));
        QStringList found;
        for (const KVLogStruct* log : result.logs)
            found << log->HappenTime;
        QCOMPARE(found, times);
    }
}

void tst_LogSearch::rowsCarryNamesAndTextNewestFirst()
{
    const LogTestDb::Tree& t = m_tree;
    // The older row carries all three objects, the newer one below carries none, so the
    // newest-first order puts the bare row at index 0.
    QVERIFY(insertSubjectRow(QStringLiteral("TOperationLog"), t.user, t.group, t.groupDevice, t.groupChannel,
        QStringLiteral("2024-05-10 12:00:00"), KVOperationLogType_LiveView, KVOperationLogSubType_Stop));
    QVERIFY(insertSubjectRow(QStringLiteral("TOperationLog"), t.user, 0, 0, 0,
        QStringLiteral("2024-05-10 13:00:00"), KVOperationLogType_Device, KVOperationLogSubType_Modify));
    QVERIFY(insertSubjectRow(QStringLiteral("TAlarmLog"), t.user, t.group, t.groupDevice, t.groupChannel,
        QStringLiteral("2024-05-10 12:00:00"), KVAlarmLogKind_Motion, KVAlarmLogKind_Motion));
    QVERIFY(insertSystemRow(t.user, QStringLiteral("2024-05-10 12:00:00"), KVSystemLogType_Logout));

    {
        Result result(KVOperationLogTable().select(
            std::nullopt, nullptr, nullptr, nullptr, KVOperationLogType_All, dayStart, dayEnd));
        QCOMPARE(result.logs.size(), 2);
        // The list holds base pointers; the cast also proves that the search created the record
        // type of its own log.
        auto* device = qobject_cast<KVOperationLog*>(result.logs.at(0));
        QVERIFY(device);
        QCOMPARE(device->HappenTime, QStringLiteral("2024-05-10 13:00:00"));
        // The text comes from type and sub-type together: Device with Modify gives 1713, LiveView
        // with Stop gives 1718.
        QCOMPARE(device->ContentText, KVLanguage::text(1713));
        QCOMPARE(device->UserName, QStringLiteral("admin"));
        // NULL object IDs come back as 0 with empty names, and the row itself is not lost for lack
        // of a group.
        QCOMPARE(device->GroupID, qint64(0));
        QVERIFY(device->GroupName.isEmpty());
        QVERIFY(device->GroupDeviceName.isEmpty());
        QVERIFY(device->GroupChannelName.isEmpty());

        auto* live = qobject_cast<KVOperationLog*>(result.logs.at(1));
        QVERIFY(live);
        QCOMPARE(live->ContentText, KVLanguage::text(1718));
        // Without this the comparison above would also pass if the language had no such text and
        // both sides were empty.
        QVERIFY(!live->ContentText.isEmpty());
        QCOMPARE(live->LogType, quint8(KVOperationLogType_LiveView));
        QCOMPARE(live->Content, quint32(KVOperationLogSubType_Stop));
        QCOMPARE(live->GroupChannelID, t.groupChannel);
        QCOMPARE(live->GroupName, QStringLiteral("admin-g"));
        QCOMPARE(live->GroupDeviceName, QStringLiteral("admin-gd"));
        QCOMPARE(live->GroupChannelName, QStringLiteral("admin-ch"));
        QVERIFY(!live->m_urgent);
    }
    {
        Result result(KVAlarmLogTable().select(
            std::nullopt, nullptr, nullptr, nullptr, KVAlarmLogKind_All, dayStart, dayEnd));
        QCOMPARE(result.logs.size(), 1);
        auto* alarm = qobject_cast<KVAlarmLog*>(result.logs.at(0));
        QVERIFY(alarm);
        QCOMPARE(alarm->ContentText, KVLanguage::text(1703));
        QCOMPARE(alarm->GroupChannelName, QStringLiteral("admin-ch"));
    }
    {
        Result result(KVSystemLogTable().select(std::nullopt, KVSystemLogType_All, dayStart, dayEnd));
        QCOMPARE(result.logs.size(), 1);
        auto* system = qobject_cast<KVSystemLog*>(result.logs.at(0));
        QVERIFY(system);
        QCOMPARE(system->ContentText, KVLanguage::text(1654));
        QCOMPARE(system->UserName, QStringLiteral("admin"));
    }
}

void tst_LogSearch::modelSearchFillsRows()
{
    // Twelve rows one second apart, 12:00:00 to 12:00:11. The seconds are padded to two digits,
    // since 12:00:1 would not fit the time format.
    for (int i = 0; i < 12; ++i)
        QVERIFY(insertSubjectRow(QStringLiteral("TAlarmLog"), m_tree.user, m_tree.group, m_tree.groupDevice,
            m_tree.groupChannel, QStringLiteral("2024-05-10 12:00:%1").arg(i, 2, 10, QLatin1Char('0')), 3,
            3));
    KVLogsModel model;
    // Watches the model during the searches and reports broken signals or indexes as test
    // failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.search(std::nullopt, nullptr, nullptr, nullptr, 0, dayStart, dayEnd, KVLogKind_Alarm);
    // The whole result has to arrive in one reset and not row by row.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 12);
    // Column 0 is the row number, so the data starts at column 1; row 0 is the newest, at second
    // 11.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("2024-05-10 12:00:11"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), KVLanguage::text(1702));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("admin"));
    QCOMPARE(model.data(model.index(0, 4)).toString(), QStringLiteral("admin-g"));
    QCOMPARE(model.data(model.index(0, 5)).toString(), QStringLiteral("admin-gd"));
    QCOMPARE(model.data(model.index(0, 6)).toString(), QStringLiteral("admin-ch"));
    QCOMPARE(model.logAt(11)->HappenTime, QStringLiteral("2024-05-10 12:00:00"));

    // A narrower search replaces every row.
    model.search(
        std::nullopt, nullptr, nullptr, nullptr, 0, at("2024-05-10 12:00:10"), dayEnd, KVLogKind_Alarm);
    QCOMPARE(model.rowCount(), 2);
}

void tst_LogSearch::modelShowsHeadersAndNumbersRows()
{
    KVLogsModel model;
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(model.rowCount(), 0);
    // Headers are consecutive texts, from 515 for section 0 to 521 for section 6.
    for (int section = 0; section < 7; ++section)
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), KVLanguage::text(515 + section));
    // Pinned to a literal, as the loop alone would accept equal but empty texts.
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Content"));
    QVERIFY(!model.headerData(7, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());

    QList<KVLogStruct*> logs;
    for (int i = 0; i < 10; ++i)
        logs << new KVLogStruct;
    model.setLogs(logs);
    // Numbers come from the position and not from the record: these records are all blank.
    QCOMPARE(model.data(model.index(0, 0)), QVariant(1));
    QCOMPARE(model.data(model.index(9, 0)), QVariant(10));
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());
    QVERIFY(!model.index(10, 0).isValid());
    QVERIFY(!model.index(0, 7).isValid());
}

void tst_LogSearch::modelSearchOfUnknownKindEmptiesTable()
{
    KVLogsModel model;
    model.setLogs({ new KVLogStruct, new KVLogStruct });
    // No one logged in either: a kind without a log must not reach the database at all.
    logIn(QString());
    model.search(std::nullopt, nullptr, nullptr, nullptr, 0, dayStart, dayEnd, 3);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(logTypeNames(3).isEmpty());
    QCOMPARE(logTypeFilterFlags(3, 0), quint8(0));
}

void tst_LogSearch::systemSearchIgnoresObjects()
{
    QVERIFY(insertSystemRow(m_tree.user, QStringLiteral("2024-05-10 12:00:00"), KVSystemLogType_Login));
    QVERIFY(insertSystemRow(m_otherTree.user, QStringLiteral("2024-05-10 12:00:01"), KVSystemLogType_Lock));
    KVGroup group;
    // The group is passed although system rows carry no object. Applying it would lose rows, and
    // both are expected.
    group.ID = m_tree.group;
    KVLogsModel model;
    model.search(std::nullopt, &group, nullptr, nullptr, 0, dayStart, dayEnd, KVLogKind_System);
    QCOMPARE(model.rowCount(), 2);
}

void tst_LogSearch::setLogsDeletesTheOldRecords()
{
    KVLogsModel model;
    // A QPointer turns null as soon as its object is deleted, which lets the test see the deletion
    // without touching freed memory.
    QPointer<KVLogStruct> first = new KVLogStruct;
    QPointer<KVLogStruct> second = new KVLogStruct;
    model.setLogs({ first, second });
    QCOMPARE(model.rowCount(), 2);
    // The old records must be deleted within this call; deferred deletion would still leave the
    // pointers set, as no event loop runs before the checks.
    model.setLogs({});
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(first.isNull());
    QVERIFY(second.isNull());
}

void tst_LogSearch::hoveredRowIsTinted()
{
    KVLogsModel model;
    model.setLogs({ new KVLogStruct, new KVLogStruct, new KVLogStruct });
    model.m_hoveredRow = 1;
    for (int column = 0; column < 7; ++column) {
        QCOMPARE(
            model.data(model.index(1, column), Qt::BackgroundRole), QVariant(KvTableModel::hoverBrush()));
        QVERIFY(!model.data(model.index(0, column), Qt::BackgroundRole).isValid());
    }
    QCOMPARE(KvTableModel::hoverBrush().color(), QColor(251, 251, 194));
    // -1 stands for no hovered row, so row 1 loses its tint again.
    model.m_hoveredRow = -1;
    QVERIFY(!model.data(model.index(1, 0), Qt::BackgroundRole).isValid());
}

void tst_LogSearch::typeNamesAndFilterFlags()
{
    const QStringList alarmNames = logTypeNames(KVLogKind_Alarm);
    // Row numbers below are positions in these lists, so a type added or removed changes the
    // counts and may shift the rows.
    QCOMPARE(alarmNames.size(), 11);
    QCOMPARE(alarmNames.first(), KVLanguage::text(1626));
    QCOMPARE(logTypeNames(KVLogKind_Operation).size(), 17);
    QCOMPARE(logTypeNames(KVLogKind_System).size(), 5);
    for (int row = 0; row < 5; ++row)
        QCOMPARE(logTypeFilterFlags(KVLogKind_System, row), quint8(0));
    // Video loss: every object filter; device operations: group and device.
    QCOMPARE(logTypeFilterFlags(KVLogKind_Alarm, 2), quint8(7));
    QCOMPARE(logTypeFilterFlags(KVLogKind_Operation, 1),
        quint8(KVLogTypeItem::GroupFilter | KVLogTypeItem::GroupDeviceFilter));
}

void tst_LogSearch::cleanUpGivesOlderDatabasesTheSearchIndexes()
{
    // Asks the schema table of SQLite; a failed query counts as a missing index.
    const auto indexExists = [](const QString& name) {
        KVDatabase db;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"));
        query.addBindValue(name);
        return query.exec() && query.next() && query.value(0).toInt() == 1;
    };
    const QStringList names { QStringLiteral("IX_TOperationLog_GroupID_HappenTime"),
        QStringLiteral("IX_TAlarmLog_GroupChannelID_HappenTime"),
        QStringLiteral("IX_TSystemLog_UserID_HappenTime") };
    {
        KVDatabase db;
        for (const QString& name : names) {
            // Checked before dropping, so it is certain that a new database already has the index
            // and that the drop below has something to remove.
            QVERIFY(indexExists(name));
            QVERIFY(db.query().exec(QStringLiteral("DROP INDEX %1").arg(name)));
            QVERIFY(!indexExists(name));
        }
    }
    // The clean-up of old logs also creates the indexes where they are missing.
    KVLog::deleteExpiredLogs();
    for (const QString& name : names)
        QVERIFY2(indexExists(name), qPrintable(name));
    // A second run finds them in place.
    KVLog::deleteExpiredLogs();
    for (const QString& name : names)
        QVERIFY(indexExists(name));
}

void tst_LogSearch::directReadingGivesTheDriversRows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("oneType");

    for (const char* table : { "TOperationLog", "TAlarmLog" }) {
        QTest::addRow("%s: the whole day", table) << table << "super"
                                                  << "" << 1 << false;
        QTest::addRow("%s: one channel, one type", table) << table << "super"
                                                          << "" << 5 << true;
        QTest::addRow("%s: one device, a named user", table) << table << "super"
                                                             << "admin" << 4 << false;
        QTest::addRow("%s: an administrator's own users, one group", table) << table << "admin"
                                                                            << "" << 2 << false;
    }
}

// Both ways of reading a search give the same rows in the same order: NULL IDs as 0, an
// operation's text sub-type as a number, texts as stored, NULL texts as null.
void tst_LogSearch::directReadingGivesTheDriversRows()
{
    QFETCH(QString, table);
    QFETCH(QString, viewer);
    QFETCH(QString, user);
    QFETCH(int, level);
    QFETCH(bool, oneType);

    const LogTestDb::Tree& t = m_tree;
    // Users repeat every three rows and depths every four, so the twelve rows hold each pairing of
    // user and depth exactly once.
    const qint64 who[] = { t.user, m_users.value(QStringLiteral("operator")), m_otherTree.user };
    for (int i = 0; i < 12; ++i) {
        // Levels 1, 2, 4 and 5 in turn; two rows share each second.
        const int rowLevel = i % 4;
        // For i = 7 this gives the operator, a row down to the channel, second 03, LiveView and
        // content 4. With two rows in each second, the two readers must also agree on the order of
        // ties.
        QVERIFY(insertSubjectRow(table, who[i % 3], rowLevel >= 1 ? t.group : 0,
            rowLevel >= 2 ? t.groupDevice : 0, rowLevel >= 3 ? t.groupChannel : 0,
            QStringLiteral("2024-05-10 12:00:%1").arg(i / 2, 2, 10, QLatin1Char('0')),
            i % 2 ? KVOperationLogType_LiveView : KVOperationLogType_Device, 3 + i % 2));
    }
    // What the system never writes but a file may hold: a comment, and a NULL comment.
    QVERIFY(
        exec(QStringLiteral("UPDATE %1 SET Comment = 'note' WHERE ID = (SELECT MIN(ID) FROM %1)").arg(table),
            {})
        >= 0);
    // Being the latest row without any object, it comes first in the search over the whole day and
    // is filtered out as soon as a group is given.
    QVERIFY(exec(QStringLiteral("INSERT INTO %1(UserID, HappenTime, LogType, Content, Comment) "
                                "VALUES(?, '2024-05-10 12:30:00', 1, '7', NULL)")
                     .arg(table),
                { t.user })
        > 0);

    logIn(viewer);
    KVGroup group;
    group.ID = t.group;
    KVGroupDevice device;
    device.ID = t.groupDevice;
    KVGroupChannel channel;
    channel.ID = t.groupChannel;
    // A type of -1 leaves the type open. Each object pointer is set only together with those above
    // it, so the levels stay valid.
    const KVLogSql::SearchFilter filter
        = KVLogSql::subjectFilter(user.isEmpty() ? std::nullopt : std::optional(m_users.value(user)),
            level >= 2 ? &group : nullptr, level >= 4 ? &device : nullptr, level >= 5 ? &channel : nullptr,
            oneType ? KVOperationLogType_LiveView : -1, -1, dayStart, dayEnd);

    bool ranDirectly = false;
    bool ranThroughDriver = false;
    const QStringList direct = readRows(true, table, filter, &ranDirectly);
    const QStringList throughDriver = readRows(false, table, filter, &ranThroughDriver);
    // This build links the library its driver runs on: the direct way is the one searches take.
    QVERIFY(ranDirectly);
    QVERIFY(ranThroughDriver);
    // Two empty lists would be equal as well and prove nothing.
    QVERIFY(!direct.isEmpty());
    QCOMPARE(direct, throughDriver);
}

void tst_LogSearch::searchThatStopsPartWayFails_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("kind");
    QTest::newRow("operation") << "TOperationLog" << int(KVLogKind_Operation);
    QTest::newRow("alarm") << "TAlarmLog" << int(KVLogKind_Alarm);
    QTest::newRow("system") << "TSystemLog" << int(KVLogKind_System);
}

// A row that cannot be read (here one whose type overflows as it is read; a page of the file
// that went bad does the same) ends a search part-way: that is a failed search, not a shorter
// result.
void tst_LogSearch::searchThatStopsPartWayFails()
{
    QFETCH(QString, table);
    QFETCH(int, kind);
    const bool system = table == QLatin1String("TSystemLog");
    for (int i = 0; i < 6; ++i) {
        const QString time = QStringLiteral("2024-05-10 12:00:%1").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(system ? insertSystemRow(m_tree.user, time, 1)
                       : insertSubjectRow(table, m_tree.user, m_tree.group, 0, 0, time, 1, 0));
    }
    // The oldest row, read last.
    QVERIFY(exec(QStringLiteral("UPDATE %1 SET Comment = 'unreadable' WHERE ID = (SELECT MIN(ID) FROM %1)")
                     .arg(table),
                {})
        >= 0);
    // The view must offer the same column names as the table, with only LogType replaced by an
    // expression. The system log has no object columns.
    const QString columns = system
        ? QStringLiteral("ID, UserID, HappenTime, %1 AS LogType, Content, Comment")
        : QStringLiteral("ID, UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, %1 AS LogType, "
                         "Content, Comment");
    // The subtraction gives the smallest 64-bit integer, whose absolute value does not fit, and
    // SQLite then fails with an overflow error. CASE works this out only for the marked row, so
    // the others still return their type.
    const QString overflowing = QStringLiteral(
        "CASE WHEN Comment = 'unreadable' THEN abs(-9223372036854775807 - 1) ELSE LogType END");
    {
        // A view of this connection stands in front of the table of the same name.
        KVDatabase db;
        QSqlQuery query(db);
        // SQLite looks up a bare table name among temporary objects first, so searches now read
        // the view. Inside it main. is needed to reach the real table and not the view itself.
        QVERIFY2(query.exec(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT %2 FROM main.%1")
                                .arg(table, columns.arg(overflowing))),
            qPrintable(query.lastError().text()));
    }
    // Removes the view even if a check returns early; otherwise later inserts and searches on this
    // connection would meet the view in place of the table.
    auto dropView = qScopeGuard([table] {
        KVDatabase db;
        QSqlQuery(db).exec(QStringLiteral("DROP VIEW temp.%1").arg(table));
    });

    if (!system) {
        // The types are spelled out because they cannot be deduced from null pointers.
        const KVLogSql::SearchFilter filter = KVLogSql::subjectFilter<KVGroup, KVGroupDevice, KVGroupChannel>(
            std::nullopt, nullptr, nullptr, nullptr, -1, -1, dayStart, dayEnd);
        bool ran = true;
        readRows(true, table, filter, &ran);
        QVERIFY(!ran);
        ran = true;
        readRows(false, table, filter, &ran);
        QVERIFY(!ran);
    }
    bool ok = true;
    Result result(queryLogs(std::nullopt, nullptr, nullptr, nullptr, 0, dayStart, dayEnd, kind, &ok));
    QVERIFY(!ok);
    // The five rows read before the error are discarded and not passed off as a complete result.
    QVERIFY(result.logs.isEmpty());

    KVLogsModel model;
    QVERIFY(!model.search(std::nullopt, nullptr, nullptr, nullptr, 0, dayStart, dayEnd, kind));
    QCOMPARE(model.rowCount(), 0);

    // The same search over readable rows runs to its end.
    dropView.dismiss();
    {
        KVDatabase db;
        // The guard was dismissed, so the view is dropped here, where the result can be checked;
        // dropping it twice would fail the second time.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP VIEW temp.%1").arg(table)));
    }
    QVERIFY(model.search(std::nullopt, nullptr, nullptr, nullptr, 0, dayStart, dayEnd, kind));
    // All six rows return, the marked one included, which shows that the view alone caused the
    // failure.
    QCOMPARE(model.rowCount(), 6);
}

QTEST_MAIN(tst_LogSearch)
#include "tst_logsearch.moc"
