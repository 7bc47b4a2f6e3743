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

// Deletes the rows of one of the three log tables whose HappenTime is at or before the
// cut-off. The table name comes from the accessors, never from a caller.
bool deleteBefore(QSqlQuery& query, const QString& statement, const QDateTime& cutoff);

// The text the INSERTs store in HappenTime and Comment: never NULL, at worst empty.
QString notNull(const QString& text);

} // namespace KVLogSql
