// Time to load the group tree of a large installation: 625 recorders of 16 channels (10 000
// channels) in 5 groups. Goal: under 200 ms per load.
//
// Runs in a temporary HOME of its own; nothing of the user's settings or database is touched.

#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreedevicelookup.h"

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

constexpr int Groups = 5;
constexpr int DevicesPerGroup = 125;
constexpr int ChannelsPerDevice = 16;
constexpr int Runs = 7;
constexpr qint64 GoalMs = 200;

class Devices : public KVGroupTreeDeviceLookup
{
public:
    ~Devices() override { qDeleteAll(m_devices); }
    KVDevice* deviceById(qint64 id) const override { return m_devices.value(id, nullptr); }
    void add(qint64 id)
    {
        auto* device = new KVDevice;
        device->ID = id;
        m_devices.insert(id, device);
    }

private:
    QHash<qint64, KVDevice*> m_devices;
};

bool fill(Devices& devices)
{
    KVDatabase db;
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
    for (int g = 0; g < Groups; ++g) {
        group.addBindValue(g + 1);
        group.addBindValue(QStringLiteral("Site %1").arg(g + 1));
        group.addBindValue(g);
        if (!group.exec())
            return false;
        for (int d = 0; d < DevicesPerGroup; ++d) {
            ++id;
            const QString name = QStringLiteral("NVR %1").arg(id);
            device.addBindValue(id);
            device.addBindValue(name);
            device.addBindValue(QStringLiteral("10.20.%1.%2").arg(id / 250).arg(id % 250));
            device.addBindValue(ChannelsPerDevice);
            placement.addBindValue(id);
            placement.addBindValue(name);
            placement.addBindValue(id);
            placement.addBindValue(g + 1);
            placement.addBindValue(d);
            if (!device.exec() || !placement.exec())
                return false;
            devices.add(id);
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

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    KVAppInfo::companyName() = QStringLiteral("kelvomar");
    KVAppInfo::fillFromExecutable(
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("Orvik")));
    Model_ServiceLocator::appSettings();
    const QString path = KVDatabase::databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::copy(
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("default.db")), path)
        || !KVDatabase::checkDatabase()) {
        std::fprintf(stderr, "no factory database beside the benchmark\n");
        return 2;
    }

    Devices devices;
    KVGroupTreeDeviceLookup::install(&devices);
    if (!fill(devices)) {
        std::fprintf(stderr, "could not fill the database\n");
        return 2;
    }

    QList<qint64> times;
    int channels = 0;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto* model = new KVGroupsModel;
        times.append(timer.elapsed());
        if (run == 0) {
            for (int g = 0; g < model->rowCount(); ++g) {
                const QModelIndex group = model->index(g, 0);
                for (int d = 0; d < model->rowCount(group); ++d)
                    channels += model->rowCount(model->index(d, 0, group));
            }
        }
        delete model;
    }
    KVGroupTreeDeviceLookup::install(nullptr);

    std::sort(times.begin(), times.end());
    const qint64 median = times.at(times.size() / 2);
    std::printf(
        "group tree load: %d channels, best %lld ms, median %lld ms over %d runs (goal < %lld ms): %s\n",
        channels, static_cast<long long>(times.first()), static_cast<long long>(median), Runs,
        static_cast<long long>(GoalMs), median < GoalMs ? "met" : "MISSED");
    return channels == Groups * DevicesPerGroup * ChannelsPerDevice ? 0 : 1;
}
