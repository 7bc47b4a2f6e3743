/*
 * Checks the tab strip of a shown window: which pages stand as tabs, which have moved to the
 * overflow menu, and which page the stack shows. Qt Test calls init() and cleanup() around each
 * test and each data row, so a test starts with a fresh window and a fresh FramePagesFixture,
 * which holds the answer to close questions and lists those that were asked. Tests put pages in
 * through add() or addHiddenPage() and then compare the tab bar, hiddenPages() and the stacked
 * widget, which have to agree after a change. Widths depend on fonts and style, so the tests fill
 * the strip until it overflows or set tabWidthBudget instead of expecting fixed pixel counts.
 */
#include "common/kvappinfo.h"
#include "common/kvlanguage.h"
#include "mainwindow/tabbar.h"
#include "mainwindow/widget_tabbar.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/window_base.h"

#include "framepages.h"
#include "kvtestsupport.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

// The strip is tested inside a window, where it lives: the window's scroll area lets the strip
// keep the window's width whatever its tabs would like.
class tst_TabWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void insertingIntoFullStripMovesLeftmostMovableTabs();
    void insertingPageWithTabOnlySelectsIt();
    void insertingHiddenPageDropsItsEntry();
    void closingTabBringsFirstEntryBackOnlyIfItFits_data();
    void closingTabBringsFirstEntryBackOnlyIfItFits();
    void closeQuestions_data();
    void closeQuestions();
    void controlPanelNeverCloses();
    void draggingAwayNeverAsksNorReports();
    void pageOrderCountsOverflowEntriesAfterTabs();
    void narrowingPushesRightmostTabsAndWideningBringsThemBack();
    void fixedSizeFitsTabsIntoBudget();
    void restoreKeepsTheSavedOrderAndFitsOnce_data();
    void restoreKeepsTheSavedOrderAndFitsOnce();
    void dropIndicatorPlaces_data();
    void dropIndicatorPlaces();
    void overflowButtonWearsTheStripColours();

private:
    // The default index of -1 appends the page after the last tab.
    FramePage* add(const QString& kind, const QString& text, int index = -1);
    // Lists the pages that stand as tabs, left to right; pages in the overflow menu are left out.
    QList<QWidget*> tabPages() const;

    // Window and fixture are rebuilt for each test, and m_tabs is fetched from the window, so it
    // may be used only while that window lives.
    Window_Base* m_window = nullptr;
    Widget_TabWidget* m_tabs = nullptr;
    FramePagesFixture* m_fixture = nullptr;
};

void tst_TabWidget::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    // The close questions are compared with texts from this file. If it failed to load, empty
    // texts could match each other and prove nothing, so the run stops here.
    QVERIFY(!KVLanguage::text(1182).isEmpty());
}

void tst_TabWidget::cleanupTestCase()
{
    KVLanguage::release();
}

void tst_TabWidget::init()
{
    // The fixture is made before the window and deleted after it, so it outlives the pages the
    // window still holds when cleanup() runs.
    m_fixture = new FramePagesFixture;
    m_window = new Window_Base;
    m_window->resize(900, 600);
    m_window->show();
    // The tests compare tab widths with the width of the strip, so the window has to be on screen
    // before the first page goes in.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_tabs = m_window->tabWidget();
}

void tst_TabWidget::cleanup()
{
    delete m_window;
    m_window = nullptr;
    delete m_fixture;
    m_fixture = nullptr;
}

FramePage* tst_TabWidget::add(const QString& kind, const QString& text, int index)
{
    // The page is made without a parent and handed over by insertPage(). A page still in the
    // window at the end goes with the window; a test that takes one out has to delete it itself.
    auto* page = new FramePage(kind);
    m_tabs->insertPage(index, page, QIcon(), text);
    return page;
}

QList<QWidget*> tst_TabWidget::tabPages() const
{
    QList<QWidget*> pages;
    for (int i = 0; i < m_tabs->tabBar()->count(); ++i)
        pages.append(m_tabs->tabBar()->pageAt(i));
    return pages;
}

