// End-to-end cases of start-up, first run, users and login. The built program runs on the suite's own virtual
// X display and is driven as a user drives it; every case starts as a new user.
#include "e2efixture.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace e2e;

class tst_Orvik_E2E_Startup : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartCreatesUserFilesAndAsksForLogin();
    void firstRunRegistersSuperUserThenAsksForLogin();
    void loggedInStartShowsMainWindow();
    void demoFleetLogsInAtFirstStart();
    void lockPromptStaysOnTopWhenStartedAgain();
    void blankLanguageFileStillShowsEnglish();
    void operatorSeesOnlyWhatWasGranted();

private:
    void seedTwoSites();
};

void tst_Orvik_E2E_Startup::seedTwoSites()
{
    prepareUserFiles();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sites"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (int site = 1; site <= 2; ++site) {
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum, "
                                                 "IsVirtualDevice) VALUES(?, ?, ?, 9000, 2, 0)")));
            query.addBindValue(site);
            query.addBindValue(QStringLiteral("recorder %1").arg(site));
            query.addBindValue(QStringLiteral("10.254.9.%1").arg(site));
            QVERIFY(query.exec());
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(?, ?, ?)")));
            query.addBindValue(site);
            query.addBindValue(QStringLiteral("site %1").arg(site));
            query.addBindValue(site);
            QVERIFY(query.exec());
            QVERIFY(query.prepare(QStringLiteral(
                "INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?, 0)")));
            query.addBindValue(site);
            query.addBindValue(QStringLiteral("recorder %1").arg(site));
            query.addBindValue(site);
            query.addBindValue(site);
            QVERIFY(query.exec());
            for (int number = 0; number < 2; ++number) {
                QVERIFY(query.prepare(QStringLiteral(
                    "INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                    "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 1, 1, 1, ?, 0)")));
                query.addBindValue(QStringLiteral("site %1 camera %2").arg(site).arg(number + 1));
                query.addBindValue(site);
                query.addBindValue(number);
                query.addBindValue(number);
                QVERIFY(query.exec());
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sites"));
}

void tst_Orvik_E2E_Startup::firstStartCreatesUserFilesAndAsksForLogin()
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
    QCOMPARE(settings.value(QStringLiteral("function-customize/company_name")).toString(),
        QStringLiteral("kelvomar"));
    for (const char* folder : { "picture", "video", "config", "log", "alarmConfig" })
        QVERIFY2(
            QFileInfo(m_home->filePath(QStringLiteral("Orvik/") + QLatin1String(folder))).isDir(), folder);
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
    QVERIFY(second.waitForFinished(patience(10000)));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(program.state() == QProcess::Running);

    // What the client made is the user's alone.
    QCOMPARE(QFile::permissions(settingsPath()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(QFile::permissions(m_home->filePath(QStringLiteral("Orvik"))) & 0x7077,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A stop request while the first-run dialog waits ends the client in order, not by the signal.
    program.terminate();
    QVERIFY(program.waitForFinished(patience(10000)));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_Orvik_E2E_Startup::firstRunRegistersSuperUserThenAsksForLogin()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to type into the program's dialogs");

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    registerSuperUser(program);

    const QImage screen = waitForWindow(program, QSize(900, 650));
    QVERIFY2(!screen.isNull(), "the main window did not follow the registration");
    QCOMPARE(superUsers(), QStringList { QStringLiteral("boss") });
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
    const QRect painted = paintedArea(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY2(painted.width() < 900, "the main window opened without a login");
    QVERIFY(next.state() == QProcess::Running);
}

void tst_Orvik_E2E_Startup::loggedInStartShowsMainWindow()
{
    seedAutoLoginSuperUser();
    const QString userId = rows(QStringLiteral("SELECT ID FROM TUser WHERE Name = 'admin'")).value(0);
    QVERIFY(!userId.isEmpty());

    const int rowsBeforeStart = systemLogRows();
    QProcess program;
    startProgram(program, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QImage screen = waitForWindow(program, QSize(900, 650));
    QVERIFY2(!screen.isNull(), "the main window did not appear");
    saveScreenshot(screen, QStringLiteral("main-window.png"));
    QVERIFY(program.state() == QProcess::Running);

    // Asked to stop, the program shuts down in order: result 0 and the exit entry stored.
    // Wait for the writer's tick that stores the start-up entries before asking it to stop.
    QTRY_VERIFY_WITH_TIMEOUT(systemLogRows() > rowsBeforeStart, patience(15000));
    const int before = systemLogRows();
    program.terminate();
    QVERIFY(program.waitForFinished(patience(15000)));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(systemLogRows() > before, "the exit entry did not reach the database");
    // The last entry is the logged-in user's exit (system log type 2).
    QCOMPARE(rows(QStringLiteral("SELECT LogType, UserID FROM TSystemLog ORDER BY ID DESC LIMIT 1")),
        QStringList { QStringLiteral("2|") + userId });

    // A normal run is quiet: no database path, user name or setting values on its output.
    const QString printed = QString::fromLocal8Bit(program.readAllStandardError());
    for (const QString& secret : { databasePath(), QStringLiteral("admin"), QStringLiteral("kelvomar") })
        QVERIFY2(!printed.contains(secret), qPrintable(printed));
}

void tst_Orvik_E2E_Startup::demoFleetLogsInAtFirstStart()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to type into the program's dialogs");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(!fleet.isEmpty());

    // The run command's set-up of a new user's HOME.
    QVERIFY(runDemoTool());
    QCOMPARE(QFile::permissions(databasePath()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Every recorder of the fleet file, reached by address and port, placed with all its
    // channels in the one group.
    QStringList expectedDevices;
    QStringList expectedPlacements;
    for (const FleetRecorder& recorder : fleet) {
        expectedDevices << QStringLiteral("%1|%2|%3|%4")
                               .arg(recorder.name, recorder.address)
                               .arg(recorder.port)
                               .arg(recorder.channels);
        expectedPlacements << QStringLiteral("%1|%2").arg(recorder.name).arg(recorder.channels);
    }
    const QString devices = QStringLiteral("SELECT Name, Address, Port, ChannelNum FROM TDevice ORDER BY ID");
    const QString placements = QStringLiteral("SELECT d.Name, count(c.ID) FROM TGroupDevice d "
                                              "LEFT JOIN TGroupChannel c ON c.GroupDeviceID = d.ID "
                                              "GROUP BY d.ID ORDER BY d.OrderNum");
    QCOMPARE(rows(devices), expectedDevices);
    QCOMPARE(rows(QStringLiteral("SELECT Name FROM TGroup")), QStringList { englishText(1207) });
    QCOMPARE(rows(placements), expectedPlacements);
    QCOMPARE(rows(QStringLiteral("SELECT Name FROM TGroupChannel WHERE NO = 2 ORDER BY ID")).value(0),
        englishText(474).arg(3));

    // Running it again adds nothing.
    QVERIFY(runDemoTool());
    QCOMPARE(rows(devices), expectedDevices);
    QCOMPARE(rows(placements), expectedPlacements);

    // The client writes no log entry for a device's login; what lasts of a login is the row
    // rewritten with what the recorder reported about itself. Forget the channel counts, so
    // that only the recorders' own reports bring them back.
    rows(QStringLiteral("UPDATE TDevice SET ChannelNum = 0"));
    QCOMPARE(
        rows(QStringLiteral("SELECT DISTINCT ChannelNum FROM TDevice")), QStringList { QStringLiteral("0") });

    // The new user registers the super user as always; the client then connects to the fleet.
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    registerSuperUser(program);
    QVERIFY2(
        !waitForWindow(program, QSize(900, 650)).isNull(), "the main window did not follow the registration");

    QTRY_COMPARE_WITH_TIMEOUT(rows(devices), expectedDevices, patience(30000));
    QCOMPARE(rows(placements), expectedPlacements);
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("demo-fleet.png"));
    QVERIFY(program.state() == QProcess::Running);
}

void tst_Orvik_E2E_Startup::lockPromptStaysOnTopWhenStartedAgain()
{
    if (xdotool().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        QSKIP("xdotool and xwininfo are needed to lock the client and read the window stack");
    seedAutoLoginSuperUser();
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!waitForWindow(program, QSize(900, 650)).isNull(), "the main window did not appear");
    const QStringList mainWindows = windowsNamed(QStringLiteral("Orvik"));
    QCOMPARE(mainWindows.size(), 1);

    // Lock the client from the keyboard, as its lock button does.
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindows.first() }));
    QVERIFY(send({ QStringLiteral("key"), QStringLiteral("ctrl+l") }));
    const QString lockTitle = englishText(1295);
    QTRY_VERIFY2_WITH_TIMEOUT(
        windowsNamed(lockTitle).size() == 1, "the lock prompt did not appear", patience(10000));
    const QString prompt = windowsNamed(lockTitle).first();
    const auto promptOnTop = [&] {
        const QStringList order = stackingOrder();
        const qsizetype promptAt = order.indexOf(hexId(prompt));
        return promptAt >= 0 && promptAt < order.indexOf(hexId(mainWindows.first()));
    };
    QTRY_VERIFY_WITH_TIMEOUT(promptOnTop(), patience(5000));

    // Started again, the client hands over to the running one, which must not bring the main
    // window up over its lock prompt.
    QProcess second;
    startProgram(second);
    QVERIFY(second.waitForFinished(patience(10000)));
    QCOMPARE(second.exitCode(), 0);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000) {
        QVERIFY2(promptOnTop(), "the main window came up over the lock prompt");
        QTest::qWait(200);
    }
    saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
        QStringLiteral("locked-started-again.png"));
    QVERIFY(program.state() == QProcess::Running);
}

void tst_Orvik_E2E_Startup::blankLanguageFileStillShowsEnglish()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to read the program's window titles");
    // A program folder like the built one whose language file is empty.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QDirIterator files(
        programFolder(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        const QString target = folder.filePath(QDir(programFolder()).relativeFilePath(file.filePath()));
        QVERIFY(file.isDir() ? QDir().mkpath(target) : QFile::copy(file.filePath(), target));
    }
    QFile language(folder.filePath(QStringLiteral("Language/ENU.xml")));
    QVERIFY(language.open(QIODevice::WriteOnly | QIODevice::Truncate));
    language.close();

    QProcess program;
    startProgram(program, folder.filePath(QFileInfo(QStringLiteral(KV_PROGRAM)).fileName()));
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!waitForWindow(program, QSize(120, 80)).isNull(), "the first super-user dialog did not appear");
    // The first-run dialog carries its English title all the same.
    const QString title = englishText(881);
    QVERIFY(!title.isEmpty());
    QTRY_VERIFY2_WITH_TIMEOUT(
        windowsNamed(title).size() == 1, "the first-run dialog has no English title", patience(10000));
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("blank-language.png"));
}

