/*
 * Sets privacy masks and recording schedules on a simulated recorder through an adapter
 * connection, then checks the preview pictures, the recording list and a downloaded file.
 * Parameter 509 carries the masks and 520 the hours to record, both sent as packed byte records.
 * Preview pictures come back through a draw callback on the render thread, which hands them over
 * in a locked probe. The connection sinks must outlive the adapter's use of them, so the adapter
 * is released before they are cleared.
 */
#include "kvsimconnectionfixture.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/kvsimfiledecoder.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// The tests repeat this id, address and account, so change them together. They look at yesterday,
// which the three days of recordings have to cover.
const char* const Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "recordings": {"days": 3, "fileMinutes": 60, "type": 1},
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

using KvTest::ConnectionSink;

// The last picture a draw callback was handed, copied on the render thread.
struct PictureProbe
{
    // Guards the picture only; the call count is atomic, so the waiting test can poll it without
    // the lock.
    QMutex lock;
    QImage picture;
    std::atomic<int> calls { 0 };
};

void copyPicture(QPainter* painter, int, int, void* user, int, int)
{
    auto* probe = static_cast<PictureProbe*>(user);
    auto* image = dynamic_cast<QImage*>(painter->device());
    if (!image)
        return;
    QMutexLocker locker(&probe->lock);
    // A deep copy, so later drawing into the device's own buffer cannot reach the stored picture.
    probe->picture = image->copy();
    // Counted after the picture is stored, so a count above zero means there is a picture to take.
    ++probe->calls;
}

// Whether every pixel inside the rectangle (one pixel in from its edges) has one colour.
bool uniform(const QImage& picture, const QRect& area)
{
    // An area outside the picture, or too thin to lose a pixel on each side, comes out empty and
    // counts as not uniform, so it cannot pass as blank.
    const QRect inner = area.adjusted(1, 1, -1, -1) & picture.rect();
    return !inner.isEmpty() && !KvTest::drawnIn(picture, inner);
}

// Whether the rectangle holds one colour give or take what encoding changes (a few steps per
// channel).
bool uniformEnough(const QImage& picture, const QRect& area)
{
    const QRect inner = area & picture.rect();
    if (inner.isEmpty())
        return false;
    // Each pixel is compared with the top left one, not with its neighbour, so a slow gradient
    // fails once it has drifted more than 12 steps in one channel.
    const QColor first = picture.pixelColor(inner.topLeft());
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (qAbs(c.red() - first.red()) > 12 || qAbs(c.green() - first.green()) > 12
                || qAbs(c.blue() - first.blue()) > 12)
                return false;
        }
    }
    return true;
}

// Builds one mask record of 108 bytes: the size, a word with the channel's bit, the on flag at
// byte 8, then four zones of 24 bytes from byte 12 (12 + 4 * 24 = 108). The rectangle is in device
// frame coordinates.
QByteArray maskRecord(int channel, bool on, const QRect& mask)
{
    QByteArray record(108, '\0');
    // The channel is given as a bit, not a number: channel 0 gives 1, channel 1 gives 2.
    const qint32 words[] = { 108, qint32(1u << channel) };
    std::memcpy(record.data(), words, sizeof words);
    record[8] = on ? 1 : 0;
    for (int slot = 0; slot < 4; ++slot) {
        // All four zones hold the same rectangle, but only the first has its second word set to 1.
        // Zone 3 starts at byte 84 and ends the record.
        const qint32 zone[] = { 24, slot == 0 ? 1 : 0, mask.x(), mask.y(), mask.width(), mask.height() };
        std::memcpy(record.data() + 12 + slot * 24, zone, sizeof zone);
    }
    return record;
}

