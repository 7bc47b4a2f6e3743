// An alarm storm through the device message distributor: simulated recorders raise alarms at a
// steady rate from a thread of their own, the device objects hand them to the distributor, and
// every 500 ms the distributor passes them through the subscribed placements to the alarm
// model's entry point (a counter here). Meanwhile a 10 ms timer on the GUI thread measures how
// late the event loop serves it, and the resident memory is sampled.
//
// Goals: the alarms are raised at the rate asked (95 % of it at least: the rate is the one
// raised, not the one requested) and every one arrives; the GUI event loop is never 50 ms late,
// and 99 % of its rounds are under 20 ms late; the resident memory grows by less than 5 MB over
// the storm (60 s by default).
//
// Usage: bench_alarmstorm [seconds = 60] [recorders = 100] [alarms per second = 1000]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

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
constexpr double GoalRaisedShare = 0.95;
constexpr int ProbeIntervalMs = 10;
// Growth of the resident memory from before the storm to after it.
constexpr qint64 GoalGrowthKiB = 5 * 1024;

class AlarmCounter : public KVGroupTreeAlarmService
{
public:
    void addAlarm(KVGroupDevice*, KVAlarmRecord* record, int kind) override
    {
        if (record && kind >= 0 && kind <= 2)
            ++received;
    }
    void stopChannelAlarmActions(KVGroupChannel*) override { }
    bool deleteAllChannelStrategies() override { return true; }
    bool insertChannelStrategy(qint64, qint64) override { return true; }

    qint64 received = 0;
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
    Model_ServiceLocator locator;
    locator.createLoginServices();

    QKVAdapterInit();
    KVAdapterControl::setTiming(1, 20, 200);
    QString error;
    if (!KVAdapterControl::loadFleetJson(fleetJson(recorderCount), &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return 2;
    }

    AlarmCounter counter;
    KVGroupTreeAlarmService::install(&counter);
    auto distributor = std::make_unique<DevMsgDistributor>();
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
    const qint64 rssBefore = residentKiB();
    qint64 rssPeak = rssBefore;
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout, [&] { rssPeak = std::max(rssPeak, residentKiB()); });

    KvStorm::Storm storm(rate, recorderCount);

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

    std::printf("alarm storm: %d s, %d recorders, %d alarms/s asked\n", seconds, recorderCount, rate);
    std::printf("  alarms raised %lld (%.0f/s), reached the alarm model %lld\n",
        static_cast<long long>(storm.raised()), storm.raisedPerSecond(),
        static_cast<long long>(counter.received));
    std::printf("  resident memory: before %lld KiB, peak %lld KiB, after %lld KiB\n",
        static_cast<long long>(rssBefore), static_cast<long long>(rssPeak), static_cast<long long>(rssAfter));

    KvBench::Goals goals;
    goals.atLeast(
        "alarm storm, alarms raised per second", storm.raisedPerSecond(), GoalRaisedShare * rate, "/s");
    goals.holds("alarm storm, every alarm counted", counter.received == storm.raised());
    goals.below("alarm storm, event loop lateness, worst", double(probe.worst()), GoalLatencyMs, "ms");
    goals.below("alarm storm, event loop lateness, p99", double(probe.p99()), GoalLatencyP99Ms, "ms");
    goals.below("alarm storm, memory growth", double(rssAfter - rssBefore), GoalGrowthKiB, "KiB");

    for (KVDevice* device : std::as_const(devices))
        device->closeConnection(true);
    tree.reset();
    qDeleteAll(devices);
    distributor.reset();
    KVGroupTreeAlarmService::install(nullptr);
    QKVAdapterRelease();
    return goals.exitCode();
}
