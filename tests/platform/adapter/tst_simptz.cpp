/*
 * Drives simulated recorders through the adapter's PTZ call and checks the result codes, the call
 * log, and the head state or picture transform that follows. Before each test the fixture loads a
 * two-recorder fleet and logs in to the "dvr" recorder, whose handle the tests share. Commands go
 * out through that handle, while the outcome is read back by recorder id and channel with
 * ptzState() or kvSimptzSceneTransform(). Movement takes time, so tests start it, poll until the
 * head has visibly turned, send the stop and only then compare values.
 */
#include "kvplayfixture.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "platform/adapter/kvsimptz.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QTest>

#include <memory>
#include <vector>

// PTZ control of the simulated recorders: what is refused, what is logged, and how the camera's
// head follows the commands.

using namespace KVAdapterControl;

namespace {

// Both recorders have four channels, so valid channel numbers run from 0 to 3. The addresses and
// the account must match the ones in connect(), or logging in finds no recorder.
const char* const Fleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.5.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}]},
  {"id": "nvr", "name": "Hall NVR", "profile": "nvr", "channels": 4, "address": "10.5.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "pw"}]}
]})";

// The two arguments change meaning with the command. For moves, first is 0 to start and 1 to stop,
// and second is the speed; for preset commands first is the preset number. Other fields stay zero
// through the empty braces.
PtzControlRecord record(int channel, int first, int second)
{
    PtzControlRecord r {};
    r.channel = channel;
    r.argument1 = first;
    r.argument2 = second;
    return r;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies rows for its namesake,
// and init() and cleanup() surround each row, so no row inherits head positions from the one
// before.
class tst_SimPtz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void everyCallIsLogged();
    void movesTurnTheHeadUntilStopped_data();
    void movesTurnTheHeadUntilStopped();
    void focusAndIrisLeaveTheHead();
    void presetsStoreAndRecall();
    void scanSweepsUntilStopped();
    void cruiseVisitsThePresets();
    void sceneFollowsTheHead_data();
    void sceneFollowsTheHead();
    void installingAFleetPutsTheHeadsBack();

private:
    KVAdapterHandle connect(const QString& recorder);
    int send(int command, int channel, int first, int second);

    KvTest::AdapterLogins m_logins;
    KVAdapterHandle m_dvr = nullptr;
};

void tst_SimPtz::initTestCase()
{
    KVAppInfo::fillFromExecutable(QCoreApplication::applicationFilePath());
}

// The order matters: the fleet has to be loaded before connect() can reach a recorder in it, and
// the log is cleared last so that setup calls don't appear in what a test reads back.
void tst_SimPtz::init()
{
    KvTest::wipeHome();
    QCOMPARE(QKVAdapterInit(), 0);
    forgetStoredSettings();
    resetPtz();
    QString error;
    QVERIFY2(loadFleetJson(Fleet, &error), qPrintable(error));
    setTiming(5, 20, 80, 0, 2);
    m_dvr = connect(QStringLiteral("dvr"));
    QVERIFY(m_dvr);
    clearCalls();
}

void tst_SimPtz::cleanup()
{
    QKVAdapterRelease();
    m_logins.clear();
}

// Any name other than "dvr" leads to the second recorder. The name hides QObject::connect inside
// this class, so signal connections here would need the qualified form.
KVAdapterHandle tst_SimPtz::connect(const QString& recorder)
{
    return m_logins.connect(recorder == QLatin1String("dvr") ? "10.5.0.1" : "10.5.0.2", "admin", "pw");
}

// Always uses the shared "dvr" connection. The adapter's result is returned unchanged: 0 for
// accepted, 1 for refused, or a code forced by failNextCall().
int tst_SimPtz::send(int command, int channel, int first, int second)
{
    const PtzControlRecord r = record(channel, first, second);
    return QKVAdapterPTZControl(m_dvr, command, &r);
}

