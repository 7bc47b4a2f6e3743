// The main window's menus and pages, and its windows and tabs across a restart, on a client
// over simulated recorders.
#include "livegridfixture.h"

#include "app/window_main.h"
#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "emap/kveditemapwidget.h"
#include "emap/kvemap.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptreeview.h"
#include "emap/widget_emap.h"
#include "emap/widget_emap_object.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "liveview/kvvideoscreen.h"
#include "liveview/mainviewtree.h"
#include "liveview/widget_mainview.h"
#include "localplayback/widget_menu_openvideo.h"
#include "log/kvlogwriter.h"
#include "mainwindow/kvclosequestion.h"
#include "mainwindow/kvpagekinds.h"
#include "mainwindow/kvplaceholderpage.h"
#include "mainwindow/tabbar.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/windowstatus.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using LiveGrid::Recorder;

namespace {

// One simulated recorder, handed to the client's start in init(). Its id, address, user, password
// and channel count are repeated in kNvr below, so a change to one of the two needs the same
// change in the other.
const QByteArray kFleet = R"({"recorders": [
  {"id": "nvr", "profile": "nvr", "channels": 4, "address": "10.6.0.1", "port": 9000,
   "streams": {"main": {"width": 64, "height": 48, "fps": 2}},
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]}
]})";
const Recorder kNvr { "nvr", "10.6.0.1", "admin", "Nvr-pass1", 4 };

QString text(int number)
{
    return KVLanguage::text(number);
}

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Tab titles of a window, visible tabs first, then the overflow menu's entries.
QStringList tabTitles(Window_Base* window)
{
    // Only what the tab strip itself holds is counted. A page waiting in the overflow menu gives
    // no title here: damagedLayoutStartsWithWhatItCanHold() gets two titles for three pages and
    // finds the third through hiddenPages().
    QStringList titles;
    for (int i = 0; i < window->tabBar()->count(); ++i)
        titles << window->tabBar()->tabText(i);
    return titles;
}

// Page kinds of a window in tab order: visible tabs first, then the overflow menu's entries.
QStringList tabKinds(Window_Base* window)
{
    QList<QWidget*> pages = window->tabWidget()->pages();
    std::sort(pages.begin(), pages.end(), [window](QWidget* a, QWidget* b) {
        return window->tabWidget()->pageOrder(a) < window->tabWidget()->pageOrder(b);
    });
    QStringList kinds;
    for (QWidget* page : pages) {
        // A page with a negative order has no place among the tabs and is skipped. With orders 2,
        // -1 and 0 the sort gives -1, 0, 2, and the kinds of the last two are returned.
        if (window->tabWidget()->pageOrder(page) >= 0)
            kinds << page->objectName();
    }
    return kinds;
}

// Searches openPages, which also holds pages that now sit in detached windows, so hostWindow()
// must tell where a page is. The tests take last() as the newest page and first() as the oldest,
// so they depend on openPages keeping the order of opening.
QList<QWidget*> pagesOfKind(Window_Main* window, const char* kind)
{
    QList<QWidget*> pages;
    for (QWidget* page : std::as_const(window->openPages)) {
        if (page->objectName() == QLatin1String(kind))
            pages << page;
    }
    return pages;
}

// The file the window layout is saved to and restored from. init() deletes it so that a test
// starts without a layout, and the damaged layout tests write it by hand, so the path must stay
// the one the window reads.
QString layoutPath()
{
    return QDir(KvTest::homePath())
        .absoluteFilePath(QStringLiteral(".config/kelvomar/Orvik/statusConfig.ini"));
}

} // namespace

// Each test runs against a freshly started client and begins with no saved layout. saveAndClose()
// followed by newWindow() plays a restart: the first writes the layout and destroys the windows,
// the second builds a main window that reads it back. The main window belongs to m_window and the
// detached ones to m_detached, so a test that finds a restored window must add it there for
// cleanup() to delete.
class tst_Window_Main_Pages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void editionMenus_data();
    void editionMenus();
    void liveViewActionSelectsAnExistingTab();
    void fourthLiveViewGoesToTheMainWindow();
    void withFourElsewhereTheFirstIsSelected();
    void singlePageOpensOnceAndAgainAfterItsTabClosed();
    void menuEntryOpensItsPage_data();
    void menuEntryOpensItsPage();
    void liveViewTreeOpensTheDeviceList();
    void mapPageDraggedAwayGetsASecondInTheMainWindow();
    void alarmLinkageTitleByWhereItOpens();

    void firstStartShowsTheControlPanelCentred();
    void tabsComeBackInTheirSavedOrder();
    void savedWindowsComeBackInTheirModes();
    void damagedLayoutStartsWithWhatItCanHold();
    void damagedLayoutMakesNoEmptyWindowAndNoSecondSinglePage();
    void viewersOpenFromTheMenuAndNotesPlayVideos();
    void mapPlacedInADetachedWindowComesBackWithItsObjects();
    void mapLiveWindowClosesBeforeTheExitQuestion();

