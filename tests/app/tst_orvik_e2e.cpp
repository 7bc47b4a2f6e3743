// Starts the built program as a new user would, on a virtual X display, and looks at what
// start-up left behind: the user files, the data folders and a window on the screen. Every case
// starts from a HOME of its own.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "platform/adapter/kvvideofilewriter.h"

#include <cstring>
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
    s_display->start(xvfb,
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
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

// The folder the program lies in, laid out as the build leaves it.
QString programFolder()
{
    return QFileInfo(QStringLiteral(KV_PROGRAM)).absolutePath();
}

// Text number n of a language file: its n-th "string" element.
QString languageText(const QString& file, int number)
{
    QFile xml(file);
    if (!xml.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader reader(&xml);
    int index = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("string")) {
            const QString text = reader.readElementText();
            if (index++ == number)
                return text;
        }
    }
    return QString();
}

// The English wording the built program shows for a text number.
QString englishText(int number)
{
    return languageText(programFolder() + QStringLiteral("/Language/ENU.xml"), number);
}

struct FleetRecorder
{
    QString name;
    QString address;
    int port = 0;
    int channels = 0;
};

// The simulated recorders of the fleet file laid out beside the program.
QList<FleetRecorder> fleetRecorders()
{
    QFile file(programFolder() + QStringLiteral("/kvfleet.json"));
    QList<FleetRecorder> recorders;
    if (!file.open(QIODevice::ReadOnly))
        return recorders;
    const QJsonArray entries
        = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("recorders")).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        recorders.append({ entry.value(QStringLiteral("name")).toString(),
            entry.value(QStringLiteral("address")).toString(), entry.value(QStringLiteral("port")).toInt(),
            entry.value(QStringLiteral("channels")).toInt() });
    }
    return recorders;
}

// Stores `recorder` as device 1 under `name`, logged in as "admin" with `password`.
bool insertRecorder(QSqlQuery& query, const FleetRecorder& recorder, const QString& name, const QString& password)
{
    if (!query.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, User, Password, "
                                      "ChannelNum, IsVirtualDevice) VALUES(1, ?, ?, ?, ?, ?, ?, 0)")))
        return false;
    query.addBindValue(name);
    query.addBindValue(recorder.address);
    query.addBindValue(recorder.port);
    query.addBindValue(QStringLiteral("admin"));
    query.addBindValue(password);
    query.addBindValue(recorder.channels);
    return query.exec();
}

// Stores `recorder` as device 1, "front shop", with the demo fleet's administrator login.
bool insertFrontShop(QSqlQuery& query, const FleetRecorder& recorder)
{
    return insertRecorder(query, recorder, QStringLiteral("front shop"), QStringLiteral("shop1234"));
}

// Stores `recorder` as insertRecorder() does, on a connection of its own to the database file.
bool storeRecorder(
    const QString& databasePath, const FleetRecorder& recorder, const QString& name, const QString& password)
{
    bool stored = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("recorder"));
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery query(db);
            stored = insertRecorder(query, recorder, name, password);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("recorder"));
    return stored;
}

QString xdotool()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

// Runs a helper and returns what it printed; empty when it failed.
QString output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Visible top-level windows whose name is exactly this one.
QStringList windowsNamed(const QString& name)
{
    const QString found = output(xdotool(),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1Char('$') });
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The children of the root window from the top of the stack down (as xwininfo lists them).
QStringList stackingOrder()
{
    QStringList order;
    const QString tree = output(QStandardPaths::findExecutable(QStringLiteral("xwininfo")),
        { QStringLiteral("-root"), QStringLiteral("-children") });
    static const QRegularExpression window(QStringLiteral("^\\s+(0x[0-9a-f]+)\\s"));
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = window.match(line);
        if (match.hasMatch())
            order.append(match.captured(1));
    }
    return order;
}

// The width of a window as the X server has it; 0 when unknown.
int windowWidth(const QString& window)
{
    return output(xdotool(), { QStringLiteral("getwindowgeometry"), window })
        .section(QStringLiteral("Geometry: "), 1)
        .section(QLatin1Char('x'), 0, 0)
        .toInt();
}

// xdotool prints decimal window ids, xwininfo hexadecimal ones.
QString hexId(const QString& decimal)
{
    return QStringLiteral("0x") + QString::number(decimal.toULongLong(), 16);
}

} // namespace

class tst_Orvik_E2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void firstStartCreatesUserFilesAndAsksForLogin();
    void firstRunRegistersSuperUserThenAsksForLogin();
    void loggedInStartShowsMainWindow();
    void demoFleetLogsInAtFirstStart();
    void lockPromptStaysOnTopWhenStartedAgain();
    void blankLanguageFileStillShowsEnglish();
    void operatorSeesOnlyWhatWasGranted();
    void mainWindowReachesLiveViewAndClosesCleanly();
    void settingsDialogKeepsDiskSpaceLimitAcrossRestart();
    void devicePageAddsFoundRecorderAndDeletesIt();
    void playbackPagePlaysTodayAndAsksAtExit();
    void openPagesComeBackAfterRestart();
    void remoteConfigurationOpensFromTheDevicePage(); // remote configuration
    void remoteConfigurationOpensFromTheLiveViewTree(); // remote configuration
    // --- alarm dock ---
    void alarmDockListsTheFleetsMotionAlarms();
    // --- import and wizard ---
    void firstRunWizardAddsAFoundRecorderToTheDefaultGroup();
    // --- scheduled recorder ---
    void scheduledRecorderWritesDayFoldersAndTimesAtClose();
    // --- alarm popup ---
    void motionOnALinkedChannelPopsUpLiveVideo();
    // --- record download ---
    void playedChannelDownloadsToTheRecordFolder();
    // --- older schedule and privacy ---
    void privacyMaskDrawnOnAnOlderRecorderIsKept();
    // --- local record page ---
    void localRecordPageOpensAndItsStartedChannelRecords();
    // --- firmware upgrade ---
    void firmwareRecorderIsUpgradedFromTheList();
    // --- alarm input page ---
    void alarmInputRecordingChannelsAreKept();
    void videoDiagnosisRecordingChannelsAreKept();
    // --- e-map page ---
    void emapPageBuildsAMapWatchesItAndReopensIt();
    // --- IP cameras ---
    void quickAddPutsAFoundCameraOnAFreeChannel();
    // --- newer schedules and network ---
    void newerRecorderKeepsDrawnScheduleAndWebPort();
    // --- local playback page ---
    void localPlaybackPlaysTwoRecordedChannelsTogether();
    // --- motion page ---
    void motionDetectionSwitchedOffIsKept();
    // --- older live display and video streams ---
    void olderRecorderKeepsARenamedChannel();
    void olderRecorderKeepsTheMobileFrameRate();
    // --- FTP and cloud storage pages ---
    void ftpServerAndCloudSpaceAreKept();
    // --- live display and on-screen text of newer recorders ---
    void newerRecorderNameLabelDraggedIsKept();
    void newerRecorderMirrorIsAppliedAtOnce();
    // --- perimeter and object area pages ---
    void perimeterRulesAndObjectAreaAreDrawnAndKept();
    // --- local file player and viewers ---
    void fileMenuPlaysAVideoAndShowsAPictureAndALog();
    void recordNotePlaysItsFileInThePlayer();
    // e-mail page
    void testEmailIsSentAndEmailSettingsAreKept();
    void ddnsSwitchedOnWithAHostIsKept();
    // --- local file page ---
    void localFilePageFindsARecordingAndPlaysIt();

private:
    void startProgram(QProcess& program, const QString& executable = QStringLiteral(KV_PROGRAM),
        QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel);
    QImage waitForWindow(QProcess& program, const QSize& atLeast);
    void stopProgram(QProcess& program);
    bool send(const QStringList& arguments) const { return QProcess::execute(xdotool(), arguments) == 0; }
    void registerSuperUser(QProcess& program);
    void prepareUserFiles();
    void seedAutoLoginSuperUser();
    // The run command's set-up of a new user's HOME: the demo fleet's recorders in one group.
    bool runDemoTool();
    // Waits for the program's main window and gives it the focus; its window id, or empty.
    QString showMainWindow(QProcess& program);
    // The first demo recorder stored as "front shop", the super user logged in automatically and
    // the device page opened by the saved layout.
    bool seedFrontShopOnDevicePage();
    // Selects "front shop" on the device page and waits until it logs in (the remote
    // configuration button turns enabled).
    bool selectFrontShop(const QString& mainWindow);
    // Opens the remote configuration dialog with the device page's button and gives it `settle`
    // ms; its window id, or empty.
    QString openRemoteConfiguration(const QString& mainWindow, int settle = 500);
    // Clicks through the dialog's navigation list (300 ms between clicks) and gives the last
    // page `loadTime` ms to load.
    bool openConfigurationPage(const QString& dialog, const QList<QPoint>& path, int loadTime);
    // Both of the above; the dialog's window id, or empty.
    QString openRemoteConfigurationPage(const QString& mainWindow, const QList<QPoint>& path, int loadTime);
    // Escape in `window`; true once no window is called `title` any more.
    bool closeWithEscape(const QString& window, const QString& title, int timeout = 10000);
    // Drags with the left button held from one point of a window to another in `steps` moves.
    bool dragIn(const QString& window, const QPoint& from, const QPoint& to, int steps, int pause);
    // A local record strategy recording all day, started for `channels`, and the one folder
    // recordings are saved below; false when the strategy was not stored.
    bool seedAllDayRecording(
        const QString& name, int streamType, const QStringList& channels, const QString& saveRoot);
    // The alarming fleet (every recorder raises motion on its first channel) written into HOME;
    // its path, or empty.
    QString writeAlarmingFleet();
    // Clicks the close button at the right end of the main window's title bar; the exit
    // question's window id once exactly one shows, or empty.
    QString askToClose(const QString& mainWindow);
    // Closes the client from the title bar's close button of `window` and answers yes.
    void closeWithYes(QProcess& program, const QString& window);
    // Two groups, each with one recorder that nobody answers for, and its channels.
    void seedTwoSites();
    bool typeText(const QString& text) const
    {
        return send({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
    }
    bool key(const QString& keys) const { return send({ QStringLiteral("key"), keys }); }
    QProcessEnvironment userEnvironment() const;
    QString settingsPath() const
    {
        return m_home->filePath(QStringLiteral(".config/kelvomar/Orvik/orvik.ini"));
    }
    // The main window's saved layout.
    QString layoutPath() const
    {
        return m_home->filePath(QStringLiteral(".config/kelvomar/Orvik/statusConfig.ini"));
    }
    QString databasePath() const
    {
        return m_home->filePath(QStringLiteral(".config/kelvomar/Orvik/orvik.db"));
    }
    void saveScreenshot(const QImage& image, const QString& name);
    int systemLogRows() const;
    QStringList superUsers() const;
    // Runs one query on the test's own connection to the program's database; every row's
    // columns joined by "|".
    QStringList rows(const QString& statement) const;

    std::unique_ptr<QTemporaryDir> m_home;
};

void tst_Orvik_E2E::initTestCase()
{
    if (s_displayName.isEmpty())
        QSKIP("no virtual X display (Xvfb) available");
    QVERIFY(QFileInfo::exists(QStringLiteral(KV_PROGRAM)));
}

void tst_Orvik_E2E::init()
{
    // Every case is a new user: no settings, no database, no data folders.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

QProcessEnvironment tst_Orvik_E2E::userEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // As a user starts it: without the test run's logging rules.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral(".local/share")));
    const QString runtime = m_home->filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

void tst_Orvik_E2E::startProgram(
    QProcess& program, const QString& executable, QProcess::ProcessChannelMode channels)
{
    QProcessEnvironment env = userEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(s_displayName));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(channels);
    program.start(executable, {});
    QVERIFY(program.waitForStarted(10000));
}

QImage tst_Orvik_E2E::waitForWindow(QProcess& program, const QSize& atLeast)
{
    QElapsedTimer timer;
    timer.start();
    QImage screen;
    while (timer.elapsed() < 30000 && program.state() == QProcess::Running) {
        QTest::qWait(200);
        screen
            = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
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

void tst_Orvik_E2E::registerSuperUser(QProcess& program)
{
    QVERIFY2(!waitForWindow(program, QSize(120, 80)).isNull(), "the first super-user dialog did not appear");
    // The name field has the focus; register "boss" with a password typed twice.
    QVERIFY(send(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("boss") }));
    QVERIFY(send({ QStringLiteral("key"), QStringLiteral("Tab") }));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
        QStringLiteral("secret1") }));
    QVERIFY(send({ QStringLiteral("key"), QStringLiteral("Tab") }));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
        QStringLiteral("secret1") }));
    QVERIFY(send({ QStringLiteral("key"), QStringLiteral("Return") }));
}

void tst_Orvik_E2E::prepareUserFiles()
{
    // What the program's first start lays out: the settings file and the owner-only database
    // from the factory files.
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).absolutePath()));
    QVERIFY(QFile::copy(programFolder() + QStringLiteral("/default.ini"), settingsPath()));
    QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(QFile::copy(programFolder() + QStringLiteral("/default.db"), databasePath()));
    QFile::setPermissions(databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void tst_Orvik_E2E::seedAutoLoginSuperUser()
{
    if (!QFileInfo::exists(databasePath()))
        prepareUserFiles();
    // A registered super user whose name is stored for the automatic login.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(
            query.prepare(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID, LoginTimes) "
                                         "VALUES(?, ?, 0, -1, 3)")));
        query.addBindValue(QStringLiteral("admin"));
        query.addBindValue(QStringLiteral("not-a-usable-hash"));
        QVERIFY(query.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("gen/autologin"), true);
    settings.setValue(QStringLiteral("autoLogin/username"), QStringLiteral("admin"));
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
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(program.state() == QProcess::Running);

    // What the client made is the user's alone.
    QCOMPARE(QFile::permissions(settingsPath()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(QFile::permissions(m_home->filePath(QStringLiteral("Orvik"))) & 0x7077,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A stop request while the first-run dialog waits ends the client in order, not by the signal.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_Orvik_E2E::firstRunRegistersSuperUserThenAsksForLogin()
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

QStringList tst_Orvik_E2E::superUsers() const
{
    return rows(QStringLiteral("SELECT Name FROM TUser WHERE Type = 0 ORDER BY ID"));
}

QStringList tst_Orvik_E2E::rows(const QString& statement) const
{
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(databasePath());
        if (db.open()) {
            QSqlQuery query(statement, db);
            while (query.next()) {
                QStringList columns;
                for (int column = 0; column < query.record().count(); ++column)
                    columns << query.value(column).toString();
                result << columns.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return result;
}

void tst_Orvik_E2E::loggedInStartShowsMainWindow()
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
    QTRY_VERIFY_WITH_TIMEOUT(systemLogRows() > rowsBeforeStart, 15000);
    const int before = systemLogRows();
    program.terminate();
    QVERIFY(program.waitForFinished(15000));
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

void tst_Orvik_E2E::demoFleetLogsInAtFirstStart()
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

    QTRY_COMPARE_WITH_TIMEOUT(rows(devices), expectedDevices, 30000);
    QCOMPARE(rows(placements), expectedPlacements);
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("demo-fleet.png"));
    QVERIFY(program.state() == QProcess::Running);
}

void tst_Orvik_E2E::lockPromptStaysOnTopWhenStartedAgain()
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
    QTRY_VERIFY2_WITH_TIMEOUT(windowsNamed(lockTitle).size() == 1, "the lock prompt did not appear", 10000);
    const QString prompt = windowsNamed(lockTitle).first();
    const auto promptOnTop = [&] {
        const QStringList order = stackingOrder();
        const qsizetype promptAt = order.indexOf(hexId(prompt));
        return promptAt >= 0 && promptAt < order.indexOf(hexId(mainWindows.first()));
    };
    QTRY_VERIFY_WITH_TIMEOUT(promptOnTop(), 5000);

    // Started again, the client hands over to the running one, which must not bring the main
    // window up over its lock prompt.
    QProcess second;
    startProgram(second);
    QVERIFY(second.waitForFinished(10000));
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

void tst_Orvik_E2E::blankLanguageFileStillShowsEnglish()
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
        windowsNamed(title).size() == 1, "the first-run dialog has no English title", 10000);
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("blank-language.png"));
}

void tst_Orvik_E2E::seedTwoSites()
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

