/*
 * Works on live previews of one simulated recorder and checks the results from outside: pictures
 * with Qt's image reader, record files with FFmpeg's demuxer and a search through their raw bytes.
 * A test logs in with connectRecorder(), then startPreview() waits for a first frame, and the id
 * of the preview handle becomes the port that the later calls take. Previews are noted in a shared
 * list, so cleanup() can stop them before the library is released, even after a test that failed
 * halfway. The last part checks how messages of the codec library enter Qt's logging.
 */
#include "kvplayfixture.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <memory>
#include <vector>

// Tools on a running live stream of the simulated recorders: pictures, record files that common
// players open, texts on the picture, sound, and the colour and clock parameters.

namespace {

// Later checks depend on these numbers: pictures must measure 352 by 288, and at 10 frames per
// second a key frame every second means a gap of at most 10.
const char* const Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "streams": {"main": {"width": 352, "height": 288, "fps": 10}},
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

// What a video file holds, read back with the demuxer a player would use.
struct VideoProbe
{
    bool opened = false;
    QString codec;
    int frames = 0;
    int keyFrames = 0;
    int longestKeyGap = 0; // frames between two key frames, the first one included
};

// A file that cannot be opened, or holds no video stream, gives the default result with opened
// false, so callers check that field before they trust the counts.
VideoProbe probeVideo(const QString& path)
{
    VideoProbe probe;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return probe;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream >= 0) {
            probe.opened = true;
            probe.codec = QString::fromLatin1(avcodec_get_name(format->streams[stream]->codecpar->codec_id));
            AVPacket* packet = av_packet_alloc();
            // Counts frames from the latest key frame, itself included. For key, delta, delta, key
            // it runs 1, 2, 3, 1 and the longest gap becomes 3. The frames after the last key
            // frame count too.
            int sinceKey = 0;
            while (av_read_frame(format, packet) >= 0) {
                // Packets of other streams are skipped but still released below.
                if (packet->stream_index == stream) {
                    ++probe.frames;
                    ++sinceKey;
                    if (packet->flags & AV_PKT_FLAG_KEY) {
                        ++probe.keyFrames;
                        sinceKey = 1;
                    }
                    probe.longestKeyGap = qMax(probe.longestKeyGap, sinceKey);
                }
                // The packet is reused for the next read, so its data has to be given back first
                // or each frame would leak.
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
    }
    avformat_close_input(&format);
    return probe;
}

// The frame times carried by the SEI messages of an H.264 file, in file order.
QList<qint64> frameTimesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // The length is given explicitly because the identifier is raw bytes, and a zero among them
    // would end a C string early.
    const QByteArray uuid(reinterpret_cast<const char*>(KVVideoFileWriter::FrameTimeUuid), 16);
    QList<qint64> times;
    // The time follows directly after the 16 identifier bytes. The search goes on behind the
    // identifier, so each occurrence gives one entry.
    for (qsizetype at = data.indexOf(uuid); at >= 0; at = data.indexOf(uuid, at + 16)) {
        // Undo emulation prevention inside the 8 time bytes.
        QByteArray bytes;
        qsizetype i = at + 16;
        int zeros = 0;
        while (bytes.size() < 8 && i < data.size()) {
            const auto byte = quint8(data[i++]);
            // H.264 puts a 3 after two zero bytes so that the data cannot look like a start code.
            // The stored bytes 00 00 03 01 therefore stand for 00 00 01, and the 3 must not count
            // towards the eight.
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            bytes.append(char(byte));
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        // The bytes are put together with the highest first: 01 02 at the end gives 1 * 256 + 2 =
        // 258. The cast to unsigned keeps bytes from 0x80 up from being extended with ones.
        qint64 time = 0;
        for (char c : std::as_const(bytes))
            time = (time << 8) | quint8(c);
        times.append(time);
    }
    return times;
}

} // namespace

