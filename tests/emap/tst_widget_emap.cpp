/*
 * Drives the e-map page as a user would and checks the list, the canvas, the history and the
 * database behind them. init empties the model and the map tables, addMap and the store helpers
 * fill them, and newPage then shows a widget_Emap that reads this state, so objects are placed
 * before their map is opened. Pages share the maps model and the groups model: several tests open
 * a second page and check that a change on one reaches the other. Dialogs are replaced by runner
 * functions whose return value stands for the user's answer.
 */
#include "emaptestfixture.h"

#include "alarm/model_alarms.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "emap/kveditemapwidget.h"
#include "emap/kvemap.h"
#include "emap/kvemapforwordandbackup.h"
#include "emap/kvemappicturefolder.h"
#include "emap/kvemappreview.h"
#include "emap/kvemapshowwidget.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "emap/kvemaptreeview.h"
#include "emap/kvpiclable.h"
#include "emap/widget_addemap.h"
#include "emap/widget_emap.h"
#include "emap/widget_emap_object.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/kvusersservices.h"
#include "widgets/kvitemdelegateforhotspot.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace DeviceListTest;
using EmapTest::setUser;

namespace {

// Looks the button up by accessible name, so the names in kBarButtons must match those the page
// sets. Returns null for an unknown name, and callers rely on the name being right.
QPushButton* barButton(widget_Emap* page, const char* name)
{
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        if (button->accessibleName() == QLatin1String(name))
            return button;
    }
    return nullptr;
}

// The tests gather names in this order and compare them as lists, so moving an entry can change
// the expected lists.
const char* const kBarButtons[] = { "m_pMapPreview", "m_pMapEdit", "m_pBackUpPicList", "m_pAddMap",
    "m_pEditMap", "m_pDelMap", "m_pAddHotRegion", "m_pModifyHotSPot", "m_pDelhotSpot", "m_pClearAlarm",
    "m_pBackupParMap", "m_pNext" };

} // namespace

// The e-map page: which of list and map it shows, its button sets, the history steps, the
// window layout's map id, the rights, the tree marks and the hot-region jumps.
class tst_Widget_Emap : public QObject, public EmapTest::SiteLookups
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void newPageShowsTheListWithMapButtonsOnly();
    void backAndForwardStepThroughListAndMaps();
    void listActionsWithoutSelectionTellTheUser_data();
    void listActionsWithoutSelectionTellTheUser();
    void modifyWithTheCanvasOpenActsOnTheOpenMap();
    void modifyFromTheCanvasShowsOnlyAStoredChange_data();
    void modifyFromTheCanvasShowsOnlyAStoredChange();
    void deletingTheOpenMapReturnsToTheList();
    void layoutMapIdRoundTrips();
    void newlyAddedMapIsTheLayoutsMap();
    void userWithoutTheRightCanOnlyLook();
    void jumpToDeletedMapKeepsTheCurrentMap();
    void treeChannelMarksExactlyTheMapsHoldingIt();
    void pressedObjectBecomesTheTreesCurrentChannel();
    void mapOpenOnAnotherPageIsReleasedWhenThatPageCloses();
    void deletedChannelRemovesExactlyItsObjects();
    void treeShowsTheMapMarks();
    void mapDeletedOnAnotherPageLeavesItsList();
    void mapDeletedOnAnotherPageClosesItsCanvas();
    void mapDeletedOnAnotherPageLeavesTheHistory_data();
    void mapDeletedOnAnotherPageLeavesTheHistory();
    void mapChangedOnAnotherPageIsShownAnew();
    // Deletes a channel of the site: last, so that no test before it misses the channel.
    void deletedChannelLeavesTheTableOfAClosedMap();
    // Test functions run in declaration order. This one follows the deletion of channel(3) and
    // uses channel(1) and channel(2), whose places that deletion does not shift.
    void deletedMapUnmarksChannelsItNeverShowed();

private:
    KVEmap* addMap(const QString& name, bool saved = true);
    qint64 storeChannelObject(qint64 mapId, qint64 channelId, double x = 100, double y = 80);
    qint64 storeHotRegion(qint64 mapId, qint64 linkMapId);
    std::unique_ptr<widget_Emap> newPage();

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<widget_Emap> m_page;
};

void tst_Widget_Emap::initTestCase()
{
    QVERIFY(EmapTest::startSite(m_locator));
    QVERIFY(placement());
}

void tst_Widget_Emap::cleanupTestCase()
{
    EmapTest::releaseProgram(m_locator);
}

// removeEmap takes a map out of the model but does not delete it, so that is done here. The tables
// are cleared by SQL as well, since objects that a test wrote directly to a table did not pass
// through the model.
void tst_Widget_Emap::init()
{
    setUser(KVUserType_Super);
    KVEMapsModel* maps = Model_ServiceLocator::eMapsModel();
    for (KVEmap* emap : maps->emaps()) {
        maps->removeEmap(emap);
        delete emap;
    }
    exec(QStringLiteral("DELETE FROM TEmapObject"));
    exec(QStringLiteral("DELETE FROM TEmap"));
    EmapTest::unplaceChannels();
    m_dir = std::make_unique<QTemporaryDir>();
}

// The page goes before the folder with the pictures it shows, and notes are closed so that the
// next test does not find an old text.
void tst_Widget_Emap::cleanup()
{
    m_page.reset();
    m_dir.reset();
    closeNotes();
}

