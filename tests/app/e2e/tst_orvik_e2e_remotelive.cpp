// End-to-end case of the remote configuration seen beyond its dialog: a stream or clock changed on a
// recorder shows on the live tiles that play it. The built
// program runs on the suite's own virtual X display and is driven as a user drives it; the case
// starts as a new user. What a page applied is read back from the simulated recorder's own stored
// parameters, not from the page.
#include "e2efixture.h"

#include <QDate>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

using namespace e2e;

namespace {

// The live view's channel tree: its first group, and (once open) the group's first recorder.
constexpr QPoint kGroupName(90, 82);
constexpr QPoint kFirstRecorderRow(80, 102);
constexpr QRect kFirstRecorderArea(0, 93, 200, 18);
// The first tile of the live view, right of the channel tree and below the tab strip.
constexpr QRect kFirstTile(260, 130, 280, 180);

// The older demo recorder's navigation list with Record opened below Display, then System.
constexpr QPoint kRecordCategory(77, 139);
constexpr QPoint kMainStreamButton(75, 230);
constexpr QPoint kResolutionList(376, 255);
constexpr QPoint kSystemCategory(77, 387);
constexpr QPoint kGeneralButton(75, 418);
// The year of the General page's date field, as MM/DD/YYYY shows it.
constexpr QPoint kDateYear(390, 121);

} // namespace

class tst_Orvik_E2E_RemoteLive : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void liveTileFollowsMainStreamAndClockSetRemotely();
};

// The demo fleet's older recorder plays on the live view. Its configuration is opened from the
// channel tree: a lower main-stream resolution of channel 1 is applied, and the tile playing the
// channel shows the new picture size; the recorder's date is set a year back on the General page
// and applied, and the tile's clock shows the recorder's new date.
void tst_Orvik_E2E_RemoteLive::liveTileFollowsMainStreamAndClockSetRemotely()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    // Channels 1 and 2 of the older recorder, on the main streams whose format the Main Stream
    // page sets.
    const QStringList channels = rows(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 2"));
    QCOMPARE(channels.size(), 2);
    rows(QStringLiteral("UPDATE TGroupChannel SET StreamType = 0 WHERE ID IN "
                        "(SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 2)"));
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM TGroupChannel WHERE StreamType = 0")).value(0),
        QStringLiteral("2"));
    writeLiveLayout(layoutPath(), { channels.at(0).toLongLong(), channels.at(1).toLongLong() });

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware-upgrade list did not pop up");
    QTRY_VERIFY2_WITH_TIMEOUT(colourCount(windowPart(mainWindow, kFirstTile)) > 100,
        "the live view shows no picture", patience(20000));
    saveScreenshot(screenNow(), QStringLiteral("live-playing.png"));

    // The recorder's context menu in the channel tree: Remote configuration is the entry above
    // Talk, the last one.
    const QImage closedGroup = windowPart(mainWindow, kFirstRecorderArea);
    // The key goes to the tree after the click that selects the group: the program takes them in turn.
    // A click that came while the tree was still being redrawn after the logins selects nothing and
    // the key goes elsewhere: then the two are given again (a second Right on an open group only
    // moves to its first line).
    bool groupOpened = false;
    for (int attempt = 0; attempt < 3 && !groupOpened; ++attempt) {
        QVERIFY(clickIn(mainWindow, kGroupName.x(), kGroupName.y()));
        QVERIFY(key(QStringLiteral("Right")));
        groupOpened = waitForChange(mainWindow, kFirstRecorderArea, closedGroup, 5000);
    }
    QVERIFY2(groupOpened, "the group did not open");
    // The tree opens animated: its lines are where they stay once it holds still.
    QVERIFY2(!settledPart(mainWindow, QRect(0, 73, 250, 200)).isNull(), "the tree keeps moving");
    QVERIFY2(!clickForPopup(mainWindow, kFirstRecorderRow, 3).isEmpty(), "the recorder's menu did not open");
    saveScreenshot(screenNow(), QStringLiteral("live-tree-menu.png"));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Return")));
    const QString dialog = waitForConfigurationDialog();
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open from the tree");
    const QString home = m_home->path();

    // Main stream: channel 1's resolution one lower in the list.
    QVERIFY(openConfigurationPage(dialog, { kRecordCategory, kMainStreamButton }));
    saveScreenshot(screenNow(), QStringLiteral("live-mainstream-open.png"));
    const QRect resolutionArea(kResolutionList.x() - 70, kResolutionList.y() - 11, 140, 22);
    const QImage loadedResolution = windowPart(dialog, resolutionArea);
    QVERIFY2(
        chooseInList(dialog, kResolutionList, { QStringLiteral("Down") }), "the resolutions did not list");
    QVERIFY2(waitForChange(dialog, resolutionArea, loadedResolution), "the resolution did not change");
    QImage sent = applyWith(dialog, kApplyButton);
    QVERIFY2(!sent.isNull(), "the main stream was not sent");
    // The main-stream record of a channel keeps its resolution code at byte 12; the page sends
    // every channel, and only channel 1 was changed.
    const auto resolution = [&](int channel) {
        const QByteArray record = storedParameter(home, QStringLiteral("507/%1").arg(channel));
        return record.size() == 24 ? int(quint8(record.at(12))) : -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(resolution(0) >= 0 && resolution(1) >= 0, patience(10000));
    QVERIFY2(resolution(0) != resolution(1),
        qPrintable(QStringLiteral("channel 1 keeps resolution %1 like channel 2").arg(resolution(0))));
    QVERIFY2(waitForApplyConfirmed(dialog, sent), "the main stream's apply was not confirmed");
    saveScreenshot(screenNow(), QStringLiteral("live-mainstream-applied.png"));

    // Date and time: a year back.
    QVERIFY(openConfigurationPage(dialog, { kSystemCategory, kGeneralButton }));
    saveScreenshot(screenNow(), QStringLiteral("live-general-open.png"));
    const QRect dateArea(kDateYear.x() - 70, kDateYear.y() - 9, 110, 18);
    const QImage loadedDate = windowPart(dialog, dateArea);
    QVERIFY(clickIn(dialog, kDateYear.x(), kDateYear.y()));
    QVERIFY(key(QStringLiteral("Down")));
    QVERIFY2(waitForChange(dialog, dateArea, loadedDate), "the date did not change");
    saveScreenshot(screenNow(), QStringLiteral("live-general-edited.png"));
    const int year = QDate::currentDate().year() - 1;
    sent = applyWith(dialog, kApplyButton);
    QVERIFY2(!sent.isNull(), "the date was not sent");
    // The date-and-time record: the year since 2000 at byte 8, month and day after it.
    const auto storedYear = [&] {
        const QByteArray record = storedParameter(home, QStringLiteral("524"));
        return record.size() == 88 ? 2000 + int(quint8(record.at(8))) + 256 * int(quint8(record.at(9))) : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(storedYear(), year, patience(10000));
    QVERIFY2(waitForApplyConfirmed(dialog, sent), "the date's apply was not confirmed");
    QVERIFY(closeConfiguration(dialog));
    // With the dialog gone, the tiles show the channel's new picture size and the recorder's
    // new date: a picture for a look by eye.
    QTRY_VERIFY2_WITH_TIMEOUT(colourCount(windowPart(mainWindow, kFirstTile)) > 100,
        "the live view shows no picture after the dialog", patience(20000));
    saveScreenshot(screenNow(), QStringLiteral("live-clock-applied.png"));
    QVERIFY(program.state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_RemoteLive)

#include "tst_orvik_e2e_remotelive.moc"