class tst_StreamTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void captureWritesTheFormatOfItsSuffix_data();
    void captureWritesTheFormatOfItsSuffix();
    void recordFilesArePlayableVideo_data();
    void recordFilesArePlayableVideo();
    void h264FramesCarryTheirDeviceTimes();
    void switchingContinuesInTheNewFile();
    void stopWithoutRecordingFails();
    void osdSlots_data();
    void osdSlots();
    void soundFollowsOpenAndClose();
    void colourIsKeptPerChannel();
    void clockIsSetAndReadBack();
    void flaggedPictureReachesTheReceiver();
    void queuedPictureIsDroppedOnceStopped_data();
    void queuedPictureIsDroppedOnceStopped();
    void codecRemarksAreQuietDiagnostics();

private:
    KVAdapterHandle connectRecorder();
    // A running main-stream preview of channel 0 without a window, with its first frame taken.
    KVAdapterHandle startPreview(KVAdapterHandle connection, QObject* receiver = nullptr);
    bool waitFrames(int port, quint64 count);
    QString pathIn(const QString& name) const { return QDir(KvTest::homePath()).filePath(name); }

    KvTest::AdapterLogins m_logins;
    // Connection and preview of each successful start. A test may have stopped its preview itself,
    // so cleanup() does not look at the result of stopping it again.
    std::vector<std::pair<KVAdapterHandle, KVAdapterHandle>> m_previews;
};

void tst_StreamTools::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
}

void tst_StreamTools::init()
{
    // The home folder is emptied first, so a file found by a test was written by that test.
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
}

void tst_StreamTools::cleanup()
{
    // Previews are stopped while their connections are still there, then the library is released,
    // and only after that are the logins dropped. The count in between shows that no preview
    // outlived the release.
    for (const auto& [connection, preview] : m_previews)
        QKVAdapterStopPreview(connection, preview);
    m_previews.clear();
    QKVAdapterRelease();
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
    m_logins.clear();
}

KVAdapterHandle tst_StreamTools::connectRecorder()
{
    return m_logins.connect("10.1.0.1", "admin", "pw");
}

// The count is the total since the preview began, not a number of further frames; callers who want
// five more add 5 to the present count. The wait ends after 10 seconds, and the result is read
// once more so that a frame at the last moment still counts.
bool tst_StreamTools::waitFrames(int port, quint64 count)
{
    QElapsedTimer waited;
    waited.start();
    while (KVAdapterControl::previewFrameCount(port) < count && waited.elapsed() < 10000)
        QTest::qWait(5);
    return KVAdapterControl::previewFrameCount(port) >= count;
}

KVAdapterHandle tst_StreamTools::startPreview(KVAdapterHandle connection, QObject* receiver)
{
    PreviewRequest request {};
    request.channel = 0;
    request.option12 = 1;
    request.receiver = receiver;
    request.context = receiver;
    request.streamKind = 7;
    // The window record stays zeroed: frames are counted without any window to show them.
    PreviewWindow window {};
    KVAdapterHandle preview = QKVAdapterStartPreview(connection, &request, &window);
    if (!preview)
        return nullptr;
    // Noted before the wait, so a preview that never shows a frame is still stopped by cleanup().
    m_previews.emplace_back(connection, preview);
    return waitFrames(kvAdapterHandleId(preview), 1) ? preview : nullptr;
}

void tst_StreamTools::captureWritesTheFormatOfItsSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "shot.png" << QByteArray("png");
    // This row also covers a file name with a space, and a suffix that differs from the format
    // name the image reader reports.
    QTest::newRow("jpg") << "alarm shot.jpg" << QByteArray("jpeg");
    QTest::newRow("bmp") << "shot.bmp" << QByteArray("bmp");
}

void tst_StreamTools::captureWritesTheFormatOfItsSuffix()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    KVAdapterHandle preview = startPreview(connection);
    QVERIFY(preview);
    const QString path = pathIn(name);
    CaptureRecord request {};
    // The record was zeroed and one byte less than the field is copied, so the path stays
    // terminated even if it has to be cut.
    std::strncpy(request.path, QFile::encodeName(path).constData(), sizeof(request.path) - 1);
    QCOMPARE(QKVAdapterCapture(connection, &request, 1, kvAdapterHandleId(preview)), 0);
    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), QSize(352, 288));
    // The mask keeps the read rights of group and others, and both must be off: a captured picture
    // is for its owner only.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Another connection's handle, or no port, names no stream: nothing is written.
    const QString refused = pathIn(QStringLiteral("refused.png"));
    std::memset(request.path, 0, sizeof(request.path));
    std::strncpy(request.path, QFile::encodeName(refused).constData(), sizeof(request.path) - 1);
    QCOMPARE(QKVAdapterCapture(connection, &request, 1, 0), 1);
    // The port is valid here, so the refusal comes from the missing connection alone; the call
    // before has it the other way round.
    QCOMPARE(QKVAdapterCapture(nullptr, &request, 1, kvAdapterHandleId(preview)), 1);
    QVERIFY(!QFile::exists(refused));
}

