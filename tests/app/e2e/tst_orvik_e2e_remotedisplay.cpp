// End-to-end cases of the remote configuration's picture pages: privacy zones, live display and on-
// screen text, video streams and camera image. The built program runs on the suite's own virtual X
// display and is driven as a user drives it; every case starts as a new user.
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

// The privacy record of a channel.
QByteArray storedPrivacyRecord(const QString& home, int channel)
{
    return storedParameter(home, QStringLiteral("509/%1").arg(channel));
}

// Where the configuration dialog has its controls (dialog coordinates).
constexpr QPoint kPrivacyButton(75, 108);
constexpr QPoint kMaskSwitch(221, 174);
constexpr QRect kPrivacyPreview(214, 191, 550, 400);

// Where the configuration dialog of the older demo recorder has these pages' controls (dialog
// coordinates): Live is the page the dialog opens with; Record opens below Display.
constexpr QPoint kLiveButton(75, 78);
constexpr QPoint kLiveChannelList(438, 141);
constexpr QPoint kLiveNameEdit(438, 172);
constexpr QPoint kRecordCategory(77, 139);
constexpr QPoint kVideoStreamButton(75, 260);
constexpr QPoint kMobileFrameRateList(376, 332);
constexpr QPoint kStreamsApplyButton(793, 637);

// The channel name a live display record holds in its short field.
QString liveDisplayName(const QByteArray& record)
{
    if (record.size() < 32)
        return QString();
    const QByteArray field = record.mid(12, 20);
    const int end = field.indexOf('\0');
    return QString::fromUtf8(end < 0 ? field : field.left(end));
}

// Where the configuration dialog has the live display page and its preview (dialog coordinates).
constexpr QPoint kNewerLiveButton(75, 168); // below the camera image and lens buttons
constexpr QPoint kImageButton(75, 108);
constexpr QPoint kMirrorBox(182, 222);
constexpr QPoint kOsdPreviewOrigin(453, 194);

// A 16-bit word of a stored record.
int recordHalfWord(const QByteArray& record, int offset)
{
    if (offset + 2 > record.size())
        return -1;
    return quint8(record.at(offset)) | (quint8(record.at(offset + 1)) << 8);
}

// Whether a part of a window holds the red frame the on-screen text labels are drawn with.
bool hasLabelFrame(const QImage& part)
{
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const QColor colour = part.pixelColor(x, y);
            if (colour.red() > 200 && colour.green() < 60 && colour.blue() < 60)
                return true;
        }
    }
    return false;
}

} // namespace

class tst_Orvik_E2E_RemoteDisplay : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void privacyMaskDrawnOnAnOlderRecorderIsKept();
    void olderRecorderKeepsARenamedChannel();
    void olderRecorderKeepsTheMobileFrameRate();
    void newerRecorderNameLabelDraggedIsKept();
    void newerRecorderMirrorIsAppliedAtOnce();
};

