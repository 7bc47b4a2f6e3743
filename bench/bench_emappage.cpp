// The e-map page with one map holding 500 channel objects: panning and zooming it, then
// simulated recorders raising 100 alarms a second on the map's channels through the client's own
// alarm path (distributor, alarm model, the canvas's objects starting to blink). A 10 ms timer
// on the GUI thread measures how late the event loop serves it during the alarms.
//
// Goals: pan and zoom at 60 frames per second or more (run it under xvfb-run so every frame
// reaches an X server; without a display it paints offscreen and says so); the GUI event loop is
// never more than 50 ms late while the alarms arrive.
//
// Usage: bench_emappage [alarm seconds = 20] [alarms per second = 100]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "alarm/model_alarms.h"
#include "alarmstormfleet.h"
#include "benchgoal.h"
#include "benchsite.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevicesmodel.h"
#include "emap/kveditemapwidget.h"
#include "emap/kvemap.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "emap/widget_emap.h"
#include "emap/widget_emap_movepanel.h"
#include "emap/widget_emap_object.h"
#include "emapplan.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace KvStorm;

constexpr int kObjects = 500;
constexpr int kRecorders = (kObjects + ChannelsPerRecorder - 1) / ChannelsPerRecorder;
constexpr int kFrames = 300;
constexpr double kGoalFps = 60;
constexpr qint64 kGoalLatencyMs = 50;
constexpr int kProbeIntervalMs = 10;

// The map and its objects, stored as a map opened and saved before is (so it opens in view
// mode with its objects). Object k stands for channel k of the tree; its id.
qint64 storeMap(const QList<qint64>& channelIds)
{
    QDir().mkpath(KVEmapPictureFolder::folder());
    const QString path = KVEmapPictureFolder::folder() + QStringLiteral("plan.jpg");
    if (!KvBench::floorPlan(4000, 3000).save(path, "JPG", 85))
        return -1;
    KVEmap map(QStringLiteral("plan"), path);
    KVDatabase db;
    db.beginTransaction();
    if (!KVEmapTable().addEmap(&map))
        return -1;
    // A stored view: the map opens in view mode with its objects.
    map.ZoomRate = 0.5;
    map.Width = 200;
    map.Height = 150;
    if (!KVEmapTable().updateEmap(&map))
        return -1;
    KVEmapObjectTable objects;
    for (int k = 0; k < channelIds.size(); ++k) {
        KVEmapObject object;
        object.Type = KVEmapObject::Channel;
        object.EmapID = map.ID;
        object.ChannelID = channelIds.at(k);
        object.Name = QStringLiteral("camera %1").arg(k + 1);
        // A grid of 25 x 20 over the picture.
        object.CoordinateX = 80 + (k % 25) * 155;
        object.CoordinateY = 70 + (k / 25) * 145;
        if (!objects.addObject(&object))
            return -1;
    }
    db.commitTransaction();
    return map.ID;
}

