/*
 * Checks how FileSearch finds the thumbnail of a record file and when it has the adapter library
 * make one. Companion pictures beside the record are looked for first; only if there is none and
 * creation is allowed does a library call follow. The library is initialised once for all tests
 * and its recorded calls are counted to tell a found picture from a made one. The tests share one
 * temporary folder, so each uses file names of its own.
 */
#include "common/filesearch.h"
#include "kvvideofilewriter.h"
#include "qkvadaptercontrol.h"
#include "qkvosadapter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// Thumbnails of record files: the companion picture beside the file, else one the library makes.

namespace {

// Makes a short video the library can really decode: five green frames of 64 x 48, the size the
// thumbnail is later expected to have.
bool writeRecord(const QString& path)
{
    KVVideoFileWriter writer;
    if (!writer.open(path, 64, 48, 10))
        return false;
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::green);
    for (int i = 0; i < 5; ++i) {
        if (!writer.writeFrame(frame, 1773475200LL * 1000000 + i * 100000))
            return false;
    }
    writer.close();
    return true;
}

// One byte is enough for a file that only has to exist; as a record it cannot be decoded.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1;
}

// Counts the picture requests since init() last cleared the list, whether they succeeded or not.
int libraryCalls()
{
    return int(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterCreatePicbylocalFile")).size());
}

} // namespace

class tst_FileSearchThumbnails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void companionOrder_data();
    void companionOrder();
    void withoutCreateTheLibraryIsNotAsked();
    void createdOnceThenFound();
    void unreadableRecordGivesNoPath();
    void tooLongPathIsNotHandedOver();

private:
    // Removed with everything in it when the test object goes.
    QTemporaryDir m_dir;
};

void tst_FileSearchThumbnails::initTestCase()
{
    QCOMPARE(QKVAdapterInit(), 0);
}

void tst_FileSearchThumbnails::cleanupTestCase()
{
    QKVAdapterRelease();
}

// Qt Test calls this before each test function and each data row, so call counts start from zero
// every time.
void tst_FileSearchThumbnails::init()
{
    KVAdapterControl::clearCalls();
}

void tst_FileSearchThumbnails::companionOrder_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");
    // The files are created in the reverse of the expected order, so neither the first one made
    // nor the first one listed can win by chance.
    QTest::newRow("png before all") << QStringList { "jpg", "tiff", "bmp", "png" } << QStringLiteral("png");
    QTest::newRow("bmp before tiff and jpg") << QStringList { "jpg", "tiff", "bmp" } << QStringLiteral("bmp");
    QTest::newRow("tiff before jpg") << QStringList { "jpg", "tiff" } << QStringLiteral("tiff");
    QTest::newRow("jpg alone") << QStringList { "jpg" } << QStringLiteral("jpg");
    QTest::newRow("other suffixes do not count") << QStringList { "jpeg", "gif" } << QString();
}

void tst_FileSearchThumbnails::companionOrder()
{
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    // A folder per row keeps the pictures of earlier rows out of sight.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(QDir().mkpath(folder));
    const QString record = QDir(folder).filePath(QStringLiteral("Yard_Cam_5_1_2_20310314080000.264"));
    QVERIFY(touch(record));
    for (const QString& suffix : present)
        QVERIFY(touch(record.chopped(3) + suffix));
    // Creation is off, so an empty result means that no companion was found.
    const QString found = FileSearch::thumbnailForRecord(record, false);
    // Cutting three characters takes "264" away and leaves the dot for the new suffix.
    QCOMPARE(found, expected.isEmpty() ? QString() : record.chopped(3) + expected);
}

void tst_FileSearchThumbnails::withoutCreateTheLibraryIsNotAsked()
{
    const QString record = m_dir.filePath(QStringLiteral("plain.264"));
    QVERIFY(writeRecord(record));
    QCOMPARE(FileSearch::thumbnailForRecord(record, false), QString());
    QCOMPARE(libraryCalls(), 0);
    // Looking alone must leave no picture behind either.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("plain.png"))));
}

void tst_FileSearchThumbnails::createdOnceThenFound()
{
    const QString record = m_dir.filePath(QStringLiteral("made.264"));
    QVERIFY(writeRecord(record));
    const QString picture = m_dir.filePath(QStringLiteral("made.png"));
    // The new picture takes the record's base name with png, the suffix that comes first among
    // companions.
    QCOMPARE(FileSearch::thumbnailForRecord(record, true), picture);
    QCOMPARE(libraryCalls(), 1);
    QCOMPARE(QImage(picture).size(), QSize(64, 48));
    QCOMPARE(FileSearch::thumbnailForRecord(record, true), picture);
    // Still one call: the picture made before is now found as a companion.
    QCOMPARE(libraryCalls(), 1);
}

void tst_FileSearchThumbnails::unreadableRecordGivesNoPath()
{
    const QString record = m_dir.filePath(QStringLiteral("junk.264"));
    QVERIFY(touch(record));
    QCOMPARE(FileSearch::createThumbnail(record), QString());
    QCOMPARE(FileSearch::thumbnailForRecord(record, true), QString());
    // One call from each of the two lines above: a failure is not remembered, so the next request
    // asks the library again.
    QCOMPARE(libraryCalls(), 2);
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("junk.png"))));
}

void tst_FileSearchThumbnails::tooLongPathIsNotHandedOver()
{
    // The field holds 259 bytes; a path cut there would name another file.
    const QString record = m_dir.filePath(QString(300, QLatin1Char('r')) + QStringLiteral(".264"));
    // The record need not exist here: with 300 letters in the name alone the path cannot fit, and
    // the request is dropped before the library is called.
    QCOMPARE(FileSearch::createThumbnail(record), QString());
    QCOMPARE(libraryCalls(), 0);
}

QTEST_GUILESS_MAIN(tst_FileSearchThumbnails)
#include "tst_filesearchthumbnails.moc"
