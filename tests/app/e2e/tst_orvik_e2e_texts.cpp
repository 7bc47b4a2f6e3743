// End-to-end cases of what the operator reads: labels whole, texts readable on their ground, a
// full tab strip and the names on a map. The built program runs on the suite's own virtual X
// display and is driven as a user drives it; every case starts as a new user. Each case keeps
// its pictures where KV_SHOTS_DIR names.
#include "e2efixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

using namespace e2e;

namespace {

// The configuration dialog of the newer demo recorder (dialog coordinates): the camera image
// page's button under Display, which is open when the dialog comes; System below the closed
// categories once Display is closed again, and its first page, date and time.
constexpr QPoint kDisplayCategory(77, 47);
constexpr QPoint kImageButton(75, 108);
constexpr QPoint kSystemCategory(77, 203);
constexpr QPoint kGeneralButton(75, 234);

// The device page opened by a layout, and its Add Online Devices button (main window).
constexpr QPoint kAddOnlineButton(185, 95);
// The LAN search's list (its first row below the title bar; rows 30 pixels apart) and its
// version field (search window coordinates).
constexpr QPoint kFirstFoundRow(150, 71);
constexpr int kFoundRowHeight = 30;

// The live view's auto-switch button on its control bar (main window coordinates).
constexpr QPoint kAutoSwitchButton(708, 709);

// The e-map tree's second channel, below the first (main window coordinates).
constexpr QPoint kTreeSecondChannel(117, 136);
constexpr QPoint kFirstDrop(460, 330);
constexpr QPoint kSecondDrop(660, 330);

bool writeFloorPlan(const QString& path)
{
    QImage plan(800, 600, QImage::Format_RGB32);
    plan.fill(QColor(236, 233, 222));
    QPainter painter(&plan);
    painter.setPen(QPen(QColor(60, 70, 90), 6));
    painter.drawRect(20, 20, 760, 560);
    painter.end();
    return QDir().mkpath(QFileInfo(path).absolutePath()) && plan.save(path, "PNG");
}

// Mean lightness of a picture, 0 (black) to 255 (white).
int meanLightness(const QImage& image)
{
    if (image.isNull())
        return -1;
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    return int(sum / (qint64(image.width()) * image.height()));
}

// Share, in percent, of a picture's pixels that are (nearly) white.
int whiteShare(const QImage& image)
{
    if (image.isNull() || image.width() * image.height() == 0)
        return 100;
    qint64 white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            white += c.red() > 235 && c.green() > 235 && c.blue() > 235;
        }
    return int(white * 100 / (qint64(image.width()) * image.height()));
}

QImage windowImage(const QString& window)
{
    return windowPart(window, QRect(0, 0, 2000, 2000));
}

} // namespace

class tst_Orvik_E2E_Texts : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void cameraImageAndDateTimePagesShowTheirLabels();
    void lanSearchShowsTheVersionFromItsStart();
    void autoSwitchMenuStandsOnADarkGround();
    void fullTabStripShowsItsOverflowButton();
    void mapTellsTwoChannelsApart();
};

// The newer demo recorder's camera image page, then its date and time page: their labels stand
// at the widths the pages give them.
void tst_Orvik_E2E_Texts::cameraImageAndDateTimePagesShowTheirLabels()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedRecorderOnDevicePage(2, QStringLiteral("office99")));
    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const QString dialog = openRemoteConfigurationPage(mainWindow, { kImageButton });
    QVERIFY2(!dialog.isEmpty(), "the camera image page did not open");
    saveScreenshot(screenNow(), QStringLiteral("texts-camera-image.png"));

    QVERIFY(openConfigurationCategory(dialog, kDisplayCategory));
    saveScreenshot(screenNow(), QStringLiteral("texts-categories.png"));
    QVERIFY2(openConfigurationPage(dialog, { kSystemCategory, kGeneralButton }),
        "the date and time page did not open");
    saveScreenshot(screenNow(), QStringLiteral("texts-date-time.png"));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The LAN search lists the demo fleet; the recorder with the long firmware name shows it from its
