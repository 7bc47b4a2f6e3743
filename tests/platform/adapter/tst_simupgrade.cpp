/*
 * Runs firmware transfers, a recorder's own upgrade and serial PTZ commands against simulated
 * recorders, and judges them by the events that reach a Sink and by the simulator's own counters.
 * Before each test, init() starts the library on an emptied home folder with a newly loaded fleet
 * and short timings. connect() then logs in and returns the handle the test works with. Events
 * arrive through the Qt event loop, so the tests wait for them instead of reading them right after
 * a call. cleanup() releases the library before the sink it reports to is destroyed.
 */
#include "kvsimconnectionfixture.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/kvsimptz.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Firmware on the simulated recorders: a file sent from the PC, the recorder's own upgrade and
// restart, the automatic check that decides the firmware answer, and the serial PTZ switch.

using namespace KVAdapterControl;

namespace {

// The version of "fw" matters: the upgrade test expects it to move from V2.2.0 to V2.2.1. The
// "dvr" entry serves the PTZ test, which relies on its four channels.
const char* const Fleet = R"({"recorders": [
  {"id": "fw", "profile": "firmware", "channels": 2, "address": "10.6.0.1", "port": 9000,
   "firmware": "V2.2.0 build 110105", "accounts": [{"user": "admin", "password": "pw"}]},
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.6.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

struct Seen
{
    int type = 0;
    int code = 0;
    int value = 0;
    QByteArray payload;
};

class Sink : public QObject
{
public:
    QList<Seen> events;

    // Arrival order is kept, so callers can check a sequence and take the last entry as the end of
    // it.
    QList<Seen> ofType(int type) const
    {
        QList<Seen> found;
        for (const Seen& e : events) {
            if (e.type == type)
                found << e;
        }
        return found;
    }
    int count(int type, int code) const
    {
        int n = 0;
        // The comparison yields 0 or 1, which is added to the count. Exact counts let a test
        // notice an event that came twice.
        for (const Seen& e : events)
            n += e.type == type && e.code == code;
        return n;
    }

protected:
    void customEvent(QEvent* event) override
    {
        // The cast is unchecked, so a Sink may only receive custom events that are KVDeviceEvent
        // objects.
        const auto* e = static_cast<KVDeviceEvent*>(event);
        events << Seen { int(event->type()), e->code(), e->value(), e->payloadBytes() };
    }
};

// The request borrows the characters of the path, so the caller's byte array must live, unchanged,
// until the request has been used. That is why the tests keep it in a named variable.
KVUpgradeRequest upgradeRequest(const QByteArray& path, QObject* receiver)
{
    KVUpgradeRequest request {};
    request.firmwarePath = path.constData();
    request.upgradeType = 1;
    request.receiver = receiver;
    request.context = receiver;
    return request;
}

} // namespace

class tst_SimUpgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void transferRefusesUnreadableFiles_data();
    void transferRefusesUnreadableFiles();
    void transferReportsPercentsThenItsEnd_data();
    void transferReportsPercentsThenItsEnd();
    void transferCopiesThePathInTheCall();
    void stopClearsTheHandleAndSilencesTheTransfer();
    void aGoneReceiverGetsNothing();
    void recorderUpgradeRestartsWithTheNewVersion();
    void firmwareAnswerFollowsTheAutomaticCheck_data();
    void firmwareAnswerFollowsTheAutomaticCheck();
    void disabledSerialPtzLeavesTheCameraStill();

private:
    KVAdapterHandle connect(Sink* sink, const char* host);
    void setAutoUpgrade(KVAdapterHandle handle, quint8 mode, quint8 check);

    // Made anew for each test, so counts such as "logged in twice" start from zero.
    std::unique_ptr<Sink> m_sink;
    QTemporaryDir m_files;
    QString m_firmware;
};

void tst_SimUpgrade::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
    QVERIFY(m_files.isValid());
    // The content is filler; the tests need a readable file of some length so that there is
    // progress to report.
    m_firmware = m_files.filePath(QStringLiteral("recorder.sw"));
    QFile file(m_firmware);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'f'));
}

void tst_SimUpgrade::init()
{
    // The home folder is emptied before the library starts, and the scripts and settings are
    // dropped before the fleet is loaded, so no test meets what an earlier one saved.
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    forgetStoredSettings();
    forgetFirmwareScripts();
    resetPtz();
    QString error;
    QVERIFY2(loadFleetJson(Fleet, &error), qPrintable(error));
    setTiming(5, 20, 80, 0, 2);
    m_sink = std::make_unique<Sink>();
}

