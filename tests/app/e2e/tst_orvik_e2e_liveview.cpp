// End-to-end cases of the live view's tiles over the demo fleet. The built program runs on the
// suite's own virtual X display and is driven as a user drives it; every case starts as a new
// user.
#include "e2efixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <cstring>

using namespace e2e;

class tst_Orvik_E2E_LiveView : public E2EFixture
{
    Q_OBJECT

private Q_SLOTS:
    void colourPanelKeepsTheOtherThreeValues();
};

namespace {

// Where the live layout puts the main window, and its live view's first tile, on the display.
constexpr QRect kMainWindow = kLiveMainWindow;
constexpr QRect kFirstTile(309, 91, 376, 302);

// The picture values of a channel as the simulated recorder keeps them: size, channel mask,
// then colour, brightness, contrast and saturation one byte each.
QByteArray colourRecord(quint8 colour, quint8 brightness, quint8 contrast, quint8 saturation)
{
    QByteArray record(16, '\0');
    const quint32 size = 16;
    std::memcpy(record.data(), &size, sizeof size);
    record[8] = char(colour);
    record[9] = char(brightness);
    record[10] = char(contrast);
    record[11] = char(saturation);
    return record;
}

QList<int> pictureValues(const QByteArray& record)
{
    QList<int> values;
    for (int offset = 8; offset < 12 && offset < record.size(); ++offset)
        values.append(int(quint8(record.at(offset))));
    return values;
}

} // namespace

// The demo fleet's recorder whose picture values run to 255 (the NVR of 32 channels) has a
// camera set well above 63: the tile's colour panel shows it as it is, and raising the
// brightness by one step leaves the camera's other three values as they were, read back from
// the simulated recorder.
void tst_Orvik_E2E_LiveView::colourPanelKeepsTheOtherThreeValues()
{
    if (xdotool().isEmpty())
        QSKIP("xdotool is needed to work the program's windows");
    QVERIFY(runDemoTool());
    seedAutoLoginSuperUser();
    const QStringList channel = rows(
        QStringLiteral("SELECT c.ID FROM TGroupChannel c JOIN TGroupDevice d ON d.ID = c.GroupDeviceID "
                       "WHERE d.Name = 'Office NVR' AND c.NO = 0"));
    QCOMPARE(channel.size(), 1);
    writeLiveLayout(layoutPath(), { channel.first().toLongLong() });
    // The recorder's stored values of its first camera, as an earlier session left them.
    const QString recorderData = m_home->filePath(QStringLiteral(".local/share/QKVosAdapter"));
    QVERIFY(QDir().mkpath(recorderData));
    {
        QFile store(recorderData + QStringLiteral("/parameters.json"));
        QVERIFY(store.open(QIODevice::WriteOnly));
        QJsonObject records;
        records.insert(
            QStringLiteral("508/0"), QString::fromLatin1(colourRecord(200, 150, 100, 250).toBase64()));
        QJsonObject recorders;
        recorders.insert(QStringLiteral("nvr-32"), records);
        QVERIFY(store.write(QJsonDocument(recorders).toJson()) > 0);
    }
    const QString colourKey = QStringLiteral("508/0");
    QCOMPARE(pictureValues(storedParameter(m_home->path(), colourKey)), (QList<int> { 200, 150, 100, 250 }));

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    // The firmware recorder's offer pops up over the place of the panel: closed first.
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware offer did not show");
    QTRY_VERIFY2_WITH_TIMEOUT(
        colourCount(screenNow().copy(kFirstTile)) > 100, "the first tile shows no picture", patience(20000));

    // The tile's control bar shows while the pointer is over the tile; its colour button is the
    // second from its right end. The panel opens right of the tile, level with its foot.
    const QPoint tileMiddle = kFirstTile.center() - kMainWindow.topLeft();
    const QPoint colourButton
        = QPoint(kFirstTile.right() - 45, kFirstTile.bottom() - 16) - kMainWindow.topLeft();
    const QRect panel(kFirstTile.right() + 1, kFirstTile.bottom() - 170, 228, 170);
    const QImage beside = screenNow().copy(panel);
    // The bar shows as the pointer enters the tile, before the click that follows reaches it;
    // its buttons follow the camera's capabilities, so a click that came too early is made again.
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            send({ QStringLiteral("mousemove"), QStringLiteral("--window"), mainWindow,
                QString::number(tileMiddle.x()), QString::number(tileMiddle.y()) });
            clickIn(mainWindow, colourButton.x(), colourButton.y());
            return QTest::qWaitFor([&] { return screenNow().copy(panel) != beside; }, 3000);
        }(),
        "the colour panel did not open", patience(20000));
    saveScreenshot(screenNow(), QStringLiteral("liveview-colour-panel.png"));

    // The brightness row's step-up arrow, right of its value.
    QVERIFY(send({ QStringLiteral("mousemove"), QString::number(panel.left() + 210),
        QString::number(panel.top() + 42) }));
    QVERIFY(send({ QStringLiteral("click"), QStringLiteral("1") }));
    QTRY_COMPARE_WITH_TIMEOUT(
        pictureValues(storedParameter(m_home->path(), colourKey)).value(1), 151, patience(10000));
    saveScreenshot(screenNow(), QStringLiteral("liveview-colour-brighter.png"));
    QCOMPARE(pictureValues(storedParameter(m_home->path(), colourKey)), (QList<int> { 200, 151, 100, 250 }));
}

KV_E2E_MAIN(tst_Orvik_E2E_LiveView)

#include "tst_orvik_e2e_liveview.moc"
