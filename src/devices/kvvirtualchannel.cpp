/*
 * Copies a member channel's record by assignment. The ID goes along, so both objects then stand
 * for the same stored row, and both point to the same real device.
 */
#include "devices/kvvirtualchannel.h"

KVVirtualChannel::KVVirtualChannel(QObject* parent)
    : QObject(parent)
{
}

KVVirtualChannel::~KVVirtualChannel() = default;

KVVirtualChannel& KVVirtualChannel::operator=(const KVVirtualChannel& other)
{
    if (this == &other)
        return *this;
    ID = other.ID;
    VirtualDeviceID = other.VirtualDeviceID;
    RealDeviceID = other.RealDeviceID;
    realDevice = other.realDevice;
    ChannelNo = other.ChannelNo;
    RowNo = other.RowNo;
    markedForRemoval = other.markedForRemoval;
    handedOver = other.handedOver;
    return *this;
}
