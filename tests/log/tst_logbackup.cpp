/*
 * Checks that a log table written as an XML backup comes back unchanged, and how the reader treats
 * foreign, damaged and oversized files. Rows go from plain string lists through record() into a
 * KVLogsModel, are written by KVLogBackup, read back, and turned into string lists again by
 * rowsOf() for comparison. Reader tests skip the model and feed text through readText(). Records
 * given to a model belong to it, while those left in a ReadResult are deleted by the test.
 */
#include "log/kvlogbackup.h"
#include "log/kvlogsmodel.h"
#include "log/kvlogstruct.h"

#include "common/kvlanguage.h"
#include "kvtestsupport.h"

#include <QBuffer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Row = QStringList; // HappenTime, Content, UserName, GroupName, GroupDeviceName, GroupChannelName

// The record has no parent, so whoever calls this must hand it to a model or delete it. A row with
// fewer than six entries leaves the remaining fields empty, because value() returns an empty
// string past the end.
KVLogStruct* record(const Row& row)
{
    auto* log = new KVLogStruct();
    log->HappenTime = row.value(0);
    log->ContentText = row.value(1);
    log->UserName = row.value(2);
    log->GroupName = row.value(3);
    log->GroupDeviceName = row.value(4);
    log->GroupChannelName = row.value(5);
    return log;
}

Row rowOf(const KVLogStruct* log)
{
    return { log->HappenTime, log->ContentText, log->UserName, log->GroupName, log->GroupDeviceName,
        log->GroupChannelName };
}

QList<Row> rowsOf(const QList<KVLogStruct*>& logs)
{
    QList<Row> rows;
    for (const KVLogStruct* log : logs)
        rows.append(rowOf(log));
    return rows;
}

KVLogBackup::ReadResult readText(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return KVLogBackup::read(&buffer);
}

// Adds the declaration and the Logs root around the rows. Cases that need a different root or a
// cut-off end spell out the whole text instead.
QByteArray backupOf(const QByteArray& logs)
{
    return "<?xml version = '1.0' encoding='UTF-8'?>\n<Logs>\n" + logs + "</Logs>\n";
}

} // namespace

Q_DECLARE_METATYPE(KVLogBackup::ReadStatus)

class tst_LogBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void roundTripKeepsTexts_data();
    void roundTripKeepsTexts();
    void fileIsUtf8WithDeclarationAndIndent();
    void emptyTableWritesEmptyRoot();
    void readingRules_data();
    void readingRules();
    void readingStopsAtBounds_data();
    void readingStopsAtBounds();
    void manyRowsFromAStream();
    void everyBackupWrittenIsReadBackWhole_data();
    void everyBackupWrittenIsReadBackWhole();
    void unopenableFiles();

private:
    // Shared by the cases and removed together with its files when the test object goes; each test
    // function uses its own file name in it.
    QTemporaryDir m_dir;
};

void tst_LogBackup::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    QVERIFY(m_dir.isValid());
}

void tst_LogBackup::roundTripKeepsTexts_data()
{
    QTest::addColumn<QList<Row>>("rows");

    QTest::newRow("three plain rows") << QList<Row> {
        { "2024-05-10 08:00:00", "Login", "admin", "", "", "" },
        { "2024-05-10 08:01:00", "Live view", "admin", "North", "Gate NVR", "Camera 1" },
        { "2024-05-10 08:02:00", "Logout", "admin", "", "", "" },
    };
    // The texts hold characters with a meaning in XML, including the CDATA end mark, so they
    // survive only if the writer escapes them and the reader undoes it.
    QTest::newRow("markup characters") << QList<Row> {
        { "2024-05-10 09:00:00", "a < b & c > d", "O'Brien \"the\" user", "R&D", "<gd>", "]]> end" },
    };
    QTest::newRow("non-Latin names") << QList<Row> {
        { "2024-05-10 10:00:00", "Вход", "Пётр", "北门", "مسجل", "Kanal ü ß 🎥" },
    };
    // Fields of nothing but a space or a tab would be lost if the reader skipped or trimmed white
    // space.
    QTest::newRow("blanks kept") << QList<Row> {
        { "2024-05-10 11:00:00", "  two  spaces  ", " ", "", "\t", "x" },
    };
}

