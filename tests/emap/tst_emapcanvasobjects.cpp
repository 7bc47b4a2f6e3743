/*
 * Drives the map canvas the way a user would and checks three things after each action: the
 * widgets on the canvas, the channels' marks in memory and the rows in the database. One site is
 * stored and loaded for the whole run, while init empties the maps and builds a new canvas and
 * tree for each test. A test makes its maps, opens one, acts through drops, mouse events, emitted
 * signals or the canvas's own slots, and answers dialogs through a runner that returns -1 to
 * cancel and 0 or 1 to accept. The later tests open one map on two canvases and follow how a
 * stored change on one reaches the other.
 */
#include "emaptestfixture.h"

#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "emap/kveditemapwidget.h"
#include "emap/kvemap.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "emap/kvemaptreeview.h"
#include "emap/kvpiclable.h"
#include "emap/kvpreviewvideoforemap.h"
#include "emap/widget_emap_addhotregion.h"
#include "emap/widget_emap_modify_object.h"
#include "emap/widget_emap_object.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/kvcombobox.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <memory>

using namespace DeviceListTest;
using EmapTest::setUser;

namespace {

// A tree whose drags are noted instead of run.
class NotingTree : public KVEmapTreeView
{
public:
    using KVEmapTreeView::KVEmapTreeView;
    // One entry for each drag the tree tried to start, in order; an empty list means that the tree
    // refused to drag.
    QList<QByteArray> payloads;

protected:
    // Takes the place of running the drag, which would wait for a drop that no test delivers. Only
    // the channel payload is kept, because that is what the canvas reads on a drop.
    void execDrag(QDrag* drag) override
    {
        payloads.append(drag->mimeData()->data(KVEditEmapWidget::channelMimeType()));
        // No drag loop runs here to dispose of the object, so it is released by hand, and only
        // once control is back in the event loop, after this call has returned.
        drag->deleteLater();
    }
};

} // namespace

// The objects on the map canvas: channels dropped from the map's tree, hot regions, editing,
// moving, deleting, double clicks and alarms, against a stored group tree.
class tst_EmapCanvasObjects : public QObject, public EmapTest::SiteLookups
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test calls a slot ending in _data first and then runs its partner once for each row it
    // added. The slots run in the order they are declared, which matters for the one test that
    // removes a channel from the shared site.
    void drops_data();
    void drops();
    void dragEnterInViewModeTellsWhy();
    void treeStartsDragsOnlyForChannelsNotOnTheMap_data();
    void treeStartsDragsOnlyForChannelsNotOnTheMap();
    void threeHotRegionsShareOneCentre();
    void noMapLeftToLinkTellsTheUser();
    void hotRegionsRefusedAtTheCommitLeaveTheMap();
    void cancelRestoresNameAndColourAfterPreviews();
    void acceptedChangeStoresListedColourName();
    void movedObjectKeepsItsPlaceAfterReopen();
    void deletingObjectOfChannelOnAnotherMapKeepsTheMark();
    void deletingOneOfTwoObjectsKeepsTheOtherOpening();
    void failedDeleteKeepsTheObjectAndTells();
    void slotsCheckTheMapRight_data();
    void slotsCheckTheMapRight();
    void hotRegionDoubleClickJumpsInViewModeAndEditsInEditMode();
    void alarmsLightTheirChannelsObjects();
    void mapWindowWithTreeDropsEditsAndAlarms();
    void deletingChannelFromTreeRemovesItsObjects();
    void twoCanvasesOfOneMapKeepEachOthersStoredChanges();
    void renameKeepsAPlaceMovedOnAnyCanvas_data();
    void renameKeepsAPlaceMovedOnAnyCanvas();
    void objectDeletedOnOneCanvasLeavesTheOther();
    void storeOfSeveralObjectsReachesTheOtherCanvasOnce();
    void mapWithoutStoredViewStillShowsItsObjects();

private:
    struct OpenMap
    {
        // Declared before the label, so it is destroyed after it: the label is built on a plain
        // pointer to this map. Both live on the heap, so their addresses stay the same when
        // makeMap returns the struct.
        std::unique_ptr<KVEmap> emap;
        std::unique_ptr<KVPicLable> label;
    };
    // A new map (opens in edit mode) or, with objects, a saved one (opens in view mode).
    OpenMap makeMap(const QString& name, bool saved = false);
    // The 800 x 600 passed here matches the size init gives the canvas; the pixel positions
    // expected in the tests follow from it.
    void open(OpenMap& map) { m_canvas->openEmap(map.label.get(), 800, 600); }
    bool dropChannel(KVGroupChannel* channel, QPoint point);
    // Unlike dropChannel this bypasses the canvas: it writes the row directly, so a canvas shows
    // the object only when it opens the map afterwards or is told of the new row.
    qint64 storeChannelObject(qint64 mapId, KVGroupChannel* channel, double x, double y);
    // Returns the list as it is at the moment of the call. Tests call it again after a drop, a
    // delete or a reopening instead of keeping an earlier list.
    QList<Widget_emap_Object*> objects() const { return m_canvas->overviewPanel()->m_objects; }

    // Lives from initTestCase to cleanupTestCase, while the three members below are replaced for
    // every test.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<KVEditEmapWidget> m_canvas;
    std::unique_ptr<NotingTree> m_tree;
};

void tst_EmapCanvasObjects::initTestCase()
{
    QVERIFY(EmapTest::startSite(m_locator));
    // init and channel() use the placement without a null check, so the run has to stop here if
    // the site did not load.
    QVERIFY(placement());
}

void tst_EmapCanvasObjects::cleanupTestCase()
{
    EmapTest::releaseProgram(m_locator);
}

void tst_EmapCanvasObjects::init()
{
    // A test may have left another user logged in, as the one about the map right does, and
    // creating or changing maps below counts on the super user.
    setUser(KVUserType_Super);
    // Only TEmap is emptied by name, yet many tests read TEmapObject without a filter and expect a
    // single row. They rely on the object rows going together with their maps.
    exec(QStringLiteral("DELETE FROM TEmap"));
    // Each test places its channels afresh.
    EmapTest::unplaceChannels();
    // The group tree is loaded once and shared, so the login state is set again for each test
    // instead of being taken from whatever ran before.
    if (KVDevice* device = placement()->device())
        device->loginState = DEV_LOGIN;
    // Each test gets its own folder, so map pictures of the same name, such as "hall", do not meet
    // between tests.
    m_dir = std::make_unique<QTemporaryDir>();
    m_canvas = std::make_unique<KVEditEmapWidget>();
    m_canvas->resize(800, 600);
    m_canvas->show();
    // The objects are children of the canvas, and isVisible() is true for a child only while its
    // parents are shown, so the checks on visibility need the canvas on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_canvas.get()));
    m_tree = std::make_unique<NotingTree>();
    m_tree->setModel(Model_ServiceLocator::groupsModel());
    // The tree needs to know the canvas to decide which channels are already on the open map, and
    // dropChannel passes this tree as the source the canvas accepts.
    m_tree->setCanvas(m_canvas.get());
}

void tst_EmapCanvasObjects::cleanup()
{
    // The tree was handed the canvas's address in init, so it goes before the canvas does.
    m_tree.reset();
    // A test may end with the live video window still open. It is closed while the canvas still
    // exists; the canvas is null if init stopped before creating it.
    if (m_canvas)
        m_canvas->closeLiveWindow();
    m_canvas.reset();
    m_dir.reset();
    // Notes left on screen would be found by shownNotes() in the next test and could satisfy its
    // check without the canvas having said anything.
    closeNotes();
}