void tst_TabWidget::insertingIntoFullStripMovesLeftmostMovableTabs()
{
    TabBar* bar = m_tabs->tabBar();
    // The control panel goes in first and the alarm dock after two live views, so movable tabs
    // stand on both sides of the dock. Both have to remain tabs while their neighbours move to the
    // menu.
    FramePage* control = add(QStringLiteral("controlpanel"), QStringLiteral("Control panel"));
    QList<QWidget*> movable;
    FramePage* alarm = nullptr;
    for (int i = 0; i < 14; ++i) {
        if (i == 2)
            alarm = add(QStringLiteral("alarm"), QStringLiteral("Alarm dock"));
        FramePage* page = add(QStringLiteral("mainview"), QStringLiteral("Live view number %1").arg(i));
        movable.append(page);

        // Each newly inserted page becomes the current tab and the one the stack shows, even when
        // other tabs had to leave to make room for it.
        QCOMPARE(bar->pageAt(bar->currentIndex()), page);
        QCOMPARE(m_tabs->stack()->currentWidget(), page);
        QVERIFY(bar->indexOfPage(control) >= 0);
        if (alarm)
            QVERIFY(bar->indexOfPage(alarm) >= 0);
        const QList<QWidget*> hidden = m_tabs->hiddenPages();
        // The oldest movable tabs went first, appended to the menu in the order they stood.
        QCOMPARE(hidden, movable.mid(0, hidden.size()));
        // Once something is in the menu, the remaining tabs have to be narrower than the strip,
        // unless fewer than two are left, and the button that opens the menu has to show.
        if (!hidden.isEmpty()) {
            QVERIFY(bar->tabsWidth() < bar->width() || bar->count() < 2);
            QVERIFY(m_tabs->strip()->overflowButton()->isVisibleTo(m_window));
        }
    }
    // Without overflow the comparisons in the loop would hold trivially, with an empty list on
    // both sides. At least three moved pages show that the order was really tested.
    QVERIFY2(m_tabs->hiddenPages().size() >= 3, "the strip never filled");
    // 14 live views, the control panel and the alarm dock make 16: pages() counts the tabs and the
    // menu entries together, so no page got lost on the way.
    QCOMPARE(m_tabs->pages().size(), 16);
}

void tst_TabWidget::insertingPageWithTabOnlySelectsIt()
{
    FramePage* first = add(QStringLiteral("log"), QStringLiteral("Log"));
    add(QStringLiteral("file"), QStringLiteral("Files"));
    // The page already has tab 0, while the Files tab inserted after it is current. Inserting it
    // again adds no tab and moves none: the count stays 2, tab 0 becomes current, and the new text
    // is ignored in favour of the old one.
    m_tabs->insertPage(-1, first, QIcon(), QStringLiteral("Log again"));
    QCOMPARE(m_tabs->tabBar()->count(), 2);
    QCOMPARE(m_tabs->tabBar()->currentIndex(), 0);
    QCOMPARE(m_tabs->tabBar()->tabText(0), QStringLiteral("Log"));
    QCOMPARE(m_tabs->stack()->currentWidget(), first);
}

void tst_TabWidget::insertingHiddenPageDropsItsEntry()
{
    add(QStringLiteral("log"), QStringLiteral("Log"));
    add(QStringLiteral("file"), QStringLiteral("Files"));
    auto* hidden = new FramePage(QStringLiteral("emap"));
    // addHiddenPage() puts the page straight into the menu. Unlike an insertion it doesn't select
    // the page, so the stack still shows Files, which is tab 1.
    m_tabs->addHiddenPage(hidden, QIcon(), QStringLiteral("Maps"));
    QCOMPARE(m_tabs->hiddenPages(), QList<QWidget*> { hidden });
    QVERIFY(m_tabs->strip()->overflowButton()->isVisibleTo(m_window));
    QCOMPARE(m_tabs->stack()->currentWidget(), m_tabs->tabBar()->pageAt(1));

    // A page has either a tab or a menu entry. Inserting the hidden page at 1 therefore removes
    // its entry, puts it between Log and Files and selects it; as that was the only entry, the
    // overflow button disappears as well.
    m_tabs->insertPage(1, hidden, QIcon(), QStringLiteral("Maps"));
    QVERIFY(m_tabs->hiddenPages().isEmpty());
    QCOMPARE(m_tabs->tabBar()->indexOfPage(hidden), 1);
    QCOMPARE(m_tabs->tabBar()->currentIndex(), 1);
    QCOMPARE(m_tabs->stack()->currentWidget(), hidden);
    QVERIFY(!m_tabs->strip()->overflowButton()->isVisibleTo(m_window));
}

