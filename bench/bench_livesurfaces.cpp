// How much of the processor the live-view page costs with every tile of its grid previewing: the
// page as the main window holds it (channel tree, tile grid, control bar, the application's
// style sheet), over simulated recorders of 16 channels stored as the client's own devices and
// logged in through its device list. The operator picks the first layout with as many tiles as
// are measured (64: the 8 x 8 layout; 128: the largest), then fills it tile by tile: a click on
// the tile, a double click on the next channel in the tree. Every channel previews its sub
// stream (352 x 288, 25 pictures per second) unless --main is given.
//
// Measures over the given number of seconds the pictures painted per tile per second (paint
// events of the tiles' video surfaces while they play), the GUI thread's CPU time and the whole
// process's (the stand-in composes pictures on threads of its own), and how late a 10 ms timer
// of the GUI thread runs. Goals: every tile has its preview and shows 24 pictures per second or
// more; 64 tiles: the whole process under one core; 128 tiles: the GUI thread under one core.
// Without --surfaces both grids run, one after the other. Exits non-zero when a goal is missed.
//
//   bench_livesurfaces [seconds=10] [--surfaces N (1 to 128)] [--main] [--screenshot file.png]
//
// Pictures reach a screen only under an X server: run it under xvfb-run (as scripts/bench.sh
// does). Without a display it paints offscreen and says so. Runs in a temporary HOME of its own.

#include "benchgoal.h"
#include "benchsite.h"

#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "liveview/kvvideoscreen.h"
#include "liveview/mainviewtree.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videoscreen.h"
#include "liveview/widget_mainview.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvuser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using KvStorm::ChannelsPerRecorder;

// A timer-paced stream may lose a picture now and then; a tile that shows fewer than this has
// fallen behind its 25 per second.
constexpr double LeastPicturesPerSecond = 24.0;
constexpr int ProbeIntervalMs = 10;
constexpr int WarmUpMs = 2000;

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Counts the paint events of the tiles' video surfaces while they play: each one has the
// library paint the tile's latest picture.
class PaintCounter : public QObject
{
public:
    quint64 painted = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto* surface = static_cast<const VideoScreen*>(watched);
            painted += surface->isPlaying() ? 1 : 0;
        }
        return false;
    }
};