// An empty recorder name stands for the "dvr" connection after it has been stopped. Refused rows
// otherwise carry a single bad value, so a result of 1 points at one cause.
void tst_SimPtz::refusals_data()
{
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("result");

    QTest::newRow("move") << "dvr" << int(PtzRight) << 1 << 0 << 50 << 0;
    // With four channels, 3 is the last valid number and 4 the first one outside.
    QTest::newRow("channel beyond the recorder") << "dvr" << int(PtzRight) << 4 << 0 << 50 << 1;
    QTest::newRow("negative channel") << "dvr" << int(PtzRight) << -1 << 0 << 50 << 1;
    QTest::newRow("unknown word") << "dvr" << 9 << 0 << 0 << 50 << 1;
    QTest::newRow("speed above 100") << "dvr" << int(PtzUp) << 0 << 0 << 101 << 1;
    QTest::newRow("action 2") << "dvr" << int(PtzZoomPlus) << 0 << 2 << 50 << 1;
    // Presets run from 1 to 255. These three rows pin both edges: 0 and 256 are refused, 255 is
    // accepted.
    QTest::newRow("preset 0") << "dvr" << int(PtzPresetSet) << 0 << 0 << 0 << 1;
    QTest::newRow("preset 255") << "dvr" << int(PtzPresetSet) << 0 << 255 << 0 << 0;
    QTest::newRow("preset 256") << "dvr" << int(PtzPresetGoto) << 0 << 256 << 0 << 1;
    QTest::newRow("cruise") << "dvr" << int(PtzCruise) << 0 << 1 << 0 << 0;
    // Only channel 1 loses its capability in refusals(), so channel 2 of the same recorder shows
    // that the refusal is decided per channel.
    QTest::newRow("kind 3 channel with PTZ") << "nvr" << int(PtzLeft) << 2 << 0 << 50 << 0;
    QTest::newRow("kind 3 channel without PTZ") << "nvr" << int(PtzLeft) << 1 << 0 << 50 << 1;
    QTest::newRow("stopped connection") << "" << int(PtzLeft) << 0 << 0 << 50 << 1;
}

void tst_SimPtz::refusals()
{
    QFETCH(QString, recorder);
    QFETCH(int, command);
    QFETCH(int, channel);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, result);
    KVAdapterHandle connection = m_dvr;
    if (recorder == QLatin1String("nvr")) {
        connection = this->connect(recorder);
        QVERIFY(connection);
        // Channel 1 of the recorder lost its PTZ capability.
        QVERIFY(setChannelState(recorder, 1, 2, 1, 0x1 | 0x2 | 0x10));
    } else if (recorder.isEmpty()) {
        QCOMPARE(QKVAdapterConnectionStop(m_dvr), 0);
    }
    const PtzControlRecord r = record(channel, first, second);
    QCOMPARE(QKVAdapterPTZControl(connection, command, &r), result);
    // A missing record is refused in every row, including those where the same command was just
    // accepted with a record.
    QCOMPARE(QKVAdapterPTZControl(connection, command, nullptr), 1);
}

// Refused calls and calls with a forced result must reach the log as well, in the order they were
// made.
void tst_SimPtz::everyCallIsLogged()
{
    QCOMPARE(send(PtzUp, 2, 0, 35), 0);
    QCOMPARE(send(PtzUp, 2, 1, 40), 0);
    QCOMPARE(send(PtzPresetGoto, 3, 255, 0), 0);
    QCOMPARE(send(9, 3, 0, 0), 1);
    // Arms the result 7 for the next call of that name. The cruise start below is valid by itself,
    // so 7 can only come from here.
    failNextCall(QStringLiteral("QKVAdapterPTZControl"), 7);
    QCOMPARE(send(PtzCruise, 0, 0, 0), 7);
    const QList<Call> calls = callsOf(QStringLiteral("QKVAdapterPTZControl"));
    QCOMPARE(calls.size(), 5);
    QList<QList<qint64>> arguments;
    for (const Call& call : calls) {
        QCOMPARE(call.handle, m_dvr);
        QCOMPARE(call.recorderId, QStringLiteral("dvr"));
        arguments << call.arguments;
    }
    // Each entry holds command, channel, first and second. The upward start on channel 2 at speed
    // 35 is therefore logged as 1, 2, 0, 35.
    QCOMPARE(arguments,
        QList<QList<qint64>>(
            { { 1, 2, 0, 35 }, { 1, 2, 1, 40 }, { 93, 3, 255, 0 }, { 9, 3, 0, 0 }, { 51, 0, 0, 0 } }));
    // The forced result did nothing.
    QVERIFY(!ptzState(QStringLiteral("dvr"), 0).cruising);
}