tst_EmapCanvasObjects::OpenMap tst_EmapCanvasObjects::makeMap(const QString& name, bool saved)
{
    // 400 x 400 on the 800 x 600 canvas.
    OpenMap map;
    // The name doubles as the picture's file name, so two maps in one test need different names or
    // the second picture overwrites the first.
    map.emap = std::make_unique<KVEmap>(name, EmapTest::writeMapPicture(*m_dir, name, QSize(400, 400)));
    // The map is stored before anything is placed on it, since the object rows refer to it by the
    // ID the tests read from this same KVEmap.
    KVEmapTable().addEmap(map.emap.get());
    if (saved) {
        // Storing a view is what makes the map count as saved, so it opens in view mode. The view
        // spans the whole overview at a zoom of 1.5, so the 400 x 400 picture is no longer drawn
        // at the 100 % that the pixel values of the other tests assume.
        map.emap->ZoomRate = 1.5;
        map.emap->Width = widget_emap_thumbnails_preview::W;
        map.emap->Height = widget_emap_thumbnails_preview::H;
        KVEmapTable().updateEmap(map.emap.get());
    }
    map.label = std::make_unique<KVPicLable>(map.emap.get());
    return map;
}

bool tst_EmapCanvasObjects::dropChannel(KVGroupChannel* dropped, QPoint point)
{
    QMimeData data;
    // The payload is built by the canvas's own function, so the test does not fix its format and
    // follows any change to it.
    data.setData(KVEditEmapWidget::channelMimeType(), KVEditEmapWidget::channelPayload(dropped->ID));
    return m_canvas->dropChannel(&data, m_tree.get(), point);
}

qint64 tst_EmapCanvasObjects::storeChannelObject(qint64 mapId, KVGroupChannel* placed, double x, double y)
{
    // Qualified with the namespace because the member of the same name hides the fixture's
    // function inside the class.
    return EmapTest::storeChannelObject(mapId, placed->ID, placed->Name, x, y);
}

void tst_EmapCanvasObjects::drops_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("placed");

    // The 400 x 400 picture covers x from 200 to 600 and y from 100 to 500 on the canvas. The
    // point (400, 300) is its middle, while (150, 300) in the next row is on the canvas but 50
    // pixels left of the picture.
    QTest::newRow("inside the picture in edit mode") << QStringLiteral("channel") << QPoint(400, 300) << true;
    QTest::newRow("outside the picture in edit mode")
        << QStringLiteral("channel") << QPoint(150, 300) << false;
    // The remaining rows all aim at the middle of the picture, so the place cannot be the reason
    // for the refusal: each has just one thing wrong, the mode, the source or the payload.
    QTest::newRow("view mode") << QStringLiteral("view") << QPoint(400, 300) << false;
    QTest::newRow("another source") << QStringLiteral("foreign") << QPoint(400, 300) << false;
    QTest::newRow("a deleted channel id") << QStringLiteral("unknown") << QPoint(400, 300) << false;
    QTest::newRow("a payload that is no id") << QStringLiteral("garbage") << QPoint(400, 300) << false;
}

void tst_EmapCanvasObjects::drops()
{
    QFETCH(QString, kind);
    QFETCH(QPoint, point);
    QFETCH(bool, placed);

    OpenMap map = makeMap(QStringLiteral("hall"));
    open(map);
    QVERIFY(m_canvas->isEditMode());
    // A new map opens at 100 %: the picture is drawn in the middle of the canvas.
    QCOMPARE(m_canvas->drawnRect(), QRectF(200, 100, 400, 400));
    if (kind == QLatin1String("view"))
        m_canvas->setEditMode(false);
    KVGroupChannel* dropped = channel(0);
    QMimeData data;
    QByteArray payload = KVEditEmapWidget::channelPayload(dropped->ID);
    // An id this far above that of an existing channel belongs to none in a site of four channels,
    // while the payload itself is still well formed. It tests the lookup, and "garbage" tests the
    // reading.
    if (kind == QLatin1String("unknown"))
        payload = KVEditEmapWidget::channelPayload(dropped->ID + 100000);
    else if (kind == QLatin1String("garbage"))
        payload = QByteArray("abc");
    data.setData(KVEditEmapWidget::channelMimeType(), payload);
    // A plain tree view stands for some other widget. Its payload is valid, so the refusal can
    // come only from comparing the source with the tree the canvas was given.
    QTreeView foreign;
    const QObject* source = kind == QLatin1String("foreign") ? static_cast<QObject*>(&foreign) : m_tree.get();
    // Made before the drop, because a spy records only what is emitted during its lifetime.
    QSignalSpy buttons(m_canvas.get(), &KVEditEmapWidget::showEditEmapObjectButton);

    QCOMPARE(m_canvas->dropChannel(&data, source, point), placed);
    const int stored
        = count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = ?"), { map.emap->ID });
    if (!placed) {
        // A refused drop must leave no trace in any of the four places a placed channel shows up:
        // the table, the canvas, the channel's mark and the canvas's channel table.
        QCOMPARE(stored, 0);
        QVERIFY(objects().isEmpty());
        QVERIFY(!dropped->onMap);
        QVERIFY(m_canvas->channelTable().isEmpty());
        return;
    }
    QCOMPARE(stored, 1);
    QCOMPARE(objects().size(), 1);
    Widget_emap_Object* object = objects().first();
    // An object is placed by a point 20 pixels in from its top left corner. A drop at (400, 300)
    // therefore puts the corner at (380, 280).
    QCOMPARE(object->pos(), point - QPoint(20, 20));
    QVERIFY(object->isSelected());
    QCOMPARE(object->emapObject()->ChannelID, dropped->ID);
    QCOMPARE(object->emapObject()->Name, dropped->Name);
    QVERIFY(dropped->onMap);
    QCOMPARE(m_canvas->channelTable().value(dropped->ID), dropped);
    QVERIFY(m_canvas->hasChannel(dropped->ID));
    // The last signal says that an object is selected, with 0 for a channel object; after a delete
    // the same signal carries false and -1.
    QCOMPARE(buttons.last(), (QList<QVariant> { true, 0 }));
    // Stored in overview units: the middle of the drawn picture is the middle of the overview.
    QCOMPARE(text(QStringLiteral("SELECT CoordinateX FROM TEmapObject")).toDouble(), 105.0);
    QCOMPARE(text(QStringLiteral("SELECT CoordinateY FROM TEmapObject")).toDouble(), 90.0);
}

void tst_EmapCanvasObjects::dragEnterInViewModeTellsWhy()
{
    OpenMap map = makeMap(QStringLiteral("hall"), true);
    open(map);
    QVERIFY(!m_canvas->isEditMode());
    QVERIFY(!m_canvas->canEnterDrag(m_tree.get()));
    // The note may appear only after events have run, so the check is repeated while the event
    // loop turns, until it holds or the time is up.
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(462)));
    m_canvas->setEditMode(true);
    QVERIFY(m_canvas->canEnterDrag(m_tree.get()));
    // Qt gives a null source for a drag that comes from another program, and edit mode does not
    // make such a drag welcome.
    QVERIFY(!m_canvas->canEnterDrag(nullptr));
}

