/*
 * Reads and writes the user accounts in TUser and turns their rows into new KVUser records. The
 * writers and the single-record readers share the one query of m_db, so a statement started there
 * ends the result of the one before it; a method copies what it needs before it returns. The walk
 * down the creation tree opens a query per level instead, because its rows stay open while it
 * descends. Passwords are hashed on the way in and only compared on the way out.
 */
#include "users/kvusertable.h"

#include "common/kvpasswordhash.h"
#include "users/kvuser.h"

#include <QLoggingCategory>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcUserTable, "kv.common")

namespace {

// userFromRow reads these columns by position, so a new one goes at the end and a change of order
// has to be made there too.
const QString accountColumns
    = QStringLiteral("ID, Name, Password, Type, ParentUserID,LoginTimes, LastLoginTime");

// SQLite's extended code for a UNIQUE constraint: a name taken between check and insert.
const QLatin1String uniqueViolation("2067");

// The seven account columns in table order; the stored password is never handed out.
KVUser* userFromRow(const QSqlQuery& query)
{
    auto* user = new KVUser(nullptr);
    user->ID = query.value(0).toLongLong();
    user->Name = query.value(1).toString();
    user->Type = quint8(query.value(3).toInt());
    // A missing parent becomes 0; addUser and updateUser go by Type, not by this 0, to tell the
    // super user.
    user->ParentUserID = query.value(4).isNull() ? 0 : query.value(4).toLongLong();
    user->LoginTimes = query.value(5).toLongLong();
    user->LastLoginTime = query.value(6).toString();
    return user;
}

// Checking an unknown name costs as much as checking a wrong password, so the answer time
// does not tell which names exist.
void spendVerificationTime(const QString& password)
{
    static const QString dummy = KVPasswordHash::hash(QStringLiteral("no such user"));
    // The result is dropped; only the work of the check counts.
    KVPasswordHash::verify(password, dummy);
}

} // namespace

KVUserTable::KVUserTable() = default;

int KVUserTable::addUser(KVUser* user)
{
    if (!user)
        return 1;
    QSqlQuery& query = m_db.query();
    qCDebug(lcUserTable) << "SELECT Name FROM TUser WHERE Name = ?" << user->Name;
    query.prepare(QStringLiteral("SELECT Name FROM TUser WHERE Name = ?"));
    query.addBindValue(user->Name);
    if (!query.exec()) {
        qCWarning(lcUserTable) << "addUser:" << query.lastError().text();
        return 1;
    }
    if (query.next())
        return 2;
    // Ends the name lookup before the same query object is prepared for the insert.
    query.finish();

    const QString stored = KVPasswordHash::hash(user->Password);
    if (user->Type != KVUserType_Super) {
        query.prepare(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID,LoginTimes, "
                                     "LastLoginTime)VALUES(?, ?, ?, ?, ?, ?)"));
        query.addBindValue(user->Name);
        query.addBindValue(stored);
        query.addBindValue(int(user->Type));
        query.addBindValue(user->ParentUserID);
        query.addBindValue(user->LoginTimes);
        query.addBindValue(user->LastLoginTime);
    } else {
        // The super user has no creator: its ParentUserID stays NULL.
        query.prepare(QStringLiteral(
            "INSERT INTO TUser(Name, Password, Type, LoginTimes, LastLoginTime)VALUES(?, ?, ?,  ?, ?)"));
        query.addBindValue(user->Name);
        query.addBindValue(stored);
        query.addBindValue(int(user->Type));
        query.addBindValue(user->LoginTimes);
        query.addBindValue(user->LastLoginTime);
    }
    if (!query.exec()) {
        qCWarning(lcUserTable) << "addUser:" << query.lastError().text();
        // The lookup above catches a taken name in the usual case; this code catches one inserted
        // in between, and both give 2. Any other error gives 1.
        return query.lastError().nativeErrorCode() == uniqueViolation ? 2 : 1;
    }
    user->ID = query.lastInsertId().toLongLong();
    return 0;
}

bool KVUserTable::updateUser(KVUser* user)
{
    if (!user)
        return false;
    const bool newPassword = !user->Password.isEmpty();
    // The values below are bound in the order of the placeholders. A super user without a new
    // password binds five values, another user with one binds seven: password, two login fields,
    // ID, name, type and parent.
    QString statement = newPassword
        ? QStringLiteral("UPDATE TUser SET Password = ?,LoginTimes = ?, LastLoginTime = ? WHERE ID = ? AND "
                         "Name = ? AND Type = ?")
        : QStringLiteral(
            "UPDATE TUser SET LoginTimes = ?, LastLoginTime = ? WHERE ID = ? AND Name = ? AND Type = ?");
    // The super user's ParentUserID is NULL, which no equality matches.
    if (user->Type != KVUserType_Super)
        statement += QStringLiteral(" AND ParentUserID = ?");

    QSqlQuery& query = m_db.query();
    query.prepare(statement);
    if (newPassword)
        query.addBindValue(KVPasswordHash::hash(user->Password));
    query.addBindValue(user->LoginTimes);
    query.addBindValue(user->LastLoginTime);
    query.addBindValue(user->ID);
    query.addBindValue(user->Name);
    query.addBindValue(int(user->Type));
    if (user->Type != KVUserType_Super)
        query.addBindValue(user->ParentUserID);
    if (!query.exec()) {
        qCWarning(lcUserTable) << "updateUser:" << query.lastError().text();
        return false;
    }
    // A row that is gone, or whose name, type or parent no longer match, was not written:
    // callers must not report a change that never reached the table.
    if (query.numRowsAffected() < 1) {
        qCWarning(lcUserTable) << "updateUser: no row of user" << user->ID;
        return false;
    }
    return true;
}