void tst_TabWidget::closingTabBringsFirstEntryBackOnlyIfItFits_data()
{
    QTest::addColumn<QString>("firstEntryText");
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("narrow entry") << QStringLiteral("Map") << true;
    QTest::newRow("entry wider than the room")
        << QStringLiteral("A map page whose title is far too long to fit into the room that one closed tab "
                          "leaves at the end of the strip, however the style draws it")
        << false;
}

void tst_TabWidget::closingTabBringsFirstEntryBackOnlyIfItFits()
{
    QFETCH(QString, firstEntryText);
    QFETCH(bool, comesBack);

    // Tabs that fill the strip, so that the room at its end is about one tab wide once one goes.
    TabBar* bar = m_tabs->tabBar();
    // The loop ends with the insertion that first pushes a tab into the menu, so the strip is full
    // whatever width the style gives a tab.
    QList<FramePage*> pages;
    while (m_tabs->hiddenPages().isEmpty())
        pages.append(add(QStringLiteral("log"), QStringLiteral("Log page %1").arg(pages.size())));
    // Start again from a full strip without entries, and put the entry under test first.
    const QList<QAction*> entries = m_tabs->strip()->overflowMenu()->actions();
    // The entries from filling the strip are dropped, because the test needs its own page to be
    // the first entry, the one considered when a tab closes.
    for (QAction* entry : entries)
        m_tabs->dropEntry(entry);
    auto* hidden = new FramePage(QStringLiteral("emap"));
    m_tabs->addHiddenPage(hidden, QIcon(), firstEntryText);

    QSignalSpy removed(m_tabs, &Widget_TabWidget::widgetRemoved);
    // The page is remembered before the removal, as index 0 belongs to another tab afterwards. The
    // signal has to carry exactly this page.
    QWidget* closed = bar->pageAt(0);
    m_tabs->removeTab(0);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().value<QWidget*>(), closed);
    // A page that comes back is appended as the last tab. For a page that is still hidden
    // indexOfPage() gives -1, which can't equal count() - 1 while tabs remain, so one comparison
    // serves both rows.
    QCOMPARE(bar->indexOfPage(hidden) == bar->count() - 1, comesBack);
    QCOMPARE(m_tabs->hiddenPages().contains(hidden), !comesBack);
    QCOMPARE(m_tabs->strip()->overflowButton()->isVisibleTo(m_window), !comesBack);
    // Removing a tab takes the page out of the widget but doesn't delete it, so the test has to.
    delete closed;
}

void tst_TabWidget::closeQuestions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("answerYes");
    // The number of the language text expected as the question; 0 means that nothing may be asked.
    QTest::addColumn<int>("question");
    QTest::addColumn<bool>("closes");

    QTest::newRow("live view with video, yes") << "mainview" << true << true << 1182 << true;
    QTest::newRow("live view with video, cancel") << "mainview" << true << false << 1182 << false;
    // Here and in the log row the answer is set to cancel although no question is expected. Should
    // one be asked after all, the page would stay open and the row would fail.
    QTest::newRow("live view without video") << "mainview" << false << false << 0 << true;
    QTest::newRow("playing playback, yes") << "playback" << true << true << 1183 << true;
    QTest::newRow("playing playback, cancel") << "playback" << true << false << 1183 << false;
    QTest::newRow("playing local playback, yes") << "localplayback" << true << true << 1184 << true;
    QTest::newRow("playing local playback, cancel") << "localplayback" << true << false << 1184 << false;
    QTest::newRow("a log page is never asked about") << "log" << true << false << 0 << true;
}

