/*
 * Downloads recordings from a simulated recorder whose clock and recordings are fixed, then reads
 * the files back with the client's own reader and with FFmpeg. init sets up that recorder and an
 * empty folder for each test, start turns a span, format and path into a request, and the transfer
 * reports to a DownloadSink, so a test has to let the event loop run before it looks. A transfer
 * that has completed or failed still holds its handle until it is stopped once. The download rate
 * sets the pace: high for whole files, low where a test has to step in halfway.
 */
#include "kvplayfixture.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/kvsimfiledecoder.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvadapterdiskroom.h"
#include "platform/adapter/qkvosadapter.h"
#include "platform/adapter/qrgbimageevent.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>

// Downloads of recordings from the simulated recorders: the file written in the asked format over
// the asked span, the progress events, and the transfers that cannot start, are stopped or fail.

namespace {

const char* const Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}],
   "recordings": {"days": 3, "fileMinutes": 10, "channels": [1]}}
]})";

// The day before Clock, so the recordings lie wholly in the recorder's past.
const QDate Day(2024, 2, 19);
const QDateTime Clock(QDate(2024, 2, 20), QTime(12, 0, 0), Qt::UTC);

// Microseconds since the epoch, the unit the recorder's clock and the frame times use, with the
// time read as UTC: 10:01 is 60,000,000 more than 10:00.
qint64 deviceTime(const QTime& time)
{
    return QDateTime(Day, time, Qt::UTC).toMSecsSinceEpoch() * 1000;
}

// What a playback tile receives: the stream's current picture when asked for it.
class TileSink : public QObject
{
public:
    QImage lastPicture;

protected:
    // Qt delivers events of user types here. The cast passes over those that carry no picture, so
    // lastPicture stays null until the first one arrives.
    void customEvent(QEvent* event) override
    {
        if (auto* picture = dynamic_cast<QRGBImageEvent*>(event))
            lastPicture = picture->GetImage();
    }
};

// What the download dialog receives.
class DownloadSink : public QObject
{
public:
    // The two lists grow together: values[i] belongs to codes[i].
    QList<int> codes;
    QList<int> values;

    int count(int code) const { return int(codes.count(code)); }

protected:
    void customEvent(QEvent* event) override
    {
        // The type is checked as well as the class, because a KVDeviceEvent can also carry other
        // news than that of a download.
        if (auto* e = dynamic_cast<KVDeviceEvent*>(event); e && int(e->type()) == KVEventDownloadProgress) {
            codes.append(e->code());
            values.append(e->value());
        }
    }
};

// The defaults stand for "not found": a file that FFmpeg cannot open leaves opened false, and one
// without a stream leaves the numbers at 0.
struct MediaFacts
{
    bool opened = false;
    int packets = 0;
    double seconds = 0;
    QByteArray codec;
    int width = 0;
    int height = 0;
    double framesPerSecond = 0;
};

// Describes the first stream and reads the file to its end to count the packets. The count takes
// in every stream, so it equals the number of frames where the file holds a single video stream
// with one frame to a packet.
MediaFacts readMedia(const QString& path)
{
    MediaFacts facts;
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // On failure FFmpeg frees the context itself and sets the pointer to null, so there is nothing
    // to close on this way out.
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return facts;
    facts.opened = true;
    // A bare H.264 stream has no container header, so its size and rate are known only after
    // FFmpeg has looked into the packets.
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0) {
        const AVStream* stream = format->streams[0];
        facts.codec = avcodec_get_name(stream->codecpar->codec_id);
        facts.width = stream->codecpar->width;
        facts.height = stream->codecpar->height;
        // av_q2d divides, so a rate whose denominator is 0, meaning unknown, must not reach it.
        // The second rate is asked only when the average is missing.
        if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
            facts.framesPerSecond = av_q2d(stream->avg_frame_rate);
        else if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
            facts.framesPerSecond = av_q2d(stream->r_frame_rate);
        // An unknown duration is a huge negative marker and would give a nonsensical length. A
        // known one counts in units of AV_TIME_BASE: 1,800,000,000 is 1800 seconds.
        if (format->duration != AV_NOPTS_VALUE)
            facts.seconds = double(format->duration) / AV_TIME_BASE;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++facts.packets;
            // Each packet that was read holds a reference to its data, which must be given up
            // before the next read or it leaks.
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return facts;
}

