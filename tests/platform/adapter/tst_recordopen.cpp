/*
 * Tests local recording of a live preview while the opening of its encoder is held back. Each test
 * gets a fresh library, a login and a running preview that has already delivered a frame; the
 * preview's handle id serves as the port for the recording calls. A test holds the encoder, starts
 * a recording, waits for a number of frames and then lets the encoder go, stops, switches file or
 * ends the preview. The results are judged by reading the files back with FFmpeg and counting
 * their video packets.
 */
#include "kvplayfixture.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>

// Local recordings of the simulated recorders open their encoders on a thread of their own: the
// call that starts one returns before the encoder is open, the frames that come meanwhile still
// reach the file, and a stop, a switch or the preview's end leaves complete files behind.

namespace {

// At 10 frames a second, one second's worth is 10 frames. The waits made while the encoder is held
// stay below that, at 4 to 6.
const char* const Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "streams": {"main": {"width": 352, "height": 288, "fps": 10}},
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

// Video frames a player's demuxer reads from the file; -1 when it does not open as video.
int videoFrames(const QString& path)
{
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // When opening fails, FFmpeg frees the context itself, so there is nothing to close on this
    // path.
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return -1;
    // Stays -1 if the stream information cannot be read or there is no video stream. A file with a
    // video stream but no packets gives 0 instead.
    int frames = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream >= 0) {
            frames = 0;
            AVPacket* packet = av_packet_alloc();
            while (av_read_frame(format, packet) >= 0) {
                // Counts packets without decoding them, and leaves out those of other streams.
                frames += packet->stream_index == stream ? 1 : 0;
                // Each packet read holds a reference to its data, which has to be dropped before
                // the next read or it leaks.
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
    }
    avformat_close_input(&format);
    return frames;
}

// Fills a fixed-size path field of a request. Copying at most size - 1 bytes into a zeroed field
// keeps it terminated; a longer path is cut.
void setPath(char* field, size_t size, const QString& path)
{
    std::memset(field, 0, size);
    std::strncpy(field, QFile::encodeName(path).constData(), size - 1);
}

} // namespace

class tst_RecordOpen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startReturnsBeforeTheEncoderOpens_data();
    void startReturnsBeforeTheEncoderOpens();
    void stopWhileTheEncoderWaitsCompletesTheFile();
    void switchWhileTheEncoderWaitsCompletesTheFirstFile();
    void previewEndCompletesARecordingStillWaiting();
    void unwritablePathFailsAtTheCall();

private:
    // A running main-stream preview of channel 0 without a window, with its first frame taken.
    KVAdapterHandle startPreview();
    bool waitFrames(int port, quint64 count);
    int startRecording(int port, const QString& path);
    QString pathIn(const QString& name) const { return QDir(KvTest::homePath()).filePath(name); }

    KvTest::AdapterLogins m_logins;
    KVAdapterHandle m_connection = nullptr;
    // Null once a test has ended the preview itself, which tells cleanup() not to stop it again.
    KVAdapterHandle m_preview = nullptr;
};

void tst_RecordOpen::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
}

// The steps build on each other: the login needs the loaded fleet, and the preview needs the
// login. If one fails, the test body is not run, but cleanup() still is.
void tst_RecordOpen::init()
{
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    m_connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(m_connection);
    m_preview = startPreview();
    QVERIFY(m_preview);
}

void tst_RecordOpen::cleanup()
{
    // Most tests leave the hold on, by design or by failing early, so it is lifted before the
    // preview ends and the library is released.
    KVAdapterControl::holdRecordOpens(false);
    if (m_preview)
        QKVAdapterStopPreview(m_connection, m_preview);
    m_preview = nullptr;
    QKVAdapterRelease();
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
    m_logins.clear();
    m_connection = nullptr;
}

// Waits until the preview has made count frames in total, not count more; callers add the current
// number themselves. It gives up after ten seconds and reads the counter once more for the result.
bool tst_RecordOpen::waitFrames(int port, quint64 count)
{
    QDeadlineTimer deadline(10000);
    while (KVAdapterControl::previewFrameCount(port) < count && !deadline.hasExpired())
        QTest::qWait(5);
    return KVAdapterControl::previewFrameCount(port) >= count;
}

KVAdapterHandle tst_RecordOpen::startPreview()
{
    PreviewRequest request {};
    request.channel = 0;
    request.option12 = 1;
    request.streamKind = 7;
    PreviewWindow window {};
    KVAdapterHandle preview = QKVAdapterStartPreview(m_connection, &request, &window);
    if (!preview)
        return nullptr;
    // Waiting for a frame here means a recording starts on a stream that is already running. If
    // none comes, the preview is stopped, so that the caller gets either a working handle or null.
    if (!waitFrames(kvAdapterHandleId(preview), 1)) {
        QKVAdapterStopPreview(m_connection, preview);
        return nullptr;
    }
    return preview;
}

// Returns the library's own code: 0 when the recording was accepted, 1 for a path that cannot be
// written.
int tst_RecordOpen::startRecording(int port, const QString& path)
{
    LocalRecordRequest request {};
    setPath(request.recordPath, sizeof(request.recordPath), path);
    return QKVAdapterStartlocalrecordEx(m_connection, port, &request);
}

void tst_RecordOpen::startReturnsBeforeTheEncoderOpens_data()
{
    // Covers both file kinds used here, AVI and raw .264, since the name is what differs between
    // the rows.
    QTest::addColumn<QString>("name");
    QTest::newRow("avi") << "held.avi";
    QTest::newRow("264") << "held.264";
}

