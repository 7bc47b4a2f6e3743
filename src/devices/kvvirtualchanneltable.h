#pragma once

#include "common/kvdatabase.h"

#include <QList>

class KVDevice;
class KVVirtualChannel;

// Accessor of TVirtualChannel, the member channels of virtual devices. Built on the stack for
// each use on the calling thread's connection.
class KVVirtualChannelTable
{
public:
    KVVirtualChannelTable();

    bool insert(KVVirtualChannel* channel);
    bool updateRowNo(KVVirtualChannel* channel);
    bool remove(KVVirtualChannel* channel);
    bool removeByVirtualDevice(KVDevice* device);
    // Stores every member of the device, RowNo set to its place; all of them or none. False
    // when one could not be stored: then no row was kept and every member keeps its ID.
    bool insertChannels(KVDevice* device);
    // New parentless channels of the device in RowNo order; the caller owns them.
    QList<KVVirtualChannel*> channelsOfDevice(KVDevice* device);

private:
    bool exec(QSqlQuery& query, const QString& statement, const QVariantList& values);

    KVDatabase m_db;
};
