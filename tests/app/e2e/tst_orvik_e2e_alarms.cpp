// End-to-end cases of alarms: the dock, the live-video popup and the e-map. The built program runs on the
// suite's own virtual X display and is driven as a user drives it; every case starts as a new user.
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
#include <QTemporaryDir>
#include <QTest>

using namespace e2e;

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

} // namespace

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

// The map's canvas right of the channel tree, above the page's button bar.
constexpr QRect kEmapCanvas(230, 90, 770, 580);
// Where the channel is dropped on the canvas.
constexpr QPoint kDropPoint(560, 330);

} // namespace

class tst_Orvik_E2E_Alarms : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void alarmDockListsTheFleetsMotionAlarms();
    void motionOnALinkedChannelPopsUpLiveVideo();
    void emapPageBuildsAMapWatchesItAndReopensIt();
};

// The demo fleet raises motion alarms; the user opens the alarm lists with the button at the
// right end of the dock's bar, and the alarm rows fill them.
void tst_Orvik_E2E_Alarms::alarmDockListsTheFleetsMotionAlarms()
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
    saveScreenshot(screenNow(), QStringLiteral("alarm-dock-closed.png"));
    QVERIFY2(openAlarmListsWithRows(mainWindow), "the alarm lists did not open with alarm rows");
    saveScreenshot(screenNow(), QStringLiteral("alarm-dock-open.png"));
    QVERIFY(program.state() == QProcess::Running);
}

// The demo fleet raises motion on every recorder's first channel; the first recorder's channel
// is linked to a strategy with a popup, so the popup opens by itself and shows the channel live.
void tst_Orvik_E2E_Alarms::motionOnALinkedChannelPopsUpLiveVideo()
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
    QTRY_VERIFY2_WITH_TIMEOUT(
        colourCount(popupPicture()) > 100, "the popup shows no picture", patience(15000));
    const QImage first = popupPicture();
    QTRY_VERIFY2_WITH_TIMEOUT(popupPicture() != first, "the popup's picture does not move", patience(10000));
    saveScreenshot(screenNow(), QStringLiteral("alarm-popup.png"));
    QCOMPARE(windowsNamed(title).size(), 1);
    QVERIFY(program.state() == QProcess::Running);
}

