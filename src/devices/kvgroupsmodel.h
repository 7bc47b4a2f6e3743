#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QModelIndex>

#include <functional>
#include <memory>
#include <vector>

class KVDevice;
class KVGroup;
class KVGroupChannel;
class KVGroupDevice;
class KVLocalRecordStrategy;
class KVModel_Base;
struct KVDeviceInfo;
struct KVGroupTreeChannelAlarmStrategy;
struct KVGroupTreeRecordSchedule;

// Item type of a tree index.
class KVGroupsDragLookup;
enum OBJECT_TYPE_E { OBJECT_INVALID = 0, OBJECT_GROUP = 1, OBJECT_GROUP_DEVICE = 2, OBJECT_CHANNEL = 3 };

// Data roles of the group tree beyond Qt's display, decoration and tool-tip roles.
enum KVGroupsModelRole {
    ChannelCheckRole = Qt::UserRole + 1, // 33
    PreviewIconRole = Qt::UserRole + 2,
    DropIndicatorRole = Qt::UserRole + 3,
    MapIconRole = Qt::UserRole + 4,
    RecordStrategyCheckRole = Qt::UserRole + 5,
    RecordFileCheckRole = Qt::UserRole + 6,
    AlarmStrategyCheckRole = Qt::UserRole + 8, // 40
};

