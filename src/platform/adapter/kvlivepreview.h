#pragma once

#include "kvsimimage.h" // on-screen text and camera image
#include "kvstreamfeed.h"
#include "qkvosadapter.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class KVFrameNotifier;
class KVFrameClock; // played streams
class QPainter;
class QThread;
class QWidget;

// One live preview: a render thread that makes the channel's pictures at the stream's rate.
//
// Each picture is composed at the size of the preview's window (the stream's own size without a
// window), in the window's coordinates: the channel's synthetic scene (recorder and channel name,
// stream, the recorder's clock, moving content) mapped through the zoom region and the display
// scale, then the draw callback with a painter open on it, origin at the window's top-left and
// the insets of the picture inside the window. The picture is published and the window asked to
// repaint; its paint event has it painted by repaint().
//
// The callback runs on the render thread only: once per new picture, and once more whenever the
// picture has to be composed again without a new frame (a repaint requested outside the paint
// event, a new zoom region or display scale, a window of another size). A repaint inside the paint
// event shows the published picture, whose overlay was drawn when it was composed, and does not
// run the callback again. So a callback never runs on the GUI thread and never twice at once, and
// nothing here waits for it except setDrawCallback and stop.
//
// Threads: start, stop, setDrawCallback, setViewArea, setDisplayScale, playedTime and frameCount
// from any thread; repaint from any thread (it paints only on the window's thread, inside the
// window's paint event); takeDirty and window on the window's thread.
class KVLivePreview : public std::enable_shared_from_this<KVLivePreview>
{
public:
    struct Setup
    {
        KVAdapterHandle connection = nullptr;
        KVStreamSource source;
        int channel = 0;
        QWidget* window = nullptr;
        KVFrameNotifier* notifier = nullptr; // outlives the render thread
        QObject* receiver = nullptr; // of the preview's events (1009)
    };

    // One text on the picture (QKVAdapterSetOsdString), in window pixels.
    struct OsdText
    {
        QString text;
        QString fontFace;
        int fontSize = 0;
        QColor colour;
        QRect rect;
    };

    explicit KVLivePreview(const Setup& setup);
    ~KVLivePreview();

    KVLivePreview(const KVLivePreview&) = delete;
    KVLivePreview& operator=(const KVLivePreview&) = delete;

    KVAdapterHandle handle() const { return m_source.handle; }
    KVAdapterHandle connection() const { return m_connection; }
    int port() const { return m_port; }
    int channel() const { return m_channel; }
    bool feedEnded() const { return m_source.feed->ended.load(); }

    // Only on a preview held by a shared pointer.
    void start();
    // Ends the render thread and waits for it, so no callback runs after this returns. From the
    // render thread itself (a callback that stops its own preview) it cannot wait: the thread
    // ends after the callback returns.
    void stop();

    // Waits for a callback in flight; a null callback removes it.
    void setDrawCallback(KVDrawCallback callback, void* user);
    // Whether a callback is registered with this user pointer.
    bool drawsFor(const void* user);
    // Non-zero when the latest picture was painted (inside the window's paint event) or will be
    // painted at once (called elsewhere); 0 before the first picture and without a window.
    int repaint();
    // Inclusive rectangle in pixels of a surfaceWidth x surfaceHeight window showing the whole
    // picture; a zero surface size returns to the whole picture.
    void setViewArea(const ViewAreaRect* rect, int surfaceWidth, int surfaceHeight);
    // 0: the picture fills the window; 1: it keeps its proportions, centred.
    void setDisplayScale(int mode);

    // The stream's current picture at the stream's own size, without overlays; null before the
    // first frame. Any thread.
    QImage streamPicture() const;
    // The picture the stream would show if it started now, drawn on the caller's thread for a
    // stream that is never started (a still capture): null when the channel delivers nothing.
    QImage stillPicture();
    // Local recording: frames go to the file from the next one on. The companion picture, when
    // its path is not empty, is written at once. The file is made before the call returns (so a
    // path that cannot be written fails it), its encoder is opened on the recording's own thread.
    // After stopRecording returns the file is complete; after switchRecording the previous one.
    // Any thread.
    int startRecording(const QString& recordPath, const QString& picturePath);
    int switchRecording(const QString& recordPath);
    int stopRecording(qint64* firstFrameTime, qint64* lastFrameTime);
    bool isRecording() const;
    // Frames written to the file being recorded now (0 when none is open).
    int recordedFrames() const { return m_recordedFrames.load(); }
    // Test control: while held, recordings wait to open their encoders (frames queue); a stop
    // still ends them.
    static void holdRecordOpens(bool held);
    // Slots 0 to 6; a null text removes the slot.
    void setOsdText(int slot, const OsdText* text);
    QMap<int, OsdText> osdTexts() const;
    QObject* receiver() const { return m_receiver.data(); }

