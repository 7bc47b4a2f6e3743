/*
 * Drives a KVEditEmapWidget through its methods and through synthetic mouse and wheel events, and
 * checks zoom, panning, object placement and saving against a real database. Before each test,
 * init makes a fresh database, a temporary folder and an 800 x 600 canvas; a test then usually
 * stores a map with storedMap, opens its label and reads back the slider, the view or the stored
 * rows. The view is kept in overview units, in which the whole map measures 210 x 180, whatever
 * the size of the picture.
 */
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "emap/kveditemapwidget.h"
#include "emap/kvemap.h"
#include "emap/kvemaptable.h"
#include "emap/kvpiclable.h"
#include "emap/widget_emap_movepanel.h"
#include "emap/widget_emap_object.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "kvtestsupport.h"
#include "widgets/model_msghelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Qt Test runs the private slots by itself, so a test has to stay a slot, and a slot ending in
// _data supplies the rows for its namesake. The helpers sit in the plain private part so that they
// are not run as tests.
class TstKVEditEmapWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void zoomSteps_data();
    void zoomSteps();
    void wheelZooms();
    void fitButtonCannotGoBelowSliderMinimum();
    void newMapOpensInEditModeWholeMap();
    void savedMapReopensWithExactZoomAndView();
    void arrowsPanView();
    void draggingBackgroundPans();
    void dragStartedInOverviewDoesNotPan();
    void smallPictureIsCentredAndDoesNotPan();
    void objectsArePlacedFromOverviewUnits();
    void saveStoresObjectsAndClearsOpened();
    void failingObjectUpdateLeavesDatabaseAsBefore();
    void missingPictureDrawsNothing();
    void backgroundDoubleClickAsksToModifyMap();

private:
    // The label is declared after the map so that it is destroyed before the map it was made from.
    // The map lives on the heap, so its address stays the same when the struct is moved out of
    // storedMap.
    struct OpenMap
    {
        std::unique_ptr<KVEmap> emap;
        std::unique_ptr<KVPicLable> label;
    };
    OpenMap storedMap(double zoom, const QRectF& view, int pictureWidth = 800, int pictureHeight = 600);
    qint64 addObject(qint64 mapId, double x, double y);
    QPoint pressAndMove(Widget_emap_Object* object);
    static bool noteShows(int textNumber);

    // Lives for the whole run, unlike the folder and the canvas, which init makes anew for each
    // test and each data row.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KVEditEmapWidget> m_canvas;
};

// If a check fails here, Qt Test runs none of the tests. The language file loaded here holds the
// texts that noteShows later looks up by number.
void TstKVEditEmapWidget::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
}

void TstKVEditEmapWidget::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    m_dir = std::make_unique<QTemporaryDir>();
    m_canvas = std::make_unique<KVEditEmapWidget>();
    m_canvas->resize(800, 600);
    m_canvas->show();
    // Checks such as isVisible() on the move panel hold only once the canvas itself is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_canvas.get()));
}

// Runs after a failed test as well. The notes are not removed with the canvas, and one left open
// could satisfy noteShows in a later test.
void TstKVEditEmapWidget::cleanup()
{
    m_canvas.reset();
    m_dir.reset();
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
}

// Undoes initTestCase in reverse order, so the texts are still there while the services go.
void TstKVEditEmapWidget::cleanupTestCase()
{
    m_locator.reset();
    KVLanguage::release();
}

// Presses an object and moves the mouse over the canvas with the button still down, as a drag
// in edit mode does before the button is let go; returns the canvas point the mouse reached.
QPoint TstKVEditEmapWidget::pressAndMove(Widget_emap_Object* object)
{
    // An object's widget starts 20 px up-left of the object's place on the map, so (20, 20)
    // presses the very point that marks its position.
    QTest::mousePress(object, Qt::LeftButton, {}, QPoint(20, 20));
    const QPoint to(500, 400);
    // The move goes to the canvas, not to the pressed object, and lists the left button as held.
    // No release follows, so the drag is still open when the caller closes the map.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), m_canvas->mapToGlobal(QPointF(to)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_canvas.get(), &move);
    return to;
}

