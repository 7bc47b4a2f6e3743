// Starts the built program as a new user would, on a virtual X display, and looks at what
// start-up left behind: the user files, the data folders and a window on the screen.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QProcess* s_display = nullptr;
QByteArray s_displayName;

// Starts a virtual display of our own; empty when none can be had.
QByteArray startDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return QByteArray();
    s_display = new QProcess;
    // -displayfd 1: Xvfb picks a free display and prints its number on stdout once ready.
    s_display->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (!number.contains('\n') && timer.elapsed() < 15000 && s_display->state() != QProcess::NotRunning) {
        s_display->waitForReadyRead(200);
        number += s_display->readAllStandardOutput();
    }
    number = number.trimmed();
    return number.isEmpty() ? QByteArray() : ':' + number;
}

// Bounding box of everything that is not the display's empty background.
QRect paintedArea(const QImage& screen)
{
    const QRgb background = screen.pixel(0, 0);
    QRect area;
    for (int y = 0; y < screen.height(); y += 2) {
        const QRgb* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); x += 2) {
            if (line[x] != background)
                area |= QRect(x, y, 2, 2);
        }
    }
    return area;
}

} // namespace

class tst_Orvik_E2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstStartCreatesUserFilesAndAsksForLogin();
    void firstRunRegistersSuperUserThenAsksForLogin();
    void loggedInStartShowsMainWindow();

private:
    void startProgram(QProcess& program);
    QImage waitForWindow(QProcess& program, const QSize& atLeast);
    void stopProgram(QProcess& program);
    QString settingsPath() const { return m_home.filePath(QStringLiteral(".config/kelvomar/Orvik/orvik.ini")); }
    QString databasePath() const { return m_home.filePath(QStringLiteral(".config/kelvomar/Orvik/orvik.db")); }
    void saveScreenshot(const QImage& image, const QString& name);
    int systemLogRows() const;
    QStringList superUsers() const;

    QTemporaryDir m_home;
};

void tst_Orvik_E2E::initTestCase()
{
    if (s_displayName.isEmpty())
        QSKIP("no virtual X display (Xvfb) available");
    QVERIFY(m_home.isValid());
    QVERIFY(QFileInfo::exists(QStringLiteral(KV_PROGRAM)));
}

void tst_Orvik_E2E::startProgram(QProcess& program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    const QString runtime = m_home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s_displayName));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KV_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));
}

QImage tst_Orvik_E2E::waitForWindow(QProcess& program, const QSize& atLeast)
{
    QElapsedTimer timer;
    timer.start();
    QImage screen;
    while (timer.elapsed() < 30000 && program.state() == QProcess::Running) {
        QTest::qWait(200);
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = paintedArea(screen);
        if (area.width() >= atLeast.width() && area.height() >= atLeast.height())
            return screen;
    }
    return QImage();
}

void tst_Orvik_E2E::stopProgram(QProcess& program)
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

void tst_Orvik_E2E::saveScreenshot(const QImage& image, const QString& name)
{
    // Kept beside the test's own home in the build tree for whoever wants to look.
    const QString folder = qEnvironmentVariable("KV_TEST_HOME", QDir::tempPath());
    image.save(QDir(folder).absoluteFilePath(name));
}