// Writes a 400 x 300 picture and adds a map for it. On success the map stays with the model and
// has its ID; if the model refuses, the map is deleted and null returned. With saved false the
// zoom and size stay at their defaults.
KVEmap* tst_Widget_Emap::addMap(const QString& name, bool saved)
{
    auto* emap = new KVEmap(name, EmapTest::writeMapPicture(*m_dir, name, QSize(400, 300)));
    if (saved) {
        // A map opened and saved before opens in view mode.
        emap->ZoomRate = 1.0;
        emap->Width = widget_emap_thumbnails_preview::W;
        emap->Height = widget_emap_thumbnails_preview::H;
    }
    if (!Model_ServiceLocator::eMapsModel()->addEmap(emap)) {
        delete emap;
        return nullptr;
    }
    return emap;
}

// The object's name is made from the id: channel 12 becomes camera 12. The result is above 0 on
// success, which the callers check.
qint64 tst_Widget_Emap::storeChannelObject(qint64 mapId, qint64 channelId, double x, double y)
{
    return EmapTest::storeChannelObject(mapId, channelId, QStringLiteral("camera %1").arg(channelId), x, y);
}

// Writes the region straight to the table, so a page shows it when it opens the map afterwards.
// addObject fills in region.ID, which is returned; -1 means that it failed. The link is not tied
// to an existing map: it can outlive its target, as the jump test needs.
qint64 tst_Widget_Emap::storeHotRegion(qint64 mapId, qint64 linkMapId)
{
    KVEmapObject region;
    region.Type = KVEmapObject::HotRegion;
    region.EmapID = mapId;
    region.LinkMapID = linkMapId;
    region.Name = QStringLiteral("onwards");
    region.CoordinateX = 60;
    region.CoordinateY = 60;
    return KVEmapObjectTable().addObject(&region) ? region.ID : -1;
}

// A fixed size keeps the layout, and with it the points that mouse events are aimed at, the same
// in each run. Null means the window did not appear in time; callers check this before use.
std::unique_ptr<widget_Emap> tst_Widget_Emap::newPage()
{
    auto page = std::make_unique<widget_Emap>();
    page->resize(1200, 760);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get()))
        return nullptr;
    return page;
}

// A fresh page opens on the list, where a map id of -1 stands for no open map. Of the bar only
// add, edit and delete may be shown, and with an empty history neither step button.
void tst_Widget_Emap::newPageShowsTheListWithMapButtonsOnly()
{
    addMap(QStringLiteral("hall"));
    m_page = newPage();
    QVERIFY(m_page);
    QVERIFY(!m_page->listArea()->isHidden());
    QVERIFY(m_page->mapCanvas()->isHidden());
    QStringList shown;
    for (const char* name : kBarButtons) {
        if (!barButton(m_page.get(), name)->isHidden())
            shown << QLatin1String(name);
    }
    QCOMPARE(shown, QStringList({ "m_pAddMap", "m_pEditMap", "m_pDelMap" }));
    QCOMPARE(m_page->currentMapId(), -1);
    shot(m_page.get(), QStringLiteral("h3-emappage-list.png"));
}

// Walks the history list, three, five. Back twice lands on three and then on the list, forward
// twice returns to five. A step button is hidden when there is nothing in its direction, so the
// ends are tried by calling next and backup directly; each must tell the user and change nothing.
void tst_Widget_Emap::backAndForwardStepThroughListAndMaps()
{
    KVEmap* three = addMap(QStringLiteral("three"));
    KVEmap* five = addMap(QStringLiteral("five"));
    QVERIFY(three && five);
    QVERIFY(storeHotRegion(three->ID, five->ID) > 0);
    m_page = newPage();
    QVERIFY(m_page);
    QPushButton* back = barButton(m_page.get(), "m_pBackupParMap");
    QPushButton* forward = barButton(m_page.get(), "m_pNext");
    auto openId = [this] {
        KVPicLable* label = m_page->mapCanvas()->currentPicLable();
        return label && label->emap() ? label->emap()->ID : qint64(-1);
    };

    m_page->showMap(int(three->ID));
    QCOMPARE(openId(), three->ID);
    QVERIFY(!m_page->mapCanvas()->isHidden());
    QVERIFY(m_page->listArea()->isHidden());
    const QList<Widget_emap_Object*> objects = m_page->mapCanvas()->overviewPanel()->m_objects;
    QCOMPARE(objects.size(), 1);
    // Stands for a double press on the hot region, whose link leads to map five.
    Q_EMIT objects.first()->eMapObjectDBPress();
    QCOMPARE(openId(), five->ID);
    QCOMPARE(m_page->currentMapId(), int(five->ID));
    shot(m_page.get(), QStringLiteral("h3-emappage-map.png"));

    back->click();
    QCOMPARE(openId(), three->ID);
    QVERIFY(!back->isHidden());
    QVERIFY(!forward->isHidden());

    back->click();
    QVERIFY(!m_page->listArea()->isHidden());
    QVERIFY(m_page->mapCanvas()->isHidden());
    QVERIFY(back->isHidden());
    QVERIFY(!forward->isHidden());
    QCOMPARE(m_page->currentMapId(), -1);

    forward->click();
    QCOMPARE(openId(), three->ID);
    QVERIFY(m_page->listArea()->isHidden());

    // The end of the history each way.
    forward->click();
    QCOMPARE(openId(), five->ID);
    QVERIFY(forward->isHidden());
    m_page->next();
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(1368)));
    QVERIFY(!back->isHidden());
    QVERIFY(forward->isHidden());
    QCOMPARE(openId(), five->ID);
    closeNotes();
    back->click();
    back->click();
    QVERIFY(!m_page->listArea()->isHidden());
    m_page->backup();
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(1369)));
    QVERIFY(back->isHidden());
    QVERIFY(!forward->isHidden());
}

