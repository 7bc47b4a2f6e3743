/*
 * Checks how a kept copy of the user's settings and database is folded into fresh ones, and that
 * the exit sequence leaves such a copy complete. The merge tests build an old and a new file in a
 * folder of their own, call mergeSettingsFile or mergeDatabaseFile, and read the result back
 * through plain QSettings or SQL. The third argument of both calls asks for the old file to be
 * removed after a successful merge; a failed database merge leaves it in place. The last test
 * works on the client's own database instead, with the log writer and the service locator running,
 * and reads the backup made at exit.
 */
#include "app/kvbackupmerge.h"
#include "app/kvexitsequence.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "kvtestsupport.h"
#include "log/kvlog.h"
#include "log/kvlogtypes.h"
#include "log/kvlogwriter.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

class tst_KVBackupMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void languageFollowsMask_data();
    void languageFollowsMask();
    void newKeepsOwnValuesAndGainsOldOnlyKeys();
    void missingOldSettingsChangesNothing();
    void rowsSurviveQuotesAndNulls();
    void tablesNamedOldAreSkipped();
    void oldTableWithFewerColumnsTakesDefaults();
    void extraOldColumnFailsWholeMerge();
    void constraintViolationFailsWholeMerge();
    void emptyOldTableMerges();
    void rightsRowsArriveExactly();
    void unreadableBackupIsNotMerged_data();
    void unreadableBackupIsNotMerged();
    void exitBackupHoldsExitLogAndTearDownSaves();

private:
    QString freshDatabase(const QString& name);
    static void exec(const QString& path, const QStringList& statements);
    static QList<QVariantList> rows(const QString& path, const QString& select);

    // Held by pointer so that init can give each test a new, empty folder; null between tests.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_KVBackupMerge::initTestCase()
{
    // A null result stops the whole run here, because QtTest skips the test slots once
    // initTestCase has failed.
    QVERIFY(KvTest::setUpClient());
}

void tst_KVBackupMerge::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_KVBackupMerge::cleanup()
{
    // Deleting the object deletes the folder with every file in it, so fixed names such as old.db
    // can be used again by the next test.
    m_dir.reset();
}

QString tst_KVBackupMerge::freshDatabase(const QString& name)
{
    const QString path = m_dir->filePath(name);
    QFile::copy(KvTest::factoryDatabase(), path);
    // QFile::copy carries the permissions of the source over, and a write-protected factory file
    // would give a copy that SQLite cannot change.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// Runs the statements on a connection of its own, outside the client's classes. It returns void
// because QVERIFY leaves the function with a plain return; a statement that fails marks the test
// as failed but ends only this helper.
void tst_KVBackupMerge::exec(const QString& path, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, which is why
    // both live in the inner block above.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// Gives each row as a list of its column values, whatever the select asks for. The list is also
// empty when the file cannot be opened or the select fails, not just when there are no rows.
QList<QVariantList> tst_KVBackupMerge::rows(const QString& path, const QString& select)
{
    QList<QVariantList> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(select)) {
                while (query.next()) {
                    QVariantList row;
                    // The column count comes from the result itself, so SELECT * works too. An SQL
                    // NULL stays a null QVariant.
                    for (int i = 0; i < query.record().count(); ++i)
                        row.append(query.value(i));
                    result.append(row);
                }
            }
        }
    }
    // Tests that look at QSqlDatabase::connectionNames() after calling this must find only what
    // the merge itself left behind.
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return result;
}

void tst_KVBackupMerge::languageFollowsMask_data()
{
    QTest::addColumn<uint>("newMask");
    QTest::addColumn<uint>("oldLanguage");
    QTest::addColumn<uint>("expected");
    // 9 is binary 1001 and contains 8, so the old choice is taken over.
    QTest::newRow("mask offers it") << 9u << 8u << 8u;
    // 3 is binary 0011 and shares nothing with 8, so the 1 that the new file holds stays.
    QTest::newRow("mask lacks it") << 3u << 8u << 1u;
    // 6 is binary 0110 and shares only the 2 with mask 3. One common bit is enough, and the old
    // value then arrives whole, not cut down to 2.
    QTest::newRow("shares one bit") << 3u << 6u << 6u;
}

