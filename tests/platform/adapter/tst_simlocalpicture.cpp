/*
 * Puts a good record file, a broken one or none at all into a temporary directory, asks the
 * library for a PNG of it and checks both the return code and what then lies on disk. request()
 * packs the two paths into the fixed fields of the call. The library is initialised and released
 * around each test, so only the directory is shared between them.
 */
#include "kvvideofilewriter.h"
#include "qkvadaptercontrol.h"
#include "qkvosadapter.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

// The library's picture of a local record file: made before the call returns, only of a file the
// library can read.

class tst_SimLocalPicture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pictureOfTheFirstKeyFrame();
    void noPictureOfAnUnreadableFile_data();
    void noPictureOfAnUnreadableFile();
    void fieldsWithoutEndAreRefused();

private:
    static RecordThumbnailRequest request(const QByteArray& record, const QByteArray& picture);
    QTemporaryDir m_dir;
};

void tst_SimLocalPicture::init()
{
    QCOMPARE(QKVAdapterInit(), 0);
}

void tst_SimLocalPicture::cleanup()
{
    QKVAdapterRelease();
}

RecordThumbnailRequest tst_SimLocalPicture::request(const QByteArray& record, const QByteArray& picture)
{
    RecordThumbnailRequest r;
    // The zero fill ends each path, since only its own bytes are copied, at most 259 of them.
    std::memset(&r, 0, sizeof(r));
    std::memcpy(r.recordPath, record.constData(), size_t(qMin<qsizetype>(record.size(), 259)));
    std::memcpy(r.picturePath, picture.constData(), size_t(qMin<qsizetype>(picture.size(), 259)));
    return r;
}

void tst_SimLocalPicture::pictureOfTheFirstKeyFrame()
{
    const QString record = m_dir.filePath(QStringLiteral("door.264"));
    {
        KVVideoFileWriter writer;
        QVERIFY(writer.open(record, 96, 64, 10));
        QImage frame(96, 64, QImage::Format_RGB32);
        for (int i = 0; i < 12; ++i) {
            // Only frame 0 is red and the eleven after it are blue, so the colour of the picture
            // tells which frame it was made from.
            frame.fill(i == 0 ? QColor(220, 30, 30) : QColor(30, 30, 220));
            // Times are in microseconds; a step of 100000 matches the ten frames per second given
            // to open().
            QVERIFY(writer.writeFrame(frame, 1773475200LL * 1000000 + i * 100000));
        }
        writer.close();
    }
    const QString picture = m_dir.filePath(QStringLiteral("door.png"));
    const RecordThumbnailRequest r = request(record.toUtf8(), picture.toUtf8());
    KVAdapterControl::clearCalls();
    QCOMPARE(QKVAdapterCreatePicbylocalFile(&r), KVAdapterSuccess);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterCreatePicbylocalFile")).size(), 1);
    const QImage image(picture, "PNG");
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(96, 64));
    const QColor centre = image.pixelColor(48, 32);
    // Video coding shifts colours a little, so the check uses wide limits instead of 220, 30, 30.
    // A blue frame, with red near 30, would still fail.
    QVERIFY2(centre.red() > 150 && centre.blue() < 100, qPrintable(centre.name()));
}

void tst_SimLocalPicture::noPictureOfAnUnreadableFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not video") << QByteArray("this is no record file at all", 29);
    // Just the eight-byte PNG signature: the start of a known picture format must not pass for a
    // record.
    QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n", 8);
}

void tst_SimLocalPicture::noPictureOfAnUnreadableFile()
{
    QFETCH(QByteArray, content);
    const QString record = m_dir.filePath(QStringLiteral("broken.264"));
    // All rows use the same name, so a file left by an earlier row would spoil the row that needs
    // none.
    QFile::remove(record);
    if (!content.isEmpty()) {
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString picture = m_dir.filePath(QStringLiteral("broken.png"));
    const RecordThumbnailRequest r = request(record.toUtf8(), picture.toUtf8());
    QCOMPARE(QKVAdapterCreatePicbylocalFile(&r), KVAdapterFailure);
    // A refused call must not leave an empty or half-written picture behind.
    QVERIFY(!QFile::exists(picture));
}

void tst_SimLocalPicture::fieldsWithoutEndAreRefused()
{
    QCOMPARE(QKVAdapterCreatePicbylocalFile(nullptr), KVAdapterFailure);
    RecordThumbnailRequest r;
    // With every byte set to 'a' no path has a terminating zero, so the call must refuse it rather
    // than read on past the field.
    std::memset(&r, 'a', sizeof(r));
    QCOMPARE(QKVAdapterCreatePicbylocalFile(&r), KVAdapterFailure);
}

QTEST_GUILESS_MAIN(tst_SimLocalPicture)
#include "tst_simlocalpicture.moc"