// start.
void tst_Orvik_E2E_Texts::lanSearchShowsTheVersionFromItsStart()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    int longVersion = -1;
    for (int i = 0; i < fleet.size(); ++i)
        if (fleet.at(i).address == QLatin1String("192.168.1.22"))
            longVersion = i;
    QVERIFY(longVersion >= 0);
    seedAutoLoginSuperUser();
    writeLayout(layoutPath(), kDeviceView);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(waitForMarked(mainWindow, QRect(kAddOnlineButton - QPoint(40, 8), QSize(80, 16))),
        "the device page's buttons did not show");
    const QString searchTitle = englishText(940);
    QVERIFY(clickIn(mainWindow, kAddOnlineButton.x(), kAddOnlineButton.y()));
    const QString search = waitForNamed(searchTitle);
    QVERIFY2(!search.isEmpty(), "the LAN search did not open");
    // The search fills its list as the recorders answer; the row is chosen once it is there.
    const QPoint row = kFirstFoundRow + QPoint(0, longVersion * kFoundRowHeight);
    const QRect details(540, 60, 200, 380);
    const QImage empty = windowPart(search, details);
    QTRY_VERIFY2_WITH_TIMEOUT(clickIn(search, row.x(), row.y()) && windowPart(search, details) != empty,
        "no recorder's details showed", patience(30000));
    QVERIFY(!settledPart(search, details).isNull());
    saveScreenshot(screenNow(), QStringLiteral("texts-lan-search.png"));
    QVERIFY(closeWithEscape(search, searchTitle));
}

// The live view's auto-switch menu: its white check boxes and radio buttons on a dark ground.
void tst_Orvik_E2E_Texts::autoSwitchMenuStandsOnADarkGround()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    writeLayout(layoutPath(), 1);
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(waitForMarked(mainWindow, QRect(kAutoSwitchButton - QPoint(60, 10), QSize(120, 20))),
        "the live view's control bar did not show");
    saveScreenshot(screenNow(), QStringLiteral("texts-live-view.png"));
    const QString menu = clickForPopup(mainWindow, kAutoSwitchButton);
    QVERIFY2(!menu.isEmpty(), "the auto-switch menu did not open");
    QVERIFY(!settledPart(menu, QRect(0, 0, windowWidth(menu), 40)).isNull());
    saveScreenshot(screenNow(), QStringLiteral("texts-auto-switch-menu.png"));
    const int lightness = meanLightness(windowImage(menu));
    QVERIFY2(
        lightness >= 0 && lightness < 110, qPrintable(QStringLiteral("mean lightness %1").arg(lightness)));
}

// Eight pages in the main window: the strip moves what does not fit into its overflow menu, and
// the button that opens it shows in the strip's colours.
void tst_Orvik_E2E_Texts::fullTabStripShowsItsOverflowButton()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    writeLayout(layoutPath(), { 0, 1, 2, 4, 5, 6, 7, 9 });
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    // Left of the clock and meter (180 wide at the strip's right end) stands the overflow button;
    // the strip up to there holds still once every tab is drawn.
    const int width = windowWidth(mainWindow);
    QVERIFY(width > 400);
    const QRect button(width - 180 - 40, 34, 36, 38);
    QVERIFY2(waitForMarked(mainWindow, button), "the overflow button did not show");
    QVERIFY(!settledPart(mainWindow, QRect(0, 30, width - 180, 45)).isNull());
    const QImage window = windowImage(mainWindow);
    saveScreenshot(screenNow(), QStringLiteral("texts-eight-tabs.png"));
    saveScreenshot(window.copy(0, 30, width, 50), QStringLiteral("texts-eight-tabs-strip.png"));
    QVERIFY2(markedPixels(window.copy(button)) > 10, "the overflow button shows no arrow");
    QVERIFY2(whiteShare(window.copy(button)) < 20,
        qPrintable(QStringLiteral("%1% white").arg(whiteShare(window.copy(button)))));
}

