#pragma once

#include "widgets/kvrolecheckdelegate.h"

// Check boxes of the remote playback channel tree (which channels play).
class KVGroupsModelDelege : public KvRoleCheckDelegate
{
    Q_OBJECT

public:
    explicit KVGroupsModelDelege(QObject* parent = nullptr);
};
