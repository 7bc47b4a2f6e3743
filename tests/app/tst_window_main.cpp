#include "alarm/widget_statusbar.h"
#include "alarm/widget_statusbottom.h"
#include "alarm/widget_statuswidget.h"
#include "app/kvmainshutdown.h"
#include "app/kvworkerthreads.h"
#include "app/window_main.h"
#include "common/kvappinfo.h"
#include "common/kvblockingcall.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvviewpages.h"
#include "localrecord/kvlocalrecordoperator.h"
#include "localrecord/kvlocalrecordrunninginfomodel.h"
#include "log/kvlogwriter.h"
#include "mainwindow/kvclosequestion.h"
#include "mainwindow/kvpagekinds.h"
#include "mainwindow/widget_controlpanel.h"
#include "mainwindow/widget_tabwidget.h"

#include "kvtestsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>

namespace {

using KvTest::drawnIn;

// A page that reports running content as the test sets it and records its stop.
class FakePage : public QWidget
{
    Q_OBJECT

public:
    FakePage(const QString& kind, bool running, QStringList* log, QWidget* parent)
        : QWidget(parent)
        , running(running)
        , log(log)
    {
        setObjectName(kind);
    }

    bool running = false;
    QStringList* log = nullptr;
};

// A worker that records when its quit slot runs, and on which thread.
class FakeWorker : public QObject
{
    Q_OBJECT

public:
    explicit FakeWorker(QStringList* log)
        : log(log)
    {
    }

    QStringList* log = nullptr;
    std::atomic<QThread*> startedOn = nullptr;

public Q_SLOTS:
    void doWork() { startedOn = QThread::currentThread(); }
    void wmQuit()
    {
        // Runs on the worker's thread while the GUI thread waits: the list is not touched
        // by both at once.
        log->append(QStringLiteral("worker quit"));
    }
};

// Counts the geometry events and layout requests that reach a widget.
class GeometryEvents : public QObject
{
public:
    explicit GeometryEvents(QWidget* watched)
        : QObject(watched)
    {
        watched->installEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::Move || type == QEvent::LayoutRequest)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Turns of the event loop: each delivers what the turn before posted.
void turnEventLoop(int turns)
{
    for (int turn = 0; turn < turns; ++turn)
        QCoreApplication::processEvents();
}

void installFakeKind(const QString& kind)
{
    KvPageKinds::Protocol protocol;
    protocol.hostWindow = [](QWidget* page) { return page->parentWidget(); };
    protocol.setHostWindow = [](QWidget*, QWidget*) {};
    protocol.isRunning = [](QWidget* page) { return static_cast<FakePage*>(page)->running; };
    protocol.stopRunning = [](QWidget* page) {
        auto* fake = static_cast<FakePage*>(page);
        fake->log->append(QStringLiteral("stop ") + fake->objectName());
        fake->running = false;
    };
    KvPageKinds::install(kind, protocol);
}

} // namespace

class tst_WindowMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void exitQuestionByWhatRuns_data();
    void exitQuestionByWhatRuns();
    void shutdownRunsInOrder();
    void quitSignalStopsRecordingsAndAlarmActionsOnce();
    void lastRecorderReportReachesStatusTable_data();
    void lastRecorderReportReachesStatusTable();
    void lastPlaybackPageOfAKindCounts_data();
    void lastPlaybackPageOfAKindCounts();
    void everyPlayingPageStopsAtTheEnd_data();
    void everyPlayingPageStopsAtTheEnd();
    void noQuestionAfterUpdateDownload();
    void dockPlacedAtWindowBottom_data();
    void dockPlacedAtWindowBottom();
    void maximisedDockIsATabAndComesBack();
    void dockRestsWhileNothingChanges_data();
    void dockRestsWhileNothingChanges();
    void secondWindowKeepsMainPointer();
    void controlPanelReachesLiveView();
    void alarmSoundButtonReachesDistributor();

private:
    FakePage* addPage(const QString& kind, bool running);

    std::unique_ptr<Window_Main> m_window;
    QStringList m_log;
    QStringList m_asked;
    bool m_answer = false;
};

void tst_WindowMain::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QVERIFY(KvTest::freshDatabase());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    for (const char* kind : { "mainview", "playback", "localplayback" })
        installFakeKind(QString::fromLatin1(kind));
    KvCloseQuestion::setAsker([this](QWidget*, const QString& message) {
        m_asked.append(message);
        return m_answer;
    });
    KvMainShutdown::setObserver([this](const QString& step) { m_log.append(step); });
    KvMainShutdown::setStopRecordings([this] { m_log.append(QStringLiteral("recordings stopped")); });
    KvMainShutdown::setStopAlarmActions([this] { m_log.append(QStringLiteral("alarm actions stopped")); });
}

