/*
 * Lets a video grid take channels dropped from a bound tree view, and switches the grid between a
 * page of a QStackedWidget and a full-screen window of its own. The three drag handlers ask
 * fromSourceTree() first; a drop then has to pass the payload kind, the channel cast and the local
 * playback right before searhRequest carries the channel and the child widget under the cursor.
 * m_stack is looked up at the first toggle and kept, because the widget has no parent while it is
 * full screen.
 */
#include "localplayback/widget_local_playback_videos.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupchannel.h"
#include "localrecord/kvtreemodel.h"
#include "users/kvcuruserright.h"
#include "widgets/kvdragpayload.h"
#include "widgets/model_msghelper.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>

namespace {
constexpr int TextNoRight = 1474;
}

Widget_Local_Playback_Videos::Widget_Local_Playback_Videos(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
}

Widget_Local_Playback_Videos::~Widget_Local_Playback_Videos() = default;

bool Widget_Local_Playback_Videos::fromSourceTree(const QDropEvent* event) const
{
    // The source is compared before the payload is read, so data from other widgets is not parsed.
    // Once the tree is destroyed m_sourceTree is null and drags are refused.
    KvDragPayload payload;
    return m_sourceTree && event->source() == m_sourceTree.data() && KvDragPayload::fromEvent(event, &payload)
        && payload.model == KVTreeModel::instance();
}

void Widget_Local_Playback_Videos::dragEnterEvent(QDragEnterEvent* event)
{
    if (fromSourceTree(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Widget_Local_Playback_Videos::dragMoveEvent(QDragMoveEvent* event)
{
    if (fromSourceTree(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Widget_Local_Playback_Videos::dropEvent(QDropEvent* event)
{
    if (!fromSourceTree(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    KvDragPayload payload;
    KvDragPayload::fromEvent(event, &payload);
    // The drop is already accepted here, so another payload kind, a failed cast or a missing right
    // ends it without searhRequest.
    if (payload.kind != KvDragPayload::Channel)
        return;
    auto* channel = qobject_cast<KVGroupChannel*>(payload.item());
    if (!channel)
        return;
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    if (!right || !right->canLocalPlayBack(channel)) {
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(KVLanguage::text(TextNoRight));
        return;
    }
    if (QWidget* widget = childAt(event->position().toPoint()))
        Q_EMIT searhRequest(channel, widget);
}

void Widget_Local_Playback_Videos::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // Sends null when the click lands beside the child widgets.
    Q_EMIT switchLayoutMaxOrOneReq(childAt(event->position().toPoint()));
}

void Widget_Local_Playback_Videos::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        event->ignore();
        return;
    }
    toggleFullScreen();
    event->accept();
}

void Widget_Local_Playback_Videos::toggleFullScreen()
{
    if (!m_stack)
        m_stack = qobject_cast<QStackedWidget*>(parentWidget());
    if (!m_stack)
        return;
    if (m_fullScreen) {
        showNormal();
        setWindowFlags(Qt::Widget);
        setParent(m_stack);
        m_stack->addWidget(this);
        m_stack->setCurrentWidget(this);
        m_fullScreen = false;
        show();
        m_stack->window()->show();
        return;
    }
    m_stack->removeWidget(this);
    // Without a parent the widget becomes a window of its own, which showFullScreen() needs.
    setParent(nullptr);
    setWindowFlags(Qt::SubWindow);
    m_fullScreen = true;
    // The grid has left the stack by now, so hiding the page's window does not hide it too.
    m_stack->window()->hide();
    // The screen under the cursor takes the grid.
    const QPoint cursor = QCursor::pos();
    if (QScreen* screen = QGuiApplication::screenAt(cursor))
        setScreen(screen);
    move(cursor);
    showFullScreen();
    // Directs the keys to keyPressEvent(), so that Escape can lead back.
    setFocus();
}
