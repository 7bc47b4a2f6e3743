// End-to-end cases of the remote configuration's Advanced pages: a firmware file sent from the
// Firmware Update page, and a recorder rebooted from the Maintenance page that goes offline and comes
// back. The built program runs on the suite's own virtual X display and is driven as a user drives
// it; every case starts as a new user.
#include "e2efixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

using namespace e2e;

namespace {

// The navigation list with only Advanced opened below Display, and the maintenance page's
// Reboot now button.
constexpr QPoint kAdvancedCategory(77, 299);
constexpr QPoint kMaintenanceButton(75, 420);
constexpr QPoint kRebootButton(240, 346);
// The dialog's Refresh button: enabled while the recorder is logged in.
constexpr QRect kRefreshButton(473, 626, 120, 23);
// The edition whose maintenance page offers a reboot, and where its user files lie.
const QString kRebootEdition = QStringLiteral("Nimbi");

// The firmware demo recorder's navigation list with only Advanced opened below Display, and its
// Firmware Update page: Browse, the state line and Start.
constexpr QPoint kFirmwareButton(75, 330);
constexpr QPoint kBrowseButton(744, 131);
constexpr QRect kPathField(337, 120, 360, 23);
constexpr QRect kUpgradeState(337, 143, 360, 23);
constexpr QPoint kStartButton(432, 200);

// The window that has the keyboard now; empty when none.
QString focusedWindow()
{
    return output(xdotool(), { QStringLiteral("getwindowfocus") });
}

// Waits, bounded, until a window other than these has the keyboard; its id, or empty.
QString waitForFocusAwayFrom(const QStringList& others)
{
    QString focused;
    const bool moved = QTest::qWaitFor(
        [&] {
            focused = focusedWindow();
            return !focused.isEmpty() && !others.contains(focused);
        },
        patience(10000));
    return moved ? focused : QString();
}

} // namespace

class tst_Orvik_E2E_RemoteMaintenance : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void firmwareFileIsSentFromThePage();
    void rebootedRecorderGoesOfflineAndComesBack();

private:
    // The built program laid out as the reboot edition ships it: the same program and files,
    // with that edition's factory defaults beside them. The program's path, or empty.
    QString rebootEditionProgram();
};

QString tst_Orvik_E2E_RemoteMaintenance::rebootEditionProgram()
{
    const QDir built(programFolder());
    const QDir folder(m_home->filePath(QStringLiteral("program")));
    if (!QDir().mkpath(folder.path()))
        return QString();
    const QString program = folder.filePath(QFileInfo(QStringLiteral(KV_PROGRAM)).fileName());
    if (!QFile::copy(QStringLiteral(KV_PROGRAM), program))
        return QString();
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(KV_PROGRAM)));
    for (const QFileInfo& entry : built.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QFileInfo(program).fileName()
            || entry.fileName() == QLatin1String("default.ini"))
            continue;
        if (!QFile::link(entry.absoluteFilePath(), folder.filePath(entry.fileName())))
            return QString();
    }
    if (!QFile::copy(
            built.filePath(QStringLiteral("default.ini")), folder.filePath(QStringLiteral("default.ini"))))
        return QString();
    QFile::setPermissions(
        folder.filePath(QStringLiteral("default.ini")), QFile::ReadOwner | QFile::WriteOwner);
    QSettings defaults(folder.filePath(QStringLiteral("default.ini")), QSettings::IniFormat);
    defaults.setValue(QStringLiteral("function-customize/company_name"), kRebootEdition);
    defaults.sync();
    return defaults.status() == QSettings::NoError ? program : QString();
}