void tst_EmapCanvasObjects::treeStartsDragsOnlyForChannelsNotOnTheMap_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("alreadyOnMap");
    QTest::addColumn<int>("drags");

    // The depth says how many levels below the root's first row the drag starts: 0 is the group, 1
    // the device in it and 2 a channel of that device.
    QTest::newRow("channel") << 2 << false << 1;
    QTest::newRow("channel already on the map") << 2 << true << 0;
    QTest::newRow("device") << 1 << false << 0;
    QTest::newRow("group") << 0 << false << 0;
}

void tst_EmapCanvasObjects::treeStartsDragsOnlyForChannelsNotOnTheMap()
{
    QFETCH(int, depth);
    QFETCH(bool, alreadyOnMap);
    QFETCH(int, drags);

    OpenMap map = makeMap(QStringLiteral("hall"));
    open(map);
    // The same channel that is dragged below is placed first, so the row differs from the first
    // one only in the channel being on the open map.
    if (alreadyOnMap)
        QVERIFY(dropChannel(channel(1), QPoint(300, 300)));
    m_tree->resize(300, 400);
    m_tree->expandAll();
    m_tree->show();
    // visualRect() gives a usable place only for a row that is expanded and laid out, so the tree
    // is shown before the mouse is aimed.
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    QModelIndex index = groups->index(0, 0);
    if (depth >= 1)
        index = groups->index(0, 0, index);
    // Row 1 under the device is channel(1), which the payload check at the end confirms by its ID.
    if (depth >= 2)
        index = groups->index(1, 0, index);
    const QPoint from = m_tree->visualRect(index).center();
    QWidget* viewport = m_tree->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The event is built by hand so that it reports the left button as held, which an item view
    // needs to treat a move as a drag. The 30 pixels are well over Qt's usual start distance for
    // drags, so one move is enough.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)),
        viewport->mapToGlobal(QPointF(from + QPoint(30, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(30, 0));
    QCOMPARE(m_tree->payloads.size(), drags);
    if (drags) {
        // The payload is read back with the canvas's own reader, which proves that what the tree
        // sends is what a drop would accept.
        qint64 id = 0;
        QVERIFY(KVEditEmapWidget::readChannelPayload(m_tree->payloads.first(), &id));
        QCOMPARE(id, channel(1)->ID);
    }
}

void tst_EmapCanvasObjects::threeHotRegionsShareOneCentre()
{
    OpenMap hall = makeMap(QStringLiteral("hall"));
    OpenMap yard = makeMap(QStringLiteral("yard"));
    OpenMap roof = makeMap(QStringLiteral("roof"));
    OpenMap cellar = makeMap(QStringLiteral("cellar"));
    open(hall);
    m_canvas->setDialogRunner([&](Dialog_Base& shell) {
        // The runner receives the shell of any dialog the canvas opens, so it looks for the
        // expected body and cancels if a different dialog turns up; the count after the call then
        // fails.
        auto* body = shell.findChild<Widget_emap_addHotRegion*>();
        if (!body)
            return -1;
        QTableWidget* table = body->mapsTable();
        for (int row = 0; row < table->rowCount(); ++row)
            table->item(row, 0)->setCheckState(Qt::Checked);
        // The open map is not offered, so the rows are yard, roof and cellar. Row 1 is the roof,
        // and its edited text must become the name of the region that links to it, as the query by
        // LinkMapID checks.
        table->item(1, 1)->setText(QStringLiteral("up to the roof"));
        // The runner stands in for running the dialog, so the shell has to be shown here to be
        // laid out for the picture.
        shell.show();
        shot(&shell, QStringLiteral("h5-hotregiondialog.png"));
        return 1;
    });
    m_canvas->addHotRegion();
    QCOMPARE(objects().size(), 3);
    const QPoint corner = objects().first()->pos();
    // New regions have no drop point and go to the middle of the canvas, (400, 300), less the 20
    // pixels to the corner. They lie exactly on top of each other until the user moves them.
    QCOMPARE(corner, QPoint(400 - 20, 300 - 20));
    for (Widget_emap_Object* object : objects()) {
        QCOMPARE(object->pos(), corner);
        QCOMPARE(object->emapObject()->Type, quint8(KVEmapObject::HotRegion));
        QCOMPARE(object->emapObject()->ColorName, QStringLiteral("green"));
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = ? AND Type = 1 AND "
                                  "ColorName = 'green'"),
                 { hall.emap->ID }),
        3);
    QCOMPARE(text(QStringLiteral("SELECT Name FROM TEmapObject WHERE LinkMapID = ?"), { roof.emap->ID }),
        QStringLiteral("up to the roof"));
    // Every other map is linked now.
    m_canvas->addHotRegion();
    // The runner from above is still set and would tick every row again, so an unchanged count
    // shows that linked maps are not offered twice.
    QCOMPARE(objects().size(), 3);
}

void tst_EmapCanvasObjects::noMapLeftToLinkTellsTheUser()
{
    OpenMap hall = makeMap(QStringLiteral("hall"));
    open(hall);
    int runs = 0;
    // The comma expression counts the call and then returns -1. The count must stay 0: with only
    // the open map stored there is nothing to choose from, and the canvas says so without opening
    // a dialog.
    m_canvas->setDialogRunner([&](Dialog_Base&) { return ++runs, -1; });
    m_canvas->addHotRegion();
    QCOMPARE(runs, 0);
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(457)));
}

void tst_EmapCanvasObjects::cancelRestoresNameAndColourAfterPreviews()
{
    OpenMap map = makeMap(QStringLiteral("hall"));
    open(map);
    QVERIFY(dropChannel(channel(0), QPoint(400, 300)));
    Widget_emap_Object* object = objects().first();
    const QString name = object->emapObject()->Name;
    m_canvas->setDialogRunner([&](Dialog_Base& shell) {
        auto* body = shell.findChild<Widget_emap_modify_object*>();
        KvComboBox* combo = body->colorCombo();
        // Each choice must show on the object at once, while the dialog is still open. The list
        // shows "Red" while the colour names are kept in lower case, hence the conversion.
        for (const char* colour : { "Red", "Blue", "Yellow" }) {
            combo->setCurrentIndex(combo->findText(QLatin1String(colour)));
            // The runner returns an int, so the check macros, which leave with a plain return,
            // cannot be used in it. A mismatch leaves with a number of its own instead.
            if (object->textColor() != QColor(QLatin1String(colour).toString().toLower()))
                return 99;
        }
        body->nameEdit()->setFocus();
        body->nameEdit()->selectAll();
        // The selected text is replaced by real key presses, so the field reports every single
        // letter as typed by the user, which setText() would not do.
        QTest::keyClicks(body->nameEdit(), QStringLiteral("somewhere"));
        // The preview shows the typed name: nine characters, so its first five and "...".
        if (object->drawnName() != QLatin1String("somew..."))
            return 98;
        return -1;
    });
    m_canvas->modifyEmapObject();
    QCOMPARE(object->textColor(), QColor(Qt::black));
    // The preview changed the object that is drawn, so cancelling has to put back both the widget
    // and the KVEmapObject behind it. The row was never written and still has the values from the
    // drop, with black as the colour.
    QCOMPARE(object->drawnName(), name);
    QCOMPARE(object->emapObject()->Name, name);
    QCOMPARE(text(QStringLiteral("SELECT Name FROM TEmapObject")), name);
    QCOMPARE(text(QStringLiteral("SELECT ColorName FROM TEmapObject")), QStringLiteral("black"));
}

