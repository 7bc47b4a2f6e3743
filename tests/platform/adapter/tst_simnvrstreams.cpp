/*
 * Checks the 124-byte stream records that two simulated recorders answer for parameters 570, 571
 * and 572, and what a set does to the simulated streams. A test queries the list of records, and
 * the ones that send it back first patch bytes at fixed offsets. The effect is then read by a
 * second query, by channelStream() on the simulation's side and, in two tests, by starting a
 * preview. The adapter is initialised and released around each test, and both sessions are logged
 * in before the test body runs.
 */
#include "kvsimconnectionfixture.h"
#include "kvtestsupport.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <memory>

using namespace KVAdapterControl;

namespace {

const QByteArray kFleet = R"({"recorders": [
  {"id": "nvr", "profile": "nvr", "channels": 64, "address": "10.7.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "newer", "profile": "newer", "channels": 4, "address": "10.7.0.3", "port": 9000,
   "accounts": [{"user": "admin", "password": "New-pass1", "rights": "all"}]}
]})";

constexpr int RecordSize = 124;

class Sink : public QObject
{
public:
    std::atomic<bool> loggedIn { false };

protected:
    void customEvent(QEvent* event) override
    {
        auto* e = dynamic_cast<KVDeviceEvent*>(event);
        if (e && int(e->type()) == KVEventConnectionState && e->code() == KVConnLoggedIn)
            loggedIn = true;
    }
};

struct Session : KvTest::SimSession<Sink>
{
    Session(const QByteArray& host, const QByteArray& password)
        : SimSession(host, "admin", password)
    {
    }
};

// Starts the preview of a channel's main (0) or sub (1) stream without a window, its events sent
// to the session's receiver.
KVAdapterHandle startPreview(Session& session, int channel, int subStream)
{
    PreviewRequest request {};
    request.channel = channel;
    request.subStream = subStream;
    request.option12 = 1;
    request.receiver = &session.sink;
    request.context = &session.sink;
    request.streamKind = 3;
    PreviewWindow target {};
    return QKVAdapterStartPreview(session.handle, &request, &target);
}

void collect(const void* record, void* user)
{
    // Copies a fixed RecordSize bytes, so a request using this callback must set its item size to
    // exactly that.
    static_cast<QList<QByteArray>*>(user)->append(QByteArray(static_cast<const char*>(record), RecordSize));
}

// Runs the query with a callback that appends to a local list. The user pointer refers to this
// stack frame, so the function relies on the callbacks being finished when QKVAdapterQueryParam()
// returns.
QList<QByteArray> query(KVAdapterHandle handle, int paramId, int* result = nullptr)
{
    QList<QByteArray> records;
    // A full mask stands for the whole recorder: the one with 64 channels is expected to answer 64
    // records to it, although the mask has 32 bits.
    ParamSelector selector { 8, 0xFFFFFFFFu };
    ParamAsyncRequest request {};
    request.paramId = paramId;
    request.input = &selector;
    request.itemSize = RecordSize;
    request.itemCallback = &collect;
    request.user = &records;
    const int r = QKVAdapterQueryParam(handle, &request);
    if (result)
        *result = r;
    return records;
}

int send(KVAdapterHandle handle, int paramId, const QList<QByteArray>& records)
{
    // The records travel as one gapless array with just a count, so each must be RecordSize bytes
    // long or the ones after it shift.
    QByteArray array;
    for (const QByteArray& record : records)
        array += record;
    ParamSetRequest request {};
    request.paramId = paramId;
    request.items = array.constData();
    request.itemCount = int(records.size());
    return QKVAdapterSetParam(handle, &request);
}

// Finds a picture size in a record's capability table and returns its index, or -1. The table has
// eight 12-byte entries from byte 20, with the width at +4 and the height at +6: entry 2 starts at
// 20 + 24 = 44, so its width is at byte 48.
int entryOfSize(const QByteArray& record, int width, int height)
{
    for (int i = 0; i < 8; ++i) {
        const char* at = record.constData() + 20 + 12 * i;
        if (qFromLittleEndian<quint16>(at + 4) == width && qFromLittleEndian<quint16>(at + 6) == height)
            return i;
    }
    return -1;
}

