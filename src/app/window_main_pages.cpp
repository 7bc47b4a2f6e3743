// The main window's menus, the pages they open, and the windows and tabs kept across restarts.
#include "alarm/model_alarms.h"
#include "alarm/widget_alarmconfig.h"
#include "alarm/widget_statuswidget.h"
#include "app/cappupdate.h"
#include "app/cappupdateprompt.h"
#include "app/kvmainshutdown.h"
#include "app/window_main.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devicemanagement/widget_wizard.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "emap/widget_emap.h"
#include "liveview/widget_mainview.h"
#include "localplayback/videosearchwidget.h"
#include "localplayback/widget_filemanagement.h"
#include "localplayback/widget_local_playback.h"
#include "localplayback/widget_menu_openlog.h"
#include "localplayback/widget_menu_openpicture.h"
#include "localplayback/widget_menu_openvideo.h"
#include "localrecord/widhet_local_record_scheandmng.h"
#include "log/widget_log.h"
#include "mainwindow/about.h"
#include "mainwindow/kvalarmsubscriptions.h"
#include "mainwindow/kvpagekinds.h"
#include "mainwindow/kvplaceholderpage.h"
#include "mainwindow/layoutfilecheck.h"
#include "mainwindow/mainviewstatus.h"
#include "mainwindow/tabbar.h"
#include "mainwindow/viewstatus.h"
#include "mainwindow/widget_config.h"
#include "mainwindow/widget_controlpanel.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/windowstatus.h"
#include "playback/widget_playback.h"
#include "playback/widget_playback_filedownload.h"
#include "playback/widget_playback_video.h"
#include "remoteconfig/pages/widget_ftp_upgrade.h" // firmware upgrade
#include "users/kvusertable.h"
#include "users/widget_account_login.h"
#include "users/widget_accountmanagement.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QUrl>

namespace {

// Icon and tab title of each page kind, in ViewStatus::ViewType order.
struct PageLook
{
    // Icon name without path; themedIcon turns it into a full path through the service locator.
    const char* icon;
    // A text number for KVLanguage::text, looked up each time the title is needed, so the table
    // itself holds no translated text.
    int title;
};
// pageIcon and pageTitle index this table directly with the view type, so a new kind needs its row
// at the matching position. A row left out at the end still compiles, but gives a null icon name
// and title 0; a row too many does not compile.
constexpr PageLook kPageLooks[ViewStatus::ViewTypeCount] = {
    { "controlpanel", 1311 },
    { "mainview", 1297 },
    { "playback", 1298 },
    { "importgroup", 1300 },
    { "log", 1301 },
    { "account", 1302 },
    { "device", 1303 },
    { "filemanagement", 1304 },
    { "emap-manager", 1305 },
    { "local_playback", 1306 },
    { "local_record_schedule", 1307 },
    { "alarm-config", 1325 },
};
// The alarm linkage page as the layout restore titles it.
constexpr int kRestoredAlarmConfigTitle = 1308;
// Replaces the table's 1298 as the playback tab title in one edition. The menu entry for playback
// uses this same text 1299 in all editions.
constexpr int kPlaybackTitleOfPellundra = 1299;
// The menu and the control panel add live-view pages only while fewer exist.
constexpr int kMostLiveViewPages = 4;
// The window size the first-start position is worked out for. It also stands in for the screen
// size when there is no primary screen.
constexpr QSize kFirstStartSize(1024, 768);
// Compared as a whole size, both for the checked size entry and at restore: a saved 1280x1000 does
// not match and gets the 1024x768 choice.
constexpr QSize kLargeSize(1280, 1024);
// The menu entry and the window of the log viewer.
constexpr int kOpenLogText = 9100;
constexpr int kLogViewerTitle = 1335;

// The process-wide video player; made once, kept for the whole run.
QPointer<Dialog_Base> g_videoPlayerDialog;

// The name is read as Latin-1, so the icon names in the table and in the menu code must stay plain
// ASCII or Latin-1.
QIcon themedIcon(const char* name)
{
    return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name)));
}

// May return null. Callers test the pointer before reading a flag, and without settings they take
// the default branch.
KVAppSettings* settings()
{
    return Model_ServiceLocator::appSettings();
}

// Takes a text number, not a string. With no message helper registered the message is dropped
// silently.
void showMessage(int text)
{
    if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
        helper->showMessage(KVLanguage::text(text));
}

} // namespace

// --- Menus ---------------------------------------------------------------------------------------

