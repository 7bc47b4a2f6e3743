/*
 * Builds linkage records, blank or tied to a strategy, otherwise with the header's defaults.
 */
#include "alarm/kvalarmconfig.h"

KVAlarmConfig::KVAlarmConfig(QObject* parent)
    : QObject(parent)
{
}

KVAlarmConfig::KVAlarmConfig(qint64 strategyId, QObject* parent)
    : QObject(parent)
    , StrategyID(strategyId)
    , SoundFilePath(QLatin1String(""))
{
}
