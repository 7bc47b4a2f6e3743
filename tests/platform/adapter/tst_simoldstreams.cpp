/*
 * Checks how the simulated older recorder stores its stream encodings and how its live streams
 * follow them. The tests read and write the main stream records (parameter 507) through
 * mainRecords() and setMain(), then compare the result with formatOf(), with the stored bytes or
 * with the pictures of a preview without a window. One adapter serves the whole run, while each
 * test gets forgotten settings, a reloaded fleet and a new connection. The sink receives the
 * connection's events and therefore has to outlive it.
 */
#include "kvsimconnectionfixture.h"
#include "kvtestsupport.h"

#include "platform/adapter/kvsimoldstreams.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <cstring>
#include <memory>

using namespace KVAdapterControl;

namespace {

// The tests take their starting values from this entry: 704x576 at 20 frames for the main stream
// and 352x288 at 15 for the sub stream, on each of the four channels.
const QByteArray Fleet = R"({"recorders": [
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.7.0.1", "port": 9000,
   "streams": {"main": {"width": 704, "height": 576, "fps": 20}, "sub": {"width": 352, "height": 288, "fps": 15}},
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

using KvTest::ConnectionSink;

// The size of the pictures a hidden preview draws.
struct PictureProbe
{
    std::atomic<int> width { 0 };
    std::atomic<int> height { 0 };
};

void drawProbe(QPainter*, int width, int height, void* user, int, int)
{
    auto* probe = static_cast<PictureProbe*>(user);
    probe->width = width;
    probe->height = height;
}

// Starts a preview of the channel without a window whose pictures the probe sees; null when it
// does not start or takes no draw callback.
KVAdapterHandle startProbedPreview(KVAdapterHandle connection, int channel, PictureProbe* probe)
{
    PreviewRequest request {};
    request.channel = channel;
    request.streamKind = 3;
    PreviewWindow none {};
    KVAdapterHandle preview = QKVAdapterStartPreview(connection, &request, &none);
    if (!preview)
        return nullptr;
    // Without the callback the probe would stay at zero, so a preview that refuses it is stopped
    // here and the caller has no handle to clean up.
    if (QKVAdapterPlayRegisterDrawFun(connection, kvAdapterHandleId(preview), &drawProbe, probe, nullptr) != 0) {
        QKVAdapterStopPreview(connection, preview);
        return nullptr;
    }
    return preview;
}

struct Format
{
    int width = 0;
    int height = 0;
    int rate = 0;
};

// Asks the simulation itself for a channel's current format, independent of queries and previews.
// Channels count from 0. The call's result is not looked at; a format left at its zeros fails the
// comparisons made with it.
Format formatOf(int channel, bool sub = false)
{
    Format format;
    channelStreamFormat(QStringLiteral("dvr"), channel, sub, &format.width, &format.height, &format.rate);
    return format;
}

// Queries the main stream records of the whole recorder, and its header if the caller passes a
// place for it. A refused query gives an empty list, which is why several tests check for four
// records before they index into it.
QList<MainStreamRecord> mainRecords(KVAdapterHandle connection, ResolutionModeHeader* header)
{
    struct Collected
    {
        QList<MainStreamRecord> items;
        ResolutionModeHeader header {};
    } collected;
    const ParamSelector all { 8, 0xFFFFFFFFu };
    ParamAsyncRequest request {};
    request.paramId = 507;
    request.input = &all;
    request.headerSize = 8;
    // The callbacks are plain functions without captures, so the list and the header are reached
    // through the user pointer.
    request.headerCallback = [](const void* record, void* user) {
        std::memcpy(&static_cast<Collected*>(user)->header, record, 8);
    };
    request.itemSize = 24;
    request.itemCallback = [](const void* record, void* user) {
        MainStreamRecord item;
        // Copies by the size of the struct, which has to match the 24 bytes requested per item.
        std::memcpy(&item, record, sizeof item);
        static_cast<Collected*>(user)->items.append(item);
    };
    request.user = &collected;
    if (QKVAdapterQueryParam(connection, &request) != 0)
        return {};
    if (header)
        *header = collected.header;
    return collected.items;
}

// Sends the list as one array. With a null header the tests expect the records' resolution field
// to count; a header with ResolutionMode 1 makes mode1Resolution count instead.
int setMain(
    KVAdapterHandle connection, const ResolutionModeHeader* header, const QList<MainStreamRecord>& records)
{
    const ParamSetRequest request { 507, header, records.constData(), int(records.size()), 0 };
    return QKVAdapterSetParam(connection, &request);
}

} // namespace

