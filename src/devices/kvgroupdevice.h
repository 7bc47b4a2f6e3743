#pragma once

#include "devices/kvdevice.h"
#include "devices/kvmodel_base.h"
#include "platform/adapter/qkvadapterconstants.h"

#include <QList>
#include <QPointer>
#include <QString>

class KVGroup;
class KVGroupChannel;
struct KVAlarmRecord;

// One placement of a device in a group, with the channels shown under it. The login state of
// the device reaches the channels only through the state updates below, which the device
// message distributor calls; the placement stores no state of its own.
class KVGroupDevice : public KVModel_Base
{
    Q_OBJECT
    // Read by the log builders, which know the tree items only as QObjects.
    Q_PROPERTY(qint64 ID MEMBER ID)

public:
    // Right kinds of the device account's rights block.
    enum RightType { LiveViewRight = 0, PlaybackRight = 1, PtzControlRight = 2, FourthRight = 3 };
    // Analytics alarm codes that make the live tiles read shapes again.
    enum AnalyticsCode : short { PerimeterAnalytics = ParamPea, ObjectAnalytics = ParamOsc };

    explicit KVGroupDevice(QObject* parent = nullptr);
    // Places a device in a group; the group becomes the parent.
    KVGroupDevice(KVDevice* device, ushort orderNum, KVGroup* group);
    // Entry of the local-playback tree.
    KVGroupDevice(const QString& name, int id, KVGroup* group);
    ~KVGroupDevice() override;

    // Whether some channel can carry a check mark (see KVGroupChannel::refusedByRights).
    bool hasCheckableChannels() const;
    QList<KVGroupChannel*>& channels() { return m_channels; }
    const QList<KVGroupChannel*>& channels() const { return m_channels; }
    KVDevice* device() const { return m_device; }
    void setDevice(KVDevice* device) { m_device = device; }
    KVGroup* group() const { return m_group; }
    bool isAlarmSubscribed() const { return m_alarmSubscribed; }
    void setAlarmSubscribed(bool subscribed) { m_alarmSubscribed = subscribed; }
    bool isVirtual() const { return m_virtual; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    // The group that hears of this placement's check changes and removal requests before any
    // other listener, called directly: two connections per placement cost a large tree's
    // load a good part of its memory. Null: no group listens.
    KVGroup* reportsTo() const;
    void setReportsTo(KVGroup* group);

    KVGroupDevice* previousSibling() const;

    // Replaces the channels with the stored ones and links them to their devices.
    void loadChannels();
    // Takes over channels read for this placement (in display order) and links them to
    // their devices, as loadChannels does with the ones it reads.
    void adoptChannels(const QList<KVGroupChannel*>& channels);
    bool setCheckState(quint8 state) override;
    // While checkStateChange() is being emitted: the channel whose check state changed; null
    // when the placement changed all of its channels.
    KVGroupChannel* checkChangeSource() const { return m_checkChangeSource; }
    // A channel of this placement changed its check state (null: some channels did): the
    // placement's own state is counted again and reported. Channels call it themselves.
    void channelCheckStateChanged(KVGroupChannel* channel);
    // 1 same NO (kind 2), 2 same Name (kind 3), 3 same VirtualChID (kind 4); 0 no conflict.
    int findChannelConflict(KVGroupChannel* channel, int kind) const;
    // Removes and deletes every channel (the rows go by cascade); returns their IDs.
    QList<int> removeAllChannels();
    // Deletes the channels (rows and objects) of one member of a virtual device.
    QList<int> removeVirtualChannels(qint64 virtualChId);
    int indexOfVirtualChannel(qint64 virtualChId) const;

    // States and rights of the linked device.
    void* deviceHandle() const;
    int deviceStatus() const;
    bool hasChannelRight(unsigned rightType, KVGroupChannel* channel) const;
    void dispatchAlarm(KVAlarmRecord* record, int kind);
    bool usesDevice(KVDevice* device) const;
    void markAnalyticsAlarm(short code);
    void markAnalyticsAlarm(KVDevice* device, short code);

    // Channel states from device messages; each redraws the rows concerned.
    void updateChannelStates();
    void updateChannelStatesFromMask(int mask);
    void updateChannelState(int channelNo, int state);
    void updateVirtualChannelStates(KVDevice* realDevice);
    void updateVirtualChannelState(KVDevice* realDevice, int channelNo, int state);

    qint64 ID = -1;
    QString Name;
    qint64 DeviceID = -1;
    qint64 GroupID = -1;
    ushort OrderNum = 0;
    int recordStrategyCheck = 0;

signals:
    void checkStateChange();
    void devStatusChanged(KVDevice::STATUS status);

public slots:
    void channelcheckStateChangeresponse();
    void destoryResponse();

private:
    void detachChannel(KVGroupChannel* channel);
    void redrawRows();
    void redrawChannel(KVGroupChannel* channel);
    // Tells the listening group and then every listener that the check state changed.
    void reportCheckState();

    KVDevice* m_device = nullptr;
    KVGroup* m_group = nullptr;
    QList<KVGroupChannel*> m_channels;
    bool m_alarmSubscribed = false;
    bool m_virtual = false;
    KVGroupChannel* m_checkChangeSource = nullptr;
    QPointer<KVGroup> m_reportsTo;
};
