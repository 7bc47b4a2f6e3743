/*
 * Checks what the client does with its files when it starts and ends: laying out settings and
 * database from the factory files, merging a backup, loading the language, and closing down with
 * or without a pending installer. Each test starts from a wiped home folder, creates whatever an
 * earlier run would have left there, calls the KVStartUp functions and compares the resulting
 * files with the factory ones, mostly by hash. The tests share one settings object, and the
 * database path is derived from its file name. Shutdown is observed through callbacks that record
 * their calls, so no real installer is opened.
 */
#include "app/kvstartup.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "kvtestsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTranslator>

class tst_KVStartUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void firstStartCopiesFactoryFiles();
    void existingFilesAreKept();
    void firstStartAfterUpdateMergesBackup();
    void failedDatabaseMergeStartsFromFactoryCopy();
    void settingsFolderThatCannotBeMadeFails();
    void updateConfigOnlyForUpdatingEditions();
    void languageFromSettings();
    void nonZeroResultSkipsExitLogButReleasesTexts();
    void cleanEndWritesExitLogThenReleases();
    void pendingInstallerBacksUpUserFiles();
    void keepAsideNeverOverwritesAndTakesTheJournal();

private:
    static QString program(const char* name) { return QDir(KvTest::programFolder()).absoluteFilePath(QLatin1String(name)); }
    static QByteArray hashOf(const QString& path);
    QString settingsPath() const { return m_settings->fileName(); }
    // Worked out anew on each call, so it stays in step with the file the settings object uses.
    QString databasePath() const { return KVStartUp::databasePathFor(settingsPath()); }
    void makeBackup(const QStringList& statements, const QString& userName);

    // Set once in initTestCase and shared by the tests, so a value changed in one must not be
    // relied on in the next.
    KVAppSettings* m_settings = nullptr;
};

// An unreadable file gives an empty array, which differs from the hash of an empty file. Two
// missing files therefore compare as equal, so one side should be known to exist.
QByteArray tst_KVStartUp::hashOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void tst_KVStartUp::initTestCase()
{
    m_settings = KvTest::setUpClient();
    m_settings->setCompany(KVAppInfo::companyName(), QStringLiteral("1.0.0"), false);
    // Notices are looked at where they are collected; none may open a message box here.
    KVStartUp::setNoticeSink([](const KVStartUp::Notice&, const QString&) {});
}

// Undoes what an earlier test may have left both on disk and in the process: company, installer
// address, loaded texts and collected notices.
void tst_KVStartUp::init()
{
    KvTest::wipeHome();
    m_settings->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    m_settings->installerUrl.clear();
    KVLanguage::release();
    // Hands waiting notices to the empty sink set in initTestCase. languageFromSettings counts the
    // pending ones and needs to start from none.
    KVStartUp::reportNotices();
}