    // Device time of the newest frame; 0 before the first.
    qint64 playedTime() const { return m_playedTime.load(); }
    quint64 frameCount() const { return m_frameCount.load(); }

    bool hasWindow() const { return m_windowThread != nullptr; }
    // While the window is hidden no pictures are composed (frames still arrive); its next paint
    // event brings them back.
    void setWindowShown(bool shown) { m_windowShown = shown; }
    bool takeDirty() { return m_dirty.exchange(false); }
    QWidget* window() const { return m_window.data(); }

private:
    struct Geometry
    {
        QSize surface;
        QRect target; // where the picture lies inside the surface
        QTransform transform; // picture pixels to surface pixels
        QRectF view; // the part of the picture shown
        int displayScale = 0;
        QTransform camera; // PTZ: where the camera's head shows the scene, in picture pixels
        KVSimStreamFormat format; // of the picture drawn

        bool sameAs(const Geometry& other) const
        {
            return surface == other.surface && target == other.target && view == other.view
                && camera == other.camera;
        }
    };

    // The buffers one kind of picture (window or stream) reuses from picture to picture.
    struct Canvas
    {
        QImage back;
        QImage scene; // background for sceneGeometry
        QImage names; // recorder, channel and stream, drawn over the moving content
        QPoint namesAt;
        Geometry sceneGeometry;
        bool sceneValid = false;
        quint64 namesGeneration = 0; // the channel names the scene was drawn with
        QImage clock; // the clock line, redrawn when its second changes
        qint64 clockSecond = -1;
        QFont font;
        // The recorder's on-screen text and camera image settings, as of lookGeneration.
        KVSimImage::Look look;
        quint64 lookGeneration = 0;
        QImage osdName; // the channel name where the on-screen text settings place it
    };

    Geometry geometryFor(
        QSize surface, int displayScale, const QRectF& view, const KVSimStreamFormat& format) const;
    // The stream's picture size and rate. The render thread changes them under m_stateLock (older
    // stream encodings) and reads them as it likes; any other thread takes this copy.
    KVSimStreamFormat pictureFormat() const;
    void initCanvas(Canvas& canvas) const;
    // Draws the synthetic scene at time into canvas.back; the painter stays open for overlays.
    void paintScene(Canvas& canvas, QPainter& painter, const Geometry& geometry, qint64 time) const;
    void drawOsd(QPainter& painter);
    void recordFrame();
    void requestCompose();
    void run();
    void takeFrame();
    void compose();
    void rebuildScene(Canvas& canvas, const Geometry& geometry) const;
    void drawClock(Canvas& canvas, QPainter& painter, const Geometry& geometry, qint64 time) const;
    // Camera image settings: the flips and the colour tint, over the scene and its moving content.
    void applyImageLook(Canvas& canvas, QPainter& painter, const Geometry& geometry) const;
    void applyColour(Canvas& canvas, QPainter& painter, const Geometry& geometry) const;
    // Where a point of the on-screen text frame lies on the surface.
    QPointF osdPoint(const Geometry& geometry, const QPointF& framePoint) const;
    void runCallback(QPainter& painter, const Geometry& geometry);

    const KVAdapterHandle m_connection;
    // Its format follows stored encodings (followStoredFormat, render thread, under m_stateLock).
    KVStreamSource m_source;
    const int m_port; // read once: the handle object is freed when the preview ends
    const int m_channel;
    const QPointer<QWidget> m_window;
    QThread* const m_windowThread;
    KVFrameNotifier* const m_notifier;

    // Render thread life and wake-ups.
    std::thread m_thread;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_composeRequested = false;