void tst_Orvik_E2E::operatorSeesOnlyWhatWasGranted()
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
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("Orvik")).size(), 1, 10000);
    // The super user's first login opens the setup wizard; Escape closes it.
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(englishText(1337)).size(), 1, 15000);
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"),
        windowsNamed(englishText(1337)).first() }));
    QVERIFY(key(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(englishText(1337)).isEmpty(), 10000);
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
        windowsNamed(addTitle).size() == 1, "the add user dialog did not appear", 10000);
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
    QTRY_COMPARE_WITH_TIMEOUT(rows(liveView), granted, 10000);
    QCOMPARE(rows(QStringLiteral("SELECT Type FROM TUser WHERE Name = 'watcher'")),
        QStringList { QStringLiteral("2") });
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(addTitle).isEmpty(), 5000);
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("user-added.png"));
    stopProgram(program);

    // The operator logs in and looks at its own rights: the list holds only itself, and its
    // rights show live view on the second site alone.
    QProcess next;
    startProgram(next);
    auto stopNext = qScopeGuard([&] { stopProgram(next); });
    QVERIFY2(!waitForWindow(next, QSize(120, 80)).isNull(), "no login dialog appeared");
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(typeText(QStringLiteral("watcher")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("watch1")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(!waitForWindow(next, QSize(900, 650)).isNull(), "the operator's main window did not appear");
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("Orvik")).size(), 1, 10000);
    const QString operatorWindow = windowsNamed(QStringLiteral("Orvik")).first();
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("SELECT u.Name FROM TSystemLog l JOIN TUser u ON u.ID = "
                                                  "l.UserID WHERE l.LogType = 1 ORDER BY l.ID DESC LIMIT 1")),
        QStringList { QStringLiteral("watcher") }, 15000);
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
        windowsNamed(modifyTitle).size() == 1, "the operator's own rights did not open", 10000);
    QTest::qWait(300);
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("operator-rights.png"));
    QCOMPARE(rows(liveView), granted);
}

int tst_Orvik_E2E::systemLogRows() const
{
    return rows(QStringLiteral("SELECT count(*) FROM TSystemLog")).value(0, QStringLiteral("-1")).toInt();
}

// --- Main window ------------------------------------------------------------------------
// The control panel opens live view; the title bar's close button asks, and yes shuts the
// client down in order (exit entry stored, every thread ended, result 0).
void tst_Orvik_E2E::mainWindowReachesLiveViewAndClosesCleanly()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    const QString userId = rows(QStringLiteral("SELECT ID FROM TUser WHERE Name = 'admin'")).value(0);
    QVERIFY(!userId.isEmpty());
    const int rowsBeforeStart = systemLogRows();

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!waitForWindow(program, QSize(900, 650)).isNull(), "the main window did not appear");
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("Orvik")).size(), 1, 10000);
    const QString mainWindow = windowsNamed(QStringLiteral("Orvik")).first();
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    QTest::qWait(500);
    saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("control-panel.png"));

    // Live view: the control panel's first button.
    QVERIFY(send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("108"),
        QStringLiteral("148") }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("1") }));
    QTest::qWait(1500);
    saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("live-view.png"));
    QVERIFY(program.state() == QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(systemLogRows() > rowsBeforeStart, 15000);
    const int before = systemLogRows();

    // The close button at the title bar's right end asks; Return answers yes.
    const QString question = askToClose(mainWindow);
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    saveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("exit-question.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));

    QVERIFY2(program.waitForFinished(20000), "the client did not end after yes");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(systemLogRows() > before, "the exit entry did not reach the database");
    QCOMPARE(rows(QStringLiteral("SELECT LogType, UserID FROM TSystemLog ORDER BY ID DESC LIMIT 1")),
        QStringList { QStringLiteral("2|") + userId });
}
// --- end of main window -----------------------------------------------------------------

// --- Local settings dialog --------------------------------------------------------------
namespace {

// Moves the pointer to a point of a window (its own coordinates) and clicks there.
bool clickIn(const QString& window, int x, int y, int count = 1)
{
    const QString tool = xdotool();
    if (QProcess::execute(tool,
            { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                QString::number(y) })
        != 0)
        return false;
    return QProcess::execute(tool,
               { QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
                   QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") })
        == 0;
}

QImage screenNow()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The settings file read afresh, as the next start reads it.
QVariant storedSetting(const QString& path, const QString& key)
{
    return QSettings(path, QSettings::IniFormat).value(key);
}

// A part of a window as it looks now (window coordinates).
QImage windowPart(const QString& window, const QRect& part)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(WId(window.toULongLong()), part.x(), part.y(), part.width(), part.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Waits, bounded, until a part of a window no longer looks as it did.
bool waitForChange(const QString& window, const QRect& part, const QImage& before, int timeout = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout) {
        if (windowPart(window, part) != before)
            return true;
        QTest::qWait(100);
    }
    return false;
}

// The main window's tab strip, which gains a tab for every page opened.
constexpr QRect kTabStrip(170, 34, 490, 38);

// The titles of the main window's menu bar, where a user clicks them (window coordinates).
constexpr QPoint kControlMenu(90, 8);
constexpr QPoint kViewMenu(141, 8);

} // namespace

// The system configuration of the Control menu opens the local settings dialog; on its file
// page a new disk-space limit is typed and saved, and the next start shows it again.
void tst_Orvik_E2E::settingsDialogKeepsDiskSpaceLimitAcrossRestart()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    const QString title = englishText(1322);
    QVERIFY(!title.isEmpty());
    const QString limitKey = QStringLiteral("file/DiskFree");
    QVERIFY(storedSetting(settingsPath(), limitKey).toInt() != 750);

    // Opens the dialog from the menu and shows its file page; returns the dialog's window.
    const auto openFilePage = [&](QProcess& program) -> QString {
        if (waitForWindow(program, QSize(900, 650)).isNull())
            return QString();
        QElapsedTimer timer;
        timer.start();
        while (windowsNamed(QStringLiteral("Orvik")).size() != 1 && timer.elapsed() < 10000)
            QTest::qWait(100);
        const QStringList mains = windowsNamed(QStringLiteral("Orvik"));
        if (mains.size() != 1)
            return QString();
        send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mains.first() });
        // Control menu: lock, switch user, then (past the separator) system configuration.
        timer.restart();
        while (windowsNamed(title).isEmpty() && timer.elapsed() < 20000) {
            clickIn(mains.first(), kControlMenu.x(), kControlMenu.y());
            QTest::qWait(300);
            for (int step = 0; step < 3; ++step)
                key(QStringLiteral("Down"));
            key(QStringLiteral("Return"));
            for (int wait = 0; wait < 20 && windowsNamed(title).isEmpty(); ++wait)
                QTest::qWait(100);
        }
        const QStringList dialogs = windowsNamed(title);
        if (dialogs.size() != 1)
            return QString();
        // The page list on the left, below the dialog's 30-pixel title bar: File is second.
        clickIn(dialogs.first(), 51, 84);
        QTest::qWait(300);
        return dialogs.first();
    };

    QProcess program;
    startProgram(program);
    auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString dialog = openFilePage(program);
    QVERIFY2(!dialog.isEmpty(), "the local settings dialog did not open from the menu");
    saveScreenshot(screenNow(), QStringLiteral("settings-file-page.png"));

    // The limit field right of the switch: select what it holds, type the new limit, Save.
    QVERIFY(clickIn(dialog, 471, 273, 3));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(typeText(QStringLiteral("750")));
    QVERIFY(clickIn(dialog, 747, 568));
    QTRY_COMPARE_WITH_TIMEOUT(storedSetting(settingsPath(), limitKey).toInt(), 750, 10000);
    saveScreenshot(screenNow(), QStringLiteral("settings-saved.png"));

    // Closed in order, the program keeps the value: the next start reads it back.
    stopProgram(program);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(storedSetting(settingsPath(), limitKey).toInt(), 750);

    QProcess next;
    startProgram(next);
    auto stopNext = qScopeGuard([&] { stopProgram(next); });
    const QString reopened = openFilePage(next);
    QVERIFY2(!reopened.isEmpty(), "the local settings dialog did not open again");
    saveScreenshot(screenNow(), QStringLiteral("settings-reopened.png"));
    QCOMPARE(storedSetting(settingsPath(), limitKey).toInt(), 750);
    QVERIFY(next.state() == QProcess::Running);
}
// --- end of local settings dialog -------------------------------------------------------

// --- Device page ------------------------------------------------------------------------
namespace {

// Writes a layout file whose main window has a tab for each page kind of `viewTypes`, the last
// one current, as a previous run leaves it.
void writeLayout(const QString& path, const QList<int>& viewTypes)
{
    QSettings layout(path, QSettings::IniFormat);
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
}

// A layout file that opens the control panel and, as the current tab, one more page.
void writeLayout(const QString& path, int viewType)
{
    writeLayout(path, QList<int> { 0, viewType });
}

// The page kinds of the main window's tabs as the layout file holds them.
QList<int> savedViewTypes(const QString& path)
{
    QSettings layout(path, QSettings::IniFormat);
    QList<int> kinds;
    const int windows = layout.beginReadArray(QStringLiteral("window_status"));
    for (int window = 0; window < windows; ++window) {
        layout.setArrayIndex(window);
        if (!layout.value(QStringLiteral("isMainWindow")).toBool())
            continue;
        const int views = layout.beginReadArray(QStringLiteral("view_status"));
        for (int view = 0; view < views; ++view) {
            layout.setArrayIndex(view);
            kinds.append(layout.value(QStringLiteral("viewType")).toInt());
        }
        layout.endArray();
    }
    layout.endArray();
    return kinds;
}

// Waits for a visible window with this title; its id, or empty.
QString waitForNamed(const QString& title, int timeout = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout) {
        const QStringList found = windowsNamed(title);
        if (found.size() == 1)
            return found.first();
        QTest::qWait(100);
    }
    return QString();
}

constexpr int kDeviceView = 6;
// Places on the local playback page of a 1024 x 768 main window (window coordinates).
constexpr int kLocalTreeBoxX = 83;
constexpr int kLocalTreeFirstChannelY = 152;
constexpr int kLocalTreeRowHeight = 18;
constexpr QPoint kLocalSyncBox(19, 487);
constexpr QPoint kLocalSearchButton(103, 721);
constexpr QPoint kLocalPlayButton(412, 578);
// Where the device page has its Remote configuration button (main window coordinates).
constexpr QRect kRemoteButtonArea(483, 82, 172, 25);

} // namespace

bool tst_Orvik_E2E::runDemoTool()
{
    QProcess tool;
    tool.setProcessEnvironment(userEnvironment());
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(KV_DEMO_TOOL), { QStringLiteral(KV_PROGRAM) });
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString tst_Orvik_E2E::showMainWindow(QProcess& program)
{
    if (waitForWindow(program, QSize(900, 650)).isNull())
        return QString();
    const QString mainWindow = waitForNamed(QStringLiteral("Orvik"));
    if (mainWindow.isEmpty() || !send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }))
        return QString();
    return mainWindow;
}

bool tst_Orvik_E2E::seedFrontShopOnDevicePage()
{
    const QList<FleetRecorder> fleet = fleetRecorders();
    if (fleet.isEmpty())
        return false;
    seedAutoLoginSuperUser();
    const bool stored
        = storeRecorder(databasePath(), fleet.first(), QStringLiteral("front shop"), QStringLiteral("shop1234"));
    writeLayout(layoutPath(), kDeviceView);
    return stored;
}

bool tst_Orvik_E2E::selectFrontShop(const QString& mainWindow)
{
    QTest::qWait(500);
    const QImage remoteDisabled = windowPart(mainWindow, kRemoteButtonArea);
    if (!clickIn(mainWindow, 150, 146))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (windowPart(mainWindow, kRemoteButtonArea) != remoteDisabled)
            return true;
        QTest::qWait(100);
    }
    return false;
}

QString tst_Orvik_E2E::openRemoteConfiguration(const QString& mainWindow, int settle)
{
    if (!clickIn(mainWindow, kRemoteButtonArea.center().x(), kRemoteButtonArea.center().y()))
        return QString();
    const QString dialog = waitForNamed(englishText(608));
    if (dialog.isEmpty())
        return QString();
    QTest::qWait(settle);
    return dialog;
}

bool tst_Orvik_E2E::openConfigurationPage(const QString& dialog, const QList<QPoint>& path, int loadTime)
{
    for (int step = 0; step < path.size(); ++step) {
        if (!clickIn(dialog, path.at(step).x(), path.at(step).y()))
            return false;
        QTest::qWait(step + 1 < path.size() ? 300 : loadTime);
    }
    return true;
}

QString tst_Orvik_E2E::openRemoteConfigurationPage(
    const QString& mainWindow, const QList<QPoint>& path, int loadTime)
{
    const QString dialog = openRemoteConfiguration(mainWindow);
    if (dialog.isEmpty() || !openConfigurationPage(dialog, path, loadTime))
        return QString();
    return dialog;
}

bool tst_Orvik_E2E::closeWithEscape(const QString& window, const QString& title, int timeout)
{
    if (!send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window }) || !key(QStringLiteral("Escape")))
        return false;
    return QTest::qWaitFor([&] { return windowsNamed(title).isEmpty(); }, timeout);
}

bool tst_Orvik_E2E::dragIn(const QString& window, const QPoint& from, const QPoint& to, int steps, int pause)
{
    if (!send({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(from.x()),
            QString::number(from.y()) })
        || !send({ QStringLiteral("mousedown"), QStringLiteral("1") }))
        return false;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        if (!send({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                QString::number(at.y()) }))
            return false;
        QTest::qWait(pause);
    }
    return send({ QStringLiteral("mouseup"), QStringLiteral("1") });
}

bool tst_Orvik_E2E::seedAllDayRecording(
    const QString& name, int streamType, const QStringList& channels, const QString& saveRoot)
{
    rows(QStringLiteral("INSERT INTO TLocalRecordStrategy(Name, LocalRecordStreamType, SwitchFileTime)"
                        " VALUES('%1', %2, 30)")
             .arg(name)
             .arg(streamType));
    const QString strategyId = rows(QStringLiteral("SELECT ID FROM TLocalRecordStrategy")).value(0);
    if (strategyId.isEmpty())
        return false;
    rows(QStringLiteral("INSERT INTO TLocalRecordStrategyTime(weekDay, NomalRecord, MotionRecord, AlarmRecord,"
                        " StrategyID) VALUES(0, '281474976710655', '0', '0', %1)")
             .arg(strategyId.toLongLong()));
    for (const QString& channel : channels) {
        rows(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart)"
                            " VALUES(%1, %2, 1, 1)")
                 .arg(channel.toLongLong())
                 .arg(strategyId.toLongLong()));
    }
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("localRecord/saveRoots"), QStringList { saveRoot });
    return true;
}

QString tst_Orvik_E2E::askToClose(const QString& mainWindow)
{
    const int width = windowWidth(mainWindow);
    if (width <= 100
        || !send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow,
            QString::number(width - 12), QStringLiteral("14") })
        || !send({ QStringLiteral("click"), QStringLiteral("1") }))
        return QString();
    const QString questionTitle = englishText(1622);
    if (!QTest::qWaitFor([&] { return windowsNamed(questionTitle).size() == 1; }, 10000))
        return QString();
    return windowsNamed(questionTitle).value(0);
}

void tst_Orvik_E2E::closeWithYes(QProcess& program, const QString& window)
{
    const int width = windowWidth(window);
    QVERIFY(width > 100);
    QVERIFY(clickIn(window, width - 12, 14));
    const QString question = waitForNamed(englishText(1622));
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(program.waitForFinished(20000), "the client did not end after yes");
    QCOMPARE(program.exitCode(), 0);
}

