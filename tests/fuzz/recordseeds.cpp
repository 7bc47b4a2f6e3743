// Writes the seed corpora of the record harnesses from what the simulated recorders really
// serve and what the client's record writer really writes:
//   kv_recordseeds <corpus folder>
// makes <corpus folder>/<harness>/<name> for devmsg, paramrecords, recordsearch and recordfile.
// Each seed is laid out as its harness reads its input.

#include "recordsupport.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/kvvideofilewriter.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <cstring>

namespace {

// deviceSeeds() repeats these hosts, the port and the account by hand, and paramSeeds() and
// searchSeeds() name recorders by id, so a change here has to be made there as well.
const QByteArray Fleet = R"({"recorders": [
  {"id": "older", "profile": "older", "channels": 4, "address": "10.9.0.1", "port": 9000, "disks": 2,
   "accounts": [{"user": "admin", "password": "Seed-pass1", "rights": "all"}]},
  {"id": "nvr", "profile": "nvr", "channels": 8, "address": "10.9.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Seed-pass1", "rights": "all"}]},
  {"id": "newer", "profile": "newer", "channels": 4, "address": "10.9.0.3", "port": 9000,
   "accounts": [{"user": "admin", "password": "Seed-pass1", "rights": "all"}]},
  {"id": "analytics", "profile": "analytics", "channels": 2, "address": "10.9.0.4", "port": 9000,
   "accounts": [{"user": "admin", "password": "Seed-pass1", "rights": "all"}],
   "analytics": {
     "lines": [{"channel": 0, "rule": 0, "from": [10, 20], "to": [600, 500], "twoWay": true},
               {"channel": 1, "rule": 3, "from": [704, 0], "to": [0, 576]}],
     "perimeters": [{"channel": 0, "rule": 1, "points": [[1, 1], [100, 1], [100, 100], [50, 150],
                                                        [1, 100], [2, 2], [3, 3], [4, 4]]}],
     "areas": [{"channel": 1, "rule": 0, "area": 2, "rect": [16, 16, 320, 240]}]}}
]})";

// The message codes in the order of the device harness's selector table.
constexpr int MessageCodes[] = { 189, 190, 191, 192, 203, 205, 206, 610, 611, 612, 613, 614 };

// Set once by main() before the first seed; writeSeed() builds each path from it.
QString g_root;
// Counts complete seeds alone. main() takes its exit code from it, so a run that wrote nothing
// fails.
int g_written = 0;
QSet<int> g_messagesWritten; // codes that have a seed of their own already

// A seed that cannot be written is reported and left out while the run goes on. A name used twice
// for one harness replaces the earlier seed.
void writeSeed(const char* harness, const QString& name, const QByteArray& bytes)
{
    const QString folder = g_root + QLatin1Char('/') + QLatin1String(harness);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        // Printed straight to stderr because ensureApplication() silences Qt's own message output.
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return;
    }
    ++g_written;
}

// Keeps what the library posts to one connection.
class Receiver : public QObject
{
public:
    // Set by the login event and not cleared again, so it tells that a login happened, not that
    // the connection still stands.
    bool loggedIn = false;
    QList<std::pair<int, QByteArray>> messages;

protected:
    // Qt hands events of user-defined types here, on the receiver's own thread, so nothing arrives
    // unless the event loop runs; wait() does that. Messages keep their order of arrival.
    void customEvent(QEvent* event) override
    {
        // The cast is unchecked: it holds as long as nothing but KVDeviceEvent objects is posted
        // to this receiver.
        const auto* deviceEvent = static_cast<const KVDeviceEvent*>(event);
        if (int(event->type()) == KVEventConnectionState && deviceEvent->code() == KVConnLoggedIn)
            loggedIn = true;
        else if (int(event->type()) == KVEventDeviceMessage)
            messages.append({ deviceEvent->code(), deviceEvent->payloadBytes() });
    }
};

