#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

class KVDatabase;

// Reads and saves the per-object right rows of one user. TDeviceRight and TChannelRight have
// the same shape (user, object, a fixed run of 0/1 flags), so both table accessors share
// this; the layouts are fixed by the accessors, never taken from a caller.
class KVObjectRightStore
{
public:
    struct Layout
    {
        QString table;
        QString objectColumn;
        QStringList flagColumns;
    };
    struct Row
    {
        qint64 userId = -1;
        qint64 objectId = -1;
        QList<bool> flags;
    };

    KVObjectRightStore(KVDatabase& database, const Layout& layout);

    // The user's rows in database order; empty on an SQL error.
    QList<Row> load(qint64 userId) const;

    // Writes every row for the user (the rows' own user id is not consulted) in one
    // transaction. Updating an existing row narrows the same object's row of each direct
    // child user (flag AND new flag); inserting a row touches nobody else. Any failed
    // statement rolls the whole save back and gives false.
    bool save(qint64 userId, const QList<Row>& rows) const;

private:
    QString selectColumns() const;
    bool exec(QSqlQuery& query) const;
    bool writeRow(qint64 userId, const Row& row) const;
    bool narrowChildren(qint64 userId, const Row& row) const;
    bool update(qint64 userId, qint64 objectId, const QList<bool>& flags) const;

    KVDatabase& m_database;
    Layout m_layout;
};
