/*
 * Drives frameless tabbed windows through their tab strip, title bar and size menu, and checks
 * where pages and windows end up. init() builds a fresh main window and page fixture for each run,
 * and cleanup() deletes them with whatever windows the run left open. Drags do not wait for a real
 * pointer: a runner set with setDragRunner() receives the QDrag, may deliver drop events to
 * another strip, and returns the outcome the source window acts on. Pages shown in detached
 * windows stay listed in the main window's openPages, which decides whether closing a tab deletes
 * the page.
 */
#include "common/kvappinfo.h"
#include "common/kvlanguage.h"
#include "mainwindow/kvtabdragmimedata.h"
#include "mainwindow/tabbar.h"
#include "mainwindow/widget_cpu.h"
#include "mainwindow/widget_tabbar.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/widget_titlebar.h"
#include "mainwindow/window_base.h"

#include "framepages.h"
#include "kvtestsupport.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QtEndian>

class tst_WindowBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void constructionBuildsTheFrame();
    void dragOutRules_data();
    void dragOutRules();
    void droppedTabLandsAtDropPosition_data();
    void droppedTabLandsAtDropPosition();
    void dropOfUnknownKindIsRefusedAndPageKept();
    void dropFromElsewhereIsRefused();
    void newDetachedWindowOpensAtCursor_data();
    void newDetachedWindowOpensAtCursor();
    void moveIsClampedToWorkArea_data();
    void moveIsClampedToWorkArea();
    void fullScreenWindowDoesNotMove();
    void closingDetachedWindowAsks_data();
    void closingDetachedWindowAsks();
    void mainWindowCloseButtonOnlyReports();
    void doubleClickOnTitleBar();
    void fixedSizeChoices_data();
    void fixedSizeChoices();
    void closedTabDeletesListedPagesOnly();
    void closingLastTabOfDetachedWindowDeletesIt();
    void closedAlarmTabDocksAtTheBottom_data();
    void closedAlarmTabDocksAtTheBottom();

private:
    FramePage* addTo(Window_Base* window, const QString& kind, const QString& text);
    Window_Base* makeDetachedWindow();
    QList<Window_Base*> newDetachedWindows() const;
    void pressAndDragOut(Window_Base* window, int tab);
    static Qt::DropAction dropOnto(TabBar* bar, QDrag* drag, const QPoint& pos);

    // Rebuilt by init() and deleted by cleanup(). Its openPages list also holds the pages shown in
    // detached windows.
    Window_Base* m_main = nullptr;
    FramePagesFixture* m_fixture = nullptr;
    // Windows the test itself made. QPointer entries turn null when a window is deleted, so a
    // later window at the same address is not taken for a known one.
    QList<QPointer<Window_Base>> m_known;
    // Counts calls of the installed drag runner; a drag that is not allowed must leave it at 0.
    int m_drags = 0;
};

void tst_WindowBase::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    QVERIFY(!KVLanguage::text(1288).isEmpty());
}

void tst_WindowBase::cleanupTestCase()
{
    KVLanguage::release();
}

void tst_WindowBase::init()
{
    m_fixture = new FramePagesFixture;
    m_main = new Window_Base;
    Window_Base::setMainWindow(m_main);
    m_main->move(0, 0);
    m_main->resize(760, 560);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_known = { m_main };
    m_drags = 0;
    // Puts the pointer at a known place, since a torn-off tab opens its window at the cursor.
    QCursor::setPos(QPoint(10, 10));
}

void tst_WindowBase::cleanup()
{
    // Runners set by the tests may capture locals of the finished test by reference, so the runner
    // is dropped before anything else happens.
    Window_Base::setDragRunner({});
    // The windows are collected as QPointers before the first delete: if deleting one takes
    // another with it, that entry turns null and its delete does nothing.
    QList<QPointer<Window_Base>> windows;
    const QList<QWidget*> topLevels = QApplication::topLevelWidgets();
    for (QWidget* widget : topLevels) {
        if (auto* window = qobject_cast<Window_Base*>(widget))
            windows.append(window);
    }
    for (const QPointer<Window_Base>& window : windows)
        delete window.data();
    Window_Base::setMainWindow(nullptr);
    m_main = nullptr;
    delete m_fixture;
    m_fixture = nullptr;
}

