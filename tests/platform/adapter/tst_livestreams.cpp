#include "kvsimconnectionfixture.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/widget_video.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

const char* const Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.1.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"},
                {"user": "guard", "password": "g", "rights": {"live": [0, 1]}}]},
  {"id": "nvr", "name": "Hall NVR", "profile": "nvr", "channels": 8, "address": "10.1.0.2", "port": 9000,
   "streams": {"sub": {"width": 480, "height": 270, "fps": 20}},
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

// Connection events only matter here as "logged in".
using KvTest::ConnectionSink;

// Probes destroyed while a preview could still call back into them.
std::atomic<int> probesLeftRegistered { 0 };

// What a draw callback saw. drawn() is emitted on the test's thread for each call.
class Probe : public QObject
{
    Q_OBJECT

public:
    ~Probe() override
    {
        if (KVAdapterControl::drawCallbacksOf(this) > 0)
            ++probesLeftRegistered;
    }

    // No call during the bound, not counting calls made before this was asked.
    bool staysQuiet(int ms)
    {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        QSignalSpy spy(this, &Probe::drawn);
        return !spy.wait(ms);
    }

    std::atomic<int> calls { 0 };
    std::atomic<bool> inside { false };
    std::atomic<int> width { 0 };
    std::atomic<int> height { 0 };
    std::atomic<int> left { -1 };
    std::atomic<int> top { -1 };
    std::atomic<bool> painterOpen { true };
    int holdMs = 0; // keeps the callback busy, so that a stop meets one in flight
    QColor mark; // painted into the top-left corner when valid

signals:
    void drawn();
};

// Stops the previews it holds when the test function leaves their scope, whichever way: a
// failed check returns at once, and the render threads must not call back into a probe or
// paint a window of the test's stack after that. Declared after the probes and windows.
class PreviewGuard
{
public:
    PreviewGuard() = default;
    PreviewGuard(const PreviewGuard&) = delete;
    PreviewGuard& operator=(const PreviewGuard&) = delete;
    ~PreviewGuard()
    {
        // A preview already stopped just answers 1.
        for (const auto& [connection, handle] : m_previews)
            QKVAdapterStopPreview(connection, handle);
    }

    KVAdapterHandle add(KVAdapterHandle connection, KVAdapterHandle handle)
    {
        if (handle)
            m_previews.emplace_back(connection, handle);
        return handle;
    }

private:
    std::vector<std::pair<KVAdapterHandle, KVAdapterHandle>> m_previews;
};

void drawProbe(QPainter* painter, int width, int height, void* user, int left, int top)
{
    auto* probe = static_cast<Probe*>(user);
    probe->inside = true;
    probe->width = width;
    probe->height = height;
    probe->left = left;
    probe->top = top;
    if (!painter || !painter->isActive())
        probe->painterOpen = false;
    else if (probe->mark.isValid())
        painter->fillRect(QRect(0, 0, 12, 12), probe->mark);
    if (probe->holdMs > 0)
        QThread::msleep(probe->holdMs);
    ++probe->calls;
    probe->inside = false;
    QMetaObject::invokeMethod(probe, &Probe::drawn, Qt::QueuedConnection);
}

// Mean difference of two pictures of one size, per colour channel (0 to 255).
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 255;
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            sum += std::abs(qRed(p[column]) - qRed(q[column]))
                + std::abs(qGreen(p[column]) - qGreen(q[column]))
                + std::abs(qBlue(p[column]) - qBlue(q[column]));
        }
    }
    return double(sum) / (3.0 * x.width() * x.height());
}

// The video surface of the widget kit, recording what the library answered in its paint events.
class ProbedVideo : public Widget_Video
{
public:
    using Widget_Video::Widget_Video;
    QList<bool> answers;

protected:
    bool repaintByAdapter() override
    {
        const bool painted = Widget_Video::repaintByAdapter();
        answers.append(painted);
        return painted;
    }
};

qint64 deviceTime(const QDateTime& wallClock)
{
    return wallClock.toMSecsSinceEpoch() * 1000;
}

} // namespace

class tst_LiveStreams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void framesArriveAtTheStreamsRate_data();
    void framesArriveAtTheStreamsRate();
    void drawCallbackSeesEveryFrame();
    void requestAndCameraChooseTheStream_data();
    void requestAndCameraChooseTheStream();
    void noCallbackAfterUnregisterOrStopReturns_data();
    void noCallbackAfterUnregisterOrStopReturns();
    void playedTimeIsZeroUntilTheFirstFrameThenTheRecordersClock();
    void portsAreUniqueAndNeverZero();
    void manyPreviewsStopFromSeveralThreads();
    void stoppingTheConnectionEndsItsPreviews();
    void previewThatCannotStartFails_data();
    void previewThatCannotStartFails();
    void recorderGoingDownFreezesThePicture();
    void surfacePaintsTheLatestPictureWithTheOverlay();
    void callbackGeometryFollowsWindowAndDisplayScale();
    void hiddenWindowIsNotDrawnUntilShown();
    void zoomRegionIsClampedAndFailsForUnknownStreams();
    void zoomShowsThePartOfThePictureAsked();
    void soundNeedsARunningStream();
    void stoppedPreviewsFreeTheirHandles();
    void aFailedCheckLeavesNoCallbackBehind();

