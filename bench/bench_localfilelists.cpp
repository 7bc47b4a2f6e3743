// Local file lists at scale: a search over 365 day folders holding 100 000 files in all, then
// the first paint of a page of 20 record-file thumbnails that have no companion picture yet (the
// library makes each one), and a repaint of that page from the thumbnail cache.
//
// Goals: the search under 2 s; the first paint under 1 s; the repaint under 50 ms.
//
// Usage: bench_localfilelists [files = 100000] [days = 365]
// Runs in a temporary HOME of its own; nothing of the user's is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/filesearch.h"
#include "devices/filesearchlists.h"
#include "kvvideofilewriter.h"
#include "localplayback/kvpictureview.h"
#include "qkvosadapter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool writeRecord(const QString& path, int shade)
{
    KVVideoFileWriter writer;
    if (!writer.open(path, 704, 576, 25))
        return false;
    QImage frame(704, 576, QImage::Format_RGB32);
    frame.fill(QColor::fromHsv(shade * 17 % 360, 180, 200));
    for (int i = 0; i < 25; ++i) {
        if (!writer.writeFrame(frame, 1773475200LL * 1000000 + qint64(i) * 40000))
            return false;
    }
    writer.close();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    QApplication app(argc, argv);
    const int fileCount = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int days = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 365;
    const QDate lastDay(2031, 12, 31);
    const QDate firstDay = lastDay.addDays(1 - days);

    // Empty files: the search reads names only.
    const QString root = home.filePath(QStringLiteral("video"));
    for (int d = 0; d < days; ++d)
        QDir().mkpath(root + QLatin1Char('/') + firstDay.addDays(d).toString(QStringLiteral("yyyyMMdd")));
    for (int i = 0; i < fileCount; ++i) {
        const QDate day = firstDay.addDays(i % days);
        const int nth = i / days;
        const QDateTime stamp(day, QTime(0, 0).addSecs(nth % 86400));
        const QString name = QStringLiteral("Store_Cam %1_5_%2_%3_%4.264")
                                 .arg(i % 16)
                                 .arg(1 + i % 4)
                                 .arg(100 + i % 16)
                                 .arg(stamp.toString(QStringLiteral("yyyyMMddhhmmss")));
        QFile file(
            root + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }

    QElapsedTimer timer;
    timer.start();
    QStringList found;
    FileSearch::searchChannelFiles(found, nullptr, nullptr, { root }, QDateTime(firstDay, QTime(0, 0)),
        QDateTime(lastDay, QTime(23, 59, 59)), { QStringLiteral("*.264") });
    const qint64 searchMs = timer.elapsed();

    if (QKVAdapterInit() != 0)
        return 1;
    const QString thumbs = home.filePath(QStringLiteral("thumbs/20311231"));
    QDir().mkpath(thumbs);
    QStringList records;
    for (int i = 0; i < 20; ++i) {
        records << thumbs + QStringLiteral("/Store_Cam_5_1_%1_20311231%2.264").arg(100 + i).arg(100000 + i);
        if (!writeRecord(records.last(), i))
            return 1;
    }
    KVPictureView view;
    view.resize(1000, 600);
    view.show();
    QCoreApplication::processEvents();
    view.addFiles(records);
    timer.restart();
    const QImage first = view.grab().toImage();
    const qint64 firstPaintMs = timer.elapsed();
    const int made = view.cachedThumbnails();
    timer.restart();
    const QImage again = view.grab().toImage();
    const qint64 repaintMs = timer.elapsed();
    QKVAdapterRelease();

    std::printf("files %d in %d day folders, found %d\n", fileCount, days, int(found.size()));
    KvBench::Goals goals;
    goals.atLeast("files found", double(found.size()), fileCount, "files");
    goals.atLeast("record thumbnails made", made, 20, "pictures");
    goals.holds("both paints drew a picture", !first.isNull() && !again.isNull());
    goals.below("file search", double(searchMs), 2000, "ms");
    goals.below("first paint of the thumbnails", double(firstPaintMs), 1000, "ms");
    goals.below("repaint from the cache", double(repaintMs), 50, "ms");
    return goals.exitCode();
}
