/*
 * Checks what a video widget paints when its owner does or does not let the adapter repaint it.
 * Each test sets the company in the shared application settings, builds a widget, grabs it into an
 * image and compares the pixel at (3, 3) with the scaled logo, the adapter's colour or the
 * palette's window colour. A scripted subclass stands in for the library where the number of
 * repaint calls matters, while the last test runs the widget's own repaint. The adapter is
 * initialised once before the tests and released after them.
 */
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/widget_video.h"

#include <QPainter>
#include <QTest>

namespace {

const QColor AdapterColour(10, 200, 30);

// Stands in for the library's repaint: counts the calls and, when told to, paints a picture
// with a painter of its own, as the library does inside the widget's paint event.
class ScriptedVideo : public Widget_Video
{
public:
    using Widget_Video::Widget_Video;

    bool libraryDraws = false;
    int calls = 0;

protected:
    bool repaintByAdapter() override
    {
        // Counted before the flag is looked at, so a request that draws nothing counts too: the
        // "library has nothing" rows expect 1 call.
        ++calls;
        if (!libraryDraws)
            return false;
        // A painter on a widget works only while that widget is being painted, which grab() brings
        // about. It ends when the function returns.
        QPainter painter(this);
        painter.fillRect(rect(), AdapterColour);
        return true;
    }
};

// The colours are compared exactly, so the scaling here has to give the same pixels as the
// widget's own. The one logo serves for both companies that show it.
QColor logoPixel(const QSize& size, const QPoint& at)
{
    const QPixmap logo(Model_ServiceLocator::iconPath(QStringLiteral("Nimbi")));
    return logo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).toImage().pixelColor(at);
}

} // namespace

class tst_VideoWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void logoOnlyInTwoEditions_data();
    void logoOnlyInTwoEditions();
    void adapterPaintsWhileOwnerSaysSo_data();
    void adapterPaintsWhileOwnerSaysSo();
    void unknownStreamFallsBackToLogo();
};

void tst_VideoWidget::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    // A failure here stops the whole run, as the expected logo pixels could not be worked out
    // without the picture.
    QVERIFY(!QPixmap(Model_ServiceLocator::iconPath(QStringLiteral("Nimbi"))).isNull());
    QKVAdapterInit();
}

void tst_VideoWidget::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_VideoWidget::logoOnlyInTwoEditions_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("logo");
    QTest::newRow("Nimbi") << QStringLiteral("Nimbi") << true;
    QTest::newRow("Pexa") << QStringLiteral("Pexa") << true;
    QTest::newRow("Pellundra") << QStringLiteral("Pellundra") << false;
    QTest::newRow("Tamsel") << QStringLiteral("Tamsel") << false;
    QTest::newRow("unknown company") << QStringLiteral("someone") << false;
}

void tst_VideoWidget::logoOnlyInTwoEditions()
{
    QFETCH(QString, company);
    QFETCH(bool, logo);
    Model_ServiceLocator::appSettings()->setCompany(company, QStringLiteral("1.0.0"), false);

    ScriptedVideo video;
    video.resize(320, 180);
    QCOMPARE(video.showsLogo(), logo);

    const QImage shown = video.grab().toImage();
    const QPoint corner(3, 3);
    const QColor expected = logo ? logoPixel(video.size(), corner) : video.palette().color(QPalette::Window);
    QCOMPARE(shown.pixelColor(corner), expected);
    // The repaint flag is left at its default here, so the count also shows that the library is
    // not asked unless an owner turns it on.
    QCOMPARE(video.calls, 0);
}

void tst_VideoWidget::adapterPaintsWhileOwnerSaysSo_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("adapterRepaint");
    QTest::addColumn<bool>("libraryDraws");
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("shows");

    // The library would draw here if asked, so a wrongly made call would show both in the count
    // and in the colour.
    QTest::newRow("flag off: library not asked") << "Nimbi" << false << true << 0 << "logo";
    QTest::newRow("library draws") << "Nimbi" << true << true << 1 << "picture";
    QTest::newRow("library has nothing: logo") << "Nimbi" << true << false << 1 << "logo";
    QTest::newRow("library has nothing: plain edition") << "Pellundra" << true << false << 1 << "nothing";
    QTest::newRow("library draws: plain edition") << "Pellundra" << true << true << 1 << "picture";
}

void tst_VideoWidget::adapterPaintsWhileOwnerSaysSo()
{
    QFETCH(QString, company);
    QFETCH(bool, adapterRepaint);
    QFETCH(bool, libraryDraws);
    QFETCH(int, calls);
    QFETCH(QString, shows);
    Model_ServiceLocator::appSettings()->setCompany(company, QStringLiteral("1.0.0"), false);

    ScriptedVideo video;
    video.resize(320, 180);
    video.libraryDraws = libraryDraws;
    video.m_adapterRepaint = adapterRepaint;

    const QImage shown = video.grab().toImage();

    QCOMPARE(video.calls, calls);
    const QPoint corner(3, 3);
    // Stays the expected colour for "nothing", which neither branch below matches.
    QColor expected = video.palette().color(QPalette::Window);
    if (shows == QLatin1String("logo"))
        expected = logoPixel(video.size(), corner);
    else if (shows == QLatin1String("picture"))
        expected = AdapterColour;
    QCOMPARE(shown.pixelColor(corner), expected);
}

void tst_VideoWidget::unknownStreamFallsBackToLogo()
{
    Model_ServiceLocator::appSettings()->setCompany(QStringLiteral("Pexa"), QStringLiteral("1.0.0"), false);
    Widget_Video video;
    video.resize(200, 120);
    // A made-up number, not a handle the adapter gave out. With the flag on, the repaint is asked
    // for a stream that does not exist.
    video.m_deviceHandle = reinterpret_cast<KVAdapterHandle>(quintptr(0x1234));
    video.m_streamId = 987654;
    video.m_adapterRepaint = true;

    const QImage shown = video.grab().toImage();

    QCOMPARE(shown.pixelColor(3, 3), logoPixel(video.size(), QPoint(3, 3)));
}

QTEST_MAIN(tst_VideoWidget)
#include "tst_videowidget.moc"