// Adds a page to the given window but lists it in the main window's openPages, whichever window
// shows it. Closing a tab deletes only listed pages, so a test that wants a page kept has to take
// it off that list.
FramePage* tst_WindowBase::addTo(Window_Base* window, const QString& kind, const QString& text)
{
    auto* page = new FramePage(kind);
    page->host = window;
    window->addPage(page, QIcon(), text);
    if (m_main)
        m_main->openPages.append(page);
    return page;
}

// Adds the window to m_known, so that newDetachedWindows() reports only those opened by the code
// under test. The window is deleted once it is closed or loses its last tab; hold it in a QPointer
// where that can happen.
Window_Base* tst_WindowBase::makeDetachedWindow()
{
    auto* window = new Window_Base;
    window->makeDetached();
    window->show();
    m_known.append(window);
    return window;
}

// Finds detached windows that did not come from makeDetachedWindow(), which is how a test sees
// that a tab was torn off.
QList<Window_Base*> tst_WindowBase::newDetachedWindows() const
{
    QList<Window_Base*> result;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        auto* window = qobject_cast<Window_Base*>(widget);
        if (window && window->detached && !m_known.contains(window))
            result.append(window);
    }
    return result;
}

// Presses on the centre of a tab and moves to 60 pixels below the strip with the button held. Both
// events are sent directly, so the drag, including the runner, has finished when this returns.
void tst_WindowBase::pressAndDragOut(Window_Base* window, int tab)
{
    TabBar* bar = window->tabBar();
    const QPoint pressAt = bar->tabRect(tab).center();
    QMouseEvent press(QEvent::MouseButtonPress, pressAt, bar->mapToGlobal(pressAt), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    const QPoint outside(pressAt.x(), bar->height() + 60);
    // A move is not caused by a button, hence NoButton; the held LeftButton in the next argument
    // is what makes it a drag.
    QMouseEvent move(
        QEvent::MouseMove, outside, bar->mapToGlobal(outside), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
}

// Delivers enter, move and drop in the order a real drag would, and returns what the source is
// told: the accepted action, or IgnoreAction for a refused drop.
Qt::DropAction tst_WindowBase::dropOnto(TabBar* bar, QDrag* drag, const QPoint& pos)
{
    QDragEnterEvent enter(pos, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QDropEvent drop(pos, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

void tst_WindowBase::constructionBuildsTheFrame()
{
    Window_Base window;
    QCOMPARE(window.objectName(), QStringLiteral("basewindow"));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!window.detached);
    QVERIFY(!window.fullScreen);
    QCOMPARE(window.titleBar()->height(), 30);
    QCOMPARE(window.titleBar()->titleLabel()->text(), KVAppInfo::appName());
    // The 29 pixels at the bottom belong to an ordinary window only; a detached one has no
    // margins, as newDetachedWindowOpensAtCursor() checks.
    QCOMPARE(window.contentFrame()->layout()->contentsMargins(), QMargins(0, 0, 0, 29));
    const QList<QAction*> sizes = window.sizeMenu()->actions();
    QCOMPARE(sizes.size(), 3);
    QCOMPARE(sizes.at(0)->text(), KVLanguage::text(1285));
    QCOMPARE(sizes.at(1)->text(), KVLanguage::text(1286));
    QCOMPARE(sizes.at(2)->text(), KVLanguage::text(1287));

    auto* menuBar = new QWidget;
    // The title bar's row takes the widget in as its second item, and as a child it is deleted
    // with the window.
    window.insertTitleBarWidget(menuBar);
    QCOMPARE(window.titleBar()->rowLayout()->indexOf(menuBar), 1);
}

void tst_WindowBase::dragOutRules_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<bool>("detached");
    QTest::addColumn<bool>("leaves");

    // The same lone log tab stays in the main window but leaves a detached one. Control panel and
    // alarm pages stay put even beside other tabs.
    QTest::newRow("main window's only tab") << QStringList { "log" } << 0 << false << false;
    QTest::newRow("control panel") << QStringList { "controlpanel", "log" } << 0 << false << false;
    QTest::newRow("alarm dock") << QStringList { "controlpanel", "alarm", "log" } << 1 << false << false;
    QTest::newRow("a page of the main window") << QStringList { "controlpanel", "log" } << 1 << false << true;
    QTest::newRow("detached window's only tab") << QStringList { "log" } << 0 << true << true;
}

void tst_WindowBase::dragOutRules()
{
    QFETCH(QStringList, kinds);
    QFETCH(int, pressed);
    QFETCH(bool, detached);
    QFETCH(bool, leaves);

    Window_Base* window = detached ? makeDetachedWindow() : m_main;
    QList<FramePage*> pages;
    for (const QString& kind : kinds)
        pages.append(addTo(window, kind, kind));
    FramePage* page = pages.at(pressed);
    // IgnoreAction tells the source that no strip took the drop, as when the button is released
    // over the empty desktop.
    Window_Base::setDragRunner([this](QDrag*) {
        ++m_drags;
        return Qt::IgnoreAction;
    });
    // A detached window that loses its last tab is deleted, so it is watched through a QPointer
    // and not used once the page has left.
    QPointer<Window_Base> source = window;

    pressAndDragOut(window, pressed);

    QCOMPARE(m_drags, leaves ? 1 : 0);
    if (!leaves) {
        QCOMPARE(window->tabBar()->indexOfPage(page), pressed);
        QVERIFY(newDetachedWindows().isEmpty());
        return;
    }
    // Released outside every strip: a new detached window holds the page.
    const QList<Window_Base*> opened = newDetachedWindows();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first()->tabBar()->indexOfPage(page), 0);
    QCOMPARE(page->host, opened.first());
    // The emptied detached window goes only when events are processed, hence the retry; the main
    // window stays and just no longer has the page.
    if (detached)
        QTRY_VERIFY(!source);
    else
        QCOMPARE(window->tabBar()->indexOfPage(page), -1);
}

void tst_WindowBase::droppedTabLandsAtDropPosition_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("rightHalf");
    QTest::addColumn<int>("expected");

    // The target has tabs 0 to 2. A drop lands at the tab's own index on its left half and one
    // higher on its right half, so the right half of tab 2 gives 3, the same as a drop past the
    // end.
    QTest::newRow("left half of the first tab") << 0 << false << 0;
    QTest::newRow("right half of the first tab") << 0 << true << 1;
    QTest::newRow("left half of the second tab") << 1 << false << 1;
    QTest::newRow("right half of the last tab") << 2 << true << 3;
    QTest::newRow("beyond the last tab") << 3 << false << 3;
}

void tst_WindowBase::droppedTabLandsAtDropPosition()
{
    QFETCH(int, tab);
    QFETCH(bool, rightHalf);
    QFETCH(int, expected);

    addTo(m_main, QStringLiteral("controlpanel"), QStringLiteral("Control"));
    FramePage* moving = addTo(m_main, QStringLiteral("playback"), QStringLiteral("Playback"));
    Window_Base* target = makeDetachedWindow();
    for (int i = 0; i < 3; ++i)
        addTo(target, QStringLiteral("log"), QStringLiteral("Target %1").arg(i));
    TabBar* bar = target->tabBar();
    QPoint pos;
    if (tab >= bar->count()) {
        // Ten pixels past the last tab's right edge, still at tab height, so no tab lies under the
        // pointer.
        pos = QPoint(bar->tabRect(bar->count() - 1).right() + 10, bar->tabRect(0).center().y());
    } else {
        const QRect rect = bar->tabRect(tab);
        pos = QPoint(rightHalf ? rect.right() - 2 : rect.left() + 2, rect.center().y());
    }
    Window_Base::setDragRunner([&](QDrag* drag) {
        ++m_drags;
        // While the drag runs, the marker follows the pointer.
        QDragEnterEvent enter(pos, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &enter);
        // QVERIFY leaves its function with a plain return, which a lambda returning a drop action
        // cannot contain. The inner lambda returns void, so a failure is recorded while the drag
        // still runs on to its end.
        [&] { QVERIFY(enter.isAccepted()); }();
        QDragMoveEvent move(pos, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
        [&] { QVERIFY(bar->dropIndicator()->isVisibleTo(bar)); }();
        return dropOnto(bar, drag, pos);
    });

    pressAndDragOut(m_main, 1);

    QCOMPARE(m_drags, 1);
    QCOMPARE(bar->indexOfPage(moving), expected);
    QCOMPARE(bar->currentIndex(), expected);
    QCOMPARE(moving->host, target);
    QCOMPARE(m_main->tabBar()->indexOfPage(moving), -1);
    QVERIFY(!bar->dropIndicator()->isVisibleTo(bar));
    QVERIFY(newDetachedWindows().isEmpty());
    // Moving a page between windows must not take it off the main window's list, or closing its
    // tab later would no longer delete it.
    QVERIFY(m_main->openPages.contains(moving));
}

void tst_WindowBase::dropOfUnknownKindIsRefusedAndPageKept()
{
    addTo(m_main, QStringLiteral("controlpanel"), QStringLiteral("Control"));
    FramePage* odd = addTo(m_main, QStringLiteral("someotherpage"), QStringLiteral("Odd"));
    Window_Base* target = makeDetachedWindow();
    addTo(target, QStringLiteral("log"), QStringLiteral("Log"));
    // Starts as something other than the expected value, so the check fails if the runner is not
    // called.
    Qt::DropAction result = Qt::CopyAction;
    Window_Base::setDragRunner([&](QDrag* drag) {
        result = dropOnto(target->tabBar(), drag, target->tabBar()->tabRect(0).center());
        return result;
    });

    pressAndDragOut(m_main, 1);

    // A refused drop is treated like a release outside: the page opens in a new detached window
    // instead of being lost.
    QCOMPARE(result, Qt::IgnoreAction);
    QCOMPARE(target->tabBar()->indexOfPage(odd), -1);
    const QList<Window_Base*> opened = newDetachedWindows();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first()->tabBar()->indexOfPage(odd), 0);
}

void tst_WindowBase::dropFromElsewhereIsRefused()
{
    Window_Base* target = makeDetachedWindow();
    FramePage* page = addTo(target, QStringLiteral("log"), QStringLiteral("Log"));
    // A payload of the right format that no drag of this process made: neither another
    // program's bytes nor a token after its drag ended name a page.
    QMimeData foreign;
    // Eight bytes hold the page's address in big-endian order. Even a payload that names a live
    // page must not be acted on.
    QByteArray bytes(8, '\0');
    qToBigEndian(quint64(reinterpret_cast<quintptr>(page)), bytes.data());
    foreign.setData(KvTabDragMimeData::mimeType(), bytes);
    KvTabDragMimeData stale(42);
    for (QMimeData* data : { static_cast<QMimeData*>(&foreign), static_cast<QMimeData*>(&stale) }) {
        QDropEvent drop(QPoint(2, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target->tabBar(), &drop);
        QVERIFY(!drop.isAccepted());
        QCOMPARE(target->tabBar()->count(), 1);
    }
}

void tst_WindowBase::newDetachedWindowOpensAtCursor_data()
{
    QTest::addColumn<QPoint>("cursorFromBottomRight");

    // Relative to the work area's bottom-right pixel.
    QTest::newRow("well inside") << QPoint(-500, -400);
    QTest::newRow("3 px inside") << QPoint(-3, -3);
    QTest::newRow("near the right edge") << QPoint(-1, -300);
    QTest::newRow("on the bottom-right pixel") << QPoint(0, 0);
}

void tst_WindowBase::newDetachedWindowOpensAtCursor()
{
    QFETCH(QPoint, cursorFromBottomRight);

    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    addTo(m_main, QStringLiteral("controlpanel"), QStringLiteral("Control"));
    FramePage* page = addTo(m_main, QStringLiteral("emap"), QStringLiteral("Maps"));
    QCursor::setPos(work.bottomRight() + cursorFromBottomRight);
    // Checks that the platform really moved the pointer; otherwise the expected corner would be
    // wrong.
    QCOMPARE(QCursor::pos(), work.bottomRight() + cursorFromBottomRight);
    Window_Base::setDragRunner([](QDrag*) { return Qt::IgnoreAction; });

    pressAndDragOut(m_main, 1);

    const QList<Window_Base*> opened = newDetachedWindows();
    QCOMPARE(opened.size(), 1);
    Window_Base* window = opened.first();
    // At the cursor, pulled back as far as needed to lie wholly on the screen; a screen smaller
    // than the window shows its top-left part.
    const QPoint cursor = work.bottomRight() + cursorFromBottomRight;
    // right() is the last pixel inside, so right() + 1 - 1024 is the largest x at which the window
    // fits. On a 1920 x 1080 work area at the origin that is 896, and 312 for y, so the first
    // row's cursor at (1419, 679) puts the corner at (896, 312).
    const QPoint corner(work.width() < 1024 ? work.left() : qMin(cursor.x(), work.right() + 1 - 1024),
        work.height() < 768 ? work.top() : qMin(cursor.y(), work.bottom() + 1 - 768));
    QCOMPARE(window->pos(), corner);
    QCOMPARE(window->size(), QSize(1024, 768));
    QVERIFY(window->detached);
    QVERIFY(window->isVisible());
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(window->windowFlags() & Qt::Tool);
    QVERIFY(window->windowFlags() & Qt::X11BypassWindowManagerHint);
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!window->titleBar()->minButton()->isVisibleTo(window));
    QVERIFY(!window->tabWidget()->strip()->cpuMeter()->isVisibleTo(window));
    QCOMPARE(window->contentFrame()->layout()->contentsMargins(), QMargins());
    // The entry for the size in use is checked and disabled, while the other size can still be
    // chosen.
    QVERIFY(window->size1024768Action()->isChecked());
    QVERIFY(!window->size1024768Action()->isEnabled());
    QVERIFY(!window->size12801024Action()->isChecked());
    QVERIFY(window->size12801024Action()->isEnabled());
    QVERIFY(!window->fullScreenAction()->isChecked());
    QCOMPARE(window->tabBar()->tabText(0), QStringLiteral("Maps"));
    QCOMPARE(page->host, window);
    // The new window has a list of its own, but the page remains listed in the main window.
    QVERIFY(window->openPages.isEmpty());
}

void tst_WindowBase::moveIsClampedToWorkArea_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("displacement");
    QTest::addColumn<QPoint>("expected");

    // The limit applies to the window's top-left corner. With a work area 1920 wide at the origin,
    // right() is 1919 and the limit 1916, so 100 + 5000 ends at 1916. Moving left has no limit,
    // and moving up stops at 0.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry().adjusted(0, 0, -3, -3);
    QTest::newRow("inside") << QPoint(100, 100) << QPoint(50, 20) << QPoint(150, 120);
    QTest::newRow("past the right edge") << QPoint(100, 100) << QPoint(5000, 0) << QPoint(area.right(), 100);
    QTest::newRow("past the bottom edge")
        << QPoint(100, 100) << QPoint(0, 5000) << QPoint(100, area.bottom());
    QTest::newRow("above the top") << QPoint(100, 50) << QPoint(0, -100) << QPoint(100, 0);
    QTest::newRow("left is free") << QPoint(100, 100) << QPoint(-300, 0) << QPoint(-200, 100);
    QTest::newRow("up and left") << QPoint(100, 100) << QPoint(-300, -300) << QPoint(-200, 0);
}