// The mean squared difference of two pictures' colour channels over the rows from top to bottom.
double squaredDifference(const QImage& a, const QImage& b, int top, int bottom)
{
    // Covers the rows from top up to but not including bottom. Both pictures must have 32-bit
    // pixels, and b must be at least as wide as a and reach down to bottom, since only a's width
    // is asked.
    double sum = 0;
    qint64 count = 0;
    for (int y = top; y < bottom; ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int red = qRed(lineA[x]) - qRed(lineB[x]);
            const int green = qGreen(lineA[x]) - qGreen(lineB[x]);
            const int blue = qBlue(lineA[x]) - qBlue(lineB[x]);
            sum += red * red + green * green + blue * blue;
            // Three channels to a pixel: a single pixel that differs by 3 in red alone gives 9 / 3
            // = 3.
            count += 3;
        }
    }
    // A band without rows gives 0, the same as two equal pictures.
    return count ? sum / double(count) : 0;
}

} // namespace

// Tests share no state but what init builds. Channels are counted from 0, and start defaults to
// channel 0, the one whose recordings init sets by hand.
class tst_SimDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadWritesAPlayableFileOverTheSpan_data();
    void downloadWritesAPlayableFileOverTheSpan();
    void downloadHoldsThePicturesPlaybackShows_data();
    void downloadHoldsThePicturesPlaybackShows();
    void laterMinutesShowTheirOwnTimes_data();
    void laterMinutesShowTheirOwnTimes();
    void startsThatCannotBeMadeGiveNull_data();
    void startsThatCannotBeMadeGiveNull();
    void searchedSizeIsWhatTheDownloadWrites_data();
    void searchedSizeIsWhatTheDownloadWrites();
    void stopRemovesThePartialFileAndSilencesTheTransfer();
    void stopAfterTheEndKeepsTheFile();
    void lostConnectionEndsWithAFailureAndNoFile();
    void fullFolderEndsWithAFailureAndNoFile();

private:
    KVAdapterHandle start(KVAdapterHandle connection, QObject* receiver, const QString& path, int format,
        const QTime& from, const QTime& to, int channel = 0);

    KvTest::AdapterLogins m_logins;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_SimDownload::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
}

void tst_SimDownload::init()
{
    // The home is emptied before the adapter starts, so it cannot pick up anything an earlier test
    // left there.
    KvTest::wipeHome();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
    // Fast enough for spans of half an hour to end within the tests' time limit. Three tests lower
    // it to 100 afterwards; setting it here undoes that for the next test.
    KVAdapterControl::setDownloadRate(1200);
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), Clock.toMSecsSinceEpoch() * 1000));
    // Channel 0 holds 09:50 to 10:40 and 11:00 to 11:30, with a gap of 20 minutes between. The
    // spans and lengths in the tests are worked out from these times, so a change here means going
    // through them all.
    QVERIFY(KVAdapterControl::setRecordings(QStringLiteral("dvr"), 0, Day,
        { KVAdapterControl::recordSegment(Day, QTime(9, 50, 0), QTime(10, 40, 0), 1, 5000000),
            KVAdapterControl::recordSegment(Day, QTime(11, 0, 0), QTime(11, 30, 0), 1, 3000000) }));
}

void tst_SimDownload::cleanup()
{
    QKVAdapterRelease();
    // Counted after the release, so the release itself has to end a transfer that a failed test
    // left running. The folder is removed last, when nothing should write into it any more.
    QCOMPARE(KVAdapterControl::downloadCount(), 0);
    m_logins.clear();
    m_folder.reset();
}

