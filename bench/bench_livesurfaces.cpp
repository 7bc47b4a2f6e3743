// How much of the processor live video surfaces cost: one window with a grid of video surfaces
// of the widget kit, each showing a live preview of a channel of the demo fleet (the fleet file
// beside the executable; recorders of 16 channels are added when it has too few channels) at 25
// frames per second, with a draw callback painting an overlay, as the live view does. Measures
// over the given number of seconds the pictures painted per surface per second, the GUI
// thread's CPU time and the whole process's (the stand-in renders on threads of its own).
// Goals: every surface has its preview and shows 25 pictures per second; 64 surfaces: the whole
// process under one core; 128 surfaces (the largest layout): the GUI thread under one core.
// Without --surfaces both grids run, one after the other. Exits non-zero when a goal is missed.
//
//   bench_livesurfaces [seconds=10] [--surfaces N] [--main] [--no-overlay] [--opaque]
//                      [--screenshot file.png]
//
// --opaque marks the surfaces as painting every pixel themselves, so that the window is not
// repainted under them for each picture.
//
// Runs under Xvfb (DISPLAY set) or with QT_QPA_PLATFORM=offscreen.

#include "benchgoal.h"
#include "common/kvappinfo.h"
#include "common/model_servicelocator.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/widget_video.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A surface that counts the pictures the library painted into it.
class CountingVideo : public Widget_Video
{
public:
    using Widget_Video::Widget_Video;
    quint64 painted = 0;

protected:
    bool repaintByAdapter() override
    {
        const bool done = Widget_Video::repaintByAdapter();
        painted += done ? 1 : 0;
        return done;
    }
};

// The overlay: a frame around the picture and a badge drawn from an image made once, the way a
// client keeps its callbacks cheap.
struct Overlay
{
    QImage badge;
};

