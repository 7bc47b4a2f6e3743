/*
 * Supplies the base log record's defaults: storing drops it, and times share one text format.
 */
#include "log/kvlogstruct.h"

KVLogStruct::KVLogStruct(QObject* parent)
    : QObject(parent)
{
}

KVLogStruct::~KVLogStruct() = default;

KVLogWriteResult KVLogStruct::write()
{
    return KVLogWriteResult::Dropped;
}

QString KVLogStruct::timeFormat()
{
    return QStringLiteral("yyyy-MM-dd hh:mm:ss");
}
