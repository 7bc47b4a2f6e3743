#pragma once

#include "widgets/kvrolecheckdelegate.h"

// Check boxes of the local-recording schedule tree (channels under the current strategy); the current row is
// painted with the opposite enabled state.
class KVRecordScheludeDelege : public KvRoleCheckDelegate
{
    Q_OBJECT

public:
    explicit KVRecordScheludeDelege(QObject* parent = nullptr);
};
