/*
 * Shows one channel's live picture on a map or in an alarm popup and ends it in a fixed order. The
 * constructor gives the tile its channel before it builds the bar, because the bar reads the
 * tile's rights as it is created. Enter and leave events show and hide the bar, an event filter on
 * the window itself tells clicks from drags, and stopPreview takes bar and tile apart once.
 */
#include "emap/kvpreviewvideoforemap.h"

#include "alarm/kvalarmpopupvideo.h"
#include "devices/kvgroupchannel.h"
#include "emap/kvvideocontrolbar.h"
#include "liveview/previewvideo.h"
#include "log/kvlog.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

KVPreviewVideoForEmap::KVPreviewVideoForEmap(KVGroupChannel* channel, QWidget* parent)
    : QFrame(parent)
{
    setFixedSize(400, 300);
    installEventFilter(this);

    m_tile = new PreviewVideo(nullptr, this);
    if (channel) {
        m_tile->setChannelForEmap(channel);
        m_tile->playForEmap();
    }
    m_tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tile->show();

    m_bar = new KVVideoControlBar(m_tile, this);
    m_bar->setFixedSize(400, 30);
    m_bar->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    // The 3 pixel margin leaves the tile 394 x 294 of the 400 x 300 window.
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_tile);
    m_bar->raise();
    // The bar stays out of the layout so that it floats over the picture: 300 - 30 = 270 puts it
    // along the bottom edge.
    m_bar->move(0, 270);
    m_bar->hide();
}

void KVPreviewVideoForEmap::installAsAlarmPopupBody()
{
    KVAlarmPopupVideo::setBodyFactory(
        [](KVGroupChannel* channel) -> QWidget* { return new KVPreviewVideoForEmap(channel); });
}

KVPreviewVideoForEmap::~KVPreviewVideoForEmap()
{
    if (!m_closed)
        stopPreview();
}

void KVPreviewVideoForEmap::stopPreview()
{
    // The bar goes first because it keeps a plain pointer to the tile. Each member is cleared
    // before its object is deleted, so the accessors do not hand out a dying widget.
    if (m_bar) {
        KVVideoControlBar* bar = m_bar;
        m_bar = nullptr;
        bar->setParent(nullptr);
        delete bar;
    }
    if (m_tile) {
        PreviewVideo* tile = m_tile;
        m_tile = nullptr;
        // A tile without a channel has nothing to stop and leaves no log entry.
        if (KVGroupChannel* channel = tile->channel()) {
            tile->stopForEmap();
            KVLog::writeStopPreviewLog(channel);
        }
        tile->setParent(nullptr);
        delete tile;
    }
    m_closed = true;
}

void KVPreviewVideoForEmap::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    if (m_bar) {
        m_bar->show();
        m_bar->raise();
    }
}

void KVPreviewVideoForEmap::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    if (m_bar)
        m_bar->hide();
}

bool KVPreviewVideoForEmap::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_pressed = true;
            m_moved = false;
            break;
        // One move event while a button is down is enough to make the press a drag.
        case QEvent::MouseMove:
            if (m_pressed)
                m_moved = true;
            break;
        case QEvent::MouseButtonRelease:
            // A plain click brings a zoomed view back to the whole picture and keeps the zoom on.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_pressed && !m_moved
                && m_bar) {
                m_bar->doSwitchMagnifierMode();
                m_bar->doSwitchMagnifierMode();
            }
            m_pressed = false;
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
