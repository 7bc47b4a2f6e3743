// Start-up of the real client to its main window, on an X server (run it under xvfb-run):
// the time from starting the executable until its main window is mapped, and the process's
// peak resident memory by then and after the logins have run for a few seconds.
// - 4 096 recorders of 16 channels in 16 groups, half on the demo fleet (the fleet file beside
//   the client; its recorders of 16 channels or more, each registered many times), half at
//   addresses nobody answers: goal under 1 s and under 250 MB peak;
// - 256 recorders of 16 channels, the same way: goal under 300 ms.
// The user logs in automatically (a super user who has logged in before). Prints the cold
// first start beside the median of the starts after it; exits non-zero when a goal is missed.
//
// usage: xvfb-run -a bench_startup
// Each size runs in a temporary HOME of its own; nothing of the user's files is touched.

#include "benchhome.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "users/kvuser.h"
#include "users/kvusertable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int ChannelsPerDevice = 16;
constexpr int Groups = 16;
constexpr int Runs = 5;
constexpr qint64 SettleMs = 3000;
constexpr qint64 TimeoutMs = 60000;

struct Size
{
    int devices;
    qint64 goalMs;
    qint64 goalPeakMb;
};

QString addressOf(int id)
{
    return QStringLiteral("10.40.%1.%2").arg(id / 250).arg(id % 250 + 1);
}

struct Recorder
{
    QString address;
    int port = 0;
    QString user;
    QString password;
};

// The demo fleet's recorders that have at least as many channels as the registered devices, so
// that no device trims its placements.
QList<Recorder> demoRecorders(const QString& programFolder)
{
    QFile file(QDir(programFolder).filePath(QStringLiteral("kvfleet.json")));
    QList<Recorder> found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    const QJsonArray recorders
        = QJsonDocument::fromJson(file.readAll()).object().value("recorders").toArray();
    for (const QJsonValue& value : recorders) {
        const QJsonObject recorder = value.toObject();
        const QJsonObject account = recorder.value("accounts").toArray().first().toObject();
        if (!recorder.value("online").toBool(true) || recorder.value("channels").toInt() < ChannelsPerDevice)
            continue;
        found.append({ recorder.value("address").toString(), recorder.value("port").toInt(9000),
            account.value("user").toString(), account.value("password").toString() });
    }
    return found;
}

// Devices with an odd ID are on the demo fleet; the others are at addresses nobody answers.
bool fill(int devices, const QList<Recorder>& fleet)
{
    KVDatabase db;
    if (!db.beginTransaction())
        return false;
    QSqlQuery device(db);
    KvBench::TreeRows tree(db);
    device.prepare(
        QStringLiteral("INSERT INTO TDevice(ID, Name, Address, DeviceID, IDType, Port, User, "
                       "Password, ChannelNum, IsVirtualDevice) VALUES(?, ?, ?, '', 0, ?, ?, ?, ?, 0)"));
    for (int g = 1; g <= Groups; ++g) {
        if (!tree.addGroup(g, g - 1))
            return false;
    }
    for (int id = 1; id <= devices; ++id) {
        const QString name = QStringLiteral("NVR %1").arg(id);
        const bool answers = id % 2 == 1;
        const Recorder& recorder = fleet.at((id / 2) % fleet.size());
        device.addBindValue(id);
        device.addBindValue(name);
        device.addBindValue(answers ? recorder.address : addressOf(id));
        device.addBindValue(answers ? recorder.port : 9000);
        device.addBindValue(answers ? recorder.user : QStringLiteral("admin"));
        device.addBindValue(answers ? recorder.password : QStringLiteral("Bench-pass1"));
        device.addBindValue(ChannelsPerDevice);
        if (!device.exec()
            || !tree.addPlacement(id, name, (id - 1) % Groups + 1, (id - 1) / Groups, ChannelsPerDevice))
            return false;
    }
    return db.commitTransaction();
}

// A super user who has logged in before and logs in automatically.
bool addAutoLoginUser()
{
    KVUser user;
    user.Name = QStringLiteral("admin");
    user.Type = KVUserType_Super;
    user.Password = QStringLiteral("Bench-admin1");
    if (KVUserTable().addUser(&user) != 0)
        return false;
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE TUser SET LoginTimes = 5 WHERE Name = ?"));
    query.addBindValue(user.Name);
    if (!query.exec())
        return false;
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->autoLogin.setBoolValue(true);
    settings->autoLoginUserName.setStringValue(user.Name);
    settings->sync();
    return true;
}

// Peak resident memory of a process in MB, from its status file; -1 when unreadable.
qint64 peakResidentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

class MapWatcher
{
public:
    MapWatcher()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    bool ok() const { return m_ok; }

    // Waits up to timeoutMs for a top-level window of that title to be mapped; the titles of
    // other windows mapped meanwhile are collected.
    bool waitForMapped(const QString& title, qint64 timeoutMs, QStringList* others)
    {
        QElapsedTimer timer;
        timer.start();
        pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        while (timer.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
                const xcb_window_t window
                    = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
                std::free(event);
                if (!mapped)
                    continue;
                const QString name = titleOf(window);
                if (name == title)
                    return true;
                others->append(name);
            }
            if (xcb_connection_has_error(m_connection))
                return false;
            ::poll(&descriptor, 1, 5);
        }
        return false;
    }

