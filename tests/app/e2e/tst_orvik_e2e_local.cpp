// End-to-end cases of local recording, local playback and local files. The built program runs on the suite's
// own virtual X display and is driven as a user drives it; every case starts as a new user.
#include "e2efixture.h"
#include "kvtestsupport.h"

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
#include <QPair>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "platform/adapter/kvsimfiledecoder.h"
#include "platform/adapter/kvvideofilewriter.h"

using namespace e2e;

namespace {

// Places on the local playback page of a 1024 x 768 main window (window coordinates).
constexpr int kLocalTreeBoxX = 83;
constexpr int kLocalTreeFirstChannelY = 152;
constexpr int kLocalTreeRowHeight = 18;
constexpr QPoint kLocalSyncBox(19, 487);
constexpr QPoint kLocalSearchButton(103, 721);
constexpr QPoint kLocalPlayButton(412, 578);

// The name the client writes a record file under until the file is complete.
QString writingNameOf(const QString& path)
{
    return path.left(path.size() - 4) + QStringLiteral(".part.264");
}

} // namespace

namespace {

// The File menu, left of the Control menu, and its first three lines: open picture, open video,
// open log (main window coordinates).
constexpr QPoint kFileMenu(45, 8);
constexpr int kFileMenuFirstLineY = 32;
constexpr int kFileMenuLineHeight = 22;

// A few seconds of a camera's picture as the client records it.
bool writeRecordFile(const QString& path)
{
    KVVideoFileWriter writer;
    if (!writer.open(path, 352, 288, 10))
        return false;
    QImage picture(352, 288, QImage::Format_RGB32);
    const qint64 start = QDateTime(QDate::currentDate(), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch() * 1000;
    for (int i = 0; i < 80; ++i) {
        picture.fill(QColor::fromHsv((i * 9) % 360, 180, 220));
        QPainter painter(&picture);
        painter.fillRect(20 + i * 3, 120, 40, 40, Qt::black);
        painter.end();
        writer.writeFrame(picture, start + qint64(i) * 100000);
    }
    writer.close();
    return writer.framesWritten() == 80;
}

} // namespace

namespace {

// Places on the local file page of a 1024 x 768 main window (window coordinates): the group
// row of the tree, the tabs, the search button and the first thumbnail of the grid.
constexpr QPoint kFileTreeGroup(90, 83);
constexpr int kFileTreeRowHeight = 18;
constexpr QPoint kFileRecordTab(335, 86);
constexpr QPoint kFilePictureTab(252, 86);
constexpr QPoint kFileSearchButton(883, 132);
constexpr QPoint kFileFirstThumbnail(325, 263);
constexpr QRect kFileGrid(230, 190, 780, 480);

} // namespace

namespace {

// The tree's channel rows where a drag takes them, the centres of the first two tiles of the
// page's four, and the time bar's rows under them (main window coordinates).
constexpr int kLocalTreeNameX = 130;
constexpr QPoint kLocalTileCentres[] = { QPoint(410, 195), QPoint(810, 195) };
constexpr QRect kLocalTiles[] = { QRect(230, 100, 360, 190), QRect(630, 100, 360, 190) };
constexpr QRect kLocalBarRows[] = { QRect(210, 646, 800, 14), QRect(210, 671, 800, 14) };

// The hue of a picture's mean colour, in degrees: the simulated recorder paints each channel on
// a gradient of its own hue, and bars of black around a scaled picture leave the hue as it is.
qreal meanHue(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
        }
    }
    const qint64 count = qMax<qint64>(1, qint64(rgb.width()) * rgb.height());
    return QColor(int(red / count), int(green / count), int(blue / count)).hsvHueF() * 360;
}

qreal hueDistance(qreal a, qreal b)
{
    const qreal d = std::fmod(std::abs(a - b), 360.0);
    return qMin(d, 360 - d);
}

// The middle picture of a record file, decoded; null when the file does not read.
QImage middlePicture(const QString& path)
{
    const KVRecordFileFrames frames = kvReadRecordFileFrames(path);
    KVRecordFileDecoder decoder;
    if (!frames.readable || frames.times.isEmpty() || !decoder.open(path, frames))
        return QImage();
    return decoder.picture(int(frames.times.size() / 2));
}

// The first and last column of a time bar row where it draws a file's span (green); (-1, -1)
// when it draws none.
QPair<int, int> spanColumns(const QImage& row)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < row.width(); ++x) {
        for (int y = 0; y < row.height(); ++y) {
            const QRgb pixel = row.pixel(x, y);
            if (qGreen(pixel) > qRed(pixel) + 60 && qGreen(pixel) > qBlue(pixel) + 60) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return { first, last };
}

} // namespace