void tst_Widget_Emap::listActionsWithoutSelectionTellTheUser_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("delete") << QByteArray("m_pDelMap");
    QTest::newRow("modify") << QByteArray("m_pEditMap");
}

// With nothing selected the page has to answer with note 1363 before it opens a dialog. The runner
// counts calls and would answer 0, the value that confirms a deletion in other tests, so a delete
// dialog that slipped through would also remove the map.
void tst_Widget_Emap::listActionsWithoutSelectionTellTheUser()
{
    QFETCH(QByteArray, button);
    addMap(QStringLiteral("hall"));
    m_page = newPage();
    QVERIFY(m_page);
    int dialogs = 0;
    m_page->setDialogRunner([&](Dialog_Base&) { return ++dialogs, 0; });
    barButton(m_page.get(), button.constData())->click();
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(1363)));
    QCOMPARE(dialogs, 0);
    QCOMPARE(Model_ServiceLocator::eMapsModel()->emaps().size(), 1);
}

// The list has its first map selected while yard is open. The name offered by the dialog tells
// which one the page took. The runner answers -1, so no change is accepted.
void tst_Widget_Emap::modifyWithTheCanvasOpenActsOnTheOpenMap()
{
    addMap(QStringLiteral("hall"));
    KVEmap* yard = addMap(QStringLiteral("yard"));
    m_page = newPage();
    QVERIFY(m_page);
    // Selecting another thumbnail in the list does not matter once a map is open.
    m_page->mapList()->selectMap(Model_ServiceLocator::eMapsModel()->emaps().first()->ID);
    m_page->showMap(int(yard->ID));
    m_page->showMapEdit(true);
    QString offered;
    m_page->setDialogRunner([&](Dialog_Base& shell) {
        if (auto* body = shell.findChild<Widget_AddEmap*>())
            offered = body->nameEdit()->text();
        return -1;
    });
    barButton(m_page.get(), "m_pEditMap")->click();
    QCOMPARE(offered, QStringLiteral("yard"));
}

void tst_Widget_Emap::modifyFromTheCanvasShowsOnlyAStoredChange_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("stored") << false;
    QTest::newRow("refused") << true;
}

// The modify dialog opened on the open map renames it and gives it a new picture: a stored change
// shows on the canvas and in the list and the old picture leaves the picture folder; a refused
// one leaves both as stored, and the new copy goes.
void tst_Widget_Emap::modifyFromTheCanvasShowsOnlyAStoredChange()
{
    QFETCH(bool, refused);
    QVERIFY(QDir().mkpath(KVEmapPictureFolder::folder()));
    // Pictures of sizes of their own: the canvas's picture tells which one it reads.
    const auto folderPicture = [](const QString& name, const QSize& size) {
        const QString path = KVEmapPictureFolder::folder() + name;
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        return picture.save(path) ? path : QString();
    };
    const QSize oldSize(400, 300);
    const QSize newSize(640, 200);
    const QString oldPath = folderPicture(QStringLiteral("yard-old.png"), oldSize);
    const QString newPath = folderPicture(QStringLiteral("yard-new.png"), newSize);
    QVERIFY(!oldPath.isEmpty() && !newPath.isEmpty());
    auto* yard = new KVEmap(QStringLiteral("yard"), oldPath);
    yard->ZoomRate = 1.0;
    yard->Width = widget_emap_thumbnails_preview::W;
    yard->Height = widget_emap_thumbnails_preview::H;
    QVERIFY(Model_ServiceLocator::eMapsModel()->addEmap(yard));
    m_page = newPage();
    QVERIFY(m_page);
    m_page->showMap(int(yard->ID));
    m_page->showMapEdit(true);
    QCOMPARE(m_page->mapCanvas()->picture().size(), oldSize);
    // The trigger makes SQLite abort updates of TEmap, so storing the change fails while reading
    // still works. It is created after the map is added and opened in edit mode, so what comes
    // before is not hit.
    if (refused)
        exec(QStringLiteral("CREATE TRIGGER refuseMapUpdate BEFORE UPDATE ON TEmap BEGIN SELECT RAISE(ABORT, "
                            "'refused'); END"));
    // Runs on each way out, also after a failed check; a trigger left behind would refuse map
    // updates in later tests. IF EXISTS covers the row that never made it.
    const auto dropTrigger
        = qScopeGuard([] { exec(QStringLiteral("DROP TRIGGER IF EXISTS refuseMapUpdate")); });
    // Plays the accepted dialog: the copy keeps the ID, so the page can tell which map to change,
    // and it is handed over through m_pResult with the answer 1. yard itself stays untouched here,
    // which lets the checks below see whether the page applied the change.
    m_page->setDialogRunner([&](Dialog_Base& shell) {
        auto* changed = new KVEmap(*yard);
        changed->Name = QStringLiteral("garden");
        changed->Path = newPath;
        shell.m_pResult = changed;
        return 1;
    });
    barButton(m_page.get(), "m_pEditMap")->click();

    const KVEmap* shown = m_page->mapCanvas()->currentPicLable()->emap();
    QVERIFY(shown);
    QString storedName;
    // Read from the table instead of the model, so this is what was really stored. The rows belong
    // to the caller, which has to delete them.
    for (KVEmap* row : KVEmapTable().getAllEmaps()) {
        if (row->ID == yard->ID)
            storedName = row->Name;
        delete row;
    }
    if (refused) {
        QCOMPARE(storedName, QStringLiteral("yard"));
        QCOMPARE(shown->Name, QStringLiteral("yard"));
        QCOMPARE(shown->Path, oldPath);
        QCOMPARE(yard->Path, oldPath);
        QCOMPARE(m_page->mapCanvas()->picture().size(), oldSize);
        QVERIFY(QFileInfo(oldPath).isFile());
        QVERIFY(!QFileInfo::exists(newPath));
    } else {
        QCOMPARE(storedName, QStringLiteral("garden"));
        QCOMPARE(shown->Name, QStringLiteral("garden"));
        QCOMPARE(shown->Path, newPath);
        QCOMPARE(yard->Path, newPath);
        QCOMPARE(m_page->mapCanvas()->picture().size(), newSize);
        QVERIFY(!QFileInfo::exists(oldPath));
        QVERIFY(QFileInfo(newPath).isFile());
    }
}

