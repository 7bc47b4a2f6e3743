#pragma once

#include "common/kvdatabase.h"

#include <QList>

class KVAlarmConfig;

// TAlarmConfig on the calling thread's connection; build one on the stack per use.
class KVAlarmConfigTable
{
public:
    // On success the record takes the new row's ID; on failure it keeps its own.
    bool insert(KVAlarmConfig* config);
    // Addressed by (StrategyID, AlarmType): every row of that pair changes, none when none
    // matches (which still succeeds).
    bool update(KVAlarmConfig* config);
    // New parentless records owned by the caller; empty on failure.
    QList<KVAlarmConfig*> selectAll();

private:
    KVDatabase m_db;
};
