#pragma once

#include "devices/kvalarmsoundrules.h"
#include "devices/kvdevicelistrouter.h"
#include "devices/kvdevicerouter.h"
#include "platform/adapter/qkvadapterglobal.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <deque>

class KVDevice;
class KVGroup;
class KVGroupChannel;
class KVGroupDevice;
class KVGroupsModel;
class KVLiveViewPage;
class KVLocalPlaybackPage;
class KVPlaybackPage;
class QMediaDevices;
class QSoundEffect;
class QTimer;

// Alarm kinds of the cache and of the alarm model.
enum KVAlarmKind { KVAlarmMotion = 0, KVAlarmInput = 1, KVAlarmVideoLoss = 2, KVAlarmNone = -1 };

// One device message waiting for the next flush: its alarm kind (KVAlarmNone for messages that
// carry no alarm) and a copy of the whole payload, owned by the cache until the flush.
struct KVAlarmCacheEntry
{
    int kind = KVAlarmNone;
    QByteArray payload;
};

// The one object that turns what a device reports into changes everywhere else: the device row,
// the channel states of every placement in the group tree, the alarm-sound flags, the alarm
// model (alarms are gathered every 500 ms and passed on newest first, a bounded batch per turn
// of the event loop so that a storm of alarms never holds the window still), the arrival sounds, the
// status letters of the live tiles, the firmware-upgrade list and the views that a device asks
// to stop. It also answers whether channels, placements, devices and groups are shown in a
// view, closes those views, keeps one live audio stream unless several are allowed, and keeps
// the one-second clock of the screen tour.
//
// The pages it reaches belong to later areas; it finds them through KVViewPages (by object
// name: "mainview" KVLiveViewPage, "playback" KVPlaybackPage, "localplayback"
// KVLocalPlaybackPage), KVLivePreviewLookup and KVUpgradeList.
//
// Created first in the service locator's second stage; registers itself as the device objects'
// and the device list's router while it exists. GUI thread only.
class DevMsgDistributor : public QObject, public KVDeviceRouter, public KVDeviceListRouter
{
    Q_OBJECT

public:
    static constexpr int AlarmFlushInterval = 500; // ms
    // A turn of the event loop hands at most this many flushed alarms to the placements, and
    // stops early once it has taken AlarmHandOverSlice; the rest follow in the next turns, in
    // their order, so whatever else the window has to do comes in between.
    static constexpr int AlarmHandOverBatch = 200;
    static constexpr int AlarmHandOverSlice = 5; // ms
    static constexpr int ScreenTourTick = 1000; // ms

    explicit DevMsgDistributor(QObject* parent = nullptr);
    ~DevMsgDistributor() override;

    // Lets the service locator create the distributor in its second stage.
    static void registerService();

    // --- From the device objects and the device list ---------------------------------
    void refreshDevice(KVDevice* device, bool skipRow) override;
    void refreshChannelStates(KVDevice* device) override;
    void applyChannelMask(KVDevice* device, int mask) override;
    void applyChannelState(KVDevice* device, int channel, int state) override;
    // code: the 16-bit message code; payload: the copy of the whole payload.
    void queueAlarm(KVDevice* device, int code, const QByteArray& payload) override;
    // Forgets the cached messages of a device that is about to go (the device list calls this
    // before it deletes a device; a destroyed device is forgotten in any case).
    void dropDeviceAlarms(KVDevice* device) override;
    void markAnalytics(KVDevice* device, short kind) override;
    // record: the status record of messages 610/614 (372 bytes).
    void showStatusLetters(const QByteArray& record, KVDevice* device) override;
    void addUpgradeDevice(KVDevice* device) override;
    void addAndStartUpgrade(KVDevice* device) override;
    void updateUpgrade(KVDevice* device, int state, int percent, bool remove) override;
    void stopMainStreamViews(KVDevice* device) override;
    void stopRemotePlayback() override;
    void virtualChannelRemoved(KVDevice* device, KVVirtualChannel* channel) override;
    void renameDeviceItems(KVDevice* device, const QString& name) override;

    // --- Group-device searches ------------------------------------------------------
    // The placements of the device in tree order. withVirtual: also the virtual placements
    // that show a channel of the device.
    void groupDevicesOf(KVDevice* device, QList<KVGroupDevice*>* out, bool withVirtual) const;
    // The placements, in tree order, whose linked device has that ID.
    void groupDevicesById(qint64 deviceId, QList<KVGroupDevice*>* out) const;
    // Some placement showing the device's channels takes its alarms.
    bool hasSubscribedGroupDevice(KVDevice* device) const;

    // --- Busy checks: is something shown live or played back ------------------------
    bool isChannelBusy(KVGroupChannel* channel) const;
    bool isGroupDeviceBusy(KVGroupDevice* groupDevice) const;
    bool isGroupDeviceChannelBusy(KVGroupDevice* groupDevice, qint64 realDeviceId, int channel) const;
    bool isDeviceChannelBusy(qint64 deviceId, qint64 realDeviceId, int channel) const;
    bool isDeviceIdBusy(qint64 deviceId) const;
    // Virtual placements that show channels of the device do not count.
    bool isDeviceBusy(KVDevice* device) override;
    bool isGroupBusy(KVGroup* group) const;
    // The groups of the tree that are busy, in tree order (a user switch closes their views).
    QList<KVGroup*> busyGroups() const;

