#include "widgets/kvtreeview.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "widgets/kvdragpayload.h"
#include "widgets/kvitemroles.h"
#include "widgets/kvwidgetslog.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

namespace {
QString dragPictureName(int level)
{
    switch (level) {
    case KvDragPayload::Group:
        return QStringLiteral("addgroup");
    case KvDragPayload::Device:
        return QStringLiteral("device");
    default:
        return QStringLiteral("channel");
    }
}
} // namespace

KvTreeView::KvTreeView(QWidget* parent)
    : QTreeView(parent)
{
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setAnimated(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    m_pGroupMenu = new QMenu(this);
    m_pDeviceMenu = new QMenu(this);
    m_pChannelMenu = new QMenu(this);
    m_pActionGroup = new QActionGroup(this);
    m_pActionGroup->setExclusive(true);
    m_pExpandAction = m_pActionGroup->addAction(KVLanguage::text(1617));
    m_pExpandAction->setCheckable(true);
    m_pCollapseAction = m_pActionGroup->addAction(KVLanguage::text(1618));
    m_pCollapseAction->setCheckable(true);
    connect(m_pExpandAction, &QAction::triggered, this, &KvTreeView::expandGroup);
    connect(m_pCollapseAction, &QAction::triggered, this, &KvTreeView::collapseGroup);
    m_pGroupMenu->addAction(m_pExpandAction);
    m_pGroupMenu->addAction(m_pCollapseAction);

    setHeaderHidden(true);
}

int KvTreeView::levelOf(const QModelIndex& index)
{
    if (!index.isValid())
        return 0;
    const QModelIndex parent = index.parent();
    if (!parent.isValid())
        return KvDragPayload::Group;
    if (!parent.parent().isValid())
        return KvDragPayload::Device;
    return KvDragPayload::Channel;
}

QMimeData* KvTreeView::dragDataFor(const QModelIndex& index) const
{
    const int level = levelOf(index);
    const bool enabled = (level == KvDragPayload::Group && m_groupDragEnabled)
        || (level == KvDragPayload::Device && m_deviceDragEnabled)
        || (level == KvDragPayload::Channel && m_channelDragEnabled);
    if (!enabled)
        return nullptr;

    const QVariant id = index.data(KvItemRole::ItemId);
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    if (!id.isValid() || !ok) {
        qCDebug(lcWidgets) << "no drag: the model gives no identifier for" << index;
        return nullptr;
    }

    KvDragPayload payload;
    payload.kind = level;
    payload.id = value;
    return new KvDragMimeData(payload, model());
}

void KvTreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void KvTreeView::mouseMoveEvent(QMouseEvent* event)
{
    const bool dragging = (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance();
    if (dragging) {
        // The item where the press happened, not the one the pointer has reached since.
        const QModelIndex index = indexAt(m_pressPos);
        if (QMimeData* data = dragDataFor(index)) {
            auto* drag = new QDrag(this);
            drag->setMimeData(data);
            const QPixmap picture(Model_ServiceLocator::iconPath(dragPictureName(levelOf(index))));
            if (!picture.isNull())
                drag->setPixmap(picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            execDrag(drag);
        }
    }
    QTreeView::mouseMoveEvent(event);
}

void KvTreeView::execDrag(QDrag* drag)
{
    drag->exec(Qt::MoveAction);
}

void KvTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    switch (levelOf(index)) {
    case KvDragPayload::Group:
        (isExpanded(index) ? m_pExpandAction : m_pCollapseAction)->setChecked(true);
        runMenu(m_pGroupMenu, event->globalPos());
        break;
    case KvDragPayload::Device:
        runMenu(m_pDeviceMenu, event->globalPos());
        break;
    case KvDragPayload::Channel:
        runMenu(m_pChannelMenu, event->globalPos());
        break;
    default:
        break;
    }
}

void KvTreeView::runMenu(QMenu* menu, const QPoint& globalPos)
{
    // Device and channel menus have no entries (yet): an empty menu is not shown at all.
    if (!menu->isEmpty())
        menu->exec(globalPos);
}

void KvTreeView::expandGroup()
{
    setGroupExpanded(true);
}

void KvTreeView::collapseGroup()
{
    setGroupExpanded(false);
}

void KvTreeView::setGroupExpanded(bool expanded)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    setExpanded(current, expanded);
    for (int row = 0;; ++row) {
        const QModelIndex child = model()->index(row, 0, current);
        if (!child.isValid())
            break;
        setExpanded(child, expanded);
    }
}
