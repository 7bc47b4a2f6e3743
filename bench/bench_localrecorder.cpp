// The scheduled recorder at full load: 64 channels of four simulated recorders, all started and
// in schedule, recorded to a temporary save folder. The recorder runs on a thread of its own with
// its 400 ms timer; the duration of every pass and the CPU time of the whole process are taken.
//
// Goals: every channel records, and once they all do, every pass (the worst of them) takes under
// 20 ms: with a pass each 400 ms, a run holds too few passes for a 99th percentile of its own.
//
// Usage: bench_localrecorder [seconds = 20]
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvlocalrecordoperator.h"
#include "localrecord/kvlocalrecordrunninginfomodel.h"
#include "localrecord/kvlocalrecordschedule.h"
#include "localrecord/kvrecordschemodelmanager.h"
#include "localrecord/kvtreemodel.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sets up 64 channels twice over, as simulated recorders in the adapter and as matching database
// rows, then starts the client's services on them. Once all devices are logged in, every channel
// gets the same all-day strategy and the recorder moves to a worker thread, where PassTimer drives
// its passes. The main thread meanwhile only pumps events and polls the recording count. Pass
// durations cross between the two threads under PassTimer's lock, and taking them empties the
// list, which separates ramp-up from the measured window. At the end the timer stops first, then
// the recordings, then the thread, before the recorder is deleted.
constexpr int Recorders = 4;
constexpr int ChannelsEach = 16;

// Gives the id of the new row, or -1 when the statement fails. The values fill the question marks
// in order, and the ids returned link the group, device, placement and channel rows below.
qint64 insertRow(const QString& statement, const QVariantList& values)
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec() ? query.lastInsertId().toLongLong() : -1;
}

// User plus system time of all threads of the process, so a difference of two calls also holds the
// main thread's event loop and the simulated recorders, not the recorder's passes alone.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times each pass of the recorder on its own thread.
class PassTimer : public QObject
{
public:
    explicit PassTimer(KVLocalRecordOperator* recorder)
        : m_recorder(recorder)
    {
    }
    // Qt starts and kills timers only from the thread the object lives in, so once the object has
    // moved, start() and stop() have to be invoked through that thread's event loop.
    void start() { m_timerId = startTimer(KVLocalRecordOperator::PassIntervalMs); }
    void stop() { killTimer(m_timerId); }
    // Hands over the durations gathered so far and leaves the list empty, so each call also opens
    // a new measuring window. It may be called from another thread while passes run.
    std::vector<double> takeDurations()
    {
        QMutexLocker locker(&m_lock);
        return std::exchange(m_durations, {});
    }

protected:
    void timerEvent(QTimerEvent*) override
    {
        QElapsedTimer timer;
        timer.start();
        m_recorder->runPass();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // Locked only after the pass has been timed: waiting for the lock never counts as pass
        // time, and takeDurations() never waits for a whole pass.
        QMutexLocker locker(&m_lock);
        m_durations.push_back(ms);
    }

private:
    KVLocalRecordOperator* m_recorder;
    int m_timerId = 0;
    QMutex m_lock;
    std::vector<double> m_durations;
};

