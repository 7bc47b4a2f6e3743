#pragma once

#include "devices/kvgroupsmodel.h"
#include "localrecord/savepathinfo.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QTime>
#include <QVector>

class KVGroup;
class KVGroupChannel;
class KVLocalRecordFileInfo;
class PlaySlot;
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

    QRecursiveMutex& mutex() const { return m_mutex; }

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

    // Item model of the channels with local record files.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The current save path was dropped, or a volume was ticked while none is current.
    void curSavePathChangeReq();

public Q_SLOTS:
    // A group, device or channel of the group tree was renamed.
    void modifyItemResponse(OBJECT_TYPE_E itemType, qint64 id, QString newName);
    // The video folder setting changed: the index of local record files is read again.
    void recordVideoFilePathChange();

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
    QList<PlaySlot*> m_playSlots;
    QDate m_playDate;
    QMap<int, int> m_tileSlots;
    QList<KVGroup*> m_groups;

private:
    void scanSavePaths();
    SavePathInfo* addSavePath(const QString& folder, qint64 totalMB, qint64 freeMB);

    mutable QRecursiveMutex m_mutex;
};