private:
    KVAdapterHandle connect(
        const QString& recorder, const QByteArray& user = "admin", const QByteArray& password = "pw");
    KVAdapterHandle preview(
        KVAdapterHandle connection, int channel, bool subStream = false, QWidget* window = nullptr);
    struct ProbedPreview
    {
        KVAdapterHandle handle = nullptr;
        int port = 0;
    };
    // A preview of the channel, stopped by the guard, whose pictures go through the probe's draw
    // callback (into the window when one is given). A video surface passed as well is made to
    // have the library paint it, as the live-view tiles do. A null handle when it did not start
    // or the callback was refused.
    ProbedPreview startProbed(PreviewGuard& previews, KVAdapterHandle connection, int channel, Probe* probe,
        bool subStream = false, QWidget* window = nullptr, ProbedVideo* painted = nullptr);

    std::vector<std::unique_ptr<ConnectionSink>> m_sinks;
};

void tst_LiveStreams::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
}

void tst_LiveStreams::init()
{
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(Fleet, &error), qPrintable(error));
    KVAdapterControl::setTiming(5, 20, 80, 0, 2);
}

void tst_LiveStreams::cleanup()
{
    QKVAdapterRelease();
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
    m_sinks.clear();
    QCOMPARE(probesLeftRegistered.exchange(0), 0);
}

KVAdapterHandle tst_LiveStreams::connect(
    const QString& recorder, const QByteArray& user, const QByteArray& password)
{
    auto sink = std::make_unique<ConnectionSink>();
    const QByteArray host = recorder == QLatin1String("dvr") ? "10.1.0.1" : "10.1.0.2";
    KVAdapterHandle connection = KvTest::startSimConnection(host, user, password, sink.get());
    if (!connection)
        return nullptr;
    QElapsedTimer waited;
    waited.start();
    while (sink->lastCode != KVConnLoggedIn && waited.elapsed() < 5000)
        QTest::qWait(5);
    const bool loggedIn = sink->lastCode == KVConnLoggedIn;
    m_sinks.push_back(std::move(sink));
    return loggedIn ? connection : nullptr;
}

KVAdapterHandle tst_LiveStreams::preview(
    KVAdapterHandle connection, int channel, bool subStream, QWidget* window)
{
    PreviewRequest request {};
    request.channel = channel;
    request.subStream = subStream ? 1 : 0;
    request.option12 = 1;
    request.receiver = m_sinks.empty() ? nullptr : m_sinks.back().get();
    request.context = request.receiver;
    request.streamKind = 3;
    PreviewWindow target {};
    target.window = window;
    return QKVAdapterStartPreview(connection, &request, &target);
}

tst_LiveStreams::ProbedPreview tst_LiveStreams::startProbed(PreviewGuard& previews,
    KVAdapterHandle connection, int channel, Probe* probe, bool subStream, QWidget* window,
    ProbedVideo* painted)
{
    const KVAdapterHandle handle = previews.add(connection, preview(connection, channel, subStream, window));
    if (!handle)
        return {};
    const int port = kvAdapterHandleId(handle);
    if (painted) {
        painted->m_deviceHandle = connection;
        painted->m_streamId = port;
        painted->m_adapterRepaint = true;
    }
    if (QKVAdapterPlayRegisterDrawFun(connection, port, &drawProbe, probe, window) != 0)
        return {};
    return { handle, port };
}

void tst_LiveStreams::framesArriveAtTheStreamsRate_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("10 per second") << 10;
    QTest::newRow("25 per second") << 25;
    QTest::newRow("50 per second") << 50;
}

void tst_LiveStreams::framesArriveAtTheStreamsRate()
{
    QFETCH(int, rate);
    QVERIFY(KVAdapterControl::setStreamFormat("dvr", false, 320, 240, rate));
    KVAdapterHandle connection = connect("dvr");
    QVERIFY(connection);
    Probe probe;
    PreviewGuard previews;
    const auto [handle, port] = startProbed(previews, connection, 1, &probe);
    QVERIFY(handle);

    QTRY_VERIFY(KVAdapterControl::previewFrameCount(port) > 0);
    const quint64 first = KVAdapterControl::previewFrameCount(port);
    QElapsedTimer window;
    window.start();
    // A second's worth of frames comes (a busy machine only delays them, so the bound is wide) ...
    QTRY_VERIFY_WITH_TIMEOUT(KVAdapterControl::previewFrameCount(port) - first >= quint64(rate), 30000);
    // ... and never sooner than the rate allows: the first of them may come at once.
    QVERIFY2(window.elapsed() >= 1000 * (rate - 1) / rate, qPrintable(QString::number(window.elapsed())));
    QVERIFY(probe.calls > 0);
    QCOMPARE(probe.width.load(), 320);
    QCOMPARE(probe.height.load(), 240);
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
}

