// The item model of KVTreeModel: the tree of groups, devices and channels that have local
// record files, with its own copies of the group tree's items so that files of deleted devices
// still show.

#include "localrecord/kvtreemodel.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "users/kvcuruserright.h"
#include "widgets/kvitemroles.h"
#include "widgets/model_msghelper.h"

#include <QMutexLocker>

namespace {

// Numbers of texts fetched through KVLanguage::text. The first two are patterns with a place for
// one argument, the device or channel ID in decimal; the third is shown as it is when playback is
// refused.
constexpr int TextDeletedDevice = 538;
constexpr int TextChannelOfId = 539;
constexpr int TextNoRight = 1474;
// ID of the node that collects devices the group tree no longer has. As an int it is still -1, so
// findGroupNode, which widens back to 64 bits, matches it.
constexpr qint64 DeletedGroupId = -1;

// Keeps the low 32 bits and reads them as signed: 4294967301 becomes 5, 4294967295 becomes -1.
// Nodes are created with IDs in this form and the record index uses the same one as its key, so a
// lookup with an unreduced ID above that range finds nothing.
int low32(qint64 id)
{
    return int(quint32(quint64(id)));
}

} // namespace

// A source set on the model wins over the one of the service locator. The result can be null, and
// callers then treat each device as unknown to the group tree.
KVGroupsModel* KVTreeModel::groupsSource() const
{
    return m_groupsSource ? m_groupsSource.data() : Model_ServiceLocator::groupsModel();
}

// The index carries the node itself as its internal pointer, and the kind of node is found again
// by qobject_cast. The cast back from void* to QObject* holds only while QObject lies at the start
// of the node types.
QModelIndex KVTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Checks row and column against rowCount and columnCount, so the group access below stays in
    // range.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, m_groups.at(row));
    auto* node = static_cast<QObject*>(parent.internalPointer());
    if (auto* group = qobject_cast<KVGroup*>(node)) {
        KVGroupDevice* device = group->groupDeviceAt(row);
        return device ? createIndex(row, column, device) : QModelIndex();
    }
    if (auto* device = qobject_cast<KVGroupDevice*>(node)) {
        if (row < device->channels().size())
            return createIndex(row, column, device->channels().at(row));
    }
    return {};
}

// Climbs by the QObject parent of the node, then searches that parent's row in its list. A node
// must therefore have the right QObject parent and also be in the matching list; a group missing
// from m_groups gives an invalid index.
QModelIndex KVTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    auto* node = static_cast<QObject*>(child.internalPointer());
    if (qobject_cast<KVGroup*>(node))
        return {};
    if (auto* device = qobject_cast<KVGroupDevice*>(node)) {
        auto* group = qobject_cast<KVGroup*>(device->parent());
        const int row = group ? int(m_groups.indexOf(group)) : -1;
        return row >= 0 ? createIndex(row, 0, group) : QModelIndex();
    }
    if (auto* channel = qobject_cast<KVGroupChannel*>(node))
        return indexOfDevice(qobject_cast<KVGroupDevice*>(channel->parent()));
    return {};
}

// Also serves as the parent index when channel rows are added or removed. A null device, or one
// its group does not list, gives an invalid index.
QModelIndex KVTreeModel::indexOfDevice(KVGroupDevice* device) const
{
    auto* group = device ? qobject_cast<KVGroup*>(device->parent()) : nullptr;
    const int row = group ? int(group->groupDevices().indexOf(device)) : -1;
    return row >= 0 ? createIndex(row, 0, device) : QModelIndex();
}

int KVTreeModel::rowCount(const QModelIndex& parent) const
{
    // By the convention of Qt's tree models only column 0 has children.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return int(m_groups.size());
    auto* node = static_cast<QObject*>(parent.internalPointer());
    if (auto* group = qobject_cast<KVGroup*>(node))
        return int(group->groupDevices().size());
    if (auto* device = qobject_cast<KVGroupDevice*>(node))
        return int(device->channels().size());
    return 0;
}

int KVTreeModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return 1;
}

