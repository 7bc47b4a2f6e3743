// End-to-end case of the remote configuration's stream pages on a newer recorder. The built program
// runs on the suite's own virtual X display and is driven as a user drives it; the case starts as a
// new user. What the page applied is read back from the simulated recorder's own stored parameters,
// not from the page.
#include "e2efixture.h"

#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace e2e;

namespace {

// The newer demo recorder: Record opened below Display's four pages, then Main Stream and its
// frame rate list.
constexpr QPoint kNewerRecordCategory(77, 199);
constexpr QPoint kNewerMainStream(75, 260);
constexpr QPoint kNewerFrameRate(346, 215);

} // namespace

class tst_Orvik_E2E_RemoteStreams : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void newerRecorderKeepsAMainStreamChangeAcrossReopen();
};

// The newer demo recorder on the device page: channel 1's main-stream frame rate is lowered by
// one on its Main Stream page and applied; the recorder keeps it, and the page shows it when the
// dialog is opened anew.
void tst_Orvik_E2E_RemoteStreams::newerRecorderKeepsAMainStreamChangeAcrossReopen()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedRecorderOnDevicePage(1, QStringLiteral("store5678")));

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");
    const QList<QPoint> mainStreamPath = { kNewerRecordCategory, kNewerMainStream };

    QString dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the remote configuration dialog did not open");
    QVERIFY(openConfigurationPage(dialog, mainStreamPath));
    saveScreenshot(screenNow(), QStringLiteral("newer-mainstream-open.png"));
    const QRect frameRateArea(kNewerFrameRate.x() - 90, kNewerFrameRate.y() - 11, 180, 22);
    const QImage loadedRate = windowPart(dialog, frameRateArea);
    QVERIFY2(chooseInList(dialog, kNewerFrameRate, { QStringLiteral("Up") }), "the frame rates did not list");
    QVERIFY2(waitForChange(dialog, frameRateArea, loadedRate), "the frame rate did not change");
    saveScreenshot(screenNow(), QStringLiteral("newer-mainstream-edited.png"));
    // The newer recorders' stream record keeps the frame rate at byte 17.
    const auto frameRate = [&] {
        const QByteArray record = storedRecord(QStringLiteral("570/0"));
        return record.size() == 124 ? int(quint8(record.at(17))) : -1;
    };
    const QString applied = applyUntilKept(dialog, kApplyButton, [&] { return frameRate() > 0; });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    QCOMPARE(frameRate(), 24);
    QVERIFY(closeConfiguration(dialog));

    dialog = openRemoteConfiguration(mainWindow);
    QVERIFY2(!dialog.isEmpty(), "the dialog did not open again");
    QVERIFY(openConfigurationPage(dialog, mainStreamPath));
    saveScreenshot(screenNow(), QStringLiteral("newer-mainstream-reopened.png"));
    QVERIFY2(windowPart(dialog, frameRateArea) != loadedRate, "the reopened page shows the old frame rate");
    QVERIFY(closeConfiguration(dialog));
    QCOMPARE(frameRate(), 24);
    QVERIFY(caseProgram().state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_RemoteStreams)

#include "tst_orvik_e2e_remotestreams.moc"
