// End-to-end cases of the remote configuration's alarm and analysis pages: alarm inputs, motion, video
// diagnosis, perimeter and object areas. The built program runs on the suite's own virtual X display
// and is driven as a user drives it; every case starts as a new user.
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

#include <algorithm>
#include <cstring>

using namespace e2e;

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

// A tick box with its caption, at the point where it is clicked.
QRect tickBoxArea(const QPoint& at)
{
    return QRect(at.x() - 30, at.y() - 10, 160, 20);
}

// Where the configuration dialog has the motion page's controls (dialog coordinates).
constexpr QPoint kMotionButton(75, 234);
constexpr QPoint kMotionGroupSwitch(171, 134);
constexpr QPoint kMotionApplyButton(793, 637);

constexpr QPoint kAnalysisCategory(77, 391); // below five Display pages on newer recorders
constexpr QPoint kDiagnosisButton(75, 482);
constexpr QPoint kDiagnosisRecordBox(205, 544);
constexpr QPoint kDiagnosisCell2(214, 571);
constexpr QPoint kDiagnosisCell3(238, 571);

// The analytics recorder of the demo fleet on the device page, logged in with its own account.
bool seedCarParkOnDevicePage(const QString& databasePath)
{
    QList<FleetRecorder> fleet = fleetRecorders();
    const auto carPark = std::find_if(fleet.cbegin(), fleet.cend(),
        [](const FleetRecorder& r) { return r.name == QLatin1String("Car Park DVR"); });
    return carPark != fleet.cend()
        && storeRecorder(databasePath, *carPark, QStringLiteral("car park"), QStringLiteral("park2468"));
}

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

class tst_Orvik_E2E_RemoteAlarms : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void alarmInputRecordingChannelsAreKept();
    void motionDetectionSwitchedOffIsKept();
    void videoDiagnosisRecordingChannelsAreKept();
    void perimeterRulesAndObjectAreaAreDrawnAndKept();
};

// The device page opens the configuration of the older demo recorder; on its Alarm page the
// first input is set to record channels 2 and 3 as well, and applied; the recorder keeps them,
// and they are still ticked when the dialog is opened anew.
void tst_Orvik_E2E_RemoteAlarms::alarmInputRecordingChannelsAreKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const auto openAlarmPage = [&] {
        return openRemoteConfigurationPage(mainWindow, { kAlarmCategory, kAlarmButton });
    };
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
    const QString applied = applyUntilKept(dialog, kAlarmApplyButton,
        [&] { return recordWord(storedAlarmInputRecord(m_home->path(), 0), 12) == 0x7; });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    QCOMPARE(int(storedAlarmInputRecord(m_home->path(), 0).size()), 40);
    QVERIFY(closeConfiguration(dialog));

    dialog = openAlarmPage();
    QVERIFY2(!dialog.isEmpty(), "the alarm page did not open again");
    // The boxes come back ticked.
    QVERIFY(QTest::qWaitFor([&] { return windowPart(dialog, channelArea) != unticked; }, patience(15000)));
    saveScreenshot(screenNow(), QStringLiteral("alarm-input-reopened.png"));
    QCOMPARE(recordWord(storedAlarmInputRecord(m_home->path(), 0), 12), 0x7);
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The device page opens the configuration of the older demo recorder; on its Motion page the
// detection of channel 1 is switched off and applied; the recorder keeps it, and the page shows
// it off when the dialog is opened anew.
void tst_Orvik_E2E_RemoteAlarms::motionDetectionSwitchedOffIsKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const auto openMotionPage = [&] {
        return openRemoteConfigurationPage(mainWindow, { kAlarmCategory, kMotionButton });
    };
    QString dialog = openMotionPage();
    QVERIFY2(!dialog.isEmpty(), "the motion page did not open");
    saveScreenshot(screenNow(), QStringLiteral("motion-page.png"));
    const QRect switchArea(kMotionGroupSwitch.x() - 8, kMotionGroupSwitch.y() - 8, 40, 16);
    const QImage switchedOn = windowPart(dialog, switchArea);
    QVERIFY(clickIn(dialog, kMotionGroupSwitch.x(), kMotionGroupSwitch.y()));
    QVERIFY2(waitForChange(dialog, switchArea, switchedOn), "the motion switch did not change");
    saveScreenshot(screenNow(), QStringLiteral("motion-switched-off.png"));
    const QString applied = applyUntilKept(
        dialog, kMotionApplyButton, [&] { return recordKept(QStringLiteral("516/0"), 272); });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    QCOMPARE(int(quint8(storedRecord(QStringLiteral("516/0")).at(9))), 0);
    const QImage switchedOff = windowPart(dialog, switchArea);
    QVERIFY(closeConfiguration(dialog));

    dialog = openMotionPage();
    QVERIFY2(!dialog.isEmpty(), "the motion page did not open again");
    QVERIFY2(QTest::qWaitFor([&] { return windowPart(dialog, switchArea) == switchedOff; }, patience(15000)),
        "the motion switch is not shown off");
    saveScreenshot(screenNow(), QStringLiteral("motion-reopened.png"));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The device page opens the configuration of the analytics demo recorder; on its Video Diagnosis
