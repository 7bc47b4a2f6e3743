/*
 * Checks how FileSearch names record files while they are written and how it repairs those left
 * unfinished. Real streams are made with KVVideoFileWriter, cut 40 bytes short, written back under
 * a writing name and handed to the recovery. The results are judged by counting pictures and by
 * comparing with the uncut stream: a repaired file must be an unchanged beginning of it that ends
 * where a new unit starts.
 */
#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "kvvideofilewriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// Record files a run left under their writing names: recordings are cut back to their last whole
// picture and named as finished ones, unfinished downloads are removed.

namespace {

// The two names differ in the code after the names part, 5 for the recording and 257 for the
// download. That is what decides between keeping and removing, as the test gives both files the
// same content.
const QString Recording = QStringLiteral("Yard_Gate 1_5_3_7_20260310100000");
const QString Download = QStringLiteral("Yard_Gate 1_257_3_7_20260310110000");

// Pictures of an elementary stream: slices whose first macroblock is 0.
int picturesIn(const QByteArray& data)
{
    int pictures = 0;
    for (qsizetype i = 0; i + 3 < data.size(); ++i) {
        // A four-byte start code 00 00 00 01 is met here too, one byte later, at its last three
        // bytes.
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            // The low five bits are the H.264 unit type: 1 is a slice of an ordinary picture, 5
            // one of an IDR picture. 0x65 & 0x1f gives 5, while 0x67 gives 7, a parameter set that
            // is not counted.
            const int type = data[i + 3] & 0x1f;
            // The slice header opens with its first macroblock number in Exp-Golomb code, where 0
            // is the single bit 1. A set top bit therefore marks the first slice of a picture, and
            // further slices of it are not counted again.
            pictures += (type == 1 || type == 5) && i + 4 < data.size() && (data[i + 4] & 0x80) ? 1 : 0;
            // Together with the loop's own step this passes the three bytes of the start code.
            i += 2;
        }
    }
    return pictures;
}

// Writes the given number of frames and returns the file's bytes, leaving the file in place. A
// failure gives an empty array, which the callers notice by counting pictures.
QByteArray elementaryStream(const QString& path, int frames)
{
    {
        // The block ends the writer before the file is read back, so everything it held is on disk
        // by then.
        KVVideoFileWriter writer;
        if (!writer.open(path, 160, 120, 10))
            return QByteArray();
        QImage frame(160, 120, QImage::Format_RGB32);
        for (int i = 0; i < frames; ++i) {
            // Each frame gets another hue, 30 degrees on, so following pictures differ.
            frame.fill(QColor::fromHsv(i * 30 % 360, 200, 200));
            // Steps of 100000 microseconds match the 10 frames per second given to open().
            if (!writer.writeFrame(frame, 1773475200LL * 1000000 + i * 100000))
                return QByteArray();
        }
        writer.close();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_FileSearchRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writingNamesRoundTrip_data();
    void writingNamesRoundTrip();
    void cutRecordingIsKeptWholeAndDownloadIsRemoved();
    void cutIsFoundFromTheEndOfTheFile_data();
    void cutIsFoundFromTheEndOfTheFile();
};

void tst_FileSearchRecovery::writingNamesRoundTrip_data()
{
    QTest::addColumn<QString>("finished");
    QTest::addColumn<QString>("writing");
    // The mark goes before the last suffix only, so dots in folder and names stay as they are.
    QTest::newRow("record") << "/r/20260310/a_b_5_1_2_20260310100000.264"
                            << "/r/20260310/a_b_5_1_2_20260310100000.part.264";
    QTest::newRow("dotted names") << "/r/x.y/a.b_c_5_1_2_1.avi"
                                  << "/r/x.y/a.b_c_5_1_2_1.part.avi";
}

void tst_FileSearchRecovery::writingNamesRoundTrip()
{
    QFETCH(QString, finished);
    QFETCH(QString, writing);
    QCOMPARE(FileSearch::writingPathFor(finished), writing);
    QVERIFY(FileSearch::isWritingPath(writing));
    QVERIFY(!FileSearch::isWritingPath(finished));
    QCOMPARE(FileSearch::finishedPathFor(writing), finished);
    // A name without the mark passes through unchanged, so callers need not test for it first.
    QCOMPARE(FileSearch::finishedPathFor(finished), finished);
}

void tst_FileSearchRecovery::cutRecordingIsKeptWholeAndDownloadIsRemoved()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("20260310")));
    const QDir dated(root.filePath(QStringLiteral("20260310")));

    // A recording killed in the middle of its sixth picture.
    const QString recording = dated.filePath(Recording + QStringLiteral(".part.264"));
    const QByteArray whole = elementaryStream(recording, 6);
    QCOMPARE(picturesIn(whole), 6);
    // Removes 40 bytes from the end, which lie in the sixth picture; the five before it stay
    // complete.
    const QByteArray cut = whole.left(whole.size() - 40);
    {
        // Closed at the end of the block, so the copies made below get all the bytes.
        QFile file(recording);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(cut), cut.size());
    }
    // Downloads cut short, in both formats, and a finished file beside them.
    const QString download = dated.filePath(Download + QStringLiteral(".part.264"));
    QVERIFY(QFile::copy(recording, download));
    const QString avi = dated.filePath(Download + QStringLiteral("_001.part.avi"));
    QVERIFY(QFile::copy(recording, avi));
    // Has the same cut content but a finished name, so only the name can save it from being
    // removed.
    const QString finishedBefore = dated.filePath(Download + QStringLiteral("_002.264"));
    QVERIFY(QFile::copy(recording, finishedBefore));

    // Only the root is passed; the files lie in its dated subfolder. The returned list names kept
    // recordings by their finished paths and leaves out the removed downloads.
    const QStringList kept = FileSearch::recoverCutRecordFiles({ root.path() });
    const QString finished = dated.filePath(Recording + QStringLiteral(".264"));
    QCOMPARE(kept, QStringList { finished });
    QVERIFY(!QFile::exists(recording));
    QVERIFY(!QFile::exists(download));
    QVERIFY(!QFile::exists(avi));
    QVERIFY(QFile::exists(finishedBefore));

    // The picture cut short is gone, the five before it are whole.
    QFile repaired(finished);
    QVERIFY(repaired.open(QIODevice::ReadOnly));
    const QByteArray data = repaired.readAll();
    QCOMPARE(picturesIn(data), 5);
    // Recovery may only shorten: what is left must match the original stream byte for byte.
    QVERIFY(whole.startsWith(data));
    QVERIFY(data.size() < cut.size());
    // The next unit of the whole stream starts where the file ends.
    QVERIFY(whole.mid(data.size(), 4) == QByteArray("\x00\x00\x00\x01", 4)
        || whole.mid(data.size(), 3) == QByteArray("\x00\x00\x01", 3));

    // A second start finds nothing more to do.
    QVERIFY(FileSearch::recoverCutRecordFiles({ root.path() }).isEmpty());
    // Having lost its writing name, the file is no longer a candidate and is not trimmed again.
    QCOMPARE(QFileInfo(finished).size(), qint64(data.size()));
}

