/*
 * Tests the overview panel, which keeps a view rectangle inside a 210 x 180 frame, and the panel
 * of move, fit and zoom controls. View changes are made through setView or simulated drags and
 * read back with view(), while a signal spy counts the update requests. The offset test goes
 * through the database: it stores a map and an object, lets the panel save a position and loads
 * the object again. That is why a fresh database is made once before all tests. The control panel
 * tests need no map and look only at signals, the repeat timer and the slider value.
 */
#include "common/kvdatabase.h"
#include "emap/kvemap.h"
#include "emap/kvemaptable.h"
#include "emap/widget_emap_movepanel.h"
#include "emap/widget_emap_object.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "kvtestsupport.h"

#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TstEmapPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test pairs a slot with the _data slot of the same name and runs it once per row.
    void setView_data();
    void setView();
    void dragMovesViewInsideFrame();
    void dragOutsideViewDoesNothing();
    void wholePanelViewTakesNoDrag();
    void saveObjectOffset_data();
    void saveObjectOffset();
    void toggleHidesAndShowsOverview();

    void heldButtonRepeatsUntilReleased();
    void fitButtonEmitsOncePerClick();
    void sliderRangeBoundsZoom();
};

void TstEmapPanels::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

// The four arguments are width, height, horizontal step and vertical step. A view that would
// overrun the frame is put back one unit short of the edge: with width 100 the largest x is 210 -
// 100 - 1 = 109, and with height 90 the largest y is 180 - 90 - 1 = 89.
void TstEmapPanels::setView_data()
{
    QTest::addColumn<QRectF>("start");
    QTest::addColumn<QList<double>>("args");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("zero size shows the whole map")
        << QRectF(30, 40, 50, 60) << QList<double> { 0, 0, 0, 0 } << QRectF(0, 0, 210, 180);
    QTest::newRow("wider view moves left to stay inside")
        << QRectF(150, 0, 50, 90) << QList<double> { 100, 90, 0, 0 } << QRectF(109, 0, 100, 90);
    // 209.5 is within one unit of 210, so the width becomes the full 210.
    QTest::newRow("within a unit of the full width takes it")
        << QRectF(0, 0, 100, 90) << QList<double> { 209.5, 90, 0, 0 } << QRectF(0, 0, 210, 90);
    // 108 + 3 + 100 = 211 would pass the frame's 210, so x becomes 109. The next row ends at 103 +
    // 100 = 203 and takes the whole step.
    QTest::newRow("right step stops at the last column")
        << QRectF(108, 0, 100, 90) << QList<double> { 100, 90, 3, 0 } << QRectF(109, 0, 100, 90);
    QTest::newRow("right step") << QRectF(100, 0, 100, 90) << QList<double> { 100, 90, 3, 0 }
                                << QRectF(103, 0, 100, 90);
    QTest::newRow("left step stops at 0")
        << QRectF(2, 0, 100, 90) << QList<double> { 100, 90, -3, 0 } << QRectF(0, 0, 100, 90);
    QTest::newRow("down step stops at the last row")
        << QRectF(0, 88, 100, 90) << QList<double> { 100, 90, 0, 3 } << QRectF(0, 89, 100, 90);
    QTest::newRow("up step stops at 0")
        << QRectF(0, 1, 100, 90) << QList<double> { 100, 90, 0, -3 } << QRectF(0, 0, 100, 90);
    QTest::newRow("exact full width starts at 0")
        << QRectF(50, 0, 100, 90) << QList<double> { 210, 90, 0, 0 } << QRectF(0, 0, 210, 90);
    QTest::newRow("negative size changes nothing")
        << QRectF(5, 6, 50, 60) << QList<double> { -5, 60, 0, 0 } << QRectF(5, 6, 50, 60);
}

void TstEmapPanels::setView()
{
    QFETCH(QRectF, start);
    QFETCH(QList<double>, args);
    QFETCH(QRectF, expected);

    widget_emap_thumbnails_preview panel;
    panel.setViewRect(start);
    QSignalSpy changed(&panel, &widget_emap_thumbnails_preview::updateEditEmapRequest);
    panel.setView(args[0], args[1], args[2], args[3]);
    QCOMPARE(panel.view(), expected);
    // Exactly one update request is expected for every row, including the negative size that
    // leaves the rectangle as it was.
    QCOMPARE(changed.size(), 1);
}