// The page deletes yard, so its id is copied first. The answer 0 confirms the deletion; model,
// table and page must then all have let go of the map, and hall remains as the single one left.
void tst_Widget_Emap::deletingTheOpenMapReturnsToTheList()
{
    addMap(QStringLiteral("hall"));
    KVEmap* yard = addMap(QStringLiteral("yard"));
    const qint64 yardId = yard->ID;
    m_page = newPage();
    QVERIFY(m_page);
    m_page->showMap(int(yardId));
    m_page->showMapEdit(true);
    m_page->setDialogRunner([](Dialog_Base&) { return 0; });
    barButton(m_page.get(), "m_pDelMap")->click();
    QVERIFY(!m_page->listArea()->isHidden());
    QVERIFY(m_page->mapCanvas()->isHidden());
    QVERIFY(!Model_ServiceLocator::eMapsModel()->containsMap(yardId));
    QCOMPARE(Model_ServiceLocator::eMapsModel()->emaps().size(), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TEmap")), 1);
    QCOMPARE(m_page->currentMapId(), -1);
}

void tst_Widget_Emap::layoutMapIdRoundTrips()
{
    KVEmap* hall = addMap(QStringLiteral("hall"));
    KVEmap* yard = addMap(QStringLiteral("yard"));
    const qint64 yardId = yard->ID;
    m_page = newPage();
    QVERIFY(m_page);
    QCOMPARE(m_page->currentMapId(), -1);
    m_page->showMap(int(yardId));
    const int stored = m_page->currentMapId();
    QCOMPARE(stored, int(yardId));

    // The page of the next start restores it.
    m_page = newPage();
    QVERIFY(m_page);
    // The assignment above destroyed the old page, which had the map open, so the new one is free
    // to open it.
    m_page->showMap(stored);
    QCOMPARE(m_page->currentMapId(), int(yardId));
    QVERIFY(!m_page->mapCanvas()->isHidden());
    QCOMPARE(m_page->mapCanvas()->currentPicLable()->emap()->ID, yardId);

    // Ids of no map, a deleted one and the list's own restore the list.
    m_page.reset();
    Model_ServiceLocator::eMapsModel()->removeEmap(yard);
    KVEmapTable().deleteEmap(yard);
    delete yard;
    m_page = newPage();
    QVERIFY(m_page);
    // The word yard is not a number, so toInt gives 0; it must lead to the list, as the deleted id
    // and the negative values do.
    for (int id : { int(yardId), -1, -2, QStringLiteral("yard").toInt() }) {
        m_page->showMap(id);
        QVERIFY(!m_page->listArea()->isHidden());
        QVERIFY(m_page->mapCanvas()->isHidden());
        QCOMPARE(m_page->currentMapId(), -1);
    }
    QVERIFY(hall);
}

// The list's add opens the new map at once while the history's current entry is the list again;
// the window layout still names the map on the screen, and a page of the next start opens it.
void tst_Widget_Emap::newlyAddedMapIsTheLayoutsMap()
{
    m_page = newPage();
    QVERIFY(m_page);
    const QString picture = EmapTest::writeMapPicture(*m_dir, QStringLiteral("plan"), QSize(400, 300));
    // Takes the place of the add dialog: it hands over a new map through result and answers 1.
    // addEmapResponse then stores it, which gives it an ID above 0, and opens it.
    m_page->mapList()->setAddDialogRunner([&](KVEmap** result) {
        *result = new KVEmap(QStringLiteral("ground floor"), picture);
        return 1;
    });
    m_page->mapList()->addEmapResponse();
    QVERIFY(m_page->listArea()->isHidden());
    KVPicLable* open = m_page->mapCanvas()->currentPicLable();
    QVERIFY(open && open->emap());
    const int added = int(open->emap()->ID);
    QVERIFY(added > 0);
    QCOMPARE(m_page->currentMapId(), added);

    m_page = newPage();
    QVERIFY(m_page);
    m_page->showMap(added);
    QVERIFY(m_page->listArea()->isHidden());
    QCOMPARE(m_page->currentMapId(), added);
}

// Changing the user must act on a page that is already open: all the bar buttons but m_pNext are
// disabled and edit mode ends. The handlers are also called directly, past the disabled buttons,
// and may not reach a dialog.
void tst_Widget_Emap::userWithoutTheRightCanOnlyLook()
{
    KVEmap* hall = addMap(QStringLiteral("hall"));
    m_page = newPage();
    QVERIFY(m_page);
    m_page->showMap(int(hall->ID));
    m_page->showMapEdit(true);
    QVERIFY(m_page->mapCanvas()->isEditMode());
    int dialogs = 0;
    m_page->setDialogRunner([&](Dialog_Base&) { return ++dialogs, -1; });
    m_page->mapList()->setAddDialogRunner([&](KVEmap**) { return ++dialogs, -1; });

    setUser(KVUserType_Operator);
    QStringList enabled;
    for (const char* name : kBarButtons) {
        if (barButton(m_page.get(), name)->isEnabled())
            enabled << QLatin1String(name);
    }
    QCOMPARE(enabled, QStringList({ "m_pNext" }));
    QVERIFY(!m_page->mapCanvas()->isEditMode());

    // The background's double click and the list's own add reach no dialog.
    KVEditEmapWidget* canvas = m_page->mapCanvas();
    // Searches upwards from the bottom and rightwards from the middle, in steps of 20, for a point
    // with no child widget on it, so that the double click reaches the canvas itself. The outer
    // loop ends once background is set, and a found point is never (0, 0), so isNull means that
    // none was found.
    QPoint background;
    for (int y = canvas->height() - 10; y > 0 && background.isNull(); y -= 20) {
        for (int x = canvas->width() / 2; x < canvas->width() - 10; x += 20) {
            if (!canvas->childAt(x, y)) {
                background = QPoint(x, y);
                break;
            }
        }
    }
    QVERIFY(!background.isNull());
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, background);
    m_page->modifyEmapResponse();
    m_page->deleteMap();
    m_page->mapList()->addEmapResponse();
    QCOMPARE(dialogs, 0);
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(1474)));
    QCOMPARE(Model_ServiceLocator::eMapsModel()->emaps().size(), 1);

    setUser(KVUserType_Super);
    for (const char* name : kBarButtons)
        QVERIFY2(barButton(m_page.get(), name)->isEnabled(), name);
    // The same click now opens one dialog, which proves that the point does reach the background
    // and that the right was what stopped it before.
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, background);
    QCOMPARE(dialogs, 1);
}

