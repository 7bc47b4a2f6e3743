/*
 * Checks what the client sets up and shows while it starts: the data folders and settings file,
 * the slider hints of its proxy style, and the splash text. Qt Test calls initTestCase first, then
 * the slots in declared order, and runs a slot with a _data partner once per row. The permission
 * case expects no settings file yet, so nothing that runs before it may create one. The splash is
 * tested twice: first its text origin and colour as plain values, then painted pixels judged
 * against those same two functions.
 */
#include "app/kvproxystyle.h"
#include "widgets/kvsplashscreen.h"
#include "app/kvstartup.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "kvtestsupport.h"

#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QTest>

namespace {

// QSplashScreen keeps drawContents protected; making it public lets a test paint into an image of
// its own, without reading back the screen.
class PaintableSplash : public KvSplashScreen
{
public:
    using KvSplashScreen::drawContents;
};

} // namespace

class tst_StartUpWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void userFilesAreTheUsersAlone();
    void sliderGrooveClickJumps_data();
    void sliderGrooveClickJumps();
    void otherHintsComeFromBaseStyle();
    void splashTextPlace_data();
    void splashTextPlace();
    void splashDrawsItsOwnColourAtItsOwnPlace_data();
    void splashDrawsItsOwnColourAtItsOwnPlace();
};

void tst_StartUpWidgets::initTestCase()
{
    KvTest::setUpIdentity();
}

void tst_StartUpWidgets::userFilesAreTheUsersAlone()
{
    // The bits that must all be clear: a folder with mode 0700 leaves nothing after the mask,
    // while 0750 leaves ReadGroup and ExeGroup and fails.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The first use of the settings makes the data folders.
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const QDir data(QDir::home().absoluteFilePath(KVAppInfo::appName()));
    // The empty name resolves to the data folder itself, so the parent is checked along with its
    // subfolders.
    for (const QString& folder : {QString(), QStringLiteral("picture"), QStringLiteral("video"),
                                  QStringLiteral("config"), QStringLiteral("log"), QStringLiteral("alarmConfig")}) {
        const QFileInfo info(data.absoluteFilePath(folder));
        QVERIFY2(info.isDir(), qPrintable(info.filePath()));
        QVERIFY2((info.permissions() & others) == QFileDevice::Permissions(), qPrintable(info.filePath()));
    }
    // The settings file starts as a copy of the factory file, which anybody may read.
    QVERIFY(QFileInfo(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("default.ini"))).permissions()
            & QFileDevice::ReadOther);
    // The file must be absent here, or the permissions checked below could be those of an older
    // file and not the ones prepareSettingsFile gives.
    QVERIFY(!QFile::exists(settings->fileName()));
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    QCOMPARE(QFile::permissions(settings->fileName()) & others, QFileDevice::Permissions());
    // The mask check alone would also pass for a file that nobody can write, and the user's
    // settings could then not be saved.
    QVERIFY(QFile::permissions(settings->fileName()) & QFileDevice::WriteOwner);
}

void tst_StartUpWidgets::sliderGrooveClickJumps_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void tst_StartUpWidgets::sliderGrooveClickJumps()
{
    QFETCH(Qt::MouseButton, button);
    // Declared before the slider, so it is destroyed after it: setStyle does not take ownership.
    KvProxyStyle style;
    QCOMPARE(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons),
             int(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton));
    QSlider slider(Qt::Horizontal);
    slider.setStyle(&style);
    slider.setRange(0, 100);
    slider.resize(400, 30);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    // At a width of 400 the click lands at x = 300, about 75 on the 0 to 100 range. A page step
    // from 0 would only reach 10. The accepted 61 to 89 leaves room for handle size and margins.
    QTest::mouseClick(&slider, button, Qt::NoModifier, QPoint(slider.width() * 3 / 4, slider.height() / 2));
    QVERIFY2(slider.value() > 60 && slider.value() < 90, qPrintable(QString::number(slider.value())));
}

