#include "app/window_main.h"

#include "alarm/kvalarmdockaccess.h"
#include "alarm/kvdockwidget.h"
#include "alarm/model_alarms.h"
#include "alarm/widget_statusbar.h"
#include "alarm/widget_statuswidget.h"
#include "app/kvmainshutdown.h"
#include "app/kvremoteconfigopeners.h" // remote configuration dialog
#include "app/kvworkerthreads.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "emap/widget_emap.h" // e-map page
#include "liveview/widget_mainview.h"
#include "localrecord/kvlocaldiskinfo.h"
#include "localrecord/kvlocalrecordoperator.h" // scheduled recorder
#include "localrecord/kvlocalrecordrunninginfomodel.h" // scheduled recorder
#include "localrecord/kvtreemodel.h"
#include "log/kvlogwriter.h"
#include "mainwindow/kvclosequestion.h"
#include "mainwindow/kvlocalfilesbridge.h"
#include "mainwindow/kvpagekinds.h"
#include "mainwindow/widget_controlpanel.h"
#include "mainwindow/widget_tabwidget.h"
#include "widgets/model_msghelper.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QShortcut>

#include <functional>

namespace {

Q_LOGGING_CATEGORY(lcWindowMain, "kv.app")

// The alarm area's dock, bar and lists.
using AlarmDock = KvDockWidget;
using AlarmBar = Widget_StatusBar;
using AlarmLists = Widget_StatusWidget;

constexpr int TextStopLiveAndPlayback = 1292;
constexpr int TextStopLive = 1290;
constexpr int TextStopPlayback = 1293;
constexpr int TextStopLocalPlayback = 1294;
constexpr int TextExit = 1296;
constexpr int TextDiskFull = 1333;
constexpr int TextRecordPathAdded = 1334;
constexpr int TextAlarmTab = 1338;

// The bar alone, one pixel above the window's bottom; bar and lists down to the bottom.
constexpr int DockBarHeight = 30;
constexpr int DockFullHeight = 230;

Window_Main* s_mainWindow = nullptr;

// The dock is laid over the window's bottom, yet sits in the window's layout (where the frame
// puts it back when its tab closes): whenever the layout moves it, it goes back to its place.
class DockPlacement : public QObject
{
public:
    DockPlacement(QWidget* dock, std::function<QRect()> place)
        : QObject(dock)
        , m_place(std::move(place))
    {
        dock->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            auto* dock = static_cast<QWidget*>(watched);
            const QRect place = m_place();
            if (place.isValid() && dock->geometry() != place)
                dock->setGeometry(place);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QRect()> m_place;
};

void showMessage(int text)
{
    if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
        helper->showMessage(KVLanguage::text(text));
}

} // namespace

Window_Main::Window_Main(QWidget* parent)
    : Window_Base(parent)
{
    m_confirmExit = true;
    installPageKinds();
    installRemoteConfigOpeners(); // remote configuration dialog
    createWorkers();
    createBarsAndDock();
    resize(1024, 768);
    restoreWindowLayout();
    // A first start (or a layout that kept nothing) opens on the control panel.
    if (tabWidget()->pages().isEmpty())
        controlpanelResponse();
    connectSignals();
    addShortcuts();
    if (!s_mainWindow) {
        s_mainWindow = this;
        // The live-view tree's device menu opens the device list in this window.
        Widget_MainView::setDevicePageOpener([] {
            if (s_mainWindow)
                s_mainWindow->deviceResponse();
        });
        Window_Base::setMainWindow(this);
        KVViewPages::setInstance(this);
    }
}

Window_Main::~Window_Main()
{
    qCDebug(lcWindowMain) << "~Window_Main";
    // Nothing may reach a window that is gone.
    if (s_mainWindow == this) {
        s_mainWindow = nullptr;
        if (Window_Base::mainWindow() == this)
            Window_Base::setMainWindow(nullptr);
    }
    if (KVViewPages::instance() == this)
        KVViewPages::setInstance(nullptr);
    // The workers must not outlive the window that quit them.
    m_pWorkers->joinAll();
    deliverRecorderReports();
    // The picture viewer has no parent (it is a window of its own) and lives as long as this one.
    delete m_pPictureDialog;
    m_pPictureDialog = nullptr;
    // The player stops its file as it goes, while the library still runs.
    delete m_pVideoPlayerDialog.data();
}

Window_Main* Window_Main::instance()
{
    return s_mainWindow;
}

QList<QObject*> Window_Main::pages() const
{
    QList<QObject*> list;
    list.reserve(openPages.size());
    for (QWidget* page : openPages)
        list.append(page);
    return list;
}

void Window_Main::createWorkers()
{
    m_dockAutoHide = false;
    m_alarmListsHidden = true;
    createViewerDialogs();
    m_pWorkers = new KvWorkerThreads(this);

    // Log writer: it hosts its own thread, which the exit sequence ends after the exit entry.
    KVLogWriter::startThread();
    m_pWorkers->addQuitOnly(KVLogWriter::instance(), "wmQuit");

    // Local record index: the record-file rows by channel and the local playback tree.
    KVTreeModel::instance()->init();

    // Disk-space monitor: warns from its own thread while the video folder's volume runs short.
    // The settings dialog reaches it (and the save paths) through the local-files bridge.
    KVLocalDiskInfo* diskMonitor = KVLocalDiskInfo::instance();
    connect(diskMonitor, &KVLocalDiskInfo::showMessageRequest, this, &Window_Main::ShowMessage);
    m_pWorkers->start(diskMonitor, "doWork", "wmQuit");
    KVLocalFilesBridge::install<KVTreeModel, KVLocalDiskInfo>();

    // --- scheduled recorder ---
    // Its passes run on a thread of its own; the status table hears its reports (made before the
    // table, whose start-up check may already resume it). The close stops its files directly.
    KVLocalRecordOperator* recorder = KVLocalRecordOperator::instance();
    connect(recorder, &KVLocalRecordOperator::localRecordStatusChanegeReq,
        KVLocalRecordRunningInfoModel::instance(),
        &KVLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
    connect(this, &Window_Main::recordStop, recorder, &KVLocalRecordOperator::quitWork);
    if (!KvMainShutdown::hasStopRecordings()) {
        KvMainShutdown::setStopRecordings([] {
            if (KVLocalRecordOperator* running = KVLocalRecordOperator::existing())
                running->stopAllRecords();
        });
    }
    m_pWorkers->start(recorder, "doWork", "quitWork");
}

void Window_Main::createBarsAndDock()
{
    createMenuBar();

    m_pControlPanel = new Widget_ControlPanel(this);
    m_pControlPanel->setObjectName(QStringLiteral("controlpanel"));

    auto* bar = new AlarmBar(m_dockAutoHide, m_alarmListsHidden);
    m_pStatusBar = bar;
    auto* lists = new AlarmLists(this);
    lists->setColumnWidth();
    m_pAlarmLists = lists;
    auto* dock = new AlarmDock(this);
    dock->setObjectName(QStringLiteral("alarm"));
    dock->setBarWidget(bar);
    dock->setContentWidget(lists);
    m_pDock = dock;
    KVAlarmDockAccess::install();
    layout()->addWidget(dock);
    new DockPlacement(dock, [this] { return dockPlace(); });
    btnHideClicked(m_alarmListsHidden);
}

void Window_Main::connectSignals()
{
    connect(this, &Window_Base::closeWindowRequest, this, &Window_Main::closeResponse);
    connectMenuActions();

    auto* bar = static_cast<AlarmBar*>(m_pStatusBar);
    connect(bar, &AlarmBar::AlarmClicked, this, &Window_Main::btnAlarmClicked);
    connect(bar, &AlarmBar::ClearClicked, this, &Window_Main::btnClearClicked);
    connect(bar, &AlarmBar::AutoHideClicked, this, &Window_Main::btnAutoHideClicked);
    connect(bar, &AlarmBar::MaxClicked, this, &Window_Main::btnMaxClicked);
    connect(bar, &AlarmBar::HideClicked, this, &Window_Main::btnHideClicked);
    connect(static_cast<AlarmDock*>(m_pDock), &AlarmDock::hide, bar, &AlarmBar::setAutoHide);
    connect(bar, &AlarmBar::AlarmSoundClicked, this, &Window_Main::btnAlarmSoundClicked);

    Widget_ControlPanel* panel = m_pControlPanel;
    connect(panel, &Widget_ControlPanel::mainviewRequest, this, &Window_Main::mainviewResponse);
    connect(panel, &Widget_ControlPanel::playbackRequest, this, &Window_Main::playbackResponse);
    connect(panel, &Widget_ControlPanel::logRequest, this, &Window_Main::logResponse);
    connect(panel, &Widget_ControlPanel::accountRequest, this, &Window_Main::accountResponse);
    connect(panel, &Widget_ControlPanel::deviceRequest, this, &Window_Main::deviceResponse);
    connect(panel, &Widget_ControlPanel::systemRequest, this, &Window_Main::systemResponse);
    connect(panel, &Widget_ControlPanel::importRequest, this, &Window_Main::importResponse);
    connect(panel, &Widget_ControlPanel::fileRequest, this, &Window_Main::fileResponse);
    connect(panel, &Widget_ControlPanel::eMapRequest, this, &Window_Main::eMapResponse);
    connect(panel, &Widget_ControlPanel::localRecordScheduleReq, this, &Window_Main::localRecordSchedule);
    connect(panel, &Widget_ControlPanel::localPlayBackRequest, this, &Window_Main::localplayBackResponse);
    connect(panel, &Widget_ControlPanel::AlarmConfigReq, this, &Window_Main::AlarmConfigResponse);
}

// The live-view page's host window and running video, as the window frame and the close
// event ask them; the page's own area cannot, sitting above the frame's.
void Window_Main::installPageKinds()
{
    const QString kind = QStringLiteral("mainview");
    if (KvPageKinds::installed(kind).hostWindow)
        return;
    KvPageKinds::installHost(kind, &Widget_MainView::parentWindow, &Widget_MainView::setParentWindow);
    KvPageKinds::installRunState(kind, &Widget_MainView::hasOpenedVideo, &Widget_MainView::stopAllPreview);
}

// Ctrl+L locks the client, Ctrl+U opens the user list.
void Window_Main::addShortcuts()
{
    auto* lock = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(lock, &QShortcut::activated, this, &Window_Main::lockScreen);
    auto* users = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_U), this);
    connect(users, &QShortcut::activated, this, &Window_Main::accountResponse);
}