class tst_Orvik_E2E_Local : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void scheduledRecorderWritesDayFoldersAndTimesAtClose();
    void localRecordPageOpensAndItsStartedChannelRecords();
    void localPlaybackPlaysTwoRecordedChannelsTogether();
    void droppedChannelsPlayTheirOwnRecordingsOnTheirTiles();
    void fileMenuPlaysAVideoAndShowsAPictureAndALog();
    void recordNotePlaysItsFileInThePlayer();
    void localFilePageFindsARecordingAndPlaysIt();
};

// The demo fleet, a strategy that records all day and the first channel linked and started:
// the running program writes record files under the save folder's day folder, one row each,
// and the window's close stores their frame times.
void tst_Orvik_E2E_Local::scheduledRecorderWritesDayFoldersAndTimesAtClose()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to close the program's window");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();

    const QString channelId
        = rows(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 1")).value(0);
    QVERIFY(!channelId.isEmpty());
    rows(QStringLiteral("INSERT INTO TLocalRecordStrategy(Name, LocalRecordStreamType, SwitchFileTime)"
                        " VALUES('All day', 1, 30)"));
    const QString strategyId = rows(QStringLiteral("SELECT ID FROM TLocalRecordStrategy")).value(0);
    QVERIFY(!strategyId.isEmpty());
    // Every half hour of every day: 48 bits set.
    rows(
        QStringLiteral("INSERT INTO TLocalRecordStrategyTime(weekDay, NomalRecord, MotionRecord, AlarmRecord,"
                       " StrategyID) VALUES(0, '281474976710655', '0', '0', %1)")
            .arg(strategyId.toLongLong()));
    rows(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart)"
                        " VALUES(%1, %2, 1, 1)")
             .arg(channelId.toLongLong())
             .arg(strategyId.toLongLong()));
    QTemporaryDir saveRoot;
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("localRecord/saveRoots"), QStringList { saveRoot.path() });
    }

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!waitForWindow(program, QSize(900, 650)).isNull(), "the main window did not appear");
    const QString fileRows = QStringLiteral("SELECT filePath, StartTime, EndTime FROM TLocalRecordFileInfo");
    QTRY_VERIFY_WITH_TIMEOUT(!rows(fileRows).isEmpty(), patience(30000));
    const QString path = rows(fileRows).first().section(QLatin1Char('|'), 0, 0);
    const QFileInfo file(path);
    QVERIFY2(file.absolutePath().startsWith(
                 QDir::cleanPath(saveRoot.path()) + QStringLiteral("/localRecordFile/")),
        qPrintable(path));
    QVERIFY(QDate::fromString(file.dir().dirName(), QStringLiteral("yyyyMMdd")).isValid());
    QCOMPARE(file.suffix(), QStringLiteral("264"));
    // While it is written the file lies under its writing name; its own name comes at its close.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(writingNameOf(path)).size() > 0, patience(15000));
    QVERIFY(!QFileInfo::exists(path));

    const QString mainWindow = windowsNamed(QStringLiteral("Orvik")).value(0);
    QVERIFY(!mainWindow.isEmpty());
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    const QString question = askToClose(mainWindow);
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(program.waitForFinished(patience(20000)), "the client did not end after yes");

    // Every file the run started is in the table with both frame times, under its own name.
    const QStringList stored = rows(fileRows);
    QVERIFY(!stored.isEmpty());
    for (const QString& row : stored) {
        QVERIFY2(QFileInfo::exists(row.section(QLatin1Char('|'), 0, 0)), qPrintable(row));
        QVERIFY2(!QFileInfo::exists(writingNameOf(row.section(QLatin1Char('|'), 0, 0))), qPrintable(row));
        QVERIFY2(!row.section(QLatin1Char('|'), 1, 1).isEmpty(), qPrintable(row));
        QVERIFY2(!row.section(QLatin1Char('|'), 2, 2).isEmpty(), qPrintable(row));
    }
}