void Window_Main::createMenuBar()
{
    // The page kinds are registered before the first action exists, because createPage asks
    // KvPageKinds for the host of each page it makes.
    installPageHosts();
    // Without settings all three edition flags are false, which builds the menus with local
    // recording, local playback and maps but without the manual entry.
    KVAppSettings* s = settings();
    const bool obrant = s && s->isObrant;
    const bool tamsel = s && s->isTamsel;
    const bool galvo = s && s->isGalvo;

    m_pMenuBar = new QMenuBar(this);
    m_pMenuBar->setObjectName(QStringLiteral("mainMenuBar"));
    // The order of these titles fixes the indexes used below: m_menus[0] carries text 1304 and
    // m_menus[4] carries 1315. Inserting a title in the middle would move the later entries into
    // the wrong menus.
    for (int title : { 1304, 1312, 1313, 1314, 1315 })
        m_menus.append(m_pMenuBar->addMenu(KVLanguage::text(title)));

    // Makes an action owned by the window and notes it in m_menuActions, but puts it in no menu.
    // That lets an edition leave an entry out below while its member pointer stays valid for
    // connectMenuActions.
    auto action = [this](int text, const char* icon) {
        auto* made = new QAction(themedIcon(icon), KVLanguage::text(text), this);
        m_menuActions.append(made);
        return made;
    };
    m_pOpenPictureAction = action(1316, "openpicture");
    m_pOpenVideoAction = action(1317, "openvideo");
    m_pOpenLogAction = action(kOpenLogText, "log");
    m_pExitAction = action(1319, "exit");
    m_pLockAction = action(1320, "lockmenu");
    m_pSwitchUserAction = action(1321, "switchuser");
    m_pSystemAction = action(1322, "system");
    m_pAccountAction = action(1328, "account");
    m_pImportAction = action(1329, "importgroup");
    m_pDeviceAction = action(910, "device");
    m_pFileAction = action(913, "filemanagement");
    m_pControlPanelAction = action(1311, "controlpanel");
    m_pMainViewAction = action(1297, "mainview");
    m_pPlaybackAction = action(1299, "playback");
    m_pLocalPlaybackAction = action(1306, "local_playback");
    m_pLocalRecordAction = action(1307, "local_record_schedule");
    m_pEmapAction = action(1327, "emap-manager");
    m_pWizardAction = action(1330, "openwizard");
    m_pManualAction = action(1331, "openmanual");
    m_pAboutAction = action(1332, "about");

    m_menus[0]->addAction(m_pOpenPictureAction);
    m_menus[0]->addAction(m_pOpenVideoAction);
    m_menus[0]->addAction(m_pOpenLogAction);
    m_menus[0]->addAction(m_pExitAction);

    m_menus[1]->addAction(m_pLockAction);
    m_menus[1]->addAction(m_pSwitchUserAction);
    m_menus[1]->addSeparator();
    m_menus[1]->addAction(m_pSystemAction);

    // The size and full screen entries come from accessors, not from the helper above, so they are
    // missing from m_menuActions and are not connected in connectMenuActions.
    m_menus[2]->addAction(size1024768Action());
    m_menus[2]->addAction(size12801024Action());
    m_menus[2]->addAction(fullScreenAction());
    m_menus[2]->addSeparator();
    m_menus[2]->addAction(m_pControlPanelAction);
    m_menus[2]->addAction(m_pMainViewAction);
    m_menus[2]->addAction(m_pPlaybackAction);
    // The editions without local recording, local playback and maps.
    if (!obrant && !tamsel) {
        // In the two editions that skip this, the actions still exist and are connected; they just
        // have no place in the menu. The map entry is tested separately below so that the file
        // entry keeps its position between them.
        m_menus[2]->addAction(m_pLocalRecordAction);
        m_menus[2]->addAction(m_pLocalPlaybackAction);
    }
    // Every edition keeps the pictures and videos saved on this computer.
    m_menus[2]->addAction(m_pFileAction);
    if (!obrant && !tamsel)
        m_menus[2]->addAction(m_pEmapAction);

    m_menus[3]->addAction(m_pAccountAction);
    m_menus[3]->addAction(m_pDeviceAction);
    m_menus[3]->addAction(m_pImportAction);

    m_menus[4]->addAction(m_pWizardAction);
    // The manual action is made for all editions but gets a menu entry in these two alone.
    if (obrant || galvo)
        m_menus[4]->addAction(m_pManualAction);
    m_menus[4]->addAction(m_pAboutAction);

    // The size the window starts with; full screen wins over any saved size.
    if (s && s->fullScreen.boolValue())
        checkSizeAction(fullScreenAction());
    else if (s && s->windowSize.sizeValue() == kLargeSize)
        checkSizeAction(size12801024Action());
    else
        checkSizeAction(size1024768Action());

    insertTitleBarWidget(m_pMenuBar);
}

