/*
 * Plays out the meeting of two program starts with real processes and checks which one gives way.
 * main() either becomes an instance through runInstance() or runs the tests. A test starts
 * children with startInstance() and follows them by the lines they print, read back through
 * waitForLine() and lines(). Two starts meet through the socket at CSingleApp::serverName() or
 * through a claimed profile, so the environment and arguments given to a child decide whether it
 * finds the other. A test waits for a line from the first child before starting the second,
 * because the first must hold its claim by then.
 */
#include "app/csingleapp.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The instances are child processes: this executable started again with "--instance", plus
// "--profile <settings file>" to bind it to a profile, "--hang" for a start-up that gets stuck
// (until the test closes its input) and "--locked" for a client showing its lock prompt. An
// instance tells on its output what happens to it.
namespace {

// Reports the main window coming out of the task bar, and which windows are raised while a
// knock is being handled.
class StateWatch : public QObject
{
public:
    // Installs itself on the main window, whose own raises are therefore reported as well as its
    // state changes. The window is not owned and must outlive this object's use of it.
    StateWatch(QWidget* window, std::function<void(const QString&)> say)
        : m_window(window)
        , m_say(std::move(say))
    {
        window->installEventFilter(this);
    }
    // Puts a further widget under the same filter. Only its raises can be reported, since the
    // state check compares with m_window.
    void watchRaise(QWidget* widget) { widget->installEventFilter(this); }
    // Set and cleared by the connections in runInstance(). While it is false, changes of stacking
    // order, such as those from first showing the windows, go unreported.
    bool handlingKnock = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends this event after the state has changed, so isMinimized() already gives the new
        // state: minimizing stays silent, coming back is reported.
        if (watched == m_window && event->type() == QEvent::WindowStateChange && !m_window->isMinimized())
            m_say(QStringLiteral("main shown"));
        if (handlingKnock && event->type() == QEvent::ZOrderChange)
            m_say(QStringLiteral("raised ") + watched->objectName());
        // The filter only listens; returning true would keep the event from the widget.
        return false;
    }

private:
    QWidget* m_window;
    std::function<void(const QString&)> m_say;
};

// Plays one start of the program and returns its exit code: 0 for a hand-over or a normal quit,
// the result of reportNotAnswering() if the other start stays silent, 3 if the time limit ends it.
// Only an instance that found no other gets as far as "hanging" or "ready".
int runInstance(int argc, char** argv)
{
    bool hang = false;
    bool locked = false;
    QString profile;
    // argv[1] is "--instance", so the options begin at 2. A "--profile" with no value after it is
    // ignored.
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--hang"))
            hang = true;
        else if (!std::strcmp(argv[i], "--locked"))
            locked = true;
        else if (!std::strcmp(argv[i], "--profile") && i + 1 < argc)
            profile = QString::fromLocal8Bit(argv[++i]);
    }
    CSingleApp app(argc, argv);
    QTextStream out(stdout);
    // Flushed line by line: standard output is a pipe here, and a line left in the buffer would
    // keep the test waiting until its timeout.
    const auto say = [&out](const QString& line) {
        out << line << '\n';
        out.flush();
    };
    // The profile is claimed only if no other start was found so far. The claim can change both
    // answers, which is why they are asked again below: with different runtime folders it is the
    // claim alone that reveals the other instance.
    if (!app.isRunning() && !app.otherNotAnswering() && !profile.isEmpty())
        app.claimProfile(profile);
    if (app.otherNotAnswering()) {
        say(QStringLiteral("not answering"));
        return CSingleApp::reportNotAnswering(QString());
    }
    if (app.isRunning()) {
        say(QStringLiteral("second"));
        return 0;
    }
    // The stop comes after the claims but before the event loop, so others can find this instance
    // while it answers nobody. End of input, sent when the test closes the write channel, lets it
    // go on.
    if (hang) {
        say(QStringLiteral("hanging"));
        while (std::getchar() != EOF) {
        }
    }

    QWidget window;
    window.setObjectName(QStringLiteral("mainwindow"));
    window.resize(300, 200);
    app.setMainWindow(&window);
    // Starts minimized so that a knock has a visible effect, the return from the task bar.
    window.showMinimized();
    QDialog* prompt = nullptr;
    if (locked) {
        // Shaped like the lock prompt: a shell holding the body that carries the name.
        prompt = new QDialog(&window);
        prompt->setObjectName(QStringLiteral("dialog_base"));
        (new QWidget(prompt))->setObjectName(QStringLiteral("Widget_Account_Lock"));
        prompt->setWindowModality(Qt::ApplicationModal);
        prompt->show();
    }
    // Without the lock prompt, "main shown" ends the instance with code 0, so a test can wait for
    // its exit. A locked one stays, because the raising of the prompt has yet to be seen.
    StateWatch watch(&window, [&](const QString& line) {
        say(line);
        if (line == QLatin1String("main shown") && !locked)
            app.quit();
    });
    if (prompt)
        watch.watchRaise(prompt);
    // Marks the span in which the first instance handles a knock.
    if (auto* server = app.findChild<QLocalServer*>()) {
        // Direct connections run in the order they were made. The application's own connection is
        // therefore taken off and put back between the two lambdas, so the flag is true exactly
        // while newLocalSocketConnection() runs. A raise postponed to a later event would fall
        // outside that span.
        QObject::disconnect(server, &QLocalServer::newConnection, &app, nullptr);
        QObject::connect(server, &QLocalServer::newConnection, [&] { watch.handlingKnock = true; });
        QObject::connect(server, &QLocalServer::newConnection, &app, &CSingleApp::newLocalSocketConnection);
        QObject::connect(server, &QLocalServer::newConnection, [&] { watch.handlingKnock = false; });
    }
    say(QStringLiteral("ready"));
    // Time limit of 120000 ms, two minutes, so that a child forgotten by a failed test ends by
    // itself. It counts only once the event loop runs; the wait of "--hang" ends with the input
    // instead.
    QTimer::singleShot(120000, &app, [&] { app.exit(3); });
    return app.exec();
}

} // namespace

