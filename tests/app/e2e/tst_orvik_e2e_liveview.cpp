// End-to-end cases of the live view's tiles over the demo fleet. The built program runs on the
// suite's own virtual X display and is driven as a user drives it; every case starts as a new
// user.
#include "e2efixture.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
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
    void autoSwitchMenuAndEmptyTilesAreReadable();
};

namespace {

// Where the live layout puts the main window, and its live view's first tile, on the display.
constexpr QRect kMainWindow = kLiveMainWindow;
constexpr QRect kFirstTile(309, 91, 376, 302);
// The frames of the other three tiles of the four-tile layout, one pixel larger than their
// tiles on each side (display coordinates).
constexpr QRect kEmptyFrames[]
    = { QRect(685, 90, 377, 303), QRect(308, 393, 377, 302), QRect(685, 393, 377, 302) };
// The grey of a frame's border.
constexpr QRgb kFrameBorder = qRgb(78, 76, 87);
// The page's auto-switch button (main window coordinates), the menu it opens (the menu's own
// coordinates), the menu's first tab, its title and the page under its tabs.
constexpr QPoint kAutoSwitchButton(708, 709);
constexpr QRect kAutoSwitchMenu(0, 0, 325, 250);
constexpr QPoint kFirstTabTitle(53, 45);
constexpr QRect kMenuTitle(8, 8, 150, 20);
constexpr QRect kMenuPage(16, 70, 290, 75);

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

// What is wrong with an empty tile's frame on the display, or nothing.
QString emptyTileFault(const QImage& screen, const QRect& frame)
{
    int edge = 0;
    int inside = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const QRgb pixel = screen.pixel(x, y) & RGB_MASK;
            const bool onEdge
                = x == frame.left() || x == frame.right() || y == frame.top() || y == frame.bottom();
            if (onEdge && pixel != (kFrameBorder & RGB_MASK))
                ++edge;
            else if (!onEdge && pixel != (qRgb(0, 0, 0) & RGB_MASK))
                ++inside;
        }
    }
    if (edge == 0 && inside == 0)
        return QString();
    return QStringLiteral(
        "tile at %1,%2: %3 border pixels not rgb(78,76,87) (left edge %4), %5 inside not black")
        .arg(frame.x())
        .arg(frame.y())
        .arg(edge)
        .arg(QColor(screen.pixel(frame.left(), frame.center().y())).name())
        .arg(inside);
}

// What keeps the text of a part of the menu from being white on a dark ground, or nothing: the
// ground is the colour most of the part shows; white text has pixels it covers whole.
QString whiteOnDarkFault(const QImage& part, const QString& name)
{
    QHash<QRgb, int> counts;
    int white = 0;
    QRgb lightest = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const QRgb pixel = part.pixel(x, y);
            ++counts[pixel];
            if (qRed(pixel) >= 225 && qGreen(pixel) >= 225 && qBlue(pixel) >= 225)
                ++white;
            if (qGray(pixel) > qGray(lightest))
                lightest = pixel;
        }
    }
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    if (QColor(ground).lightness() < 80 && white >= 20 && qRed(lightest) >= 250 && qGreen(lightest) >= 250
        && qBlue(lightest) >= 250)
        return QString();
    return QStringLiteral("%1: ground %2, lightest %3, %4 white pixels; ")
        .arg(name, QColor(ground).name(), QColor(lightest).name())
        .arg(white);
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

// The live view of one channel in the four-tile layout: the three empty tiles show their
// one-pixel border on the black grid, and the screen auto-switch menu, opened with its button in
// the page's control bar, shows its captions white on its dark ground on both of its tabs.
void tst_Orvik_E2E_LiveView::autoSwitchMenuAndEmptyTilesAreReadable()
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

    QProcess program;
    startProgram(program);
    const auto stop = qScopeGuard([&] { stopProgram(program); });
    const QString mainWindow = showMainWindow(program);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not appear");
    QVERIFY2(closeFirmwareOffer(mainWindow), "the firmware offer did not show");
    QTRY_VERIFY2_WITH_TIMEOUT(
        colourCount(screenNow().copy(kFirstTile)) > 100, "the first tile shows no picture", patience(20000));

    // Each empty tile: its outermost pixels in the border's grey, everything inside black.
    QString emptyTiles;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            const QImage screen = screenNow();
            emptyTiles.clear();
            for (const QRect& frame : kEmptyFrames) {
                const QString found = emptyTileFault(screen, frame);
                if (!found.isEmpty())
                    emptyTiles += found + QLatin1Char(' ');
            }
            return emptyTiles.isEmpty();
        }(),
        qPrintable(emptyTiles), patience(10000));
    saveScreenshot(screenNow(), QStringLiteral("liveview-empty-tiles.png"));

    // The menu opens above its button, as a window of its own.
    const QString menu = clickForPopup(mainWindow, kAutoSwitchButton);
    QVERIFY2(!menu.isEmpty(), "the auto-switch menu did not open");
    QCOMPARE(windowWidth(menu), kAutoSwitchMenu.width());
    // It opens on its second tab, all pages; then the first, this page.
    for (const bool firstTab : { false, true }) {
        if (firstTab)
            QVERIFY(clickIn(menu, kFirstTabTitle.x(), kFirstTabTitle.y()));
        const QString tab = firstTab ? QStringLiteral("this page") : QStringLiteral("all pages");
        QString captions;
        QImage shown;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                shown = windowPart(menu, kAutoSwitchMenu);
                captions = whiteOnDarkFault(shown.copy(kMenuTitle), QStringLiteral("title"))
                    + whiteOnDarkFault(shown.copy(kMenuPage), QStringLiteral("page"));
                return captions.isEmpty();
            }(),
            qPrintable(tab + QStringLiteral(": ") + captions), patience(10000));
        saveScreenshot(shown,
            firstTab ? QStringLiteral("autoswitch-menu-this-page.png")
                     : QStringLiteral("autoswitch-menu-all-pages.png"));
        saveScreenshot(screenNow(),
            firstTab ? QStringLiteral("liveview-autoswitch-menu-this-page.png")
                     : QStringLiteral("liveview-autoswitch-menu-all-pages.png"));
    }
}

KV_E2E_MAIN(tst_Orvik_E2E_LiveView)

#include "tst_orvik_e2e_liveview.moc"