// The one tree of groups, placed devices and channels behind every page that shows channels:
// invisible root -> KVGroup -> KVGroupDevice -> KVGroupChannel. Loaded once at construction;
// the tear-down stores the channels' strategies and the positions changed by moves.
class KVGroupsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Check roles answer this for rows that have no check box.
    static inline const QString UnShowCheckBox = QStringLiteral("UnShowCheckBox");

    explicit KVGroupsModel(QObject* parent = nullptr);
    ~KVGroupsModel() override;

    // The model that tree items redraw their rows through: the one created last and alive.
    static KVGroupsModel* activeModel();
    // Lets the service locator create the model in its second stage.
    static void registerService();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    // The check boxes of the pages that share the tree (kvgroupsmodel_check.cpp).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    KVModel_Base* itemFromIndex(const QModelIndex& index) const;
    int itemType(const QModelIndex& index) const;
    QList<KVGroup*> groups() const { return groupList; }
    QModelIndex indexOfGroup(KVGroup* group) const;
    QModelIndex indexOfGroupDevice(KVGroupDevice* groupDevice) const;
    QModelIndex indexOfChannel(KVGroupChannel* channel) const;
    QModelIndex indexOfItem(KVModel_Base* item) const;
    QModelIndex childIndex(const QModelIndex& parent, int n) const;
    QModelIndex firstGroupIndex() const;
    KVGroup* previousGroup(KVGroup* group) const;
    KVGroupDevice* lastGroupDevice(KVGroup* group) const;
    QList<QModelIndex> allGroupIndexes() const;
    QList<QModelIndex> allGroupDeviceIndexes() const;
    QList<QModelIndex> groupDeviceIndexes(const QModelIndex& group) const;
    KVGroupDevice* groupDeviceById(int id) const;
    KVGroupChannel* channelOfGroupDevice(KVGroupDevice* groupDevice, qint64 id) const;
    KVGroupChannel* findChannel(const QString& group, const QString& device, const QString& channel) const;

    void refreshChannel(KVGroupDevice* groupDevice, KVGroupChannel* channel);
    void refreshGroupDevice(KVGroup* group, KVGroupDevice* groupDevice);
    void updateChannel(KVGroupChannel* channel);
    void updateChannels(const QList<KVGroupChannel*>& channels);
    bool updateGroupRows(KVGroup* group);
    bool updateAllGroups();

    // Following the device list (kvgroupsmodel_follow.cpp): renames, removals and fewer
    // channels of devices reach the placements, the checked list and the group tables.
    int renameDevice(qint64 deviceId, const QString& name);
    int renameDeviceItems(KVDevice* virtualDevice, const QString& name);
    void uncheckDeviceChannels(KVDevice* device);
    void removeDeviceItems(KVDevice* device);
    void trimDeviceChannels(KVDevice* device);
    void uncheckVirtualChannel(qint64 virtualChannelId);
    // The channels that show the member leave the tree with their rows. False when a row could
    // not be deleted: that channel stays, as the next start would show it.
    bool removeVirtualChannelItems(qint64 virtualDeviceId, qint64 virtualChannelId);
    // The device is going away: channels of virtual placements that it served forget it.
    void detachRealDevice(KVDevice* device);

    // Check states, strategies and map marks (kvgroupsmodel_check.cpp).
    QList<KVGroupChannel*> checkedChannels() const { return checkedChannelList; }
    // Clears the check marks of the listed channels and hands the list over.
    QList<KVGroupChannel*> takeCheckedChannels();
    void setCurrentRecordStrategy(KVLocalRecordStrategy* strategy);
    // The strategy is being deleted: its channels lose it.
    void clearRecordStrategy(KVLocalRecordStrategy* strategy);
    void applyRecordSchedules(const QList<KVGroupTreeRecordSchedule>& rows);
    // Replaces the stored schedules by the channels' strategies and marks, all of them or none;
    // false when they could not be stored (the stored ones then stay as they were).
    bool saveRecordSchedules();
    void setCurrentAlarmStrategy(qint64 strategyId);
    void clearAlarmStrategy(qint64 strategyId);
    void applyChannelAlarmStrategies(const QList<KVGroupTreeChannelAlarmStrategy>& rows);
    // Rewrites the channel-to-alarm-strategy links, all rows or none: in a transaction of its own,
    // or nested in the caller's when one is open (then they are stored or rolled back with it).
    // False (nothing changed) when no transaction can begin, a row cannot be written or the
    // commit is refused.
    bool saveChannelAlarmStrategies();
    // Marks the channels with these IDs as placed on a map; returns them by ID.
    QMap<qint64, KVGroupChannel*> markMapChannels(const QList<qint64>& ids);
    // Recompute the record (recordMode) or alarm check state of a placement and its group, or
    // of a group, from their children.
    void updateGroupDeviceCheck(KVGroupDevice* groupDevice, bool recordMode);
    void updateGroupCheck(KVGroup* group, bool recordMode);
    // Devices that split their channels into local and IP channels allow playing back only
    // one of the two ranges at a time.
    static bool isLowRangeChannel(const KVGroupChannel* channel, const KVDeviceInfo& info);

    // --- Editing and import (kvgroupsmodel_edit.cpp) -----------------------------------
    // Every change is stored at once, in one transaction per call; refusals are shown as notes.
    KVGroup* addGroup(const QString& name);
    // Takes ownership of the channel: it is deleted on every refusal and failure.
    // 0 added; -2 .. -5 refused; 1 failed or invalid target.
    int addChannel(KVGroupChannel* channel, const QModelIndex& target);
    // 1 something added; 0 nothing added or invalid target; 2 a channel was the target; -3 a
    // recorder without channels; -100 the target placement left its group.
    int importDevice(KVDevice* device, const QModelIndex& target);
    // 0 done; -1 refused or failed; -2 invalid index; -3 unknown kind.
    int modifyItem(const QModelIndex& index, const QString& name);
    // Renames a placement as modifyItem does, with storeFirst (the device's own row, say) run
    // first inside the same transaction: it returns 0 when stored, else its refusal, which it
    // reports itself. Nothing in memory changes, is announced or logged unless storeFirst and
    // the commit both succeed. 0 done; storeFirst's refusal; -1 refused or failed.
    int renameGroupDeviceWith(
        const QModelIndex& index, const QString& name, const std::function<int()>& storeFirst);
    // 0 deleted; -1 or -2 not deleted; -2 invalid index.
    int deleteItem(const QModelIndex& index);
    void grantChannelRight(KVGroupChannel* channel);
    QList<qint64> channelIdsOfGroup(KVGroup* group) const;
    QList<qint64> channelIdsOfGroupDevice(KVGroupDevice* groupDevice) const;
    bool groupNameExists(const QString& name) const;

    // --- Moves (kvgroupsmodel_move.cpp) ----------------------------------------------------
    // above: the drop point lies in the upper half of the target row. 1 moved; -1 refused or
    // failed; -2 invalid target. The new positions are stored at once.
    int moveItem(const QModelIndex& source, const QModelIndex& target, bool above);

    // Written directly by the group editing view while it drags.
    QModelIndex dropTargetIndex;
    bool dropAbove = false;
    // Channels checked for remote playback, in checking order (at most four).
    QList<KVGroupChannel*> checkedChannelList;
    KVLocalRecordStrategy* currentRecordStrategy = nullptr;
    qint64 currentAlarmStrategyId = -1;

    // --- Placements by device and coalesced check redraws -----------------------------------
    // The placements that show channels of the device, in tree order: with virtual, its own
    // real placements and the virtual placements with a channel it serves; without, every
    // placement linked to it. Answered from an index that structural changes drop.
    QList<KVGroupDevice*> placementsOfDevice(const KVDevice* device, bool withVirtual) const;
    // The placements linked to a device with that ID, in tree order.
    QList<KVGroupDevice*> placementsOfDeviceId(qint64 deviceId) const;

signals:
    void modelCheckBoxChange();
    void deleteItemForhotSpotDeleted(QList<qint64> channelIds);
    void localRecordScheduleStateChange(QModelIndex index);
    void modifyItemRequest(OBJECT_TYPE_E itemType, qint64 id, QString newName);

public slots:
    void checkStateChangeResponce();
    void localRecordScheduleStateChangeRes(QModelIndex index);
    // Removes a placement of a device that is going away, with its channels.
    void destroyDevResponse(KVGroupDevice* groupDevice);

protected:
    QList<KVGroup*> groupList;
    QHash<int, KVGroupDevice*> groupDevicesById;