// Runs the event loop until `done` holds or the time is up. Every event the library posts wakes
// the loop, so the condition is looked at as soon as something came in.
void wait(int milliseconds, const std::function<bool()>& done = {})
{
    // The loop ends on the timer itself: one that fires a little early must not leave it
    // waiting for an event that never comes.
    bool timeIsUp = false;
    QTimer timeUp;
    timeUp.setSingleShot(true);
    QObject::connect(&timeUp, &QTimer::timeout, [&timeIsUp] { timeIsUp = true; });
    // This timer also wakes the loop below, which otherwise sleeps until some event comes and
    // could outlast the time given.
    timeUp.start(milliseconds);
    QEventLoop loop;
    // The condition is tested before each sleep, so one that already holds returns at once.
    // Without a condition the loop runs for the whole time.
    while (!timeIsUp && !(done && done()))
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

// Lays one message out as selector byte, two length bytes with the low one first, then the
// payload. Code 191 with 300 bytes gives 2, 0x2C, 0x01 and the 300 bytes. A code outside the table
// gives an empty array, which no real message can, since its header alone is three bytes.
QByteArray messageSeed(int code, const QByteArray& payload)
{
    int selector = -1;
    for (int i = 0; i < int(std::size(MessageCodes)); ++i) {
        if (MessageCodes[i] == code)
            selector = i;
    }
    if (selector < 0)
        return QByteArray();
    QByteArray bytes;
    bytes.append(char(selector));
    // Two bytes hold at most 65535, so a longer payload is cut to that and the length written
    // always matches the bytes that follow.
    const int length = int(qMin<qsizetype>(payload.size(), 0xFFFF));
    bytes.append(char(length & 0xFF));
    bytes.append(char(length >> 8));
    bytes.append(payload.left(length));
    return bytes;
}

// Logs in to one recorder, provokes messages, collects what arrives and then writes seeds: one
// with the whole login, and one for each message code that no earlier recorder has supplied.
void deviceSeeds(const QString& id)
{
    const QByteArray info = KVAdapterControl::deviceInfo(id);
    Receiver receiver;
    // Any id not named here gets the last host, so a further recorder in the fleet needs a branch
    // of its own.
    const QByteArray host = id == QLatin1String("older") ? "10.9.0.1"
        : id == QLatin1String("nvr")                     ? "10.9.0.2"
        : id == QLatin1String("newer")                   ? "10.9.0.3"
                                                         : "10.9.0.4";
    KVConnectionRequest request {};
    // The request holds a bare pointer into host, which therefore has to stay a named local for as
    // long as the request is used.
    request.host = host.constData();
    request.port = 9000;
    request.user = "admin";
    request.password = "Seed-pass1";
    request.option1 = 1;
    // The receiver lives on this function's stack, so both ways out after the start stop the
    // connection before it is destroyed.
    request.receiver = &receiver;
    request.context = &receiver;
    const KVAdapterHandle connection = QKVAdapterConnectionStartEx(&request);
    // The login is reported by a posted event, so the loop must run to see it; after five seconds
    // the recorder is given up and gets no devmsg seeds.
    wait(5000, [&] { return receiver.loggedIn; });
    if (!receiver.loggedIn) {
        std::fprintf(stderr, "%s: no login\n", qPrintable(id));
        QKVAdapterConnectionStop(connection);
        return;
    }
    // Comes before the alarms are raised below, so that they find a subscriber.
    QKVAdapterAlarmSubscribe(connection, 1);
    // These codes are also entries of MessageCodes, so a message that returns under the same
    // number gets a selector, 8 for 611 and 7 for 610.
    for (int code : { 611, 610, 614, 612, 613 })
        QKVAdapterSimpleCmd(connection, code, 1, 0, 0);
    KVAdapterControl::raiseAlarm(id, 191, 0, true);
    KVAdapterControl::raiseAlarm(id, 189, 1, true);
    KVAdapterControl::raiseAlarm(id, 192, 0, false);
    KVAdapterControl::setChannelState(id, 1, 2, 1, 0x403);
    // How many messages will come is not known, so no condition is given and everything that
    // arrives within 1.5 seconds is kept.
    wait(1500);
    QKVAdapterConnectionStop(connection);

    // The login as the client meets it: the count it had, the information, then the messages.
    QByteArray login;
    // Byte 166 exists only when the information has at least 167 bytes; a shorter one gives a
    // count of 0.
    login.append(char(quint8(info.size() > 166 ? info.at(166) : 0)));
    login.append(char(0x01));
    login.append(info);
    for (const auto& [code, payload] : std::as_const(receiver.messages)) {
        const QByteArray message = messageSeed(code, payload);
        if (message.isEmpty())
            continue;
        // Appended before the check for repeats, so the login seed holds every message with a
        // selector, including codes that already have a seed.
        login.append(message);
        // Each kind of message alone too, after the information of the first recorder that sent it.
        if (g_messagesWritten.contains(code))
            continue;
        g_messagesWritten.insert(code);
        QByteArray alone;
        // Takes the two leading bytes and the information, without the messages added to login so
        // far: with 200 bytes of information, the first 202.
        alone.append(login.left(2 + info.size()));
        alone.append(message);
        writeSeed("devmsg", QStringLiteral("%1-message-%2").arg(id).arg(code), alone);
    }
    writeSeed("devmsg", id + QStringLiteral("-login"), login);
}

// Writes the reader's number, its argument and the stored record as it is. A recorder that has no
// such record gives no seed, without a report.
void paramSeed(const QString& id, int reader, quint8 argument, int paramId, const QString& name)
{
    const QByteArray record = KVAdapterControl::storedParameter(id, paramId, 0);
    if (record.isEmpty())
        return;
    QByteArray seed;
    seed.append(char(reader));
    seed.append(char(argument));
    seed.append(record);
    writeSeed("paramrecords", QStringLiteral("%1-%2").arg(id, name), seed);
}

void paramSeeds()
{
    paramSeed(QStringLiteral("older"), 0, 36, 511, QStringLiteral("fields-network"));
    paramSeed(QStringLiteral("older"), 1, 0 | (0 << 2), 516, QStringLiteral("motion-small"));
    paramSeed(QStringLiteral("nvr"), 1, 2 | (3 << 2), 516, QStringLiteral("motion-grid"));
    paramSeed(QStringLiteral("newer"), 1, 1 | (4 << 2) | (1 << 5), 516, QStringLiteral("motion-large"));
    paramSeed(QStringLiteral("nvr"), 2, 0, 570, QStringLiteral("stream-main"));
    paramSeed(QStringLiteral("nvr"), 2, 1, 571, QStringLiteral("stream-sub"));
    paramSeed(QStringLiteral("nvr"), 2, 2, 572, QStringLiteral("stream-mobile"));
    paramSeed(QStringLiteral("analytics"), 3, 175, 566, QStringLiteral("analytics-rules"));
    paramSeed(QStringLiteral("analytics"), 3, 87, 568, QStringLiteral("analytics-areas"));
    paramSeed(QStringLiteral("nvr"), 4, 4, 518, QStringLiteral("alarm-input"));
    paramSeed(QStringLiteral("nvr"), 4, 2, 517, QStringLiteral("alarm-events"));
    paramSeed(QStringLiteral("nvr"), 5, 0, 530, QStringLiteral("camera"));
    // The same stored record as in the first seed, 511 of the older recorder, but given to reader
    // 6 instead of reader 0.
    paramSeed(QStringLiteral("older"), 6, 0, 511, QStringLiteral("network"));
    paramSeed(QStringLiteral("older"), 7, 0, 501, QStringLiteral("live-display"));
    paramSeed(QStringLiteral("newer"), 7, 1, 501, QStringLiteral("live-display-long"));
    // The device information comes from deviceInfo() and not from a stored parameter, so
    // paramSeed() cannot fetch it and the layout is repeated here.
    for (const QString& id : { QStringLiteral("older"), QStringLiteral("nvr") }) {
        QByteArray seed;
        seed.append(char(9));
        seed.append(char(0));
        seed.append(KVAdapterControl::deviceInfo(id));
        writeSeed("paramrecords", id + QStringLiteral("-device-info"), seed);
    }
    // A remote test's result as the library posts it: the code, then the zero-ended text.
    RemoteTestResult result {};
    result.code = 0;
    // The structure was zeroed first, so the bytes behind the text are zeros and the text has its
    // end mark. A longer text must still fit the field, as strcpy does not check.
    std::strcpy(result.text, "Test succeeded");
    QByteArray seed;
    seed.append(char(8));
    seed.append(char(0));
    seed.append(reinterpret_cast<const char*>(&result), sizeof result);
    writeSeed("paramrecords", QStringLiteral("remote-test-result"), seed);
}

// Walks back 31 days from today: every day with recordings gives a day answer, but only the most
// recent of them gives segments. The dates follow the clock, so seeds made on different days
// differ.
void searchSeeds()
{
    // The day and month answers a search of the nvr's first channel gets, laid out as answers.
    QByteArray all;
    QByteArray days;
    const QDate today = QDate::currentDate();
    for (int back = 0; back < 31; ++back) {
        const QDate day = today.addDays(-back);
        const QList<KVRecordSegment> segments = KVAdapterControl::recordings(QStringLiteral("nvr"), 0, day);
        if (segments.isEmpty())
            continue;
        KVRecordDay found {};
        found.year = quint16(day.year());
        found.month = quint8(day.month());
        found.day = quint8(day.day());
        days.append(char(1));
        // The length is a single byte, so the structure copied must stay below 256 bytes; the same
        // holds for the segments.
        days.append(char(sizeof found));
        days.append(reinterpret_cast<const char*>(&found), sizeof found);
        // Segments were already taken from a later day, so this day adds its day answer alone.
        if (!all.isEmpty())
            continue;
        for (int i = 0; i < segments.size() && i < 40; ++i) {
            // Bit 0 stays clear for a segment and the row goes into bits 1 and 2: segment 3 gives
            // 6, segment 4 starts again at 0. Bits 5 to 7 stay clear, so the harness does not zoom
            // the ruler for such a last answer.
            all.append(char((i % 4) << 1));
            all.append(char(sizeof(KVRecordSegment)));
            all.append(reinterpret_cast<const char*>(&segments.at(i)), sizeof(KVRecordSegment));
        }
    }
    if (all.isEmpty()) {
        // A fleet without generated recordings: the library's own segments of a day.
        const QDate day = today;
        int i = 0;
        for (const auto& [from, to, type] :
            { std::tuple { QTime(0, 0), QTime(1, 30), 1 }, std::tuple { QTime(1, 30, 1), QTime(1, 31), 2 },
                std::tuple { QTime(8, 0), QTime(23, 59, 59), 4 } }) {
            // Reads i before the next line advances it, so the three segments get 4096, 8192 and
            // 16384 as their last value and rows 0, 1 and 2.
            const KVRecordSegment segment = KVAdapterControl::recordSegment(day, from, to, type, 4096u << i);
            all.append(char((i++ % 4) << 1));
            all.append(char(sizeof segment));
            all.append(reinterpret_cast<const char*>(&segment), sizeof segment);
        }
    }
    if (days.isEmpty()) {
        for (const QDate& day : { today, today.addDays(-1), today.addDays(-9) }) {
            KVRecordDay found {};
            found.year = quint16(day.year());
            found.month = quint8(day.month());
            found.day = quint8(day.day());
            days.append(char(1));
            days.append(char(sizeof found));
            days.append(reinterpret_cast<const char*>(&found), sizeof found);
        }
    }
    writeSeed("recordsearch", QStringLiteral("day-segments"), all);
    if (!days.isEmpty())
        writeSeed("recordsearch", QStringLiteral("month-days"), days);
    // Puts both kinds of answer into one input, at most 90 bytes of segments and then at most 30
    // of days; a shorter array is taken whole.
    writeSeed("recordsearch", QStringLiteral("segments-and-days"), all.left(3 * 30) + days.left(3 * 10));
}

void recordFileSeeds()
{
    const QString folder = QString::fromLocal8Bit(FuzzRecordSupport::homeFolder());
    // Frame times are in microseconds, hence the factor 1000. The fixed UTC time keeps them the
    // same on every machine, and the step of 200000 below makes five frames a second.
    const qint64 first = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    for (const char* suffix : { ".264", ".avi" }) {
        const QString path = folder + QStringLiteral("/seed") + QLatin1String(suffix);
        KVVideoFileWriter writer;
        if (!writer.open(path, 32, 24, 5)) {
            std::fprintf(stderr, "cannot write a record file %s\n", suffix);
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            QImage picture(32, 24, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i * 40) % 360, 200, 200));
            // The square moves three pixels a frame, from x 0 to 21, and so stays inside the 32
            // pixels. The painter is a temporary that ends with this statement, before the picture
            // is handed to the writer.
            QPainter(&picture).fillRect(i * 3, 4, 6, 6, Qt::white);
            writer.writeFrame(picture, first + qint64(i) * 200000);
        }
        // The file has to be finished before it is read back just below.
        writer.close();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const bool avi = std::strcmp(suffix, ".avi") == 0;
        // The mode byte the recordfile harness expects, which also decides the suffix it gives the
        // file: 2 for .avi, 1 for .264.
        const char mode = avi ? 2 : 1;
        const QString name = QLatin1String(avi ? "avi" : "h264");
        // Whole files only when they are small; cut ones are a case of their own.
        if (bytes.size() <= 8192)
            writeSeed("recordfile", name + QStringLiteral("-whole"), QByteArray(1, mode) + char(3) + bytes);
        // Half the file behind the two leading bytes: 5000 bytes give a seed of 2502. The cut
        // takes no account of where a frame ends.
        writeSeed("recordfile", name + QStringLiteral("-cut"),
            QByteArray(1, mode) + char(1) + bytes.left(bytes.size() / 2));
        // The harness decodes pictures in mode 3 only, and always as a .264 file. Frame 5 makes it
        // ask for picture 2 and then 5; bit 2 of the mode is clear, so it does not go back.
        if (!avi) {
            writeSeed("recordfile", name + QStringLiteral("-picture"),
                QByteArray(1, char(3)) + char(5) + bytes.left(8192));
            // One packet that carries its frame time, as the frame-time reader meets it.
            const int at = int(bytes.indexOf(
                QByteArray(reinterpret_cast<const char*>(KVVideoFileWriter::FrameTimeUuid), 16)));
            // Takes up to 8 bytes before the identifier and 40 in all, so normally 16 follow it.
            // Found at position 5, the piece starts at 0 and 19 follow.
            if (at >= 0)
                writeSeed("recordfile", QStringLiteral("frame-time-packet"),
                    QByteArray(1, char(0)) + char(0) + bytes.mid(qMax(0, at - 8), 40));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_recordseeds <corpus folder>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    // Needed before anything else here: it sets up the temporary home folder and the application
    // whose events wait() runs.
    FuzzRecordSupport::ensureApplication();
    const QString home = QString::fromLocal8Bit(FuzzRecordSupport::homeFolder());
    // Set before the library starts, and inside the temporary home, so the recorders' data goes
    // away when the process ends.
    qputenv("QKV_ADAPTER_DATA", (home + QStringLiteral("/recorders")).toLocal8Bit());
    if (QKVAdapterInit() != KVAdapterSuccess) {
        std::fprintf(stderr, "the device library does not start\n");
        return 1;
    }
    KVAdapterControl::setTiming(1, 20, 80);
    QString error;
    if (!KVAdapterControl::loadFleetJson(Fleet, &error)) {
        std::fprintf(stderr, "fleet: %s\n", qPrintable(error));
        return 1;
    }
    // The order of the ids matters: the first recorder to send a message code supplies the seed
    // for that code alone.
    for (const QString& id : KVAdapterControl::recorderIds())
        deviceSeeds(id);
    paramSeeds();
    searchSeeds();
    recordFileSeeds();
    // Comes last because the parameter and search seeds still ask the library for their records.
    QKVAdapterRelease();
    std::printf("%d seeds written under %s\n", g_written, argv[1]);
    // One written seed is enough for success; single failures show only on stderr.
    return g_written > 0 ? 0 : 1;
}
