/*
 * Builds a system log record whose type serves as both LogType and Content, and inserts it into
 * TSystemLog.
 */
#include "log/kvsystemlog.h"

#include "log/kvsystemlogtable.h"

KVSystemLog::KVSystemLog(int type)
    : KVLogStruct(nullptr)
    , Content(static_cast<quint32>(type))
    , LogType(static_cast<quint8>(type))
    , m_type(type)
{
}

KVSystemLog::KVSystemLog(QObject* parent)
    : KVLogStruct(parent)
{
}

KVLogWriteResult KVSystemLog::write()
{
    KVSystemLogTable table;
    return table.insert(this);
}
