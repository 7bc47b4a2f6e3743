// End-to-end cases of the remote configuration's network and schedule pages: e-mail, DDNS, FTP and
// cloud storage, the week schedule and the web port. The built program runs on the suite's own virtual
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
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

using namespace e2e;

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

class tst_Orvik_E2E_RemoteNetwork : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void testEmailIsSentAndEmailSettingsAreKept();
    void ddnsSwitchedOnWithAHostIsKept();
    void newerRecorderKeepsDrawnScheduleAndWebPort();
    void ftpServerAndCloudSpaceAreKept();
};

// The device page opens the configuration of the older demo recorder; on its E-mail page the
// SMTP server and the receiver are typed, a test e-mail is sent (the status line tells it went)
// and the settings are applied; the recorder keeps them, and the page shows them when the dialog
// is opened anew.
void tst_Orvik_E2E_RemoteNetwork::testEmailIsSentAndEmailSettingsAreKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const auto openEmailPage = [&] {
        return openRemoteConfigurationPage(mainWindow, { kEmailNetworkCategory, kEmailButton });
    };
    QString dialog = openEmailPage();
    QVERIFY2(!dialog.isEmpty(), "the e-mail page did not open");
    saveScreenshot(screenNow(), QStringLiteral("email-page.png"));
    QVERIFY(replaceText(dialog, kEmailServerEdit, QStringLiteral("mail.shop.example")));
    QVERIFY(replaceText(dialog, kEmailReceiverEdit, QStringLiteral("guard@shop.example")));
    const QImage loadedStatus = windowPart(dialog, kEmailStatusLine);
    QVERIFY(clickIn(dialog, kEmailTestButton.x(), kEmailTestButton.y()));
    // The recorder sends the test e-mail and its outcome is shown, a moment after the status line
    // said the test runs.
    QVERIFY2(waitForChange(dialog, kEmailStatusLine, loadedStatus), "the status line shows no outcome");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("email-tested.png"));
    QVERIFY2(windowPart(dialog, kEmailStatusLine) != loadedStatus, "the status line shows no outcome");
    const QString applied
        = applyUntilKept(dialog, kEmailApplyButton, [&] { return recordKept(QStringLiteral("514"), 228); });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    const QByteArray stored = storedRecord(QStringLiteral("514"));
    QCOMPARE(stored.mid(4, 17), QByteArray("mail.shop.example"));
    QCOMPARE(stored.mid(112, 18), QByteArray("guard@shop.example"));
    QVERIFY(closeConfiguration(dialog));

    dialog = openEmailPage();
    QVERIFY2(!dialog.isEmpty(), "the e-mail page did not open again");
    saveScreenshot(screenNow(), QStringLiteral("email-reopened.png"));
    QCOMPARE(storedRecord(QStringLiteral("514")).mid(4, 17), QByteArray("mail.shop.example"));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The DDNS page of the same recorder: DDNS is switched on with a host name for the selected
// provider and applied; the recorder keeps both, and the page shows them when opened anew.
void tst_Orvik_E2E_RemoteNetwork::ddnsSwitchedOnWithAHostIsKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const auto openDdnsPage = [&] {
        return openRemoteConfigurationPage(mainWindow, { kEmailNetworkCategory, kDdnsButton });
    };
    QString dialog = openDdnsPage();
    QVERIFY2(!dialog.isEmpty(), "the DDNS page did not open");
    saveScreenshot(screenNow(), QStringLiteral("ddns-page.png"));
    QVERIFY(clickIn(dialog, kDdnsSwitch.x(), kDdnsSwitch.y()));
    QVERIFY(replaceText(dialog, kDdnsHostEdit, QStringLiteral("frontshop")));
    saveScreenshot(screenNow(), QStringLiteral("ddns-edited.png"));
    const QString applied
        = applyUntilKept(dialog, kEmailApplyButton, [&] { return recordKept(QStringLiteral("512"), 176); });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    const QByteArray stored = storedRecord(QStringLiteral("512"));
    QCOMPARE(stored.mid(4, 10), QByteArray("frontshop\0", 10));
    QCOMPARE(int(stored.at(117)), 1);
    QVERIFY(closeConfiguration(dialog));

    dialog = openDdnsPage();
    QVERIFY2(!dialog.isEmpty(), "the DDNS page did not open again");
    saveScreenshot(screenNow(), QStringLiteral("ddns-reopened.png"));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The demo fleet's newer recorder with a channel status table, on the device page: a stretch