void Window_Main::connectMenuActions()
{
    // Must run after createMenuBar, since a null action cannot be connected, and once only: these
    // are plain connections, so a second call would run each slot twice per click.
    connect(m_pOpenPictureAction, &QAction::triggered, this, &Window_Main::openPictureResponse);
    connect(m_pOpenVideoAction, &QAction::triggered, this, &Window_Main::openVideoResponse);
    connect(m_pOpenLogAction, &QAction::triggered, this, &Window_Main::openLogResponse);
    // Exit and lock go to slots of the base window instead of slots of this class, so changes to
    // closing or locking belong there.
    connect(m_pExitAction, &QAction::triggered, this, &Window_Base::CloseButtonClicked);
    connect(m_pLockAction, &QAction::triggered, this, &Window_Base::LockButtonClicked);
    connect(m_pSwitchUserAction, &QAction::triggered, this, &Window_Main::switchUserResponse);
    connect(m_pSystemAction, &QAction::triggered, this, &Window_Main::systemConfigureationResponse);
    connect(m_pAccountAction, &QAction::triggered, this, &Window_Main::accountResponse);
    connect(m_pImportAction, &QAction::triggered, this, &Window_Main::importResponse);
    connect(m_pDeviceAction, &QAction::triggered, this, &Window_Main::deviceResponse);
    connect(m_pFileAction, &QAction::triggered, this, &Window_Main::fileResponse);
    connect(m_pControlPanelAction, &QAction::triggered, this, &Window_Main::controlpanelResponse);
    connect(m_pMainViewAction, &QAction::triggered, this, &Window_Main::mainviewResponse);
    connect(m_pPlaybackAction, &QAction::triggered, this, &Window_Main::playbackResponse);
    connect(m_pLocalPlaybackAction, &QAction::triggered, this, &Window_Main::localplayBackResponse);
    connect(m_pLocalRecordAction, &QAction::triggered, this, &Window_Main::localRecordSchedule);
    connect(m_pEmapAction, &QAction::triggered, this, &Window_Main::eMapResponse);
    connect(m_pWizardAction, &QAction::triggered, this, &Window_Main::openwizardResponse);
    connect(m_pManualAction, &QAction::triggered, this, &Window_Main::openmanualResponse);
    connect(m_pAboutAction, &QAction::triggered, this, &Window_Main::openaboutResponse);
}

QList<QMenu*> Window_Main::menus() const
{
    return m_menus;
}

// --- Pages ---------------------------------------------------------------------------------------

// Every page kind tells the frame its host window; the pages of later issues are placeholders
// until their own classes land.
void Window_Main::installPageHosts()
{
    // The page classes share no common interface for their host window, and the accessors differ
    // in name (parentWindow, hostWidget, hostWindow). Registering a getter and a setter under the
    // page name lets the rest of the main window work through KvPageKinds without knowing the
    // class.
    KvPageKinds::installHost<Widget_Log>(
        QStringLiteral("log"), &Widget_Log::parentWindow, &Widget_Log::setParentWindow);
    KvPageKinds::installHost<Widget_AccountManagement>(QStringLiteral("account"),
        &Widget_AccountManagement::hostWidget, &Widget_AccountManagement::setHostWidget);
    // A kind installed already (a test's fake pages) is kept, as for live view.
    if (!KvPageKinds::installed(QStringLiteral("playback")).hostWindow) {
        KvPageKinds::installHost<Widget_Playback>(
            QStringLiteral("playback"), &Widget_Playback::parentWindow, &Widget_Playback::setParentWindow);
        // Run state is a second registration, a test for playing and a way to stop. It sits inside
        // the same check as the host, so a kind installed earlier keeps both of its parts and
        // never gets a mix.
        KvPageKinds::installRunState<Widget_Playback>(
            QStringLiteral("playback"), &Widget_Playback::isPlaying, &Widget_Playback::stopPlayback);
    }
    KvPageKinds::installHost<Widget_DeviceManagement>(QStringLiteral("device"),
        &Widget_DeviceManagement::parentWindow, &Widget_DeviceManagement::setParentWindow);
    if (!KvPageKinds::installed(QStringLiteral("mainview")).hostWindow)
        KvPageKinds::installHost<Widget_MainView>(
            QStringLiteral("mainview"), &Widget_MainView::parentWindow, &Widget_MainView::setParentWindow);
    // --- alarm linkage page and the release of its actions at close ---
    KvPageKinds::installHost<Widget_AlarmConfig>(QStringLiteral("alarmconfig"),
        &Widget_AlarmConfig::parentWindow, &Widget_AlarmConfig::setParentWindow);
    // A stopper installed before the window (tests) is kept, as the page kinds are.
    if (!KvMainShutdown::hasStopAlarmActions()) {
        // The alarm model is looked up when the stopper runs, not when it is installed. The lambda
        // therefore holds no pointer that could go stale, and does nothing if there is no model by
        // then.
        KvMainShutdown::setStopAlarmActions([] {
            if (Model_Alarms* alarms = Model_ServiceLocator::alarmsModel())
                alarms->stopAllAlarmActions();
        });
    }
    // --- e-map page ---
    KvPageKinds::installHost<widget_Emap>(
        QStringLiteral("emap"), &widget_Emap::parentWindow, &widget_Emap::setParentWindow);
    // --- import page ---
    KvPageKinds::installHost<Widget_Wizard_ImportGroup>(QStringLiteral("import"),
        &Widget_Wizard_ImportGroup::parentWindow, &Widget_Wizard_ImportGroup::setParentWindow);
    // Runs zero times while placeholderKinds returns an empty list. A kind added there is
    // registered here and gets a KvPlaceholderPage from the default branch of createPage.
    for (int viewType : placeholderKinds())
        KvPlaceholderPage::installKind(ViewStatus::pageNameOfViewType(viewType));
    // --- local playback page ---
    if (!KvPageKinds::installed(QStringLiteral("localplayback")).hostWindow) {
        KvPageKinds::installHost<widget_local_playback>(QStringLiteral("localplayback"),
            &widget_local_playback::hostWindow, &widget_local_playback::setHostWindow);
        KvPageKinds::installRunState<widget_local_playback>(
            QStringLiteral("localplayback"), &widget_local_playback::isPlaying, &widget_local_playback::stopAll);
    }
    // --- local file page ---
    KvPageKinds::installHost<Widget_FileManagement>(
        QStringLiteral("file"), &Widget_FileManagement::hostWindow, &Widget_FileManagement::setHostWindow);
    // A static function is handed over, so the search page can start the player without holding a
    // pointer to this window.
    VideoSearchWidget::setPlayerOpener(&Window_Main::showLocalPlayer);
    // --- local record page ---
    KvPageKinds::installHost<Widhet_Local_record_ScheAndMng>(QStringLiteral("localrecordschedule"),
        &Widhet_Local_record_ScheAndMng::parentWindow, &Widhet_Local_record_ScheAndMng::setParentWindow);
    // Record download dialog: opened from a playback tile, stopped by device notice 307
    Widget_Playback_Video::installDownloadOpener(&Widget_Playback_FileDownload::openForTile);
    Widget_Playback::installDownloadStopper(&Widget_Playback_FileDownload::stopBusyDownloadOf);
    // --- local file player and viewers ---
    Widget_StatusWidget::installPictureViewerMaker(&Widget_Menu_OpenPicture::viewerFor);
}