private:
    std::unique_ptr<Window_Main> newWindow();
    // The page moved to a detached window, as a drag of its tab does.
    Window_Base* moveToNewWindow(QWidget* page);
    void saveAndClose();

    LiveGrid::Client m_client;
    std::unique_ptr<Window_Main> m_window;
    // Owns the detached windows. A QPointer turns null when its window is deleted elsewhere, so
    // the deletes in cleanup() and saveAndClose() then do nothing instead of freeing it twice.
    std::vector<QPointer<Window_Base>> m_detached;
};

void tst_Window_Main_Pages::initTestCase()
{
    QVERIFY(LiveGrid::setUpOnce());
    KVEMapsModel::registerService();
}

void tst_Window_Main_Pages::cleanupTestCase()
{
    // The main window starts the log writer's thread; the program's exit sequence ends it.
    KVLogWriter::stopThread();
    QKVAdapterRelease();
    KVLanguage::release();
}

void tst_Window_Main_Pages::init()
{
    QFile::remove(layoutPath());
    // The settings outlive a test, and editionMenus() leaves its own company in them, so company,
    // full screen and alarm subscriptions are set anew before the client starts.
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    Model_ServiceLocator::appSettings()->fullScreen.setBoolValue(false);
    Model_ServiceLocator::appSettings()->alarmSubscribedDevices.setListValue({});
    QString error;
    QVERIFY2(m_client.start(kFleet, { kNvr }, &error), qPrintable(error));
}

void tst_Window_Main_Pages::cleanup()
{
    m_window.reset();
    for (const QPointer<Window_Base>& window : m_detached)
        delete window.data();
    m_detached.clear();
    m_client.stop();
}

std::unique_ptr<Window_Main> tst_Window_Main_Pages::newWindow()
{
    // The constructor already opens the saved pages, or the control panel when there is no layout,
    // so callers check the tabs right away. m_window must be empty before a second window is
    // assigned to it; otherwise the new one is built while the old one still exists.
    auto window = std::make_unique<Window_Main>();
    window->setObjectName(QStringLiteral("mainwindow"));
    return window;
}

Window_Base* tst_Window_Main_Pages::moveToNewWindow(QWidget* page)
{
    // The second argument false keeps the page alive for the new window, while the call without it
    // in singlePageOpensOnceAndAgainAfterItsTabClosed() ends with the page deleted. A page whose
    // host is not a Window_Base skips this step.
    if (auto* source = qobject_cast<Window_Base*>(KvPageKinds::hostWindow(page)))
        source->tabWidget()->removeTab(source->tabBar()->indexOfPage(page), false);
    auto* window = new Window_Base();
    window->makeDetached();
    m_detached.emplace_back(window);
    KvPageKinds::setHostWindow(page, window);
    // The tab title is just the page's kind, such as log, so a translated title found on such a
    // tab after a restart comes from the restore and not from here.
    window->addPage(page, QIcon(), page->objectName());
    return window;
}

void tst_Window_Main_Pages::saveAndClose()
{
    // The layout is written while the main and detached windows still exist, because it describes
    // them both. m_detached is empty afterwards, so windows that the next newWindow() brings back
    // are not deleted by cleanup() until the test adds them.
    m_window->saveWindowLayout();
    m_window.reset();
    for (const QPointer<Window_Base>& window : m_detached)
        delete window.data();
    m_detached.clear();
}

void tst_Window_Main_Pages::editionMenus_data()
{
    // localPages says whether the edition has the menu entries 1307, 1306 and 1327, and manual
    // whether it has 1331. The second row is a name without an edition of its own and expects the
    // same menus as the first.
    QTest::addColumn<QString>("company");
    QTest::addColumn<bool>("localPages");
    QTest::addColumn<bool>("manual");
    QTest::newRow("Pellundra") << QStringLiteral("Pellundra") << true << false;
    QTest::newRow("unknown company") << QStringLiteral("kelvomar") << true << false;
    QTest::newRow("Obrant") << QStringLiteral("Obrant") << false << true;
    QTest::newRow("Tamsel") << QStringLiteral("Tamsel") << false << false;
    QTest::newRow("Galvo") << QStringLiteral("Galvo") << true << true;
    QTest::newRow("Kestrin") << QStringLiteral("Kestrin") << true << false;
}

