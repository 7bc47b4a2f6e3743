#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

#include "common/kvdatabase.h"

class KVGroupChannel;

// One record file the scheduled recorder started.
class KVLocalRecordFileInfo : public QObject
{
    Q_OBJECT
public:
    KVLocalRecordFileInfo() = default;

    qint64 ID = -1;
    qint64 GroupDevId = 0;
    qint64 ChannelId = 0;
    QString filePath;
    QDateTime SaveTime;
    QDateTime StartTime;
    QDateTime EndTime;
    // Both device times are known; an unknown time makes the index probe the file.
    bool timesSaved = false;
};

// Accessor of TLocalRecordFileInfo, on the calling thread's connection. Times are stored as
// "yyyyMMdd hh:mm:ss", an unknown time as the empty text.
class KVLocalRecordFileInfoTable
{
public:
    bool insert(KVLocalRecordFileInfo* row);
    bool updateTimes(KVLocalRecordFileInfo* row);
    bool remove(KVLocalRecordFileInfo* row);
    // Ordered by SaveTime.
    QList<KVLocalRecordFileInfo*> selectAll();

private:
    KVDatabase m_db;
};

// Every record file row, in memory for the whole run. The recorder's thread appends and removes
// rows while the GUI thread reads them: readers hold rowsMutex while they walk rows or use a row
// of it, and a row is freed only under that lock.
class KVLocalRecordFileInfosMng : public QObject
{
    Q_OBJECT
public:
    explicit KVLocalRecordFileInfosMng(QObject* parent = nullptr);
    ~KVLocalRecordFileInfosMng() override;

    static void registerService();

    QMutex rowsMutex;
    QList<KVLocalRecordFileInfo*> rows;

    // The row of a file the recorder just started; kept as the channel's open file until its
    // times are saved. Returned also when its insert failed (it is then not in rows).
    KVLocalRecordFileInfo* createRecordFile(KVGroupChannel* channel, const QString& path);
    bool insertRecordFile(KVLocalRecordFileInfo* row);
    // Fills the channel's open file (the one createRecordFile made last for it).
    void saveFileTimes(KVGroupChannel* channel, qint64 firstUs, qint64 lastUs);
    KVLocalRecordFileInfo* oldestRecordFile();
    // Save time and path of every row whose file is closed, copied under the lock: the rows
    // themselves may be freed by the rotation as soon as it is released.
    struct ClosedFile
    {
        QDateTime saveTime;
        QString filePath;
    };
    QList<ClosedFile> closedRecordFiles();
    // The row's file is still being written: its times are not saved yet.
    bool isOpenRecordFile(const KVLocalRecordFileInfo* row);
    bool removeRecordFile(KVLocalRecordFileInfo* row);

private:
    void load();

    QHash<qint64, KVLocalRecordFileInfo*> m_openRows;
};