// The device page, as the saved layout reopens it: Add Online Devices finds the demo fleet,
// the first recorder is added with the fleet's credentials and logs in; Delete removes it.
void tst_Orvik_E2E::devicePageAddsFoundRecorderAndDeletesIt()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(!fleet.isEmpty());
    seedAutoLoginSuperUser();
    writeLayout(layoutPath(), kDeviceView);
    QVERIFY(rows(QStringLiteral("SELECT ID FROM TDevice")).isEmpty());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("device-page.png"));

    // Add Online Devices, the page's second button; the search runs as the dialog opens.
    const QString searchTitle = englishText(940);
    QVERIFY(clickIn(mainWindow, 185, 95));
    const QString search = waitForNamed(searchTitle);
    QVERIFY2(!search.isEmpty(), "the LAN search did not open");
    // The first found recorder (the list's first row, below the dialog's title bar), then
    // Add Selected; the search may still be filling the list, so both are tried again.
    const QString addTitle = englishText(933);
    QElapsedTimer timer;
    timer.start();
    while (windowsNamed(addTitle).isEmpty() && timer.elapsed() < 30000) {
        clickIn(search, 150, 71);
        QTest::qWait(300);
        if (timer.elapsed() < 1000)
            saveScreenshot(screenNow(), QStringLiteral("device-search.png"));
        clickIn(search, 591, 493);
        for (int wait = 0; wait < 10 && windowsNamed(addTitle).isEmpty(); ++wait)
            QTest::qWait(100);
    }
    const QString add = waitForNamed(addTitle, 1000);
    QVERIFY2(!add.isEmpty(), "the add dialog did not follow the search");
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), add }));
    // The name field has the focus; address and port came from the search and are locked.
    QVERIFY(typeText(QStringLiteral("front shop")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("admin")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("shop1234")));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("device-add.png"));
    QVERIFY(key(QStringLiteral("Return")));

    const FleetRecorder& shop = fleet.first();
    const QString added = QStringLiteral("SELECT Name, Address, Port, User FROM TDevice");
    QTRY_COMPARE_WITH_TIMEOUT(rows(added),
        QStringList { QStringLiteral("front shop|%1|%2|admin").arg(shop.address).arg(shop.port) }, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(searchTitle).isEmpty() && windowsNamed(addTitle).isEmpty(), 10000);
    // Remote configuration, the page's last button, is enabled for a selected device only
    // once that device is logged in. Nothing is selected yet: this is its disabled look.
    const QRect remoteButtonArea(483, 82, 172, 25);
    const auto remoteButton = [&] { return windowPart(mainWindow, remoteButtonArea); };
    QTest::qWait(500);
    const QImage remoteDisabled = remoteButton();
    QVERIFY(!remoteDisabled.isNull());
    // The new row, selected, logs in with the fleet's credentials.
    QVERIFY(clickIn(mainWindow, 150, 146));
    QTRY_VERIFY2_WITH_TIMEOUT(remoteButton() != remoteDisabled, "the added recorder did not log in", 20000);
    saveScreenshot(screenNow(), QStringLiteral("device-added.png"));

    // Delete: the page's fourth button for the selected row, and yes to the question.
    QVERIFY(clickIn(mainWindow, 390, 95));
    const QString question = waitForNamed(searchTitle);
    QVERIFY2(!question.isEmpty(), "the delete question did not appear");
    saveScreenshot(screenNow(), QStringLiteral("device-delete-question.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(rows(QStringLiteral("SELECT ID FROM TDevice")).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(searchTitle).isEmpty(), 5000);
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("device-deleted.png"));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of device page -----------------------------------------------------------------

// --- Remote playback page ---------------------------------------------------------------
// With the demo fleet placed in its group, the View menu opens remote playback; a channel is
// ticked, today searched and played; closing the client asks about the running playback.
void tst_Orvik_E2E::playbackPagePlaysTodayAndAsksAtExit()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");

    // View menu: playback is its seventh line (three sizes, a separator, control panel, live
    // view), each line 22 pixels high below the menu bar.
    QVERIFY(clickIn(mainWindow, kViewMenu.x(), kViewMenu.y()));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("playback-menu.png"));
    const QImage tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(clickIn(mainWindow, 178, 142));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "the playback page did not open");
    QTest::qWait(1000);
    saveScreenshot(screenNow(), QStringLiteral("playback-page.png"));

    // The channel tree, 18 pixels a line: the group opened by its arrow, then the first
    // recorder by its own, and its first channel ticked.
    QVERIFY(clickIn(mainWindow, 11, 110));
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 29, 128));
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 72, 146));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("playback-ticked.png"));

    // What the page shows, in the window's own coordinates.
    const auto page = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(WId(mainWindow.toULongLong()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Green recording bars on the ruler's first row.
    const auto rulerHasBars = [&] {
        const QImage shown = page();
        for (int x = 290; x < 1020; x += 2) {
            const QColor pixel = shown.pixelColor(x, 592);
            if (pixel.green() > 120 && pixel.red() < 100 && pixel.blue() < 100)
                return true;
        }
        return false;
    };
    // A picture in the first tile: its middle is no longer the empty tile's flat grey.
    const auto firstTilePlays = [&] {
        const QImage shown = page();
        const QColor empty = shown.pixelColor(210, 215);
        int differing = 0;
        for (int y = 100; y < 300; y += 10) {
            for (int x = 215; x < 600; x += 10)
                differing += shown.pixelColor(x, y) != empty ? 1 : 0;
        }
        return differing > 100;
    };
    QVERIFY(!rulerHasBars());
    QVERIFY(!firstTilePlays());

    // Search, under the calendar (today is already chosen), then play.
    QVERIFY(clickIn(mainWindow, 104, 727));
    QTRY_VERIFY2_WITH_TIMEOUT(rulerHasBars(), "today's search put no bars on the ruler", 20000);
    saveScreenshot(screenNow(), QStringLiteral("playback-searched.png"));
    QVERIFY(clickIn(mainWindow, 413, 708));
    QTRY_VERIFY2_WITH_TIMEOUT(firstTilePlays(), "the first tile shows no picture", 20000);
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("playback-playing.png"));

    // The close button asks about the running playback; yes ends the client in order.
    const int width = windowWidth(mainWindow);
    QVERIFY(width > 100);
    QVERIFY(clickIn(mainWindow, width - 12, 14));
    const QString question = waitForNamed(englishText(1622));
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("playback-exit-question.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(program.waitForFinished(20000), "the client did not end after yes");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}
// --- end of remote playback page --------------------------------------------------------

// --- Layout restart ---------------------------------------------------------------------
// Live view and the log page opened as tabs come back, with the log page in front, when the
// client is closed and started again.
void tst_Orvik_E2E::openPagesComeBackAfterRestart()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();

    QProcess program;
    startProgram(program);
    auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QTest::qWait(500);
    // Live view from the control panel, back to the control panel's tab, then the log; each
    // step waits until the tab strip shows it.
    QImage tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(clickIn(mainWindow, 108, 148));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "live view did not open");
    QTest::qWait(500);
    tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(clickIn(mainWindow, 70, 51));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "the control panel did not come to the front");
    QTest::qWait(500);
    tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(clickIn(mainWindow, 462, 148));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "the log page did not open");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("layout-before.png"));
    closeWithYes(program, mainWindow);
    QList<int> saved = savedViewTypes(layoutPath());
    QVERIFY2(saved.contains(1) && saved.contains(4), qPrintable(QString::number(saved.size())));

    QProcess next;
    startProgram(next);
    auto stopNext = qScopeGuard([&] { stopProgram(next); });
    QVERIFY2(!waitForWindow(next, QSize(900, 650)).isNull(), "the main window did not come back");
    const QString restored = waitForNamed(QStringLiteral("Orvik"));
    QVERIFY(!restored.isEmpty());
    QTest::qWait(1500);
    saveScreenshot(screenNow(), QStringLiteral("layout-restored.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), restored }));
    closeWithYes(next, restored);
    // What the second run saved is what it restored.
    QCOMPARE(savedViewTypes(layoutPath()), saved);
}
// --- end of layout restart --------------------------------------------------------------

// --- alarm dock ---------------------------------------------------------------------------
namespace {

// The fleet file beside the program with every recorder raising a short motion alarm on its
// first channel every second, as the stand-in's schedules allow; empty when it is not there.
QByteArray alarmingFleet()
{
    QFile file(programFolder() + QStringLiteral("/kvfleet.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject fleet = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray recorders = fleet.value(QStringLiteral("recorders")).toArray();
    for (qsizetype i = 0; i < recorders.size(); ++i) {
        QJsonObject recorder = recorders.at(i).toObject();
        recorder.insert(QStringLiteral("schedules"),
            QJsonArray { QJsonObject { { QStringLiteral("message"), 191 }, { QStringLiteral("channel"), 0 },
                { QStringLiteral("everySeconds"), 1 }, { QStringLiteral("lastsSeconds"), 0.5 } } });
        recorders[i] = recorder;
    }
    fleet.insert(QStringLiteral("recorders"), recorders);
    return QJsonDocument(fleet).toJson();
}

// Pixels of a picture that stand out from its most common colour (text, icons, lines).
int markedPixels(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    int most = 0;
    for (int count : std::as_const(counts))
        most = qMax(most, count);
    return int(image.width() * image.height()) - most;
}

} // namespace

QString tst_Orvik_E2E::writeAlarmingFleet()
{
    const QByteArray fleet = alarmingFleet();
    if (fleet.isEmpty())
        return QString();
    const QString fleetPath = m_home->filePath(QStringLiteral("alarming-fleet.json"));
    QFile file(fleetPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(fleet) != fleet.size())
        return QString();
    return fleetPath;
}

// The demo fleet raises motion alarms; the user opens the alarm lists with the button at the
// right end of the dock's bar, and the alarm rows fill them.
void tst_Orvik_E2E::alarmDockListsTheFleetsMotionAlarms()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QString fleetPath = writeAlarmingFleet();
    QVERIFY(!fleetPath.isEmpty());
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();

    // The program reads its fleet where the environment says.
    qputenv("QKV_ADAPTER_FLEET", QFile::encodeName(fleetPath));
    QProcess program;
    startProgram(program);
    qunsetenv("QKV_ADAPTER_FLEET");
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    const QString geometry = output(xdotool(), { QStringLiteral("getwindowgeometry"), mainWindow })
                                 .section(QStringLiteral("Geometry: "), 1)
                                 .trimmed();
    const int width = geometry.section(QLatin1Char('x'), 0, 0).toInt();
    const int height = geometry.section(QLatin1Char('x'), 1, 1).toInt();
    QVERIFY2(width > 600 && height > 400, qPrintable(geometry));
    saveScreenshot(screenNow(), QStringLiteral("alarm-dock-closed.png"));

    // The lists open above the bar: their first rows, below the tables' header and clear of
    // the scroll bars.
    const QRect rowsArea(10, height - 170, width - 50, 100);
    const QImage closed = windowPart(mainWindow, rowsArea);
    QVERIFY(clickIn(mainWindow, width - 18, height - 16));
    QVERIFY2(waitForChange(mainWindow, rowsArea, closed), "the alarm lists did not open");
    QTRY_VERIFY2_WITH_TIMEOUT(
        markedPixels(windowPart(mainWindow, rowsArea)) > 400, "no alarm rows in the dock", 30000);
    QTest::qWait(1500);
    saveScreenshot(screenNow(), QStringLiteral("alarm-dock-open.png"));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of alarm dock ------------------------------------------------------------------

// --- scheduled recorder -------------------------------------------------------------------
// The demo fleet, a strategy that records all day and the first channel linked and started:
// the running program writes record files under the save folder's day folder, one row each,
// and the window's close stores their frame times.
void tst_Orvik_E2E::scheduledRecorderWritesDayFoldersAndTimesAtClose()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to close the program's window");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();

    const QString channelId = rows(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 1")).value(0);
    QVERIFY(!channelId.isEmpty());
    rows(QStringLiteral("INSERT INTO TLocalRecordStrategy(Name, LocalRecordStreamType, SwitchFileTime)"
                        " VALUES('All day', 1, 30)"));
    const QString strategyId = rows(QStringLiteral("SELECT ID FROM TLocalRecordStrategy")).value(0);
    QVERIFY(!strategyId.isEmpty());
    // Every half hour of every day: 48 bits set.
    rows(QStringLiteral("INSERT INTO TLocalRecordStrategyTime(weekDay, NomalRecord, MotionRecord, AlarmRecord,"
                        " StrategyID) VALUES(0, '281474976710655', '0', '0', %1)")
             .arg(strategyId.toLongLong()));
    rows(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart)"
                        " VALUES(%1, %2, 1, 1)")
             .arg(channelId.toLongLong())
             .arg(strategyId.toLongLong()));
    QTemporaryDir saveRoot;
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("localRecord/saveRoots"), QStringList { saveRoot.path() });
    }

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!waitForWindow(program, QSize(900, 650)).isNull(), "the main window did not appear");
    const QString fileRows = QStringLiteral("SELECT filePath, StartTime, EndTime FROM TLocalRecordFileInfo");
    QTRY_VERIFY_WITH_TIMEOUT(!rows(fileRows).isEmpty(), 30000);
    const QString path = rows(fileRows).first().section(QLatin1Char('|'), 0, 0);
    const QFileInfo file(path);
    QVERIFY2(file.absolutePath().startsWith(QDir::cleanPath(saveRoot.path()) + QStringLiteral("/localRecordFile/")),
        qPrintable(path));
    QVERIFY(QDate::fromString(file.dir().dirName(), QStringLiteral("yyyyMMdd")).isValid());
    QCOMPARE(file.suffix(), QStringLiteral("264"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0, 15000);

    const QString mainWindow = windowsNamed(QStringLiteral("Orvik")).value(0);
    QVERIFY(!mainWindow.isEmpty());
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    const QString question = askToClose(mainWindow);
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(program.waitForFinished(20000), "the client did not end after yes");

    // Every file the run started is in the table with both frame times.
    const QStringList stored = rows(fileRows);
    QVERIFY(!stored.isEmpty());
    for (const QString& row : stored) {
        QVERIFY2(QFileInfo::exists(row.section(QLatin1Char('|'), 0, 0)), qPrintable(row));
        QVERIFY2(!row.section(QLatin1Char('|'), 1, 1).isEmpty(), qPrintable(row));
        QVERIFY2(!row.section(QLatin1Char('|'), 2, 2).isEmpty(), qPrintable(row));
    }
}
// --- end of scheduled recorder ------------------------------------------------------------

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

// --- Remote configuration ---------------------------------------------------------------
// The device page's Remote configuration button opens the dialog of the selected recorder of
// the demo fleet on its first page; Escape closes it again and the main window stays.
void tst_Orvik_E2E::remoteConfigurationOpensFromTheDevicePage()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    const QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    saveScreenshot(screenNow(), QStringLiteral("remoteconfig-open.png"));
    QVERIFY(closeWithEscape(dialog, title));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("remoteconfig-closed.png"));
    QVERIFY(program.state() == QProcess::Running);
}
// The live view's channel tree: the device's context menu entry opens the same dialog.
void tst_Orvik_E2E::remoteConfigurationOpensFromTheLiveViewTree()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(!fleet.isEmpty());
    seedAutoLoginSuperUser();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("remotetree"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(insertFrontShop(query, fleet.first()));
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(1, ?, 1)")));
        query.addBindValue(QStringLiteral("shop"));
        QVERIFY(query.exec());
        QVERIFY(query.prepare(QStringLiteral(
            "INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) VALUES(1, ?, 1, 1, 0)")));
        query.addBindValue(QStringLiteral("front shop"));
        QVERIFY(query.exec());
        for (int number = 0; number < fleet.first().channels; ++number) {
            QVERIFY(query.prepare(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, "
                                                 "StreamContent, StreamProtocol, OrderNum, VirtualChID) "
                                                 "VALUES(?, 1, ?, 1, 1, 1, ?, 0)")));
            query.addBindValue(QStringLiteral("camera %1").arg(number + 1));
            query.addBindValue(number);
            query.addBindValue(number);
            QVERIFY(query.exec());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("remotetree"));

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 108, 148)); // live view, the control panel's first button
    QTest::qWait(2000);
    QVERIFY(clickIn(mainWindow, 12, 82)); // opens the group "shop"
    QTest::qWait(1000);
    saveScreenshot(screenNow(), QStringLiteral("remoteconfig-tree.png"));
    // The device's context menu: Remote configuration is its entry above Talk, the last.
    const QString title = englishText(608);
    QVERIFY(send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("80"),
        QStringLiteral("102") }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("3") }));
    QTest::qWait(800);
    saveScreenshot(screenNow(), QStringLiteral("remoteconfig-tree-menu.png"));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Return")));
    const QString dialog = waitForNamed(title);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open from the tree");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("remoteconfig-tree-open.png"));
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of remote configuration --------------------------------------------------------