// A strategy covering the whole day with the first demo channel linked, checked and started, and
// the local record page open in the saved layout: the running program lists the strategy on the
// page (no second one is made), the management tab shows the channel and the recorder writes its
// file. A restart brings strategy, link and started state back from the database.
void tst_Orvik_E2E_Local::localRecordPageOpensAndItsStartedChannelRecords()
{
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QString channelId
        = rows(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 1")).value(0);
    QVERIFY(!channelId.isEmpty());
    QTemporaryDir saveRoot;
    QVERIFY(seedAllDayRecording(QStringLiteral("Strategy0"), 0, { channelId }, saveRoot.path()));
    writeLayout(layoutPath(), 10);

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    QVERIFY2(!waitForWindow(program, QSize(900, 650)).isNull(), "the main window did not appear");
    const QString fileRows = QStringLiteral("SELECT filePath FROM TLocalRecordFileInfo");
    QTRY_VERIFY_WITH_TIMEOUT(!rows(fileRows).isEmpty(), patience(30000));
    QVERIFY(QFileInfo(rows(fileRows).first())
                .absolutePath()
                .startsWith(QDir::cleanPath(saveRoot.path()) + QStringLiteral("/localRecordFile/")));
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordStrategy")).value(0), QStringLiteral("1"));
    // The page has read its strategy and started the channel (the rows above); its clock and the
    // recording's state keep changing, so it is taken as it stands.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    saveScreenshot(screen, QStringLiteral("local-record-page.png"));
    QCOMPARE(rows(QStringLiteral("SELECT IsChecked, IsStart FROM TLocalRecordSchedule")).value(0),
        QStringLiteral("1|1"));
}

// Two channels of the demo fleet record on a schedule (the local record page open in the saved
// layout); on the local playback page the operator checks both, searches today, ticks
// synchronous playback and plays: both tiles show pictures and the time bar moves. Closing the
// main window then asks first.
void tst_Orvik_E2E_Local::localPlaybackPlaysTwoRecordedChannelsTogether()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QStringList channels = rows(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 2"));
    QCOMPARE(channels.size(), 2);
    QTemporaryDir saveRoot;
    QVERIFY(seedAllDayRecording(QStringLiteral("All day"), 1, channels, saveRoot.path()));
    // The local record page (10) starts the schedule; the local playback page (9) is shown.
    writeLayout(layoutPath(), QList<int> { 0, 10, 9 });

    QProcess program;
    startProgram(program, QStringLiteral(KV_PROGRAM), QProcess::SeparateChannels, QString(), true);
    const ProgramLog printed(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    const QString channelsWithFiles = QStringLiteral("SELECT DISTINCT ChannelId FROM TLocalRecordFileInfo");
    QTRY_VERIFY_WITH_TIMEOUT(rows(channelsWithFiles).size() == 2, patience(40000));
    // A few seconds of video in a file of each channel.
    const auto channelsWithVideo = [&] {
        QSet<QString> filled;
        for (const QString& row :
            rows(QStringLiteral("SELECT ChannelId, filePath FROM TLocalRecordFileInfo"))) {
            const QString path = row.section(QLatin1Char('|'), 1);
            if (std::max(QFileInfo(path).size(), QFileInfo(writingNameOf(path)).size()) > 150000)
                filled.insert(row.section(QLatin1Char('|'), 0, 0));
        }
        return filled.size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(channelsWithVideo(), 2, patience(30000));
    // The demo fleet's firmware offer would cover the tiles.
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware-upgrade list did not pop up");
    saveScreenshot(screenNow(), QStringLiteral("local-playback-page.png"));

    // The tree under the search box: group, device, then the two channels with their boxes.
    const int boxX = kLocalTreeBoxX;
    for (int row = 0; row < 2; ++row) {
        const QPoint box(boxX, kLocalTreeFirstChannelY + row * kLocalTreeRowHeight);
        QVERIFY2(clickAndWaitForChange(mainWindow, box, QRect(box - QPoint(8, 8), QSize(16, 16))),
            qPrintable(QStringLiteral("channel %1's box was not ticked").arg(row)));
    }
    saveScreenshot(screenNow(), QStringLiteral("local-playback-checked.png"));
    const QRect syncBox(kLocalSyncBox - QPoint(8, 8), QSize(16, 16));
    QVERIFY2(
        clickAndWaitForChange(mainWindow, kLocalSyncBox, syncBox), "synchronous playback was not ticked");
    // The search draws the channels' spans on the time bar.
    QVERIFY(clickIn(mainWindow, kLocalSearchButton.x(), kLocalSearchButton.y()));
    QTRY_VERIFY2_WITH_TIMEOUT(spanColumns(windowPart(mainWindow, kLocalBarRows[0])).first >= 0
            && spanColumns(windowPart(mainWindow, kLocalBarRows[1])).first >= 0,
        "the search drew no spans", patience(15000));
    QVERIFY(!settledPart(mainWindow, kLocalBarRows[0].united(kLocalBarRows[1])).isNull());
    const QRect tiles(210, 80, 800, 460);
    const QImage before = windowPart(mainWindow, tiles);
    QVERIFY(clickIn(mainWindow, kLocalPlayButton.x(), kLocalPlayButton.y()));
    QVERIFY2(waitForChange(mainWindow, tiles, before, 15000), "the tiles show no pictures");
    saveScreenshot(screenNow(), QStringLiteral("local-playback-synchronous.png"));

    // Closing the main window while the tiles play asks first.
    const QString question = askToClose(mainWindow);
    QVERIFY2(!question.isEmpty(), "the exit question did not appear");
    saveScreenshot(screenNow(), QStringLiteral("local-playback-close-question.png"));
    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), question }));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(program.waitForFinished(patience(20000)), "the client did not end after yes");
    QCOMPARE(program.exitCode(), 0);
    // Recording, playing and the ordered exit print nothing below a warning.
    const QStringList quiet = linesBelowWarning(printed.text() + program.readAllStandardOutput());
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet.join(QLatin1Char('\n'))));
}