// Nearest rank on a sorted copy. For 50 values and p = 0.5 the index is 0.5 * 49 + 0.5 = 25, the
// 26th value. The empty case has to leave early, because size() - 1 would wrap around.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    KvBench::useHome(home);
    // Qt reads the platform name when the application object is built, so this has to come before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nkv.*.warning=false"));
    // At least 5 seconds; text that is not a number reads as 0 and so also gives 5.
    const int seconds = argc > 1 ? qMax(5, atoi(argv[1])) : 20;
    if (!KvBench::installFactoryDatabase())
        return 1;

    QByteArray fleet = "{\"recorders\": [";
    for (int r = 0; r < Recorders; ++r) {
        fleet += QStringLiteral("%1{\"id\": \"r%2\", \"profile\": \"older\", \"channels\": %3, \"address\": "
                                "\"10.9.0.%4\", \"port\": 9000, \"accounts\": [{\"user\": \"admin\", "
                                "\"password\": \"Bench-pass1\", \"rights\": \"all\"}]}")
                     .arg(r ? QStringLiteral(",") : QString())
                     .arg(r)
                     .arg(ChannelsEach)
                     .arg(r + 10)
                     .toUtf8();
    }
    fleet += "]}";
    if (QKVAdapterInit() != 0)
        return 1;
    QString error;
    if (!KVAdapterControl::loadFleetJson(fleet, &error)) {
        std::fprintf(stderr, "fleet: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 group
        = insertRow(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('Site', 0)"), {});
    for (int r = 0; r < Recorders; ++r) {
        const qint64 device
            = insertRow(QStringLiteral("INSERT INTO TDevice(Name, Address, DeviceID, IDType, Port,"
                                       " User, Password, ChannelNum, IsVirtualDevice)"
                                       " VALUES(?, ?, '', 0, 9000, 'admin', 'Bench-pass1', ?, 0)"),
                { QStringLiteral("R%1").arg(r), QStringLiteral("10.9.0.%1").arg(r + 10), ChannelsEach });
        const qint64 placement = insertRow(
            QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?)"),
            { QStringLiteral("R%1").arg(r), device, group, r });
        for (int no = 0; no < ChannelsEach; ++no) {
            insertRow(
                QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent,"
                               " StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 0, 0, 0, ?, 0)"),
                { QStringLiteral("C%1").arg(no + 1), placement, no, no });
        }
    }
    // The recordings go to a folder of their own, which is removed with its content when main
    // returns.
    QTemporaryDir saveRoot;
    KVAppSettings::setValue(KVTreeModel::saveRootsKey(), QStringList { saveRoot.path() });

    Model_MsgHelper::registerService();
    DevMsgDistributor::registerService();
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    KVLocalRecordFileInfosMng::registerService();
    Model_ServiceLocator locator;
    locator.createLoginServices();
    locator.createServices();
    if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel())
        devices->startConnections();

    // Every device logged in.
    QElapsedTimer wait;
    wait.start();
    // One device in any other state makes this false; an empty device list gives true.
    auto allLoggedIn = [] {
        for (KVDevice* device : Model_ServiceLocator::devicesModel()->devices()) {
            if (device->status() != DEV_LOGIN)
                return false;
        }
        return true;
    };
    // Events are pumped while waiting, so that whatever the login queues for this thread is
    // delivered. The loop can also end on the 60 s limit, hence the second check after it.
    while (!allLoggedIn() && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!allLoggedIn()) {
        std::fprintf(stderr, "not every recorder logged in\n");
        return 1;
    }

    KVTreeModel::instance();
    KVRecordScheModelManager* manager = KVRecordScheModelManager::instance();
    manager->newStrategy(nullptr);
    KVLocalRecordStrategy* strategy = manager->strategies().last();
    strategy->LocalRecordStreamType = 1;
    auto* allDay = new KVLocalRecordStrategyTime;
    allDay->weekDay = 0;
    // All 48 bits are set, so the schedule has no gap at whatever hour the benchmark runs.
    allDay->NomalRecord = QBitArray(48, true);
    allDay->StrategyID = strategy->ID;
    manager->addStrategyTime(allDay);
    int channels = 0;
    {
        // The strategy and its channels are changed under the manager's record lock, and the block
        // releases it before the recorder's thread starts.
        QMutexLocker locker(&manager->recordMutex);
        for (KVGroup* g : Model_ServiceLocator::groupsModel()->groups()) {
            for (KVGroupDevice* gd : g->groupDevices()) {
                for (KVGroupChannel* channel : gd->channels()) {
                    channel->localRecordStrategy = strategy;
                    channel->IsChecked = true;
                    channel->IsStart = true;
                    strategy->channels.append(channel);
                    // Counts the channels really found in the groups model; this number, not the
                    // constants, is what the ramp-up waits for and the first goal demands.
                    ++channels;
                }
            }
        }
    }

    KVLocalRecordOperator* recorder = KVLocalRecordOperator::instance();
    // With the default connection type, a signal emitted on the recorder's thread is queued to the
    // thread of the model, so the event loops below also carry the status updates.
    QObject::connect(recorder, &KVLocalRecordOperator::localRecordStatusChanegeReq,
        KVLocalRecordRunningInfoModel::instance(),
        &KVLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
    QThread thread;
    PassTimer passes(recorder);
    // Both objects go to the same thread, because timerEvent() calls runPass() directly. An object
    // can only be moved away by the thread it lives in, so this happens here.
    recorder->moveToThread(&thread);
    passes.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&passes, [&passes] { passes.start(); });

    // Ramp-up: until every channel records.
    wait.restart();
    while (recorder->recordingCount() < channels && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Drops the durations of the ramp-up, in which channels were still being started; only later
    // passes are judged.
    passes.takeDurations();
    const int recording = recorder->recordingCount();

    const double cpuBefore = cpuSeconds();
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double wall = double(span.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    const std::vector<double> durations = passes.takeDurations();

    // Blocks until the timer is dead. A pass under way ends first, since both run in the same
    // event loop, and none can start after it, so stopAllRecords() below has the last word.
    QMetaObject::invokeMethod(
        &passes, [&passes] { passes.stop(); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        recorder, [recorder] { recorder->stopAllRecords(); }, Qt::BlockingQueuedConnection);
    // The thread has to be finished before the recorder is deleted from here and before the
    // QThread object itself is destroyed.
    thread.quit();
    thread.wait();

    const double p50 = percentile(durations, 0.5);
    const double worst = durations.empty() ? 0 : *std::max_element(durations.begin(), durations.end());
    std::printf(
        "channels %d, recording %d, passes %zu over %.1f s\n", channels, recording, durations.size(), wall);
    std::printf("pass duration: p50 %.2f ms, max %.2f ms\n", p50, worst);
    // Can exceed 100 %, as several threads add up: 30 s of CPU over 20 s is 150 %.
    std::printf("process CPU: %.2f s over %.1f s = %.0f%% of one core (encoding included)\n", cpu, wall,
        100.0 * cpu / wall);
    delete recorder;
    QKVAdapterRelease();
    KvBench::Goals goals;
    goals.atLeast("channels recording", recording, channels, "channels");
    // Without any pass the worst duration is 0 and would meet the limit below; this goal makes
    // such a run fail.
    goals.atLeast("passes measured", double(durations.size()), 1, "passes");
    goals.below("recorder pass, worst", worst, 20, "ms");
    return goals.exitCode();
}