// Builds the backup folder as an exit before an update leaves it, with an orvik.ini and an
// orvik.db. The statements turn the copied factory database into the user's old one.
void tst_KVStartUp::makeBackup(const QStringList& statements, const QString& userName)
{
    QDir().mkpath(KVStartUp::backupFolder());
    const QDir backup(KVStartUp::backupFolder());
    {
        QSettings old(backup.absoluteFilePath(QStringLiteral("orvik.ini")), QSettings::IniFormat);
        old.setValue(QStringLiteral("autoLogin/username"), userName);
        // The factory file has this key too, so the 2 is expected to lose in the merge, while the
        // user name above is expected to come over.
        old.setValue(QStringLiteral("gen/logkeepingtime"), 2);
    }
    const QString oldDb = backup.absoluteFilePath(QStringLiteral("orvik.db"));
    QVERIFY(QFile::copy(program("default.db"), oldDb));
    // The copy takes on the permissions of the factory file, which may be read-only, and the
    // statements below have to write to it.
    QFile::setPermissions(oldDb, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(oldDb);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString& statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
    }
    // The connection may be removed only after the handle and the query of the inner block are
    // gone.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

void tst_KVStartUp::firstStartCopiesFactoryFiles()
{
    QVERIFY(!QFile::exists(settingsPath()));
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    QCOMPARE(hashOf(settingsPath()), hashOf(program("default.ini")));
    // Starts with the opposite of the expected result, so the check below also proves that the
    // call sets the flag.
    bool mergeFailed = true;
    QCOMPARE(KVStartUp::prepareDatabaseFile(KvTest::programFolder(), &mergeFailed), 0);
    QVERIFY(!mergeFailed);
    // Settings and database share a folder under the user's .config, named after company and
    // program.
    QVERIFY(databasePath().endsWith(QLatin1String("/.config/kelvomar/Orvik/orvik.db")));
    QCOMPARE(hashOf(databasePath()), hashOf(program("default.db")));
    // Owner read and write only: nobody else reads the users' data.
    QCOMPARE(QFile::permissions(databasePath()) & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A plain first start has no reason to create a backup folder.
    QVERIFY(!QDir(KVStartUp::backupFolder()).exists());
    // The settings object reads the new file.
    QCOMPARE(m_settings->languageCurrent.uintValue(), 1u);
}

void tst_KVStartUp::existingFilesAreKept()
{
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    QCOMPARE(KVStartUp::prepareDatabaseFile(KvTest::programFolder()), 0);
    m_settings->logKeepingTime.setIntValue(2);
    // The hashes are taken from the file on disk, so the changed value has to be written out
    // first.
    m_settings->sync();
    QFile db(databasePath());
    // Nine bytes added at the end make the file differ from the factory database. If the second
    // call copied the factory file again, the hash would change.
    QVERIFY(db.open(QIODevice::Append));
    db.write("user data");
    db.close();
    const QByteArray settingsBefore = hashOf(settingsPath());
    const QByteArray databaseBefore = hashOf(databasePath());
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    QCOMPARE(KVStartUp::prepareDatabaseFile(KvTest::programFolder()), 0);
    QCOMPARE(hashOf(settingsPath()), settingsBefore);
    QCOMPARE(hashOf(databasePath()), databaseBefore);
}

void tst_KVStartUp::firstStartAfterUpdateMergesBackup()
{
    makeBackup({QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(7, 'Yard''s gate')")}, QStringLiteral("ann"));
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    // The user name is found through the shared settings object, so that object must have read the
    // merged file.
    QCOMPARE(m_settings->autoLoginUserName.stringValue(), QStringLiteral("ann"));
    // A key the factory file has keeps the factory value.
    QCOMPARE(m_settings->logKeepingTime.intValue(),
             QSettings(program("default.ini"), QSettings::IniFormat).value(QStringLiteral("gen/logkeepingtime")).toInt());
    bool mergeFailed = true;
    QCOMPARE(KVStartUp::prepareDatabaseFile(KvTest::programFolder(), &mergeFailed), 0);
    QVERIFY(!mergeFailed);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(databasePath());
        QVERIFY(db.open());
        QSqlQuery query(QStringLiteral("SELECT Name FROM TGroup WHERE ID = 7"), db);
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("Yard's gate"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    const QDir backup(KVStartUp::backupFolder());
    // Both backup files are used up, so the next start has nothing left to merge a second time.
    QVERIFY(!backup.exists(QStringLiteral("orvik.ini")));
    QVERIFY(!backup.exists(QStringLiteral("orvik.db")));
}

void tst_KVStartUp::failedDatabaseMergeStartsFromFactoryCopy()
{
    // The added column makes the old TGroup wider than the factory one. Its value has no place in
    // the new table, so the database merge fails.
    makeBackup({QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(7, 'g')"),
                QStringLiteral("ALTER TABLE TGroup ADD COLUMN Retired TEXT")},
               QStringLiteral("ann"));
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    bool mergeFailed = false;
    // The call still returns 0, because the client can start; the failure is told only through the
    // flag.
    QCOMPARE(KVStartUp::prepareDatabaseFile(KvTest::programFolder(), &mergeFailed), 0);
    QVERIFY(mergeFailed);
    // Equal to the factory file byte for byte, so nothing of a half-done merge, such as group 7,
    // remains.
    QCOMPARE(hashOf(databasePath()), hashOf(program("default.db")));
    // The mask keeps Qt's digits for owner, group and others and leaves out 0x0700, which
    // describes the current user. What remains must be 0x6000, read and write for the owner alone.
    QCOMPARE(QFile::permissions(databasePath()) & 0x7077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The user's old data stays available after the failed merge.
    QVERIFY(QDir(KVStartUp::backupFolder()).exists(QStringLiteral("orvik.db")));
}

void tst_KVStartUp::settingsFolderThatCannotBeMadeFails()
{
    // A file where the settings folder should go.
    const QString blocker = QDir(KvTest::homePath()).absoluteFilePath(QStringLiteral(".config/kelvomar"));
    // Only the parent folder is made. With a plain file at the next level, the settings folder
    // cannot be created below it.
    QDir().mkpath(QFileInfo(blocker).absolutePath());
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), KVStartUp::FileFailure);
}

void tst_KVStartUp::updateConfigOnlyForUpdatingEditions()
{
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    // Worked out before the company changes below; the copied file is expected at this same path
    // afterwards.
    const QString config = KVStartUp::updateConfigPath(settingsPath());
    // An edition that does not update itself gets 0 as well: having nothing to do is no failure.
    QCOMPARE(KVStartUp::prepareUpdateConfig(KvTest::programFolder()), 0);
    QVERIFY(!QFile::exists(config));
    m_settings->setCompany(QStringLiteral("Tamsel"), QStringLiteral("1.0.0"), false);
    QCOMPARE(KVStartUp::prepareUpdateConfig(KvTest::programFolder()), 0);
    QCOMPARE(hashOf(config), hashOf(program("OrvikUpdateCfg.ini")));
    // A missing factory file cannot be copied.
    QFile::remove(config);
    // The home folder is passed as the program folder, and it holds no factory file to copy.
    QCOMPARE(KVStartUp::prepareUpdateConfig(QDir(KvTest::homePath()).absolutePath()), KVStartUp::FileFailure);
}

void tst_KVStartUp::languageFromSettings()
{
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    QTranslator translator;
    KVStartUp::loadLanguage(translator, KvTest::programFolder());
    // Text 882 serves as a probe in this and the shutdown tests: it reads like this while texts
    // are loaded and is empty after release.
    QCOMPARE(KVLanguage::text(882), QStringLiteral("Loading, please wait..."));
    KVLanguage::release();
    QVERIFY(KVStartUp::pendingNotices().isEmpty());
    // Russian in the default edition has no language file: the built-in English texts stand
    // in, start-up goes on and says so once.
    m_settings->languageCurrent.setUIntValue(4);
    KVStartUp::loadLanguage(translator, KvTest::programFolder());
    QCOMPARE(KVLanguage::text(882), QStringLiteral("Loading, please wait..."));
    QCOMPARE(KVLanguage::problem(), KVLanguage::Problem::Missing);
    QCOMPARE(KVStartUp::pendingNotices().size(), 1);
    QCOMPARE(KVStartUp::pendingNotices().first().severity, KVStartUp::Notice::Information);
    KVLanguage::release();
}

// A result of 3 means the client did not end normally. None of the three steps may run, the
// installer included because init cleared its address, yet the texts must still be released.
void tst_KVStartUp::nonZeroResultSkipsExitLogButReleasesTexts()
{
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    QTranslator translator;
    KVStartUp::loadLanguage(translator, KvTest::programFolder());
    QStringList calls;
    KVStartUp::ShutdownSteps steps;
    steps.writeExitLog = [&] { calls << QStringLiteral("exit log"); };
    steps.releaseAdapter = [&] { calls << QStringLiteral("adapter"); };
    steps.openInstaller = [&](const QUrl&) { calls << QStringLiteral("installer"); return true; };
    KVStartUp::shutDown(3, steps);
    QVERIFY(calls.isEmpty());
    QCOMPARE(KVLanguage::text(882), QString());
}

void tst_KVStartUp::cleanEndWritesExitLogThenReleases()
{
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    QTranslator translator;
    KVStartUp::loadLanguage(translator, KvTest::programFolder());
    QStringList calls;
    KVStartUp::ShutdownSteps steps;
    // The exit log is written while the texts still exist.
    steps.writeExitLog = [&] { calls << QStringLiteral("exit log ") + KVLanguage::text(882); };
    steps.releaseAdapter = [&] { calls << QStringLiteral("adapter"); };
    KVStartUp::shutDown(0, steps);
    // The text is looked up when the callback runs. Had the texts been released earlier, the first
    // entry would end after "exit log ". The list also fixes the order: log first, adapter second.
    QCOMPARE(calls, QStringList({QStringLiteral("exit log Loading, please wait..."), QStringLiteral("adapter")}));
    QCOMPARE(KVLanguage::text(882), QString());
    // No installer is pending, so no backup is made.
    QVERIFY(!QDir(KVStartUp::backupFolder()).exists());
}

void tst_KVStartUp::pendingInstallerBacksUpUserFiles()
{
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    QCOMPARE(KVStartUp::prepareDatabaseFile(KvTest::programFolder()), 0);
    // Not synced here on purpose of the check below: finding bob in the backup shows that the
    // shutdown wrote the settings out before copying them.
    m_settings->autoLoginUserName.setStringValue(QStringLiteral("bob"));
    // An older backup is replaced.
    QDir().mkpath(KVStartUp::backupFolder());
    QFile stale(QDir(KVStartUp::backupFolder()).absoluteFilePath(QStringLiteral("orvik.db")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();

    m_settings->installerUrl = QStringLiteral("file:///tmp/OrvikSetup.run");
    QList<QUrl> opened;
    KVStartUp::ShutdownSteps steps;
    steps.openInstaller = [&](const QUrl& url) { opened << url; return true; };
    // The result is not 0, yet backup and installer must still happen: they depend on the pending
    // address, unlike the exit log. The other two steps are left unset, as they are not called for
    // such a result.
    KVStartUp::shutDown(1, steps);
    QCOMPARE(opened, QList<QUrl>({QUrl(QStringLiteral("file:///tmp/OrvikSetup.run"))}));
    const QDir backup(KVStartUp::backupFolder());
    // Equal to the live database, so the stale bytes were replaced and not kept or added to.
    QCOMPARE(hashOf(backup.absoluteFilePath(QStringLiteral("orvik.db"))), hashOf(databasePath()));
    QCOMPARE(QSettings(backup.absoluteFilePath(QStringLiteral("orvik.ini")), QSettings::IniFormat)
                 .value(QStringLiteral("autoLogin/username")).toString(),
             QStringLiteral("bob"));
}

void tst_KVStartUp::keepAsideNeverOverwritesAndTakesTheJournal()
{
    const QDir folder(KvTest::homePath());
    const QString path = folder.absoluteFilePath(QStringLiteral("user.db"));
    // True only if the file was opened and every byte accepted; the file is closed when the lambda
    // returns.
    const auto write = [](const QString& file, const QByteArray& content) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(content) == content.size();
    };
    QVERIFY(write(path, "first"));
    QVERIFY(write(path + QStringLiteral("-journal"), "its journal"));
    // keepAside returns the new path, or an empty string if nothing was moved.
    const QString first = KVStartUp::keepAside(path);
    QVERIFY2(first.startsWith(path + QStringLiteral(".damaged-")), qPrintable(first));
    QVERIFY(!QFile::exists(path));
    // A journal left behind would be replayed into the next database of the same name.
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    // The journal gets the new name of its database with the same ending, so SQLite still finds
    // the two as a pair.
    QCOMPARE(hashOf(first + QStringLiteral("-journal")),
             QCryptographicHash::hash("its journal", QCryptographicHash::Sha256));

    // Damaged again within the same second: a name of its own, the first one untouched.
    QVERIFY(write(path, "second"));
    // Occupies the name that a simple counter would try next, so a second move within the same
    // second has to go past it.
    QVERIFY(write(first + QStringLiteral("-2"), "in the way"));
    const QString second = KVStartUp::keepAside(path);
    QVERIFY(!second.isEmpty());
    QVERIFY(second != first);
    QCOMPARE(hashOf(first), QCryptographicHash::hash("first", QCryptographicHash::Sha256));
    QCOMPARE(hashOf(second), QCryptographicHash::hash("second", QCryptographicHash::Sha256));
    // The second name begins with the first only if both calls fell into the same second.
    // Otherwise it has a time stamp of its own, and the occupied name was never in question.
    if (second.startsWith(first))
        QCOMPARE(hashOf(first + QStringLiteral("-2")),
                 QCryptographicHash::hash("in the way", QCryptographicHash::Sha256));

    // Nothing there, nothing moved.
    QVERIFY(KVStartUp::keepAside(folder.absoluteFilePath(QStringLiteral("absent.db"))).isEmpty());
}

// Notices go to the sink and no window is opened, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_KVStartUp)
#include "tst_kvstartup.moc"
