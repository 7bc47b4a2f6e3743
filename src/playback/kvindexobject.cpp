/*
 * Stores the current tile without owning it, and supplies do-nothing page services, so a page that
 * overrides none reports no full screen.
 */
#include "playback/kvindexobject.h"

#include "playback/widget_playback_video.h"

KvIndexObject::~KvIndexObject() = default;

Widget_Playback_Video* KvIndexObject::currentVideo() const
{
    return m_curVideo.data();
}

void KvIndexObject::setCurrentVideo(Widget_Playback_Video* video)
{
    m_curVideo = video;
}

void KvIndexObject::stopPlayback() { }

void KvIndexObject::FullScreen() { }

bool KvIndexObject::isFullScreen() const
{
    return false;
}
