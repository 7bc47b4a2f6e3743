/*
 * Binds the shared check-box delegate to ChannelCheck, without the current-row flip.
 */
#include "widgets/kvgroupsmodeldelege.h"

#include "widgets/kvitemroles.h"

KVGroupsModelDelege::KVGroupsModelDelege(QObject* parent)
    : KvRoleCheckDelegate(KvItemRole::ChannelCheck, false, parent)
{
}
