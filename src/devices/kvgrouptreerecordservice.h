#pragma once

#include <QtGlobal>

class QMutex;
class KVGroupChannel;
class KVLocalRecordStrategy;

// One stored schedule row as the local-recording area hands it to the tree at start.
struct KVGroupTreeRecordSchedule
{
    qint64 channelId = -1;
    KVLocalRecordStrategy* strategy = nullptr;
    bool isChecked = false;
    bool isStart = false;
};

// What the group tree needs of the local-recording area, which is built on top of this one:
// the recorder's lock while channels are deleted, detaching a channel from recording and from
// its strategy, and storing the channels' schedule rows. The local-recording area installs its
// implementation at start-up; until then there is no recorder to detach from and no schedule
// row is touched.
class KVGroupTreeRecordService
{
public:
    virtual ~KVGroupTreeRecordService() = default;

    // Held by the scheduled recorder while it uses channels on its own thread.
    virtual QMutex* recorderMutex() = 0;
    virtual void dropChannel(KVGroupChannel* channel) = 0;
    virtual void removeFromStrategy(KVLocalRecordStrategy* strategy, KVGroupChannel* channel) = 0;
    virtual qint64 strategyId(const KVLocalRecordStrategy* strategy) const = 0;
    // Rows of TLocalRecordSchedule, written on the caller's thread connection.
    virtual bool deleteAllSchedules() = 0;
    virtual bool insertSchedule(qint64 channelId, qint64 strategyId, bool isChecked, bool isStart) = 0;
    // Deletes the strategy objects once the tree has stored the schedules (at its tear-down).
    virtual void clearStrategies() = 0;

    // Editing the strategy of channels from the tree's check boxes. The recorder takes its own
    // lock in each of these. Until the area overrides them they do nothing, and nobody may
    // edit schedules.
    virtual bool mayEditSchedules() const { return false; }
    virtual void stopChannelRecord(KVGroupChannel* /*channel*/) { }
    // status 2: the channel was given a strategy and waits for its schedule.
    virtual void reportStatus(KVGroupChannel* /*channel*/, int /*status*/) { }
    virtual void addToStrategy(KVLocalRecordStrategy* /*strategy*/, KVGroupChannel* /*channel*/) { }

    // Null until the local-recording area installs one; the installer keeps ownership.
    static KVGroupTreeRecordService* instance();
    static void install(KVGroupTreeRecordService* service);
};