void tst_LiveStreams::drawCallbackSeesEveryFrame()
{
    // The camera is offline while the callback is registered, so the very first frame already
    // goes to it.
    KVAdapterHandle connection = connect("nvr");
    QVERIFY(connection);
    QVERIFY(KVAdapterControl::setChannelState("nvr", 2, 0, 1, 0x3));
    Probe probe;
    PreviewGuard previews;
    const auto [handle, port] = startProbed(previews, connection, 2, &probe);
    QVERIFY(handle);
    QVERIFY(probe.staysQuiet(150));
    QCOMPARE(KVAdapterControl::previewFrameCount(port), quint64(0));
    QCOMPARE(probe.calls.load(), 0);

    QVERIFY(KVAdapterControl::setChannelState("nvr", 2, 2, 1, 0x3));
    QTRY_VERIFY(KVAdapterControl::previewFrameCount(port) >= 10);
    // Offline again: the count stands still and the callback has seen each frame once.
    QVERIFY(KVAdapterControl::setChannelState("nvr", 2, 0, 1, 0x3));
    QTRY_VERIFY(probe.staysQuiet(100)); // once a frame already on its way is drawn
    QCOMPARE(quint64(probe.calls.load()), KVAdapterControl::previewFrameCount(port));
    QVERIFY(probe.painterOpen);
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
}

void tst_LiveStreams::requestAndCameraChooseTheStream_data()
{
    QTest::addColumn<int>("streamKind");
    QTest::addColumn<bool>("subFlag");
    QTest::addColumn<quint32>("capabilities");
    QTest::addColumn<int>("width");

    QTest::newRow("kind 3, main") << 3 << false << 0x3u << 704;
    QTest::newRow("kind 3, sub") << 3 << true << 0x3u << 480;
    QTest::newRow("kind 7 is main") << 7 << true << 0x3u << 704;
    QTest::newRow("kind 8 is sub") << 8 << false << 0x3u << 480;
    QTest::newRow("sub asked, camera has main only") << 8 << true << 0x1u << 704;
    QTest::newRow("main asked, camera has sub only") << 7 << false << 0x2u << 480;
}

void tst_LiveStreams::requestAndCameraChooseTheStream()
{
    QFETCH(int, streamKind);
    QFETCH(bool, subFlag);
    QFETCH(quint32, capabilities);
    QFETCH(int, width);
    KVAdapterHandle connection = connect("nvr");
    QVERIFY(connection);
    QVERIFY(KVAdapterControl::setChannelState("nvr", 4, 2, 1, capabilities));
    PreviewRequest request {};
    request.channel = 4;
    request.subStream = subFlag ? 1 : 0;
    request.option12 = 1;
    request.streamKind = streamKind;
    Probe probe;
    PreviewGuard previews;
    KVAdapterHandle handle = previews.add(connection, QKVAdapterStartPreview(connection, &request, nullptr));
    QVERIFY(handle);
    QCOMPARE(
        QKVAdapterPlayRegisterDrawFun(connection, kvAdapterHandleId(handle), &drawProbe, &probe, nullptr), 0);
    // Without a window the callback paints on pictures of the stream's own size.
    QTRY_VERIFY(probe.calls > 0);
    QCOMPARE(probe.width.load(), width);
    QCOMPARE(probe.height.load(), width == 704 ? 576 : 270);
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
}

void tst_LiveStreams::noCallbackAfterUnregisterOrStopReturns_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("unregister") << false;
    QTest::newRow("stop") << true;
}

void tst_LiveStreams::noCallbackAfterUnregisterOrStopReturns()
{
    QFETCH(bool, stop);
    KVAdapterHandle connection = connect("dvr");
    QVERIFY(connection);
    QVERIFY(KVAdapterControl::setStreamFormat("dvr", false, 320, 240, 50));
    Probe probe;
    probe.holdMs = 15; // most of each frame's period is spent inside the callback
    PreviewGuard previews;
    std::vector<KVAdapterHandle> handles;
    for (int channel = 0; channel < 4; ++channel) {
        handles.push_back(previews.add(connection, preview(connection, channel)));
        QVERIFY(handles.back());
        QCOMPARE(QKVAdapterPlayRegisterDrawFun(
                     connection, kvAdapterHandleId(handles.back()), &drawProbe, &probe, nullptr),
            0);
    }
    QTRY_VERIFY(probe.calls >= 20);
    for (KVAdapterHandle handle : handles) {
        const int result = stop
            ? QKVAdapterStopPreview(connection, handle)
            : QKVAdapterPlayRegisterDrawFun(connection, kvAdapterHandleId(handle), nullptr, nullptr, nullptr);
        QCOMPARE(result, 0);
    }
    QVERIFY(!probe.inside);
    const int calls = probe.calls;
    QVERIFY(probe.staysQuiet(200));
    QCOMPARE(probe.calls.load(), calls);
    // Unregistered previews keep running without the callback.
    if (!stop)
        QVERIFY(KVAdapterControl::previewFrameCount(kvAdapterHandleId(handles.front())) > 0);
    QCOMPARE(KVAdapterControl::livePreviewCount(), stop ? 0 : 4);
}

