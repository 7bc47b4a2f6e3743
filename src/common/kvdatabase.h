#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

template <class T> class QThreadStorage;

// The client's way to its SQLite database file, which lies beside the user settings file.
//
// Each thread owns exactly one real connection, opened the first time the thread builds a
// KVDatabase and kept until the thread ends; every later KVDatabase of the thread shares it
// (and so its transaction state and last insert id). Table accessors build one on the stack for
// each call. Every connection runs with foreign keys on, so the schema's cascades do the
// deleting of dependent rows.
//
// A KVDatabase and its query are used only on the thread that built them.
class KVDatabase : public QSqlDatabase
{
public:
    KVDatabase();
    KVDatabase(const KVDatabase& other);
    KVDatabase& operator=(const KVDatabase& other);
    ~KVDatabase();

    // Points this thread's connection at another SQLite file (the import of devices from another
    // database) and keeps it as the thread's connection until the next call. A transaction
    // still open on the old file is rolled back.
    void openDatabase(const QString& path);

    // Name column of the row with this ID in one of the tables that have Name and ID (TUser,
    // TGroup, TGroupDevice, TGroupChannel, TDevice, TEmap, TAlarmConfigStrategy,
    // TLocalRecordStrategy). Runs on a query of its own, so callers may use it while stepping
    // through their own result. Unknown table, no row or a failed statement: empty string.
    QString nameById(const QString& table, qint64 id) const;

    // Transactions nest: the outermost begin opens "BEGIN IMMEDIATE" (taking the write lock at
    // once) and its commit ends it; an inner begin opens a savepoint whose commit releases it
    // into the outer transaction and whose rollback undoes only the inner part. Nothing commits
    // before the outermost scope does.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();
    // Open transaction scopes on this thread's connection.
    static int transactionDepth();

    // The accessor's query on this connection.
    QSqlQuery& query() { return m_query; }

    // The settings file path with every ".ini" replaced by ".db".
    static QString databasePathFor(const QString& settingsPath);
    // The database path of this installation, from the user settings file.
    static QString databasePath();

    // What a database file is good for.
    enum class Health {
        Usable,
        // Cannot be opened or read now (missing, no permission, locked by another program);
        // the file itself may be fine and must be left as it is.
        Unavailable,
        // Not an SQLite database, or one that lacks a table or column of the reference.
        Damaged,
    };
    // Opens this thread's connection if needed and checks it against the tables and columns of
    // the reference database (the factory "default.db"); tables or columns beyond those are
    // allowed. A reference that cannot be read leaves only TUser to check. errorText gets
    // the reason when the database is not usable.
    static Health inspect(const QString& referencePath, QString* errorText = nullptr);
    // inspect() against "default.db" beside the executable: whether the database is usable.
    // Start-up uses it to stop with a message instead of running on with failing statements.
    static bool checkDatabase(QString* errorText = nullptr);
    // Lets go of this thread's connection (rolling back what is open on it), so its file can
    // be moved; the next KVDatabase of the thread opens the database path again.
    static void closeThreadConnection();

    // The tables nameById accepts.
    static bool isNamedTable(const QString& table);

private:
    struct ThreadConnection;
    struct DriverTag
    {
    };
    KVDatabase(DriverTag);
    static QThreadStorage<ThreadConnection*>& threadStorage();
    static ThreadConnection* threadConnection();
    static ThreadConnection* connect(const QString& path);

    // A query of this object's own on the shared connection: accessors that call one another
    // while stepping through a result never disturb each other's rows.
    QSqlQuery m_query;
};

// Scope guard of a transaction: begins in its constructor and commits at the end of its
// scope. Inside an outer transaction it becomes a savepoint of it (see KVDatabase). When the
// commit itself fails the transaction is rolled back rather than left open on the connection.
class KVDbTransaction
{
public:
    KVDbTransaction();
    ~KVDbTransaction();
    KVDbTransaction(const KVDbTransaction&) = delete;
    KVDbTransaction& operator=(const KVDbTransaction&) = delete;

    // Whether the begin succeeded.
    bool isActive() const { return m_begun; }
    KVDatabase& database() { return m_db; }
    // Undoes what the scope wrote; the scope then ends nothing.
    void rollback();

private:
    KVDatabase m_db;
    bool m_begun = false;
};
