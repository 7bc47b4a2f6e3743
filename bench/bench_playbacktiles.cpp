// How the GUI thread keeps up while four remote playback tiles play at x16: one window with the
// four tiles of a playback page and its time ruler, each tile playing a channel's recordings of a
// whole day at the fastest step, titles and ruler pointers refreshed every second as the page
// does. A 10 ms probe timer measures how late the event loop runs it. Goal: the worst delay under
// 50 ms. Exits non-zero when a tile does not play or the goal is missed.
//
//   bench_playbacktiles [seconds=10] [--screenshot file.png]
//
// Runs under Xvfb (DISPLAY set) or with QT_QPA_PLATFORM=offscreen.

#include "benchgoal.h"
#include "benchplayback.h"

#include "common/filesearch.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvindexobject.h"
#include "playback/kvrecordentry.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int TileCount = 4;
constexpr int ProbeIntervalMs = 10;
constexpr qint64 GoalMs = 50;

const QByteArray Fleet = R"({"recorders": [
  {"id": "bench", "name": "Bench NVR", "profile": "older", "channels": 4, "address": "10.70.0.1", "port": 9000,
   "streams": {"main": {"width": 704, "height": 576, "fps": 25}},
   "accounts": [{"user": "admin", "password": "Bench-pass1", "rights": "all"}]}
]})";

class Page : public QWidget, public KvIndexObject
{
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    KvBench::headlessWithoutDisplay();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 10;
    const int shotAt = args.indexOf(QStringLiteral("--screenshot"));
    const QString screenshot = shotAt > 0 && shotAt + 1 < args.size() ? args.at(shotAt + 1) : QString();

    if (!KvBench::preparePlaybackClient())
        return 2;
    Model_ServiceLocator locator;
    locator.createLoginServices();
    locator.createServices();
    if (!KvBench::startFleet(Fleet))
        return 2;

    auto device = std::make_unique<KVDevice>();
    device->ID = 1;
    device->Name = QStringLiteral("Bench NVR");
    device->Address = QStringLiteral("10.70.0.1");
    device->Port = 9000;
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("Bench-pass1");
    device->ChannelNum = TileCount;
    auto group = std::make_unique<KVGroup>(device->Name, ushort(0));
    auto* groupDevice = new KVGroupDevice(device.get(), 0, group.get());
    groupDevice->ID = 101;
    groupDevice->Name = device->Name;
    group->groupDevices() << groupDevice;
    for (int n = 0; n < TileCount; ++n) {
        auto* channel
            = new KVGroupChannel(QStringLiteral("CH%1").arg(n + 1), ushort(n), -1, ushort(n), groupDevice);
        channel->ID = 1000 + n;
        channel->device = device.get();
        groupDevice->channels() << channel;
    }
    device->openConnection();
    if (!KvBench::waitFor([&] { return device->status() == DEV_LOGIN; }, 20000)) {
        std::fprintf(stderr, "the recorder did not log in\n");
        return 2;
    }

    // A whole day of recordings, in two halves of different types, on every channel.
    const QDate day
        = FileSearch::microsecondsToDateTime(KVAdapterControl::recorderClock(QStringLiteral("bench")))
              .date()
              .addDays(-1);
    const QList<KVRecordSegment> segments { KVAdapterControl::recordSegment(
                                                day, QTime(0, 0), QTime(11, 59, 59), 1),
        KVAdapterControl::recordSegment(day, QTime(12, 0), QTime(23, 59, 59), 2) };

    Page page;
    page.resize(1280, 900);
    auto* rows = new QVBoxLayout(&page);
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    rows->addLayout(grid, 1);
    auto* ruler = new Widget_Playback_TimeCtrl(&page);
    ruler->setFixedHeight(Widget_Playback_TimeCtrl::FixedHeight);
    rows->addWidget(ruler);
    QList<Widget_Playback_Video*> tiles;
    for (int i = 0; i < TileCount; ++i) {
        KVGroupChannel* channel = groupDevice->channels().at(i);
        KVAdapterControl::setRecordings(QStringLiteral("bench"), channel->NO, day, segments);
        auto* tile = new Widget_Playback_Video(&page, &page, ruler);
        tile->setIndex(i);
        tile->setTitle(QStringLiteral("Window0%1").arg(i + 1));
        grid->addWidget(tile, i / 2, i % 2);
        for (const KVRecordSegment& segment : segments)
            ruler->addEntry(i, KVRecordEntry::fromSegment(segment));
        tile->setChannel(channel);
        tile->setDate(day);
        tile->setRecordType(-1);
        tile->setRecordsPresent(true);
        tiles << tile;
    }
    page.show();
    for (Widget_Playback_Video* tile : std::as_const(tiles)) {
        tile->play();
        if (!tile->playHandle()) {
            std::fprintf(stderr, "tile %d does not play\n", tile->index());
            return 1;
        }
        for (int step = 0; step < 4; ++step)
            tile->fast();
    }
    tiles.first()->setSelected(true);
    // The first pictures, fonts and style sheets settle before the measuring starts.
    QElapsedTimer warmUp;
    warmUp.start();
    while (warmUp.elapsed() < 1000)
        app.processEvents(QEventLoop::AllEvents, 50);

    QList<qint64> lateness;
    qint64 worstAt = 0;
    QElapsedTimer probeClock;
    probeClock.start();
    qint64 expected = ProbeIntervalMs;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(ProbeIntervalMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.elapsed();
        const qint64 late = std::max<qint64>(0, now - expected);
        if (lateness.isEmpty() || late > *std::max_element(lateness.begin(), lateness.end()))
            worstAt = now;
        lateness << late;
        expected = now + ProbeIntervalMs;
    });
    probe.start();
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < seconds * 1000)
        app.processEvents(QEventLoop::AllEvents, 50);
    probe.stop();

    if (!screenshot.isEmpty())
        page.grab().save(screenshot);
    std::sort(lateness.begin(), lateness.end());
    const qint64 worst = lateness.isEmpty() ? 0 : lateness.last();
    const qint64 p99 = lateness.isEmpty() ? 0 : lateness.at(int(lateness.size() * 0.99));
    std::printf("tiles %d at x16 for %d s: probe runs %lld, event-loop delay p99 %lld ms, worst at %lld ms\n",
        TileCount, seconds, qlonglong(lateness.size()), qlonglong(p99), qlonglong(worstAt));
    for (Widget_Playback_Video* tile : std::as_const(tiles))
        std::printf("  tile %d: %s\n", tile->index(), qPrintable(tile->playedTimeText()));
    for (Widget_Playback_Video* tile : std::as_const(tiles))
        tile->stop();
    device->closeConnection(true);
    group.reset();
    QKVAdapterRelease();
    KvBench::Goals goals;
    goals.below("event-loop delay, worst", double(worst), double(GoalMs), "ms");
    return goals.exitCode();
}
