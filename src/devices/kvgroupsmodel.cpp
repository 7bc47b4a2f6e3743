/*
 * Presents groups, their device placements and the channels below them as a three-level Qt item
 * model. The constructor loads all rows in bulk and links them into an object tree; model indexes
 * then carry raw pointers to those objects, and the kind stored in each object decides how
 * index(), parent() and data() treat it. Check changes arrive as group signals and leave as narrow
 * dataChanged() ranges. Lookups by device use an index built on first need and dropped when the
 * tree's shape changes. The destructor saves strategies and order in one transaction before it
 * deletes the objects.
 */
#include "devices/kvgroupsmodel.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupdevicetable.h"
#include "devices/kvgroupsdraglookup.h"
#include "devices/kvgrouptable.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreefileindex.h"
#include "devices/kvgrouptreerecordservice.h"
#include "widgets/kvitemroles.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcGroupTree, "kv.devices")

namespace {
// The model constructed last, or null. Placements reach the tree through it to redraw their rows,
// so callers have to expect null.
KVGroupsModel* s_activeModel = nullptr;

// The rows of one parent in a list sorted by parent ID: where they start and how many.
struct RowRun
{
    // The zero defaults matter: QHash::take() returns such a run for a parent without rows, and
    // mid(0, 0) then yields an empty list.
    qsizetype first = 0;
    qsizetype count = 0;
};

// Maps each parent ID to its block of consecutive rows, in one pass. Parent IDs 3, 3, 5 give 3 the
// run (0, 2) and 5 the run (2, 1). The rows must be sorted by parent: if an ID came up again
// later, insert() would replace its first run and those rows would be lost to it.
template <typename Item> QHash<qint64, RowRun> runsByParent(const QList<Item*>& rows, qint64 Item::*parentId)
{
    QHash<qint64, RowRun> runs;
    for (qsizetype i = 0; i < rows.size();) {
        const qint64 parent = rows.at(i)->*parentId;
        qsizetype end = i + 1;
        while (end < rows.size() && rows.at(end)->*parentId == parent)
            ++end;
        runs.insert(parent, RowRun { i, end - i });
        i = end;
    }
    return runs;
}
// Second tooltip line of a channel that the device's rights refuse.
constexpr int kTextNoChannelRight = 441;
} // namespace

KVGroupsModel::KVGroupsModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    // Set before loading, so the active model is already known while the tree is being built.
    s_activeModel = this;
    // Any change of the tree's shape may move a placement to another device's list.
    connect(this, &QAbstractItemModel::rowsInserted, this, &KVGroupsModel::invalidatePlacementIndex);
    // The index is dropped both before and after a removal. A slot that looks up placements
    // between the two signals rebuilds it with the leaving rows still in it, and rowsRemoved then
    // discards that version.
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, &KVGroupsModel::invalidatePlacementIndex);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &KVGroupsModel::invalidatePlacementIndex);
    connect(this, &QAbstractItemModel::rowsMoved, this, &KVGroupsModel::invalidatePlacementIndex);
    connect(this, &QAbstractItemModel::modelReset, this, &KVGroupsModel::invalidatePlacementIndex);
    connect(this, &QAbstractItemModel::layoutChanged, this, &KVGroupsModel::invalidatePlacementIndex);
    loadGroups();
    // loadGroups() only reserves room in this hash, so it is filled here. Keys are narrowed to
    // int, the type groupDeviceById() looks up with.
    for (KVGroup* group : std::as_const(groupList)) {
        for (KVGroupDevice* groupDevice : group->groupDevices())
            groupDevicesById.insert(int(groupDevice->ID), groupDevice);
    }
    m_dragLookup = std::make_unique<KVGroupsDragLookup>(this);
}

// The order matters. The drag lookup goes first so that no drop can resolve to an item being
// deleted, and saving needs the whole tree alive. The groups are deleted here rather than left to
// QObject's child clean-up, which runs only after this class's members are gone, while a dying
// placement still calls invalidatePlacementIndex().
KVGroupsModel::~KVGroupsModel()
{
    m_dragLookup.reset();
    saveOnTearDown();
    while (!groupList.isEmpty()) {
        KVGroup* group = groupList.takeLast();
        group->setParent(nullptr);
        delete group;
    }
    // A model constructed later may have taken over as the active one; its registration must
    // survive this destructor.
    if (s_activeModel == this)
        s_activeModel = nullptr;
}

KVGroupsModel* KVGroupsModel::activeModel()
{
    return s_activeModel;
}

// Registers a way to build the model, not a model: the database is read when the locator runs the
// factory.
void KVGroupsModel::registerService()
{
    Model_ServiceLocator::registerFactory<KVGroupsModel>(
        [](QObject* parent) { return new KVGroupsModel(parent); });
}