// Writes a one-coloured picture, stores a map that names it and returns both map and label, ready
// for openEmap. The row is added before the zoom and view are set, because updateEmap needs a row
// to change. The file name carries only the width, so two pictures of the same width in one test
// would overwrite each other.
TstKVEditEmapWidget::OpenMap TstKVEditEmapWidget::storedMap(
    double zoom, const QRectF& view, int pictureWidth, int pictureHeight)
{
    QImage image(pictureWidth, pictureHeight, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    const QString path = m_dir->filePath(QStringLiteral("plan%1.png").arg(pictureWidth));
    image.save(path, "PNG");
    OpenMap map;
    map.emap = std::make_unique<KVEmap>(QStringLiteral("Lobby"), path);
    KVEmapTable().addEmap(map.emap.get());
    map.emap->ZoomRate = zoom;
    map.emap->CoordinateX = view.x();
    map.emap->CoordinateY = view.y();
    map.emap->Width = view.width();
    map.emap->Height = view.height();
    // A zoom of 0 leaves the row as addEmap wrote it. The canvas takes such a map as new and opens
    // it whole and in edit mode.
    if (zoom != 0)
        KVEmapTable().updateEmap(map.emap.get());
    map.label = std::make_unique<KVPicLable>(map.emap.get());
    return map;
}

// Returns the ID that the table fills into the object on insertion, or -1 if the insertion fails.
// The coordinates are overview units, so (105, 90) is the centre of any map.
qint64 TstKVEditEmapWidget::addObject(qint64 mapId, double x, double y)
{
    KVEmapObject object;
    object.Type = KVEmapObject::HotRegion;
    object.EmapID = mapId;
    object.LinkMapID = mapId;
    object.CoordinateX = x;
    object.CoordinateY = y;
    object.Name = QStringLiteral("region");
    return KVEmapObjectTable().addObject(&object) ? object.ID : -1;
}

// A partial match is enough, so a note may hold more words around the text. The number has to have
// a text in the language file: an empty one would match every label.
bool TstKVEditEmapWidget::noteShows(int textNumber)
{
    const QString text = KVLanguage::text(textNumber);
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>()) {
            if (label->text().contains(text))
                return true;
        }
    }
    return false;
}

void TstKVEditEmapWidget::zoomSteps_data()
{
    // The slider holds whole percentages, while the canvas keeps its zoom as a factor. The two can
    // differ after a step: from 0.0625 the slider rests at 33 and the zoom stays 0.0625.
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("larger");
    QTest::addColumn<int>("slider");
    QTest::addColumn<double>("zoomAfter");

    // A step is 7 % of the current zoom with the fraction cut off: 100 becomes 107, and 50 becomes
    // 53 because 50 * 1.07 is 53.5.
    QTest::newRow("larger at 100 %") << 1.0 << true << 107 << 1.07;
    QTest::newRow("larger at 50 %") << 0.5 << true << 53 << 0.53;
    // A step that lands on the same percentage asks for 4 more; the slider keeps its minimum.
    QTest::newRow("larger below the slider") << 0.0625 << true << 33 << 0.0625;
    // 7 % less than 33 would be about 30, below the slider's minimum, so nothing moves.
    QTest::newRow("smaller at the minimum") << 0.33 << false << 33 << 0.33;
    QTest::newRow("smaller at 100 %") << 1.0 << false << 93 << 0.93;
}

