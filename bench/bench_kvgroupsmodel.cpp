// Time to load the group tree of a large installation, with the devices looked up in the
// program's own device list (KVDevicesModel), as at start-up:
// - 625 recorders of 16 channels (10 000 channels) in 5 groups: goal under 30 ms;
// - 10 000 recorders of 16 channels (160 000 channels) in 40 groups: goal under 500 ms.
// Prints the cold first load beside the median of the loads after it; exits non-zero when a
// goal is missed or the tree is not complete.
//
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.
// The recorders have addresses that the stand-in does not answer (no fleet is loaded).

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
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int ChannelsPerDevice = 16;
constexpr int Runs = 7;

struct Size
{
    int groups;
    int devicesPerGroup;
    qint64 goalMs;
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

bool measure(const Size& size)
{
    const int expected = size.groups * size.devicesPerGroup * ChannelsPerDevice;
    if (!fill(size)) {
        std::fprintf(stderr, "could not fill the database\n");
        return false;
    }
    // The program's own lookup, loaded as at start-up (its connections fail: nobody answers).
    auto devices = std::make_unique<KVDevicesModel>();
    bool complete = devices->rowCount() == size.groups * size.devicesPerGroup;

    QList<qint64> times;
    qint64 cold = 0;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto* model = new KVGroupsModel;
        const qint64 elapsed = timer.elapsed();
        if (run == 0) {
            cold = elapsed;
            complete = complete && linkedChannels(*model) == expected;
            for (KVGroupDevice* groupDevice : model->placementsOfDeviceId(1))
                complete = complete && groupDevice->device() == devices->deviceById(1);
        } else {
            times.append(elapsed);
        }
        delete model;
    }
    devices.reset();
    QCoreApplication::processEvents();

    std::sort(times.begin(), times.end());
    const qint64 median = times.at(times.size() / 2);
    const bool met = median < size.goalMs && complete;
    std::printf(
        "group tree load, %d channels: cold %lld ms, median %lld ms over %d runs (goal < %lld ms): %s\n",
        expected, static_cast<long long>(cold), static_cast<long long>(median), int(times.size()),
        static_cast<long long>(size.goalMs),
        met            ? "met"
            : complete ? "MISSED"
                       : "INCOMPLETE TREE");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    KvBench::useHome(home);
    qputenv("QKV_ADAPTER_FLEET", (home.path() + QStringLiteral("/no-fleet.json")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));

    if (!KvBench::installFactoryDatabase())
        return 2;

    QKVAdapterInit();
    bool met = true;
    for (const Size& size : { Size { 5, 125, 30 }, Size { 40, 250, 500 } })
        met = measure(size) && met;
    QKVAdapterRelease();
    return met ? 0 : 1;
}