// Replaces the whole tree, deleting the objects of an earlier load. It emits no row or reset
// signals itself, so a reload with views attached has to be enclosed in a model reset by the
// caller.
void KVGroupsModel::loadGroups()
{
    while (!groupList.isEmpty()) {
        KVGroup* group = groupList.takeLast();
        group->setParent(nullptr);
        delete group;
    }
    // One query per level, each sorted by its parent's ID, so that every parent takes one run
    // of the rows: a query per placement made the load of a large site grow faster than the
    // site, and lists per parent grown row by row added to the fresh memory a first load
    // touches.
    groupList = KVGroupTable().getAllGroups();
    const QList<KVGroupDevice*> placements = KVGroupDeviceTable().getAllGroupDevices();
    const QList<KVGroupChannel*> channels = KVGroupChannelTable().getAllGroupChannels();
    // Relies on the sort order of the two queries: placements by GroupID, channels by
    // GroupDeviceID.
    QHash<qint64, RowRun> placementRuns = runsByParent(placements, &KVGroupDevice::GroupID);
    QHash<qint64, RowRun> channelRuns = runsByParent(channels, &KVGroupChannel::GroupDeviceID);
    groupDevicesById.reserve(placements.size());

    for (KVGroup* group : std::as_const(groupList)) {
        group->setParent(this);
        connect(group, &KVGroup::checkStateChange, this, &KVGroupsModel::checkStateChangeResponce);
        // take() removes the run as it hands it out, so what remains in the hashes after the loop
        // is exactly the rows that found no parent.
        const RowRun groupRun = placementRuns.take(group->ID);
        const QList<KVGroupDevice*> groupDevices = placements.mid(groupRun.first, groupRun.count);
        for (KVGroupDevice* groupDevice : groupDevices) {
            const RowRun channelRun = channelRuns.take(groupDevice->ID);
            // Channels are adopted first, so the group receives placements that are already linked
            // to their devices and channels.
            groupDevice->adoptChannels(channels.mid(channelRun.first, channelRun.count));
        }
        group->adoptGroupDevices(groupDevices);
    }
    // Rows whose parent row is gone are not shown; nothing else holds their objects.
    for (const RowRun& orphans : std::as_const(placementRuns))
        qDeleteAll(placements.begin() + orphans.first, placements.begin() + orphans.first + orphans.count);
    // This also covers the channels of a placement deleted just above: it never took its run, so
    // that run is still here.
    for (const RowRun& orphans : std::as_const(channelRuns))
        qDeleteAll(channels.begin() + orphans.first, channels.begin() + orphans.first + orphans.count);
    // The load sends none of the signals that would do this, and the index could still point to
    // deleted placements.
    invalidatePlacementIndex();
    loadIcons();
}

void KVGroupsModel::loadIcons()
{
    auto icon = [](const char* name) { return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name))); };
    m_groupIcon = icon("addgroup");
    m_deviceIcon = icon("device");
    m_deviceOfflineIcon = icon("device-offline");
    m_deviceLogoutIcon = icon("device-logout");
    // The positions are the state numbers 0 to 3 that channelIcon() receives, so reordering these
    // lines changes which state shows which picture. The map icons below use the same numbering
    // but share one picture.
    m_channelIcons[0] = icon("channel-disconnect");
    m_channelIcons[1] = icon("channel");
    m_channelIcons[2] = icon("channel-preview");
    m_channelIcons[3] = icon("channel-offline-on-preview");
    for (QIcon& mapIcon : m_mapIcons)
        mapIcon = icon("channle-alarm");
}

// --- Tear-down ------------------------------------------------------------------------------

void KVGroupsModel::saveOnTearDown()
{
    KVDatabase db;
    // Without a transaction a failure half-way would leave the strategy tables emptied, so
    // nothing is written then.
    if (db.beginTransaction()) {
        // The order is written only if the strategies were. A failure in either step, or in the
        // commit, takes back both, including the emptied strategy tables.
        const bool saved = saveAllStrategies() && saveOrder();
        if (!saved || !db.commitTransaction()) {
            qCWarning(lcGroupTree) << "group tree not saved; the stored rows stay as they were";
            db.rollbackTransaction();
        }
        DevMsgDistributor::alarmSoundRulesChanged();
    } else {
        qCWarning(lcGroupTree) << "no transaction for saving the group tree";
    }
    // Has to follow the saving, which asks the recorder for the ID of the strategy each channel
    // points to.
    if (KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance())
        recorder->clearStrategies();
}

