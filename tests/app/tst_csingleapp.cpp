#include "app/csingleapp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The instances are child processes: this executable started again with "--instance".
namespace {

int runInstance(int argc, char** argv)
{
    CSingleApp app(argc, argv);
    QTextStream out(stdout);
    if (app.isRunning()) {
        out << "second\n";
        return 0;
    }
    QWidget window;
    window.resize(300, 200);
    app.setMainWindow(&window);
    window.showMinimized();
    out << "ready\n";
    out.flush();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.isMinimized()) {
            out << "raised\n";
            out.flush();
            app.quit();
        }
    });
    poll.start(20);
    QTimer::singleShot(20000, &app, [&] { app.exit(3); });
    return app.exec();
}

} // namespace

class tst_CSingleApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void serverIsPerUser();
    void secondStartRaisesFirstAndEnds();
    void staleServerDoesNotBlockStart();

private:
    static void startInstance(QProcess& process);
    static bool waitForLine(QProcess& process, const QByteArray& line, int timeout = 10000);
};

void tst_CSingleApp::cleanup()
{
    QLocalServer::removeServer(CSingleApp::serverName());
}

void tst_CSingleApp::startInstance(QProcess& process)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--instance")});
}

bool tst_CSingleApp::waitForLine(QProcess& process, const QByteArray& line, int timeout)
{
    // Output already read is kept on the process object, so a later wait sees earlier lines.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QByteArray seen = process.property("seen").toByteArray() + process.readAllStandardOutput();
        process.setProperty("seen", seen);
        if (seen.split('\n').contains(line))
            return true;
        if (timer.elapsed() > timeout || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
    }
}

void tst_CSingleApp::serverIsPerUser()
{
    const QString name = CSingleApp::serverName();
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        QCOMPARE(name, QDir(runtime).absoluteFilePath(executable));
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(CSingleApp::serverName(),
             QDir(QDir::tempPath()).absoluteFilePath(executable + QLatin1Char('-') + QString::number(::getuid())));
    if (!runtime.isEmpty())
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
}

void tst_CSingleApp::secondStartRaisesFirstAndEnds()
{
    QProcess first;
    startInstance(first);
    QVERIFY(waitForLine(first, "ready"));
    // Only the owner may reach the server.
    QCOMPARE(QFileInfo(CSingleApp::serverName()).permissions() & 0x0077, QFileDevice::Permissions());

    QProcess second;
    QElapsedTimer timer;
    timer.start();
    startInstance(second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().contains("second"));
    QVERIFY2(timer.elapsed() < 5000, "the second start should hand over at once");

    QVERIFY(waitForLine(first, "raised"));
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);
}

void tst_CSingleApp::staleServerDoesNotBlockStart()
{
    // A socket file nobody listens on, as a crashed instance leaves it.
    const QByteArray path = CSingleApp::serverName().toLocal8Bit();
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(CSingleApp::serverName()));

    QProcess first;
    startInstance(first);
    QVERIFY(waitForLine(first, "ready"));
    QProcess second;
    startInstance(second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().contains("second"));
    QVERIFY(waitForLine(first, "raised"));
    QVERIFY(first.waitForFinished(10000));
}

int main(int argc, char** argv)
{
    if (argc >= 2 && !std::strcmp(argv[1], "--instance"))
        return runInstance(argc, argv);
    QCoreApplication app(argc, argv);
    tst_CSingleApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_csingleapp.moc"