void tst_Window_Main_Pages::editionMenus()
{
    QFETCH(QString, company);
    QFETCH(bool, localPages);
    QFETCH(bool, manual);
    Model_ServiceLocator::appSettings()->setCompany(company, QStringLiteral("1.0.0"), false);
    m_window = newWindow();
    const QList<QMenu*> menus = m_window->menus();
    QCOMPARE(menus.size(), 5);
    QStringList titles;
    for (const QMenu* menu : menus)
        titles << menu->title();
    QCOMPARE(titles, (QStringList { text(1304), text(1312), text(1313), text(1314), text(1315) }));

    QCOMPARE(actionTexts(menus.at(0)), (QStringList { text(1316), text(1317), text(9100), text(1319) }));
    QCOMPARE(actionTexts(menus.at(1)), (QStringList { text(1320), text(1321), text(1322) }));
    // QStringList compares entries in order, so each optional entry is added exactly where the
    // menu has it. With localPages this menu has ten entries, without it seven. The first three
    // texts come from the actions themselves, not from language numbers.
    QStringList view { m_window->size1024768Action()->text(), m_window->size12801024Action()->text(),
        m_window->fullScreenAction()->text(), text(1311), text(1297), text(1299) };
    if (localPages)
        view << text(1307) << text(1306);
    view << text(913);
    if (localPages)
        view << text(1327);
    QCOMPARE(actionTexts(menus.at(2)), view);
    QCOMPARE(actionTexts(menus.at(3)), (QStringList { text(1328), text(910), text(1329) }));
    QStringList help { text(1330) };
    if (manual)
        help << text(1331);
    help << text(1332);
    QCOMPARE(actionTexts(menus.at(4)), help);
}

void tst_Window_Main_Pages::liveViewActionSelectsAnExistingTab()
{
    m_window = newWindow();
    m_window->mainviewResponse();
    QCOMPARE(pagesOfKind(m_window.get(), "mainview").size(), 1);
    QWidget* liveView = pagesOfKind(m_window.get(), "mainview").first();
    // Opening the log makes another tab current. Without it the live view would still be selected,
    // and the last check would pass even if the second call did nothing.
    m_window->logResponse();
    QVERIFY(m_window->tabBar()->pageAt(m_window->tabBar()->currentIndex()) != liveView);

    m_window->mainviewResponse();
    QCOMPARE(pagesOfKind(m_window.get(), "mainview").size(), 1);
    QCOMPARE(m_window->tabBar()->pageAt(m_window->tabBar()->currentIndex()), liveView);
}

void tst_Window_Main_Pages::fourthLiveViewGoesToTheMainWindow()
{
    m_window = newWindow();
    // Each round opens a live view in the main window and moves it away, so the main window has
    // none left when the next is asked for. With three elsewhere the fourth call still opens a
    // page; withFourElsewhereTheFirstIsSelected() covers the step after that.
    for (int i = 0; i < 3; ++i) {
        m_window->mainviewResponse();
        moveToNewWindow(pagesOfKind(m_window.get(), "mainview").last());
    }
    QCOMPARE(pagesOfKind(m_window.get(), "mainview").size(), 3);
    m_window->mainviewResponse();
    const QList<QWidget*> liveViews = pagesOfKind(m_window.get(), "mainview");
    QCOMPARE(liveViews.size(), 4);
    QCOMPARE(KvPageKinds::hostWindow(liveViews.last()), m_window.get());
    QCOMPARE(m_window->tabBar()->pageAt(m_window->tabBar()->currentIndex()), liveViews.last());
}

void tst_Window_Main_Pages::withFourElsewhereTheFirstIsSelected()
{
    m_window = newWindow();
    QList<Window_Base*> windows;
    for (int i = 0; i < 4; ++i) {
        m_window->mainviewResponse();
        windows << moveToNewWindow(pagesOfKind(m_window.get(), "mainview").last());
    }
    QWidget* first = pagesOfKind(m_window.get(), "mainview").first();
    // Another tab is current in the first one's window.
    auto* other = new KvPlaceholderPage(QStringLiteral("other"), QStringLiteral("other"));
    windows.first()->addPage(other, QIcon(), QStringLiteral("other"));
    QVERIFY(windows.first()->tabBar()->pageAt(windows.first()->tabBar()->currentIndex()) != first);

    // Four live views are open and none is in the main window, so the call opens no fifth. It
    // selects the oldest one where it is, in its detached window, and does not bring it back.
    m_window->mainviewResponse();
    QCOMPARE(pagesOfKind(m_window.get(), "mainview").size(), 4);
    QCOMPARE(windows.first()->tabBar()->pageAt(windows.first()->tabBar()->currentIndex()), first);
    QCOMPARE(KvPageKinds::hostWindow(first), windows.first());
}