// Lays the records end to end with nothing between them and passes how many there are, not their
// bytes. The request only points into the joined array, which therefore has to live until the call
// returns.
int setRecords(KVAdapterHandle connection, int paramId, const QList<QByteArray>& records)
{
    QByteArray joined;
    for (const QByteArray& record : records)
        joined.append(record);
    ParamSetRequest request {};
    request.paramId = paramId;
    request.items = joined.constData();
    request.itemCount = int(records.size());
    return QKVAdapterSetParam(connection, &request);
}

// Microseconds since the epoch, taken in UTC so that the machine's time zone does not shift the
// hours: 10:00 lies 36000000000 after the day's midnight.
qint64 deviceTime(const QDate& day, int hour, int minute = 0)
{
    return QDateTime(day, QTime(hour, minute), Qt::UTC).toMSecsSinceEpoch() * 1000;
}

} // namespace

// What the privacy masks and recording schedules a client sets do to a simulated recorder.
class tst_SimMasks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void storedMaskBlanksTheChannelsPictures_data();
    void storedMaskBlanksTheChannelsPictures();
    void masksSurviveARestart();
    void clearedHoursGetNoNewRecording();
    void scheduleDefaultsToEveryHour();
    void fetchedRecordingCarriesTheMask();

private:
    KVAdapterHandle connect();
    QImage pictureOf(KVAdapterHandle connection, int channel);

    // Held by pointer so that a sink keeps its address when the vector grows; the adapter was
    // given that address.
    std::vector<std::unique_ptr<ConnectionSink>> m_sinks;
};

void tst_SimMasks::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
}

void tst_SimMasks::init()
{
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QKVAdapterInit();
    KVAdapterControl::setTiming(1, 20, 80);
    // Stored settings are dropped before the fleet is loaded, so masks and schedules set by one
    // test do not reach the next.
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
}

void tst_SimMasks::cleanup()
{
    QKVAdapterRelease();
    m_sinks.clear();
}

// Returns the connection once its sink reports the login, or null if the start fails or five
// seconds pass. Inside this class the name hides QObject::connect.
KVAdapterHandle tst_SimMasks::connect()
{
    auto sink = std::make_unique<ConnectionSink>();
    const KVAdapterHandle connection = KvTest::startSimConnection("10.1.0.1", "admin", "pw", sink.get());
    if (!connection)
        return nullptr;
    ConnectionSink* raw = sink.get();
    // The sink is kept before the wait, so it stays alive until cleanup even when the login never
    // comes. The raw pointer was taken first because the move empties the local one.
    m_sinks.push_back(std::move(sink));
    return QTest::qWaitFor([raw] { return raw->lastCode == KVConnLoggedIn; }, 5000) ? connection : nullptr;
}

// A picture of the channel's stream at its own size, from a preview without a window.
QImage tst_SimMasks::pictureOf(KVAdapterHandle connection, int channel)
{
    PictureProbe probe;
    PreviewRequest request {};
    request.channel = channel;
    request.subStream = 0;
    request.option12 = 1;
    request.streamKind = 7;
    PreviewWindow none {};
    const KVAdapterHandle preview = QKVAdapterStartPreview(connection, &request, &none);
    if (!preview)
        return QImage();
    QKVAdapterPlayRegisterDrawFun(connection, kvAdapterHandleId(preview), copyPicture, &probe, nullptr);
    const bool drawn = QTest::qWaitFor([&probe] { return probe.calls.load() >= 2; }, 5000);
    // No callback after the stop returns: the probe may go.
    QKVAdapterStopPreview(connection, preview);
    // The timeout is looked at only after the stop: returning sooner would leave the callback with
    // a pointer to a probe that is gone.
    if (!drawn)
        return QImage();
    QMutexLocker locker(&probe.lock);
    return probe.picture;
}

void tst_SimMasks::storedMaskBlanksTheChannelsPictures_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("blank");
    // The second row shows that the mask keeps to the channel in its record, the third that the on
    // flag decides and not the rectangle.
    QTest::newRow("mask on, its channel") << true << 0 << true;
    QTest::newRow("mask on, another channel") << true << 1 << false;
    QTest::newRow("mask off") << false << 0 << false;
}