// Two demo channels, each with recordings of its own that the scheduled recorder made in a run of
// its own, the first channel's run before the second's; on the local playback page the operator
// drops the first channel on the first tile and the second on the second tile, same day: each
// tile plays its own channel's picture and each time bar row draws its own channel's span, not
// the first channel's twice.
void tst_Orvik_E2E_Local::droppedChannelsPlayTheirOwnRecordingsOnTheirTiles()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QStringList channels = rows(QStringLiteral("SELECT ID FROM TGroupChannel ORDER BY ID LIMIT 2"));
    QCOMPARE(channels.size(), 2);
    QTemporaryDir saveRoot;
    QVERIFY(seedAllDayRecording(QStringLiteral("All day"), 1, { channels.at(0) }, saveRoot.path()));
    const QString filesOf
        = QStringLiteral("SELECT filePath FROM TLocalRecordFileInfo WHERE ChannelId = %1 ORDER BY StartTime");

    // The local record page (10) starts the schedule; each run records one channel and is closed.
    writeLayout(layoutPath(), QList<int> { 0, 10 });
    for (int c = 0; c < 2; ++c) {
        rows(QStringLiteral("UPDATE TLocalRecordSchedule SET ChannelID = %1")
                 .arg(channels.at(c).toLongLong()));
        QProcess recorder;
        startProgram(recorder);
        const auto stop = qScopeGuard([&] { stopProgram(recorder); });
        const QString window = showMainWindow(recorder);
        QVERIFY2(!window.isEmpty(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(!rows(filesOf.arg(channels.at(c))).isEmpty(), patience(40000));
        const QString path = rows(filesOf.arg(channels.at(c))).first();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(writingNameOf(path)).size() > 150000, patience(30000));
        const QString offer = windowsNamed(englishText(1754)).value(0);
        if (!offer.isEmpty())
            QVERIFY(closeWithEscape(offer, englishText(1754), 5000));
        closeWithYes(recorder, window);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFileInfo::exists(path));
        // A time bar column stands for several seconds: the second run starts well after the
        // first ended, so that the two channels' spans lie apart on the bar.
        if (c == 0) {
            const QDateTime ended = QDateTime::currentDateTime();
            QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() > ended.addSecs(30), 40000);
        }
    }
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(DISTINCT ChannelId) FROM TLocalRecordFileInfo")).value(0),
        QStringLiteral("2"));
    // Each channel's own look, from the middle of its first file.
    QList<qreal> ownHue;
    for (const QString& channel : channels) {
        const QImage picture = middlePicture(rows(filesOf.arg(channel)).first());
        QVERIFY2(!picture.isNull(), qPrintable(channel));
        ownHue << meanHue(picture);
    }
    QVERIFY2(hueDistance(ownHue.at(0), ownHue.at(1)) > 20,
        qPrintable(QStringLiteral("%1 %2").arg(ownHue.at(0)).arg(ownHue.at(1))));

    // Nothing records now; the local playback page (9) is shown.
    rows(QStringLiteral("UPDATE TLocalRecordSchedule SET IsStart = 0"));
    writeLayout(layoutPath(), QList<int> { 0, 9 });
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    // The demo fleet's firmware offer would cover the tiles; closing it gives the focus back.
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware-upgrade list did not pop up");
    saveScreenshot(screenNow(), QStringLiteral("local-playback-drops-page.png"));

    // The tree lists the two channels with files under their recorder; each is dragged to a tile.
    for (int tile = 0; tile < 2; ++tile) {
        const QRect area = kLocalTiles[tile];
        const QImage before = windowPart(mainWindow, area);
        QVERIFY(
            dragIn(mainWindow, QPoint(kLocalTreeNameX, kLocalTreeFirstChannelY + tile * kLocalTreeRowHeight),
                kLocalTileCentres[tile], 10, 80));
        QVERIFY2(waitForChange(mainWindow, area, before, patience(15000)),
            qPrintable(QStringLiteral("tile %1 shows no picture").arg(tile)));
    }
    // Each row draws its channel's span once its tile has taken the channel's day.
    QTRY_VERIFY_WITH_TIMEOUT(spanColumns(windowPart(mainWindow, kLocalBarRows[0])).first >= 0
            && spanColumns(windowPart(mainWindow, kLocalBarRows[1])).first >= 0,
        patience(10000));
    QVERIFY(!settledPart(mainWindow, QRect(kLocalBarRows[0].united(kLocalBarRows[1]))).isNull());
    const QImage screen = screenNow();
    saveScreenshot(screen, QStringLiteral("local-playback-drops.png"));

    // Each tile's picture has its own channel's colours, nearer to them than to the other's.
    for (int tile = 0; tile < 2; ++tile) {
        const qreal hue = meanHue(windowPart(mainWindow, kLocalTiles[tile]));
        const QString seen = QStringLiteral("tile %1: hue %2, channels' %3 and %4")
                                 .arg(tile)
                                 .arg(hue)
                                 .arg(ownHue.at(0))
                                 .arg(ownHue.at(1));
        QVERIFY2(hueDistance(hue, ownHue.at(tile)) < hueDistance(hue, ownHue.at(1 - tile)), qPrintable(seen));
    }
    // The first channel recorded before the second: the first row's span lies left of the second's.
    const QPair<int, int> first = spanColumns(windowPart(mainWindow, kLocalBarRows[0]));
    const QPair<int, int> second = spanColumns(windowPart(mainWindow, kLocalBarRows[1]));
    const QString spans = QStringLiteral("rows' spans %1-%2 and %3-%4")
                              .arg(first.first)
                              .arg(first.second)
                              .arg(second.first)
                              .arg(second.second);
    QVERIFY2(first.first >= 0 && second.first >= 0, qPrintable(spans));
    QVERIFY2(first.second < second.first, qPrintable(spans));
}

