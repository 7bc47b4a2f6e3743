// End-to-end cases of what an operator's channel rights allow in the live view and in
// playback. The built program runs on the suite's own virtual X display and is driven as a user
// drives it; every case starts as a new user.
#include "e2efixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace e2e;

class tst_Orvik_E2E_Rights : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void operatorOpensOnlyGrantedChannels();
};

namespace {

// Where the refusal note shows: the display's bottom right corner, outside the main window.
constexpr QRect kNoteCorner(1090, 660, 180, 130);

} // namespace

// An operator may watch and play back the first two cameras of the demo fleet's first recorder
// and neither of the other two. In the live view the first camera opens and the third is
// refused with a note, its tile left dark; in playback the same two are ticked and searched,
// and only the first one plays.
void tst_Orvik_E2E_Rights::operatorOpensOnlyGrantedChannels()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QStringList cameras = rows(
        QStringLiteral("SELECT c.ID FROM TGroupChannel c JOIN TGroupDevice d ON d.ID = c.GroupDeviceID "
                       "WHERE d.Name = 'Shop DVR' ORDER BY c.NO"));
    QCOMPARE(cameras.size(), 4);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rights"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(
            query.prepare(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID, LoginTimes) "
                                         "SELECT ?, ?, 2, ID, 3 FROM TUser WHERE Name = ?")));
        query.addBindValue(QStringLiteral("watcher"));
        query.addBindValue(QStringLiteral("not-a-usable-hash"));
        query.addBindValue(QStringLiteral("admin"));
        QVERIFY(query.exec());
        for (int camera = 0; camera < cameras.size(); ++camera) {
            const int granted = camera < 2 ? 1 : 0;
            QVERIFY(query.prepare(QStringLiteral(
                "INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, Record, "
                "Playback, DownloadRecord, RemoteRecord, LocalPlayBack) "
                "SELECT ID, ?, ?, 0, 0, 0, ?, 0, 0, 0 FROM TUser WHERE Name = ?")));
            query.addBindValue(cameras.at(camera).toLongLong());
            query.addBindValue(granted);
            query.addBindValue(granted);
            query.addBindValue(QStringLiteral("watcher"));
            QVERIFY(query.exec());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rights"));
    QSettings(settingsPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("autoLogin/username"), QStringLiteral("watcher"));

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the operator's main window did not appear");
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("SELECT u.Name FROM TSystemLog l JOIN TUser u ON u.ID = "
                                                  "l.UserID WHERE l.LogType = 1 ORDER BY l.ID DESC LIMIT 1")),
        QStringList { QStringLiteral("watcher") }, patience(15000));
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware offer did not show");

    // What the main window shows, in its own coordinates.
    const auto page = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(WId(mainWindow.toULongLong()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };

    // Live view, the View menu's sixth line; its tree, 18 pixels a line: the group and the
    // first recorder opened by their arrows.
    QImage tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY2(!clickForPopup(mainWindow, kViewMenu).isEmpty(), "the View menu did not open");
    QVERIFY(clickIn(mainWindow, 178, 120));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "live view did not open");
    QVERIFY2(waitForDrawn(mainWindow, QRect(20, 73, 180, 18)), "the live view's tree shows no group");
    QVERIFY2(openTreeLine(mainWindow, QPoint(10, 82)), "the group did not open");
    QVERIFY2(openTreeLine(mainWindow, QPoint(30, 100)), "the recorder did not open");
    const QRect firstLiveTile(270, 76, 370, 296);
    const QRect secondLiveTile(648, 76, 370, 296);
    // The first camera, granted, plays in the first tile.
    QVERIFY(clickIn(mainWindow, 115, 118, 2));
    QTRY_VERIFY2_WITH_TIMEOUT(colourCount(page().copy(firstLiveTile)) > 100,
        "the granted camera does not play in the live view", patience(20000));
    // The third, refused: a note says so and no tile shows it.
    const QImage corner = screenNow().copy(kNoteCorner);
    QVERIFY(clickIn(mainWindow, 115, 154, 2));
    QTRY_VERIFY2_WITH_TIMEOUT(
        screenNow().copy(kNoteCorner) != corner, "no note refused the camera", patience(10000));
    saveScreenshot(screenNow(), QStringLiteral("rights-live.png"));
    QVERIFY(colourCount(page().copy(secondLiveTile)) < 10);

    // Playback, the View menu's seventh line: the same two cameras ticked, today searched.
    tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY2(!clickForPopup(mainWindow, kViewMenu).isEmpty(), "the View menu did not open again");
    QVERIFY(clickIn(mainWindow, 178, 142));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "the playback page did not open");
    QVERIFY2(waitForDrawn(mainWindow, QRect(20, 101, 180, 18)), "the playback tree shows no group");
    QVERIFY2(openTreeLine(mainWindow, QPoint(11, 110)), "the playback group did not open");
    QVERIFY2(openTreeLine(mainWindow, QPoint(29, 128)), "the playback recorder did not open");
    const QRect firstCamera(0, 137, 200, 18);
    const QRect thirdCamera(0, 173, 200, 18);
    const QImage firstUnticked = windowPart(mainWindow, firstCamera);
    const QImage thirdUnticked = windowPart(mainWindow, thirdCamera);
    QVERIFY(clickIn(mainWindow, 72, 146));
    QVERIFY(clickIn(mainWindow, 72, 182));
    QVERIFY2(waitForChange(mainWindow, firstCamera, firstUnticked)
            && waitForChange(mainWindow, thirdCamera, thirdUnticked),
        "the cameras were not ticked");
    // Green recording bars on a ruler row, one per searched tile.
    const auto rulerRowHasBars = [&](int y) {
        const QImage shown = page();
        for (int x = 290; x < 1020; x += 2) {
            const QColor pixel = shown.pixelColor(x, y);
            if (pixel.green() > 120 && pixel.red() < 100 && pixel.blue() < 100)
                return true;
        }
        return false;
    };
    // A picture in a tile: its middle no longer the empty tile's flat grey.
    const auto tilePlays = [&](int left) {
        const QImage shown = page();
        const QColor empty = shown.pixelColor(left - 5, 215);
        int differing = 0;
        for (int y = 100; y < 300; y += 10) {
            for (int x = left; x < left + 385; x += 10)
                differing += shown.pixelColor(x, y) != empty ? 1 : 0;
        }
        return differing > 100;
    };
    QVERIFY(clickIn(mainWindow, 104, 727));
    QTRY_VERIFY2_WITH_TIMEOUT(rulerRowHasBars(592) && rulerRowHasBars(617),
        "today's search put no bars on the ruler", patience(20000));
    QVERIFY(clickIn(mainWindow, 413, 708));
    QTRY_VERIFY2_WITH_TIMEOUT(tilePlays(215), "the granted camera does not play back", patience(20000));
    // The refused camera's tile stays empty for as long as the granted one took, and more.
    QVERIFY(!QTest::qWaitFor([&] { return tilePlays(625); }, 3000));
    saveScreenshot(screenNow(), QStringLiteral("rights-playback.png"));
    QVERIFY(program.state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_Rights)

#include "tst_orvik_e2e_rights.moc"
