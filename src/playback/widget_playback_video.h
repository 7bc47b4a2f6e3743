#pragma once

#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/kvdigitalzoom.h"

#include <QDate>
#include <QFrame>
#include <QPoint>
#include <QPointer>

class KVDevice;
class KVGroupChannel;
class KvIndexObject;
class QAction;
class QEnterEvent;
class QLabel;
class QMenu;
class QPainter;
class QTimer;
class QToolButton;
class Widget_Playback_TimeCtrl;
class Widget_Video;
class Widget_Video_Controlbar;

// One tile of the remote playback page: plays one channel's recordings of the searched day into
// its video surface, alone or inside the page's synchronous playback, and steers the stream
// (pause, single frame, speed steps, repositioning from the time ruler). It shows the played time
// in its title bar and on its ruler row, takes pictures, records the played stream to a local
// file, plays its sound while it is the current tile, zooms into a dragged rectangle and opens
// the download dialog. Its controls sit in an overlay bar and in a context menu.
//
// Everything runs on the GUI thread except the zoom draw callback, which the library calls on its
// render thread after each frame. The callback reads the drag flag and rectangle from the zoom
// state, whose lock the GUI thread holds only for short copies and never while it calls the
// library (unregistering the callback waits for one in flight).
class Widget_Playback_Video : public QFrame
{
    Q_OBJECT

public:
    Widget_Playback_Video(QWidget* page, KvIndexObject* indexObject, Widget_Playback_TimeCtrl* timeCtrl);
    ~Widget_Playback_Video() override;

    void setIndex(int index);
    int index() const { return m_index; }
    void setTitle(const QString& title);
    void setChannel(KVGroupChannel* channel);
    KVGroupChannel* channel() const { return m_channel; }
    void setDate(const QDate& date);
    QDate date() const { return m_date; }
    void setRecordType(int recordType);
    int recordType() const { return m_recordType; }
    KVAdapterHandle playHandle() const { return m_playHandle; }
    int playId() const { return kvAdapterHandleId(m_playHandle); }
    // Whether the user wants this tile's sound (it plays only while the tile is current).
    bool isSoundOn() const { return m_soundWanted; }
    bool isSoundOpen() const { return m_soundOpen; }
    Widget_Playback_TimeCtrl* timeCtrl() const;
    void setRecordsPresent(bool present);
    bool recordsPresent() const { return m_recordsPresent; }
    void updateControls(bool synchronous);
    // Empties the tile's ruler row and forgets the channel, unless the tile is playing.
    void clearRecords();
    // Plays on from the given time of the searched day.
    void changePlayTime(int hour, int minute, int second);

    int mode() const { return m_mode; }
    bool isSynchronous() const { return m_synchronous; }
    bool isThinned() const { return m_thinned; }
    int frameSkipCapability() const { return m_frameSkip; }
    bool isRecording() const { return m_recording; }
    QString recordPath() const { return m_recordPath; }
    bool isZoomOn() const { return m_zoomOn; }
    bool isTitleTimerActive() const;
    QString playedTimeText() const;
    // The drag rectangle as the zoom callback would read it: (0, 0, -1, -1) while idle.
    ViewAreaRect dragRect() const;
    bool isDragging() const;

    Widget_Video* videoSurface() const { return m_video; }
    Widget_Video_Controlbar* controlBar() const { return m_controlBar; }
    QMenu* contextMenu() const { return m_menu; }

    // The current tile's yellow border, or the black one of the others.
    void setBorderHighlighted(bool highlighted);

    // The record download dialog lives with a later part of the program; it installs its opener
    // here. Without one the download button only checks the user's right.
    using DownloadOpener = void (*)(Widget_Playback_Video* tile);
    static void installDownloadOpener(DownloadOpener opener);

public slots:
    void play(QPlayHandle sysPlayID);
    void play();
    void pause();
    void stop();
    void fast();
    void slow();
    void single();
    void zoom();
    void capture();
    void record();
    void sound();
    void fileDownload();
    void SetTitelTime();
    void closeSound();
    void openSound();
    void closeSoundSwitchVideo();
    void openSoundSwitchVideo();
    void setSelected(bool bSelect);
    void setSelected();

signals:
    void playStatusChanged(bool bPlay);
    void mouseDoubleClickSignal();
    void curIndexChanged();
    void filePlayEnd();
    void soundStateChanged();
    void speedStatusChanged(int mode, bool bSysPlay);

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static void zoomCallback(QPainter* dc, int width, int height, void* user, int left, int top);

    void buildForm();
    void buildControls();
    QToolButton* makeButton(const QString& icon, int tooltip);
    QAction* makeAction(const QString& icon, int text);
    void setButtonIcon(QToolButton* button, const QString& icon);
    void setPlayControls(int play, int pause, int stop, int fast, int slow, int single, int tools);
    KVDevice* device() const;
    KVAdapterHandle deviceHandle() const;
    // Whether the channel's device can serve the stream now (logged in, or the camera online on a
    // device that reports its channels).
    bool deviceUsable() const;
    void changeMode(int mode);
    void applyThinning(int newMode);
    void sendPlayMode(int mode, int stepValue);
    void showText(int number);
    void showRefusal(int actionText);
    bool isCurrent() const;

    QWidget* m_page = nullptr;
    KvIndexObject* m_indexObject = nullptr;
    // The ruler is the page's; a tile freed with the page may outlive it by a moment.
    QPointer<Widget_Playback_TimeCtrl> m_timeCtrl;

    int m_index = 0;
    KVGroupChannel* m_channel = nullptr;
    QDate m_date;
    int m_recordType = -1;
    KVAdapterHandle m_playHandle = nullptr;
    KVAdapterHandle m_playConnection = nullptr; // the connection the stream was started on
    int m_mode = 2;
    bool m_synchronous = false;
    bool m_recordsPresent = false;
    int m_frameSkip = 0;
    bool m_thinned = false;
    bool m_recording = false;
    QString m_recordPath;
    bool m_soundWanted = false;
    bool m_soundOpen = false;
    bool m_zoomOn = false;

    // Shared with the zoom callback on the render thread, which reads the band under its lock.
    KvDigitalZoom m_digitalZoom;

    QLabel* m_titleLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    Widget_Video* m_video = nullptr;
    Widget_Video_Controlbar* m_controlBar = nullptr;
    QTimer* m_titleTimer = nullptr;

    QToolButton* m_playBtn = nullptr;
    QToolButton* m_pauseBtn = nullptr;
    QToolButton* m_stopBtn = nullptr;
    QToolButton* m_slowBtn = nullptr;
    QToolButton* m_fastBtn = nullptr;
    QToolButton* m_singleBtn = nullptr;
    QToolButton* m_zoomBtn = nullptr;
    QToolButton* m_captureBtn = nullptr;
    QToolButton* m_recordBtn = nullptr;
    QToolButton* m_soundBtn = nullptr;
    QToolButton* m_downloadBtn = nullptr;

    QMenu* m_menu = nullptr;
    QAction* m_playAct = nullptr;
    QAction* m_pauseAct = nullptr;
    QAction* m_stopAct = nullptr;
    QAction* m_fastAct = nullptr;
    QAction* m_slowAct = nullptr;
    QAction* m_singleAct = nullptr;
    QAction* m_zoomAct = nullptr;
    QAction* m_captureAct = nullptr;
    QAction* m_recordAct = nullptr;
    QAction* m_soundAct = nullptr;
    QAction* m_downloadAct = nullptr;
    QAction* m_fullScreenAct = nullptr;
};
