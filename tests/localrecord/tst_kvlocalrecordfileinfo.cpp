/*
 * Tests KVLocalRecordFileInfosMng against a fresh database, comparing the rows it holds in memory
 * with the table, which the column helper reads directly. Constructing a manager loads the table,
 * so the loading tests first lay out rows and files as an earlier run would have left them and
 * then construct one. The remaining tests start from an empty table and follow rows through
 * creation, closing and removal. Most of their paths, such as /r/a.kvr, name files that the tests
 * never make.
 */
#include "kvtestsupport.h"

#include "common/kvdatabase.h"
#include "devices/kvgroupchannel.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "platform/adapter/kvvideofilewriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The index of record files: what survives a start, and which row a closed file's times reach.

class tst_KVLocalRecordFileInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void quotedPathSurvives();
    void loadDropsOnlyFilesOfPresentFolders();
    void loadNamesWhatARunLeftUnderItsWritingName_data();
    void loadNamesWhatARunLeftUnderItsWritingName();
    void loadLooksForWritingFilesOnlyWhereRecordsLie();
    void closesFillTheirOwnRows();
    void uninsertedCloseTouchesNoOtherRow();
    void zeroTimesStayEmpty();
    void oldestTiesByListOrder();
    void removeDeletesByIdEvenWhenNotListed();

private:
    static bool exec(const QString& statement);
    static QString column(qint64 id, const QString& name);
    static std::unique_ptr<KVGroupChannel> channel(qint64 id);
    static bool writeRecording(const QString& path, int pictures);
};

bool tst_KVLocalRecordFileInfo::exec(const QString& statement)
{
    KVDatabase db;
    return db.query().exec(statement);
}

QString tst_KVLocalRecordFileInfo::column(qint64 id, const QString& name)
{
    // A column name cannot be bound as a value, so it is joined into the statement; callers pass
    // literals. The ID is bound.
    KVDatabase db;
    QSqlQuery& query = db.query();
    query.prepare(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM TLocalRecordFileInfo WHERE ID = ?"));
    query.addBindValue(id);
    // A missing row, an SQL NULL and an empty text give three different results, so a test can
    // tell them apart. A statement that fails, for example on an unknown column, also reads as <no
    // row>.
    if (!query.exec() || !query.next())
        return QStringLiteral("<no row>");
    return query.value(0).isNull() ? QStringLiteral("<null>") : query.value(0).toString();
}

std::unique_ptr<KVGroupChannel> tst_KVLocalRecordFileInfo::channel(qint64 id)
{
    auto made = std::make_unique<KVGroupChannel>();
    made->ID = id;
    // The device ID is derived from the channel's so that the two cannot be confused: channel 1
    // belongs to device 101.
    made->GroupDeviceID = 100 + id;
    return made;
}

// A recording of a few pictures as the scheduled recorder writes it.
bool tst_KVLocalRecordFileInfo::writeRecording(const QString& path, int pictures)
{
    KVVideoFileWriter writer;
    if (!writer.open(path, 64, 48, 5))
        return false;
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int i = 0; i < pictures; ++i) {
        // A different hue for each picture. Hues end at 359, so nine pictures are the limit: the
        // ninth has 320 and a tenth would have 360.
        picture.fill(QColor::fromHsv(i * 40, 200, 200));
        // Pictures lie 200000 apart, five to every 1000000, in step with the 5 given to open. The
        // LL suffix makes the product 64 bits wide; it would not fit in 32.
        if (!writer.writeFrame(picture, 1773136800LL * 1000000 + i * 200000))
            return false;
    }
    // Closing here lets callers measure, cut or copy the file as soon as this returns.
    writer.close();
    return true;
}

void tst_KVLocalRecordFileInfo::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
}