void tst_LogBackup::roundTripKeepsTexts()
{
    QFETCH(QList<Row>, rows);

    KVLogsModel model;
    QList<KVLogStruct*> logs;
    for (const Row& row : rows)
        logs.append(record(row));
    model.setLogs(logs);

    const QString path = m_dir.filePath(QStringLiteral("roundtrip.xml"));
    QCOMPARE(KVLogBackup::write(path, model), KVLogBackup::WriteResult::Written);
    // These records are not deleted here, because setLogs() below takes them over and drops the
    // first set.
    KVLogBackup::ReadResult result = KVLogBackup::read(path);
    QCOMPARE(result.status, KVLogBackup::ReadStatus::Read);
    QCOMPARE(rowsOf(result.logs), rows);

    // Shown again, numbered from 1.
    model.setLogs(result.logs);
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(model.data(model.index(row, 0)).toInt(), row + 1);
}

void tst_LogBackup::fileIsUtf8WithDeclarationAndIndent()
{
    KVLogsModel model;
    model.setLogs({ record({ "2024-05-10 10:00:00", "x", "Пётр", "", "", "" }) });
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(KVLogBackup::write(&buffer, model));
    const QByteArray text = buffer.data();
    QVERIFY2(text.startsWith("<?xml version = '1.0' encoding='UTF-8'?>\n"), text.left(60).constData());
    QVERIFY(text.contains("\n<Logs>\n    <Log>\n        <HappenTime>2024-05-10 10:00:00</HappenTime>\n"));
    QVERIFY(text.contains("<UserName>" + QStringLiteral("Пётр").toUtf8() + "</UserName>"));
    QVERIFY(text.contains("        <GroupName></GroupName>\n") || text.contains("        <GroupName/>\n"));
    // Non-Latin letters must stand as UTF-8 bytes and not as numeric character references.
    QVERIFY(!text.contains("&#"));
}

void tst_LogBackup::emptyTableWritesEmptyRoot()
{
    KVLogsModel model;
    const QString path = m_dir.filePath(QStringLiteral("empty.xml"));
    QCOMPARE(KVLogBackup::write(path, model), KVLogBackup::WriteResult::Written);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("<Log>"));
    QVERIFY(text.contains("<Logs/>") || text.contains("<Logs></Logs>"));
    const KVLogBackup::ReadResult result = KVLogBackup::read(path);
    // A root without rows is a valid backup of an empty table, unlike the zero-byte file in
    // readingRules_data(), which counts as damaged.
    QCOMPARE(result.status, KVLogBackup::ReadStatus::Read);
    QVERIFY(result.logs.isEmpty());
}

void tst_LogBackup::readingRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<KVLogBackup::ReadStatus>("status");
    QTest::addColumn<QStringList>("users");

    using S = KVLogBackup::ReadStatus;
    // Element names are matched by case, so logs is not accepted as Logs and its row is not read.
    QTest::newRow("root in lower case")
        << QByteArray("<logs><Log><UserName>a</UserName></Log></logs>") << S::NotLogs << QStringList();
    QTest::newRow("other root") << QByteArray("<Records><Log><UserName>a</UserName></Log></Records>")
                                << S::NotLogs << QStringList();
    // Reading ends at the first child of the root that is not a Log. Rows a and b before Note are
    // kept, c after it is dropped, and the status is still Read.
    QTest::newRow("Log, Log, Note, Log")
        << backupOf("<Log><UserName>a</UserName></Log><Log><UserName>b</UserName></Log>"
                    "<Note/><Log><UserName>c</UserName></Log>")
        << S::Read << QStringList { "a", "b" };
    // Comments, processing instructions and loose text do not end the reading as an unknown
    // element does, not even text inside a row.
    QTest::newRow("comments and text between rows") << backupOf(
        "<!-- a note -->text<Log><UserName>a</UserName></Log><?pi x?><Log>in<UserName>b</UserName></Log>")
                                                    << S::Read << QStringList { "a", "b" };
    // The text of all levels is joined in document order: Ja, ne, a space, D, o, e gives Jane Doe.
    QTest::newRow("nested markup in a field")
        << backupOf("<Log><UserName>Ja<b>ne</b> <i>D<u>o</u>e</i></UserName></Log>") << S::Read
        << QStringList { "Jane Doe" };
    QTest::newRow("field given twice, last stays")
        << backupOf("<Log><UserName>first</UserName><UserName>last</UserName></Log>") << S::Read
        << QStringList { "last" };
    QTest::newRow("missing fields") << backupOf("<Log/><Log></Log>") << S::Read << QStringList { "", "" };
    QTest::newRow("entities and character references")
        << backupOf("<Log><UserName>R&amp;D &#x41;&#66; &lt;x&gt;</UserName></Log>") << S::Read
        << QStringList { "R&D AB <x>" };
    // Rows completed before the damage are kept; the third, cut inside a tag, is not.
    QTest::newRow("cut in the third row")
        << QByteArray("<Logs><Log><UserName>a</UserName></Log><Log><UserName>b</UserName></Log><Log><UserN")
        << S::Damaged << QStringList { "a", "b" };
    // The wrong end tag falls inside the second row, so only the first one was complete.
    QTest::newRow("mismatched tags") << backupOf(
        "<Log><UserName>a</UserName></Log><Log><UserName>b</GroupName></Log>")
                                     << S::Damaged << QStringList { "a" };
    // Parsing fails before any root element is seen, hence Damaged and not NotLogs.
    QTest::newRow("not XML at all") << QByteArray("HappenTime,Content\n1,2\n") << S::Damaged << QStringList();
    QTest::newRow("empty file") << QByteArray() << S::Damaged << QStringList();
}

