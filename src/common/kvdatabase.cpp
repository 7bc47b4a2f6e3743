#include "common/kvdatabase.h"

#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSqlError>
#include <QThread>
#include <QThreadStorage>

Q_LOGGING_CATEGORY(lcDatabase, "kv.common")

// The one real connection of a thread, and how many transaction scopes are open on it.
struct KVDatabase::ThreadConnection
{
    QSqlDatabase db;
    int depth = 0;
    ~ThreadConnection()
    {
        if (depth > 0 && db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
};

namespace {

QString savepointName(int level)
{
    return QStringLiteral("kv_savepoint_%1").arg(level);
}

} // namespace

KVDatabase::KVDatabase(DriverTag)
    : QSqlDatabase(QStringLiteral("QSQLITE"))
{
}

KVDatabase::KVDatabase()
{
    QSqlDatabase::operator=(threadConnection()->db);
    m_query = QSqlQuery(*this);
}

KVDatabase::KVDatabase(const KVDatabase& other)
    : QSqlDatabase(other)
    , m_query(*this)
{
}

KVDatabase& KVDatabase::operator=(const KVDatabase& other)
{
    if (this != &other) {
        m_query = QSqlQuery();
        QSqlDatabase::operator=(other);
        m_query = QSqlQuery(*this);
    }
    return *this;
}

KVDatabase::~KVDatabase()
{
    // The query goes first: it refers to the connection.
    m_query = QSqlQuery();
}

QThreadStorage<KVDatabase::ThreadConnection*>& KVDatabase::threadStorage()
{
    static QThreadStorage<ThreadConnection*> storage;
    return storage;
}

KVDatabase::ThreadConnection* KVDatabase::threadConnection()
{
    auto& storage = threadStorage();
    if (!storage.hasLocalData() || !storage.localData())
        connect(databasePath());
    return storage.localData();
}

KVDatabase::ThreadConnection* KVDatabase::connect(const QString& path)
{
    auto* connection = new ThreadConnection;
    connection->db = KVDatabase(DriverTag {});
    connection->db.setDatabaseName(path);
    qCDebug(lcDatabase) << "str = " << path;

    // A missing file is not created: an empty database without the client's tables would only
    // make every later statement fail. Start-up lays the file out from "default.db" first.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        qCWarning(lcDatabase) << "database file missing:" << path;
    } else if (!connection->db.open()) {
        qCWarning(lcDatabase) << "cannot open database" << path << connection->db.lastError().text();
    } else {
        if (path == databasePath()) {
            // Users, rights and device passwords: readable by the owner only.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QSqlQuery pragma(connection->db);
        if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
            qCWarning(lcDatabase) << "foreign keys:" << pragma.lastError().text();
        // Up to 16 MiB of pages stay in memory per connection (the library's default is 2 MiB):
        // a day of a large log, searched again, is then read from memory, not from the file.
        // The cache only grows as pages are read.
        if (!pragma.exec(QStringLiteral("PRAGMA cache_size = -16384")))
            qCWarning(lcDatabase) << "cache size:" << pragma.lastError().text();
    }
    // Kept even when the open failed: later accessors of the thread fail through their results
    // instead of retrying on every call.
    threadStorage().setLocalData(connection);
    return connection;
}

void KVDatabase::openDatabase(const QString& path)
{
    m_query = QSqlQuery();
    // Replacing the stored connection rolls back what is open on it and closes it.
    ThreadConnection* connection = connect(path);
    QSqlDatabase::operator=(connection->db);
    m_query = QSqlQuery(*this);
}

bool KVDatabase::isNamedTable(const QString& table)
{
    static const QStringList tables = {
        QStringLiteral("TUser"),
        QStringLiteral("TGroup"),
        QStringLiteral("TGroupDevice"),
        QStringLiteral("TGroupChannel"),
        QStringLiteral("TDevice"),
        QStringLiteral("TEmap"),
        QStringLiteral("TAlarmConfigStrategy"),
        QStringLiteral("TLocalRecordStrategy"),
    };
    return tables.contains(table);
}

QString KVDatabase::nameById(const QString& table, qint64 id) const
{
    if (!isNamedTable(table)) {
        qCWarning(lcDatabase) << "nameById: no such table" << table;
        return QString();
    }
    // The table name comes from the fixed list above, never from outside text.
    QSqlQuery query(*this);
    query.prepare(QStringLiteral("SELECT Name FROM %1 WHERE ID = ?").arg(table));
    query.addBindValue(id);
    if (!query.exec()) {
        qCWarning(lcDatabase) << "nameById:" << query.lastError().text();
        return QString();
    }
    return query.next() ? query.value(0).toString() : QString();
}

int KVDatabase::transactionDepth()
{
    return threadConnection()->depth;
}

bool KVDatabase::beginTransaction()
{
    ThreadConnection* connection = threadConnection();
    const QString statement = connection->depth == 0
        ? QStringLiteral("BEGIN IMMEDIATE")
        : QStringLiteral("SAVEPOINT %1").arg(savepointName(connection->depth));
    if (!m_query.exec(statement)) {
        qCWarning(lcDatabase) << "begin transaction:" << m_query.lastError().text();
        return false;
    }
    ++connection->depth;
    return true;
}

bool KVDatabase::commitTransaction()
{
    ThreadConnection* connection = threadConnection();
    if (connection->depth == 0) {
        qCWarning(lcDatabase) << "commit without a transaction";
        return false;
    }
    const QString statement = connection->depth == 1
        ? QStringLiteral("END")
        : QStringLiteral("RELEASE SAVEPOINT %1").arg(savepointName(connection->depth - 1));
    if (!m_query.exec(statement)) {
        // Still open: the caller decides between retrying and rolling back.
        qCWarning(lcDatabase) << "commit transaction:" << m_query.lastError().text();
        return false;
    }
    --connection->depth;
    return true;
}

void KVDatabase::rollbackTransaction()
{
    ThreadConnection* connection = threadConnection();
    if (connection->depth == 0)
        return;
    if (connection->depth == 1) {
        // Also when it fails: SQLite may already have ended the transaction after an error.
        if (!m_query.exec(QStringLiteral("ROLLBACK")))
            qCDebug(lcDatabase) << "rollback:" << m_query.lastError().text();
    } else {
        const QString name = savepointName(connection->depth - 1);
        if (!m_query.exec(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(name))
            || !m_query.exec(QStringLiteral("RELEASE SAVEPOINT %1").arg(name)))
            qCDebug(lcDatabase) << "rollback to savepoint:" << m_query.lastError().text();
    }
    --connection->depth;
}

QString KVDatabase::databasePathFor(const QString& settingsPath)
{
    QString path = settingsPath;
    return path.replace(QStringLiteral(".ini"), QStringLiteral(".db"), Qt::CaseSensitive);
}

QString KVDatabase::databasePath()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings ? databasePathFor(settings->fileName()) : QString();
}

namespace {

// SQLite's primary result codes that say the file is no database or a broken one; every
// other failure (busy, locked, no permission, I/O) says nothing about the file's content.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

bool isDamageError(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == kSqliteCorrupt || code == kSqliteNotADatabase);
}

// Columns of every table, by table name; false with error set when the schema cannot be read.
bool readColumns(const QSqlDatabase& db, QHash<QString, QStringList>* columns, QSqlError* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT m.name, p.name FROM sqlite_master AS m "
                                   "JOIN pragma_table_info(m.name) AS p "
                                   "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'"))) {
        *error = query.lastError();
        return false;
    }
    while (query.next())
        (*columns)[query.value(0).toString()].append(query.value(1).toString());
    if (query.lastError().isValid()) {
        *error = query.lastError();
        return false;
    }
    return true;
}

