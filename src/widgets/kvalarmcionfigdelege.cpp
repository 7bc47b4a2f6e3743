/*
 * Binds the shared check box delegate to the alarm strategy role.
 */
#include "widgets/kvalarmcionfigdelege.h"

#include "widgets/kvitemroles.h"

KVAlarmCionfigDelege::KVAlarmCionfigDelege(QObject* parent)
    : KvRoleCheckDelegate(KvItemRole::AlarmStrategyCheck, true, parent)
{
}
