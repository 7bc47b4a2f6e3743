/*
 * Passes the parent on; the ID stays -1 until set.
 */
#include "alarm/kvalarmconfigstrategy.h"

KVAlarmConfigStrategy::KVAlarmConfigStrategy(QObject* parent)
    : QObject(parent)
{
}