// Qt Test runs the private slots as tests, cleanup() after each one. The helpers are static, as
// what they remember about a child is stored on its QProcess.
class tst_CSingleApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void serverLiesInAFolderOnlyTheUserWrites();
    void secondStartRaisesFirstAndEnds();
    void staleServerDoesNotBlockStart();
    void sameProfileWithAnotherRuntimeFolderHandsOver();
    void firstInstanceStuckInStartUpIsReported_data();
    void firstInstanceStuckInStartUpIsReported();
    void lockedClientRaisesItsLockPrompt();

private:
    static void startInstance(QProcess& process, const QStringList& arguments = {},
                              const QString& runtime = QString());
    static bool waitForLine(QProcess& process, const QByteArray& line, int timeout = 60000);
    static QStringList lines(QProcess& process);
};

void tst_CSingleApp::cleanup()
{
    // A killed child cannot remove its socket file, so the next test would find it. Sockets of
    // children with a runtime folder of their own lie in that test's temporary folder and go with
    // it.
    QLocalServer::removeServer(CSingleApp::serverName());
}

// Starts this executable as an instance and returns at once; waitForLine() notices a failed start
// by the process state. With an empty runtime the child inherits XDG_RUNTIME_DIR, so two such
// children compute the same server name.
void tst_CSingleApp::startInstance(QProcess& process, const QStringList& arguments, const QString& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the children create windows without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!runtime.isEmpty())
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--instance")} + arguments);
}

// Returns all lines printed so far. Reading drains the process buffer, so the text is gathered in
// the "seen" property; a later readAllStandardOutput() on the same process would miss it. A line
// still arriving shows up cut, "rea" for "ready", and matches once the rest is there.
QStringList tst_CSingleApp::lines(QProcess& process)
{
    const QByteArray seen = process.property("seen").toByteArray() + process.readAllStandardOutput();
    process.setProperty("seen", seen);
    return QString::fromLocal8Bit(seen).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool tst_CSingleApp::waitForLine(QProcess& process, const QByteArray& line, int timeout)
{
    // Output already read is kept on the process object, so a later wait sees earlier lines.
    QDeadlineTimer deadline(timeout);
    // Compares whole lines, and looks at the output before the process state, so that a line
    // printed just before the exit still counts.
    while (!lines(process).contains(QString::fromLocal8Bit(line))) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(int(deadline.remainingTime()));
    }
    return true;
}

