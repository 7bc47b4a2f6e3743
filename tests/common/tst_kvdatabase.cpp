/*
 * Exercises the SQLite access layer against a real database file, a copy of the factory database
 * placed where the settings file's path points. Accessors made on one thread share one connection,
 * so an insert, a transaction or a change of file made through one is seen by the next. Where a
 * test needs a second connection, it opens a plain QSqlDatabase or starts a worker thread, joins
 * it and checks the results on the main thread. Rows are cleared after each test through the main
 * thread's connection, so a test must end with no open transaction and with that connection on the
 * usual file.
 */
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "kvtestsupport.h"

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QTest>
#include <QThread>

class tst_KVDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void databasePathReplacesEveryIni_data();
    void databasePathReplacesEveryIni();
    void databaseLiesBesideSettingsFileOwnerOnly();
    void accessorsOfOneThreadShareConnectionAndInsertId();
    void anotherThreadGetsItsOwnConnection();
    void foreignKeysAreOnSoCascadesDelete();
    void nestedTransactionCommitsOnlyWithOutermost();
    void innerRollbackUndoesOnlyInnerPart();
    void outerRollbackUndoesEverything();
    void failedBeginRunsNoCommit();
    void nameByIdTakesOnlyKnownTables();
    void nameByIdKeepsCallersIteration();
    void openDatabaseRepointsThreadConnection();
    void missingFileIsReportedNotCreated();
    void inspectComparesWithReference_data();
    void inspectComparesWithReference();

private:
    static int count(const QString& table);
    static qint64 insertGroup(const QString& name);
    // Set once in initTestCase. A test that points the main thread's connection at another file
    // must return to this one before it ends, because cleanup deletes through that connection.
    QString m_dbPath;
};

void tst_KVDatabase::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    // The path comes from KVDatabase itself, so the copy below lands where the connection will
    // look for it.
    m_dbPath = KVDatabase::databasePath();
    // A settings path without a lower-case .ini comes back unchanged, so the suffix shows that
    // this is not the settings file itself.
    QVERIFY(m_dbPath.endsWith(QLatin1String(".db")));
    // QFile::copy creates no directories, so the folder has to exist first. mkpath also succeeds
    // when it is already there.
    QVERIFY(QDir().mkpath(QFileInfo(m_dbPath).absolutePath()));
    // Readable by others on purpose: the connection must take that away.
    QVERIFY(QFile::copy(KvTest::factoryDatabase(), m_dbPath));
    // QFile::copy carries over the source's permission bits, so owner write is set explicitly here
    // as well, in case the factory file is read-only.
    QFile::setPermissions(
        m_dbPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QString error;
    // A failure in initTestCase makes Qt Test skip the remaining tests, so an unusable database is
    // reported once, with its reason.
    QVERIFY2(KVDatabase::checkDatabase(&error), qPrintable(error));
}

// Qt Test calls this after each test function and after each data row. The depth is compared first
// because deletes made inside a leftover transaction would not be committed; on a mismatch the
// macro returns and no delete runs.
void tst_KVDatabase::cleanup()
{
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    KVDatabase db;
    // TGroupDevice needs no statement of its own: foreign keys are on, and its rows go with their
    // group.
    QVERIFY(db.query().exec(QStringLiteral("DELETE FROM TGroup")));
    QVERIFY(db.query().exec(QStringLiteral("DELETE FROM TUser")));
    QVERIFY(db.query().exec(QStringLiteral("DELETE FROM TDevice")));
}

// Returns -1 when the query fails, which keeps an error apart from an empty table's 0. A table
// name cannot be bound as a value, so it is put into the text, and callers pass literals.
int tst_KVDatabase::count(const QString& table)
{
    KVDatabase db;
    if (!db.query().exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !db.query().next())
        return -1;
    return db.query().value(0).toInt();
}

// Returns the new row's ID, or -1 on failure. The insert runs on the calling thread's connection
// and so becomes part of whatever transaction is open there.
qint64 tst_KVDatabase::insertGroup(const QString& name)
{
    KVDatabase db;
    db.query().prepare(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, 0)"));
    db.query().addBindValue(name);
    if (!db.query().exec())
        return -1;
    return db.query().lastInsertId().toLongLong();
}