// Returns null if no download began. The segment, target and request are locals that the request
// points to, so they are valid for the adapter only during the call.
KVAdapterHandle tst_SimDownload::start(KVAdapterHandle connection, QObject* receiver, const QString& path,
    int format, const QTime& from, const QTime& to, int channel)
{
    KVRecordSegment segment = KVAdapterControl::recordSegment(Day, from, to, 1, 1000);
    KVDownloadTarget target;
    std::memset(&target, 0, sizeof target);
    const QByteArray bytes = path.toUtf8();
    // A path longer than 259 bytes in UTF-8 is cut. The bytes behind the copied ones stay zero
    // from the memset and close the text.
    std::memcpy(target.path, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), 259)));
    target.format = format;
    KVDownloadRequest request {};
    request.channel = channel;
    request.segment = &segment;
    request.target = &target;
    request.receiver = receiver;
    request.context = receiver;
    return QKVAdapterStartDownloadRecord(connection, &request);
}

void tst_SimDownload::downloadWritesAPlayableFileOverTheSpan_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QByteArray>("codec");

    // The name's suffix has to suit the format, 1 for the bare H.264 stream and 2 for AVI, or the
    // download does not start.
    QTest::newRow("elementary, clipped")
        << "a.264" << 1 << QTime(10, 0) << QTime(10, 30) << 1800 << QByteArray("h264");
    QTest::newRow("avi, clipped") << "a.avi" << 2 << QTime(10, 0) << QTime(10, 30) << 1800
                                  << QByteArray("h264");
    // Only what was recorded is written: the gap between the recordings is left out.
    QTest::newRow("avi over a gap") << "b.avi" << 2 << QTime(10, 30) << QTime(11, 10) << 1200
                                    << QByteArray("h264");
}

void tst_SimDownload::downloadWritesAPlayableFileOverTheSpan()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QFETCH(int, seconds);
    QFETCH(QByteArray, codec);

    const KVAdapterHandle connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(connection);
    DownloadSink sink;
    const QString path = m_folder->filePath(name);
    const KVAdapterHandle download = start(connection, &sink, path, format, from, to);
    QVERIFY(download);
    // The wait runs the event loop, which delivers the queued progress events to the sink. It is
    // given 60 seconds because the longest row writes 45,000 frames.
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(KVDownloadComplete), 1, 60000);
    // Completion must be the last word: a progress event that came after it would fail here.
    QCOMPARE(sink.codes.last(), int(KVDownloadComplete));
    QVERIFY(sink.count(KVDownloadProgress) >= 2);
    // The percent rises and ends at 100.
    QList<int> percents;
    for (int i = 0; i < sink.codes.size(); ++i) {
        if (sink.codes[i] == KVDownloadProgress)
            percents.append(sink.values[i]);
    }
    // Equal neighbours are allowed, so 10, 10, 11 passes and 11, 10 does not.
    QVERIFY(std::is_sorted(percents.cbegin(), percents.cend()));
    QCOMPARE(percents.last(), 100);
    // The transfer has ended by itself, yet its handle is still known and has to be stopped; the
    // file stays and is read below.
    QCOMPARE(QKVAdapterStopDownloadRecord(connection, download), KVAdapterSuccess);

    const MediaFacts facts = readMedia(path);
    QVERIFY(facts.opened);
    QCOMPARE(facts.codec, codec);
    // The recorder's 25 frames per recorded second.
    QCOMPARE(facts.packets, seconds * 25);
    // The bare stream carries no duration of its own, so the length is compared for AVI alone. For
    // format 1 the packet count has to do: 1800 x 25 = 45,000.
    if (format == 2)
        QVERIFY2(qAbs(facts.seconds - seconds) <= 1.0, qPrintable(QString::number(facts.seconds)));
    // Neither the group nor others may read the file: recordings are for the user who fetched
    // them.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void tst_SimDownload::downloadHoldsThePicturesPlaybackShows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("streamSize"); // empty: the recorder's own main stream
    QTest::addColumn<int>("streamRate");

    QTest::newRow("elementary, the recorder's stream") << "p.264" << 1 << QSize() << 0;
    QTest::newRow("avi, the recorder's stream") << "p.avi" << 2 << QSize() << 0;
    QTest::newRow("elementary, 1280 x 720 at 30") << "q.264" << 1 << QSize(1280, 720) << 30;
    QTest::newRow("avi, 640 x 360 at 15") << "q.avi" << 2 << QSize(640, 360) << 15;
}