// The region on hall still names yard after yard is gone. The jump must be refused with note 9920
// and leave the history alone: the back stack, copied beforehand, stays equal and no forward step
// appears.
void tst_Widget_Emap::jumpToDeletedMapKeepsTheCurrentMap()
{
    KVEmap* hall = addMap(QStringLiteral("hall"));
    KVEmap* yard = addMap(QStringLiteral("yard"));
    const qint64 yardId = yard->ID;
    QVERIFY(storeHotRegion(hall->ID, yardId) > 0);
    Model_ServiceLocator::eMapsModel()->removeEmap(yard);
    KVEmapTable().deleteEmap(yard);
    delete yard;
    m_page = newPage();
    QVERIFY(m_page);
    m_page->showMap(int(hall->ID));
    KVEmapForwordAndBackup* history = m_page->mapList()->history();
    const QStack<qint64> backBefore = history->backStack();

    const QList<Widget_emap_Object*> objects = m_page->mapCanvas()->overviewPanel()->m_objects;
    QCOMPARE(objects.size(), 1);
    Q_EMIT objects.first()->eMapObjectDBPress();
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(9920)));
    QVERIFY(!m_page->mapCanvas()->isHidden());
    QCOMPARE(m_page->mapCanvas()->currentPicLable()->emap()->ID, hall->ID);
    QCOMPARE(m_page->currentMapId(), int(hall->ID));
    QCOMPARE(history->backStack(), backBefore);
    QVERIFY(!history->canNext());
}

// Names count from 1 and the list from 0, so maps[1] and maps[3] are map2 and map4. Choosing
// channel(2) marks these two; map1 holds another channel and map3 none.
void tst_Widget_Emap::treeChannelMarksExactlyTheMapsHoldingIt()
{
    QList<KVEmap*> maps;
    for (int n = 1; n <= 4; ++n)
        maps << addMap(QStringLiteral("map%1").arg(n));
    const qint64 placed = channel(2)->ID;
    QVERIFY(storeChannelObject(maps[1]->ID, placed) > 0);
    QVERIFY(storeChannelObject(maps[3]->ID, placed) > 0);
    QVERIFY(storeChannelObject(maps[0]->ID, channel(0)->ID) > 0);
    m_page = newPage();
    QVERIFY(m_page);
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    auto marked = [this] {
        QStringList names;
        for (KVEmapShowWidget* thumbnail : m_page->mapList()->thumbnails()) {
            if (thumbnail->isHighlighted())
                names << thumbnail->emap()->Name;
        }
        return names;
    };

    Q_EMIT m_page->treeView()->clicked(groups->indexOfChannel(channel(2)));
    QCOMPARE(marked(), QStringList({ "map2", "map4" }));
    shot(m_page.get(), QStringLiteral("h3-emappage-marks.png"));

    // A click on a device leaves the marks as they are, while a channel that is on no map clears
    // them.
    Q_EMIT m_page->treeView()->clicked(groups->indexOfGroupDevice(placement()));
    QCOMPARE(marked(), QStringList({ "map2", "map4" }));
    Q_EMIT m_page->treeView()->clicked(groups->indexOfChannel(channel(1)));
    QCOMPARE(marked(), QStringList());
}