QList<int> Window_Main::placeholderKinds()
{
    // A kind listed here must have no case of its own in createPage, because the switch reaches
    // the placeholder branch only through its default.
    return {};
}

QIcon Window_Main::pageIcon(int viewType)
{
    // The check guards the array access: view types can come from a saved layout file, and an
    // unknown one gives an empty icon instead of a read outside the table.
    return ViewStatus::isKnownViewType(viewType) ? themedIcon(kPageLooks[viewType].icon) : QIcon();
}

QString Window_Main::pageTitle(int viewType)
{
    if (!ViewStatus::isKnownViewType(viewType))
        return QString();
    KVAppSettings* s = settings();
    // The edition is tested on each call, so tabs opened from the menu and tabs restored from the
    // layout file get the same playback title.
    if (viewType == ViewStatus::ViewTypePlayback && s && s->isPellundra)
        return KVLanguage::text(kPlaybackTitleOfPellundra);
    return KVLanguage::text(kPageLooks[viewType].title);
}

// Gives the member that remembers the single page of a kind, or null for kinds without one. Live
// view and map pages may exist several times, and the control panel is a member made elsewhere, so
// these three fall to the default. Each kind named here also needs a case in createPage, because
// openSinglePage uses the reference right after creating.
QPointer<QWidget>* Window_Main::pageReference(int viewType)
{
    switch (viewType) {
    case ViewStatus::ViewTypePlayback:
        return &m_pPlayback;
    case ViewStatus::ViewTypeImport:
        return &m_pImportGroup;
    case ViewStatus::ViewTypeLog:
        return &m_pLog;
    case ViewStatus::ViewTypeAccount:
        return &m_pAccount;
    case ViewStatus::ViewTypeDevice:
        return &m_pDevice;
    case ViewStatus::ViewTypeFile:
        return &m_pFile;
    case ViewStatus::ViewTypeLocalPlayback:
        return &m_pLocalPlayback;
    case ViewStatus::ViewTypeLocalRecordSchedule:
        return &m_pLocalRecord;
    case ViewStatus::ViewTypeAlarmConfig:
        return &m_pAlarmConfig;
    default:
        return nullptr;
    }
}

// Makes the page but shows it nowhere: the caller still has to put it into a window with addPage
// or addHiddenPage. Returns null for a kind without a case, such as the control panel, which is
// never created here.
QWidget* Window_Main::createPage(int viewType)
{
    QWidget* page = nullptr;
    switch (viewType) {
    case ViewStatus::ViewTypeMainView:
        page = new Widget_MainView(this);
        break;
    case ViewStatus::ViewTypeLog:
        page = new Widget_Log(this);
        break;
    case ViewStatus::ViewTypeAccount:
        page = new Widget_AccountManagement(this);
        break;
    case ViewStatus::ViewTypeDevice:
        page = new Widget_DeviceManagement(this);
        break;
    case ViewStatus::ViewTypePlayback:
        page = new Widget_Playback(this);
        break;
    // --- alarm linkage page ---
    case ViewStatus::ViewTypeAlarmConfig:
        page = new Widget_AlarmConfig(this);
        break;
    // --- e-map page ---
    case ViewStatus::ViewTypeEmap:
        page = new widget_Emap(this);
        break;
    // --- import page ---
    case ViewStatus::ViewTypeImport:
        page = new Widget_Wizard_ImportGroup(this);
        break;
    // --- local playback page ---
    case ViewStatus::ViewTypeLocalPlayback:
        page = new widget_local_playback(this);
        break;
    // --- local file page ---
    case ViewStatus::ViewTypeFile:
        page = new Widget_FileManagement(this);
        break;
    // --- local record page ---
    case ViewStatus::ViewTypeLocalRecordSchedule:
        page = new Widhet_Local_record_ScheAndMng(this);
        break;
    default:
        if (!placeholderKinds().contains(viewType))
            return nullptr;
        page = new KvPlaceholderPage(ViewStatus::pageNameOfViewType(viewType), pageTitle(viewType), this);
        break;
    }
    // The object name is how the page is recognised later: saveWindowLayout turns it back into the
    // view type, and eMapResponse finds map pages by it. A page without it would be left out of
    // the saved layout.
    page->setObjectName(ViewStatus::pageNameOfViewType(viewType));
    // Pages that take their host from the constructor's parent know it already; the others
    // learn it here.
    if (!KvPageKinds::hostWindow(page))
        KvPageKinds::setHostWindow(page, this);
    // The list entry and the reference are set together, since openSinglePage and the layout
    // restore accept a page as existing only when both agree.
    openPages.append(page);
    if (QPointer<QWidget>* reference = pageReference(viewType))
        *reference = page;
    return page;
}