// Empties each strategy table and writes it again from the channels in memory. It returns at the
// first failure with the tables half written, so it must run inside the caller's transaction.
bool KVGroupsModel::saveAllStrategies()
{
    KVGroupTreeRecordService* recorder = KVGroupTreeRecordService::instance();
    KVGroupTreeAlarmService* alarms = KVGroupTreeAlarmService::instance();
    // An area that is not there cannot have given any channel a strategy; its table is left
    // alone rather than emptied.
    if (recorder && !recorder->deleteAllSchedules())
        return false;
    if (alarms && !alarms->deleteAllChannelStrategies())
        return false;

    // Channel IDs already written, one set per table. If two channel objects carry the same ID,
    // the first one with a strategy supplies the row and the later ones are skipped.
    QSet<qint64> scheduled;
    QSet<qint64> linked;
    for (const KVGroup* group : std::as_const(groupList)) {
        for (const KVGroupDevice* groupDevice : group->groupDevices()) {
            for (const KVGroupChannel* channel : groupDevice->channels()) {
                if (recorder && channel->localRecordStrategy && !scheduled.contains(channel->ID)) {
                    scheduled.insert(channel->ID);
                    if (!recorder->insertSchedule(channel->ID,
                            recorder->strategyId(channel->localRecordStrategy), channel->IsChecked,
                            channel->IsStart))
                        return false;
                }
                // An ID of -1 means the channel has no alarm strategy; it gets no row.
                if (alarms && channel->alarmStrategyId != -1 && !linked.contains(channel->ID)) {
                    linked.insert(channel->ID);
                    if (!alarms->insertChannelStrategy(channel->ID, channel->alarmStrategyId))
                        return false;
                }
            }
        }
    }
    return true;
}

// Makes the stored order numbers equal to the list positions and writes only the rows that differ.
// If channels numbered 0, 1, 2, 3 lose the second, the rest hold 0, 2, 3 at positions 0, 1, 2, so
// two rows are updated and the first is left alone.
bool KVGroupsModel::saveOrder()
{
    KVGroupTable groupTable;
    KVGroupDeviceTable groupDeviceTable;
    KVGroupChannelTable channelTable;
    for (int i = 0; i < groupList.size(); ++i) {
        KVGroup* group = groupList.at(i);
        if (group->OrderNum != ushort(i)) {
            group->OrderNum = ushort(i);
            if (!groupTable.updateGroup(group))
                return false;
        }
        const QList<KVGroupDevice*>& groupDevices = group->groupDevices();
        for (int j = 0; j < groupDevices.size(); ++j) {
            KVGroupDevice* groupDevice = groupDevices.at(j);
            if (groupDevice->OrderNum != ushort(j)) {
                groupDevice->OrderNum = ushort(j);
                if (!groupDeviceTable.updateGroupDevice(groupDevice))
                    return false;
            }
            const QList<KVGroupChannel*>& channels = groupDevice->channels();
            for (int k = 0; k < channels.size(); ++k) {
                KVGroupChannel* channel = channels.at(k);
                if (channel->OrderNum != ushort(k)) {
                    channel->OrderNum = ushort(k);
                    if (!channelTable.updateGroupChannel(channel))
                        return false;
                }
            }
        }
    }
    return true;
}

// --- Qt model interface ---------------------------------------------------------------------