// The tables and columns a database must hold, read from the reference file (opened read-only
// on a connection of its own); only TUser when the reference cannot be read.
QHash<QString, QStringList> referenceColumns(const QString& referencePath)
{
    QHash<QString, QStringList> columns;
    const QString name = QStringLiteral("kv_schema_reference_%1")
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    {
        QSqlDatabase reference = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        reference.setDatabaseName(referencePath);
        reference.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlError error;
        if (!QFileInfo(referencePath).isFile() || !reference.open()
            || !readColumns(reference, &columns, &error) || columns.isEmpty()) {
            qCWarning(lcDatabase) << "reference database" << referencePath << "unreadable"
                                  << error.text() << "- checking for TUser only";
            columns.clear();
            columns.insert(QStringLiteral("TUser"), QStringList());
        }
        reference.close();
    }
    QSqlDatabase::removeDatabase(name);
    return columns;
}

} // namespace

KVDatabase::Health KVDatabase::inspect(const QString& referencePath, QString* errorText)
{
    const auto result = [errorText](Health health, const QString& error) {
        if (errorText)
            *errorText = error;
        return health;
    };
    KVDatabase db;
    if (!db.isOpen()) {
        const QString error = db.lastError().text();
        return result(Health::Unavailable, error.trimmed().isEmpty()
                                               ? QStringLiteral("cannot open %1").arg(db.databaseName())
                                               : error);
    }
    QHash<QString, QStringList> columns;
    QSqlError error;
    if (!readColumns(db, &columns, &error))
        return result(isDamageError(error) ? Health::Damaged : Health::Unavailable, error.text());

    const QHash<QString, QStringList> expected = referenceColumns(referencePath);
    QStringList tables = expected.keys();
    tables.sort();
    for (const QString& table : tables) {
        const auto found = columns.constFind(table);
        if (found == columns.constEnd())
            return result(Health::Damaged,
                          QStringLiteral("%1 lacks the table %2").arg(db.databaseName(), table));
        for (const QString& column : expected.value(table)) {
            if (!found->contains(column))
                return result(Health::Damaged, QStringLiteral("%1 lacks the column %2 of the table %3")
                                                   .arg(db.databaseName(), column, table));
        }
    }
    return result(Health::Usable, QString());
}

bool KVDatabase::checkDatabase(QString* errorText)
{
    const QString reference = QCoreApplication::applicationDirPath() + QStringLiteral("/default.db");
    return inspect(reference, errorText) == Health::Usable;
}

void KVDatabase::closeThreadConnection()
{
    // The slot deletes the connection it held, which rolls back and closes.
    threadStorage().setLocalData(nullptr);
}

KVDbTransaction::KVDbTransaction()
{
    m_begun = m_db.beginTransaction();
}

void KVDbTransaction::rollback()
{
    if (!m_begun)
        return;
    m_db.rollbackTransaction();
    m_begun = false;
}

KVDbTransaction::~KVDbTransaction()
{
    // A scope whose begin failed ends nothing; one whose commit fails must not leave the
    // connection inside a transaction that every later write would silently join.
    if (m_begun && !m_db.commitTransaction())
        m_db.rollbackTransaction();
}
