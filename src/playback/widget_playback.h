#pragma once

#include "devices/kvplaybackpage.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "playback/kvindexobject.h"

#include <QDate>
#include <QFrame>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QTime>

class widget_void;
class KVDevice;
class KVGroupChannel;
class KvCalendar;
class KvComboBox;
class KvTreeView;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class Widget_Playback_TimeCtrl;
class Widget_Playback_Video;
class Widget_Playback_Videos;
class Widget_SearchBox;

// The remote playback page: finds the recordings a recorder holds for the checked channels (the
// days of a month marked in the calendar, the segments of a day on the ruler rows) and plays up
// to four channels in its tiles, alone or in step. The main window hosts one page ("playback");
// the device message distributor stops its playback through KVPlaybackPage.
class Widget_Playback : public QFrame, public KvIndexObject, public KVPlaybackPage
{
    Q_OBJECT

public:
    static constexpr int TileCount = 4;

    explicit Widget_Playback(QWidget* parent = nullptr);
    ~Widget_Playback() override;

    QWidget* parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget* window) { m_parentWindow = window; }

    // True while synchronous playback runs or any tile holds a play handle.
    bool isPlaying() const;

    // KvIndexObject and KVPlaybackPage.
    void stopPlayback() override;
    void FullScreen() override;
    bool isFullScreen() const override;
    void stopChannel(KVGroupChannel* channel) override;
    void stopBusyDownloads() override;

    // The tiles' busy download dialogs live with a later part of the program; it installs how
    // a tile's busy download is stopped.
    using DownloadStopper = void (*)(Widget_Playback_Video* tile);
    static void installDownloadStopper(DownloadStopper stopper);

    // For tests and the main window.
    QList<Widget_Playback_Video*> videos() const { return m_videos; }
    Widget_Playback_TimeCtrl* timeCtrl() const { return m_timeCtrl; }
    Widget_Playback_Videos* videoGrid() const { return m_videosWidget; }
    KvCalendar* calendar() const { return m_calendar; }
    KvTreeView* tree() const { return m_tree; }
    KvComboBox* fileTypeBox() const { return m_pCbFileType; }
    QCheckBox* synchronousBox() const { return m_CkbSynchronous; }
    QPushButton* searchButton() const { return m_pBtnSearch; }
    QToolButton* controlButton(const char* objectName) const;
    QLabel* speedLabel() const { return m_pLbSpeed; }
    int videoLayout() const { return m_layout; }
    int shownIndex() const { return m_shownIndex; }
    int searchRow() const { return m_searchRow; }
    bool isSynchronous() const { return m_sysFlag; }
    KVAdapterHandle syncHandle() const { return m_syncHandle; }
    int syncMode() const { return m_syncMode; }
    KVSyncPlayRequest syncRequest() const { return m_syncRequest; }
    QDate syncDate() const { return m_syncDate; }
    bool isSyncTimerActive() const;

    // Searches one channel's recordings of the day into the current search row's tile.
    void searchChannelDay(KVGroupChannel* channel, const QDate& day);
    void updateControlButtons(int mode, bool synchronous);
    void updateSoundButton();

public slots:
    void searchRecFilesByMonth();
    void clearAllRecfiles();
    void searchRecFilesByDay();
    void searchResponse(KVGroupChannel* channel, QWidget* widget);
    void searchResponse(const QString& text);
    void play();
    void pause();
    void stop();
    void fast();
    void slow();
    void changePlayPos(QTime time, int wndIndex);
    void sysCheckChanged(int state);
    void changeSysPointerTimer();
    void setVideoLayout(int layout);
    void layout1Response();
    void layout4Response();
    void mouseDoubleRes();
    // The sound button: the current tile's sound on or off.
    void sound();
    void openAllChannelsSound();
    void closeAllChannelsSound();
    void playStatusChangeRes(bool play);
    void curIndexChangedRes();
    void soundStateChangedRes();
    void filePlayEndRes();
    void updateSpeedStatus(int mode, bool sysPlay);
    void syncPlayBackGroupTree();
    void syncCurrentPlaybackVideo(const QModelIndex& index);

protected:
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    void fillRecordTypes();
    QToolButton* makeButton(const char* objectName, const QString& icon, int tooltip);
    bool anyTileHoldsPlay() const;
    bool anyRowHasEntries() const;
    int currentRecordType() const;
    // Whether the device can answer a search now (logged in, or reporting its channels).
    static bool deviceSearchable(const KVDevice* device);
    // False when the device waits for a new password: the dialog has run instead.
    static bool clearToOpen(KVDevice* device);
    static void showText(int number);
    static void showText(const QString& text);

    QPointer<QWidget> m_parentWindow;

    QFrame* m_pLayoutLeft = nullptr;
    Widget_SearchBox* m_searchBox = nullptr;
    KvTreeView* m_tree = nullptr;
    QLabel* m_pLbFileType = nullptr;
    KvComboBox* m_pCbFileType = nullptr;
    QCheckBox* m_CkbSynchronous = nullptr;
    KvCalendar* m_calendar = nullptr;
    QPushButton* m_pBtnSearch = nullptr;
    QStackedWidget* m_pVideosStackedWidget = nullptr;
    Widget_Playback_Videos* m_videosWidget = nullptr;
    Widget_Playback_TimeCtrl* m_timeCtrl = nullptr;
    QFrame* m_pControlBar = nullptr;
    QToolButton* m_pBtnPlay = nullptr;
    QToolButton* m_pBtnPause = nullptr;
    QToolButton* m_pBtnStop = nullptr;
    QToolButton* m_pBtnBack = nullptr;
    QToolButton* m_pBtnForward = nullptr;
    QToolButton* m_pBtnFullScreen = nullptr;
    QToolButton* m_pBtnLayoutOne = nullptr;
    QToolButton* m_pBtnLayoutTwo = nullptr;
    QToolButton* m_pBtnSound = nullptr;
    // The volume popup the page owns; nothing shows it.
    widget_void* m_pVolumePopup = nullptr;
    QLabel* m_pLbSpeed = nullptr;

    QList<Widget_Playback_Video*> m_videos;
    int m_searchRow = 0;
    int m_layout = 4;
    int m_shownIndex = -1;

    bool m_sysFlag = false;
    KVAdapterHandle m_syncHandle = nullptr;
    int m_syncMode = 2;
    KVSyncPlayRequest m_syncRequest { nullptr, -1, 0 };
    QDate m_syncDate;
    QTimer* m_syncTimer = nullptr;
};