void tst_KVDatabase::databasePathReplacesEveryIni_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("database");
    QTest::newRow("plain") << "D:/data/client.ini"
                           << "D:/data/client.db";
    // Both matches change, the one in the folder name too: "a.ini.d/client.ini" becomes
    // "a.db.d/client.db", so the database may belong in a different folder from the settings file.
    QTest::newRow("every occurrence") << "D:/a.ini.d/client.ini"
                                      << "D:/a.db.d/client.db";
    // ".INI" does not match, so the result equals the input.
    QTest::newRow("case-sensitive") << "/data/u/.config/K/App/app.INI"
                                    << "/data/u/.config/K/App/app.INI";
    QTest::newRow("user ini place") << "/data/u/.config/kelvomar/Orvik/orvik.ini"
                                    << "/data/u/.config/kelvomar/Orvik/orvik.db";
}

void tst_KVDatabase::databasePathReplacesEveryIni()
{
    QFETCH(QString, settings);
    QFETCH(QString, database);
    QCOMPARE(KVDatabase::databasePathFor(settings), database);
}

void tst_KVDatabase::databaseLiesBesideSettingsFileOwnerOnly()
{
    const QString settingsPath = Model_ServiceLocator::appSettings()->fileName();
    QCOMPARE(QFileInfo(m_dbPath).absolutePath(), QFileInfo(settingsPath).absolutePath());
    // completeBaseName drops only the last suffix, so orvik.ini and orvik.db both give "orvik".
    QCOMPARE(QFileInfo(m_dbPath).completeBaseName(), QFileInfo(settingsPath).completeBaseName());
    KVDatabase db;
    QVERIFY(db.isOpen());
    QCOMPARE(db.databaseName(), m_dbPath);
    // Covers the group and other bits. The file began with read access for both, so an empty
    // intersection shows that they were taken away, while owner write must survive for the
    // database to stay writable.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(m_dbPath) & others, QFile::Permissions());
    QVERIFY(QFile::permissions(m_dbPath) & QFile::WriteOwner);
}

void tst_KVDatabase::accessorsOfOneThreadShareConnectionAndInsertId()
{
    KVDatabase first;
    first.query().prepare(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, 1)"));
    first.query().addBindValue(QStringLiteral("shared"));
    QVERIFY(first.query().exec());
    const qint64 id = first.query().lastInsertId().toLongLong();

    KVDatabase second;
    // QSqlDatabase handles to one connection share its driver object, so equal pointers mean one
    // connection.
    QCOMPARE(second.driver(), first.driver());
    // SQLite keeps this value per connection. A second connection that had inserted nothing would
    // answer 0 instead of the ID from the first accessor's insert.
    QVERIFY(second.query().exec(QStringLiteral("SELECT last_insert_rowid()")));
    QVERIFY(second.query().next());
    QCOMPARE(second.query().value(0).toLongLong(), id);
    QCOMPARE(second.nameById(QStringLiteral("TGroup"), id), QStringLiteral("shared"));
}

void tst_KVDatabase::anotherThreadGetsItsOwnConnection()
{
    // Inserted outside a transaction and before the thread starts, so the row is already committed
    // when the other connection looks for it.
    const qint64 id = insertGroup(QStringLiteral("main thread"));
    QVERIFY(id > 0);
    KVDatabase mine;

    const QSqlDriver* otherDriver = nullptr;
    qint64 otherLastId = -1;
    QString otherName;
    bool otherForeignKeys = false;
    // The lambda writes its results into locals captured by reference. They may be read only after
    // the join, and they are checked there because a QVERIFY inside the lambda would return from
    // the lambda alone.
    QThread* thread = KvTest::createThread([&] {
        KVDatabase db;
        otherDriver = db.driver();
        if (db.query().exec(QStringLiteral("SELECT last_insert_rowid()")) && db.query().next())
            otherLastId = db.query().value(0).toLongLong();
        // SQLite's foreign key switch belongs to the connection and not to the file, so each new
        // connection has to turn it on for itself.
        if (db.query().exec(QStringLiteral("PRAGMA foreign_keys")) && db.query().next())
            otherForeignKeys = db.query().value(0).toInt() == 1;
        otherName = db.nameById(QStringLiteral("TGroup"), id);
    });
    thread->start();
    QVERIFY(KvTest::join(thread, 10000));
    delete thread;

    QVERIFY(otherDriver);
    // Only the addresses are compared. The other driver is not dereferenced, since its connection
    // may have ended with its thread.
    QVERIFY(otherDriver != mine.driver());
    // A connection that has inserted nothing reports 0, although the main thread has just added a
    // row.
    QCOMPARE(otherLastId, qint64(0));
    QVERIFY(otherForeignKeys);
    QCOMPARE(otherName, QStringLiteral("main thread"));
}