// Plays the recording first to learn its size and frame rate, then downloads a minute of it and
// holds the file to those two values. So the rows with the recorder's own stream need no expected
// numbers, and a playback and a download that disagree fail in any row.
void tst_SimDownload::downloadHoldsThePicturesPlaybackShows()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QSize, streamSize);
    QFETCH(int, streamRate);
    if (!streamSize.isEmpty())
        QVERIFY(KVAdapterControl::setStreamFormat(
            QStringLiteral("dvr"), false, streamSize.width(), streamSize.height(), streamRate));
    const KVAdapterHandle connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(connection);

    // What playback of the recording shows: the picture's size, and the rate its frames step at.
    QSize playedSize;
    int playedRate = 0;
    {
        // Declared before the guard, so that the guard goes first at the end of the block, while
        // the receiver of the pictures still exists.
        TileSink tile;
        KvTest::PlayGuard guard;
        const KVAdapterHandle play = guard.keep(connection, KvTest::startDayPlay(connection, 0, &tile, Day));
        QVERIFY(play);
        const int id = kvAdapterHandleId(play);
        QVERIFY(KvTest::waitForPlayedTime(connection, id));
        QVERIFY(KVAdapterControl::postCapturedPicture(id, KVImageFlagSave));
        QTRY_VERIFY(!tile.lastPicture.isNull());
        playedSize = tile.lastPicture.size();
        // The frame rate is measured by a single step, which needs a counter that stands still
        // first.
        QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlayPause, 1, 0, 0), 0);
        const quint64 frames = KVAdapterControl::previewFrameCount(id);
        // A frame already on its way may still come.
        QVERIFY(
            !QTest::qWaitFor([&]() { return KVAdapterControl::previewFrameCount(id) > frames + 1; }, 300));
        // Taken again after the wait, since a late frame may have raised the count by one; the
        // step below is measured from here.
        const quint64 paused = KVAdapterControl::previewFrameCount(id);
        const qint64 pausedAt = QKVAdapterGetCurPlayedTime(connection, id, 1, 0);
        // One step must bring exactly one frame, so the played time moves on by the length of that
        // frame.
        QCOMPARE(QKVAdapterSetPlayMode(connection, id, KVPlaySingleFrame, 1, 0, 0), 0);
        QTRY_COMPARE(KVAdapterControl::previewFrameCount(id), paused + 1);
        const qint64 step = QKVAdapterGetCurPlayedTime(connection, id, 1, 0) - pausedAt;
        // Also keeps the division below from dividing by zero.
        QVERIFY(step > 0);
        // Adding half a step rounds to the nearest whole rate. With a step of 33,334 microseconds
        // plain division gives 29, but (1,000,000 + 16,667) / 33,334 gives 30.
        playedRate = int((1'000'000 + step / 2) / step);
    }
    if (!streamSize.isEmpty()) {
        QCOMPARE(playedSize, streamSize);
        QCOMPARE(playedRate, streamRate);
    }

    // A minute of the recording.
    DownloadSink sink;
    const QString path = m_folder->filePath(name);
    const KVAdapterHandle download = start(connection, &sink, path, format, QTime(10, 0), QTime(10, 1));
    QVERIFY(download);
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(KVDownloadComplete), 1, 60000);
    QCOMPARE(QKVAdapterStopDownloadRecord(connection, download), KVAdapterSuccess);

    // As the client's file reader finds it.
    const KVRecordFileFrames frames = kvReadRecordFileFrames(path);
    QVERIFY(frames.readable);
    QVERIFY(frames.timed);
    QCOMPARE(QSize(frames.width, frames.height), playedSize);
    QCOMPARE(frames.framesPerSecond, playedRate);
    QCOMPARE(int(frames.times.size()), 60 * playedRate);
    QCOMPARE(frames.times.first(), deviceTime(QTime(10, 0)));
    // The end of the span is not part of it. At 25 frames a second the last frame is at
    // 10:00:59.96, and the lower limit checked next is 40,025 microseconds before 10:01.
    QVERIFY(frames.times.last() < deviceTime(QTime(10, 1)));
    // (at most a microsecond short of a whole frame per frame, where the rate does not divide a second)
    QVERIFY(frames.times.last() >= deviceTime(QTime(10, 1)) - 1'000'000 / playedRate - playedRate);
    // A key frame each second.
    QCOMPARE(int(frames.keyFrames.size()), 60);
    // As FFmpeg's libraries find it.
    const MediaFacts facts = readMedia(path);
    QVERIFY(facts.opened);
    QCOMPARE(QSize(facts.width, facts.height), playedSize);
    // FFmpeg gives the rate as a fraction that need not come out whole, so it is rounded before
    // the comparison.
    QCOMPARE(qRound(facts.framesPerSecond), playedRate);
    QCOMPARE(facts.packets, 60 * playedRate);
    if (format == 2)
        QVERIFY2(qAbs(facts.seconds - 60) <= 0.1, qPrintable(QString::number(facts.seconds)));

    // Within a second the picture stands; the next second shows the next one.
    KVRecordFileDecoder decoder;
    QVERIFY(decoder.open(path, frames));
    const QImage first = decoder.picture(0);
    QCOMPARE(first.size(), playedSize);
    // Pictures are counted from 0: at 25 frames a second number 24 is the last of the first second
    // and must equal number 0, while number 25 opens the next second and must differ.
    QCOMPARE(decoder.picture(playedRate - 1), first);
    QVERIFY(decoder.picture(playedRate) != first);
}