void tst_KVBackupMerge::languageFollowsMask()
{
    QFETCH(uint, newMask);
    QFETCH(uint, oldLanguage);
    QFETCH(uint, expected);
    const QString newPath = m_dir->filePath(QStringLiteral("new.ini"));
    const QString oldPath = m_dir->filePath(QStringLiteral("old.ini"));
    {
        // QSettings writes its values out when it is destroyed, so both objects must be gone
        // before the merge opens the files.
        QSettings fresh(newPath, QSettings::IniFormat);
        fresh.setValue(QStringLiteral("function-customize/LanguageMask"), newMask);
        fresh.setValue(QStringLiteral("function-customize/LanguageCurrent"), 1u);
        QSettings old(oldPath, QSettings::IniFormat);
        old.setValue(QStringLiteral("function-customize/LanguageCurrent"), oldLanguage);
    }
    // With false as the last argument the old file has to outlive the merge, which the end of this
    // test checks.
    QVERIFY(mergeSettingsFile(newPath, oldPath, false));
    QCOMPARE(QSettings(newPath, QSettings::IniFormat).value(QStringLiteral("function-customize/LanguageCurrent")).toUInt(),
             expected);
    QVERIFY(QFile::exists(oldPath));
}

void tst_KVBackupMerge::newKeepsOwnValuesAndGainsOldOnlyKeys()
{
    const QString newPath = m_dir->filePath(QStringLiteral("orvik.ini"));
    const QString oldPath = m_dir->filePath(QStringLiteral("backup.ini"));
    {
        QSettings fresh(newPath, QSettings::IniFormat);
        fresh.setValue(QStringLiteral("gen/logkeepingtime"), 30);
        fresh.setValue(QStringLiteral("function-customize/company_name"), QStringLiteral("kelvomar"));
        QSettings old(oldPath, QSettings::IniFormat);
        // The only key set on both sides: the 30 of the new file must win over this 2.
        old.setValue(QStringLiteral("gen/logkeepingtime"), 2);
        old.setValue(QStringLiteral("autoLogin/username"), QStringLiteral("O'Neil"));
        // Stored in the ini file in Qt's own notation for a size, so this shows that a value keeps
        // its type and does not turn into plain text.
        old.setValue(QStringLiteral("mainwindow/size"), QSize(1280, 800));
        // Without a mask in the new file the language is an old-only key and comes along.
        old.setValue(QStringLiteral("function-customize/LanguageCurrent"), 4u);
    }
    QVERIFY(mergeSettingsFile(newPath, oldPath, true));
    QVERIFY(!QFile::exists(oldPath));
    const QSettings merged(newPath, QSettings::IniFormat);
    QCOMPARE(merged.value(QStringLiteral("gen/logkeepingtime")).toInt(), 30);
    QCOMPARE(merged.value(QStringLiteral("autoLogin/username")).toString(), QStringLiteral("O'Neil"));
    QCOMPARE(merged.value(QStringLiteral("mainwindow/size")).toSize(), QSize(1280, 800));
    QCOMPARE(merged.value(QStringLiteral("function-customize/LanguageCurrent")).toUInt(), 4u);
}