void tst_EmapCanvasObjects::acceptedChangeStoresListedColourName()
{
    OpenMap map = makeMap(QStringLiteral("hall"));
    open(map);
    QVERIFY(dropChannel(channel(0), QPoint(400, 300)));
    Widget_emap_Object* object = objects().first();
    m_canvas->setDialogRunner([&](Dialog_Base& shell) {
        auto* body = shell.findChild<Widget_emap_modify_object*>();
        body->colorCombo()->setCurrentIndex(body->colorCombo()->findText(QStringLiteral("Blue")));
        body->nameEdit()->setText(QStringLiteral("Front door"));
        shell.show();
        shot(&shell, QStringLiteral("h5-modifyobject.png"));
        return 0;
    });
    m_canvas->modifyEmapObject();
    QCOMPARE(object->emapObject()->Name, QStringLiteral("Front door"));
    // The list entry is "Blue", but the lower case name is what is kept in the object and stored
    // in the row.
    QCOMPARE(object->emapObject()->ColorName, QStringLiteral("blue"));
    QCOMPARE(object->textColor(), QColor(Qt::blue));
    QCOMPARE(text(QStringLiteral("SELECT Name FROM TEmapObject")), QStringLiteral("Front door"));
    QCOMPARE(text(QStringLiteral("SELECT ColorName FROM TEmapObject")), QStringLiteral("blue"));
}

