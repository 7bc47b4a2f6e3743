// How long the record time ruler takes with a busy recorder, on the real playback page: a day
// search (the page's Search button) of one checked channel answering 2 000 segments, which the
// page delivers into its ruler's row during the search and paints, and a repaint of the page's
// ruler with four such rows, at the whole-day zoom and at the finest. Goal: each under 20 ms (the
// slowest of the runs). Exits non-zero when a goal is missed or a row is not filled.
//
//   bench_timectrl [runs=20]
//
// Runs under Xvfb (DISPLAY set) or with QT_QPA_PLATFORM=offscreen.

#include "benchgoal.h"
#include "benchplayback.h"
#include "benchusers.h"

#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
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
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvcombobox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int SegmentCount = 2000;
constexpr int ChannelCount = 4;
constexpr double GoalMs = 20.0;

const QByteArray Fleet = R"({"recorders": [
  {"id": "bench", "name": "Bench DVR", "profile": "older", "channels": 4, "address": "10.70.0.3", "port": 9000,
   "accounts": [{"user": "admin", "password": "Bench-pass1", "rights": "all"}]}
]})";

// 2 000 recordings over the day: continuous pieces with alarm, motion and other event
// recordings between them, so that bars of every priority overlap.
QList<KVRecordSegment> busyDay(const QDate& day)
{
    const int types[] = { 1, 2, 1, 4, 1, 8, 1, 16 };
    QList<KVRecordSegment> segments;
    const int length = 86400 / SegmentCount;
    for (int i = 0; i < SegmentCount; ++i) {
        const QTime from = QTime(0, 0).addSecs(i * length);
        const QTime to = QTime(0, 0).addSecs(qMin(86399, i * length + length + 5));
        segments.append(
            KVAdapterControl::recordSegment(day, from, to, types[i % 8], quint32(length) * 256000));
    }
    return segments;
}

struct Timing
{
    double median = 0;
    double slowest = 0;
};

Timing summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return { samples[samples.size() / 2], samples.back() };
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    KvBench::headlessWithoutDisplay();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 20;

    KvBench::Goals goals;
    if (!KvBench::preparePlaybackClient())
        return 2;
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    KVUsersServices::registerServices();
    if (!KvBench::startFleet(Fleet))
        return 2;
    if (!KvBench::storePlacedRecorder(
            QStringLiteral("Bench DVR"), QStringLiteral("10.70.0.3"), ChannelCount)) {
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
    const QDate day = QDateTime::fromMSecsSinceEpoch(
        KVAdapterControl::recorderClock(QStringLiteral("bench")) / 1000, Qt::UTC)
                          .date()
                          .addDays(-1);
    for (int n = 0; n < ChannelCount; ++n)
        KVAdapterControl::setRecordings(QStringLiteral("bench"), n, day, busyDay(day));

    Widget_Playback page;
    page.resize(1280, 900);
    page.calendar()->setDate(day);
    // Every record type, so that the row takes all its recordings.
    page.fileTypeBox()->setCurrentIndex(page.fileTypeBox()->findData(int(KVRecordTypeAll)));
    page.show();
    KvBench::waitFor([] { return false; }, 300);
    Widget_Playback_TimeCtrl* ruler = page.timeCtrl();
    const QList<KVGroupChannel*> channels = groupDevice->channels();

    // One checked channel: its search fills the first row.
    model->setData(model->indexOfItem(channels.first()), 2, ChannelCheckRole);
    std::vector<double> searches;
    bool filled = true;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        page.searchButton()->click();
        // The row is painted as the user would see it.
        page.repaint();
        searches.push_back(timer.nsecsElapsed() / 1e6);
        filled = filled && ruler->entryCount(0) == SegmentCount;
        QCoreApplication::processEvents();
    }
    // Four checked channels, four rows playing.
    for (int n = 1; n < ChannelCount; ++n)
        model->setData(model->indexOfItem(channels.at(n)), 2, ChannelCheckRole);
    page.searchButton()->click();
    KvBench::waitFor(
        [&] {
            for (int row = 0; row < ChannelCount; ++row) {
                if (ruler->entryCount(row) != SegmentCount)
                    return false;
            }
            return true;
        },
        10000);
    for (int row = 0; row < ChannelCount; ++row)
        ruler->setRowPlaying(row, true, false);

    auto repaints = [&] {
        std::vector<double> samples;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            ruler->repaint();
            samples.push_back(timer.nsecsElapsed() / 1e6);
        }
        return summarise(samples);
    };
    const Timing wholeDay = repaints();
    for (int i = 0; i < Widget_Playback_TimeCtrl::MaximumZoomLevel; ++i)
        ruler->btnZoomOut();
    for (int i = 0; i < 144; ++i)
        ruler->btnForward();
    const Timing finest = repaints();

    const Timing search = summarise(searches);
    std::printf("ruler %d px wide, %d segments a row, %d runs; medians: search %.2f ms, whole day %.2f ms, "
                "one hour %.2f ms\n",
        ruler->width(), SegmentCount, runs, search.median, wholeDay.median, finest.median);
    for (int row = 0; row < ChannelCount; ++row)
        std::printf("row %d: %d recordings\n", row, ruler->entryCount(row));
    goals.holds("the searched row filled with its recordings in every run", filled);
    goals.below("day search into one row, slowest", search.slowest, GoalMs, "ms");
    goals.below("repaint of four rows, whole day, slowest", wholeDay.slowest, GoalMs, "ms");
    goals.below("repaint of four rows, one hour, slowest", finest.slowest, GoalMs, "ms");
    Model_ServiceLocator::setCurUser(nullptr);
    QKVAdapterRelease();
    return goals.exitCode();
}