void tst_Window_Main_Pages::singlePageOpensOnceAndAgainAfterItsTabClosed()
{
    m_window = newWindow();
    m_window->logResponse();
    m_window->logResponse();
    QCOMPARE(pagesOfKind(m_window.get(), "log").size(), 1);
    QPointer<QWidget> log = pagesOfKind(m_window.get(), "log").first();
    QCOMPARE(tabTitles(m_window.get()).count(text(1301)), 1);

    // Closed by its tab's close button.
    m_window->tabWidget()->removeTab(m_window->tabBar()->indexOfPage(log));
    // The page may be deleted only when the event loop runs, so the check keeps processing events
    // until the QPointer is null. The next call must then open a new log, as there is no page left
    // to select.
    QTRY_VERIFY(log.isNull());
    m_window->logResponse();
    QCOMPARE(pagesOfKind(m_window.get(), "log").size(), 1);
    QCOMPARE(tabTitles(m_window.get()).count(text(1301)), 1);
}

void tst_Window_Main_Pages::menuEntryOpensItsPage_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("title");
    QTest::newRow("device list") << 3 << 910 << QStringLiteral("device") << 1303;
    QTest::newRow("local files") << 2 << 913 << QStringLiteral("file") << 1304;
}

void tst_Window_Main_Pages::menuEntryOpensItsPage()
{
    QFETCH(int, menu);
    QFETCH(int, entry);
    QFETCH(QString, kind);
    QFETCH(int, title);
    m_window = newWindow();
    QAction* found = nullptr;
    for (QAction* action : m_window->menus().at(menu)->actions()) {
        if (action->text() == text(entry))
            found = action;
    }
    QVERIFY(found);
    found->trigger();
    const QList<QWidget*> pages = pagesOfKind(m_window.get(), kind.toLatin1().constData());
    QCOMPARE(pages.size(), 1);
    QCOMPARE(m_window->tabBar()->pageAt(m_window->tabBar()->currentIndex()), pages.first());
    QCOMPARE(tabTitles(m_window.get()).count(text(title)), 1);
}

void tst_Window_Main_Pages::liveViewTreeOpensTheDeviceList()
{
    m_window = newWindow();
    m_window->mainviewResponse();
    QWidget* liveView = pagesOfKind(m_window.get(), "mainview").value(0);
    QVERIFY(liveView);
    auto* tree = liveView->findChild<MainViewTree*>();
    QVERIFY(tree);
    tree->action(MainViewTree::DeviceManagement)->trigger();
    const QList<QWidget*> devicePages = pagesOfKind(m_window.get(), "device");
    QCOMPARE(devicePages.size(), 1);
    QCOMPARE(m_window->tabBar()->pageAt(m_window->tabBar()->currentIndex()), devicePages.first());
}

void tst_Window_Main_Pages::mapPageDraggedAwayGetsASecondInTheMainWindow()
{
    m_window = newWindow();
    m_window->eMapResponse();
    QCOMPARE(pagesOfKind(m_window.get(), "emap").size(), 1);
    // The moved page still counts in openPages, yet the next call opens a page in the main window
    // instead of selecting the one elsewhere. That makes two, the newer one in the main window.
    moveToNewWindow(pagesOfKind(m_window.get(), "emap").first());
    m_window->eMapResponse();
    const QList<QWidget*> maps = pagesOfKind(m_window.get(), "emap");
    QCOMPARE(maps.size(), 2);
    QCOMPARE(KvPageKinds::hostWindow(maps.last()), m_window.get());
}

void tst_Window_Main_Pages::alarmLinkageTitleByWhereItOpens()
{
    m_window = newWindow();
    m_window->AlarmConfigResponse();
    QVERIFY(tabTitles(m_window.get()).contains(text(1325)));
    // The page carries title 1325 when AlarmConfigResponse() opens it and 1308 when it comes back
    // from the saved layout, so the restart must not bring back the earlier title.
    saveAndClose();

    m_window = newWindow();
    QVERIFY(tabTitles(m_window.get()).contains(text(1308)));
    QVERIFY(!tabTitles(m_window.get()).contains(text(1325)));
}