void Window_Main::lockScreen()
{
    LockButtonClicked();
}

void Window_Main::closeResponse()
{
    close();
}

void Window_Main::ShowMessage(const QString& drive)
{
    Q_UNUSED(drive)
    showMessage(TextDiskFull);
}

void Window_Main::addLocalRecordSavepathRes()
{
    showMessage(TextRecordPathAdded);
}

void Window_Main::btnAlarmClicked()
{
    static_cast<AlarmLists*>(m_pAlarmLists)->setCurrentIndex(0);
}

void Window_Main::btnEventClicked()
{
    static_cast<AlarmLists*>(m_pAlarmLists)->setCurrentIndex(1);
}

void Window_Main::btnClearClicked()
{
    if (Model_Alarms* alarms = Model_ServiceLocator::alarmsModel())
        alarms->clearAlarms();
    static_cast<AlarmLists*>(m_pAlarmLists)->setColumnWidth();
}

void Window_Main::btnAutoHideClicked(bool autoHide)
{
    Q_UNUSED(autoHide)
}

void Window_Main::btnMaxClicked()
{
    auto* bar = static_cast<AlarmBar*>(m_pStatusBar);
    bar->setDockButtonsVisible(false);
    bar->maximised = true;
    static_cast<AlarmDock*>(m_pDock)->contentWidget()->show();
    contentFrame()->layout()->setContentsMargins(0, 0, 0, 0);
    addPage(m_pDock, QIcon(Model_ServiceLocator::iconPath(QStringLiteral("mainview"))),
        KVLanguage::text(TextAlarmTab));
}