// The columns hold the expected sign on each axis: right and up are positive, and zoom counts from
// its resting value of 1.
void tst_SimPtz::movesTurnTheHeadUntilStopped_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("pan");
    QTest::addColumn<int>("tilt");
    QTest::addColumn<int>("zoom");
    QTest::newRow("up") << int(PtzUp) << 0 << 1 << 0;
    QTest::newRow("down") << int(PtzDown) << 0 << -1 << 0;
    QTest::newRow("left") << int(PtzLeft) << -1 << 0 << 0;
    QTest::newRow("right") << int(PtzRight) << 1 << 0 << 0;
    QTest::newRow("up and left") << int(PtzUpLeft) << -1 << 1 << 0;
    QTest::newRow("up and right") << int(PtzUpRight) << 1 << 1 << 0;
    QTest::newRow("down and left") << int(PtzDownLeft) << -1 << -1 << 0;
    QTest::newRow("down and right") << int(PtzDownRight) << 1 << -1 << 0;
    QTest::newRow("zoom plus") << int(PtzZoomPlus) << 0 << 0 << 1;
}

void tst_SimPtz::movesTurnTheHeadUntilStopped()
{
    QFETCH(int, command);
    QFETCH(int, pan);
    QFETCH(int, tilt);
    QFETCH(int, zoom);
    const QString dvr = QStringLiteral("dvr");
    // Zero has to be exact here, so an axis the command doesn't use must not drift at all.
    const auto sign = [](double value) { return value > 0 ? 1 : value < 0 ? -1 : 0; };
    QCOMPARE(send(command, 1, 0, 100), 0);
    QVERIFY(ptzState(dvr, 1).moving);
    // Adds up the travel on all axes, so one condition serves every row. At rest it is 0 + 0 + 1 -
    // 1 = 0; a diagonal at pan -0.03 and tilt 0.03 gives 0.06 and ends the wait.
    QTRY_VERIFY(qAbs(ptzState(dvr, 1).pan) + qAbs(ptzState(dvr, 1).tilt) + ptzState(dvr, 1).zoom - 1 > 0.05);
    QCOMPARE(send(command, 1, 1, 100), 0);
    const PtzState stopped = ptzState(dvr, 1);
    QVERIFY(!stopped.moving);
    QCOMPARE(sign(stopped.pan), pan);
    QCOMPARE(sign(stopped.tilt), tilt);
    QCOMPARE(sign(stopped.zoom - 1), zoom);
    // A stopped head stays where it is; the other channels never moved.
    const PtzState later = ptzState(dvr, 1);
    QCOMPARE(later.pan, stopped.pan);
    QCOMPARE(later.tilt, stopped.tilt);
    QCOMPARE(later.zoom, stopped.zoom);
    // QCOMPARE on doubles is relative, so against 0.0 only an exact zero passes.
    QCOMPARE(ptzState(dvr, 0).pan, 0.0);
    QCOMPARE(ptzState(dvr, 0).zoom, 1.0);
}

// These commands are accepted like moves, yet must neither set the moving flag nor change the
// zoom.
void tst_SimPtz::focusAndIrisLeaveTheHead()
{
    for (int command : { PtzFocusMinus, PtzFocusPlus, PtzIrisPlus, PtzIrisMinus }) {
        QCOMPARE(send(command, 0, 0, 100), 0);
        QVERIFY(!ptzState(QStringLiteral("dvr"), 0).moving);
        QCOMPARE(send(command, 0, 1, 100), 0);
    }
    QCOMPARE(ptzState(QStringLiteral("dvr"), 0).zoom, 1.0);
}

