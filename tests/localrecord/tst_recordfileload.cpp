/*
 * Each test writes rows straight into TLocalRecordFileInfo, builds a KVLocalRecordFileInfosMng and
 * compares its rows with what was written. One test does this under several values of TZ, the
 * other with paths that exist, are missing or are links. init() asks for a fresh database before
 * each run, so IDs can start at 1 again. TZ belongs to the whole process, so cleanup() puts back
 * the value that initTestCase() saved.
 */
#include "kvtestsupport.h"

#include "common/kvdatabase.h"
#include "localrecord/kvlocalrecordfileinfo.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

// What a start reads back from the record-file table: the stored local times as the local times
// they name, whatever the zone does that day, and exactly the rows whose files are there.

namespace {

// The layout of the stored texts, so that formatting a loaded time gives back the digits that were
// inserted.
const QString TimeFormat = QStringLiteral("yyyyMMdd hh:mm:ss");

// Returns whether the insert succeeded; callers wrap it in QVERIFY, since a missing row would
// otherwise look like one the manager had dropped.
bool insertRow(qint64 id, const QString& path, const QString& saved, const QString& start, const QString& end)
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    query.prepare(
        QStringLiteral("INSERT INTO TLocalRecordFileInfo (ID, GroupDevId, ChannelId, filePath, SaveTime, "
                       "StartTime, EndTime) VALUES (?, 1, 1, ?, ?, ?, ?)"));
    // The placeholders are positional, so this order must match the column list: ID, filePath,
    // SaveTime, StartTime, EndTime.
    for (const QVariant& value :
        { QVariant(id), QVariant(path), QVariant(saved), QVariant(start), QVariant(end) })
        query.addBindValue(value);
    return query.exec();
}

// A failed query gives an empty list, the same result as an empty table.
QList<qint64> storedIds()
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    QList<qint64> ids;
    if (query.exec(QStringLiteral("SELECT ID FROM TLocalRecordFileInfo ORDER BY ID"))) {
        while (query.next())
            ids.append(query.value(0).toLongLong());
    }
    return ids;
}

// Opening for writing creates the file; it is closed again, still empty, when `file` goes out of
// scope.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class tst_RecordFileLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void timesAreTheLocalTimesStored_data();
    void timesAreTheLocalTimesStored();
    void keepsExactlyTheRowsWhoseFilesAreThere();

private:
    QByteArray m_zone;
};

void tst_RecordFileLoad::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    // qgetenv() gives an empty array for an unset TZ as well as for an empty one; cleanup() unsets
    // the variable in both cases.
    m_zone = qgetenv("TZ");
}

void tst_RecordFileLoad::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

// Qt Test calls this after a failed run too, so a check that returns early can't leave its zone to
// the next run.
void tst_RecordFileLoad::cleanup()
{
    if (m_zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_zone);
    ::tzset();
}

void tst_RecordFileLoad::timesAreTheLocalTimesStored_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("texts");
    // Times the clocks show twice, in the hour they are put back: either instant is right.
    QTest::addColumn<QStringList>("twice");

    // Chosen around the Berlin changes of 2024: 02:30 on 31 March does not exist there, and 02:30
    // on 27 October comes twice. Under UTC each of these times exists exactly once.
    const QStringList days { "20240330 23:59:59", "20240331 00:00:00", "20240331 01:59:59",
        "20240331 02:30:00", "20240331 03:00:00", "20240331 23:59:59", "20241027 01:30:00",
        "20241027 02:30:00", "20241027 03:30:00", "20240615 12:00:00" };
    QTest::newRow("UTC") << QByteArray("UTC") << days << QStringList();
    QTest::newRow("zone with summer time")
        << QByteArray("Europe/Berlin") << days << QStringList { "20241027 02:30:00" };
    // St. John's changes its clocks on other days, so its own skipped time (10 March, 02:30) and
    // repeated time (3 November, 01:30) are added.
    QTest::newRow("half-hour zone") << QByteArray("America/St_Johns")
                                    << (days + QStringList { "20240310 02:30:00", "20241103 01:30:00" })
                                    << QStringList { "20241103 01:30:00" };
}

