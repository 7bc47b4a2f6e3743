// Record downloads: the download dialog of a playback tile opening on a searched day of 1 000
// recordings (goal: under 200 ms), and the simulated recorder writing an hour of recording to a
// playable file at its default pace (goal: under 5 s). Exits non-zero when a goal is missed or a
// step fails.
//
//   bench_filedownload [rounds=5]
//
// Runs under Xvfb (DISPLAY set) or with QT_QPA_PLATFORM=offscreen.

#include "benchgoal.h"
#include "benchhome.h"
#include "kvplayfixture.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvindexobject.h"
#include "playback/widget_playback_filedownload.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int Segments = 1000;
constexpr qint64 OpenGoalMs = 200;
constexpr qint64 WriteGoalMs = 5000;
const QDate Day(2024, 2, 19);

const QByteArray Fleet = R"({"recorders": [
  {"id": "bench", "name": "Bench DVR", "profile": "older", "channels": 4, "address": "10.71.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

// A page with the least a playback tile needs: main passes the same object as both the widget and
// the KvIndexObject, and the overrides do nothing because the measured steps need no playback or
// full screen.
class BenchPage : public QWidget, public KvIndexObject
{
public:
    void stopPlayback() override { }
    void FullScreen() override { }
    bool isFullScreen() const override { return false; }
};

// Receives a download's progress events through the event loop. Both flags latch, so a later
// progress event cannot undo a completion or a failure, and either one ends the wait.
class Sink : public QObject
{
public:
    bool complete = false;
    bool failed = false;
    // May be null; the flags are then still recorded and nothing is woken.
    QEventLoop* waiting = nullptr; // ended when the download ends

protected:
    void customEvent(QEvent* event) override
    {
        if (auto* e = dynamic_cast<KVDeviceEvent*>(event); e && int(e->type()) == KVEventDownloadProgress) {
            complete = complete || e->code() == KVDownloadComplete;
            failed = failed || e->code() == KVDownloadFailed;
            if ((complete || failed) && waiting)
                waiting->quit();
        }
    }
};

// The time covers construction, showing and one pass over the pending events, so layout and
// painting queued by show() count. The row check and the dialog's destruction come after the clock
// is read.
qint64 openDialog(Widget_Playback_Video* tile, bool* filled)
{
    QElapsedTimer clock;
    clock.start();
    auto dialog = std::make_unique<Widget_Playback_FileDownload>(nullptr, tile);
    dialog->show();
    QCoreApplication::processEvents();
    const qint64 ms = clock.elapsed();
    *filled = dialog->fileTable()->rowCount() == Segments;
    return ms;
}

// Runs one download from start to its final event and deletes the file, so each round writes anew.
// A refused start, a reported failure and a timeout all leave ok false; the returned time then
// says nothing about writing speed.
qint64 writeHour(KVAdapterHandle connection, const QString& path, bool* ok)
{
    Sink sink;
    KVRecordSegment segment = KVAdapterControl::recordSegment(Day, QTime(10, 0), QTime(11, 0), 1, 1u << 30);
    KVDownloadTarget target;
    std::memset(&target, 0, sizeof target);
    const QByteArray bytes = path.toUtf8();
    // Copies at most 259 bytes into the zeroed struct, so a zero byte still ends the path; a path
    // of 300 bytes would lose its last 41.
    std::memcpy(target.path, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), 259)));
    target.format = 1;
    // The request holds addresses of this function's locals, which therefore have to live until
    // the download is stopped below.
    KVDownloadRequest request {};
    request.segment = &segment;
    request.target = &target;
    request.receiver = &sink;
    request.context = &sink;
    // The client waits in its event loop as it does beside a download, without spinning.
    QEventLoop loop;
    sink.waiting = &loop;
    // Gives up after 4 * 5000 ms = 20 s, so a download that never reports its end cannot hang the
    // run. With the loop as context, the timer dies with it when the download ends sooner.
    QTimer::singleShot(4 * WriteGoalMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    const KVAdapterHandle download = QKVAdapterStartDownloadRecord(connection, &request);
    if (download)
        loop.exec();
    // The loop is declared after the sink and so destroyed before it; clearing the pointer keeps
    // the sink from holding a dangling one.
    sink.waiting = nullptr;
    const qint64 ms = clock.elapsed();
    *ok = download && sink.complete;
    // Stops the download on every path that started one, the timeout included, before the file is
    // removed.
    if (download)
        QKVAdapterStopDownloadRecord(connection, download);
    QFile::remove(path);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    QApplication app(argc, argv);
    // Text that is not a number converts to 0, which qMax raises to one round.
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    if (!KvBench::installFactoryDatabase())
        return 2;

    BenchPage page;
    page.resize(900, 700);
    auto* ruler = new Widget_Playback_TimeCtrl(&page);
    auto* tile = new Widget_Playback_Video(&page, &page, ruler);
    tile->setIndex(0);
    tile->setDate(Day);
    for (int i = 0; i < Segments; ++i) {
        // Starts lie 86 s apart and recordings last 80 s, so none overlap. The last starts at 999
        // * 86 = 85914 s and ends at 85994 s, before the 86400 s at which QTime would wrap to
        // midnight.
        const int second = i * 86;
        KVRecordSegment s = KVAdapterControl::recordSegment(
            Day, QTime(0, 0).addSecs(second), QTime(0, 0).addSecs(second + 80), 1, 1u << 24);
        // Entries go in under index 0, the one given to the tile above.
        ruler->addEntry(0, KVRecordEntry::fromSegment(s));
    }

    if (QKVAdapterInit() != 0)
        return 2;
    QString error;
    if (!KVAdapterControl::loadFleetJson(Fleet, &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return 2;
    }
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    // Noon of the following day puts the whole searched day in the recorder's past. The factor
    // 1000 turns milliseconds into microseconds.
    KVAdapterControl::setRecorderClock(
        QStringLiteral("bench"), QDateTime(Day.addDays(1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() * 1000);
    // One recording from 9 to 12 encloses the hour from 10 to 11 that writeHour asks for.
    KVAdapterControl::setRecordings(QStringLiteral("bench"), 0, Day,
        { KVAdapterControl::recordSegment(Day, QTime(9, 0), QTime(12, 0), 1, 1u << 30) });
    KvTest::AdapterLogins logins;
    const KVAdapterHandle connection = logins.connect("10.71.0.2", "admin", "pw");
    if (!connection) {
        std::fprintf(stderr, "no connection to the simulated recorder\n");
        return 2;
    }

    // The first window of the process loads fonts and styles the running client has long loaded.
    bool warmed = false;
    openDialog(tile, &warmed);

    qint64 worstOpen = 0;
    qint64 worstWrite = 0;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        bool filled = false;
        const qint64 open = openDialog(tile, &filled);
        bool written = false;
        const qint64 write = writeHour(connection, home.filePath(QStringLiteral("hour.264")), &written);
        std::printf("round %d: dialog opened in %lld ms, an hour written in %lld ms\n", round + 1,
            static_cast<long long>(open), static_cast<long long>(write));
        // One incomplete round fails the whole run, even if its times are within the goals.
        ok = ok && filled && written;
        worstOpen = qMax(worstOpen, open);
        worstWrite = qMax(worstWrite, write);
    }
    QKVAdapterRelease();
    KvBench::Goals goals;
    goals.holds("every dialog filled and every download complete", ok);
    goals.below("download dialog open, worst", double(worstOpen), double(OpenGoalMs), "ms");
    goals.below("an hour written, worst", double(worstWrite), double(WriteGoalMs), "ms");
    return goals.exitCode();
}