// An id of 0 must not select the channel. Its real id makes it the current row, and since the tree
// was collapsed before, both levels above it have to be opened to show it.
void tst_Widget_Emap::pressedObjectBecomesTheTreesCurrentChannel()
{
    KVEmap* hall = addMap(QStringLiteral("hall"));
    QVERIFY(storeChannelObject(hall->ID, channel(3)->ID) > 0);
    QVERIFY(storeHotRegion(hall->ID, hall->ID) > 0);
    m_page = newPage();
    QVERIFY(m_page);
    m_page->treeView()->collapseAll();
    m_page->showMap(int(hall->ID));
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    const QModelIndex expected = groups->indexOfChannel(channel(3));

    m_page->pressObjectResponse(0);
    QVERIFY(m_page->treeView()->currentIndex() != expected);
    m_page->pressObjectResponse(int(channel(3)->ID));
    QCOMPARE(m_page->treeView()->currentIndex(), expected);
    QVERIFY(m_page->treeView()->isExpanded(expected.parent()));
    QVERIFY(m_page->treeView()->isExpanded(expected.parent().parent()));
}

// A double click may not open a map that is open on another page. The second page refuses it with
// note 527 until the first page is destroyed, which has to release the map.
void tst_Widget_Emap::mapOpenOnAnotherPageIsReleasedWhenThatPageCloses()
{
    KVEmap* hall = addMap(QStringLiteral("hall"));
    auto other = newPage();
    QVERIFY(other);
    other->showMap(int(hall->ID));
    m_page = newPage();
    QVERIFY(m_page);
    KVPicLable* thumbnail = m_page->mapList()->thumbnails().first()->picLable();

    QTest::mouseDClick(thumbnail, Qt::LeftButton, {}, thumbnail->rect().center());
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(527)));
    QVERIFY(m_page->mapCanvas()->isHidden());

    other.reset();
    QTest::mouseDClick(thumbnail, Qt::LeftButton, {}, thumbnail->rect().center());
    QVERIFY(!m_page->mapCanvas()->isHidden());
    QCOMPARE(m_page->currentMapId(), int(hall->ID));
}

void tst_Widget_Emap::deletedChannelRemovesExactlyItsObjects()
{
    // Two ids that share their low 32 bits.
    const qint64 wide = (qint64(1) << 32) + 77;
    const qint64 narrow = 77;
    for (qint64 id : { wide, narrow })
        QVERIFY(exec(QStringLiteral("INSERT INTO TGroupChannel (ID, Name) VALUES (?, ?)"),
            { id, QString::number(id) }));
    // Removes the two rows on any way out, since init does not clear TGroupChannel.
    auto rows = qScopeGuard([&] {
        exec(QStringLiteral("DELETE FROM TGroupChannel WHERE ID IN (?, ?)"), { wide, narrow });
    });
    KVEmap* hall = addMap(QStringLiteral("hall"));
    QVERIFY(storeChannelObject(hall->ID, wide, 50, 50) > 0);
    QVERIFY(storeChannelObject(hall->ID, narrow, 120, 120) > 0);
    m_page = newPage();
    QVERIFY(m_page);
    m_page->showMap(int(hall->ID));
    QCOMPARE(m_page->mapCanvas()->overviewPanel()->m_objects.size(), 2);

    Q_EMIT Model_ServiceLocator::groupsModel()->deleteItemForhotSpotDeleted({ wide });
    const QList<Widget_emap_Object*> left = m_page->mapCanvas()->overviewPanel()->m_objects;
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first()->emapObject()->ChannelID, narrow);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE ChannelID = ?"), { narrow }), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE ChannelID = ?"), { wide }), 0);
}

void tst_Widget_Emap::treeShowsTheMapMarks()
{
    m_page = newPage();
    QVERIFY(m_page);
    QVERIFY(qobject_cast<KvItemDelegateForHotSpot*>(m_page->treeView()->itemDelegate()));
    QCOMPARE(m_page->treeView()->model(), Model_ServiceLocator::groupsModel());
    QCOMPARE(m_page->treeView()->canvas(), m_page->mapCanvas());
}

// Both pages are built while the two maps exist, so the second must drop yard by itself when the
// first deletes it. The remaining thumbnail must still work: a double click opens hall.
void tst_Widget_Emap::mapDeletedOnAnotherPageLeavesItsList()
{
    addMap(QStringLiteral("hall"));
    KVEmap* yard = addMap(QStringLiteral("yard"));
    const qint64 yardId = yard->ID;
    // The detached window's page lists both maps.
    auto other = newPage();
    QVERIFY(other);
    QCOMPARE(other->mapList()->thumbnails().size(), 2);
    m_page = newPage();
    QVERIFY(m_page);
    m_page->mapList()->selectMap(yardId);
    m_page->setDialogRunner([](Dialog_Base&) { return 0; });
    barButton(m_page.get(), "m_pDelMap")->click();
    QVERIFY(!Model_ServiceLocator::eMapsModel()->containsMap(yardId));

    const QList<KVEmapShowWidget*> left = other->mapList()->thumbnails();
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first()->emap());
    QCOMPARE(left.first()->emap()->Name, QStringLiteral("hall"));
    // Going back to a map by its ID finds only maps that still exist.
    other->showMap(int(yardId));
    QVERIFY(other->mapCanvas()->isHidden());
    KVPicLable* hall = left.first()->picLable();
    QTest::mouseDClick(hall, Qt::LeftButton, {}, hall->rect().center());
    QVERIFY(!other->mapCanvas()->isHidden());
    QCOMPARE(other->currentMapId(), int(left.first()->emap()->ID));
}

