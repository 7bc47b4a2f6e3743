/*
 * Writes short record files with KVVideoFileWriter, opens them through the adapter's local play
 * calls and checks the time range read back, along with the opens that must give a null handle.
 * Each test runs between a QKVAdapterInit and a QKVAdapterRelease. The tests share one temporary
 * folder, so they keep their file names apart.
 */
#include "kvvideofilewriter.h"
#include "qkvadaptercontrol.h"
#include "qkvosadapter.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

// The library's probe of a local record file: the times of its first and last frame, read back
// from the file alone.

class tst_SimLocalProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void rangeOfARecordFile();
    void unreadableFilesGiveNoHandle_data();
    void unreadableFilesGiveNoHandle();
    void aPictureOpenOfNoFileGivesNoHandle();
    void stopFreesTheHandleOnce();

private:
    static KVAdapterHandle open(const QString& path, LocalPlayFileRequest* file);
    QTemporaryDir m_dir;
};

void tst_SimLocalProbe::init()
{
    QCOMPARE(QKVAdapterInit(), 0);
}

void tst_SimLocalProbe::cleanup()
{
    QKVAdapterRelease();
}

// Zeroes the file request first, so callers may pass an uninitialised one and read the port from
// it afterwards. At most 259 bytes of the UTF-8 name are copied; a longer path is cut.
KVAdapterHandle tst_SimLocalProbe::open(const QString& path, LocalPlayFileRequest* file)
{
    LocalPlayOpenRequest request {};
    request.flags = 192;
    std::memset(file, 0, sizeof(*file));
    const QByteArray name = path.toUtf8();
    std::memcpy(file->path, name.constData(), size_t(qMin<qsizetype>(name.size(), 259)));
    return QKVAdapterStartLocalPlayHandle(&request, file);
}

void tst_SimLocalProbe::rangeOfARecordFile()
{
    const QString path = m_dir.filePath(QStringLiteral("range.264"));
    const qint64 first = 1773475200LL * 1000000; // a whole second of device time
    {
        KVVideoFileWriter writer;
        QVERIFY(writer.open(path, 96, 64, 10));
        QImage picture(96, 64, QImage::Format_RGB32);
        for (int i = 0; i < 25; ++i) {
            picture.fill(QColor::fromHsv(i * 10, 200, 200));
            QVERIFY(writer.writeFrame(picture, first + qint64(i) * 100000));
        }
        // Closed before the open below, so the probe reads a finished file.
        writer.close();
    }
    LocalPlayFileRequest file;
    KVAdapterHandle handle = open(path, &file);
    QVERIFY(handle);
    QVERIFY(file.port > 0);
    qint64 begin = 0;
    qint64 end = 0;
    QCOMPARE(QKVAdapterGetPlayTimeRange(handle, file.port, &begin, &end), KVAdapterSuccess);
    QCOMPARE(begin, first);
    // The range ends at the last frame's own time, with no frame length added: 25 frames 100000
    // apart put frame 24 at first + 2400000.
    QCOMPARE(end, first + 24 * 100000);
    QCOMPARE(QKVAdapterStopLocalPlayHandle(handle), KVAdapterSuccess);
}

void tst_SimLocalProbe::unreadableFilesGiveNoHandle_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    // The first two rows have the same content; only the exists column tells a missing file from
    // an empty one.
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("text") << QByteArray("not a video at all, just words\n") << true;
}

void tst_SimLocalProbe::unreadableFilesGiveNoHandle()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    // The row's tag in the name keeps one row's file from being found by another in the shared
    // folder.
    const QString path = m_dir.filePath(QStringLiteral("bad-%1.264").arg(QTest::currentDataTag()));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    LocalPlayFileRequest file;
    QCOMPARE(open(path, &file), nullptr);
}

void tst_SimLocalProbe::aPictureOpenOfNoFileGivesNoHandle()
{
    QWidget surface;
    LocalPlayOpenRequest request {};
    request.surface = &surface;
    request.flags = 320;
    LocalPlayFileRequest file {};
    // The zeroed file request names no path, so a surface alone must not be enough for a handle.
    QCOMPARE(QKVAdapterStartLocalPlayHandle(&request, &file), nullptr);
}

void tst_SimLocalProbe::stopFreesTheHandleOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("stop.264"));
    {
        KVVideoFileWriter writer;
        QVERIFY(writer.open(path, 32, 32, 5));
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QVERIFY(writer.writeFrame(picture, 5000000));
        writer.close();
    }
    LocalPlayFileRequest file;
    KVAdapterHandle handle = open(path, &file);
    QVERIFY(handle);
    qint64 begin = 0;
    qint64 end = 0;
    // The port has to match as well: the neighbouring number is refused while the handle is still
    // open.
    QCOMPARE(QKVAdapterGetPlayTimeRange(handle, file.port + 1, &begin, &end), KVAdapterFailure);
    QCOMPARE(QKVAdapterStopLocalPlayHandle(handle), KVAdapterSuccess);
    // The same handle value again must be recognised as gone and answered with a failure.
    QCOMPARE(QKVAdapterStopLocalPlayHandle(handle), KVAdapterFailure);
    QCOMPARE(QKVAdapterGetPlayTimeRange(handle, file.port, &begin, &end), KVAdapterFailure);
}

QTEST_MAIN(tst_SimLocalProbe)
#include "tst_simlocalprobe.moc"