// Objects showing the motion alarm's icon: those whose channel's alarm reached the canvas.
int alarmedObjects(const KVEditEmapWidget& canvas)
{
    const QList<Widget_emap_Object*> objects = canvas.findChildren<Widget_emap_Object*>();
    return int(std::count_if(objects.begin(), objects.end(), [](const Widget_emap_Object* object) {
        const QLabel* motion = object->findChild<QLabel*>(QStringLiteral("m_motion"));
        return motion && !motion->isHidden();
    }));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!KvBench::useOffscreenHome(home, true))
        return 2;
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*.warning=false"));
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 20;
    const int rate = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 100;

    if (!KvBench::prepareSiteClient())
        return 2;
    Model_Alarms::registerService();
    KVEMapsModel::registerService();

    // The stored site: the fleet's recorders in one group; the first 500 channels stand on the map.
    const QList<qint64> channelIds = KvBench::storeFleetSite(kRecorders);
    if (channelIds.size() != kRecorders * ChannelsPerRecorder) {
        std::fprintf(stderr, "cannot store the group tree\n");
        return 2;
    }
    const qint64 mapId = storeMap(channelIds.mid(0, kObjects));
    if (mapId < 0) {
        std::fprintf(stderr, "cannot store the map\n");
        return 2;
    }

    // The client's own path: the stand-in serves the fleet, the devices model logs the stored
    // recorders in, the distributor hands their alarms to the alarm model.
    QKVAdapterInit();
    KVAdapterControl::setTiming(1, 20, 200);
    QString error;
    if (!KVAdapterControl::loadFleetJson(fleetJson(kRecorders), &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return 2;
    }
    auto distributor = std::make_unique<DevMsgDistributor>();
    Model_ServiceLocator locator;
    locator.createLoginServices();
    locator.createServices();
    KVDevicesModel* devicesModel = Model_ServiceLocator::devicesModel();
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (!devicesModel || !groups || !Model_ServiceLocator::alarmsModel()) {
        std::fprintf(stderr, "the services did not start\n");
        return 2;
    }
    // As a started main window does: every placement listens to its recorder's alarms.
    for (KVGroup* group : groups->groups()) {
        for (KVGroupDevice* placement : group->groupDevices())
            placement->setAlarmSubscribed(true);
    }

    // The page as the main window shows it, the map open.
    widget_Emap page;
    page.resize(1280, 800);
    page.show();
    QApplication::processEvents();
    QElapsedTimer openClock;
    openClock.start();
    page.showMap(int(mapId));
    QApplication::processEvents();
    const qint64 openMs = openClock.elapsed();
    auto* canvas = page.findChild<KVEditEmapWidget*>();
    const int shownObjects = canvas ? int(canvas->findChildren<Widget_emap_Object*>().size()) : 0;
    if (!canvas || page.currentMapId() != int(mapId) || shownObjects != kObjects) {
        std::fprintf(stderr, "the map did not open with its %d objects (%d)\n", kObjects, shownObjects);
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    for (int frame = 0; frame < kFrames; ++frame) {
        if ((frame / 30) % 2 == 0)
            canvas->forwordToRight();
        else
            canvas->forwordToDown();
        canvas->repaint();
        QApplication::processEvents();
    }
    const double panFps = kFrames * 1000.0 / qMax<qint64>(1, timer.elapsed());
    QSlider* slider = canvas->movePanel()->slider();
    timer.restart();
    for (int frame = 0; frame < kFrames; ++frame) {
        slider->setValue(33 + (frame * 7) % 297);
        canvas->repaint();
        QApplication::processEvents();
    }
    const double zoomFps = kFrames * 1000.0 / qMax<qint64>(1, timer.elapsed());

    // The alarms: once the recorders are logged in, a thread raises motion alarms on the map's
    // channels at a steady rate in 10 ms slices.
    const QList<KVDevice*> devices = devicesModel->devices();
    if (!allLoggedIn(devices))
        return 2;
    LatenessProbe probe(kProbeIntervalMs, seconds);
    qint64 reachedMap = 0;
    QObject::connect(Model_ServiceLocator::alarmsModel(), &Model_Alarms::sendAlarmInfoForEmap,
        [&](Model_Alarm*, KVGroupChannel*) { ++reachedMap; });
    std::atomic<bool> stop { false };
    std::atomic<qint64> raised { 0 };
    std::unique_ptr<QThread> storm(QThread::create([&] {
        auto next = std::chrono::steady_clock::now();
        qint64 n = 0;
        qint64 slices = 0;
        while (!stop.load()) {
            const qint64 due = ++slices * rate / 100;
            // The rate is the one raised: a request that the channel's motion detection turns
            // down raises nothing, so requests go on until enough were raised (bounded).
            const qint64 maxRequests = 4 * (rate / 100 + 1);
            for (qint64 requests = 0; raised.load() < due && requests < maxRequests; ++requests, ++n) {
                const int object = int(n % kObjects);
                raised
                    += KVAdapterControl::raiseAlarm(QStringLiteral("r%1").arg(object / ChannelsPerRecorder),
                        191, object % ChannelsPerRecorder, (n / kObjects) % 2 == 0);
            }
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }));
    probe.start();
    storm->start();
    QTimer::singleShot(seconds * 1000, &app, [&] {
        stop = true;
        storm->wait();
        probe.stop();
        app.quit();
    });
    app.exec();
    const int alarmed = alarmedObjects(*canvas);

    std::printf("e-map page, one map of %d objects, platform %s\n", kObjects,
        qPrintable(QGuiApplication::platformName()));
    std::printf("  open: %lld ms\n", static_cast<long long>(openMs));
    std::printf(
        "  alarms: %d s at %d/s asked, %lld raised, %lld reached the map, %d objects showing motion\n",
        seconds, rate, static_cast<long long>(raised.load()), static_cast<long long>(reachedMap), alarmed);

    KvBench::Goals goals;
    goals.atLeast("e-map page, pan", panFps, kGoalFps, "frames/s");
    goals.atLeast("e-map page, zoom", zoomFps, kGoalFps, "frames/s");
    goals.below("e-map page, event loop lateness, worst", double(probe.worst()), kGoalLatencyMs, "ms");

    page.close();
    QKVAdapterRelease();
    return goals.exitCode();
}