void tst_StreamTools::recordFilesArePlayableVideo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");
    // The suffix alone selects the format: the two rows make the same request and differ only in
    // the file name.
    QTest::newRow("avi") << "clip.avi"
                         << "mjpeg";
    QTest::newRow("264") << "clip.264"
                         << "h264";
}

void tst_StreamTools::recordFilesArePlayableVideo()
{
    QFETCH(QString, name);
    QFETCH(QString, codec);
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    KVAdapterHandle preview = startPreview(connection);
    QVERIFY(preview);
    const int port = kvAdapterHandleId(preview);
    const QString path = pathIn(name);
    const QString picture = pathIn(name + QStringLiteral(".png"));
    LocalRecordRequest request {};
    std::strncpy(request.recordPath, QFile::encodeName(path).constData(), sizeof(request.recordPath) - 1);
    std::strncpy(
        request.picturePath, QFile::encodeName(picture).constData(), sizeof(request.picturePath) - 1);
    QCOMPARE(QKVAdapterStartlocalrecordEx(connection, port, &request), 0);
    QVERIFY(KVAdapterControl::isRecording(port));
    // The picture is checked while the recording runs, so it has to be written when recording
    // starts and not when it stops.
    QVERIFY(QImageReader(picture).canRead());
    // The recording's own count: on a busy machine its thread may skip frames the stream shows.
    QTRY_VERIFY_WITH_TIMEOUT(KVAdapterControl::recordedFrameCount(port) >= 25, 60000);
    qint64 first = 0;
    qint64 last = 0;
    // The stop call fills in the times of the first and last frame; they must be real and in
    // order.
    QCOMPARE(QKVAdapterStoplocalrecord(connection, port, &first, &last, 0, 0), 0);
    QVERIFY(!KVAdapterControl::isRecording(port));
    QVERIFY(first > 0);
    QVERIFY(last > first);

    const VideoProbe probe = probeVideo(path);
    QVERIFY(probe.opened);
    QCOMPARE(probe.codec, codec);
    // One frame fewer than the 25 waited for is accepted, so a frame lost at the edge of the
    // recording does not fail the test.
    QVERIFY2(probe.frames >= 24, qPrintable(QString::number(probe.frames)));
    // A key frame at least once a second (10 frames per second here).
    QVERIFY2(probe.longestKeyGap <= 10, qPrintable(QString::number(probe.longestKeyGap)));
}

void tst_StreamTools::h264FramesCarryTheirDeviceTimes()
{
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    // Microseconds since 1970, which is 1,700,000,000 seconds or a moment in November 2023. That
    // is far enough from the PC's clock to tell which of the two stamped the frames.
    const qint64 clock = 1'700'000'000'000'000;
    // The clock is set before the preview starts, so no frame carries a time from before the
    // change.
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), clock));
    KVAdapterHandle preview = startPreview(connection);
    QVERIFY(preview);
    const int port = kvAdapterHandleId(preview);
    const QString path = pathIn(QStringLiteral("timed.264"));
    LocalRecordRequest request {};
    std::strncpy(request.recordPath, QFile::encodeName(path).constData(), sizeof(request.recordPath) - 1);
    QCOMPARE(QKVAdapterStartlocalrecordEx(connection, port, &request), 0);
    QTRY_VERIFY_WITH_TIMEOUT(KVAdapterControl::recordedFrameCount(port) >= 12, 60000);
    qint64 first = 0;
    qint64 last = 0;
    QCOMPARE(QKVAdapterStoplocalrecord(connection, port, &first, &last, 0, 0), 0);

    const QList<qint64> times = frameTimesOf(path);
    // The two counts come from independent readings, the raw search and the demuxer; if they
    // agree, no frame lacks its time and none has two.
    QCOMPARE(times.size(), probeVideo(path).frames);
    QVERIFY(times.size() >= 12);
    // The times returned by the stop call must be exactly those in the file, not merely close to
    // them.
    QCOMPARE(times.constFirst(), first);
    QCOMPARE(times.constLast(), last);
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY(times[i] > times[i - 1]);
    // The recorder's clock, not the PC's.
    QVERIFY(qAbs(first - clock) < 60'000'000);
}