QModelIndex KVGroupsModel::index(int row, int column, const QModelIndex& parent) const
{
    // Checks row and column against rowCount() and columnCount(), which keeps the at() calls below
    // within their lists.
    if (!hasIndex(row, column, parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, groupList.at(row));
    KVModel_Base* item = itemFromIndex(parent);
    switch (item->kind) {
    case KVModel_Base::GroupKind:
        return createIndex(row, column, static_cast<KVGroup*>(item)->groupDeviceAt(row));
    case KVModel_Base::DeviceKind:
        return createIndex(row, column, static_cast<KVGroupDevice*>(item)->channels().at(row));
    default:
        return {};
    }
}

// A parent's row is its position in its own list, found by searching, so the index is right after
// moves too. Groups fall through to the invalid index, which marks them as top level.
QModelIndex KVGroupsModel::parent(const QModelIndex& child) const
{
    KVModel_Base* item = itemFromIndex(child);
    if (!item)
        return {};
    if (item->kind == KVModel_Base::DeviceKind) {
        // A placement without a group gives null here; the search then returns -1 and the result
        // is an invalid index.
        auto* group = qobject_cast<KVGroup*>(item->parent());
        const int row = groupList.indexOf(group);
        return row < 0 ? QModelIndex() : createIndex(row, 0, group);
    }
    if (item->kind == KVModel_Base::ChannelKind) {
        auto* groupDevice = qobject_cast<KVGroupDevice*>(item->parent());
        auto* group = groupDevice ? qobject_cast<KVGroup*>(groupDevice->parent()) : nullptr;
        const int row = group ? group->groupDevices().indexOf(groupDevice) : -1;
        return row < 0 ? QModelIndex() : createIndex(row, 0, groupDevice);
    }
    return {};
}

int KVGroupsModel::rowCount(const QModelIndex& parent) const
{
    // By Qt convention only column 0 has children; without this check, a view could descend into
    // other columns as well.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return groupList.size();
    KVModel_Base* item = itemFromIndex(parent);
    switch (item->kind) {
    case KVModel_Base::GroupKind:
        return static_cast<KVGroup*>(item)->groupDevices().size();
    case KVModel_Base::DeviceKind:
        return static_cast<KVGroupDevice*>(item)->channels().size();
    default:
        return 0;
    }
}

int KVGroupsModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// A placement with no linked device reports DEV_OFFLINE and so gets the offline icon. A status
// outside the three cases gives an empty value, which shows no icon.
QVariant KVGroupsModel::deviceIcon(const KVGroupDevice* groupDevice) const
{
    switch (groupDevice->deviceStatus()) {
    case DEV_LOGIN:
        return m_deviceIcon;
    case DEV_LOGOUT:
        return m_deviceLogoutIcon;
    case DEV_OFFLINE:
        return m_deviceOfflineIcon;
    default:
        return {};
    }
}

QVariant KVGroupsModel::channelIcon(int state) const
{
    if (state < 0 || state > 3)
        return {};
    return m_channelIcons[state];
}

// Answers the two roles common to all kinds first, then branches by kind. An unhandled role
// returns an empty value, which tells the view to use its default.
QVariant KVGroupsModel::data(const QModelIndex& index, int role) const
{
    KVModel_Base* item = itemFromIndex(index);
    if (!item)
        return {};

    // Drags carry the item's identifier, never its address.
    if (role == KvItemRole::ItemId) {
        switch (item->kind) {
        case KVModel_Base::GroupKind:
            return static_cast<const KVGroup*>(item)->ID;
        case KVModel_Base::DeviceKind:
            return static_cast<const KVGroupDevice*>(item)->ID;
        default:
            return static_cast<const KVGroupChannel*>(item)->ID;
        }
    }

    if (role == DropIndicatorRole) {
        // Only the drop target's row returns a value, true or false for above or below. The other
        // rows return an empty QVariant, so a delegate must test validity before reading the flag.
        if (dropTargetIndex.isValid() && dropTargetIndex == index)
            return dropAbove;
        return {};
    }

    if (item->kind == KVModel_Base::GroupKind) {
        const auto* group = static_cast<const KVGroup*>(item);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return group->Name;
        case Qt::DecorationRole:
        case PreviewIconRole:
        case MapIconRole:
            return m_groupIcon;
        case ChannelCheckRole:
        case RecordFileCheckRole:
            return UnShowCheckBox;
        case RecordStrategyCheckRole:
            return group->recordStrategyCheck;
        case AlarmStrategyCheckRole:
            return int(group->strategyCheck);
        default:
            return {};
        }
    }

    if (item->kind == KVModel_Base::DeviceKind) {
        const auto* groupDevice = static_cast<const KVGroupDevice*>(item);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return groupDevice->Name;
        case Qt::DecorationRole:
        case PreviewIconRole:
            return deviceIcon(groupDevice);
        case ChannelCheckRole:
        case RecordFileCheckRole:
            return UnShowCheckBox;
        case RecordStrategyCheckRole:
            return groupDevice->recordStrategyCheck;
        case AlarmStrategyCheckRole:
            return int(groupDevice->strategyCheck);
        default:
            return {};
        }
    }

    // Groups and placements have returned by now, so the item is taken to be a channel without a
    // further check.
    auto* channel = static_cast<KVGroupChannel*>(item);
    switch (role) {
    case Qt::DisplayRole:
        return channel->Name;
    // NO counts from zero and the tip from one: a channel named Gate with NO 4 reads Gate(5).
    case Qt::ToolTipRole: {
        // Multi-argument arg(): a name holding "%2" must not swallow the number.
        QString tip = QStringLiteral("%1(%2)").arg(channel->Name, QString::number(int(channel->NO) + 1));
        if (channel->refusedByRights())
            tip += QLatin1Char('\n') + KVLanguage::text(kTextNoChannelRight);
        return tip;
    }
    case Qt::DecorationRole:
        return channelIcon(channel->playbackState());
    case PreviewIconRole:
        return channelIcon(channel->previewState());
    case ChannelCheckRole:
        // No box offers to select for opening what cannot be opened.
        if (channel->refusedByRights())
            return UnShowCheckBox;
        return int(channel->checkState);
    case MapIconRole: {
        // Both icon arrays are indexed with this state, so the range is checked before either is
        // read.
        const int state = channel->previewState();
        if (state < 0 || state > 3)
            return {};
        return channel->onMap ? m_mapIcons[state] : m_channelIcons[state];
    }
    case RecordStrategyCheckRole:
        // The null test is needed because, with no current strategy, a channel without one would
        // compare equal and appear checked. The alarm case below guards against -1 for the same
        // reason.
        return channel->localRecordStrategy && channel->localRecordStrategy == currentRecordStrategy ? 2 : 0;
    case RecordFileCheckRole: {
        // The value has three meanings: 2 for a selected channel, 1 for one that is not selected
        // but has files according to the index, and 0 for neither or when there is no file index.
        const KVGroupTreeFileIndex* files = KVGroupTreeFileIndex::instance();
        if (!files)
            return 0;
        if (files->isChannelSelected(channel))
            return 2;
        return files->hasRecordFiles(int(channel->ID)) ? 1 : 0;
    }
    case AlarmStrategyCheckRole:
        return channel->alarmStrategyId != -1 && channel->alarmStrategyId == currentAlarmStrategyId ? 2 : 0;
    default:
        return {};
    }
}

