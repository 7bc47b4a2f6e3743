// The client at rest: with nothing to show it costs next to nothing. The real client is started
// on an X server (run it under xvfb-run) with the demo fleet registered, as the run command
// leaves a new user, and is driven with xdotool into each state below; it is then left alone
// for 5 s and its CPU time (user and system, all its threads, the simulated recorders in it
// included) is read over 10 s:
// - the control panel, the alarm dock showing its bar only;
// - the alarm dock's lists shown (the bar's show/hide button), then hidden again;
// - a live view with no channel;
// - the remote configuration dialog of the first recorder, on its first page (no preview).
// Goal in each state: under 2 % of one core. Exits non-zero when a goal is missed or a state
// could not be reached.
//
// usage: xvfb-run -a bench_atrest
// The run has a temporary HOME of its own; nothing of the user's files is touched.

#include "benchgoal.h"
#include "benchhome.h"
#include "benchusers.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "users/kvuser.h"
#include "users/kvusertable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 RestMs = 5000;
constexpr qint64 MeasureMs = 10000;
constexpr double GoalPercent = 2;
// Bounds of the waits for a state the client reaches; a busy machine slows it several times.
constexpr qint64 WindowTimeoutMs = 60000;
constexpr qint64 LoginTimeoutMs = 60000;

// Page kinds of the saved layout.
constexpr int ControlPanelView = 0;
constexpr int LiveView = 1;
constexpr int DeviceView = 6;
// The remote configuration dialog's title.
constexpr int RemoteConfigurationTitle = 608;

// Where the device page shows its first device and its Remote configuration button (main
// window coordinates).
constexpr QPoint FirstDeviceRow(150, 146);
constexpr QRect RemoteButtonArea(483, 82, 172, 25);
// The alarm dock's bar: 30 px high, ending one pixel above the window's bottom; its show/hide
// button is the rightmost one, 5 px from the window's right edge. Shown, the lists take 200 px
// below the bar, which moves up by as much (less the pixel).
constexpr int BarHeight = 30;
constexpr int ListsHeight = 200;
constexpr int ShowHideFromRight = 18;

// The saved layout the client opens with: the main window at a known place, with a tab for each
// page kind given, the last one current.
void writeLayout(const QList<int>& viewTypes)
{
    QSettings layout(
        QSettings::IniFormat, QSettings::UserScope, KVAppInfo::companyName(), KVAppInfo::statusConfigName());
    layout.clear();
    layout.beginWriteArray(QStringLiteral("window_status"), 1);
    layout.setArrayIndex(0);
    layout.setValue(QStringLiteral("windowGeometry"), QRect(128, 16, 1024, 768));
    layout.setValue(QStringLiteral("isFullScreen"), false);
    layout.setValue(QStringLiteral("isCurWindow"), true);
    layout.setValue(QStringLiteral("isMainWindow"), true);
    layout.setValue(QStringLiteral("maxTabIndex"), int(viewTypes.size()) - 1);
    layout.beginWriteArray(QStringLiteral("view_status"), int(viewTypes.size()));
    for (int view = 0; view < viewTypes.size(); ++view) {
        layout.setArrayIndex(view);
        layout.setValue(QStringLiteral("isCurView"), view == viewTypes.size() - 1);
        layout.setValue(QStringLiteral("viewType"), viewTypes.at(view));
        layout.setValue(QStringLiteral("order"), view);
        layout.beginWriteArray(QStringLiteral("mainview_status"), 0);
        layout.endArray();
        layout.beginWriteArray(QStringLiteral("Emap_status"), 0);
        layout.endArray();
    }
    layout.endArray();
    layout.endArray();
    layout.sync();
}

QString xdotool()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

