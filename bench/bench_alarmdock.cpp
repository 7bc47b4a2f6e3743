// The alarm storm of bench_alarmstorm, this time through the real alarm model and a shown alarm
// dock: simulated recorders raise alarms at a steady rate, the distributor gathers them every
// 500 ms and hands them to the alarm model, which lists them and fills the dock's table. A 10 ms
// timer on the GUI thread measures how late the event loop serves it; the resident memory is
// sampled every second. At the end one filter change over the 500 rows is timed.
//
// Goals: the alarms are raised at the rate asked (95 % of it at least: the rate is the one
// raised, not the one requested) and every one reaches the alarm model; every alarm has its row
// within a second of being raised; the GUI event loop is never 50 ms late, and 99 % of its
// rounds are under 20 ms late; the memory stays flat; the filter change takes under 20 ms.
//
// Memory flat: the resident memory at the end exceeds the one a third into the run (list and
// rows are full within the first second) by less than 5 MB. Over the last two thirds of a 30 s
// run at 10 000 alarms a second 200 000 alarms pass, so 5 MB is under 27 bytes an alarm: any
// alarm object, row or record kept (a hundred bytes or more each) shows, while the allocator's
// own ups and downs (a megabyte or two) do not.
//
// Usage: bench_alarmdock [seconds = 30] [recorders = 100] [alarms per second = 10000]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "alarm/kvalarmrowsmodel.h"
#include "alarm/kvdockwidget.h"
#include "alarm/model_alarms.h"
#include "alarm/widget_statusbar.h"
#include "alarm/widget_statuswidget.h"
#include "alarmstormfleet.h"
#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreealarmservice.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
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

constexpr qint64 GoalLatencyMs = 50;
constexpr qint64 GoalLatencyP99Ms = 20;
constexpr qint64 GoalRowDelayMs = 1000;
constexpr qint64 GoalFilterMs = 20;
constexpr double GoalRaisedShare = 0.95;
constexpr int ProbeIntervalMs = 10;
// Growth of the resident memory over the last two thirds of the run.
constexpr qint64 GoalGrowthKiB = 5 * 1024;

// The alarm model, counting what reaches it.
class AlarmCounter : public Model_Alarms
{
public:
    using Model_Alarms::Model_Alarms;
    void addAlarm(KVGroupDevice* groupDevice, KVAlarmRecord* record, int kind) override
    {
        const bool counted = record && kind >= 0 && kind <= 2;
        Model_Alarms::addAlarm(groupDevice, record, kind);
        if (!counted)
            return;
        ++received;
        // The alarms arrive in the order they were raised, a flush at a time: the first of each
        // flush is its oldest.
        if (storm)
            worstRowDelayMs = std::max(worstRowDelayMs, storm->elapsedMs() - storm->raisedAtMs(received));
    }