void tst_SimUpgrade::cleanup()
{
    // The order matters: while the library runs it may still post to the sink.
    QKVAdapterRelease();
    m_sink.reset();
}

KVAdapterHandle tst_SimUpgrade::connect(Sink* sink, const char* host)
{
    KVAdapterHandle handle = KvTest::startSimConnection(host, "admin", "pw", sink, 1);
    // Any earlier login in the same sink would satisfy this at once, so the sink has to be unused.
    // A null result means that no login came within 5 seconds.
    if (!QTest::qWaitFor([&] { return sink->count(KVEventConnectionState, KVConnLoggedIn) > 0; }, 5000))
        return nullptr;
    return handle;
}

void tst_SimUpgrade::setAutoUpgrade(KVAdapterHandle handle, quint8 mode, quint8 check)
{
    // The first byte carries the record's size of 88, the next two used are mode and check, and
    // the rest stays zero.
    QByteArray record(88, '\0');
    record[0] = char(88);
    record[4] = char(mode);
    record[5] = char(check);
    ParamSetRequest request {};
    request.paramId = 556;
    request.header = record.constData();
    QCOMPARE(QKVAdapterSetParam(handle, &request), 0);
}

// Three ways for a path not to lead to a readable file: nothing there, a directory, and no name at
// all.
void tst_SimUpgrade::transferRefusesUnreadableFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << m_files.filePath(QStringLiteral("none.sw"));
    QTest::newRow("folder") << m_files.path();
    QTest::newRow("empty path") << QString();
}

void tst_SimUpgrade::transferRefusesUnreadableFiles()
{
    QFETCH(QString, path);
    KVAdapterHandle fw = connect(m_sink.get(), "10.6.0.1");
    QVERIFY(fw);
    const QByteArray encoded = QFile::encodeName(path);
    const KVUpgradeRequest request = upgradeRequest(encoded, m_sink.get());
    QCOMPARE(QKVAdapterStartRemoteUpgrade(fw, &request), nullptr);
    // The refusal must also leave nothing behind: a transfer counted here would be running without
    // a handle to stop it.
    QCOMPARE(firmwareTransferCount(), 0);
}

void tst_SimUpgrade::transferReportsPercentsThenItsEnd_data()
{
    QTest::addColumn<int>("scripted");
    QTest::addColumn<int>("ending");
    // Zero means that no ending is scripted, so this row shows the ending a transfer has by
    // itself.
    QTest::newRow("succeeds") << 0 << int(KVUpgradeEnded395);
    QTest::newRow("scripted failure") << int(KVUpgradeEnded392) << int(KVUpgradeEnded392);
}

void tst_SimUpgrade::transferReportsPercentsThenItsEnd()
{
    QFETCH(int, scripted);
    QFETCH(int, ending);
    // The ending is scripted before the transfer starts, so it is in place when the transfer
    // reaches its end.
    if (scripted)
        QVERIFY(scriptFirmwareTransferEnd(QStringLiteral("fw"), scripted));
    KVAdapterHandle fw = connect(m_sink.get(), "10.6.0.1");
    QVERIFY(fw);
    Sink progress;
    const QByteArray path = QFile::encodeName(m_firmware);
    const KVUpgradeRequest request = upgradeRequest(path, &progress);
    QVERIFY(QKVAdapterStartRemoteUpgrade(fw, &request));
    QTRY_VERIFY(progress.count(KVEventUpgradeProgress, ending) == 1);
    const QList<Seen> events = progress.ofType(KVEventUpgradeProgress);
    // At least two progress events and the end are needed, or the check for rising percents would
    // have nothing to compare.
    QVERIFY(events.size() > 2);
    // Starting from -1 lets the first report be 0 percent. After that each value must be larger:
    // 0, 50, 100 passes, while 0, 50, 50 fails.
    int last = -1;
    for (int i = 0; i < events.size() - 1; ++i) {
        QCOMPARE(events.at(i).code, int(KVUpgradeRunning));
        QVERIFY(events.at(i).value > last);
        last = events.at(i).value;
    }
    // The last running report must be 100 even when the ending is a scripted failure.
    QCOMPARE(last, 100);
    QCOMPARE(events.last().code, ending);
    QCOMPARE(firmwareTransferCount(), 0);
}

