// Start-up of the device list and the group tree for a large installation: 4 096 recorders of
// 16 channels, placed in 16 groups; half of them answered by the simulated fleet with the
// stand-in's default timings, half at addresses nobody answers. The device message
// distributor routes their states into the device list and the tree, as in the client.
// Measured: constructing the device list (load and start of every connection) and the group
// tree after it, the way the service locator's second stage does; reported besides: the time
// until every answered recorder is logged in, its state routed. Goal: both models ready in
// under a second. Prints the cold first run beside the median; exits non-zero when the goal
// is missed.
//
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupsmodel.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Devices = 4096;
// Recorders with an odd ID are in the fleet; the others do not answer.
constexpr int Answered = Devices / 2;
constexpr int Groups = 16;
constexpr int ChannelsPerDevice = 16;
constexpr int Runs = 4;
constexpr qint64 GoalMs = 1000;

QString addressOf(int id)
{
    return QStringLiteral("10.30.%1.%2").arg(id / 250).arg(id % 250 + 1);
}

QByteArray fleet()
{
    QJsonArray recorders;
    for (int id = 1; id <= Devices; id += 2) {
        QJsonObject account { { "user", "admin" }, { "password", "Bench-pass1" }, { "rights", "all" } };
        recorders.append(QJsonObject { { "id", QStringLiteral("r%1").arg(id) }, { "profile", "nvr" },
            { "channels", ChannelsPerDevice }, { "address", addressOf(id) }, { "port", 9000 },
            { "accounts", QJsonArray { account } } });
    }
    return QJsonDocument(QJsonObject { { "recorders", recorders } }).toJson(QJsonDocument::Compact);
}

bool fill()
{
    KVDatabase db;
    if (!db.beginTransaction())
        return false;
    QSqlQuery device(db);
    KvBench::TreeRows tree(db);
    device.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, DeviceID, IDType, Port, User, "
                                  "Password, ChannelNum, IsVirtualDevice) VALUES(?, ?, ?, '', 0, 9000, "
                                  "'admin', 'Bench-pass1', ?, 0)"));
    for (int g = 1; g <= Groups; ++g) {
        if (!tree.addGroup(g, g - 1))
            return false;
    }
    for (int id = 1; id <= Devices; ++id) {
        const QString name = QStringLiteral("NVR %1").arg(id);
        device.addBindValue(id);
        device.addBindValue(name);
        device.addBindValue(addressOf(id));
        device.addBindValue(ChannelsPerDevice);
        if (!device.exec()
            || !tree.addPlacement(id, name, (id - 1) % Groups + 1, (id - 1) / Groups, ChannelsPerDevice))
            return false;
    }
    return db.commitTransaction();
}

int loggedIn(const KVDevicesModel& model)
{
    const QList<KVDevice*> devices = model.devices();
    return int(std::count_if(
        devices.begin(), devices.end(), [](const KVDevice* d) { return d->status() == DEV_LOGIN; }));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    KvBench::useHome(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    if (!KvBench::installFactoryDatabase())
        return 2;
    if (!fill()) {
        std::fprintf(stderr, "could not fill the database\n");
        return 2;
    }

    QKVAdapterInit();
    QString error;
    if (!KVAdapterControl::loadFleetJson(fleet(), &error)) {
        std::fprintf(stderr, "fleet refused: %s\n", qPrintable(error));
        return 2;
    }

    QList<qint64> ready;
    QList<qint64> allLoggedIn;
    qint64 coldReady = 0;
    qint64 coldLoggedIn = 0;
    int channels = 0;
    int rows = 0;
    for (int run = 0; run < Runs; ++run) {
        auto* distributor = new DevMsgDistributor;
        QElapsedTimer timer;
        timer.start();
        auto* devices = new KVDevicesModel;
        auto* tree = new KVGroupsModel;
        const qint64 readyMs = timer.elapsed();

        while (loggedIn(*devices) < Answered && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 loggedInMs = timer.elapsed();
        if (run == 0) {
            coldReady = readyMs;
            coldLoggedIn = loggedInMs;
            rows = devices->rowCount();
            for (int g = 0; g < tree->rowCount(); ++g) {
                const QModelIndex group = tree->index(g, 0);
                for (int d = 0; d < tree->rowCount(group); ++d)
                    channels += tree->rowCount(tree->index(d, 0, group));
            }
        } else {
            ready.append(readyMs);
            allLoggedIn.append(loggedInMs);
        }
        delete tree;
        delete devices;
        delete distributor;
        QCoreApplication::processEvents();
    }
    QKVAdapterRelease();

    std::sort(ready.begin(), ready.end());
    std::sort(allLoggedIn.begin(), allLoggedIn.end());
    const qint64 median = ready.at(ready.size() / 2);
    const bool complete = rows == Devices && channels == Devices * ChannelsPerDevice;
    std::printf("device list and group tree ready: %d devices, %d channels, cold %lld ms, over %d runs\n",
        rows, channels, static_cast<long long>(coldReady), int(ready.size()));
    std::printf("every answered device (%d) logged in after: cold %lld ms, median %lld ms\n", Answered,
        static_cast<long long>(coldLoggedIn), static_cast<long long>(allLoggedIn.at(allLoggedIn.size() / 2)));
    KvBench::Goals goals;
    goals.holds("every device and channel listed", complete);
    goals.below("device list and group tree ready, median", double(median), double(GoalMs), "ms");
    return goals.exitCode();
}