// The second page has the map open when the first deletes it, and has to give it up without being
// told by its own buttons. It must return to the list with openMapId at -1 and neither label,
// objects nor thumbnails left.
void tst_Widget_Emap::mapDeletedOnAnotherPageClosesItsCanvas()
{
    KVEmap* hall = addMap(QStringLiteral("hall"));
    const qint64 hallId = hall->ID;
    QVERIFY(storeChannelObject(hallId, channel(1)->ID) > 0);
    auto other = newPage();
    QVERIFY(other);
    other->showMap(int(hallId));
    QVERIFY(!other->mapCanvas()->isHidden());
    QCOMPARE(other->mapCanvas()->overviewPanel()->m_objects.size(), 1);
    m_page = newPage();
    QVERIFY(m_page);
    m_page->mapList()->selectMap(hallId);
    m_page->setDialogRunner([](Dialog_Base&) { return 0; });
    barButton(m_page.get(), "m_pDelMap")->click();
    QVERIFY(!Model_ServiceLocator::eMapsModel()->containsMap(hallId));

    QVERIFY(other->mapCanvas()->isHidden());
    QVERIFY(!other->listArea()->isHidden());
    QCOMPARE(other->mapCanvas()->openMapId(), qint64(-1));
    QVERIFY(!other->mapCanvas()->currentPicLable());
    QVERIFY(other->mapCanvas()->overviewPanel()->m_objects.isEmpty());
    QVERIFY(other->mapList()->thumbnails().isEmpty());
    // Leaving the list stores nothing of the deleted map.
    other->showPicList();
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM TEmap")), 0);
}

void tst_Widget_Emap::mapDeletedOnAnotherPageLeavesTheHistory_data()
{
    // The detached page opens the maps in this order; the other page then deletes one. Each
    // step is "back" or "next" and where it lands: a map, "list", or "nothing" (the page tells
    // there is no such map and stays where it is).
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QStringList>("steps");
    // After the deletion the page is on the list with hall behind it: back goes to hall, next
    // returns to the list, and a further next finds nothing.
    QTest::newRow("the open map") << QStringList({ "hall", "yard" }) << "yard"
                                  << QStringList({ "back hall", "next list", "next nothing" });
    // yard drops out of the middle, so list and hall are neighbours: one step back is the list and
    // a second finds nothing.
    QTest::newRow("a map before the open one") << QStringList({ "yard", "hall" }) << "yard"
                                               << QStringList({ "back list", "back nothing", "next hall" });
    // Without yard the two visits to hall lie side by side and must become one: the history is
    // list, hall, gate, so the second back reaches the list rather than hall again.
    QTest::newRow("a map between two visits of another")
        << QStringList({ "hall", "yard", "hall", "gate" }) << "yard"
        << QStringList({ "back hall", "back list", "next hall", "next gate" });
}

