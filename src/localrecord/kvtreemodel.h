#pragma once

#include "devices/kvgroupsmodel.h"
#include "localrecord/playslot.h"
#include "localrecord/savepathinfo.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QMutexLocker>
#include <QPointer>
#include <QTime>
#include <QVector>

#include <mutex>

class KVGroup;
class KVGroupTreeFileIndex;
class KvDragItemLookup;
class KVGroupChannel;
class KVLocalRecordFileInfo;
class QTableWidget;

// The one object of local recording and playback that the recorder's thread shares with the GUI
// thread: the save folders of scheduled recording, the index of local record files by channel
// and day, and the tree of channels with local record files. Save paths and index are guarded by
// mutex(); whoever reads or writes m_savePathInfos or m_curSavePathInfoIndex directly holds it.
class KVTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The model, made on the first call (thread-safe) without a parent; it lives until exit.
    static KVTreeModel* instance();

    explicit KVTreeModel(QObject* parent = nullptr);
    ~KVTreeModel() override;

    // A volume is usable for recording while it has more than this free.
    static constexpr qint64 SaveReserveMB = 3000;
    // Setting of the fixed list of volume roots to record to; empty means: find them.
    static QString saveRootsKey();
    // Name of the save folder at the root of each volume.
    static QString saveFolderName();

    std::recursive_mutex& mutex() const { return m_mutex; }

    // Save paths.
    void updateSavePaths();
    void loadSavePathFlags();
    void saveSavePaths();
    int currentSavePathIndex();
    QString currentSavePath();
    bool allSavePathsFull();
    void setSavePathChecked(int index, int checkState);
    void onRecordFileRemoved(QString filePath);
    void removeEmptyDayFolders();
    void fillSavePathTable(QTableWidget* table);
    // Points the save path at index to a folder the operator picked: its save folder is made
    // inside it (told through 532/533 when that fails, returning false) and the entry is measured
    // again. The settings keep the folder at the next saveSavePaths.
    bool setSavePathFolder(int index, const QString& folder);

    // Item model of the channels with local record files.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Number of tiles, checked channels and play slots.
    static constexpr int MaxPlayChannels = 32;
    // Size and stride of the file array of a list play.
    static constexpr int PlayFileEntryBytes = 300;
    static constexpr int PlayFileEntryStride = 296;

    // Index of record files. The start-up fill reads every record row once; the recorder and the
    // rotation keep it current. initFromRows is the same fill from a given row list.
    void init();
    void initFromRows(const QList<KVLocalRecordFileInfo*>& rows);
    // Makes the group tree's record-file check read this index.
    void installFileIndex();
    void indexRecordFile(int channelId, KVLocalRecordFileInfo* row);
    bool hasRecordFiles(int channelId) const;
    QList<QDate> recordDaysOfChannel(KVGroupChannel* channel);

    // Checked channels.
    bool isChannelSelected(KVGroupChannel* channel) const;
    QList<KVGroupChannel*> checkedChannels() const;
    bool addCheckedChannel(KVGroupChannel* channel);
    bool removeTileChannel(int tile, KVGroupChannel* channel);
    void uncheckAllChannels();

    // Play lists of a day.
    void loadChannelDayFiles(KVGroupChannel* channel, QDate day, int tile);
    void loadDayFiles(QDate day);
    void clearTileFiles();
    void mapTileToChannel(int tile, int position);
    void addTileMapping(int tile, int position);
    void removeTileMapping(int tile);
    int positionOfTile(int tile) const;
    void setChannelTile(KVGroupChannel* channel, int tile);
    void exchangeTiles(int first, int second);
    QList<PlayFileItem*>* tileFiles(int tile) const;
    PlaySlot* playSlotOfChannel(KVGroupChannel* channel) const;
    static char* buildPlayFileEntries(PlaySlot* slot, int* count);
    static bool insertPlayFileItem(QList<PlayFileItem*>* list, const PlayFileItem& item);
    void updateDayTimeBounds();
    int countFilesInPlay(const QStringList& paths) const;
    static bool fileExists(const QString& path);

    // The tree of channels with record files.
    KVGroupChannel* channelOfIndex(const QModelIndex& index) const;
    OBJECT_TYPE_E itemType(const QModelIndex& index) const;
    QModelIndex indexOfChannel(KVGroupChannel* channel) const;
    void buildTree();
    void addTreeNodes(KVLocalRecordFileInfo* row);
    KVGroup* groupNodeFor(KVGroup* source);
    void addGroupNode(KVGroup* group);
    KVGroup* findGroupNode(int id) const;
    KVGroupDevice* findDeviceNode(int id) const;
    KVGroupChannel* findChannelNode(KVGroupDevice* device, int id) const;
    void addChannelNode(KVLocalRecordFileInfo* row);
    void removeChannelNode(KVLocalRecordFileInfo* row);
    void clearTree();
    // The group tree the nodes are copied from; the process's one unless set (tests).
    void setGroupsModel(KVGroupsModel* groups) { m_groupsSource = groups; }
    KVGroupsModel* groupsSource() const;
    // The node the drag identifier of that kind names, null when there is none any more.
    QObject* nodeOfId(int kind, qint64 id) const;