void tst_WindowBase::moveIsClampedToWorkArea()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, displacement);
    QFETCH(QPoint, expected);
    m_main->move(start);
    // A window system may apply a move late, and the drag has to start from the position the
    // expected values assume.
    QTRY_COMPARE(m_main->pos(), start);
    QSignalSpy moves(m_main->titleBar(), &Widget_TitleBar::moveWindowRequest);
    // The title bar reports the displacement of the mouse while its left button holds it.
    const QPoint at(40, 10);
    const QPoint global = m_main->titleBar()->mapToGlobal(at);
    QTest::mousePress(m_main->titleBar(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent move(QEvent::MouseMove, at + displacement, global + displacement, Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_main->titleBar(), &move);
    QCOMPARE(moves.count(), 1);
    QCOMPARE(moves.first().first().toPoint(), displacement);
    QTRY_COMPARE(m_main->pos(), expected);
}

void tst_WindowBase::fullScreenWindowDoesNotMove()
{
    m_main->move(100, 100);
    QTRY_COMPARE(m_main->pos(), QPoint(100, 100));
    // Only the flag is set and the window is not shown full screen, so this tests the refusal
    // inside MoveWindow().
    m_main->fullScreen = true;
    m_main->MoveWindow(QPoint(50, 50));
    QCOMPARE(m_main->pos(), QPoint(100, 100));
}

void tst_WindowBase::closingDetachedWindowAsks_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<int>("question");
    QTest::addColumn<bool>("closes");

    // The question column is a text number, with 0 for no question. Live view combined with
    // playback has texts of its own, and local playback alone closes without asking, which is why
    // that row can leave answerYes false.
    QTest::newRow("nothing runs") << false << false << false << false << 0 << true;
    QTest::newRow("only remote playback") << false << true << false << true << 1291 << true;
    QTest::newRow("only local playback") << false << false << true << false << 0 << true;
    QTest::newRow("live and remote playback") << true << true << true << true << 1288 << true;
    QTest::newRow("live and local playback") << true << false << true << true << 1289 << true;
    QTest::newRow("live only") << true << false << false << true << 1290 << true;
    QTest::newRow("live only, cancelled") << true << false << false << false << 1290 << false;
    QTest::newRow("remote playback, cancelled") << false << true << false << false << 1291 << false;
}