    // --- Closing views --------------------------------------------------------------
    void closeChannelViews(KVGroupChannel* channel) override;
    void closeGroupDeviceViews(KVGroupDevice* groupDevice);
    void closeDeviceViews(KVDevice* device) override;
    void closeGroupViews(KVGroup* group);
    // Nothing when either ID is -1.
    void closeVirtualChannelViews(qint64 virtualDeviceId, qint64 virtualChannelId) override;

    // --- Sound ----------------------------------------------------------------------
    // Starts the audio of a tile's stream (mode 0 live, 1 remote or local playback); unless
    // several sounds may play ("gen/enablemultisound") every other sound closes. The caller
    // connects closeSoundRequest() to its own close only after this call.
    void openSound(KVAdapterHandle handle, int port, int mode);
    // Every tile with running audio closes it; the live-view pages' sound buttons follow.
    void closeAllSound();
    // Master switch of the alarm arrival sounds; off stops every one that plays.
    void setAlarmSoundEnabled(bool enabled);
    bool isAlarmSoundEnabled() const { return m_alarmSoundOn; }
    // Plays the arrival sound of an alarm kind, restarting that kind's sound; other kinds
    // play on.
    void playAlarmSound(int kind);
    // The arrival sound held for a kind, null when none.
    QSoundEffect* alarmSound(int kind) const;

    // --- Screen tour ----------------------------------------------------------------
    // milliseconds / 1000 becomes the interval in seconds; below one second nothing starts
    // (a running tour runs on). Restarting resets interval and countdown.
    void startScreenSwitch(int milliseconds);
    void stopScreenSwitch();
    bool isScreenSwitchRunning() const;
    int screenSwitchInterval() const { return m_tourInterval; }

    // Messages on their way to the placements (all devices): cached for the next flush, or
    // flushed and not handed over yet.
    int cachedAlarmCount() const;

    // --- Alarm-sound rules ----------------------------------------------------------
    // The channel strategies and the strategies' sound switches are read once and kept: a
    // device refresh reads them from memory. Whoever writes TChannelAlarmStrategy or
    // TAlarmConfig calls this afterwards (no distributor needs to exist), so the next refresh
    // reads them again.
    static void alarmSoundRulesChanged();
    // How many times the rules were said to have changed in this process.
    static quint64 alarmSoundRulesGeneration();
    // Times the rules were read from the database since the distributor was made.
    int alarmSoundRulesLoads() const { return m_soundRulesLoads; }

signals:
    void multiScreenSwitchRequest();
    void screenSwitchRemainTick(int remain);
    void syncAllScreenSwitchRequest();
    void closeSoundRequest();

public slots:
    // The flush: takes every cached message, in the order the placements get them, behind
    // those still waiting from earlier flushes, and hands over the first batch at once.
    void processAlarmCache();
    void processScreenSwitch();

protected:
    // Whether the machine can play sound at all; a test may pretend it can.
    virtual bool soundOutputAvailable() const;

private slots:
    void deviceDestroyed(QObject* device);
    // One batch of flushed messages to the placements; asks for the next turn while any wait.
    void handOverAlarms();

private:
    KVGroupsModel* groupsModel() const;
    template <typename Page> QList<Page*> pagesNamed(const char* objectName) const;
    void refreshAlarmSoundFlags(KVDevice* device);
    const KVAlarmSoundRules& alarmSoundRules();
    void clearStatusLetters(class KVLiveTile* tile);

    QTimer* m_alarmTimer = nullptr;
    QVector<QPointer<KVDevice>> m_cacheOrder;
    // Keyed by the object's address: a device that is being destroyed must still be found, and
    // by then it is only a QObject.
    QHash<const QObject*, QVector<KVAlarmCacheEntry>> m_alarmCache;
    // Flushed messages not handed over yet, in hand-over order.
    struct FlushedAlarm
    {
        QPointer<KVDevice> device;
        KVAlarmCacheEntry entry;
    };
    std::deque<FlushedAlarm> m_flushedAlarms;
    QTimer* m_handOverTimer = nullptr;
    bool m_handingOver = false;
    QTimer* m_tourTimer = nullptr;
    int m_tourInterval = 0;
    int m_tourCountdown = 0;
    QMap<int, QSoundEffect*> m_sounds;
    bool m_alarmSoundOn = false;
    mutable QMediaDevices* m_mediaDevices = nullptr; // made at the first arrival sound
    mutable bool m_hasSoundOutput = false;
    KVAlarmSoundRules m_soundRules;
    // The rules' generation they were read at; alarmSoundRulesChanged() starts a new one.
    quint64 m_soundRulesGeneration = 0;
    int m_soundRulesLoads = 0;
    static inline quint64 s_soundRulesGeneration = 1;
};