void TstKVEditEmapWidget::zoomSteps()
{
    QFETCH(double, zoom);
    QFETCH(bool, larger);
    QFETCH(int, slider);
    QFETCH(double, zoomAfter);

    OpenMap map = storedMap(zoom, QRectF(0, 0, 210, 180));
    m_canvas->openEmap(map.label.get(), 800, 600);
    // Opening has to keep the stored zoom exactly, even 0.0625, which the slider cannot show.
    QCOMPARE(m_canvas->zoom(), zoom);
    if (larger)
        m_canvas->largerres();
    else
        m_canvas->smaller();
    QCOMPARE(m_canvas->movePanel()->slider()->value(), slider);
    QCOMPARE(m_canvas->zoom(), zoomAfter);
}

void TstKVEditEmapWidget::wheelZooms()
{
    OpenMap map = storedMap(1.0, QRectF(0, 0, 210, 180));
    m_canvas->openEmap(map.label.get(), 800, 600);
    // One wheel notch is an angle delta of 120. It moves the slider by 10 points and not by a
    // share of its value: back from 110 it lands on 100, where a tenth less would give 99.
    QWheelEvent up(QPointF(100, 100), m_canvas->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_canvas.get(), &up);
    QCOMPARE(m_canvas->movePanel()->slider()->value(), 110);
    QWheelEvent down(QPointF(100, 100), m_canvas->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_canvas.get(), &down);
    QCOMPARE(m_canvas->movePanel()->slider()->value(), 100);
}

void TstKVEditEmapWidget::fitButtonCannotGoBelowSliderMinimum()
{
    // 8000 x 6000 in 800 x 600: the fit zoom 0.1 lies below the slider's 0.33.
    OpenMap map = storedMap(1.0, QRectF(0, 0, 21, 18), 8000, 6000);
    m_canvas->openEmap(map.label.get(), 800, 600);
    QCOMPARE(m_canvas->fitZoom(), 0.1);
    // Fitting would need the slider at 10. It stops at 33, and the zoom has to follow the slider
    // so that both show the same value.
    m_canvas->fullScreen();
    QCOMPARE(m_canvas->movePanel()->slider()->value(), 33);
    QCOMPARE(m_canvas->zoom(), 0.33);
}

void TstKVEditEmapWidget::newMapOpensInEditModeWholeMap()
{
    OpenMap map = storedMap(0, QRectF());
    // The spy is attached before openEmap because the signal is sent while the map opens.
    QSignalSpy editButtons(m_canvas.get(), &KVEditEmapWidget::showNewMapEditButtonsReq);
    m_canvas->openEmap(map.label.get(), 800, 600);
    QVERIFY(m_canvas->isEditMode());
    QCOMPARE(editButtons.size(), 1);
    // Picture and canvas are both 800 x 600, so the fit zoom is 1.0 and the view, the source and
    // the drawn rectangle each cover the whole map.
    QCOMPARE(m_canvas->fitZoom(), 1.0);
    QCOMPARE(m_canvas->zoom(), 1.0);
    QCOMPARE(m_canvas->overviewPanel()->view(), QRectF(0, 0, 210, 180));
    QCOMPARE(m_canvas->sourceRect(), QRectF(0, 0, 800, 600));
    QCOMPARE(m_canvas->drawnRect(), QRectF(0, 0, 800, 600));
    QVERIFY(m_canvas->movePanel()->isVisible());
    QCOMPARE(m_canvas->movePanel()->pos(), QPoint(10, 10));
    QCOMPARE(m_canvas->overviewPanel()->pos(), QPoint(800 - 230, 600 - 180));
}