void tst_TabWidget::closeQuestions()
{
    QFETCH(QString, kind);
    QFETCH(bool, running);
    QFETCH(bool, answerYes);
    QFETCH(int, question);
    QFETCH(bool, closes);

    add(QStringLiteral("controlpanel"), QStringLiteral("Control panel"));
    FramePage* page = add(kind, QStringLiteral("Page"));
    page->running = running;
    m_fixture->answerYes = answerYes;
    QSignalSpy removed(m_tabs, &Widget_TabWidget::widgetRemoved);

    // Sends the signal of the tab bar itself, so the request takes the path of a click on the
    // tab's close button. Index 1 is the page under test, as the control panel has tab 0.
    emit m_tabs->tabBar()->tabCloseRequested(1);

    // Compares the whole list, so a second question or one with the wrong text fails as well.
    QCOMPARE(m_fixture->questions, question ? QStringList { KVLanguage::text(question) } : QStringList());
    QCOMPARE(m_tabs->tabBar()->indexOfPage(page) < 0, closes);
    QCOMPARE(removed.count(), closes ? 1 : 0);
    // Only a yes stops what runs; a page that runs without being asked about keeps running.
    QCOMPARE(page->stops, question && answerYes ? 1 : 0);
    // A page that was refused closing still belongs to the window, and cleanup() deletes it with
    // the window; deleting it here is right only after the tab went.
    if (closes)
        delete page;
}

void tst_TabWidget::controlPanelNeverCloses()
{
    FramePage* control = add(QStringLiteral("controlpanel"), QStringLiteral("Control panel"));
    add(QStringLiteral("log"), QStringLiteral("Log"));
    QSignalSpy removed(m_tabs, &Widget_TabWidget::widgetRemoved);
    // Tries both forms of removal, the ordinary close and the silent one used for dragging.
    // Neither may take the control panel away or report a removal.
    m_tabs->removeTab(0);
    m_tabs->removeTab(0, false);
    QCOMPARE(m_tabs->tabBar()->indexOfPage(control), 0);
    QVERIFY(m_tabs->pages().contains(control));
    QCOMPARE(removed.count(), 0);
}

void tst_TabWidget::draggingAwayNeverAsksNorReports()
{
    add(QStringLiteral("log"), QStringLiteral("Log"));
    FramePage* live = add(QStringLiteral("mainview"), QStringLiteral("Live"), -1);
    // A running live view would raise a question on an ordinary close, as the first row of
    // closeQuestions_data() shows. That makes the empty question list below meaningful.
    live->running = true;
    QSignalSpy removed(m_tabs, &Widget_TabWidget::widgetRemoved);
    // With false as second argument the page leaves the strip without a question, without
    // widgetRemoved and without being stopped, since it goes on living in another window.
    m_tabs->removeTab(1, false);
    QVERIFY(m_fixture->questions.isEmpty());
    QCOMPARE(removed.count(), 0);
    QVERIFY(live->running);
    QVERIFY(!m_tabs->pages().contains(live));
    // The page stays alive for the window it goes to.
    QVERIFY(live->parent() != nullptr);
    delete live;
}

void tst_TabWidget::pageOrderCountsOverflowEntriesAfterTabs()
{
    QList<FramePage*> tabs;
    for (int i = 0; i < 3; ++i)
        tabs.append(add(QStringLiteral("log"), QStringLiteral("Tab %1").arg(i)));
    auto* firstHidden = new FramePage(QStringLiteral("file"));
    auto* secondHidden = new FramePage(QStringLiteral("emap"));
    m_tabs->addHiddenPage(firstHidden, QIcon(), QStringLiteral("Files"));
    m_tabs->addHiddenPage(secondHidden, QIcon(), QStringLiteral("Maps"));
    // Tabs count first and menu entries continue the numbering: with tabs 0 to 2 the first entry
    // has place 3 and the second 4. A page the widget doesn't hold gives -1.
    QCOMPARE(m_tabs->pageOrder(tabs.at(1)), 1);
    QCOMPARE(m_tabs->pageOrder(firstHidden), 3);
    QCOMPARE(m_tabs->pageOrder(secondHidden), 4);
    FramePage stranger(QStringLiteral("log"));
    QCOMPARE(m_tabs->pageOrder(&stranger), -1);
}