QVariant KVTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !index.internalPointer())
        return {};
    auto* node = static_cast<QObject*>(index.internalPointer());
    // Each cast is tried only if the ones before it failed, so at most one of the three pointers
    // is set and the conditional chains below pick by kind.
    auto* group = qobject_cast<KVGroup*>(node);
    auto* device = group ? nullptr : qobject_cast<KVGroupDevice*>(node);
    auto* channel = group || device ? nullptr : qobject_cast<KVGroupChannel*>(node);
    switch (role) {
    case Qt::DisplayRole:
        return group ? group->Name : device ? device->Name : channel ? channel->Name : QString();
    case Qt::DecorationRole: {
        const QIcon* icon = group ? m_groupIcon : device ? m_deviceIcon : m_channelIcon;
        return icon ? QVariant(*icon) : QVariant();
    }
    case KvItemRole::ChannelCheck:
        if (channel)
            return int(channel->checkState);
        // Groups and devices answer with a marker value instead of a state, so that a delegate can
        // tell them from an unchecked channel, which answers 0.
        return KvItemRole::unShowCheckBox();
    case KvItemRole::ItemId:
        return group ? group->ID : device ? device->ID : channel ? channel->ID : QVariant();
    default:
        return {};
    }
}

// Only the model's own check role in column 0 is handled. The playback right is asked before
// either change, so without it a channel can be neither checked nor unchecked from here.
bool KVTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != KvItemRole::ChannelCheck || index.column() != 0 || !index.isValid())
        return false;
    auto* channel = qobject_cast<KVGroupChannel*>(static_cast<QObject*>(index.internalPointer()));
    // A group or device has no state to store: the call counts as handled, with no change and no
    // signal.
    if (!channel)
        return true;
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    if (!right || !right->canLocalPlayBack(channel)) {
        if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
            helper->showMessage(KVLanguage::text(TextNoRight));
        return false;
    }
    const int state = value.toInt();
    if (state == 0) {
        // The checked list decides, not the node's own state: a channel missing from the list ends
        // the call without signals. The file lists loaded for tiles stay, as dropCheckedChannel
        // touches the checked list only.
        const int position = int(m_checkedChannels.indexOf(channel));
        if (position < 0)
            return false;
        dropCheckedChannel(position);
        channel->setCheckState(0);
    } else if (state == 2) {
        // Once MaxPlayChannels channels are checked, the request changes nothing. The signals
        // below still go out and the call returns true, so a view that already drew the tick reads
        // the old state back.
        if (m_checkedChannels.size() < MaxPlayChannels) {
            m_checkedChannels.append(channel);
            channel->setCheckState(2);
        }
    }
    Q_EMIT dataChanged(index, index);
    Q_EMIT LocalRecordChannleCheckBoxChange();
    return true;
}

QVariant KVTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    Q_UNUSED(section)
    Q_UNUSED(orientation)
    Q_UNUSED(role)
    return {};
}

Qt::ItemFlags KVTreeModel::flags(const QModelIndex& index) const
{
    // The invisible root is no item (item views ask it whether drops may land between rows).
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}

KVGroupChannel* KVTreeModel::channelOfIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    return qobject_cast<KVGroupChannel*>(static_cast<QObject*>(index.internalPointer()));
}

// Whatever is neither group nor device counts as a channel, which holds because the tree has just
// these three kinds of node.
OBJECT_TYPE_E KVTreeModel::itemType(const QModelIndex& index) const
{
    if (!index.isValid())
        return OBJECT_INVALID;
    auto* node = static_cast<QObject*>(index.internalPointer());
    if (qobject_cast<KVGroup*>(node))
        return OBJECT_GROUP;
    if (qobject_cast<KVGroupDevice*>(node))
        return OBJECT_GROUP_DEVICE;
    return OBJECT_CHANNEL;
}

QModelIndex KVTreeModel::indexOfChannel(KVGroupChannel* channel) const
{
    auto* device = channel ? qobject_cast<KVGroupDevice*>(channel->parent()) : nullptr;
    const int row = device ? int(device->channels().indexOf(channel)) : -1;
    return row >= 0 ? createIndex(row, 0, channel) : QModelIndex();
}

// Resets the states and repaints the rows, but does not emit LocalRecordChannleCheckBoxChange and
// leaves the tiles playing. The list is emptied after the loop, so a slot run by dataChanged still
// sees it full.
void KVTreeModel::uncheckAllChannels()
{
    const QList<KVGroupChannel*> checked = m_checkedChannels;
    for (KVGroupChannel* channel : checked) {
        channel->checkState = 0;
        const QModelIndex at = indexOfChannel(channel);
        Q_EMIT dataChanged(at, at);
    }
    m_checkedChannels.clear();
}