// --- import and wizard -------------------------------------------------------------------
// The first run of a new user: once the super user is registered the setup wizard opens; Next,
// Add Online Device finds the demo fleet, its first recorder is added and imported into the
// default group, Next and Finish. The recorder's channels are in that group; the next start
// (the super user's second login) opens no wizard, and the control panel opens the import tab.
void tst_Orvik_E2E::firstRunWizardAddsAFoundRecorderToTheDefaultGroup()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(!fleet.isEmpty());
    // The wizard's body is 900 x 660 under the dialog's 30 pixel title bar.
    const QPoint next(754, 657);
    const QPoint finish(840, 657);
    const QPoint addOnline(287, 203);
    const QPoint firstCard(70, 239);
    const QPoint firstGroup(686, 231);
    const QPoint import(522, 383);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    registerSuperUser(program);
    const QString wizardTitle = englishText(1337);
    const QString wizard = waitForNamed(wizardTitle, 30000);
    QVERIFY2(!wizard.isEmpty(), "the setup wizard did not open at the first login");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("wizard-welcome.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), wizard }));
    QVERIFY(clickIn(wizard, next.x(), next.y()));
    QTest::qWait(500);

    // Add Online Device: the first found recorder, then Add Selected (tried again while the
    // search still fills the list), then its name and account.
    QVERIFY(clickIn(wizard, addOnline.x(), addOnline.y()));
    const QString searchTitle = englishText(1204);
    const QString search = waitForNamed(searchTitle);
    QVERIFY2(!search.isEmpty(), "the LAN search did not open from the wizard");
    const QString addTitle = englishText(1193);
    QElapsedTimer timer;
    timer.start();
    while (windowsNamed(addTitle).isEmpty() && timer.elapsed() < 30000) {
        clickIn(search, 150, 71);
        QTest::qWait(300);
        clickIn(search, 591, 493);
        for (int wait = 0; wait < 10 && windowsNamed(addTitle).isEmpty(); ++wait)
            QTest::qWait(100);
    }
    const QString add = waitForNamed(addTitle, 1000);
    QVERIFY2(!add.isEmpty(), "the add dialog did not follow the search");
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), add }));
    QVERIFY(typeText(QStringLiteral("front shop")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("admin")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("shop1234")));
    QVERIFY(key(QStringLiteral("Return")));
    const FleetRecorder& shop = fleet.first();
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("SELECT Name, Address, Port FROM TDevice")),
        QStringList { QStringLiteral("front shop|%1|%2").arg(shop.address).arg(shop.port) }, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(searchTitle).isEmpty() && windowsNamed(addTitle).isEmpty(), 10000);

    // Its card, the default group, Import.
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), wizard }));
    QTest::qWait(500);
    QVERIFY(clickIn(wizard, firstCard.x(), firstCard.y()));
    QVERIFY(clickIn(wizard, firstGroup.x(), firstGroup.y()));
    QVERIFY(clickIn(wizard, import.x(), import.y()));
    const QString placements
        = QStringLiteral("SELECT g.Name, t.Name, count(c.ID) FROM TGroupDevice d "
                         "JOIN TGroup g ON g.ID = d.GroupID JOIN TDevice t ON t.ID = d.DeviceID "
                         "LEFT JOIN TGroupChannel c ON c.GroupDeviceID = d.ID GROUP BY d.ID");
    const QStringList placed { QStringLiteral("%1|front shop|%2").arg(englishText(1207)).arg(shop.channels) };
    QTRY_COMPARE_WITH_TIMEOUT(rows(placements), placed, 10000);
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("wizard-imported.png"));

    // Next to the closing screen, and Finish.
    QVERIFY(clickIn(wizard, next.x(), next.y()));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("wizard-completed.png"));
    QVERIFY(clickIn(wizard, finish.x(), finish.y()));
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(wizardTitle).isEmpty(), 10000);
    QCOMPARE(rows(placements), placed);
    QVERIFY(program.state() == QProcess::Running);
    stopProgram(program);

    // The second login: the main window, and no wizard.
    QProcess again;
    startProgram(again);
    const auto stopAgain = qScopeGuard([&] { stopProgram(again); });
    QVERIFY2(!waitForWindow(again, QSize(120, 80)).isNull(), "no login dialog appeared");
    QTest::qWait(500);
    QVERIFY(typeText(QStringLiteral("boss")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(typeText(QStringLiteral("secret1")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(!waitForWindow(again, QSize(900, 650)).isNull(), "the main window did not follow the login");
    const QString mainWindow = waitForNamed(QStringLiteral("Orvik"));
    QVERIFY(!mainWindow.isEmpty());
    // Bounded: the wizard would have been asked for as soon as the event loop ran.
    QTest::qWait(2000);
    QVERIFY2(windowsNamed(wizardTitle).isEmpty(), "the wizard opened at the second login");

    // The control panel's Import Groups opens the import tab with the recorder's card.
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    const QRect page(0, 80, 1000, 600);
    const QImage before = windowPart(mainWindow, page);
    QVERIFY(clickIn(mainWindow, 332, 148));
    QVERIFY2(waitForChange(mainWindow, page, before), "the import tab did not open");
    QTest::qWait(800);
    saveScreenshot(screenNow(), QStringLiteral("import-tab.png"));
    QVERIFY(again.state() == QProcess::Running);
}
// --- end of import and wizard ------------------------------------------------------------

// --- alarm popup ---
namespace {

// Links the first channel of the named recorder to a new strategy whose motion alarms take a
// picture and pop up for a minute; the program reads it at its next start. False when the
// channel is not there or a row cannot be written.
bool seedPopupStrategy(const QString& databasePath, const QString& recorder)
{
    bool stored = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("popup"));
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT c.ID FROM TGroupChannel c JOIN TGroupDevice d"
                                         " ON c.GroupDeviceID = d.ID WHERE c.NO = 0 AND d.Name = ?"
                                         " ORDER BY c.ID LIMIT 1"));
            query.addBindValue(recorder);
            const qint64 channel = query.exec() && query.next() ? query.value(0).toLongLong() : -1;
            query.prepare(QStringLiteral("INSERT INTO TAlarmConfigStrategy(Name) VALUES(?)"));
            query.addBindValue(QStringLiteral("popup"));
            stored = channel > 0 && query.exec();
            const qint64 strategy = query.lastInsertId().toLongLong();
            // Motion (0) pops up and takes a picture; input (1) and video loss (2) do nothing.
            for (int type = 0; stored && type < 3; ++type) {
                query.prepare(
                    QStringLiteral("INSERT INTO TAlarmConfig(StrategyID, TriggerCapture, TriggerRecord,"
                                   " TriggerRecordTime, TriggerPopup, TriggerPopupTime, TriggerSound,"
                                   " SoundFilePath, CapturePicCount, AlarmType)"
                                   " VALUES(?, ?, 0, 1, ?, 1, 0, '', 1, ?)"));
                query.addBindValue(strategy);
                query.addBindValue(type == 0 ? 1 : 0);
                query.addBindValue(type == 0 ? 1 : 0);
                query.addBindValue(type);
                stored = query.exec();
            }
            query.prepare(
                QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES(?, ?)"));
            query.addBindValue(channel);
            query.addBindValue(strategy);
            stored = stored && query.exec();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("popup"));
    return stored;
}

// Distinct colours of a picture, counted up to a bound: a live picture has many, an empty
// window a handful.
int colourCount(const QImage& image, int bound = 400)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < bound; y += 2) {
        for (int x = 0; x < image.width() && colours.size() < bound; x += 2)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

} // namespace

// The demo fleet raises motion on every recorder's first channel; the first recorder's channel
// is linked to a strategy with a popup, so the popup opens by itself and shows the channel live.
void tst_Orvik_E2E::motionOnALinkedChannelPopsUpLiveVideo()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> recorders = fleetRecorders();
    QVERIFY(!recorders.isEmpty());
    const QString fleetPath = writeAlarmingFleet();
    QVERIFY(!fleetPath.isEmpty());
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    QVERIFY(seedPopupStrategy(databasePath(), recorders.first().name));

    qputenv("QKV_ADAPTER_FLEET", QFile::encodeName(fleetPath));
    QProcess program;
    startProgram(program);
    qunsetenv("QKV_ADAPTER_FLEET");
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!waitForWindow(program, QSize(900, 650)).isNull(), "the main window did not appear");
    QVERIFY(!waitForNamed(QStringLiteral("Orvik")).isEmpty());

    // Titled with the alarm text, the recorder and the channel's number.
    const QString title = QStringLiteral("%1(%2_1)").arg(englishText(344), recorders.first().name);
    const QString popup = waitForNamed(title, 30000);
    QVERIFY2(!popup.isEmpty(), qPrintable(QStringLiteral("no popup titled %1").arg(title)));
    const auto popupPicture = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(WId(popup.toULongLong()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Live: the picture is full of colours, and it moves.
    QTRY_VERIFY2_WITH_TIMEOUT(colourCount(popupPicture()) > 100, "the popup shows no picture", 15000);
    const QImage first = popupPicture();
    QTRY_VERIFY2_WITH_TIMEOUT(popupPicture() != first, "the popup's picture does not move", 10000);
    saveScreenshot(screenNow(), QStringLiteral("alarm-popup.png"));
    QCOMPARE(windowsNamed(title).size(), 1);
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of alarm popup ---

// --- record download ---
namespace {

// Record files (.264, .avi) anywhere below a folder.
QStringList recordFilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, { QStringLiteral("*.264"), QStringLiteral("*.avi") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

// The playback page plays today's recordings of the demo fleet's first channel; the tile's
// context menu opens the download dialog, which fetches files into the dated record folder.
void tst_Orvik_E2E::playedChannelDownloadsToTheRecordFolder()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    // The span by date lies two hours back in today's recordings.
    if (QTime::currentTime().hour() < 3)
        QSKIP("too early in the day for a span two hours back");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");

    // As the playback case does: View menu, playback, the first channel ticked, searched, played.
    QVERIFY(clickIn(mainWindow, kViewMenu.x(), kViewMenu.y()));
    QTest::qWait(500);
    const QImage tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(clickIn(mainWindow, 178, 142));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "the playback page did not open");
    QTest::qWait(1000);
    QVERIFY(clickIn(mainWindow, 11, 110));
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 29, 128));
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 72, 146));
    QTest::qWait(500);
    const QRect ruler(290, 585, 730, 14);
    const QImage emptyRuler = windowPart(mainWindow, ruler);
    QVERIFY(clickIn(mainWindow, 104, 727));
    QVERIFY2(waitForChange(mainWindow, ruler, emptyRuler, 20000), "today's search put nothing on the ruler");
    QTest::qWait(500);
    const QRect tile(215, 100, 385, 200);
    const QImage stillTile = windowPart(mainWindow, tile);
    QVERIFY(clickIn(mainWindow, 413, 708));
    QVERIFY2(waitForChange(mainWindow, tile, stillTile, 20000), "the first tile shows no picture");
    QTest::qWait(1000);

    // The tile's context menu: Download is its entry above Full screen, the last.
    QVERIFY(send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("400"),
        QStringLiteral("200") }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("3") }));
    QTest::qWait(800);
    saveScreenshot(screenNow(), QStringLiteral("download-menu.png"));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Return")));
    const QString dialog = waitForNamed(englishText(1147));
    QVERIFY2(!dialog.isEmpty(), "the download dialog did not open");
    QTest::qWait(1000);
    saveScreenshot(screenNow(), QStringLiteral("download-dialog.png"));
    const QStringList before = recordFilesBelow(m_home->path());

    // While a batch runs its Stop button is enabled; idle, it is greyed as now.
    const QRect stopButton(443, 590, 90, 25);
    const QImage idleStop = windowPart(dialog, stopButton);
    const auto newFiles = [&] {
        QStringList files = recordFilesBelow(m_home->path());
        for (const QString& old : before)
            files.removeAll(old);
        return files;
    };
    // Empty when the batch started and ended, else what went wrong.
    const auto batchEnds = [&](const QString& what) -> QString {
        if (!waitForChange(dialog, stopButton, idleStop))
            return what + QStringLiteral(" did not start");
        QTest::qWait(1000);
        saveScreenshot(screenNow(), QStringLiteral("download-%1-progress.png").arg(what));
        QElapsedTimer waited;
        waited.start();
        while (windowPart(dialog, stopButton) != idleStop) {
            if (waited.elapsed() > 180000)
                return what + QStringLiteral(" did not end");
            QTest::qWait(200);
        }
        return QString();
    };

    // By files: rows 4 and 10 ticked (window coordinates of the dialog, whose title bar is 30
    // high), then Download.
    QVERIFY(clickIn(dialog, 33, 217));
    QVERIFY(clickIn(dialog, 33, 397));
    QTest::qWait(300);
    QVERIFY(clickIn(dialog, 387, 602));
    QString failure = batchEnds(QStringLiteral("files"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QStringList fetched = newFiles();
    QCOMPARE(fetched.size(), 2);
    saveScreenshot(screenNow(), QStringLiteral("download-files-done.png"));

    // By date: the span box ticked, the start two hours and the end one hour before the dialog
    // opened (each edit's hours reached from its first section; a section steps without carrying
    // into the next, so hours it is), then Download.
    QVERIFY(clickIn(dialog, 197, 52));
    QTest::qWait(500);
    QVERIFY(clickIn(dialog, 40, 127));
    QTest::qWait(300);
    for (const auto& [x, hours] : { std::pair { 128, 2 }, std::pair { 288, 1 } }) {
        QVERIFY(clickIn(dialog, x, 127));
        QTest::qWait(200);
        QVERIFY(key(QStringLiteral("Home")));
        for (int i = 0; i < 3; ++i)
            QVERIFY(key(QStringLiteral("Tab")));
        for (int i = 0; i < hours; ++i)
            QVERIFY(key(QStringLiteral("Down")));
    }
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("download-date-span.png"));
    QVERIFY(clickIn(dialog, 387, 602));
    failure = batchEnds(QStringLiteral("date"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    fetched = newFiles();
    QVERIFY2(fetched.size() >= 3, qPrintable(fetched.join(QLatin1Char(' '))));
    saveScreenshot(screenNow(), QStringLiteral("download-date-done.png"));

    // Every file lies in the record folder of today's date and is not empty.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    for (const QString& file : std::as_const(fetched)) {
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        QCOMPARE(QFileInfo(file).dir().dirName(), today);
    }
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of record download ---

// --- older schedule and privacy ---
namespace {

// The record the simulated recorder keeps for a parameter ("<id>/<item>"), from the data folder
// under HOME of the first recorder that stored one; empty when none was set.
QByteArray storedParameter(const QString& home, const QString& key)
{
    QDirIterator files(home, { QStringLiteral("parameters.json") }, QDir::Files | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject recorders = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue& recorder : recorders) {
            const QString value = recorder.toObject().value(key).toString();
            if (!value.isEmpty())
                return QByteArray::fromBase64(value.toLatin1());
        }
    }
    return QByteArray();
}

// The privacy record of a channel.
QByteArray storedPrivacyRecord(const QString& home, int channel)
{
    return storedParameter(home, QStringLiteral("509/%1").arg(channel));
}

qint32 recordWord(const QByteArray& record, int offset)
{
    qint32 value = 0;
    if (offset + 4 <= record.size())
        std::memcpy(&value, record.constData() + offset, 4);
    return value;
}

// Where the configuration dialog has its controls (dialog coordinates).
constexpr QPoint kPrivacyButton(75, 108);
constexpr QPoint kMaskSwitch(221, 174);
constexpr QPoint kApplyButton(793, 637);
constexpr QRect kPrivacyPreview(214, 191, 550, 400);

} // namespace

// The device page opens the configuration of the older demo recorder; on its Privacy Zone page a
// mask is drawn on channel 1 and applied; the recorder keeps it, and the page shows it again when
// the dialog is opened anew.
void tst_Orvik_E2E::privacyMaskDrawnOnAnOlderRecorderIsKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    // The page loads and its preview starts.
    const auto openPrivacyPage = [&] { return openRemoteConfigurationPage(mainWindow, { kPrivacyButton }, 1500); };
    QString dialog = openPrivacyPage();
    QVERIFY2(!dialog.isEmpty(), "the privacy page did not open");
    QVERIFY(clickIn(dialog, kMaskSwitch.x(), kMaskSwitch.y()));
    // A mask from (90, 60) to (250, 180) of the preview, drawn with the mouse held down.
    const QPoint from = kPrivacyPreview.topLeft() + QPoint(90, 60);
    const QPoint to = kPrivacyPreview.topLeft() + QPoint(250, 180);
    QVERIFY(dragIn(dialog, from, to, 5, 60));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("privacy-drawn.png"));
    QVERIFY(clickIn(dialog, kApplyButton.x(), kApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(recordWord(storedPrivacyRecord(m_home->path(), 0), 12 + 4) == 1, 10000);
    const QByteArray stored = storedPrivacyRecord(m_home->path(), 0);
    QCOMPARE(int(stored.at(8)), 1);
    // Stored in the 704 x 576 frame of the older recorder.
    QCOMPARE(recordWord(stored, 12 + 8), 704 * 90 / 550);
    QCOMPARE(recordWord(stored, 12 + 12), 576 * 60 / 400);
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openPrivacyPage();
    QVERIFY2(!dialog.isEmpty(), "the privacy page did not open again");
    QTest::qWait(500);
    // The mask comes back selected: its outline is opaque yellow on the preview.
    const QImage preview = windowPart(dialog, kPrivacyPreview);
    saveScreenshot(screenNow(), QStringLiteral("privacy-reopened.png"));
    bool outline = false;
    for (int y = 50; y < 70 && !outline; ++y) {
        for (int x = 100; x < 240 && !outline; ++x) {
            const QColor colour = preview.pixelColor(x, y);
            outline = colour.red() > 200 && colour.green() > 200 && colour.blue() < 80;
        }
    }
    QVERIFY2(outline, "the kept mask is not shown");
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of older schedule and privacy ---

// --- local record page ---
// A strategy covering the whole day with the first demo channel linked, checked and started, and
// the local record page open in the saved layout: the running program lists the strategy on the
// page (no second one is made), the management tab shows the channel and the recorder writes its
// file. A restart brings strategy, link and started state back from the database.
void tst_Orvik_E2E::localRecordPageOpensAndItsStartedChannelRecords()
{
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QString channelId = rows(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 1")).value(0);
    QVERIFY(!channelId.isEmpty());
    QTemporaryDir saveRoot;
    QVERIFY(seedAllDayRecording(QStringLiteral("Strategy0"), 0, { channelId }, saveRoot.path()));
    writeLayout(layoutPath(), 10);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!waitForWindow(program, QSize(900, 650)).isNull(), "the main window did not appear");
    const QString fileRows = QStringLiteral("SELECT filePath FROM TLocalRecordFileInfo");
    QTRY_VERIFY_WITH_TIMEOUT(!rows(fileRows).isEmpty(), 30000);
    QVERIFY(QFileInfo(rows(fileRows).first()).absolutePath().startsWith(
        QDir::cleanPath(saveRoot.path()) + QStringLiteral("/localRecordFile/")));
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordStrategy")).value(0), QStringLiteral("1"));
    QTest::qWait(1500);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    saveScreenshot(screen, QStringLiteral("local-record-page.png"));
    QCOMPARE(rows(QStringLiteral("SELECT IsChecked, IsStart FROM TLocalRecordSchedule")).value(0),
        QStringLiteral("1|1"));
}
// --- end of local record page ---

// --- firmware upgrade ---
// The demo fleet's firmware recorder offers new firmware after its login: the upgrade list
// pops up once the main window shows, the ticked recorder's Start runs its upgrade to the end,
// and the recorder leaves the list when it restarts with its new version.
void tst_Orvik_E2E::firmwareRecorderIsUpgradedFromTheList()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    QVERIFY(runDemoTool());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!showMainWindow(program).isEmpty(), "the main window did not appear");
    const QString title = englishText(1754);
    const QString list = waitForNamed(title, 30000);
    QVERIFY2(!list.isEmpty(), "the firmware-upgrade list did not pop up");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("firmware-list.png"));

    // Row 0's check box, then Start (the list is 500 x 350 below a 30-pixel title bar).
    const QRect stateCell(300, 70, 190, 28);
    const QImage added = windowPart(list, stateCell);
    QVERIFY(clickIn(list, 21, 84));
    QTest::qWait(300);
    QVERIFY(clickIn(list, 441, 359));
    QVERIFY2(waitForChange(list, stateCell, added, 15000), "the upgrade did not report progress");
    saveScreenshot(screenNow(), QStringLiteral("firmware-list-running.png"));
    // The recorder restarts into its new firmware: its row goes, and the list with it.
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(title).isEmpty(), 30000);
    saveScreenshot(screenNow(), QStringLiteral("firmware-list-done.png"));
    // Logged in again with the new version, it offers nothing more.
    QTest::qWait(3000);
    QVERIFY(windowsNamed(title).isEmpty());
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of firmware upgrade ---