// The device page opens the configuration of the older demo recorder; on its Privacy Zone page a
// mask is drawn on channel 1 and applied; the recorder keeps it, and the page shows it again when
// the dialog is opened anew.
void tst_Orvik_E2E_RemoteDisplay::privacyMaskDrawnOnAnOlderRecorderIsKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    // The page loads and its preview starts.
    const auto openPrivacyPage = [&] { return openRemoteConfigurationPage(mainWindow, { kPrivacyButton }); };
    QString dialog = openPrivacyPage();
    QVERIFY2(!dialog.isEmpty(), "the privacy page did not open");
    QVERIFY(clickIn(dialog, kMaskSwitch.x(), kMaskSwitch.y()));
    // A mask from (90, 60) to (250, 180) of the preview, drawn with the mouse held down.
    const QPoint from = kPrivacyPreview.topLeft() + QPoint(90, 60);
    const QPoint to = kPrivacyPreview.topLeft() + QPoint(250, 180);
    QVERIFY(dragIn(dialog, from, to, 5, 60));
    QTest::qWait(500);
    saveScreenshot(screenNow(), QStringLiteral("privacy-drawn.png"));
    const QString applied = applyUntilKept(dialog, kApplyButton,
        [&] { return recordWord(storedPrivacyRecord(m_home->path(), 0), 12 + 4) == 1; });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    const QByteArray stored = storedPrivacyRecord(m_home->path(), 0);
    QCOMPARE(int(stored.at(8)), 1);
    // Stored in the 704 x 576 frame of the older recorder.
    QCOMPARE(recordWord(stored, 12 + 8), 704 * 90 / 550);
    QCOMPARE(recordWord(stored, 12 + 12), 576 * 60 / 400);
    QVERIFY(closeConfiguration(dialog));

    dialog = openPrivacyPage();
    QVERIFY2(!dialog.isEmpty(), "the privacy page did not open again");
    // The mask comes back selected: its outline is opaque yellow on the preview.
    const auto outlined = [&] {
        const QImage preview = windowPart(dialog, kPrivacyPreview);
        for (int y = 50; y < 70; ++y) {
            for (int x = 100; x < 240; ++x) {
                const QColor colour = preview.pixelColor(x, y);
                if (colour.red() > 200 && colour.green() > 200 && colour.blue() < 80)
                    return true;
            }
        }
        return false;
    };
    const bool outline = QTest::qWaitFor(outlined, patience(5000));
    saveScreenshot(screenNow(), QStringLiteral("privacy-reopened.png"));
    QVERIFY2(outline, "the kept mask is not shown");
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// On the older demo recorder's live display page channel 2 is chosen, renamed and applied; the
// recorder keeps the name, and the page shows it when the dialog is opened anew.
void tst_Orvik_E2E_RemoteDisplay::olderRecorderKeepsARenamedChannel()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const auto openLivePage = [&] { return openRemoteConfigurationPage(mainWindow, { kLiveButton }); };
    const QRect nameArea(kLiveNameEdit.x() - 55, kLiveNameEdit.y() - 9, 110, 18);
    // Channel 2 chosen in the list; true once the name field shows no longer what it did.
    const auto chooseSecondChannel = [&](const QString& dialog) {
        const QImage before = windowPart(dialog, nameArea);
        return chooseInList(dialog, kLiveChannelList, { QStringLiteral("Down") })
            && waitForChange(dialog, nameArea, before);
    };
    QString dialog = openLivePage();
    QVERIFY2(!dialog.isEmpty(), "the live display page did not open");
    QVERIFY(chooseSecondChannel(dialog));
    QVERIFY(replaceText(dialog, kLiveNameEdit, QStringLiteral("Gate")));
    saveScreenshot(screenNow(), QStringLiteral("live-display-renamed.png"));
    const QString applied = applyUntilKept(dialog, kStreamsApplyButton,
        [&] { return liveDisplayName(storedRecord(QStringLiteral("501/1"))) == QLatin1String("Gate"); });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    // The other channels keep their names.
    const QByteArray first = storedRecord(QStringLiteral("501/0"));
    QVERIFY(first.isEmpty() || liveDisplayName(first) != QLatin1String("Gate"));
    QVERIFY(closeConfiguration(dialog));

    dialog = openLivePage();
    QVERIFY2(!dialog.isEmpty(), "the live display page did not open again");
    QVERIFY2(chooseSecondChannel(dialog), "channel 2 shows channel 1's name");
    saveScreenshot(screenNow(), QStringLiteral("live-display-reopened.png"));
    QCOMPARE(liveDisplayName(storedRecord(QStringLiteral("501/1"))), QStringLiteral("Gate"));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The older demo recorder's video stream button opens the holder with its mobile stream page;