// The application's style sheet, as the program's start-up sets it.
void applyStyleSheet(QApplication& app)
{
    QFile file(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    if (file.open(QIODevice::ReadOnly))
        app.setStyleSheet(QTextStream(&file).readAll());
}

// The group's channels in tree order, each once.
QList<KVGroupChannel*> treeChannels(KVGroup* group)
{
    QList<KVGroupChannel*> channels;
    for (KVGroupDevice* placement : group->groupDevices())
        channels += placement->channels();
    return channels;
}

bool everyChannelAvailable(KVGroup* group)
{
    for (KVGroupDevice* placement : group->groupDevices()) {
        if (placement->deviceStatus() != DEV_LOGIN)
            return false;
        for (const KVGroupChannel* channel : placement->channels()) {
            if (channel->previewState() != KVGroupChannel::Available)
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!KvBench::useOffscreenHome(home, true))
        return 2;
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*.warning=false"));

    int seconds = 10;
    QList<int> grids { 64, 128 };
    bool mainStream = false;
    QString screenshot;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--surfaces") && i + 1 < args.size())
            grids = { qBound(1, args[++i].toInt(), 128) };
        else if (args[i] == QLatin1String("--main"))
            mainStream = true;
        else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else if (args[i].toInt() > 0)
            seconds = args[i].toInt();
    }
    const int largest = *std::max_element(grids.begin(), grids.end());
    const int recorders = (largest + ChannelsPerRecorder - 1) / ChannelsPerRecorder;

    if (!KvBench::prepareSiteClient())
        return 2;
    DevMsgDistributor::registerService();
    applyStyleSheet(app);
    if (KvBench::storeFleetSite(recorders).size() != recorders * ChannelsPerRecorder) {
        std::fprintf(stderr, "cannot store the group tree\n");
        return 2;
    }

    // The client's own path: the stand-in serves the fleet, the device list logs the stored
    // recorders in as the super user's start does.
    if (QKVAdapterInit() != 0) {
        std::fprintf(stderr, "the device library did not start\n");
        return 2;
    }
    KVAdapterControl::setTiming(1, 20, 200);
    QString error;
    if (!KVAdapterControl::loadFleetJson(KvStorm::fleetJson(recorders), &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return 2;
    }
    Model_ServiceLocator locator;
    locator.createLoginServices();
    auto* user = new KVUser;
    user->ID = 1;
    user->Name = QStringLiteral("super");
    user->Type = KVUserType_Super;
    Model_ServiceLocator::setCurUser(user);
    locator.createServices();
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    KVGroup* group = groups ? groups->groups().value(0) : nullptr;
    if (!devices || !group) {
        std::fprintf(stderr, "the services did not start\n");
        return 2;
    }
    devices->startConnections();
    if (!KvStorm::waitFor([group] { return everyChannelAvailable(group); }, 60000)) {
        std::fprintf(stderr, "not every recorder logged in with its channels\n");
        return 2;
    }
    const QList<KVGroupChannel*> channels = treeChannels(group);

    KvBench::Goals goals;
    const auto runGrid = [&](int tiles) {
        Widget_MainView page;
        page.setWindowTitle(QStringLiteral("Live view"));
        page.resize(1280, 960);
        page.show();
        const bool exposed = KvStorm::waitFor(
            [&page] { return page.windowHandle() && page.windowHandle()->isExposed(); }, 10000);
        page.groupTree()->expandAll();
        if (mainStream) {
            for (KVGroupDevice* placement : group->groupDevices())
                page.mainStreamAll1(placement);
        }

        // The layout menu's choice, then tile by tile: a click selects the tile, a double click
        // on a channel of the tree opens it there.
        page.switchScreenLayout(Widget_MainView::layoutForChannelCount(tiles));
        KVVideoScreen* grid = page.videoScreen();
        const QVector<PreviewVideoFrame*> frames = grid->videos();
        const int shown = int(std::count_if(
            frames.begin(), frames.end(), [](const PreviewVideoFrame* frame) { return frame->isVisible(); }));
        for (int i = 0; i < tiles && i < frames.size() && i < channels.size(); ++i) {
            grid->setSelectedVideo(frames.at(i));
            page.doTreeItemDoubleClicked(groups->indexOfItem(channels.at(i)));
        }

        // Each tile previewing, with a first picture from its recorder.
        PaintCounter counter;
        std::vector<int> ports;
        for (PreviewVideoFrame* frame : frames) {
            PreviewVideo* video = frame->previewVideo();
            if (!frame->channel() || !video->isPreviewing())
                continue;
            video->surface()->installEventFilter(&counter);
            ports.push_back(video->port());
        }
        KvStorm::waitFor(
            [&ports] {
                return std::all_of(ports.begin(), ports.end(),
                    [](int port) { return KVAdapterControl::previewFrameCount(port) > 0; });
            },
            10000);
        std::printf("live-view page, %d tiles shown, %d previewing (%s stream), window %s, platform %s\n",
            shown, int(ports.size()), mainStream ? "main" : "sub", exposed ? "exposed" : "NOT EXPOSED",
            qPrintable(QGuiApplication::platformName()));

        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < WarmUpMs)
            app.processEvents(QEventLoop::AllEvents, 50);
        const quint64 paintedBefore = counter.painted;
        quint64 framesBefore = 0;
        for (int port : ports)
            framesBefore += KVAdapterControl::previewFrameCount(port);
        KvStorm::LatenessProbe probe(ProbeIntervalMs, seconds);
        const double cpuBefore = processCpuSeconds();
        const double guiCpuBefore = threadCpuSeconds();
        clock.restart();
        probe.start();
        // The figures are taken when the time is up, before a screenshot takes its own.
        double wall = 0;
        double cpu = 0;
        double guiCpu = 0;
        quint64 painted = 0;
        quint64 made = 0;
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &app, [&]() {
            wall = double(clock.elapsed()) / 1000.0;
            cpu = processCpuSeconds() - cpuBefore;
            guiCpu = threadCpuSeconds() - guiCpuBefore;
            painted = counter.painted - paintedBefore;
            for (int port : ports)
                made += KVAdapterControl::previewFrameCount(port);
            made -= framesBefore;
            probe.stop();
            if (!screenshot.isEmpty()) {
                // On a display, what the screen shows; offscreen, what the page paints.
                QPixmap shot;
                if (QGuiApplication::platformName() == QLatin1String("xcb"))
                    shot = page.screen()->grabWindow(0, page.x(), page.y(), page.width(), page.height());
                if (shot.isNull())
                    shot = page.grab();
                QString path = screenshot;
                if (grids.size() > 1)
                    path.replace(QStringLiteral(".png"), QStringLiteral("-%1.png").arg(tiles));
                std::printf("screenshot %s: %s\n", qPrintable(path), shot.save(path) ? "saved" : "FAILED");
            }
            QCoreApplication::quit();
        });
        app.exec();

        const double previews = double(ports.size());
        const double perTile = ports.empty() ? 0 : double(painted) / wall / previews;
        std::printf("%.1f s: %llu pictures painted (%.1f per tile per second), %llu frames came (%.1f per "
                    "tile per second)\n",
            wall, static_cast<unsigned long long>(painted), perTile, static_cast<unsigned long long>(made),
            ports.empty() ? 0 : double(made) / wall / previews);
        const double guiCores = guiCpu / wall;
        const double processCores = cpu / wall;
        std::printf(
            "CPU: GUI thread %.2f s = %.0f%% of one core; whole process %.2f s = %.0f%% (other threads "
            "%.0f%%), %.0f us per painted picture\n",
            guiCpu, 100.0 * guiCores, cpu, 100.0 * processCores, 100.0 * (cpu - guiCpu) / wall,
            painted ? cpu * 1e6 / double(painted) : 0.0);
        std::printf("GUI event loop lateness: worst %lld ms, p99 %lld ms\n",
            static_cast<long long>(probe.worst()), static_cast<long long>(probe.p99()));
        const QByteArray name = QByteArray::number(tiles) + " surfaces";
        goals.atLeast((name + ", previews").constData(), previews, tiles, "surfaces");
        goals.atLeast(
            (name + ", pictures per surface").constData(), perTile, LeastPicturesPerSecond, "per s");
        // The whole page for the usual layout, and the GUI thread for the largest one.
        if (tiles <= 64)
            goals.below((name + ", whole process CPU").constData(), processCores, 1.0, "cores");
        else
            goals.below((name + ", GUI thread CPU").constData(), guiCores, 1.0, "cores");
        page.stopAllPreview();
    };
    for (int tiles : grids)
        runGrid(tiles);

    for (KVDevice* device : devices->devices())
        device->closeConnection(true);
    Model_ServiceLocator::setCurUser(nullptr);
    QKVAdapterRelease();
    return goals.exitCode();
}