void tst_StreamTools::switchingContinuesInTheNewFile()
{
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    KVAdapterHandle preview = startPreview(connection);
    QVERIFY(preview);
    const int port = kvAdapterHandleId(preview);
    const QString firstPath = pathIn(QStringLiteral("one.264"));
    const QString secondPath = pathIn(QStringLiteral("two.264"));
    LocalRecordRequest request {};
    std::strncpy(
        request.recordPath, QFile::encodeName(firstPath).constData(), sizeof(request.recordPath) - 1);
    QCOMPARE(QKVAdapterStartlocalrecordEx(connection, port, &request), 0);
    // Each file is given time for five more frames but only four are asked for below, because the
    // recording may miss one around a start or a switch.
    QVERIFY(waitFrames(port, KVAdapterControl::previewFrameCount(port) + 5));
    RecordSwitchRequest next {};
    std::strncpy(next.recordPath, QFile::encodeName(secondPath).constData(), sizeof(next.recordPath) - 1);
    // The recording is not stopped in between, and the single stop call below ends the second
    // file.
    QCOMPARE(QKVAdapterSwitchRecordFile(connection, port, &next), 0);
    QVERIFY(waitFrames(port, KVAdapterControl::previewFrameCount(port) + 5));
    // Null is accepted for both times when the caller has no use for them.
    QCOMPARE(QKVAdapterStoplocalrecord(connection, port, nullptr, nullptr, 0, 0), 0);
    QVERIFY(probeVideo(firstPath).frames >= 4);
    QVERIFY(probeVideo(secondPath).frames >= 4);
    // Both files begin with a key frame, so each plays alone.
    QVERIFY(probeVideo(secondPath).keyFrames >= 1);
}

void tst_StreamTools::stopWithoutRecordingFails()
{
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    KVAdapterHandle preview = startPreview(connection);
    QVERIFY(preview);
    // The 7 is a marker: it must still be there afterwards, since a failed stop has no time to
    // report.
    qint64 first = 7;
    qint64 last = 7;
    QCOMPARE(QKVAdapterStoplocalrecord(connection, kvAdapterHandleId(preview), &first, &last, 0, 0), 1);
    QCOMPARE(first, 7);
    RecordSwitchRequest next {};
    std::strncpy(next.recordPath, QFile::encodeName(pathIn(QStringLiteral("x.264"))).constData(), 200);
    // Switching needs a running recording; it must neither begin one nor create the file.
    QCOMPARE(QKVAdapterSwitchRecordFile(connection, kvAdapterHandleId(preview), &next), 1);
    QVERIFY(!QFile::exists(pathIn(QStringLiteral("x.264"))));
}

void tst_StreamTools::osdSlots_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("result");
    // Slots run from 0 to 6. The rows take both ends and the nearest value outside each, which
    // must give 1.
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("last") << 6 << 0;
    QTest::newRow("beyond") << 7 << 1;
    QTest::newRow("negative") << -1 << 1;
}

void tst_StreamTools::osdSlots()
{
    QFETCH(int, slot);
    QFETCH(int, result);
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    KVAdapterHandle preview = startPreview(connection);
    QVERIFY(preview);
    const int port = kvAdapterHandleId(preview);
    OsdTextRecord text {};
    std::strcpy(text.fontFace, "Arial");
    text.fontSize = 22;
    text.red = 255;
    text.x1 = 10;
    text.y1 = 10;
    text.x2 = 40;
    text.y2 = 32;
    // The rest of the record is zero, so this one character is followed by its terminator and
    // reads back as "M".
    text.text[0] = u'M';
    QCOMPARE(QKVAdapterSetOsdString(connection, port, slot, &text), result);
    // For a refused slot value() finds no entry and gives an empty string, which is what the
    // comparison expects then.
    QCOMPARE(KVAdapterControl::osdTexts(port).value(slot), result == 0 ? QStringLiteral("M") : QString());
    // Removing follows the same range as setting, so one expected result serves both calls.
    // Afterwards no text may be left in either case.
    QCOMPARE(QKVAdapterRemoveOsdstring(connection, port, slot), result);
    QVERIFY(KVAdapterControl::osdTexts(port).isEmpty());
}