void TstEmapPanels::dragMovesViewInsideFrame()
{
    widget_emap_thumbnails_preview panel;
    QWidget* full = panel.fullMapWidget();
    panel.setViewRect(QRectF(100, 50, 100, 90));
    QSignalSpy changed(&panel, &widget_emap_thumbnails_preview::updateEditEmapRequest);

    QTest::mousePress(full, Qt::LeftButton, {}, QPoint(150, 100));
    // A step of 20 would put the right edge at 120 + 100 = 220, past 210, so the view stays put.
    QTest::mouseMove(full, QPoint(170, 100));
    QCOMPARE(panel.view(), QRectF(100, 50, 100, 90));
    // The refused move still counts as the new reference point: from 170 to 160 is -10, giving x =
    // 90. Measured from the press at 150 it would have been 110.
    QTest::mouseMove(full, QPoint(160, 100));
    QCOMPARE(panel.view(), QRectF(90, 50, 100, 90));

    // Dragging reaches the frame's edge (210 x 180), never beyond it.
    panel.setViewRect(QRectF(105, 85, 100, 90));
    QTest::mousePress(full, Qt::LeftButton, {}, QPoint(150, 100));
    // Both edges land exactly on the frame, 110 + 100 = 210 and 90 + 90 = 180, and that is
    // allowed. A drag can thus reach x = 110, one unit further than the 109 where setView stops.
    QTest::mouseMove(full, QPoint(155, 105));
    QCOMPARE(panel.view(), QRectF(110, 90, 100, 90));
    QTest::mouseMove(full, QPoint(160, 110));
    QCOMPARE(panel.view(), QRectF(110, 90, 100, 90));
    QVERIFY(changed.size() >= 2);
}

