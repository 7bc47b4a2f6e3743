/*
 * Checks how language files become a table of texts addressed by position, which file a company
 * and language value select, and what stands in when a file is unusable. A local KVLanguage filled
 * by load() shows just what the file holds. create() installs the shared table that the static
 * text() and problem() consult, and completes it from the built-in English when the file is
 * missing, empty or broken. Most tests write a small XML file with write() and load it one way or
 * the other; cleanup() releases the shared table after each test.
 */
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "kvtestsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class tst_KVLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // setUpIdentity() runs before anything asks for settings or the program folder. Without a
    // valid temporary folder write() couldn't work, so the run stops here.
    void initTestCase();
    void cleanup();
    void nestedAndEmptyStringsCount();
    void malformedFileKeepsTextsBeforeError();
    void outOfRangeAndNoTableGiveEmptyText();
    void missingFileGivesEmptyTable();
    void folderPathGivesEmptyTable();
    void languageChoice_data();
    void languageChoice();
    void builtEnglishFileLoads();
    void builtInEnglishIsTheBuiltFile();
    void fileWithoutTextsGivesBuiltInEnglish_data();
    void fileWithoutTextsGivesBuiltInEnglish();
    void brokenFileKeepsItsTextsAndTakesTheRestInEnglish();
    void completeShortFileIsNotFilledUp();

private:
    QString write(const QByteArray& content);
    // Deletes the folder and the files written into it when the test object is destroyed.
    QTemporaryDir m_dir;
    int m_files = 0;
};

void tst_KVLanguage::initTestCase()
{
    KvTest::setUpIdentity();
    QVERIFY(m_dir.isValid());
}

// Runs after failed tests too, so a shared table can't leak into the next one.
// outOfRangeAndNoTableGiveEmptyText() relies on starting without a table.
void tst_KVLanguage::cleanup()
{
    KVLanguage::release();
}

