// End-to-end cases of the device page, the setup wizard and import, firmware and IP cameras. The built
// program runs on the suite's own virtual X display and is driven as a user drives it; every case starts as a
// new user.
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

class tst_Orvik_E2E_Devices : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void devicePageAddsFoundRecorderAndDeletesIt();
    void firstRunWizardAddsAFoundRecorderToTheDefaultGroup();
    void remoteConfigurationOpensFromTheDevicePage();
    void firmwareRecorderIsUpgradedFromTheList();
    void quickAddPutsAFoundCameraOnAFreeChannel();
};

// Part of the page area below the reach of the menus (main window coordinates): the control
// panel's buttons until another page takes their place.
constexpr QRect kPageContent(40, 120, 560, 300);

// The device page, opened from the Tools menu: Add Online Devices finds the demo fleet, the
// first recorder is added with the fleet's credentials and logs in; Delete removes it.
void tst_Orvik_E2E_Devices::devicePageAddsFoundRecorderAndDeletesIt()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(!fleet.isEmpty());
    seedAutoLoginSuperUser();
    QVERIFY(rows(QStringLiteral("SELECT ID FROM TDevice")).isEmpty());

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QTest::qWait(500);
    // A first start shows the control panel; the Tools menu's second entry opens the device page.
    const QImage content = windowPart(mainWindow, kPageContent);
    const QString topWindow = stackingOrder().value(0);
    QVERIFY(clickIn(mainWindow, kToolsMenu.x(), kToolsMenu.y()));
    // The menu is a window of its own, put on top of the others when it opens.
    QTRY_VERIFY2_WITH_TIMEOUT(
        stackingOrder().value(0) != topWindow, "the Tools menu did not open", patience(15000));
    saveScreenshot(screenNow(), QStringLiteral("device-menu.png"));
    QVERIFY(key(QStringLiteral("Down")));
    QVERIFY(key(QStringLiteral("Down")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(waitForChange(mainWindow, kPageContent, content), "the device page did not open from the menu");
    saveScreenshot(screenNow(), QStringLiteral("device-page.png"));

    // Add Online Devices, the page's second button; the search runs as the dialog opens.
    const QString searchTitle = englishText(940);
    QVERIFY(clickIn(mainWindow, 185, 95));
    const QString search = waitForNamed(searchTitle);
    QVERIFY2(!search.isEmpty(), "the LAN search did not open");
    // The first found recorder (the list's first row, below the dialog's title bar), then
    // Add Selected; the search may still be filling the list, so both are tried again.
    const QString addTitle = englishText(933);
    const QString add = takeFirstFoundRecorder(search, addTitle, QStringLiteral("device-search.png"));
    QVERIFY2(!add.isEmpty(), "the add dialog did not follow the search");
    // Address and port came from the search and are locked.
    QVERIFY(
        typeRecorderEntry(QStringLiteral("front shop"), QStringLiteral("admin"), QStringLiteral("shop1234")));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("device-add.png"));
    QVERIFY(key(QStringLiteral("Return")));

    const FleetRecorder& shop = fleet.first();
    const QString added = QStringLiteral("SELECT Name, Address, Port, User FROM TDevice");
    QTRY_COMPARE_WITH_TIMEOUT(rows(added),
        QStringList { QStringLiteral("front shop|%1|%2|admin").arg(shop.address).arg(shop.port) },
        patience(15000));
    QTRY_VERIFY_WITH_TIMEOUT(
        windowsNamed(searchTitle).isEmpty() && windowsNamed(addTitle).isEmpty(), patience(10000));
    // Remote configuration, the page's last button, is enabled for a selected device only
    // once that device is logged in. Nothing is selected yet: this is its disabled look.
    const QRect remoteButtonArea(483, 82, 172, 25);
    const auto remoteButton = [&] { return windowPart(mainWindow, remoteButtonArea); };
    QTest::qWait(500);
    const QImage remoteDisabled = remoteButton();
    QVERIFY(!remoteDisabled.isNull());
    // The new row, selected, logs in with the fleet's credentials.
    QVERIFY(clickIn(mainWindow, 150, 146));
    QTRY_VERIFY2_WITH_TIMEOUT(
        remoteButton() != remoteDisabled, "the added recorder did not log in", patience(20000));
    saveScreenshot(screenNow(), QStringLiteral("device-added.png"));

    // Delete: the page's fourth button for the selected row, and yes to the question.
    QVERIFY(clickIn(mainWindow, 390, 95));
    const QString question = waitForNamed(searchTitle);
    QVERIFY2(!question.isEmpty(), "the delete question did not appear");
    saveScreenshot(screenNow(), QStringLiteral("device-delete-question.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(rows(QStringLiteral("SELECT ID FROM TDevice")).isEmpty(), patience(10000));
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(searchTitle).isEmpty(), patience(5000));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("device-deleted.png"));
    QVERIFY(program.state() == QProcess::Running);
}