// The older recorders' stream encodings in the stand-in: their defaults, what a set may hold,
// and the live streams following what was stored.
class tst_SimOldStreams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void defaultsFollowTheFleetStreams();
    void storedMainStreamIsTheNextPreview();
    void runningPreviewFollowsTheStoredSize();
    void capturesWhileTheFormatChangesAreWholePictures();
    void subStreamRateFollowsAndMobileStreamIsKept();
    void outOfListSetsAreRefused_data();
    void outOfListSetsAreRefused();
    void modeOneUsesItsOwnCode();
    void storedEncodingSurvivesANewFleet();

private:
    KVAdapterHandle connect();

    std::unique_ptr<ConnectionSink> m_sink;
    KVAdapterHandle m_connection = nullptr;
};

void tst_SimOldStreams::initTestCase()
{
    KvTest::setUpIdentity();
    // The data folder is named before QKVAdapterInit() runs, so the adapter starts with the test's
    // own folder in its environment.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
    setTiming(1, 20, 80);
}

void tst_SimOldStreams::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_SimOldStreams::init()
{
    forgetStoredSettings();
    QString error;
    QVERIFY2(loadFleetJson(Fleet, &error), qPrintable(error));
    m_connection = connect();
    QVERIFY(m_connection);
}

void tst_SimOldStreams::cleanup()
{
    // A test may have ended the connection itself and cleared the handle. The connection is
    // stopped before the sink goes, since the sink is the receiver of its events.
    if (m_connection)
        QKVAdapterConnectionStop(m_connection);
    m_connection = nullptr;
    m_sink.reset();
}

KVAdapterHandle tst_SimOldStreams::connect()
{
    m_sink = std::make_unique<ConnectionSink>();
    KVAdapterHandle connection = KvTest::startSimConnection("10.7.0.1", "admin", "pw", m_sink.get());
    if (!connection)
        return nullptr;
    // Waiting runs the event loop, without which the login event would not reach the sink. After
    // five seconds the test's init() fails on the null handle.
    if (!QTest::qWaitFor([this] { return m_sink->lastCode == KVConnLoggedIn; }, 5000))
        return nullptr;
    return connection;
}

void tst_SimOldStreams::defaultsFollowTheFleetStreams()
{
    ResolutionModeHeader header {};
    const QList<MainStreamRecord> records = mainRecords(m_connection, &header);
    QCOMPARE(records.size(), 4);
    QCOMPARE(header.size, 8);
    QCOMPARE(int(header.ResolutionMode), 0);
    QCOMPARE(records.at(2).size, 24);
    QCOMPARE(int(records.at(2).resolution), 0); // D1
    QCOMPARE(int(records.at(2).framesPerSecond), 20);
    // Read straight from the store for channel 1. Byte 14 of a sub stream record is its frame
    // rate, here the fleet's 15.
    const QByteArray sub = storedParameter(QStringLiteral("dvr"), 526, 1);
    QCOMPARE(sub.size(), 24);
    QCOMPARE(int(quint8(sub.at(14))), 15);
}

void tst_SimOldStreams::storedMainStreamIsTheNextPreview()
{
    QList<MainStreamRecord> records = mainRecords(m_connection, nullptr);
    QCOMPARE(records.size(), 4);
    records[1].resolution = 2; // CIF on channel 2
    records[1].framesPerSecond = 12;
    QCOMPARE(setMain(m_connection, nullptr, records), 0);
    const Format changed = formatOf(1);
    QCOMPARE(changed.width, 352);
    QCOMPARE(changed.height, 288);
    QCOMPARE(changed.rate, 12);
    // The list sent held four records, so this shows that the unchanged ones left their channels
    // alone.
    QCOMPARE(formatOf(0).width, 704);

    PictureProbe probe;
    KVAdapterHandle preview = startProbedPreview(m_connection, 1, &probe);
    QVERIFY(preview);
    QTRY_COMPARE(probe.width.load(), 352);
    QCOMPARE(probe.height.load(), 288);
    QCOMPARE(QKVAdapterStopPreview(m_connection, preview), 0);
}

