#pragma once

// For the tests that set up rows of their own: one statement with its values run on the
// program's database.

#include "common/kvdatabase.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace KvDbTest {

// False, with the statement and the database's error said, when it fails.
inline bool exec(const QString& statement, const QVariantList& values = {})
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << statement << query.lastError().text();
        return false;
    }
    return true;
}

} // namespace KvDbTest
