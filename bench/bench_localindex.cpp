// The local record index at scale: the start-up fill of the index and the local playback tree
// from 100 000 record rows of 256 channels, then the day lists of 32 checked channels with 48
// files each (times known, so no file is probed).
//
// Goals: index and tree under 2 s; the 32 day lists under 50 ms.
//
// Usage: bench_localindex [rows = 100000] [channels = 256]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvlanguage.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "localindexrows.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvtreemodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    QApplication app(argc, argv);
    // The client's texts: the tree names the channels and devices it does not know from them.
    KVLanguage::create(QCoreApplication::applicationDirPath() + QStringLiteral("/Language/ENU.xml"));
    const KvBench::IndexSize size = KvBench::indexSize(argc, argv);
    const int rowCount = size.rows;
    const QDate day(2026, 3, 14);
    QList<KVLocalRecordFileInfo*> rows;
    if (!KvBench::fillIndexRows(home, size, day, rows))
        return 1;

    KVTreeModel model;
    QElapsedTimer timer;
    timer.start();
    model.initFromRows(rows);
    const qint64 buildMs = timer.elapsed();

    int treeChannels = 0;
    QList<KVGroupChannel*> checked;
    for (KVGroup* group : std::as_const(model.m_groups)) {
        for (KVGroupDevice* device : group->groupDevices()) {
            treeChannels += int(device->channels().size());
            for (KVGroupChannel* channel : device->channels()) {
                if (checked.size() < KVTreeModel::MaxPlayChannels)
                    checked.append(channel);
            }
        }
    }
    for (KVGroupChannel* channel : std::as_const(checked))
        model.addCheckedChannel(channel);

    timer.restart();
    model.loadDayFiles(day);
    const qint64 loadMs = timer.elapsed();
    int loaded = 0;
    for (int tile = 0; tile < KVTreeModel::MaxPlayChannels; ++tile) {
        if (QList<PlayFileItem*>* files = model.tileFiles(tile))
            loaded += int(files->size());
    }

    std::printf("rows %d, channels in the tree %d\n", rowCount, treeChannels);
    std::printf("day lists of %d channels, %d files\n", int(checked.size()), loaded);
    KvBench::Goals goals;
    goals.below("index and tree", double(buildMs), 2000, "ms");
    goals.below("day lists of the checked channels", double(loadMs), 50, "ms");
    goals.atLeast("channels checked", double(checked.size()), KVTreeModel::MaxPlayChannels, "channels");
    goals.atLeast("day files listed", loaded, double(checked.size()) * 48, "files");
    model.clearTileFiles();
    qDeleteAll(rows);
    return goals.exitCode();
}