void Window_Main::btnHideClicked(bool hidden)
{
    // In a tab the dock belongs to the tab widget, which sizes it.
    if (static_cast<AlarmBar*>(m_pStatusBar)->maximised)
        return;
    static_cast<AlarmDock*>(m_pDock)->contentWidget()->setVisible(!hidden);
    m_pDock->setGeometry(dockPlace(hidden));
}

QRect Window_Main::dockPlace(bool hidden) const
{
    const int h = height();
    if (hidden)
        return QRect(0, h - 1 - DockBarHeight, width(), DockBarHeight);
    return QRect(0, h - DockFullHeight, width(), DockFullHeight);
}

// Where the dock belongs now; invalid while a tab holds it.
QRect Window_Main::dockPlace() const
{
    auto* bar = static_cast<AlarmBar*>(m_pStatusBar);
    if (bar->maximised || m_pDock->parentWidget() != this)
        return QRect();
    return dockPlace(bar->isBarHidden());
}

void Window_Main::btnAlarmSoundClicked(bool enabled)
{
    if (DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor())
        distributor->setAlarmSoundEnabled(enabled);
}

void Window_Main::resizeEvent(QResizeEvent* event)
{
    Window_Base::resizeEvent(event);
    contentFrame()->setFixedHeight(event->size().height());
    btnHideClicked(static_cast<AlarmBar*>(m_pStatusBar)->isBarHidden());
}