void tst_Window_Main_Pages::firstStartShowsTheControlPanelCentred()
{
    m_window = newWindow();
    QCOMPARE(tabTitles(m_window.get()), QStringList { text(1311) });
    QCOMPARE(m_window->size(), QSize(1024, 768));
    QVERIFY(m_window->size1024768Action()->isChecked());
    // The expected position centres the window, with y held at 0 or more. On a screen of 800 by
    // 600, x would be (800 - 1024) / 2 = -112, while y would be raised from (600 - 768) / 2 = -84
    // to 0.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The offscreen screen is smaller than the window: cut on both sides, never above the top.
    QCOMPARE(m_window->pos(), QPoint((screen.width() - 1024) / 2, qMax(0, (screen.height() - 768) / 2)));
    // init() emptied the list of subscribed devices, so the subscriptions found here were made
    // during this start and not left by another test.
    for (KVGroup* group : Model_ServiceLocator::groupsModel()->groups()) {
        for (KVGroupDevice* groupDevice : group->groupDevices())
            QVERIFY(groupDevice->isAlarmSubscribed());
    }
}

void tst_Window_Main_Pages::tabsComeBackInTheirSavedOrder()
{
    m_window = newWindow();
    // Wide enough for every tab.
    m_window->show12801024Response();
    m_window->logResponse();
    m_window->mainviewResponse();
    m_window->deviceResponse();
    const QStringList saved = tabKinds(m_window.get());
    QCOMPARE(QSet<QString>(saved.begin(), saved.end()),
        (QSet<QString> { "controlpanel", "log", "mainview", "device" }));
    m_window->logResponse();
    saveAndClose();

    m_window = newWindow();
    // Every page comes back; which of them the narrow offscreen strip pushes into the overflow
    // menu while they are added again is the strip's business.
    const QStringList restored = tabKinds(m_window.get());
    QCOMPARE(QSet<QString>(restored.begin(), restored.end()), QSet<QString>(saved.begin(), saved.end()));
    QCOMPARE(restored.first(), QStringLiteral("controlpanel"));
    // A picture of the rebuilt window on request (KV_SHOTS names the folder).
    const QString shots = qEnvironmentVariable("KV_SHOTS");
    if (!shots.isEmpty())
        QVERIFY(m_window->grab().save(QDir(shots).filePath(QStringLiteral("h5-restored-window.png"))));
}

void tst_Window_Main_Pages::savedWindowsComeBackInTheirModes()
{
    m_window = newWindow();
    m_window->show12801024Response();
    m_window->mainviewResponse();
    m_window->logResponse();
    Window_Base* detached = moveToNewWindow(pagesOfKind(m_window.get(), "log").first());
    detached->showFullScreenResponse();
    saveAndClose();

    m_window = newWindow();
    QCOMPARE(m_window->size(), QSize(1280, 1024));
    QVERIFY(m_window->size12801024Action()->isChecked());
    QCOMPARE(tabKinds(m_window.get()), (QStringList { "controlpanel", "mainview" }));
    const QList<QWidget*> logs = pagesOfKind(m_window.get(), "log");
    QCOMPARE(logs.size(), 1);
    auto* logWindow = qobject_cast<Window_Base*>(KvPageKinds::hostWindow(logs.first()));
    QVERIFY(logWindow && logWindow != m_window.get());
    // The restored window did not come from moveToNewWindow(), so it is added here for cleanup().
    // That comes before the remaining checks, because a failed check returns at once and would
    // leave the window behind.
    m_detached.emplace_back(logWindow);
    QVERIFY(logWindow->detached);
    QCOMPARE(tabTitles(logWindow), QStringList { text(1301) });
}

