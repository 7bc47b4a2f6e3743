#pragma once

#include "devices/kvlocalplaybackpage.h"
#include "localplayback/kvlocalindexobject.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QFrame>
#include <QModelIndex>
#include <QPointer>
#include <QTime>
#include <QVector>

class widget_void;
class KVGroupChannel;
class KVVideoScreenLayout;
class KvCalendar;
class KvComboBox;
class KvTreeView;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class Widget_Local_Playback_Videos;
class Widget_SearchBox;
class Widget_local_Playback_Video;
class Widget_local_playback_layoutMenu;
class widget_Localplayback_timectrl;

// The local playback page (object name "localplayback"): the tree of channels with record files
// on this PC, a calendar that marks their days, and up to 32 tiles that play a searched day's
// files alone or together in synchronous playback, with one time bar row per tile. The grid
// shows the tiles of one of twelve layouts at a time, one tile alone, a page of them, or fills
// the screen. Everything runs on the GUI thread.
class widget_local_playback : public QFrame, public KvLocalIndexObject, public KVLocalPlaybackPage
{
    Q_OBJECT

public:
    static constexpr int TileCount = 32;

    explicit widget_local_playback(QWidget* parent = nullptr);
    ~widget_local_playback() override;

    QWidget* hostWindow() const { return m_hostWindow; }
    void setHostWindow(QWidget* window) { m_hostWindow = window; }
    bool isPlaying() const;
    void stopAll();
    void closeChannel(KVGroupChannel* channel) override;
    bool isVideoAreaFullScreen() const;

    // The grid's operations (also reached from the tiles' context menus).
    void FullScreen() override;
    bool isFullScreen() const override;
    void OnPreScreen() override;
    void OnNextScreen() override;
    // Places the tiles in the cells of the current layout from tile firstTile; layoutIndex -1
    // keeps the current layout; mode 1 re-places them in the grid that exists.
    void arrangeTiles(int layoutIndex, int firstTile, int mode);
    int usedTileCount() const;

    // The synchronous speed steps: normal speed is skipped, only Play returns to it.
    static int syncFasterMode(int mode);
    static int syncSlowerMode(int mode);
    static QString speedText(int mode);

    // For tests and the main window.
    Widget_local_Playback_Video* tile(int index) const { return m_videos.value(index); }
    Widget_Local_Playback_Videos* videosWidget() const { return m_videosWidget; }
    widget_Localplayback_timectrl* timeCtrl() const { return m_timeCtrl; }
    KvCalendar* calendar() const { return m_calendar; }
    KvTreeView* channelTree() const { return m_tree; }
    QCheckBox* synchronousBox() const { return m_CkbSynchronous; }
    QPushButton* searchButton() const { return m_pBtnSearch; }
    Widget_local_playback_layoutMenu* layoutMenu() const { return m_layoutMenu; }
    QToolButton* controlButton(const char* objectName) const;
    QLabel* speedLabel() const { return m_pLbSpeed; }
    KVVideoScreenLayout* currentLayout() const { return m_currentLayout; }
    KVVideoScreenLayout* previousLayout() const { return m_previousLayout; }
    int layoutIndex() const { return m_layoutIndex; }
    int firstTile() const { return m_firstTile; }
    int referenceTile() const { return m_referenceTile; }
    int syncMode() const { return m_syncMode; }
    bool synchronousFlag() const { return m_sysFlag; }
    KVAdapterHandle syncHandle() const { return m_syncHandle; }
    bool isSyncTimerActive() const;
    // The tiles placed in the grid now, in their grid order.
    QList<int> placedTiles() const;

public Q_SLOTS:
    void play();
    void pause();
    void stop();
    void fast();
    void slow();
    // The sound button: the current tile's sound on or off.
    void sound();
    void openAllChannelsSound();
    void closeAllChannelsSound();
    void searchRecFilesByMonth();
    void searchRecFilesByDay();
    void clearAllRecfiles();
    void searchResponse(KVGroupChannel* channel, QWidget* widget);
    void searchResponse(const QString& text);
    void changePlayPos(QTime time, int row);
    void progressbarPressRes(int row);
    void sysCheckChanged(int state);
    void changeSysPointerTimer();
    void playStatusChangeRes(bool playing);
    void curIndexChangedRes();
    void profressbarSelected();
    void updateTimeposForPlayRes(QTime time);
    void filePlayEndRes();
    void soundStateChangedRes();
    void updateSpeedStatus(int mode, bool sync);
    void syncPlayBackGroupTree(int tileNumber);
    void syncCurrentPlaybackVideo(const QModelIndex& index);
    void curUserChangeRes();
    void layout1Response();
    void switchVideoLayout(int layoutIndex);
    void setVideoLayout();
    void layout4Response();
    void mouseDoubleRes();
    void switchLayoutMaxOrOneRes(QWidget* widget);
    void switchVideoFrameRes(Widget_local_Playback_Video* source, Widget_local_Playback_Video* target);
    // The playback tree is about to delete the node: every tile that shows it stops and lets it
    // go, with its row of the time bar.
    void releaseRemovedChannelNode(KVGroupChannel* node);

protected:
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    QToolButton* makeButton(const char* objectName, const QString& icon, int tooltip);
    void updateButtons(int mode, bool sync);
    void updateSoundButton();
    void showText(int number) const;
    bool anyTilePlays() const;
    int tileNumber(const QObject* object) const;
    Widget_local_Playback_Video* tileOfWidget(QWidget* widget) const;
    void bringTileIntoView(int tileNumber);
    void setSyncMode(int mode);
    // The reference tile's own number, by which the library knows it in synchronous playback;
    // -1 without a reference tile.
    int referenceWindow() const;
    // Shows the next (or the previous) page of the used tiles in the current layout.
    void turnPage(bool forward);
    void endSearch(QWidget* busy);