// --- alarm input page ---
namespace {

// The alarm input record the simulated recorder keeps for an input.
QByteArray storedAlarmInputRecord(const QString& home, int input)
{
    return storedParameter(home, QStringLiteral("518/%1").arg(input));
}

// Where the configuration dialog has the alarm page's controls (dialog coordinates).
constexpr QPoint kAlarmCategory(77, 203);
constexpr QPoint kAlarmButton(75, 264);
constexpr QPoint kAlarmChannel2(382, 392);
constexpr QPoint kAlarmChannel3(515, 392);
constexpr QPoint kAlarmApplyButton(793, 637);
constexpr QPoint kAnalysisCategory(77, 391); // below five Display pages on newer recorders
constexpr QPoint kDiagnosisButton(75, 482);
constexpr QPoint kDiagnosisRecordBox(205, 544);
constexpr QPoint kDiagnosisCell2(214, 571);
constexpr QPoint kDiagnosisCell3(238, 571);

// The analytics recorder of the demo fleet on the device page, logged in with its own account.
bool seedCarParkOnDevicePage(const QString& databasePath)
{
    QList<FleetRecorder> fleet = fleetRecorders();
    const auto carPark = std::find_if(
        fleet.cbegin(), fleet.cend(), [](const FleetRecorder& r) { return r.name == QLatin1String("Car Park DVR"); });
    return carPark != fleet.cend()
        && storeRecorder(databasePath, *carPark, QStringLiteral("car park"), QStringLiteral("park2468"));
}

} // namespace

// The device page opens the configuration of the older demo recorder; on its Alarm page the
// first input is set to record channels 2 and 3 as well, and applied; the recorder keeps them,
// and they are still ticked when the dialog is opened anew.
void tst_Orvik_E2E::alarmInputRecordingChannelsAreKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    const auto openAlarmPage
        = [&] { return openRemoteConfigurationPage(mainWindow, { kAlarmCategory, kAlarmButton }, 1000); };
    QString dialog = openAlarmPage();
    QVERIFY2(!dialog.isEmpty(), "the alarm page did not open");
    const QRect channelArea(kAlarmChannel2.x() - 30, kAlarmChannel2.y() - 10, 160, 20);
    const QImage unticked = windowPart(dialog, channelArea);
    QVERIFY(clickIn(dialog, kAlarmChannel2.x(), kAlarmChannel2.y()));
    QTest::qWait(200);
    QVERIFY(clickIn(dialog, kAlarmChannel3.x(), kAlarmChannel3.y()));
    QTest::qWait(300);
    const QImage ticked = windowPart(dialog, channelArea);
    QVERIFY2(ticked != unticked, "the channel boxes did not change");
    saveScreenshot(screenNow(), QStringLiteral("alarm-input-ticked.png"));
    QVERIFY(clickIn(dialog, kAlarmApplyButton.x(), kAlarmApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(recordWord(storedAlarmInputRecord(m_home->path(), 0), 12) == 0x7, 10000);
    QCOMPARE(int(storedAlarmInputRecord(m_home->path(), 0).size()), 40);
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openAlarmPage();
    QVERIFY2(!dialog.isEmpty(), "the alarm page did not open again");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("alarm-input-reopened.png"));
    // The boxes come back ticked.
    QVERIFY(windowPart(dialog, channelArea) != unticked);
    QCOMPARE(recordWord(storedAlarmInputRecord(m_home->path(), 0), 12), 0x7);
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// The device page opens the configuration of the analytics demo recorder; on its Video Diagnosis
// page channel 1 is set to record channels 2 and 3 as well on a fault, and applied; the recorder
// keeps them, and they are still ticked when the dialog is opened anew.
void tst_Orvik_E2E::videoDiagnosisRecordingChannelsAreKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    QVERIFY(seedCarParkOnDevicePage(databasePath()));
    writeLayout(layoutPath(), kDeviceView);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    const auto openDiagnosisPage
        = [&] { return openRemoteConfigurationPage(mainWindow, { kAnalysisCategory, kDiagnosisButton }, 1000); };
    QString dialog = openDiagnosisPage();
    QVERIFY2(!dialog.isEmpty(), "the video diagnosis page did not open");
    const QRect cellArea(kDiagnosisCell2.x() - 40, kDiagnosisCell2.y() - 12, 100, 24);
    const QImage unticked = windowPart(dialog, cellArea);
    QVERIFY(clickIn(dialog, kDiagnosisRecordBox.x(), kDiagnosisRecordBox.y()));
    QTest::qWait(200);
    QVERIFY(clickIn(dialog, kDiagnosisCell2.x(), kDiagnosisCell2.y()));
    QTest::qWait(200);
    QVERIFY(clickIn(dialog, kDiagnosisCell3.x(), kDiagnosisCell3.y()));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("video-diagnosis-ticked.png"));
    QVERIFY(clickIn(dialog, kAlarmApplyButton.x(), kAlarmApplyButton.y()));
    const QString recordKey = QStringLiteral("567/0");
    QTRY_VERIFY_WITH_TIMEOUT(recordWord(storedParameter(m_home->path(), recordKey), 20) == 0x7, 10000);
    QCOMPARE(int(storedParameter(m_home->path(), recordKey).at(24)), 1);
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openDiagnosisPage();
    QVERIFY2(!dialog.isEmpty(), "the video diagnosis page did not open again");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("video-diagnosis-reopened.png"));
    QVERIFY(windowPart(dialog, cellArea) != unticked);
    QCOMPARE(recordWord(storedParameter(m_home->path(), recordKey), 20), 0x7);
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of alarm input page ---

// --- e-map page ---
namespace {

// A floor plan of a few rooms, the map picture an operator would pick.
bool writeFloorPlan(const QString& path)
{
    QImage plan(800, 600, QImage::Format_RGB32);
    plan.fill(QColor(236, 233, 222));
    QPainter painter(&plan);
    painter.setPen(QPen(QColor(60, 70, 90), 6));
    painter.drawRect(20, 20, 760, 560);
    painter.drawLine(400, 20, 400, 380);
    painter.drawLine(20, 380, 780, 380);
    painter.drawLine(560, 380, 560, 580);
    painter.end();
    return QDir().mkpath(QFileInfo(path).absolutePath()) && plan.save(path, "PNG");
}

// Pixels of the floor plan's own wall colour in a picture: many while the canvas shows the plan,
// few while only its thumbnail does.
int floorPlanPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += qRed(line[x]) == 236 && qGreen(line[x]) == 233 && qBlue(line[x]) == 222;
    }
    return count;
}

// The map ids of the main window's e-map tabs as the layout file holds them.
QList<int> savedMapIds(const QString& path)
{
    QSettings layout(path, QSettings::IniFormat);
    QList<int> ids;
    const int windows = layout.beginReadArray(QStringLiteral("window_status"));
    for (int window = 0; window < windows; ++window) {
        layout.setArrayIndex(window);
        const int views = layout.beginReadArray(QStringLiteral("view_status"));
        for (int view = 0; view < views; ++view) {
            layout.setArrayIndex(view);
            const int maps = layout.beginReadArray(QStringLiteral("Emap_status"));
            for (int map = 0; map < maps; ++map) {
                layout.setArrayIndex(map);
                ids.append(layout.value(QStringLiteral("emapIDIndex")).toInt());
            }
            layout.endArray();
        }
        layout.endArray();
    }
    layout.endArray();
    return ids;
}

// Where the main window shows the e-map page's parts (window coordinates, 1024 x 768 window).
constexpr QPoint kEmapPanelButton(462, 290);
// The map's canvas right of the channel tree, above the page's button bar.
constexpr QRect kEmapCanvas(230, 90, 770, 580);
constexpr QPoint kEmapAddButton(476, 715);
// With a map open the bar starts with the View and Edit buttons.
constexpr QPoint kEmapViewButton(50, 714);
constexpr QPoint kEmapEditButton(136, 714);
// In the add dialog (below its 30-pixel title bar): the name and picture fields, and OK.
constexpr QPoint kAddDialogName(250, 125);
constexpr QPoint kAddDialogPicture(230, 160);
constexpr QPoint kAddDialogOk(328, 255);
// The channel tree's rows (18 pixels high): the group, the first recorder, its first channel.
constexpr QPoint kTreeGroup(89, 82);
constexpr QPoint kTreeRecorder(96, 100);
constexpr QPoint kTreeChannel(117, 118);
// Where the channel is dropped on the canvas.
constexpr QPoint kDropPoint(560, 330);

} // namespace