void tst_LogBackup::readingRules()
{
    QFETCH(QByteArray, text);
    QFETCH(KVLogBackup::ReadStatus, status);
    QFETCH(QStringList, users);

    const KVLogBackup::ReadResult result = readText(text);
    QCOMPARE(result.status, status);
    QStringList read;
    for (const KVLogStruct* log : result.logs) {
        read.append(log->UserName);
        // The reader hands out records without a parent, so their deletion is left to the caller.
        QVERIFY(!log->parent());
        QVERIFY(!log->m_urgent);
    }
    // Done before the comparison, because a failing QCOMPARE returns from the function at once.
    qDeleteAll(result.logs);
    QCOMPARE(read, users);
}

void tst_LogBackup::readingStopsAtBounds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("rowsKept");

    const QByteArray fine = "<Log><UserName>a</UserName></Log>";
    const QByteArray longest(KVLogBackup::MaxFieldLength, 'x');
    QTest::newRow("longest field") << backupOf(fine + "<Log><UserName>" + longest + "</UserName></Log>") << 2;
    // The row with the long field is dropped and the good row after it is not read either, which
    // leaves one.
    QTest::newRow("field too long") << backupOf(fine + "<Log><UserName>" + longest + "y</UserName></Log>"
        + fine) << 1;
    QTest::newRow("long text in an unknown element")
        << backupOf(fine + "<Log><Other>" + longest + "y</Other></Log>") << 1;
    // Well-formed, only too deep.
    QByteArray deep;
    // Each pass wraps one more pair of tags around the text, so the nesting ends at twice the
    // permitted depth while every tag is still closed.
    for (int level = 0; level < 2 * KVLogBackup::MaxFieldDepth; ++level)
        deep = "<b>" + deep + "</b>";
    QTest::newRow("nesting too deep") << backupOf(fine + "<Log><UserName>" + deep + "</UserName></Log>") << 1;
}

void tst_LogBackup::readingStopsAtBounds()
{
    QFETCH(QByteArray, text);
    QFETCH(int, rowsKept);

    const KVLogBackup::ReadResult result = readText(text);
    QCOMPARE(result.logs.size(), rowsKept);
    // Two rows are kept only in the case that stays within the bounds; where reading stops early,
    // the status has to be Damaged.
    QCOMPARE(result.status, rowsKept == 2 ? KVLogBackup::ReadStatus::Read : KVLogBackup::ReadStatus::Damaged);
    qDeleteAll(result.logs);
}

void tst_LogBackup::everyBackupWrittenIsReadBackWhole_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("written");
    QTest::newRow("as many rows as are read back") << 5 << true;
    QTest::newRow("one row more") << 6 << false;
}