// The first run of a new user: once the super user is registered the setup wizard opens; Next,
// Add Online Device finds the demo fleet, its first recorder is added and imported into the
// default group, Next and Finish. The recorder's channels are in that group; the next start
// (the super user's second login) opens no wizard, and the control panel opens the import tab.
void tst_Orvik_E2E_Devices::firstRunWizardAddsAFoundRecorderToTheDefaultGroup()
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
    const QString add = takeFirstFoundRecorder(search, addTitle);
    QVERIFY2(!add.isEmpty(), "the add dialog did not follow the search");
    QVERIFY(
        typeRecorderEntry(QStringLiteral("front shop"), QStringLiteral("admin"), QStringLiteral("shop1234")));
    QVERIFY(key(QStringLiteral("Return")));
    const FleetRecorder& shop = fleet.first();
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("SELECT Name, Address, Port FROM TDevice")),
        QStringList { QStringLiteral("front shop|%1|%2").arg(shop.address).arg(shop.port) }, patience(15000));
    QTRY_VERIFY_WITH_TIMEOUT(
        windowsNamed(searchTitle).isEmpty() && windowsNamed(addTitle).isEmpty(), patience(10000));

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
    QTRY_COMPARE_WITH_TIMEOUT(rows(placements), placed, patience(10000));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("wizard-imported.png"));

    // Next to the closing screen, and Finish.
    QVERIFY(clickIn(wizard, next.x(), next.y()));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("wizard-completed.png"));
    QVERIFY(clickIn(wizard, finish.x(), finish.y()));
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(wizardTitle).isEmpty(), patience(10000));
    QCOMPARE(rows(placements), placed);
    QVERIFY(program.state() == QProcess::Running);
    stopProgram(program);

    // The second login: the main window, and no wizard.
    QProcess again;
    startProgram(again);
    const auto stopAgain = qScopeGuard([&] { stopProgram(again); });
    QVERIFY2(!waitForWindow(again, QSize(120, 80)).isNull(), "no login dialog appeared");
    QTest::qWait(500);
    // The dialog remembers "boss": the cursor waits in the password field.
    QVERIFY(typeText(QStringLiteral("secret1")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(!waitForWindow(again, QSize(900, 650)).isNull(), "the main window did not follow the login");
    const QString mainWindow = waitForNamed(QStringLiteral("Orvik"));
    QVERIFY(!mainWindow.isEmpty());

    // The control panel's Import Groups opens the import tab with the recorder's card.
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    const QRect page(0, 80, 1000, 600);
    const QImage before = windowPart(mainWindow, page);
    QVERIFY(clickIn(mainWindow, 332, 148));
    QVERIFY2(waitForChange(mainWindow, page, before), "the import tab did not open");
    // The wizard would have been asked for as soon as the event loop ran, long before it took
    // that click.
    QVERIFY2(windowsNamed(wizardTitle).isEmpty(), "the wizard opened at the second login");
    QTest::qWait(800);
    saveScreenshot(screenNow(), QStringLiteral("import-tab.png"));
    QVERIFY(again.state() == QProcess::Running);
}

// The device page's Remote configuration button opens the dialog of the selected recorder of
// the demo fleet on its first page; Escape closes it again and the main window stays. Up to
// its stop the run prints nothing below a warning.
void tst_Orvik_E2E_Devices::remoteConfigurationOpensFromTheDevicePage()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    QProcess program;
    startProgram(program, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels, QString(), true);
    const ProgramLog printed(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = reachFrontShop(program);
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    saveScreenshot(screenNow(), QStringLiteral("remoteconfig-open.png"));
    QVERIFY(closeConfiguration(dialog));
    // The device page drawn again where the dialog stood.
    QVERIFY(!settledPart(mainWindow, QRect(QPoint(0, 0), QSize(1024, 768))).isNull());
    saveScreenshot(screenNow(), QStringLiteral("remoteconfig-closed.png"));
    QVERIFY(program.state() == QProcess::Running);
    program.terminate();
    QVERIFY2(program.waitForFinished(patience(20000)), "the client did not end on the stop signal");
    QCOMPARE(program.exitCode(), 0);
    const QStringList quiet = linesBelowWarning(printed.text() + program.readAllStandardOutput());
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet.join(QLatin1Char('\n'))));
}