QVariant KVGroupsModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}

// All rows get the same flags, even channels refused by rights; their check box is suppressed by
// the UnShowCheckBox value from data(), not here.
Qt::ItemFlags KVGroupsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable
        | Qt::ItemIsEnabled;
}

Qt::DropActions KVGroupsModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

// --- Queries --------------------------------------------------------------------------------

KVModel_Base* KVGroupsModel::itemFromIndex(const QModelIndex& index) const
{
    // createIndex() stored the item's address as a plain void pointer, so this cast is right only
    // while KVModel_Base sits at the start of every item class. Adding another base class in front
    // of it would break every index.
    return index.isValid() ? static_cast<KVModel_Base*>(index.internalPointer()) : nullptr;
}

// Finds the type by comparing pointers with the lists instead of reading the item's kind, so the
// item itself is not touched. A valid index that matches no group or placement is reported as a
// channel without a search among the channels.
int KVGroupsModel::itemType(const QModelIndex& index) const
{
    if (!index.isValid())
        return OBJECT_INVALID;
    KVModel_Base* item = itemFromIndex(index);
    for (KVGroup* group : groupList) {
        if (group == item)
            return OBJECT_GROUP;
    }
    for (KVGroup* group : groupList) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (groupDevice == item)
                return OBJECT_GROUP_DEVICE;
        }
    }
    return OBJECT_CHANNEL;
}

QModelIndex KVGroupsModel::indexOfGroup(KVGroup* group) const
{
    const int row = group ? groupList.indexOf(group) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0, group);
}

// Searching the group's list gives the row and also proves that the group still holds the
// placement; otherwise the index is invalid.
QModelIndex KVGroupsModel::indexOfGroupDevice(KVGroupDevice* groupDevice) const
{
    auto* group = groupDevice ? qobject_cast<KVGroup*>(groupDevice->parent()) : nullptr;
    const int row = group ? group->groupDevices().indexOf(groupDevice) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0, groupDevice);
}

QModelIndex KVGroupsModel::indexOfChannel(KVGroupChannel* channel) const
{
    KVGroupDevice* groupDevice = channel ? channel->groupDevice() : nullptr;
    const int row = groupDevice ? groupDevice->channels().indexOf(channel) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0, channel);
}

// Searches level by level from the top and only compares the pointer, never follows it. An item
// that is not in the tree therefore yields an invalid index.
QModelIndex KVGroupsModel::indexOfItem(KVModel_Base* item) const
{
    if (!item)
        return {};
    for (int i = 0; i < groupList.size(); ++i) {
        if (groupList.at(i) == item)
            return createIndex(i, 0, item);
    }
    for (KVGroup* group : groupList) {
        const QList<KVGroupDevice*>& groupDevices = group->groupDevices();
        for (int row = 0; row < groupDevices.size(); ++row) {
            if (groupDevices.at(row) == item)
                return createIndex(row, 0, item);
        }
    }
    for (KVGroup* group : groupList) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            const QList<KVGroupChannel*>& channels = groupDevice->channels();
            for (int row = 0; row < channels.size(); ++row) {
                if (channels.at(row) == item)
                    return createIndex(row, 0, item);
            }
        }
    }
    return {};
}