void tst_TabWidget::narrowingPushesRightmostTabsAndWideningBringsThemBack()
{
    TabBar* bar = m_tabs->tabBar();
    QList<QWidget*> pages;
    for (int i = 0; i < 5; ++i)
        pages.append(add(QStringLiteral("log"), QStringLiteral("Narrowing %1").arg(i)));
    QVERIFY(m_tabs->hiddenPages().isEmpty());
    // The rightmost tab is made current on purpose: it would be the first to go if the current tab
    // were not exempt.
    bar->setCurrentIndex(4);
    // Measured while all five tabs are in the strip, so the narrower window size below follows the
    // real tab widths of the style in use.
    const int fullWidth = bar->tabsWidth();

    m_window->resize(fullWidth / 2 + 180, 600);
    // The strip is refitted when the resize reaches it through the event loop, so the result is
    // waited for rather than read at once.
    QTRY_VERIFY(!m_tabs->hiddenPages().isEmpty());
    // Right to left, the current tab kept: the last ones before it went, nearest first on top.
    const QList<QWidget*> hidden = m_tabs->hiddenPages();
    QVERIFY(bar->indexOfPage(pages.at(4)) >= 0);
    QCOMPARE(bar->pageAt(bar->currentIndex()), pages.at(4));
    // With two pages hidden this expects pages.mid(2, 2), which are pages 2 and 3: the two
    // directly before the current page 4, in their old left to right order.
    QCOMPARE(hidden, pages.mid(4 - hidden.size(), hidden.size()));
    QCOMPARE(m_tabs->stack()->currentWidget(), pages.at(4));
    QVERIFY(m_tabs->strip()->overflowButton()->isVisibleTo(m_window));

    m_window->resize(1400, 600);
    QTRY_VERIFY(m_tabs->hiddenPages().isEmpty());
    // Returning pages are appended and don't go back to their old places. With pages 2 and 3
    // hidden, the tabs end as 0, 1, 4, 2, 3: the first two are unmoved and the part from index 3
    // on equals the old menu.
    QCOMPARE(tabPages().mid(0, 4 - hidden.size()), pages.mid(0, 4 - hidden.size()));
    QCOMPARE(tabPages().mid(5 - hidden.size()), hidden);
    QVERIFY(!m_tabs->strip()->overflowButton()->isVisibleTo(m_window));
}

void tst_TabWidget::fixedSizeFitsTabsIntoBudget()
{
    TabBar* bar = m_tabs->tabBar();
    add(QStringLiteral("controlpanel"), QStringLiteral("Control panel"));
    add(QStringLiteral("alarm"), QStringLiteral("Alarm dock"));
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("log"), QStringLiteral("Budget page %1").arg(i));
    m_window->resize(1400, 600);
    // All six tabs have to fit before the budget is set, so the wide window must have taken effect
    // first; otherwise the resize could still change the strip later.
    QTRY_COMPARE(m_window->width(), 1400);
    QVERIFY(m_tabs->hiddenPages().isEmpty());
    bar->setCurrentIndex(3);
    QWidget* current = bar->pageAt(3);

    // One pixel less than the tabs need now. Moving a single log page makes room, so exactly one
    // entry may appear, and fitTabs() has to leave the tabs strictly narrower than the budget.
    m_tabs->tabWidthBudget = bar->tabsWidth() - 1;
    m_tabs->fitTabs();
    QVERIFY(bar->tabsWidth() < m_tabs->tabWidthBudget);
    QCOMPARE(bar->pageAt(bar->currentIndex()), current);
    QCOMPARE(m_tabs->stack()->currentWidget(), current);
    QCOMPARE(m_tabs->hiddenPages().size(), 1);
    QCOMPARE(m_tabs->hiddenPages().first()->objectName(), QStringLiteral("log"));

    // A budget nothing fits: only the control panel, the alarm dock and the current tab stay.
    m_tabs->tabWidthBudget = 1;
    m_tabs->fitTabs();
    QCOMPARE(bar->count(), 3);
    QCOMPARE(bar->pageAt(bar->currentIndex()), current);
    QStringList kinds;
    for (QWidget* page : tabPages())
        kinds.append(page->objectName());
    QCOMPARE(kinds, (QStringList { "controlpanel", "alarm", "log" }));
}

