// Start-up of the real client to its main window, on an X server (run it under xvfb-run):
// the time from starting the executable until its main window is mapped, and the process's
// peak resident memory by then and after the logins have run for a few seconds.
// - 4 096 recorders of 16 channels in 16 groups: goal under 1 s and under 250 MB peak;
// - 256 recorders of 16 channels, the same way: goal under 300 ms and under 250 MB peak.
// Every recorder answers: a fleet file of as many recorders as the size claims serves them.
// The user logs in automatically (a super user who has logged in before). Prints the first
// start beside the median of the starts after it; exits non-zero when a goal is missed.
//
// usage: xvfb-run -a bench_startup
// Each size runs in a process and a temporary HOME of its own (the program's settings and
// database are found once per process); nothing of the user's files is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "benchusers.h"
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
    double goalSeconds;
    double goalPeakMb;
};

const Size Sizes[] = { { 4096, 1.0, 250 }, { 256, 0.3, 250 } };

constexpr char FleetPassword[] = "Bench-pass1";

QString addressOf(int id)
{
    return QStringLiteral("10.40.%1.%2").arg(id / 250).arg(id % 250 + 1);
}

// A fleet of as many recorders of 16 channels as there are devices, each at the address of
// the device with its number, every one online.
bool writeFleet(const QString& path, int devices)
{
    QJsonArray recorders;
    for (int id = 1; id <= devices; ++id) {
        const QJsonObject account { { QStringLiteral("user"), QStringLiteral("admin") },
            { QStringLiteral("password"), QLatin1String(FleetPassword) },
            { QStringLiteral("rights"), QStringLiteral("all") } };
        recorders.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("nvr-%1").arg(id) },
            { QStringLiteral("profile"), QStringLiteral("older") },
            { QStringLiteral("channels"), ChannelsPerDevice }, { QStringLiteral("address"), addressOf(id) },
            { QStringLiteral("port"), 9000 }, { QStringLiteral("accounts"), QJsonArray { account } } });
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(QJsonObject { { QStringLiteral("recorders"), recorders } })
                          .toJson(QJsonDocument::Compact))
        > 0;
}

// Every device registered once, at the address of its own recorder of the fleet.
bool fill(int devices)
{
    KVDatabase db;
    for (const char* table : { "TGroupChannel", "TGroupDevice", "TGroup", "TDevice" }) {
        if (!db.query().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))))
            return false;
    }
    if (!db.beginTransaction())
        return false;
    QSqlQuery device(db);
    KvBench::TreeRows tree(db);
    device.prepare(QStringLiteral(
        "INSERT INTO TDevice(ID, Name, Address, DeviceID, IDType, Port, User, "
        "Password, ChannelNum, IsVirtualDevice) VALUES(?, ?, ?, '', 0, 9000, 'admin', ?, ?, 0)"));
    for (int g = 1; g <= Groups; ++g) {
        if (!tree.addGroup(g, g - 1))
            return false;
    }
    for (int id = 1; id <= devices; ++id) {
        const QString name = QStringLiteral("NVR %1").arg(id);
        device.addBindValue(id);
        device.addBindValue(name);
        device.addBindValue(addressOf(id));
        device.addBindValue(QLatin1String(FleetPassword));
        device.addBindValue(ChannelsPerDevice);
        if (!device.exec()
            || !tree.addPlacement(id, name, (id - 1) % Groups + 1, (id - 1) / Groups, ChannelsPerDevice))
            return false;
    }
    return db.commitTransaction();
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
    // other windows mapped meanwhile are collected. A window may be mapped before it is named
    // (a window brought back from the saved layout is), so a mapped window without that title
    // is looked at again until the time is up.
    bool waitForMapped(const QString& title, qint64 timeoutMs, QStringList* others)
    {
        QElapsedTimer timer;
        timer.start();
        pollfd descriptor { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
        QList<xcb_window_t> unnamed;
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
                unnamed.append(window);
            }
            for (const xcb_window_t window : std::as_const(unnamed)) {
                if (titleOf(window) == title)
                    return true;
            }
            if (xcb_connection_has_error(m_connection))
                return false;
            ::poll(&descriptor, 1, 5);
        }
        for (const xcb_window_t window : std::as_const(unnamed))
            others->append(titleOf(window));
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

// Starts the client Runs times and judges the median start and the peak memory.
bool measure(const QString& executable, const QString& home, const Size& size, KvBench::Goals& goals)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("QKV_ADAPTER_DATA"), QDir(home).filePath(QStringLiteral("recorders")));
    environment.insert(
        QStringLiteral("QKV_ADAPTER_FLEET"), QDir(home).filePath(QStringLiteral("fleet.json")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QList<qint64> times;
    qint64 first = -1;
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
            first = elapsed;
        else
            times.append(elapsed);
    }
    std::sort(times.begin(), times.end());
    const qint64 median = times.at(times.size() / 2);
    const QByteArray recorders = QByteArray::number(size.devices) + " recorders";
    const bool firstMet = goals.below(("first start to the mapped window, " + recorders).constData(),
        first / 1000.0, size.goalSeconds, "s");
    const bool medianMet = goals.below(
        ("start-up to the mapped window, " + recorders).constData(), median / 1000.0, size.goalSeconds, "s");
    const bool memoryMet
        = goals.below(("peak memory, " + recorders).constData(), double(peakMb), size.goalPeakMb, "MB");
    return firstMet && medianMet && memoryMet;
}

// One size in this process, whose HOME the caller chose.
int runSize(const Size& size)
{
    const QString home = qEnvironmentVariable("HOME");
    const QString executable = QStringLiteral(KV_CLIENT_EXECUTABLE);
    if (!QFileInfo(executable).isExecutable()) {
        std::fprintf(stderr, "no client at %s\n", qPrintable(executable));
        return 2;
    }
    if (!KvBench::installFactoryDatabase(executable) || !KvBench::addAutoLoginUser()) {
        std::fprintf(stderr, "could not prepare the client's files\n");
        return 2;
    }
    if (!writeFleet(QDir(home).filePath(QStringLiteral("fleet.json")), size.devices) || !fill(size.devices)) {
        std::fprintf(stderr, "could not write the fleet and the database\n");
        return 2;
    }
    KVDatabase::closeThreadConnection();
    KvBench::Goals goals;
    if (!measure(executable, home, size, goals) && goals.allMet())
        return 2;
    return goals.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    // bench_startup --size N: one size, in the HOME the parent made for it.
    if (argc == 3 && qstrcmp(argv[1], "--size") == 0) {
        const int devices = QByteArray(argv[2]).toInt();
        QCoreApplication app(argc, argv);
        for (const Size& size : Sizes) {
            if (size.devices == devices)
                return runSize(size);
        }
        return 2;
    }

    QCoreApplication app(argc, argv);
    int result = 0;
    for (const Size& size : Sizes) {
        QTemporaryDir home;
        if (!home.isValid())
            return 2;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("QKV_ADAPTER_DATA"), home.filePath(QStringLiteral("recorders")));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--size"), QString::number(size.devices) });
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
            std::fprintf(stderr, "the run of %d recorders did not finish\n", size.devices);
            result = std::max(result, 2);
            continue;
        }
        result = std::max(result, child.exitCode());
    }
    return result;
}
