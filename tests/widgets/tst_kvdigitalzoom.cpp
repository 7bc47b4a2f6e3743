/*
 * Feeds hand-picked points and rectangles straight into a KvDigitalZoom and compares what it hands
 * back, with no widget involved. The drag slots walk through press, move and release, while the
 * view slots pass a band in surface pixels to nestView and read the resulting picture rectangle
 * from view(). Table-driven slots take their rows from the matching _data slot, and each test
 * builds its own zoom object, so no state passes from one case to the next.
 */
#include "widgets/kvdigitalzoom.h"

#include <QTest>

// The zoom state the live and the playback tiles share: when a drag becomes a band, what a
// release gives, and how a band inside a zoomed view maps onto the picture.

using Rect = KvDigitalZoom::Rect;
// Lets Rect travel as a QVariant, which is how addColumn and QFETCH carry table cells.
Q_DECLARE_METATYPE(Rect)

namespace QTest {
// QCOMPARE calls this to print both rectangles when they differ. The text is allocated by
// QTest::toString and released by the test framework.
template <> char* toString(const Rect& rect)
{
    return QTest::toString(
        QStringLiteral("(%1, %2, %3, %4)").arg(rect.x1).arg(rect.y1).arg(rect.x2).arg(rect.y2));
}
} // namespace QTest

class tst_KvDigitalZoom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dragBecomesABandAtTheThreshold_data();
    void dragBecomesABandAtTheThreshold();
    void bandIsDrawnOnlyWhileDragging();
    void nestedBandMapsIntoTheView_data();
    void nestedBandMapsIntoTheView();
    void resetShowsTheWholePicture();
};

void tst_KvDigitalZoom::dragBecomesABandAtTheThreshold_data()
{
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<Rect>("released");
    // Has to stay equal to the point pressed in the test slot below, as the expected rectangles
    // are measured from it.
    const QPoint from(50, 40);
    QTest::newRow("plain click") << from << Rect();
    // Three pixels on both axes is a longer diagonal than four on one axis, yet it gives no band:
    // the axes are judged separately, not by summed or straight-line distance.
    QTest::newRow("three pixels each way") << from + QPoint(3, 3) << Rect();
    QTest::newRow("four pixels across") << from + QPoint(4, 0) << Rect { 50, 40, 54, 40 };
    QTest::newRow("four pixels down") << from + QPoint(0, 4) << Rect { 50, 40, 50, 44 };
    QTest::newRow("up and left, normalised") << QPoint(10, 5) << Rect { 10, 5, 50, 40 };
}

void tst_KvDigitalZoom::dragBecomesABandAtTheThreshold()
{
    QFETCH(QPoint, to);
    QFETCH(Rect, released);
    KvDigitalZoom zoom;
    zoom.press(QPoint(50, 40));
    // move reports whether a band exists now, so it must agree with whether release later returns
    // a non-null one.
    QCOMPARE(zoom.move(to), !released.isNull());
    QCOMPARE(zoom.release(), released);
    QVERIFY(!zoom.isDragging());
    QCOMPARE(zoom.band(), Rect());
}

void tst_KvDigitalZoom::bandIsDrawnOnlyWhileDragging()
{
    KvDigitalZoom zoom;
    Rect band;
    QVERIFY(!zoom.draggedBand(&band));
    QVERIFY(!zoom.move(QPoint(80, 80))); // no press yet
    zoom.press(QPoint(10, 10));
    QVERIFY(zoom.draggedBand(&band));
    // A press alone counts as dragging but has no band yet, so callers of draggedBand have to test
    // the rectangle as well as the return value.
    QVERIFY(band.isNull());
    QVERIFY(zoom.move(QPoint(30, 20)));
    QVERIFY(zoom.draggedBand(&band));
    QCOMPARE(band, (Rect { 10, 10, 30, 20 }));
    zoom.release();
    QVERIFY(!zoom.draggedBand(&band));
}

void tst_KvDigitalZoom::nestedBandMapsIntoTheView_data()
{
    QTest::addColumn<Rect>("view");
    QTest::addColumn<Rect>("band");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Rect>("result");
    // Surface 400 x 300 throughout.
    QTest::newRow("first band is taken as it is")
        << Rect() << Rect { 40, 30, 239, 179 } << true << Rect { 40, 30, 239, 179 };
    // Corners are inclusive: the view is 200 x 150 on a 400 x 300 surface, so offsets halve. x2 is
    // 100 + 199 / 2 = 199 and y2 is 50 + 149 / 2 = 124.
    QTest::newRow("inside a half-size view")
        << Rect { 100, 50, 299, 199 } << Rect { 0, 0, 199, 149 } << true << Rect { 100, 50, 199, 124 };
    // The band is 19 x 80 surface pixels, which halves to 9 x 40. One side under 10 is enough to
    // refuse it, and the old view stays in place.
    QTest::newRow("9 x 40 picture pixels are refused")
        << Rect { 0, 0, 199, 149 } << Rect { 0, 0, 18, 79 } << false << Rect { 0, 0, 199, 149 };
    QTest::newRow("10 x 10 picture pixels are taken")
        << Rect { 0, 0, 199, 149 } << Rect { 20, 20, 39, 39 } << true << Rect { 10, 10, 19, 19 };
}

void tst_KvDigitalZoom::nestedBandMapsIntoTheView()
{
    QFETCH(Rect, view);
    QFETCH(Rect, band);
    QFETCH(bool, accepted);
    QFETCH(Rect, result);
    KvDigitalZoom zoom;
    // The starting view is itself set through nestView, which takes a first band unchanged. An
    // empty one is skipped because the fresh object already shows the whole picture.
    if (!view.isEmpty())
        QVERIFY(zoom.nestView(view, 400, 300));
    QCOMPARE(zoom.view(), view);
    QCOMPARE(zoom.nestView(band, 400, 300), accepted);
    QCOMPARE(zoom.view(), result);
}

void tst_KvDigitalZoom::resetShowsTheWholePicture()
{
    KvDigitalZoom zoom;
    QVERIFY(zoom.nestView(Rect { 1, 2, 100, 200 }, 400, 300));
    zoom.press(QPoint(5, 5));
    QVERIFY(zoom.move(QPoint(50, 50)));
    // Reset in the middle of a drag must drop the drag and the view together; the later release
    // then yields nothing although move had already made a band.
    zoom.reset();
    QVERIFY(!zoom.isDragging());
    QCOMPARE(zoom.band(), Rect());
    QCOMPARE(zoom.view(), Rect());
    QCOMPARE(zoom.release(), Rect());
}

QTEST_GUILESS_MAIN(tst_KvDigitalZoom)
#include "tst_kvdigitalzoom.moc"