void tst_WindowBase::closingDetachedWindowAsks()
{
    QFETCH(bool, live);
    QFETCH(bool, remote);
    QFETCH(bool, local);
    QFETCH(bool, answerYes);
    QFETCH(int, question);
    QFETCH(bool, closes);

    QPointer<Window_Base> window = makeDetachedWindow();
    FramePage* liveView = addTo(window, QStringLiteral("mainview"), QStringLiteral("Live"));
    // This live page never runs, so one running page among several must be enough to bring up the
    // question.
    FramePage* quietLive = addTo(window, QStringLiteral("mainview"), QStringLiteral("Quiet live"));
    FramePage* playback = addTo(window, QStringLiteral("playback"), QStringLiteral("Playback"));
    FramePage* localPlayback = addTo(window, QStringLiteral("localplayback"), QStringLiteral("Local"));
    liveView->running = live;
    playback->running = remote;
    localPlayback->running = local;
    // Starts true, so that only the page's own report on deletion, written through the pointer set
    // below, can make it false.
    bool localRanWhenDeleted = true;
    localPlayback->runningWhenDeleted = &localRanWhenDeleted;
    const QList<QPointer<FramePage>> pages { liveView, quietLive, playback, localPlayback };
    m_fixture->answerYes = answerYes;

    window->titleBar()->closeButton()->click();

    QCOMPARE(m_fixture->questions, question ? QStringList { KVLanguage::text(question) } : QStringList());
    // A cancelled close must leave the window as it was, with no page stopped or removed.
    if (!closes) {
        QVERIFY(window && window->isVisible());
        for (const QPointer<FramePage>& page : pages)
            QVERIFY(page && page->stops == 0);
        QCOMPARE(window->tabBar()->count(), 4);
        // The page outlives this function and is deleted in cleanup(), so it must no longer point
        // at the local flag.
        localPlayback->runningWhenDeleted = nullptr;
        return;
    }
    // The pages are gone as soon as the click returns, while the window itself may be deleted
    // later by the event loop.
    for (const QPointer<FramePage>& page : pages) {
        QVERIFY(!page);
        QVERIFY(!m_main->openPages.contains(page.data()));
    }
    QVERIFY(m_main->openPages.isEmpty());
    // A local playback that still played was stopped before its page went.
    QVERIFY(!localRanWhenDeleted);
    QTRY_VERIFY(!window);
}