void tst_StartUpWidgets::otherHintsComeFromBaseStyle()
{
    KvProxyStyle style;
    // The base style's answer depends on the platform, so the two are compared with each other and
    // not with a fixed number.
    QCOMPARE(style.styleHint(QStyle::SH_Slider_PageSetButtons),
             style.baseStyle()->styleHint(QStyle::SH_Slider_PageSetButtons));
}

void tst_StartUpWidgets::splashTextPlace_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("pelorn");
    QTest::addColumn<QPoint>("origin");
    QTest::newRow("default edition") << QSize(400, 300) << false << QPoint(120, 225);
    QTest::newRow("Pelorn edition") << QSize(400, 300) << true << QPoint(120, 290);
    // One more pixel each way must still give the whole-pixel origin of the 400 by 300 row.
    QTest::newRow("odd width rounds down") << QSize(401, 301) << false << QPoint(120, 225);
}

void tst_StartUpWidgets::splashTextPlace()
{
    QFETCH(QSize, size);
    QFETCH(bool, pelorn);
    QFETCH(QPoint, origin);
    QCOMPARE(KvSplashScreen::textOrigin(size, pelorn), origin);
    QCOMPARE(KvSplashScreen::textColor(pelorn), pelorn ? QColor(255, 255, 255) : QColor(125, 0, 0));
}

void tst_StartUpWidgets::splashDrawsItsOwnColourAtItsOwnPlace_data()
{
    QTest::addColumn<QString>("company");
    QTest::newRow("default edition") << QStringLiteral("kelvomar");
    QTest::newRow("Pelorn edition") << QStringLiteral("Pelorn");
}

void tst_StartUpWidgets::splashDrawsItsOwnColourAtItsOwnPlace()
{
    QFETCH(QString, company);
    // Without fonts nothing would be inked and the checks below would fail for a reason unrelated
    // to the splash.
    if (QFontDatabase::families().isEmpty())
        QSKIP("no fonts to draw text with");
    Model_ServiceLocator::appSettings()->setCompany(company, QStringLiteral("1.0.0"), false);
    const bool pelorn = company == QLatin1String("Pelorn");

    PaintableSplash splash;
    QPixmap picture(400, 300);
    picture.fill(Qt::black);
    splash.setPixmap(picture);
    // Green and centred both contradict the expected result, so a splash that obeyed these
    // arguments would fail the colour or the place check.
    splash.showMessage(QStringLiteral("Loading HHHH"), Qt::AlignCenter, Qt::green);
    QCOMPARE(splash.message(), QStringLiteral("Loading HHHH"));

    QImage image(splash.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&image);
        splash.drawContents(&painter);
    }
    const QPoint origin = KvSplashScreen::textOrigin(splash.size(), pelorn);
    const QColor expected = KvSplashScreen::textColor(pelorn);
    QRect inked;
    bool foreign = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == Qt::black)
                continue;
            // White has equal red and green and the dark red has no green, so neither passes this
            // test, nor do their blends with black. The margin of 40 tolerates slight colour
            // fringes from font smoothing.
            if (c.green() > c.red() + 40)
                foreign = true; // the colour handed to showMessage must not be used
            inked |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!foreign);
    QVERIFY(!inked.isEmpty());
    // For the default edition's origin (120, 225) the ink must start between x = 118 and 126 and
    // lie between y = 205 and 229, which leaves room for letters above the baseline and the tail
    // of the g below it.
    QVERIFY(inked.left() >= origin.x() - 2 && inked.left() <= origin.x() + 6);
    QVERIFY(inked.bottom() <= origin.y() + 4 && inked.top() >= origin.y() - 20);
    // Somewhere the full pen colour shows.
    bool solid = false;
    // One exact match is enough, since smoothed glyph edges are blends of the pen colour and
    // black.
    for (int y = inked.top(); y <= inked.bottom() && !solid; ++y)
        for (int x = inked.left(); x <= inked.right() && !solid; ++x)
            solid = image.pixelColor(x, y) == expected;
    QVERIFY(solid);
}

QTEST_MAIN(tst_StartUpWidgets)
#include "tst_startupwidgets.moc"