// An absent old file counts as success, even when its removal is asked for.
void tst_KVBackupMerge::missingOldSettingsChangesNothing()
{
    const QString newPath = m_dir->filePath(QStringLiteral("orvik.ini"));
    {
        QSettings fresh(newPath, QSettings::IniFormat);
        fresh.setValue(QStringLiteral("gen/autologin"), false);
    }
    // Read only after the block above has written the file out. Comparing bytes also catches a
    // file that was rewritten with the same values in another layout.
    const QByteArray before = [&] { QFile f(newPath); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QVERIFY(mergeSettingsFile(newPath, m_dir->filePath(QStringLiteral("absent.ini")), true));
    QFile after(newPath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void tst_KVBackupMerge::rowsSurviveQuotesAndNulls()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    // The doubled quotes are SQL escapes, so the stored name is O'Brien's yard. The second name
    // holds double quotes, a semicolon and a comment mark, which would break a statement put
    // together from the bare text.
    exec(oldPath, {QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(1, 'O''Brien''s yard', NULL)"),
                   QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(2, 'Gate \"north\"; --', 5)")});
    QVERIFY(mergeDatabaseFile(newPath, oldPath, true));
    QVERIFY(!QFile::exists(oldPath));
    const QList<QVariantList> groups = rows(newPath, QStringLiteral("SELECT ID, Name, OrderNum FROM TGroup ORDER BY ID"));
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0][1].toString(), QStringLiteral("O'Brien's yard"));
    // NULL has to arrive as NULL, not as 0 or an empty text.
    QVERIFY(groups[0][2].isNull());
    QCOMPARE(groups[1][1].toString(), QStringLiteral("Gate \"north\"; --"));
    QCOMPARE(groups[1][2].toInt(), 5);
    // A connection that the merge opened and did not remove would still be listed here.
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

void tst_KVBackupMerge::tablesNamedOldAreSkipped()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    const QString create = QStringLiteral("CREATE TABLE TDeviceOld(ID INTEGER, Name TEXT)");
    exec(oldPath, {create, QStringLiteral("INSERT INTO TDeviceOld VALUES(1, 'a')"),
                   QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(3, 'kept')")});
    // With the same table and columns on both sides, only the name can keep the row from being
    // copied.
    exec(newPath, {create});
    QVERIFY(mergeDatabaseFile(newPath, oldPath, true));
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TDeviceOld")).isEmpty());
    // Skipping one table must not stop the others: the TGroup row still arrives.
    QCOMPARE(rows(newPath, QStringLiteral("SELECT Name FROM TGroup")).size(), 1);
}

void tst_KVBackupMerge::oldTableWithFewerColumnsTakesDefaults()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    exec(oldPath, {QStringLiteral("CREATE TABLE TExtra(ID INTEGER, Name TEXT)"),
                   QStringLiteral("INSERT INTO TExtra VALUES(4, 'x')")});
    // Level exists only here. The old row (4, 'x') therefore has to be inserted by column name,
    // and SQLite fills in the default, giving (4, 'x', 7).
    exec(newPath, {QStringLiteral("CREATE TABLE TExtra(ID INTEGER, Name TEXT, Level INTEGER DEFAULT 7)")});
    QVERIFY(mergeDatabaseFile(newPath, oldPath, true));
    const QList<QVariantList> extra = rows(newPath, QStringLiteral("SELECT ID, Name, Level FROM TExtra"));
    QCOMPARE(extra.size(), 1);
    // SQLite integers come back as 64-bit values; QVariant compares numbers by value, so the plain
    // int 4 and 7 match.
    QCOMPARE(extra[0], QVariantList({4, QStringLiteral("x"), 7}));
}

void tst_KVBackupMerge::extraOldColumnFailsWholeMerge()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    // TGroup comes before TZExtra, so its rows are copied before the failure and must go again.
    exec(oldPath, {QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(1, 'g')"),
                   QStringLiteral("CREATE TABLE TZExtra(ID INTEGER, Name TEXT, Gone TEXT)"),
                   QStringLiteral("INSERT INTO TZExtra VALUES(1, 'x', 'y')")});
    // No Gone column here, so the 'y' of the old row has no place to go. The merge has to fail
    // rather than drop it silently.
    exec(newPath, {QStringLiteral("CREATE TABLE TZExtra(ID INTEGER, Name TEXT)")});
    QVERIFY(!mergeDatabaseFile(newPath, oldPath, true));
    // The old file is the user's only copy of the data after a failure, so the request to remove
    // it must not be carried out.
    QVERIFY(QFile::exists(oldPath));
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TGroup")).isEmpty());
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TZExtra")).isEmpty());
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

// Both files have a group with ID 1, 'g' in the old one and 'factory' in the new one. The user row
// would fit by itself, so its absence afterwards shows that the merge is all or nothing.
void tst_KVBackupMerge::constraintViolationFailsWholeMerge()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    exec(oldPath, {QStringLiteral("INSERT INTO TUser(ID, Name, Type) VALUES(1, 'admin', 0)"),
                   QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(1, 'g')")});
    exec(newPath, {QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(1, 'factory')")});
    QVERIFY(!mergeDatabaseFile(newPath, oldPath, true));
    QVERIFY(QFile::exists(oldPath));
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TUser")).isEmpty());
    // The row that was there first is neither overwritten nor lost.
    QCOMPARE(rows(newPath, QStringLiteral("SELECT Name FROM TGroup")),
             QList<QVariantList>({QVariantList({QStringLiteral("factory")})}));
}

void tst_KVBackupMerge::emptyOldTableMerges()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    // Having no rows to copy is a success, not a failure.
    QVERIFY(mergeDatabaseFile(newPath, oldPath, false));
    QVERIFY(QFile::exists(oldPath));
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TGroup")).isEmpty());
}

// Rights must come over as stored, although inserting a device or channel makes the database add
// rights rows by itself. The old file's automatic rows are deleted first, then one narrowed row is
// inserted for the device and one for the channel.
void tst_KVBackupMerge::rightsRowsArriveExactly()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    // An administrator whose rights were narrowed: no configuration or talk on recorder 1,
    // nothing at all on recorder 2, live view only on channel 1, nothing on channel 2.
    exec(oldPath, {QStringLiteral("INSERT INTO TUser(ID, Name, Type) VALUES(1, 'root', 0)"),
                   QStringLiteral("INSERT INTO TUser(ID, Name, Type, ParentUserID) VALUES(2, 'ops', 1, 1)"),
                   QStringLiteral("INSERT INTO TDevice(ID, Name, ChannelNum) VALUES(1, 'gate', 2)"),
                   QStringLiteral("INSERT INTO TDevice(ID, Name, ChannelNum) VALUES(2, 'yard', 1)"),
                   QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(1, 'site')"),
                   QStringLiteral("INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID) VALUES(1, 'gate', 1, 1)"),
                   QStringLiteral("INSERT INTO TGroupChannel(ID, Name, GroupDeviceID, NO) VALUES(1, 'c1', 1, 0)"),
                   QStringLiteral("INSERT INTO TGroupChannel(ID, Name, GroupDeviceID, NO) VALUES(2, 'c2', 1, 1)"),
                   QStringLiteral("DELETE FROM TDeviceRight"), QStringLiteral("DELETE FROM TChannelRight"),
                   QStringLiteral("INSERT INTO TDeviceRight VALUES(2, 1, 0, 0)"),
                   QStringLiteral("INSERT INTO TChannelRight VALUES(2, 1, 1, 0, 0, 0, 0, 0, 0, 0)")});
    QVERIFY(mergeDatabaseFile(newPath, oldPath, true));

    const QString deviceRights = QStringLiteral("SELECT * FROM TDeviceRight ORDER BY UserID, DeviceID");
    const QString channelRights = QStringLiteral("SELECT * FROM TChannelRight ORDER BY UserID, GroupChannelID");
    // Exactly one row, with both rights at 0. Copying the two recorders must not leave automatic
    // rows behind: recorder 2 has none in the old file, and a row for it here would hand back
    // rights that were taken away.
    QCOMPARE(rows(newPath, deviceRights), QList<QVariantList>({QVariantList({2, 1, 0, 0})}));
    QCOMPARE(rows(newPath, channelRights), QList<QVariantList>({QVariantList({2, 1, 1, 0, 0, 0, 0, 0, 0, 0})}));

    // The merged database grants administrators their rights on what is added later.
    exec(newPath, {QStringLiteral("INSERT INTO TDevice(ID, Name, ChannelNum) VALUES(3, 'dock', 1)"),
                   QStringLiteral("INSERT INTO TGroupChannel(ID, Name, GroupDeviceID, NO) VALUES(3, 'c3', 1, 2)")});
    // Nobody inserts this row: adding device 3 creates it for user 2, whose Type is 1, with both
    // rights set. User 1, of Type 0, gets none.
    QCOMPARE(rows(newPath, QStringLiteral("SELECT * FROM TDeviceRight WHERE DeviceID = 3")),
             QList<QVariantList>({QVariantList({2, 3, 1, 1})}));
    QCOMPARE(rows(newPath, QStringLiteral("SELECT count(*) FROM TChannelRight WHERE GroupChannelID = 3")),
             QList<QVariantList>({QVariantList{1}}));
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

void tst_KVBackupMerge::unreadableBackupIsNotMerged_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a database") << QByteArray(4096, 'x');
    // The explicit length 16 keeps the zero byte that ends SQLite's header text. The file thus
    // begins like a real database, but only 100 zero bytes follow, 116 in all.
    QTest::newRow("cut database header") << QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0');
}

void tst_KVBackupMerge::unreadableBackupIsNotMerged()
{
    QFETCH(QByteArray, content);
    const QString oldPath = m_dir->filePath(QStringLiteral("old.db"));
    QFile garbage(oldPath);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(content);
    // Closing writes the buffered bytes out, so that the merge sees the full content.
    garbage.close();
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    // Counted as a failed merge: start-up then begins afresh and tells the user.
    QVERIFY(!mergeDatabaseFile(newPath, oldPath, true));
    QVERIFY(QFile::exists(oldPath));
    // The new database must still be usable and without users after the failure.
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TUser")).isEmpty());
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

namespace {

// A service that saves its state when it is torn down, as the group tree does.
class TearDownSaver : public QObject
{
public:
    using QObject::QObject;
    // Runs when the parent is destroyed. Its row can reach the backup only if the database is
    // still open at that moment and the copy is made afterwards.
    ~TearDownSaver() override
    {
        KVDatabase db;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO TGroup(Name) VALUES(?)"));
        query.addBindValue(QStringLiteral("saved at tear-down"));
        query.exec();
    }
};

} // namespace

void tst_KVBackupMerge::exitBackupHoldsExitLogAndTearDownSaves()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    {
        KVDatabase db;
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("INSERT INTO TUser(ID, Name, Type) VALUES(1, 'root', 0)")));
    }
    // Supplies the user ID that the exit entry is expected to carry, 1 for the user just inserted.
    KVLog::setCurrentUserIdSource([] { return std::optional<qint64>(1); });
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // A pending installer is what makes the exit sequence take a backup; without one there would
    // be nothing to read below.
    settings->installerUrl = QStringLiteral("file:///nonexistent/OrvikSetup.run");

    KVLogWriter::startThread();
    // The writer is busy when the client ends (at most until the installer opens): a backup
    // taken while it still runs would miss the exit entry.
    QSemaphore installerOpened;
    // Queued to the writer's thread ahead of the exit entry, which has to wait behind it. If the
    // sequence waits for the writer before it makes the copy, the release comes too late to matter
    // and the task ends by its 2000 ms limit. The semaphore is captured by reference, so the
    // writer must have stopped before this function returns.
    QMetaObject::invokeMethod(
        KVLogWriter::instance(), [&installerOpened] { installerOpened.tryAcquire(1, 2000); }, Qt::QueuedConnection);
    auto locator = std::make_unique<Model_ServiceLocator>();
    // Owned by the locator, and therefore destroyed with it.
    new TearDownSaver(locator.get());

    QList<QUrl> opened;
    KVStartUp::ShutdownSteps steps;
    steps.writeExitLog = [] { KVLog::writeLogoutLog(); };
    steps.openInstaller = [&](const QUrl& url) {
        opened << url;
        installerOpened.release();
        return true;
    };
    // The locator is handed over as the pointer itself, since the sequence has to destroy it
    // part-way through; it is null afterwards.
    KvExitSequence::run(0, locator, steps);
    // The settings and the user ID source outlive this test, so both are put back.
    settings->installerUrl.clear();
    KVLog::setCurrentUserIdSource({});

    QVERIFY(!locator);
    QVERIFY(!KVLogWriter::isThreadRunning());
    QCOMPARE(opened.size(), 1);
    const QString backup = QDir(KVStartUp::backupFolder()).absoluteFilePath(QFileInfo(KVDatabase::databasePath()).fileName());
    // One entry and no other: the logout of user 1, written although the writer was held up.
    QCOMPARE(rows(backup, QStringLiteral("SELECT UserID, LogType FROM TSystemLog")),
             QList<QVariantList>({QVariantList({1, int(KVSystemLogType_Logout)})}));
    QCOMPARE(rows(backup, QStringLiteral("SELECT Name FROM TGroup")),
             QList<QVariantList>({QVariantList({QStringLiteral("saved at tear-down")})}));
}

// A QCoreApplication is enough for these tests, so they need no display.
QTEST_GUILESS_MAIN(tst_KVBackupMerge)
#include "tst_kvbackupmerge.moc"