void tst_KVDatabase::foreignKeysAreOnSoCascadesDelete()
{
    KVDatabase db;
    QVERIFY(db.query().exec(QStringLiteral("PRAGMA foreign_keys")));
    QVERIFY(db.query().next());
    QCOMPARE(db.query().value(0).toInt(), 1);

    const qint64 group = insertGroup(QStringLiteral("cascade"));
    QVERIFY(db.query().exec(QStringLiteral("INSERT INTO TDevice(Name, Port) VALUES('dev', 80)")));
    const qint64 device = db.query().lastInsertId().toLongLong();
    // With foreign keys on, the device and the group must both exist before this row can refer to
    // them.
    db.query().prepare(
        QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)"));
    db.query().addBindValue(device);
    db.query().addBindValue(group);
    QVERIFY(db.query().exec());
    QCOMPARE(count(QStringLiteral("TGroupDevice")), 1);

    // The delete goes through a second accessor to show that the switch holds for the thread's
    // connection, not just for the accessor that queried it. Only TGroup is deleted from, yet the
    // TGroupDevice count falls from 1 to 0.
    KVDatabase other;
    other.query().prepare(QStringLiteral("DELETE FROM TGroup WHERE ID = ?"));
    other.query().addBindValue(group);
    QVERIFY(other.query().exec());
    QCOMPARE(count(QStringLiteral("TGroupDevice")), 0);
}

void tst_KVDatabase::nestedTransactionCommitsOnlyWithOutermost()
{
    // An observer on a connection of its own sees only committed rows.
    QSqlDatabase observer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("observer"));
    observer.setDatabaseName(m_dbPath);
    QVERIFY(observer.open());
    // The query lives only as long as the call. Its end finishes the read, so the observer keeps
    // no shared lock that could block the outer commit.
    auto observed = [&observer] {
        QSqlQuery q(observer);
        return q.exec(QStringLiteral("SELECT COUNT(*) FROM TGroup")) && q.next() ? q.value(0).toInt() : -1;
    };
    {
        KVDbTransaction outer;
        QVERIFY(outer.isActive());
        QVERIFY(insertGroup(QStringLiteral("outer")) > 0);
        {
            // The inner guard takes the depth from 1 to 2, and its destructor brings it back to 1
            // without making anything visible to others.
            KVDbTransaction inner;
            QVERIFY(inner.isActive());
            QCOMPARE(KVDatabase::transactionDepth(), 2);
            QVERIFY(insertGroup(QStringLiteral("inner")) > 0);
        }
        QCOMPARE(KVDatabase::transactionDepth(), 1);
        // The same moment from both sides: the connection that owns the transaction sees its 2
        // rows, the observer still sees 0. Once the outer guard is gone, the observer sees 2 as
        // well.
        QCOMPARE(count(QStringLiteral("TGroup")), 2);
        QCOMPARE(observed(), 0);
    }
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QCOMPARE(observed(), 2);
    observer.close();
    // The handle must let go of the connection before removeDatabase, which otherwise warns that
    // the connection is still in use.
    observer = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("observer"));
}

void tst_KVDatabase::innerRollbackUndoesOnlyInnerPart()
{
    {
        KVDbTransaction outer;
        QVERIFY(insertGroup(QStringLiteral("kept")) > 0);
        KVDatabase db;
        // Begins at depth 1 inside the guard's transaction, so the rollback below returns to depth
        // 1 and leaves "kept" pending for the outer guard to commit.
        QVERIFY(db.beginTransaction());
        QVERIFY(insertGroup(QStringLiteral("undone")) > 0);
        db.rollbackTransaction();
        QCOMPARE(KVDatabase::transactionDepth(), 1);
    }
    KVDatabase db;
    QVERIFY(db.query().exec(QStringLiteral("SELECT Name FROM TGroup")));
    QStringList names;
    while (db.query().next())
        names << db.query().value(0).toString();
    QCOMPARE(names, QStringList { QStringLiteral("kept") });
}

void tst_KVDatabase::outerRollbackUndoesEverything()
{
    KVDatabase db;
    QVERIFY(db.beginTransaction());
    QVERIFY(insertGroup(QStringLiteral("a")) > 0);
    {
        // This guard ends normally, but that settles nothing yet: the rollback at depth 1 takes
        // "b" away together with "a".
        KVDbTransaction inner;
        QVERIFY(insertGroup(QStringLiteral("b")) > 0);
    }
    db.rollbackTransaction();
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QCOMPARE(count(QStringLiteral("TGroup")), 0);
}

