// End-to-end cases of remote playback and record download. The built program runs on the suite's own virtual
// X display and is driven as a user drives it; every case starts as a new user.
#include "e2efixture.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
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

// Record files (.264, .avi) anywhere below a folder.
QStringList recordFilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, { QStringLiteral("*.264"), QStringLiteral("*.avi") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// A day the first demo recorder holds recordings of from start to end, and an hour of it that,
// with the next one, is clear of its gaps; read from the fleet file's description of its
// recordings. The day is yesterday: a finished day, whatever the hour of the run. `hour` is -1
// when the recorder holds no such day.
struct RecordedHour
{
    QDate day;
    int hour = -1;
};

RecordedHour recordedHour()
{
    QFile file(programFolder() + QStringLiteral("/kvfleet.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject recordings = QJsonDocument::fromJson(file.readAll())
                                       .object()
                                       .value(QStringLiteral("recorders"))
                                       .toArray()
                                       .first()
                                       .toObject()
                                       .value(QStringLiteral("recordings"))
                                       .toObject();
    const QJsonValue channels = recordings.value(QStringLiteral("channels"));
    const bool firstChannelRecords = channels.isUndefined() || channels.toString() == QLatin1String("all")
        || channels.toArray().contains(0);
    if (recordings.isEmpty() || !firstChannelRecords || recordings.value(QStringLiteral("days")).toInt(7) < 2
        || recordings.value(QStringLiteral("type")).toInt(1) == 0
        || recordings.value(QStringLiteral("emptyDays")).toArray().contains(1))
        return {};
    const auto secondOfDay = [](const QJsonValue& time) {
        return QTime::fromString(time.toString(), QStringLiteral("hh:mm")).msecsSinceStartOfDay() / 1000;
    };
    const QJsonArray gaps = recordings.value(QStringLiteral("gaps")).toArray();
    for (int hour = 9; hour < 22; ++hour) {
        bool clear = true;
        for (const QJsonValue& gap : gaps) {
            const QJsonObject span = gap.toObject();
            clear = clear
                && (secondOfDay(span.value(QStringLiteral("from"))) >= (hour + 2) * 3600
                    || secondOfDay(span.value(QStringLiteral("to"))) <= hour * 3600);
        }
        if (clear)
            return { QDate::currentDate().addDays(-1), hour };
    }
    return {};
}

// The playback page's calendar (window coordinates of a 1024 x 768 main window): its top-left
// corner, and its day cells, six weeks of seven below the month and weekday rows.
constexpr QPoint kCalendarOrigin(2, 512);
// The channel tree's first row, the group, on the playback page; the control panel's picture
// before.
constexpr QRect kPlaybackGroupRow(0, 101, 200, 18);
constexpr int kCalendarCellsTop = 51;
constexpr double kCalendarCellWidth = 177.0 / 7;
constexpr double kCalendarCellHeight = 147.0 / 6;

// Where the calendar, showing the month of `today`, has the cell of the day before it. The
// first day of the month stands in the column of its weekday (Sunday first), on the second row
// when it is a Sunday, so the day before is always on the grid.
QPoint calendarCellOfDayBefore(const QDate& today)
{
    const int index = QDate(today.year(), today.month(), 1).dayOfWeek() + today.day() - 2;
    return kCalendarOrigin
        + QPoint(3 + int((index % 7 + 0.5) * kCalendarCellWidth),
            kCalendarCellsTop + int((index / 7 + 0.5) * kCalendarCellHeight));
}

} // namespace

class tst_Orvik_E2E_Playback : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void playbackPagePlaysTodayAndAsksAtExit();
    void playedChannelDownloadsToTheRecordFolder();
};

// With the demo fleet placed in its group, the View menu opens remote playback; a channel is
// ticked, today searched and played; closing the client asks about the running playback. The
// run prints nothing below a warning.
void tst_Orvik_E2E_Playback::playbackPagePlaysTodayAndAsksAtExit()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();

    QProcess program;
    startProgram(program, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels, QString(), true);
    const ProgramLog printed(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");

    // View menu: playback is its seventh line (three sizes, a separator, control panel, live
    // view), each line 22 pixels high below the menu bar.
    const QImage panelRow = windowPart(mainWindow, kPlaybackGroupRow);
    QVERIFY(clickIn(mainWindow, kViewMenu.x(), kViewMenu.y()));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("playback-menu.png"));
    const QImage tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(clickIn(mainWindow, 178, 142));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "the playback page did not open");
    QVERIFY2(waitForChange(mainWindow, kPlaybackGroupRow, panelRow), "the channel tree did not show");
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("playback-page.png"));

    // The channel tree, 18 pixels a line: the group opened by its arrow, then the first
    // recorder by its own, and its first channel ticked.
    QVERIFY(clickIn(mainWindow, 11, 110));
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 29, 128));
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 72, 146));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("playback-ticked.png"));

    // What the page shows, in the window's own coordinates.
    const auto page = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(WId(mainWindow.toULongLong()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // Green recording bars on the ruler's first row.
    const auto rulerHasBars = [&] {
        const QImage shown = page();
        for (int x = 290; x < 1020; x += 2) {
            const QColor pixel = shown.pixelColor(x, 592);
            if (pixel.green() > 120 && pixel.red() < 100 && pixel.blue() < 100)
                return true;
        }
        return false;
    };
    // A picture in the first tile: its middle is no longer the empty tile's flat grey.
    const auto firstTilePlays = [&] {
        const QImage shown = page();
        const QColor empty = shown.pixelColor(210, 215);
        int differing = 0;
        for (int y = 100; y < 300; y += 10) {
            for (int x = 215; x < 600; x += 10)
                differing += shown.pixelColor(x, y) != empty ? 1 : 0;
        }
        return differing > 100;
    };
    QVERIFY(!rulerHasBars());
    QVERIFY(!firstTilePlays());

    // Search, under the calendar (today is already chosen), then play.
    QVERIFY(clickIn(mainWindow, 104, 727));
    QTRY_VERIFY2_WITH_TIMEOUT(rulerHasBars(), "today's search put no bars on the ruler", patience(20000));
    saveScreenshot(screenNow(), QStringLiteral("playback-searched.png"));
    QVERIFY(clickIn(mainWindow, 413, 708));
    QTRY_VERIFY2_WITH_TIMEOUT(firstTilePlays(), "the first tile shows no picture", patience(20000));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("playback-playing.png"));

    // The close button asks about the running playback; yes ends the client in order.
    const int width = windowWidth(mainWindow);
    QVERIFY(width > 100);
    QVERIFY(clickIn(mainWindow, width - 12, 14));
    const QString question = waitForNamed(englishText(1622));
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("playback-exit-question.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(program.waitForFinished(patience(20000)), "the client did not end after yes");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QStringList quiet = linesBelowWarning(printed.text() + program.readAllStandardOutput());
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet.join(QLatin1Char('\n'))));
}

