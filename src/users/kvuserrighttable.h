#pragma once

#include "common/kvdatabase.h"

class KVUser;
class KVUserBaseRight;

// Accessor of the six operation-right columns of TUser. Built on the stack for one call.
class KVUserRightTable
{
public:
    KVUserRightTable();

    // A new record owned by the caller: all six true for the super user (without reading the
    // table), the stored flags otherwise; null when the user has no row or the read failed.
    KVUserBaseRight* getUserRights(KVUser* user);

    // Stores the user's rights and takes every right the user no longer has from its direct
    // children (rights gained are not passed on). All or nothing: any failure rolls the whole
    // change back, the user's own columns included.
    bool saveUserRights(KVUser* user, KVUserBaseRight* rights);

private:
    bool writeUserRights(KVUser* user, KVUserBaseRight* rights);

    KVDatabase m_db;
};