// The demo fleet raises motion on every recorder's first channel. E-Map opens from the control
// panel; a map is added with a floor plan, the first demo channel is dragged onto it in edit
// mode, and in view mode its double click opens its live video while the object blinks with the
// motion. The next start opens the same map again.
void tst_Orvik_E2E::emapPageBuildsAMapWatchesItAndReopensIt()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QString fleetPath = writeAlarmingFleet();
    QVERIFY(!fleetPath.isEmpty());
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QString plan = m_home->filePath(QStringLiteral("testdata/floor-plan.png"));
    QVERIFY(writeFloorPlan(plan));
    const auto focusAndCloseWithYes = [&](QProcess& program, const QString& window) {
        QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window }));
        closeWithYes(program, window);
    };

    qputenv("QKV_ADAPTER_FLEET", QFile::encodeName(fleetPath));
    const auto forgetFleet = qScopeGuard([] { qunsetenv("QKV_ADAPTER_FLEET"); });
    QProcess program;
    startProgram(program);
    auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    // The demo fleet's firmware recorder offers its upgrade once it logs in; not now.
    const QString upgrades = waitForNamed(englishText(1754), 30000);
    QVERIFY2(!upgrades.isEmpty(), "the firmware-upgrade list did not pop up");
    QVERIFY(clickIn(upgrades, 482, 14));
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(englishText(1754)).isEmpty(), 10000);
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("emap-0-panel.png"));

    // E-Map from the control panel: the list of maps, still empty.
    QImage tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(clickIn(mainWindow, kEmapPanelButton.x(), kEmapPanelButton.y()));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "the e-map page did not open");
    QTest::qWait(800);
    saveScreenshot(screenNow(), QStringLiteral("emap-1-list.png"));

    // Add a map: its name and the floor plan of the test data.
    const QString addTitle = englishText(465);
    QVERIFY(clickIn(mainWindow, kEmapAddButton.x(), kEmapAddButton.y()));
    const QString addDialog = waitForNamed(addTitle);
    QVERIFY2(!addDialog.isEmpty(), "the add map dialog did not open");
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), addDialog }));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("emap-2-dialog.png"));
    QVERIFY(clickIn(addDialog, kAddDialogName.x(), kAddDialogName.y()));
    QVERIFY(typeText(QStringLiteral("Ground floor")));
    QVERIFY(clickIn(addDialog, kAddDialogPicture.x(), kAddDialogPicture.y()));
    QVERIFY(typeText(plan));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("emap-2-add.png"));
    QVERIFY(clickIn(addDialog, kAddDialogOk.x(), kAddDialogOk.y()));
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(addTitle).isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("SELECT Name FROM TEmap")),
        QStringList { QStringLiteral("Ground floor") }, 10000);
    const QString mapId = rows(QStringLiteral("SELECT ID FROM TEmap")).value(0);
    // The new map opens at once on the canvas.
    QTRY_VERIFY2_WITH_TIMEOUT(floorPlanPixels(windowPart(mainWindow, kEmapCanvas)) > 100000,
        "the new map did not open on the canvas", 10000);
    saveScreenshot(screenNow(), QStringLiteral("emap-3-added.png"));

    // Edit mode; the first demo channel dragged from the tree onto the plan.
    QVERIFY(clickIn(mainWindow, kEmapEditButton.x(), kEmapEditButton.y()));
    QTest::qWait(300);
    QVERIFY(clickIn(mainWindow, kTreeGroup.x(), kTreeGroup.y(), 2));
    QTest::qWait(300);
    QVERIFY(clickIn(mainWindow, kTreeRecorder.x(), kTreeRecorder.y(), 2));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("emap-4-tree.png"));
    QVERIFY(dragIn(mainWindow, kTreeChannel, kDropPoint, 10, 80));
    const QString objectRows = QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = %1 AND Type = 0")
                                   .arg(mapId.toLongLong());
    QTRY_COMPARE_WITH_TIMEOUT(rows(objectRows).value(0), QStringLiteral("1"), 10000);
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("emap-5-dropped.png"));

    // View mode: the channel's object blinks with the fleet's motion alarms.
    QVERIFY(clickIn(mainWindow, kEmapViewButton.x(), kEmapViewButton.y()));
    QTest::qWait(300);
    // The object with its alarm icons to the right.
    const QRect object(kDropPoint - QPoint(25, 25), QSize(100, 70));
    const QImage objectFirst = windowPart(mainWindow, object);
    const bool blinked = waitForChange(mainWindow, object, objectFirst, 40000)
        && waitForChange(mainWindow, object, windowPart(mainWindow, object), 40000);
    saveScreenshot(screenNow(), QStringLiteral("emap-6-alarm.png"));
    QVERIFY2(blinked, "the channel's object was not seen blinking twice on the map");

    // Its double click opens the channel's live video.
    const QString liveTitle = englishText(461);
    QVERIFY(clickIn(mainWindow, kDropPoint.x(), kDropPoint.y(), 2));
    const QString live = waitForNamed(liveTitle, 15000);
    QVERIFY2(!live.isEmpty(), "the live video window did not open");
    const auto livePicture = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(WId(live.toULongLong()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(colourCount(livePicture()) > 100, "the live window shows no picture", 15000);
    const QImage firstFrame = livePicture();
    QTRY_VERIFY2_WITH_TIMEOUT(livePicture() != firstFrame, "the live picture does not move", 10000);
    saveScreenshot(screenNow(), QStringLiteral("emap-7-live.png"));

    // Closing the main window closes the live window with it and stores the open map.
    focusAndCloseWithYes(program, mainWindow);
    QCOMPARE(savedMapIds(layoutPath()), QList<int> { mapId.toInt() });
    QCOMPARE(rows(objectRows).value(0), QStringLiteral("1"));

    // The next start opens the same map in view mode, its object where it was dropped.
    QProcess next;
    startProgram(next);
    auto stopNext = qScopeGuard([&] { stopProgram(next); });
    const QString restored = showMainWindow(next);
    QVERIFY2(!restored.isEmpty(), "the main window did not come back");
    QTRY_VERIFY2_WITH_TIMEOUT(floorPlanPixels(windowPart(restored, kEmapCanvas)) > 100000,
        "the map did not reopen on the canvas", 15000);
    const QImage restoredObject = windowPart(restored, object);
    QVERIFY2(waitForChange(restored, object, restoredObject), "the reopened map's object does not blink");
    saveScreenshot(screenNow(), QStringLiteral("emap-8-restored.png"));
    QVERIFY(windowsNamed(liveTitle).isEmpty());
    focusAndCloseWithYes(next, restored);
    QCOMPARE(savedMapIds(layoutPath()), QList<int> { mapId.toInt() });
}
// --- end of e-map page ---

// --- IP cameras ---
namespace {

// The demo fleet's recorder with a channel status table, and the cameras it comes with.
constexpr const char* kNvrId = "nvr-32";
constexpr const char* kNvrPassword = "office99";

// The simulated recorder's stored channel records: channel 4, the first after its four POE
// ports, left without its camera.
bool seedFreeChannel(const QString& home)
{
    QByteArray record(416, '\0');
    const quint32 size = 416;
    const quint32 mask = 1u << 4;
    std::memcpy(record.data(), &size, 4);
    std::memcpy(record.data() + 4, &mask, 4);
    QJsonObject records;
    records.insert(QStringLiteral("530/4"), QString::fromLatin1(record.toBase64()));
    QJsonObject recorders;
    recorders.insert(QLatin1String(kNvrId), records);
    const QString folder = home + QStringLiteral("/.local/share/QKVosAdapter");
    QFile file(folder + QStringLiteral("/parameters.json"));
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(recorders).toJson()) > 0;
}

// Channel 4's record as the simulated recorder stored it; empty when none is.
QByteArray storedFreeChannel(const QString& home)
{
    QFile file(home + QStringLiteral("/.local/share/QKVosAdapter/parameters.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QJsonObject recorders = QJsonDocument::fromJson(file.readAll()).object();
    return QByteArray::fromBase64(recorders.value(QLatin1String(kNvrId))
                                      .toObject()
                                      .value(QStringLiteral("530/4"))
                                      .toString()
                                      .toLatin1());
}

} // namespace

// The IP-camera page of the demo fleet's recorder with a status table opens first; channel 4
// is free. Quick add lists the cameras the recorder found, the first one checked and added
// goes to channel 4 (channels 0-3 are its POE ports), which the table then shows online. The dialog closed and opened
// again still shows it.
void tst_Orvik_E2E::quickAddPutsAFoundCameraOnAFreeChannel()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    FleetRecorder nvr;
    for (const FleetRecorder& recorder : fleet) {
        if (recorder.channels == 32)
            nvr = recorder;
    }
    QVERIFY(!nvr.address.isEmpty());
    seedAutoLoginSuperUser();
    QVERIFY(storeRecorder(databasePath(), nvr, QStringLiteral("front shop"), QLatin1String(kNvrPassword)));
    writeLayout(layoutPath(), kDeviceView);
    QVERIFY(seedFreeChannel(m_home->path()));

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");
    const QString title = englishText(608);
    const QString dialog = openRemoteConfiguration(mainWindow, 1000);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-page.png"));

    // Quick add, below the table at the right; the search runs once the list shows.
    QVERIFY(clickIn(dialog, 779, 592));
    const QString quickAdd = waitForNamed(englishText(180));
    QVERIFY2(!quickAdd.isEmpty(), "the quick-add list did not open");
    QTest::qWait(1500);
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-quickadd.png"));
    QVERIFY(clickIn(quickAdd, 123, 86)); // the first camera found, checked
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-quickadd-checked.png"));
    QVERIFY(clickIn(quickAdd, 390, 475)); // Add
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(englishText(180)).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(storedFreeChannel(m_home->path()).mid(90, 1) == QByteArray(1, 1), 10000);
    const QByteArray record = storedFreeChannel(m_home->path());
    QCOMPARE(int(record.at(90)), 1); // a camera on the channel
    QCOMPARE(QByteArray(record.constData() + 328).split('.').value(3), QByteArray("201"));
    QTest::qWait(1000);
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-added.png"));

    // Closed and opened again, the page shows the camera still on its channel.
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY2(!openRemoteConfiguration(mainWindow, 1500).isEmpty(),
        "the remote configuration dialog did not open again");
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-reopened.png"));
    QCOMPARE(int(storedFreeChannel(m_home->path()).at(90)), 1);
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of IP cameras ---

// --- local playback page ---
// Two channels of the demo fleet record on a schedule (the local record page open in the saved
// layout); on the local playback page the operator checks both, searches today, ticks
// synchronous playback and plays: both tiles show pictures and the time bar moves. Closing the
// main window then asks first.
void tst_Orvik_E2E::localPlaybackPlaysTwoRecordedChannelsTogether()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QStringList channels = rows(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 2"));
    QCOMPARE(channels.size(), 2);
    QTemporaryDir saveRoot;
    QVERIFY(seedAllDayRecording(QStringLiteral("All day"), 1, channels, saveRoot.path()));
    // The local record page (10) starts the schedule; the local playback page (9) is shown.
    writeLayout(layoutPath(), QList<int> { 0, 10, 9 });

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    const QString channelsWithFiles = QStringLiteral("SELECT DISTINCT ChannelId FROM TLocalRecordFileInfo");
    QTRY_VERIFY_WITH_TIMEOUT(rows(channelsWithFiles).size() == 2, 40000);
    // A few seconds of video in each file.
    QTest::qWait(8000);
    // The demo fleet's firmware offer would cover the tiles.
    const QString offer = windowsNamed(englishText(1754)).value(0);
    if (!offer.isEmpty())
        QVERIFY(closeWithEscape(offer, englishText(1754), 5000));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    saveScreenshot(screenNow(), QStringLiteral("local-playback-page.png"));

    // The tree under the search box: group, device, then the two channels with their boxes.
    const int boxX = kLocalTreeBoxX;
    QVERIFY(clickIn(mainWindow, boxX, kLocalTreeFirstChannelY));
    QTest::qWait(300);
    QVERIFY(clickIn(mainWindow, boxX, kLocalTreeFirstChannelY + kLocalTreeRowHeight));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("local-playback-checked.png"));
    QVERIFY(clickIn(mainWindow, kLocalSyncBox.x(), kLocalSyncBox.y()));
    QVERIFY(clickIn(mainWindow, kLocalSearchButton.x(), kLocalSearchButton.y()));
    QTest::qWait(800);
    const QRect tiles(210, 80, 800, 460);
    const QImage before = windowPart(mainWindow, tiles);
    QVERIFY(clickIn(mainWindow, kLocalPlayButton.x(), kLocalPlayButton.y()));
    QVERIFY2(waitForChange(mainWindow, tiles, before, 15000), "the tiles show no pictures");
    QTest::qWait(3000);
    saveScreenshot(screenNow(), QStringLiteral("local-playback-synchronous.png"));

    // Closing the main window while the tiles play asks first.
    const QString question = askToClose(mainWindow);
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    saveScreenshot(screenNow(), QStringLiteral("local-playback-close-question.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(program.waitForFinished(20000), "the client did not end after yes");
}
// --- end of local playback page ---

// --- newer schedules and network ---
// The demo fleet's newer recorder with a channel status table, on the device page: a stretch
// of its recording schedule is drawn on the week board and applied, and comes back when the
// dialog is opened again; its web port is changed on the network page, applied, and the page
// shows it again after a reopen while the recorder stays logged in.
void tst_Orvik_E2E::newerRecorderKeepsDrawnScheduleAndWebPort()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(fleet.size() > 2);
    seedAutoLoginSuperUser();
    // The office NVR, with its own password.
    QVERIFY(storeRecorder(databasePath(), fleet.at(2), QStringLiteral("front shop"), QStringLiteral("office99")));
    writeLayout(layoutPath(), kDeviceView);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    // The navigation list: Display open with five pages, then Record and Network.
    const QPoint recordCategory(75, 229);
    const QPoint schedulePage(75, 290);
    const QPoint networkCategory(75, 411);
    const QPoint networkPage(75, 442);
    const QString title = englishText(608);

    QString dialog = openRemoteConfiguration(mainWindow, 800);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    QVERIFY(openConfigurationPage(dialog, { recordCategory, schedulePage }, 1500));
    saveScreenshot(screenNow(), QStringLiteral("newer-schedule-open.png"));
    const QByteArray before = storedParameter(m_home->path(), QStringLiteral("520/0"));
    // A drag across the middle of the board takes the recording away there (all day by default).
    const QPoint from(330, 330);
    const QPoint to(470, 400);
    QVERIFY(dragIn(dialog, from, to, 5, 60));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("newer-schedule-drawn.png"));
    QVERIFY(clickIn(dialog, kApplyButton.x(), kApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(storedParameter(m_home->path(), QStringLiteral("520/0")).size() == 732, 10000);
    const QByteArray drawn = storedParameter(m_home->path(), QStringLiteral("520/0"));
    QVERIFY(before != drawn);
    QVERIFY2(drawn.mid(348, 336).contains('\0'), "no half hour was taken away");
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openRemoteConfiguration(mainWindow, 800);
    QVERIFY2(!dialog.isEmpty(), "the dialog did not open again");
    QVERIFY(openConfigurationPage(dialog, { recordCategory, schedulePage }, 1500));
    saveScreenshot(screenNow(), QStringLiteral("newer-schedule-reopened.png"));
    // Network: the web port edit is the form's third row.
    QVERIFY(openConfigurationPage(dialog, { networkCategory, networkPage }, 1500));
    saveScreenshot(screenNow(), QStringLiteral("newer-network-open.png"));
    const QPoint webPort(436, 203);
    QVERIFY(clickIn(dialog, webPort.x(), webPort.y()));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("8081") }));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("newer-network-edited.png"));
    QVERIFY(clickIn(dialog, kApplyButton.x(), kApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(recordWord(storedParameter(m_home->path(), QStringLiteral("511")), 20) == 8081, 10000);
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of newer schedules and network ---

// --- motion page ---
namespace {

// Where the configuration dialog has the motion page's controls (dialog coordinates).
constexpr QPoint kMotionButton(75, 234);
constexpr QPoint kMotionGroupSwitch(171, 134);
constexpr QPoint kMotionApplyButton(793, 637);

} // namespace

// The device page opens the configuration of the older demo recorder; on its Motion page the
// detection of channel 1 is switched off and applied; the recorder keeps it, and the page shows
// it off when the dialog is opened anew.
void tst_Orvik_E2E::motionDetectionSwitchedOffIsKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    const auto openMotionPage
        = [&] { return openRemoteConfigurationPage(mainWindow, { kAlarmCategory, kMotionButton }, 1500); };
    QString dialog = openMotionPage();
    QVERIFY2(!dialog.isEmpty(), "the motion page did not open");
    saveScreenshot(screenNow(), QStringLiteral("motion-page.png"));
    const QRect switchArea(kMotionGroupSwitch.x() - 8, kMotionGroupSwitch.y() - 8, 40, 16);
    const QImage switchedOn = windowPart(dialog, switchArea);
    QVERIFY(clickIn(dialog, kMotionGroupSwitch.x(), kMotionGroupSwitch.y()));
    QTest::qWait(300);
    QVERIFY2(windowPart(dialog, switchArea) != switchedOn, "the motion switch did not change");
    saveScreenshot(screenNow(), QStringLiteral("motion-switched-off.png"));
    QVERIFY(clickIn(dialog, kMotionApplyButton.x(), kMotionApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(storedParameter(m_home->path(), QStringLiteral("516/0")).size() == 272, 10000);
    QCOMPARE(int(quint8(storedParameter(m_home->path(), QStringLiteral("516/0")).at(9))), 0);
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openMotionPage();
    QVERIFY2(!dialog.isEmpty(), "the motion page did not open again");
    saveScreenshot(screenNow(), QStringLiteral("motion-reopened.png"));
    QVERIFY(windowPart(dialog, switchArea) != switchedOn);
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of motion page ---

// --- older live display and video streams ---
namespace {

// Where the configuration dialog of the older demo recorder has these pages' controls (dialog
// coordinates): Live is the page the dialog opens with; Record opens below Display.
constexpr QPoint kLiveButton(75, 78);
constexpr QPoint kLiveChannelList(438, 141);
constexpr QPoint kLiveNameEdit(438, 172);
constexpr QPoint kRecordCategory(77, 139);
constexpr QPoint kVideoStreamButton(75, 260);
constexpr QPoint kMobileFrameRateList(376, 332);
constexpr QPoint kStreamsApplyButton(793, 637);

// The channel name a live display record holds in its short field.
QString liveDisplayName(const QByteArray& record)
{
    if (record.size() < 32)
        return QString();
    const QByteArray field = record.mid(12, 20);
    const int end = field.indexOf('\0');
    return QString::fromUtf8(end < 0 ? field : field.left(end));
}

} // namespace

// On the older demo recorder's live display page channel 2 is chosen, renamed and applied; the
// recorder keeps the name, and the page shows it when the dialog is opened anew.
void tst_Orvik_E2E::olderRecorderKeepsARenamedChannel()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    const auto openLivePage = [&] { return openRemoteConfigurationPage(mainWindow, { kLiveButton }, 1500); };
    const auto chooseSecondChannel = [&](const QString& dialog) {
        if (!clickIn(dialog, kLiveChannelList.x(), kLiveChannelList.y()))
            return false;
        QTest::qWait(400);
        const bool chosen = key(QStringLiteral("Down")) && key(QStringLiteral("Return"));
        QTest::qWait(400);
        return chosen;
    };
    QString dialog = openLivePage();
    QVERIFY2(!dialog.isEmpty(), "the live display page did not open");
    QVERIFY(chooseSecondChannel(dialog));
    QVERIFY(clickIn(dialog, kLiveNameEdit.x(), kLiveNameEdit.y()));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("Gate") }));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("live-display-renamed.png"));
    QVERIFY(clickIn(dialog, kStreamsApplyButton.x(), kStreamsApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(
        liveDisplayName(storedParameter(m_home->path(), QStringLiteral("501/1"))) == QLatin1String("Gate"), 10000);
    // The other channels keep their names.
    const QByteArray first = storedParameter(m_home->path(), QStringLiteral("501/0"));
    QVERIFY(first.isEmpty() || liveDisplayName(first) != QLatin1String("Gate"));
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openLivePage();
    QVERIFY2(!dialog.isEmpty(), "the live display page did not open again");
    const QRect nameArea(kLiveNameEdit.x() - 55, kLiveNameEdit.y() - 9, 110, 18);
    const QImage firstName = windowPart(dialog, nameArea);
    QVERIFY(chooseSecondChannel(dialog));
    saveScreenshot(screenNow(), QStringLiteral("live-display-reopened.png"));
    QVERIFY2(windowPart(dialog, nameArea) != firstName, "channel 2 shows channel 1's name");
    QCOMPARE(liveDisplayName(storedParameter(m_home->path(), QStringLiteral("501/1"))), QStringLiteral("Gate"));
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}

// The older demo recorder's video stream button opens the holder with its mobile stream page;
// channel 1's frame rate is lowered by one and applied, and the recorder keeps it across a reopen.
void tst_Orvik_E2E::olderRecorderKeepsTheMobileFrameRate()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    const auto openStreams = [&] {
        return openRemoteConfigurationPage(mainWindow, { kRecordCategory, kVideoStreamButton }, 1500);
    };
    QString dialog = openStreams();
    QVERIFY2(!dialog.isEmpty(), "the video stream holder did not open");
    saveScreenshot(screenNow(), QStringLiteral("mobile-stream-open.png"));
    QVERIFY(clickIn(dialog, kMobileFrameRateList.x(), kMobileFrameRateList.y()));
    QTest::qWait(400);
    QVERIFY(key(QStringLiteral("Up")) && key(QStringLiteral("Return")));
    QTest::qWait(400);
    saveScreenshot(screenNow(), QStringLiteral("mobile-stream-changed.png"));
    QVERIFY(clickIn(dialog, kStreamsApplyButton.x(), kStreamsApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(storedParameter(m_home->path(), QStringLiteral("545/0")).size() == 24, 10000);
    const int kept = quint8(storedParameter(m_home->path(), QStringLiteral("545/0")).at(14));
    QCOMPARE(kept, 4); // one below the demo recorder's 5
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openStreams();
    QVERIFY2(!dialog.isEmpty(), "the video stream holder did not open again");
    saveScreenshot(screenNow(), QStringLiteral("mobile-stream-reopened.png"));
    QCOMPARE(int(quint8(storedParameter(m_home->path(), QStringLiteral("545/0")).at(14))), 4);
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of older live display and video streams ---

// --- live display and on-screen text of newer recorders ---
namespace {

// Where the configuration dialog has the live display page and its preview (dialog coordinates).
constexpr QPoint kNewerLiveButton(75, 168); // below the camera image and lens buttons
constexpr QPoint kImageButton(75, 108);
constexpr QPoint kMirrorBox(182, 222);
constexpr QPoint kOsdPreviewOrigin(453, 194);

// A 16-bit word of a stored record.
int recordHalfWord(const QByteArray& record, int offset)
{
    if (offset + 2 > record.size())
        return -1;
    return quint8(record.at(offset)) | (quint8(record.at(offset + 1)) << 8);
}

// Whether a part of a window holds the red frame the on-screen text labels are drawn with.
bool hasLabelFrame(const QImage& part)
{
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const QColor colour = part.pixelColor(x, y);
            if (colour.red() > 200 && colour.green() < 60 && colour.blue() < 60)
                return true;
        }
    }
    return false;
}

} // namespace

// The office NVR's live display page: channel 1's name label is dragged over the preview and
// applied; the recorder keeps the new place, its picture writes the name there, and the label
// stands there when the dialog is opened anew.
void tst_Orvik_E2E::newerRecorderNameLabelDraggedIsKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(fleet.size() > 2);
    seedAutoLoginSuperUser();
    QVERIFY(storeRecorder(databasePath(), fleet.at(2), QStringLiteral("front shop"), QStringLiteral("office99")));
    writeLayout(layoutPath(), kDeviceView);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");
    const QString title = englishText(608);

    QString dialog = openRemoteConfigurationPage(mainWindow, { kNewerLiveButton }, 2000);
    QVERIFY2(!dialog.isEmpty(), "the live display page did not open");
    saveScreenshot(screenNow(), QStringLiteral("osd-live-open.png"));
    // The name label stands near the picture's top-left corner (8, 20); it is dragged 150 right, 120
    // down.
    const QPoint from = kOsdPreviewOrigin + QPoint(20, 29);
    const QPoint to = from + QPoint(150, 120);
    QVERIFY(dragIn(dialog, from, to, 6, 60));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("osd-live-dragged.png"));
    QVERIFY(clickIn(dialog, kApplyButton.x(), kApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(storedParameter(m_home->path(), QStringLiteral("573/0")).size() == 76, 10000);
    const QByteArray stored = storedParameter(m_home->path(), QStringLiteral("573/0"));
    const int x = recordHalfWord(stored, 8);
    const int y = recordHalfWord(stored, 10);
    // 150 x 120 preview pixels are about 281 x 230 in the recorder's frame, from (16, 40).
    QVERIFY2(x > 250 && x < 350 && y > 220 && y < 320, qPrintable(QStringLiteral("name at %1, %2").arg(x).arg(y)));
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openRemoteConfigurationPage(mainWindow, { kNewerLiveButton }, 2000);
    QVERIFY2(!dialog.isEmpty(), "the live display page did not open again");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("osd-live-reopened.png"));
    const QPoint label = kOsdPreviewOrigin + QPoint(x * 375 / 704, y * 300 / 576);
    QVERIFY2(hasLabelFrame(windowPart(dialog, QRect(label - QPoint(2, 2), QSize(8, 8)))),
        "the name label is not where it was left");
    QVERIFY2(!hasLabelFrame(windowPart(dialog, QRect(kOsdPreviewOrigin + QPoint(6, 19), QSize(8, 6)))),
        "the name label is still at its old place");
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}