// Only adds what is missing: nodes already in the tree stay, even if their files are gone. The IDs
// are copied first so that the rows' lock is released before nodes are inserted, since each
// insertion runs the slots connected to the model.
void KVTreeModel::buildTree()
{
    QList<QPair<qint64, qint64>> ids;
    if (KVLocalRecordFileInfosMng* mng = Model_ServiceLocator::localRecordFileInfosMng()) {
        // The values are read under the rows' lock: the rotation frees rows on its own thread.
        QMutexLocker rowsLocker(&mng->rowsMutex);
        ids.reserve(mng->rows.size());
        for (const KVLocalRecordFileInfo* row : std::as_const(mng->rows))
            ids.append({ row->GroupDevId, row->ChannelId });
    }
    for (const auto& [groupDevId, channelId] : std::as_const(ids))
        addTreeNodesOf(groupDevId, channelId);
}

void KVTreeModel::buildTreeFrom(const QList<KVLocalRecordFileInfo*>& rows)
{
    for (KVLocalRecordFileInfo* row : rows)
        addTreeNodes(row);
}

void KVTreeModel::addTreeNodes(KVLocalRecordFileInfo* row)
{
    if (row)
        addTreeNodesOf(row->GroupDevId, row->ChannelId);
}

// Builds the path from the top down, group, device, channel, because each insertion needs the
// index of its parent. Names come from the group tree where the device still exists. For a deleted
// device 7 with channel 12, the nodes go under the group with ID -1 and are named by the two text
// patterns, filled with "7" and "12".
void KVTreeModel::addTreeNodesOf(qint64 groupDevId, qint64 channelId)
{
    // Most rows belong to a channel that already has its node.
    if (findChannelNode(findDeviceNode(low32(groupDevId)), low32(channelId)))
        return;
    KVGroupsModel* groups = groupsSource();
    KVGroupDevice* source = groups ? groups->groupDeviceById(low32(groupDevId)) : nullptr;
    KVGroup* groupNode = groupNodeFor(source ? qobject_cast<KVGroup*>(source->parent()) : nullptr);

    // The search covers all groups, so a device that already has a node stays where it is and
    // groupNode is used only for a new one.
    KVGroupDevice* deviceNode = findDeviceNode(low32(groupDevId));
    if (!deviceNode) {
        const QString name
            = source ? source->Name : KVLanguage::text(TextDeletedDevice).arg(QString::number(groupDevId));
        const int row = int(m_groups.indexOf(groupNode));
        const QModelIndex parentIndex = createIndex(row, 0, groupNode);
        // A new row goes to the end, so first and last are both the present count: with 3 devices,
        // row 3. The count must be read before the append.
        beginInsertRows(
            parentIndex, int(groupNode->groupDevices().size()), int(groupNode->groupDevices().size()));
        deviceNode = new KVGroupDevice(name, low32(groupDevId), groupNode);
        groupNode->groupDevices().append(deviceNode);
        endInsertRows();
    }

    // The fallback name, kept when the device is unknown or no longer has this channel.
    QString channelName = KVLanguage::text(TextChannelOfId).arg(QString::number(channelId));
    if (source) {
        if (KVGroupChannel* sourceChannel = groups->channelOfGroupDevice(source, channelId))
            channelName = sourceChannel->Name;
    }
    if (!findChannelNode(deviceNode, low32(channelId)))
        appendChannelNode(deviceNode, channelName, low32(channelId));
}

// The device node must already be listed in its group, since indexOfDevice supplies the parent of
// the new row. Duplicates are not checked here; callers look with findChannelNode first.
void KVTreeModel::appendChannelNode(KVGroupDevice* deviceNode, const QString& name, int id)
{
    const int end = int(deviceNode->channels().size());
    beginInsertRows(indexOfDevice(deviceNode), end, end);
    deviceNode->channels().append(new KVGroupChannel(name, id, deviceNode));
    endInsertRows();
}

// Finds or creates the model's own copy of a group; a null source stands for the shared node of
// deleted devices. New nodes get no QObject parent: m_groups owns them and clearTree deletes them.
KVGroup* KVTreeModel::groupNodeFor(KVGroup* source)
{
    if (source) {
        if (KVGroup* node = findGroupNode(low32(source->ID)))
            return node;
        auto* node = new KVGroup(source, nullptr);
        addGroupNode(node);
        return node;
    }
    if (KVGroup* node = findGroupNode(int(DeletedGroupId)))
        return node;
    auto* node = new KVGroup(static_cast<QObject*>(nullptr));
    node->ID = DeletedGroupId;
    node->Name = QStringLiteral("AlreadyDeletedGroup");
    addGroupNode(node);
    return node;
}

// Inserts at the top level, hence the invalid parent index. Null and a group already listed are
// ignored.
void KVTreeModel::addGroupNode(KVGroup* group)
{
    if (!group || m_groups.contains(group))
        return;
    const int end = int(m_groups.size());
    beginInsertRows(QModelIndex(), end, end);
    m_groups.append(group);
    endInsertRows();
}