void tst_KVLocalRecordFileInfo::init()
{
    QString error;
    // An empty table for each test lets them insert fixed IDs such as 1 and 5 without a clash.
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

void tst_KVLocalRecordFileInfo::quotedPathSurvives()
{
    QTemporaryDir dir;
    // A quote in the folder and in the file name would end an SQL string early if the path were
    // pasted into a statement.
    const QString path = dir.filePath(QStringLiteral("O'Brien's cam/ch'1.kvr"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The file has to exist, because loading drops a row whose file is missing from a folder that
    // is there.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    {
        // This manager is gone before the next one loads, so the second stands for a restart and
        // sees just what reached the database.
        KVLocalRecordFileInfosMng manager;
        auto ch = channel(1);
        KVLocalRecordFileInfo* row = manager.createRecordFile(ch.get(), path);
        QVERIFY(row);
        QCOMPARE(manager.rows, QList<KVLocalRecordFileInfo*>{row});
        QCOMPARE(row->GroupDevId, 101);
    }
    KVLocalRecordFileInfosMng reloaded;
    QCOMPARE(reloaded.rows.size(), 1);
    QCOMPARE(reloaded.rows[0]->filePath, path);
    QVERIFY(!reloaded.rows[0]->timesSaved);
}

void tst_KVLocalRecordFileInfo::loadDropsOnlyFilesOfPresentFolders()
{
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone.kvr"));
    // Here the folder is missing as well, as when a volume is not mounted. The file may come back,
    // so its row must stay in the table.
    const QString unmounted = QStringLiteral("/nonexistent-volume/cam/file.kvr");
    {
        KVDatabase db;
        QSqlQuery& insert = db.query();
        // The unreadable times check that loading copes with text that is not a date.
        insert.prepare(QStringLiteral("INSERT INTO TLocalRecordFileInfo (ID, ChannelId, filePath, SaveTime, StartTime, "
                                      "EndTime) VALUES (1, 1, ?, '20240101 10:00:00', 'bad', ''), "
                                      "(2, 1, ?, 'garbage', '', '')"));
        insert.addBindValue(gone);
        insert.addBindValue(unmounted);
        QVERIFY(insert.exec());
    }
    KVLocalRecordFileInfosMng manager;
    // Neither row is listed, but only the one in the existing folder has been deleted from the
    // table.
    QVERIFY(manager.rows.isEmpty());
    QCOMPARE(column(1, QStringLiteral("filePath")), QStringLiteral("<no row>"));
    QCOMPARE(column(2, QStringLiteral("filePath")), unmounted);
}

void tst_KVLocalRecordFileInfo::loadNamesWhatARunLeftUnderItsWritingName_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<bool>("kept");
    QTest::newRow("pictures, the last one cut") << 4 << true;
    QTest::newRow("no whole picture") << 0 << false;
}

// A run ended while the recorder wrote a file: the file lies under its writing name and its row
// has no times. The next start keeps what it holds whole under the row's name, or drops both.
void tst_KVLocalRecordFileInfo::loadNamesWhatARunLeftUnderItsWritingName()
{
    QFETCH(int, pictures);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Yard_Gate 1_131073_3_7_20260310100000.264"));
    // The writing name differs from the row's by .part before the extension.
    const QString writing = dir.filePath(QStringLiteral("Yard_Gate 1_131073_3_7_20260310100000.part.264"));
    if (pictures > 0) {
        QVERIFY(writeRecording(writing, pictures));
    } else {
        QFile file(writing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given because the data begins with a zero byte, at which a plain C string
        // would end. The file object closes at the end of this block, so the size read below
        // includes these bytes.
        file.write(QByteArray("\x00\x00\x00\x01\x67", 5));
    }
    const qint64 written = QFileInfo(writing).size();
    // Taking 40 bytes off the end leaves the last picture incomplete. The file without pictures
    // keeps its size.
    QVERIFY(QFile::resize(writing, written - (pictures > 0 ? 40 : 0)));
    {
        KVDatabase db;
        QSqlQuery& insert = db.query();
        insert.prepare(
            QStringLiteral("INSERT INTO TLocalRecordFileInfo (ID, ChannelId, filePath, SaveTime, StartTime, "
                           "EndTime) VALUES (5, 7, ?, '20260310 10:00:00', '', '')"));
        // The row holds the final name, under which no file exists yet.
        insert.addBindValue(path);
        QVERIFY(insert.exec());
    }
    KVLocalRecordFileInfosMng manager;
    // The writing name disappears in both cases, through the rename or the removal.
    QVERIFY(!QFile::exists(writing));
    QCOMPARE(manager.rows.size(), kept ? 1 : 0);
    QCOMPARE(QFile::exists(path), kept);
    QCOMPARE(column(5, QStringLiteral("filePath")), kept ? path : QStringLiteral("<no row>"));
    if (kept) {
        QCOMPARE(manager.rows.first()->filePath, path);
        // Recovering the file does not supply times, so the row still counts as unsaved.
        QVERIFY(!manager.rows.first()->timesSaved);
        // The incomplete picture has to go as a whole. A plain rename of the cut file would leave
        // exactly written - 40 bytes.
        QVERIFY(QFileInfo(path).size() < written - 40);
    }
}

// Files under a writing name that no row names are looked for beside the indexed files, never in
// the folders around them, where other programs' files and other runs' recordings lie.
void tst_KVLocalRecordFileInfo::loadLooksForWritingFilesOnlyWhereRecordsLie()
{
    QTemporaryDir top;
    const QDir day(top.filePath(QStringLiteral("records/2026-03-10")));
    QVERIFY(day.mkpath(QStringLiteral(".")));
    // This complete file and its row make the day folder one that holds records, and so one to
    // search.
    const QString indexed = day.filePath(QStringLiteral("Yard_Gate 1_131073_3_7_20260310090000.264"));
    QVERIFY(writeRecording(indexed, 2));
    {
        KVDatabase db;
        QSqlQuery& insert = db.query();
        insert.prepare(QStringLiteral("INSERT INTO TLocalRecordFileInfo (ID, ChannelId, filePath, SaveTime, "
                                      "StartTime, EndTime) VALUES (1, 7, ?, '20260310 09:00:00', '', '')"));
        insert.addBindValue(indexed);
        QVERIFY(insert.exec());
    }
    const QString rowless = day.filePath(QStringLiteral("Yard_Gate 1_131073_3_7_20260310100000.part.264"));
    QVERIFY(writeRecording(rowless, 4));
    // Cut before it is copied, so the three files have the same content and differ in place and
    // name alone.
    QVERIFY(QFile::resize(rowless, QFileInfo(rowless).size() - 40));
    // In the folder above the record files' and in a folder beside theirs.
    const QString above
        = top.filePath(QStringLiteral("records/Yard_Gate 1_131073_3_7_20260310110000.part.264"));
    QVERIFY(QFile::copy(rowless, above));
    QVERIFY(QDir(top.path()).mkpath(QStringLiteral("records/elsewhere")));
    const QString beside = top.filePath(QStringLiteral("records/elsewhere/notes.part.txt"));
    QVERIFY(QFile::copy(rowless, beside));

    KVLocalRecordFileInfosMng manager;
    QStringList paths;
    for (const KVLocalRecordFileInfo* row : std::as_const(manager.rows))
        paths << row->filePath;
    const QString repaired = day.filePath(QStringLiteral("Yard_Gate 1_131073_3_7_20260310100000.264"));
    // The recovered file has gained a row of its own, listed after the one loaded from the table.
    QCOMPARE(paths, (QStringList { indexed, repaired }));
    QVERIFY(!QFile::exists(rowless));
    QVERIFY(QFile::exists(above));
    QVERIFY(QFile::exists(beside));
}

void tst_KVLocalRecordFileInfo::closesFillTheirOwnRows()
{
    KVLocalRecordFileInfosMng manager;
    auto ch = channel(3);
    KVLocalRecordFileInfo* first = manager.createRecordFile(ch.get(), QStringLiteral("/r/a.kvr"));
    // The call names a channel and no row, so the manager has to find the row this close belongs
    // to. The times are in microseconds: this file lasts 60 seconds, and the next starts 40
    // seconds after it ends.
    manager.saveFileTimes(ch.get(), 1'700'000'000'000'000, 1'700'000'060'000'000);
    KVLocalRecordFileInfo* second = manager.createRecordFile(ch.get(), QStringLiteral("/r/b.kvr"));
    manager.saveFileTimes(ch.get(), 1'700'000'100'000'000, 1'700'000'160'000'000);
    QVERIFY(first->timesSaved);
    QVERIFY(second->timesSaved);
    // Had the second close reached the first row again, this order would not hold.
    QVERIFY(first->EndTime < second->StartTime);
    // The table keeps times as text in this format, so the comparison covers the conversion too.
    QCOMPARE(column(first->ID, QStringLiteral("StartTime")), first->StartTime.toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
    QCOMPARE(column(second->ID, QStringLiteral("EndTime")), second->EndTime.toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
}

void tst_KVLocalRecordFileInfo::uninsertedCloseTouchesNoOtherRow()
{
    KVLocalRecordFileInfosMng manager;
    auto ch = channel(4);
    // An older file of the channel whose times were never saved (the program stopped).
    KVLocalRecordFileInfo* older = manager.createRecordFile(ch.get(), QStringLiteral("/r/old.kvr"));
    // From here on the database refuses every insert into the table, while updates still work, so
    // a close could still reach the older row.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TLocalRecordFileInfo "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // A row the database refused is neither handed out (to be announced and indexed) nor kept.
    const qsizetype listed = manager.rows.size();
    QVERIFY(!manager.createRecordFile(ch.get(), QStringLiteral("/r/new.kvr")));
    QCOMPARE(manager.rows.size(), listed);
    // These times belong to the refused file. The older row is the channel's only one without
    // times, so picking any unsaved row of the channel would fill it wrongly.
    manager.saveFileTimes(ch.get(), 1'700'000'000'000'000, 1'700'000'060'000'000);
    QVERIFY(!older->timesSaved);
    QCOMPARE(column(older->ID, QStringLiteral("StartTime")), QString());
}

void tst_KVLocalRecordFileInfo::zeroTimesStayEmpty()
{
    KVLocalRecordFileInfosMng manager;
    auto ch = channel(5);
    KVLocalRecordFileInfo* row = manager.createRecordFile(ch.get(), QStringLiteral("/r/z.kvr"));
    // A start and end of zero mean that no times are known. They must not be stored as a date in
    // 1970, and the row stays unsaved.
    manager.saveFileTimes(ch.get(), 0, 0);
    QVERIFY(!row->timesSaved);
    QVERIFY(row->StartTime.isNull());
    QCOMPARE(column(row->ID, QStringLiteral("StartTime")), QString());
    QCOMPARE(column(row->ID, QStringLiteral("EndTime")), QString());
}

void tst_KVLocalRecordFileInfo::oldestTiesByListOrder()
{
    KVLocalRecordFileInfosMng manager;
    // An empty list gives null.
    QVERIFY(!manager.oldestRecordFile());
    const QDateTime when(QDate(2024, 5, 1), QTime(8, 0));
    QList<KVLocalRecordFileInfo*> made;
    // Saved at 08:01, 08:00 and 08:00. The last two tie as oldest, and the one listed first wins,
    // which is made[1].
    for (const QDateTime& saved : {when.addSecs(60), when, when}) {
        auto* row = new KVLocalRecordFileInfo;
        row->SaveTime = saved;
        QVERIFY(manager.insertRecordFile(row));
        made.append(row);
    }
    QCOMPARE(manager.oldestRecordFile(), made[1]);
}

void tst_KVLocalRecordFileInfo::removeDeletesByIdEvenWhenNotListed()
{
    KVLocalRecordFileInfosMng manager;
    auto* listed = new KVLocalRecordFileInfo;
    QVERIFY(manager.insertRecordFile(listed));
    // The ID is read beforehand because the row is not to be touched after its removal.
    const qint64 listedId = listed->ID;
    QVERIFY(manager.removeRecordFile(listed));
    QVERIFY(manager.rows.isEmpty());
    QCOMPARE(column(listedId, QStringLiteral("ID")), QStringLiteral("<no row>"));

    // This row lives on the stack and was inserted through the table class, so the manager does
    // not list it. Removal has to find it by its ID and must not delete the object, whose ID is
    // read again below.
    KVLocalRecordFileInfo outside;
    QVERIFY(KVLocalRecordFileInfoTable().insert(&outside));
    QVERIFY(manager.removeRecordFile(&outside));
    QCOMPARE(column(outside.ID, QStringLiteral("ID")), QStringLiteral("<no row>"));
}

QTEST_MAIN(tst_KVLocalRecordFileInfo)
#include "tst_kvlocalrecordfileinfo.moc"