bool KVUserTable::deleteUser(KVUser* user)
{
    if (!user)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TUser WHERE ID = ?"));
    query.addBindValue(user->ID);
    // A DELETE that matches no row is no error, so an ID that is already gone also gives true,
    // unlike updateUser.
    if (!query.exec()) {
        qCWarning(lcUserTable) << "deleteUser:" << query.lastError().text();
        return false;
    }
    return true;
}

KVUser* KVUserTable::getUser(const QString& name, const QString& password, bool* databaseFailed)
{
    // Cleared first, so a caller that reuses its variable does not see an older failure.
    if (databaseFailed)
        *databaseFailed = false;
    QSqlQuery& query = m_db.query();
    // The star brings the columns in table order: Password has to be column 2 and the others where
    // userFromRow expects them, as in accountColumns.
    if (!query.prepare(QStringLiteral("select * from TUser where Name=?;"))) {
        qCWarning(lcUserTable) << query.lastError().text() << "KVUserTable::getUser";
        if (databaseFailed)
            *databaseFailed = true;
        return nullptr;
    }
    query.addBindValue(name);
    if (!query.exec()) {
        qCWarning(lcUserTable) << query.lastError().text() << "KVUserTable::getUser";
        if (databaseFailed)
            *databaseFailed = true;
        return nullptr;
    }
    if (!query.next()) {
        spendVerificationTime(password);
        return nullptr;
    }
    // A wrong password gives the same null as an unknown name, with databaseFailed left false.
    if (!KVPasswordHash::verify(password, query.value(2).toString()))
        return nullptr;
    return userFromRow(query);
}

KVUser* KVUserTable::getSuperUser()
{
    QSqlQuery& query = m_db.query();
    if (!query.exec(QStringLiteral("select %1 from TUser where Type=0;").arg(accountColumns))) {
        qCWarning(lcUserTable) << "getSuperUser:" << query.lastError().text();
        return nullptr;
    }
    return query.next() ? userFromRow(query) : nullptr;
}

KVUser* KVUserTable::getUserById(qint64 id)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("select %1 from TUser where id=?;").arg(accountColumns));
    query.addBindValue(id);
    // Null stands for both a failed query and a missing row.
    if (!query.exec() || !query.next())
        return nullptr;
    return userFromRow(query);
}

KVUser* KVUserTable::getUserByName(const QString& name)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("select %1 from TUser where Name=?;").arg(accountColumns));
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return nullptr;
    return userFromRow(query);
}

QList<KVUser*> KVUserTable::getDescendantUsers(KVUser* parent)
{
    QList<KVUser*> users;
    if (!parent)
        return users;
    // Starting with the parent's own ID keeps a cycle that leads back to it from listing the
    // parent among its descendants.
    QList<qint64> visited { parent->ID };
    collectDescendants(parent->ID, users, visited);
    return users;
}

// Adds each user before descending to the ones it created. If 1 created 2 and 5, and 2 created 3,
// the list for 1 reads 2, 3, 5 when SQLite returns 2 before 5.
void KVUserTable::collectDescendants(qint64 parentId, QList<KVUser*>& users, QList<qint64>& visited)
{
    // A query of its own per level: the recursion must not disturb the rows of the level above.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT %1 FROM TUser WHERE ParentUserID = ?").arg(accountColumns));
    query.addBindValue(parentId);
    if (!query.exec()) {
        qCWarning(lcUserTable) << "getDescendantUsers:" << query.lastError().text();
        return;
    }
    while (query.next()) {
        KVUser* user = userFromRow(query);
        // A damaged table with a parent cycle must not recurse forever.
        if (visited.contains(user->ID)) {
            // The record is not in the list yet, so nobody else would free it.
            delete user;
            continue;
        }
        visited.append(user->ID);
        users.append(user);
        collectDescendants(user->ID, users, visited);
    }
}

QStringList KVUserTable::getUserNamesByLastLogin()
{
    QStringList names;
    QSqlQuery& query = m_db.query();
    // SQLite takes NULL as the smallest value, so descending order puts users without a login time
    // at the end.
    if (!query.exec(QStringLiteral("select Name from TUser order by LastLoginTime desc;")))
        return names;
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

QStringList KVUserTable::getAllUserNames()
{
    QStringList names;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT %1 FROM TUser").arg(accountColumns))) {
        qCWarning(lcUserTable) << "getAllUserNames:" << query.lastError().text();
        return names;
    }
    while (query.next())
        names.append(query.value(1).toString());
    return names;
}

int KVUserTable::userCount()
{
    // Counts the names read, so a failed read also gives 0.
    return int(getAllUserNames().size());
}