void tst_KVDatabase::failedBeginRunsNoCommit()
{
    // Another connection holds the write lock: BEGIN IMMEDIATE fails after the busy timeout.
    QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    writer.setDatabaseName(m_dbPath);
    writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10"));
    QVERIFY(writer.open());
    QSqlQuery lock(writer);
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write.
    QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

    // A new thread brings its own connection, so the shortened busy timeout of 10 ms does not
    // touch the main thread's. The guard is destroyed while the lock is still held, and having
    // never become active it must not try to commit.
    QThread* thread = KvTest::createThread([] {
        KVDatabase db;
        db.query().exec(QStringLiteral("PRAGMA busy_timeout = 10"));
        KVDbTransaction guard;
        if (guard.isActive() || KVDatabase::transactionDepth() != 0)
            qFatal("begin should have failed");
    });
    thread->start();
    QVERIFY(KvTest::join(thread, 20000));
    delete thread;

    // The lock has to go before cleanup, whose deletes would otherwise wait for it and fail.
    QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    // The query also refers to the connection, so it is reset along with the handle before the
    // connection is removed.
    lock = QSqlQuery();
    writer.close();
    writer = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
}

void tst_KVDatabase::nameByIdTakesOnlyKnownTables()
{
    // The quote would break a statement built by joining text, and the %2 could be replaced by a
    // later arg(); the name has to come back unchanged.
    const qint64 id = insertGroup(QStringLiteral("It's %2"));
    KVDatabase db;
    QCOMPARE(db.nameById(QStringLiteral("TGroup"), id), QStringLiteral("It's %2"));
    // An ID without a row and a refused table both give an empty string, so a caller cannot tell
    // the two apart.
    QCOMPARE(db.nameById(QStringLiteral("TGroup"), id + 1000), QString());
    QCOMPARE(db.nameById(QStringLiteral("TNoSuchTable"), id), QString());
    // Pasted into a SELECT, this text would comment out the ID condition and could return a name.
    // The empty result shows that the whole string must match a known table.
    QCOMPARE(db.nameById(QStringLiteral("TGroup WHERE 1=1 --"), id), QString());
    QCOMPARE(db.nameById(QStringLiteral("TGroup; DELETE FROM TGroup"), id), QString());
    QCOMPARE(count(QStringLiteral("TGroup")), 1);
}

void tst_KVDatabase::nameByIdKeepsCallersIteration()
{
    for (int i = 0; i < 3; ++i)
        QVERIFY(insertGroup(QStringLiteral("g%1").arg(i)) > 0);
    KVDatabase db;
    QVERIFY(db.query().exec(QStringLiteral("SELECT ID FROM TGroup ORDER BY ID")));
    QStringList names;
    // nameById is called while this accessor's query is halfway through its rows. If it ran its
    // lookup on the same query, the next call to next() would step through the wrong result and
    // the list would stop short of g2.
    while (db.query().next())
        names << db.nameById(QStringLiteral("TGroup"), db.query().value(0).toLongLong());
    QCOMPARE(names, (QStringList { QStringLiteral("g0"), QStringLiteral("g1"), QStringLiteral("g2") }));
}

void tst_KVDatabase::openDatabaseRepointsThreadConnection()
{
    const QString otherPath = QFileInfo(m_dbPath).absolutePath() + QStringLiteral("/import.db");
    // QFile::copy refuses to overwrite, so a file left by an earlier run is removed first.
    QFile::remove(otherPath);
    QVERIFY(QFile::copy(KvTest::factoryDatabase(), otherPath));
    QFile::setPermissions(otherPath, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(insertGroup(QStringLiteral("normal")) > 0);

    {
        KVDatabase db;
        // The change outlasts this accessor: new ones on the thread open on the other file, where
        // "normal" does not exist and the count is 0.
        db.openDatabase(otherPath);
    }
    QCOMPARE(KVDatabase().databaseName(), otherPath);
    QCOMPARE(count(QStringLiteral("TGroup")), 0);
    QVERIFY(insertGroup(QStringLiteral("imported")) > 0);
    {
        KVDatabase db;
        db.openDatabase(m_dbPath);
    }
    KVDatabase back;
    QCOMPARE(back.databaseName(), m_dbPath);
    // Asked again because the switch does not survive reopening by itself and has to be set each
    // time the connection is opened.
    QVERIFY(back.query().exec(QStringLiteral("PRAGMA foreign_keys")) && back.query().next());
    QCOMPARE(back.query().value(0).toInt(), 1);
    QVERIFY(back.query().exec(QStringLiteral("SELECT Name FROM TGroup")) && back.query().next());
    QCOMPARE(back.query().value(0).toString(), QStringLiteral("normal"));
    // "imported" went into the other file, so "normal" is the only row here.
    QVERIFY(!back.query().next());
}

void tst_KVDatabase::missingFileIsReportedNotCreated()
{
    const QString missing = QFileInfo(m_dbPath).absolutePath() + QStringLiteral("/missing.db");
    bool usable = true;
    QString error;
    // Run on a worker so that the main thread's connection stays on the real file, as the last
    // check confirms. SQLite by default creates a missing file when it opens one, hence the test
    // that none has appeared.
    QThread* thread = KvTest::createThread([&] {
        KVDatabase db;
        db.openDatabase(missing);
        usable = KVDatabase::checkDatabase(&error);
    });
    thread->start();
    QVERIFY(KvTest::join(thread, 10000));
    delete thread;
    QVERIFY(!usable);
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(missing));
    QVERIFY(KVDatabase::checkDatabase());
}

