/*
 * Gathers what a device asks of its surroundings into one ordered list of texts that a test can
 * compare. One object implements three interfaces, so calls made through different ones keep their
 * order relative to each other. Except for scheduleMutex(), the overrides go through record(),
 * which writes the call with its plain arguments and leaves out the device pointer; a test with
 * several devices cannot tell from the text which one called. Alarm payloads and the state of the
 * schedule mutex are kept beside the list, since they do not fit into it.
 */
#pragma once

#include "devices/kvdevicealarmactions.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvdevicerouter.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

// Stands in for the distributor, the alarm model and the scheduled recorder: records every
// call a device makes into them, in order, announces it (called), and registers itself for its
// lifetime.
class KVRecordingRouter : public QObject,
                          public KVDeviceRouter,
                          public KVDeviceAlarmActions,
                          public KVDeviceRecordHooks
{
    Q_OBJECT

public:
    KVRecordingRouter()
    {
        KVDeviceRouter::setInstance(this);
        KVDeviceAlarmActions::setInstance(this);
        KVDeviceRecordHooks::setInstance(this);
    }
    ~KVRecordingRouter() override
    {
        // The instances are cleared without a look at who is registered, so keep one router alive
        // at a time and let it outlive the devices that call it.
        KVDeviceRouter::setInstance(nullptr);
        KVDeviceAlarmActions::setInstance(nullptr);
        KVDeviceRecordHooks::setInstance(nullptr);
    }

    QStringList calls;
    void record(const QString& call)
    {
        // Appended before the signal, so a slot connected directly to called() already finds the
        // call in the list.
        calls << call;
        emit called(call);
    }
    QList<QByteArray> queuedPayloads;
    bool mutexHeldDuringClose = false;
    QMutex schedule;

    int count(const QString& call) const { return int(calls.count(call)); }
    int countPrefix(const QString& prefix) const
    {
        // Each match adds 1: after queueAlarm(3), queueAlarm(7) and refreshDevice(0), the prefix
        // "queueAlarm(" gives 2.
        int n = 0;
        for (const QString& c : calls)
            n += c.startsWith(prefix);
        return n;
    }

    void refreshDevice(KVDevice*, bool skipRow) override
    {
        record(QStringLiteral("refreshDevice(%1)").arg(skipRow));
    }
    void refreshChannelStates(KVDevice*) override { record(QStringLiteral("refreshChannelStates")); }
    void closeDeviceViews(KVDevice*) override
    {
        record(QStringLiteral("closeDeviceViews"));
        // QMutex is not recursive by default, so tryLock() also fails when the calling thread
        // itself holds the schedule. The flag stays set once raised.
        if (!schedule.tryLock())
            mutexHeldDuringClose = true;
        else
            schedule.unlock();
    }
    void applyChannelState(KVDevice*, int channel, int state) override
    {
        record(QStringLiteral("applyChannelState(%1,%2)").arg(channel).arg(state));
    }
    void applyChannelMask(KVDevice*, int mask) override
    {
        record(QStringLiteral("applyChannelMask(%1)").arg(mask));
    }
    void queueAlarm(KVDevice*, int code, const QByteArray& payload) override
    {
        record(QStringLiteral("queueAlarm(%1)").arg(code));
        // The n-th payload belongs to the n-th queueAlarm entry, but it is added after called()
        // was emitted, so a directly connected slot does not see it yet.
        queuedPayloads << payload;
    }
    void markAnalytics(KVDevice*, short kind) override
    {
        record(QStringLiteral("markAnalytics(%1)").arg(kind));
    }
    void showStatusLetters(const QByteArray&, KVDevice*) override
    {
        record(QStringLiteral("showStatusLetters"));
    }
    void addUpgradeDevice(KVDevice*) override { record(QStringLiteral("addUpgradeDevice")); }
    void addAndStartUpgrade(KVDevice*) override { record(QStringLiteral("addAndStartUpgrade")); }
    void updateUpgrade(KVDevice*, int state, int percent, bool remove) override
    {
        record(QStringLiteral("updateUpgrade(%1,%2,%3)").arg(state).arg(percent).arg(remove));
    }
    void stopMainStreamViews(KVDevice*) override { record(QStringLiteral("stopMainStreamViews")); }
    void stopRemotePlayback() override { record(QStringLiteral("stopRemotePlayback")); }
    void virtualChannelRemoved(KVDevice*, KVVirtualChannel*) override
    {
        record(QStringLiteral("virtualChannelRemoved"));
    }
    void renameDeviceItems(KVDevice*, const QString& name) override
    {
        record(QStringLiteral("renameDeviceItems(%1)").arg(name));
    }

    void stopDeviceAlarmActions(KVDevice*) override { record(QStringLiteral("stopDeviceAlarmActions")); }

    void deviceLoggedIn(KVDevice*) override { record(QStringLiteral("deviceLoggedIn")); }
    void deviceDisconnected(KVDevice*) override { record(QStringLiteral("deviceDisconnected")); }
    void stopDeviceRecords(KVDevice*) override { record(QStringLiteral("stopDeviceRecords")); }
    QMutex* scheduleMutex() override { return &schedule; }

signals:
    void called(const QString& call);
};