// The demo fleet raises motion on every recorder's first channel. E-Map opens from the control
// panel; a map is added with a floor plan, the first demo channel is dragged onto it in edit
// mode, and in view mode its double click opens its live video while the object blinks with the
// motion. The next start opens the same map again.
void tst_Orvik_E2E_Alarms::emapPageBuildsAMapWatchesItAndReopensIt()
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
    // The map canvas tells when an object turns to alarm.
    const QString emapLogging = QStringLiteral("kv.emap.debug=true");
    QProcess program;
    startProgram(program, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels, emapLogging);
    const ProgramLog log(program);
    auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    // The demo fleet's firmware recorder offers its upgrade once it logs in; not now.
    const QString upgrades = waitForNamed(englishText(1754), 30000);
    QVERIFY2(!upgrades.isEmpty(), "the firmware-upgrade list did not pop up");
    QVERIFY(clickIn(upgrades, 482, 14));
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(englishText(1754)).isEmpty(), patience(10000));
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
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(addTitle).isEmpty(), patience(10000));
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("SELECT Name FROM TEmap")),
        QStringList { QStringLiteral("Ground floor") }, patience(10000));
    const QString mapId = rows(QStringLiteral("SELECT ID FROM TEmap")).value(0);
    // The new map opens at once on the canvas.
    QTRY_VERIFY2_WITH_TIMEOUT(floorPlanPixels(windowPart(mainWindow, kEmapCanvas)) > 100000,
        "the new map did not open on the canvas", patience(10000));
    saveScreenshot(screenNow(), QStringLiteral("emap-3-added.png"));

    // Edit mode; the first demo channel dragged from the tree onto the plan.
    QVERIFY(clickIn(mainWindow, kEmapEditButton.x(), kEmapEditButton.y()));
    QTest::qWait(300);
    // Each double-click opens a line of the tree: the line below it shows what it held, and the
    // tree, which opens animated, comes to rest before the next click.
    const auto openLine = [&](const QPoint& at) {
        const QRect lineBelow(0, at.y() + 9, 200, 18);
        const QImage closed = windowPart(mainWindow, lineBelow);
        return clickIn(mainWindow, at.x(), at.y(), 2) && waitForChange(mainWindow, lineBelow, closed)
            && !settledPart(mainWindow, QRect(0, at.y() - 9, 250, 200)).isNull();
    };
    QVERIFY2(openLine(kTreeGroup), "the map page's group did not open");
    QVERIFY2(openLine(kTreeRecorder), "the map page's recorder did not open");
    saveScreenshot(screenNow(), QStringLiteral("emap-4-tree.png"));
    // The object stands 60 pixels wide from 20 pixels above and left of the drop point; its motion
    // icon shows right of it, where before the drop only the plan is.
    const QRect motionIcon(kDropPoint + QPoint(40, -20), QSize(20, 20));
    const QImage idleIcon = windowPart(mainWindow, motionIcon);
    QVERIFY(dragIn(mainWindow, kTreeFirstChannel, kDropPoint, 10, 80));
    const QString objectRows
        = QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = %1 AND Type = 0")
              .arg(mapId.toLongLong());
    QTRY_COMPARE_WITH_TIMEOUT(rows(objectRows).value(0), QStringLiteral("1"), patience(10000));
    const QString objectId = rows(
        QStringLiteral("SELECT ID FROM TEmapObject WHERE EmapID = %1 AND Type = 0").arg(mapId.toLongLong()))
                                 .value(0);
    QVERIFY(!objectId.isEmpty());
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("emap-5-dropped.png"));

    // View mode: the channel's object turns to alarm with the fleet's motion alarms (the canvas
    // says so), and its blinking motion icon shows over the plan.
    QVERIFY(clickIn(mainWindow, kEmapViewButton.x(), kEmapViewButton.y()));
    const QString turnedToAlarm = QStringLiteral("map object %1 shows alarm").arg(objectId);
    QVERIFY2(log.waitForLine(turnedToAlarm, 40000), "the channel's object did not turn to alarm on the map");
    const bool iconShown = waitForChange(mainWindow, motionIcon, idleIcon, 15000);
    saveScreenshot(screenNow(), QStringLiteral("emap-6-alarm.png"));
    QVERIFY2(iconShown, "the channel's object shows no alarm icon on the map");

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
    QTRY_VERIFY2_WITH_TIMEOUT(
        colourCount(livePicture()) > 100, "the live window shows no picture", patience(15000));
    const QImage firstFrame = livePicture();
    QTRY_VERIFY2_WITH_TIMEOUT(livePicture() != firstFrame, "the live picture does not move", patience(10000));
    saveScreenshot(screenNow(), QStringLiteral("emap-7-live.png"));

    // Closing the main window closes the live window with it and stores the open map.
    focusAndCloseWithYes(program, mainWindow);
    QCOMPARE(savedMapIds(layoutPath()), QList<int> { mapId.toInt() });
    QCOMPARE(rows(objectRows).value(0), QStringLiteral("1"));

    // The next start opens the same map in view mode, its object where it was dropped.
    QProcess next;
    startProgram(next, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels, emapLogging);
    const ProgramLog nextLog(next);
    auto stopNext = qScopeGuard([&] { stopProgram(next); });
    const QString restored = showMainWindow(next);
    QVERIFY2(!restored.isEmpty(), "the main window did not come back");
    QTRY_VERIFY2_WITH_TIMEOUT(floorPlanPixels(windowPart(restored, kEmapCanvas)) > 100000,
        "the map did not reopen on the canvas", patience(15000));
    QVERIFY2(nextLog.waitForLine(turnedToAlarm, 40000), "the reopened map's object did not turn to alarm");
    QVERIFY2(waitForChange(restored, motionIcon, idleIcon), "the reopened map's object shows no alarm icon");
    saveScreenshot(screenNow(), QStringLiteral("emap-8-restored.png"));
    QVERIFY(windowsNamed(liveTitle).isEmpty());
    focusAndCloseWithYes(next, restored);
    QCOMPARE(savedMapIds(layoutPath()), QList<int> { mapId.toInt() });
}

KV_E2E_MAIN(tst_Orvik_E2E_Alarms)

#include "tst_orvik_e2e_alarms.moc"