void tst_EmapCanvasObjects::movedObjectKeepsItsPlaceAfterReopen()
{
    OpenMap map = makeMap(QStringLiteral("hall"));
    open(map);
    QVERIFY(dropChannel(channel(0), QPoint(400, 300)));
    Widget_emap_Object* object = objects().first();
    // Pressed on the object, moved over the canvas, released away from any object.
    QTest::mousePress(object, Qt::LeftButton, {}, QPoint(30, 30));
    // The move is sent to the canvas and not to the pressed object, with the left button reported
    // as held; the canvas carries the object along.
    QMouseEvent move(QEvent::MouseMove, QPointF(520, 180), m_canvas->mapToGlobal(QPointF(520, 180)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_canvas.get(), &move);
    // The point that follows the mouse is the one 20 pixels in from the corner, wherever the
    // object was pressed: it was pressed at (30, 30), yet the mouse at (520, 180) gives the corner
    // (500, 160).
    QCOMPARE(object->pos(), QPoint(500, 160));
    QTest::mouseRelease(m_canvas.get(), Qt::LeftButton, {}, QPoint(650, 550));
    // Copied before the map closes, so the comparison after reopening uses the object that was
    // loaded anew and not the earlier pointer.
    const double x = object->emapObject()->CoordinateX;
    const double y = object->emapObject()->CoordinateY;
    QVERIFY(m_canvas->saveAndCloseEmap());
    open(map);
    QCOMPARE(objects().size(), 1);
    QCOMPARE(objects().first()->emapObject()->CoordinateX, x);
    QCOMPARE(objects().first()->emapObject()->CoordinateY, y);
    // The equal pixel position shows that the map's view came back along with the object's
    // coordinates, since the position is worked out from both.
    QCOMPARE(objects().first()->pos(), QPoint(500, 160));
}

void tst_EmapCanvasObjects::deletingObjectOfChannelOnAnotherMapKeepsTheMark()
{
    OpenMap yard = makeMap(QStringLiteral("yard"));
    open(yard);
    QVERIFY(dropChannel(channel(0), QPoint(400, 300)));
    QVERIFY(m_canvas->saveAndCloseEmap());
    OpenMap hall = makeMap(QStringLiteral("hall"));
    open(hall);
    QVERIFY(dropChannel(channel(0), QPoint(300, 300)));
    // Confirms only if the dialog really holds the confirmation box. Any other dialog is
    // cancelled, so the object would stay and the next checks fail.
    m_canvas->setDialogRunner(
        [](Dialog_Base& shell) { return shell.findChild<Widget_ConfirmBox*>() ? 0 : -1; });
    QSignalSpy buttons(m_canvas.get(), &KVEditEmapWidget::showEditEmapObjectButton);
    // Nothing is selected beforehand, because a channel that has just been dropped is selected
    // already.
    m_canvas->deleteEmapObject();
    QVERIFY(objects().isEmpty());
    QCOMPARE(buttons.last(), (QList<QVariant> { false, -1 }));
    // The channel's mark means that it is on some map, not on the open one. The object on the yard
    // still exists, so the mark has to survive the delete here.
    QVERIFY(channel(0)->onMap);
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = ?"), { hall.emap->ID }), 0);
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = ?"), { yard.emap->ID }), 1);
}

void tst_EmapCanvasObjects::deletingOneOfTwoObjectsKeepsTheOtherOpening()
{
    OpenMap map = makeMap(QStringLiteral("hall"), true);
    QVERIFY(storeChannelObject(map.emap->ID, channel(0), 50, 50) > 0);
    QVERIFY(storeChannelObject(map.emap->ID, channel(0), 150, 120) > 0);
    open(map);
    QCOMPARE(objects().size(), 2);
    Widget_emap_Object* first = objects().at(0);
    Widget_emap_Object* second = objects().at(1);
    // The signal an object sends when pressed is emitted directly. It selects the first object, so
    // the delete below knows which of the two is meant.
    emit first->eMapObjectPress();
    m_canvas->setDialogRunner([](Dialog_Base&) { return 0; });
    m_canvas->deleteEmapObject();
    QCOMPARE(objects(), QList<Widget_emap_Object*> { second });
    QVERIFY(channel(0)->onMap);
    // The canvas's table has one entry per channel and not per object, so it may drop the channel
    // only with the last of its objects. Losing it here would leave the second object unable to
    // open its video.
    QCOMPARE(m_canvas->channelTable().value(channel(0)->ID), channel(0));

    emit second->eMapObjectDBPress();
    // A guarded pointer, so that it turns null when the dialog is destroyed and the test can tell
    // a closed window from a hidden one.
    QPointer<Dialog_Base> live = m_canvas->liveDialog();
    QVERIFY(live);
    QVERIFY(live->findChild<KVPreviewVideoForEmap*>());
    // While it is open a second double click opens nothing.
    emit second->eMapObjectDBPress();
    QCOMPARE(m_canvas->liveDialog(), live.data());
    live->close();
    // The dialog is destroyed through the event loop and not inside close(), so the test waits for
    // it. Only then does a double click open a new window.
    QTRY_VERIFY(!live);
    QVERIFY(!m_canvas->liveDialog());
    emit second->eMapObjectDBPress();
    QVERIFY(m_canvas->liveDialog());
}

void tst_EmapCanvasObjects::failedDeleteKeepsTheObjectAndTells()
{
    OpenMap map = makeMap(QStringLiteral("hall"));
    open(map);
    QVERIFY(dropChannel(channel(0), QPoint(400, 300)));
    Widget_emap_Object* object = objects().first();
    // RAISE(ABORT) makes SQLite fail every delete on the table, which is how a storage error is
    // produced. The trigger is temporary, so it exists only on this connection.
    QVERIFY(exec(QStringLiteral("CREATE TEMP TRIGGER keepObjects BEFORE DELETE ON TEmapObject "
                                "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
    // The check macros leave the function at the first failure. The guard drops the trigger on
    // that way out too, as otherwise the clearing in the next init would meet it.
    const auto dropTrigger
        = qScopeGuard([] { exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.keepObjects")); });
    m_canvas->setDialogRunner([](Dialog_Base&) { return 0; });
    m_canvas->deleteEmapObject();
    // The row could not be deleted, so the widget, the mark and the channel table must all stay as
    // they were; a canvas that removed the object first would differ from the database until the
    // map is opened again.
    QCOMPARE(objects(), QList<Widget_emap_Object*> { object });
    QCOMPARE(object->parentWidget(), m_canvas.get());
    QVERIFY(object->isVisible());
    QVERIFY(channel(0)->onMap);
    QVERIFY(m_canvas->channelTable().contains(channel(0)->ID));
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(9353)));
}

void tst_EmapCanvasObjects::slotsCheckTheMapRight_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("add hot region") << 0;
    QTest::newRow("modify object") << 1;
    QTest::newRow("delete object") << 2;
}

void tst_EmapCanvasObjects::slotsCheckTheMapRight()
{
    QFETCH(int, slot);
    OpenMap hall = makeMap(QStringLiteral("hall"));
    // A second map has to exist, or adding a region would stop for lack of a map to link and the
    // row would pass without the right being checked.
    OpenMap yard = makeMap(QStringLiteral("yard"));
    open(hall);
    QVERIFY(dropChannel(channel(0), QPoint(400, 300)));
    setUser(KVUserType_Operator);
    int runs = 0;
    // The runner would accept every dialog, so only the check of the right stands between the call
    // and the change. A count of 0 shows that it comes before the dialog.
    m_canvas->setDialogRunner([&](Dialog_Base&) { return ++runs, 0; });
    if (slot == 0)
        m_canvas->addHotRegion();
    else if (slot == 1)
        m_canvas->modifyEmapObject();
    else
        m_canvas->deleteEmapObject();
    QCOMPARE(runs, 0);
    QCOMPARE(objects().size(), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject")), 1);
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(1474)));
}

void tst_EmapCanvasObjects::hotRegionDoubleClickJumpsInViewModeAndEditsInEditMode()
{
    OpenMap yard = makeMap(QStringLiteral("yard"));
    OpenMap hall = makeMap(QStringLiteral("hall"), true);
    KVEmapObject region;
    region.Type = KVEmapObject::HotRegion;
    region.EmapID = hall.emap->ID;
    region.LinkMapID = yard.emap->ID;
    region.Name = QStringLiteral("to the yard");
    QVERIFY(KVEmapObjectTable().addObject(&region));
    open(hall);
    QCOMPARE(objects().size(), 1);
    QSignalSpy jumps(m_canvas.get(), &KVEditEmapWidget::jumpTOTargetMap);
    int runs = 0;
    // Cancels the dialog for changing an object and accepts any other, so the double click in edit
    // mode is answered without altering the region.
    m_canvas->setDialogRunner(
        [&](Dialog_Base& shell) { return ++runs, shell.findChild<Widget_emap_modify_object*>() ? -1 : 0; });
    // A map with a stored view opens in view mode, so edit mode is switched on for the first
    // double click and off again for the second.
    m_canvas->setEditMode(true);
    emit objects().first()->eMapObjectDBPress();
    QCOMPARE(runs, 1);
    QVERIFY(jumps.isEmpty());
    m_canvas->setEditMode(false);
    emit objects().first()->eMapObjectDBPress();
    QCOMPARE(jumps.size(), 1);
    // The signal names the map that the region links to, not the region or the map it lies on.
    QCOMPARE(jumps.first(), (QList<QVariant> { int(yard.emap->ID), false }));
}

void tst_EmapCanvasObjects::alarmsLightTheirChannelsObjects()
{
    OpenMap map = makeMap(QStringLiteral("hall"), true);
    // Two objects of channel(0) and one of channel(1): an alarm has to reach each object of its
    // channel and leave the others alone. The objects keep the order of storing, so index 2 is the
    // one of channel(1).
    QVERIFY(storeChannelObject(map.emap->ID, channel(0), 50, 50) > 0);
    QVERIFY(storeChannelObject(map.emap->ID, channel(0), 150, 50) > 0);
    QVERIFY(storeChannelObject(map.emap->ID, channel(1), 100, 130) > 0);
    open(map);
    QCOMPARE(objects().size(), 3);
    Model_Alarms* alarms = Model_ServiceLocator::alarmsModel();
    KVDeviceAlarmRecord record {};
    record.channel = 0;
    record.state = 1;
    Model_Alarm motion(placement(), &record, KVAlarmTypeMotion);
    emit alarms->sendAlarmInfoForEmap(&motion, channel(0));
    for (int i : { 0, 1 }) {
        QVERIFY(objects().at(i)->alarmLabel(KVAlarmTypeMotion)->isVisible());
        // An object is 60 pixels wide without an alarm and grows by 40 to 100 while an alarm icon
        // shows beside it.
        QCOMPARE(objects().at(i)->width(), 100);
        QVERIFY(objects().at(i)->blinkTimer()->isActive());
    }
    QVERIFY(!objects().at(2)->alarmLabel(KVAlarmTypeMotion)->isVisible());
    QCOMPARE(objects().at(2)->width(), 60);
    shot(m_canvas.get(), QStringLiteral("h5-mapalarms.png"));

    // A channel that is not on the map changes nothing.
    record.channel = 2;
    Model_Alarm elsewhere(placement(), &record, KVAlarmTypeMotion);
    emit alarms->sendAlarmInfoForEmap(&elsewhere, channel(2));
    QCOMPARE(objects().at(2)->width(), 60);
    QVERIFY(!objects().at(2)->alarmLabel(KVAlarmTypeMotion)->isVisible());

    // Clearing the alarm list hides every icon; the canvas's own button stops the blinking.
    emit alarms->clearAllAlarmForEmap();
    for (Widget_emap_Object* object : objects()) {
        QCOMPARE(object->width(), 60);
        QVERIFY(!object->alarmLabel(KVAlarmTypeMotion)->isVisible());
    }
    m_canvas->clearAllAlarm();
    for (Widget_emap_Object* object : objects())
        QVERIFY(!object->blinkTimer()->isActive());
}

void tst_EmapCanvasObjects::mapWindowWithTreeDropsEditsAndAlarms()
{
    // The tree and the map side by side, as the map page shows them.
    QWidget window;
    window.resize(1100, 600);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window becomes the parent of the tree and the canvas, although the unique_ptr members go
    // on owning them; this holds only until both are taken back at the end.
    m_tree->setParent(&window);
    m_tree->setFixedWidth(260);
    m_tree->setHeaderHidden(true);
    m_canvas->setParent(&window);
    m_canvas->setFixedSize(800, 600);
    layout->addWidget(m_tree.get());
    layout->addWidget(m_canvas.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    m_tree->expandAll();

    OpenMap yard = makeMap(QStringLiteral("yard"));
    OpenMap hall = makeMap(QStringLiteral("hall"));
    m_canvas->openEmap(hall.label.get(), 800, 600);
    QVERIFY(dropChannel(channel(0), QPoint(300, 200)));
    QVERIFY(dropChannel(channel(1), QPoint(480, 380)));
    // One runner answers both dialogs and tells them apart by the body it finds. Only one other
    // map exists, so row 0 is the yard.
    m_canvas->setDialogRunner([](Dialog_Base& shell) {
        if (auto* body = shell.findChild<Widget_emap_addHotRegion*>()) {
            body->mapsTable()->item(0, 0)->setCheckState(Qt::Checked);
            return 1;
        }
        if (auto* body = shell.findChild<Widget_emap_modify_object*>()) {
            body->colorCombo()->setCurrentIndex(body->colorCombo()->findText(QStringLiteral("Red")));
            return 0;
        }
        return 0;
    });
    m_canvas->addHotRegion();
    QCOMPARE(objects().size(), 3);
    // Adding a region does not move the selection: the channel dropped last is still selected, so
    // it is object 1 that turns red and not the new region.
    m_canvas->modifyEmapObject();
    QCOMPARE(objects().at(1)->emapObject()->ColorName, QStringLiteral("red"));
    QVERIFY(channel(0)->onMap && channel(1)->onMap);
    KVDeviceAlarmRecord record {};
    record.channel = 1;
    record.state = 1;
    Model_Alarm loss(placement(), &record, KVAlarmTypeVideoLoss);
    emit Model_ServiceLocator::alarmsModel()->sendAlarmInfoForEmap(&loss, channel(1));
    QVERIFY(objects().at(1)->alarmLabel(KVAlarmTypeVideoLoss)->isVisible());
    m_tree->viewport()->update();
    shot(&window, QStringLiteral("h5-mapwindow.png"));
    // Both widgets belong to unique_ptr members. They leave the window before it is destroyed,
    // because a parent deletes its children and cleanup would then delete them a second time.
    m_tree->setParent(nullptr);
    m_canvas->setParent(nullptr);
}

void tst_EmapCanvasObjects::deletingChannelFromTreeRemovesItsObjects()
{
    OpenMap map = makeMap(QStringLiteral("hall"), true);
    // The delete is lasting, as the site is stored once for the whole run. The last channel is
    // used so that channel(0) to channel(2) keep their numbers for the tests that follow.
    KVGroupChannel* doomed = channel(3);
    // Kept apart because the channel is not to be used after deleteItem, while the table and the
    // database are still asked for its ID.
    const qint64 doomedId = doomed->ID;
    QVERIFY(storeChannelObject(map.emap->ID, doomed, 50, 50) > 0);
    QVERIFY(storeChannelObject(map.emap->ID, channel(1), 100, 130) > 0);
    open(map);
    QCOMPARE(objects().size(), 2);
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    // A result of 0 means that the item was deleted. The open canvas must drop the object without
    // being called by the test, and the object of channel(1) must stay.
    QCOMPARE(groups->deleteItem(groups->indexOfChannel(doomed)), 0);
    QCOMPARE(objects().size(), 1);
    QCOMPARE(objects().first()->emapObject()->ChannelID, channel(1)->ID);
    QVERIFY(!m_canvas->channelTable().contains(doomedId));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE ChannelID = ?"), { doomedId }), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject")), 1);
}

