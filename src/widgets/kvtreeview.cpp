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
#include <QTimer>

#include <algorithm>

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
    // The column is as wide as its contents, but the view sizes it itself: the header's
    // automatic sizing measures every row for every change of any row, which with every row
    // expanded was most of the cost of a check-box click.
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
    // Groups, devices and channels are all one line with a small icon; with rows of one
    // height a changed row costs no size hint of its own either.
    setUniformRowHeights(true);
    connect(this, &QTreeView::expanded, this, &KvTreeView::scheduleColumnSizing);
    connect(this, &QTreeView::collapsed, this, &KvTreeView::scheduleColumnSizing);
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

void KvTreeView::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QTreeView::setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &KvTreeView::scheduleColumnSizing);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &KvTreeView::scheduleColumnSizing);
        connect(model, &QAbstractItemModel::rowsMoved, this, &KvTreeView::scheduleColumnSizing);
        connect(model, &QAbstractItemModel::modelReset, this, &KvTreeView::scheduleColumnSizing);
        connect(model, &QAbstractItemModel::layoutChanged, this, &KvTreeView::scheduleColumnSizing);
    }
    scheduleColumnSizing();
}

void KvTreeView::dataChanged(
    const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    // A change that names only other roles (a check box) leaves texts and sizes as they were.
    static const QList<int> sizingRoles { Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole,
        Qt::SizeHintRole };
    if (!roles.isEmpty()
        && std::none_of(roles.cbegin(), roles.cend(), [](int role) { return sizingRoles.contains(role); }))
        return;
    if (!topLeft.isValid() || topLeft.parent() != bottomRight.parent())
        return;
    // A few rows are measured at once and widen the column when they need it; for more the
    // whole column is measured once the changes are over.
    constexpr int MeasuredAtOnce = 32;
    if (bottomRight.row() - topLeft.row() >= MeasuredAtOnce) {
        scheduleColumnSizing();
        return;
    }
    const QModelIndex parent = topLeft.parent();
    if (parent.isValid() && !isExpanded(parent))
        return;
    int depth = 0;
    for (QModelIndex up = parent; up.isValid(); up = up.parent())
        ++depth;
    const int indent = indentation() * (depth + (rootIsDecorated() ? 1 : 0));
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        int needed = columnWidth(column);
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            const QModelIndex index = model()->index(row, column, parent);
            if (!isRowHidden(row, parent))
                needed = std::max(needed, sizeHintForIndex(index).width() + (column == 0 ? indent : 0));
        }
        if (needed > columnWidth(column))
            setColumnWidth(column, needed);
    }
}

void KvTreeView::scheduleColumnSizing()
{
    if (m_columnSizingPending)
        return;
    m_columnSizingPending = true;
    // Once per pass of the event loop, however many rows came and went meanwhile.
    QTimer::singleShot(0, this, [this] {
        m_columnSizingPending = false;
        if (!model())
            return;
        for (int column = 0; column < model()->columnCount(); ++column)
            resizeColumnToContents(column);
    });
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