void tst_SimOldStreams::runningPreviewFollowsTheStoredSize()
{
    PictureProbe probe;
    KVAdapterHandle preview = startProbedPreview(m_connection, 0, &probe);
    QVERIFY(preview);
    QTRY_COMPARE(probe.width.load(), 704);

    QList<MainStreamRecord> records = mainRecords(m_connection, nullptr);
    // Code 1 turns 704x576 into 704x288. Just the height differs, so the wait below is on the
    // height; the width would match before the change arrives.
    records[0].resolution = 1; // HD1
    QCOMPARE(setMain(m_connection, nullptr, records), 0);
    QTRY_COMPARE(probe.height.load(), 288);
    QCOMPARE(probe.width.load(), 704);
    QCOMPARE(QKVAdapterStopPreview(m_connection, preview), 0);
}

// Captures and a zoom taken on this thread while the render thread gives the stream its new
// size: the recorder goes down at once, so no frame follows the change and the captures alone
// see it. Every picture is a whole one of the size before or after, and they reach the new one.
void tst_SimOldStreams::capturesWhileTheFormatChangesAreWholePictures()
{
    PictureProbe probe;
    KVAdapterHandle preview = startProbedPreview(m_connection, 0, &probe);
    QVERIFY(preview);
    // The probe lives on this stack: the preview ends before it, also when a check fails.
    auto stopPreview = qScopeGuard([&] { QKVAdapterStopPreview(m_connection, preview); });
    const int port = kvAdapterHandleId(preview);
    // Captures make sense once a first picture exists; until then there is no size to compare.
    QTRY_VERIFY_WITH_TIMEOUT(!previewPicture(port).isNull(), 30000);

    QList<MainStreamRecord> records = mainRecords(m_connection, nullptr);
    QCOMPARE(records.size(), 4);
    // Indexed by resolution code: 0 gives 704x576 and 1 gives 704x288.
    const QList<QSize> sizes { QSize(704, 576), QSize(704, 288) };
    const ViewAreaRect zoom { 10, 10, 100, 80 };
    // Sets the zoom and takes the picture directly after it. A size other than the two above
    // becomes an invalid QSize, which equals neither expected value.
    const auto capture = [&]() {
        QKVAdapterSetViewArea(m_connection, port, &zoom, 352, 288, 0);
        const QSize size = previewPicture(port).size();
        return sizes.contains(size) ? size : QSize();
    };
    // The codes run 1, 0, 1, 0. As the stream starts with code 0, each round is a real change of
    // size.
    for (int change = 1; change <= 4; ++change) {
        records[0].resolution = change % 2; // HD1 and D1 by turns
        QCOMPARE(setMain(m_connection, nullptr, records), 0);
        QVERIFY(setRecorderOnline(QStringLiteral("dvr"), false));
        QTRY_COMPARE_WITH_TIMEOUT(capture(), sizes.at(change % 2), 30000);
        // The drop must be seen before the recorder returns. Otherwise the last wait of the round
        // could pass on the login code from before the drop.
        QTRY_VERIFY_WITH_TIMEOUT(m_sink->lastCode.load() != int(KVConnLoggedIn), 30000);
        QVERIFY(setRecorderOnline(QStringLiteral("dvr"), true));
        QTRY_COMPARE_WITH_TIMEOUT(m_sink->lastCode.load(), int(KVConnLoggedIn), 30000);
    }
    // The normal end stops the preview itself to check the result, so the guard must not stop it a
    // second time.
    stopPreview.dismiss();
    QCOMPARE(QKVAdapterStopPreview(m_connection, preview), 0);
}

