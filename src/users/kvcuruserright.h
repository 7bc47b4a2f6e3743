#pragma once

#include "users/kvchannelright.h"
#include "users/kvdeviceright.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <type_traits>

class KVDevice;
class KVGroupChannel;
class KVUser;
class KVUserBaseRight;

// The rights of the logged-in user, loaded once when that user became current, and every
// permission check the pages ask. The super user passes every check without any record.
//
// The object does not remember its user: each check reads the type of the current user from
// the service locator at the moment it is asked.
class KVCurUserRight : public QObject
{
    Q_OBJECT

public:
    explicit KVCurUserRight(KVUser* user, QObject* parent = nullptr);
    ~KVCurUserRight() override;

    // The loaded records themselves. The device list and the group tree append grants here
    // when an administrator gains a new device or channel, as the database triggers do.
    QList<KVChannelRight*>& channelRights() { return m_channelRights; }
    QList<KVDeviceRight*>& deviceRights() { return m_deviceRights; }
    const KVUserBaseRight* baseRight() const { return m_baseRight; }

    // The first record of the object, or null. The device and channel types are templates
    // only so this header needs neither the device nor the group-tree headers.
    template <typename Device = KVDevice> KVDeviceRight* findDeviceRight(const Device* device) const
    {
        static_assert(std::is_same_v<Device, KVDevice>);
        return device ? findDeviceRightById(device->ID) : nullptr;
    }
    template <typename Channel = KVGroupChannel>
    KVChannelRight* findChannelRight(const Channel* channel) const
    {
        static_assert(std::is_same_v<Channel, KVGroupChannel>);
        return channel ? findChannelRightById(channel->ID) : nullptr;
    }
    KVDeviceRight* findDeviceRightById(qint64 deviceId) const;
    KVChannelRight* findChannelRightById(qint64 groupChannelId) const;

    // Drop (and delete) the first record of a deleted device or channel; the database rows
    // go with the device's or channel's own row.
    template <typename Device = KVDevice> void removeDeviceRight(const Device* device)
    {
        static_assert(std::is_same_v<Device, KVDevice>);
        if (device)
            removeDeviceRightById(device->ID);
    }
    template <typename Channel = KVGroupChannel> void removeChannelRight(const Channel* channel)
    {
        static_assert(std::is_same_v<Channel, KVGroupChannel>);
        if (channel)
            removeChannelRightById(channel->ID);
    }
    void removeDeviceRightById(qint64 deviceId);
    void removeChannelRightById(qint64 groupChannelId);

    // Operation rights.
    bool canDeviceOP() const;
    bool canGroupOP() const;
    bool canLogOP() const;
    bool canEmapOP() const;
    bool canLocalRecordSchuOP() const;
    bool canAlarmConfig() const;

    // Device rights; a null device fails for everybody but the super user.
    template <typename Device = KVDevice> bool canDeviceConfig(const Device* device) const
    {
        return deviceCheck(findDeviceRight(device), &KVDeviceRight::DeviceConfig);
    }
    // Asked wherever two-way talk with a device starts.
    template <typename Device = KVDevice> bool canDualtalk(const Device* device) const
    {
        return deviceCheck(findDeviceRight(device), &KVDeviceRight::Dualtalk);
    }

    // Channel rights; a null channel fails for everybody but the super user.
    template <typename Channel = KVGroupChannel> bool canLiveView(const Channel* channel) const
    {
        return channelCheck(findChannelRight(channel), &KVChannelRight::LiveView);
    }
    template <typename Channel = KVGroupChannel> bool canPTZControl(const Channel* channel) const
    {
        return channelCheck(findChannelRight(channel), &KVChannelRight::PTZControl);
    }
    template <typename Channel = KVGroupChannel> bool canCapture(const Channel* channel) const
    {
        return channelCheck(findChannelRight(channel), &KVChannelRight::Capture);
    }
    template <typename Channel = KVGroupChannel> bool canRecord(const Channel* channel) const
    {
        return channelCheck(findChannelRight(channel), &KVChannelRight::Record);
    }
    template <typename Channel = KVGroupChannel> bool canPlayback(const Channel* channel) const
    {
        return channelCheck(findChannelRight(channel), &KVChannelRight::Playback);
    }
    template <typename Channel = KVGroupChannel> bool canDownloadRecord(const Channel* channel) const
    {
        return channelCheck(findChannelRight(channel), &KVChannelRight::DownloadRecord);
    }
    template <typename Channel = KVGroupChannel> bool canRemoteRecord(const Channel* channel) const
    {
        return channelCheck(findChannelRight(channel), &KVChannelRight::RemoteRecord);
    }
    // Local files are the operator's own: without a record for the channel this is allowed.
    template <typename Channel = KVGroupChannel> bool canLocalPlayBack(const Channel* channel) const
    {
        const KVChannelRight* right = findChannelRight(channel);
        if (!right && channel)
            return true;
        return channelCheck(right, &KVChannelRight::LocalPlayBack);
    }

    // Decided by the current user's type alone.
    bool canAddUser() const;
    bool canDeleteUser() const;
    bool isSuperUser() const;

private:
    // Where the first record of each id sits in its list, so that finding or dropping the
    // record of one channel does not walk every record (deleting a large group drops one per
    // channel). The lists are open to appends from outside: a lookup takes in what was added
    // since, and a position that no longer holds its record rebuilds the index.
    template <typename Right> class RightIndex
    {
    public:
        explicit RightIndex(qint64 Right::*id)
            : m_id(id)
        {
        }
        Right* find(const QList<Right*>& list, qint64 id) const;
        // Takes the first record of the id out of the list (the last record fills its place)
        // and returns it; null when there is none.
        Right* take(QList<Right*>& list, qint64 id);

    private:
        qsizetype positionOf(const QList<Right*>& list, qint64 id) const;
        void takeIn(const QList<Right*>& list) const;
        void rebuild(const QList<Right*>& list) const;

        qint64 Right::*m_id;
        mutable QHash<qint64, qsizetype> m_first;
        // Ids with more than one record: dropping the first looks for the next one.
        mutable QSet<qint64> m_repeated;
        mutable qsizetype m_indexed = 0;
        mutable const Right* m_lastIndexed = nullptr;
    };

    static int currentType();
    bool operationCheck(bool KVUserBaseRight::*flag) const;
    bool deviceCheck(const KVDeviceRight* right, bool KVDeviceRight::*flag) const;
    bool channelCheck(const KVChannelRight* right, bool KVChannelRight::*flag) const;

    QList<KVChannelRight*> m_channelRights;
    QList<KVDeviceRight*> m_deviceRights;
    KVUserBaseRight* m_baseRight = nullptr;
    RightIndex<KVChannelRight> m_channelIndex { &KVChannelRight::GroupChannelID };
    RightIndex<KVDeviceRight> m_deviceIndex { &KVDeviceRight::DeviceID };
};
