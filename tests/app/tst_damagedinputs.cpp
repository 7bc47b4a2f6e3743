/*
 * Damages the database, settings or language file, runs the matching KVStartUp step on it, and
 * checks the return code, the notice and the bytes left on disk. KVStartUp queues its notices;
 * report() has them delivered to a sink that stores them in m_shown, so a test can read them like
 * a return value. init() drops leftovers and clears the state before a row lays out its own files.
 * The SHA-256 hashes taken of the damaged content are what "untouched" and "kept whole" are
 * measured against.
 */
#include "app/kvstartup.h"
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "kvtestsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// Start-up given damaged files: each must end in a clear notice or a fallback, and what the
// user had must stay on disk, untouched or kept aside whole.
class tst_DamagedInputs : public QObject
{
    Q_OBJECT

public:
    // None is the control case with a good file. Locked leaves the content good and only makes it
    // unreachable, so it expects another outcome than the damaged ones.
    enum class DatabaseDamage { None, EmptyFile, RandomBytes, OnlyUserTable, ColumnMissing, Locked };
    enum class SettingsDamage { None, RandomBytes, Folder };
    // Makes the enum known to Qt's meta-type system, so it can serve as a test data column.
    Q_ENUM(DatabaseDamage)
    Q_ENUM(SettingsDamage)

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void database_data();
    void database();
    void settings_data();
    void settings();
    void language_data();
    void language();
    void noticesAreShownOnceEvenWithoutTextTable();

private:
    // One delivered notice: its raw parts, and the finished text as the user would read it.
    struct Shown
    {
        KVStartUp::Notice notice;
        QString text;
    };
    static QByteArray hashOf(const QString& path);
    static QByteArray randomBytes(int size);
    static bool writeFile(const QString& path, const QByteArray& content);
    static QString englishText(int id);
    QString settingsPath() const { return m_settings->fileName(); }
    QList<Shown> report();

    // Handed out by KvTest::setUpClient() and shared by all rows; it is not deleted here.
    KVAppSettings* m_settings = nullptr;
    // Filled by the notice sink and emptied at the start of report().
    QList<Shown> m_shown;
};

