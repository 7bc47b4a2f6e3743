#include "app/kvbackupmerge.h"
#include "kvtestsupport.h"

#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

class tst_KVBackupMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
    void unreadableOldDatabaseMergesNothing();

private:
    QString freshDatabase(const QString& name);
    static void exec(const QString& path, const QStringList& statements);
    static QList<QVariantList> rows(const QString& path, const QString& select);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_KVBackupMerge::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_KVBackupMerge::cleanup()
{
    m_dir.reset();
}

QString tst_KVBackupMerge::freshDatabase(const QString& name)
{
    const QString path = m_dir->filePath(name);
    QFile::copy(KvTest::factoryDatabase(), path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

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
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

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
                    for (int i = 0; i < query.record().count(); ++i)
                        row.append(query.value(i));
                    result.append(row);
                }
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return result;
}

void tst_KVBackupMerge::languageFollowsMask_data()
{
    QTest::addColumn<uint>("newMask");
    QTest::addColumn<uint>("oldLanguage");
    QTest::addColumn<uint>("expected");
    QTest::newRow("mask offers it") << 9u << 8u << 8u;
    QTest::newRow("mask lacks it") << 3u << 8u << 1u;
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
        QSettings fresh(newPath, QSettings::IniFormat);
        fresh.setValue(QStringLiteral("function-customize/LanguageMask"), newMask);
        fresh.setValue(QStringLiteral("function-customize/LanguageCurrent"), 1u);
        QSettings old(oldPath, QSettings::IniFormat);
        old.setValue(QStringLiteral("function-customize/LanguageCurrent"), oldLanguage);
    }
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
        old.setValue(QStringLiteral("gen/logkeepingtime"), 2);
        old.setValue(QStringLiteral("autoLogin/username"), QStringLiteral("O'Neil"));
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

void tst_KVBackupMerge::missingOldSettingsChangesNothing()
{
    const QString newPath = m_dir->filePath(QStringLiteral("orvik.ini"));
    {
        QSettings fresh(newPath, QSettings::IniFormat);
        fresh.setValue(QStringLiteral("gen/autologin"), false);
    }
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
    exec(oldPath, {QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(1, 'O''Brien''s yard', NULL)"),
                   QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(2, 'Gate \"north\"; --', 5)")});
    QVERIFY(mergeDatabaseFile(newPath, oldPath, true));
    QVERIFY(!QFile::exists(oldPath));
    const QList<QVariantList> groups = rows(newPath, QStringLiteral("SELECT ID, Name, OrderNum FROM TGroup ORDER BY ID"));
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0][1].toString(), QStringLiteral("O'Brien's yard"));
    QVERIFY(groups[0][2].isNull());
    QCOMPARE(groups[1][1].toString(), QStringLiteral("Gate \"north\"; --"));
    QCOMPARE(groups[1][2].toInt(), 5);
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

void tst_KVBackupMerge::tablesNamedOldAreSkipped()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    const QString create = QStringLiteral("CREATE TABLE TDeviceOld(ID INTEGER, Name TEXT)");
    exec(oldPath, {create, QStringLiteral("INSERT INTO TDeviceOld VALUES(1, 'a')"),
                   QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(3, 'kept')")});
    exec(newPath, {create});
    QVERIFY(mergeDatabaseFile(newPath, oldPath, true));
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TDeviceOld")).isEmpty());
    QCOMPARE(rows(newPath, QStringLiteral("SELECT Name FROM TGroup")).size(), 1);
}

void tst_KVBackupMerge::oldTableWithFewerColumnsTakesDefaults()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    exec(oldPath, {QStringLiteral("CREATE TABLE TExtra(ID INTEGER, Name TEXT)"),
                   QStringLiteral("INSERT INTO TExtra VALUES(4, 'x')")});
    exec(newPath, {QStringLiteral("CREATE TABLE TExtra(ID INTEGER, Name TEXT, Level INTEGER DEFAULT 7)")});
    QVERIFY(mergeDatabaseFile(newPath, oldPath, true));
    const QList<QVariantList> extra = rows(newPath, QStringLiteral("SELECT ID, Name, Level FROM TExtra"));
    QCOMPARE(extra.size(), 1);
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
    exec(newPath, {QStringLiteral("CREATE TABLE TZExtra(ID INTEGER, Name TEXT)")});
    QVERIFY(!mergeDatabaseFile(newPath, oldPath, true));
    QVERIFY(QFile::exists(oldPath));
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TGroup")).isEmpty());
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TZExtra")).isEmpty());
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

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
    QCOMPARE(rows(newPath, QStringLiteral("SELECT Name FROM TGroup")),
             QList<QVariantList>({QVariantList({QStringLiteral("factory")})}));
}

void tst_KVBackupMerge::emptyOldTableMerges()
{
    const QString oldPath = freshDatabase(QStringLiteral("old.db"));
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    QVERIFY(mergeDatabaseFile(newPath, oldPath, false));
    QVERIFY(QFile::exists(oldPath));
    QVERIFY(rows(newPath, QStringLiteral("SELECT * FROM TGroup")).isEmpty());
}

void tst_KVBackupMerge::unreadableOldDatabaseMergesNothing()
{
    const QString oldPath = m_dir->filePath(QStringLiteral("old.db"));
    QFile garbage(oldPath);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    const QString newPath = freshDatabase(QStringLiteral("new.db"));
    QVERIFY(mergeDatabaseFile(newPath, oldPath, true));
    QVERIFY(QFile::exists(oldPath));
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
}

QTEST_GUILESS_MAIN(tst_KVBackupMerge)
#include "tst_kvbackupmerge.moc"
