/*
 * Fills a TOperationLog record from type, sub-type and level, and stores it through a
 * KVOperationLogTable made for that one write, at the record's own level.
 */
#include "log/kvoperationlog.h"

#include "log/kvoperationlogtable.h"

KVOperationLog::KVOperationLog(int type, int subType, int level)
    : KVLogStruct(nullptr)
    , Content(static_cast<quint32>(subType))
    , LogType(static_cast<quint8>(type))
    , m_type(type)
    , m_subType(subType)
    , m_level(level)
{
}

KVOperationLog::KVOperationLog(QObject* parent)
    : KVLogStruct(parent)
{
}

KVLogWriteResult KVOperationLog::write()
{
    KVOperationLogTable table;
    return table.insert(this, m_level);
}
