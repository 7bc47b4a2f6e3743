// End-to-end cases of the remote configuration's schedule, motion and account pages of an older
// recorder. The built program runs on the suite's own virtual X display and is driven as a user
// drives it; every case starts as a new user. What a page applied is read back from the simulated
// recorder's own stored parameters, not from the page.
#include "e2efixture.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace e2e;

namespace {

// The navigation list of the older demo recorder as a case opens it: Display is open when the
// dialog comes, Record and then Alarm are opened below it, then System.
constexpr QPoint kRecordCategory(77, 139);
constexpr QPoint kScheduleButton(75, 200);
constexpr QPoint kAlarmCategory(77, 323);
constexpr QPoint kMotionButton(75, 354);
constexpr QPoint kSystemCategory(77, 447);
constexpr QPoint kUsersButton(75, 508);
// The schedule page's motion-recording row: hour cells 24 px apart, hour 0 at x 215.
constexpr int kMotionRowY = 356;
constexpr int kHourZeroX = 215;
constexpr int kHourWidth = 24;
// The motion page's Clear button and its preview, where the area is drawn.
constexpr QPoint kMotionClear(744, 468);
constexpr QRect kMotionPreview(471, 152, 374, 298);
// The users page: the account list's second row, the password and its confirmation, and the
// Playback row's channel 2.
constexpr QPoint kSecondAccount(230, 155);
constexpr QPoint kPasswordEdit(742, 181);
constexpr QPoint kConfirmEdit(742, 210);
constexpr QPoint kPlaybackChannel2(230, 517);

// The fleet beside the program, with the older recorder giving each account an editor of its
// own (the per-user account list of its information record).
QByteArray fleetWithAccountEditor()
{
    QFile file(programFolder() + QStringLiteral("/kvfleet.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject fleet = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray recorders = fleet.value(QStringLiteral("recorders")).toArray();
    if (recorders.isEmpty())
        return {};
    QJsonObject older = recorders.first().toObject();
    older.insert(QStringLiteral("deviceInfo"), QJsonObject { { QStringLiteral("173"), 1 } });
    recorders[0] = older;
    fleet.insert(QStringLiteral("recorders"), recorders);
    return QJsonDocument(fleet).toJson();
}

// The motion cells a stored motion record marks, and how many cells its grid has.
struct MotionArea
{
    int marked = 0;
    int cells = 0;
    bool firstCellMarked = false;
};

MotionArea motionArea(const QByteArray& record)
{
    MotionArea area;
    if (record.size() < 272)
        return area;
    const int rows = quint8(record.at(52));
    const int columns = quint8(record.at(53));
    area.cells = rows * columns;
    // Grids of more cells than the short mask holds use the long one.
    const int offset = area.cells > 256 ? 72 : 20;
    for (int bit = 0; bit < area.cells && offset + bit / 8 < record.size(); ++bit) {
        if ((quint8(record.at(offset + bit / 8)) >> (bit % 8)) & 1) {
            ++area.marked;
            area.firstCellMarked = area.firstCellMarked || bit == 0;
        }
    }
    return area;
}

} // namespace

class tst_Orvik_E2E_RemoteSystem : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void olderRecorderKeepsScheduleMotionAreaAndAccountRights();
};

// The device page opens the configuration of the older demo recorder. Motion recording is
// dragged over four hours of Sunday's schedule, the motion area is cleared and a part of it drawn
// over the preview, and the second account is given playback of channel 2 on the Users page (with
// its password typed anew, as the page asks of an account whose password is on); each is applied
// in turn. The recorder keeps all three.
void tst_Orvik_E2E_RemoteSystem::olderRecorderKeepsScheduleMotionAreaAndAccountRights()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    const QByteArray fleet = fleetWithAccountEditor();
    QVERIFY(!fleet.isEmpty());
    const QString fleetPath = m_home->filePath(QStringLiteral("account-fleet.json"));
    {
        QFile file(fleetPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(fleet), fleet.size());
    }
    QVERIFY(seedFrontShopOnDevicePage());

    qputenv("QKV_ADAPTER_FLEET", QFile::encodeName(fleetPath));
    QProcess program;
    startProgram(program, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels, QString(), true);
    const ProgramLog printed(program);
    qunsetenv("QKV_ADAPTER_FLEET");
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = reachFrontShop(program);
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");
    const QString home = m_home->path();

    const QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");

    // Schedule: motion recording from 8 to 12 o'clock on Sunday, channel 1.
    QVERIFY(openConfigurationPage(dialog, { kRecordCategory, kScheduleButton }));
    saveScreenshot(screenNow(), QStringLiteral("older-schedule-open.png"));
    const QRect motionHours(QPoint(kHourZeroX + 8 * kHourWidth, kMotionRowY - 4),
        QPoint(kHourZeroX + 11 * kHourWidth, kMotionRowY + 4));
    const QImage emptyHours = windowPart(dialog, motionHours);
    QVERIFY(dragIn(dialog, QPoint(kHourZeroX + 8 * kHourWidth, kMotionRowY),
        QPoint(kHourZeroX + 11 * kHourWidth, kMotionRowY), 6, 60));
    QVERIFY2(waitForChange(dialog, motionHours, emptyHours), "the dragged hours are not marked");
    saveScreenshot(screenNow(), QStringLiteral("older-schedule-drawn.png"));
    QImage sent = applyWith(dialog, kApplyButton);
    QVERIFY2(!sent.isNull(), "the schedule was not sent");
    // The motion row's Sunday word: rows of eight weekday words from byte 8, motion second.
    const auto sundayMotion
        = [&] { return recordWord(storedParameter(home, QStringLiteral("520/0")), 8 + 8 * 4); };
    QTRY_COMPARE_WITH_TIMEOUT(sundayMotion(), qint32(0xF00), patience(10000));
    QVERIFY2(waitForApplyConfirmed(dialog, sent), "the schedule's apply was not confirmed");

