#pragma once

#include "common/kvdatabase.h"

#include <QList>

class KVGroup;

// Accessor of TGroup. Built on the stack for one call; lists hold new parentless groups that
// the caller owns.
class KVGroupTable
{
public:
    KVGroupTable();

    // True and the group's ID set from the new row.
    bool addGroup(KVGroup* group);
    bool updateGroup(KVGroup* group);
    // The cascades remove the group's placements, their channels, the rights on those channels
    // and the log rows naming any of them.
    bool deleteGroup(KVGroup* group);
    // Ordered by OrderNum; equal positions come in the order SQLite returns them.
    QList<KVGroup*> getAllGroups();

    // Editing: the positions of moved or inserted items, one statement for the whole list.
    bool updateOrderNums(const QList<KVGroup*>& groups);

private:
    KVDatabase m_db;
};