void tst_KVDatabase::inspectComparesWithReference_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("readableReference");
    QTest::addColumn<int>("health");
    QTest::addColumn<QString>("reason");
    const int usable = int(KVDatabase::Health::Usable);
    const int damaged = int(KVDatabase::Health::Damaged);
    // An empty change yields no statements, so the copy is inspected as it is.
    QTest::newRow("factory copy") << QString() << true << usable << QString();
    // The comparison goes one way: what the reference has must be present, and anything extra is
    // accepted.
    QTest::newRow("extra table and column") << QStringLiteral("CREATE TABLE TLater(ID INTEGER); "
                                                              "ALTER TABLE TGroup ADD COLUMN Later TEXT")
                                            << true << usable << QString();
    QTest::newRow("column missing") << QStringLiteral("ALTER TABLE TGroup DROP COLUMN OrderNum") << true
                                    << damaged << QStringLiteral("OrderNum");
    QTest::newRow("table missing") << QStringLiteral("DROP TABLE TEmapObject") << true << damaged
                                   << QStringLiteral("TEmapObject");
    // Without its reference the check still finds a database with no users' table.
    QTest::newRow("no reference, table missing")
        << QStringLiteral("DROP TABLE TEmapObject") << false << usable << QString();
    QTest::newRow("no reference, no users") << QStringLiteral("DROP TABLE TUser") << false << damaged
                                            << QStringLiteral("TUser");
}

void tst_KVDatabase::inspectComparesWithReference()
{
    QFETCH(QString, change);
    QFETCH(bool, readableReference);
    QFETCH(int, health);
    QFETCH(QString, reason);
    const QString otherPath = QFileInfo(m_dbPath).absolutePath() + QStringLiteral("/inspected.db");
    // Each row alters its copy, so the next one starts again from the factory file.
    QFile::remove(otherPath);
    QVERIFY(QFile::copy(KvTest::factoryDatabase(), otherPath));
    QFile::setPermissions(otherPath, QFile::ReadOwner | QFile::WriteOwner);
    // Nothing creates the ".absent" path, so the check has no reference it can read.
    const QString reference
        = readableReference ? KvTest::factoryDatabase() : otherPath + QStringLiteral(".absent");

    bool changed = true;
    // No row expects Unavailable, so an inspection that did not run cannot pass.
    KVDatabase::Health found = KVDatabase::Health::Unavailable;
    QString error;
    QThread* thread = KvTest::createThread([&] {
        KVDatabase db;
        db.openDatabase(otherPath);
        // The SQLite driver executes one statement per call, so the text is cut at semicolons; a
        // change must therefore not contain one inside a literal. After a failure the && skips the
        // rest.
        for (const QString& statement : change.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            changed = changed && db.query().exec(statement);
        found = KVDatabase::inspect(reference, &error);
    });
    thread->start();
    QVERIFY(KvTest::join(thread, 10000));
    delete thread;
    QVERIFY(changed);
    QCOMPARE(int(found), health);
    // Any text contains an empty string, so for usable rows the next comparison does the work: the
    // error is empty exactly when the database is usable.
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(error.isEmpty(), health == int(KVDatabase::Health::Usable));
}

QTEST_GUILESS_MAIN(tst_KVDatabase)
#include "tst_kvdatabase.moc"
