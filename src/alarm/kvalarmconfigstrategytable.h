#pragma once

#include "common/kvdatabase.h"

#include <QList>

class KVAlarmConfigStrategy;

// TAlarmConfigStrategy on the calling thread's connection; build one on the stack per use.
class KVAlarmConfigStrategyTable
{
public:
    // On success the record takes the new row's ID; on failure it keeps its own.
    bool insert(KVAlarmConfigStrategy* strategy);
    // The strategy's linkage records and channel links go with it (the schema cascades).
    bool deleteById(KVAlarmConfigStrategy* strategy);
    // New parentless records owned by the caller, in the database's order; empty on failure.
    QList<KVAlarmConfigStrategy*> selectAll();

private:
    KVDatabase m_db;
};