void tst_TabWidget::restoreKeepsTheSavedOrderAndFitsOnce_data()
{
    // Counts only the log pages; the test puts a control panel in front of them, so the page with
    // number current has tab current + 1.
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("hidden");
    QTest::addColumn<int>("current");

    QTest::newRow("first tab current") << 10 << 2 << 0;
    QTest::newRow("last tab current") << 10 << 2 << 9;
    QTest::newRow("middle tab current, nothing saved hidden") << 12 << 0 << 5;
}

// A restore adds the saved tabs, the saved menu entries and selects the saved current tab, all
// before the window had its first layout; more tabs than fit must not reorder tabs and menu.
void tst_TabWidget::restoreKeepsTheSavedOrderAndFitsOnce()
{
    QFETCH(int, tabs);
    QFETCH(int, hidden);
    QFETCH(int, current);
    TabBar* bar = m_tabs->tabBar();
    // Fixes the width the tabs are fitted into, so a later layout of the window can't change the
    // outcome between the restore and the checks.
    m_tabs->tabWidthBudget = bar->width();
    QList<QWidget*> saved;

    // Tabs, menu entries and selections up to endRestore() belong to one restore. Fitting after
    // each insertion would push early tabs into the menu before the saved entries arrive and mix
    // up the order.
    m_tabs->beginRestore();
    saved.append(add(QStringLiteral("controlpanel"), QStringLiteral("Control panel")));
    for (int i = 0; i < tabs; ++i) {
        saved.append(add(QStringLiteral("log"), QStringLiteral("Restored page number %1").arg(i)));
        // Selects the newest tab until the saved current one exists and then stays on that. With
        // current 5, the rounds for i = 0 to 4 select tabs 1 to 5, and from i = 5 on tab 6 remains
        // selected.
        bar->setCurrentIndex(qMin(i + 1, current + 1));
    }
    for (int i = 0; i < hidden; ++i) {
        auto* page = new FramePage(QStringLiteral("file"));
        m_tabs->addHiddenPage(page, QIcon(), QStringLiteral("Saved in the menu %1").arg(i));
        saved.append(page);
        bar->setCurrentIndex(current + 1);
    }
    m_tabs->endRestore();

    // Tabs that didn't fit stand in the menu before the saved entries. Taking the saved ones off
    // the end, say 2 of 5, leaves the 3 pushed ones; if none are left, the strip was wide enough
    // and the case is void.
    QVERIFY2(!m_tabs->hiddenPages().mid(0, m_tabs->hiddenPages().size() - hidden).isEmpty(),
        "every tab fitted: the case shows nothing");
    QVERIFY(bar->tabsWidth() < m_tabs->tabWidthBudget);
    // Only the current tab may stand out of order: it stays whatever the width.
    QWidget* currentPage = saved.at(current + 1);
    // Tabs followed by menu entries have to give the saved sequence again. The current page is
    // taken out of both lists first, because it keeps its tab while pages before it may have moved
    // to the menu.
    QList<QWidget*> restored = tabPages() + m_tabs->hiddenPages();
    restored.removeOne(currentPage);
    saved.removeOne(currentPage);
    QCOMPARE(restored, saved);
    QCOMPARE(tabPages().first()->objectName(), QStringLiteral("controlpanel"));
    QCOMPARE(bar->pageAt(bar->currentIndex()), currentPage);
    QCOMPARE(m_tabs->stack()->currentWidget(), currentPage);
    QVERIFY(m_tabs->strip()->overflowButton()->isVisibleTo(m_window));
}