void tst_SimUpgrade::transferCopiesThePathInTheCall()
{
    KVAdapterHandle fw = connect(m_sink.get(), "10.6.0.1");
    QVERIFY(fw);
    Sink progress;
    QByteArray path = QFile::encodeName(m_firmware);
    const KVUpgradeRequest request = upgradeRequest(path, &progress);
    KVAdapterHandle upgrade = QKVAdapterStartRemoteUpgrade(fw, &request);
    QVERIFY(upgrade);
    // This overwrites the very buffer the request points to. The library must have taken its own
    // copy during the start call, or the path read back next would be a row of x's.
    path.fill('x');
    QCOMPARE(lastFirmwarePath(QStringLiteral("fw")), m_firmware);
    QTRY_COMPARE(progress.count(KVEventUpgradeProgress, KVUpgradeEnded395), 1);
}

void tst_SimUpgrade::stopClearsTheHandleAndSilencesTheTransfer()
{
    // The last value is raised from the 2 of init() to 30, so that the transfer is still under way
    // when it is stopped.
    setTiming(5, 20, 80, 0, 30);
    KVAdapterHandle fw = connect(m_sink.get(), "10.6.0.1");
    QVERIFY(fw);
    Sink progress;
    const QByteArray path = QFile::encodeName(m_firmware);
    const KVUpgradeRequest request = upgradeRequest(path, &progress);
    KVAdapterHandle upgrade = QKVAdapterStartRemoteUpgrade(fw, &request);
    QVERIFY(upgrade);
    QTRY_VERIFY(!progress.events.isEmpty());
    // The handle goes in by address because the call also sets it to null, so it cannot be used a
    // second time by mistake.
    QCOMPARE(QKVAdapterStopRemoteUpgrade(fw, &upgrade), 0);
    QCOMPARE(upgrade, nullptr);
    QCOMPARE(firmwareTransferCount(), 0);
    // The count is taken after the stop. Events delivered before it are allowed; one more during
    // the wait fails the test.
    const int seen = int(progress.events.size());
    QTest::qWait(200); // bounded wait for events that must not come
    QCOMPARE(int(progress.events.size()), seen);
    QCOMPARE(progress.count(KVEventUpgradeProgress, KVUpgradeEnded395), 0);
}

void tst_SimUpgrade::aGoneReceiverGetsNothing()
{
    setTiming(5, 20, 80, 0, 10);
    KVAdapterHandle fw = connect(m_sink.get(), "10.6.0.1");
    QVERIFY(fw);
    auto progress = std::make_unique<Sink>();
    const QByteArray path = QFile::encodeName(m_firmware);
    const KVUpgradeRequest request = upgradeRequest(path, progress.get());
    QVERIFY(QKVAdapterStartRemoteUpgrade(fw, &request));
    // The receiver is destroyed while the transfer runs, and the library has to notice this by
    // itself because it is not told.
    progress.reset();
    // The transfer runs out without a receiver and ends; nothing is delivered anywhere.
    QTRY_COMPARE(firmwareTransferCount(), 0);
    // The connection's own sink must not be given the events in place of the lost receiver.
    QVERIFY(m_sink->ofType(KVEventUpgradeProgress).isEmpty());
}

