#pragma once

#include "common/kvdatabase.h"

#include <QList>

class KVChannelRight;
class KVUser;

// Accessor of TChannelRight, built on the stack for one call.
class KVChannelRightTable
{
public:
    KVChannelRightTable();

    // The user's rows as new parentless records owned by the caller; empty on an SQL error.
    QList<KVChannelRight*> getChannelRights(const KVUser* user);
    // Writes the rights for the user, narrowing its direct children's rows of the same
    // channels; all or nothing.
    bool saveChannelRights(const KVUser* user, const QList<KVChannelRight*>& rights);

private:
    KVDatabase m_database;
};