void tst_Orvik_E2E::firstStartCreatesUserFilesAndAsksForLogin()
{
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    // Nobody is registered yet: start-up stops at the first super-user dialog.
    const QImage screen = waitForWindow(program, QSize(120, 80));
    QVERIFY2(!screen.isNull(), "no window appeared");
    saveScreenshot(screen, QStringLiteral("first-start.png"));

    QVERIFY(QFileInfo::exists(settingsPath()));
    QVERIFY(QFileInfo::exists(databasePath()));
    QCOMPARE(QFile::permissions(databasePath()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("function-customize/company_name")).toString(), QStringLiteral("kelvomar"));
    for (const char* folder : {"picture", "video", "config", "log", "alarmConfig"})
        QVERIFY2(QFileInfo(m_home.filePath(QStringLiteral("Orvik/") + QLatin1String(folder))).isDir(), folder);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QStringList tables = db.tables();
        tables.removeIf([](const QString& table) { return table.startsWith(QLatin1String("sqlite_")); });
        QCOMPARE(tables.size(), 20);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    // A second start while the first runs hands over and ends at once.
    QProcess second;
    startProgram(second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(program.state() == QProcess::Running);
}

void tst_Orvik_E2E::firstRunRegistersSuperUserThenAsksForLogin()
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("xdotool is needed to type into the program's dialogs");
    const auto send = [&](const QStringList& arguments) {
        return QProcess::execute(xdotool, arguments) == 0;
    };

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!waitForWindow(program, QSize(120, 80)).isNull(), "the first super-user dialog did not appear");

    // The name field has the focus; register "boss" with a password typed twice.
    QVERIFY(send({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("boss")}));
    QVERIFY(send({QStringLiteral("key"), QStringLiteral("Tab")}));
    QVERIFY(send({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("secret1")}));
    QVERIFY(send({QStringLiteral("key"), QStringLiteral("Tab")}));
    QVERIFY(send({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("secret1")}));
    QVERIFY(send({QStringLiteral("key"), QStringLiteral("Return")}));

    const QImage screen = waitForWindow(program, QSize(900, 650));
    QVERIFY2(!screen.isNull(), "the main window did not follow the registration");
    QCOMPARE(superUsers(), QStringList{QStringLiteral("boss")});
    stopProgram(program);
    QCOMPARE(program.exitCode(), 0);

    // The next start asks who logs in instead of opening the main window.
    QProcess next;
    startProgram(next);
    const auto stopNext = qScopeGuard([&] { stopProgram(next); });
    const QImage login = waitForWindow(next, QSize(120, 80));
    QVERIFY2(!login.isNull(), "no login dialog appeared");
    saveScreenshot(login, QStringLiteral("login.png"));
    QTest::qWait(1000); // a main window would have been built by now
    const QRect painted = paintedArea(QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY2(painted.width() < 900, "the main window opened without a login");
    QVERIFY(next.state() == QProcess::Running);
}

QStringList tst_Orvik_E2E::superUsers() const
{
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("users"));
        db.setDatabaseName(databasePath());
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT Name FROM TUser WHERE Type = 0 ORDER BY ID"), db);
            while (query.next())
                names << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("users"));
    return names;
}

void tst_Orvik_E2E::loggedInStartShowsMainWindow()
{
    // A registered super user whose name is stored for the automatic login.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID, LoginTimes) "
                                             "VALUES(?, ?, 0, -1, 3)")));
        query.addBindValue(QStringLiteral("admin"));
        query.addBindValue(QStringLiteral("not-a-usable-hash"));
        QVERIFY(query.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("gen/autologin"), true);
        settings.setValue(QStringLiteral("autoLogin/username"), QStringLiteral("admin"));
    }

    const int rowsBeforeStart = systemLogRows();
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QImage screen = waitForWindow(program, QSize(900, 650));
    QVERIFY2(!screen.isNull(), "the main window did not appear");
    saveScreenshot(screen, QStringLiteral("main-window.png"));
    QVERIFY(program.state() == QProcess::Running);

    // Asked to stop, the program shuts down in order: result 0 and the exit entry stored.
    // Wait for the writer's tick that stores the start-up entries before asking it to stop.
    QTRY_VERIFY_WITH_TIMEOUT(systemLogRows() > rowsBeforeStart, 15000);
    const int before = systemLogRows();
    program.terminate();
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(systemLogRows() > before, "the exit entry did not reach the database");
}

int tst_Orvik_E2E::systemLogRows() const
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("logs"));
        db.setDatabaseName(databasePath());
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT count(*) FROM TSystemLog"), db);
            if (query.next())
                rows = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("logs"));
    return rows;
}

int main(int argc, char** argv)
{
    s_displayName = startDisplay();
    if (!s_displayName.isEmpty()) {
        qputenv("DISPLAY", s_displayName);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        tst_Orvik_E2E test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (s_display) {
        s_display->terminate();
        s_display->waitForFinished(5000);
        delete s_display;
    }
    return result;
}

#include "tst_orvik_e2e.moc"
