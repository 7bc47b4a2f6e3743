#pragma once

#include <QPointer>

class Widget_Playback_Video;

// What the remote playback page shares with its tiles: which tile is the current one, and the few
// page services a tile reaches from its own controls (stopping the whole page, its grid's full
// screen). The page derives from it and overrides the services; each tile holds a pointer to it.
class KvIndexObject
{
public:
    KvIndexObject() = default;
    virtual ~KvIndexObject();
    KvIndexObject(const KvIndexObject&) = delete;
    KvIndexObject& operator=(const KvIndexObject&) = delete;

    // Null when no tile is current; a tile that is destroyed stops being current by itself.
    Widget_Playback_Video* currentVideo() const;
    void setCurrentVideo(Widget_Playback_Video* video);

    // Stops every stream of the page (a play error of one tile ends them all).
    virtual void stopPlayback();
    // Switches the page's tile grid into full screen or back.
    virtual void FullScreen();
    // Whether the page's tile grid is full screen now.
    virtual bool isFullScreen() const;

private:
    QPointer<Widget_Playback_Video> m_curVideo;
};
