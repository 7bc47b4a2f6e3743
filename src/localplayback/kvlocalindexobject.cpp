/*
 * Supplies the defaults for a page that overrides nothing: the screen operations do nothing, full
 * screen reads false, and the current tile is referenced without being owned.
 */
#include "localplayback/kvlocalindexobject.h"

#include "localplayback/widget_local_playback_video.h"

KvLocalIndexObject::~KvLocalIndexObject() = default;

Widget_local_Playback_Video* KvLocalIndexObject::currentVideo() const
{
    return m_curVideo.data();
}

void KvLocalIndexObject::setCurrentVideo(Widget_local_Playback_Video* video)
{
    m_curVideo = video;
}

void KvLocalIndexObject::FullScreen() { }

bool KvLocalIndexObject::isFullScreen() const
{
    return false;
}

void KvLocalIndexObject::OnPreScreen() { }

void KvLocalIndexObject::OnNextScreen() { }