void tst_WindowMain::cleanupTestCase()
{
    KvMainShutdown::setObserver({});
    KvMainShutdown::setStopRecordings({});
    KvMainShutdown::setStopAlarmActions({});
    KvCloseQuestion::setAsker({});
    KVLogWriter::stopThread();
    KVLanguage::release();
}

void tst_WindowMain::init()
{
    m_log.clear();
    m_asked.clear();
    m_answer = false;
    // Each case starts as a first start: no windows and tabs saved by the case before.
    QFile::remove(
        QDir(KvTest::homePath()).absoluteFilePath(QStringLiteral(".config/kelvomar/Orvik/statusConfig.ini")));
    m_window = std::make_unique<Window_Main>();
    m_window->resize(1024, 768);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_WindowMain::cleanup()
{
    m_window.reset();
}

FakePage* tst_WindowMain::addPage(const QString& kind, bool running)
{
    auto* page = new FakePage(kind, running, &m_log, m_window.get());
    m_window->openPages.append(page);
    m_window->addPage(page, QIcon(), kind);
    return page;
}

void tst_WindowMain::exitQuestionByWhatRuns_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("playback");
    QTest::addColumn<bool>("localPlayback");
    QTest::addColumn<int>("text");

    QTest::newRow("idle") << false << false << false << 1296;
    QTest::newRow("live and playback") << true << true << false << 1292;
    QTest::newRow("live only") << true << false << false << 1290;
    QTest::newRow("playback only") << false << true << false << 1293;
    QTest::newRow("local playback only") << false << false << true << 1294;
    QTest::newRow("live wins over local playback") << true << false << true << 1290;
}

// Anything but yes leaves the window, its pages and their content as they were.
void tst_WindowMain::exitQuestionByWhatRuns()
{
    QFETCH(bool, live);
    QFETCH(bool, playback);
    QFETCH(bool, localPlayback);
    QFETCH(int, text);

    QPointer<FakePage> livePage = addPage(QStringLiteral("mainview"), live);
    QPointer<FakePage> playbackPage = addPage(QStringLiteral("playback"), playback);
    QPointer<FakePage> localPage = addPage(QStringLiteral("localplayback"), localPlayback);
    const int pages = m_window->openPages.size();

    m_answer = false;
    QVERIFY(!m_window->close());
    QCOMPARE(m_asked, QStringList { KVLanguage::text(text) });
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->openPages.size(), pages);
    QVERIFY(livePage && playbackPage && localPage);
    QCOMPARE(livePage->running, live);
    QCOMPARE(playbackPage->running, playback);
    QCOMPARE(localPage->running, localPlayback);
    QVERIFY(m_log.isEmpty());
}

void tst_WindowMain::shutdownRunsInOrder()
{
    addPage(QStringLiteral("mainview"), true);
    addPage(QStringLiteral("mainview"), false);
    addPage(QStringLiteral("playback"), true);
    addPage(QStringLiteral("localplayback"), true);
    auto* worker = new FakeWorker(&m_log);
    QThread* thread = m_window->workers()->start(worker, "doWork", "wmQuit");
    QTRY_COMPARE(worker->startedOn.load(), thread);
    QSignalSpy finished(thread, &QThread::finished);
    const QPointer<QThread> threadAlive(thread);
    QSignalSpy quit(m_window.get(), &Window_Main::quitSig);
    QSignalSpy recordStop(m_window.get(), &Window_Main::recordStop);
    connect(m_window.get(), &Window_Main::recordStop, this,
        [this] { m_log.append(QStringLiteral("recordStop")); });

    m_answer = true;
    QVERIFY(m_window->close());

    const QStringList expected { QStringLiteral("save layout"), QStringLiteral("stop previews"),
        QStringLiteral("stop mainview"), QStringLiteral("stop playback"), QStringLiteral("stop playback"),
        QStringLiteral("stop local playback"), QStringLiteral("stop localplayback"),
        QStringLiteral("recordStop"), QStringLiteral("stop recordings"), QStringLiteral("recordings stopped"),
        QStringLiteral("stop alarm actions"), QStringLiteral("alarm actions stopped"),
        QStringLiteral("close devices"), QStringLiteral("quit workers"), QStringLiteral("worker quit") };
    QCOMPARE(m_log, expected);
    QCOMPARE(quit.count(), 1);
    QCOMPARE(recordStop.count(), 1);
    // Quit and joined: no worker thread is left running.
    QCOMPARE(finished.count(), 1);
    QVERIFY(threadAlive.isNull());
    QCOMPARE(m_window->workers()->threadCount(), 0);
    QVERIFY(!m_window->isVisible());
    // A quit signal after the close finds nothing left to stop.
    m_log.clear();
    m_window->stopForQuit();
    QVERIFY(m_log.isEmpty());
}