void tst_RecordFileLoad::timesAreTheLocalTimesStored()
{
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, twice);
    // Switched before the rows are loaded, so the manager's times and the expected ones below are
    // worked out in the same zone.
    qputenv("TZ", zone);
    ::tzset();

    QTemporaryDir dir;
    for (int i = 0; i < texts.size(); ++i) {
        // Each row gets a real file, because the manager leaves out rows whose file is missing.
        const QString path = dir.filePath(QStringLiteral("%1.kvr").arg(i));
        QVERIFY(touch(path));
        // The ID is the index plus one, so `row->ID - 1` finds the text again whatever order the
        // manager lists its rows in.
        QVERIFY(insertRow(i + 1, path, texts.at(i), texts.at(i), texts.at(i)));
    }
    KVLocalRecordFileInfosMng manager;
    QCOMPARE(manager.rows.size(), texts.size());
    for (const KVLocalRecordFileInfo* row : std::as_const(manager.rows)) {
        const QString text = texts.at(row->ID - 1);
        // As the table's own reader always made them: the stored digits as a local time.
        const QDateTime local(QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd")),
            QTime::fromString(text.mid(9), QStringLiteral("hh:mm:ss")));
        QCOMPARE(row->timesSaved, local.isValid());
        for (const QDateTime& time : { row->SaveTime, row->StartTime, row->EndTime }) {
            // A time the clocks skipped stays as invalid as it always was.
            QCOMPARE(time.isValid(), local.isValid());
            QCOMPARE(time.toString(TimeFormat), local.toString(TimeFormat));
            // 02:30 on 27 October in Berlin is one instant at UTC+2 and another at UTC+1. Both
            // show the same digits, so only the instant and offset checks are left out.
            if (twice.contains(text))
                continue;
            QCOMPARE(time.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
            QCOMPARE(time.offsetFromUtc(), local.offsetFromUtc());
        }
    }
}

// IDs follow the order of the path list: 1 present, 2 gone, 3 link, 4 dangling, 5 folder, 6
// missing folder, 7 and 8 other spellings of present and gone.
void tst_RecordFileLoad::keepsExactlyTheRowsWhoseFilesAreThere()
{
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("present.kvr"));
    const QString gone = dir.filePath(QStringLiteral("gone.kvr"));
    const QString link = dir.filePath(QStringLiteral("link.kvr"));
    const QString dangling = dir.filePath(QStringLiteral("dangling.kvr"));
    const QString folderAsFile = dir.filePath(QStringLiteral("sub"));
    const QString unmounted = QStringLiteral("/nonexistent-volume/cam/file.kvr");
    QVERIFY(touch(present));
    QVERIFY(QFile::link(present, link));
    // Linking to a file that was never created gives a link that is there while its target is not.
    QVERIFY(QFile::link(gone, dangling));
    QVERIFY(QDir().mkpath(folderAsFile));
    const QString time = QStringLiteral("20240101 10:00:00");
    int id = 0;
    for (const QString& path : { present, gone, link, dangling, folderAsFile, unmounted,
             dir.path() + QStringLiteral("/./present.kvr"), dir.path() + QStringLiteral("//gone.kvr") })
        QVERIFY(insertRow(++id, path, time, time, time));

    KVLocalRecordFileInfosMng manager;
    QList<qint64> kept;
    for (const KVLocalRecordFileInfo* row : std::as_const(manager.rows))
        kept.append(row->ID);
    // The folder (5) is kept, so a path need only exist. The dangling link (4) counts as gone, and
    // the spelling with "/./" (7) still finds its file.
    QCOMPARE(kept, (QList<qint64> { 1, 3, 5, 7 }));
    // Rows of files gone from a folder that is there are dropped; those of a missing folder stay.
    QCOMPARE(storedIds(), (QList<qint64> { 1, 3, 5, 6, 7 }));
}

QTEST_MAIN(tst_RecordFileLoad)
#include "tst_recordfileload.moc"
