#include "alarm/kvalarmpopupvideo.h"

#include "alarm/kvalarmlogging.h"
#include "devices/kvgroupchannel.h"
#include "liveview/previewvideo.h"

#include <QVBoxLayout>

namespace {
int s_liveCount = 0;
}

KVAlarmPopupVideo::KVAlarmPopupVideo(KVGroupChannel* channel, QWidget* parent)
    : QWidget(parent)
    , m_channel(channel)
{
    setFixedSize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_video = new PreviewVideo(nullptr, this);
    layout->addWidget(m_video);
    ++s_liveCount;
    if (channel) {
        m_video->setChannelForEmap(channel);
        m_video->playForEmap();
        qCDebug(lcAlarm) << "alarm popup preview started" << channel->Name << m_video->isPreviewing();
    }
}

KVAlarmPopupVideo::~KVAlarmPopupVideo()
{
    --s_liveCount;
    const bool previewing = m_video->isPreviewing();
    m_video->stopForEmap();
    if (previewing)
        qCDebug(lcAlarm) << "alarm popup preview stopped" << (m_channel ? m_channel->Name : QString());
}

int KVAlarmPopupVideo::liveCount()
{
    return s_liveCount;
}
