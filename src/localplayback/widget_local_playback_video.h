#pragma once

#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/kvdigitalzoom.h"

#include <QDateTime>
#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QTime>

class KVGroupChannel;
class KvLocalIndexObject;
class QAction;
class QEnterEvent;
class QMenu;
class QPainter;
class QTimer;
class QToolButton;
class Widget_LocalVideo_Controlbar;
class Widget_Video;
class widget_Localplayback_timectrl;
struct PlaySlot;

// One tile of the local playback page: plays all record files of one channel for the searched
// day, one after the other, into its video surface, alone or inside the page's synchronous
// playback, with its own transport controls, a digital zoom by a dragged rectangle, a snapshot
// and a local recording of the played video, and sound. It keeps its row of the page's time bar
// informed of its play state, takes part in the page's current-tile selection and can be
// dragged onto another tile of the same page to swap the two.
//
// Everything runs on the GUI thread except the zoom draw callback, which the library calls on
// its render thread for every drawn picture. The callback only reads the dragged rectangle from
// the zoom state under that state's lock, which the GUI thread holds for short copies only and
// never while it calls the library (unregistering the callback waits for one in flight).
class Widget_local_Playback_Video : public QFrame
{
    Q_OBJECT

public:
    // The drag format between tiles of one page; the data is the dragged tile's index.
    static const QString DragFormat;

    Widget_local_Playback_Video(
        QWidget* page, KvLocalIndexObject* indexObject, widget_Localplayback_timectrl* timeCtrl);
    ~Widget_local_Playback_Video() override;

    void setWndIndex(int index);
    int wndIndex() const { return m_iWndIndex; }
    void setChannel(KVGroupChannel* channel);
    KVGroupChannel* channel() const { return m_channel; }
    void releaseChannelIfIdle();
    void setPlayable(bool playable);
    bool isPlayable() const { return m_playable; }
    // The int is not read; the page passes 0.
    void updateControlState(int, bool synchronous);
    KVAdapterHandle playHandle() const { return m_playHandle; }
    int playPort() const { return m_playPort; }
    QTimer* positionTimer() const { return m_positionTimer; }
    bool isSoundOn() const { return m_soundOn; }
    bool isSoundOpen() const { return m_soundOpen; }
    void setPlayPos(const QDateTime& t);
    void notifyPlayTime(const QDateTime& t);

    int playMode() const { return m_playMode; }
    bool isSynchronous() const { return m_synchronous; }
    bool isRecording() const { return m_recording; }
    QString recordPath() const { return m_recordPath; }
    bool isZoomOn() const { return m_zoomMode; }
    // The dragged rectangle as the draw callback reads it: (0, 0, -1, -1) while none.
    ViewAreaRect zoomRect() const;
    Widget_Video* videoSurface() const { return m_video; }
    Widget_LocalVideo_Controlbar* controlBar() const { return m_controlBar; }
    QMenu* contextMenu() const { return m_menu; }
    // The ten tool buttons and thirteen menu entries, in the order of their table.
    enum Tool { Play, Pause, Stop, Fast, Slow, Single, Zoom, Capture, Record, Sound, ToolCount };
    QToolButton* toolButton(Tool tool) const { return m_buttons[tool]; }
    QAction* toolAction(Tool tool) const { return m_actions[tool]; }
    QAction* fullScreenAction() const { return m_fullScreenAct; }

    // The current tile's yellow border, or the black one of the others.
    void setBorderHighlighted(bool highlighted);

    // Paints the dragged rectangle on the picture being drawn; called by the draw callback.
    void drawZoomRect(QPainter* dc);

public Q_SLOTS:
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
    void SetTitelTime();
    void setSoundValue(int value);
    void closeSound();
    void openSound();
    void openSoundSwitchVideo();
    void closeSoundSwitchVideo();
    void setSelected(bool bSelect);
    void setSelected();

Q_SIGNALS:
    void playStatusChanged(bool bPlay);
    void mouseDoubleClickSignal();
    void curIndexChanged();
    void videoSelected2profressbarSel();
    void filePlayEnd();
    void soundStateChanged();
    void speedStatusChanged(int mode, bool bSysPlay);
    void switchVideoFrame(Widget_local_Playback_Video* dragged, Widget_local_Playback_Video* target);
    void updateTimeposForPlay(QTime time);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static void zoomDrawCallback(QPainter* dc, int width, int height, void* user, int left, int top);

    void buildControls();
    void sendMode(int mode);
    void setControls(int play, int others, int tools);
    void setButtonIcon(Tool tool, const QString& icon);
    // Closes a running recording of the played video; the file stays.
    void stopRecording();
    void showText(int number, const QString& argument = QString());
    void showRefusal(int actionText);
    bool isCurrent() const;
    // The tile of the same page that index names; null for any other.
    Widget_local_Playback_Video* siblingTile(int index) const;

    // Shared with the draw callback on the render thread (see the class comment).
    KvDigitalZoom m_zoom;

    KvLocalIndexObject* m_indexObject = nullptr;
    Widget_LocalVideo_Controlbar* m_controlBar = nullptr;
    QPointer<widget_Localplayback_timectrl> m_timeCtrl;
    QWidget* m_page = nullptr;
    int m_playMode = KVPlayStopped;
    bool m_synchronous = false;
    bool m_recording = false;
    QToolButton* m_buttons[ToolCount] = {};
    QAction* m_actions[ToolCount] = {};
    QAction* m_fullScreenAct = nullptr;
    QAction* m_preScreenAct = nullptr;
    QAction* m_nextScreenAct = nullptr;
    QMenu* m_menu = nullptr;
    bool m_playable = false;
    KVAdapterHandle m_playHandle = nullptr;
    int m_playPort = 0;
    int m_iWndIndex = 0;
    PlaySlot* m_playSlot = nullptr;
    KVGroupChannel* m_channel = nullptr;
    Widget_Video* m_video = nullptr;
    QTimer* m_positionTimer = nullptr;
    bool m_soundOn = false;
    QString m_recordPath;
    bool m_zoomMode = false;
    bool m_soundOpen = false;
    QPoint m_dragPressPoint;
};