void tst_EmapCanvasObjects::twoCanvasesOfOneMapKeepEachOthersStoredChanges()
{
    OpenMap hall = makeMap(QStringLiteral("hall"), true);
    const qint64 gateId = storeChannelObject(hall.emap->ID, channel(0), 60, 60);
    const qint64 yardId = storeChannelObject(hall.emap->ID, channel(1), 120, 120);
    QVERIFY(gateId > 0 && yardId > 0);
    open(hall);
    // The same map on a second canvas, as a page of another window shows it.
    KVEditEmapWidget other;
    other.resize(800, 600);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    KVPicLable otherLabel(hall.emap.get());
    other.openEmap(&otherLabel, 800, 600);
    QCOMPARE(other.overviewPanel()->m_objects.size(), 2);
    // The two canvases hold separate widgets for the same row, so the only way to match them is
    // the row's ID.
    auto objectOf = [](KVEditEmapWidget& canvas, qint64 id) -> Widget_emap_Object* {
        for (Widget_emap_Object* object : canvas.overviewPanel()->m_objects) {
            if (object->emapObject()->ID == id)
                return object;
        }
        return nullptr;
    };

    // Moved on this canvas and released away from any object: stored only when the map closes.
    m_canvas->setEditMode(true);
    Widget_emap_Object* yard = objectOf(*m_canvas, yardId);
    QTest::mousePress(yard, Qt::LeftButton, {}, QPoint(30, 30));
    QMouseEvent move(QEvent::MouseMove, QPointF(520, 180), m_canvas->mapToGlobal(QPointF(520, 180)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_canvas.get(), &move);
    QTest::mouseRelease(m_canvas.get(), Qt::LeftButton, {}, QPoint(650, 550));
    const double movedX = yard->emapObject()->CoordinateX;
    const double movedY = yard->emapObject()->CoordinateY;
    // Makes sure that the drag did something. If the object still stood at (120, 120), the later
    // comparisons would hold even though no move was ever passed on.
    QVERIFY(movedX != 120 || movedY != 120);

    // Renamed on the other canvas: stored at once, and shown on this one.
    other.selectChannelObject(channel(0)->ID);
    other.setDialogRunner([](Dialog_Base& shell) {
        shell.findChild<Widget_emap_modify_object*>()->nameEdit()->setText(QStringLiteral("Front door"));
        return 1;
    });
    other.modifyEmapObject();
    QCOMPARE(objectOf(*m_canvas, gateId)->emapObject()->Name, QStringLiteral("Front door"));
    QCOMPARE(objectOf(*m_canvas, gateId)->drawnName(), QStringLiteral("Front..."));

    // This canvas closes first: its move reaches the other canvas, the rename stays.
    QVERIFY(m_canvas->saveAndCloseEmap());
    Widget_emap_Object* otherYard = objectOf(other, yardId);
    QCOMPARE(otherYard->emapObject()->CoordinateX, movedX);
    QCOMPARE(otherYard->emapObject()->CoordinateY, movedY);
    // The two canvases may show the map differently, so the expected corner is worked out by the
    // canvas in question from the shared overview units.
    QCOMPARE(otherYard->pos(), other.objectCorner(movedX, movedY));
    // The second close is the critical one: this canvas loaded the object at (120, 120), and
    // writing that back would undo the move. The rows are therefore read only after both canvases
    // have closed.
    QVERIFY(other.saveAndCloseEmap());
    QCOMPARE(text(QStringLiteral("SELECT Name FROM TEmapObject WHERE ID = ?"), { gateId }),
        QStringLiteral("Front door"));
    QCOMPARE(text(QStringLiteral("SELECT CoordinateX FROM TEmapObject WHERE ID = ?"), { yardId }).toDouble(),
        movedX);
    QCOMPARE(text(QStringLiteral("SELECT CoordinateY FROM TEmapObject WHERE ID = ?"), { yardId }).toDouble(),
        movedY);
}

void tst_EmapCanvasObjects::renameKeepsAPlaceMovedOnAnyCanvas_data()
{
    // Which canvas moves the object, and when: "other pending" moved on the other canvas and not
    // stored yet; "other during the dialog" moved and stored on the other canvas while the rename
    // dialog is open; "this pending" moved on the renaming canvas and not stored yet.
    QTest::addColumn<QString>("move");
    QTest::newRow("moved on the other canvas, not stored") << QStringLiteral("other pending");
    QTest::newRow("moved and stored on the other canvas during the dialog")
        << QStringLiteral("other during the dialog");
    QTest::newRow("moved on the renaming canvas, not stored") << QStringLiteral("this pending");
}

void tst_EmapCanvasObjects::renameKeepsAPlaceMovedOnAnyCanvas()
{
    QFETCH(QString, move);
    OpenMap hall = makeMap(QStringLiteral("hall"), true);
    const qint64 gateId = storeChannelObject(hall.emap->ID, channel(0), 60, 60);
    QVERIFY(gateId > 0);
    open(hall);
    KVEditEmapWidget other;
    other.resize(800, 600);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    KVPicLable otherLabel(hall.emap.get());
    other.openEmap(&otherLabel, 800, 600);
    auto gateOn = [gateId](KVEditEmapWidget& canvas) -> Widget_emap_Object* {
        for (Widget_emap_Object* object : canvas.overviewPanel()->m_objects) {
            if (object->emapObject()->ID == gateId)
                return object;
        }
        return nullptr;
    };
    QVERIFY(gateOn(*m_canvas) && gateOn(other));
    // Drags the gate in edit mode to the canvas point; let go on the gate itself the place is
    // stored at once, let go elsewhere only when the map closes.
    auto drag = [&gateOn](KVEditEmapWidget& canvas, QPoint to, bool store) {
        canvas.setEditMode(true);
        Widget_emap_Object* gate = gateOn(canvas);
        // Pressed exactly on the point that follows the mouse, 20 pixels in from the corner, so
        // the gate lies under the pointer when the button is released at the target.
        QTest::mousePress(gate, Qt::LeftButton, {}, QPoint(20, 20));
        QMouseEvent moved(QEvent::MouseMove, QPointF(to), canvas.mapToGlobal(QPointF(to)), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &moved);
        // Releasing at the target hits the gate and stores the place. Releasing at (790, 590) hits
        // no object, so the move stays pending on this canvas.
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, store ? to : QPoint(790, 590));
        // The place is returned in the units of the stored row, which makes it comparable with
        // both canvases and with the database.
        return canvas.toOverview(QPointF(to));
    };

    QPointF place;
    if (move == QLatin1String("other pending"))
        place = drag(other, QPoint(480, 260), false);
    else if (move == QLatin1String("this pending"))
        place = drag(*m_canvas, QPoint(480, 260), false);
    // Selected after any drag, so that the dialog concerns the gate in all three cases, also when
    // the other canvas moved it.
    m_canvas->selectChannelObject(channel(0)->ID);
    // For the middle case the drag runs while modifyEmapObject is still waiting for its dialog.
    // The name must then be stored without the place that was known when the dialog opened, or the
    // move just stored would be lost.
    m_canvas->setDialogRunner([&](Dialog_Base& shell) {
        if (move == QLatin1String("other during the dialog"))
            place = drag(other, QPoint(480, 260), true);
        shell.findChild<Widget_emap_modify_object*>()->nameEdit()->setText(QStringLiteral("Front door"));
        return 1;
    });
    m_canvas->modifyEmapObject();
    // Guards against a drag that ended at the starting place, with which the comparisons below
    // would prove nothing.
    QVERIFY(place != QPointF(60, 60));
    QCOMPARE(text(QStringLiteral("SELECT Name FROM TEmapObject WHERE ID = ?"), { gateId }),
        QStringLiteral("Front door"));

    // Both canvases show the new name; the moved place shows where it was stored or moved.
    auto showsPlace = [&gateOn, &place](KVEditEmapWidget& canvas) {
        const Widget_emap_Object* gate = gateOn(canvas);
        return QPointF(gate->emapObject()->CoordinateX, gate->emapObject()->CoordinateY) == place
            && gate->pos() == canvas.objectCorner(place.x(), place.y());
    };
    QCOMPARE(gateOn(*m_canvas)->emapObject()->Name, QStringLiteral("Front door"));
    QCOMPARE(gateOn(other)->emapObject()->Name, QStringLiteral("Front door"));
    QCOMPARE(gateOn(other)->drawnName(), QStringLiteral("Front..."));
    // A move that is not stored is known only to the canvas it was made on. With "other pending"
    // this canvas still shows (60, 60); in the other two cases it made the move or was told of it.
    QCOMPARE(showsPlace(*m_canvas), move != QLatin1String("other pending"));
    // The mirror image: with "this pending" the rename is announced, but the place is not, so the
    // other canvas keeps showing (60, 60) until the close below stores it.
    QCOMPARE(showsPlace(other), move != QLatin1String("this pending"));
    // Closed in turn, the map keeps the new name at the moved place.
    QVERIFY(m_canvas->saveAndCloseEmap());
    // Holds in all three cases. For "this pending" the close has just passed the place on, and for
    // "other pending" it must not have overwritten the move that waits here.
    QVERIFY(showsPlace(other));
    QVERIFY(other.saveAndCloseEmap());
    QCOMPARE(text(QStringLiteral("SELECT Name FROM TEmapObject WHERE ID = ?"), { gateId }),
        QStringLiteral("Front door"));
    QCOMPARE(
        QPointF(
            text(QStringLiteral("SELECT CoordinateX FROM TEmapObject WHERE ID = ?"), { gateId }).toDouble(),
            text(QStringLiteral("SELECT CoordinateY FROM TEmapObject WHERE ID = ?"), { gateId }).toDouble()),
        place);
}

