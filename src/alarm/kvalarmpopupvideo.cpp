/*
 * Builds the popup's live picture from the installed factory or, failing that, from its own tile.
 * Only the tile made here is started and stopped here, and m_video is set only in that case.
 */
#include "alarm/kvalarmpopupvideo.h"

#include "alarm/kvalarmlogging.h"
#include "devices/kvgroupchannel.h"
#include "liveview/previewvideo.h"

#include <QVBoxLayout>

namespace {
int s_liveCount = 0;

// A static inside a function is built on first use, so the order in which source files initialise
// doesn't matter.
KVAlarmPopupVideo::BodyFactory& bodyFactory()
{
    static KVAlarmPopupVideo::BodyFactory factory;
    return factory;
}
} // namespace

void KVAlarmPopupVideo::setBodyFactory(BodyFactory factory)
{
    // Popups that are already open keep the body they were built with.
    bodyFactory() = std::move(factory);
}

bool KVAlarmPopupVideo::hasBodyFactory()
{
    return bool(bodyFactory());
}

KVAlarmPopupVideo::KVAlarmPopupVideo(KVGroupChannel* channel, QWidget* parent)
    : QWidget(parent)
    , m_channel(channel)
{
    setFixedSize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Counted before the early return below, so both kinds of popup match the decrement in the
    // destructor.
    ++s_liveCount;
    if (bodyFactory()) {
        m_body = bodyFactory()(channel);
        // A factory that returns null falls through to the plain tile.
        if (m_body) {
            layout->addWidget(m_body);
            qCDebug(lcAlarm) << "alarm popup window made" << (channel ? channel->Name : QString());
            return;
        }
    }
    m_video = new PreviewVideo(nullptr, this);
    m_body = m_video;
    layout->addWidget(m_video);
    if (channel) {
        m_video->setChannelForEmap(channel);
        m_video->playForEmap();
        qCDebug(lcAlarm) << "alarm popup preview started" << channel->Name << m_video->isPreviewing();
    }
}

KVAlarmPopupVideo::~KVAlarmPopupVideo()
{
    --s_liveCount;
    // An installed window stops its own preview when it is deleted with this one.
    if (!m_video)
        return;
    // Asked before stopping, so the log line appears only if a preview was really running.
    const bool previewing = m_video->isPreviewing();
    m_video->stopForEmap();
    if (previewing)
        qCDebug(lcAlarm) << "alarm popup preview stopped" << (m_channel ? m_channel->Name : QString());
}

PreviewVideo* KVAlarmPopupVideo::video() const
{
    if (m_video)
        return m_video;
    return m_body ? m_body->findChild<PreviewVideo*>() : nullptr;
}

int KVAlarmPopupVideo::liveCount()
{
    return s_liveCount;
}