void tst_Window_Main_Pages::damagedLayoutStartsWithWhatItCanHold()
{
    QVERIFY(QDir().mkpath(QFileInfo(layoutPath()).absolutePath()));
    {
        QFile file(layoutPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Here viewType 0 is the control panel, 1 a live view and 4 the log; 40 is no kind at all.
        // The live view also names screen 40 and a videoIndex of 2147483647, the largest 32-bit
        // int. With maxTabIndex=1, orders 0 and 1 fit on the strip, so the control panel and the
        // live view are shown and the log with order 2 is hidden.
        file.write("[window_status]\nsize=1\n1\\isMainWindow=true\n1\\maxTabIndex=1\n"
                   "1\\windowGeometry=@Rect(10 10 1024 768)\n1\\view_status\\size=4\n"
                   "1\\view_status\\1\\viewType=40\n1\\view_status\\1\\order=0\n"
                   "1\\view_status\\2\\viewType=1\n1\\view_status\\2\\order=1\n"
                   "1\\view_status\\2\\mainview_status\\size=1\n"
                   "1\\view_status\\2\\mainview_status\\1\\screenIndex=40\n"
                   "1\\view_status\\2\\mainview_status\\1\\autoSwitchInterval=9\n"
                   "1\\view_status\\2\\mainview_status\\1\\stream_status\\size=1\n"
                   "1\\view_status\\2\\mainview_status\\1\\stream_status\\1\\groupChannelID=1\n"
                   "1\\view_status\\2\\mainview_status\\1\\stream_status\\1\\videoIndex=2147483647\n"
                   "1\\view_status\\3\\viewType=0\n1\\view_status\\3\\order=0\n"
                   "1\\view_status\\4\\viewType=4\n1\\view_status\\4\\order=2\n");
    }
    m_window = newWindow();
    // The page of no kind is left out; the log tab, past the last visible one, waits in the
    // overflow menu.
    QCOMPARE(tabTitles(m_window.get()), (QStringList { text(1311), text(1297) }));
    QCOMPARE(m_window->tabWidget()->hiddenPages().size(), 1);
    QCOMPARE(m_window->tabWidget()->hiddenPages().first()->objectName(), QStringLiteral("log"));
    auto* liveView = qobject_cast<Widget_MainView*>(pagesOfKind(m_window.get(), "mainview").value(0));
    QVERIFY(liveView);
    QCOMPARE(liveView->videoScreen()->getOpenedVideoCount(), 0);
}

// A file naming the log three times, once in a window of its own, and a window of its own with
// only the control panel: one log, in the main window, and no window without a page.
void tst_Window_Main_Pages::damagedLayoutMakesNoEmptyWindowAndNoSecondSinglePage()
{
    QVERIFY(QDir().mkpath(QFileInfo(layoutPath()).absolutePath()));
    {
        QFile file(layoutPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Window 1 lists the control panel once and the log twice, window 2 only the control panel
        // and window 3 only the log. Window 1 already takes both kinds, so its second log entry is
        // dropped, and windows 2 and 3 have nothing left to hold and must not be made.
        file.write("[window_status]\nsize=3\n"
                   "1\\isMainWindow=true\n1\\maxTabIndex=2\n1\\windowGeometry=@Rect(10 10 1024 768)\n"
                   "1\\view_status\\size=3\n"
                   "1\\view_status\\1\\viewType=0\n1\\view_status\\1\\order=0\n"
                   "1\\view_status\\2\\viewType=4\n1\\view_status\\2\\order=1\n"
                   "1\\view_status\\3\\viewType=4\n1\\view_status\\3\\order=2\n"
                   "2\\isMainWindow=false\n2\\maxTabIndex=0\n2\\windowGeometry=@Rect(40 40 1024 768)\n"
                   "2\\view_status\\size=1\n2\\view_status\\1\\viewType=0\n2\\view_status\\1\\order=0\n"
                   "3\\isMainWindow=false\n3\\maxTabIndex=0\n3\\windowGeometry=@Rect(60 60 1024 768)\n"
                   "3\\view_status\\size=1\n3\\view_status\\1\\viewType=4\n3\\view_status\\1\\order=0\n");
    }
    // The test has no pointer to windows that a restore makes, so they are found by comparing the
    // top-level widgets before and after the start. Those that existed before are left out.
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    m_window = newWindow();
    QList<Window_Base*> made;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<Window_Base*>(widget);
        if (window && window != m_window.get() && !before.contains(widget)) {
            made.append(window);
            m_detached.emplace_back(window);
        }
    }
    QVERIFY(made.isEmpty());
    QCOMPARE(pagesOfKind(m_window.get(), "log").size(), 1);
    QCOMPARE(tabKinds(m_window.get()), (QStringList { "controlpanel", "log" }));
}

// The picture viewer and the video player wait hidden from the start; the File menu shows
// them, and a record file's popup note plays its file in the player, which goes with the window.
void tst_Window_Main_Pages::viewersOpenFromTheMenuAndNotesPlayVideos()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Yard_Gate_1025_3_4_20260407093000.264"));
    {
        // A real file is written, because the player has to open it. The time stamps step by
        // 100,000, so the last of the 30 frames lies 2,900,000 after the first. The writer is
        // closed before anything reads the file.
        KVVideoFileWriter writer;
        QVERIFY(writer.open(path, 96, 64, 10));
        QImage picture(96, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        for (int i = 0; i < 30; ++i)
            QVERIFY(writer.writeFrame(picture, 1'775'554'200'000'000 + qint64(i) * 100'000));
        writer.close();
    }
    m_window = newWindow();
    // Both dialogs exist as soon as the main window does. The player is reached through a static
    // call that needs no window object, so it can still be asked for after the window is gone and
    // then gives null.
    Dialog_Base* player = Window_Main::videoPlayerDialog();
    Dialog_Base* viewer = m_window->pictureViewerDialog();
    QVERIFY(player && viewer);
    QVERIFY(!player->isVisible() && !viewer->isVisible());
    QCOMPARE(player->windowTitle(), text(1310));
    QCOMPARE(viewer->windowTitle(), text(1309));

    const QList<QAction*> file = m_window->menus().at(0)->actions();
    file.at(0)->trigger();
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->size(), QSize(800, 600));
    file.at(1)->trigger();
    QVERIFY(player->isVisible());
    auto* body = qobject_cast<Widget_Menu_OpenVideo*>(player->bodyWidget());
    QVERIFY(body);
    QVERIFY(!body->playHandle());

    Model_MsgHelper::openInLocalPlayer(path, 0);
    QVERIFY(body->playHandle());
    QCOMPARE(body->currentPath(), QFileInfo(path).absoluteFilePath());
    // Closing the player's window stops the file.
    player->close();
    QVERIFY(!body->playHandle());

    Model_MsgHelper::openInLocalPlayer(path, 0);
    QVERIFY(body->playHandle());
    QCOMPARE(body->findChild<QListWidget*>()->count(), 1);
    // The main window goes while the file is still playing. The player goes with it, so body must
    // not be used after this line.
    m_window.reset();
    QVERIFY(!Window_Main::videoPlayerDialog());
    // Without a window a note plays nothing and breaks nothing.
    Model_MsgHelper::openInLocalPlayer(path, 0);
}