// Two channels placed on a map: their names under the icons differ.
void tst_Orvik_E2E_Texts::mapTellsTwoChannelsApart()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QString plan = m_home->filePath(QStringLiteral("testdata/floor-plan.png"));
    QVERIFY(writeFloorPlan(plan));
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    // The demo fleet's firmware recorder offers its upgrade once it logs in; not now.
    QVERIFY(closeFirmwareOffer(mainWindow));

    QImage tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(clickIn(mainWindow, kEmapPanelButton.x(), kEmapPanelButton.y()));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "the e-map page did not open");
    QVERIFY2(waitForMarked(mainWindow, QRect(kEmapAddButton - QPoint(12, 12), QSize(24, 24))),
        "the e-map page's add button did not show");
    const QString addTitle = englishText(465);
    QVERIFY(clickIn(mainWindow, kEmapAddButton.x(), kEmapAddButton.y()));
    const QString addDialog = waitForNamed(addTitle);
    QVERIFY2(!addDialog.isEmpty(), "the add map dialog did not open");
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), addDialog }));
    QVERIFY2(waitForMarked(addDialog, QRect(kAddDialogOk - QPoint(30, 8), QSize(60, 16))),
        "the add map dialog's buttons did not show");
    // Each field takes its text before the next click: the typed text is drawn in it, far more
    // than the caret the click alone brings.
    const QRect nameField(kAddDialogName - QPoint(60, 8), QSize(160, 16));
    const QRect pictureField(kAddDialogPicture - QPoint(40, 8), QSize(160, 16));
    const auto typedInto = [&](const QRect& field, const QPoint& at, const QString& text) {
        const int before = markedPixels(windowPart(addDialog, field));
        return clickIn(addDialog, at.x(), at.y()) && typeText(text)
            && QTest::qWaitFor(
                [&] { return markedPixels(windowPart(addDialog, field)) > before + 40; }, patience(10000))
            && !settledPart(addDialog, field).isNull();
    };
    QVERIFY2(typedInto(nameField, kAddDialogName, QStringLiteral("Ground floor")),
        "the name field did not take the name");
    QVERIFY2(typedInto(pictureField, kAddDialogPicture, plan), "the picture field did not take the path");
    QVERIFY(clickIn(addDialog, kAddDialogOk.x(), kAddDialogOk.y()));
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(addTitle).isEmpty(), patience(10000));
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("SELECT Name FROM TEmap")),
        QStringList { QStringLiteral("Ground floor") }, patience(10000));

    QVERIFY(clickIn(mainWindow, kEmapEditButton.x(), kEmapEditButton.y()));
    // The edit mode's channel tree, its group on the first line.
    QVERIFY2(
        waitForMarked(mainWindow, QRect(0, kTreeGroup.y() - 9, 200, 18)), "the map page's tree did not show");
    const auto openLine = [&](const QPoint& at) {
        const QRect lineBelow(0, at.y() + 9, 200, 18);
        const QImage closed = windowPart(mainWindow, lineBelow);
        return clickIn(mainWindow, at.x(), at.y(), 2) && waitForChange(mainWindow, lineBelow, closed)
            && !settledPart(mainWindow, QRect(0, at.y() - 9, 250, 200)).isNull();
    };
    QVERIFY2(openLine(kTreeGroup), "the map page's group did not open");
    QVERIFY2(openLine(kTreeRecorder), "the map page's recorder did not open");
    const QString objects = QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE Type = 0");
    QVERIFY(dragIn(mainWindow, kTreeFirstChannel, kFirstDrop, 10, 80));
    QTRY_COMPARE_WITH_TIMEOUT(rows(objects).value(0), QStringLiteral("1"), patience(10000));
    QVERIFY(dragIn(mainWindow, kTreeSecondChannel, kSecondDrop, 10, 80));
    QTRY_COMPARE_WITH_TIMEOUT(rows(objects).value(0), QStringLiteral("2"), patience(10000));
    QVERIFY(clickIn(mainWindow, kEmapViewButton.x(), kEmapViewButton.y()));
    QVERIFY(
        !settledPart(mainWindow, QRect(kFirstDrop - QPoint(40, 40), kSecondDrop + QPoint(60, 80))).isNull());
    saveScreenshot(screenNow(), QStringLiteral("texts-emap-two-channels.png"));
    const QStringList names = rows(QStringLiteral("SELECT Name FROM TEmapObject WHERE Type = 0 ORDER BY ID"));
    QCOMPARE(names.size(), 2);
    QVERIFY2(names.at(0) != names.at(1), qPrintable(names.join(QLatin1String(", "))));
    // An object stands 60 wide from 20 pixels above and left of its drop point; its name is the
    // line 40 to 60 pixels below its top.
    const QRect firstName(kFirstDrop + QPoint(-20, 20), QSize(60, 20));
    const QRect secondName(kSecondDrop + QPoint(-20, 20), QSize(60, 20));
    const QImage first = windowPart(mainWindow, firstName);
    const QImage second = windowPart(mainWindow, secondName);
    saveScreenshot(first.scaled(first.size() * 4), QStringLiteral("texts-emap-first-name.png"));
    saveScreenshot(second.scaled(second.size() * 4), QStringLiteral("texts-emap-second-name.png"));
    QVERIFY2(markedPixels(first) > 10 && markedPixels(second) > 10, "the objects' names are not drawn");
    QVERIFY2(first != second, "the two channels' names read the same on the map");
}

KV_E2E_MAIN(tst_Orvik_E2E_Texts)

#include "tst_orvik_e2e_texts.moc"