Q_SIGNALS:
    // The current save path was dropped, or a volume was ticked while none is current.
    void curSavePathChangeReq();
    // The list of checked channels changed.
    void LocalRecordChannleCheckBoxChange();
    // The node is about to be deleted (its channel has no record file left): whoever shows it
    // lets it go now.
    void channelNodeAboutToBeRemoved(KVGroupChannel* node);

public Q_SLOTS:
    // A group, device or channel of the group tree was renamed.
    void modifyItemResponse(OBJECT_TYPE_E itemType, qint64 id, QString newName);
    // The video folder setting changed: the index of local record files is read again.
    void recordVideoFilePathChange();
    // The recorder opened a new record file (queued from its thread).
    void addRecordFile(KVLocalRecordFileInfo* row);
    // The rotation drops the row's file; called on the recorder's thread before the row goes.
    void delRecordFile(KVLocalRecordFileInfo* row);

public:
    QTime m_dayStartTime;
    QTime m_dayEndTime;
    quint8 m_localPlaybackOpen = 0;
    QVector<SavePathInfo*> m_savePathInfos;
    int m_curSavePathInfoIndex = -1;
    QIcon* m_groupIcon = nullptr;
    QIcon* m_deviceIcon = nullptr;
    QIcon* m_channelIcon = nullptr;
    QMap<int, QList<KVLocalRecordFileInfo*>> m_channelId2Path;
    QList<KVGroupChannel*> m_checkedChannels;
    // The loaded days, at most one slot per channel; a slot stays loaded while a tile is mapped
    // to it, whatever becomes of the checked list.
    QList<PlaySlot*> m_playSlots;
    QDate m_playDate;
    // Tile number to the slot it shows.
    QMap<int, int> m_tileSlots;
    QList<KVGroup*> m_groups;

private:
    // A row of the index as read under the locks, so the file can be probed without them.
    struct RowTimes
    {
        KVLocalRecordFileInfo* row;
        qint64 channelId;
        QString filePath;
        QDateTime start;
        QDateTime end;
        bool timesSaved;
    };
    QList<RowTimes> channelRowTimes(qint64 channelId) const;
    // Probes a copy whose times are unknown and keeps the result in its row while that row is
    // still indexed; false when the probe fails.
    bool completeRowTimes(qint64 channelId, RowTimes* copy);

    void buildTreeFrom(const QList<KVLocalRecordFileInfo*>& rows);
    void addTreeNodesOf(qint64 groupDevId, qint64 channelId);
    void removeChannelNodeOf(qint64 groupDevId, qint64 channelId);
    void dropCheckedChannel(int position);
    // The slot that holds the channel's loaded day, -1 when none does.
    int loadedSlotOf(int channelKey) const;
    // A slot is taken while it holds a list or a tile is mapped to it.
    bool slotInUse(int slot) const;
    // Frees the slot's list once no tile is mapped to it any more.
    void releaseSlotIfUnused(int slot);
    // No tile shows the channel's day list any more, and the list is freed.
    void releaseTilesOf(KVGroupChannel* channel);
    QList<KVLocalRecordFileInfo*> indexedRows(int channelId) const;
    QModelIndex indexOfDevice(KVGroupDevice* device) const;
    KVGroupDevice* deviceNodeOf(qint64 groupDevId) const;
    void appendChannelNode(KVGroupDevice* deviceNode, const QString& name, int id);
    void scanSavePaths();
    SavePathInfo* addSavePath(const QString& folder, qint64 totalMB, qint64 freeMB);

    // A standard mutex: the thread sanitizer sees its locking, which QRecursiveMutex does inside
    // Qt's own uninstrumented library.
    mutable std::recursive_mutex m_mutex;
    KVGroupTreeFileIndex* m_fileIndex = nullptr;
    KvDragItemLookup* m_dragLookup = nullptr;
    QPointer<KVGroupsModel> m_groupsSource;
};