void tst_StreamTools::soundFollowsOpenAndClose()
{
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    KVAdapterHandle preview = startPreview(connection);
    QVERIFY(preview);
    const int port = kvAdapterHandleId(preview);
    QCOMPARE(QKVAdapterPlayOpenSound(connection, port, 0, 0), 0);
    QVERIFY(KVAdapterControl::isSoundOpen(port));
    QCOMPARE(QKVAdapterPlayCloseSound(connection, port, 0, 0), 0);
    QVERIFY(!KVAdapterControl::isSoundOpen(port));
    // A stream that ends takes its sound with it.
    QCOMPARE(QKVAdapterPlayOpenSound(connection, port, 0, 0), 0);
    // The preview is stopped with its sound open on purpose: closing it is left to the library.
    QCOMPARE(QKVAdapterStopPreview(connection, preview), 0);
    QVERIFY(!KVAdapterControl::isSoundOpen(port));
    // The port number no longer names a stream, so opening sound on it fails with 1.
    QCOMPARE(QKVAdapterPlayOpenSound(connection, port, 0, 0), 1);
}

void tst_StreamTools::colourIsKeptPerChannel()
{
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    VideoColorRecord colour {};
    colour.size = sizeof(colour);
    // Each channel has its own bit, counted from 0: bit 2 has the value 4 and means the third of
    // the recorder's four channels.
    colour.channelMask = 1u << 2;
    colour.colour = 10;
    colour.brightness = 20;
    colour.contrast = 30;
    colour.saturation = 40;
    // The request only points to the colour record. Changing the record later in this test
    // therefore changes what the same request sends.
    ParamSetRequest set { 508, nullptr, &colour, 1, 0 };
    QCOMPARE(QKVAdapterSetParam(connection, &set), 0);

    struct Answer
    {
        QList<VideoColorRecord> records;
    } answer;
    const ParamSelector selector { 8, 1u << 2 };
    // A lambda without captures can be passed as a plain function pointer, so the answer travels
    // through the user pointer instead. The record is copied out within the call, and what is kept
    // does not depend on the library's memory.
    ParamAsyncRequest query { 508, &selector, 0, nullptr, 16,
        [](const void* record, void* user) {
            VideoColorRecord copy;
            std::memcpy(&copy, record, sizeof(copy));
            static_cast<Answer*>(user)->records.append(copy);
        },
        &answer, 0 };
    QCOMPARE(QKVAdapterQueryParam(connection, &query), 0);
    // The records are counted right after the call without running the event loop, so the callback
    // has to be made before the call returns.
    QCOMPARE(answer.records.size(), 1);
    QCOMPARE(answer.records[0].size, 16u);
    QCOMPARE(answer.records[0].brightness, quint8(20));
    QCOMPARE(answer.records[0].saturation, quint8(40));

    // A channel beyond the recorder's is refused with 1, and nothing is called back.
    const ParamSelector beyond { 8, 1u << 9 };
    query.input = &beyond;
    answer.records.clear();
    // Bit 9 would be a tenth channel, while this recorder has channels 0 to 3.
    QCOMPARE(QKVAdapterQueryParam(connection, &query), 1);
    QVERIFY(answer.records.isEmpty());
    colour.channelMask = 1u << 9;
    QCOMPARE(QKVAdapterSetParam(connection, &set), 1);

    // Restoring the defaults forgets what was set.
    colour.channelMask = 1u << 2;
    colour.restoreDefaults = 1;
    QCOMPARE(QKVAdapterSetParam(connection, &set), 0);
    // The exact default is left open; it only has to differ from the 20 set before.
    QVERIFY(KVAdapterControl::videoColour(QStringLiteral("dvr"), 2).brightness != 20);
}