void drawOverlay(QPainter* painter, int width, int height, void* user, int left, int top)
{
    const auto* overlay = static_cast<const Overlay*>(user);
    painter->setPen(QPen(QColor(80, 241, 241), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(left + 1, top + 1, width - 2 * left - 3, height - 2 * top - 3);
    painter->drawImage(width - left - overlay->badge.width() - 4, top + 4, overlay->badge);
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

constexpr double PicturesPerSecond = 25.0;
// A timer-paced stream may lose a picture now and then; a surface that shows fewer than this
// has fallen behind.
constexpr double LeastPicturesPerSecond = 24.0;

struct Recorder
{
    QByteArray host;
    int port = 0;
    QByteArray user;
    QByteArray password;
    int channels = 0;
};

// Recorders of 16 channels, enough for the surfaces, when the demo fleet is too small.
QList<Recorder> generatedFleet(int channels)
{
    QList<Recorder> fleet;
    QJsonArray recorders;
    for (int i = 0; i * 16 < channels; ++i) {
        const QString address = QStringLiteral("10.60.%1.%2").arg(i / 200).arg(i % 200 + 1);
        recorders.append(QJsonObject { { "id", QStringLiteral("g%1").arg(i) }, { "profile", "nvr" },
            { "channels", 16 }, { "address", address }, { "port", 9000 },
            { "accounts",
                QJsonArray { QJsonObject {
                    { "user", "admin" }, { "password", "Grid-pass1" }, { "rights", "all" } } } } });
        fleet.append({ address.toUtf8(), 9000, "admin", "Grid-pass1", 16 });
    }
    QString error;
    if (!KVAdapterControl::loadFleetJson(
            QJsonDocument(QJsonObject { { "recorders", recorders } }).toJson(QJsonDocument::Compact),
            &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return {};
    }
    return fleet;
}

QList<Recorder> demoFleet()
{
    QFile file(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("kvfleet.json")));
    QList<Recorder> fleet;
    if (!file.open(QIODevice::ReadOnly))
        return fleet;
    const QJsonArray recorders
        = QJsonDocument::fromJson(file.readAll()).object().value("recorders").toArray();
    for (const QJsonValue& v : recorders) {
        const QJsonObject r = v.toObject();
        const QJsonObject account = r.value("accounts").toArray().first().toObject();
        if (!r.value("online").toBool(true))
            continue;
        fleet.append({ r.value("address").toString().toUtf8(), r.value("port").toInt(9000),
            account.value("user").toString().toUtf8(), account.value("password").toString().toUtf8(),
            r.value("channels").toInt() });
    }
    return fleet;
}

class ConnectionSink : public QObject
{
public:
    int lastCode = -1;

protected:
    void customEvent(QEvent* event) override
    {
        if (auto* e = dynamic_cast<KVDeviceEvent*>(event); e && int(e->type()) == KVEventConnectionState)
            lastCode = e->code();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    KVAppInfo::companyName() = QStringLiteral("kelvomar");
    KVAppInfo::fillFromExecutable(
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("Orvik")));
    Model_ServiceLocator::appSettings();

    int seconds = 10;
    QList<int> grids { 64, 128 };
    bool subStream = true;
    bool overlayOn = true;
    bool opaque = false;
    QString screenshot;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--surfaces") && i + 1 < args.size())
            grids = { qBound(1, args[++i].toInt(), 256) };
        else if (args[i] == QLatin1String("--main"))
            subStream = false;
        else if (args[i] == QLatin1String("--no-overlay"))
            overlayOn = false;
        else if (args[i] == QLatin1String("--opaque"))
            opaque = true;
        else if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else if (args[i].toInt() > 0)
            seconds = args[i].toInt();
    }

    if (QKVAdapterInit() != 0) {
        std::fprintf(stderr, "the device library did not start\n");
        return 1;
    }
    const int largest = *std::max_element(grids.begin(), grids.end());
    QList<Recorder> fleet = demoFleet();
    int fleetChannels = 0;
    for (const Recorder& r : fleet)
        fleetChannels += r.channels;
    if (fleetChannels < largest)
        fleet = generatedFleet(largest);
    if (fleet.isEmpty()) {
        std::fprintf(stderr, "no fleet to preview\n");
        return 1;
    }
    KVAdapterControl::setTiming(5, 200, 2000);

    // Connect to every recorder of the fleet and wait for the logins.
    std::vector<std::unique_ptr<ConnectionSink>> sinks;
    std::vector<KVAdapterHandle> connections;
    for (const Recorder& r : fleet) {
        auto sink = std::make_unique<ConnectionSink>();
        KVConnectionRequest request {};
        request.host = r.host.constData();
        request.port = r.port;
        request.user = r.user.constData();
        request.password = r.password.constData();
        request.receiver = sink.get();
        request.context = sink.get();
        connections.push_back(QKVAdapterConnectionStartEx(&request));
        sinks.push_back(std::move(sink));
    }
    QElapsedTimer waited;
    waited.start();
    auto allLoggedIn = [&sinks]() {
        for (const auto& s : sinks) {
            if (s->lastCode != KVConnLoggedIn)
                return false;
        }
        return true;
    };
    while (!allLoggedIn() && waited.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 10);

    KvBench::Goals goals;
    const auto runGrid = [&](int surfaces) {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Live surfaces"));
        window.resize(1280, 800);
        auto* grid = new QGridLayout(&window);
        grid->setContentsMargins(2, 2, 2, 2);
        grid->setSpacing(2);
        const int columns = int(std::ceil(std::sqrt(double(surfaces))));
        std::vector<CountingVideo*> videos;
        for (int i = 0; i < surfaces; ++i) {
            auto* video = new CountingVideo(&window);
            video->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
            grid->addWidget(video, i / columns, i % columns);
            videos.push_back(video);
        }
        window.show();
        app.processEvents();

        Overlay overlay;
        overlay.badge = QImage(44, 14, QImage::Format_ARGB32_Premultiplied);
        overlay.badge.fill(QColor(200, 30, 30, 200));
        {
            QPainter p(&overlay.badge);
            p.setPen(Qt::white);
            QFont font = p.font();
            font.setPixelSize(10);
            font.setBold(true);
            p.setFont(font);
            p.drawText(overlay.badge.rect(), Qt::AlignCenter, QStringLiteral("LIVE"));
        }

        // Channels in fleet order, each once, until every surface has one.
        struct Running
        {
            KVAdapterHandle connection;
            KVAdapterHandle preview;
        };
        std::vector<Running> running;
        for (size_t r = 0; r < fleet.size() && int(running.size()) < surfaces; ++r) {
            if (sinks[r]->lastCode != KVConnLoggedIn)
                continue;
            for (int channel = 0; channel < fleet[int(r)].channels && int(running.size()) < surfaces;
                 ++channel) {
                CountingVideo* video = videos[running.size()];
                PreviewRequest request {};
                request.channel = channel;
                request.subStream = subStream ? 1 : 0;
                request.option12 = 1;
                request.receiver = video;
                request.context = video;
                request.streamKind = 3;
                PreviewWindow target {};
                target.window = video;
                KVAdapterHandle preview = QKVAdapterStartPreview(connections[r], &request, &target);
                if (!preview)
                    continue;
                const int port = kvAdapterHandleId(preview);
                if (overlayOn)
                    QKVAdapterPlayRegisterDrawFun(connections[r], port, &drawOverlay, &overlay, video);
                video->m_deviceHandle = connections[r];
                video->m_streamId = port;
                video->m_adapterRepaint = true;
                running.push_back({ connections[r], preview });
            }
        }
        std::printf("surfaces %d%s, previews %d (%s stream), overlay %s, platform %s\n", surfaces,
            opaque ? " (opaque)" : "", int(running.size()), subStream ? "sub" : "main",
            overlayOn ? "on" : "off", qPrintable(QGuiApplication::platformName()));

        // Warm up, then measure.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2000)
            app.processEvents(QEventLoop::AllEvents, 50);
        quint64 paintedBefore = 0;
        for (const CountingVideo* v : videos)
            paintedBefore += v->painted;
        const double cpuBefore = processCpuSeconds();
        const double guiCpuBefore = threadCpuSeconds();
        clock.restart();
        QTimer::singleShot(seconds * 1000, &app, [&]() {
            if (!screenshot.isEmpty()) {
                // On a display, what the screen shows; offscreen, what the window paints.
                QPixmap shot;
                if (QGuiApplication::platformName() == QLatin1String("xcb"))
                    shot = window.screen()->grabWindow(
                        0, window.x(), window.y(), window.width(), window.height());
                if (shot.isNull())
                    shot = window.grab();
                std::printf("screenshot %s: %s\n", qPrintable(screenshot),
                    shot.save(screenshot) ? "saved" : "FAILED");
            }
            QCoreApplication::quit();
        });
        app.exec();
        const double wall = clock.elapsed() / 1000.0;
        const double cpu = processCpuSeconds() - cpuBefore;
        const double guiCpu = threadCpuSeconds() - guiCpuBefore;
        quint64 painted = 0;
        for (const CountingVideo* v : videos)
            painted += v->painted;
        painted -= paintedBefore;

        const double perSurface = running.empty() ? 0 : painted / wall / double(running.size());
        std::printf("%.1f s: %llu pictures painted (%.1f per surface per second)\n", wall,
            static_cast<unsigned long long>(painted), perSurface);
        const double guiCores = guiCpu / wall;
        const double processCores = cpu / wall;
        std::printf(
            "CPU: GUI thread %.2f s = %.0f%% of one core; whole process %.2f s = %.0f%% (render threads "
            "%.0f%%), %.0f us per painted picture\n",
            guiCpu, 100.0 * guiCores, cpu, 100.0 * processCores, 100.0 * (cpu - guiCpu) / wall,
            painted ? cpu * 1e6 / double(painted) : 0.0);
        const QByteArray name = QByteArray::number(surfaces) + " surfaces";
        goals.atLeast((name + ", previews").constData(), double(running.size()), surfaces, "surfaces");
        goals.atLeast(
            (name + ", pictures per surface").constData(), perSurface, LeastPicturesPerSecond, "per s");
        // The whole grid of the usual layout, and the GUI thread for the largest one.
        if (surfaces <= 64)
            goals.below((name + ", whole process CPU").constData(), processCores, 1.0, "cores");
        else
            goals.below((name + ", GUI thread CPU").constData(), guiCores, 1.0, "cores");
        for (const Running& r : running)
            QKVAdapterStopPreview(r.connection, r.preview);
    };
    for (int surfaces : grids)
        runGrid(surfaces);

    for (KVAdapterHandle c : connections)
        QKVAdapterConnectionStop(c);
    QKVAdapterRelease();
    return goals.exitCode();
}