void tst_SimUpgrade::recorderUpgradeRestartsWithTheNewVersion()
{
    KVAdapterHandle fw = connect(m_sink.get(), "10.6.0.1");
    QVERIFY(fw);
    QCOMPARE(QKVAdapterSimpleCmd(fw, KVMsgStatusRecord, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QCOMPARE(QKVAdapterSimpleCmd(fw, KVSimpleCmdUpgradeCode, KVSimpleCmdUpgradeValue, 0, 0), 0);
    // The lost connection marks the restart, so the progress messages are complete by the time
    // they are collected below.
    QTRY_COMPARE(m_sink->count(KVEventConnectionState, KVConnLostRetrying), 1);
    // States 1 with rising percents, then 2, before the recorder restarts.
    QList<Seen> progress;
    for (const Seen& e : m_sink->ofType(KVEventDeviceMessage)) {
        if (e.code == KVMsgUpgradeProgress)
            progress << e;
    }
    QVERIFY(progress.size() > 2);
    // Byte 1 of the payload holds the state: 2 in the final message and 1 in those before it.
    QCOMPARE(quint8(progress.last().payload.at(1)), quint8(2));
    for (int i = 0; i < progress.size() - 1; ++i)
        QCOMPARE(quint8(progress.at(i).payload.at(1)), quint8(1));
    QCOMPARE(recorderFirmware(QStringLiteral("fw")), QStringLiteral("V2.2.1 build 110105"));

    // The count is two because connect() saw the first login; the second is the library's own,
    // after the restart.
    QTRY_COMPARE(m_sink->count(KVEventConnectionState, KVConnLoggedIn), 2);
    // Without this the messages of the upgrade would be counted along with the one answer awaited
    // below.
    m_sink->events.clear();
    QCOMPARE(QKVAdapterSimpleCmd(fw, KVMsgStatusRecord, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QTRY_COMPARE(m_sink->ofType(KVEventDeviceMessage).size(), 1);
    // The same byte is 1 or 5 in the test of the automatic check when new firmware is offered;
    // after the upgrade it must be 0.
    QCOMPARE(quint8(m_sink->ofType(KVEventDeviceMessage).first().payload.at(332)), quint8(0));
    QKVAdapterConnectionStop(fw);
}

void tst_SimUpgrade::firmwareAnswerFollowsTheAutomaticCheck_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("atLogin");
    QTest::addColumn<int>("detected");

    // A value of -1 leaves the recorder's settings as they are; the other rows store theirs first.
    // The last two columns are the expected first and second answers.
    QTest::newRow("defaults: checks, offers") << -1 << -1 << 1 << 1;
    QTest::newRow("automatic upgrade: add and start") << 1 << 1 << 5 << 5;
    QTest::newRow("no automatic check: only when asked") << 0 << 0 << 0 << 1;
}

void tst_SimUpgrade::firmwareAnswerFollowsTheAutomaticCheck()
{
    QFETCH(int, mode);
    QFETCH(int, check);
    QFETCH(int, atLogin);
    QFETCH(int, detected);
    // The settings are stored over a connection of their own, which is stopped before the measured
    // one logs in. The first answer then shows what a login finds with these settings already in
    // force.
    if (mode >= 0) {
        Sink setter;
        KVAdapterHandle first = connect(&setter, "10.6.0.1");
        QVERIFY(first);
        setAutoUpgrade(first, quint8(mode), quint8(check));
        QKVAdapterConnectionStop(first);
    }
    KVAdapterHandle fw = connect(m_sink.get(), "10.6.0.1");
    QVERIFY(fw);
    QCOMPARE(QKVAdapterSimpleCmd(fw, KVMsgStatusRecord, KVSimpleCmdSubscribeValue, 0, 0), 0);
    // The second request matters most without the automatic check: the first answer is 0 and only
    // the next one is 1. In the other rows both are equal.
    QCOMPARE(QKVAdapterSimpleCmd(fw, KVMsgStatusRecord, KVSimpleCmdSubscribeValue, 0, 0), 0);
    QTRY_COMPARE(m_sink->ofType(KVEventDeviceMessage).size(), 2);
    QCOMPARE(int(quint8(m_sink->ofType(KVEventDeviceMessage).at(0).payload.at(332))), atLogin);
    QCOMPARE(int(quint8(m_sink->ofType(KVEventDeviceMessage).at(1).payload.at(332))), detected);
    QKVAdapterConnectionStop(fw);
}

void tst_SimUpgrade::disabledSerialPtzLeavesTheCameraStill()
{
    KVAdapterHandle dvr = connect(m_sink.get(), "10.6.0.2");
    QVERIFY(dvr);
    QByteArray records(4 * 276, '\0');
    for (int channel = 0; channel < 4; ++channel) {
        // Each record starts from the stored one, so only the switch in byte 13 of channel 1
        // differs and the other settings go back unchanged.
        QByteArray record = storedParameter(QStringLiteral("dvr"), 510, channel);
        QCOMPARE(record.size(), 276);
        QCOMPARE(int(record.at(13)), 1); // switched on unless the client switches it off
        if (channel == 1)
            record[13] = 0;
        // Records lie one after another without gaps: channel 1 takes bytes 276 to 551.
        records.replace(channel * 276, 276, record);
    }
    ParamSetRequest set {};
    set.paramId = 510;
    set.items = records.constData();
    set.itemCount = 4;
    QCOMPARE(QKVAdapterSetParam(dvr, &set), 0);

    for (const int channel : { 0, 1 }) {
        PtzControlRecord r {};
        r.channel = channel;
        r.argument1 = 0; // start
        r.argument2 = 60;
        // The command is accepted with 0 on the disabled channel as well, so only the camera
        // position can show the difference.
        QCOMPARE(QKVAdapterPTZControl(dvr, PtzRight, &r), 0);
    }
    // Waiting for channel 0 to move comes first. It proves that commands take effect by now, so
    // the still camera of channel 1 is not just a late one.
    QTRY_VERIFY(kvSimPtzPosition(QStringLiteral("dvr"), 0).pan > 0);
    QCOMPARE(kvSimPtzPosition(QStringLiteral("dvr"), 1).pan, 0.0);
    QVERIFY(!kvSimPtzPosition(QStringLiteral("dvr"), 1).moving);
    QKVAdapterConnectionStop(dvr);
}

QTEST_MAIN(tst_SimUpgrade)
#include "tst_simupgrade.moc"