// Does nothing for kinds that pageReference does not know, so live view, map and control panel
// need their own slots. An existing page is brought up in the window that hosts it now, which may
// be a detached one, and is not pulled back here.
void Window_Main::openSinglePage(int viewType)
{
    QPointer<QWidget>* reference = pageReference(viewType);
    if (!reference)
        return;
    // Two ways for a page to be gone: the QPointer is null once it is deleted, and a page taken
    // out of the list may still be alive for a while. In both cases a new one is made.
    if (!*reference || !openPages.contains(reference->data()))
        createPage(viewType);
    // Read only after createPage, which stores the new page through this same reference; a pointer
    // taken earlier would be the old page or null.
    QWidget* page = reference->data();
    auto* host = qobject_cast<Window_Base*>(KvPageKinds::hostWindow(page));
    if (!host)
        return;
    host->addPage(page, pageIcon(viewType), pageTitle(viewType));
}

void Window_Main::controlpanelResponse()
{
    // There is one control panel for the whole run of the window, so nothing is created here, and
    // it always goes to the main window.
    addPage(m_pControlPanel, pageIcon(ViewStatus::ViewTypeControlPanel),
        pageTitle(ViewStatus::ViewTypeControlPanel));
}

// Prefers live views already in the main window, then a new page, then an existing page elsewhere.
// With two live views in detached windows a third is made here; with four, the first of them is
// brought up in its own window.
void Window_Main::mainviewResponse()
{
    QList<QWidget*> liveViews;
    bool inMainWindow = false;
    for (QWidget* page : std::as_const(openPages)) {
        if (!qobject_cast<Widget_MainView*>(page))
            continue;
        liveViews.append(page);
        if (KvPageKinds::hostWindow(page) == this) {
            addPage(page, pageIcon(ViewStatus::ViewTypeMainView), pageTitle(ViewStatus::ViewTypeMainView));
            inMainWindow = true;
        }
    }
    if (inMainWindow)
        return;
    if (liveViews.size() < kMostLiveViewPages) {
        // createPage appends to openPages, so it is called after the loop over that list has
        // ended; appending inside it would invalidate the iteration.
        QWidget* page = createPage(ViewStatus::ViewTypeMainView);
        addPage(page, pageIcon(ViewStatus::ViewTypeMainView), pageTitle(ViewStatus::ViewTypeMainView));
        return;
    }
    // The list cannot be empty at this point: reaching it means at least kMostLiveViewPages live
    // views were found.
    if (auto* host = qobject_cast<Window_Base*>(KvPageKinds::hostWindow(liveViews.first())))
        host->addPage(liveViews.first(), pageIcon(ViewStatus::ViewTypeMainView),
            pageTitle(ViewStatus::ViewTypeMainView));
}

void Window_Main::playbackResponse()
{
    openSinglePage(ViewStatus::ViewTypePlayback);
}

void Window_Main::importResponse()
{
    openSinglePage(ViewStatus::ViewTypeImport);
}

void Window_Main::logResponse()
{
    openSinglePage(ViewStatus::ViewTypeLog);
}

void Window_Main::accountResponse()
{
    openSinglePage(ViewStatus::ViewTypeAccount);
}

void Window_Main::deviceResponse()
{
    openSinglePage(ViewStatus::ViewTypeDevice);
}

void Window_Main::fileResponse()
{
    openSinglePage(ViewStatus::ViewTypeFile);
}

void Window_Main::localplayBackResponse()
{
    openSinglePage(ViewStatus::ViewTypeLocalPlayback);
}

void Window_Main::localRecordSchedule()
{
    openSinglePage(ViewStatus::ViewTypeLocalRecordSchedule);
}

void Window_Main::AlarmConfigResponse()
{
    openSinglePage(ViewStatus::ViewTypeAlarmConfig);
}

// Map pages in other windows do not count: the main window always gets one.
void Window_Main::eMapResponse()
{
    bool inMainWindow = false;
    for (QWidget* page : std::as_const(openPages)) {
        if (page->objectName() == QLatin1String("emap") && KvPageKinds::hostWindow(page) == this) {
            addPage(page, pageIcon(ViewStatus::ViewTypeEmap), pageTitle(ViewStatus::ViewTypeEmap));
            inMainWindow = true;
        }
    }
    if (inMainWindow)
        return;
    // Unlike live view there is no upper limit here: each time the main window has no map page of
    // its own, a new one is made, however many other windows show.
    QWidget* page = createPage(ViewStatus::ViewTypeEmap);
    addPage(page, pageIcon(ViewStatus::ViewTypeEmap), pageTitle(ViewStatus::ViewTypeEmap));
}