// Walks through the places serverName() may choose, from the runtime folder over the temporary
// folder to the home folder. It is called in this process, so changing the environment here is
// enough. The steps build on each other: the last part spoils the folder the middle part had
// created.
void tst_CSingleApp::serverLiesInAFolderOnlyTheUserWrites()
{
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QByteArray temp = qgetenv("TMPDIR");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // Also runs when a failing QVERIFY leaves the function early. Later tests need the old values,
    // since their children copy this process's environment.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        if (temp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temp);
    });
    const QFileDevice::Permissions others = QFileDevice::WriteGroup | QFileDevice::WriteOther;

    // A runtime folder of the user's own.
    const QString ownRuntime = scratch.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(ownRuntime));
    QVERIFY(QFile::setPermissions(ownRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", ownRuntime.toLocal8Bit());
    QCOMPARE(CSingleApp::serverName(), QDir(ownRuntime).absoluteFilePath(executable));

    // Without one (or with one others may write in) a folder of the user's own in the
    // temporary folder, made owner-only.
    const QString sharedTemp = scratch.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(sharedTemp));
    // Qt's permission flags use one hex digit each for owner, user, group and other, so 0x7777
    // opens the folder to everybody.
    QVERIFY(QFile::setPermissions(sharedTemp, QFileDevice::Permissions(0x7777)));
    qputenv("TMPDIR", sharedTemp.toLocal8Bit());
    // The user id is part of the name because the temporary folder is shared: "prog" run by user
    // 1000 gives "prog-1000".
    const QString userFolder = QDir(sharedTemp).absoluteFilePath(executable + QLatin1Char('-') + QString::number(::getuid()));
    // The first round has serverName() create the folder, the second finds it already there and
    // must accept it again.
    for (const bool unset : {true, false}) {
        if (unset) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            QVERIFY(QFile::setPermissions(ownRuntime, QFileDevice::Permissions(0x7777)));
            qputenv("XDG_RUNTIME_DIR", ownRuntime.toLocal8Bit());
        }
        QCOMPARE(CSingleApp::serverName(), QDir(userFolder).absoluteFilePath(executable));
        QVERIFY(QFileInfo(userFolder).isDir());
        QCOMPARE(QFileInfo(userFolder).permissions() & (others | QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    // That name taken in the temporary folder by a folder others may write in (or by a link):
    // a folder in the user's home instead.
    qunsetenv("XDG_RUNTIME_DIR");
    // Opening the folder to others makes it unfit, although it still has the right name.
    QVERIFY(QFile::setPermissions(userFolder, QFileDevice::Permissions(0x7777)));
    const QString name = CSingleApp::serverName();
    QVERIFY2(!name.startsWith(sharedTemp), qPrintable(name));
    QVERIFY2(name.startsWith(QDir::homePath()), qPrintable(name));
    QCOMPARE(QFileInfo(QFileInfo(name).absolutePath()).permissions() & others, QFileDevice::Permissions());
    // The folder has to go first, since a link cannot be made under a name in use. The link leads
    // to the scratch folder, which only the owner can enter, so it must be turned down for being a
    // link and not for its target's permissions.
    QVERIFY(QDir(userFolder).removeRecursively());
    QVERIFY(QFile::link(scratch.path(), userFolder));
    QCOMPARE(CSingleApp::serverName(), name);
}

// The plain hand-over: both children share the server name, the second ends with 0, and the first
// shows its window and then quits by itself.
void tst_CSingleApp::secondStartRaisesFirstAndEnds()
{
    QProcess first;
    startInstance(first);
    QVERIFY(waitForLine(first, "ready"));
    // Only the owner may reach the server.
    QCOMPARE(QFileInfo(CSingleApp::serverName()).permissions() & 0x0077, QFileDevice::Permissions());

    QProcess second;
    startInstance(second);
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // Handed over on the first instance's answer; a start that gave up waiting says "not answering".
    QVERIFY(second.readAllStandardOutput().contains("second"));

    QVERIFY(waitForLine(first, "main shown"));
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
}

void tst_CSingleApp::staleServerDoesNotBlockStart()
{
    // A socket file nobody listens on, as a crashed instance leaves it.
    const QByteArray path = CSingleApp::serverName().toLocal8Bit();
    ::unlink(path.constData());
    // bind() creates the socket file and fails if the path exists, hence the unlink() before.
    // Closing the descriptor leaves the file behind with no listener.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and one byte is held back, so the path stays terminated. A path too
    // long would be cut, and the existence check below would then fail.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(CSingleApp::serverName()));

    QProcess first;
    startInstance(first);
    // "ready" shows that the leftover file was not taken for a running instance; the second start
    // then shows that the first really listens under that name.
    QVERIFY(waitForLine(first, "ready"));
    QProcess second;
    startInstance(second);
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().contains("second"));
    QVERIFY(waitForLine(first, "main shown"));
    QVERIFY(first.waitForFinished(60000));
}

// The runtime folders differ, and with them the server names, so only the shared profile can bring
// the two starts together.
void tst_CSingleApp::sameProfileWithAnotherRuntimeFolderHandsOver()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString profile = scratch.filePath(QStringLiteral("config/kelvomar/Orvik/orvik.ini"));
    QStringList runtimes;
    for (const char* name : {"runtime-a", "runtime-b"}) {
        runtimes << scratch.filePath(QString::fromLatin1(name));
        QVERIFY(QDir().mkpath(runtimes.last()));
        // Owner-only matters: a runtime folder others may write in is passed over for a common
        // fallback, and both children would then meet there without the profile.
        QVERIFY(QFile::setPermissions(runtimes.last(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ExeOwner));
    }

    QProcess first;
    startInstance(first, {QStringLiteral("--profile"), profile}, runtimes[0]);
    QVERIFY(waitForLine(first, "ready"));
    QProcess second;
    startInstance(second, {QStringLiteral("--profile"), profile}, runtimes[1]);
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().contains("second"));
    QVERIFY(waitForLine(first, "main shown"));
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);

    // Once the first has ended, the profile is free again.
    QProcess third;
    startInstance(third, {QStringLiteral("--profile"), profile}, runtimes[1]);
    QVERIFY(waitForLine(third, "ready"));
    third.kill();
    QVERIFY(third.waitForFinished(60000));
}