struct Probe
{
    std::atomic<int> width { 0 };
    std::atomic<int> height { 0 };
};

void drawProbe(QPainter*, int width, int height, void* user, int, int)
{
    auto* probe = static_cast<Probe*>(user);
    probe->width = width;
    probe->height = height;
}

} // namespace

// The newer recorders' stream records and what a set does to the simulated streams.
class tst_SimNvrStreams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyChannelCarriesItsCapabilityTable_data();
    void everyChannelCarriesItsCapabilityTable();
    void subStreamSetChangesThatChannelsPreview();
    void wrongSetsAreRefusedAndChangeNothing_data();
    void wrongSetsAreRefusedAndChangeNothing();
    void switchedOffStreamIsNotServed();

private:
    std::unique_ptr<Session> m_nvr;
    std::unique_ptr<Session> m_newer;
};

void tst_SimNvrStreams::initTestCase()
{
    KvTest::setUpIdentity();
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
}

void tst_SimNvrStreams::cleanupTestCase() { }

void tst_SimNvrStreams::init()
{
    QCOMPARE(QKVAdapterInit(), 0);
    setTiming(1, 20, 80);
    // Settings stored by an earlier test go before the fleet is loaded; otherwise the starting
    // sizes and rates checked below could come from that test's set.
    forgetStoredSettings();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
    m_nvr = std::make_unique<Session>("10.7.0.2", "Nvr-pass1");
    m_newer = std::make_unique<Session>("10.7.0.3", "New-pass1");
    QTRY_VERIFY(m_nvr->sink.loggedIn);
    QTRY_VERIFY(m_newer->sink.loggedIn);
}

void tst_SimNvrStreams::cleanup()
{
    // The sessions hold connection handles of the adapter, so they end before it is released.
    m_nvr.reset();
    m_newer.reset();
    QKVAdapterRelease();
}

void tst_SimNvrStreams::everyChannelCarriesItsCapabilityTable_data()
{
    QTest::addColumn<int>("paramId");
    QTest::newRow("main") << 570;
    QTest::newRow("sub") << 571;
    QTest::newRow("mobile") << 572;
}

void tst_SimNvrStreams::everyChannelCarriesItsCapabilityTable()
{
    QFETCH(int, paramId);
    int result = -1;
    const QList<QByteArray> records = query(m_nvr->handle, paramId, &result);
    QCOMPARE(result, 0);
    QCOMPARE(records.size(), 64);
    for (const QByteArray& record : records) {
        QCOMPARE(qFromLittleEndian<quint32>(record.constData()), quint32(RecordSize));
        // Byte 18 holds the index of the table entry in use. It is checked against 8 before it
        // serves as an offset.
        const int entry = quint8(record.at(18));
        QVERIFY(entry < 8);
        const char* at = record.constData() + 20 + 12 * entry;
        QVERIFY(qFromLittleEndian<quint16>(at + 4) > 0);
        QVERIFY(qFromLittleEndian<quint32>(at + 8) != 0);
        // The frame rate lies in the entry's range, and the bitrate is one the entry allows.
        QVERIFY(quint8(record.at(17)) >= quint8(at[0]) && quint8(record.at(17)) <= quint8(at[1]));
        // Byte 9 is a bit position in the entry's 32-bit mask: a value of 3 passes when bit 3 is
        // set, as in mask 0x08.
        QVERIFY((qFromLittleEndian<quint32>(at + 8) >> quint8(record.at(9))) & 1);
    }
    if (paramId == 570) {
        // Two camera models: a copy between them meets a size one lacks.
        QVERIFY(entryOfSize(records.at(0), 2560, 1440) >= 0);
        QCOMPARE(entryOfSize(records.at(1), 2560, 1440), -1);
    }
    // Byte 116 is the first one behind the capability table, 20 + 8 * 12.
    if (paramId == 572)
        QCOMPARE(quint8(records.at(0).at(116)), quint8(1));
}