    // Callback: the lock is held while it runs.
    std::recursive_mutex m_callbackLock;
    KVDrawCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    std::atomic<bool> m_hasCallback { false };

    // Settings and the published picture (m_stateLock).
    mutable std::mutex m_stateLock;
    QSize m_surfaceSize;
    int m_displayScale = 0;
    QRectF m_view; // picture pixels; empty = the whole picture
    quint64 m_settingsGeneration = 0;
    QImage m_front;
    quint64 m_frontGeneration = 0;
    bool m_hasPicture = false;

    // Frames.
    std::atomic<qint64> m_playedTime { 0 };
    std::atomic<quint64> m_frameCount { 0 };
    std::atomic<bool> m_dirty { false };
    std::atomic<bool> m_windowShown { true };

    const QPointer<QObject> m_receiver;

    // Render thread only.
    Canvas m_windowCanvas;

    // Local recording (m_recordLock). Opening an encoder takes long, so neither the caller nor the
    // render thread does it: the render thread only queues each new frame's time, and the
    // recording's own thread opens the files, draws the stream's picture of each queued time and
    // writes it. A switch returns once the file it ends is complete, a stop once the recording's
    // thread has written every queued frame and closed the file.
    struct RecordJob
    {
        QString openPath; // a file to write from now on (the previous one is closed first)
        qint64 frameTime = 0; // else a frame of this time
        bool finish = false; // or the end of the recording
    };
    struct ClosedFile
    {
        bool opened = false;
        int frames = 0;
        qint64 firstTime = 0;
        qint64 lastTime = 0;
    };
    void recordLoop();
    void queueRecordFile(const QString& recordPath);

    std::mutex m_recordLife; // one start, switch or stop at a time
    mutable std::mutex m_recordLock;
    std::condition_variable m_recordWake; // a job was queued
    std::condition_variable m_recordClosed; // the recording's thread closed a file
    std::deque<RecordJob> m_recordJobs;
    int m_queuedFrames = 0;
    std::atomic<int> m_recordedFrames { 0 }; // written by the recording's thread
    quint64 m_filesQueued = 0; // files asked for since the recording started
    quint64 m_filesClosed = 0; // of them, closed by the recording's thread
    ClosedFile m_lastClosed;
    std::thread m_recordThread;
    bool m_recording = false;

    // Texts on the picture (m_stateLock).
    QMap<int, OsdText> m_osd;

    // Played streams (kvsimnetplay.cpp): frames follow a played clock instead of the recorder's
    // live one. Set before start().
public:
    void setFrameClock(std::shared_ptr<KVFrameClock> clock) { m_frameClock = std::move(clock); }
    bool isPlayed() const { return m_frameClock != nullptr; }

private:
    bool takeNextFrame();
    int frameRate() const;
    void drawFrameLabel(QPainter& painter, const Geometry& geometry, qint64 time) const;

    std::shared_ptr<KVFrameClock> m_frameClock;

    // Older stream encodings (kvsimoldstreams.cpp): an encoding stored for the channel reaches
    // the running stream at its next frame. Render thread only.
    void followStoredFormat();
    quint64 m_storedFormatGeneration = 0;
};

// Played streams: where a stream's frames come from when it plays recordings. Every function is
// called on the render thread, label() also on a capturing caller's thread.
class KVFrameClock
{
public:
    virtual ~KVFrameClock() = default;
    // At each tick: the device time of a new frame, or 0 when none comes now (paused, ended).
    virtual qint64 takeFrameTime() = 0;
    // The time takeFrameTime() gave is now the stream's played time: an end reached with that
    // frame is told from here, so that whoever hears it reads the last frame's time.
    virtual void frameTaken() { }
    // Another frame is due already (a render thread held up): the thread ticks again at once
    // instead of waiting for its next tick.
    virtual bool frameDue() const { return false; }
    // Ticks per second from now on.
    virtual int framesPerSecond() const = 0;
    // A line shown on the picture of that time, empty for none.
    virtual QString label(qint64 time) const = 0;
    // Local file plays: the picture decoded for the frame of that time, shown in place of the scene.
    virtual QImage framePicture(qint64 /*time*/) const { return QImage(); }
};