void tst_StreamTools::clockIsSetAndReadBack()
{
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    KVDateTimeRecord record {};
    ParamRequest query { 524, nullptr, &record, int(sizeof(record)), nullptr, 0, 0 };
    QCOMPARE(QKVAdapterQueryParamEx(connection, &query), 0);
    // The size is filled in by the answer and goes back with the changed fields, so the set call
    // below sends a record of a known form.
    QCOMPARE(record.size, 88u);
    record.yearSince2000 = 31;
    record.month = 3;
    record.day = 14;
    record.hour = 15;
    record.minute = 9;
    record.second = 26;
    ParamSetRequest set { 524, &record, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterSetParam(connection, &set), 0);
    const QDateTime clock = QDateTime::fromMSecsSinceEpoch(
        KVAdapterControl::recorderClock(QStringLiteral("dvr")) / 1000, Qt::UTC);
    QCOMPARE(clock.date(), QDate(2031, 3, 14));
    // The clock may have run on since it was set, so a difference below one minute is accepted.
    QVERIFY(qAbs(clock.time().secsTo(QTime(15, 9, 26))) < 60);

    // Only the two known record sizes are taken.
    record.size = 80;
    QCOMPARE(QKVAdapterSetParam(connection, &set), 1);
}

void tst_StreamTools::flaggedPictureReachesTheReceiver()
{
    class Receiver : public QObject
    {
    public:
        QList<quint32> flags;

    protected:
        void customEvent(QEvent* event) override
        {
            // The type is checked first because the cast to the picture event is unchecked and
            // other custom events arrive here as well.
            if (event->type() == QEvent::Type(KVEventCapturedPicture)) {
                auto* picture = static_cast<QRGBImageEvent*>(event);
                // Only a picture with content leaves its flag, so the single comparison below
                // proves both that the image came and that its flag was kept.
                if (!picture->GetImage().isNull())
                    flags.append(picture->flags());
            }
        }
    } receiver;
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    KVAdapterHandle preview = startPreview(connection, &receiver);
    QVERIFY(preview);
    QVERIFY(KVAdapterControl::postCapturedPicture(kvAdapterHandleId(preview), KVImageFlagSave));
    QTRY_COMPARE(receiver.flags, QList<quint32> { KVImageFlagSave });
    QCOMPARE(QKVAdapterStopPreview(connection, preview), 0);
    // Once the preview is stopped the handle still gives a number, but posting to it has to report
    // failure.
    QVERIFY(!KVAdapterControl::postCapturedPicture(kvAdapterHandleId(preview), KVImageFlagSave));
}

void tst_StreamTools::queuedPictureIsDroppedOnceStopped_data()
{
    QTest::addColumn<bool>("releaseLibrary");
    // Two ways for a stream to end with a picture still queued: its own stop, or the release of
    // the whole library.
    QTest::newRow("preview stopped") << false;
    QTest::newRow("library released") << true;
}

void tst_StreamTools::queuedPictureIsDroppedOnceStopped()
{
    QFETCH(bool, releaseLibrary);
    class Receiver : public QObject
    {
    public:
        int pictures = 0;

    protected:
        void customEvent(QEvent* event) override
        {
            if (event->type() == QEvent::Type(KVEventCapturedPicture))
                ++pictures;
        }
    } receiver;
    KVAdapterHandle connection = connectRecorder();
    QVERIFY(connection);
    KVAdapterHandle preview = startPreview(connection, &receiver);
    QVERIFY(preview);
    // The port is read before the stream ends because it is needed again after the release.
    const int port = kvAdapterHandleId(preview);
    // Queued, then stopped before the receiver's thread gets to it.
    QVERIFY(KVAdapterControl::postCapturedPicture(port, KVImageFlagSave));
    // No event loop runs between posting and this point, so the picture is certainly still
    // waiting. A wait placed here would deliver it and spoil the test.
    if (releaseLibrary)
        QCOMPARE(QKVAdapterRelease(), 0);
    else
        QCOMPARE(QKVAdapterStopPreview(connection, preview), 0);
    QVERIFY(!KVAdapterControl::postCapturedPicture(port, KVImageFlagSave));
    // The wait runs the event loop for 300 ms. A picture left in the queue would arrive now, so
    // running out of time is the result wanted.
    QVERIFY(!QTest::qWaitFor([&receiver]() { return receiver.pictures > 0; }, 300));
}

