#pragma once

#include <QPointer>

class Widget_local_Playback_Video;

// The local playback page's holder of its current tile, and what a tile's context menu asks of
// the page. The page derives from it and its tiles hold a pointer to it.
class KvLocalIndexObject
{
public:
    KvLocalIndexObject() = default;
    virtual ~KvLocalIndexObject();
    KvLocalIndexObject(const KvLocalIndexObject&) = delete;
    KvLocalIndexObject& operator=(const KvLocalIndexObject&) = delete;

    // Null when no tile is current; a tile that is destroyed stops being current by itself.
    Widget_local_Playback_Video* currentVideo() const;
    void setCurrentVideo(Widget_local_Playback_Video* video);

    // Switches the page's tiles into full screen or back.
    virtual void FullScreen();
    virtual bool isFullScreen() const;
    // Shows the previous or the next screen of tiles.
    virtual void OnPreScreen();
    virtual void OnNextScreen();

private:
    QPointer<Widget_local_Playback_Video> m_curVideo;
};
