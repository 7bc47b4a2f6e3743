// End-to-end cases of recordings under faults: a recording cut by a kill, and a record folder
// without room. The built program runs on the suite's own virtual X display and is driven as a
// user drives it; every case starts as a new user.
#include "e2efixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

using namespace e2e;

class tst_Orvik_E2E_RecordFaults : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void killedRecordingIsKeptAndAFullFolderEndsTheNext();

private:
    // Live view from the control panel and the first recorder's first channel in the grid,
    // its picture moving; false when a step did not come.
    bool showFirstChannelLive(const QString& mainWindow);
};

bool tst_Orvik_E2E_RecordFaults::showFirstChannelLive(const QString& mainWindow)
{
    const QRect groupRow(0, 73, 200, 18);
    const QImage tabs = windowPart(mainWindow, kTabStrip);
    const QImage panelRow = windowPart(mainWindow, groupRow);
    if (!clickIn(mainWindow, 108, 148) || !waitForChange(mainWindow, kTabStrip, tabs)
        || !waitForChange(mainWindow, groupRow, panelRow) || !closeFirmwareOffer(mainWindow))
        return false;
    if (!openTreeLine(mainWindow, QPoint(12, 82)) || !openTreeLine(mainWindow, QPoint(30, 102)))
        return false;
    const QRect grid(210, 80, 800, 600);
    const QImage emptyGrid = windowPart(mainWindow, grid);
    return clickIn(mainWindow, 90, 122, 2) && waitForChange(mainWindow, grid, emptyGrid)
        && waitForChange(mainWindow, grid, windowPart(mainWindow, grid));
}

// A live recording cut by a kill -9 is found at the next start under its writing name, cut back
// to its last whole picture and given its own name; a folder with little room then ends the next
// recording by itself, and the page's record button returns to idle.
void tst_Orvik_E2E_RecordFaults::killedRecordingIsKeptAndAFullFolderEndsTheNext()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QString videoFolder = m_home->filePath(QStringLiteral("videos"));
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("file/video"), videoFolder);
    }
    const auto recordFiles = [&videoFolder](const QString& pattern) {
        QStringList found;
        QDirIterator it(videoFolder, { pattern }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    };
    const QPoint recordButton(503, 708);
    const QRect recordButtonArea(recordButton.x() - 12, recordButton.y() - 12, 24, 24);

    QString writing;
    {
        QProcess program;
        startProgram(program);
        const auto stop = qScopeGuard([&] { stopProgram(program); });
        const QString mainWindow = showMainWindow(program);
        QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
        QVERIFY2(showFirstChannelLive(mainWindow), "the first channel did not play in live view");
        QVERIFY(clickIn(mainWindow, recordButton.x(), recordButton.y()));
        // Recording: the file grows under its writing name. Then the program dies at once.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList parts = recordFiles(QStringLiteral("*.part.264"));
                         return parts.size() == 1 && QFileInfo(parts.first()).size() > 30000;
                     },
                     patience(15000)),
            "no record file grew under its writing name");
        program.kill();
        QVERIFY(program.waitForFinished(patience(10000)));
        writing = recordFiles(QStringLiteral("*.part.264")).value(0);
    }
    QVERIFY(!writing.isEmpty());
    const qint64 cutSize = QFileInfo(writing).size();
    const QString finished = writing.left(writing.size() - 9) + QStringLiteral(".264");

    // The next start has little room left in the record folder.
    qputenv("QKV_ADAPTER_WRITE_LIMIT", "800000:" + QFile::encodeName(videoFolder));
    const auto unlimit = qScopeGuard([] { qunsetenv("QKV_ADAPTER_WRITE_LIMIT"); });
    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    // Kept under its own name, no longer than what was written, its cut picture gone.
    QVERIFY(!QFile::exists(writing));
    QVERIFY(QFile::exists(finished));
    QVERIFY(QFileInfo(finished).size() > 0 && QFileInfo(finished).size() <= cutSize);

    QVERIFY2(showFirstChannelLive(mainWindow), "the first channel did not play in live view");
    // The button idle, as it looks under the pointer.
    QVERIFY(send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow,
        QString::number(recordButton.x()), QString::number(recordButton.y()) }));
    const QImage idle = settledPart(mainWindow, recordButtonArea);
    QVERIFY2(!idle.isNull(), "the record button keeps changing");
    QVERIFY(clickIn(mainWindow, recordButton.x(), recordButton.y()));
    QVERIFY2(
        waitForChange(mainWindow, recordButtonArea, idle, patience(5000)), "the recording did not start");
    saveScreenshot(screenNow(), QStringLiteral("record-folder-filling.png"));
    // The folder fills: the recording ends by itself and the button is idle again.
    QVERIFY2(
        QTest::qWaitFor([&] { return windowPart(mainWindow, recordButtonArea) == idle; }, patience(20000)),
        "the record button did not return to idle");
    saveScreenshot(screenNow(), QStringLiteral("record-folder-full.png"));
    // The file it wrote is closed and named as finished; nothing is left under a writing name.
    QTRY_COMPARE_WITH_TIMEOUT(recordFiles(QStringLiteral("*.264")).size(), 2, patience(5000));
    QVERIFY(recordFiles(QStringLiteral("*.part.*")).isEmpty());
    QVERIFY(program.state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_RecordFaults)

#include "tst_orvik_e2e_recordfaults.moc"