void TstKVEditEmapWidget::savedMapReopensWithExactZoomAndView()
{
    OpenMap map = storedMap(0, QRectF());
    m_canvas->openEmap(map.label.get(), 800, 600);
    // Zooming in comes first: while the whole map is in view, the arrows have no room to move it.
    m_canvas->largerres();
    m_canvas->largerres();
    m_canvas->forwordToRight();
    m_canvas->forwordToDown();
    const double zoom = m_canvas->zoom();
    const QRectF view = m_canvas->overviewPanel()->view();
    QVERIFY(view.width() < 210);
    QVERIFY(view.x() > 0);
    QVERIFY(m_canvas->saveAndCloseEmap());
    QVERIFY(!m_canvas->currentPicLable());

    const QList<KVEmap*> rows = KVEmapTable().getAllEmaps();
    QCOMPARE(rows.size(), 1);
    // The row is compared with kvEmapStoredReal of each value, the form a real takes in storage,
    // and not with the raw value from the canvas.
    QCOMPARE(rows[0]->ZoomRate, kvEmapStoredReal(zoom));
    QCOMPARE(QRectF(rows[0]->CoordinateX, rows[0]->CoordinateY, rows[0]->Width, rows[0]->Height),
        QRectF(kvEmapStoredReal(view.x()), kvEmapStoredReal(view.y()), kvEmapStoredReal(view.width()),
            kvEmapStoredReal(view.height())));

    // A zoom that is no whole percentage and a view of its own come back as they were.
    KVEmap* stored = rows[0];
    stored->ZoomRate = 1.234567;
    stored->CoordinateX = 12.5;
    stored->CoordinateY = 20.25;
    stored->Width = 100.5;
    stored->Height = 90.75;
    KVPicLable label(stored);
    m_canvas->openEmap(&label, 800, 600);
    QVERIFY(!m_canvas->isEditMode());
    QCOMPARE(m_canvas->zoom(), 1.234567);
    QCOMPARE(m_canvas->overviewPanel()->view(), QRectF(12.5, 20.25, 100.5, 90.75));
    // The source rectangle is the view in picture pixels: x is 12.5 * 800 / 210, about 47.6, and y
    // is 20.25 * 600 / 180 = 67.5.
    QCOMPARE(m_canvas->sourceRect(),
        QRectF(12.5 * 800 / 210, 20.25 * 600 / 180, 100.5 * 800 / 210, 90.75 * 600 / 180));
    // The map is closed before its rows are deleted, since the canvas was opened on rows[0].
    QVERIFY(m_canvas->saveAndCloseEmap());
    qDeleteAll(rows);
}

// An arrow moves the view by 3 units, but never past the edge of the map. With a width of 105 the
// largest possible x is 210 - 105 = 105.
void TstKVEditEmapWidget::arrowsPanView()
{
    OpenMap map = storedMap(2.0, QRectF(100, 0, 105, 90));
    m_canvas->openEmap(map.label.get(), 800, 600);
    QCOMPARE(m_canvas->overviewPanel()->view(), QRectF(100, 0, 105, 90));
    m_canvas->forwordToRight();
    QCOMPARE(m_canvas->overviewPanel()->view().x(), 103.0);
    // 3 more would put the right edge at 106 + 105 = 211, beyond 210, so this step moves by only
    // 1.
    m_canvas->forwordToRight();
    QCOMPARE(m_canvas->overviewPanel()->view().x(), 104.0);
    // The view already touches the top, so y stays 0.
    m_canvas->forwordToUp();
    QCOMPARE(m_canvas->overviewPanel()->view().y(), 0.0);
    m_canvas->forwordToDown();
    QCOMPARE(m_canvas->overviewPanel()->view().y(), 3.0);
    m_canvas->forwordToLeft();
    QCOMPARE(m_canvas->overviewPanel()->view().x(), 101.0);
}

void TstKVEditEmapWidget::draggingBackgroundPans()
{
    OpenMap map = storedMap(2.0, QRectF(50, 40, 105, 90));
    m_canvas->openEmap(map.label.get(), 800, 600);
    QTest::mousePress(m_canvas.get(), Qt::LeftButton, {}, QPoint(300, 300));
    // The mouse moves left and up, and the view moves right and down, so the picture follows the
    // mouse. Vertically, 60 of 600 pixels are a tenth of 90 units, which gives 9.
    QTest::mouseMove(m_canvas.get(), QPoint(220, 240));
    // 80 canvas pixels of 800 are a tenth of the view's width.
    QCOMPARE(m_canvas->overviewPanel()->view(), QRectF(50 + 10.5, 40 + 9, 105, 90));
    QTest::mouseRelease(m_canvas.get(), Qt::LeftButton, {}, QPoint(220, 240));
}

