#pragma once

#include "common/kvdatabase.h"

#include <QList>

class KVDeviceRight;
class KVUser;

// Accessor of TDeviceRight, built on the stack for one call.
class KVDeviceRightTable
{
public:
    KVDeviceRightTable();

    // The user's rows as new parentless records owned by the caller; empty on an SQL error.
    QList<KVDeviceRight*> getDeviceRights(const KVUser* user);
    // Writes the rights for the user, narrowing its direct children's rows of the same
    // devices; all or nothing.
    bool saveDeviceRights(const KVUser* user, const QList<KVDeviceRight*>& rights);

private:
    KVDatabase m_database;
};