void tst_SimDownload::laterMinutesShowTheirOwnTimes_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("elementary") << 1;
    QTest::newRow("avi") << 2;
}

// A second looks like the second a minute before but for its time: the download encodes only
// the time's rows of it again. Every frame is there with its time, and the picture is the one a
// download of that second alone shows.
void tst_SimDownload::laterMinutesShowTheirOwnTimes()
{
    QFETCH(int, format);
    const QString suffix = format == 2 ? QStringLiteral(".avi") : QStringLiteral(".264");
    const KVAdapterHandle connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(connection);
    // Downloads one span and returns the file's path, or an empty string if the start or the wait
    // fails. It cannot use QVERIFY, which returns without a value, so the callers test for the
    // empty string.
    const auto download = [&](const QString& name, const QTime& from, const QTime& to) {
        DownloadSink sink;
        const QString path = m_folder->filePath(name + suffix);
        const KVAdapterHandle handle = start(connection, &sink, path, format, from, to);
        if (!handle)
            return QString();
        if (!QTest::qWaitFor([&]() { return sink.count(KVDownloadComplete) == 1; }, 60000))
            return QString();
        QKVAdapterStopDownloadRecord(connection, handle);
        return path;
    };
    // 125 seconds, so the seconds from 60 to 124 each have a counterpart one minute earlier in the
    // same file.
    const QString span = download(QStringLiteral("span"), QTime(10, 0), QTime(10, 2, 5));
    QVERIFY(!span.isEmpty());
    const KVRecordFileFrames frames = kvReadRecordFileFrames(span);
    QVERIFY(frames.readable && frames.timed);
    QCOMPARE(frames.framesPerSecond, 25);
    QCOMPARE(int(frames.times.size()), 125 * 25);
    QCOMPARE(int(frames.keyFrames.size()), 125);
    for (int i = 0; i < frames.times.size(); ++i) {
        // Frames are 40,000 microseconds apart at 25 a second, which puts the last one, number
        // 3124, at 124.96 seconds. Comparing by hand lets the failure name the frame.
        if (frames.times[i] != deviceTime(QTime(10, 0)) + qint64(i) * 40000)
            QFAIL(qPrintable(QStringLiteral("frame %1 is at %2").arg(i).arg(frames.times[i])));
    }
    for (int second = 0; second < 125; ++second)
        QCOMPARE(frames.keyFrames[second], second * 25);

    KVRecordFileDecoder decoder;
    QVERIFY(decoder.open(span, frames));
    // The time is written across the middle of the picture: the rows of macroblocks around it are
    // where seconds a minute apart may differ.
    const int height = frames.height;
    // The integer division rounds down to a multiple of 16, the height of a macroblock, and one
    // more row of them is added on either side. A height of 720 gives 320 - 16 = 304 for the top
    // and 368 + 16 = 384 for the bottom.
    const int bandTop = (height / 2 - 40) / 16 * 16 - 16;
    const int bandBottom = (height / 2 + 15) / 16 * 16 + 16;
    // 60 is the first second with a counterpart and 119 the last of the second minute; 65 and 124
    // lie a few seconds into their minutes, 124 being the end of the span.
    for (const int second : { 60, 65, 119, 124 }) {
        const QImage picture = decoder.picture(second * 25);
        const QImage minuteBefore = decoder.picture((second - 60) * 25);
        QVERIFY(!picture.isNull() && !minuteBefore.isNull());
        // The frames of a second show its key frame's picture.
        QCOMPARE(decoder.picture(second * 25 + 24), picture);
        // Exactly zero, with no allowance for encoding loss: rows outside the band must show the
        // very same pixels as a minute before.
        QCOMPARE(squaredDifference(picture, minuteBefore, 0, bandTop), 0.0);
        QCOMPARE(squaredDifference(picture, minuteBefore, bandBottom, height), 0.0);
        const double otherTime = squaredDifference(picture, minuteBefore, bandTop, bandBottom);
        // If the band did not differ at all, the picture would still show the time of the minute
        // before, and the comparison further down would prove nothing.
        QVERIFY2(otherTime > 0, qPrintable(QString::number(second)));

        // The same second downloaded alone is encoded whole.
        const QTime at = QTime(10, 0).addSecs(second);
        const QString alone = download(QStringLiteral("alone-%1").arg(second), at, at.addSecs(1));
        QVERIFY(!alone.isEmpty());
        const KVRecordFileFrames aloneFrames = kvReadRecordFileFrames(alone);
        // value(0) gives 0 for an empty list, so a file that could not be read fails the
        // comparison instead of reading past the list.
        QCOMPARE(aloneFrames.times.value(0), frames.times[second * 25]);
        KVRecordFileDecoder aloneDecoder;
        QVERIFY(aloneDecoder.open(alone, aloneFrames));
        const QImage whole = aloneDecoder.picture(0);
        QCOMPARE(whole.size(), picture.size());
        // Both encodings lose a little on the text's edges; the time of another minute differs by
        // far more.
        const double encodings = squaredDifference(picture, whole, bandTop, bandBottom);
        // If the band still showed the earlier minute, its distance from the whole encoding would
        // be about as large as otherTime. The factor 4 leaves clear room: a loss of 10 needs a
        // difference of more than 40.
        QVERIFY2(encodings * 4 < otherTime,
            qPrintable(QStringLiteral("second %1: %2 from the whole encoding, %3 from the minute before")
                           .arg(second)
                           .arg(encodings)
                           .arg(otherTime)));
    }
}