private:
    QString titleOf(xcb_window_t window)
    {
        const xcb_get_property_cookie_t cookie
            = xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        if (!reply)
            return {};
        const QString name = QString::fromUtf8(
            static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return name;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    bool m_ok = false;
};

bool measure(const QString& executable, const QString& home, const QList<Recorder>& fleet, const Size& size)
{
    {
        KVDatabase db;
        for (const char* table : { "TGroupChannel", "TGroupDevice", "TGroup", "TDevice" }) {
            if (!db.query().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))))
                return false;
        }
    }
    if (!fill(size.devices, fleet)) {
        std::fprintf(stderr, "could not fill the database\n");
        return false;
    }
    KVDatabase::closeThreadConnection();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("QKV_ADAPTER_DATA"), QDir(home).filePath(QStringLiteral("recorders")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QList<qint64> times;
    qint64 cold = -1;
    qint64 peakMb = 0;
    for (int run = 0; run < Runs; ++run) {
        // The server may still be letting go of the previous client.
        std::unique_ptr<MapWatcher> watching = std::make_unique<MapWatcher>();
        for (int attempt = 0; attempt < 50 && !watching->ok(); ++attempt) {
            QThread::msleep(100);
            watching = std::make_unique<MapWatcher>();
        }
        MapWatcher& watcher = *watching;
        if (!watcher.ok()) {
            std::fprintf(stderr, "no X server (run %d): run under xvfb-run\n", run + 1);
            return false;
        }
        QProcess client;
        client.setProcessEnvironment(environment);
        client.setProgram(executable);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        client.start();
        if (!client.waitForStarted(10000)) {
            std::fprintf(stderr, "the client did not start\n");
            return false;
        }
        QStringList others;
        const bool mapped = watcher.waitForMapped(KVAppInfo::appName(), TimeoutMs, &others);
        const qint64 elapsed = timer.elapsed();
        const qint64 peakAtMap = peakResidentMb(client.processId());
        QThread::msleep(SettleMs);
        const qint64 peakSettled = peakResidentMb(client.processId());
        client.terminate();
        if (!client.waitForFinished(30000)) {
            client.kill();
            client.waitForFinished(5000);
        }
        if (!mapped) {
            std::fprintf(stderr, "no main window within %lld ms; windows seen: %s\n",
                static_cast<long long>(TimeoutMs), qPrintable(others.join(QStringLiteral(", "))));
            return false;
        }
        peakMb = std::max({ peakMb, peakAtMap, peakSettled });
        std::fprintf(stderr,
            "  start %d: main window after %lld ms, peak RSS %lld MB (%lld MB when mapped)\n", run + 1,
            static_cast<long long>(elapsed), static_cast<long long>(std::max(peakAtMap, peakSettled)),
            static_cast<long long>(peakAtMap));
        if (run == 0)
            cold = elapsed;
        else
            times.append(elapsed);
    }
    std::sort(times.begin(), times.end());
    const qint64 median = times.at(times.size() / 2);
    const bool timeMet = median < size.goalMs;
    const bool memoryMet = size.goalPeakMb <= 0 || peakMb < size.goalPeakMb;
    std::printf(
        "start-up to the main window, %d recorders (%d answering), %d channels: cold %lld ms, median %lld "
        "ms over %d starts (goal < %lld ms): %s; peak RSS %lld MB",
        size.devices, size.devices / 2, size.devices * ChannelsPerDevice, static_cast<long long>(cold),
        static_cast<long long>(median), int(times.size()), static_cast<long long>(size.goalMs),
        timeMet ? "met" : "MISSED", static_cast<long long>(peakMb));
    if (size.goalPeakMb > 0)
        std::printf(
            " (goal < %lld MB): %s", static_cast<long long>(size.goalPeakMb), memoryMet ? "met" : "MISSED");
    std::printf("\n");
    return timeMet && memoryMet;
}

} // namespace

int main(int argc, char** argv)
{
    // One HOME for both sizes: the settings file is found once per process.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    KvBench::useHome(home);
    QCoreApplication app(argc, argv);
    const QString executable = QStringLiteral(KV_CLIENT_EXECUTABLE);
    if (!QFileInfo(executable).isExecutable()) {
        std::fprintf(stderr, "no client at %s\n", qPrintable(executable));
        return 2;
    }
    if (!KvBench::installFactoryDatabase(executable) || !addAutoLoginUser()) {
        std::fprintf(stderr, "could not prepare the client's files\n");
        return 2;
    }
    const QList<Recorder> fleet = demoRecorders(QFileInfo(executable).absolutePath());
    if (fleet.isEmpty()) {
        std::fprintf(stderr, "no demo fleet beside the client\n");
        return 2;
    }
    bool met = true;
    for (const Size& size : { Size { 4096, 1000, 250 }, Size { 256, 300, 0 } })
        met = measure(executable, home.path(), fleet, size) && met;
    return met ? 0 : 1;
}
