// Log searches over a large operation log: 1 000 000 rows spread over 30 days and 256 group
// channels, searched the way the log page does (a day, an object, a type, as the super user
// and as an administrator who sees only his own users' rows), through the table accessor and
// through the log model.
//
// Goal: every search returns in under 100 ms (median of 7 runs), the whole day without a filter
// (a thirtieth of the table) among them. That one is timed as a user meets it: the log page,
// drawn with the client's style sheet, clears its table, searches and draws the rows.
//
// Usage: bench_logsearch [rows = 1000000]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "log/kvlog.h"
#include "log/kvlogsmodel.h"
#include "log/kvlogstruct.h"
#include "log/kvlogtypes.h"
#include "log/kvoperationlogtable.h"
#include "log/widget_log.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Builds a tree of 4 * 8 * 8 = 256 channels with two users, fills the operation log in one
// transaction, then times a table of searches, seven runs each. The searches go through the table
// accessor, the log model or the log page, and all of them learn who is logged in from one
// variable, viewer, which the main loop sets before each case. The tree has to exist before the
// log, whose rows carry its ids, and the page has to be set to its kind and day before the cases
// run. A failed setup ends with 2, apart from the verdict of the goals.
constexpr int Groups = 4;
constexpr int DevicesPerGroup = 8;
constexpr int ChannelsPerDevice = 8;
constexpr int Days = 30;
constexpr int Runs = 7;
constexpr double GoalMs = 100.0;

struct Channel
{
    qint64 group = 0;
    qint64 groupDevice = 0;
    qint64 groupChannel = 0;
};

// Gives the new row's id, or prints the database's error and gives -1. The statement is prepared
// afresh on each call, which is fine for the few hundred rows of the tree; the log rows take
// another way.
qint64 insert(QSqlQuery& query, const QString& statement, const QVariantList& values)
{
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        std::fprintf(stderr, "insert failed: %s\n", qPrintable(query.lastError().text()));
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

// The ids that the log rows and the searches refer to. Channels stand in the order they were
// built, so the index is group * 64 + device * 8 + channel.
struct Fleet
{
    qint64 superUser = 0;
    qint64 admin = 0;
    std::vector<Channel> channels;
};

bool buildTree(Fleet* fleet)
{
    KVDatabase db;
    QSqlQuery query(db);
    fleet->superUser
        = insert(query, QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('root', '', 0)"), {});
    // The administrator is entered as a child of the super user, so this insert needs the id from
    // the one before.
    fleet->admin = insert(query,
        QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID) VALUES('admin', '', 1, ?)"),
        { fleet->superUser });
    for (int g = 0; g < Groups; ++g) {
        const qint64 group = insert(query, QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, ?)"),
            { QStringLiteral("g%1").arg(g), g });
        for (int d = 0; d < DevicesPerGroup; ++d) {
            const QString name = QStringLiteral("g%1-d%2").arg(g).arg(d);
            const qint64 device
                = insert(query, QStringLiteral("INSERT INTO TDevice(Name, ChannelNum) VALUES(?, ?)"),
                    { name, ChannelsPerDevice });
            const qint64 groupDevice = insert(query,
                QStringLiteral(
                    "INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?)"),
                { name, device, group, d });
            for (int c = 0; c < ChannelsPerDevice; ++c) {
                const qint64 channel = insert(query,
                    QStringLiteral(
                        "INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, OrderNum) VALUES(?, ?, ?, ?)"),
                    { QStringLiteral("%1-c%2").arg(name).arg(c), groupDevice, c, c });
                // Checked in the innermost loop, so a failed group or placement is noticed at its
                // first channel, before its ids reach the list.
                if (group < 0 || groupDevice < 0 || channel < 0)
                    return false;
                fleet->channels.push_back({ group, groupDevice, channel });
            }
        }
    }
    return fleet->superUser > 0 && fleet->admin > 0;
}

