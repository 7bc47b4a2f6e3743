/*
 * Checks where KVFlowlayout places widgets of fixed size: left to right, wrapping when the next
 * one no longer fits, with a margin of 9 and gaps of 6. It also covers an item wider than the row,
 * indexes out of range, and adding and removing items while the parent is shown.
 */
#include "emap/kvflowlayout.h"

#include <QTest>
#include <QWidget>

class TstKVFlowlayout : public QObject
{
    Q_OBJECT

private slots:
    void wrapsRows_data();
    void wrapsRows();
    void wideItemStaysOnFirstLine();
    void itemsOutOfRangeAreNull();
    void itemAddedToShownListIsPlaced();
};

namespace {

// The fixed size keeps the layout from stretching the widget, so positions can be worked out
// exactly; the parent owns the widget.
QWidget* thumbnail(QWidget* parent, int width = 200, int height = 236)
{
    auto* widget = new QWidget(parent);
    widget->setFixedSize(width, height);
    return widget;
}

} // namespace

void TstKVFlowlayout::wrapsRows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QPoint>>("corners");
    QTest::addColumn<int>("height");

    QTest::newRow("one") << 1 << QList<QPoint> { { 9, 9 } } << 236 + 9 + 9;
    QTest::newRow("two in a row") << 2 << QList<QPoint> { { 9, 9 }, { 215, 9 } } << 236 + 9 + 9;
    // In a width of 500, two widgets end at 9 + 200 + 6 + 200 = 415. A third would end at 621, so
    // it starts a row at y = 9 + 236 + 6 = 251.
    QTest::newRow("third wraps") << 3 << QList<QPoint> { { 9, 9 }, { 215, 9 }, { 9, 251 } }
                                 << 2 * 236 + 6 + 9 + 9;
    QTest::newRow("five in three rows")
        << 5 << QList<QPoint> { { 9, 9 }, { 215, 9 }, { 9, 251 }, { 215, 251 }, { 9, 493 } }
        << 3 * 236 + 2 * 6 + 9 + 9;
}

void TstKVFlowlayout::wrapsRows()
{
    QFETCH(int, count);
    QFETCH(QList<QPoint>, corners);
    QFETCH(int, height);

    QWidget list;
    auto* layout = new KVFlowlayout(&list, 9, 6, 6);
    QList<QWidget*> items;
    for (int i = 0; i < count; ++i) {
        items.append(thumbnail(&list));
        layout->addWidget(items.last());
    }
    layout->setGeometry(QRect(0, 0, 500, 1000));
    QCOMPARE(layout->heightForWidth(500), height);
    for (int i = 0; i < count; ++i)
        QCOMPARE(items.at(i)->pos(), corners.at(i));
}

void TstKVFlowlayout::wideItemStaysOnFirstLine()
{
    QWidget list;
    auto* layout = new KVFlowlayout(&list, 9, 6, 6);
    QWidget* wide = thumbnail(&list, 700);
    QWidget* next = thumbnail(&list);
    layout->addWidget(wide);
    layout->addWidget(next);
    layout->setGeometry(QRect(0, 0, 500, 1000));
    QCOMPARE(wide->pos(), QPoint(9, 9));
    // 700 never fits into 500, yet no empty row is left above the wide item; the next one wraps
    // below it.
    QCOMPARE(next->pos(), QPoint(9, 251));
}

void TstKVFlowlayout::itemsOutOfRangeAreNull()
{
    KVFlowlayout layout(0, 0, 0);
    QVERIFY(!layout.itemAt(0));
    QVERIFY(!layout.itemAt(-1));
    QVERIFY(!layout.takeAt(3));
    QCOMPARE(layout.count(), 0);
}

void TstKVFlowlayout::itemAddedToShownListIsPlaced()
{
    QWidget list;
    list.resize(500, 600);
    auto* layout = new KVFlowlayout(&list, 9, 6, 6);
    layout->addWidget(thumbnail(&list));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QWidget* added = thumbnail(&list);
    // A child created after its parent was shown stays hidden until it is shown itself.
    added->show();
    layout->addWidget(added);
    QTRY_COMPARE(added->pos(), QPoint(215, 9));
    // takeAt hands the item over, so it is deleted here; the widget remains a child of the list.
    delete layout->takeAt(0);
    QTRY_COMPARE(added->pos(), QPoint(9, 9));
}

QTEST_MAIN(TstKVFlowlayout)
#include "tst_kvflowlayout.moc"
