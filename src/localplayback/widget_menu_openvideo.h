#pragma once

#include "platform/adapter/qkvosadapter.h"
#include "widgets/kvdigitalzoom.h"
#include "widgets/widget_dialogbase.h"

#include <QString>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPainter;
class QSlider;
class QTimer;
class QToolButton;
class Widget_Video;

// The stand-alone player of single local record files: a list of files, one of them playing
// through the device library into the dialog's own surface, with transport and speed buttons, a
// position slider with elapsed and total time, digital zoom by dragging a rectangle, capture to a
// picture, and sound. The main window keeps one hidden for the whole run and shows it whenever a
// video is to be played.
class Widget_Menu_OpenVideo : public Widget_DialogBase
{
    Q_OBJECT

public:
    // Which controls a play mode enables; the rest (stop, slow, fast, single frame, zoom,
    // capture, sound, slider) follow others.
    struct ControlState
    {
        bool play = false;
        bool pause = false;
        bool others = false;
        bool operator==(const ControlState&) const = default;
    };

    explicit Widget_Menu_OpenVideo(void* context = nullptr, QWidget* parent = nullptr);
    ~Widget_Menu_OpenVideo() override;

    // Stops what plays, finds the file in the list (by its absolute path) or appends it, and
    // plays it from start (device time; 0 from the beginning).
    void openFile(const QString& path, quint64 start);

    // The speed ladder and the controls of a mode.
    static int slowerMode(int mode);
    static int fasterMode(int mode);
    static ControlState controlsOf(int mode);
    static QString speedText(int mode);

    int playMode() const { return m_playMode; }
    KVAdapterHandle playHandle() const { return m_playHandle; }
    int playPort() const { return m_playPort; }
    QString currentPath() const { return m_currentPath; }
    bool isSoundOn() const { return m_soundOn; }
    bool isZoomOn() const { return m_zoomOn; }
    bool isListHidden() const { return m_listHidden; }
    qint64 startTime() const { return m_startTime; }
    qint64 duration() const { return m_duration; }
    bool isTimerRunning() const;

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public Q_SLOTS:
    void videoSliderPressed();
    void videoSliderReleased();
    void hideListWidget();
    void itemDoubleClicked();
    void stop();
    void play(quint64 time);
    void play();
    void pause();
    void slow();
    void fast();
    void single_step();
    void sound();
    void capture();
    void OnTimer();
    void deleteOneItem();
    void clearAllItems();
    void openSound();
    void closeSound();
    void zoom();
    void addNewFile();
    void closeRsp();

private:
    void buildForm();
    QToolButton* makeButton(const char* name, int tip, const QString& icon);
    void updateControls(int mode);
    void sendMode(int mode);
    void connectSoundRequest(bool on);
    void showText(int number);
    bool hasOpenFile() const { return m_playHandle != nullptr; }
    static void zoomDrawCallback(QPainter* dc, int width, int height, void* user, int left, int top);
    void drawZoomRect(QPainter* dc) const;

    Widget_Video* m_video = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_buttonPanel = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_speedLabel = nullptr;
    QLabel* m_timeLabel = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QToolButton* m_showOrHideButton = nullptr;
    QToolButton* m_playButton = nullptr;
    QToolButton* m_pauseButton = nullptr;
    QToolButton* m_stopButton = nullptr;
    QToolButton* m_slowButton = nullptr;
    QToolButton* m_fastButton = nullptr;
    QToolButton* m_singleButton = nullptr;
    QToolButton* m_zoomButton = nullptr;
    QToolButton* m_captureButton = nullptr;
    QToolButton* m_soundButton = nullptr;
    QTimer* m_timer = nullptr;

    KVAdapterHandle m_playHandle = nullptr;
    int m_playPort = 0;
    int m_playMode = KVPlayStopped;
    qint64 m_startTime = 0;
    qint64 m_endTime = 0;
    qint64 m_duration = 0;
    QString m_currentPath;
    QListWidgetItem* m_playingItem = nullptr;
    int m_sliderMaximum = 100;
    bool m_openSound = false;
    bool m_soundOn = false;
    bool m_listHidden = true;
    bool m_zoomOn = false;
    // The rubber band and its dragging flag, read by the library's render thread under the
    // zoom's own lock.
    KvDigitalZoom m_zoom;
};