void tst_SimDownload::startsThatCannotBeMadeGiveNull_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("null connection") << "null";
    QTest::newRow("stopped connection") << "stopped";
    QTest::newRow("span without recordings") << "empty span";
    QTest::newRow("target that cannot be created") << "bad target";
    QTest::newRow("format the name does not match") << "format";
    QTest::newRow("no such channel") << "channel";
}

// Starts from a request that suits the recorder, 10:00 to 10:10 on channel 0 in format 1, and
// spoils one thing per row, so a null answer can be put down to that one thing.
void tst_SimDownload::startsThatCannotBeMadeGiveNull()
{
    QFETCH(QString, situation);
    KVAdapterHandle connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(connection);
    if (situation == QLatin1String("null"))
        connection = nullptr;
    // The handle is still passed on after the stop, so the start has to notice that its connection
    // is over.
    if (situation == QLatin1String("stopped"))
        QCOMPARE(QKVAdapterConnectionStop(connection), 0);
    QString path = m_folder->filePath(QStringLiteral("x.264"));
    QTime from(10, 0), to(10, 10);
    int format = 1;
    int channel = 0;
    // Lies in the gap between the recordings that end at 10:40 and begin at 11:00.
    if (situation == QLatin1String("empty span"))
        from = QTime(10, 45), to = QTime(10, 55);
    // A missing folder is not created for the download; the start is refused.
    if (situation == QLatin1String("bad target"))
        path = m_folder->filePath(QStringLiteral("missing/folder/x.264"));
    if (situation == QLatin1String("format"))
        format = 2;
    // The recorder has four channels, so 9 is out of range.
    if (situation == QLatin1String("channel"))
        channel = 9;
    DownloadSink sink;
    QVERIFY(!start(connection, &sink, path, format, from, to, channel));
    // A refused start must leave no empty file behind, and no transfer in the adapter's count.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(KVAdapterControl::downloadCount(), 0);
}

