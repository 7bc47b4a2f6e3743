#pragma once

#include <QString>

class QSqlQuery;

// Carrying the user's data over an update. Before an installer runs, main copies the user
// settings file and the database into home/<app>/backup; a later start that finds either
// missing makes it afresh from the factory file and then merges the backed-up copy into it.

// Keys the new file has keep its (factory) value, keys only the old file has are copied; the
// current language is carried over when the new file's language mask offers it. Removes the
// old file when asked. Always true.
bool mergeSettingsFile(const QString& newPath, const QString& oldPath, bool removeOld);

// Copies the rows of every table both databases have into the new database, in one
// transaction with bound values (texts with quotes and NULLs survive); the new database's
// triggers do not fire meanwhile, so the rows arrive exactly as they were backed up. Tables
// named with "old" in any case, and SQLite's own, are skipped. False when a table cannot be
// merged or either database cannot be read: the new database is then left as it was and the
// old file kept.
bool mergeDatabaseFile(const QString& newPath, const QString& oldPath, bool removeOld);

// Copies one table's rows from the old connection (oldQuery) to the new one (newQuery).
// False when the old table has a column the new one lacks, or a statement fails.
bool mergeTableRows(QSqlQuery& oldQuery, QSqlQuery& newQuery, const QString& table);

// Closes and forgets the merge connections; removes the old database file when asked.
void closeMergeConnections(const QString& oldPath, bool removeOld);