    QFrame* m_pLayoutLeft = nullptr;
    KvTreeView* m_tree = nullptr;
    Widget_Local_Playback_Videos* m_videosWidget = nullptr;
    QVector<Widget_local_Playback_Video*> m_videos;
    widget_Localplayback_timectrl* m_timeCtrl = nullptr;
    Widget_local_playback_layoutMenu* m_layoutMenu = nullptr;
    Widget_SearchBox* m_searchBox = nullptr;
    KvCalendar* m_calendar = nullptr;
    QLabel* m_pLbFileType = nullptr;
    KvComboBox* m_pCbFileType = nullptr;
    QCheckBox* m_CkbSynchronous = nullptr;
    QPushButton* m_pBtnSearch = nullptr;
    QStackedWidget* m_pVideosStackedWidget = nullptr;
    QFrame* m_pControlBar = nullptr;
    QToolButton* m_pBtnPlay = nullptr;
    QToolButton* m_pBtnPause = nullptr;
    QToolButton* m_pBtnStop = nullptr;
    QToolButton* m_pBtnBack = nullptr;
    QToolButton* m_pBtnForward = nullptr;
    QToolButton* m_pBtnFullScreen = nullptr;
    QToolButton* m_pBtnLayoutOne = nullptr;
    QToolButton* m_pBtnSound = nullptr;
    // The volume popup the page owns; nothing shows it.
    widget_void* m_pVolumePopup = nullptr;
    QLabel* m_pLbSpeed = nullptr;

    int m_lastTileIndex = -1;
    QPointer<QWidget> m_hostWindow;
    bool m_sysFlag = false;
    // The library's synchronous playback: one object that the handle and the record both name.
    KVAdapterHandle m_syncRecord = nullptr;
    int m_syncMode = 2;
    KVAdapterHandle m_syncHandle = nullptr;
    int m_referenceTile = -1;
    QTimer* m_syncTimer = nullptr;
    int m_tileCount = TileCount;

    KVVideoScreenLayout* m_previousLayout = nullptr;
    KVVideoScreenLayout* m_currentLayout = nullptr;
    KVVideoScreenLayout* m_oneTileLayout = nullptr;
    int m_layoutIndex = -1;
    int m_firstTile = 0;
};