void TstKVEditEmapWidget::dragStartedInOverviewDoesNotPan()
{
    OpenMap map = storedMap(2.0, QRectF(50, 40, 105, 90));
    m_canvas->openEmap(map.label.get(), 800, 600);
    m_canvas->overviewPanel()->hide();
    // With the overview hidden, the press lands on the canvas itself, in the corner the overview
    // occupies from (570, 420) on. A drag that begins there must leave the view alone.
    QTest::mousePress(m_canvas.get(), Qt::LeftButton, {}, QPoint(700, 550));
    QTest::mouseMove(m_canvas.get(), QPoint(300, 300));
    QCOMPARE(m_canvas->overviewPanel()->view(), QRectF(50, 40, 105, 90));
}

void TstKVEditEmapWidget::smallPictureIsCentredAndDoesNotPan()
{
    OpenMap map = storedMap(1.0, QRectF(0, 0, 210, 180), 400, 300);
    m_canvas->openEmap(map.label.get(), 800, 600);
    m_canvas->valueChangedRes(100);
    // At 100 % the 400 x 300 picture leaves 400 x 300 pixels free, half on each side, hence the
    // corner at (200, 150). The whole map is in view, so a drag has nothing to pan.
    QCOMPARE(m_canvas->drawnRect(), QRectF(200, 150, 400, 300));
    QCOMPARE(m_canvas->overviewPanel()->view(), QRectF(0, 0, 210, 180));
    QTest::mousePress(m_canvas.get(), Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(m_canvas.get(), QPoint(250, 250));
    QCOMPARE(m_canvas->overviewPanel()->view(), QRectF(0, 0, 210, 180));
}

void TstKVEditEmapWidget::objectsArePlacedFromOverviewUnits()
{
    OpenMap map = storedMap(1.0, QRectF(0, 0, 210, 180));
    addObject(map.emap->ID, 105, 90);
    m_canvas->openEmap(map.label.get(), 800, 600);
    const QList<Widget_emap_Object*> objects = m_canvas->overviewPanel()->m_objects;
    QCOMPARE(objects.size(), 1);
    // The centre of the map in an 800 x 600 drawing; the widget's corner lies 20 px up-left.
    QCOMPARE(objects[0]->pos(), QPoint(400 - 20, 300 - 20));
    // 400.7 pixels are about 105.18 units; positions come back as whole units.
    QCOMPARE(m_canvas->toOverview(QPointF(400.7, 300)), QPointF(105, 90));
}

void TstKVEditEmapWidget::saveStoresObjectsAndClearsOpened()
{
    OpenMap map = storedMap(1.0, QRectF(0, 0, 210, 180));
    const qint64 id = addObject(map.emap->ID, 10, 20);
    map.emap->opened = true;
    m_canvas->openEmap(map.label.get(), 800, 600);
    // The object is dragged in edit mode and the map closes before the button is let go.
    m_canvas->setEditMode(true);
    Widget_emap_Object* object = m_canvas->overviewPanel()->m_objects[0];
    const QPoint to = pressAndMove(object);
    QVERIFY(object->isSelected());
    const QPointF moved = m_canvas->toOverview(QPointF(to));
    // Makes sure the drag leads to a new place; otherwise the check of the stored row would pass
    // without any move having been saved.
    QVERIFY(moved != QPointF(10, 20));
    QVERIFY(m_canvas->saveAndCloseEmap());
    QVERIFY(!map.emap->opened);
    QVERIFY(m_canvas->overviewPanel()->m_objects.isEmpty());
    const QList<KVEmapObject*> stored = KVEmapObjectTable().getObjectsOfMap(map.emap->ID);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0]->ID, id);
    QCOMPARE(QPointF(stored[0]->CoordinateX, stored[0]->CoordinateY), moved);
    qDeleteAll(stored);
}