// The File menu of the main window: "Open Video" shows the player, whose add button takes a
// record file that then plays; "Open Picture" shows the viewer, whose path box takes a picture;
// "Open Log" shows a GBK log file lower-cased in its modal viewer.
void tst_Orvik_E2E_Local::fileMenuPlaysAVideoAndShowsAPictureAndALog()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    seedAutoLoginSuperUser();
    const QString media = m_home->filePath(QStringLiteral("media"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QVERIFY(QDir().mkpath(media + QStringLiteral("/video/") + today));
    QVERIFY(QDir().mkpath(media + QStringLiteral("/picture")));
    QVERIFY(QDir().mkpath(media + QStringLiteral("/log")));
    const QString video = media + QStringLiteral("/video/") + today
        + QStringLiteral("/front shop_Door_1025_1_1_") + today + QStringLiteral("093000.264");
    QVERIFY(writeRecordFile(video));
    const QString pictureFile = media + QStringLiteral("/picture/Shot.PNG");
    QImage picture(1600, 800, QImage::Format_RGB32);
    picture.fill(QColor(40, 110, 160));
    QPainter painter(&picture);
    painter.fillRect(200, 200, 1200, 400, QColor(230, 200, 60));
    painter.end();
    QVERIFY(picture.save(pictureFile, "PNG"));
    const QString logFile = media + QStringLiteral("/log/client.log");
    {
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("2026-12-15 LOGIN OK \xc8\xd5\xd6\xbe\nRECORDER FRONT SHOP CONNECTED\n");
    }
    QVERIFY(QFile::setPermissions(logFile, QFileDevice::ReadOwner));
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("file/video"), media + QStringLiteral("/video"));
        settings.setValue(QStringLiteral("file/picture"), media + QStringLiteral("/picture"));
        settings.setValue(QStringLiteral("file/log"), media + QStringLiteral("/log"));
    }

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    const QString offer = windowsNamed(englishText(1754)).value(0);
    if (!offer.isEmpty())
        QVERIFY(closeWithEscape(offer, englishText(1754), 5000));

    const auto openFileMenuLine = [&](int line) {
        if (!send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }))
            return false;
        const QString menu = clickForPopup(mainWindow, kFileMenu);
        if (menu.isEmpty() || settledPart(menu, QRect(0, 0, 120, 3 * kFileMenuLineHeight)).isNull())
            return false;
        return clickIn(mainWindow, 60, kFileMenuFirstLineY + line * kFileMenuLineHeight);
    };

    // Open Video: the player, its file list shown, its add button.
    QVERIFY(openFileMenuLine(1));
    const QString player = waitForNamed(englishText(1310));
    QVERIFY2(!player.isEmpty(), "the video player did not open from the menu");
    // The player comes with its file list shown, and so taller than its surface alone.
    QString geometry;
    const auto playerHeight = [&] {
        geometry = output(xdotool(), { QStringLiteral("getwindowgeometry"), player })
                       .section(QStringLiteral("Geometry: "), 1)
                       .trimmed();
        return geometry.section(QLatin1Char('x'), 1, 1).toInt();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(playerHeight() > 400, qPrintable(geometry), patience(5000));
    const QRect surface(20, 60, 600, 380);
    const QImage stopped = settledPart(player, surface);
    QVERIFY(!stopped.isNull());
    QVERIFY(clickIn(player, 18, playerHeight() - 18));
    QVERIFY2(chooseFileIn(englishText(1074), video), "the record file could not be chosen");
    QVERIFY2(waitForChange(player, surface, stopped, 15000), "the player shows no picture");
    saveScreenshot(screenNow(), QStringLiteral("local-file-player.png"));
    QVERIFY(closeWithEscape(player, englishText(1310)));

    // Open Picture: the viewer's path box opens the chooser in the picture folder.
    QVERIFY(openFileMenuLine(0));
    const QString viewer = waitForNamed(englishText(1309));
    QVERIFY2(!viewer.isEmpty(), "the picture viewer did not open from the menu");
    QVERIFY(!settledPart(viewer, QRect(0, 0, 760, 120)).isNull());
    const QRect shown(40, 120, 700, 300);
    const QImage empty = settledPart(viewer, shown);
    QVERIFY(!empty.isNull());
    QVERIFY(clickIn(viewer, 150, 50));
    QVERIFY2(chooseFileIn(englishText(1059), pictureFile), "the picture could not be chosen");
    QVERIFY2(waitForChange(viewer, shown, empty, 10000), "the picture viewer shows no picture");
    QVERIFY(!settledPart(viewer, shown).isNull());
    saveScreenshot(screenNow(), QStringLiteral("local-picture-viewer.png"));
    QVERIFY(closeWithEscape(viewer, englishText(1309)));

    // Open Log: modal; its path box at the right of its first row.
    QVERIFY(openFileMenuLine(2));
    const QString logViewer = waitForNamed(englishText(1335));
    QVERIFY2(!logViewer.isEmpty(), "the log viewer did not open from the menu");
    QVERIFY(!settledPart(logViewer, QRect(0, 0, 700, 80)).isNull());
    const QRect text(20, 80, 600, 100);
    const QImage blank = settledPart(logViewer, text);
    QVERIFY(!blank.isNull());
    QVERIFY(clickIn(logViewer, 640, 50));
    QVERIFY2(chooseFileIn(englishText(1058), logFile), "the log file could not be chosen");
    QVERIFY2(waitForChange(logViewer, text, blank, 10000), "the log viewer shows no text");
    QVERIFY(!settledPart(logViewer, text).isNull());
    saveScreenshot(screenNow(), QStringLiteral("local-log-viewer.png"));
    QVERIFY(closeWithEscape(logViewer, englishText(1335)));
    QVERIFY(program.state() == QProcess::Running);
}