    // Motion: the whole area cleared, then the upper left part of the preview drawn.
    QVERIFY(openConfigurationPage(dialog, { kAlarmCategory, kMotionButton }));
    saveScreenshot(screenNow(), QStringLiteral("older-motion-open.png"));
    // The preview plays, so the edit is read from Apply, which turns enabled once the page
    // differs from what the recorder sent.
    const QImage unchanged = windowPart(dialog, kApplyArea);
    QVERIFY(clickIn(dialog, kMotionClear.x(), kMotionClear.y()));
    const QPoint areaFrom = kMotionPreview.topLeft() + QPoint(60, 50);
    const QPoint areaTo = kMotionPreview.topLeft() + QPoint(170, 140);
    QVERIFY(dragIn(dialog, areaFrom, areaTo, 6, 60));
    QVERIFY2(waitForChange(dialog, kApplyArea, unchanged), "the motion page does not count as edited");
    saveScreenshot(screenNow(), QStringLiteral("older-motion-drawn.png"));
    sent = applyWith(dialog, kApplyButton);
    QVERIFY2(!sent.isNull(), "the motion area was not sent");
    QTRY_VERIFY_WITH_TIMEOUT(storedParameter(home, QStringLiteral("516/0")).size() == 272, patience(10000));
    const MotionArea area = motionArea(storedParameter(home, QStringLiteral("516/0")));
    QVERIFY2(area.cells > 0, "the stored motion record has no grid");
    QVERIFY2(area.marked > 0, "no cell of the drawn area was kept");
    QVERIFY2(area.marked < area.cells / 4,
        qPrintable(QStringLiteral("%1 of %2 cells kept").arg(area.marked).arg(area.cells)));
    QVERIFY2(!area.firstCellMarked, "the cleared corner is still marked");
    QVERIFY2(waitForApplyConfirmed(dialog, sent), "the motion apply was not confirmed");

    // Users: the second account ("guard") may also play back channel 2.
    QVERIFY(openConfigurationPage(dialog, { kSystemCategory, kUsersButton }));
    const QRect secondAccountRow(kSecondAccount.x() - 60, kSecondAccount.y() - 7, 120, 14);
    QVERIFY2(clickAndWaitForChange(dialog, kSecondAccount, secondAccountRow),
        "the second account was not selected");
    saveScreenshot(screenNow(), QStringLiteral("older-users-guard.png"));
    QVERIFY(clickIn(dialog, kPlaybackChannel2.x(), kPlaybackChannel2.y()));
    QVERIFY(clickIn(dialog, kPasswordEdit.x(), kPasswordEdit.y()));
    QVERIFY(typeText(QStringLiteral("Guard1")));
    QVERIFY(clickIn(dialog, kConfirmEdit.x(), kConfirmEdit.y()));
    QVERIFY(typeText(QStringLiteral("Guard1")));
    // The sixth mark of the confirmation, where the empty field has no cursor.
    QVERIFY2(waitForDrawn(dialog, QRect(kConfirmEdit.x() - 42, kConfirmEdit.y() - 5, 14, 10)),
        "the confirmation was not typed in full");
    saveScreenshot(screenNow(), QStringLiteral("older-users-edited.png"));
    sent = applyWith(dialog, kApplyButton);
    QVERIFY2(!sent.isNull(), "the accounts were not sent");
    // The account record: its name at byte 24, the live-view and playback channel masks at 44, 48.
    const auto guard = [&] { return storedParameter(home, QStringLiteral("505/1")); };
    QTRY_COMPARE_WITH_TIMEOUT(recordWord(guard(), 48), qint32(0x3), patience(10000));
    QCOMPARE(guard().mid(24, 6), QByteArray("guard\0", 6));
    QCOMPARE(recordWord(guard(), 44), qint32(0x3));
    QVERIFY2(waitForApplyConfirmed(dialog, sent), "the accounts' apply was not confirmed");
    QVERIFY(closeConfiguration(dialog));
    // Each apply sent its own page only: the earlier ones are still as they were applied.
    QCOMPARE(sundayMotion(), qint32(0xF00));
    QCOMPARE(motionArea(storedParameter(home, QStringLiteral("516/0"))).marked, area.marked);

    // The pages, their applies and the client's end print nothing below a warning.
    QVERIFY(program.state() == QProcess::Running);
    program.terminate();
    QVERIFY2(program.waitForFinished(patience(20000)), "the client did not end on the stop signal");
    QCOMPARE(program.exitCode(), 0);
    const QStringList quiet = linesBelowWarning(printed.text() + program.readAllStandardOutput());
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet.join(QLatin1Char('\n'))));
}

KV_E2E_MAIN(tst_Orvik_E2E_RemoteSystem)

#include "tst_orvik_e2e_remotesystem.moc"
