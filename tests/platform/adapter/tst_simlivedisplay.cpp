/*
 * Logs in to two simulated recorders and checks what parameter writes do, one to a live picture
 * and one that a single recorder accepts. Each test connects through connect(), which keeps the
 * event sink in m_sink and waits for the login. cleanup() stops the connection before it drops
 * that sink, so events still have a receiver until then. For the picture test a draw callback
 * copies what was drawn into a locked PictureProbe, and namePixels() looks for pure white in the
 * copy.
 */
#include "kvsimconnectionfixture.h"
#include "kvtestsupport.h"

#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDir>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QTest>

#include <memory>

using namespace KVAdapterControl;

namespace {

const QByteArray Fleet = R"({"recorders": [
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.8.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}]},
  {"id": "nvr", "profile": "nvr", "channels": 4, "address": "10.8.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

using KvTest::ConnectionSink;

// The latest picture a hidden preview drew, as the draw callback saw it.
struct PictureProbe
{
    // Held both while the callback replaces the picture and while namePixels reads it.
    QMutex lock;
    QImage picture;
};

void takePicture(QPainter* painter, int, int, void* user, int, int)
{
    auto* probe = static_cast<PictureProbe*>(user);
    // Pictures painted on something other than a QImage are ignored. The copy is a deep one, so
    // later drawing into the library's image cannot change what the probe holds.
    if (auto* image = dynamic_cast<QImage*>(painter->device())) {
        QMutexLocker locker(&probe->lock);
        probe->picture = image->copy();
    }
}

// Pure white pixels (only the names are drawn so) on the channel line right of "CH02".
int namePixels(PictureProbe& probe)
{
    QMutexLocker locker(&probe.lock);
    const QImage& picture = probe.picture;
    // Minus one means that no picture has come yet, which the test must tell apart from a picture
    // without a name, counted as 0.
    if (picture.isNull())
        return -1;
    int white = 0;
    for (int y = 40; y < 70 && y < picture.height(); ++y) {
        for (int x = 110; x < 320 && x < picture.width(); ++x)
            white += picture.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    }
    return white;
}

} // namespace

// The older recorders' live display in the stand-in: a channel renamed through 501 shows its new
// name in its picture; the lens switch is the newer recorders' only.
class tst_SimLiveDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void renamedChannelShowsItsNameInThePicture();
    void lensSwitchOnlyOnNewerRecorders();

private:
    KVAdapterHandle connect(const QByteArray& address);

    std::unique_ptr<ConnectionSink> m_sink;
    KVAdapterHandle m_connection = nullptr;
};

void tst_SimLiveDisplay::initTestCase()
{
    KvTest::setUpIdentity();
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
    setTiming(1, 20, 80);
}

void tst_SimLiveDisplay::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_SimLiveDisplay::init()
{
    forgetStoredSettings();
    QString error;
    QVERIFY2(loadFleetJson(Fleet, &error), qPrintable(error));
}

void tst_SimLiveDisplay::cleanup()
{
    // This runs after a failed check too. A test that stops its own connection sets the handle to
    // null, so it is not stopped a second time here.
    if (m_connection)
        QKVAdapterConnectionStop(m_connection);
    m_connection = nullptr;
    m_sink.reset();
}

KVAdapterHandle tst_SimLiveDisplay::connect(const QByteArray& address)
{
    m_sink = std::make_unique<ConnectionSink>();
    KVAdapterHandle connection = KvTest::startSimConnection(address, "admin", "pw", m_sink.get());
    if (!connection)
        return nullptr;
    // The wait runs the event loop, through which the sink gets its codes. Without a login within
    // five seconds the caller gets null.
    if (!QTest::qWaitFor([this] { return m_sink->lastCode == KVConnLoggedIn; }, 5000))
        return nullptr;
    return connection;
}

void tst_SimLiveDisplay::renamedChannelShowsItsNameInThePicture()
{
    m_connection = connect("10.8.0.1");
    QVERIFY(m_connection);
    PictureProbe probe;
    PreviewRequest request {};
    request.channel = 1;
    request.streamKind = 3;
    PreviewWindow none {};
    KVAdapterHandle preview = QKVAdapterStartPreview(m_connection, &request, &none);
    QVERIFY(preview);
    QCOMPARE(QKVAdapterPlayRegisterDrawFun(
                 m_connection, kvAdapterHandleId(preview), &takePicture, &probe, nullptr),
        0);
    // First wait for any picture, then require zero white pixels. Only then does white found later
    // prove that the name was drawn.
    QTRY_VERIFY(namePixels(probe) >= 0);
    QCOMPARE(namePixels(probe), 0);

    QByteArray records
        = storedParameter(QStringLiteral("dvr"), 501, 0) + storedParameter(QStringLiteral("dvr"), 501, 1);
    QCOMPARE(records.size(), 2 * 104);
    // The length is given because the text holds zeros: 15 characters and 5 zeros fill the 20
    // bytes.
    QByteArray name("Gate-number-two\0\0\0\0\0", 20);
    // Skips the first record of 104 bytes and 12 bytes of the second, so the name lands in the
    // record of channel 1, the one being previewed. Replacing 20 bytes by 20 keeps the total at
    // 208.
    records.replace(104 + 12, 20, name);
    const ParamSetRequest set { 501, nullptr, records.constData(), 2, 0 };
    QCOMPARE(QKVAdapterSetParam(m_connection, &set), 0);
    // The cached scene is drawn again with the name.
    QTRY_VERIFY(namePixels(probe) > 20);
    QCOMPARE(QKVAdapterStopPreview(m_connection, preview), 0);
}

void tst_SimLiveDisplay::lensSwitchOnlyOnNewerRecorders()
{
    for (const QByteArray& address : { QByteArray("10.8.0.1"), QByteArray("10.8.0.2") }) {
        // The address ending in 2 is the "nvr" entry. Query and set must both succeed there and
        // both fail on the "dvr" entry.
        const bool newer = address.endsWith('2');
        m_connection = connect(address);
        QVERIFY(m_connection);
        QByteArray record(72, '\0');
        ParamRequest query {};
        query.paramId = 592;
        query.header = record.data();
        query.headerSize = 72;
        QCOMPARE(QKVAdapterQueryParamEx(m_connection, &query) == 0, newer);
        const ParamSetRequest set { 592, record.constData(), nullptr, 0, 0 };
        QCOMPARE(QKVAdapterSetParam(m_connection, &set) == 0, newer);
        // Stopped within the loop because the next connect() replaces m_sink, which this
        // connection still reports to.
        QKVAdapterConnectionStop(m_connection);
        m_connection = nullptr;
    }
}

QTEST_MAIN(tst_SimLiveDisplay)
#include "tst_simlivedisplay.moc"