void tst_SimNvrStreams::subStreamSetChangesThatChannelsPreview()
{
    QList<QByteArray> records = query(m_newer->handle, 571);
    QCOMPARE(records.size(), 4);
    const int entry = entryOfSize(records.at(2), 352, 288);
    QVERIFY(entry >= 0);
    records[2][18] = char(entry);
    records[2][17] = char(10);
    QCOMPARE(send(m_newer->handle, 571, records), 0);

    int width = 0;
    int height = 0;
    int rate = 0;
    bool served = false;
    QVERIFY(channelStream(QStringLiteral("newer"), 2, true, &width, &height, &rate, &served));
    QCOMPARE(QList<int>({ width, height, rate }), QList<int>({ 352, 288, 10 }));
    QVERIFY(served);
    // The neighbouring channel keeps its 25 frames although its record was part of the same set.
    QVERIFY(channelStream(QStringLiteral("newer"), 1, true, &width, &height, &rate, &served));
    QCOMPARE(rate, 25);
    // A later query answers what was set.
    QCOMPARE(query(m_newer->handle, 571).at(2), records.at(2));

    Probe probe;
    const KVAdapterHandle preview = startPreview(*m_newer, 2, 1);
    QVERIFY(preview);
    // Declared after the probe, the guard runs before the probe is destroyed, also when a failing
    // check returns early from the test.
    const auto stop = qScopeGuard([&] { QKVAdapterStopPreview(m_newer->handle, preview); });
    QCOMPARE(QKVAdapterPlayRegisterDrawFun(m_newer->handle, kvAdapterHandleId(preview), &drawProbe, &probe, nullptr),
        0);
    QTRY_COMPARE(probe.width.load(), 352);
    QCOMPARE(probe.height.load(), 288);
}

void tst_SimNvrStreams::wrongSetsAreRefusedAndChangeNothing_data()
{
    QTest::addColumn<int>("defect");
    QTest::newRow("size word 120") << 0;
    QTest::newRow("more records than channels") << 1;
}

void tst_SimNvrStreams::wrongSetsAreRefusedAndChangeNothing()
{
    QFETCH(int, defect);
    const QList<QByteArray> before = query(m_newer->handle, 570);
    QList<QByteArray> records = before;
    const int entry = entryOfSize(records.at(0), 1280, 720);
    QVERIFY(entry >= 0);
    // A valid change on channel 0 goes along with the defect, so a set applied in part would show
    // in the later query and in the width.
    records[0][18] = char(entry);
    // The bad size word sits in the last of the four records, behind three good ones. The other
    // case sends five records to a recorder with four channels.
    if (defect == 0)
        qToLittleEndian(quint32(120), records[3].data());
    else
        records.append(records.at(0));
    QCOMPARE(send(m_newer->handle, 570, records), 1);
    QCOMPARE(query(m_newer->handle, 570), before);
    int width = 0;
    QVERIFY(channelStream(QStringLiteral("newer"), 0, false, &width, nullptr, nullptr, nullptr));
    QCOMPARE(width, 704);
}

void tst_SimNvrStreams::switchedOffStreamIsNotServed()
{
    QList<QByteArray> records = query(m_nvr->handle, 570);
    QCOMPARE(quint8(records.at(0).at(19)), quint8(1));
    // Byte 14 is the stream's switch. The rest of the record stays as queried, so the refusal
    // below can come from the switch alone.
    records[0][14] = 0;
    QCOMPARE(send(m_nvr->handle, 570, records), 0);
    bool served = true;
    QVERIFY(channelStream(QStringLiteral("nvr"), 0, false, nullptr, nullptr, nullptr, &served));
    QVERIFY(!served);
    // No handle is expected. Should one come back, it is stopped before the check, as a failed
    // QVERIFY returns at once.
    const KVAdapterHandle preview = startPreview(*m_nvr, 0, 0);
    if (preview)
        QKVAdapterStopPreview(m_nvr->handle, preview);
    QVERIFY(!preview);
    QCOMPARE(quint8(query(m_nvr->handle, 570).at(0).at(14)), quint8(0));
}

QTEST_MAIN(tst_SimNvrStreams)
#include "tst_simnvrstreams.moc"
