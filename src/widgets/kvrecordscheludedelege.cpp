/*
 * Binds the shared check-box delegate to RecordStrategyCheck, with the current-row flip.
 */
#include "widgets/kvrecordscheludedelege.h"

#include "widgets/kvitemroles.h"

KVRecordScheludeDelege::KVRecordScheludeDelege(QObject* parent)
    : KvRoleCheckDelegate(KvItemRole::RecordStrategyCheck, true, parent)
{
}