void tst_SimPtz::presetsStoreAndRecall()
{
    const QString dvr = QStringLiteral("dvr");
    QCOMPARE(send(PtzRight, 0, 0, 100), 0);
    QTRY_VERIFY(ptzState(dvr, 0).pan > 0.05);
    QCOMPARE(send(PtzRight, 0, 1, 100), 0);
    const double stored = ptzState(dvr, 0).pan;
    QCOMPARE(send(PtzPresetSet, 0, 7, 0), 0);
    QCOMPARE(ptzState(dvr, 0).presets, QList<int>({ 7 }));

    QCOMPARE(send(PtzLeft, 0, 0, 100), 0);
    // Waiting for a negative pan puts the head clearly away from the stored position, which was
    // above 0.05, so the recall has something to undo.
    QTRY_VERIFY(ptzState(dvr, 0).pan < 0);
    QCOMPARE(send(PtzLeft, 0, 1, 100), 0);
    QCOMPARE(send(PtzPresetGoto, 0, 7, 0), 0);
    // Compared without polling: a recall has to take effect within the call itself.
    QCOMPARE(ptzState(dvr, 0).pan, stored);

    // Calling a preset that was cleared, or never set, leaves the head where it is.
    QCOMPARE(send(PtzPresetClear, 0, 7, 0), 0);
    QVERIFY(ptzState(dvr, 0).presets.isEmpty());
    // Preset 7 was stored at zoom 1. Zooming in first means a recall that still worked would show
    // up as a changed zoom.
    QCOMPARE(send(PtzZoomPlus, 0, 0, 100), 0);
    QTRY_VERIFY(ptzState(dvr, 0).zoom > 1.05);
    QCOMPARE(send(PtzZoomPlus, 0, 1, 100), 0);
    const double zoom = ptzState(dvr, 0).zoom;
    QCOMPARE(send(PtzPresetGoto, 0, 7, 0), 0);
    QCOMPARE(send(PtzPresetGoto, 0, 8, 0), 0);
    QCOMPARE(ptzState(dvr, 0).zoom, zoom);
    QCOMPARE(ptzState(dvr, 0).pan, stored);
}

void tst_SimPtz::scanSweepsUntilStopped()
{
    const QString dvr = QStringLiteral("dvr");
    QCOMPARE(send(PtzAutoScan, 2, 0, 100), 0);
    QVERIFY(ptzState(dvr, 2).scanning);
    QTRY_VERIFY(ptzState(dvr, 2).pan > 0.05);
    // A manual move ends the scan.
    QCOMPARE(send(PtzDown, 2, 0, 10), 0);
    QVERIFY(!ptzState(dvr, 2).scanning);
    QCOMPARE(send(PtzDown, 2, 1, 10), 0);
    QCOMPARE(send(PtzAutoScan, 2, 0, 100), 0);
    QCOMPARE(send(PtzAutoScan, 2, 1, 100), 0);
    const PtzState stopped = ptzState(QStringLiteral("dvr"), 2);
    QVERIFY(!stopped.scanning);
    QCOMPARE(ptzState(dvr, 2).pan, stopped.pan);
}

void tst_SimPtz::cruiseVisitsThePresets()
{
    const QString dvr = QStringLiteral("dvr");
    // Preset 1 is stored at the resting tilt of 0 and preset 2 later at the raised tilt, so the
    // tilt alone tells which preset the cruise is at.
    QCOMPARE(send(PtzPresetSet, 3, 1, 0), 0);
    QCOMPARE(send(PtzUp, 3, 0, 100), 0);
    QTRY_VERIFY(ptzState(dvr, 3).tilt > 0.05);
    QCOMPARE(send(PtzUp, 3, 1, 100), 0);
    const double raised = ptzState(dvr, 3).tilt;
    QCOMPARE(send(PtzPresetSet, 3, 2, 0), 0);

    QCOMPARE(send(PtzCruise, 3, 0, 0), 0);
    QVERIFY(ptzState(dvr, 3).cruising);
    // It starts at the first preset and goes on to the second.
    QCOMPARE(ptzState(dvr, 3).tilt, 0.0);
    // The head was at tilt 0 when the cruise began, so only the cruise can bring it back to the
    // raised value. The timeout is longer than the default five seconds of QTRY_COMPARE.
    QTRY_COMPARE_WITH_TIMEOUT(ptzState(dvr, 3).tilt, raised, 10000);
    QCOMPARE(send(PtzCruise, 3, 1, 0), 0);
    QVERIFY(!ptzState(dvr, 3).cruising);
    // Stopping a cruise that does not run is accepted.
    QCOMPARE(send(PtzCruise, 3, 1, 0), 0);
}

