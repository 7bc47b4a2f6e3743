#pragma once

#include "devices/kvviewpages.h"
#include "mainwindow/window_base.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

class QAction;
class QCloseEvent;
class QMenu;
class QMenuBar;
class QResizeEvent;
class Dialog_Base;
class KvWorkerThreads;
class Widget_ControlPanel;

// The client's main window: the first and principal window frame. It starts the background
// workers, carries the menu bar, the control panel and the alarm dock at its bottom, reopens
// the windows and tabs of the last run, owns the pages its menus open, and runs the shutdown
// of the whole client from its close event.
class Window_Main : public Window_Base, public KVViewPages
{
    Q_OBJECT

public:
    explicit Window_Main(QWidget* parent = nullptr);
    ~Window_Main() override;

    // The first main window made; never replaced by a second one.
    static Window_Main* instance();

    // KVViewPages: the open-page list.
    QList<QObject*> pages() const override;

    // Locks the client until somebody logs in (the title bar's lock button, Ctrl+L).
    void lockScreen();

    // Cleared when a downloaded update closes the window: then nothing is asked.
    bool confirmExit() const { return m_confirmExit; }
    void setConfirmExit(bool confirm) { m_confirmExit = confirm; }

    QWidget* alarmDock() const { return m_pDock; }
    KvWorkerThreads* workers() const { return m_pWorkers; }
    Widget_ControlPanel* controlPanel() const { return m_pControlPanel; }

public Q_SLOTS:
    void closeResponse();
    void ShowMessage(const QString& drive);
    void addLocalRecordSavepathRes();
    void btnAlarmClicked();
    void btnEventClicked();
    void btnClearClicked();
    void btnAutoHideClicked(bool autoHide);
    void btnMaxClicked();
    void btnHideClicked(bool hidden);
    void btnAlarmSoundClicked(bool enabled);

    // The process was asked to stop (a quit signal) without the window being closed: no
    // question, but the layout is saved and everything stops as an answered close does, while
    // the devices and channels still exist. Nothing after a close.
    void stopForQuit();

Q_SIGNALS:
    void quitSig();
    void recordStop();
    void updateOrNotRequest(bool accept);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createWorkers();
    void deliverRecorderReports();
    // The close's work after the question: save the layout, stop every running page, the
    // recordings, alarm actions, devices and workers. Once.
    void shutDown();
    // What the close asks about and stops: the live views that show video, and the last page
    // of each playback kind in the open-page list (each of those exists once).
    struct ClosingPages
    {
        QList<QWidget*> liveViews;
        QWidget* playback = nullptr;
        QWidget* localPlayback = nullptr;
    };
    ClosingPages closingPages() const;
    // The live-video windows opened from the maps of every e-map page close.
    void closeMapPreviews();
    void createBarsAndDock();
    void connectSignals();
    void addShortcuts();
    void installPageKinds();
    QRect dockPlace(bool hidden) const;
    QRect dockPlace() const;

    bool m_confirmExit = true;
    bool m_stoppedInOrder = false; // the close (or a quit signal) has stopped what runs
    bool m_dockAutoHide = false;
    bool m_alarmListsHidden = true;
    Widget_ControlPanel* m_pControlPanel = nullptr;
    // The alarm dock, its bar and its lists.
    QWidget* m_pDock = nullptr;
    QWidget* m_pStatusBar = nullptr;
    QWidget* m_pAlarmLists = nullptr;
    KvWorkerThreads* m_pWorkers = nullptr;

    // Menus and pages (window_main_pages.cpp)
public:
    // Called by the main function after show().
    void triggerWizard();
    void showPendingFtpUpgrade();
    void startUpdateCheck();

    // Shows the process-wide video player, playing the file from the position when one is named.
    static void showLocalPlayer(const QString& file, qint64 position);
    // The video player's and the picture viewer's windows (hidden until asked for).
    static Dialog_Base* videoPlayerDialog();
    Dialog_Base* pictureViewerDialog() const;

