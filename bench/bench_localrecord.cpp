// Local recording's tables at the size of a large site: the start-up load of 100 000 record-file
// rows (all files present), and one rewrite of the schedule rows of 4 096 channels in one
// transaction, the way the group tree saves them.
//
// Goals: the load under 1 s, the rewrite under 200 ms (median of 7 runs each).
//
// Usage: bench_localrecord [file rows = 100000] [channels = 4096]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvdatabase.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvlocalrecordschedule.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 7;
constexpr int FilesPerFolder = 1000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool fillFiles(const QString& root, int rows)
{
    KVDbTransaction transaction;
    QSqlQuery query(transaction.database());
    query.prepare(QStringLiteral("INSERT INTO TLocalRecordFileInfo (GroupDevId, ChannelId, filePath, SaveTime, "
                                 "StartTime, EndTime) VALUES (?, ?, ?, ?, ?, ?)"));
    const QDateTime first(QDate(2024, 5, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        const QString folder = QStringLiteral("%1/ch%2").arg(root).arg(i / FilesPerFolder);
        if (i % FilesPerFolder == 0 && !QDir().mkpath(folder))
            return false;
        const QString path = QStringLiteral("%1/%2.kvr").arg(folder).arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.close();
        const QDateTime saved = first.addSecs(qint64(i) * 60);
        query.addBindValue(1 + i % 64);
        query.addBindValue(1 + i % 512);
        query.addBindValue(path);
        query.addBindValue(saved.toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
        query.addBindValue(saved.toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
        query.addBindValue(saved.addSecs(59).toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
        if (!query.exec())
            return false;
    }
    return true;
}

bool rewriteSchedules(int channels)
{
    KVDbTransaction transaction;
    if (!KVLocalRecordScheduleTable().deleteAll())
        return false;
    for (int i = 0; i < channels; ++i) {
        if (!KVLocalRecordScheduleTable().insert(i + 1, 1 + i % 16, i % 2 == 0, true))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    QTemporaryDir files;
    if (!home.isValid() || !files.isValid())
        return 2;
    KvBench::useHome(home);
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    const int fileRows = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 100000;
    const int channels = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 4096;

    if (!KvBench::installFactoryDatabase())
        return 2;
    if (!fillFiles(files.path(), fileRows)) {
        std::fprintf(stderr, "could not fill the record-file table\n");
        return 2;
    }
    std::vector<double> loads;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        KVLocalRecordFileInfosMng manager;
        loads.push_back(clock.nsecsElapsed() / 1e6);
        if (manager.rows.size() != fileRows) {
            std::fprintf(stderr, "loaded %lld of %d rows\n", static_cast<long long>(manager.rows.size()), fileRows);
            return 1;
        }
    }

    // The schedule rows name channels; the site's channel rows are not what is measured.
    KVDatabase().query().exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    std::vector<double> rewrites;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        if (!rewriteSchedules(channels)) {
            std::fprintf(stderr, "schedule rewrite failed\n");
            return 1;
        }
        rewrites.push_back(clock.nsecsElapsed() / 1e6);
    }

    const double load = median(loads);
    const double rewrite = median(rewrites);
    std::printf("record-file rows %d, schedule rows %d\n", fileRows, channels);
    KvBench::Goals goals;
    goals.below("load of the record-file rows, median", load, 1000, "ms");
    goals.below("rewrite of the schedule rows, median", rewrite, 200, "ms");
    return goals.exitCode();
}