KVGroup* KVTreeModel::findGroupNode(int id) const
{
    for (KVGroup* group : m_groups) {
        if (group->ID == qint64(id))
            return group;
    }
    return nullptr;
}

KVGroupDevice* KVTreeModel::findDeviceNode(int id) const
{
    return deviceNodeOf(qint64(id));
}

// Compares the full 64 bits, whereas findDeviceNode takes an ID already cut to 32.
KVGroupDevice* KVTreeModel::deviceNodeOf(qint64 groupDevId) const
{
    for (KVGroup* group : m_groups) {
        for (KVGroupDevice* device : group->groupDevices()) {
            if (device->ID == groupDevId)
                return device;
        }
    }
    return nullptr;
}

// Accepts a null device, so the result of findDeviceNode can be passed straight in.
KVGroupChannel* KVTreeModel::findChannelNode(KVGroupDevice* device, int id) const
{
    if (!device)
        return nullptr;
    for (KVGroupChannel* channel : device->channels()) {
        if (channel->ID == qint64(id))
            return channel;
    }
    return nullptr;
}

// Called by addRecordFile for the first file of a channel. Unlike addTreeNodesOf it makes no
// substitute names: a device the group tree does not know adds nothing, and an unknown channel
// gets no node.
void KVTreeModel::addChannelNode(KVLocalRecordFileInfo* row)
{
    if (!row)
        return;
    KVGroupsModel* groups = groupsSource();
    KVGroupDevice* source = groups ? groups->groupDeviceById(low32(row->GroupDevId)) : nullptr;
    if (!source)
        return;
    KVGroupChannel* sourceChannel = groups->channelOfGroupDevice(source, row->ChannelId);
    if (KVGroupDevice* deviceNode = deviceNodeOf(row->GroupDevId)) {
        if (sourceChannel && !findChannelNode(deviceNode, low32(row->ChannelId)))
            appendChannelNode(deviceNode, sourceChannel->Name, low32(row->ChannelId));
        return;
    }
    auto* sourceGroup = qobject_cast<KVGroup*>(source->parent());
    KVGroup* groupNode = nullptr;
    for (KVGroup* group : std::as_const(m_groups)) {
        if (sourceGroup && group->ID == sourceGroup->ID) {
            groupNode = group;
            break;
        }
    }
    if (!groupNode) {
        groupNode = new KVGroup(sourceGroup, nullptr);
        if (!sourceGroup)
            groupNode->ID = DeletedGroupId;
        addGroupNode(groupNode);
    }
    // The group must be in m_groups by now, because the parent index takes its row from there; a
    // row of -1 would make the index invalid and announce the insertion at the top level.
    const int end = int(groupNode->groupDevices().size());
    beginInsertRows(createIndex(int(m_groups.indexOf(groupNode)), 0, groupNode), end, end);
    auto* deviceNode = new KVGroupDevice(source->Name, low32(row->GroupDevId), groupNode);
    groupNode->groupDevices().append(deviceNode);
    endInsertRows();
    if (sourceChannel)
        appendChannelNode(deviceNode, sourceChannel->Name, low32(row->ChannelId));
}

void KVTreeModel::removeChannelNode(KVLocalRecordFileInfo* row)
{
    if (row)
        removeChannelNodeOf(row->GroupDevId, row->ChannelId);
}

