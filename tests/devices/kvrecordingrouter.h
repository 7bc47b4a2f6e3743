#pragma once

#include "devices/kvdevicealarmactions.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvdevicerouter.h"

#include <QMutex>
#include <QStringList>

// Stands in for the distributor, the alarm model and the scheduled recorder: records every
// call a device makes into them, in order, and registers itself for its lifetime.
class KVRecordingRouter : public KVDeviceRouter, public KVDeviceAlarmActions, public KVDeviceRecordHooks
{
public:
    KVRecordingRouter()
    {
        KVDeviceRouter::setInstance(this);
        KVDeviceAlarmActions::setInstance(this);
        KVDeviceRecordHooks::setInstance(this);
    }
    ~KVRecordingRouter() override
    {
        KVDeviceRouter::setInstance(nullptr);
        KVDeviceAlarmActions::setInstance(nullptr);
        KVDeviceRecordHooks::setInstance(nullptr);
    }

    QStringList calls;
    QList<QByteArray> queuedPayloads;
    bool mutexHeldDuringClose = false;
    QMutex schedule;

    int count(const QString& call) const { return int(calls.count(call)); }
    int countPrefix(const QString& prefix) const
    {
        int n = 0;
        for (const QString& c : calls)
            n += c.startsWith(prefix);
        return n;
    }

    void refreshDevice(KVDevice*, bool skipRow) override { calls << QStringLiteral("refreshDevice(%1)").arg(skipRow); }
    void refreshChannelStates(KVDevice*) override { calls << QStringLiteral("refreshChannelStates"); }
    void closeDeviceViews(KVDevice*) override
    {
        calls << QStringLiteral("closeDeviceViews");
        if (!schedule.tryLock())
            mutexHeldDuringClose = true;
        else
            schedule.unlock();
    }
    void applyChannelState(KVDevice*, int channel, int state) override
    {
        calls << QStringLiteral("applyChannelState(%1,%2)").arg(channel).arg(state);
    }
    void applyChannelMask(KVDevice*, int mask) override { calls << QStringLiteral("applyChannelMask(%1)").arg(mask); }
    void queueAlarm(KVDevice*, int code, const QByteArray& payload) override
    {
        calls << QStringLiteral("queueAlarm(%1)").arg(code);
        queuedPayloads << payload;
    }
    void markAnalytics(KVDevice*, short kind) override { calls << QStringLiteral("markAnalytics(%1)").arg(kind); }
    void showStatusLetters(const QByteArray&, KVDevice*) override { calls << QStringLiteral("showStatusLetters"); }
    void addUpgradeDevice(KVDevice*) override { calls << QStringLiteral("addUpgradeDevice"); }
    void addAndStartUpgrade(KVDevice*) override { calls << QStringLiteral("addAndStartUpgrade"); }
    void updateUpgrade(KVDevice*, int state, int percent, bool remove) override
    {
        calls << QStringLiteral("updateUpgrade(%1,%2,%3)").arg(state).arg(percent).arg(remove);
    }
    void stopMainStreamViews(KVDevice*) override { calls << QStringLiteral("stopMainStreamViews"); }
    void stopRemotePlayback() override { calls << QStringLiteral("stopRemotePlayback"); }
    void virtualChannelRemoved(KVDevice*, KVVirtualChannel*) override { calls << QStringLiteral("virtualChannelRemoved"); }
    void renameDeviceItems(KVDevice*, const QString& name) override { calls << QStringLiteral("renameDeviceItems(%1)").arg(name); }

    void stopDeviceAlarmActions(KVDevice*) override { calls << QStringLiteral("stopDeviceAlarmActions"); }

    void deviceLoggedIn(KVDevice*) override { calls << QStringLiteral("deviceLoggedIn"); }
    void deviceDisconnected(KVDevice*) override { calls << QStringLiteral("deviceDisconnected"); }
    void stopDeviceRecords(KVDevice*) override { calls << QStringLiteral("stopDeviceRecords"); }
    QMutex* scheduleMutex() override { return &schedule; }
};
