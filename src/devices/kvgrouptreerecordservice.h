#pragma once

#include <QtGlobal>

class QMutex;
class KVGroupChannel;
class KVLocalRecordStrategy;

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

    // Null until the local-recording area installs one; the installer keeps ownership.
    static KVGroupTreeRecordService* instance();
    static void install(KVGroupTreeRecordService* service);
};