    qint64 received = 0;
    KvStorm::Storm* storm = nullptr;
    qint64 worstRowDelayMs = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!KvBench::useOffscreenHome(home))
        return 2;
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*.warning=false"));

    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? std::max(3, args.at(1).toInt()) : 30;
    const int recorderCount = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 100;
    const int rate = args.size() > 3 ? std::max(1, args.at(3).toInt()) : 10000;

    if (!KvBench::installFactoryDatabase())
        return 2;
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    Model_MsgHelper::registerService();
    Model_ServiceLocator::registerFactory<Model_Alarms>(
        [](QObject* parent) { return new AlarmCounter(parent); });
    Model_ServiceLocator locator;
    locator.createLoginServices();
    locator.createServices();
    auto* alarms = static_cast<AlarmCounter*>(Model_ServiceLocator::alarmsModel());

    QKVAdapterInit();
    KVAdapterControl::setTiming(1, 20, 200);
    QString error;
    if (!KVAdapterControl::loadFleetJson(fleetJson(recorderCount), &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return 2;
    }

    AlarmCounter& counter = *alarms;
    auto distributor = std::make_unique<DevMsgDistributor>();

    // The dock as the main window shows it, lists open.
    KvDockWidget dock;
    auto* bar = new Widget_StatusBar(false, false, &dock);
    auto* lists = new Widget_StatusWidget(&dock);
    lists->setColumnWidth();
    dock.setBarWidget(bar);
    dock.setContentWidget(lists);
    dock.resize(1200, 230);
    dock.show();
    distributor->setAlarmSoundEnabled(true);

    QList<KVDevice*> devices = fleetDevices(recorderCount);
    auto tree = std::make_unique<Tree>();
    tree->place(devices);
    for (KVDevice* device : std::as_const(devices))
        device->openConnection();
    if (!allLoggedIn(devices))
        return 2;

    // The GUI side: how late the 10 ms probe runs, and memory every second.
    LatenessProbe probe(ProbeIntervalMs, seconds);
    // The memory a third into the run, when list and rows are long full.
    qint64 rssAtOneThird = -1;
    qint64 rssPeak = 0;
    int memorySamples = 0;
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout, [&] {
        const qint64 now = residentKiB();
        if (++memorySamples >= seconds / 3 && rssAtOneThird < 0)
            rssAtOneThird = now;
        rssPeak = std::max(rssPeak, now);
    });

    KvStorm::Storm storm(rate, recorderCount);
    counter.storm = &storm;

    probe.start();
    memory.start(1000);
    storm.start();
    QTimer::singleShot(seconds * 1000, &app, [&] {
        storm.stop();
        probe.stop();
        memory.stop();
        app.quit();
    });
    app.exec();

    // Whatever is still on its way arrives within two flushes.
    waitFor([&] { return counter.received >= storm.raised(); }, 2000);
    distributor->processAlarmCache();
    waitFor([&] { return distributor->cachedAlarmCount() == 0; }, 2000);
    const qint64 rssAfter = residentKiB();
    rssPeak = std::max(rssPeak, rssAfter);
    if (rssAtOneThird < 0)
        rssAtOneThird = rssAfter;

    // One filter change over the full table, as the dock's boxes make it.
    alarms->setFilter({ 0, 1, 2 });
    QCoreApplication::processEvents();
    QElapsedTimer filterClock;
    filterClock.start();
    alarms->setFilter({ 0, 2 });
    lists->setColumnWidth();
    const qint64 filterMs = filterClock.elapsed();
    QCoreApplication::processEvents();

    std::printf("alarm storm through the alarm dock: %d s, %d recorders, %d alarms/s asked\n", seconds,
        recorderCount, rate);
    std::printf("  alarms raised %lld (%.0f/s), reached the alarm model %lld\n",
        static_cast<long long>(storm.raised()), storm.raisedPerSecond(),
        static_cast<long long>(counter.received));
    std::printf("  resident memory: a third in %lld KiB, peak %lld KiB, at the end %lld KiB\n",
        static_cast<long long>(rssAtOneThird), static_cast<long long>(rssPeak),
        static_cast<long long>(rssAfter));
    std::printf("  live alarms %d, rows %d\n", alarms->liveAlarmCount(), alarms->itemModel->rowCount());

    KvBench::Goals goals;
    goals.atLeast(
        "alarm dock, alarms raised per second", storm.raisedPerSecond(), GoalRaisedShare * rate, "/s");
    goals.holds("alarm dock, every alarm counted", counter.received == storm.raised());
    goals.below(
        "alarm dock, from raise to its row, worst", double(counter.worstRowDelayMs), GoalRowDelayMs, "ms");
    goals.below("alarm dock, event loop lateness, worst", double(probe.worst()), GoalLatencyMs, "ms");
    goals.below("alarm dock, event loop lateness, p99", double(probe.p99()), GoalLatencyP99Ms, "ms");
    goals.below("alarm dock, memory growth over the last two thirds", double(rssAfter - rssAtOneThird),
        GoalGrowthKiB, "KiB");
    goals.below("alarm dock, filter change over the rows", double(filterMs), GoalFilterMs, "ms");

    for (KVDevice* device : std::as_const(devices))
        device->closeConnection(true);
    tree.reset();
    qDeleteAll(devices);
    distributor.reset();
    QKVAdapterRelease();
    return goals.exitCode();
}