// --- Dialogs -------------------------------------------------------------------------------------

void Window_Main::createViewerDialogs()
{
    // Made without a parent, so Qt does not delete this dialog together with the main window.
    m_pPictureDialog
        = new Dialog_Base(new Widget_Menu_OpenPicture(nullptr, nullptr), KVLanguage::text(1309), nullptr);
    // The shell sizes itself to its body; the viewer's window has a fixed size of its own.
    m_pPictureDialog->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    m_pPictureDialog->setFixedSize(800, 600);
    m_pPictureDialog->hide();
    // The player is shared by the process, so a second main window reuses the existing one.
    // m_pVideoPlayerDialog is set only in this branch and so tells whether this window is the one
    // that made it.
    if (!g_videoPlayerDialog) {
        auto* player = new Widget_Menu_OpenVideo(nullptr, nullptr);
        g_videoPlayerDialog = new Dialog_Base(player, KVLanguage::text(1310), nullptr);
        connect(g_videoPlayerDialog, &Dialog_Base::sendCloseReq, player, &Widget_Menu_OpenVideo::closeRsp);
        g_videoPlayerDialog->hide();
        m_pVideoPlayerDialog = g_videoPlayerDialog;
    }
    // A video's popup note plays its file here.
    Model_MsgHelper::setLocalPlayerOpener(&Window_Main::showLocalPlayer);
}

void Window_Main::openPictureResponse()
{
    if (m_pPictureDialog)
        m_pPictureDialog->show();
}

void Window_Main::openVideoResponse()
{
    // An empty file name shows the player without opening anything.
    showLocalPlayer(QString(), 0);
}

void Window_Main::openLogResponse()
{
    Dialog_Base dialog(new Widget_Menu_OpenLog(nullptr), KVLanguage::text(kLogViewerTitle), nullptr);
    // exec runs its own event loop and returns when the dialog is closed, so the dialog can live
    // on the stack.
    dialog.exec();
}

// Static, so it can serve as a plain callback for the search page and the popup notes. The
// position must not be negative, because it is converted to an unsigned value for the player.
void Window_Main::showLocalPlayer(const QString& file, qint64 position)
{
    // Requests that come before createViewerDialogs has run, or after the dialog is gone, are
    // ignored.
    if (!g_videoPlayerDialog)
        return;
    g_videoPlayerDialog->show();
    g_videoPlayerDialog->raise();
    if (file.isEmpty())
        return;
    if (auto* player = qobject_cast<Widget_Menu_OpenVideo*>(g_videoPlayerDialog->bodyWidget()))
        player->openFile(file, quint64(position));
}

Dialog_Base* Window_Main::videoPlayerDialog()
{
    return g_videoPlayerDialog;
}

Dialog_Base* Window_Main::pictureViewerDialog() const
{
    return m_pPictureDialog;
}

void Window_Main::switchUserResponse()
{
    KVUserTable users;
    // Switching needs somebody to switch to: with one account the user gets message 1336, with two
    // the login dialog opens.
    if (users.userCount() < 2) {
        showMessage(1336);
        return;
    }
    auto* login = new Widget_Account_Login();
    Dialog_Base dialog(login, KVLanguage::text(1321), nullptr);
    dialog.raise();
    dialog.activateWindow();
    login->setUserNameFocus();
    dialog.setStayOnTop(true);
    dialog.exec();
}

void Window_Main::systemConfigureationResponse()
{
    Widget_Config::showDialog(KVLanguage::text(1322), this);
}

// Opens the same configuration dialog as systemConfigureationResponse, under the title 1344
// instead of 1322.
void Window_Main::systemResponse()
{
    Widget_Config::showDialog(KVLanguage::text(1344), this);
}

// The wizard keeps nothing of its own: what the user added through it stays, however it ends.
void Window_Main::openwizardResponse()
{
    Dialog_Base dialog(new Widget_Wizard(nullptr), KVLanguage::text(1337), nullptr);
    dialog.exec();
}

void Window_Main::openmanualResponse()
{
    KVAppSettings* s = settings();
    if (s && s->companyName == QLatin1String("Pellundra"))
        return;
    QString path = QCoreApplication::applicationFilePath();
    // Keeps the folder with its final slash: for C:/App/client.exe the last slash is at index 6,
    // so the first 7 characters, C:/App/, remain and the file name can be appended directly.
    path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    // The conditional binds looser than the && before it, so the whole test picks the file name.
    // Without settings the general English manual is opened.
    path += s && s->isGalvo ? QStringLiteral("QT_Orvik-Surveillance_client.pdf")
                            : QStringLiteral("USER_MANUAL_EN.pdf");
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QDesktopServices::openUrl(QUrl(QStringLiteral("file:///") + path));
}

void Window_Main::openaboutResponse()
{
    Dialog_Base dialog(new About(), KVLanguage::text(1332), nullptr);
    dialog.activateWindow();
    dialog.exec();
}

