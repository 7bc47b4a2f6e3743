/*
 * Reads and writes the six right flags of a user row and narrows the rights of direct children
 * when a user loses some. A save runs in one transaction around writeUserRights, which updates the
 * user's row first and then each child whose flags change. The flags travel as an array whose
 * order must be the same in flagsOf, the UPDATE and the child SELECT.
 */
#include "users/kvuserrighttable.h"

#include "users/kvuser.h"
#include "users/kvuserbaseright.h"

#include <QLoggingCategory>
#include <QSqlError>

#include <array>

Q_LOGGING_CATEGORY(lcUserRightTable, "kv.common")

namespace {

using Flags = std::array<bool, 6>;

Flags flagsOf(const KVUserBaseRight& rights)
{
    return { rights.DeviceOP, rights.GroupOP, rights.LogOP, rights.EmapOP, rights.LocalRecordSchuOP,
        rights.AlarmConfig };
}

// Binds the flags in array order as 1 or 0 and the ID last, matching the placeholders. True means
// the statement ran, also when no row has that ID.
bool writeFlags(QSqlQuery& query, const Flags& flags, qint64 userId)
{
    query.prepare(QStringLiteral("UPDATE TUser SET DeviceOP = ?, GroupOP = ?, LogOP = ?, EmapOP = ? , "
                                 "LocalRecordSchuOP = ?, AlarmConfig = ? WHERE ID = ?"));
    for (bool flag : flags)
        query.addBindValue(flag ? 1 : 0);
    query.addBindValue(userId);
    if (!query.exec()) {
        qCWarning(lcUserRightTable) << "saveUserRights:" << query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

KVUserRightTable::KVUserRightTable() = default;

KVUserBaseRight* KVUserRightTable::getUserRights(KVUser* user)
{
    if (!user)
        return nullptr;
    // The record's Type decides, so the flags stored in a super user's row have no effect here.
    if (user->Type == KVUserType_Super) {
        auto* rights = new KVUserBaseRight(nullptr);
        rights->DeviceOP = rights->GroupOP = rights->LogOP = rights->EmapOP = true;
        rights->LocalRecordSchuOP = rights->AlarmConfig = true;
        return rights;
    }
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("SELECT DeviceOP, GroupOP, LogOP ,   EmapOP ,LocalRecordSchuOP,AlarmConfig  "
                                 "FROM TUser WHERE ID = ?"));
    query.addBindValue(user->ID);
    if (!query.exec()) {
        qCWarning(lcUserRightTable) << "getUserRights:" << query.lastError().text();
        return nullptr;
    }
    // A missing row gives null without a log line, unlike a failed read.
    if (!query.next())
        return nullptr;
    auto* rights = new KVUserBaseRight(nullptr);
    rights->DeviceOP = query.value(0).toInt() != 0;
    rights->GroupOP = query.value(1).toInt() != 0;
    rights->LogOP = query.value(2).toInt() != 0;
    rights->EmapOP = query.value(3).toInt() != 0;
    rights->LocalRecordSchuOP = query.value(4).toInt() != 0;
    rights->AlarmConfig = query.value(5).toInt() != 0;
    return rights;
}

bool KVUserRightTable::saveUserRights(KVUser* user, KVUserBaseRight* rights)
{
    if (!user || !rights)
        return false;
    if (!m_db.beginTransaction())
        return false;
    if (!writeUserRights(user, rights)) {
        m_db.rollbackTransaction();
        return false;
    }
    // A failed commit is rolled back as well, so that the transaction does not stay open.
    if (!m_db.commitTransaction()) {
        m_db.rollbackTransaction();
        return false;
    }
    return true;
}

// Needs the caller's transaction: a failure partway returns false with earlier updates already
// made.
bool KVUserRightTable::writeUserRights(KVUser* user, KVUserBaseRight* rights)
{
    const Flags granted = flagsOf(*rights);
    QSqlQuery& query = m_db.query();
    if (!writeFlags(query, granted, user->ID))
        return false;

    query.prepare(QStringLiteral("SELECT ID FROM TUser WHERE ParentUserID = ?"));
    query.addBindValue(user->ID);
    if (!query.exec()) {
        qCWarning(lcUserRightTable) << "saveUserRights:" << query.lastError().text();
        return false;
    }
    // The IDs are collected first, so that the list is complete before rows of the same table are
    // updated.
    QList<qint64> children;
    while (query.next())
        children.append(query.value(0).toLongLong());

    // Only direct children are narrowed; their own children keep what they have.
    for (qint64 child : children) {
        QSqlQuery childQuery(m_db);
        childQuery.prepare(QStringLiteral("SELECT ID, DeviceOP, GroupOP, LogOP , EmapOP "
                                          ",LocalRecordSchuOP,AlarmConfig FROM TUser WHERE ID = ?"));
        childQuery.addBindValue(child);
        if (!childQuery.exec()) {
            qCWarning(lcUserRightTable) << "saveUserRights:" << childQuery.lastError().text();
            return false;
        }
        if (!childQuery.next())
            continue;
        Flags stored {};
        Flags narrowed {};
        bool changed = false;
        // A child keeps a right only when it had it and the user still has it: stored 1,1,0 with
        // granted 1,0,1 gives 1,0,0, and the second flag sets changed. Column 0 is the ID, hence i
        // + 1.
        for (int i = 0; i < 6; ++i) {
            stored[i] = childQuery.value(i + 1).toInt() != 0;
            narrowed[i] = stored[i] && granted[i];
            changed = changed || narrowed[i] != stored[i];
        }
        childQuery.finish();
        if (changed && !writeFlags(childQuery, narrowed, child))
            return false;
    }
    return true;
}
