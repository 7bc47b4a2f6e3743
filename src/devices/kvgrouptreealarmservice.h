#pragma once

#include <QtGlobal>

class KVGroupChannel;
class KVGroupDevice;
struct KVAlarmRecord;

// One stored row of which alarm strategy a channel uses, handed to the tree at start.
struct KVGroupTreeChannelAlarmStrategy
{
    qint64 channelId = -1;
    qint64 strategyId = -1;
};

// What the group tree needs of the alarm area, which is built on top of this one: handing
// alarms on, stopping a channel's alarm actions before it is deleted, and storing which alarm
// strategy each channel uses. The alarm area installs its implementation at start-up; until
// then alarms stop at the tree and no strategy rows are touched.
class KVGroupTreeAlarmService
{
public:
    virtual ~KVGroupTreeAlarmService() = default;

    virtual void addAlarm(KVGroupDevice* groupDevice, KVAlarmRecord* record, int kind) = 0;
    virtual void stopChannelAlarmActions(KVGroupChannel* channel) = 0;
    // Rows of TChannelAlarmStrategy, written on the caller's thread connection.
    virtual bool deleteAllChannelStrategies() = 0;
    virtual bool insertChannelStrategy(qint64 channelId, qint64 strategyId) = 0;
    // Whether the logged-in user may change the alarm configuration; nobody may until the
    // area overrides it.
    virtual bool mayConfigureAlarms() const { return false; }

    // Null until the alarm area installs one; the installer keeps ownership.
    static KVGroupTreeAlarmService* instance();
    static void install(KVGroupTreeAlarmService* service);
};