// Puts content in a new file and returns its path, or an empty string if it can't be opened. The
// counter goes up before use, so the files are lang1.xml, lang2.xml and so on. The QFile closes on
// return, so the content is on disk before the caller loads it.
QString tst_KVLanguage::write(const QByteArray& content)
{
    const QString path = m_dir.filePath(QStringLiteral("lang%1.xml").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

// A text's index is its place among the "string" elements in document order. Nesting and the id
// attribute don't matter, other elements aren't counted, and an empty element still takes a place:
// here index 2, which puts the last text at 3.
void tst_KVLanguage::nestedAndEmptyStringsCount()
{
    KVLanguage::create(write(R"(<?xml version="1.0" encoding="UTF-8"?>
<Language name="English">
  <string>Zero</string>
  <group kind="x"><string id="7">One &amp; more</string></group>
  <string/>
  <other>not a text</other>
  <string>Drei &lt;3</string>
</Language>)"));
    QCOMPARE(KVLanguage::text(0), QStringLiteral("Zero"));
    QCOMPARE(KVLanguage::text(1), QStringLiteral("One & more"));
    QCOMPARE(KVLanguage::text(2), QString());
    QCOMPARE(KVLanguage::text(3), QStringLiteral("Drei <3"));
    // Four elements give indexes 0 to 3, so 4 is already past the end.
    QCOMPARE(KVLanguage::text(4), QString());
}

// Reading stops at the wrong closing tag. The local table shows the two texts read so far, without
// the English that create() would add.
void tst_KVLanguage::malformedFileKeepsTextsBeforeError()
{
    KVLanguage table;
    table.load(write("<Language><string>a</string><string>b</string><string>c</oops><string>d</string></Language>"));
    // The broken third element leaves nothing, and nothing after it counts.
    QCOMPARE(table.texts.size(), 2);
    QCOMPARE(table.count, table.texts.size());
    QCOMPARE(table.textAt(0), QStringLiteral("a"));
    QCOMPARE(table.textAt(1), QStringLiteral("b"));
    QVERIFY(!table.texts.contains(QStringLiteral("d")));
}

void tst_KVLanguage::outOfRangeAndNoTableGiveEmptyText()
{
    // No table has been created yet in this test, and asking for a text is still allowed.
    QCOMPARE(KVLanguage::text(0), QString());
    KVLanguage::release(); // twice is harmless
    KVLanguage::create(write("<L><string>only</string></L>"));
    QCOMPARE(KVLanguage::text(0), QStringLiteral("only"));
    QCOMPARE(KVLanguage::text(1), QString());
    // Negative and far too large indexes take the same way out as the one just past the end.
    QCOMPARE(KVLanguage::text(-1), QString());
    QCOMPARE(KVLanguage::text(1 << 30), QString());
    KVLanguage::release();
    QCOMPARE(KVLanguage::text(0), QString());
}

void tst_KVLanguage::missingFileGivesEmptyTable()
{
    KVLanguage table;
    table.load(m_dir.filePath(QStringLiteral("absent.xml")));
    QCOMPARE(table.count, 0);
    QVERIFY(table.texts.isEmpty());
}

void tst_KVLanguage::folderPathGivesEmptyTable()
{
    // An edition without a file for the language hands over the bare program folder: it reads
    // as no table at all, so the built-in English texts stand in.
    const QString folder = QDir(KvTest::programFolder()).absolutePath();
    KVLanguage table;
    table.load(folder);
    QCOMPARE(table.count, 0);
    QVERIFY(table.texts.isEmpty());
    // Loaded separately to have the expected English text without going through the shared table.
    KVLanguage builtIn;
    builtIn.load(KVLanguage::builtInPath());
    KVLanguage::create(folder);
    // A folder counts as Missing, the same as a path where nothing exists.
    QCOMPARE(KVLanguage::problem(), KVLanguage::Problem::Missing);
    QCOMPARE(KVLanguage::text(0), builtIn.textAt(0));
}

// Qt Test calls this before languageChoice() and then runs that test once for each row. An empty
// string in the last two columns means that no file is chosen.
void tst_KVLanguage::languageChoice_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<uint>("value");
    QTest::addColumn<QString>("languageFile");
    QTest::addColumn<QString>("qtTranslation");
    const auto row = [](const char* company, uint value, const char* file, const char* qm) {
        // The row's name joins company and value, as in "Galvo 32", so a failure shows which pair
        // is wrong.
        QTest::addRow("%s %u", company, value)
            << QString::fromLatin1(company) << value << QString::fromLatin1(file) << QString::fromLatin1(qm);
    };
    row("kelvomar", 0, "/Language/ENU.xml", "");
    row("kelvomar", 1, "/Language/ENU.xml", "");
    row("Corvadel", 1, "/Language/ENU_CORV.xml", "");
    // 3 gives the English file of 0 and 1, not the Chinese one of 2. The last row shows English
    // for 1024 as well.
    row("kelvomar", 3, "/Language/ENU.xml", "");
    row("kelvomar", 2, "/Language/CHS.xml", "/qt_zh_CN.qm");
    // The texts and the Qt translation are chosen separately: this company has no Russian file but
    // still gets Qt's Russian translation. "Obrant" with 8 is the same case in German.
    row("kelvomar", 4, "", "/qt_ru.qm");
    row("Fostrel", 4, "/Language/RUS_Fostrel.xml", "/qt_ru.qm");
    row("Zemro", 4, "/Language/RUS_Zemro.xml", "/qt_ru.qm");
    row("kelvomar", 8, "/Language/GER_NORMAL.xml", "/qt_de.qm");
    row("Galvo", 8, "/Language/GER_GALVO.xml", "/qt_de.qm");
    row("Obrant", 8, "", "/qt_de.qm");
    row("kelvomar", 16, "/Language/UKR.xml", "/qt_ru.qm");
    row("kelvomar", 32, "/Language/ITA.xml", "/qt_lt.qm");
    row("Galvo", 32, "/Language/ITA_GALVO.xml", "/qt_lt.qm");
    row("kelvomar", 64, "/Language/GRK.xml", "/qt_lt.qm");
    row("kelvomar", 128, "/Language/PLK.xml", "/qt_pl.qm");
    row("kelvomar", 256, "/Language/FRE.xml", "/qt_fr.qm");
    row("Dravent", 256, "/Language/FRE_Dravent.xml", "/qt_fr.qm");
    row("kelvomar", 512, "/Language/SPA.xml", "/qt_sp.qm");
    row("kelvomar", 1024, "/Language/ENU.xml", "");
}

void tst_KVLanguage::languageChoice()
{
    QFETCH(QString, company);
    QFETCH(uint, value);
    QFETCH(QString, languageFile);
    QFETCH(QString, qtTranslation);
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // The settings object is shared and keeps the company after the test, so each row sets its own
    // before choosing.
    settings->setCompany(company, QStringLiteral("1.0.0"), false);
    const KVLanguage::Choice choice = KVLanguage::choose(value, *settings);
    QCOMPARE(choice.languageFile, languageFile);
    QCOMPARE(choice.qtTranslation, qtTranslation);
}

void tst_KVLanguage::builtEnglishFileLoads()
{
    // The program folder's English file is positional: whatever it holds, loading it must
    // give as many texts as it has "string" elements.
    const QString path = QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml"));
    QVERIFY(QFile::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Matches opening and self-closing tags but not "</string>", so each element counts once, as
    // long as no other element's name begins with "string".
    const int elements = QString::fromUtf8(file.readAll()).count(QLatin1String("<string"));
    KVLanguage table;
    table.load(path);
    QCOMPARE(table.count, elements);
}

// Compares the files byte for byte, so the positions of the texts can't differ between them
// either.
void tst_KVLanguage::builtInEnglishIsTheBuiltFile()
{
    // Made from the same tables at build time: the program never lacks its English words.
    QFile builtIn(KVLanguage::builtInPath());
    QVERIFY(builtIn.open(QIODevice::ReadOnly));
    QFile file(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(builtIn.readAll(), file.readAll());
}

void tst_KVLanguage::fileWithoutTextsGivesBuiltInEnglish_data()
{
    QTest::addColumn<QByteArray>("content");
    // The enum travels as int, which a test column accepts without the type being registered.
    QTest::addColumn<int>("problem");
    // "absent" is a marker, not file content: the test turns it into the path of a file that
    // doesn't exist.
    QTest::newRow("no file") << QByteArray("absent") << int(KVLanguage::Problem::Missing);
    QTest::newRow("empty") << QByteArray() << int(KVLanguage::Problem::Empty);
    QTest::newRow("no string element") << QByteArray("<Language/>") << int(KVLanguage::Problem::Empty);
    // Elements without a single character between them count as Empty. One real text is enough to
    // make the empty ones stay empty, as in nestedAndEmptyStringsCount().
    QTest::newRow("only empty texts") << QByteArray("<L><string/><string></string></L>")
                                      << int(KVLanguage::Problem::Empty);
    // The length is given because the zero byte would otherwise end the string: 10 bytes before
    // it, the zero itself and 6 after it make 17.
    QTest::newRow("not XML") << QByteArray("\x01\xff binary \x00 stuff", 17)
                             << int(KVLanguage::Problem::Broken);
}

void tst_KVLanguage::fileWithoutTextsGivesBuiltInEnglish()
{
    QFETCH(QByteArray, content);
    QFETCH(int, problem);
    KVLanguage english;
    english.load(KVLanguage::builtInPath());
    QCOMPARE(english.loadProblem, KVLanguage::Problem::None);
    // Index 882 is used below and in two later tests, so the built-in table must have at least 883
    // texts.
    QVERIFY(english.count > 882);

    KVLanguage::create(content == "absent" ? m_dir.filePath(QStringLiteral("absent.xml")) : write(content));
    QCOMPARE(int(KVLanguage::problem()), problem);
    QCOMPARE(KVLanguage::text(882), english.textAt(882));
    QCOMPARE(KVLanguage::text(english.count - 1), english.textAt(english.count - 1));
    // Releasing the table also clears the problem it reported.
    KVLanguage::release();
    QCOMPARE(KVLanguage::problem(), KVLanguage::Problem::None);
}

void tst_KVLanguage::brokenFileKeepsItsTextsAndTakesTheRestInEnglish()
{
    KVLanguage english;
    english.load(KVLanguage::builtInPath());
    // The file ends inside the third text. The two finished ones are kept, and English fills the
    // positions after them.
    KVLanguage::create(write("<Language><string>Null</string><string>Eins</string><string>Zw"));
    QCOMPARE(KVLanguage::problem(), KVLanguage::Problem::Broken);
    QCOMPARE(KVLanguage::text(0), QStringLiteral("Null"));
    QCOMPARE(KVLanguage::text(1), QStringLiteral("Eins"));
    QCOMPARE(KVLanguage::text(882), english.textAt(882));
}

void tst_KVLanguage::completeShortFileIsNotFilledUp()
{
    // A whole file is taken as it stands, however few texts it has.
    KVLanguage::create(write("<Language><string>Null</string></Language>"));
    QCOMPARE(KVLanguage::problem(), KVLanguage::Problem::None);
    QCOMPARE(KVLanguage::text(0), QStringLiteral("Null"));
    QCOMPARE(KVLanguage::text(882), QString());
}

QTEST_GUILESS_MAIN(tst_KVLanguage)
#include "tst_kvlanguage.moc"