void tst_LiveStreams::playedTimeIsZeroUntilTheFirstFrameThenTheRecordersClock()
{
    const QDateTime set(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    QVERIFY(KVAdapterControl::setRecorderClock("nvr", deviceTime(set)));
    KVAdapterHandle connection = connect("nvr");
    QVERIFY(connection);
    QVERIFY(KVAdapterControl::setChannelState("nvr", 5, 0, 1, 0x3));
    Probe probe; // told of every frame
    PreviewGuard previews;
    const auto [handle, port] = startProbed(previews, connection, 5, &probe);
    QVERIFY(handle);
    QVERIFY(probe.staysQuiet(150));
    QCOMPARE(QKVAdapterGetCurPlayedTime(connection, port, 0, 0), qint64(0));

    QVERIFY(KVAdapterControl::setChannelState("nvr", 5, 2, 1, 0x3));
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(connection, port, 0, 0) != 0);
    const qint64 played = QKVAdapterGetCurPlayedTime(connection, port, 0, 0);
    const qint64 clock = KVAdapterControl::recorderClock("nvr");
    QVERIFY(played >= deviceTime(set));
    QVERIFY2(qAbs(clock - played) < 2'000'000, qPrintable(QString::number(clock - played)));
    // The newest frame's time: it moves on with the clock and never returns to 0.
    QTRY_VERIFY(QKVAdapterGetCurPlayedTime(connection, port, 0, 0) > played);
    // Other forms and other handles name no live stream.
    QCOMPARE(QKVAdapterGetCurPlayedTime(connection, port, 1, 0), qint64(0));
    QCOMPARE(QKVAdapterGetCurPlayedTime(nullptr, port, 0, 0), qint64(0));
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
    QCOMPARE(QKVAdapterGetCurPlayedTime(connection, port, 0, 0), qint64(0));
}

void tst_LiveStreams::portsAreUniqueAndNeverZero()
{
    KVAdapterHandle dvr = connect("dvr");
    KVAdapterHandle nvr = connect("nvr");
    QVERIFY(dvr && nvr);
    PreviewGuard previews;
    QSet<int> ports;
    std::vector<std::pair<KVAdapterHandle, KVAdapterHandle>> running;
    for (int round = 0; round < 3; ++round) {
        for (int channel = 0; channel < 4; ++channel) {
            for (KVAdapterHandle connection : { dvr, nvr }) {
                // The same channel twice, main and sub, and again after a stop.
                for (bool sub : { false, true }) {
                    KVAdapterHandle handle = previews.add(connection, preview(connection, channel, sub));
                    QVERIFY(handle);
                    const int port = kvAdapterHandleId(handle);
                    QVERIFY(port != 0);
                    QVERIFY2(!ports.contains(port), qPrintable(QString::number(port)));
                    ports.insert(port);
                    running.emplace_back(connection, handle);
                }
            }
        }
        for (const auto& [connection, handle] : running)
            QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
        running.clear();
    }
    QCOMPARE(ports.size(), 48);
}

