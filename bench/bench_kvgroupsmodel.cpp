// Time to load the group tree of a large installation, with the devices looked up in the
// program's own device list (KVDevicesModel), as at start-up:
// - 625 recorders of 16 channels (10 000 channels) in 5 groups: goal under 30 ms;
// - 10 000 recorders of 16 channels (160 000 channels) in 40 groups: goal under 500 ms.
// Judges the cold load, the first in a fresh process as start-up does it (the median of a few
// fresh processes), and the warm loads after it in one process; exits non-zero when a goal is
// missed or the tree is not complete.
//
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.
// The recorders have addresses that the stand-in does not answer (no fleet is loaded); as at
// start-up, none of them connects before the tree is loaded.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "platform/adapter/qkvosadapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int ChannelsPerDevice = 16;
constexpr int Runs = 7;
constexpr int ColdRuns = 5;

struct Size
{
    int groups;
    int devicesPerGroup;
    double goalMs;
};

bool fill(const Size& size)
{
    KVDatabase db;
    for (const char* table : { "TGroupChannel", "TGroupDevice", "TGroup", "TDevice" }) {
        if (!db.query().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))))
            return false;
    }
    if (!db.beginTransaction())
        return false;
    QSqlQuery device(db), group(db), placement(db), channel(db);
    device.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum, IsVirtualDevice) "
                                  "VALUES(?, ?, ?, 9000, ?, 0)"));
    group.prepare(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(?, ?, ?)"));
    placement.prepare(QStringLiteral(
        "INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?, ?)"));
    channel.prepare(
        QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                       "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 1, 1, 1, ?, 0)"));
    int id = 0;
    for (int g = 0; g < size.groups; ++g) {
        group.addBindValue(g + 1);
        group.addBindValue(QStringLiteral("Site %1").arg(g + 1));
        group.addBindValue(g);
        if (!group.exec())
            return false;
        for (int d = 0; d < size.devicesPerGroup; ++d) {
            ++id;
            const QString name = QStringLiteral("NVR %1").arg(id);
            device.addBindValue(id);
            device.addBindValue(name);
            device.addBindValue(QStringLiteral("10.250.%1.%2").arg(id / 250).arg(id % 250 + 1));
            device.addBindValue(ChannelsPerDevice);
            placement.addBindValue(id);
            placement.addBindValue(name);
            placement.addBindValue(id);
            placement.addBindValue(g + 1);
            placement.addBindValue(d);
            if (!device.exec() || !placement.exec())
                return false;
            for (int n = 0; n < ChannelsPerDevice; ++n) {
                channel.addBindValue(QStringLiteral("CH%1").arg(n + 1));
                channel.addBindValue(id);
                channel.addBindValue(n);
                channel.addBindValue(n);
                if (!channel.exec())
                    return false;
            }
        }
    }
    return db.commitTransaction();
}

// Every channel of the tree that found its device.
int linkedChannels(const KVGroupsModel& model)
{
    int channels = 0;
    for (const KVGroup* group : model.groups()) {
        for (const KVGroupDevice* groupDevice : group->groupDevices()) {
            for (const KVGroupChannel* channel : groupDevice->channels())
                channels += channel->device ? 1 : 0;
        }
    }
    return channels;
}

// The tree as start-up loads it: the device list first, then the group tree. The load's time
// in ms, or -1 when the tree is not complete.
double loadOnce(int expectedDevices, int expectedChannels)
{
    // Start-up loads the tree before any device connects.
    KVDevicesModel::setConnectionsStartLater(true);
    auto devices = std::make_unique<KVDevicesModel>();
    QElapsedTimer timer;
    timer.start();
    auto model = std::make_unique<KVGroupsModel>();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    bool complete = devices->rowCount() == expectedDevices && linkedChannels(*model) == expectedChannels;
    for (KVGroupDevice* groupDevice : model->placementsOfDeviceId(1))
        complete = complete && groupDevice->device() == devices->deviceById(1);
    model.reset();
    devices.reset();
    QCoreApplication::processEvents();
    return complete ? elapsed : -1;
}

// The first load in fresh processes of this benchmark, each over the database filled here.
QList<double> coldLoads(const Size& size, bool* complete)
{
    QList<double> times;
    for (int run = 0; run < ColdRuns; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--cold"), QString::number(size.groups * size.devicesPerGroup) });
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0) {
            *complete = false;
            continue;
        }
        bool ok = false;
        const double elapsed = child.readAllStandardOutput().trimmed().toDouble(&ok);
        if (!ok || elapsed < 0)
            *complete = false;
        else
            times.append(elapsed);
    }
    return times;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void measure(const Size& size, KvBench::Goals& goals)
{
    const int devices = size.groups * size.devicesPerGroup;
    const int expected = devices * ChannelsPerDevice;
    bool complete = fill(size);
    if (!complete)
        std::fprintf(stderr, "could not fill the database\n");
    KVDatabase::closeThreadConnection();

    const QList<double> cold = complete ? coldLoads(size, &complete) : QList<double>();
    QList<double> warm;
    for (int run = 0; complete && run < Runs; ++run) {
        const double elapsed = loadOnce(devices, expected);
        complete = elapsed >= 0;
        // The first load in this process is a cold one too; the fresh processes judge those.
        if (run > 0)
            warm.append(elapsed);
    }
    const QByteArray channels = QByteArray::number(expected) + " channels";
    goals.holds(("group tree complete, " + channels).constData(), complete);
    if (!complete)
        return;
    goals.below(("group tree cold load, " + channels).constData(), median(cold), size.goalMs, "ms");
    goals.below(("group tree warm load, " + channels).constData(), median(warm), size.goalMs, "ms");
}

} // namespace

int main(int argc, char** argv)
{
    // bench_kvgroupsmodel --cold N: one load of the tree in this fresh process, over the
    // database of N devices that the parent filled in the HOME it passed on.
    const bool coldChild = argc == 3 && qstrcmp(argv[1], "--cold") == 0;
    QTemporaryDir home;
    if (!coldChild) {
        if (!home.isValid())
            return 2;
        KvBench::useHome(home);
        qputenv("QKV_ADAPTER_FLEET", (home.path() + QStringLiteral("/no-fleet.json")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));

    if (coldChild) {
        KvBench::useClientIdentity();
        QKVAdapterInit();
        const int devices = QByteArray(argv[2]).toInt();
        const double elapsed = loadOnce(devices, devices * ChannelsPerDevice);
        QKVAdapterRelease();
        std::printf("%.3f\n", elapsed);
        return 0;
    }

    if (!KvBench::installFactoryDatabase())
        return 2;

    QKVAdapterInit();
    KvBench::Goals goals;
    for (const Size& size : { Size { 5, 125, 30 }, Size { 40, 250, 500 } })
        measure(size, goals);
    QKVAdapterRelease();
    return goals.exitCode();
}