Window_Main::ClosingPages Window_Main::closingPages() const
{
    ClosingPages pages;
    for (QWidget* page : std::as_const(openPages)) {
        const QString kind = page->objectName();
        if (kind == QLatin1String("mainview")) {
            if (KvPageKinds::isRunning(page))
                pages.liveViews.append(page);
        } else if (kind == QLatin1String("playback")) {
            pages.playback = page;
        } else if (kind == QLatin1String("localplayback")) {
            pages.localPlayback = page;
        }
    }
    return pages;
}

void Window_Main::closeMapPreviews()
{
    for (QWidget* page : std::as_const(openPages)) {
        if (auto* map = qobject_cast<widget_Emap*>(page))
            map->closePreviewDialog();
    }
}

void Window_Main::closeEvent(QCloseEvent* event)
{
    if (!m_stoppedInOrder) {
        // The maps' live windows close before the question, whatever its answer.
        closeMapPreviews();
    }
    if (m_confirmExit && !m_stoppedInOrder) {
        const ClosingPages pages = closingPages();
        const bool liveRuns = !pages.liveViews.isEmpty();
        const bool playbackRuns = pages.playback && KvPageKinds::isRunning(pages.playback);
        const bool localPlaybackRuns = pages.localPlayback && KvPageKinds::isRunning(pages.localPlayback);
        int text = TextExit;
        if (liveRuns && playbackRuns)
            text = TextStopLiveAndPlayback;
        else if (liveRuns)
            text = TextStopLive;
        else if (playbackRuns)
            text = TextStopPlayback;
        else if (localPlaybackRuns)
            text = TextStopLocalPlayback;
        if (!KvCloseQuestion::ask(this, KVLanguage::text(text))) {
            event->ignore();
            return;
        }
    }
    shutDown();
    Window_Base::closeEvent(event);
    event->accept();
}

void Window_Main::shutDown()
{
    if (m_stoppedInOrder)
        return;
    m_stoppedInOrder = true;
    // Read after the question: while it was open, pages may have come or gone.
    const ClosingPages pages = closingPages();
    QWidget* playback = pages.playback && KvPageKinds::isRunning(pages.playback) ? pages.playback : nullptr;
    QWidget* localPlayback
        = pages.localPlayback && KvPageKinds::isRunning(pages.localPlayback) ? pages.localPlayback : nullptr;

    KvMainShutdown::step("save layout", [this] { saveWindowLayout(); });
    // --- e-map pages: their live windows go with the main window, and each stores its open
    // map (the layout above has noted which): the pages of other windows are never destroyed,
    // so their own end would not store it. ---
    for (QWidget* page : std::as_const(openPages)) {
        if (auto* map = qobject_cast<widget_Emap*>(page)) {
            map->closePreviewDialog();
            map->saveAndCloseMap();
        }
    }
    KvMainShutdown::step("stop previews", [&pages] {
        for (QWidget* page : pages.liveViews)
            KvPageKinds::stopRunning(page);
    });
    if (playback)
        KvMainShutdown::step("stop playback", [playback] { KvPageKinds::stopRunning(playback); });
    if (localPlayback)
        KvMainShutdown::step(
            "stop local playback", [localPlayback] { KvPageKinds::stopRunning(localPlayback); });
    Q_EMIT recordStop();
    KvMainShutdown::stopRecordings();
    KvMainShutdown::stopAlarmActions();
    KvMainShutdown::step("close devices", [] {
        if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel()) {
            for (KVDevice* device : devices->devices())
                device->closeConnection(false);
        }
    });
    KvMainShutdown::step("quit workers", [this] {
        Q_EMIT quitSig();
        m_pWorkers->quitAll();
        m_pWorkers->joinAll();
        deliverRecorderReports();
    });
}

void Window_Main::deliverRecorderReports()
{
    // What the recorder's last pass reported before its thread ended is still queued here, and
    // the event loop may not run again: each report carries a record that only the status
    // table frees.
    QCoreApplication::sendPostedEvents(KVLocalRecordRunningInfoModel::instance(), QEvent::MetaCall);
}

void Window_Main::stopForQuit()
{
    // As an answered exit question does: the layout is saved and everything stops in order.
    shutDown();
}