// The demo fleet's firmware recorder offers new firmware after its login: the upgrade list
// pops up once the main window shows, the ticked recorder's Start runs its upgrade to the end,
// and the recorder leaves the list when it restarts with its new version.
void tst_Orvik_E2E_Devices::firmwareRecorderIsUpgradedFromTheList()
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
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(title).isEmpty(), patience(30000));
    saveScreenshot(screenNow(), QStringLiteral("firmware-list-done.png"));
    // Logged in again with the new version, it offers nothing more.
    QTest::qWait(3000);
    QVERIFY(windowsNamed(title).isEmpty());
    QVERIFY(program.state() == QProcess::Running);
}

// The IP-camera page of the demo fleet's recorder with a status table opens first; channel 4
// is free. Quick add lists the cameras the recorder found, the first one checked and added
// goes to channel 4 (channels 0-3 are its POE ports), which the table then shows online. The dialog closed
// and opened again still shows it.
void tst_Orvik_E2E_Devices::quickAddPutsAFoundCameraOnAFreeChannel()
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

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");
    const QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-page.png"));

    // Quick add, below the table at the right; the search runs once the list shows.
    QVERIFY(clickIn(dialog, 779, 592));
    const QString quickAdd = waitForNamed(englishText(180));
    QVERIFY2(!quickAdd.isEmpty(), "the quick-add list did not open");
    // The list's first row, below its header, once the search has filled it.
    const QRect firstRow(10, 72, 740, 28);
    QTRY_VERIFY2_WITH_TIMEOUT(darkPixels(windowPart(quickAdd, firstRow)) > 50,
        "the quick-add list found no camera", patience(15000));
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-quickadd.png"));
    QVERIFY(clickAndWaitForChange(quickAdd, QPoint(123, 86), firstRow)); // the first camera found, checked
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-quickadd-checked.png"));
    QVERIFY(clickIn(quickAdd, 390, 475)); // Add
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(englishText(180)).isEmpty(), patience(10000));
    QTRY_VERIFY_WITH_TIMEOUT(
        storedFreeChannel(m_home->path()).mid(90, 1) == QByteArray(1, 1), patience(10000));
    const QByteArray record = storedFreeChannel(m_home->path());
    QCOMPARE(int(record.at(90)), 1); // a camera on the channel
    QCOMPARE(QByteArray(record.constData() + 328).split('.').value(3), QByteArray("201"));
    QTest::qWait(1000);
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-added.png"));

    // Closed and opened again, the page shows the camera still on its channel.
    QVERIFY(closeConfiguration(dialog));
    QVERIFY2(
        !openRemoteConfiguration(mainWindow).isEmpty(), "the remote configuration dialog did not open again");
    saveScreenshot(screenNow(), QStringLiteral("ipcamera-reopened.png"));
    QCOMPARE(int(storedFreeChannel(m_home->path()).at(90)), 1);
    QVERIFY(caseProgram().state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_Devices)

#include "tst_orvik_e2e_devices.moc"
