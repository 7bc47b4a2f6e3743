// The local playback page at scale: a day search of 32 checked channels in an index of 100 000
// record rows, with the page's time bar refitted to their files, and the month marks of the 32
// channels on the calendar.
//
// Goals: the day search under 1 s; the month marks under 200 ms.
//
// Usage: bench_localplaybackpage [rows = 100000] [channels = 256]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "localindexrows.h"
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
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!KvBench::useOffscreenHome(home))
        return 2;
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

    const KvBench::IndexSize size = KvBench::indexSize(argc, argv);
    const int rowCount = size.rows;
    const QDate day(2026, 3, 14);
    QList<KVLocalRecordFileInfo*> rows;
    if (!KvBench::fillIndexRows(home, size, day, rows))
        return 1;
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

    std::printf(
        "rows %d, channels checked %d, tiles given a channel %d\n", rowCount, int(checked.size()), placed);
    model->clearTileFiles();
    qDeleteAll(rows);
    KvBench::Goals goals;
    goals.atLeast("tiles given a channel", placed, widget_local_playback::TileCount, "tiles");
    goals.below("day search with the time bar", double(searchMs), 1000, "ms");
    goals.below("month marks of the checked channels", double(marksMs), 200, "ms");
    return goals.exitCode();
}