void tst_SimDownload::searchedSizeIsWhatTheDownloadWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::newRow("elementary") << "size.264" << 1;
    QTest::newRow("avi") << "size.avi" << 2;
}

// Uses channel 1, whose recordings the fleet's "recordings" entry makes, and not channel 0, where
// init sets them by hand.
void tst_SimDownload::searchedSizeIsWhatTheDownloadWrites()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    // A recording as the recorder describes it, size included.
    const QList<KVRecordSegment> held = KVAdapterControl::recordings(QStringLiteral("dvr"), 1, Day);
    QVERIFY(!held.isEmpty());
    const KVRecordSegment segment = held.first();
    const KVAdapterHandle connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(connection);
    DownloadSink sink;
    const QString path = m_folder->filePath(name);
    // Asks for the recording's full span, because the size it announces is that of the whole
    // recording and a clipped file could not be compared with it.
    const KVAdapterHandle download = start(connection, &sink, path, format,
        QTime(segment.start.hour, segment.start.minute, segment.start.second),
        QTime(segment.end.hour, segment.end.minute, segment.end.second), 1);
    QVERIFY(download);
    QTRY_COMPARE_WITH_TIMEOUT(sink.count(KVDownloadComplete), 1, 60000);
    QCOMPARE(QKVAdapterStopDownloadRecord(connection, download), KVAdapterSuccess);
    // The download dialog sums the sizes the search gives: they are what is written, near enough.
    const double written = double(QFileInfo(path).size());
    const double announced = double(segment.size);
    // Allows 15 percent either way: 10,000,000 bytes announced accepts 8,500,000 to 11,500,000
    // written. The test for more than 0 catches an empty file where the announced size is 0 as
    // well.
    QVERIFY2(written > 0 && qAbs(written - announced) <= 0.15 * announced,
        qPrintable(QStringLiteral("%1 bytes written, %2 announced").arg(written).arg(announced)));
}

void tst_SimDownload::stopRemovesThePartialFileAndSilencesTheTransfer()
{
    // Slow enough for the 50 minutes asked for below to be still under way when the stop comes.
    KVAdapterControl::setDownloadRate(100);
    const KVAdapterHandle connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(connection);
    DownloadSink sink;
    const QString path = m_folder->filePath(QStringLiteral("part.avi"));
    const KVAdapterHandle download = start(connection, &sink, path, 2, QTime(9, 50), QTime(10, 40));
    QVERIFY(download);
    QTRY_VERIFY(sink.count(KVDownloadProgress) >= 2);
    // The partial file is already there under its final name, so without the removal a stopped
    // download would look like a finished one.
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QKVAdapterStopDownloadRecord(connection, download), KVAdapterSuccess);
    QVERIFY(!QFileInfo::exists(path));
    // Counted after the stop; any further event changes the size and ends the wait below early,
    // which fails the test.
    const int seen = int(sink.codes.size());
    // Nothing comes afterwards, also of what was queued before the stop.
    QVERIFY(!QTest::qWaitFor([&]() { return int(sink.codes.size()) != seen; }, 300));
    QCOMPARE(sink.count(KVDownloadComplete), 0);
    // A second stop has no effect.
    QCOMPARE(QKVAdapterStopDownloadRecord(connection, download), KVAdapterFailure);
}

