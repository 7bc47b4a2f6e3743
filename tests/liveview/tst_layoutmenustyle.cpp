#include "common/kvlanguage.h"
#include "kvtestsupport.h"
#include "liveview/widget_mainview_layoutmenu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTest>

// The layout popup as the client's style sheet dresses it: framed and filled like the other
// popups, not a bare window over the video.
class tst_LayoutMenuStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void framedByTheStyleSheet_data();
    void framedByTheStyleSheet();
};

void tst_LayoutMenuStyle::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
}

void tst_LayoutMenuStyle::framedByTheStyleSheet_data()
{
    QTest::addColumn<QPoint>("fromTopLeft");
    QTest::addColumn<QPoint>("fromBottomRight");

    QTest::newRow("top left corner") << QPoint(0, 0) << QPoint(-1, -1);
    QTest::newRow("bottom right corner") << QPoint(-1, -1) << QPoint(0, 0);
    QTest::newRow("middle of the left edge") << QPoint(0, -2) << QPoint(-1, -2);
    QTest::newRow("middle of the bottom edge") << QPoint(-2, -1) << QPoint(-2, 0);
}

// A coordinate: non-negative from the top left, -1 from the bottom right, -2 the middle.
static int at(int given, int fromEnd, int size)
{
    if (given >= 0)
        return given;
    if (fromEnd >= 0)
        return size - 1 - fromEnd;
    return size / 2;
}

void tst_LayoutMenuStyle::framedByTheStyleSheet()
{
    QFETCH(QPoint, fromTopLeft);
    QFETCH(QPoint, fromBottomRight);

    QFile sheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });

    Widget_MainView_LayoutMenu menu;
    menu.ensurePolished();
    const QImage image = menu.grab().toImage();
    QVERIFY(!image.isNull());
    const int x = at(fromTopLeft.x(), fromBottomRight.x(), image.width());
    const int y = at(fromTopLeft.y(), fromBottomRight.y(), image.height());
    // The edge is the notes' dark border; just inside it the light fill shows through the
    // buttons, which draw no background of their own.
    const QColor border(0x22, 0x28, 0x30);
    QCOMPARE(QColor(image.pixel(x, y)), border);
    const int inX = x == 0 ? 1 : (x == image.width() - 1 ? x - 1 : x);
    const int inY = y == 0 ? 1 : (y == image.height() - 1 ? y - 1 : y);
    const QColor fill(image.pixel(inX, inY));
    QVERIFY2(fill.lightness() > 150, qPrintable(fill.name()));
}

QTEST_MAIN(tst_LayoutMenuStyle)
#include "tst_layoutmenustyle.moc"