bool fillLog(const Fleet& fleet, int rows, const QDateTime& first)
{
    KVDatabase db;
    // One transaction for all rows; otherwise each insert would be a commit of its own and the
    // filling would take far longer. Any early return leaves the rows uncommitted.
    if (!db.beginTransaction())
        return false;
    QSqlQuery query(db);
    // Prepared once and executed for every row. The values are bound by position, so the calls in
    // the loop have to keep the order of the columns here.
    query.prepare(QStringLiteral("INSERT INTO TOperationLog(UserID, GroupID, GroupDeviceID, GroupChannelID, "
                                 "HappenTime, LogType, Content, Comment) VALUES(?, ?, ?, ?, ?, ?, ?, '')"));
    const int types[]
        = { KVOperationLogType_LiveView, KVOperationLogType_RemotePlayback, KVOperationLogType_GroupChannel };
    const qint64 span = qint64(Days) * 86400;
    quint32 seed = 12345;
    for (int i = 0; i < rows; ++i) {
        // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same log on every
        // run. The first row gets seed 87628868, whose shifted bits pick channel 28, the
        // administrator and the third type.
        seed = seed * 1664525u + 1013904223u;
        const Channel& channel = fleet.channels[(seed >> 8) % fleet.channels.size()];
        // About one row in four belongs to the administrator, the rest to the super user.
        const qint64 user = (seed >> 4) % 4 == 0 ? fleet.admin : fleet.superUser;
        query.addBindValue(user);
        query.addBindValue(channel.group);
        query.addBindValue(channel.groupDevice);
        query.addBindValue(channel.groupChannel);
        // Spreads the rows evenly and in rising time, whatever their number: with 1000000 rows,
        // row 500000 falls 1296000 s, or 15 days, after the start. The product needs 64 bits, as
        // it reaches about 2.6e12, and multiplying before dividing keeps the fraction.
        query.addBindValue(first.addSecs(qint64(i) * span / rows).toString(KVLogStruct::timeFormat()));
        query.addBindValue(types[(seed >> 16) % 3]);
        query.addBindValue(QString::number((seed >> 20) % 2 + 3));
        if (!query.exec()) {
            std::fprintf(stderr, "log insert failed: %s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return db.commitTransaction();
}

// Times every run, the first one included, and leaves the row count of the last run in rows. The
// median is the fourth of the seven sorted times, so up to three slow runs, such as a cold first
// one, do not move it far.
double medianMs(const std::function<int()>& search, int* rows)
{
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        *rows = search();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!KvBench::useOffscreenHome(home))
        return 2;
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    // Never below one row; an argument that is not a number reads as 0 and so gives 1.
    const int rowCount = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 1000000;

    if (!KvBench::installFactoryDatabase())
        return 2;
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);

    Fleet fleet;
    if (!buildTree(&fleet))
        return 2;
    const QDateTime first
        = QDateTime::fromString(QStringLiteral("2024-05-01 00:00:00"), KVLogStruct::timeFormat());
    QElapsedTimer fillClock;
    fillClock.start();
    if (!fillLog(fleet, rowCount, first))
        return 2;
    std::printf("filled %d operation rows in %.1f s\n", rowCount, fillClock.elapsed() / 1000.0);

    qint64 viewer = fleet.superUser;
    // The source holds a reference, so assigning viewer changes the logged-in user for every later
    // search without setting the source again.
    KVLog::setCurrentUserIdSource([&viewer]() -> std::optional<qint64> { return viewer; });

    // Index 37 = 0 * 64 + 4 * 8 + 5 is the channel named g0-d4-c5. The three objects below carry
    // only the ids of its path.
    const Channel& channel = fleet.channels[37];
    KVGroup group;
    group.ID = channel.group;
    KVGroupDevice groupDevice;
    groupDevice.ID = channel.groupDevice;
    KVGroupChannel groupChannel;
    groupChannel.ID = channel.groupChannel;
    // The fifteenth of the thirty days, from 00:00:00 to 23:59:59, with log rows on both sides of
    // it.
    const QDateTime dayStart = first.addDays(14);
    const QDateTime dayEnd = dayStart.addSecs(86399);

    // A null group, device or channel leaves that level open. The caller owns the entries found,
    // and deleting them here falls inside the measured time.
    const auto select = [](std::optional<qint64> user, KVGroup* g, KVGroupDevice* d, KVGroupChannel* c,
                            int type, const QDateTime& from, const QDateTime& to) {
        const QList<KVLogStruct*> found = KVOperationLogTable().select(user, g, d, c, type, from, to);
        const int count = int(found.size());
        qDeleteAll(found);
        return count;
    };

    // A search captures main's variables by reference and runs only in the loop at the end, after
    // viewer has been set to the user of its case.
    struct Case
    {
        const char* name;
        qint64 viewer;
        std::function<int()> search;
    };
    KVLogsModel model;

    // The log page as the client shows it, in its language, set to the operation log of that day.
    KVLanguage::create(QCoreApplication::applicationDirPath() + QStringLiteral("/Language/ENU.xml"));
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    if (!styleSheet.open(QIODevice::ReadOnly))
        return 2;
    // Set before the page is built, so the measured drawing includes the cost of the client's
    // style.
    app.setStyleSheet(QTextStream(&styleSheet).readAll());
    Widget_Log page;
    page.resize(1280, 800);
    page.show();
    // The fields are found by object name; if one is renamed in the page, the pointer is null and
    // the benchmark ends with 2.
    auto* logKind = page.findChild<QComboBox*>(QStringLiteral("m_pCbLogType"));
    auto* pageStart = page.findChild<QDateTimeEdit*>(QStringLiteral("m_pDateStart"));
    auto* pageEnd = page.findChild<QDateTimeEdit*>(QStringLiteral("m_pDateEnd"));
    if (!logKind || !pageStart || !pageEnd)
        return 2;
    logKind->setCurrentIndex(KVLogKind_Operation);
    // A combo box signals only a change of its index; the direct call makes the page handle the
    // kind even if the box already stood there.
    page.logTypeCurrentIndexChangedRes(KVLogKind_Operation);
    pageStart->setDateTime(dayStart);
    pageEnd->setDateTime(dayEnd);
    // Lets the page finish its first show and layout here rather than in the first timed run.
    QCoreApplication::processEvents();
    const std::vector<Case> cases {
        { "super user, one channel, one day", fleet.superUser,
            [&] {
                return select(std::nullopt, &group, &groupDevice, &groupChannel, KVOperationLogType_All,
                    dayStart, dayEnd);
            } },
        { "super user, one device, one day, one type", fleet.superUser,
            [&] {
                return select(std::nullopt, &group, &groupDevice, nullptr, KVOperationLogType_LiveView,
                    dayStart, dayEnd);
            } },
        { "super user, one group, one day, one type", fleet.superUser,
            [&] {
                return select(
                    std::nullopt, &group, nullptr, nullptr, KVOperationLogType_LiveView, dayStart, dayEnd);
            } },
        { "administrator, own users, one device, one day", fleet.admin,
            [&] {
                // No user is named here; the limit to the administrator's own users follows from
                // viewer alone. The next case does the reverse: the super user looks on and names
                // the administrator as the filter.
                return select(
                    std::nullopt, &group, &groupDevice, nullptr, KVOperationLogType_All, dayStart, dayEnd);
            } },
        { "super user names the administrator, one channel, one day", fleet.superUser,
            [&] {
                return select(fleet.admin, &group, &groupDevice, &groupChannel, KVOperationLogType_All,
                    dayStart, dayEnd);
            } },
        { "log page, super user, one day, every type and object", fleet.superUser,
            [&] {
                // What the page does once the writer has stored its search entry; then the
                // reset view lays itself out and draws.
                page.searchLogs();
                QCoreApplication::processEvents();
                // Paints at once instead of posting a request, so the drawing is part of the time
                // taken.
                page.repaint();
                return page.logsModel()->rowCount();
            } },
        { "log model search, one channel, one day", fleet.superUser,
            [&] {
                // typeIndex 0: the all-types row.
                model.search(std::nullopt, &group, &groupDevice, &groupChannel, 0, dayStart, dayEnd,
                    KVLogKind_Operation);
                return model.rowCount();
            } },
    };

    KvBench::Goals goals;
    for (const Case& c : cases) {
        // Has to precede the runs, as the searches ask for the current user while they run.
        viewer = c.viewer;
        int rows = 0;
        const double ms = medianMs(c.search, &rows);
        std::printf("%-58s %6d rows\n", c.name, rows);
        goals.below(c.name, ms, GoalMs, "ms");
    }
    // Drops the reference to viewer before that variable goes out of scope.
    KVLog::setCurrentUserIdSource({});
    return goals.exitCode();
}
