#pragma once

#include <QPointer>
#include <QWidget>

class KVGroupChannel;
class PreviewVideo;

// The body of an alarm popup: a 400 x 300 window showing the channel live. The preview starts
// when the window is built and stops (and is logged) when it is destroyed, so closing the popup
// in any way frees the stream.
class KVAlarmPopupVideo : public QWidget
{
    Q_OBJECT

public:
    explicit KVAlarmPopupVideo(KVGroupChannel* channel, QWidget* parent = nullptr);
    ~KVAlarmPopupVideo() override;

    PreviewVideo* video() const { return m_video; }
    // Processes with popups alive now (tests and the shutdown check).
    static int liveCount();

private:
    QPointer<KVGroupChannel> m_channel;
    PreviewVideo* m_video = nullptr;
};