// A quit signal ends the loop without a close: without a question, everything is saved and
// stopped as an answered close does; once only, and not at all after a close did it.
void tst_WindowMain::quitSignalStopsRecordingsAndAlarmActionsOnce()
{
    addPage(QStringLiteral("mainview"), true);
    QSignalSpy recordStop(m_window.get(), &Window_Main::recordStop);
    m_window->stopForQuit();
    m_window->stopForQuit();
    const QStringList expected { QStringLiteral("save layout"), QStringLiteral("stop previews"),
        QStringLiteral("stop mainview"), QStringLiteral("stop recordings"),
        QStringLiteral("recordings stopped"), QStringLiteral("stop alarm actions"),
        QStringLiteral("alarm actions stopped"), QStringLiteral("close devices"),
        QStringLiteral("quit workers") };
    QCOMPARE(m_log, expected);
    QCOMPARE(recordStop.count(), 1);
    QVERIFY(m_asked.isEmpty());
}

void tst_WindowMain::lastRecorderReportReachesStatusTable_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("window closed") << true;
    QTest::newRow("quit signal") << false;
}

// A report the recorder queues just before its thread ends still reaches the status table, which
// owns its record: once the window is gone the event loop does not run again.
void tst_WindowMain::lastRecorderReportReachesStatusTable()
{
    QFETCH(bool, closed);
    KVLocalRecordOperator* recorder = KVLocalRecordOperator::existing();
    QVERIFY(recorder);
    QVERIFY(recorder->thread() != QThread::currentThread());
    KVGroupChannel channel;
    auto* results = new LocalRecordResults { 0, LocalRecordRecording };
    kvBlockingCall(recorder,
        [recorder, &channel, results] { emit recorder->localRecordStatusChanegeReq(&channel, results); });
    if (closed) {
        m_answer = true;
        QVERIFY(m_window->close());
    } else {
        m_window->stopForQuit();
    }
    m_window.reset();
    KVLocalRecordRunningInfoModel* table = KVLocalRecordRunningInfoModel::instance();
    QCOMPARE(table->statusOf(&channel), results);
    table->removeChannel(&channel);
}

void tst_WindowMain::lastPlaybackPageOfAKindCounts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("lastPlays");
    QTest::addColumn<int>("text");

    QTest::newRow("playback, the last plays") << QStringLiteral("playback") << true << 1293;
    QTest::newRow("playback, an earlier one plays") << QStringLiteral("playback") << false << 1296;
    QTest::newRow("local playback, the last plays") << QStringLiteral("localplayback") << true << 1294;
    QTest::newRow("local playback, an earlier one plays") << QStringLiteral("localplayback") << false << 1296;
}

// Of the playback pages of one kind, the close asks about and stops only the last in the
// open-page list (the client makes one of each; a second one is only met here).
void tst_WindowMain::lastPlaybackPageOfAKindCounts()
{
    QFETCH(QString, kind);
    QFETCH(bool, lastPlays);
    QFETCH(int, text);
    QPointer<FakePage> earlier = addPage(kind, !lastPlays);
    QPointer<FakePage> last = addPage(kind, lastPlays);
    QVERIFY(!m_window->close());
    QCOMPARE(m_asked, QStringList { KVLanguage::text(text) });
    m_answer = true;
    QVERIFY(m_window->close());
    QVERIFY(earlier && last);
    QVERIFY(!last->running);
    // The earlier page is neither asked about nor stopped.
    QCOMPARE(earlier->running, !lastPlays);
}

void tst_WindowMain::everyPlayingPageStopsAtTheEnd_data()
{
    QTest::addColumn<bool>("signalled");
    QTest::newRow("close question") << false;
    QTest::newRow("stop signal") << true;
}

