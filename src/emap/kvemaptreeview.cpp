/*
 * Turns a left drag in the channel tree into a drag that carries a channel id to the map canvas.
 * The press handler remembers where the button went down, and the move handler measures from there
 * and decides whether a drag starts. Whatever does not become a channel drag goes on to the normal
 * tree handling.
 */
#include "emap/kvemaptreeview.h"

#include "common/model_servicelocator.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupsmodel.h"
#include "emap/kveditemapwidget.h"
#include "emap/widget_emap.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

KVEmapTreeView::KVEmapTreeView(QWidget* parent)
    : QTreeView(parent)
{
}

KVEditEmapWidget* KVEmapTreeView::canvas() const
{
    return m_page ? m_page->mapCanvas() : m_canvas;
}

void KVEmapTreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPoint = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void KVEmapTreeView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag starts once the horizontal and vertical distances add up to the platform's threshold:
    // with a threshold of 10, a move of 6 right and 4 down is enough.
    const QPoint point = event->position().toPoint();
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if ((event->buttons() & Qt::LeftButton) && groups
        && (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        // Looks up the row under the press, not under the pointer, which may have reached a
        // neighbouring row by now.
        const QModelIndex index = indexAt(m_pressPoint);
        KVGroupChannel* channel = nullptr;
        if (index.isValid() && index.model() == groups && groups->itemType(index) == OBJECT_CHANNEL)
            channel = qobject_cast<KVGroupChannel*>(groups->itemFromIndex(index));
        // A channel is placed on a map once; devices and groups are never placed.
        if (channel && !(canvas() && canvas()->hasChannel(channel->ID))) {
            auto* drag = new QDrag(this);
            auto* data = new QMimeData;
            data->setData(KVEditEmapWidget::channelMimeType(), KVEditEmapWidget::channelPayload(channel->ID));
            drag->setMimeData(data);
            drag->setPixmap(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("channel"))).pixmap(16, 16));
            execDrag(drag);
            return;
        }
    }
    QTreeView::mouseMoveEvent(event);
}

void KVEmapTreeView::execDrag(QDrag* drag)
{
    drag->exec(Qt::MoveAction);
}