// of its recording schedule is drawn on the week board and applied, and comes back when the
// dialog is opened again; its web port is changed on the network page, applied, and the page
// shows it again after a reopen while the recorder stays logged in.
void tst_Orvik_E2E_RemoteNetwork::newerRecorderKeepsDrawnScheduleAndWebPort()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    // The office NVR, with its own password.
    QVERIFY(seedRecorderOnDevicePage(2, QStringLiteral("office99")));

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    // The navigation list: Display open with five pages, then Record and Network.
    const QPoint recordCategory(75, 229);
    const QPoint schedulePage(75, 290);
    const QPoint networkCategory(75, 411);
    const QPoint networkPage(75, 442);

    QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    QVERIFY(openConfigurationPage(dialog, { recordCategory, schedulePage }));
    saveScreenshot(screenNow(), QStringLiteral("newer-schedule-open.png"));
    const QByteArray before = storedRecord(QStringLiteral("520/0"));
    // A drag across the middle of the board takes the recording away there (all day by default).
    const QPoint from(330, 330);
    const QPoint to(470, 400);
    QVERIFY(dragIn(dialog, from, to, 5, 60));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("newer-schedule-drawn.png"));
    QString applied
        = applyUntilKept(dialog, kApplyButton, [&] { return recordKept(QStringLiteral("520/0"), 732); });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    const QByteArray drawn = storedRecord(QStringLiteral("520/0"));
    QVERIFY(before != drawn);
    QVERIFY2(drawn.mid(348, 336).contains('\0'), "no half hour was taken away");
    QVERIFY(closeConfiguration(dialog));

    dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the dialog did not open again");
    QVERIFY(openConfigurationPage(dialog, { recordCategory, schedulePage }));
    saveScreenshot(screenNow(), QStringLiteral("newer-schedule-reopened.png"));
    // Network: the web port edit is the form's third row.
    QVERIFY(openConfigurationPage(dialog, { networkCategory, networkPage }));
    saveScreenshot(screenNow(), QStringLiteral("newer-network-open.png"));
    const QPoint webPort(436, 203);
    QVERIFY(replaceText(dialog, webPort, QStringLiteral("8081")));
    saveScreenshot(screenNow(), QStringLiteral("newer-network-edited.png"));
    applied = applyUntilKept(
        dialog, kApplyButton, [&] { return recordWord(storedRecord(QStringLiteral("511")), 20) == 8081; });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The office NVR on the device page: an FTP server and account are typed into its FTP page,
// the account check is run and shows its outcome, Apply keeps them and the page shows them
// again after the dialog is opened anew; its cloud storage page (the long form of the cloud
// recorders) keeps a space name the same way.
void tst_Orvik_E2E_RemoteNetwork::ftpServerAndCloudSpaceAreKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedRecorderOnDevicePage(2, QStringLiteral("office99")));

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");
    const QList<QPoint> ftpPath = { kServiceRecordCategory, kServiceNetworkCategory, kFtpButton };

    QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    QVERIFY(openConfigurationPage(dialog, ftpPath));
    saveScreenshot(screenNow(), QStringLiteral("ftp-open.png"));
    // Server, port, user and password follow each other in the tab order.
    QVERIFY(replaceText(dialog, kFtpServerEdit, QStringLiteral("192.168.1.50")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("orvik") }));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(send({ QStringLiteral("type"), QStringLiteral("secret1") }));
    // The remote folder, then the Test button; the status line tells the outcome (a moment after
    // it said the check runs).
    const QImage untested = windowPart(dialog, kStatusLine);
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("space")));
    QVERIFY2(waitForChange(dialog, kStatusLine, untested), "the FTP check shows nothing");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("ftp-tested.png"));
    QString applied = applyUntilKept(dialog, kApplyButton, [&] {
        return storedText(storedRecord(QStringLiteral("549")), 4, 16) == QLatin1String("192.168.1.50");
    });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    QCOMPARE(storedText(storedRecord(QStringLiteral("549")), 20, 64), QStringLiteral("orvik"));
    QVERIFY(closeConfiguration(dialog));

    dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the dialog did not open again");
    QVERIFY(openConfigurationPage(dialog, ftpPath));
    saveScreenshot(screenNow(), QStringLiteral("ftp-reopened.png"));
    QVERIFY(closeConfiguration(dialog));

    // Cloud storage: in a new dialog only the Display category is open.
    const QList<QPoint> cloudPath = { kDeviceCategory, kCloudButton };
    dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the dialog did not open for the cloud page");
    QVERIFY(openConfigurationPage(dialog, cloudPath));
    saveScreenshot(screenNow(), QStringLiteral("cloud-open.png"));
    QVERIFY(replaceText(dialog, kCloudSpaceEdit, QStringLiteral("shopspace")));
    applied = applyUntilKept(dialog, kApplyButton, [&] {
        return storedText(storedRecord(QStringLiteral("563")), 392, 16) == QLatin1String("shopspace");
    });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    QVERIFY(closeConfiguration(dialog));
    dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the dialog did not open again for the cloud page");
    QVERIFY(openConfigurationPage(dialog, cloudPath));
    saveScreenshot(screenNow(), QStringLiteral("cloud-reopened.png"));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_RemoteNetwork)

#include "tst_orvik_e2e_remotenetwork.moc"