// Runs xdotool; false when it failed. What it printed goes to `printed`.
bool xdo(const QStringList& arguments, QString* printed = nullptr)
{
    QProcess process;
    process.start(xdotool(), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    if (printed)
        *printed = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return true;
}

bool waitFor(const std::function<bool()>& reached, qint64 timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!reached()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// The visible window of exactly that title; empty while there is none or more than one.
QString windowNamed(const QString& title)
{
    QString printed;
    xdo({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$') },
        &printed);
    const QStringList found = printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return found.size() == 1 ? found.first() : QString();
}

// A part of a window as it looks now (window coordinates).
QImage windowPart(const QString& window, const QRect& part)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(WId(window.toULongLong()), part.x(), part.y(), part.width(), part.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool waitForChange(const QString& window, const QRect& part, const QImage& before, qint64 timeoutMs)
{
    return waitFor([&] { return windowPart(window, part) != before; }, timeoutMs);
}

// Raises the window, moves the pointer to a point of it (its own coordinates), clicks there and
// takes the pointer off the window again, so that nothing hovers while the client rests.
bool clickIn(const QString& window, const QPoint& point)
{
    const QString x = QString::number(point.x());
    const QString y = QString::number(point.y());
    return xdo({ QStringLiteral("windowraise"), window })
        && xdo({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, x, y })
        && xdo({ QStringLiteral("click"), QStringLiteral("1") })
        && xdo({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
}

// CPU time of a process so far (user and system, all threads), in clock ticks; -1 when unreadable.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which stands in parentheses and may hold spaces:
    // state is the first of them, utime the 12th and stime the 13th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

class Client
{
public:
    Client(const QString& executable, const QString& home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        environment.insert(
            QStringLiteral("QKV_ADAPTER_DATA"), QDir(home).filePath(QStringLiteral("recorders")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(executable);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
    }

    ~Client()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the client and waits for its main window; the window's id, or empty.
    QString start()
    {
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return QString();
        QString window;
        waitFor(
            [&] {
                window = windowNamed(KVAppInfo::appName());
                return !window.isEmpty() || m_process.state() != QProcess::Running;
            },
            WindowTimeoutMs);
        return window;
    }

    bool running() const { return m_process.state() == QProcess::Running; }

    // Leaves the client alone for a while, then its CPU use over the measuring time in per cent
    // of one core; -1 when it could not be read.
    double restingCpuPercent()
    {
        QThread::msleep(RestMs);
        const qint64 pid = m_process.processId();
        QElapsedTimer timer;
        const qint64 before = cpuTicks(pid);
        timer.start();
        QThread::msleep(MeasureMs);
        const qint64 after = cpuTicks(pid);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (before < 0 || after < 0 || !running())
            return -1;
        return 100.0 * double(after - before) / double(::sysconf(_SC_CLK_TCK)) / seconds;
    }

private:
    QProcess m_process;
};

class Bench
{
public:
    Bench(const QString& executable, const QString& home)
        : m_executable(executable)
        , m_home(home)
    {
    }

    void controlPanelAndDock()
    {
        writeLayout({ ControlPanelView });
        Client client(m_executable, m_home);
        const QString window = client.start();
        if (!m_goals.holds("control panel shown", !window.isEmpty()))
            return;
        measure(client, "at rest: control panel");

        const QRect area = windowArea(window);
        // Where the lists show above the bar; not the window's right edge, which the demo
        // fleet's firmware offer may cover.
        const QRect lists(0, area.height() - 1 - BarHeight - ListsHeight, area.width() - 60, ListsHeight);
        const QPoint showHide(area.width() - ShowHideFromRight, area.height() - 1 - BarHeight / 2);
        const QRect bar(0, area.height() - 1 - BarHeight, area.width() - 60, BarHeight);
        const QImage barOnly = windowPart(window, lists);
        const QImage barAtBottom = windowPart(window, bar);
        // Shown, the lists cover the control panel there and the bar's place at the bottom.
        const bool shown = clickIn(window, showHide) && waitForChange(window, lists, barOnly, WindowTimeoutMs)
            && waitForChange(window, bar, barAtBottom, WindowTimeoutMs);
        if (!m_goals.holds("alarm dock's lists shown", shown))
            return;
        measure(client, "at rest: alarm dock shown");

        // The bar's button, now above the lists, hides them again: the bar is back at the bottom.
        const QPoint showHideAbove(showHide.x(), showHide.y() - ListsHeight + 1);
        const bool hidden = clickIn(window, showHideAbove)
            && waitFor([&] { return windowPart(window, bar) == barAtBottom; }, WindowTimeoutMs);
        if (!m_goals.holds("alarm dock's lists hidden", hidden))
            return;
        measure(client, "at rest: alarm dock hidden");
        m_controlPanel = windowPart(window, pageArea(window));
    }

    void liveView()
    {
        writeLayout({ ControlPanelView, LiveView });
        Client client(m_executable, m_home);
        const QString window = client.start();
        // The live view is the current tab: the window no longer looks as the control panel did.
        const bool shown = !window.isEmpty()
            && (m_controlPanel.isNull()
                || waitFor(
                    [&] { return windowPart(window, pageArea(window)) != m_controlPanel; }, WindowTimeoutMs));
        if (m_goals.holds("live view shown", shown))
            measure(client, "at rest: live view, no channel");
    }

    void remoteConfiguration()
    {
        writeLayout({ ControlPanelView, DeviceView });
        Client client(m_executable, m_home);
        const QString window = client.start();
        if (!m_goals.holds("device page shown", !window.isEmpty()))
            return;
        // The first device, once selected and logged in, enables the Remote configuration
        // button.
        QThread::msleep(500);
        const QImage disabled = windowPart(window, RemoteButtonArea);
        const bool loggedIn = clickIn(window, FirstDeviceRow)
            && waitForChange(window, RemoteButtonArea, disabled, LoginTimeoutMs);
        if (!m_goals.holds("first device selected and logged in", loggedIn))
            return;
        const QString title = KVLanguage::text(RemoteConfigurationTitle);
        QString dialog;
        const bool opened = clickIn(window, RemoteButtonArea.center())
            && waitFor(
                [&] {
                    dialog = windowNamed(title);
                    return !dialog.isEmpty();
                },
                WindowTimeoutMs);
        if (m_goals.holds("remote configuration dialog open", opened))
            measure(client, "at rest: remote configuration, no preview");
    }

    int exitCode() const { return m_goals.exitCode(); }

private:
    void measure(Client& client, const char* figure)
    {
        const double percent = client.restingCpuPercent();
        if (percent < 0)
            m_goals.holds(figure, false);
        else
            m_goals.below(figure, percent, GoalPercent, "% of a core");
    }

    static QRect windowArea(const QString& window)
    {
        QString geometry;
        xdo({ QStringLiteral("getwindowgeometry"), window }, &geometry);
        const QRegularExpressionMatch size
            = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
        if (!size.hasMatch())
            return QRect(0, 0, 1024, 768);
        return QRect(0, 0, size.captured(1).toInt(), size.captured(2).toInt());
    }

    // The page below the tab strip, above the alarm dock.
    static QRect pageArea(const QString& window)
    {
        const QRect area = windowArea(window);
        return QRect(0, 80, area.width(), area.height() - 80 - 2 * BarHeight);
    }

    QString m_executable;
    QString m_home;
    QImage m_controlPanel;
    KvBench::Goals m_goals;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    KvBench::useHome(home);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no X server: run under xvfb-run\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (xdotool().isEmpty()) {
        std::fprintf(stderr, "xdotool is needed to drive the client\n");
        return 2;
    }
    const QString executable = QStringLiteral(KV_CLIENT_EXECUTABLE);
    if (!QFileInfo(executable).isExecutable()) {
        std::fprintf(stderr, "no client at %s\n", qPrintable(executable));
        return 2;
    }
    if (!KvBench::installFactoryDatabase(executable) || !KvBench::addAutoLoginUser()) {
        std::fprintf(stderr, "could not prepare the client's files\n");
        return 2;
    }
    KVDatabase::closeThreadConnection();
    // The run command's set-up of a new user: the demo fleet's recorders in one group.
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedChannels);
    demo.start(QStringLiteral(KV_DEMO_TOOL), { executable });
    if (!demo.waitForFinished(60000) || demo.exitStatus() != QProcess::NormalExit || demo.exitCode() != 0) {
        std::fprintf(stderr, "the demo fleet could not be registered\n");
        return 2;
    }
    KVLanguage::create(QFileInfo(executable).dir().filePath(QStringLiteral("Language/ENU.xml")));

    Bench bench(executable, home.path());
    bench.controlPanelAndDock();
    bench.liveView();
    bench.remoteConfiguration();
    KVLanguage::release();
    return bench.exitCode();
}