// The older demo recorder on the device page of the edition that offers a reboot: Reboot now on
// its maintenance page asks for the login password and a confirmation, and the recorder restarts.
// The dialog sees it go offline (Refresh turns disabled) and come back (enabled again), and the
// recorder answers the page again.
void tst_Orvik_E2E_RemoteMaintenance::rebootedRecorderGoesOfflineAndComesBack()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QString executable = rebootEditionProgram();
    QVERIFY2(!executable.isEmpty(), "the program could not be laid out for the edition");
    QVERIFY(seedFrontShopOnDevicePage());
    // The edition keeps its user files under its own name.
    const QString config = m_home->filePath(QStringLiteral(".config"));
    QVERIFY(QDir(config).rename(QStringLiteral("kelvomar"), kRebootEdition));

    QProcess program;
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = startOnFrontShop(program, executable);
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    QVERIFY(openConfigurationPage(dialog, { kAdvancedCategory, kMaintenanceButton }));
    saveScreenshot(screenNow(), QStringLiteral("maintenance-page.png"));
    const QImage loggedIn = windowPart(dialog, kRefreshButton);

    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog }));
    QVERIFY(clickIn(dialog, kRebootButton.x(), kRebootButton.y()));
    // The login password first, then the confirmation; each comes with the keyboard.
    const QString prompt = waitForFocusAwayFrom({ dialog, mainWindow });
    QVERIFY2(!prompt.isEmpty(), "no password prompt came");
    saveScreenshot(screenNow(), QStringLiteral("maintenance-password.png"));
    QVERIFY(typeText(QStringLiteral("shop1234")));
    QVERIFY(key(QStringLiteral("Return")));
    const QString confirmation = waitForFocusAwayFrom({ prompt, dialog, mainWindow });
    QVERIFY2(!confirmation.isEmpty(), "no confirmation came");
    saveScreenshot(screenNow(), QStringLiteral("maintenance-confirm.png"));
    QVERIFY(key(QStringLiteral("Return")));

    // Offline: the dialog can no longer refresh; back: it can again.
    QVERIFY2(waitForChange(dialog, kRefreshButton, loggedIn, 20000), "the recorder did not go offline");
    saveScreenshot(screenNow(), QStringLiteral("maintenance-offline.png"));
    QTRY_VERIFY2_WITH_TIMEOUT(
        windowPart(dialog, kRefreshButton) == loggedIn, "the recorder did not come back", patience(20000));
    saveScreenshot(screenNow(), QStringLiteral("maintenance-back.png"));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(program.state() == QProcess::Running);
}

// The demo fleet's firmware recorder on the device page: on its Firmware Update page a firmware
// file is chosen through Browse and its file dialog, and Start sends it; the recorder receives
// that file to its end, and the page tells how the upgrade ended.
void tst_Orvik_E2E_RemoteMaintenance::firmwareFileIsSentFromThePage()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QList<FleetRecorder> fleet = fleetRecorders();
    QVERIFY(fleet.size() > 4);
    seedAutoLoginSuperUser();
    QVERIFY(
        storeRecorder(databasePath(), fleet.at(4), QStringLiteral("front shop"), QStringLiteral("gate1357")));
    writeLayout(layoutPath(), kDeviceView);
    const QString firmware = m_home->filePath(QStringLiteral("gate-box.sw"));
    {
        QFile file(firmware);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(64 * 1024, 'F')) == 64 * 1024);
    }

    // The simulated recorder tells what it receives in the library's diagnostics.
    QProcess program;
    startProgram(program, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels,
        QStringLiteral("kv.adapter.debug=true"));
    const ProgramLog log(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = reachFrontShop(program);
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware-upgrade list did not pop up");

    const QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    QVERIFY(openConfigurationPage(dialog, { kAdvancedCategory, kFirmwareButton }));
    saveScreenshot(screenNow(), QStringLiteral("firmware-page.png"));
    const QImage emptyPath = windowPart(dialog, kPathField);
    QVERIFY(clickIn(dialog, kBrowseButton.x(), kBrowseButton.y()));
    QVERIFY2(chooseFileIn(englishText(119), firmware), "the firmware file was not chosen");
    QVERIFY2(waitForChange(dialog, kPathField, emptyPath), "the chosen file is not shown");
    const QImage idleState = windowPart(dialog, kUpgradeState);
    QVERIFY(clickIn(dialog, kStartButton.x(), kStartButton.y()));
    QVERIFY2(log.waitForLine(
                 QStringLiteral("firmware transfer to \"dvr-firmware-1\" started from \"%1\"").arg(firmware),
                 patience(10000)),
        "the recorder received no firmware file");
    QVERIFY2(
        log.waitForLine(QStringLiteral("firmware transfer to \"dvr-firmware-1\" ended"), patience(15000)),
        "the firmware transfer did not end");
    QVERIFY2(waitForChange(dialog, kUpgradeState, idleState), "the page shows no upgrade state");
    saveScreenshot(screenNow(), QStringLiteral("firmware-sent.png"));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(program.state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_RemoteMaintenance)

#include "tst_orvik_e2e_remotemaintenance.moc"
