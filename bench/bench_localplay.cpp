// Local file plays of the simulated library as a local playback page drives them:
//  1. the time to the first picture after starting a day of 48 record files, and after a seek
//     into the 41st file (goal: under 300 ms each, median of 5 runs);
//  2. 16 plays at normal speed, each into a surface of its own that repaints in its paint event:
//     the share of the files' frames that were drawn (goal: every one) and the CPU the process
//     spent per second of wall time (goal: under one core). The GUI thread waits in its event
//     loop as the client's does, so what it costs is what the tiles' pictures cost.
//
// Usage: bench_localplay [seconds per file = 10] [frames per second = 10]
// Runs in a temporary HOME of its own; the record files are written there first (not measured).

#include "benchgoal.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "platform/adapter/qkvosadapter.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int Files = 48;
constexpr int Runs = 5;
constexpr int Tiles = 16;
constexpr qint64 Second = 1'000'000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Serves events for ms milliseconds, sleeping in the event loop between them.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Surface : public QWidget
{
public:
    KVAdapterHandle play = nullptr;
    int port = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (port == 0 || !QKVAdapterPlayNSynchroRePaint(play, port))
            QPainter(this).fillRect(rect(), Qt::black);
    }
};

std::atomic<int> drawn[Tiles];

void countDrawn(QPainter*, int, int, void* user, int, int)
{
    ++drawn[reinterpret_cast<quintptr>(user)];
}

struct Play
{
    KVAdapterHandle handle = nullptr;
    int port = 0;
};

Play start(const std::vector<LocalPlayFileEntry>& entries, QWidget* surface, QObject* receiver)
{
    LocalPlayOpenRequest open {};
    open.surface = surface;
    open.flags = 64;
    LocalFileListPlayRequest list {};
    list.receiver = receiver;
    list.context = receiver;
    list.entries = entries.data();
    list.count = int(entries.size());
    Play play;
    play.handle = QKVAdapterStartLocalFileListPlay(&open, &list);
    play.port = list.port;
    return play;
}