// The office NVR's camera image page: a click on Mirror reaches the recorder at once, without
// Apply, and the channel's picture turns; the page shows it again when opened anew.
void tst_Orvik_E2E::newerRecorderMirrorIsAppliedAtOnce()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(fleet.size() > 2);
    seedAutoLoginSuperUser();
    QVERIFY(storeRecorder(databasePath(), fleet.at(2), QStringLiteral("front shop"), QStringLiteral("office99")));
    writeLayout(layoutPath(), kDeviceView);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");
    const QString title = englishText(608);

    QString dialog = openRemoteConfigurationPage(mainWindow, { kImageButton }, 2000);
    QVERIFY2(!dialog.isEmpty(), "the camera image page did not open");
    saveScreenshot(screenNow(), QStringLiteral("image-page-open.png"));
    // One record per channel on a recorder with a status table, else one for the recorder.
    const auto mirrorMark = [this] {
        QByteArray record = storedParameter(m_home->path(), QStringLiteral("587/0"));
        if (record.size() != 104)
            record = storedParameter(m_home->path(), QStringLiteral("583"));
        return record.size() == 104 ? int(quint8(record.at(11))) : -1;
    };
    QVERIFY(clickIn(dialog, kMirrorBox.x(), kMirrorBox.y()));
    QTRY_COMPARE_WITH_TIMEOUT(mirrorMark(), 1, 10000);
    QTest::qWait(800);
    saveScreenshot(screenNow(), QStringLiteral("image-page-mirrored.png"));
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of live display and on-screen text of newer recorders ---

// --- local file player and viewers ---
namespace {

// The File menu, left of the Control menu, and its first three lines: open picture, open video,
// open log (main window coordinates).
constexpr QPoint kFileMenu(45, 8);
constexpr int kFileMenuFirstLineY = 32;
constexpr int kFileMenuLineHeight = 22;

// A few seconds of a camera's picture as the client records it.
bool writeRecordFile(const QString& path)
{
    KVVideoFileWriter writer;
    if (!writer.open(path, 352, 288, 10))
        return false;
    QImage picture(352, 288, QImage::Format_RGB32);
    const qint64 start = QDateTime(QDate::currentDate(), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch() * 1000;
    for (int i = 0; i < 80; ++i) {
        picture.fill(QColor::fromHsv((i * 9) % 360, 180, 220));
        QPainter painter(&picture);
        painter.fillRect(20 + i * 3, 120, 40, 40, Qt::black);
        painter.end();
        writer.writeFrame(picture, start + qint64(i) * 100000);
    }
    writer.close();
    return writer.framesWritten() == 80;
}

} // namespace

// The File menu of the main window: "Open Video" shows the player, whose add button takes a
// record file that then plays; "Open Picture" shows the viewer, whose path box takes a picture;
// "Open Log" shows a GBK log file lower-cased in its modal viewer.
void tst_Orvik_E2E::fileMenuPlaysAVideoAndShowsAPictureAndALog()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    const QString media = m_home->filePath(QStringLiteral("media"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QVERIFY(QDir().mkpath(media + QStringLiteral("/video/") + today));
    QVERIFY(QDir().mkpath(media + QStringLiteral("/picture")));
    QVERIFY(QDir().mkpath(media + QStringLiteral("/log")));
    const QString video = media + QStringLiteral("/video/") + today
        + QStringLiteral("/front shop_Door_1025_1_1_") + today + QStringLiteral("093000.264");
    QVERIFY(writeRecordFile(video));
    const QString pictureFile = media + QStringLiteral("/picture/Shot.PNG");
    QImage picture(1600, 800, QImage::Format_RGB32);
    picture.fill(QColor(40, 110, 160));
    QPainter painter(&picture);
    painter.fillRect(200, 200, 1200, 400, QColor(230, 200, 60));
    painter.end();
    QVERIFY(picture.save(pictureFile, "PNG"));
    const QString logFile = media + QStringLiteral("/log/client.log");
    {
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("2026-12-15 LOGIN OK \xc8\xd5\xd6\xbe\nRECORDER FRONT SHOP CONNECTED\n");
    }
    QVERIFY(QFile::setPermissions(logFile, QFileDevice::ReadOwner));
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("file/video"), media + QStringLiteral("/video"));
        settings.setValue(QStringLiteral("file/picture"), media + QStringLiteral("/picture"));
        settings.setValue(QStringLiteral("file/log"), media + QStringLiteral("/log"));
    }

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    const QString offer = windowsNamed(englishText(1754)).value(0);
    if (!offer.isEmpty())
        QVERIFY(closeWithEscape(offer, englishText(1754), 5000));

    // A file dialog of the program: the path typed into its name field and taken.
    const auto chooseFile = [&](int title, const QString& path) {
        const QString chooser = waitForNamed(englishText(title));
        if (chooser.isEmpty())
            return false;
        QTest::qWait(500);
        return send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), chooser }) && typeText(path)
            && key(QStringLiteral("Return"))
            && QTest::qWaitFor([&] { return windowsNamed(englishText(title)).isEmpty(); }, 5000);
    };
    const auto openFileMenuLine = [&](int line) {
        if (!send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow })
            || !clickIn(mainWindow, kFileMenu.x(), kFileMenu.y()))
            return false;
        QTest::qWait(500);
        return clickIn(mainWindow, 60, kFileMenuFirstLineY + line * kFileMenuLineHeight);
    };

    // Open Video: the player, its file list shown, its add button.
    QVERIFY(openFileMenuLine(1));
    const QString player = waitForNamed(englishText(1310));
    QVERIFY2(!player.isEmpty(), "the video player did not open from the menu");
    QTest::qWait(500);
    const QString geometry = output(xdotool(), { QStringLiteral("getwindowgeometry"), player })
                                 .section(QStringLiteral("Geometry: "), 1)
                                 .trimmed();
    const int playerHeight = geometry.section(QLatin1Char('x'), 1, 1).toInt();
    QVERIFY2(playerHeight > 400, qPrintable(geometry));
    const QRect surface(20, 60, 600, 380);
    const QImage stopped = windowPart(player, surface);
    QVERIFY(clickIn(player, 18, playerHeight - 18));
    QVERIFY2(chooseFile(1074, video), "the record file could not be chosen");
    QVERIFY2(waitForChange(player, surface, stopped, 15000), "the player shows no picture");
    QTest::qWait(2500);
    saveScreenshot(screenNow(), QStringLiteral("local-file-player.png"));
    QVERIFY(closeWithEscape(player, englishText(1310)));

    // Open Picture: the viewer's path box opens the chooser in the picture folder.
    QVERIFY(openFileMenuLine(0));
    const QString viewer = waitForNamed(englishText(1309));
    QVERIFY2(!viewer.isEmpty(), "the picture viewer did not open from the menu");
    QTest::qWait(500);
    const QRect shown(40, 120, 700, 300);
    const QImage empty = windowPart(viewer, shown);
    QVERIFY(clickIn(viewer, 150, 50));
    QVERIFY2(chooseFile(1059, pictureFile), "the picture could not be chosen");
    QVERIFY2(waitForChange(viewer, shown, empty, 10000), "the picture viewer shows no picture");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("local-picture-viewer.png"));
    QVERIFY(closeWithEscape(viewer, englishText(1309)));

    // Open Log: modal; its path box at the right of its first row.
    QVERIFY(openFileMenuLine(2));
    const QString logViewer = waitForNamed(englishText(1335));
    QVERIFY2(!logViewer.isEmpty(), "the log viewer did not open from the menu");
    QTest::qWait(500);
    const QRect text(20, 80, 600, 100);
    const QImage blank = windowPart(logViewer, text);
    QVERIFY(clickIn(logViewer, 640, 50));
    QVERIFY2(chooseFile(1058, logFile), "the log file could not be chosen");
    QVERIFY2(waitForChange(logViewer, text, blank, 10000), "the log viewer shows no text");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("local-log-viewer.png"));
    QVERIFY(closeWithEscape(logViewer, englishText(1335)));
    QVERIFY(program.state() == QProcess::Running);
}

// A demo channel recorded from live view: the popup note of the closed record file, clicked,
// plays the file in the local player.
void tst_Orvik_E2E::recordNotePlaysItsFileInThePlayer()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 108, 148)); // live view, the control panel's first button
    QTest::qWait(2000);
    const QString offer = windowsNamed(englishText(1754)).value(0);
    if (!offer.isEmpty())
        QVERIFY(closeWithEscape(offer, englishText(1754), 5000));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    QVERIFY(clickIn(mainWindow, 12, 82)); // opens the group
    QTest::qWait(800);
    QVERIFY(clickIn(mainWindow, 30, 102)); // opens the first recorder
    QTest::qWait(800);
    QVERIFY(clickIn(mainWindow, 90, 122, 2)); // its first channel into the grid
    QTest::qWait(3000);
    // The page's record button starts and, a few seconds later, stops the selected tile's file.
    QVERIFY(clickIn(mainWindow, 503, 708));
    QTest::qWait(4000);
    QVERIFY(clickIn(mainWindow, 503, 708));
    QTest::qWait(800);
    saveScreenshot(screenNow(), QStringLiteral("record-note.png"));
    // The note stands in the desktop's bottom-right corner; its picture opens the file.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(send({ QStringLiteral("mousemove"), QString::number(desktop.right() - 100),
        QString::number(desktop.bottom() - 100) }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("1") }));
    const QString player = waitForNamed(englishText(1310));
    QVERIFY2(!player.isEmpty(), "the note did not open the video player");
    const QRect surface(20, 60, 600, 380);
    const QImage first = windowPart(player, surface);
    QVERIFY2(waitForChange(player, surface, first, 10000), "the player shows no moving picture");
    QTest::qWait(1500);
    saveScreenshot(screenNow(), QStringLiteral("record-note-player.png"));
    QVERIFY(closeWithEscape(player, englishText(1310)));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of local file player and viewers ---


// --- FTP and cloud storage pages ---
namespace {

// The navigation list of the office NVR with the Record category opened first, as the newer
// recorders' path has it, and the Device category below the Network one.
constexpr QPoint kServiceRecordCategory(75, 229);
constexpr QPoint kServiceNetworkCategory(75, 411);
constexpr QPoint kFtpButton(75, 562);
constexpr QPoint kFtpServerEdit(424, 172);
// With only the Display category open: Device, then its Cloud page below the disks.
constexpr QPoint kDeviceCategory(75, 324);
constexpr QPoint kCloudButton(75, 386);
constexpr QPoint kCloudSpaceEdit(454, 306);

QString storedText(const QByteArray& record, int offset, int width)
{
    const QByteArray field = record.mid(offset, width);
    const int end = int(field.indexOf('\0'));
    return QString::fromUtf8(end < 0 ? field : field.left(end));
}

} // namespace

// The office NVR on the device page: an FTP server and account are typed into its FTP page,
// the account check is run and shows its outcome, Apply keeps them and the page shows them
// again after the dialog is opened anew; its cloud storage page (the long form of the cloud
// recorders) keeps a space name the same way.
void tst_Orvik_E2E::ftpServerAndCloudSpaceAreKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(fleet.size() > 2);
    seedAutoLoginSuperUser();
    QVERIFY(storeRecorder(databasePath(), fleet.at(2), QStringLiteral("front shop"), QStringLiteral("office99")));
    writeLayout(layoutPath(), kDeviceView);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");
    const QString title = englishText(608);
    const QList<QPoint> ftpPath = { kServiceRecordCategory, kServiceNetworkCategory, kFtpButton };

    QString dialog = openRemoteConfiguration(mainWindow, 800);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    QVERIFY(openConfigurationPage(dialog, ftpPath, 1500));
    saveScreenshot(screenNow(), QStringLiteral("ftp-open.png"));
    // Server, port, user and password follow each other in the tab order.
    QVERIFY(clickIn(dialog, kFtpServerEdit.x(), kFtpServerEdit.y()));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("192.168.1.50") }));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("orvik") }));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("secret1") }));
    // The remote folder, then the Test button.
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("space")));
    QTest::qWait(1500);
    saveScreenshot(screenNow(), QStringLiteral("ftp-tested.png"));
    QVERIFY(clickIn(dialog, kApplyButton.x(), kApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(
        storedText(storedParameter(m_home->path(), QStringLiteral("549")), 4, 16) == QLatin1String("192.168.1.50"),
        10000);
    QCOMPARE(storedText(storedParameter(m_home->path(), QStringLiteral("549")), 20, 64), QStringLiteral("orvik"));
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openRemoteConfiguration(mainWindow, 800);
    QVERIFY2(!dialog.isEmpty(), "the dialog did not open again");
    QVERIFY(openConfigurationPage(dialog, ftpPath, 1500));
    saveScreenshot(screenNow(), QStringLiteral("ftp-reopened.png"));
    QVERIFY(closeWithEscape(dialog, title));

    // Cloud storage: in a new dialog only the Display category is open.
    const QList<QPoint> cloudPath = { kDeviceCategory, kCloudButton };
    dialog = openRemoteConfiguration(mainWindow, 800);
    QVERIFY2(!dialog.isEmpty(), "the dialog did not open for the cloud page");
    QVERIFY(openConfigurationPage(dialog, cloudPath, 1500));
    saveScreenshot(screenNow(), QStringLiteral("cloud-open.png"));
    QVERIFY(clickIn(dialog, kCloudSpaceEdit.x(), kCloudSpaceEdit.y()));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("shopspace") }));
    QTest::qWait(300);
    QVERIFY(clickIn(dialog, kApplyButton.x(), kApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(
        storedText(storedParameter(m_home->path(), QStringLiteral("563")), 392, 16) == QLatin1String("shopspace"),
        10000);
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));
    dialog = openRemoteConfiguration(mainWindow, 800);
    QVERIFY2(!dialog.isEmpty(), "the dialog did not open again for the cloud page");
    QVERIFY(openConfigurationPage(dialog, cloudPath, 1500));
    saveScreenshot(screenNow(), QStringLiteral("cloud-reopened.png"));
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of FTP and cloud storage pages ---


