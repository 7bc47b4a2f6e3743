#include "localplayback/widget_localvideo_controlbar.h"
#include "localplayback/widget_localvideo_controlbar_menu.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// The control bar of a local playback tile: how many buttons fit, what goes into the popup,
// and how the popup closes.

class tst_LocalControlbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitsButtonsToTheWidth_data();
    void fitsButtonsToTheWidth();
    void popupTakesTheRest();
    void closingThePopupHidesTheBar();

private:
    struct Bar
    {
        QWidget tile;
        QList<QWidget*> left;
        QList<QWidget*> right;
        Widget_LocalVideo_Controlbar* bar = nullptr;
    };
    static void makeBar(Bar* b, int leftCount = 6, int rightCount = 4);
    static QStringList shown(const Bar& b);
};

void tst_LocalControlbar::makeBar(Bar* b, int leftCount, int rightCount)
{
    for (int i = 0; i < leftCount; ++i) {
        auto* button = new QToolButton;
        button->setProperty("name", QStringLiteral("L%1").arg(i));
        b->left << button;
    }
    for (int i = 0; i < rightCount; ++i) {
        auto* button = new QToolButton;
        button->setProperty("name", QStringLiteral("R%1").arg(i));
        b->right << button;
    }
    b->bar = new Widget_LocalVideo_Controlbar(&b->tile, b->left, b->right);
    // A hidden bar gets its resize events only when shown.
    b->tile.resize(500, 100);
    b->tile.show();
    b->bar->show();
}

QStringList tst_LocalControlbar::shown(const Bar& b)
{
    QStringList names;
    for (const QList<QWidget*>* list : { &b.left, &b.right }) {
        for (QWidget* button : *list) {
            if (button->parentWidget() == b.bar && !button->isHidden())
                names << button->property("name").toString();
        }
    }
    return names;
}

void tst_LocalControlbar::fitsButtonsToTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rightCount");
    QTest::addColumn<QStringList>("onBar");
    QTest::addColumn<bool>("menuButton");
    QTest::addColumn<int>("popupHeight");

    QTest::newRow("250: six transport and zoom")
        << 250 << 4 << QStringList { "L0", "L1", "L2", "L3", "L4", "L5", "R0" } << true << 30;
    QTest::newRow("150: four transport") << 150 << 4 << QStringList { "L0", "L1", "L2", "L3" } << true << 30;
    QTest::newRow("all fit") << 400 << 4
                             << QStringList { "L0", "L1", "L2", "L3", "L4", "L5", "R0", "R1", "R2", "R3" }
                             << false << 0;
    // n = 7 at 250: r = 1 equals the one right button, which shows; the popup is emptied.
    QTest::newRow("room for exactly the tools")
        << 250 << 1 << QStringList { "L0", "L1", "L2", "L3", "L4", "L5", "R0" } << false << 0;
}

void tst_LocalControlbar::fitsButtonsToTheWidth()
{
    QFETCH(int, width);
    QFETCH(int, rightCount);
    QFETCH(QStringList, onBar);
    QFETCH(bool, menuButton);
    QFETCH(int, popupHeight);
    Bar b;
    makeBar(&b, 6, rightCount);
    // A narrower width first, so that the wanted width lays out again from a crowded popup.
    b.bar->resize(60, 30);
    b.bar->resize(width, 30);
    QCOMPARE(shown(b), onBar);
    QCOMPARE(!b.bar->menuButton()->isHidden(), menuButton);
    QCOMPARE(b.bar->menu()->height(), popupHeight);
    QCOMPARE(b.bar->height(), 30);
    for (QWidget* button : std::as_const(b.left))
        QCOMPARE(button->objectName(), QStringLiteral("localleft"));
    for (QWidget* button : std::as_const(b.right))
        QCOMPARE(button->objectName(), QStringLiteral("Localright"));
}

void tst_LocalControlbar::popupTakesTheRest()
{
    Bar b;
    makeBar(&b);
    b.bar->resize(150, 30);
    Widget_LocalVideo_Controlbar_Menu* menu = b.bar->menu();
    QCOMPARE(menu->leftButtons(), b.left.mid(4));
    QCOMPARE(menu->rightButtons(), b.right);
    // One row; as wide as the wider list: max(10 + 2 x 34, 10 + 4 x 27).
    QCOMPARE(menu->width(), 118);
    QCOMPARE(menu->height(), 30);
    for (QWidget* button : b.left.mid(4) + b.right)
        QCOMPARE(button->parentWidget(), menu);

    // At 250 the popup holds capture, record and sound only.
    b.bar->resize(250, 30);
    QVERIFY(menu->leftButtons().isEmpty());
    QCOMPARE(menu->rightButtons(), b.right.mid(1));
    for (QWidget* button : b.left)
        QCOMPARE(button->parentWidget(), b.bar);
}

void tst_LocalControlbar::closingThePopupHidesTheBar()
{
    Bar b;
    makeBar(&b);
    b.tile.resize(160, 120);
    b.bar->setGeometry(2, 88, 156, 30);
    b.tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b.tile));
    QSignalSpy hidden(b.bar, &Widget_LocalVideo_Controlbar::controlBarWasHiden);
    b.bar->menuButton()->click();
    QTRY_VERIFY(b.bar->menu()->isVisible());
    // The popup's right edge lines up with the menu button's, its top with the button's bottom.
    const QPoint buttonCorner = b.bar->menuButton()->mapToGlobal(
        QPoint(b.bar->menuButton()->width(), b.bar->menuButton()->height()));
    QCOMPARE(b.bar->menu()->geometry().right() + 1, buttonCorner.x());
    QCOMPARE(b.bar->menu()->geometry().top(), buttonCorner.y());
    b.bar->menu()->hide();
    QCOMPARE(hidden.count(), 1);
    QVERIFY(b.bar->isHidden());
    // Hiding the bar takes an open popup with it, without a second signal.
    b.bar->show();
    b.bar->showMenu();
    QTRY_VERIFY(b.bar->menu()->isVisible());
    b.bar->hide();
    QVERIFY(!b.bar->menu()->isVisible());
    QCOMPARE(hidden.count(), 1);
}

QTEST_MAIN(tst_LocalControlbar)
#include "tst_localcontrolbar.moc"
