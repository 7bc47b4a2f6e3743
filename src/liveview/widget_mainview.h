#pragma once

#include "devices/kvliveviewpage.h"

#include <QFrame>
#include <QList>
#include <QModelIndex>
#include <QPointer>

#include <functional>

class KVDevice;
class KVGroupChannel;
class KVGroupDevice;
class KVVideoScreen;
class MainViewTree;
class PreviewVideoFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ScreenSwitchCtrlMenu;
class Widget_MainView_Date;
class Widget_MainView_LayoutMenu;
struct MainViewStatus;

// One live-view page: the channel tree beside the tile grid, and below them the control bar with
// the date, the grid's page buttons, the layout and screen auto-switch popups, sound, record and
// capture. The page turns the tree's double clicks and menu entries into grid and device
// operations (stream type, two-way talk, alarm subscription, remote configuration, device time),
// keeps its buttons in step with the selected tile, and saves and restores its view state. Its
// object name "mainview" is how the main window and the distributor find it. GUI thread only.
class Widget_MainView : public QFrame, public KVLiveViewPage
{
    Q_OBJECT

public:
    explicit Widget_MainView(QWidget* parent = nullptr);
    ~Widget_MainView() override;

    QWidget* parentWindow() const { return m_pParentWindow; }
    void setParentWindow(QWidget* window) { m_pParentWindow = window; }

    MainViewStatus saveViewState() const;
    void restoreViewState(const MainViewStatus& status);
    bool hasOpenedVideo() const;
    void stopAllPreview();

    // KVLiveViewPage
    QVector<KVLiveTile*> liveTiles() const override;
    void hideControlBar() override;
    void updatePageInfo() override;
    void syncGroupTree() override;
    void updateSoundButton() override;

    // The layout that shows every one of n channels: the first whose tile count reaches n, the
    // 128-tile layout when none of the others does.
    static int layoutForChannelCount(int channels);

    // The remote configuration dialog of a device, which a later area provides: the program
    // installs it at start-up (the call runs it modally).
    using RemoteConfigOpener = std::function<void(KVDevice*)>;
    static void setRemoteConfigOpener(RemoteConfigOpener opener);
    // Opens the device list page; the main window installs it.
    static void setDevicePageOpener(std::function<void()> opener);

    int layoutIndex() const { return m_layoutIndex; }
    KVVideoScreen* videoScreen() const { return m_pVideoScreen; }
    MainViewTree* groupTree() const { return m_pGroupTree; }
    ScreenSwitchCtrlMenu* screenSwitchMenu() const { return m_pScreenSwitchMenu; }
    Widget_MainView_LayoutMenu* layoutMenu() const { return m_pLayoutMenu; }

public Q_SLOTS:
    void showLayoutMenu();
    void switchScreenLayout(int index);
    void showScreenAutoSwitchMenu();
    void showGroupList();
    void doTreeItemDoubleClicked(const QModelIndex& index);
    void syncCurrentVideo(const QModelIndex& index);
    void doSyncCurrentTreeIndex(const QModelIndex& index);
    void doCurVideoStatusChanged(PreviewVideoFrame* frame);
    void openAllChannel();
    void openAllChannel(KVGroupDevice* groupDevice, const QModelIndex& index);
    void closeAllChannel();
    void mainStream();
    void subStream();
    void mobileStream();
    void mainStream(KVGroupChannel* channel);
    void subStream(KVGroupChannel* channel);
    void mobileStream(KVGroupChannel* channel);
    void mainStreamAll1();
    void subStreamAll1();
    void mobileStreamAll1();
    void mainStreamAll1(KVGroupDevice* groupDevice);
    void subStreamAll1(KVGroupDevice* groupDevice);
    void mobileStreamAll1(KVGroupDevice* groupDevice);
    void mainStreamAll();
    void subStreamAll();
    void devDualTalk(bool checked);
    void subscribeAlarm(bool on);
    void remoteConfig();
    void setDevTimeAll();
    void doSoundButtonClicked();

protected:
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    void connectTree();
    QToolButton* addToolButton(const QString& name, const char* icon, const QSize& iconSize);
    QModelIndex currentIndex() const;
    int currentType() const;
    QObject* currentItem() const;
    KVGroupDevice* currentGroupDevice() const;
    void changeStream(KVGroupChannel* channel, int stream);
    void changeDeviceStream(KVGroupDevice* groupDevice, int stream);
    void changeGroupStream(int stream);
    void stopTalk(KVGroupDevice* groupDevice);
    void setDeviceTime(KVGroupDevice* groupDevice);
    void showPopupAbove(QWidget* popup, QToolButton* button, int width, int height);
    static void showMessage(int textNumber);

    QWidget* m_pParentWindow = nullptr;
    QList<int> m_tilesPerLayout;
    int m_layoutIndex = 1;
    Widget_MainView_LayoutMenu* m_pLayoutMenu = nullptr;
    ScreenSwitchCtrlMenu* m_pScreenSwitchMenu = nullptr;
    MainViewTree* m_pGroupTree = nullptr;
    QPushButton* m_pBtnShow = nullptr;
    QStackedWidget* m_pStackedWidget = nullptr;
    KVVideoScreen* m_pVideoScreen = nullptr;
    QFrame* m_pControlBar = nullptr;
    Widget_MainView_Date* m_pDate = nullptr;
    QToolButton* m_pVideoModeSwitch = nullptr;
    QToolButton* m_pBtnFullScreen = nullptr;
    QToolButton* m_pBtnLayout = nullptr;
    QToolButton* m_pBtnStopAll = nullptr;
    QToolButton* m_pBtnRecording = nullptr;
    QToolButton* m_pBtnCapture = nullptr;
    QToolButton* m_pBtnPrve = nullptr;
    QToolButton* m_pBtnNext = nullptr;
    QToolButton* m_pBtnAutoSwitchScreen = nullptr;
    QToolButton* m_pBtnVolume = nullptr;
    QLabel* mRemainTicksLabel = nullptr;
    QLabel* mInfoLabel = nullptr;
    // The placements this page started a talk for: the adapter's end of a talk names one of them,
    // and only a placement still alive may be touched.
    QList<QPointer<KVGroupDevice>> m_talkDevices;
    // The talk handles this page started and has not stopped.
    QList<void*> m_startedTalks;
};