void TstEmapPanels::dragOutsideViewDoesNothing()
{
    widget_emap_thumbnails_preview panel;
    QWidget* full = panel.fullMapWidget();
    panel.setViewRect(QRectF(100, 50, 50, 50));
    // The view spans 100 to 150 across and 50 to 100 down, so a press at 10, 10 misses it and
    // starts no drag.
    QTest::mousePress(full, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(full, QPoint(20, 20));
    QCOMPARE(panel.view(), QRectF(100, 50, 50, 50));
}

void TstEmapPanels::wholePanelViewTakesNoDrag()
{
    widget_emap_thumbnails_preview panel;
    // The panel starts with its own rectangle as the view.
    QCOMPARE(panel.view(), QRectF(0, 0, 230, 180));
    QWidget* full = panel.fullMapWidget();
    // This press does fall inside the view, so the view staying still is not the result of a
    // missed grab.
    QTest::mousePress(full, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(full, QPoint(90, 100));
    QCOMPARE(panel.view(), QRectF(0, 0, 230, 180));
}

// A position is written only if neither offset is negative and at least one is above zero.
void TstEmapPanels::saveObjectOffset_data()
{
    QTest::addColumn<double>("ox");
    QTest::addColumn<double>("oy");
    QTest::addColumn<bool>("written");

    QTest::newRow("no offset") << 0.0 << 0.0 << false;
    QTest::newRow("negative y") << 5.0 << -1.0 << false;
    QTest::newRow("negative x") << -1.0 << 5.0 << false;
    QTest::newRow("x only") << 5.0 << 0.0 << true;
    QTest::newRow("both") << 7.5 << 3.25 << true;
}

void TstEmapPanels::saveObjectOffset()
{
    QFETCH(double, ox);
    QFETCH(double, oy);
    QFETCH(bool, written);

    KVEmap emap(QStringLiteral("m"), QStringLiteral("/nowhere.png"));
    QVERIFY(KVEmapTable().addEmap(&emap));
    KVEmapObject record;
    record.Type = KVEmapObject::HotRegion;
    // Read after addEmap, so the object refers to the stored map. It links to that same map, which
    // spares the test a second one.
    record.EmapID = emap.ID;
    record.LinkMapID = emap.ID;
    record.CoordinateX = 1;
    record.CoordinateY = 2;
    QVERIFY(KVEmapObjectTable().addObject(&record));

    widget_emap_thumbnails_preview panel;
    panel.setViewRect(QRectF(40, 30, 100, 90));
    Widget_emap_Object object(&record);
    panel.saveObjectOffset(ox, oy, &object);

    // Reads the table again instead of looking at the local record, so the check covers what was
    // really stored.
    const QList<KVEmapObject*> stored = KVEmapObjectTable().getObjectsOfMap(emap.ID);
    QCOMPARE(stored.size(), 1);
    // The saved position is the view's origin plus the offset: 40 + 7.5 = 47.5 and 30 + 3.25 =
    // 33.25 in the last row. Otherwise the original 1, 2 must remain.
    const QPointF expected = written ? QPointF(40 + ox, 30 + oy) : QPointF(1, 2);
    QCOMPARE(QPointF(stored[0]->CoordinateX, stored[0]->CoordinateY), expected);
    // The loaded objects belong to the caller. The map is then deleted because the database is not
    // renewed between rows.
    qDeleteAll(stored);
    QVERIFY(KVEmapTable().deleteEmap(&emap));
}

void TstEmapPanels::toggleHidesAndShowsOverview()
{
    QWidget window;
    // Declared after the window so that it is destroyed first and detaches itself; otherwise the
    // window would try to delete a child that lives on the stack.
    widget_emap_thumbnails_preview panel(nullptr);
    panel.setParent(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(panel.toggleButton(), Qt::LeftButton);
    // isHidden() reports whether the widget itself was hidden, independent of the state of its
    // parents.
    QVERIFY(panel.fullMapWidget()->isHidden());
    QTest::mouseClick(panel.toggleButton(), Qt::LeftButton);
    QVERIFY(!panel.fullMapWidget()->isHidden());
}

void TstEmapPanels::heldButtonRepeatsUntilReleased()
{
    Widget_emap_movePanel panel;
    // A 5 ms interval keeps the test short and makes the later 50 ms of silence span about ten
    // missed repeats.
    panel.setRepeatInterval(5);
    QSignalSpy left(&panel, &Widget_emap_movePanel::forwordToLeft);
    QToolButton* button = panel.button("m_pButtonLtft");
    QVERIFY(button);

    QTest::mousePress(button, Qt::LeftButton);
    // The press itself emits once, before the timer has fired; reaching three needs at least two
    // repeats.
    QCOMPARE(left.size(), 1);
    QTRY_VERIFY(left.size() >= 3);
    QTest::mouseRelease(button, Qt::LeftButton);
    QVERIFY(!panel.repeatTimer()->isActive());
    const int afterRelease = int(left.size());
    QVERIFY(!left.wait(50));
    QCOMPARE(int(left.size()), afterRelease);
}

void TstEmapPanels::fitButtonEmitsOncePerClick()
{
    Widget_emap_movePanel panel;
    QSignalSpy fit(&panel, &Widget_emap_movePanel::fullScreen);
    QTest::mouseClick(panel.button("m_pButtonFull"), Qt::LeftButton);
    QCOMPARE(fit.size(), 1);
    // Unlike the held move button, the fit button must not leave the repeat timer running.
    QVERIFY(!panel.repeatTimer()->isActive());
}

void TstEmapPanels::sliderRangeBoundsZoom()
{
    Widget_emap_movePanel panel;
    QSignalSpy value(&panel, &Widget_emap_movePanel::valueChangedReq);
    panel.slider()->setValue(10);
    QCOMPARE(panel.slider()->value(), 33);
    panel.slider()->setValue(1000);
    QCOMPARE(panel.slider()->value(), 330);
    // Only one signal for two calls: 10 is raised to 33, where the slider already stands, so
    // nothing changes. The second call is cut from 1000 to 330 and does change the value.
    QCOMPARE(value.size(), 1);
}

QTEST_MAIN(TstEmapPanels)
#include "tst_emappanels.moc"