// Saving is all or nothing: if one object cannot be stored, the map's new zoom and the other
// object's row must not stay changed either.
void TstKVEditEmapWidget::failingObjectUpdateLeavesDatabaseAsBefore()
{
    OpenMap map = storedMap(1.0, QRectF(0, 0, 210, 180));
    addObject(map.emap->ID, 10, 20);
    const qint64 failing = addObject(map.emap->ID, 30, 40);
    m_canvas->openEmap(map.label.get(), 800, 600);
    {
        KVDatabase db;
        // The trigger refuses updates of the second object only. ABORT undoes just the refused
        // statement and leaves the transaction open, so the rows written before it return to their
        // old values only if the save rolls back.
        QVERIFY(db.query().exec(
            QStringLiteral("CREATE TRIGGER failObjectUpdate BEFORE UPDATE ON TEmapObject WHEN OLD.ID = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(failing)));
    }
    // Gives the save a changed zoom, 1.07, so that the later check for 1.0 in the row can tell a
    // rollback from a save that wrote nothing new.
    m_canvas->largerres();
    // The refused object is dragged in edit mode and the map closes before the button is let go.
    m_canvas->setEditMode(true);
    for (Widget_emap_Object* object : m_canvas->overviewPanel()->m_objects) {
        if (object->emapObject()->ID != failing)
            continue;
        pressAndMove(object);
        QVERIFY(object->isSelected());
    }

    QVERIFY(!m_canvas->saveAndCloseEmap());
    QTRY_VERIFY(noteShows(9352));
    // A depth of 0 shows that the failed save left no transaction open.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    const QList<KVEmap*> maps = KVEmapTable().getAllEmaps();
    QCOMPARE(maps.size(), 1);
    QCOMPARE(maps[0]->ZoomRate, 1.0);
    const QList<KVEmapObject*> objects = KVEmapObjectTable().getObjectsOfMap(map.emap->ID);
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects[0]->CoordinateX, 10.0);
    QCOMPARE(objects[1]->CoordinateX, 30.0);
    // The map in memory must return to its old zoom as well, or it would no longer match its row.
    QCOMPARE(map.emap->ZoomRate, 1.0);
    qDeleteAll(maps);
    qDeleteAll(objects);
}

// Without a picture the fit zoom is 0. Zooming, painting and dragging must all get through that
// without dividing by it, and the map must still close normally.
void TstKVEditEmapWidget::missingPictureDrawsNothing()
{
    KVEmap emap(QStringLiteral("gone"), m_dir->filePath(QStringLiteral("gone.png")));
    QVERIFY(KVEmapTable().addEmap(&emap));
    KVPicLable label(&emap);
    m_canvas->openEmap(&label, 800, 600);
    QCOMPARE(m_canvas->fitZoom(), 0.0);
    m_canvas->largerres();
    m_canvas->repaint();
    QTest::mousePress(m_canvas.get(), Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(m_canvas.get(), QPoint(250, 250));
    QVERIFY(m_canvas->saveAndCloseEmap());
}

void TstKVEditEmapWidget::backgroundDoubleClickAsksToModifyMap()
{
    OpenMap map = storedMap(1.0, QRectF(0, 0, 210, 180));
    m_canvas->openEmap(map.label.get(), 800, 600);
    QSignalSpy modify(m_canvas.get(), &KVEditEmapWidget::modifyMapReq);
    // The map has no objects, so the double click can only hit the background.
    QTest::mouseDClick(m_canvas.get(), Qt::LeftButton, {}, QPoint(300, 300));
    QCOMPARE(modify.size(), 1);
}

QTEST_MAIN(TstKVEditEmapWidget)
#include "tst_kveditemapwidget.moc"