// The playback page plays yesterday's recordings of the demo fleet's first channel (a whole day
// of them at any hour); the tile's context menu opens the download dialog, which fetches files
// into the dated record folder.
void tst_Orvik_E2E_Playback::playedChannelDownloadsToTheRecordFolder()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    // The day played and the span by date come from what the recorder holds.
    const RecordedHour recorded = recordedHour();
    QVERIFY2(recorded.hour >= 0, "the first demo recorder holds no whole day of recordings");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    // The offer would cover the download dialog, whose buttons the case reads.
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware-upgrade list did not pop up");

    // As the playback case does: View menu, playback, the first channel ticked, the day chosen,
    // searched, played.
    const QImage panelRow = windowPart(mainWindow, kPlaybackGroupRow);
    QVERIFY(clickIn(mainWindow, kViewMenu.x(), kViewMenu.y()));
    QTest::qWait(500);
    const QImage tabs = windowPart(mainWindow, kTabStrip);
    QVERIFY(clickIn(mainWindow, 178, 142));
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "the playback page did not open");
    QVERIFY2(waitForChange(mainWindow, kPlaybackGroupRow, panelRow), "the channel tree did not show");
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 11, 110));
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 29, 128));
    QTest::qWait(500);
    QVERIFY(clickIn(mainWindow, 72, 146));
    QTest::qWait(500);
    const QPoint dayCell = calendarCellOfDayBefore(recorded.day.addDays(1));
    QVERIFY(clickIn(mainWindow, dayCell.x(), dayCell.y()));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("download-day-chosen.png"));
    const QRect ruler(290, 585, 730, 14);
    const QImage emptyRuler = windowPart(mainWindow, ruler);
    QVERIFY(clickIn(mainWindow, 104, 727));
    QVERIFY2(
        waitForChange(mainWindow, ruler, emptyRuler, 20000), "the day's search put nothing on the ruler");
    QTest::qWait(500);
    const QRect tile(215, 100, 385, 200);
    const QImage stillTile = windowPart(mainWindow, tile);
    QVERIFY(clickIn(mainWindow, 413, 708));
    QVERIFY2(waitForChange(mainWindow, tile, stillTile, 20000), "the first tile shows no picture");
    // Playing: the picture moves on.
    QVERIFY2(waitForChange(mainWindow, tile, windowPart(mainWindow, tile)),
        "the first tile's picture stands still");

    // The tile's context menu: Download is its entry above Full screen, the last.
    QVERIFY(send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow, QStringLiteral("400"),
        QStringLiteral("200") }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("3") }));
    QTest::qWait(800);
    saveScreenshot(screenNow(), QStringLiteral("download-menu.png"));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Return")));
    const QString dialog = waitForNamed(englishText(1147));
    QVERIFY2(!dialog.isEmpty(), "the download dialog did not open");
    // The dialog shows the day's files (its second row, below the selected first one).
    const QRect secondRow(24, 145, 580, 24);
    QTRY_VERIFY2_WITH_TIMEOUT(darkPixels(windowPart(dialog, secondRow)) > 50,
        "the download dialog lists no files", patience(10000));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("download-dialog.png"));
    const QStringList before = recordFilesBelow(m_home->path());

    // While a batch runs its Stop button is enabled, its text dark; idle, it is greyed. Its look
    // when the list shows is no reference for idle: on a busy machine that part of the dialog may
    // not be drawn yet, and a case that waited for that look again never saw its batch end.
    const QRect stopButton(443, 590, 90, 25);
    const auto stopEnabled = [&] { return darkPixels(windowPart(dialog, stopButton)) > 20; };
    QVERIFY2(QTest::qWaitFor([&] { return !stopEnabled(); }, patience(10000)), "the dialog stays busy");
    const auto newFiles = [&] {
        QStringList files = recordFilesBelow(m_home->path());
        for (const QString& old : before)
            files.removeAll(old);
        return files;
    };
    // Empty when the batch started and ended, else what went wrong.
    const auto batchEnds = [&](const QString& what) -> QString {
        if (!QTest::qWaitFor(stopEnabled, patience(15000)))
            return what + QStringLiteral(" did not start");
        QTest::qWait(1000);
        saveScreenshot(screenNow(), QStringLiteral("download-%1-progress.png").arg(what));
        if (!QTest::qWaitFor([&] { return !stopEnabled(); }, patience(180000)))
            return what + QStringLiteral(" did not end");
        return QString();
    };

    // By files: rows 4 and 10 ticked (window coordinates of the dialog, whose title bar is 30
    // high), then Download.
    QVERIFY(clickIn(dialog, 33, 217));
    QVERIFY(clickIn(dialog, 33, 397));
    QTest::qWait(300);
    QVERIFY(clickIn(dialog, 387, 602));
    QString failure = batchEnds(QStringLiteral("files"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QStringList fetched = newFiles();
    QCOMPARE(fetched.size(), 2);
    saveScreenshot(screenNow(), QStringLiteral("download-files-done.png"));

    // By date: the span box ticked, the start at the recorded hour and the end an hour later, on
    // the played day (the edits show it at the clock's time; each edit's hours are reached from
    // its first section, stepped down to 0, where a section stops without carrying into the next,
    // and up to the hour), then Download.
    QVERIFY(clickIn(dialog, 197, 52));
    QTest::qWait(500);
    QVERIFY(clickIn(dialog, 40, 127));
    QTest::qWait(300);
    for (const auto& [x, hour] : { std::pair { 128, recorded.hour }, std::pair { 288, recorded.hour + 1 } }) {
        QVERIFY(clickIn(dialog, x, 127));
        QTest::qWait(200);
        QVERIFY(key(QStringLiteral("Home")));
        for (int i = 0; i < 3; ++i)
            QVERIFY(key(QStringLiteral("Tab")));
        for (int i = 0; i < 23; ++i)
            QVERIFY(key(QStringLiteral("Down")));
        for (int i = 0; i < hour; ++i)
            QVERIFY(key(QStringLiteral("Up")));
    }
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("download-date-span.png"));
    QVERIFY(clickIn(dialog, 387, 602));
    failure = batchEnds(QStringLiteral("date"));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    fetched = newFiles();
    QVERIFY2(fetched.size() >= 3, qPrintable(fetched.join(QLatin1Char(' '))));
    saveScreenshot(screenNow(), QStringLiteral("download-date-done.png"));

    // Every file lies in the record folder of the played day's date and is not empty.
    const QString played = recorded.day.toString(QStringLiteral("yyyyMMdd"));
    for (const QString& file : std::as_const(fetched)) {
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        QCOMPARE(QFileInfo(file).dir().dirName(), played);
    }
    QVERIFY(program.state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_Playback)

#include "tst_orvik_e2e_playback.moc"