void tst_SimMasks::storedMaskBlanksTheChannelsPictures()
{
    QFETCH(bool, on);
    QFETCH(int, channel);
    QFETCH(bool, blank);
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    const QRect device(352, 288, 176, 144); // the device frame is 704 x 576
    QCOMPARE(setRecords(connection, 509, { maskRecord(0, on, device) }), 0);
    const QImage picture = pictureOf(connection, channel);
    QVERIFY(!picture.isNull());
    // The same area as a share of the picture, whatever its size: 352 of 704 and 288 of 576 are a
    // half, 176 of 704 and 144 of 576 a quarter.
    const QRect area(picture.width() / 2, picture.height() / 2, picture.width() / 4, picture.height() / 4);
    QCOMPARE(uniform(picture, area), blank);
    // Outside the mask the picture goes on.
    QVERIFY(!uniform(picture, QRect(0, 0, picture.width() / 2, picture.height() / 2)));
}

void tst_SimMasks::masksSurviveARestart()
{
    KVAdapterHandle connection = connect();
    QVERIFY(connection);
    QCOMPARE(setRecords(connection, 509, { maskRecord(0, true, QRect(0, 0, 352, 288)) }), 0);
    QKVAdapterRelease();
    m_sinks.clear();
    // Unlike init, this restart does not forget the stored settings, and the mask is not sent
    // again, so the blank top left quarter checked at the end has to come from what was stored.
    KVAdapterControl::reloadStoredParameters();
    QKVAdapterInit();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
    connection = connect();
    QVERIFY(connection);
    const QImage picture = pictureOf(connection, 0);
    QVERIFY(!picture.isNull());
    QVERIFY(uniform(picture, QRect(0, 0, picture.width() / 2, picture.height() / 2)));
}

// Runs the recorder's clock over a schedule with a gap: the clock stands at 10:00 yesterday when
// hours 11 and 12 are cleared, then jumps to 14:30. What was recorded before must stay, and new
// recordings must leave out 11:00 to 13:00.
void tst_SimMasks::clearedHoursGetNoNewRecording()
{
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    const QDate day = QDate::currentDate().addDays(-1);
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), deviceTime(day, 10)));
    const QList<KVRecordSegment> before = KVAdapterControl::recordings(QStringLiteral("dvr"), 0, day);
    QVERIFY(!before.isEmpty());

    // Starting from the stored record keeps the other weekdays and the remaining bytes as they
    // were.
    QByteArray record = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 0);
    QCOMPARE(record.size(), 732);
    // Qt counts Monday as 1 to Sunday as 7; the record starts its week on Sunday, so 7 becomes 0
    // and the others stay.
    const int weekday = day.dayOfWeek() % 7;
    // One bit for each hour, hour 0 lowest: clearing bits 11 and 12 leaves 0x00FFE7FF.
    const quint32 hours = 0x00FFFFFFu & ~((1u << 11) | (1u << 12));
    // The weekday words start at byte 8, so Tuesday's is at byte 16.
    std::memcpy(record.data() + 8 + weekday * 4, &hours, 4);
    QCOMPARE(setRecords(connection, 520, { record }), 0);
    QVERIFY(KVAdapterControl::setRecorderClock(QStringLiteral("dvr"), deviceTime(day, 14, 30)));

    const QList<KVRecordSegment> after = KVAdapterControl::recordings(QStringLiteral("dvr"), 0, day);
    bool earlier = false;
    bool between = false;
    bool later = false;
    for (const KVRecordSegment& segment : after) {
        const QTime start(segment.start.hour, segment.start.minute, segment.start.second);
        const QTime end(segment.end.hour, segment.end.minute, segment.end.second);
        // Touching the gap is allowed: a segment may end at exactly 11:00 or start at exactly
        // 13:00.
        QVERIFY2(end <= QTime(11, 0) || start >= QTime(13, 0),
            qPrintable(QStringLiteral("%1-%2").arg(start.toString(), end.toString())));
        // These three tell apart recordings kept from before the change, the hour recorded under
        // the new schedule ahead of the gap, and recording taken up again after it. Without them
        // an empty list would pass.
        earlier |= start < QTime(10, 0);
        between |= start >= QTime(10, 0) && end <= QTime(11, 0);
        later |= start >= QTime(13, 0);
    }
    QVERIFY(earlier);
    QVERIFY(between);
    QVERIFY(later);
    // Other channels keep recording all day.
    const QList<KVRecordSegment> other = KVAdapterControl::recordings(QStringLiteral("dvr"), 1, day);
    QVERIFY(std::any_of(
        other.cbegin(), other.cend(), [](const KVRecordSegment& s) { return s.start.hour == 11; }));
}