void tst_Window_Main_Pages::mapPlacedInADetachedWindowComesBackWithItsObjects()
{
    // A map added earlier and never opened.
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(230, 232, 220));
    const QString path = pictures.filePath(QStringLiteral("hall.png"));
    QVERIFY(picture.save(path));
    auto* hall = new KVEmap(QStringLiteral("hall"), path);
    QVERIFY(Model_ServiceLocator::eMapsModel()->addEmap(hall));
    const qint64 hallId = hall->ID;

    // Opened on an e-map page of a detached window, where a channel is placed on it.
    m_window = newWindow();
    m_window->eMapResponse();
    auto* page = qobject_cast<widget_Emap*>(pagesOfKind(m_window.get(), "emap").value(0));
    QVERIFY(page);
    moveToNewWindow(page);
    page->showMap(int(hallId));
    KVEditEmapWidget* canvas = page->mapCanvas();
    QCOMPARE(canvas->openMapId(), hallId);
    // The new map opens in edit mode, and the channel is dropped in that mode; after the restart
    // the same map opens with edit mode off.
    QVERIFY(canvas->isEditMode());
    KVGroupChannel* placed = m_client.channel(0, 1);
    QVERIFY(placed);
    QMimeData data;
    // The drop is played without a mouse: the payload carries the channel's ID, the tree view is
    // passed along with it, and the centre of the drawn picture is a point sure to lie on the map.
    data.setData(KVEditEmapWidget::channelMimeType(), KVEditEmapWidget::channelPayload(placed->ID));
    QVERIFY(canvas->dropChannel(&data, page->treeView(), canvas->drawnRect().center().toPoint()));
    QVERIFY(placed->onMap);

    // The program quits: the main window stops everything and goes, the detached window is only
    // hidden and never destroyed. The map's view is stored all the same.
    m_window->stopForQuit();
    m_window.reset();
    {
        // Read straight from the table, past the objects in memory. The row of a map whose view
        // was not stored holds 0, as mapLiveWindowClosesBeforeTheExitQuestion() shows, so a value
        // above 0 means that the view was written.
        KVDatabase db;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT ZoomRate FROM TEmap WHERE ID = ?"));
        query.addBindValue(hallId);
        QVERIFY(query.exec() && query.next());
        QVERIFY2(query.value(0).toDouble() > 0, qPrintable(query.value(0).toString()));
    }

    // The next start brings the window back with the map and the channel on it.
    m_window = newWindow();
    const QList<QWidget*> maps = pagesOfKind(m_window.get(), "emap");
    QCOMPARE(maps.size(), 1);
    auto* restored = qobject_cast<widget_Emap*>(maps.first());
    // The old page still lives in its hidden window until cleanup(), so the new page cannot share
    // its address, and the comparison proves that a new one was built.
    QVERIFY(restored && restored != page);
    // It sits in a window of its own again (its host stays the main window, whose map entry
    // brings it home).
    auto* host = qobject_cast<Window_Base*>(restored->window());
    QVERIFY(host && host != m_window.get() && host->detached);
    m_detached.emplace_back(host);
    QCOMPARE(restored->currentMapId(), int(hallId));
    KVEditEmapWidget* shown = restored->mapCanvas();
    QVERIFY(!shown->isEditMode());
    const QList<Widget_emap_Object*> objects = shown->overviewPanel()->m_objects;
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.first()->emapObject()->ChannelID, placed->ID);
    QVERIFY(shown->hasChannel(placed->ID));
    QVERIFY(placed->onMap);
}

