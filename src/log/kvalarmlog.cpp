/*
 * Makes alarm records, either filled from a kind and a level or empty for a search, and stores one
 * through a table accessor built for that call.
 */
#include "log/kvalarmlog.h"

#include "log/kvalarmlogtable.h"

KVAlarmLog::KVAlarmLog(int kind, int level)
    : KVLogStruct(nullptr)
    , Content(static_cast<quint32>(kind))
    , LogType(static_cast<quint8>(kind))
    , m_level(level)
    , m_kind(kind)
{
}

KVAlarmLog::KVAlarmLog(QObject* parent)
    : KVLogStruct(parent)
{
}

KVLogWriteResult KVAlarmLog::write()
{
    KVAlarmLogTable table;
    return table.insert(this, m_level);
}
