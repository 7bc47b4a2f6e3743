#pragma once

#include "log/kvlogstruct.h"

#include <QDateTime>
#include <QVariantList>

class QSqlQuery;

// Statement running shared by the three log table accessors.
namespace KVLogSql {

// Prepares the statement on the query, binds the values in order and runs it once. A failure
// goes to the debug output; a database held by another connection is told apart so that the
// record can be tried again instead of being lost.
KVLogWriteResult runInsert(QSqlQuery& query, const QString& statement, const QVariantList& values);

// The IDs a group-related log row stores; which of them depends on the level.
struct SubjectIds
{
    qint64 user = 0;
    qint64 group = 0;
    qint64 groupDevice = 0;
    qint64 groupChannel = 0;
};

// Inserts a row of an operation or alarm log table at a KVLogLevel: the user level stores the
// user only, each deeper level one more parent ID. Unknown levels store nothing (Dropped).
// The table name comes from the accessors, never from a caller.
KVLogWriteResult insertAtLevel(QSqlQuery& query, const QString& table, int level, const SubjectIds& ids,
    const QString& happenTime, int logType, const QVariant& content, const QString& comment);

// Deletes the rows of one of the three log tables whose HappenTime is at or before the
// cut-off. The table name comes from the accessors, never from a caller.
bool deleteBefore(QSqlQuery& query, const QString& statement, const QDateTime& cutoff);

// The text the INSERTs store in HappenTime and Comment: never NULL, at worst empty.
QString notNull(const QString& text);

} // namespace KVLogSql