void tst_WindowBase::mainWindowCloseButtonOnlyReports()
{
    FramePage* live = addTo(m_main, QStringLiteral("mainview"), QStringLiteral("Live"));
    live->running = true;
    QSignalSpy requests(m_main, &Window_Base::closeWindowRequest);
    // The main window leaves the decision to whoever receives closeWindowRequest: even with live
    // view running it neither asks, nor stops the page, nor closes.
    m_main->titleBar()->closeButton()->click();
    QCOMPARE(requests.count(), 1);
    QVERIFY(m_fixture->questions.isEmpty());
    QVERIFY(m_main->isVisible());
    QCOMPARE(live->stops, 0);
}

void tst_WindowBase::doubleClickOnTitleBar()
{
    QTest::mouseDClick(m_main->titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    QVERIFY(m_main->fullScreen);
    QVERIFY(m_main->fullScreenAction()->isChecked());
    QTRY_VERIFY(m_main->isFullScreen());
    QTest::mouseDClick(m_main->titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    QVERIFY(!m_main->fullScreen);
    // The window started at 760 x 560, which is neither fixed size, and still 1024 x 768 is the
    // entry checked after full screen.
    QVERIFY(m_main->size1024768Action()->isChecked());
    QVERIFY(!m_main->fullScreenAction()->isChecked());

    Window_Base* detached = makeDetachedWindow();
    QVERIFY(QTest::qWaitForWindowExposed(detached));
    QTest::mouseDClick(detached->titleBar(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    // On a detached window the double click opens the size menu instead of toggling full screen.
    // The menu is hidden afterwards so that no open popup stays behind.
    QTRY_VERIFY(detached->sizeMenu()->isVisible());
    QVERIFY(!detached->fullScreen);
    detached->sizeMenu()->hide();
}

void tst_WindowBase::fixedSizeChoices_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("budget");
    // The choice column is the entry's index in the size menu. The budget is the tabWidthBudget
    // expected for that size, less than the window's width in both rows.
    QTest::newRow("1024 x 768") << 0 << QSize(1024, 768) << 811;
    QTest::newRow("1280 x 1024") << 1 << QSize(1280, 1024) << 1050;
}

void tst_WindowBase::fixedSizeChoices()
{
    QFETCH(int, choice);
    QFETCH(QSize, size);
    QFETCH(int, budget);
    // Starting from full screen makes the action do both jobs: leave full screen and set the size.
    m_main->showMaxResponse();
    QVERIFY(m_main->fullScreen);
    QAction* action = m_main->sizeMenu()->actions().at(choice);
    action->trigger();
    QVERIFY(!m_main->fullScreen);
    QTRY_COMPARE(m_main->size(), size);
    QCOMPARE(m_main->tabWidget()->tabWidthBudget, budget);
    QVERIFY(action->isChecked());
    QVERIFY(!action->isEnabled());
    QVERIFY(!m_main->fullScreenAction()->isChecked());
    // Leaving full screen again picks the size the window has.
    m_main->showMaxResponse();
    // The call toggles, so the pair goes into full screen and back out.
    m_main->showMaxResponse();
    QVERIFY(action->isChecked());
}

void tst_WindowBase::closedTabDeletesListedPagesOnly()
{
    addTo(m_main, QStringLiteral("controlpanel"), QStringLiteral("Control"));
    QPointer<FramePage> listed = addTo(m_main, QStringLiteral("log"), QStringLiteral("Log"));
    QPointer<FramePage> unlisted = addTo(m_main, QStringLiteral("file"), QStringLiteral("Files"));
    // Once off the list, the page only loses its tab when that is closed, and the test has to
    // delete it itself.
    m_main->openPages.removeAll(unlisted.data());

    m_main->tabWidget()->removeTab(m_main->tabBar()->indexOfPage(listed));
    QVERIFY(!listed);
    QVERIFY(!m_main->openPages.contains(listed.data()));
    m_main->tabWidget()->removeTab(m_main->tabBar()->indexOfPage(unlisted));
    QVERIFY(unlisted);
    QCOMPARE(m_main->tabBar()->count(), 1);
    QVERIFY(m_main->isVisible());
    delete unlisted.data();
}

void tst_WindowBase::closingLastTabOfDetachedWindowDeletesIt()
{
    QPointer<Window_Base> window = makeDetachedWindow();
    QPointer<FramePage> page = addTo(window, QStringLiteral("log"), QStringLiteral("Log"));
    // The listed page is deleted at once; the window, now without tabs, follows when events are
    // processed.
    window->tabWidget()->removeTab(0);
    QVERIFY(!page);
    QTRY_VERIFY(!window);
}

void tst_WindowBase::closedAlarmTabDocksAtTheBottom_data()
{
    QTest::addColumn<bool>("barHidden");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bottomGap");
    // With the main window 560 high, the dock's top is at 560 - 0 - 230 = 330 in this row and at
    // 560 - 1 - 30 = 529 in the next.
    QTest::newRow("lists shown") << false << 230 << 0;
    QTest::newRow("lists hidden") << true << 30 << 1;
}

void tst_WindowBase::closedAlarmTabDocksAtTheBottom()
{
    QFETCH(bool, barHidden);
    QFETCH(int, height);
    QFETCH(int, bottomGap);

    int leftTab = 0;
    auto* dock = new QWidget;
    dock->setObjectName(QStringLiteral("alarm"));
    auto* lists = new QWidget(dock);
    // The window works on the alarm page through these functions, so a plain QWidget with the
    // object name alarm is enough here.
    Window_Base::AlarmDockAccess access;
    access.isBarHidden = [barHidden](QWidget*) { return barHidden; };
    access.leaveTab = [&leftTab](QWidget*) { ++leftTab; };
    access.contentWidget = [lists](QWidget*) { return lists; };
    Window_Base::setAlarmDockAccess(access);

    addTo(m_main, QStringLiteral("controlpanel"), QStringLiteral("Control"));
    m_main->addPage(dock, QIcon(), QStringLiteral("Alarms"));
    // Cleared first, so that the 29 found afterwards must come from closing the tab.
    m_main->contentFrame()->layout()->setContentsMargins(0, 0, 0, 0);
    m_main->tabWidget()->removeTab(m_main->tabBar()->indexOfPage(dock));
    // leaveTab refers to a local, so the functions are removed before the checks, where a failure
    // would return early.
    Window_Base::setAlarmDockAccess({});

    // Unlike a listed page, the alarm page survives the closing of its tab and becomes a direct
    // child of the main window, which then owns it.
    QCOMPARE(dock->parentWidget(), m_main);
    QCOMPARE(leftTab, 1);
    QCOMPARE(dock->geometry(), QRect(0, m_main->height() - bottomGap - height, m_main->width(), height));
    QVERIFY(dock->isVisibleTo(m_main));
    QCOMPARE(lists->isVisibleTo(dock), !barHidden);
    QCOMPARE(m_main->contentFrame()->layout()->contentsMargins(), QMargins(0, 0, 0, 29));
    QVERIFY(m_main->isVisible());
}

QTEST_MAIN(tst_WindowBase)
#include "tst_window_base.moc"