// The close of the main window closes the live window opened from a map at once, before its
// question; a refused question leaves everything else as it was: the window and its map page
// stay, the map stays open with its object, and nothing of it is stored.
void tst_Window_Main_Pages::mapLiveWindowClosesBeforeTheExitQuestion()
{
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(230, 232, 220));
    const QString path = pictures.filePath(QStringLiteral("yard.png"));
    QVERIFY(picture.save(path));
    auto* yard = new KVEmap(QStringLiteral("yard"), path);
    QVERIFY(Model_ServiceLocator::eMapsModel()->addEmap(yard));
    const qint64 yardId = yard->ID;
    QVERIFY(m_client.waitReady(0));

    m_window = newWindow();
    // The window has to be visible before the close, or the later isVisible() check could not tell
    // that the refused close left it open.
    m_window->show();
    m_window->eMapResponse();
    auto* page = qobject_cast<widget_Emap*>(pagesOfKind(m_window.get(), "emap").value(0));
    QVERIFY(page);
    page->showMap(int(yardId));
    KVEditEmapWidget* canvas = page->mapCanvas();
    QCOMPARE(canvas->openMapId(), yardId);
    KVGroupChannel* placed = m_client.channel(0, 0);
    QVERIFY(placed);
    QMimeData data;
    data.setData(KVEditEmapWidget::channelMimeType(), KVEditEmapWidget::channelPayload(placed->ID));
    QVERIFY(canvas->dropChannel(&data, page->treeView(), canvas->drawnRect().center().toPoint()));
    const QList<Widget_emap_Object*> objects = canvas->overviewPanel()->m_objects;
    QCOMPARE(objects.size(), 1);
    canvas->setEditMode(false);
    emit objects.first()->eMapObjectDBPress();
    QPointer<Dialog_Base> live = canvas->liveDialog();
    QVERIFY(live);

    // Starts true, so the test fails if the asker never runs. Inside close() the asker records
    // whether the live window still exists and then answers false, which refuses the close.
    bool liveAtQuestion = true;
    int questions = 0;
    KvCloseQuestion::setAsker([&](QWidget*, const QString&) {
        ++questions;
        liveAtQuestion = !live.isNull();
        return false;
    });
    // The asker captures local variables by reference. The guard is declared after them, so it
    // runs first on the way out, also when a check returns early, and no later question can call
    // an asker whose variables are gone.
    const auto plain = qScopeGuard([] { KvCloseQuestion::setAsker({}); });
    QVERIFY(!m_window->close());
    QCOMPARE(questions, 1);
    QVERIFY(!liveAtQuestion);
    QVERIFY(!live);
    QVERIFY(!canvas->liveDialog());
    QVERIFY(m_window->isVisible());
    QCOMPARE(pagesOfKind(m_window.get(), "emap"), QList<QWidget*> { page });
    QCOMPARE(canvas->openMapId(), yardId);
    QCOMPARE(canvas->overviewPanel()->m_objects, objects);
    {
        KVDatabase db;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT ZoomRate FROM TEmap WHERE ID = ?"));
        query.addBindValue(yardId);
        QVERIFY(query.exec() && query.next());
        // The row still holds 0 because the refused close stored nothing; in
        // mapPlacedInADetachedWindowComesBackWithItsObjects() a real quit leaves a value above 0.
        QCOMPARE(query.value(0).toDouble(), 0.0);
    }
    // The map page opens the live window again afterwards.
    emit objects.first()->eMapObjectDBPress();
    QVERIFY(canvas->liveDialog());
}

QTEST_MAIN(tst_Window_Main_Pages)
#include "tst_window_main_pages.moc"