void Window_Main::triggerWizard()
{
    // Goes through the action, so the start of the program and the menu entry run the same slot.
    // Before createMenuBar the pointer is null and nothing happens.
    if (m_pWizardAction)
        m_pWizardAction->trigger();
}

void Window_Main::showPendingFtpUpgrade()
{
    // firmware upgrade: from now on the list may pop up, at once when recorders wait in it
    Widget_Ftp_Upgrade::setPopupAllowed(true);
}

// --- Application update --------------------------------------------------------------------------

// The prompt asks, shows the progress and goes with the window, stopping the updater's thread;
// an installer that runs at exit closes the window without asking.
void Window_Main::startUpdateCheck()
{
    CAppUpdate* updater = CAppUpdate::instance();
    // One prompt at a time. The QPointer clears itself when the prompt is destroyed, so a later
    // call can start a new check.
    if (!updater || m_pUpdatePrompt)
        return;
    auto* prompt = new CAppUpdatePrompt(this);
    m_pUpdatePrompt = prompt;
    connect(prompt, &CAppUpdatePrompt::closeWindowRequest, this, [this] {
        // Set before close(), because the close event runs inside that call and must already find
        // the question switched off.
        setConfirmExit(false);
        close();
    });
    connect(prompt, &CAppUpdatePrompt::updateOrNotRequest, this, &Window_Main::updateOrNotRequest);
    // Started last, so that a request sent right at the start finds its connections in place.
    prompt->start(updater);
}

void Window_Main::updateCommandResponse(int code)
{
    // The prompt is kept as a plain QObject pointer, hence the cast. When no check is running the
    // cast gives null and the call is dropped, as in the two slots below.
    if (auto* prompt = qobject_cast<CAppUpdatePrompt*>(m_pUpdatePrompt))
        prompt->updateCommandResponse(code);
}

void Window_Main::downloadAppFinishResponse(const QString& path)
{
    if (auto* prompt = qobject_cast<CAppUpdatePrompt*>(m_pUpdatePrompt))
        prompt->downloadAppFinishResponse(path);
}

void Window_Main::closeUpdateResponse()
{
    if (auto* prompt = qobject_cast<CAppUpdatePrompt*>(m_pUpdatePrompt))
        prompt->closeUpdateResponse();
}

// --- Window and view layout ----------------------------------------------------------------------

void Window_Main::saveWindowLayout()
{
    // The alarm subscriptions are stored along with the layout; restoreWindowLayout reads them
    // back with the matching restore call.
    KvAlarmSubscriptions::save();

    // createPage never lists the control panel, so it is added here for its tab to be saved as
    // well. This has to happen before the loops below, which must not see the list change.
    if (m_pControlPanel && !openPages.contains(m_pControlPanel))
        openPages.append(m_pControlPanel);

    // Two lists in step: windowOfRecord[i] is the window that windows[i] describes. The first pass
    // makes one record per window, the second finds the record of each page by this index.
    QList<WindowStatus> windows;
    QList<QWidget*> windowOfRecord;
    for (QWidget* page : std::as_const(openPages)) {
        auto* window = qobject_cast<Window_Base*>(page->window());
        if (!window || windowOfRecord.contains(window))
            continue;
        WindowStatus record;
        // The size is taken from the normal geometry, so a full screen window is saved with the
        // size it returns to, while the position is where the window is now, counted from the
        // primary screen's corner.
        const QRect normal = window->normalGeometry();
        QPoint topLeft = window->mapToGlobal(QPoint(0, 0));
        if (QScreen* primary = QGuiApplication::primaryScreen())
            topLeft -= primary->geometry().topLeft();
        record.windowGeometry = QRect(topLeft, normal.size());
        record.isFullScreen = window->isFullScreen() || window->fullScreen;
        record.isCurWindow = window->isActiveWindow();
        record.isMainWindow = !window->detached;
        // The index of the last visible tab: three tabs give 2. At restore, a page whose order is
        // above this number is added hidden.
        record.maxTabIndex = window->tabBar()->count() - 1;
        windows.append(record);
        windowOfRecord.append(window);
        // Hidden only after the record is filled, because a hidden window is no longer the active
        // one and isCurWindow would be lost.
        window->hide();
    }

    for (QWidget* page : std::as_const(openPages)) {
        auto* window = qobject_cast<Window_Base*>(page->window());
        const qsizetype index = windowOfRecord.indexOf(window);
        // Also covers a page whose top window is not a Window_Base: the cast gives null, and null
        // was never put in the list.
        if (index < 0)
            continue;
        ViewStatus view;
        view.viewType = ViewStatus::viewTypeOfPage(page->objectName());
        if (!ViewStatus::isKnownViewType(view.viewType))
            continue;
        TabBar* bar = window->tabBar();
        const int current = bar->currentIndex();
        // The test for a negative index comes first because a bar without tabs has no current page
        // to ask for.
        view.isCurView = current >= 0 && bar->pageAt(current) == page;
        view.order = window->tabWidget()->pageOrder(page);
        // Two kinds save more than their place: a live view its view state, a map page the map it
        // shows. The restore hands both back after the page is added.
        if (auto* liveView = qobject_cast<Widget_MainView*>(page))
            view.mainViews.append(liveView->saveViewState());
        else if (auto* map = qobject_cast<widget_Emap*>(page))
            view.emapIds.append(map->currentMapId());
        windows[index].views.append(view);
    }
    saveLayoutFile(windows);
}

