#pragma once

#include "devices/kvgroupchannel.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/localrecordresults.h"
#include "platform/adapter/qkvadapterglobal.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <functional>

class KVDevice;
class KVGroupChannel;
class KVLocalRecordFileInfo;
class KVLocalRecordFileMng;
class KVLocalRecordStrategy;
class KVLocalRecordStrategyTime;
class KVRecordScheModelManager;

// The scheduled recorder. On a thread of its own it passes over the record strategies every
// 400 ms and, for every started channel whose strategy marks the current half hour, has the
// device library record a hidden preview of the channel into files under the current save path,
// switched every SwitchFileTime minutes and at midnight.
//
// Locks: the manager's recordMutex (the recorder lock) guards the maps, the schedule state and
// the timer, and every change of a channel's switches or a strategy's channel list; the channel
// lock is taken inside it. The operations the GUI thread calls either take the recorder lock
// themselves or, where their callers already hold it, say so.
class KVLocalRecordOperator : public QObject
{
    Q_OBJECT
public:
    // Made on the first call (thread-safe) without a parent, on the calling thread.
    static KVLocalRecordOperator* instance();
    // The instance when one was made; null otherwise. Never makes one.
    static KVLocalRecordOperator* existing();
    ~KVLocalRecordOperator() override;

    static constexpr int PassIntervalMs = 400;
    // File type of scheduled recording in record file names.
    static constexpr int ScheduledRecordFileType = 0x20001;

    // The half-hour cell of a local time: hour * 2, plus 1 from minute 30.
    static int halfHourCell(const QTime& time);
    // 0 in schedule now, -1 not, -2 no strategy. Reads timesByStrategy: recorder lock held.
    int scheduleStateOf(KVLocalRecordStrategy* strategy) const;

    // The GUI thread's operations. "Held": the caller holds the recorder lock.
    void reportStatus(KVGroupChannel* channel, int code); // held
    void stopChannelRecord(KVGroupChannel* channel); // held
    void dropChannel(KVGroupChannel* channel); // held
    void stopStrategyChannels(KVLocalRecordStrategy* strategy); // held
    void dropDeviceChannels(KVDevice* device); // held
    void dropVirtualChannel(qint64 virtualChannelId); // held
    void stopAllRecords();
    void stopDeviceRecords(KVDevice* device);
    void deviceLoggedIn(KVDevice* device);
    void deviceDisconnected(KVDevice* device);
    void changeStrategyStreamType(KVLocalRecordStrategy* strategy, quint16 streamType);

    // What the recorder has open, for tests and the status of the program.
    int previewCount() const;
    int recordingCount() const;
    bool hasPreview(KVGroupChannel* channel) const;
    bool isRecording(KVGroupChannel* channel) const;
    bool isStopped() const { return stopped; }
    KVAdapterHandle previewOf(KVGroupChannel* channel) const;
    // Reads every strategy's day rows again, as each pass does first.
    void refreshStrategyTimes();

    bool stopped = false;
    QMutex channelMutex;

public Q_SLOTS:
    void doWork();
    void quitWork();
    void startWork();
    void switchLocalRecordFilepathRes();
    void changeVideoPathToStopAll();
    void DirFullShowMsg(bool available);
    // One pass, as the timer runs it; public for tests that drive the clock.
    void runPass();

Q_SIGNALS:
    void localRecordStatusChanegeReq(KVGroupChannel* channel, LocalRecordResults* results);
    void addRecordFileReq(KVLocalRecordFileInfo* row);

protected:
    void timerEvent(QTimerEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    KVLocalRecordOperator();

    QMutex* recorderLock() const;
    QList<KVLocalRecordStrategy*> scheduledStrategies() const;
    void rebuildStrategyTimes(const QList<KVLocalRecordStrategy*>& strategies);
    void report(KVGroupChannel* channel, int type, int code);
    void startChannel(KVGroupChannel* channel);
    void startHiddenPreview(KVAdapterHandle handle, KVGroupChannel* channel);
    void startRecordFile(KVAdapterHandle handle, KVGroupChannel* channel);
    void stopRecord(KVGroupChannel* channel, bool clearFlags);
    void checkFileSwitch(KVGroupChannel* channel);
    bool dayChanged();
    // Closes the channel's record file (when one was started) and stores its frame times.
    void closeFile(KVGroupChannel* channel);
    void closePreview(KVGroupChannel* channel);
    void closeEverything(bool reportFull);
    // Every save path is full: everything stops, and each channel due to record says why.
    void stopForFullDisks();
    void dropChannelsWhere(const std::function<bool(KVGroupChannel*)>& matches);
    static KVAdapterHandle connectionOf(KVGroupChannel* channel);
    // The library could not write the channel's file: it stops and the operator is told.
    void recordWriteFailed(KVGroupChannel* channel, const QString& path);

    KVRecordScheModelManager* m_manager;
    KVLocalRecordFileMng* m_fileMng;
    int timerId = 0;
    QMap<int, QList<KVLocalRecordStrategyTime*>> timesByStrategy;
    QMap<KVGroupChannel*, KVAdapterHandle> previews;
    QMap<KVGroupChannel*, int> records;
    // The name each recording channel's file is written under until it is closed.
    QMap<KVGroupChannel*, QString> writingPaths;
    // Channels whose file could not be written; not started again while they stay here.
    QSet<KVGroupChannel*> writeFailed;
    int scheduleState = -2;
    QDateTime lastPassDay;
};
