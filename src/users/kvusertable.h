#pragma once

#include "common/kvdatabase.h"

#include <QList>
#include <QStringList>

class KVUser;

// Accessor of TUser, the client's own user accounts. Built on the stack for one call.
//
// Passwords are kept as salted hashes: addUser and updateUser hash the password a record
// carries, getUser verifies the typed one, and no read hands the stored value back (records
// read from the table carry an empty Password). An update with an empty Password leaves the
// stored password as it is.
//
// Result codes: 0 done, 1 SQL error, 2 refused as duplicate. Records returned are new and
// parentless; the caller owns them.
class KVUserTable
{
public:
    KVUserTable();

    // 2 when a user of that name exists (case-sensitive); 0 and the record's ID set on success.
    int addUser(KVUser* user);
    // Writes password (when the record carries one), login count and last login time of the
    // row matching ID, Name, Type and (except for the super user) ParentUserID. False when the
    // statement failed or no row matched.
    bool updateUser(KVUser* user);
    // The schema's cascades remove the users it created and every right and log row of them.
    bool deleteUser(KVUser* user);

    // The password check of the login: the user of that name when the password matches. Null
    // also when the database could not be read; databaseFailed, when given, tells that apart
    // from a wrong name or password.
    KVUser* getUser(const QString& name, const QString& password, bool* databaseFailed = nullptr);
    KVUser* getSuperUser();
    KVUser* getUserById(qint64 id);
    KVUser* getUserByName(const QString& name);
    // Users created by parent, each followed directly by its own descendants.
    QList<KVUser*> getDescendantUsers(KVUser* parent);
    // Most recent login first; users who never logged in last.
    QStringList getUserNamesByLastLogin();
    QStringList getAllUserNames();
    int userCount();

private:
    void collectDescendants(qint64 parentId, QList<KVUser*>& users, QList<qint64>& visited);

    KVDatabase m_db;
};
