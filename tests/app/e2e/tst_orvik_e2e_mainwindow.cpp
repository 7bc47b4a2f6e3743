// End-to-end cases of the main window, its pages and the live view. The built program runs on the suite's own
// virtual X display and is driven as a user drives it; every case starts as a new user.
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
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace e2e;

class tst_Orvik_E2E_MainWindow : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void mainWindowReachesLiveViewAndClosesCleanly();
    void settingsDialogKeepsDiskSpaceLimitAcrossRestart();
    void openPagesComeBackAfterRestart();
    void remoteConfigurationOpensFromTheLiveViewTree();
    void workComesBackAfterRestart_data();
    void workComesBackAfterRestart();
};

namespace {

// The layout file as a run leaves it: the main window with the control panel and a live view
// of `channels` (the current tab), and a window of its own holding the log page.
void writeWorkLayout(const QString& path, const QList<qint64>& channels)
{
    QSettings layout(path, QSettings::IniFormat);
    layout.clear();
    layout.beginWriteArray(QStringLiteral("window_status"), 2);
    for (int window = 0; window < 2; ++window) {
        const bool main = window == 0;
        layout.setArrayIndex(window);
        layout.setValue(
            QStringLiteral("windowGeometry"), main ? QRect(40, 16, 1024, 768) : QRect(300, 120, 1024, 768));
        layout.setValue(QStringLiteral("isFullScreen"), false);
        layout.setValue(QStringLiteral("isCurWindow"), main);
        layout.setValue(QStringLiteral("isMainWindow"), main);
        layout.setValue(QStringLiteral("maxTabIndex"), main ? 1 : 0);
        const QList<int> kinds = main ? QList<int> { 0, 1 } : QList<int> { 4 };
        layout.beginWriteArray(QStringLiteral("view_status"), int(kinds.size()));
        for (int view = 0; view < kinds.size(); ++view) {
            layout.setArrayIndex(view);
            layout.setValue(QStringLiteral("isCurView"), view == kinds.size() - 1);
            layout.setValue(QStringLiteral("viewType"), kinds.at(view));
            layout.setValue(QStringLiteral("order"), view);
            writeTiles(layout, kinds.at(view) == 1 ? channels : QList<qint64>());
            layout.beginWriteArray(QStringLiteral("Emap_status"), 0);
            layout.endArray();
        }
        layout.endArray();
    }
    layout.endArray();
}

// The client's window frames on the display, whether or not a window manager knows them (a
// window of its own bypasses it).
int clientFrames()
{
    const QString tree = output(QStandardPaths::findExecutable(QStringLiteral("xwininfo")),
        { QStringLiteral("-root"), QStringLiteral("-children") });
    int frames = 0;
    for (const QString& line : tree.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("\"Orvik\": (\"Orvik\"")) && line.contains(QLatin1String("1024x768")))
            ++frames;
    }
    return frames;
}

struct SavedWork
{
    int windows = 0;
    QList<int> detachedKinds;
    QList<qint64> liveChannels;
};

SavedWork readWork(const QString& path)
{
    SavedWork work;
    QSettings layout(path, QSettings::IniFormat);
    work.windows = layout.beginReadArray(QStringLiteral("window_status"));
    for (int window = 0; window < work.windows; ++window) {
        layout.setArrayIndex(window);
        const bool main = layout.value(QStringLiteral("isMainWindow")).toBool();
        const int views = layout.beginReadArray(QStringLiteral("view_status"));
        for (int view = 0; view < views; ++view) {
            layout.setArrayIndex(view);
            if (!main)
                work.detachedKinds.append(layout.value(QStringLiteral("viewType")).toInt());
            const int lives = layout.beginReadArray(QStringLiteral("mainview_status"));
            for (int live = 0; live < lives; ++live) {
                layout.setArrayIndex(live);
                const int tiles = layout.beginReadArray(QStringLiteral("stream_status"));
                for (int tile = 0; tile < tiles; ++tile) {
                    layout.setArrayIndex(tile);
                    work.liveChannels.append(layout.value(QStringLiteral("groupChannelID")).toLongLong());
                }
                layout.endArray();
            }
            layout.endArray();
        }
        layout.endArray();
    }
    layout.endArray();
    return work;
}

} // namespace

