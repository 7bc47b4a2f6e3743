#pragma once

#include <QFrame>

class KVGroupChannel;
class KVVideoControlBar;
class PreviewVideo;

// A 400 x 300 window with the live video of one channel and a control bar that shows while the
// mouse is over it. The map opens one on a double click of a channel; the alarm popups show one
// as their body. The preview runs from construction until stopPreview or the window's end,
// whichever comes first, and its end is logged once.
class KVPreviewVideoForEmap : public QFrame
{
    Q_OBJECT

public:
    explicit KVPreviewVideoForEmap(KVGroupChannel* channel, QWidget* parent = nullptr);
    ~KVPreviewVideoForEmap() override;

    // Makes the alarm popups show this window as their body.
    static void installAsAlarmPopupBody();

    // Stops exactly this window's preview; a second call finds nothing left to stop.
    void stopPreview();
    bool isClosed() const { return m_closed; }

    PreviewVideo* tile() const { return m_tile; }
    KVVideoControlBar* controlBar() const { return m_bar; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PreviewVideo* m_tile = nullptr;
    KVVideoControlBar* m_bar = nullptr;
    bool m_closed = false;
    bool m_pressed = false;
    bool m_moved = false;
};