void tst_EmapCanvasObjects::objectDeletedOnOneCanvasLeavesTheOther()
{
    // The channel is also placed on a second map: it keeps its mark throughout.
    OpenMap yard = makeMap(QStringLiteral("yard"), true);
    QVERIFY(storeChannelObject(yard.emap->ID, channel(1), 90, 90) > 0);
    OpenMap hall = makeMap(QStringLiteral("hall"), true);
    QVERIFY(storeChannelObject(hall.emap->ID, channel(1), 120, 120) > 0);
    open(hall);
    QVERIFY(channel(1)->onMap);
    // This canvas is never shown: passing on a delete must not depend on the receiving canvas
    // being visible.
    KVEditEmapWidget other;
    other.resize(800, 600);
    KVPicLable otherLabel(hall.emap.get());
    other.openEmap(&otherLabel, 800, 600);
    QCOMPARE(other.overviewPanel()->m_objects.size(), 1);

    m_canvas->selectChannelObject(channel(1)->ID);
    m_canvas->setDialogRunner([](Dialog_Base&) { return 0; });
    m_canvas->deleteEmapObject();
    QVERIFY(objects().isEmpty());
    // Gone from the other canvas too, so it cannot be deleted there a second time.
    QVERIFY(other.overviewPanel()->m_objects.isEmpty());
    // The channel leaves this canvas's own table, yet its onMap mark stays, since the first is
    // about the open map and the second about all maps.
    QVERIFY(!other.hasChannel(channel(1)->ID));
    QVERIFY(channel(1)->onMap);
    // The channel started with the yard and the hall in its list. The delete must take out the
    // hall only and leave exactly one entry.
    QCOMPARE(Model_ServiceLocator::eMapsModel()->channelMaps().value(channel(1)->ID),
        QList<qint64>({ yard.emap->ID }));
    // Closing stores what the canvas holds, so the count that follows also shows that the deleted
    // row is not written again.
    QVERIFY(other.saveAndCloseEmap());
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = ?"), { hall.emap->ID }), 0);
}