void tst_SimPtz::sceneFollowsTheHead_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    // Where the middle of the scene goes in the picture: turning right moves it left, looking up
    // moves it down, zoom keeps it and spreads the rest.
    QTest::newRow("right") << int(PtzRight) << -1 << 0;
    QTest::newRow("left") << int(PtzLeft) << 1 << 0;
    QTest::newRow("up") << int(PtzUp) << 0 << 1;
    QTest::newRow("down") << int(PtzDown) << 0 << -1;
    QTest::newRow("zoom") << int(PtzZoomPlus) << 0 << 0;
}

void tst_SimPtz::sceneFollowsTheHead()
{
    QFETCH(int, command);
    QFETCH(int, dx);
    QFETCH(int, dy);
    const QString dvr = QStringLiteral("dvr");
    const QSizeF picture(400, 300);
    const QPointF middle(200, 150);
    // A head at rest leaves the picture untouched, which makes the later shift attributable to the
    // command.
    QVERIFY(kvSimPtzSceneTransform(dvr, 1, picture).isIdentity());
    QCOMPARE(send(command, 1, 0, 100), 0);
    QTRY_VERIFY(qAbs(ptzState(dvr, 1).pan) + qAbs(ptzState(dvr, 1).tilt) + ptzState(dvr, 1).zoom - 1 > 0.05);
    QCOMPARE(send(command, 1, 1, 100), 0);
    const PtzState state = ptzState(dvr, 1);
    const QTransform scene = kvSimPtzSceneTransform(dvr, 1, picture);
    const QPointF moved = scene.map(middle) - middle;
    // Half a pixel either way counts as no movement, which absorbs rounding. A real turn is far
    // larger: a pan of 0.05 in a picture 400 wide is 20 pixels.
    const auto sign = [](double value) { return value > 0.5 ? 1 : value < -0.5 ? -1 : 0; };
    QCOMPARE(sign(moved.x()), dx);
    QCOMPARE(sign(moved.y()), dy);
    // Pan and tilt are fractions of the picture size. A pan of 0.06 shifts the middle by -24
    // pixels, and a tilt of 0.06 by 18 pixels downwards, as y grows down.
    QCOMPARE(moved.x(), -state.pan * picture.width());
    QCOMPARE(moved.y(), state.tilt * picture.height());
    // Zoom spreads the scene about the middle.
    const QPointF corner = scene.map(QPointF(0, 0)) - scene.map(middle);
    // Taking the mapped middle away removes the shift and leaves the scale. At zoom 1.1 the left
    // edge lies 220 pixels from the middle instead of 200.
    QCOMPARE(corner.x(), -middle.x() * state.zoom);
}

void tst_SimPtz::installingAFleetPutsTheHeadsBack()
{
    const QString dvr = QStringLiteral("dvr");
    QCOMPARE(send(PtzRight, 1, 0, 100), 0);
    QTRY_VERIFY(ptzState(dvr, 1).pan > 0.05);
    QCOMPARE(send(PtzRight, 1, 1, 100), 0);
    QCOMPARE(send(PtzPresetSet, 1, 4, 0), 0);
    // This scan is left running on purpose, so that loading the fleet has to end it. Channel 1
    // covers the other case, a stopped head with a changed pan and a stored preset.
    QCOMPARE(send(PtzAutoScan, 2, 0, 100), 0);
    QVERIFY(ptzState(dvr, 2).scanning);

    QString error;
    // Loading the very same fleet again must still reset the heads; the recorder ids and channels
    // don't carry state over.
    QVERIFY2(loadFleetJson(Fleet, &error), qPrintable(error));
    for (int channel : { 1, 2 }) {
        const PtzState state = ptzState(dvr, channel);
        QCOMPARE(state.pan, 0.0);
        QCOMPARE(state.tilt, 0.0);
        QCOMPARE(state.zoom, 1.0);
        QVERIFY(!state.moving);
        QVERIFY(!state.scanning);
        QVERIFY(state.presets.isEmpty());
    }
}

// The Q_OBJECT class is declared in a source file, so its generated moc code has to be included
// after it for the program to link.
QTEST_MAIN(tst_SimPtz)
#include "tst_simptz.moc"
