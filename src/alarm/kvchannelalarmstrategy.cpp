/*
 * Passes the parent on; both IDs start at -1.
 */
#include "alarm/kvchannelalarmstrategy.h"

KVChannelAlarmStrategy::KVChannelAlarmStrategy(QObject* parent)
    : QObject(parent)
{
}