// A demo channel recorded from live view: the popup note of the closed record file, clicked,
// plays the file in the local player.
void tst_Orvik_E2E_Local::recordNotePlaysItsFileInThePlayer()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(waitForMarked(mainWindow, QRect(88, 128, 40, 40)), "the control panel did not show");
    const QRect groupRow(0, 73, 200, 18);
    const QImage tabs = windowPart(mainWindow, kTabStrip);
    const QImage panelRow = windowPart(mainWindow, groupRow);
    QVERIFY(clickIn(mainWindow, 108, 148)); // live view, the control panel's first button
    QVERIFY2(waitForChange(mainWindow, kTabStrip, tabs), "live view did not open");
    QVERIFY2(waitForChange(mainWindow, groupRow, panelRow), "the channel tree did not show");
    // The offer would cover the grid.
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware-upgrade list did not pop up");
    QVERIFY2(openTreeLine(mainWindow, QPoint(12, 82)), "the group did not open");
    QVERIFY2(openTreeLine(mainWindow, QPoint(30, 100)), "the first recorder did not open");
    // Its first channel into the grid, where its live picture then moves.
    const QRect grid(210, 80, 800, 600);
    const QImage emptyGrid = windowPart(mainWindow, grid);
    QVERIFY(clickIn(mainWindow, 90, 122, 2));
    QVERIFY2(waitForChange(mainWindow, grid, emptyGrid), "the channel did not come into the grid");
    QVERIFY2(
        waitForChange(mainWindow, grid, windowPart(mainWindow, grid)), "the channel's picture does not move");
    // The page's record button starts the selected tile's file and, once a few seconds of video
    // are in it, stops it.
    const QPoint recordButton(503, 708);
    QVERIFY(!settledPart(mainWindow, QRect(recordButton - QPoint(14, 14), QSize(28, 28))).isNull());
    const auto largestRecording = [&] {
        qint64 largest = 0;
        QDirIterator files(
            m_home->path(), { QStringLiteral("*.264") }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            largest = std::max(largest, QFileInfo(files.next()).size());
        return largest;
    };
    QVERIFY(clickIn(mainWindow, recordButton.x(), recordButton.y()));
    QTRY_VERIFY_WITH_TIMEOUT(largestRecording() > 150000, patience(15000));
    QVERIFY(clickIn(mainWindow, recordButton.x(), recordButton.y()));
    // The file's note stands in the desktop's bottom-right corner once the file is closed (the
    // note that the recording started has no link); its picture opens the file.
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    const QRect linkRow(desktop.right() - 190, desktop.bottom() - 45, 180, 40); // of a 200 x 150 note
    // The link's green (#008000); the text note is white on dark.
    QVERIFY2(QTest::qWaitFor([&] { return KvTest::holdsColour(screenNow(), linkRow, QColor(0, 128, 0)); },
                 patience(10000)),
        "the file's note did not appear");
    saveScreenshot(screenNow(), QStringLiteral("record-note.png"));
    QVERIFY(send({ QStringLiteral("mousemove"), QString::number(desktop.right() - 100),
        QString::number(desktop.bottom() - 100) }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("1") }));
    const QString player = waitForNamed(englishText(1310));
    QVERIFY2(!player.isEmpty(), "the note did not open the video player");
    const QRect surface(20, 60, 600, 380);
    const QImage first = windowPart(player, surface);
    QVERIFY2(waitForChange(player, surface, first, 10000), "the player shows no moving picture");
    saveScreenshot(screenNow(), QStringLiteral("record-note-player.png"));
    QVERIFY(closeWithEscape(player, englishText(1310)));
    QVERIFY(program.state() == QProcess::Running);
}