void tst_SimMasks::scheduleDefaultsToEveryHour()
{
    // No client has set a schedule in this test, so this is the record the recorder begins with.
    const QByteArray record = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 2);
    QCOMPARE(record.size(), 732);
    for (int weekday = 0; weekday < 7; ++weekday) {
        quint32 hours = 0;
        std::memcpy(&hours, record.constData() + 8 + weekday * 4, 4);
        // The whole word is compared, so the 24 hour bits must be set and the top byte must be
        // clear.
        QCOMPARE(hours, 0x00FFFFFFu);
    }
}

// A recording fetched from the recorder shows the masks its live picture shows.
void tst_SimMasks::fetchedRecordingCarriesTheMask()
{
    const KVAdapterHandle connection = connect();
    QVERIFY(connection);
    const QRect device(352, 288, 176, 144); // the lower right quarter's top left corner
    QCOMPARE(setRecords(connection, 509, { maskRecord(0, true, device) }), 0);
    const QDate day = QDate::currentDate().addDays(-1);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("masked.264"));
    KVRecordSegment segment = KVAdapterControl::recordSegment(day, QTime(10, 0), QTime(10, 0, 3), 1, 1000);
    KVDownloadTarget target {};
    const QByteArray bytes = path.toUtf8();
    std::memcpy(target.path, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), 259)));
    target.format = 1;
    QObject receiver;
    // The request holds plain pointers to the segment, target and receiver, so these locals are
    // declared ahead of it and stay alive until after the stop.
    KVDownloadRequest request {};
    request.channel = 0;
    request.segment = &segment;
    request.target = &target;
    request.receiver = &receiver;
    request.context = &receiver;
    const KVAdapterHandle download = QKVAdapterStartDownloadRecord(connection, &request);
    QVERIFY(download);
    KVRecordFileFrames frames;
    // Three seconds of the recorder's 25 frames a second.
    QTRY_VERIFY_WITH_TIMEOUT((frames = kvReadRecordFileFrames(path)).times.size() >= 3 * 25, 20000);
    // Stopped only once 75 frames can be read back; until then the file is read afresh on each try
    // while the download runs.
    QCOMPARE(QKVAdapterStopDownloadRecord(connection, download), KVAdapterSuccess);
    KVRecordFileDecoder decoder;
    // The frame list is read again after the stop, since the polled one may be older than the last
    // writes.
    QVERIFY(decoder.open(path, kvReadRecordFileFrames(path)));
    const QImage picture = decoder.picture(0);
    QVERIFY(!picture.isNull());
    const QRect masked(picture.width() / 2, picture.height() / 2, picture.width() / 4, picture.height() / 4);
    // Encoding blurs edges: look inside the masked area, away from its border.
    QVERIFY(uniformEnough(picture, masked.adjusted(4, 4, -4, -4)));
    // A file that is blank all over would pass the check above, so the top half, which the mask
    // does not touch, has to vary.
    QVERIFY(!uniformEnough(picture, QRect(0, 0, picture.width(), picture.height() / 2)));
}

QTEST_MAIN(tst_SimMasks)
#include "tst_simmasks.moc"
