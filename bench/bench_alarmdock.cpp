// The alarm storm of bench_alarmstorm, this time through the real alarm model and a shown alarm
// dock: simulated recorders raise alarms at a steady rate, the distributor hands them every
// 500 ms to the alarm model, which lists them and fills the dock's table. A 10 ms timer on the
// GUI thread measures how late the event loop serves it; the resident memory is sampled once
// the list and the rows have reached their cap of 500. At the end one filter change over the
// 500 rows is timed.
//
// Goals: every alarm has its row within a second of being raised; the GUI event loop is never
// more than 50 ms late; the resident memory grows by less than 5 MB after the warm-up (the list
// and the rows stay at 500); the filter change takes under 20 ms.
//
// Usage: bench_alarmdock [seconds = 60] [recorders = 100] [alarms per second = 1000]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "alarm/kvalarmrowsmodel.h"
#include "alarm/kvdockwidget.h"
#include "alarm/model_alarms.h"
#include "alarm/widget_statusbar.h"
#include "alarm/widget_statuswidget.h"
#include "alarmstormfleet.h"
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
constexpr qint64 GoalRowDelayMs = 1000;
constexpr int ProbeIntervalMs = 10;
// Growth of the resident memory from before the storm to after it.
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
    const int seconds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 60;
    const int recorderCount = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 100;
    const int rate = args.size() > 3 ? std::max(1, args.at(3).toInt()) : 1000;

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
    // Memory counts from the moment list and rows are full: before that they grow by design.
    qint64 rssBefore = -1;
    qint64 rssPeak = 0;
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout, [&] {
        const qint64 now = residentKiB();
        if (rssBefore < 0 && alarms->alarms.size() >= Model_Alarms::MaxAlarms
            && alarms->itemModel->rowCount() >= Model_Alarms::MaxRows)
            rssBefore = now;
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
    const qint64 rssAfter = residentKiB();
    rssPeak = std::max(rssPeak, rssAfter);

    if (rssBefore < 0)
        rssBefore = rssAfter;

    // One filter change over the full table, as the dock's boxes make it.
    alarms->setFilter({ 0, 1, 2 });
    QCoreApplication::processEvents();
    QElapsedTimer filterClock;
    filterClock.start();
    alarms->setFilter({ 0, 2 });
    lists->setColumnWidth();
    const qint64 filterMs = filterClock.elapsed();
    QCoreApplication::processEvents();
    constexpr qint64 GoalFilterMs = 20;
    const bool filterMet = filterMs < GoalFilterMs;

    const qint64 worst = probe.worst();
    const qint64 p99 = probe.p99();
    const bool latencyMet = worst < GoalLatencyMs;
    const bool allArrived = counter.received == storm.raised();
    const bool rowDelayMet = counter.worstRowDelayMs < GoalRowDelayMs;
    std::printf("alarm storm through the alarm dock: %d s, %d recorders, %d alarms/s requested\n", seconds,
        recorderCount, rate);
    std::printf("  alarms raised %lld, reached the alarm model %lld (%s)\n",
        static_cast<long long>(storm.raised()), static_cast<long long>(counter.received),
        allArrived ? "all" : "MISSING");
    std::printf("  from raise to its row: worst %lld ms (goal < %lld ms): %s\n",
        static_cast<long long>(counter.worstRowDelayMs), static_cast<long long>(GoalRowDelayMs),
        rowDelayMet ? "met" : "MISSED");
    std::printf("  event loop lateness: p99 %lld ms, worst %lld ms (goal < %lld ms): %s\n",
        static_cast<long long>(p99), static_cast<long long>(worst), static_cast<long long>(GoalLatencyMs),
        latencyMet ? "met" : "MISSED");
    const qint64 growth = rssAfter - rssBefore;
    const bool memoryMet = growth < GoalGrowthKiB;
    std::printf(
        "  resident memory: before %lld KiB, peak %lld KiB, after %lld KiB, growth %lld KiB (goal < %lld "
        "KiB): %s\n",
        static_cast<long long>(rssBefore), static_cast<long long>(rssPeak), static_cast<long long>(rssAfter),
        static_cast<long long>(growth), static_cast<long long>(GoalGrowthKiB), memoryMet ? "met" : "MISSED");

    std::printf("  live alarms %d, rows %d; filter change over the rows: %lld ms (goal < %lld ms): %s\n",
        alarms->liveAlarmCount(), alarms->itemModel->rowCount(), static_cast<long long>(filterMs),
        static_cast<long long>(GoalFilterMs), filterMet ? "met" : "MISSED");

    for (KVDevice* device : std::as_const(devices))
        device->closeConnection(true);
    tree.reset();
    qDeleteAll(devices);
    distributor.reset();
    QKVAdapterRelease();
    return latencyMet && allArrived && rowDelayMet && memoryMet && filterMet ? 0 : 1;
}