private:
    // Lets drops from the channel trees find the items they name, while this tree lives.
    std::unique_ptr<KVGroupsDragLookup> m_dragLookup;

    void loadGroups();
    void loadIcons();
    QVariant deviceIcon(const KVGroupDevice* groupDevice) const;
    QVariant channelIcon(int state) const;
    // Tear-down: stores strategies and changed positions in one transaction; a failure keeps
    // the rows as they were.
    void saveOnTearDown();
    bool saveAllStrategies();
    bool saveOrder();
    // Takes the channel out of its placement (row, recorder, strategy, checked list, alarm
    // actions, the current user's right) and deletes the object; its row is the caller's.
    void takeChannelAt(KVGroupDevice* groupDevice, int row);

    bool setPlaybackCheck(KVGroupChannel* channel, int value, int role);
    bool setRecordCheck(KVModel_Base* item, int value);
    bool setAlarmCheck(KVModel_Base* item, int value);
    // Where a strategy mark was changed: the item the walk hands it down from.
    enum class StrategyCheckFrom { Group, GroupDevice, Channel };
    bool setStrategyCheck(KVModel_Base* item, int value, bool recordMode);
    void applyStrategyCheck(KVGroupChannel* channel, int value, bool recordMode, StrategyCheckFrom from);
    void markStrategyUse(bool recordMode);
    void uncheckOtherRange(KVGroupChannel* channel);
    // restart: a channel that already uses the current strategy is stopped and given it again.
    void assignRecordStrategy(KVGroupChannel* channel, bool restart);
    void releaseRecordStrategy(KVGroupChannel* channel);
    void setAlarmStrategy(KVGroupChannel* channel);
    void clearChannelAlarmStrategy(KVGroupChannel* channel);
    void redrawChannelsOf(KVGroupDevice* groupDevice);
    void redrawGroupDevice(KVGroupDevice* groupDevice, KVGroup* group, int row);
    void redrawGroup(KVGroup* group);

    // Editing and moves (kvgroupsmodel_edit.cpp, kvgroupsmodel_move.cpp).
    void showChannel(KVGroupDevice* groupDevice, KVGroupChannel* channel, int row);
    void showGroupDevice(KVGroup* group, KVGroupDevice* groupDevice, int row);
    int importRealDevice(KVDevice* device, KVGroup* group, KVGroupDevice* before);
    int importVirtualDevice(KVDevice* device, KVGroup* group, KVGroupDevice* before);
    int importIntoPlacement(KVGroupDevice* existing, std::vector<std::unique_ptr<KVGroupChannel>>& channels);
    int importAsPlacement(KVGroup* group, KVDevice* device, int row, bool renumber,
        std::vector<std::unique_ptr<KVGroupChannel>>& channels);
    int renameGroupDevice(
        KVGroupDevice* renamed, const QString& name, const std::function<int()>& storeFirst = {});
    void removeGroupDeviceItems(KVGroup* group, int row);
    int moveGroup(KVGroup* group, const QModelIndex& target, bool above);
    int moveGroupDevice(KVGroupDevice* groupDevice, const QModelIndex& target, bool above);
    int moveChannel(KVGroupChannel* channel, const QModelIndex& target, bool above);
    void placeGroupDevice(KVGroupDevice* groupDevice, KVGroup* from, int fromRow, KVGroup* to, int toRow);
    // Give the items of a list, in the order they are to have, their positions and store
    // the changed ones (alsoStore always, for its new group); a refused write keeps the old
    // numbers. The caller's transaction decides whether they stay.
    bool storeGroupOrder(const QList<KVGroup*>& order);
    bool storeGroupDeviceOrder(const QList<KVGroupDevice*>& order, KVGroupDevice* alsoStore = nullptr);
    bool storeChannelOrder(const QList<KVGroupChannel*>& order);
    void invalidatePlacementIndex();
    void buildPlacementIndex() const;
    // Redraws what one check action changed: the toggled item's rows and its ancestors' rows.
    void redrawCheckChange(KVGroup* group);
    void redrawGroupDevices(KVGroup* group);
    void redrawGroupRows(KVGroup* group, const QList<int>& roles);
    // The roles a check-box redraw names.
    static const QList<int>& checkRoles();

    mutable QHash<const KVDevice*, QList<KVGroupDevice*>> m_placementsByDevice;
    mutable QHash<const KVDevice*, QList<KVGroupDevice*>> m_placementsServedBy;
    mutable QHash<qint64, QList<KVGroupDevice*>> m_placementsByDeviceId;
    mutable QHash<const KVGroupDevice*, int> m_placementPosition;
    mutable bool m_placementIndexValid = false;

    QIcon m_groupIcon;
    QIcon m_deviceIcon;
    QIcon m_deviceOfflineIcon;
    QIcon m_deviceLogoutIcon;
    QIcon m_channelIcons[4];
    QIcon m_mapIcons[4];
};