// Returns an empty array if the file cannot be opened. Two missing files would therefore compare
// equal, which is why database() first checks that its hash is not empty. A file of zero bytes
// does have a hash.
QByteArray tst_DamagedInputs::hashOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The generator is made anew in each call, so a shorter result equals the beginning of a longer
// one, and a caller can produce the same junk again.
QByteArray tst_DamagedInputs::randomBytes(int size)
{
    // Seeded: every run sees the same bytes.
    QRandomGenerator generator(20261214);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Creates the folders above the path as well; settings() relies on this to get a folder where the
// settings file belongs. A short write counts as a failure, and empty content succeeds with 0
// bytes.
bool tst_DamagedInputs::writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Reads from a table of its own, loaded from the built-in texts, so the expected words do not
// depend on what loadLanguage() has put in force.
QString tst_DamagedInputs::englishText(int id)
{
    KVLanguage english;
    english.load(KVLanguage::builtInPath());
    return english.textAt(id);
}

// Delivers the waiting notices and returns them. The list is cleared first, so a second call
// without new notices comes back empty.
QList<tst_DamagedInputs::Shown> tst_DamagedInputs::report()
{
    m_shown.clear();
    KVStartUp::reportNotices();
    return m_shown;
}

void tst_DamagedInputs::initTestCase()
{
    m_settings = KvTest::setUpClient();
    QVERIFY(m_settings);
    // If the built-in table did not load, later checks would compare one empty text with another
    // and pass.
    QVERIFY(!englishText(882).isEmpty());
    // No message box: every notice is captured here.
    KVStartUp::setNoticeSink([this](const KVStartUp::Notice& notice, const QString& text) {
        m_shown.append({notice, text});
    });
}

// Runs before each test row. The database connection and the text table belong to the thread or
// the process, not to a row, and would otherwise carry over.
void tst_DamagedInputs::init()
{
    KVDatabase::closeThreadConnection();
    KVLanguage::release();
    // Called for its side effect: notices a failed row left waiting are dropped and cannot count
    // for the next one.
    report();
    KvTest::wipeHome();
    m_settings->setCompany(QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
}

void tst_DamagedInputs::cleanupTestCase()
{
    KVDatabase::closeThreadConnection();
    KVLanguage::release();
    // The sink captures this object, so it is taken out before the object is gone.
    KVStartUp::setNoticeSink({});
}

void tst_DamagedInputs::database_data()
{
    // A textId of 0 stands for no notice and a result of 0. keptAside tells whether the file must
    // have been renamed or must still lie in its place.
    QTest::addColumn<DatabaseDamage>("damage");
    QTest::addColumn<int>("textId");
    QTest::addColumn<bool>("keptAside");

    QTest::newRow("intact") << DatabaseDamage::None << 0 << false;
    QTest::newRow("empty file") << DatabaseDamage::EmptyFile << 2603 << true;
    QTest::newRow("random bytes") << DatabaseDamage::RandomBytes << 2603 << true;
    QTest::newRow("only TUser") << DatabaseDamage::OnlyUserTable << 2603 << true;
    QTest::newRow("a column missing") << DatabaseDamage::ColumnMissing << 2603 << true;
    // Busy is no damage: the file stays where it is, as it is.
    QTest::newRow("locked by another connection") << DatabaseDamage::Locked << 2601 << false;
}

void tst_DamagedInputs::database()
{
    QFETCH(DatabaseDamage, damage);
    QFETCH(int, textId);
    QFETCH(bool, keptAside);

    const QString program = KvTest::programFolder();
    // Starts from good files in all rows and then spoils the database, so a notice seen later can
    // only come from checkDatabaseFile(). The empty list of pending notices confirms this.
    QCOMPARE(KVStartUp::prepareSettingsFile(program), 0);
    QCOMPARE(KVStartUp::prepareDatabaseFile(program), 0);
    const QString path = KVDatabase::databasePath();
    QTranslator translator;
    KVStartUp::loadLanguage(translator, program);
    QVERIFY(KVStartUp::pendingNotices().isEmpty());

    const QString locker = QStringLiteral("locker");
    {
        // addDatabase() only registers the connection; the cases that need it open it. The block
        // ends the local handle, while a connection opened for Locked lives on under its name and
        // keeps its lock.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), locker);
        other.setDatabaseName(path);
        switch (damage) {
        case DatabaseDamage::None:
            break;
        case DatabaseDamage::EmptyFile:
            QVERIFY(writeFile(path, QByteArray()));
            break;
        case DatabaseDamage::RandomBytes:
            QVERIFY(writeFile(path, randomBytes(8192)));
            break;
        case DatabaseDamage::OnlyUserTable: {
            // The table is created with the factory database's own statement, so TUser is right
            // and only the other tables are missing.
            QString createUser;
            {
                QSqlDatabase factory
                    = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("factory"));
                factory.setDatabaseName(KvTest::factoryDatabase());
                QVERIFY(factory.open());
                QSqlQuery query(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'TUser'"),
                                factory);
                QVERIFY(query.next());
                createUser = query.value(0).toString();
            }
            // Qt wants no handle or query left on a connection being removed, hence the block
            // around both.
            QSqlDatabase::removeDatabase(QStringLiteral("factory"));
            // With the old file gone, opening the connection lets SQLite start an empty database.
            QVERIFY(QFile::remove(path));
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(createUser));
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("INSERT INTO TUser(Name, Type) VALUES('ann', 0)")));
            other.close();
            break;
        }
        case DatabaseDamage::ColumnMissing:
            QVERIFY(other.open());
            // The file stays a valid SQLite database here, so merely opening it would not show the
            // damage.
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("ALTER TABLE TGroup DROP COLUMN OrderNum")));
            other.close();
            break;
        case DatabaseDamage::Locked:
            // Held until the check is over: nobody else may even read meanwhile.
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            // Never committed: the ROLLBACK after the check drops it, so the file must have the
            // same hash before and after.
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("INSERT INTO TGroup(Name) VALUES('pending')")));
            break;
        }
    }
    // Taken after the damage was done, because it is the damaged content that must survive.
    const QByteArray before = hashOf(path);
    QVERIFY(!before.isEmpty());

    const int result = KVStartUp::checkDatabaseFile(program);
    if (damage == DatabaseDamage::Locked) {
        // Fetches the registered connection without opening it. The lock is released only now,
        // after the check has met it, and the handle must be out of scope before the connection is
        // removed.
        QSqlDatabase other = QSqlDatabase::database(locker, false);
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    QSqlDatabase::removeDatabase(locker);

    const QList<Shown> shown = report();
    const QDir folder = QFileInfo(path).absoluteDir();
    // Looks beside the database for its own name with the suffix added: "x.db" would match
    // "x.db.damaged-1".
    const QStringList keptFiles
        = folder.entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
    if (textId == 0) {
        QCOMPARE(result, 0);
        QVERIFY(shown.isEmpty());
        QCOMPARE(hashOf(path), before);
        QVERIFY(keptFiles.isEmpty());
        return;
    }
    QCOMPARE(result, KVStartUp::FileFailure);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().notice.severity, KVStartUp::Notice::Critical);
    QCOMPARE(shown.first().notice.textId, textId);
    QVERIFY2(shown.first().text.contains(QDir::toNativeSeparators(path)), qPrintable(shown.first().text));
    // The reason is given too, beneath the text.
    QVERIFY(!shown.first().notice.detail.isEmpty());

    // Only the locked database gets here: start-up fails with a notice, yet the file is neither
    // renamed nor changed.
    if (!keptAside) {
        QVERIFY(keptFiles.isEmpty());
        QCOMPARE(hashOf(path), before);
        return;
    }
    QVERIFY(!QFile::exists(path));
    QCOMPARE(keptFiles.size(), 1);
    const QString kept = folder.absoluteFilePath(keptFiles.first());
    // The second argument of the notice names the kept file. value(1) gives an empty string if it
    // is absent, so the comparison fails instead of reading past the end.
    QCOMPARE(shown.first().notice.args.value(1), QDir::toNativeSeparators(kept));
    QVERIFY2(shown.first().text.contains(QDir::toNativeSeparators(kept)), qPrintable(shown.first().text));
    QCOMPARE(hashOf(kept), before);

    // The next start lays out a new database, as the notice promised.
    QCOMPARE(KVStartUp::prepareDatabaseFile(program), 0);
    // The new database equals the factory file byte for byte, and the last line makes sure that
    // laying it out did not touch the kept one.
    QCOMPARE(hashOf(path), hashOf(KvTest::factoryDatabase()));
    QCOMPARE(KVStartUp::checkDatabaseFile(program), 0);
    QVERIFY(report().isEmpty());
    QCOMPARE(hashOf(kept), before);
}