void tst_RecordOpen::startReturnsBeforeTheEncoderOpens()
{
    QFETCH(QString, name);
    const int port = kvAdapterHandleId(m_preview);
    const QString path = pathIn(name);
    KVAdapterControl::holdRecordOpens(true);
    // Taken before the start, so the six frames waited for below are counted from this point.
    const quint64 from = KVAdapterControl::previewFrameCount(port);
    QCOMPARE(startRecording(port, path), 0);
    QVERIFY(KVAdapterControl::isRecording(port));
    // The file is there, the user's alone, but nothing of the encoder's is in it yet.
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Fewer frames than the second's worth a waiting recording keeps.
    QVERIFY(waitFrames(port, from + 6));
    // Still empty after six more frames, which shows that the encoder really has not begun to
    // write.
    QCOMPARE(QFileInfo(path).size(), 0);

    // From here the encoder may open. Five further frames give it time to do so before the stop.
    KVAdapterControl::holdRecordOpens(false);
    QVERIFY(waitFrames(port, KVAdapterControl::previewFrameCount(port) + 5));
    qint64 first = 0;
    qint64 last = 0;
    QCOMPARE(QKVAdapterStoplocalrecord(m_connection, port, &first, &last, 0, 0), 0);
    // The stop reports the recording's first and last time through the two pointers; both must be
    // set and in order.
    QVERIFY(first > 0 && last > first);
    // The frames made while the encoder waited are in the file too (the one that came with the
    // start may not be).
    const int frames = videoFrames(path);
    QVERIFY2(frames >= 5, qPrintable(QString::number(frames)));
}

// The hold is never lifted here: the stop itself has to get the waiting encoder opened and the
// kept frames written.
void tst_RecordOpen::stopWhileTheEncoderWaitsCompletesTheFile()
{
    const int port = kvAdapterHandleId(m_preview);
    const QString path = pathIn(QStringLiteral("short.avi"));
    KVAdapterControl::holdRecordOpens(true);
    QCOMPARE(startRecording(port, path), 0);
    QVERIFY(waitFrames(port, KVAdapterControl::previewFrameCount(port) + 5));
    QCOMPARE(QKVAdapterStoplocalrecord(m_connection, port, nullptr, nullptr, 0, 0), 0);
    QVERIFY(!KVAdapterControl::isRecording(port));
    const int frames = videoFrames(path);
    // Five frames were waited for and four are required, because the one that coincides with the
    // start may be missing.
    QVERIFY2(frames >= 4, qPrintable(QString::number(frames)));
}

// The switch has to finish the first file although its encoder was still held, and the second
// recording then goes on under the same hold until it is lifted.
void tst_RecordOpen::switchWhileTheEncoderWaitsCompletesTheFirstFile()
{
    const int port = kvAdapterHandleId(m_preview);
    const QString firstPath = pathIn(QStringLiteral("one.avi"));
    const QString secondPath = pathIn(QStringLiteral("two.avi"));
    KVAdapterControl::holdRecordOpens(true);
    QCOMPARE(startRecording(port, firstPath), 0);
    QVERIFY(waitFrames(port, KVAdapterControl::previewFrameCount(port) + 4));
    RecordSwitchRequest next {};
    setPath(next.recordPath, sizeof(next.recordPath), secondPath);
    QCOMPARE(QKVAdapterSwitchRecordFile(m_connection, port, &next), 0);
    // Complete as soon as the switch returns.
    const int firstFrames = videoFrames(firstPath);
    QVERIFY2(firstFrames >= 3, qPrintable(QString::number(firstFrames)));

    // Lifted for the second file, which is therefore written by an encoder opened the ordinary way
    // and read after its stop.
    KVAdapterControl::holdRecordOpens(false);
    QVERIFY(waitFrames(port, KVAdapterControl::previewFrameCount(port) + 5));
    QCOMPARE(QKVAdapterStoplocalrecord(m_connection, port, nullptr, nullptr, 0, 0), 0);
    const int secondFrames = videoFrames(secondPath);
    QVERIFY2(secondFrames >= 4, qPrintable(QString::number(secondFrames)));
}

// No stop is sent for the recording; ending the preview must complete the file by the time the
// call returns.
void tst_RecordOpen::previewEndCompletesARecordingStillWaiting()
{
    const int port = kvAdapterHandleId(m_preview);
    const QString path = pathIn(QStringLiteral("ended.264"));
    KVAdapterControl::holdRecordOpens(true);
    QCOMPARE(startRecording(port, path), 0);
    QVERIFY(waitFrames(port, KVAdapterControl::previewFrameCount(port) + 5));
    QCOMPARE(QKVAdapterStopPreview(m_connection, m_preview), 0);
    // The handle is finished, so it is cleared to keep cleanup() from stopping it a second time.
    m_preview = nullptr;
    const int frames = videoFrames(path);
    QVERIFY2(frames >= 4, qPrintable(QString::number(frames)));
}

void tst_RecordOpen::unwritablePathFailsAtTheCall()
{
    const int port = kvAdapterHandleId(m_preview);
    const QString path = pathIn(QStringLiteral("missing/folder/clip.avi"));
    // With the encoder held, the failure cannot come from its thread; the call has to find out for
    // itself that the folder is missing.
    KVAdapterControl::holdRecordOpens(true);
    QCOMPARE(startRecording(port, path), 1);
    QVERIFY(!KVAdapterControl::isRecording(port));
    QVERIFY(!QFileInfo::exists(path));
    // The failed start left no recording behind, so stopping it is refused with 1 as well.
    QCOMPARE(QKVAdapterStoplocalrecord(m_connection, port, nullptr, nullptr, 0, 0), 1);
}

QTEST_MAIN(tst_RecordOpen)
#include "tst_recordopen.moc"