void tst_SimDownload::stopAfterTheEndKeepsTheFile()
{
    const KVAdapterHandle connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(connection);
    DownloadSink sink;
    const QString path = m_folder->filePath(QStringLiteral("whole.264"));
    const KVAdapterHandle download = start(connection, &sink, path, 1, QTime(11, 0), QTime(11, 5));
    QVERIFY(download);
    QTRY_COMPARE(sink.count(KVDownloadComplete), 1);
    // The same call that removes a partial file must leave a complete one in place: what counts is
    // whether the transfer had reached its end.
    QCOMPARE(QKVAdapterStopDownloadRecord(connection, download), KVAdapterSuccess);
    QVERIFY(QFileInfo(path).size() > 0);
    QCOMPARE(KVAdapterControl::downloadCount(), 0);
}

void tst_SimDownload::lostConnectionEndsWithAFailureAndNoFile()
{
    KVAdapterControl::setDownloadRate(100);
    const KVAdapterHandle connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(connection);
    DownloadSink sink;
    const QString path = m_folder->filePath(QStringLiteral("lost.264"));
    const KVAdapterHandle download = start(connection, &sink, path, 1, QTime(9, 50), QTime(10, 40));
    QVERIFY(download);
    // Waits for the first progress, so that the loss meets a running transfer and not one that is
    // still starting.
    QTRY_VERIFY(sink.count(KVDownloadProgress) >= 1);
    QVERIFY(KVAdapterControl::setRecorderOnline(QStringLiteral("dvr"), false, 105));
    QTRY_COMPARE(sink.count(KVDownloadFailed), 1);
    // Failure is the last event and no completion comes with it, so a receiver can rely on a
    // single ending.
    QCOMPARE(sink.codes.last(), int(KVDownloadFailed));
    QCOMPARE(sink.count(KVDownloadComplete), 0);
    QVERIFY(!QFileInfo::exists(path));
    // The file is already gone before this stop, so the failure itself removed it. The handle is
    // still known, and stopping it succeeds.
    QCOMPARE(QKVAdapterStopDownloadRecord(connection, download), KVAdapterSuccess);
}

void tst_SimDownload::fullFolderEndsWithAFailureAndNoFile()
{
    KVAdapterControl::setDownloadRate(100);
    const KVAdapterHandle connection = m_logins.connect("10.1.0.1", "admin", "pw");
    QVERIFY(connection);
    // Room for a few seconds of the recording only.
    KVAdapterControl::setWriteLimit(m_folder->path(), 40000);
    // The limit is held by the adapter and not by this test. The guard lifts it on every way out,
    // including the early return of a failed check.
    const auto lift = qScopeGuard([this] { KVAdapterControl::setWriteLimit(m_folder->path(), -1); });
    DownloadSink sink;
    const QString path = m_folder->filePath(QStringLiteral("full.264"));
    // Has to be announced before the start, as the warning may come at any time after it. Qt Test
    // fails the function if no such warning appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be written")));
    const KVAdapterHandle download = start(connection, &sink, path, 1, QTime(9, 50), QTime(10, 40));
    QVERIFY(download);
    // The connection stays up and nobody stops the transfer, so the failure can only come from the
    // write limit.
    QTRY_COMPARE(sink.count(KVDownloadFailed), 1);
    QCOMPARE(sink.codes.last(), int(KVDownloadFailed));
    QCOMPARE(sink.count(KVDownloadComplete), 0);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QKVAdapterStopDownloadRecord(connection, download), KVAdapterSuccess);
}

QTEST_MAIN(tst_SimDownload)
#include "tst_simdownload.moc"