void tst_LiveStreams::manyPreviewsStopFromSeveralThreads()
{
    KVAdapterHandle dvr = connect("dvr");
    KVAdapterHandle nvr = connect("nvr");
    QVERIFY(dvr && nvr);
    Probe probe;
    PreviewGuard guard;
    std::vector<std::pair<KVAdapterHandle, KVAdapterHandle>> previews;
    for (int i = 0; i < 32; ++i) {
        KVAdapterHandle connection = i % 2 ? dvr : nvr;
        KVAdapterHandle handle = guard.add(connection, preview(connection, (i / 2) % 4, i % 3 == 0));
        QVERIFY(handle);
        QCOMPARE(
            QKVAdapterPlayRegisterDrawFun(connection, kvAdapterHandleId(handle), &drawProbe, &probe, nullptr),
            0);
        previews.emplace_back(connection, handle);
    }
    QCOMPARE(KVAdapterControl::livePreviewCount(), 32);
    QTRY_VERIFY(probe.calls >= 64);
    const int port = kvAdapterHandleId(previews.front().second);

    std::atomic<int> failures { 0 };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(KvTest::createThread([&previews, &failures, t]() {
            for (size_t i = size_t(t); i < previews.size(); i += 4) {
                if (QKVAdapterStopPreview(previews[i].first, previews[i].second) != 0)
                    ++failures;
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        QVERIFY(KvTest::join(thread.get(), 10000));
    QCOMPARE(failures.load(), 0);
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
    const int calls = probe.calls;
    QVERIFY(probe.staysQuiet(100));
    QCOMPARE(probe.calls.load(), calls);
    // A second stop finds nothing and does nothing.
    QCOMPARE(QKVAdapterStopPreview(previews.front().first, previews.front().second), 1);
    // The stopped ports name nothing any more.
    QCOMPARE(QKVAdapterPlayRegisterDrawFun(previews.front().first, port, &drawProbe, &probe, nullptr), 1);
    QCOMPARE(QKVAdapterPlayNSynchroRePaint(previews.front().first, port), 0);
}

void tst_LiveStreams::stoppingTheConnectionEndsItsPreviews()
{
    KVAdapterHandle dvr = connect("dvr");
    KVAdapterHandle nvr = connect("nvr");
    QVERIFY(dvr && nvr);
    Probe dvrProbe;
    Probe nvrProbe;
    PreviewGuard previews;
    KVAdapterHandle dvrPreview = previews.add(dvr, preview(dvr, 0));
    KVAdapterHandle nvrPreview = previews.add(nvr, preview(nvr, 0));
    QVERIFY(dvrPreview && nvrPreview);
    // Read while the previews run: a stopped preview's handle object is freed.
    const int nvrPort = kvAdapterHandleId(nvrPreview);
    QCOMPARE(
        QKVAdapterPlayRegisterDrawFun(dvr, kvAdapterHandleId(dvrPreview), &drawProbe, &dvrProbe, nullptr), 0);
    QCOMPARE(QKVAdapterPlayRegisterDrawFun(nvr, nvrPort, &drawProbe, &nvrProbe, nullptr), 0);
    QTRY_VERIFY(dvrProbe.calls > 0 && nvrProbe.calls > 0);

    QCOMPARE(QKVAdapterConnectionStop(dvr), 0);
    const int calls = dvrProbe.calls;
    QCOMPARE(KVAdapterControl::livePreviewCount(), 1);
    QCOMPARE(QKVAdapterStopPreview(dvr, dvrPreview), 1);
    // A stream is named by its port together with its own connection.
    QCOMPARE(QKVAdapterStopPreview(dvr, nvrPreview), 1);
    QCOMPARE(QKVAdapterGetCurPlayedTime(dvr, nvrPort, 0, 0), qint64(0));
    // The other recorder's preview draws on while the stopped one stays quiet.
    QCoreApplication::sendPostedEvents(&dvrProbe, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(&nvrProbe, QEvent::MetaCall);
    QSignalSpy dvrDrawn(&dvrProbe, &Probe::drawn);
    QSignalSpy nvrDrawn(&nvrProbe, &Probe::drawn);
    QTRY_VERIFY(nvrDrawn.size() >= 3);
    QCOMPARE(dvrDrawn.size(), 0);
    QCOMPARE(dvrProbe.calls.load(), calls);
    QCOMPARE(QKVAdapterStopPreview(nvr, nvrPreview), 0);
}

void tst_LiveStreams::previewThatCannotStartFails_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("recorder down") << "down";
    QTest::newRow("no such channel") << "channel";
    QTest::newRow("no live right") << "right";
    QTest::newRow("no connection") << "null";
    QTest::newRow("no request") << "request";
    QTest::newRow("library refuses") << "forced";
}

void tst_LiveStreams::previewThatCannotStartFails()
{
    QFETCH(QString, situation);
    const bool guard = situation == QLatin1String("right");
    KVAdapterHandle connection = guard ? connect("dvr", "guard", "g") : connect("dvr");
    QVERIFY(connection);
    PreviewGuard previews;
    QVERIFY(previews.add(connection, preview(connection, 0))); // what works
    int channel = 2;
    if (situation == QLatin1String("down")) {
        QVERIFY(KVAdapterControl::setRecorderOnline("dvr", false));
    } else if (situation == QLatin1String("channel")) {
        channel = 4;
    } else if (situation == QLatin1String("null")) {
        connection = nullptr;
    } else if (situation == QLatin1String("forced")) {
        KVAdapterControl::failNextCall("QKVAdapterStartPreview");
    }
    if (situation == QLatin1String("request"))
        QVERIFY(!previews.add(connection, QKVAdapterStartPreview(connection, nullptr, nullptr)));
    else
        QVERIFY(!previews.add(connection, preview(connection, channel)));
    QCOMPARE(KVAdapterControl::livePreviewCount(), 1);
}

void tst_LiveStreams::recorderGoingDownFreezesThePicture()
{
    KVAdapterHandle connection = connect("dvr");
    QVERIFY(connection);
    Probe probe; // told of every frame
    PreviewGuard previews;
    const auto [handle, port] = startProbed(previews, connection, 3, &probe);
    QVERIFY(handle);
    QTRY_VERIFY(KVAdapterControl::previewFrameCount(port) > 0);

    QVERIFY(KVAdapterControl::setRecorderOnline("dvr", false));
    const quint64 frames = KVAdapterControl::previewFrameCount(port);
    const qint64 played = QKVAdapterGetCurPlayedTime(connection, port, 0, 0);
    QVERIFY(played != 0);
    // At most the frame already on its way.
    QCoreApplication::sendPostedEvents(&probe, QEvent::MetaCall);
    QSignalSpy drawn(&probe, &Probe::drawn);
    QVERIFY(!drawn.wait(200) || !drawn.wait(200));
    QVERIFY(KVAdapterControl::previewFrameCount(port) <= frames + 1);
    // The last picture stays, and so does its time; the preview survives the connection loss.
    QVERIFY(QKVAdapterGetCurPlayedTime(connection, port, 0, 0) != 0);
    QCOMPARE(KVAdapterControl::livePreviewCount(), 1);

    QVERIFY(KVAdapterControl::setRecorderOnline("dvr", true));
    QTRY_VERIFY_WITH_TIMEOUT(KVAdapterControl::previewFrameCount(port) > frames + 5, 10000);
    QVERIFY(QKVAdapterGetCurPlayedTime(connection, port, 0, 0) > played);
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
}

void tst_LiveStreams::surfacePaintsTheLatestPictureWithTheOverlay()
{
    KVAdapterHandle connection = connect("nvr");
    QVERIFY(connection);
    Probe probe;
    probe.mark = QColor(255, 0, 255);
    ProbedVideo video;
    video.resize(352, 288);
    QVERIFY(KVAdapterControl::setChannelState("nvr", 1, 0, 1, 0x3));
    PreviewGuard previews;
    KVAdapterHandle handle = previews.add(connection, preview(connection, 1, true, &video));
    QVERIFY(handle);
    const int port = kvAdapterHandleId(handle);
    video.m_deviceHandle = connection;
    video.m_streamId = port;
    video.m_adapterRepaint = true;
    video.show();
    QVERIFY(QTest::qWaitForWindowExposed(&video));

    // No picture yet: the library draws nothing, inside the paint event or outside it.
    QVERIFY(!video.grab().isNull());
    QVERIFY(!video.answers.isEmpty());
    QVERIFY(!video.answers.contains(true));
    QCOMPARE(QKVAdapterPlayNSynchroRePaint(connection, port), 0);

    QCOMPARE(QKVAdapterPlayRegisterDrawFun(connection, port, &drawProbe, &probe, &video), 0);
    QVERIFY(KVAdapterControl::setChannelState("nvr", 1, 2, 1, 0x3));
    // The window is asked to repaint for each new picture, and the library paints it.
    QTRY_VERIFY(video.answers.count(true) >= 3);
    QCOMPARE(QKVAdapterPlayNSynchroRePaint(connection, port), 1);

    const QImage shot = video.grab().toImage();
    QCOMPARE(shot.size(), QSize(352, 288));
    QCOMPARE(shot.pixelColor(5, 5), QColor(255, 0, 255));
    // The synthetic scene: coloured, not one flat colour.
    QSet<QRgb> colours;
    for (int y = 20; y < shot.height(); y += 16) {
        for (int x = 20; x < shot.width(); x += 16)
            colours.insert(shot.pixel(x, y));
    }
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    QCOMPARE(probe.width.load(), 352);
    QCOMPARE(probe.height.load(), 288);

    // A window of another size gets pictures of its size.
    video.resize(200, 150);
    QTRY_COMPARE(probe.width.load(), 200);
    QTRY_COMPARE(video.grab().toImage().pixelColor(5, 5), QColor(255, 0, 255));
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
    QCOMPARE(QKVAdapterPlayNSynchroRePaint(connection, port), 0);
}

void tst_LiveStreams::callbackGeometryFollowsWindowAndDisplayScale()
{
    KVAdapterHandle connection = connect("dvr");
    QVERIFY(connection);
    Probe probe;
    QWidget surface;
    surface.resize(400, 200);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    PreviewGuard previews;
    const auto [handle, port] = startProbed(previews, connection, 0, &probe, false, &surface);
    QVERIFY(handle);
    QTRY_COMPARE(probe.width.load(), 400);
    QCOMPARE(probe.height.load(), 200);
    QCOMPARE(probe.left.load(), 0);
    QCOMPARE(probe.top.load(), 0);

    // 704 x 576 kept in proportion inside 400 x 200: 244 wide, centred.
    QCOMPARE(QKVAdapterVideoDisplayscale(connection, port, 1), 0);
    QTRY_COMPARE(probe.left.load(), (400 - 244) / 2);
    QCOMPARE(probe.top.load(), 0);
    QCOMPARE(QKVAdapterVideoDisplayscale(connection, port, 0), 0);
    QTRY_COMPARE(probe.left.load(), 0);
    QCOMPARE(QKVAdapterVideoDisplayscale(connection, port, 2), 1);
    QCOMPARE(QKVAdapterVideoDisplayscale(connection, port + 1000, 1), 1);
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
}

void tst_LiveStreams::hiddenWindowIsNotDrawnUntilShown()
{
    KVAdapterHandle connection = connect("dvr");
    QVERIFY(connection);
    Probe probe;
    ProbedVideo video;
    video.resize(320, 240);
    PreviewGuard previews;
    const auto [handle, port] = startProbed(previews, connection, 1, &probe, true, &video, &video);
    QVERIFY(handle);

    // Frames go on (the played time with them), pictures stop after the first has found the
    // window hidden.
    QTRY_VERIFY(KVAdapterControl::previewFrameCount(port) >= 15);
    QVERIFY2(probe.calls <= 3, qPrintable(QString::number(probe.calls)));
    QVERIFY(QKVAdapterGetCurPlayedTime(connection, port, 0, 0) != 0);

    video.show();
    QVERIFY(QTest::qWaitForWindowExposed(&video));
    const int calls = probe.calls;
    QTRY_VERIFY(probe.calls >= calls + 10);
    QTRY_VERIFY(video.answers.count(true) >= 5);
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
}

void tst_LiveStreams::zoomRegionIsClampedAndFailsForUnknownStreams()
{
    KVAdapterHandle connection = connect("dvr");
    QVERIFY(connection);
    Probe probe; // told of every picture composed
    ProbedVideo video;
    video.resize(320, 240);
    video.show();
    QVERIFY(QTest::qWaitForWindowExposed(&video));
    PreviewGuard previews;
    const auto [handle, port] = startProbed(previews, connection, 2, &probe, false, &video, &video);
    QVERIFY(handle);
    QTRY_VERIFY(QKVAdapterPlayNSynchroRePaint(connection, port) != 0);
    // The recorder stops sending: from now on only the zoom changes the picture.
    QVERIFY(KVAdapterControl::setRecorderOnline("dvr", false));
    QTRY_VERIFY(probe.staysQuiet(150)); // a picture may still be on its way
    const QImage whole = video.grab().toImage();

    // Ordinary, degenerate (a plain click), reversed, out-of-range and empty rectangles.
    enum Shows { Zoomed, Whole, Something };
    struct Case
    {
        ViewAreaRect rect;
        Shows shows;
    };
    const Case cases[]
        = { { { 10, 10, 160, 120 }, Zoomed }, { { -1, -1, 0, 0 }, Zoomed }, { { 300, 200, 20, 30 }, Zoomed },
              { { -500, -500, 5000, 5000 }, Whole }, { { 0, 0, -1, -1 }, Something } };
    for (const Case& c : cases) {
        QCOMPARE(QKVAdapterSetViewArea(connection, port, &c.rect, 320, 240, 0), 0);
        if (c.shows == Zoomed)
            QTRY_VERIFY(meanDifference(video.grab().toImage(), whole) > 10);
        else if (c.shows == Whole)
            QTRY_COMPARE(video.grab().toImage(), whole);
        QCOMPARE(video.grab().toImage().size(), QSize(320, 240));
    }
    // A surface size of 0 and a null rectangle return to the whole picture.
    QCOMPARE(QKVAdapterSetViewArea(connection, port, &cases[0].rect, 0, 0, 0), 0);
    QTRY_COMPARE(video.grab().toImage(), whole);
    QCOMPARE(QKVAdapterSetViewArea(connection, port, &cases[0].rect, 320, 240, 0), 0);
    QTRY_VERIFY(meanDifference(video.grab().toImage(), whole) > 10);
    QCOMPARE(QKVAdapterSetViewArea(connection, port, nullptr, 320, 240, 0), 0);
    QTRY_COMPARE(video.grab().toImage(), whole);
    QCOMPARE(QKVAdapterSetViewArea(nullptr, port, &cases[0].rect, 320, 240, 0), 1);
    QCOMPARE(QKVAdapterSetViewArea(connection, 0, &cases[0].rect, 320, 240, 0), 1);
    // Every call is on record for inspection.
    QCOMPARE(KVAdapterControl::callsOf("QKVAdapterSetViewArea").size(), 10);
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
}

void tst_LiveStreams::zoomShowsThePartOfThePictureAsked()
{
    KVAdapterHandle connection = connect("dvr");
    QVERIFY(connection);
    Probe probe;
    ProbedVideo video;
    video.resize(320, 240);
    video.show();
    QVERIFY(QTest::qWaitForWindowExposed(&video));
    PreviewGuard previews;
    const auto [handle, port] = startProbed(previews, connection, 1, &probe, false, &video, &video);
    QVERIFY(handle);
    QTRY_VERIFY(QKVAdapterPlayNSynchroRePaint(connection, port) != 0);
    QVERIFY(KVAdapterControl::setRecorderOnline("dvr", false));
    QTRY_VERIFY(probe.staysQuiet(150));
    const QImage whole = video.grab().toImage();

    // The lower right quarter, away from the names and the clock, fills the window: it looks
    // like that quarter of the whole picture enlarged, and not like the whole picture.
    const ViewAreaRect quarter { 160, 120, 319, 239 };
    const QImage expected
        = whole.copy(160, 120, 160, 120).scaled(320, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double unzoomed = meanDifference(expected, whole);
    QCOMPARE(QKVAdapterSetViewArea(connection, port, &quarter, 320, 240, 0), 0);
    QTRY_VERIFY2(meanDifference(video.grab().toImage(), expected) < unzoomed / 4,
        qPrintable(QStringLiteral("%1 against %2")
                       .arg(meanDifference(video.grab().toImage(), expected))
                       .arg(unzoomed)));
    QCOMPARE(QKVAdapterStopPreview(connection, handle), 0);
}

void tst_LiveStreams::soundNeedsARunningStream()
{
    KVAdapterHandle dvr = connect("dvr");
    KVAdapterHandle nvr = connect("nvr");
    QVERIFY(dvr && nvr);
    PreviewGuard previews;
    KVAdapterHandle handle = previews.add(dvr, preview(dvr, 0));
    QVERIFY(handle);
    const int port = kvAdapterHandleId(handle);
    QCOMPARE(QKVAdapterPlayOpenSound(dvr, port, 0, 0), 0);
    QCOMPARE(QKVAdapterPlayCloseSound(dvr, port, 0, 0), 0);
    // Not a port of this connection, no port, a port nothing runs on.
    QCOMPARE(QKVAdapterPlayOpenSound(nvr, port, 0, 0), 1);
    QCOMPARE(QKVAdapterPlayOpenSound(dvr, 0, 0, 0), 1);
    QCOMPARE(QKVAdapterPlayOpenSound(dvr, port + 1000, 1, 0), 1);
    QCOMPARE(QKVAdapterPlayCloseSound(dvr, port + 1000, 1, 0), 1);
    QCOMPARE(QKVAdapterStopPreview(dvr, handle), 0);
    QCOMPARE(QKVAdapterPlayOpenSound(dvr, port, 0, 0), 1);
    QCOMPARE(QKVAdapterPlayCloseSound(dvr, port, 0, 0), 1);
    QCOMPARE(KVAdapterControl::callsOf("QKVAdapterPlayOpenSound").size(), 5);
}

void tst_LiveStreams::stoppedPreviewsFreeTheirHandles()
{
    KVAdapterHandle connection = connect("nvr");
    QVERIFY(connection);
    const int before = KVAdapterControl::handleObjectCount();
    PreviewGuard previews;
    for (int round = 0; round < 40; ++round) {
        KVAdapterHandle first = previews.add(connection, preview(connection, round % 8));
        KVAdapterHandle second = previews.add(connection, preview(connection, round % 8, true));
        QVERIFY(first && second);
        QCOMPARE(KVAdapterControl::handleObjectCount(), before + 2);
        QCOMPARE(QKVAdapterStopPreview(connection, first), 0);
        QCOMPARE(KVAdapterControl::handleObjectCount(), before + 1);
        // A second stop of a freed handle leaves the preview started after it alone.
        KVAdapterHandle third = previews.add(connection, preview(connection, 0));
        QVERIFY(third);
        QCOMPARE(QKVAdapterStopPreview(connection, first), 1);
        QCOMPARE(KVAdapterControl::livePreviewCount(), 2);
        QCOMPARE(QKVAdapterStopPreview(connection, third), 0);
        QCOMPARE(QKVAdapterStopPreview(connection, second), 0);
    }
    QCOMPARE(KVAdapterControl::handleObjectCount(), before);
    // The connection's previews go with it, and so do their handles.
    QVERIFY(previews.add(connection, preview(connection, 3)));
    QCOMPARE(QKVAdapterConnectionStop(connection), 0);
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
    QCOMPARE(KVAdapterControl::handleObjectCount(), before - 1);
}

namespace {

// A test body that registers a probe and then meets a failed check: QVERIFY returns at once.
void failAfterRegistering(
    KVAdapterHandle connection, KVAdapterHandle (*start)(KVAdapterHandle), bool* returnedEarly)
{
    Probe probe;
    PreviewGuard previews;
    KVAdapterHandle handle = previews.add(connection, start(connection));
    if (!handle)
        return;
    QCOMPARE(
        QKVAdapterPlayRegisterDrawFun(connection, kvAdapterHandleId(handle), &drawProbe, &probe, nullptr), 0);
    QTRY_VERIFY(probe.calls > 0);
    *returnedEarly = true;
    return; // where a failed check leaves
}

KVAdapterHandle startChannelZero(KVAdapterHandle connection)
{
    PreviewRequest request {};
    request.option12 = 1;
    request.streamKind = 3;
    return QKVAdapterStartPreview(connection, &request, nullptr);
}

} // namespace

void tst_LiveStreams::aFailedCheckLeavesNoCallbackBehind()
{
    KVAdapterHandle connection = connect("dvr");
    QVERIFY(connection);
    bool returnedEarly = false;
    failAfterRegistering(connection, &startChannelZero, &returnedEarly);
    QVERIFY(returnedEarly);
    // The probe is gone; no preview runs that could still call into it.
    QCOMPARE(probesLeftRegistered.load(), 0);
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
}

QTEST_MAIN(tst_LiveStreams)
#include "tst_livestreams.moc"