void tst_SimOldStreams::subStreamRateFollowsAndMobileStreamIsKept()
{
    QByteArray records(4 * 24, '\0');
    const ParamRequest query { 526, nullptr, nullptr, 0, records.data(), 24, 4 };
    QCOMPARE(QKVAdapterQueryParamEx(m_connection, &query), 0);
    // Records lie 24 bytes apart, so the frame rate of channel 3 is at 24 * 3 + 14 = 86.
    records[24 * 3 + 14] = char(6);
    const ParamSetRequest set { 526, nullptr, records.constData(), 4, 0 };
    QCOMPARE(QKVAdapterSetParam(m_connection, &set), 0);
    QCOMPARE(formatOf(3, true).rate, 6);
    QCOMPARE(formatOf(3, true).width, 352);

    // The mobile stream shares the record; the recorders serve no stream of it to follow.
    records[24 * 3 + 14] = char(9);
    const ParamSetRequest mobile { 545, nullptr, records.constData(), 4, 0 };
    QCOMPARE(QKVAdapterSetParam(m_connection, &mobile), 0);
    QCOMPARE(int(quint8(storedParameter(QStringLiteral("dvr"), 545, 3).at(14))), 9);
    QCOMPARE(formatOf(3, true).rate, 6);
}

void tst_SimOldStreams::outOfListSetsAreRefused_data()
{
    // The field column is the byte offset inside the 24-byte record: 8 for the bitrate code, 12
    // for the resolution, 13 for the frames and 14 for the switch.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("value");
    QTest::newRow("resolution code 5") << 12 << 5;
    QTest::newRow("26 frames in PAL") << 13 << 26;
    QTest::newRow("no frames") << 13 << 0;
    QTest::newRow("bitrate code 40") << 8 << 40;
    QTest::newRow("switch 2") << 14 << 2;
}

void tst_SimOldStreams::outOfListSetsAreRefused()
{
    QFETCH(int, field);
    QFETCH(int, value);
    const QByteArray before = storedParameter(QStringLiteral("dvr"), 507, 2);
    QList<MainStreamRecord> records = mainRecords(m_connection, nullptr);
    QCOMPARE(records.size(), 4);
    // Writing through raw bytes lets a data row choose its field by offset. The field at 8 is four
    // bytes wide and is copied whole; the others take one byte.
    auto* bytes = reinterpret_cast<char*>(&records[2]);
    if (field == 8) {
        const qint32 code = value;
        std::memcpy(bytes + 8, &code, 4);
    } else {
        bytes[field] = char(value);
    }
    records[0].resolution = 2; // a valid change beside it is not kept either
    QCOMPARE(setMain(m_connection, nullptr, records), int(KVAdapterFailure));
    QCOMPARE(storedParameter(QStringLiteral("dvr"), 507, 2), before);
    QCOMPARE(int(quint8(storedParameter(QStringLiteral("dvr"), 507, 0).at(12))), 0);
    QCOMPARE(formatOf(0).width, 704);
}

void tst_SimOldStreams::modeOneUsesItsOwnCode()
{
    ResolutionModeHeader header {};
    QList<MainStreamRecord> records = mainRecords(m_connection, &header);
    header.ResolutionMode = 1;
    // With mode 1 in the header, code 9 gives 960x288, although the record's resolution field
    // still holds its old value.
    records[0].mode1Resolution = 9; // WHD1
    records[0].framesPerSecond = 10;
    QCOMPARE(setMain(m_connection, &header, records), 0);
    const Format format = formatOf(0);
    QCOMPARE(format.width, 960);
    QCOMPARE(format.height, 288);
    QCOMPARE(format.rate, 10);
    records[1].mode1Resolution = 3; // not a 960H code
    QCOMPARE(setMain(m_connection, &header, records), int(KVAdapterFailure));
}

void tst_SimOldStreams::storedEncodingSurvivesANewFleet()
{
    QList<MainStreamRecord> records = mainRecords(m_connection, nullptr);
    records[3].resolution = 2;
    records[3].framesPerSecond = 8;
    QCOMPARE(setMain(m_connection, nullptr, records), 0);
    QKVAdapterConnectionStop(m_connection);
    // Cleared so that cleanup() does not stop the same connection again.
    m_connection = nullptr;
    // The store is read anew and the fleet, which still says 704x576 at 20 frames, is loaded on
    // top. The stored 352 and 8 must win over it.
    reloadStoredParameters();
    QString error;
    QVERIFY2(loadFleetJson(Fleet, &error), qPrintable(error));
    const Format format = formatOf(3);
    QCOMPARE(format.width, 352);
    QCOMPARE(format.rate, 8);
}

QTEST_MAIN(tst_SimOldStreams)
#include "tst_simoldstreams.moc"
