#pragma once

#include "platform/adapter/qkvadapterrecords.h"

#include <QFrame>
#include <QPoint>

class KVGroupChannel;
class PreviewVideo;
class QDrag;
class QMimeData;

// One cell of the live-view grid: a frame with a one-pixel border around its tile. It binds and
// unbinds channels (a channel shows in one tile only, and every start and stop is logged), checks
// the user's capture and record rights before the tile acts, keeps the status letters drawn over
// the picture, and lets the user drag the picture onto another frame to swap the two.
class PreviewVideoFrame : public QFrame
{
    Q_OBJECT

public:
    // Number of status letter slots on a picture.
    static constexpr unsigned OsdSlotCount = 7;
    // The format under which a drag of a picture names its frame.
    static QString dragFormat();
    // The frame a picture drag came from, given the widget that started it (null for drags
    // from other processes); null for anything but a picture drag of a frame of this process.
    static PreviewVideoFrame* dragSource(const QMimeData* data, const QObject* source);

    explicit PreviewVideoFrame(QWidget* parent = nullptr);
    ~PreviewVideoFrame() override;

    // Null while the frame is empty.
    KVGroupChannel* channel() const { return m_channel; }
    // The tile; never null, owned by the frame.
    PreviewVideo* previewVideo() const { return m_video; }

    // Binds a channel and starts its preview; null empties the frame.
    void setChannel(KVGroupChannel* channel);
    void stopPreview();

    // Capture and record toggle, each after the user's right check.
    void capture();
    void record();
    void switchRecord();
    void toggleSound();
    void toggleDisplayScale();
    void setSound(bool on);
    // Resumes (true) or pauses (false) the sound the user asked for, as the selection moves.
    void setSoundSelected(bool selected);

    // Shows or removes one status letter (codes 191 M, 192 I, 194 P, 195 A, 204 O, 212 R,
    // 213 H) in the given slot; state picks the letter's colour.
    void setOsdStatus(int code, bool show, unsigned slot, int state);
    // The record last prepared for a slot (a zero record for a slot above the last).
    OsdTextRecord osdRecord(unsigned slot) const;

    // Whether the tile control bar lies over the lower edge of the picture, and how high it is.
    void setControlBarCover(bool covered, int barHeight);
    bool isCoveredByControlBar() const { return m_barCovered; }
    int controlBarHeight() const { return m_barHeight; }

signals:
    void switchVideoFrame(PreviewVideoFrame* source, PreviewVideoFrame* target);
    void previewStoped(PreviewVideoFrame* frame);
    void videoStatusChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Runs a picture drag modally.
    virtual void execDrag(QDrag* drag);
    // A drop of that data, dragged from source; false when it is no picture drag at all.
    bool takePictureDrop(const QMimeData* data, const QObject* source);

private:
    void placeTile();

    // Status letter flags, one per letter.
    bool m_mShown = false;
    bool m_iShown = false;
    bool m_rShown = false;
    bool m_hShown = false;
    bool m_mState = false;
    bool m_iState = false;
    bool m_pShown = false;
    bool m_aShown = false;
    bool m_oShown = false;

    OsdTextRecord m_osd[OsdSlotCount] {};
    KVGroupChannel* m_channel = nullptr;
    PreviewVideo* m_video = nullptr;
    QPoint m_pressPoint;
    // What a drag of this frame's picture carries.
    qint64 m_serial = 0;

    bool m_barCovered = false;
    int m_barHeight = 0;
};
