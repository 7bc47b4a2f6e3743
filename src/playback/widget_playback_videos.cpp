/*
 * Takes channel drags over the tile grid, turns a drop into a search request, and moves the grid
 * between its stacked widget and a full-screen window. Enter and move events share one payload
 * check, while a drop must resolve to a live channel first. One flag decides which way the switch
 * goes and whether Escape leaves full screen.
 */
#include "playback/widget_playback_videos.h"

#include "devices/kvchangepwdopener.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "widgets/kvdragpayload.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QStackedWidget>

Q_DECLARE_LOGGING_CATEGORY(lcPlaybackTile)

namespace {

// Only drags a channel tree of this process started come near the tiles.
bool fromChannelTree(const QDropEvent* event)
{
    KvDragPayload payload;
    return KvDragPayload::fromEvent(event, &payload);
}

} // namespace

Widget_Playback_Videos::Widget_Playback_Videos(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    m_grid = new QGridLayout(this);
    m_grid->setSpacing(0);
    m_grid->setContentsMargins(0, 0, 0, 0);
}

void Widget_Playback_Videos::dragEnterEvent(QDragEnterEvent* event)
{
    if (fromChannelTree(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Widget_Playback_Videos::dragMoveEvent(QDragMoveEvent* event)
{
    if (fromChannelTree(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Widget_Playback_Videos::dropEvent(QDropEvent* event)
{
    // The identifier is looked up again in the tree's model: a channel deleted meanwhile, or
    // a drag from elsewhere, reaches nothing.
    auto* channel
        = qobject_cast<KVGroupChannel*>(KvDragPayload::itemFromEvent(event, KvDragPayload::Channel));
    if (!channel || !channel->device)
        return;
    event->acceptProposedAction();
    // The drop is already accepted here, yet a device that needs a new password ends it without a
    // search request.
    if (KVChangePwdOpener::needsNewPassword(channel->device)) {
        KVChangePwdOpener::clearToOpen(channel->device, KVChangePwdOpener::RemotePlaybackTexts);
        return;
    }
    // childAt() gives the innermost visible child, so receivers may get a widget nested in a tile;
    // over bare grid it is null and nothing is emitted.
    if (QWidget* widget = childAt(event->position().toPoint()))
        emit searhRequest(channel, widget);
}

void Widget_Playback_Videos::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_fullScreen)
        toggleFullScreen();
    else
        event->ignore();
}

void Widget_Playback_Videos::toggleFullScreen()
{
    // Must run while the grid is still a page of the stack: setParent(nullptr) below leaves no
    // parent to find.
    if (!m_stack)
        m_stack = qobject_cast<QStackedWidget*>(parentWidget());
    if (m_fullScreen) {
        showNormal();
        m_fullScreen = false;
        if (m_stack) {
            m_stack->insertWidget(0, this);
            m_stack->setCurrentWidget(this);
            m_stack->window()->show();
        }
        show();
        qCDebug(lcPlaybackTile) << "doFullscreen FALSE";
        return;
    }
    if (!m_stack)
        return;
    // removeWidget() leaves the stack as the grid's parent, so the reparenting has to follow
    // before the grid can be a window.
    m_stack->removeWidget(this);
    // A top-level window of its own, shown full screen on the screen under the cursor.
    setParent(nullptr);
    m_fullScreen = true;
    m_stack->window()->hide();
    move(QCursor::pos());
    showFullScreen();
    setFocus();
    qCDebug(lcPlaybackTile) << "doFullscreen TRUE";
}