void tst_CSingleApp::firstInstanceStuckInStartUpIsReported_data()
{
    // With the same folder the stuck instance can be found by its server name, with another one
    // only by its profile.
    QTest::addColumn<bool>("otherRuntime");
    QTest::newRow("same runtime folder") << false;
    QTest::newRow("another runtime folder") << true;
}

void tst_CSingleApp::firstInstanceStuckInStartUpIsReported()
{
    QFETCH(bool, otherRuntime);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString profile = scratch.filePath(QStringLiteral("config/orvik.ini"));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QProcess first;
    startInstance(first, {QStringLiteral("--profile"), profile, QStringLiteral("--hang")});
    // The profile is claimed before "hanging" is printed, so the second start cannot get in ahead
    // of it.
    QVERIFY(waitForLine(first, "hanging"));

    QProcess second;
    startInstance(second, {QStringLiteral("--profile"), profile}, otherRuntime ? runtime : QString());
    // The second start first waits for an answer, so its AnswerTimeout is added to the usual 60
    // seconds.
    QVERIFY(second.waitForFinished(CSingleApp::AnswerTimeout + 60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), CSingleApp::NotAnsweringExit);
    QVERIFY(second.readAllStandardOutput().contains("not answering"));
    QVERIFY(second.readAllStandardError().contains("already running for this user but does not answer"));

    // Once the first gets going it takes the knock it missed.
    first.closeWriteChannel();
    QVERIFY(waitForLine(first, "ready"));
    first.kill();
    QVERIFY(first.waitForFinished(60000));
}

// With the prompt open the first instance does not quit on "main shown", so the test can go on
// reading its output and has to kill it at the end.
void tst_CSingleApp::lockedClientRaisesItsLockPrompt()
{
    QProcess first;
    startInstance(first, {QStringLiteral("--locked")});
    QVERIFY(waitForLine(first, "ready"));

    QProcess second;
    startInstance(second);
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().contains("second"));

    // The main window comes back from the task bar; the prompt, not the main window, is raised.
    QVERIFY(waitForLine(first, "main shown"));
    QVERIFY2(waitForLine(first, "raised dialog_base"), qPrintable(lines(first).join(QLatin1Char('|'))));
    QVERIFY2(!lines(first).contains(QStringLiteral("raised mainwindow")), qPrintable(lines(first).join(QLatin1Char('|'))));
    first.kill();
    QVERIFY(first.waitForFinished(60000));
}

int main(int argc, char** argv)
{
    // Decided before any application object exists, because a process may have only one:
    // CSingleApp in a child, QCoreApplication in the test run.
    if (argc >= 2 && !std::strcmp(argv[1], "--instance"))
        return runInstance(argc, argv);
    QCoreApplication app(argc, argv);
    tst_CSingleApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_csingleapp.moc"