void tst_DamagedInputs::settings_data()
{
    QTest::addColumn<SettingsDamage>("damage");

    QTest::newRow("hand-made settings") << SettingsDamage::None;
    QTest::newRow("random bytes") << SettingsDamage::RandomBytes;
    QTest::newRow("a folder in its place") << SettingsDamage::Folder;
}

void tst_DamagedInputs::settings()
{
    QFETCH(SettingsDamage, damage);

    const QString path = settingsPath();
    const QByteArray handMade
        = "; kept by hand\n[gen]\nlogkeepingtime=2\n[autoLogin]\nusername=J\xc3\xb8rn\n";
    const QByteArray junk = randomBytes(3000);
    const QString inner = path + QStringLiteral("/note.txt");
    switch (damage) {
    case SettingsDamage::None:
        QVERIFY(writeFile(path, handMade));
        break;
    case SettingsDamage::RandomBytes:
        QVERIFY(writeFile(path, junk));
        break;
    case SettingsDamage::Folder:
        // Writing a file below the settings path turns that path into a folder.
        QVERIFY(writeFile(inner, "inside"));
        break;
    }
    // As at start-up: the settings object has already read whatever lies there.
    m_settings->sync();

    // The result is 0 in all three rows: unlike a damaged database, damaged settings do not stop
    // the start and bring only a warning.
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    const QList<Shown> shown = report();
    if (damage == SettingsDamage::None) {
        QVERIFY(shown.isEmpty());
        QCOMPARE(m_settings->logKeepingTime.intValue(), 2);
        QCOMPARE(m_settings->autoLoginUserName.stringValue(), QStringLiteral("J\u00f8rn"));
        // The same bytes, including the comment line, which QSettings would drop if it wrote the
        // file again.
        QCOMPARE(hashOf(path), QCryptographicHash::hash(handMade, QCryptographicHash::Sha256));
        return;
    }

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().notice.severity, KVStartUp::Notice::Warning);
    QCOMPARE(shown.first().notice.textId, 2604);
    // The notice carries native separators, so the path is turned back before it is compared and
    // used.
    const QString kept = QDir::fromNativeSeparators(shown.first().notice.args.value(1));
    QVERIFY2(kept.startsWith(path + QStringLiteral(".damaged-")), qPrintable(kept));
    QVERIFY(shown.first().text.contains(QDir::toNativeSeparators(kept)));

    // The factory settings are in force ("default.ini" says 1, the item's own default is 0) ...
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(m_settings->languageCurrent.uintValue(), 1u);
    // ... and are written to the new file, never over the kept one.
    m_settings->logKeepingTime.setIntValue(2);
    m_settings->sync();
    // Read through a separate QSettings object, so the value is seen to be in the file and not
    // just in m_settings.
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("gen/logkeepingtime")).toInt(), 2);
    if (damage == SettingsDamage::RandomBytes) {
        QCOMPARE(hashOf(kept), QCryptographicHash::hash(junk, QCryptographicHash::Sha256));
    } else {
        QVERIFY(QFileInfo(kept).isDir());
        // A folder has no hash of its own, so the file inside it stands for the kept content.
        QCOMPARE(hashOf(kept + QStringLiteral("/note.txt")),
                 QCryptographicHash::hash("inside", QCryptographicHash::Sha256));
    }
}