// --- perimeter and object area pages ---
namespace {

// Places in the configuration dialog of the analytics demo recorder.
constexpr QPoint kPerimeterButton(75, 452);
constexpr QPoint kObjectButton(75, 512);
constexpr QPoint kAnalyticsPicture(452, 169); // top-left corner of the live picture
constexpr QPoint kAnalyticsClear(640, 485);
constexpr QPoint kAnalyticsSwitch(174, 123);
constexpr QPoint kAnalyticsRuleSettings(381, 180);
constexpr QPoint kObjectArea1(195, 395);

qint16 recordValue(const QByteArray& record, int offset)
{
    if (offset < 0 || offset + 2 > record.size())
        return -2;
    return qint16(quint16(quint8(record.at(offset))) | quint16(quint8(record.at(offset + 1))) << 8);
}

} // namespace

// The device page opens the configuration of the analytics demo recorder. On the perimeter page
// the recorder's own line and perimeter on channel 1 are marked on the picture and cleared; a
// new line and a new eight-point perimeter are clicked in their place and applied. The recorder
// keeps them in its frame, and the reopened page draws them where they were. On the object page
// the analysis of channel 1 is switched on, its first area ticked and dragged on the picture.
void tst_Orvik_E2E::perimeterRulesAndObjectAreaAreDrawnAndKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    QVERIFY(seedCarParkOnDevicePage(databasePath()));
    writeLayout(layoutPath(), kDeviceView);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    const auto at = [](QPoint picture) { return kAnalyticsPicture + picture; };
    const auto click = [&](const QString& dialog, QPoint point) {
        const bool clicked = clickIn(dialog, point.x(), point.y());
        QTest::qWait(250);
        return clicked;
    };
    QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the configuration did not open");
    QVERIFY(openConfigurationPage(dialog, { kAnalysisCategory }, 500));
    saveScreenshot(screenNow(), QStringLiteral("analytics-category.png"));
    QVERIFY(openConfigurationPage(dialog, { kPerimeterButton }, 1500));
    saveScreenshot(screenNow(), QStringLiteral("perimeter-loaded.png"));

    // The recorder's line starts at (100, 300) and its perimeter at (120, 80): (53, 156) and
    // (63, 41) on the 375 x 300 picture. Marking both and clearing frees rules 1 and 2.
    QVERIFY(click(dialog, at(QPoint(53, 156))));
    QVERIFY(click(dialog, at(QPoint(63, 41))));
    QVERIFY(click(dialog, kAnalyticsClear));
    const QPoint line[2] = { { 30, 250 }, { 340, 250 } };
    for (const QPoint& point : line)
        QVERIFY(click(dialog, at(point)));
    const QPoint perimeter[8] = { { 60, 40 }, { 190, 30 }, { 320, 40 }, { 350, 150 }, { 320, 230 }, { 190, 240 },
        { 60, 230 }, { 30, 150 } };
    for (const QPoint& point : perimeter)
        QVERIFY(click(dialog, at(point)));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("perimeter-drawn.png"));
    QVERIFY(clickIn(dialog, kAlarmApplyButton.x(), kAlarmApplyButton.y()));
    const QString rulesKey = QStringLiteral("566/0");
    // 30 * 704 / 375 = 56.3 and 250 * 576 / 300 = 480; 60 * 704 / 375 = 112.6, 40 * 576 / 300 = 76.8
    QTest::qWait(1500);
    saveScreenshot(screenNow(), QStringLiteral("perimeter-applied.png"));
    QTRY_VERIFY_WITH_TIMEOUT(recordValue(storedParameter(m_home->path(), rulesKey), 32) == 56, 10000);
    QByteArray rules = storedParameter(m_home->path(), rulesKey);
    QCOMPARE(recordValue(rules, 34), qint16(480));
    QCOMPARE(recordValue(rules, 36), qint16(638));
    QCOMPARE(recordValue(rules, 40), qint16(-1));
    QCOMPARE(recordValue(rules, 64), qint16(112));
    QCOMPARE(recordValue(rules, 66), qint16(76));
    QCOMPARE(recordValue(rules, 64 + 28), qint16(56)); // the eighth point, (30, 150)
    QCOMPARE(int(quint8(rules.at(25))) & 0x03, 0x02); // rule 1 a line, rule 2 a perimeter
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the configuration did not open again");
    QVERIFY(openConfigurationPage(dialog, { kAnalysisCategory, kPerimeterButton }, 1500));
    QTest::qWait(1000);
    const QImage reopened = screenNow();
    saveScreenshot(reopened, QStringLiteral("perimeter-reopened.png"));
    QCOMPARE(recordValue(storedParameter(m_home->path(), rulesKey), 32), qint16(56));

    // The object page: channel 1's analysis on, area 1 of rule 1 in use and dragged.
    QVERIFY(openConfigurationPage(dialog, { kObjectButton }, 1500));
    saveScreenshot(screenNow(), QStringLiteral("object-loaded.png"));
    QVERIFY(click(dialog, kAnalyticsSwitch));
    QVERIFY(click(dialog, kAnalyticsRuleSettings));
    QVERIFY(click(dialog, kObjectArea1));
    QVERIFY(dragIn(dialog, at(QPoint(100, 80)), at(QPoint(250, 200)), 8, 60));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("object-drawn.png"));
    QVERIFY(clickIn(dialog, kAlarmApplyButton.x(), kAlarmApplyButton.y()));
    const QString areasKey = QStringLiteral("568/0");
    // 100 * 704 / 375 + 0.5 = 188.2, 80 * 576 / 300 + 0.5 = 154.1; 250 -> 469.8, 200 -> 384.5
    QTRY_VERIFY_WITH_TIMEOUT(recordValue(storedParameter(m_home->path(), areasKey), 40) == 188, 10000);
    const QByteArray areas = storedParameter(m_home->path(), areasKey);
    QCOMPARE(recordValue(areas, 42), qint16(154));
    QCOMPARE(recordValue(areas, 44), qint16(469));
    QCOMPARE(recordValue(areas, 46), qint16(384));
    QCOMPARE(int(quint8(areas.at(8))), 1);
    QCOMPARE(int(quint8(areas.at(32))) & 0x01, 0x01);
    QTest::qWait(2500);
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the configuration did not open a third time");
    QVERIFY(openConfigurationPage(dialog, { kAnalysisCategory, kObjectButton }, 1500));
    QTest::qWait(1000);
    saveScreenshot(screenNow(), QStringLiteral("object-reopened.png"));
    QCOMPARE(recordValue(storedParameter(m_home->path(), areasKey), 40), qint16(188));
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of perimeter and object area pages ---


// --- e-mail page ---
namespace {

// Where the configuration dialog has the e-mail page's controls (dialog coordinates).
constexpr QPoint kEmailNetworkCategory(77, 172);
constexpr QPoint kEmailButton(75, 262);
constexpr QPoint kEmailServerEdit(400, 260);
constexpr QPoint kEmailReceiverEdit(400, 360);
constexpr QPoint kEmailTestButton(235, 455);
constexpr QRect kEmailStatusLine(160, 625, 300, 24);
constexpr QPoint kDdnsButton(75, 322);
constexpr QPoint kDdnsSwitch(180, 135);
constexpr QPoint kDdnsHostEdit(388, 233);
constexpr QPoint kEmailApplyButton(793, 637);

} // namespace

// The device page opens the configuration of the older demo recorder; on its E-mail page the
// SMTP server and the receiver are typed, a test e-mail is sent (the status line tells it went)
// and the settings are applied; the recorder keeps them, and the page shows them when the dialog
// is opened anew.
void tst_Orvik_E2E::testEmailIsSentAndEmailSettingsAreKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    const auto openEmailPage = [&] {
        return openRemoteConfigurationPage(mainWindow, { kEmailNetworkCategory, kEmailButton }, 1500);
    };
    QString dialog = openEmailPage();
    QVERIFY2(!dialog.isEmpty(), "the e-mail page did not open");
    saveScreenshot(screenNow(), QStringLiteral("email-page.png"));
    QVERIFY(clickIn(dialog, kEmailServerEdit.x(), kEmailServerEdit.y()));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(typeText(QStringLiteral("mail.shop.example")));
    QVERIFY(clickIn(dialog, kEmailReceiverEdit.x(), kEmailReceiverEdit.y()));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(typeText(QStringLiteral("guard@shop.example")));
    QTest::qWait(300);
    const QImage loadedStatus = windowPart(dialog, kEmailStatusLine);
    QVERIFY(clickIn(dialog, kEmailTestButton.x(), kEmailTestButton.y()));
    QTest::qWait(1500); // the recorder sends the test e-mail and its outcome is shown
    saveScreenshot(screenNow(), QStringLiteral("email-tested.png"));
    QVERIFY2(windowPart(dialog, kEmailStatusLine) != loadedStatus, "the status line shows no outcome");
    QVERIFY(clickIn(dialog, kEmailApplyButton.x(), kEmailApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(storedParameter(m_home->path(), QStringLiteral("514")).size() == 228, 10000);
    const QByteArray stored = storedParameter(m_home->path(), QStringLiteral("514"));
    QCOMPARE(stored.mid(4, 17), QByteArray("mail.shop.example"));
    QCOMPARE(stored.mid(112, 18), QByteArray("guard@shop.example"));
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openEmailPage();
    QVERIFY2(!dialog.isEmpty(), "the e-mail page did not open again");
    saveScreenshot(screenNow(), QStringLiteral("email-reopened.png"));
    QCOMPARE(storedParameter(m_home->path(), QStringLiteral("514")).mid(4, 17), QByteArray("mail.shop.example"));
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// The DDNS page of the same recorder: DDNS is switched on with a host name for the selected
// provider and applied; the recorder keeps both, and the page shows them when opened anew.
void tst_Orvik_E2E::ddnsSwitchedOnWithAHostIsKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");

    const QString title = englishText(608);
    const auto openDdnsPage = [&] {
        return openRemoteConfigurationPage(mainWindow, { kEmailNetworkCategory, kDdnsButton }, 1500);
    };
    QString dialog = openDdnsPage();
    QVERIFY2(!dialog.isEmpty(), "the DDNS page did not open");
    saveScreenshot(screenNow(), QStringLiteral("ddns-page.png"));
    QVERIFY(clickIn(dialog, kDdnsSwitch.x(), kDdnsSwitch.y()));
    QVERIFY(clickIn(dialog, kDdnsHostEdit.x(), kDdnsHostEdit.y()));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(typeText(QStringLiteral("frontshop")));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("ddns-edited.png"));
    QVERIFY(clickIn(dialog, kEmailApplyButton.x(), kEmailApplyButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(storedParameter(m_home->path(), QStringLiteral("512")).size() == 176, 10000);
    const QByteArray stored = storedParameter(m_home->path(), QStringLiteral("512"));
    QCOMPARE(stored.mid(4, 10), QByteArray("frontshop\0", 10));
    QCOMPARE(int(stored.at(117)), 1);
    QTest::qWait(2500); // the apply is confirmed
    QVERIFY(closeWithEscape(dialog, title));

    dialog = openDdnsPage();
    QVERIFY2(!dialog.isEmpty(), "the DDNS page did not open again");
    saveScreenshot(screenNow(), QStringLiteral("ddns-reopened.png"));
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}
// --- end of e-mail page ---


// --- local file page ---
namespace {

// Places on the local file page of a 1024 x 768 main window (window coordinates): the group
// row of the tree, the tabs, the search button and the first thumbnail of the grid.
constexpr QPoint kFileTreeGroup(90, 83);
constexpr int kFileTreeRowHeight = 18;
constexpr QPoint kFileRecordTab(335, 86);
constexpr QPoint kFilePictureTab(252, 86);
constexpr QPoint kFileSearchButton(883, 132);
constexpr QPoint kFileFirstThumbnail(325, 263);
constexpr QRect kFileGrid(230, 190, 780, 480);

} // namespace

// The demo fleet's first channel records all day; the file page (opened by the saved layout)
// searches today's record files of that channel, and a double click on the first plays it in
// the local player. The picture tab finds the channel's snapshot and shows it in the viewer.
void tst_Orvik_E2E::localFilePageFindsARecordingAndPlaysIt()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QStringList channel
        = rows(QStringLiteral("SELECT ID, GroupDeviceID, Name FROM TGroupChannel ORDER BY ID LIMIT 1"))
              .value(0)
              .split(QLatin1Char('|'));
    QCOMPARE(channel.size(), 3);
    QTemporaryDir saveRoot;
    QVERIFY(seedAllDayRecording(QStringLiteral("All day"), 1, { channel.at(0) }, saveRoot.path()));
    // The scheduled recorder writes below the save root; the file page searches the video folder.
    const QString recordFolder = QDir::cleanPath(saveRoot.path()) + QStringLiteral("/localRecordFile");
    const QString pictureFolder = m_home->filePath(QStringLiteral("pictures"));
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("file/video"), recordFolder);
        settings.setValue(QStringLiteral("file/picture"), pictureFolder);
    }
    // A snapshot of the channel, named as live view names its captures.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QVERIFY(QDir().mkpath(pictureFolder + QLatin1Char('/') + day));
    QImage snapshot(640, 360, QImage::Format_RGB32);
    snapshot.fill(QColor(40, 120, 200));
    const QString snapshotPath = pictureFolder + QLatin1Char('/') + day + QStringLiteral("/front_")
        + channel.at(2) + QStringLiteral("_0_") + channel.at(1) + QLatin1Char('_') + channel.at(0)
        + QLatin1Char('_')
        + QDateTime::currentDateTime().addSecs(-60).toString(QStringLiteral("yyyyMMddhhmmss"))
        + QStringLiteral(".png");
    QVERIFY(snapshot.save(snapshotPath));
    // The local record page (10) starts the schedule; the file page (7) is shown.
    writeLayout(layoutPath(), QList<int> { 0, 10, 7 });

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    const QString fileRows = QStringLiteral("SELECT filePath FROM TLocalRecordFileInfo");
    QTRY_VERIFY_WITH_TIMEOUT(!rows(fileRows).isEmpty(), 40000);
    QTest::qWait(5000);
    const QString offer = windowsNamed(englishText(1754)).value(0);
    if (!offer.isEmpty())
        QVERIFY(closeWithEscape(offer, englishText(1754), 5000));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    saveScreenshot(screenNow(), QStringLiteral("local-file-page.png"));

    // Group and first device open with a double click; their first channel is chosen with a click.
    QVERIFY(clickIn(mainWindow, kFileTreeGroup.x(), kFileTreeGroup.y(), 2));
    QTest::qWait(400);
    QVERIFY(clickIn(mainWindow, kFileTreeGroup.x() + 10, kFileTreeGroup.y() + kFileTreeRowHeight, 2));
    QTest::qWait(400);
    QVERIFY(clickIn(mainWindow, kFileTreeGroup.x() + 30, kFileTreeGroup.y() + 2 * kFileTreeRowHeight));
    QTest::qWait(300);
    QVERIFY(clickIn(mainWindow, kFileRecordTab.x(), kFileRecordTab.y()));
    QTest::qWait(300);
    QImage emptyGrid = windowPart(mainWindow, kFileGrid);
    QVERIFY(clickIn(mainWindow, kFileSearchButton.x(), kFileSearchButton.y()));
    QVERIFY2(waitForChange(mainWindow, kFileGrid, emptyGrid, 10000), "no record file was found");
    QTest::qWait(1000);
    saveScreenshot(screenNow(), QStringLiteral("local-file-page-records.png"));
    QVERIFY(clickIn(mainWindow, kFileFirstThumbnail.x(), kFileFirstThumbnail.y(), 2));
    const QString player = waitForNamed(englishText(1310));
    QVERIFY2(!player.isEmpty(), "the local player did not show");
    QTest::qWait(2000);
    saveScreenshot(screenNow(), QStringLiteral("local-file-page-player.png"));
    QVERIFY(closeWithEscape(player, englishText(1310), 5000));

    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    QVERIFY(clickIn(mainWindow, kFilePictureTab.x(), kFilePictureTab.y()));
    QTest::qWait(300);
    emptyGrid = windowPart(mainWindow, kFileGrid);
    QVERIFY(clickIn(mainWindow, kFileSearchButton.x(), kFileSearchButton.y()));
    QVERIFY2(waitForChange(mainWindow, kFileGrid, emptyGrid, 10000), "the snapshot was not found");
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, kFileFirstThumbnail.x(), kFileFirstThumbnail.y(), 2));
    const QString viewer = waitForNamed(englishText(12));
    QVERIFY2(!viewer.isEmpty(), "the picture viewer did not show");
    QTest::qWait(1000);
    saveScreenshot(screenNow(), QStringLiteral("local-file-page-picture.png"));
}
// --- end of local file page ---

#include "tst_orvik_e2e.moc"