void tst_FileSearchRecovery::cutIsFoundFromTheEndOfTheFile_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<qint64>("tailBytes");
    QTest::addColumn<bool>("trimmed");
    QTest::addColumn<int>("picturesLeft");
    // Ends read of a few bytes (inside the cut picture), of part of a picture, and of more than
    // the file.
    for (const qint64 tail : { qint64(16), qint64(700), qint64(1) << 20 }) {
        QTest::addRow("six pictures, %lld bytes from the end", tail) << 6 << tail << true << 5;
        // With no whole picture before it, the cut one is kept, and the call still reports true.
        QTest::addRow("one picture, %lld bytes from the end", tail) << 1 << tail << true << 1;
    }
    // A start code with a parameter set but no picture: nothing to cut back to, hence false.
    QTest::newRow("nothing but a start") << 0 << qint64(16) << false << 0;
}

void tst_FileSearchRecovery::cutIsFoundFromTheEndOfTheFile()
{
    QFETCH(int, pictures);
    QFETCH(qint64, tailBytes);
    QFETCH(bool, trimmed);
    QFETCH(int, picturesLeft);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString path = root.filePath(Recording + QStringLiteral(".part.264"));
    // The length is given because the bytes begin with zeros; taken as a C string they would make
    // an empty array.
    QByteArray whole
        = pictures > 0 ? elementaryStream(path, pictures) : QByteArray("\x00\x00\x00\x01\x67", 5);
    QCOMPARE(picturesIn(whole), pictures);
    const QByteArray cut = whole.left(whole.size() - (pictures > 0 ? 40 : 0));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(cut), cut.size());
    }
    // The second argument is how much of the end is read first. With 16 bytes no start of the
    // sixth picture is in reach, so the search has to go further back by itself.
    QCOMPARE(FileSearch::trimToLastWholePicture(path, tailBytes), trimmed);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    QCOMPARE(picturesIn(data), picturesLeft);
    QVERIFY(cut.startsWith(data));
    // With one picture nothing was dropped, so no following unit can be expected at the end of the
    // file.
    if (picturesLeft < pictures)
        QVERIFY(whole.mid(data.size(), 4) == QByteArray("\x00\x00\x00\x01", 4)
            || whole.mid(data.size(), 3) == QByteArray("\x00\x00\x01", 3));
}

QTEST_GUILESS_MAIN(tst_FileSearchRecovery)
#include "tst_filesearchrecovery.moc"