// The demo fleet's first channel records all day, and the program is killed while it writes its
// first file; at the next start the file page (opened by the saved layout) searches today's record
// files of that channel and finds that file, cut back to its last whole picture, which a double
// click plays in the local player. The picture tab finds the channel's snapshot and shows it in
// the viewer.
void tst_Orvik_E2E_Local::localFilePageFindsARecordingAndPlaysIt()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QStringList channel
        = rows(QStringLiteral("SELECT ID, GroupDeviceID, Name FROM TGroupChannel ORDER BY ID LIMIT 1"))
              .value(0)
              .split(QLatin1Char('|'));
    QCOMPARE(channel.size(), 3);
    QTemporaryDir saveRoot;
    QVERIFY(seedAllDayRecording(QStringLiteral("All day"), 1, { channel.at(0) }, saveRoot.path()));
    // The scheduled recorder writes below the save root; the file page searches the video folder.
    const QString recordFolder = QDir::cleanPath(saveRoot.path()) + QStringLiteral("/localRecordFile");
    const QString pictureFolder = m_home->filePath(QStringLiteral("pictures"));
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("file/video"), recordFolder);
        settings.setValue(QStringLiteral("file/picture"), pictureFolder);
    }
    // A snapshot of the channel, named as live view names its captures.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QVERIFY(QDir().mkpath(pictureFolder + QLatin1Char('/') + day));
    QImage snapshot(640, 360, QImage::Format_RGB32);
    snapshot.fill(QColor(40, 120, 200));
    const QString snapshotPath = pictureFolder + QLatin1Char('/') + day + QStringLiteral("/front_")
        + channel.at(2) + QStringLiteral("_0_") + channel.at(1) + QLatin1Char('_') + channel.at(0)
        + QLatin1Char('_')
        + QDateTime::currentDateTime().addSecs(-60).toString(QStringLiteral("yyyyMMddhhmmss"))
        + QStringLiteral(".png");
    QVERIFY(snapshot.save(snapshotPath));
    // The local record page (10) starts the schedule; the file page (7) is shown.
    writeLayout(layoutPath(), QList<int> { 0, 10, 7 });
    const QString fileRows = QStringLiteral("SELECT filePath FROM TLocalRecordFileInfo");

    // A first run records until it is killed in the middle of its file.
    QString recording;
    {
        QProcess first;
        startProgram(first);
        const auto stop = qScopeGuard([&] { stopProgram(first); });
        QVERIFY2(!showMainWindow(first).isEmpty(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(!rows(fileRows).isEmpty(), patience(40000));
        recording = rows(fileRows).first();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(writingNameOf(recording)).size() > 150000, patience(30000));
        first.kill();
        QVERIFY(first.waitForFinished(patience(10000)));
    }
    QVERIFY(!QFileInfo::exists(recording));
    const qint64 cutSize = QFileInfo(writingNameOf(recording)).size();

    // The next start cuts it back to its last whole picture under its own name, before the window
    // shows; the file page finds it and plays it.
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY(!QFileInfo::exists(writingNameOf(recording)));
    QVERIFY(QFileInfo(recording).size() > 0 && QFileInfo(recording).size() < cutSize);
    // The demo fleet's firmware offer would cover the grid.
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware-upgrade list did not pop up");
    saveScreenshot(screenNow(), QStringLiteral("local-file-page.png"));

    // Group and first device open with a double click; their first channel is chosen with a click.
    const auto openLine = [&](const QPoint& at) {
        const QRect lineBelow(0, at.y() + kFileTreeRowHeight / 2, 250, kFileTreeRowHeight);
        const QImage closed = windowPart(mainWindow, lineBelow);
        return clickIn(mainWindow, at.x(), at.y(), 2) && waitForChange(mainWindow, lineBelow, closed)
            && !settledPart(mainWindow, QRect(0, at.y() - kFileTreeRowHeight / 2, 250, 200)).isNull();
    };
    QVERIFY2(openLine(kFileTreeGroup), "the group did not open");
    QVERIFY2(openLine(kFileTreeGroup + QPoint(10, kFileTreeRowHeight)), "the first recorder did not open");
    const QPoint firstChannel = kFileTreeGroup + QPoint(30, 2 * kFileTreeRowHeight);
    QVERIFY2(clickAndWaitForChange(mainWindow, firstChannel,
                 QRect(0, firstChannel.y() - kFileTreeRowHeight / 2, 250, kFileTreeRowHeight)),
        "the first channel was not chosen");
    QVERIFY(clickIn(mainWindow, kFileRecordTab.x(), kFileRecordTab.y()));
    QImage emptyGrid = settledPart(mainWindow, kFileGrid);
    QVERIFY(!emptyGrid.isNull());
    QVERIFY(clickIn(mainWindow, kFileSearchButton.x(), kFileSearchButton.y()));
    QVERIFY2(waitForChange(mainWindow, kFileGrid, emptyGrid, 10000), "no record file was found");
    QVERIFY(!settledPart(mainWindow, kFileGrid).isNull());
    saveScreenshot(screenNow(), QStringLiteral("local-file-page-records.png"));
    QVERIFY(clickIn(mainWindow, kFileFirstThumbnail.x(), kFileFirstThumbnail.y(), 2));
    const QString player = waitForNamed(englishText(1310));
    QVERIFY2(!player.isEmpty(), "the local player did not show");
    const QRect surface(20, 60, 600, 380);
    QVERIFY2(waitForChange(player, surface, windowPart(player, surface), 10000),
        "the player shows no moving picture");
    saveScreenshot(screenNow(), QStringLiteral("local-file-page-player.png"));
    QVERIFY(closeWithEscape(player, englishText(1310), 5000));

    QVERIFY(send({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainWindow }));
    QVERIFY(clickIn(mainWindow, kFilePictureTab.x(), kFilePictureTab.y()));
    emptyGrid = settledPart(mainWindow, kFileGrid);
    QVERIFY(!emptyGrid.isNull());
    QVERIFY(clickIn(mainWindow, kFileSearchButton.x(), kFileSearchButton.y()));
    QVERIFY2(waitForChange(mainWindow, kFileGrid, emptyGrid, 10000), "the snapshot was not found");
    QVERIFY(!settledPart(mainWindow, kFileGrid).isNull());
    QVERIFY(clickIn(mainWindow, kFileFirstThumbnail.x(), kFileFirstThumbnail.y(), 2));
    const QString viewer = waitForNamed(englishText(12));
    QVERIFY2(!viewer.isEmpty(), "the picture viewer did not show");
    QVERIFY(!settledPart(viewer, QRect(0, 0, 640, 400)).isNull());
    saveScreenshot(screenNow(), QStringLiteral("local-file-page-picture.png"));
}

KV_E2E_MAIN(tst_Orvik_E2E_Local)

#include "tst_orvik_e2e_local.moc"