void tst_Orvik_E2E_Startup::operatorSeesOnlyWhatWasGranted()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's dialogs");
    seedTwoSites();

    // The new user registers the super user and opens the user list page.
    QProcess program;
    startProgram(program);
    auto stop = qScopeGuard([&] { stopProgram(program); });
    registerSuperUser(program);
    QVERIFY2(!waitForWindow(program, QSize(900, 650)).isNull(), "the main window did not appear");
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("Orvik")).size(), 1, patience(10000));
    // The super user's first login opens the setup wizard; Escape closes it.
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(englishText(1337)).size(), 1, patience(15000));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"),
        windowsNamed(englishText(1337)).first() }));
    QVERIFY(key(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(englishText(1337)).isEmpty(), patience(10000));
    const QString mainWindow = windowsNamed(QStringLiteral("Orvik")).first();
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    QVERIFY(key(QStringLiteral("ctrl+u")));
    QTest::qWait(500);
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("user-list.png"));

    // Add: the first button of the page, at its top left, below the title bar and the tabs.
    QVERIFY(send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("20"),
        QStringLiteral("91") }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("1") }));
    const QString addTitle = englishText(766);
    QTRY_VERIFY2_WITH_TIMEOUT(
        windowsNamed(addTitle).size() == 1, "the add user dialog did not appear", patience(10000));
    QVERIFY(
        send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowsNamed(addTitle).first() }));

    // An operator (the second type), name and password; then, on the live-view row, the
    // first site is unchecked in the channel tree: live view on the second site only.
    QVERIFY(key(QStringLiteral("Down")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("watcher")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("watch1")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("watch1")));
    for (int field = 0; field < 3; ++field) // Save, the privilege rows, the channel tree
        QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("Home")));
    QVERIFY(key(QStringLiteral("space")));
    QTest::qWait(300);
    saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("user-add.png"));
    QVERIFY(key(QStringLiteral("Return")));

    const QString liveView = QStringLiteral(
        "SELECT c.Name, r.LiveView FROM TChannelRight r JOIN TUser u ON u.ID = r.UserID "
        "JOIN TGroupChannel c ON c.ID = r.GroupChannelID WHERE u.Name = 'watcher' ORDER BY c.ID");
    const QStringList granted { QStringLiteral("site 1 camera 1|0"), QStringLiteral("site 1 camera 2|0"),
        QStringLiteral("site 2 camera 1|1"), QStringLiteral("site 2 camera 2|1") };
    QTRY_COMPARE_WITH_TIMEOUT(rows(liveView), granted, patience(10000));
    QCOMPARE(rows(QStringLiteral("SELECT Type FROM TUser WHERE Name = 'watcher'")),
        QStringList { QStringLiteral("2") });
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(addTitle).isEmpty(), patience(5000));
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("user-added.png"));
    stopProgram(program);

    // The operator logs in and looks at its own rights: the list holds only itself, and its
    // rights show live view on the second site alone.
    QProcess next;
    startProgram(next);
    auto stopNext = qScopeGuard([&] { stopProgram(next); });
    QVERIFY2(!waitForWindow(next, QSize(120, 80)).isNull(), "no login dialog appeared");
    // The cursor waits in the password field under the remembered name: back to the name.
    QVERIFY(key(QStringLiteral("shift+Tab")));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(typeText(QStringLiteral("watcher")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("watch1")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(!waitForWindow(next, QSize(900, 650)).isNull(), "the operator's main window did not appear");
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("Orvik")).size(), 1, patience(10000));
    const QString operatorWindow = windowsNamed(QStringLiteral("Orvik")).first();
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("SELECT u.Name FROM TSystemLog l JOIN TUser u ON u.ID = "
                                                  "l.UserID WHERE l.LogType = 1 ORDER BY l.ID DESC LIMIT 1")),
        QStringList { QStringLiteral("watcher") }, patience(15000));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), operatorWindow }));
    QVERIFY(key(QStringLiteral("ctrl+u")));
    QTest::qWait(500);
    // The operator's own row, the first of the table (below the title bar and the tabs), opens
    // its rights read-only.
    QVERIFY(send({ QStringLiteral("mousemove"), QStringLiteral("--window"), operatorWindow,
        QStringLiteral("120"), QStringLiteral("141") }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
        QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") }));
    const QString modifyTitle = englishText(762);
    QTRY_VERIFY2_WITH_TIMEOUT(
        windowsNamed(modifyTitle).size() == 1, "the operator's own rights did not open", patience(10000));
    QTest::qWait(300);
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("operator-rights.png"));
    QCOMPARE(rows(liveView), granted);
}

KV_E2E_MAIN(tst_Orvik_E2E_Startup)

#include "tst_orvik_e2e_startup.moc"