// Waits, serving events, until the play shows a picture at or after the time (0: any picture).
double waitForPicture(const Play& play, qint64 atLeast, const QElapsedTimer& since)
{
    while (since.elapsed() < 10000) {
        const qint64 shown = QKVAdapterGetCurPlayedTime(play.handle, play.port, 256, 0);
        if (shown != 0 && shown >= atLeast)
            return double(since.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    const int rate = argc > 2 ? qMax(1, atoi(argv[2])) : 10;
    if (QKVAdapterInit() != 0) {
        std::fprintf(stderr, "the library did not start\n");
        return 1;
    }

    // A day of record files, one after the other with a second between them.
    const qint64 dayStart = QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    std::vector<LocalPlayFileEntry> entries(Files);
    std::memset(entries.data(), 0, entries.size() * sizeof(LocalPlayFileEntry));
    QImage picture(352, 288, QImage::Format_RGB32);
    for (int f = 0; f < Files; ++f) {
        const QString path = home.filePath(QStringLiteral("day%1.264").arg(f, 2, 10, QLatin1Char('0')));
        const qint64 begin = dayStart + qint64(f) * (seconds + 1) * Second;
        KVVideoFileWriter writer;
        if (!writer.open(path, picture.width(), picture.height(), rate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        for (int i = 0; i < seconds * rate; ++i) {
            picture.fill(QColor::fromHsv((f * 40 + i * 3) % 360, 160, 200));
            writer.writeFrame(picture, begin + qint64(i) * Second / rate);
        }
        writer.close();
        const QByteArray name = path.toUtf8();
        std::memcpy(entries[f].path, name.constData(), size_t(name.size()));
        entries[f].begin = begin;
        entries[f].end = begin + qint64(seconds * rate - 1) * Second / rate;
    }

    std::vector<double> firstPicture;
    std::vector<double> afterSeek;
    QObject receiver;
    for (int run = 0; run < Runs; ++run) {
        Surface surface;
        surface.resize(400, 269);
        surface.show();
        QElapsedTimer timer;
        timer.start();
        const Play play = start(entries, &surface, &receiver);
        surface.play = play.handle;
        surface.port = play.port;
        firstPicture.push_back(play.handle ? waitForPicture(play, 0, timer) : -1);
        const qint64 target = entries[40].begin + qint64(seconds) * Second / 2;
        timer.restart();
        QKVAdapterSetPlayTimePosEx(play.handle, play.port, target);
        afterSeek.push_back(waitForPicture(play, target - Second / rate, timer));
        QKVAdapterStopLocalPlayHandle(play.handle);
    }
    KvBench::Goals goals;
    goals.holds("every run showed its first picture and the one after the seek",
        std::none_of(firstPicture.begin(), firstPicture.end(), [](double ms) { return ms < 0; })
            && std::none_of(afterSeek.begin(), afterSeek.end(), [](double ms) { return ms < 0; }));
    goals.below("first picture of a 48-file day, median", median(firstPicture), 300, "ms");
    goals.below("first picture after a seek, median", median(afterSeek), 300, "ms");

    // Sixteen tiles at normal speed.
    // The page owns its surfaces.
    QWidget page;
    std::vector<Surface*> surfaces;
    std::vector<Play> plays;
    page.resize(1600, 1080);
    page.show();
    for (int t = 0; t < Tiles; ++t) {
        auto* surface = new Surface;
        surface->setParent(&page);
        surface->setGeometry((t % 4) * 400, (t / 4) * 270, 400, 269);
        surface->show();
        const Play play = start(entries, surface, &receiver);
        surface->play = play.handle;
        surface->port = play.port;
        QKVAdapterPlayRegisterDrawFun(
            play.handle, play.port, countDrawn, reinterpret_cast<void*>(quintptr(t)), surface);
        plays.push_back(play);
        surfaces.push_back(std::move(surface));
    }
    // Settle, then measure a whole number of seconds inside the first file. Each tile's share is
    // its pictures drawn against the frames its played time passed over: the counts are read
    // before the played times at the start, and the plays are paused before both are read at the
    // end, so that no frame counts as played without its picture having had the time to be drawn.
    runEventLoop(500);
    const int measured = qMin(4, seconds - 2);
    std::vector<int> drawnBefore(Tiles);
    std::vector<qint64> playedBefore(Tiles);
    for (int t = 0; t < Tiles; ++t)
        drawnBefore[size_t(t)] = drawn[t].load();
    for (int t = 0; t < Tiles; ++t)
        playedBefore[size_t(t)]
            = QKVAdapterGetCurPlayedTime(plays[size_t(t)].handle, plays[size_t(t)].port, 256, 0);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEventLoop(measured * 1000);
    const double cpu = (cpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
    for (const Play& play : plays)
        QKVAdapterSetPlayMode(play.handle, play.port, KVPlayPause, 256, 0, 0);
    runEventLoop(300);
    double leastShare = 1e9;
    int leastDrawn = 0;
    qint64 leastPlayed = 0;
    for (int t = 0; t < Tiles; ++t) {
        const qint64 played
            = (QKVAdapterGetCurPlayedTime(plays[size_t(t)].handle, plays[size_t(t)].port, 256, 0)
                  - playedBefore[size_t(t)])
            * rate / Second;
        const int pictures = drawn[t].load() - drawnBefore[size_t(t)];
        const double share = played > 0 ? 100.0 * pictures / double(played) : 0;
        if (share < leastShare) {
            leastShare = share;
            leastDrawn = pictures;
            leastPlayed = played;
        }
    }
    std::printf(
        "16 tiles at x1 for %d s: the tile that drew fewest drew %d pictures of the %lld frames it played\n",
        measured, leastDrawn, static_cast<long long>(leastPlayed));
    // The share means something only when the tile played on at normal speed meanwhile.
    goals.atLeast(
        "16 tiles at x1, frames played by that tile", double(leastPlayed), 0.9 * measured * rate, "frames");
    goals.atLeast(
        "16 tiles at x1, share of the frames played that the fewest-drawing tile drew", leastShare, 100, "%");
    goals.below("16 tiles at x1, process CPU", cpu, 1, "cores");
    for (const Play& play : plays)
        QKVAdapterStopLocalPlayHandle(play.handle);
    QKVAdapterRelease();
    return goals.exitCode();
}
