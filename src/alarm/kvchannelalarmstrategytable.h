#pragma once

#include "common/kvdatabase.h"

#include <QList>

class KVChannelAlarmStrategy;

// TChannelAlarmStrategy on the calling thread's connection; build one on the stack per use.
class KVChannelAlarmStrategyTable
{
public:
    bool insert(qint64 channelId, qint64 strategyId);
    bool deleteAll();
    // New parentless rows owned by the caller; empty on failure.
    QList<KVChannelAlarmStrategy*> selectAll();

private:
    KVDatabase m_db;
};