// Unlike index(), an invalid parent gives an invalid result here, not the top-level group at n. A
// null placement is turned into an invalid index, while the channel list needs the explicit size
// check because at() must not be called past the end.
QModelIndex KVGroupsModel::childIndex(const QModelIndex& parent, int n) const
{
    if (n < 0)
        return {};
    const int type = itemType(parent);
    if (type == OBJECT_GROUP) {
        auto* group = static_cast<KVGroup*>(itemFromIndex(parent));
        KVGroupDevice* groupDevice = group->groupDeviceAt(n);
        return groupDevice ? createIndex(n, 0, groupDevice) : QModelIndex();
    }
    if (type == OBJECT_GROUP_DEVICE) {
        auto* groupDevice = static_cast<KVGroupDevice*>(itemFromIndex(parent));
        if (n >= groupDevice->channels().size())
            return {};
        return createIndex(n, 0, groupDevice->channels().at(n));
    }
    return {};
}

QModelIndex KVGroupsModel::firstGroupIndex() const
{
    return groupList.isEmpty() ? QModelIndex() : createIndex(0, 0, groupList.first());
}

KVGroup* KVGroupsModel::previousGroup(KVGroup* group) const
{
    const int row = groupList.indexOf(group);
    // Both the first group (row 0) and a group not in the list (row -1) give null.
    return row > 0 ? groupList.at(row - 1) : nullptr;
}

KVGroupDevice* KVGroupsModel::lastGroupDevice(KVGroup* group) const
{
    return group && !group->groupDevices().isEmpty() ? group->groupDevices().last() : nullptr;
}

QList<QModelIndex> KVGroupsModel::allGroupIndexes() const
{
    QList<QModelIndex> indexes;
    indexes.reserve(groupList.size());
    for (int i = 0; i < groupList.size(); ++i)
        indexes.append(createIndex(i, 0, groupList.at(i)));
    return indexes;
}

QList<QModelIndex> KVGroupsModel::allGroupDeviceIndexes() const
{
    QList<QModelIndex> indexes;
    for (KVGroup* group : groupList) {
        const QList<KVGroupDevice*>& groupDevices = group->groupDevices();
        // Rows count within their parent, so they start again at 0 for each group although the
        // result is one flat list.
        for (int i = 0; i < groupDevices.size(); ++i)
            indexes.append(createIndex(i, 0, groupDevices.at(i)));
    }
    return indexes;
}

QList<QModelIndex> KVGroupsModel::groupDeviceIndexes(const QModelIndex& group) const
{
    QList<QModelIndex> indexes;
    // For an index that is not a group the list stays empty; the check also has to come before the
    // cast to KVGroup below.
    if (itemType(group) != OBJECT_GROUP)
        return indexes;
    const QList<KVGroupDevice*>& groupDevices = static_cast<KVGroup*>(itemFromIndex(group))->groupDevices();
    for (int i = 0; i < groupDevices.size(); ++i)
        indexes.append(createIndex(i, 0, groupDevices.at(i)));
    return indexes;
}

KVGroupDevice* KVGroupsModel::groupDeviceById(int id) const
{
    return groupDevicesById.value(id, nullptr);
}

KVGroupChannel* KVGroupsModel::channelOfGroupDevice(KVGroupDevice* groupDevice, qint64 id) const
{
    if (!groupDevice)
        return nullptr;
    for (KVGroupChannel* channel : groupDevice->channels()) {
        if (channel->ID == id)
            return channel;
    }
    return nullptr;
}

// Names are not treated as unique. The search goes on through further groups and devices of the
// same name until a channel matches, and the first match in tree order wins.
KVGroupChannel* KVGroupsModel::findChannel(
    const QString& group, const QString& device, const QString& channel) const
{
    for (KVGroup* g : groupList) {
        if (g->Name != group)
            continue;
        for (KVGroupDevice* d : g->groupDevices()) {
            if (d->Name != device)
                continue;
            for (KVGroupChannel* c : d->channels()) {
                if (c->Name == channel)
                    return c;
            }
        }
    }
    return nullptr;
}

// --- Redraws --------------------------------------------------------------------------------

void KVGroupsModel::refreshChannel(KVGroupDevice* groupDevice, KVGroupChannel* channel)
{
    const int row = groupDevice ? groupDevice->channels().indexOf(channel) : -1;
    if (row < 0)
        return;
    const QModelIndex index = createIndex(row, 0, channel);
    emit dataChanged(index, index);
}