// The control panel opens live view; the title bar's close button asks, and yes shuts the
// client down in order (exit entry stored, every thread ended, result 0).
void tst_Orvik_E2E_MainWindow::mainWindowReachesLiveViewAndClosesCleanly()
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
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(QStringLiteral("Orvik")).size(), 1, patience(10000));
    const QString mainWindow = windowsNamed(QStringLiteral("Orvik")).first();
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    QTest::qWait(500);
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("control-panel.png"));

    // Live view: the control panel's first button; its tab shows on the strip.
    const QImage tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("108"),
        QStringLiteral("148") }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("1") }));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "live view did not open");
    QTest::qWait(500);
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("live-view.png"));
    QVERIFY(program.state() == QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(systemLogRows() > rowsBeforeStart, patience(15000));
    const int before = systemLogRows();

    // The close button at the title bar's right end asks; Return answers yes.
    const QString question = askToClose(mainWindow);
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    saveScreenshot(
        QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("exit-question.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));

    QVERIFY2(program.waitForFinished(patience(20000)), "the client did not end after yes");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(systemLogRows() > before, "the exit entry did not reach the database");
    QCOMPARE(rows(QStringLiteral("SELECT LogType, UserID FROM TSystemLog ORDER BY ID DESC LIMIT 1")),
        QStringList { QStringLiteral("2|") + userId });
}

// The system configuration of the Control menu opens the local settings dialog; on its file
// page a new disk-space limit is typed and saved, and the next start shows it again.
void tst_Orvik_E2E_MainWindow::settingsDialogKeepsDiskSpaceLimitAcrossRestart()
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
        while (windowsNamed(QStringLiteral("Orvik")).size() != 1 && timer.elapsed() < patience(10000))
            QTest::qWait(100);
        const QStringList mains = windowsNamed(QStringLiteral("Orvik"));
        if (mains.size() != 1)
            return QString();
        send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mains.first() });
        // Control menu: lock, switch user, then (past the separator) system configuration.
        timer.restart();
        while (windowsNamed(title).isEmpty() && timer.elapsed() < patience(20000)) {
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
    startProgram(program, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels, QString(), true);
    const ProgramLog printed(program);
    auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString dialog = openFilePage(program);
    QVERIFY2(!dialog.isEmpty(), "the local settings dialog did not open from the menu");
    saveScreenshot(screenNow(), QStringLiteral("settings-file-page.png"));

    // The limit field right of the switch: select what it holds, type the new limit, Save.
    QVERIFY(clickIn(dialog, 471, 273, 3));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(typeText(QStringLiteral("750")));
    QVERIFY(clickIn(dialog, 747, 568));
    QTRY_COMPARE_WITH_TIMEOUT(storedSetting(settingsPath(), limitKey).toInt(), 750, patience(10000));
    saveScreenshot(screenNow(), QStringLiteral("settings-saved.png"));

    // Closed in order, the program keeps the value: the next start reads it back.
    stopProgram(program);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(storedSetting(settingsPath(), limitKey).toInt(), 750);
    // The settings' pages and their saving print nothing below a warning.
    const QStringList quiet = linesBelowWarning(printed.text() + program.readAllStandardOutput());
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet.join(QLatin1Char('\n'))));

    QProcess next;
    startProgram(next);
    auto stopNext = qScopeGuard([&] { stopProgram(next); });
    const QString reopened = openFilePage(next);
    QVERIFY2(!reopened.isEmpty(), "the local settings dialog did not open again");
    saveScreenshot(screenNow(), QStringLiteral("settings-reopened.png"));
    QCOMPARE(storedSetting(settingsPath(), limitKey).toInt(), 750);
    QVERIFY(next.state() == QProcess::Running);
}

// Live view and the log page opened as tabs come back, with the log page in front, when the
// client is closed and started again.
void tst_Orvik_E2E_MainWindow::openPagesComeBackAfterRestart()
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

// The live view's channel tree: the device's context menu entry opens the same dialog.
void tst_Orvik_E2E_MainWindow::remoteConfigurationOpensFromTheLiveViewTree()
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
            QVERIFY(
                query.prepare(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, "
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
    // The channel tree's first rows: the group, then (once it is open) the device.
    const QRect groupRow(0, 73, 200, 18);
    const QRect deviceRow(0, 93, 200, 18);
    const QImage tabs = windowPart(mainWindow, kTabStrip);
    const QImage panelRow = windowPart(mainWindow, groupRow);
    QVERIFY(clickIn(mainWindow, 108, 148)); // live view, the control panel's first button
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "live view did not open");
    QVERIFY2(waitForChange(mainWindow, groupRow, panelRow), "the channel tree did not show");
    QTest::qWait(500);
    const QImage closedGroup = windowPart(mainWindow, deviceRow);
    QVERIFY(clickIn(mainWindow, 12, 82)); // opens the group "shop"
    QVERIFY2(waitForChange(mainWindow, deviceRow, closedGroup), "the group did not open");
    QTest::qWait(300);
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
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(program.state() == QProcess::Running);
}

void tst_Orvik_E2E_MainWindow::workComesBackAfterRestart_data()
{
    QTest::addColumn<bool>("signalled");
    QTest::newRow("exit question") << false;
    QTest::newRow("stop signal") << true;
}

