#pragma once

#include "devices/kvanalysisshapes.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvlivetile.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "widgets/kvdigitalzoom.h"

#include <QPoint>
#include <QPointer>
#include <QVector>
#include <QWidget>

class KVDevice;
class KVGroupChannel;
class KVGroupDevice;
class PreviewVideoFrame;
class QPainter;
class VideoScreen;

// One live picture of one channel: starts and stops the library's preview into its surface,
// takes pictures, records to local files, plays the channel's sound, zooms into a dragged
// rectangle, reads and writes the camera's colour, and draws the channel's analytics shapes.
//
// Everything runs on the GUI thread except the two draw callbacks, which the library calls on
// its render thread; the zoom callback reads the rubber band under the zoom state's lock, which
// the GUI thread holds only for short copies and never while it calls the library.
class PreviewVideo : public QWidget, public KVLiveTile
{
    Q_OBJECT

public:
    PreviewVideo(PreviewVideoFrame* owner, QWidget* parent = nullptr);
    ~PreviewVideo() override;

    // Binds a channel for the live view and registers it.
    void setChannel(KVGroupChannel* channel);
    KVGroupChannel* channel() const override { return m_channel; }
    PreviewVideoFrame* videoFrame() const { return m_owner; }
    VideoScreen* surface() const { return m_surface; }

    void toggleDisplayScale();
    int displayScale() const { return m_displayScaleMode; }
    // Parameter 508 of the channel; zeros when nothing arrived. The request names its channel by
    // one bit of a 32-bit mask: a channel past the 32nd cannot be named, so both refuse it with a
    // message and return false without asking the device.
    bool colourAddressable() const { return m_channelNumber < 32; }
    bool videoColor(
        unsigned char* colour, unsigned char* brightness, unsigned char* contrast, unsigned char* saturation);
    bool setVideoColor(unsigned char colour, unsigned char brightness, unsigned char contrast,
        unsigned char saturation, bool restoreDefaults);

    // The map's live window: no registry, no preview mark, no analytics.
    void setChannelForEmap(KVGroupChannel* channel);
    void playForEmap();
    void stopForEmap();

    bool isPreviewing() const { return m_previewing; }
    bool isRecording() const { return m_recording; }
    bool isSoundOn() const { return m_soundOn; }
    bool isSoundPlaying() const { return m_soundPlaying; }
    bool isZoomOn() const { return m_zoomOn; }
    bool isAnalysisOn() const { return m_analysisOn; }
    int stream() const { return m_stream; }
    KVAdapterHandle previewHandle() const { return m_previewHandle; }
    int port() const;
    QString recordPath() const { return m_recordPath; }
    // The part of the picture zoomed into, in surface pixels; (0, 0, -1, -1) for the whole.
    ViewAreaRect viewRect() const;
    ViewAreaRect rubberBand() const;

    // KVLiveTile
    // A tile in a frame is stopped and lettered through the frame, which keeps the binding and
    // the letters.
    void stopPreview() override;
    void setOsdStatus(int letterCode, bool shown, int line, int colour) override;
    // The record the letter is sent with for a tile of the given size (slot -1: none); a frame
    // measures itself, a tile of its own its surface.
    static OsdTextRecord osdLetterRecord(int letterCode, int state, int width, int height, int* slot);

    // Frame hook: lets go of a channel whose preview never started (stop() keeps it for a tile in
    // a frame, which keeps the binding).
    void releaseUnstartedChannel();

public slots:
    void play();
    void stop();
    void zoom();
    void capture();
    void record();
    void switchRecord();
    void openOrCloseSound();
    void openSound();
    void closeSound();
    void openSoundSwitchVideo();
    void closeSoundSwitchVideo();
    void setMainStream(int stream);

signals:
    void videoStatusChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    static void zoomCallback(QPainter* dc, int width, int height, void* user, int left, int top);
    static void analysisCallback(QPainter* dc, int width, int height, void* user, int left, int top);
    void drawAnalysis(QPainter* dc, int width, int height, int left, int top);

    void showPictureNotSaved(const QString& path);
    // The file being written gets its finished name.
    void finishRecordFile();
    // The library could not write the record file: the recording ends and the folder is named.
    void recordWriteFailed(const QString& path);
    void bind(KVGroupChannel* channel);
    bool startPreview(bool forMap);
    // Ends recording, zoom, sound and the preview; false when no preview ran.
    bool endPreview();
    void markStopped();
    bool canSendPaths(const QString& path, int field);
    int deviceStatus() const;
    void showText(int number);

    VideoScreen* m_surface = nullptr;
    KVGroupDevice* m_groupDevice = nullptr;
    // Held weakly: a tile in a popup that outlives the group tree at exit must not reach a
    // channel that has gone.
    QPointer<KVGroupChannel> m_channel;
    PreviewVideoFrame* m_owner = nullptr;
    KVDevice* m_device = nullptr;
    bool m_previewing = false;
    bool m_recording = false;
    bool m_restarting = false;
    bool m_soundOn = false;
    bool m_soundPlaying = false;
    bool m_zoomOn = false;
    bool m_analysisOn = false;
    int m_channelNumber = 0;
    qint16 m_stream = 0;
    KVAdapterHandle m_connection = nullptr;
    KVAdapterHandle m_previewHandle = nullptr;
    VideoColorRecord m_colour {};
    QString m_recordPath;
    QString m_writingPath; // the file written now, under its writing name
    int m_displayScaleMode = 0;

    // Render thread (the analysis callback) only, apart from being emptied before the callback
    // is registered.
    QVector<PeaLineShape> m_lines;
    QVector<PeaPerimeterShape> m_perimeters;
    QVector<OscAreaShape> m_objects;
    int m_cachedGeometry[4] = { -1, -1, -1, -1 };

    // The rubber band, read by the zoom callback under the zoom state's own lock, and the view.
    KvDigitalZoom m_digitalZoom;
};