void tst_LogBackup::everyBackupWrittenIsReadBackWhole()
{
    QFETCH(int, rows);
    QFETCH(bool, written);
    // The limit of a million rows, lowered so that the test stays quick.
    KVLogBackup::setRowLimitForTest(5);
    // Also runs when a check returns early. The limit is not tied to an object, so without this it
    // would stay at 5 for whatever runs next.
    const auto restore = qScopeGuard([] { KVLogBackup::setRowLimitForTest(0); });

    KVLogsModel model;
    QList<KVLogStruct*> logs;
    QList<Row> expected;
    for (int i = 0; i < rows; ++i) {
        expected.append({ "2024-05-10 08:00:00", QStringLiteral("row %1").arg(i), "u", "", "", "" });
        logs.append(record(expected.last()));
    }
    model.setLogs(logs);

    const QString path = m_dir.filePath(QStringLiteral("limit.xml"));
    // The case with five rows leaves this file behind, and the exists check for six rows would
    // then find it.
    QFile::remove(path);
    const KVLogBackup::WriteResult result = KVLogBackup::write(path, model);
    if (!written) {
        // Refused before anything is written: no backup that would read back as damaged.
        QCOMPARE(result, KVLogBackup::WriteResult::TooManyRows);
        QVERIFY(!QFile::exists(path));
        return;
    }
    QCOMPARE(result, KVLogBackup::WriteResult::Written);
    KVLogBackup::ReadResult read = KVLogBackup::read(path);
    QCOMPARE(read.status, KVLogBackup::ReadStatus::Read);
    QCOMPARE(rowsOf(read.logs), expected);
    qDeleteAll(read.logs);
}

void tst_LogBackup::manyRowsFromAStream()
{
    // A sequential device cannot be rewound: the reader must take the file front to back.
    class Generator : public QIODevice
    {
    public:
        explicit Generator(int rows)
            : m_rows(rows)
        {
        }
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char* data, qint64 maxSize) override
        {
            // Fills up until the request can be met or the text is complete. m_next 0 gives the
            // head, 1 to m_rows the rows and m_rows + 1 the end tag; after that nothing is added.
            while (m_pending.size() < maxSize && m_next <= m_rows + 1) {
                if (m_next == 0)
                    m_pending += "<?xml version = '1.0' encoding='UTF-8'?>\n<Logs>\n";
                else if (m_next <= m_rows)
                    m_pending += "<Log><HappenTime>2024-05-10 08:00:00</HappenTime><UserName>u"
                        + QByteArray::number(m_next) + "</UserName></Log>\n";
                else
                    m_pending += "</Logs>\n";
                ++m_next;
            }
            // Takes at most what was asked for and keeps the rest for the next call, so a row may
            // be split between two reads. With nothing left the result is 0.
            const qint64 size = qMin<qint64>(maxSize, m_pending.size());
            memcpy(data, m_pending.constData(), size_t(size));
            m_pending.remove(0, size);
            return size;
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        int m_rows;
        int m_next = 0;
        QByteArray m_pending;
    };

    constexpr int rows = 50000;
    Generator generator(rows);
    QVERIFY(generator.open(QIODevice::ReadOnly));
    const KVLogBackup::ReadResult result = KVLogBackup::read(&generator);
    QCOMPARE(result.status, KVLogBackup::ReadStatus::Read);
    QCOMPARE(result.logs.size(), rows);
    QCOMPARE(result.logs.first()->UserName, QStringLiteral("u1"));
    QCOMPARE(result.logs.last()->UserName, QStringLiteral("u%1").arg(rows));
    qDeleteAll(result.logs);
}

void tst_LogBackup::unopenableFiles()
{
    KVLogsModel model;
    QCOMPARE(KVLogBackup::write(m_dir.filePath(QStringLiteral("no/such/folder/x.xml")), model),
        KVLogBackup::WriteResult::OpenFailed);
    // A missing file has a status of its own and is told apart from a damaged one.
    QCOMPARE(KVLogBackup::read(m_dir.filePath(QStringLiteral("absent.xml"))).status,
        KVLogBackup::ReadStatus::OpenFailed);
}

QTEST_MAIN(tst_LogBackup)
#include "tst_logbackup.moc"
