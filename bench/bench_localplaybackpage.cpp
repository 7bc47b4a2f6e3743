// The local playback page at scale: a day search of 32 checked channels in an index of 100 000
// record rows, with the page's time bar refitted to their files, and the month marks of the 32
// channels on the calendar.
//
// Goals: the day search under 1 s; the month marks under 200 ms.
//
// Usage: bench_localplaybackpage [rows = 100000] [channels = 256]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchhome.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "localplayback/widget_local_playback.h"
#include "localplayback/widget_local_playback_video.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvtreemodel.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/kvcalendar.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    KvBench::useHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    KVLanguage::create(QCoreApplication::applicationDirPath() + QStringLiteral("/Language/ENU.xml"));
    Model_MsgHelper::registerService();
    KVUsersServices::registerServices();
    Model_ServiceLocator locator;
    locator.createLoginServices();
    auto* superUser = new KVUser;
    superUser->ID = 1;
    superUser->Type = KVUserType_Super;
    Model_ServiceLocator::setCurUser(superUser);

    const int rowCount = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int channels = argc > 2 ? qMax(32, QByteArray(argv[2]).toInt()) : 256;
    constexpr int Devices = 16;
    constexpr int FilesPerDay = 48;
    const QDate day(2026, 3, 14);

    // One small file stands for all rows: existence is what the day lists check.
    const QString file = home.filePath(QStringLiteral("rec.264"));
    {
        QFile touch(file);
        if (!touch.open(QIODevice::WriteOnly))
            return 1;
        touch.write("x");
    }
    QList<KVLocalRecordFileInfo*> rows;
    rows.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i) {
        auto* row = new KVLocalRecordFileInfo;
        const int channel = i % channels;
        const int nth = i / channels;
        row->ID = i + 1;
        row->GroupDevId = 1 + channel % Devices;
        row->ChannelId = 1000 + channel;
        row->filePath = file;
        const QDate rowDay = nth < FilesPerDay ? day : day.addDays(-1 - nth / FilesPerDay);
        const QTime begin = QTime(0, 0).addSecs((nth % FilesPerDay) * 1800);
        row->StartTime = QDateTime(rowDay, begin, Qt::UTC);
        row->EndTime = row->StartTime.addSecs(1700);
        row->SaveTime = row->StartTime;
        row->timesSaved = true;
        rows.append(row);
    }
    KVTreeModel* model = KVTreeModel::instance();
    model->initFromRows(rows);

    QList<KVGroupChannel*> checked;
    for (KVGroup* group : std::as_const(model->m_groups)) {
        for (KVGroupDevice* device : group->groupDevices()) {
            for (KVGroupChannel* channel : device->channels()) {
                if (checked.size() < widget_local_playback::TileCount)
                    checked.append(channel);
            }
        }
    }

    int placed = 0;
    qint64 searchMs = 0;
    qint64 marksMs = 0;
    {
        widget_local_playback page;
        page.resize(1280, 900);
        page.calendar()->setDate(day);
        for (KVGroupChannel* channel : std::as_const(checked))
            model->addCheckedChannel(channel);

        QElapsedTimer timer;
        timer.start();
        page.searchRecFilesByMonth();
        marksMs = timer.elapsed();

        timer.restart();
        page.searchRecFilesByDay();
        searchMs = timer.elapsed();
        for (int i = 0; i < widget_local_playback::TileCount; ++i)
            placed += page.tile(i)->channel() ? 1 : 0;
    }

    std::printf("rows %d, channels checked %d, tiles given a channel %d\n", rowCount, int(checked.size()), placed);
    std::printf("day search with the time bar: %lld ms (goal < 1000) %s\n", searchMs,
        searchMs < 1000 ? "ok" : "MISSED");
    std::printf("month marks of %d channels: %lld ms (goal < 200) %s\n", int(checked.size()), marksMs,
        marksMs < 200 ? "ok" : "MISSED");
    model->clearTileFiles();
    qDeleteAll(rows);
    return placed == widget_local_playback::TileCount ? 0 : 1;
}