// However the client ends - the close question answered yes, or the stop signal - every page
// still playing stops once: each live view, the playback page and the local playback page.
void tst_WindowMain::everyPlayingPageStopsAtTheEnd()
{
    QFETCH(bool, signalled);
    QList<QPointer<FakePage>> playing;
    for (const char* kind : { "mainview", "playback", "localplayback" }) {
        const int copies = qstrcmp(kind, "mainview") == 0 ? 2 : 1;
        for (int copy = 0; copy < copies; ++copy)
            playing.append(addPage(QString::fromLatin1(kind), true));
    }
    QPointer<FakePage> idle = addPage(QStringLiteral("mainview"), false);
    if (signalled) {
        m_window->stopForQuit();
        QVERIFY(m_asked.isEmpty());
    } else {
        m_answer = true;
        QVERIFY(m_window->close());
        QCOMPARE(m_asked, QStringList { KVLanguage::text(1292) });
    }
    for (const QPointer<FakePage>& page : std::as_const(playing)) {
        QVERIFY(page);
        QVERIFY2(!page->running, qPrintable(page->objectName()));
    }
    QCOMPARE(m_log.count(QStringLiteral("stop mainview")), 2);
    QCOMPARE(m_log.count(QStringLiteral("stop localplayback")), 1);
    // The shutdown step of that name, then the page.
    QCOMPARE(m_log.count(QStringLiteral("stop playback")), 2);
    QVERIFY(idle);
    // Ending again stops nothing twice.
    m_window->stopForQuit();
    QCOMPARE(m_log.count(QStringLiteral("stop mainview")), 2);
}

void tst_WindowMain::noQuestionAfterUpdateDownload()
{
    addPage(QStringLiteral("mainview"), true);
    m_window->setConfirmExit(false);
    QVERIFY(m_window->close());
    QVERIFY(m_asked.isEmpty());
    QVERIFY(m_log.contains(QStringLiteral("stop mainview")));
}

void tst_WindowMain::dockPlacedAtWindowBottom_data()
{
    QTest::addColumn<bool>("listsHidden");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("lists hidden") << true << QRect(0, 569, 800, 30);
    QTest::newRow("lists shown") << false << QRect(0, 370, 800, 230);
}

void tst_WindowMain::dockPlacedAtWindowBottom()
{
    QFETCH(bool, listsHidden);
    QFETCH(QRect, geometry);

    QWidget* dock = m_window->alarmDock();
    QVERIFY(dock);
    QCOMPARE(dock->objectName(), QStringLiteral("alarm"));
    if (!listsHidden) {
        QWidget* hide = dock->findChild<Widget_StatusBar*>()->m_pHideButton;
        QVERIFY(hide);
        QTest::mouseClick(hide, Qt::LeftButton);
    }
    m_window->resize(800, 600);
    QTRY_COMPARE(m_window->height(), 600);
    QCoreApplication::processEvents();
    QCOMPARE(dock->geometry(), geometry);
    QCOMPARE(m_window->contentFrame()->height(), 600);

    m_window->resize(1024, 768);
    QTRY_COMPARE(m_window->height(), 768);
    QCoreApplication::processEvents();
    QCOMPARE(dock->geometry().bottom(), listsHidden ? 768 - 2 : 768 - 1);
    const QImage shot = m_window->grab().toImage();
    // The bar is drawn along the bottom, the control panel above it, and the lists between them
    // only when they are shown.
    QWidget* bar = dock->findChild<Widget_StatusBar*>();
    QVERIFY(drawnIn(shot, QRect(bar->mapTo(m_window.get(), QPoint()), bar->size())));
    QVERIFY(drawnIn(shot, QRect(0, 0, m_window->width(), dock->y())));
    Widget_StatusWidget* lists = dock->findChild<Widget_StatusWidget*>();
    QCOMPARE(lists->isVisible(), !listsHidden);
    if (!listsHidden)
        QVERIFY(
            drawnIn(shot, QRect(lists->bottom()->mapTo(m_window.get(), QPoint()), lists->bottom()->size())));
    QVERIFY(KvTest::saveShot(shot,
        QStringLiteral("h1-main-window-%1.png")
            .arg(listsHidden ? QStringLiteral("bar") : QStringLiteral("lists"))));
}

void tst_WindowMain::maximisedDockIsATabAndComesBack()
{
    QWidget* dock = m_window->alarmDock();
    QWidget* max = dock->findChild<Widget_StatusBar*>()->m_pMaxButton;
    QVERIFY(max);
    QTest::mouseClick(max, Qt::LeftButton);
    Widget_TabWidget* tabs = m_window->tabWidget();
    QCOMPARE(tabs->stack()->currentWidget(), dock);
    QVERIFY(!max->isVisible());
    // The tab shows the whole dock: its type filter is drawn at the window's bottom once the
    // lists are laid out in their new place.
    QWidget* filter = dock->findChild<Widget_StatusWidget*>()->bottom();
    QCOMPARE(filter->mapTo(m_window.get(), QPoint(0, filter->height())).y(), m_window->height());
    const QRect filterShown(filter->mapTo(m_window.get(), QPoint()), filter->size());
    QImage shot;
    const auto filterDrawn = [&] {
        shot = m_window->grab().toImage();
        return drawnIn(shot, filterShown);
    };
    QTRY_VERIFY(filterDrawn());
    QVERIFY(KvTest::saveShot(shot, QStringLiteral("h1-alarm-tab.png")));

    // Closing the tab docks it at the bottom again, bar only as before.
    tabs->removeTab(tabs->pageOrder(dock));
    QTRY_COMPARE(dock->parentWidget(), m_window.get());
    QVERIFY(max->isVisible());
    QCOMPARE(dock->geometry(), QRect(0, m_window->height() - 31, m_window->width(), 30));
}