void Window_Main::restoreWindowLayout()
{
    const QList<WindowStatus> windows = LayoutFileCheck::checked(loadLayoutFile());
    // Nothing usable to restore is treated as a first start, which also subscribes to the alarms
    // of all devices instead of restoring a saved choice.
    if (windows.isEmpty()) {
        restoreFirstStartLayout();
        return;
    }
    KvAlarmSubscriptions::restore();
    // A copy of the record on purpose: its views are sorted in place, while the loaded list is
    // const.
    for (WindowStatus record : windows) {
        LayoutFileCheck::sortByOrder(record.views);
        // A window of its own is made with its first page: a damaged or edited file whose
        // record would leave it empty makes no frameless window over this one.
        Window_Base* host = nullptr;
        // Runs its work once per record, since host is set from then on. Callers can therefore
        // call it before each page, and beginRestore is called once for each window that
        // endRestore closes below.
        const auto prepareHost = [this, &record, &host] {
            if (host)
                return;
            host = this;
            if (!record.isMainWindow) {
                host = new Window_Base();
                host->makeDetached();
            }
            // A record without a geometry gets the centred first-start position. The size mode is
            // chosen afterwards, with full screen winning over any saved size, as for the checked
            // menu entry.
            if (!record.windowGeometry.isNull())
                host->setGeometry(record.windowGeometry);
            else
                host->move(firstStartPosition());
            if (record.isFullScreen)
                host->showFullScreenResponse();
            else if (record.windowGeometry.size() == kLargeSize)
                host->show12801024Response();
            else
                host->show1024768Response();
            host->show();
            host->tabWidget()->beginRestore();
        };
        // The main window is placed and shown even when its record holds no views; only detached
        // windows wait for a first page.
        if (record.isMainWindow)
            prepareHost();

        int current = 0;
        for (int k = 0; k < record.views.size(); ++k) {
            const ViewStatus& view = record.views.at(k);
            // The current tab is set again after each added page, so the last call decides. With
            // three views of which the second is current, the calls pass 0, 1, 1.
            if (view.isCurView)
                current = k;
            // The control panel goes to the main window whichever record names it, so no host is
            // prepared for it. In a detached window's record it may come first, and then host is
            // still null.
            if (view.viewType == ViewStatus::ViewTypeControlPanel) {
                controlpanelResponse();
                if (host)
                    host->tabBar()->setCurrentIndex(current);
                continue;
            }
            // A page that exists once is made once, however often the file names it.
            if (QPointer<QWidget>* single = pageReference(view.viewType);
                single && *single && openPages.contains(single->data()))
                continue;
            if (!ViewStatus::isKnownViewType(view.viewType))
                continue;
            prepareHost();
            if (QWidget* page = createPage(view.viewType)) {
                // A map page keeps the main window as its host: the map entry of the menu finds
                // it there and brings it home.
                if (view.viewType == ViewStatus::ViewTypeEmap)
                    page->setParent(host);
                else
                    KvPageKinds::setHostWindow(page, host);
                const QString title = view.viewType == ViewStatus::ViewTypeAlarmConfig
                    ? KVLanguage::text(kRestoredAlarmConfigTitle)
                    : pageTitle(view.viewType);
                // Example: with three visible tabs maxTabIndex is 2, so orders 0 to 2 become tabs
                // and order 3 is added as a hidden page.
                if (view.order > record.maxTabIndex)
                    host->addHiddenPage(page, pageIcon(view.viewType), title);
                else
                    host->addPage(page, pageIcon(view.viewType), title);
                if (auto* liveView = qobject_cast<Widget_MainView*>(page)) {
                    for (const MainViewStatus& state : view.mainViews)
                        liveView->restoreViewState(state);
                } else if (auto* map = qobject_cast<widget_Emap*>(page)) {
                    for (int mapId : view.emapIds)
                        map->showMap(mapId);
                }
            }
            host->tabBar()->setCurrentIndex(current);
        }
        // host is null when a detached record gave no page, and then there is no beginRestore to
        // close.
        if (host)
            host->tabWidget()->endRestore();
    }
}

// Centres a 1024x768 window on the primary screen: 1920x1080 gives 448, 156. On 800x600 the result
// is -112, 0, since the top is held at 0 to keep the title bar in reach.
QPoint Window_Main::firstStartPosition()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a screen the difference is zero both ways, so the position becomes 0, 0.
    const QSize screen = primary ? primary->geometry().size() : kFirstStartSize;
    // Not clamped to the left: a screen narrower than the window leaves it cut on both sides.
    return QPoint((screen.width() - kFirstStartSize.width()) / 2,
        qMax(0, (screen.height() - kFirstStartSize.height()) / 2));
}

void Window_Main::restoreFirstStartLayout()
{
    // The first start opens the control panel alone; the other pages come from the menus.
    controlpanelResponse();
    move(firstStartPosition());
    show1024768Response();
    // There is no saved choice of subscriptions to restore here, so the alarms start with all
    // devices.
    KvAlarmSubscriptions::subscribeEveryDevice();
}