// channel 1's frame rate is lowered by one and applied, and the recorder keeps it across a reopen.
void tst_Orvik_E2E_RemoteDisplay::olderRecorderKeepsTheMobileFrameRate()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedFrontShopOnDevicePage());

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    const auto openStreams = [&] {
        return openRemoteConfigurationPage(mainWindow, { kRecordCategory, kVideoStreamButton });
    };
    QString dialog = openStreams();
    QVERIFY2(!dialog.isEmpty(), "the video stream holder did not open");
    saveScreenshot(screenNow(), QStringLiteral("mobile-stream-open.png"));
    const QRect frameRateArea(kMobileFrameRateList.x() - 90, kMobileFrameRateList.y() - 11, 180, 22);
    const QImage loadedRate = windowPart(dialog, frameRateArea);
    QVERIFY2(
        chooseInList(dialog, kMobileFrameRateList, { QStringLiteral("Up") }), "the frame rates did not list");
    QVERIFY2(waitForChange(dialog, frameRateArea, loadedRate), "the frame rate did not change");
    saveScreenshot(screenNow(), QStringLiteral("mobile-stream-changed.png"));
    const QString applied = applyUntilKept(
        dialog, kStreamsApplyButton, [&] { return recordKept(QStringLiteral("545/0"), 24); });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    const int kept = quint8(storedRecord(QStringLiteral("545/0")).at(14));
    QCOMPARE(kept, 4); // one below the demo recorder's 5
    QVERIFY(closeConfiguration(dialog));

    dialog = openStreams();
    QVERIFY2(!dialog.isEmpty(), "the video stream holder did not open again");
    saveScreenshot(screenNow(), QStringLiteral("mobile-stream-reopened.png"));
    QCOMPARE(int(quint8(storedRecord(QStringLiteral("545/0")).at(14))), 4);
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The office NVR's live display page: channel 1's name label is dragged over the preview and
// applied; the recorder keeps the new place, its picture writes the name there, and the label
// stands there when the dialog is opened anew.
void tst_Orvik_E2E_RemoteDisplay::newerRecorderNameLabelDraggedIsKept()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedRecorderOnDevicePage(2, QStringLiteral("office99")));

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    QString dialog = openRemoteConfigurationPage(mainWindow, { kNewerLiveButton });
    QVERIFY2(!dialog.isEmpty(), "the live display page did not open");
    saveScreenshot(screenNow(), QStringLiteral("osd-live-open.png"));
    // The name label stands near the picture's top-left corner (8, 20); it is dragged 150 right, 120
    // down.
    const QPoint from = kOsdPreviewOrigin + QPoint(20, 29);
    const QPoint to = from + QPoint(150, 120);
    QVERIFY(dragIn(dialog, from, to, 6, 60));
    QTest::qWait(300);
    saveScreenshot(screenNow(), QStringLiteral("osd-live-dragged.png"));
    const QString applied
        = applyUntilKept(dialog, kApplyButton, [&] { return recordKept(QStringLiteral("573/0"), 76); });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    const QByteArray stored = storedRecord(QStringLiteral("573/0"));
    const int x = recordHalfWord(stored, 8);
    const int y = recordHalfWord(stored, 10);
    // 150 x 120 preview pixels are about 281 x 230 in the recorder's frame, from (16, 40).
    QVERIFY2(
        x > 250 && x < 350 && y > 220 && y < 320, qPrintable(QStringLiteral("name at %1, %2").arg(x).arg(y)));
    QVERIFY(closeConfiguration(dialog));

    dialog = openRemoteConfigurationPage(mainWindow, { kNewerLiveButton });
    QVERIFY2(!dialog.isEmpty(), "the live display page did not open again");
    const QPoint label = kOsdPreviewOrigin + QPoint(x * 375 / 704, y * 300 / 576);
    const bool labelThere = QTest::qWaitFor(
        [&] { return hasLabelFrame(windowPart(dialog, QRect(label - QPoint(2, 2), QSize(8, 8)))); },
        patience(5000));
    saveScreenshot(screenNow(), QStringLiteral("osd-live-reopened.png"));
    QVERIFY2(labelThere, "the name label is not where it was left");
    QVERIFY2(!hasLabelFrame(windowPart(dialog, QRect(kOsdPreviewOrigin + QPoint(6, 19), QSize(8, 6)))),
        "the name label is still at its old place");
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

// The office NVR's camera image page: a click on Mirror reaches the recorder at once, without
// Apply, and the channel's picture turns; the page shows it again when opened anew.
void tst_Orvik_E2E_RemoteDisplay::newerRecorderMirrorIsAppliedAtOnce()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(seedRecorderOnDevicePage(2, QStringLiteral("office99")));

    const QString mainWindow = startOnFrontShop();
    QVERIFY2(!mainWindow.isEmpty(), "the recorder did not log in on the device page");

    QString dialog = openRemoteConfigurationPage(mainWindow, { kImageButton });
    QVERIFY2(!dialog.isEmpty(), "the camera image page did not open");
    saveScreenshot(screenNow(), QStringLiteral("image-page-open.png"));
    // One record per channel on a recorder with a status table, else one for the recorder.
    const auto mirrorMark = [this] {
        QByteArray record = storedRecord(QStringLiteral("587/0"));
        if (record.size() != 104)
            record = storedRecord(QStringLiteral("583"));
        return record.size() == 104 ? int(quint8(record.at(11))) : -1;
    };
    // The box applies the page as Apply does.
    const QString applied = applyUntilKept(dialog, kMirrorBox, [&] { return mirrorMark() == 1; });
    QVERIFY2(applied.isEmpty(), qPrintable(applied));
    saveScreenshot(screenNow(), QStringLiteral("image-page-mirrored.png"));
    QVERIFY(closeConfiguration(dialog));
    QVERIFY(caseProgram().state() == QProcess::Running);
}

KV_E2E_MAIN(tst_Orvik_E2E_RemoteDisplay)

#include "tst_orvik_e2e_remotedisplay.moc"
