// How long the record time ruler takes with a busy recorder: a day search of a demo recorder's
// channel answering 2 000 segments, delivered into one ruler row during the search call as the
// playback page receives them, and a repaint of the ruler with four such rows, at the whole-day
// zoom and at the finest. Goal: each under 20 ms (the slowest of the runs). Exits non-zero when a
// goal is missed.
//
//   bench_timectrl [runs=20] [--width pixels]
//
// Runs under Xvfb (DISPLAY set) or with QT_QPA_PLATFORM=offscreen.

#include "benchhome.h"

#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/kvplaybackrules.h"
#include "playback/widget_playback_timectrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int SegmentCount = 2000;
constexpr double GoalMs = 20.0;
const QString Recorder = QStringLiteral("dvr-older-4");
const QDate Day(2024, 2, 19);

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

class SearchPage : public QObject
{
public:
    Widget_Playback_TimeCtrl* ruler = nullptr;
    int row = 0;

protected:
    void customEvent(QEvent* event) override
    {
        KVRecordSegment segment;
        if (KVPlaybackRules::segmentFromEvent(event, &segment))
            ruler->addEntry(row, KVRecordEntry::fromSegment(segment));
    }
};

// 2 000 recordings over the day: continuous pieces with alarm, motion and other event
// recordings between them, so that bars of every priority overlap.
QList<KVRecordSegment> busyDay()
{
    const int types[] = { 1, 2, 1, 4, 1, 8, 1, 16 };
    QList<KVRecordSegment> segments;
    const int length = 86400 / SegmentCount;
    for (int i = 0; i < SegmentCount; ++i) {
        const QTime from = QTime(0, 0).addSecs(i * length);
        const QTime to = QTime(0, 0).addSecs(qMin(86399, i * length + length + 5));
        segments.append(
            KVAdapterControl::recordSegment(Day, from, to, types[i % 8], quint32(length) * 256000));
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

bool report(const char* what, const Timing& timing)
{
    const bool met = timing.slowest < GoalMs;
    std::printf("%-44s median %7.2f ms, slowest %7.2f ms  %s\n", what, timing.median, timing.slowest,
        met ? "ok" : "GOAL MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    QApplication app(argc, argv);

    int runs = 20;
    int width = 1280;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--width") && i + 1 < args.size())
            width = qMax(172, args[++i].toInt());
        else if (args[i].toInt() > 0)
            runs = args[i].toInt();
    }

    if (QKVAdapterInit() != 0 || !KVAdapterControl::recorderIds().contains(Recorder)) {
        std::fprintf(stderr, "the device library did not start with the demo fleet\n");
        return 1;
    }
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    KVAdapterControl::setRecorderClock(
        Recorder, QDateTime(Day.addDays(1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() * 1000);
    for (int channel = 0; channel < 4; ++channel)
        KVAdapterControl::setRecordings(Recorder, channel, Day, busyDay());

    ConnectionSink sink;
    const QByteArray host = "192.168.1.21";
    KVConnectionRequest request = {};
    request.host = host.constData();
    request.port = 9000;
    request.user = "admin";
    request.password = "shop1234";
    request.option1 = 1;
    request.receiver = &sink;
    request.context = &sink;
    const KVAdapterHandle connection = QKVAdapterConnectionStartEx(&request);
    if (!connection || !QTest::qWaitFor([&] { return sink.lastCode == KVConnLoggedIn; }, 10000)) {
        std::fprintf(stderr, "no login at the demo recorder\n");
        return 1;
    }

    Widget_Playback_TimeCtrl ruler;
    ruler.resize(width, Widget_Playback_TimeCtrl::FixedHeight);
    ruler.show();
    if (!QTest::qWaitForWindowExposed(&ruler)) {
        std::fprintf(stderr, "the ruler was not shown\n");
        return 1;
    }
    SearchPage page;
    page.ruler = &ruler;

    std::vector<double> searches;
    for (int run = 0; run < runs; ++run) {
        ruler.clearRow(0);
        page.row = 0;
        const KVRecordQuery query = KVPlaybackRules::dayQuery(0, Day, KVRecordTypeAll, &page);
        QElapsedTimer timer;
        timer.start();
        QKVAdapterQueryRecord(connection, &query, 0);
        searches.push_back(timer.nsecsElapsed() / 1e6);
        if (ruler.entryCount(0) != SegmentCount) {
            std::fprintf(stderr, "the search filled %d entries, not %d\n", ruler.entryCount(0), SegmentCount);
            return 1;
        }
        QCoreApplication::processEvents();
    }
    for (int row = 1; row < 4; ++row) {
        page.row = row;
        const KVRecordQuery query = KVPlaybackRules::dayQuery(row, Day, KVRecordTypeAll, &page);
        QKVAdapterQueryRecord(connection, &query, 0);
    }
    for (int row = 0; row < 4; ++row)
        ruler.setRowPlaying(row, true, false);

    auto repaints = [&] {
        std::vector<double> samples;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            ruler.repaint();
            samples.push_back(timer.nsecsElapsed() / 1e6);
        }
        return summarise(samples);
    };
    const Timing wholeDay = repaints();
    for (int i = 0; i < Widget_Playback_TimeCtrl::MaximumZoomLevel; ++i)
        ruler.btnZoomOut();
    for (int i = 0; i < 144; ++i)
        ruler.btnForward();
    const Timing finest = repaints();

    std::printf("ruler %d px wide, %d segments a row, %d runs\n", width, SegmentCount, runs);
    bool met = report("day search into one row", summarise(searches));
    met = report("repaint of four rows, whole day", wholeDay) && met;
    met = report("repaint of four rows, one hour", finest) && met;
    QKVAdapterConnectionStop(connection);
    QKVAdapterRelease();
    return met ? 0 : 1;
}
