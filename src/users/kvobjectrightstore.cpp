/*
 * Builds the SQL for a right table from its layout and moves rows in and out of it. save() wraps
 * all rows in one transaction, writeRow() chooses between insert and update for each, and an
 * update goes on to narrowChildren(). Failed statements are logged in exec() and travel up as
 * false, which makes save() roll back.
 */
#include "users/kvobjectrightstore.h"

#include "common/kvdatabase.h"

#include <QLoggingCategory>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcUserRights, "kv.users.rights")

KVObjectRightStore::KVObjectRightStore(KVDatabase& database, const Layout& layout)
    : m_database(database)
    , m_layout(layout)
{
}

// For the columns DeviceID, DeviceConfig and Dualtalk this gives "UserID, DeviceID, DeviceConfig,
// Dualtalk". Readers depend on this order: flags start at result column 2.
QString KVObjectRightStore::selectColumns() const
{
    return QStringLiteral("UserID, %1, %2")
        .arg(m_layout.objectColumn, m_layout.flagColumns.join(QStringLiteral(", ")));
}

bool KVObjectRightStore::exec(QSqlQuery& query) const
{
    if (query.exec())
        return true;
    qCWarning(lcUserRights) << m_layout.table << query.lastError().text();
    return false;
}

// The names come from the layout because SQL cannot bind identifiers; the user id is bound as a
// value.
QList<KVObjectRightStore::Row> KVObjectRightStore::load(qint64 userId) const
{
    QList<Row> rows;
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE UserID = ?").arg(selectColumns(), m_layout.table));
    query.addBindValue(userId);
    if (!exec(query))
        return rows;
    while (query.next()) {
        Row row;
        row.userId = query.value(0).toLongLong();
        row.objectId = query.value(1).toLongLong();
        // Any non-zero number counts as set, and a NULL reads as 0, so as not set.
        for (int i = 0; i < m_layout.flagColumns.size(); ++i)
            row.flags.append(query.value(2 + i).toLongLong() != 0);
        rows.append(row);
    }
    return rows;
}

// Expects no transaction to be open, since it begins its own. An empty list commits without
// writing a row.
bool KVObjectRightStore::save(qint64 userId, const QList<Row>& rows) const
{
    if (!m_database.beginTransaction())
        return false;
    for (const Row& row : rows) {
        if (!writeRow(userId, row)) {
            m_database.rollbackTransaction();
            return false;
        }
    }
    if (m_database.commitTransaction())
        return true;
    // A failed commit leaves the transaction open; close it so the next writer can begin.
    m_database.rollbackTransaction();
    return false;
}

bool KVObjectRightStore::writeRow(qint64 userId, const Row& row) const
{
    QSqlQuery find(m_database);
    find.prepare(QStringLiteral("SELECT * FROM %1 WHERE UserID = ? AND %2 = ?")
                     .arg(m_layout.table, m_layout.objectColumn));
    find.addBindValue(userId);
    find.addBindValue(row.objectId);
    if (!exec(find))
        return false;
    const bool exists = find.next();
    // Releases the finished lookup before the same table is written.
    find.finish();

    if (!exists) {
        // One mark for each flag plus two for the user and object: two flags give four marks.
        QStringList marks(m_layout.flagColumns.size() + 2, QStringLiteral("?"));
        QSqlQuery insert(m_database);
        insert.prepare(QStringLiteral("INSERT INTO %1(%2)VALUES(%3)")
                           .arg(m_layout.table, selectColumns(), marks.join(QStringLiteral(", "))));
        insert.addBindValue(userId);
        insert.addBindValue(row.objectId);
        // A row with fewer flags than the layout has columns stores 0 for the rest.
        for (int i = 0; i < m_layout.flagColumns.size(); ++i)
            insert.addBindValue(int(row.flags.value(i)));
        return exec(insert);
    }
    // The children are narrowed only after the user's own row was updated.
    return update(userId, row.objectId, row.flags) && narrowChildren(userId, row);
}

bool KVObjectRightStore::update(qint64 userId, qint64 objectId, const QList<bool>& flags) const
{
    QStringList assignments;
    for (const QString& column : m_layout.flagColumns)
        assignments.append(column + QStringLiteral(" = ?"));
    QSqlQuery update(m_database);
    update.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE UserID = ? AND %3 = ?")
                       .arg(m_layout.table, assignments.join(QStringLiteral(", ")), m_layout.objectColumn));
    // Values are bound by position, so the flags come first, as in the SET part, then the user and
    // the object.
    for (int i = 0; i < m_layout.flagColumns.size(); ++i)
        update.addBindValue(int(flags.value(i)));
    update.addBindValue(userId);
    update.addBindValue(objectId);
    return exec(update);
}

bool KVObjectRightStore::narrowChildren(qint64 userId, const Row& row) const
{
    QSqlQuery children(m_database);
    children.prepare(QStringLiteral("SELECT ID FROM TUser WHERE ParentUserID = ?"));
    children.addBindValue(userId);
    if (!exec(children))
        return false;
    // The ids are collected first, so that this query is closed before the loop runs its own
    // statements.
    QList<qint64> childIds;
    while (children.next())
        childIds.append(children.value(0).toLongLong());
    children.finish();

    // Only the direct children: a grandchild keeps what it has until its own parent's
    // rights are saved.
    for (qint64 childId : std::as_const(childIds)) {
        QSqlQuery childRow(m_database);
        childRow.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE UserID = ? AND %3 = ?")
                             .arg(selectColumns(), m_layout.table, m_layout.objectColumn));
        childRow.addBindValue(childId);
        childRow.addBindValue(row.objectId);
        if (!exec(childRow))
            return false;
        // A child without a row for this object has nothing to narrow, and none is created.
        if (!childRow.next())
            continue;
        QList<bool> narrowed;
        bool changed = false;
        for (int i = 0; i < m_layout.flagColumns.size(); ++i) {
            const bool stored = childRow.value(2 + i).toLongLong() != 0;
            // Narrowing can only clear flags: stored 1, 1 with new 1, 0 becomes 1, 0, while stored
            // 0, 1 with new 1, 1 stays 0, 1.
            const bool value = stored && row.flags.value(i);
            changed = changed || value != stored;
            narrowed.append(value);
        }
        childRow.finish();
        // An unchanged child row is not written.
        if (changed && !update(childId, row.objectId, narrowed))
            return false;
    }
    return true;
}