void tst_DamagedInputs::language_data()
{
    // If present is false, no ENU.xml is written. ownTexts lists the texts, from index 0, that the
    // damaged file must still supply; after them the built-in English takes over.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<uint>("languageValue");
    QTest::addColumn<QStringList>("ownTexts");
    QTest::addColumn<bool>("notice");

    QFile built(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    QVERIFY(built.open(QIODevice::ReadOnly));
    const QByteArray intact = built.readAll();
    // The closing tag is left out on purpose. With "<string>Dr" added, two texts are complete and
    // the third is cut, so index 2 must come out in English.
    const QByteArray twoTexts
        = "<?xml version=\"1.0\"?>\n<Language><string>Eins</string><string>Zwei</string>";

    QTest::newRow("intact") << true << intact << 1u << QStringList() << false;
    QTest::newRow("empty") << true << QByteArray() << 1u << QStringList() << true;
    QTest::newRow("white space") << true << QByteArray(" \n\t\n") << 1u << QStringList() << true;
    // Well-formed XML, but without a single usable text, so it is treated like a damaged file.
    QTest::newRow("only empty texts") << true << QByteArray("<Language><string/><string></string></Language>")
                                      << 1u << QStringList() << true;
    QTest::newRow("random bytes") << true << randomBytes(5000) << 1u << QStringList() << true;
    QTest::newRow("truncated") << true << twoTexts + "<string>Dr" << 1u
                               << QStringList({QStringLiteral("Eins"), QStringLiteral("Zwei")}) << true;
    QTest::newRow("built file cut in half")
        << true << intact.left(intact.size() / 2) << 1u << QStringList() << true;
    QTest::newRow("missing") << false << QByteArray() << 1u << QStringList() << true;
    // Russian in this edition has no file at all.
    QTest::newRow("stored language without a file") << true << intact << 4u << QStringList() << true;
}

void tst_DamagedInputs::language()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(uint, languageValue);
    QFETCH(QStringList, ownTexts);
    QFETCH(bool, notice);

    QTemporaryDir program;
    QVERIFY(program.isValid());
    if (present)
        QVERIFY(writeFile(program.filePath(QStringLiteral("Language/ENU.xml")), content));
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    // Set after the settings file was prepared, since that step can bring the factory values into
    // force.
    m_settings->languageCurrent.setUIntValue(languageValue);

    QTranslator translator;
    // The language comes from the temporary folder holding the damaged file, while the settings
    // were prepared from the regular program folder.
    KVStartUp::loadLanguage(translator, program.path());
    for (int i = 0; i < ownTexts.size(); ++i)
        QCOMPARE(KVLanguage::text(i), ownTexts.at(i));
    // A text cut short is not shown half.
    QCOMPARE(KVLanguage::text(ownTexts.size()), englishText(ownTexts.size()));
    // Whatever the file, the dialogs have their English words.
    for (const int id : {882, 2601, 801, 814, 9531})
        QCOMPARE(KVLanguage::text(id), englishText(id));

    const QList<Shown> shown = report();
    if (!notice) {
        QVERIFY(shown.isEmpty());
        return;
    }
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().notice.severity, KVStartUp::Notice::Information);
    QCOMPARE(shown.first().notice.textId, 2606);
    // The placeholder is filled with the notice's first argument; the line below makes sure that
    // none is left in the text.
    QCOMPARE(shown.first().text, englishText(2606).arg(shown.first().notice.args.value(0)));
    QVERIFY(!shown.first().text.contains(QLatin1String("%1")));
}

// The temporary program folder has no language file, so loadLanguage() leaves one notice waiting,
// and its text must still be found after the table was released.
void tst_DamagedInputs::noticesAreShownOnceEvenWithoutTextTable()
{
    QCOMPARE(KVStartUp::prepareSettingsFile(KvTest::programFolder()), 0);
    QTemporaryDir program;
    QVERIFY(program.isValid());
    QTranslator translator;
    KVStartUp::loadLanguage(translator, program.path());
    // Shutdown released the texts before anything was shown: the built-in words serve.
    KVLanguage::release();
    const QList<Shown> shown = report();
    QCOMPARE(shown.size(), 1);
    // Compares only the part before the first percent sign, as the rest depends on the argument:
    // "No file %1" would give "No file ".
    QVERIFY(shown.first().text.startsWith(englishText(2606).section(QLatin1Char('%'), 0, 0)));
    QVERIFY(report().isEmpty());
}

// Creates a QCoreApplication without any GUI, which is enough because the sink takes the place of
// message boxes.
QTEST_GUILESS_MAIN(tst_DamagedInputs)
#include "tst_damagedinputs.moc"