// Redraws a placement and its channels, as the state updates of KVGroupDevice request. The group
// may be null and is then taken from the placement's parent. Two separate signals are needed
// because the placement and its channels lie under different parents.
void KVGroupsModel::refreshGroupDevice(KVGroup* group, KVGroupDevice* groupDevice)
{
    if (!groupDevice)
        return;
    if (!group)
        group = qobject_cast<KVGroup*>(groupDevice->parent());
    const int row = group ? group->groupDevices().indexOf(groupDevice) : -1;
    if (row < 0)
        return;
    const QModelIndex index = createIndex(row, 0, groupDevice);
    emit dataChanged(index, index);
    const QList<KVGroupChannel*>& channels = groupDevice->channels();
    if (!channels.isEmpty())
        emit dataChanged(
            createIndex(0, 0, channels.first()), createIndex(channels.size() - 1, 0, channels.last()));
}

void KVGroupsModel::updateChannel(KVGroupChannel* channel)
{
    const QModelIndex index = indexOfChannel(channel);
    if (index.isValid())
        emit dataChanged(index, index);
}

void KVGroupsModel::updateChannels(const QList<KVGroupChannel*>& channels)
{
    for (KVGroupChannel* channel : channels)
        updateChannel(channel);
}

bool KVGroupsModel::updateGroupRows(KVGroup* group)
{
    // An empty role list means to Qt that any role may have changed, so views refresh everything
    // for these rows.
    redrawGroupRows(group, {});
    return true;
}

void KVGroupsModel::redrawGroupRows(KVGroup* group, const QList<int>& roles)
{
    const QModelIndex groupIndex = indexOfGroup(group);
    if (!groupIndex.isValid())
        return;
    // One range per parent: views and proxies expect both corners of a change under the
    // same parent.
    emit dataChanged(groupIndex, groupIndex, roles);
    const QList<KVGroupDevice*>& groupDevices = group->groupDevices();
    if (groupDevices.isEmpty())
        return;
    emit dataChanged(createIndex(0, 0, groupDevices.first()),
        createIndex(groupDevices.size() - 1, 0, groupDevices.last()), roles);
    for (KVGroupDevice* groupDevice : groupDevices) {
        const QList<KVGroupChannel*>& channels = groupDevice->channels();
        if (!channels.isEmpty())
            emit dataChanged(createIndex(0, 0, channels.first()),
                createIndex(channels.size() - 1, 0, channels.last()), roles);
    }
}

bool KVGroupsModel::updateAllGroups()
{
    for (KVGroup* group : std::as_const(groupList))
        updateGroupRows(group);
    return true;
}

void KVGroupsModel::checkStateChangeResponce()
{
    // The connection made in loadGroups() supplies the sender. In a plain function call outside
    // any signal, sender() is null and nothing is redrawn.
    if (auto* group = qobject_cast<KVGroup*>(sender()))
        redrawCheckChange(group);
}

void KVGroupsModel::redrawCheckChange(KVGroup* group)
{
    // A check box changes its item and the aggregate states of the item's ancestors; the
    // rest of the group stays as it was. Redrawing all of it for every click made a view's
    // cost grow with the size of the group.
    KVGroupDevice* groupDevice = group->checkChangeSource();
    const int row = groupDevice ? group->groupDevices().indexOf(groupDevice) : -1;
    const QModelIndex groupIndex = indexOfGroup(group);
    // Without a single known placement to narrow it down to, every row of the group is redrawn,
    // though still only for the check roles.
    if (row < 0 || !groupIndex.isValid()) {
        redrawGroupRows(group, checkRoles());
        return;
    }
    // The placement names the changed channel only while it is reporting and clears it right
    // afterwards, so this has to run within the signal; a queued connection would find null. Null
    // here means that the placement changed all of its channels.
    if (KVGroupChannel* channel = groupDevice->checkChangeSource()) {
        const int channelRow = groupDevice->channels().indexOf(channel);
        if (channelRow >= 0) {
            const QModelIndex channelIndex = createIndex(channelRow, 0, channel);
            emit dataChanged(channelIndex, channelIndex, checkRoles());
        }
    } else {
        redrawChannelsOf(groupDevice);
    }
    const QModelIndex deviceIndex = createIndex(row, 0, groupDevice);
    emit dataChanged(deviceIndex, deviceIndex, checkRoles());
    emit dataChanged(groupIndex, groupIndex, checkRoles());
}

const QList<int>& KVGroupsModel::checkRoles()
{
    // Named with a check redraw, so that views know that no text and no size changed.
    static const QList<int> roles { Qt::CheckStateRole, ChannelCheckRole, RecordStrategyCheckRole,
        RecordFileCheckRole, AlarmStrategyCheckRole };
    return roles;
}

void KVGroupsModel::localRecordScheduleStateChangeRes(QModelIndex index)
{
    emit dataChanged(index, index);
}

// --- Placements by device -------------------------------------------------------------------