// The generated main() needs just the class declaration above, so the last test and its helpers
// can follow it.
QTEST_MAIN(tst_StreamTools)
namespace {

struct CaughtMessage
{
    QString category;
    QtMsgType type;
    QString text;
};

// The list is created on first use, so it is ready whenever the message handler first runs.
QList<CaughtMessage>& caughtMessages()
{
    static QList<CaughtMessage> messages;
    return messages;
}

bool s_adapterDebug = false;
// The filter that was in place before this test, kept so that it can be asked first and put back
// at the end.
QLoggingCategory::CategoryFilter s_otherFilter = nullptr;

// Qt has one filter at a time, so this one hands each category to the earlier filter and then
// overrides a single setting: the debug output of the adapter's category. Other categories keep
// what the earlier filter decided.
void adapterDebugFilter(QLoggingCategory* category)
{
    if (s_otherFilter)
        s_otherFilter(category);
    if (qstrcmp(category->categoryName(), "kv.adapter") == 0)
        category->setEnabled(QtDebugMsg, s_adapterDebug);
}

// Takes the place of the normal output while the test runs, so the messages are collected and not
// printed.
void catchMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    caughtMessages().append({ QString::fromLatin1(context.category), type, text });
}

} // namespace

// What the codec library says about a stream (here said straight to it, as it does about a cut-off
// packet of a file still being written) reaches the adapter's category once a record file was
// opened: below a warning, printed only when that category's debug output is on. Its fatal
// messages stay warnings.
void tst_StreamTools::codecRemarksAreQuietDiagnostics()
{
    KVVideoFileWriter writer;
    QVERIFY(writer.open(pathIn(QStringLiteral("remarks.mp4")), 64, 48, 25));
    writer.close();
    // Opening and closing the file may have logged something; only what the calls below cause
    // should count.
    caughtMessages().clear();
    s_adapterDebug = false;
    // Installing a filter applies it to the existing categories at once, so the debug flag is set
    // before this call. The earlier filter is known only once the call returns.
    s_otherFilter = QLoggingCategory::installFilter(&adapterDebugFilter);
    const QtMessageHandler previous = qInstallMessageHandler(&catchMessage);
    // The check macros return from the function when they fail. The guard restores handler and
    // filter on that path too, so later output is not swallowed.
    const auto restore = qScopeGuard([&] {
        qInstallMessageHandler(previous);
        QLoggingCategory::installFilter(s_otherFilter);
    });

    av_log(nullptr, AV_LOG_ERROR, "cut-off packet of %d bytes\n", 16);
    // The message is an error to the codec library, yet nothing may appear while debug output is
    // off; a warning would have been caught here.
    QVERIFY(caughtMessages().isEmpty());

    s_adapterDebug = true;
    // Changing the flag has no effect by itself, since categories keep their state until a filter
    // is applied again. The returned filter is not stored: it is this same function, which would
    // then call itself without end.
    QLoggingCategory::installFilter(&adapterDebugFilter);
    av_log(nullptr, AV_LOG_ERROR, "cut-off packet of %d bytes\n", 16);
    av_log(nullptr, AV_LOG_FATAL, "no memory left\n");
    QCOMPARE(caughtMessages().size(), 2);
    QCOMPARE(caughtMessages().at(0).category, QStringLiteral("kv.adapter"));
    QCOMPARE(caughtMessages().at(0).type, QtDebugMsg);
    // Only the end is compared, so text in front is allowed. The line break of the original
    // message must be gone, or the ending would not match.
    QVERIFY2(caughtMessages().at(0).text.endsWith(QStringLiteral("cut-off packet of 16 bytes")),
        qPrintable(caughtMessages().at(0).text));
    QCOMPARE(caughtMessages().at(1).category, QStringLiteral("kv.adapter"));
    // Both messages came in with debug output on, so the type shows the difference: the error
    // became a debug message, the fatal one a warning.
    QCOMPARE(caughtMessages().at(1).type, QtWarningMsg);
    QVERIFY2(caughtMessages().at(1).text.endsWith(QStringLiteral("no memory left")),
        qPrintable(caughtMessages().at(1).text));
}

#include "tst_streamtools.moc"