void tst_WindowMain::dockRestsWhileNothingChanges_data()
{
    QTest::addColumn<bool>("listsHidden");

    QTest::newRow("lists hidden") << true;
    QTest::newRow("lists shown") << false;
}

// Once the window is laid out, nothing moves, resizes or lays out the dock again while nothing
// changes: a client at rest does no work. The window wears the application's style sheet, as in
// the client (its frame has a border the dock lies over).
void tst_WindowMain::dockRestsWhileNothingChanges()
{
    QFETCH(bool, listsHidden);

    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    QWidget* dock = m_window->alarmDock();
    if (!listsHidden)
        QTest::mouseClick(dock->findChild<Widget_StatusBar*>()->m_pHideButton, Qt::LeftButton);
    turnEventLoop(20);
    // Owned by the dock, which goes with the window.
    auto* events = new GeometryEvents(dock);
    turnEventLoop(50);
    QCOMPARE(events->count, 0);
    const int h = m_window->height();
    QCOMPARE(dock->geometry(),
        listsHidden ? QRect(0, h - 31, m_window->width(), 30) : QRect(0, h - 230, m_window->width(), 230));
}

void tst_WindowMain::secondWindowKeepsMainPointer()
{
    QCOMPARE(Window_Main::instance(), m_window.get());
    QCOMPARE(KVViewPages::instance(), m_window.get());
    // The first window's workers run on threads of its own; a second window neither takes them
    // over nor ends them when it goes.
    QPointer<KVLocalRecordOperator> recorder = KVLocalRecordOperator::existing();
    QVERIFY(recorder);
    QThread* recorderThread = recorder->thread();
    QVERIFY(recorderThread != QThread::currentThread());
    QObject probe;
    probe.moveToThread(recorderThread);
    {
        Window_Main second;
        QCOMPARE(Window_Main::instance(), m_window.get());
        QCOMPARE(Window_Base::mainWindow(), m_window.get());
    }
    // Whatever the second window left for the recorder's thread has run by the time this has.
    kvBlockingCall(&probe, [] {});
    QVERIFY(recorder);
    QCOMPARE(recorder->thread(), recorderThread);
    QThread* here = QThread::currentThread();
    kvBlockingCall(&probe, [&probe, here] { probe.moveToThread(here); });
    QCOMPARE(Window_Main::instance(), m_window.get());
    m_window.reset();
    QCOMPARE(Window_Main::instance(), nullptr);
    QCOMPARE(KVViewPages::instance(), nullptr);
}

void tst_WindowMain::controlPanelReachesLiveView()
{
    Widget_ControlPanel* panel = m_window->controlPanel();
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QStringLiteral("controlpanel"));
    Q_EMIT panel->mainviewRequest();
    QWidget* current = m_window->tabWidget()->stack()->currentWidget();
    QVERIFY(current);
    QCOMPARE(current->objectName(), QStringLiteral("mainview"));
    QVERIFY(m_window->openPages.contains(current));
}

// The bar's alarm sound button switches the distributor's sound; without a distributor it is
// nothing.
void tst_WindowMain::alarmSoundButtonReachesDistributor()
{
    QWidget* bar = m_window->alarmDock()->findChild<Widget_StatusBar*>();
    QVERIFY(bar);
    QVERIFY(QMetaObject::invokeMethod(bar, "AlarmSoundClicked", Q_ARG(bool, true)));

    DevMsgDistributor::registerService();
    auto locator = std::make_unique<Model_ServiceLocator>();
    locator->createServices();
    DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor();
    QVERIFY(distributor);
    distributor->setAlarmSoundEnabled(false);
    QVERIFY(QMetaObject::invokeMethod(bar, "AlarmSoundClicked", Q_ARG(bool, true)));
    QVERIFY(distributor->isAlarmSoundEnabled());
    QVERIFY(QMetaObject::invokeMethod(bar, "AlarmSoundClicked", Q_ARG(bool, false)));
    QVERIFY(!distributor->isAlarmSoundEnabled());
}

QTEST_MAIN(tst_WindowMain)
#include "tst_window_main.moc"
