// A day search of the remote playback page over four channels holding 1 000 recordings each: the
// search button runs one day query per channel, every segment arrives during its query and lands
// as a bar in the tile's ruler row. Goal: the whole search, tiles and ruler filled, under 200 ms.
// Exits non-zero when a row is not filled completely or the goal is missed.
//
//   bench_playbacksearch [rounds=5]
//
// Runs under Xvfb (DISPLAY set) or with QT_QPA_PLATFORM=offscreen.

#include "benchgoal.h"
#include "benchplayback.h"
#include "benchusers.h"

#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvdevicetable.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/widget_playback.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int ChannelCount = 4;
constexpr int SegmentsPerChannel = 1000;
constexpr qint64 GoalMs = 200;

const QByteArray Fleet = R"({"recorders": [
  {"id": "bench", "name": "Bench NVR", "profile": "older", "channels": 4, "address": "10.70.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Bench-pass1", "rights": "all"}]}
]})";

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    KvBench::headlessWithoutDisplay();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 5;

    if (!KvBench::preparePlaybackClient())
        return 2;
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    KVUsersServices::registerServices();
    if (!KvBench::startFleet(Fleet))
        return 2;
    if (!KvBench::storePlacedRecorder(
            QStringLiteral("Bench NVR"), QStringLiteral("10.70.0.2"), ChannelCount)) {
        std::fprintf(stderr, "the recorder could not be stored\n");
        return 2;
    }
    Model_ServiceLocator locator;
    KvBench::createServicesAsSuperUser(locator);
    Model_ServiceLocator::devicesModel()->startConnections();
    KVGroupsModel* model = Model_ServiceLocator::groupsModel();
    KVGroupDevice* groupDevice
        = model->groups().value(0) ? model->groups().at(0)->groupDevices().value(0) : nullptr;
    if (!groupDevice || !KvBench::waitFor([&] { return groupDevice->deviceStatus() == DEV_LOGIN; }, 20000)) {
        std::fprintf(stderr, "the recorder did not log in\n");
        return 2;
    }

    // 1 000 recordings of 80 seconds each on every channel, alternating continuous and alarm.
    const QDate day = QDateTime::fromMSecsSinceEpoch(
        KVAdapterControl::recorderClock(QStringLiteral("bench")) / 1000, Qt::UTC)
                          .date()
                          .addDays(-1);
    QList<KVRecordSegment> segments;
    for (int i = 0; i < SegmentsPerChannel; ++i) {
        const QTime from = QTime(0, 0).addSecs(i * 86);
        segments << KVAdapterControl::recordSegment(day, from, from.addSecs(80), i % 2 ? 2 : 1);
    }
    for (int n = 0; n < ChannelCount; ++n)
        KVAdapterControl::setRecordings(QStringLiteral("bench"), n, day, segments);

    Widget_Playback page;
    page.resize(1280, 900);
    page.calendar()->setDate(day);
    // Every record type, so that each row takes all its recordings.
    page.fileTypeBox()->setCurrentIndex(page.fileTypeBox()->findData(int(KVRecordTypeAll)));
    page.show();
    KvBench::waitFor([] { return false; }, 300);

    QList<qint64> times;
    for (int round = 0; round < rounds; ++round) {
        for (KVGroupChannel* channel : groupDevice->channels())
            model->setData(model->indexOfItem(channel), 2, ChannelCheckRole);
        QElapsedTimer clock;
        clock.start();
        page.searchButton()->click();
        // The rows are painted as the user would see them.
        page.repaint();
        times << clock.elapsed();
        for (int row = 0; row < ChannelCount; ++row) {
            if (page.timeCtrl()->entryCount(row) != SegmentsPerChannel
                || !page.videos().at(row)->recordsPresent()) {
                std::fprintf(stderr, "row %d holds %d recordings\n", row, page.timeCtrl()->entryCount(row));
                return 1;
            }
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("day search of %d channels x %d recordings, %d rounds: median %lld ms\n", ChannelCount,
        SegmentsPerChannel, rounds, qlonglong(times.at(times.size() / 2)));
    Model_ServiceLocator::setCurUser(nullptr);
    QKVAdapterRelease();
    KvBench::Goals goals;
    goals.below("day search, worst round", double(times.last()), double(GoalMs), "ms");
    return goals.exitCode();
}
