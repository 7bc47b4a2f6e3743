/*
 * Holds a user's six right flags as a value that can be copied and compared, with both copy
 * constructors going through the assignment.
 */
#include "users/kvuserbaseright.h"

KVUserBaseRight::KVUserBaseRight(QObject* parent)
    : QObject(parent)
{
}

KVUserBaseRight::KVUserBaseRight(const KVUserBaseRight& other)
    : KVUserBaseRight(other, other.parent())
{
}

KVUserBaseRight::KVUserBaseRight(const KVUserBaseRight& other, QObject* parent)
    : QObject(parent)
{
    *this = other;
}

// A new flag must be added here and in operator==, or copies lose it and changes to it go
// unnoticed.
KVUserBaseRight& KVUserBaseRight::operator=(const KVUserBaseRight& other)
{
    DeviceOP = other.DeviceOP;
    GroupOP = other.GroupOP;
    LogOP = other.LogOP;
    EmapOP = other.EmapOP;
    LocalRecordSchuOP = other.LocalRecordSchuOP;
    AlarmConfig = other.AlarmConfig;
    return *this;
}

bool KVUserBaseRight::operator==(const KVUserBaseRight& other) const
{
    return DeviceOP == other.DeviceOP && GroupOP == other.GroupOP && LogOP == other.LogOP
        && EmapOP == other.EmapOP && LocalRecordSchuOP == other.LocalRecordSchuOP
        && AlarmConfig == other.AlarmConfig;
}
