#pragma once

#include "common/kvdatabase.h"

#include <QList>

class KVGroupChannel;
class KVGroupDevice;

// Accessor of TGroupChannel, the channels of a placement. Built on the stack for one call;
// lists hold new parentless channels that the caller owns.
class KVGroupChannelTable
{
public:
    KVGroupChannelTable();

    // Inserting a channel grants every administrator all rights on it (schema trigger).
    bool addGroupChannel(KVGroupChannel* channel);
    // Writes Name, the three stream values, OrderNum and VirtualChID; NO and the placement
    // never change.
    bool updateGroupChannel(KVGroupChannel* channel);
    bool deleteGroupChannel(KVGroupChannel* channel);
    QList<KVGroupChannel*> getGroupChannels(KVGroupDevice* groupDevice);
    // Every channel of every placement, by GroupDeviceID and then in display order (one query
    // for the whole tree).
    QList<KVGroupChannel*> getAllGroupChannels();

    // Editing: the positions of moved or inserted items, one statement for the whole list.
    bool updateOrderNums(const QList<KVGroupChannel*>& channels);

private:
    KVDatabase m_db;
};