// A start reopens what the last run left: the window of its own with the log, the live view
// with its four channels playing, the alarm subscriptions. Ending the run - by the exit question
// or by the stop signal of the run command - writes the same back, and the next start shows it
// again: the work, and the motion the subscribed recorder raises then in the alarm lists. No run
// prints anything below a warning.
void tst_Orvik_E2E_MainWindow::workComesBackAfterRestart()
{
    QFETCH(bool, signalled);
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    QList<qint64> channels;
    for (const QString& id : rows(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 4")))
        channels.append(id.toLongLong());
    QCOMPARE(channels.size(), 4);
    const QStringList placements = rows(QStringLiteral("SELECT ID FROM TGroupDevice ORDER BY ID"));
    QVERIFY(placements.size() >= 2);
    const QString subscribedAddress
        = rows(QStringLiteral("SELECT d.Address FROM TGroupDevice g JOIN TDevice d"
                              " ON d.ID = g.DeviceID WHERE g.ID = %1")
                   .arg(placements.at(1).toLongLong()))
              .value(0);
    QVERIFY(!subscribedAddress.isEmpty());
    writeWorkLayout(layoutPath(), channels);
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        // The second placement raises alarms in the client.
        settings.setValue(QStringLiteral("alarmSubscribedDevice/values"),
            QVariantList { QVariant(placements.at(1).toLongLong()) });
    }

    // Waits for the window of its own and for the first tile - right of the channel tree and
    // below the tab strip - to play its channel (the main window raised above the other to look
    // at it); the main window's id, or empty.
    const QString suffix = signalled ? QStringLiteral("signal") : QStringLiteral("question");
    const auto waitForWork = [&](QProcess& run, const QString& shot) -> QString {
        const QString window = showMainWindow(run);
        if (window.isEmpty())
            return QString();
        if (!QTest::qWaitFor([] { return clientFrames() == 2; }, patience(10000)))
            return QString();
        send({ QStringLiteral("windowraise"), window });
        const QRect firstTile(260, 130, 280, 180);
        if (!QTest::qWaitFor(
                [&] { return colourCount(windowPart(window, firstTile)) > 100; }, patience(20000)))
            return QString();
        saveScreenshot(screenNow(), shot + suffix + QStringLiteral(".png"));
        return window;
    };

    QProcess program;
    startProgram(program, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels, QString(), true);
    ProgramLog printed(program);
    auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = waitForWork(program, QStringLiteral("restart-before-"));
    QVERIFY2(!mainWindow.isEmpty(), "the window of its own or the playing live view did not come back");
    // What this run writes at its end is all that the next one finds.
    QVERIFY(QFile::remove(layoutPath()));
    if (signalled) {
        program.terminate();
        QVERIFY2(program.waitForFinished(patience(20000)), "the client did not end on the stop signal");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    } else {
        QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
        closeWithYes(program, mainWindow);
    }

    const SavedWork saved = readWork(layoutPath());
    QCOMPARE(saved.windows, 2);
    QCOMPARE(saved.detachedKinds, QList<int> { 4 });
    QCOMPARE(saved.liveChannels, channels);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // The subscribed placement is among those written back.
    QStringList subscribed;
    for (const QVariant& id : settings.value(QStringLiteral("alarmSubscribedDevice/values")).toList())
        subscribed << id.toString();
    QVERIFY2(subscribed.contains(placements.at(1)), qPrintable(subscribed.join(QLatin1Char(','))));
    QStringList quiet = linesBelowWarning(printed.text() + program.readAllStandardOutput());
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet.join(QLatin1Char('\n'))));

    // What the run wrote is what the next start shows. There the subscribed placement's recorder
    // raises motion every second, and the others none: its alarms reach the alarm lists.
    const QString alarmingFleetPath = writeAlarmingFleet(subscribedAddress);
    QVERIFY(!alarmingFleetPath.isEmpty());
    qputenv("QKV_ADAPTER_FLEET", QFile::encodeName(alarmingFleetPath));
    const auto forgetFleet = qScopeGuard([] { qunsetenv("QKV_ADAPTER_FLEET"); });
    QProcess next;
    startProgram(next, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels, QString(), true);
    ProgramLog printedNext(next);
    auto stopNext = qScopeGuard([&] { stopProgram(next); });
    const QString nextWindow = waitForWork(next, QStringLiteral("restart-after-"));
    QVERIFY2(!nextWindow.isEmpty(), "the next start did not bring the work back");
    QVERIFY2(
        openAlarmListsWithRows(nextWindow), "no alarm of the subscribed recorder reached the alarm lists");
    saveScreenshot(screenNow(), QStringLiteral("restart-alarms-") + suffix + QStringLiteral(".png"));
    next.terminate();
    QVERIFY2(next.waitForFinished(patience(20000)), "the client did not end on the stop signal");
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(readWork(layoutPath()).liveChannels, channels);
    subscribed.clear();
    for (const QVariant& id : QSettings(settingsPath(), QSettings::IniFormat)
                                  .value(QStringLiteral("alarmSubscribedDevice/values"))
                                  .toList())
        subscribed << id.toString();
    QVERIFY2(subscribed.contains(placements.at(1)), qPrintable(subscribed.join(QLatin1Char(','))));
    quiet = linesBelowWarning(printedNext.text() + next.readAllStandardOutput());
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet.join(QLatin1Char('\n'))));
}

KV_E2E_MAIN(tst_Orvik_E2E_MainWindow)

#include "tst_orvik_e2e_mainwindow.moc"
