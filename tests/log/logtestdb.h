#pragma once

#include <QSqlRecord>
#include <QString>

// A fresh copy of the factory database where the client expects it, and the rows the log
// tests hang their entries on.
namespace LogTestDb {

// Fills the identity strings, copies default.db beside the settings file. Call once per test
// executable, from initTestCase.
bool setUp(QString* error);

struct Tree
{
    qint64 user = 0;
    qint64 group = 0;
    qint64 groupDevice = 0;
    qint64 groupChannel = 0;
};
// A user and one group -> group device -> group channel chain.
Tree insertTree(const QString& userName);

void clearLogs();
int count(const QString& table);
// The rows of a log table in ID order.
QList<QSqlRecord> rows(const QString& table);
// A row with a given HappenTime, written directly.
bool insertAt(const QString& table, qint64 userId, const QString& happenTime);

} // namespace LogTestDb