void tst_TabWidget::dropIndicatorPlaces_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("offset");
    // The tab on whose right side the indicator stands; -1 is the place before the first tab.
    QTest::addColumn<int>("indicator");
    // The index for inserting the dropped page, one more than the indicator. Beyond the last tab
    // it is -1, which appends.
    QTest::addColumn<int>("insertAt");

    // offset from the tab's left edge; -1 as tab means beyond the last tab
    QTest::newRow("left edge of the first tab") << 0 << 0 << -1 << 0;
    QTest::newRow("left half of the first tab") << 0 << 3 << -1 << 0;
    QTest::newRow("right half of the first tab") << 0 << -3 << 0 << 1;
    QTest::newRow("left half of the middle tab") << 1 << 2 << 0 << 1;
    QTest::newRow("right half of the middle tab") << 1 << -2 << 1 << 2;
    QTest::newRow("right half of the last tab") << 2 << -2 << 2 << 3;
    QTest::newRow("beyond the last tab") << -1 << 20 << 2 << -1;
}

void tst_TabWidget::dropIndicatorPlaces()
{
    QFETCH(int, tab);
    QFETCH(int, offset);
    TabBar* bar = m_tabs->tabBar();
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("log"), QStringLiteral("Drop target %1").arg(i));
    // Negative offsets count from the tab's right edge.
    int x = 0;
    // QRect::right() is the last column inside the rectangle, so the branch for negative offsets
    // adds 1 first: an offset of -1 then hits the tab's last pixel column and -3 the third from
    // the right.
    if (tab < 0)
        x = bar->tabRect(2).right() + offset;
    else if (offset < 0)
        x = bar->tabRect(tab).right() + 1 + offset;
    else
        x = bar->tabRect(tab).left() + offset;
    const QPoint pos(x, bar->tabRect(0).center().y());
    // QTEST compares with the named column of the current data row, which is why these two columns
    // aren't fetched above.
    QTEST(Window_Base::dropIndicatorIndex(bar, pos), "indicator");
    QTEST(Window_Base::dropIndex(bar, pos), "insertAt");

    // Since -1 is a real place, before the first tab, hiding the indicator needs another value,
    // and the test uses -2 for that.
    bar->showDropIndicator(Window_Base::dropIndicatorIndex(bar, pos));
    QVERIFY(bar->dropIndicator()->isVisibleTo(bar));
    QCOMPARE(bar->dropIndicator()->y(), 3);
    bar->showDropIndicator(-2);
    QVERIFY(!bar->dropIndicator()->isVisibleTo(bar));
}

void tst_TabWidget::overflowButtonWearsTheStripColours()
{
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    // The style sheet belongs to the whole application and would change the widths in later tests.
    // The guard takes it off even when a check fails and leaves the function early.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    add(QStringLiteral("controlpanel"), QStringLiteral("Control panel"));
    for (int i = 0; i < 12; ++i)
        add(QStringLiteral("mainview"), QStringLiteral("Live view number %1").arg(i));
    QToolButton* button = m_tabs->strip()->overflowButton();
    QVERIFY(button->isVisibleTo(m_window));
    QVERIFY(!button->icon().isNull());
    // The button gets its size from the layout, so the test waits until it is visible and at least
    // 20 pixels wide before taking its picture.
    QTRY_VERIFY(button->isVisible() && button->width() >= 20);
    // Not a white stub: the button's ground is the tabs' grey.
    const QImage image = button->grab().toImage();
    qint64 white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            // The condition adds 1 for a pixel with all three channels above 235 and 0 otherwise.
            white += c.red() > 235 && c.green() > 235 && c.blue() > 235;
        }
    // Fewer than a fifth of the pixels may be white, multiplied out to avoid a division. Of 900
    // pixels 179 pass, as 895 is below 900, but 180 fail.
    QVERIFY2(white * 5 < qint64(image.width()) * image.height(),
        qPrintable(QStringLiteral("%1 of %2 pixels white").arg(white).arg(image.width() * image.height())));
}

QTEST_MAIN(tst_TabWidget)
#include "tst_tabwidget.moc"
