#pragma once

#include "widgets/kvrolecheckdelegate.h"

// Check boxes of the alarm configuration tree (channels under the current strategy); the current row is
// painted with the opposite enabled state.
class KVAlarmCionfigDelege : public KvRoleCheckDelegate
{
    Q_OBJECT

public:
    explicit KVAlarmCionfigDelege(QObject* parent = nullptr);
};