// Runs after the last file of a channel left the index. The order matters: checked list and tiles
// let go first, then listeners are told, and only then is the node deleted, as the earlier steps
// still read it.
void KVTreeModel::removeChannelNodeOf(qint64 groupDevId, qint64 channelId)
{
    // A new file of the channel may have come in while the removal waited for this thread.
    if (hasRecordFiles(low32(channelId)))
        return;
    KVGroupDevice* deviceNode = deviceNodeOf(groupDevId);
    if (!deviceNode)
        return;
    auto* groupNode = qobject_cast<KVGroup*>(deviceNode->parent());
    if (!groupNode)
        return;
    // With a single channel left the whole device row is removed, and the channel goes with it.
    // The group node stays, even when it has no devices any more.
    const bool lastChannel = deviceNode->channels().size() == 1;
    KVGroupChannel* channelNode = nullptr;
    for (KVGroupChannel* channel : deviceNode->channels()) {
        if (channel->ID == channelId) {
            channelNode = channel;
            break;
        }
    }
    if (!lastChannel && !channelNode)
        return;
    // No checked list or tile may keep a node that is about to be deleted.
    bool checkedChanged = false;
    for (KVGroupChannel* channel : deviceNode->channels()) {
        if (!lastChannel && channel != channelNode)
            continue;
        const int position = int(m_checkedChannels.indexOf(channel));
        if (position >= 0) {
            dropCheckedChannel(position);
            checkedChanged = true;
        }
        // Needs the node alive, since the loaded list is found through the channel's ID. It unmaps
        // the tiles that show the list and frees it.
        releaseTilesOf(channel);
    }
    // A tile may still show a node the day search took off the checked list.
    const QList<KVGroupChannel*> shown = deviceNode->channels();
    // The node is still in the tree here, so a directly connected slot can look up its index and
    // drop its pointer. The loop runs over a copy of the list.
    for (KVGroupChannel* channel : shown) {
        if (lastChannel || channel == channelNode)
            Q_EMIT channelNodeAboutToBeRemoved(channel);
    }
    if (lastChannel) {
        const int row = int(groupNode->groupDevices().indexOf(deviceNode));
        beginRemoveRows(createIndex(int(m_groups.indexOf(groupNode)), 0, groupNode), row, row);
        // The node leaves the list before it is deleted, so rowCount and index can no longer reach
        // it, and both steps lie between the begin and end calls that tell the views.
        groupNode->groupDevices().removeAt(row);
        deviceNode->setParent(nullptr);
        delete deviceNode;
        endRemoveRows();
    } else {
        const int row = int(deviceNode->channels().indexOf(channelNode));
        beginRemoveRows(indexOfDevice(deviceNode), row, row);
        deviceNode->channels().removeAt(row);
        channelNode->setParent(nullptr);
        delete channelNode;
        endRemoveRows();
    }
    // Sent last and once, so that listeners find both the checked list and the tree in their new
    // state.
    if (checkedChanged)
        Q_EMIT LocalRecordChannleCheckBoxChange();
}

// Emits no model signals and does not touch the checked list. That list points into this tree, so
// initFromRows empties it before calling this.
void KVTreeModel::clearTree()
{
    qDeleteAll(m_groups);
    m_groups.clear();
}

// Returns the first node that matches both kind and full ID; kinds other than group, device and
// channel give null.
QObject* KVTreeModel::nodeOfId(int kind, qint64 id) const
{
    for (KVGroup* group : m_groups) {
        if (kind == OBJECT_GROUP && group->ID == id)
            return group;
        for (KVGroupDevice* device : group->groupDevices()) {
            if (kind == OBJECT_GROUP_DEVICE && device->ID == id)
                return device;
            for (KVGroupChannel* channel : device->channels()) {
                if (kind == OBJECT_CHANNEL && channel->ID == id)
                    return channel;
            }
        }
    }
    return nullptr;
}

// Carries a rename over to the model's own copies, which do not follow the group tree by
// themselves. An ID without a node is ignored.
void KVTreeModel::modifyItemResponse(OBJECT_TYPE_E itemType, qint64 id, QString newName)
{
    switch (itemType) {
    case OBJECT_GROUP:
        for (int row = 0; row < m_groups.size(); ++row) {
            if (m_groups.at(row)->ID == id) {
                m_groups.at(row)->Name = newName;
                const QModelIndex at = createIndex(row, 0, m_groups.at(row));
                Q_EMIT dataChanged(at, at);
                return;
            }
        }
        return;
    case OBJECT_GROUP_DEVICE:
        if (KVGroupDevice* device = deviceNodeOf(id)) {
            device->Name = newName;
            const QModelIndex at = indexOfDevice(device);
            Q_EMIT dataChanged(at, at);
        }
        return;
    case OBJECT_CHANNEL:
        for (KVGroup* group : std::as_const(m_groups)) {
            for (KVGroupDevice* device : group->groupDevices()) {
                for (KVGroupChannel* channel : device->channels()) {
                    // The search goes on after a match, so each channel node with this ID is
                    // renamed, while groups and devices stop at the first.
                    if (channel->ID != id)
                        continue;
                    channel->Name = newName;
                    const QModelIndex at = indexOfChannel(channel);
                    Q_EMIT dataChanged(at, at);
                }
            }
        }
        return;
    default:
        return;
    }
}

void KVTreeModel::recordVideoFilePathChange()
{
    // Copied before the clear, because updateChannels at the end needs the channels that were
    // checked until now. In between, buildTree adds nodes for the rows now listed.
    const QList<KVGroupChannel*> checked = m_checkedChannels;
    m_checkedChannels.clear();
    buildTree();
    if (KVGroupsModel* groups = groupsSource())
        groups->updateChannels(checked);
}