// page channel 1 is set to record channels 2 and 3 as well on a fault, and applied; the recorder
// keeps them, and they are still ticked when the dialog is opened anew.
void tst_Orvik_E2E_RemoteAlarms::videoDiagnosisRecordingChannelsAreKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    QVERIFY(seedCarParkOnDevicePage(databasePath()));
    writeLayout(layoutPath(), kDeviceView);

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const auto openDiagnosisPage = [&] {
        return openRemoteConfigurationPage(mainWindow, { kAnalysisCategory, kDiagnosisButton });
    };
    QString dialog = openDiagnosisPage();
    QVERIFY2(!dialog.isEmpty(), "the video diagnosis page did not open");
    const QRect cellArea(kDiagnosisCell2.x() - 40, kDiagnosisCell2.y() - 12, 100, 24);
    const QImage unticked = windowPart(dialog, cellArea);
    QVERIFY2(clickAndWaitForChange(dialog, kDiagnosisRecordBox, tickBoxArea(kDiagnosisRecordBox)),
        "the record box did not change");
    QVERIFY2(clickAndWaitForChange(dialog, kDiagnosisCell2, cellArea), "cell 2 did not change");
    QVERIFY2(clickAndWaitForChange(dialog, kDiagnosisCell3, cellArea), "cell 3 did not change");
    saveScreenshot(screenNow(), QStringLiteral("video-diagnosis-ticked.png"));
    const QString recordKey = QStringLiteral("567/0");
    const QString applied = applyUntilKept(
        dialog, kAlarmApplyButton, [&] { return recordWord(storedRecord(recordKey), 20) == 0x7; });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    QCOMPARE(int(storedRecord(recordKey).at(24)), 1);
    QVERIFY(closeConfiguration(dialog));

    dialog = openDiagnosisPage();
    QVERIFY2(!dialog.isEmpty(), "the video diagnosis page did not open again");
    QVERIFY(QTest::qWaitFor([&] { return windowPart(dialog, cellArea) != unticked; }, patience(15000)));
    saveScreenshot(screenNow(), QStringLiteral("video-diagnosis-reopened.png"));
    QCOMPARE(recordWord(storedRecord(recordKey), 20), 0x7);
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The device page opens the configuration of the analytics demo recorder. On the perimeter page
// the recorder's own line and perimeter on channel 1 are marked on the picture and cleared; a
// new line and a new eight-point perimeter are clicked in their place and applied. The recorder
// keeps them in its frame, and the reopened page draws them where they were. On the object page
// the analysis of channel 1 is switched on, its first area ticked and dragged on the picture.
void tst_Orvik_E2E_RemoteAlarms::perimeterRulesAndObjectAreaAreDrawnAndKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    QVERIFY(seedCarParkOnDevicePage(databasePath()));
    writeLayout(layoutPath(), kDeviceView);

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const auto at = [](QPoint picture) { return kAnalyticsPicture + picture; };
    const auto click = [&](const QString& dialog, QPoint point) {
        const bool clicked = clickIn(dialog, point.x(), point.y());
        QTest::qWait(250);
        return clicked;
    };
    QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the configuration did not open");
    QVERIFY(openConfigurationCategory(dialog, kAnalysisCategory));
    saveScreenshot(screenNow(), QStringLiteral("analytics-category.png"));
    QVERIFY(openConfigurationPage(dialog, { kPerimeterButton }));
    saveScreenshot(screenNow(), QStringLiteral("perimeter-loaded.png"));

    // The recorder's line starts at (100, 300) and its perimeter at (120, 80): (53, 156) and
    // (63, 41) on the 375 x 300 picture. Marking both and clearing frees rules 1 and 2.
    QVERIFY(click(dialog, at(QPoint(53, 156))));
    QVERIFY(click(dialog, at(QPoint(63, 41))));
    QVERIFY(click(dialog, kAnalyticsClear));
    const QPoint line[2] = { { 30, 250 }, { 340, 250 } };
    for (const QPoint& point : line)
        QVERIFY(click(dialog, at(point)));
    const QPoint perimeter[8] = { { 60, 40 }, { 190, 30 }, { 320, 40 }, { 350, 150 }, { 320, 230 },
        { 190, 240 }, { 60, 230 }, { 30, 150 } };
    for (const QPoint& point : perimeter)
        QVERIFY(click(dialog, at(point)));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("perimeter-drawn.png"));
    const QString rulesKey = QStringLiteral("566/0");
    // 30 * 704 / 375 = 56.3 and 250 * 576 / 300 = 480; 60 * 704 / 375 = 112.6, 40 * 576 / 300 = 76.8
    QString applied = applyUntilKept(
        dialog, kAlarmApplyButton, [&] { return recordValue(storedRecord(rulesKey), 32) == 56; });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    QByteArray rules = storedRecord(rulesKey);
    QCOMPARE(recordValue(rules, 34), qint16(480));
    QCOMPARE(recordValue(rules, 36), qint16(638));
    QCOMPARE(recordValue(rules, 40), qint16(-1));
    QCOMPARE(recordValue(rules, 64), qint16(112));
    QCOMPARE(recordValue(rules, 66), qint16(76));
    QCOMPARE(recordValue(rules, 64 + 28), qint16(56)); // the eighth point, (30, 150)
    QCOMPARE(int(quint8(rules.at(25))) & 0x03, 0x02); // rule 1 a line, rule 2 a perimeter
    saveScreenshot(screenNow(), QStringLiteral("perimeter-applied.png"));
    QVERIFY(closeConfiguration(dialog));

    dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the configuration did not open again");
    QVERIFY(openConfigurationPage(dialog, { kAnalysisCategory, kPerimeterButton }));
    QTest::qWait(1000);
    const QImage reopened = screenNow();
    saveScreenshot(reopened, QStringLiteral("perimeter-reopened.png"));
    QCOMPARE(recordValue(storedRecord(rulesKey), 32), qint16(56));

    // The object page: channel 1's analysis on, area 1 of rule 1 in use and dragged.
    QVERIFY(openConfigurationPage(dialog, { kObjectButton }));
    saveScreenshot(screenNow(), QStringLiteral("object-loaded.png"));
    QVERIFY(click(dialog, kAnalyticsSwitch));
    QVERIFY(click(dialog, kAnalyticsRuleSettings));
    QVERIFY(click(dialog, kObjectArea1));
    QVERIFY(dragIn(dialog, at(QPoint(100, 80)), at(QPoint(250, 200)), 8, 60));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("object-drawn.png"));
    const QString areasKey = QStringLiteral("568/0");
    // 100 * 704 / 375 + 0.5 = 188.2, 80 * 576 / 300 + 0.5 = 154.1; 250 -> 469.8, 200 -> 384.5
    applied = applyUntilKept(
        dialog, kAlarmApplyButton, [&] { return recordValue(storedRecord(areasKey), 40) == 188; });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    const QByteArray areas = storedRecord(areasKey);
    QCOMPARE(recordValue(areas, 42), qint16(154));
    QCOMPARE(recordValue(areas, 44), qint16(469));
    QCOMPARE(recordValue(areas, 46), qint16(384));
    QCOMPARE(int(quint8(areas.at(8))), 1);
    QCOMPARE(int(quint8(areas.at(32))) & 0x01, 0x01);
    QVERIFY(closeConfiguration(dialog));

    dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the configuration did not open a third time");
    QVERIFY(openConfigurationPage(dialog, { kAnalysisCategory, kObjectButton }));
    QTest::qWait(1000);
    saveScreenshot(screenNow(), QStringLiteral("object-reopened.png"));
    QCOMPARE(recordValue(storedRecord(areasKey), 40), qint16(188));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_RemoteAlarms)

#include "tst_orvik_e2e_remotealarms.moc"