void KVGroupsModel::invalidatePlacementIndex()
{
    // All four containers are emptied along with the flag: they hold raw placement pointers, and
    // buildPlacementIndex() appends to what it finds, so leftovers would show up twice.
    m_placementIndexValid = false;
    m_placementsByDevice.clear();
    m_placementsServedBy.clear();
    m_placementsByDeviceId.clear();
    m_placementPosition.clear();
}

// Walks the tree once, so each list it fills is in tree order. It must start from empty
// containers, which is why callers run it only while the index is marked invalid.
void KVGroupsModel::buildPlacementIndex() const
{
    auto* self = const_cast<KVGroupsModel*>(this);
    for (const KVGroup* group : groupList) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            // A placement deleted without a row signal must not stay behind in the index.
            connect(groupDevice, &QObject::destroyed, self, &KVGroupsModel::invalidatePlacementIndex,
                Qt::UniqueConnection);
            // The size before the insertion serves as the position, so the first three placements
            // get 0, 1 and 2. placementsOfDevice() sorts by these numbers.
            m_placementPosition.insert(groupDevice, int(m_placementPosition.size()));
            if (KVDevice* device = groupDevice->device()) {
                m_placementsByDevice[device].append(groupDevice);
                m_placementsByDeviceId[device->ID].append(groupDevice);
            }
            if (!groupDevice->isVirtual())
                continue;
            const KVDevice* last = nullptr;
            for (const KVGroupChannel* channel : groupDevice->channels()) {
                const KVDevice* serving = channel->device;
                // Skips unlinked channels and saves a hash lookup for neighbours served by the
                // same recorder.
                if (!serving || serving == last)
                    continue;
                last = serving;
                QList<KVGroupDevice*>& served = m_placementsServedBy[serving];
                // Keeps a placement from being listed twice. With channels served by A, A, B, A,
                // the second is skipped above, and the fourth gets this far but finds the
                // placement already last in A's list.
                if (served.isEmpty() || served.last() != groupDevice)
                    served.append(groupDevice);
            }
        }
    }
    m_placementIndexValid = true;
}

// Without withVirtual, returns the placements linked directly to the device, virtual or not. With
// it, returns the ordinary placements of the device plus the virtual ones in which it serves at
// least one channel. A null device gives an empty list.
QList<KVGroupDevice*> KVGroupsModel::placementsOfDevice(const KVDevice* device, bool withVirtual) const
{
    QList<KVGroupDevice*> found;
    if (!device)
        return found;
    if (!m_placementIndexValid)
        buildPlacementIndex();
    // The index may hold entries that a change without a row signal made stale (a virtual
    // member let go of its recorder): each is checked against the tree as it is now.
    const auto servedNow = [device](const KVGroupDevice* groupDevice) {
        const auto& channels = groupDevice->channels();
        return std::any_of(channels.begin(), channels.end(),
            [device](const KVGroupChannel* channel) { return channel->device == device; });
    };
    const QList<KVGroupDevice*> own = m_placementsByDevice.value(device);
    if (!withVirtual) {
        for (KVGroupDevice* groupDevice : own) {
            if (groupDevice->device() == device)
                found.append(groupDevice);
        }
        return found;
    }
    const QList<KVGroupDevice*> served = m_placementsServedBy.value(device);
    for (KVGroupDevice* groupDevice : own) {
        if (!groupDevice->isVirtual() && groupDevice->device() == device)
            found.append(groupDevice);
    }
    // Marks where the virtual placements begin. If either part is empty, the list is already in
    // order and the sort is skipped. Ordinary placements at positions 1 and 4 and a virtual one at
    // 2 arrive as 1, 4, 2 and leave as 1, 2, 4.
    const qsizetype ownCount = found.size();
    for (KVGroupDevice* groupDevice : served) {
        if (groupDevice->isVirtual() && servedNow(groupDevice))
            found.append(groupDevice);
    }
    // Both lists are in tree order; merged, they keep it.
    if (ownCount > 0 && found.size() > ownCount)
        std::stable_sort(found.begin(), found.end(), [this](const KVGroupDevice* a, const KVGroupDevice* b) {
            return m_placementPosition.value(a) < m_placementPosition.value(b);
        });
    return found;
}

// Matches the ID of the linked device object, not the DeviceID stored in the placement, so a
// placement whose device could not be resolved is not found.
QList<KVGroupDevice*> KVGroupsModel::placementsOfDeviceId(qint64 deviceId) const
{
    if (!m_placementIndexValid)
        buildPlacementIndex();
    QList<KVGroupDevice*> found;
    for (KVGroupDevice* groupDevice : m_placementsByDeviceId.value(deviceId)) {
        // Checked again because setDevice() can change or clear the link without a signal that
        // would drop the index.
        if (groupDevice->device() && groupDevice->device()->ID == deviceId)
            found.append(groupDevice);
    }
    return found;
}