// Objects stored together reach the other canvas of the map in one go: added ones appear once
// each (also when an ID is named twice), deleted ones leave it, and the channel of a deleted
// object stays while another object of it is left. The canvas that stored them keeps its own.
void tst_EmapCanvasObjects::storeOfSeveralObjectsReachesTheOtherCanvasOnce()
{
    OpenMap hall = makeMap(QStringLiteral("hall"), true);
    OpenMap yard = makeMap(QStringLiteral("yard"));
    OpenMap roof = makeMap(QStringLiteral("roof"));
    const qint64 gateA = storeChannelObject(hall.emap->ID, channel(0), 60, 60);
    const qint64 gateB = storeChannelObject(hall.emap->ID, channel(0), 90, 90);
    const qint64 door = storeChannelObject(hall.emap->ID, channel(1), 120, 120);
    QVERIFY(gateA > 0 && gateB > 0 && door > 0);
    open(hall);
    KVEditEmapWidget other;
    other.resize(800, 600);
    KVPicLable otherLabel(hall.emap.get());
    other.openEmap(&otherLabel, 800, 600);
    QCOMPARE(other.overviewPanel()->m_objects.size(), 3);
    auto idsOf = [](KVEditEmapWidget& canvas) {
        QList<qint64> ids;
        for (Widget_emap_Object* object : canvas.overviewPanel()->m_objects)
            ids << object->emapObject()->ID;
        // Sorted because the canvases may have received the objects in a different order; only the
        // set of IDs has to agree.
        std::sort(ids.begin(), ids.end());
        return ids;
    };

    // Two hot regions added on this canvas in one store.
    m_canvas->setDialogRunner([](Dialog_Base& shell) {
        auto* body = shell.findChild<Widget_emap_addHotRegion*>();
        if (!body)
            return -1;
        QTableWidget* table = body->mapsTable();
        for (int row = 0; row < table->rowCount(); ++row)
            table->item(row, 0)->setCheckState(Qt::Checked);
        return 1;
    });
    m_canvas->addHotRegion();
    // Three channel objects and one region each for the yard and the roof. The canvas that stored
    // them hears its own announcement as well, so more than 5 here would mean that it added them
    // twice.
    QCOMPARE(objects().size(), 5);
    QCOMPARE(idsOf(other), idsOf(*m_canvas));

    // A row stored elsewhere and named twice in one announcement shows once.
    const qint64 late = storeChannelObject(hall.emap->ID, channel(2), 150, 150);
    Model_ServiceLocator::eMapsModel()->announceObjectsStored(hall.emap->ID, { late, late });
    QCOMPARE(other.overviewPanel()->m_objects.size(), 6);
    QVERIFY(other.hasChannel(channel(2)->ID));
    QCOMPARE(idsOf(*m_canvas), idsOf(other));

    // Two objects deleted in one store: one of the gate's two and the door.
    QVERIFY(exec(QStringLiteral("DELETE FROM TEmapObject WHERE ID IN (?, ?)"), { gateA, door }));
    // The same call reports deletes: the IDs given no longer have a row, and that is how a canvas
    // tells an object to remove from one to add.
    Model_ServiceLocator::eMapsModel()->announceObjectsStored(hall.emap->ID, { gateA, door });
    const QList<qint64> left = idsOf(other);
    // Six objects less the two deleted leaves gateB, the late one and the two regions.
    QCOMPARE(left.size(), 4);
    QVERIFY(!left.contains(gateA) && !left.contains(door));
    QVERIFY(left.contains(gateB) && left.contains(late));
    QCOMPARE(idsOf(*m_canvas), left);
    QVERIFY(other.hasChannel(channel(0)->ID));
    QVERIFY(!other.hasChannel(channel(1)->ID));
    QVERIFY(other.saveAndCloseEmap());
}

void tst_EmapCanvasObjects::mapWithoutStoredViewStillShowsItsObjects()
{
    // Objects were placed, but the map's view was never stored (its page was never closed).
    OpenMap hall = makeMap(QStringLiteral("hall"));
    // The point (105, 90) is the middle of the 210 x 180 overview, so the expected place on the
    // canvas does not depend on how large the map is drawn.
    QVERIFY(storeChannelObject(hall.emap->ID, channel(2), 105, 90) > 0);
    open(hall);
    QVERIFY(m_canvas->isEditMode());
    QCOMPARE(objects().size(), 1);
    Widget_emap_Object* object = objects().first();
    QVERIFY(object->isVisible());
    // The whole map is shown: the object stands at the middle of the drawn picture.
    const QRectF drawn = m_canvas->drawnRect();
    QCOMPARE(object->pos() + QPoint(20, 20), drawn.center().toPoint());
    QVERIFY(m_canvas->hasChannel(channel(2)->ID));
    QVERIFY(channel(2)->onMap);
}

void tst_EmapCanvasObjects::hotRegionsRefusedAtTheCommitLeaveTheMap()
{
    OpenMap hall = makeMap(QStringLiteral("hall"));
    OpenMap yard = makeMap(QStringLiteral("yard"));
    OpenMap roof = makeMap(QStringLiteral("roof"));
    open(hall);
    // Every insert passes; the dangling link it leaves is checked at the commit.
    QVERIFY(exec(QStringLiteral("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TEmap (ID) DEFERRABLE "
                                "INITIALLY DEFERRED)")));
    // No map has the ID -1, so every region inserted leaves one reference that cannot be resolved.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER TTestRefuseRegion AFTER INSERT ON TEmapObject BEGIN "
                                "INSERT INTO TTestCommitGuard VALUES (-1); END")));
    // The trigger goes first: if the table went first, the trigger would be left pointing to a
    // table that is gone and would fail later inserts of objects.
    const auto allow = qScopeGuard([] {
        exec(QStringLiteral("DROP TRIGGER IF EXISTS TTestRefuseRegion"));
        exec(QStringLiteral("DROP TABLE IF EXISTS TTestCommitGuard"));
    });
    m_canvas->setDialogRunner([](Dialog_Base& shell) {
        auto* body = shell.findChild<Widget_emap_addHotRegion*>();
        if (!body)
            return -1;
        QTableWidget* table = body->mapsTable();
        for (int row = 0; row < table->rowCount(); ++row)
            table->item(row, 0)->setCheckState(Qt::Checked);
        return 1;
    });
    // Watches that no object is reported as selected for regions that were never stored.
    QSignalSpy buttons(m_canvas.get(), &KVEditEmapWidget::showEditEmapObjectButton);
    m_canvas->addHotRegion();
    QVERIFY(objects().isEmpty());
    QVERIFY(buttons.isEmpty());
    QVERIFY(shownNotes().contains(KVLanguage::text(459)));
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = ?"), { hall.emap->ID }), 0);
    // SQLite keeps a transaction open when its commit fails on a deferred reference, so the code
    // has to roll back itself. A depth other than 0 would draw the writes that follow into the
    // failed transaction.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QVERIFY(m_canvas->saveAndCloseEmap());
    // Opened again from the stored rows, to show that closing did not write the refused regions
    // after all.
    open(hall);
    QVERIFY(objects().isEmpty());
}

// Supplies main() with the application object the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_EmapCanvasObjects)
#include "tst_emapcanvasobjects.moc"