void tst_Widget_Emap::mapDeletedOnAnotherPageLeavesTheHistory()
{
    QFETCH(QStringList, opened);
    QFETCH(QString, deleted);
    QFETCH(QStringList, steps);
    QMap<QString, qint64> ids;
    for (const QString& name : { QStringLiteral("hall"), QStringLiteral("yard"), QStringLiteral("gate") })
        ids.insert(name, addMap(name)->ID);
    auto other = newPage();
    QVERIFY(other);
    for (const QString& name : std::as_const(opened))
        other->showMap(int(ids.value(name)));
    m_page = newPage();
    QVERIFY(m_page);
    m_page->mapList()->selectMap(ids.value(deleted));
    m_page->setDialogRunner([](Dialog_Base&) { return 0; });
    barButton(m_page.get(), "m_pDelMap")->click();
    QVERIFY(!Model_ServiceLocator::eMapsModel()->containsMap(ids.value(deleted)));

    KVEmapForwordAndBackup* history = other->mapList()->history();
    // Neither stack may keep the id, or a later step would lead to a map that is gone.
    QVERIFY(!history->backStack().contains(ids.value(deleted)));
    QVERIFY(!history->forwardStack().contains(ids.value(deleted)));
    // Keeps where the last step landed. A step that finds nothing does not change it, so the page
    // is then checked to be where it was.
    QString shown = QStringLiteral("list");
    auto shows = [&other, &ids](const QString& view) {
        if (view == QLatin1String("list"))
            return !other->listArea()->isHidden() && other->mapCanvas()->isHidden();
        return !other->mapCanvas()->isHidden() && other->mapCanvas()->openMapId() == ids.value(view);
    };
    for (const QString& step : std::as_const(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        const bool back = words.first() == QLatin1String("back");
        // A note of the step before would be taken for one of this step.
        closeNotes();
        if (back)
            other->backup();
        else
            other->next();
        // The end of the history must produce a note, 1369 going back and 1368 going forward; a
        // step that lands somewhere must not.
        if (words.at(1) == QLatin1String("nothing")) {
            QTRY_VERIFY(shownNotes().contains(KVLanguage::text(back ? 1369 : 1368)));
        } else {
            shown = words.at(1);
            QVERIFY(!shownNotes().contains(KVLanguage::text(back ? 1369 : 1368)));
        }
        QVERIFY2(shows(shown),
            qPrintable(QStringLiteral("%1: map %2 shown").arg(step).arg(other->currentMapId())));
    }
}

// The second page has the map open while the first changes it. Pictures of 400 x 300 and 640 x 200
// tell which file the canvas reads.
void tst_Widget_Emap::mapChangedOnAnotherPageIsShownAnew()
{
    KVEmap* hall = addMap(QStringLiteral("hall"));
    const qint64 hallId = hall->ID;
    auto other = newPage();
    QVERIFY(other);
    other->showMap(int(hallId));
    QCOMPARE(other->mapCanvas()->picture().size(), QSize(400, 300));
    m_page = newPage();
    QVERIFY(m_page);

    // Renamed and given another picture on this page, from its list.
    KVEmap changed(
        QStringLiteral("lobby"), EmapTest::writeMapPicture(*m_dir, QStringLiteral("lobby"), QSize(640, 200)));
    // The ID makes this a change of hall instead of a new map; zoom and size are taken over so
    // that just name and picture differ.
    changed.ID = hallId;
    changed.ZoomRate = hall->ZoomRate;
    changed.Width = hall->Width;
    changed.Height = hall->Height;
    m_page->mapList()->applyEmapChange(&changed);
    QCOMPARE(Model_ServiceLocator::eMapsModel()->emaps().first()->Name, QStringLiteral("lobby"));

    for (widget_Emap* page : { m_page.get(), other.get() }) {
        const QList<KVEmapShowWidget*> thumbnails = page->mapList()->thumbnails();
        QCOMPARE(thumbnails.size(), 1);
        QCOMPARE(thumbnails.first()->nameLabel()->text(), QStringLiteral("lobby"));
    }
    QCOMPARE(other->mapCanvas()->openMapId(), hallId);
    QCOMPARE(other->mapCanvas()->picture().size(), QSize(640, 200));
}

// The page opens the map and leaves it again, so the canvas has no object left but its channel
// table still knows the channel. Deleting the channel must clear it from that table and from the
// model's channelMaps, although no open map shows it.
void tst_Widget_Emap::deletedChannelLeavesTheTableOfAClosedMap()
{
    KVEmap* hall = addMap(QStringLiteral("hall"));
    const qint64 hallId = hall->ID;
    KVGroupChannel* doomed = channel(3);
    const qint64 doomedId = doomed->ID;
    QVERIFY(storeChannelObject(hallId, doomedId) > 0);
    m_page = newPage();
    QVERIFY(m_page);
    m_page->showMap(int(hallId));
    QVERIFY(m_page->mapCanvas()->channelTable().contains(doomedId));
    // Back to the list: the canvas holds no object any more.
    m_page->showPicList();
    QVERIFY(m_page->mapCanvas()->overviewPanel()->m_objects.isEmpty());

    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    QCOMPARE(groups->deleteItem(groups->indexOfChannel(doomed)), 0);
    QVERIFY(!m_page->mapCanvas()->channelTable().contains(doomedId));
    QVERIFY(!Model_ServiceLocator::eMapsModel()->channelMaps().contains(doomedId));

    // Deleting the map the channel was on unmarks the channels only it held.
    m_page->mapList()->selectMap(hallId);
    m_page->setDialogRunner([](Dialog_Base&) { return 0; });
    barButton(m_page.get(), "m_pDelMap")->click();
    QVERIFY(!Model_ServiceLocator::eMapsModel()->containsMap(hallId));
}

void tst_Widget_Emap::deletedMapUnmarksChannelsItNeverShowed()
{
    // Placed on the hall by another page; this page never opened the hall.
    KVEmap* hall = addMap(QStringLiteral("hall"));
    const qint64 hallId = hall->ID;
    KVEmap* yard = addMap(QStringLiteral("yard"));
    QVERIFY(storeChannelObject(hallId, channel(1)->ID) > 0);
    QVERIFY(storeChannelObject(hallId, channel(2)->ID) > 0);
    QVERIFY(storeChannelObject(yard->ID, channel(2)->ID) > 0);
    // Sets the marks by hand, as they would stand after another page had placed the channels.
    Model_ServiceLocator::groupsModel()->markMapChannels({ channel(1)->ID, channel(2)->ID });
    m_page = newPage();
    QVERIFY(m_page);
    // Another map was open on it meanwhile: the canvas's own table knows other channels.
    m_page->showMap(int(yard->ID));
    m_page->showPicList();

    m_page->mapList()->selectMap(hallId);
    m_page->setDialogRunner([](Dialog_Base&) { return 0; });
    // The marks must be worked out from what the other maps hold, not from the canvas: channel(1)
    // was on hall alone, channel(2) is on yard as well.
    barButton(m_page.get(), "m_pDelMap")->click();
    QVERIFY(!Model_ServiceLocator::eMapsModel()->containsMap(hallId));
    // The channel only the hall held loses its mark; the one still on the yard keeps it.
    QVERIFY(!channel(1)->onMap);
    QVERIFY(channel(2)->onMap);
}

QTEST_MAIN(tst_Widget_Emap)
#include "tst_widget_emap.moc"
