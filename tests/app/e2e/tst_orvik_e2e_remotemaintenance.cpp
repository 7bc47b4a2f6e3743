// End-to-end case of the remote configuration's maintenance page: a recorder rebooted from it goes
// offline and comes back. The built program runs on the suite's own virtual X display and is driven
// as a user drives it; the case starts as a new user of the edition whose page offers the reboot.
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
    startProgram(program, executable);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(selectFrontShop(mainWindow), "the recorder did not log in");
    const QString title = englishText(608);

    const QString dialog = openRemoteConfiguration(mainWindow, 800);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    QVERIFY(openConfigurationPage(dialog, { kAdvancedCategory, kMaintenanceButton }, 1500));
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
    QVERIFY(closeWithEscape(dialog, title));
    QVERIFY(program.state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_RemoteMaintenance)

#include "tst_orvik_e2e_remotemaintenance.moc"
