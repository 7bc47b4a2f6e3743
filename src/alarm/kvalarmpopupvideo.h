#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class KVGroupChannel;
class PreviewVideo;

// The body of an alarm popup: a 400 x 300 window showing the channel live. The preview starts
// when the window is built and stops (and is logged) when it is destroyed, so closing the popup
// in any way frees the stream.
//
// The window itself comes from a later area (the map's live window, with its control bar),
// installed at start-up as a body factory; without one the popup shows a plain tile.
class KVAlarmPopupVideo : public QWidget
{
    Q_OBJECT

public:
    // Makes the live window of a channel, without parent; the window stops its own preview when
    // it is destroyed and holds the tile as a child.
    using BodyFactory = std::function<QWidget*(KVGroupChannel* channel)>;
    // An empty factory brings back the plain tile.
    static void setBodyFactory(BodyFactory factory);
    static bool hasBodyFactory();

    explicit KVAlarmPopupVideo(KVGroupChannel* channel, QWidget* parent = nullptr);
    ~KVAlarmPopupVideo() override;

    // The tile showing the channel; null once the installed window stopped its preview.
    PreviewVideo* video() const;
    QWidget* body() const { return m_body; }
    // Processes with popups alive now (tests and the shutdown check).
    static int liveCount();

private:
    QPointer<KVGroupChannel> m_channel;
    // The plain tile when no factory is installed.
    PreviewVideo* m_video = nullptr;
    QWidget* m_body = nullptr;
};
