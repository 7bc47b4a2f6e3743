#pragma once

#include "common/kvdatabase.h"

#include <QList>

class KVGroup;
class KVGroupDevice;

// Accessor of TGroupDevice, the placements of devices in groups. Built on the stack for one
// call; lists hold new parentless items that the caller owns.
class KVGroupDeviceTable
{
public:
    KVGroupDeviceTable();

    bool addGroupDevice(KVGroupDevice* groupDevice);
    // Writes Name, GroupID (a move to another group) and OrderNum; the placed device never
    // changes, and the channels stay with the placement.
    bool updateGroupDevice(KVGroupDevice* groupDevice);
    bool deleteGroupDevice(KVGroupDevice* groupDevice);
    QList<KVGroupDevice*> getGroupDevices(KVGroup* group);
    // Every placement of every group, by GroupID and then in display order (one query for
    // the whole tree).
    QList<KVGroupDevice*> getAllGroupDevices();

    // Editing: the positions of moved or inserted items, one statement for the whole list.
    // GroupID is written too, so a placement that changed groups is stored with its new one.
    bool updateOrderNums(const QList<KVGroupDevice*>& groupDevices);

private:
    KVDatabase m_db;
};