    // The saved windows and tabs: restored at construction, saved by the close event (which
    // also hides every window).
    void restoreWindowLayout();
    void saveWindowLayout();

public Q_SLOTS:
    void controlpanelResponse();
    void mainviewResponse();
    void playbackResponse();
    void importResponse();
    void logResponse();
    void accountResponse();
    void deviceResponse();
    void fileResponse();
    void eMapResponse();
    void localplayBackResponse();
    void localRecordSchedule();
    void AlarmConfigResponse();

    void openPictureResponse();
    void openVideoResponse();
    void openLogResponse();
    void switchUserResponse();
    void systemConfigureationResponse();
    void systemResponse();
    void openwizardResponse();
    void openmanualResponse();
    void openaboutResponse();

    void updateCommandResponse(int code);
    void downloadAppFinishResponse(const QString& path);
    void closeUpdateResponse();

public:
    // The five menus of the menu bar, in order.
    QList<QMenu*> menus() const;

private:
    // Builds the menu bar and its actions; createBarsAndDock places it in the title bar.
    void createMenuBar();
    // Connects every menu action to its slot (called from connectSignals).
    void connectMenuActions();
    // The process-wide viewer dialogs (called from createWorkers).
    void createViewerDialogs();

    // Pages by their kind (ViewStatus::ViewType).
    void installPageHosts();
    static QList<int> placeholderKinds();
    static QIcon pageIcon(int viewType);
    static QString pageTitle(int viewType);
    QPointer<QWidget>* pageReference(int viewType);
    // A new page of the kind, child of this window and hosted by it, in the open-page list.
    QWidget* createPage(int viewType);
    // Makes the single page of the kind current in its host window, creating it when needed.
    void openSinglePage(int viewType);
    void restoreFirstStartLayout();
    static QPoint firstStartPosition();

    QMenuBar* m_pMenuBar = nullptr;
    QList<QMenu*> m_menus;
    QList<QAction*> m_menuActions;
    QAction* m_pOpenPictureAction = nullptr;
    QAction* m_pOpenVideoAction = nullptr;
    QAction* m_pOpenLogAction = nullptr;
    QAction* m_pExitAction = nullptr;
    QAction* m_pLockAction = nullptr;
    QAction* m_pSwitchUserAction = nullptr;
    QAction* m_pSystemAction = nullptr;
    QAction* m_pAccountAction = nullptr;
    QAction* m_pImportAction = nullptr;
    QAction* m_pDeviceAction = nullptr;
    QAction* m_pFileAction = nullptr;
    QAction* m_pControlPanelAction = nullptr;
    QAction* m_pMainViewAction = nullptr;
    QAction* m_pPlaybackAction = nullptr;
    QAction* m_pLocalPlaybackAction = nullptr;
    QAction* m_pLocalRecordAction = nullptr;
    QAction* m_pEmapAction = nullptr;
    QAction* m_pWizardAction = nullptr;
    QAction* m_pManualAction = nullptr;
    QAction* m_pAboutAction = nullptr;
    QPointer<QWidget> m_pPlayback;
    QPointer<QWidget> m_pImportGroup;
    QPointer<QWidget> m_pLog;
    QPointer<QWidget> m_pAccount;
    QPointer<QWidget> m_pDevice;
    QPointer<QWidget> m_pFile;
    QPointer<QWidget> m_pLocalPlayback;
    QPointer<QWidget> m_pLocalRecord;
    QPointer<QWidget> m_pAlarmConfig;
    Dialog_Base* m_pPictureDialog = nullptr;
    // The video player's window when this window made it; it goes with this window.
    QPointer<Dialog_Base> m_pVideoPlayerDialog;
    // The application update's prompt (a CAppUpdatePrompt) while the update check runs.
    QPointer<QObject> m_pUpdatePrompt;
};
