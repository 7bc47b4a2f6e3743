// Alarm linkage under load: 64 channels linked to a strategy that takes a picture and records
// raise a motion alarm each within one second. Measured: from the first alarm until every
// picture is on disk and every alarm recording runs, and how late a 10 ms timer on the GUI
// thread is served meanwhile.
//
// Goals: all pictures written and recordings started within 2 s; the event loop never 100 ms
// late; no preview left open after the release.
//
// Usage: bench_alarmlinkage [channels = 64]
// BENCH_NO_RECORD=1 or BENCH_NO_CAPTURE=1 in the environment leaves that action out, to see
// which of the two costs the time.
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "alarm/alarm_process_s.h"
#include "alarm/kvalarmconfig.h"
#include "alarm/kvalarmconfigmodelmng.h"
#include "alarm/kvalarmconfigstrategy.h"
#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "alarmstormfleet.h"
#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace KvStorm;

constexpr qint64 GoalDoneMs = 2000;
constexpr qint64 GoalLatencyMs = 100;
constexpr int ProbeIntervalMs = 10;

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!KvBench::useOffscreenHome(home))
        return 2;
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*.warning=false"));
    const QStringList args = app.arguments();
    const int channelCount = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 64;
    const int recorderCount = (channelCount + ChannelsPerRecorder - 1) / ChannelsPerRecorder;

    if (!KvBench::installFactoryDatabase())
        return 2;
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    Model_MsgHelper::registerService();
    Model_Alarms::registerService();
    Model_ServiceLocator locator;
    locator.createLoginServices();
    locator.createServices();
    Model_Alarms* alarms = Model_ServiceLocator::alarmsModel();

    QKVAdapterInit();
    KVAdapterControl::setTiming(1, 20, 200);
    QString error;
    if (!KVAdapterControl::loadFleetJson(fleetJson(recorderCount), &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return 2;
    }
    QList<KVDevice*> devices = fleetDevices(recorderCount);
    auto tree = std::make_unique<Tree>();
    tree->place(devices);
    for (KVDevice* device : std::as_const(devices))
        device->openConnection();
    if (!allLoggedIn(devices))
        return 2;

    // One strategy: picture and recording for motion, linked to every channel.
    KVAlarmConfigStrategy* strategy = KVAlarmConfigModelMng::instance()->createStrategy(QStringLiteral("bench"));
    if (!strategy)
        return 2;
    for (KVAlarmConfig* config : KVAlarmConfigModelMng::instance()->configs) {
        if (config->StrategyID == strategy->ID && config->AlarmType == KVAlarmTypeMotion) {
            config->TriggerRecord = qEnvironmentVariableIsEmpty("BENCH_NO_RECORD");
            config->TriggerCapture = qEnvironmentVariableIsEmpty("BENCH_NO_CAPTURE");
            config->TriggerRecordTime = 1;
        }
    }
    QList<std::pair<KVGroupDevice*, KVGroupChannel*>> linked;
    for (KVGroup* group : tree->groups()) {
        for (KVGroupDevice* placement : group->groupDevices()) {
            for (KVGroupChannel* channel : placement->channels()) {
                if (linked.size() < channelCount) {
                    channel->alarmStrategyId = strategy->ID;
                    linked.append({ placement, channel });
                }
            }
        }
    }

    QList<qint64> lateness;
    QElapsedTimer clock;
    clock.start();
    qint64 lastProbe = clock.elapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        lateness << std::max<qint64>(0, now - lastProbe - ProbeIntervalMs);
        lastProbe = now;
    });

    // The alarms arrive spread over one second, as the distributor's flushes hand them over.
    int next = 0;
    QTimer arrivals;
    arrivals.setTimerType(Qt::PreciseTimer);
    const int gapMs = std::max(1, 1000 / int(linked.size()));
    QObject::connect(&arrivals, &QTimer::timeout, [&] {
        if (next >= linked.size()) {
            arrivals.stop();
            return;
        }
        const auto [placement, channel] = linked.at(next++);
        KVDeviceAlarmRecord record {};
        record.channel = channel->NO;
        record.state = 1;
        alarms->addAlarm(placement, &record, KVAlarmTypeMotion);
    });

    const bool wantPicture = qEnvironmentVariableIsEmpty("BENCH_NO_CAPTURE");
    const bool wantRecording = qEnvironmentVariableIsEmpty("BENCH_NO_RECORD");
    const auto allDone = [&] {
        if (next < linked.size())
            return false;
        for (const auto& [placement, channel] : std::as_const(linked)) {
            const ALARM_PROCESS_S* state = alarms->channelStates.value(channel, nullptr);
            if (!state)
                return false;
            const bool pictureDone = !wantPicture || QFileInfo(state->capturePath).size() > 0;
            const bool recordingDone
                = !wantRecording || KVAdapterControl::isRecording(kvAdapterHandleId(state->previewHandle));
            if (!pictureDone || !recordingDone)
                return false;
        }
        return true;
    };

    probe.start(ProbeIntervalMs);
    const qint64 start = clock.elapsed();
    arrivals.start(gapMs);
    const bool done = waitFor(allDone, 10000);
    const qint64 doneMs = clock.elapsed() - start;
    // A recording runs once its call returns; its encoder opens on the recording's own thread, so
    // the file gets its first bytes a little later. Measured apart, not part of the goal.
    const bool filesWritten = !wantRecording
        || waitFor(
            [&] {
                for (const auto& [placement, channel] : std::as_const(linked)) {
                    const ALARM_PROCESS_S* state = alarms->channelStates.value(channel, nullptr);
                    if (!state || QFileInfo(state->recordPath).size() == 0)
                        return false;
                }
                return true;
            },
            10000);
    const qint64 filesMs = clock.elapsed() - start;
    probe.stop();

    int pictures = 0;
    int recordings = 0;
    for (const auto& [placement, channel] : std::as_const(linked)) {
        const ALARM_PROCESS_S* state = alarms->channelStates.value(channel, nullptr);
        pictures += state && !state->capturePath.isEmpty() && QFileInfo(state->capturePath).size() > 0 ? 1 : 0;
        recordings += state && KVAdapterControl::isRecording(kvAdapterHandleId(state->previewHandle)) ? 1 : 0;
    }
    alarms->stopAllAlarmActions();
    const int openAfter = KVAdapterControl::livePreviewCount();

    std::sort(lateness.begin(), lateness.end());
    const qint64 worst = lateness.isEmpty() ? 0 : lateness.last();
    std::printf("alarm linkage: %d channels on %d recorders, one motion alarm each within 1 s\n",
        int(linked.size()), recorderCount);
    if (wantRecording)
        std::printf("  every record file written to after %lld ms%s\n", static_cast<long long>(filesMs),
            filesWritten ? "" : " (not all within 10 s)");
    std::printf("  pictures %d, recordings %d of %d, alarms handed over %d, channel states %d\n", pictures,
        recordings, int(linked.size()), next, int(alarms->channelStates.size()));

    KvBench::Goals goals;
    goals.holds("alarm linkage, every picture written and recording started", done);
    goals.below("alarm linkage, pictures written and recordings started", double(doneMs), GoalDoneMs, "ms");
    goals.below("alarm linkage, event loop lateness, worst", double(worst), GoalLatencyMs, "ms");
    goals.atMost("alarm linkage, previews left after the release", openAfter, 0, "previews");

    // The bench's tree is not stored: nothing of it is written back.
    for (const auto& [placement, channel] : std::as_const(linked))
        channel->alarmStrategyId = -1;
    for (KVDevice* device : std::as_const(devices))
        device->closeConnection(true);
    tree.reset();
    QKVAdapterRelease();
    return goals.exitCode();
}
