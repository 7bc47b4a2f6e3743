/*
 * Checks the parameter store of the simulated recorders and the remote tests they run. The first
 * half sends queries and sets through the adapter and compares the answers with the expected
 * record sizes, the fleet entry or the bytes that storedParameter() returns. The second half
 * starts remote tests, whose outcomes arrive later as events at a Sink, so these tests keep the
 * event loop running while they wait. One adapter serves the whole run; settings, fleet and the
 * two sessions are set up anew for each test.
 */
#include "kvsimconnectionfixture.h"
#include "kvtestsupport.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/kvsimimage.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>

using namespace KVAdapterControl;

namespace {

// Names, versions and disk counts here are compared literally in the tests on defaults. The "wide"
// entry is used by the colour test alone, which expects a range up to 255 from it and up to 63
// from "dvr".
const QByteArray kFleet = R"({"recorders": [
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.6.0.1", "port": 9000, "name": "Shop",
   "firmware": "V1.2.3", "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "nvr", "profile": "nvr", "channels": 8, "address": "10.6.0.2", "port": 9000, "disks": 3,
   "hardwareVersion": "HW-2", "kernelVersion": "K-4.9", "webVersion": "W-1.0",
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "wide", "profile": "nvr", "channels": 4, "address": "10.6.0.3", "port": 9000,
   "deviceInfo": {"5": 3}, "accounts": [{"user": "admin", "password": "Wide-pass1", "rights": "all"}]}
]})";

// Receives connection states and remote-test outcomes.
class Sink : public QObject
{
public:
    // Keeps the full history in arrival order, so a test can ask whether a login came after a
    // certain drop.
    QList<int> states;
    QList<int> outcomes; // test types, in arrival order
    // Grows together with outcomes: the payload at an index belongs to the test type at the same
    // index.
    QList<QByteArray> payloads;

protected:
    void customEvent(QEvent* event) override
    {
        auto* e = dynamic_cast<KVDeviceEvent*>(event);
        if (!e)
            return;
        if (int(e->type()) == KVEventConnectionState)
            states.append(e->code());
        if (int(e->type()) == KVEventRemoteTestResult) {
            outcomes.append(e->code());
            // The bytes are copied because the event is gone after this handler. The first four
            // hold the outcome's code and a text follows from byte 4.
            payloads.append(QByteArray(static_cast<const char*>(e->payload()), 64));
        }
    }
};

struct Session : KvTest::SimSession<Sink>
{
    Session(const QByteArray& host, const QByteArray& password)
        : SimSession(host, "admin", password)
    {
    }
    // Waits up to five seconds with the event loop running. The history is searched, so it also
    // returns true when a login was followed by a drop.
    bool loggedIn()
    {
        return QTest::qWaitFor([this] { return sink.states.contains(KVConnLoggedIn); }, 5000);
    }
};

// Reads the leading size field that the records carry. It copies instead of casting, as the
// callers pass pointers into byte buffers.
quint32 sizeWord(const void* record)
{
    quint32 size = 0;
    std::memcpy(&size, record, sizeof size);
    return size;
}

// Target of the two callbacks below. They get a bare pointer without a length, so headerSize and
// itemSize must be set before the query, to the same sizes as in the request.
struct Collected
{
    QList<QByteArray> headers;
    QList<QByteArray> items;
    int headerSize = 0;
    int itemSize = 0;
};

void onHeader(const void* record, void* user)
{
    auto* c = static_cast<Collected*>(user);
    c->headers.append(QByteArray(static_cast<const char*>(record), c->headerSize));
}

void onItem(const void* record, void* user)
{
    auto* c = static_cast<Collected*>(user);
    c->items.append(QByteArray(static_cast<const char*>(record), c->itemSize));
}

// The record shapes the pages exchange: id, header size, item size, per-channel.
struct IdShape
{
    // In a row, a header or item size of 0 means that the parameter has no such part. For example,
    // 503 has one 528-byte header and 40-byte items that are not tied to channels.
    int id;
    int header;
    int item;
    // Decides whether the query passes a channel selector and whether one item per channel is
    // expected.
    bool perChannel;
};

const IdShape kShapes[]
    = { { 501, 8, 104, true }, { 502, 404, 0, false }, { 503, 528, 40, false }, { 507, 8, 24, true },
          { 509, 0, 108, true }, { 510, 0, 276, true }, { 511, 272, 0, false }, { 512, 176, 0, false },
          { 514, 228, 0, false }, { 516, 0, 272, true }, { 517, 0, 32, false }, { 518, 0, 40, true },
          { 519, 8, 12, true }, { 520, 0, 732, true }, { 525, 272, 0, false }, { 526, 0, 24, true },
          { 527, 84, 0, false }, { 528, 3112, 0, false }, { 530, 0, 416, true }, { 545, 0, 24, true },
          { 548, 84, 0, false }, { 549, 256, 0, false }, { 551, 140, 0, false }, { 552, 228, 0, false },
          { 556, 88, 0, false }, { 558, 24, 0, false }, { 563, 464, 0, false }, { 564, 240, 0, false },
          { 566, 0, 288, true }, { 567, 0, 40, true }, { 568, 0, 296, true }, { 570, 0, 124, true },
          { 571, 0, 124, true }, { 572, 0, 124, true }, { 573, 0, 76, true }, { 578, 388, 392, true },
          { 583, 104, 0, false }, { 585, 0, 392, true }, { 587, 0, 104, true }, { 592, 72, 0, false } };

} // namespace

// The parameters the simulated recorders hold and the remote tests they run.
class tst_SimParamStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyIdIsAnsweredAtItsSize();
    void queriesNeverWritePastTheBuffers();
    void asyncQueryRunsCallbacksInChannelOrder();
    void refusedSetsChangeNothing_data();
    void refusedSetsChangeNothing();
    void setRecordReadsBackByteForByte();
    void changesSurviveARestart();
    void damagedStoreFileGivesTheDefaults();
    void dateTimeKeepsBothForms();
    void defaultsFollowTheFleetEntry();
    void camerasFoundByTheRecorder();
    void servedColourLooksLikeTheCamerasOwnPicture_data();
    void servedColourLooksLikeTheCamerasOwnPicture();

    void oneOutcomePerTest();
    void scriptedRefusalsAndDelays();
    void defaultOutcomeFollowsTheBody();
    void nothingAfterStopOrToADeletedPage();
    void reattachMovesThePendingOutcome();
    void rebootDropsAndLogsInAgain();

private:
    std::unique_ptr<Session> m_dvr;
    std::unique_ptr<Session> m_nvr;
};

void tst_SimParamStore::initTestCase()
{
    KvTest::setUpIdentity();
    // The data folder is named before QKVAdapterInit(), and the tests on the store file look for
    // parameters.json in this same folder.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
    setTiming(1, 20, 80);
}

void tst_SimParamStore::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_SimParamStore::init()
{
    // Stored records are dropped before the fleet is loaded, so a test begins with defaults and
    // not with what the test before it has set.
    forgetStoredSettings();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
    m_dvr = std::make_unique<Session>("10.6.0.1", "Dvr-pass1");
    m_nvr = std::make_unique<Session>("10.6.0.2", "Nvr-pass1");
    QVERIFY(m_dvr->loggedIn());
    QVERIFY(m_nvr->loggedIn());
}

void tst_SimParamStore::cleanup()
{
    // The sessions end after each test, while the adapter they belong to stays until
    // cleanupTestCase() releases it.
    m_dvr.reset();
    m_nvr.reset();
}

void tst_SimParamStore::everyIdIsAnsweredAtItsSize()
{
    const ParamSelector all { 8, 0xFFFFFFFFu };
    for (const IdShape& shape : kShapes) {
        Collected c;
        c.headerSize = shape.header;
        c.itemSize = shape.item;
        // A part with size 0 gets a null callback. For 549 the request has a 256-byte header and
        // no items; for 526 it has no header, 24-byte items and the selector.
        const ParamAsyncRequest request { shape.id, shape.perChannel ? &all : nullptr, shape.header,
            shape.header ? &onHeader : nullptr, shape.item, shape.item ? &onItem : nullptr, &c, 0 };
        QVERIFY2(QKVAdapterQueryParam(m_nvr->handle, &request) == 0, qPrintable(QString::number(shape.id)));
        // One header at most, however many items follow it.
        QCOMPARE(c.headers.size(), shape.header ? 1 : 0);
        for (const QByteArray& header : c.headers)
            QCOMPARE(sizeWord(header.constData()), quint32(shape.header));
        // The queried recorder has eight channels. For shapes that are not per channel the number
        // of items is left open here, and just their size words are checked.
        if (shape.perChannel)
            QCOMPARE(c.items.size(), 8);
        for (const QByteArray& item : c.items)
            QCOMPARE(sizeWord(item.constData()), quint32(shape.item));
    }
    // 524 in both its forms is answered by the clock; an unknown id is refused.
    QByteArray buffer(64, '\0');
    const ParamRequest unknown { 599, nullptr, buffer.data(), 64, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterQueryParamEx(m_nvr->handle, &unknown), int(KVAdapterFailure));
}

void tst_SimParamStore::queriesNeverWritePastTheBuffers()
{
    // A 272-byte header into a 100-byte window, items of a 64-channel id into room for two.
    QByteArray header(132, char(0x5A));
    const ParamRequest one { 511, nullptr, header.data() + 16, 100, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterQueryParamEx(m_dvr->handle, &one), 0);
    // The size word tells the record's full 272 bytes although 100 fit. A short buffer thus gets a
    // cut record and a successful result, not a refusal.
    QCOMPARE(sizeWord(header.constData() + 16), 272u);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(header.at(i), char(0x5A));
    for (int i = 116; i < header.size(); ++i)
        QCOMPARE(header.at(i), char(0x5A));

    const ParamSelector all { 8, 0xFFFFFFFFu };
    // Room for two records plus 32 guard bytes. The selector asks for the whole recorder with its
    // eight channels, so the query has to stop after two and still succeed.
    QByteArray items(2 * 272 + 32, char(0x5A));
    const ParamRequest many { 516, &all, nullptr, 0, items.data(), 272, 2 };
    QCOMPARE(QKVAdapterQueryParamEx(m_nvr->handle, &many), 0);
    QCOMPARE(sizeWord(items.constData()), 272u);
    QCOMPARE(sizeWord(items.constData() + 272), 272u);
    for (int i = 2 * 272; i < items.size(); ++i)
        QCOMPARE(items.at(i), char(0x5A));
}

void tst_SimParamStore::asyncQueryRunsCallbacksInChannelOrder()
{
    // The page's own input record is no selector: every channel comes.
    QByteArray input(272, '\0');
    const quint32 size = 272;
    std::memcpy(input.data(), &size, 4);
    Collected c;
    c.itemSize = 124;
    // One bit per channel: bits 1 and 5 are set, so two items come, and the word at byte 4 of each
    // names its channel.
    const ParamSelector pick { 8, (1u << 1) | (1u << 5) };
    const ParamAsyncRequest request { 570, &pick, 0, nullptr, 124, &onItem, &c, 0 };
    QCOMPARE(QKVAdapterQueryParam(m_nvr->handle, &request), 0);
    QCOMPARE(c.items.size(), 2);
    quint32 channel = 99;
    std::memcpy(&channel, c.items.at(0).constData() + 4, 4);
    QCOMPARE(channel, 1u);
    std::memcpy(&channel, c.items.at(1).constData() + 4, 4);
    QCOMPARE(channel, 5u);

    // The callbacks may call the library again: no lock of it is held.
    struct Reentry
    {
        KVAdapterHandle handle;
        // Stays at -1 if the callback does not run, so the final check proves both that it ran and
        // that its own query succeeded.
        int inner = -1;
    } reentry { m_nvr->handle };
    // 525 answers with a single header, which makes the header callback the place for the inner
    // query. The input handed in is a 272-byte record instead of an 8-byte selector.
    const ParamAsyncRequest outer { 525, input.constData(), 272,
        [](const void*, void* user) {
            auto* r = static_cast<Reentry*>(user);
            QByteArray buffer(24, '\0');
            const ParamRequest inner { 558, nullptr, buffer.data(), 24, nullptr, 0, 0 };
            r->inner = QKVAdapterQueryParamEx(r->handle, &inner);
        },
        0, nullptr, &reentry, 0 };
    QCOMPARE(QKVAdapterQueryParam(m_nvr->handle, &outer), 0);
    QCOMPARE(reentry.inner, 0);
}

void tst_SimParamStore::refusedSetsChangeNothing_data()
{
    // A count of 0 sends the record as a header; otherwise that many items are sent. The sizeWord
    // column is what gets written at the start of each record, right or wrong.
    QTest::addColumn<int>("id");
    QTest::addColumn<quint32>("sizeWord");
    QTest::addColumn<int>("count");
    QTest::newRow("wrong header size") << 511 << 271u << 0;
    QTest::newRow("unknown id") << 599 << 272u << 0;
    QTest::newRow("wrong item size") << 516 << 270u << 1;
    QTest::newRow("more items than channels") << 516 << 272u << 9;
    QTest::newRow("event kinds other than three") << 517 << 32u << 2;
}

void tst_SimParamStore::refusedSetsChangeNothing()
{
    QFETCH(int, id);
    QFETCH(quint32, sizeWord);
    QFETCH(int, count);
    // Channel -1 asks the store for a record that is not per channel; for items the first channel
    // stands in for the rest.
    const QByteArray before = storedParameter(QStringLiteral("nvr"), id, count ? 0 : -1);
    // 300 bytes per record are more than the largest record of these rows needs, so the adapter
    // reads initialised memory even when it trusts the count.
    QByteArray records(qMax(count, 1) * 300, char(0x11));
    // The distance between size words is the real record size. In the row with the false 270 that
    // is still 272, as just the word is meant to be wrong.
    const int stride = count ? int(sizeWord == 270u ? 272 : sizeWord) : 0;
    for (int i = 0; i < qMax(count, 1); ++i)
        std::memcpy(records.data() + i * qMax(stride, 1), &sizeWord, 4);
    const ParamSetRequest request { id, count ? nullptr : records.constData(),
        count ? records.constData() : nullptr, count, 0 };
    QCOMPARE(QKVAdapterSetParam(m_nvr->handle, &request), int(KVAdapterFailure));
    QCOMPARE(storedParameter(QStringLiteral("nvr"), id, count ? 0 : -1), before);
}

void tst_SimParamStore::setRecordReadsBackByteForByte()
{
    QByteArray record(256, '\0');
    // Bytes 0 to 3 are left for the size word. The rest gets a pattern in which neighbours differ
    // by 7, modulo 256: byte 4 holds 28 and byte 5 holds 35. A shifted or cut copy would therefore
    // not compare equal.
    for (int i = 4; i < record.size(); ++i)
        record[i] = char(i * 7);
    const quint32 size = 256;
    std::memcpy(record.data(), &size, 4);
    const ParamSetRequest set { 549, record.constData(), nullptr, 0, 0 };
    QCOMPARE(QKVAdapterSetParam(m_dvr->handle, &set), 0);
    QByteArray back(256, '\0');
    const ParamRequest query { 549, nullptr, back.data(), 256, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterQueryParamEx(m_dvr->handle, &query), 0);
    QCOMPARE(back, record);

    // Per channel, through a selector: channel 3 alone changes.
    QByteArray item(40, char(0x33));
    const quint32 itemSize = 40;
    std::memcpy(item.data(), &itemSize, 4);
    // In a set, the selector takes the header's place. Its mask 1 << 3 directs the single item to
    // channel 3, and the check on channel 2 shows that it went nowhere else.
    const ParamSelector third { 8, 1u << 3 };
    const ParamSetRequest perChannel { 567, &third, item.constData(), 1, 0 };
    QCOMPARE(QKVAdapterSetParam(m_nvr->handle, &perChannel), 0);
    QCOMPARE(storedParameter(QStringLiteral("nvr"), 567, 3), item);
    QVERIFY(storedParameter(QStringLiteral("nvr"), 567, 2) != item);
}

void tst_SimParamStore::changesSurviveARestart()
{
    QByteArray record(84, char(0x42));
    const quint32 size = 84;
    std::memcpy(record.data(), &size, 4);
    const ParamSetRequest set { 548, record.constData(), nullptr, 0, 0 };
    QCOMPARE(QKVAdapterSetParam(m_dvr->handle, &set), 0);
    // The set alone must have written the file, because it is looked for before anything is
    // reloaded.
    const QString file = QDir(KvTest::homePath()).filePath(QStringLiteral("recorders/parameters.json"));
    QVERIFY(QFile::exists(file));
    // Masks out the read rights of group and others and expects nothing to remain, so the stored
    // settings are readable by the owner alone.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
        QFileDevice::Permissions());
    // Plays the restart inside one process: the store is read again from disk and the fleet is
    // loaded on top. The record must then come from the file, not from memory.
    reloadStoredParameters();
    QString error;
    QVERIFY(loadFleetJson(kFleet, &error));
    QCOMPARE(storedParameter(QStringLiteral("dvr"), 548, -1), record);
}

void tst_SimParamStore::damagedStoreFileGivesTheDefaults()
{
    const QByteArray defaults = storedParameter(QStringLiteral("dvr"), 548, -1);
    // No set has run in this test, so the folder may not exist yet and opening the file would
    // fail.
    QDir().mkpath(QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")));
    QFile file(QDir(KvTest::homePath()).filePath(QStringLiteral("recorders/parameters.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text breaks off inside a string, with neither the quote nor the braces closed, so it is
    // not valid JSON.
    file.write("{\"dvr\": {\"548\": \"QUJD");
    file.close();
    reloadStoredParameters();
    QCOMPARE(storedParameter(QStringLiteral("dvr"), 548, -1), defaults);
    // Makes sure the comparison above was between two real 84-byte records and not between two
    // empty arrays.
    QCOMPARE(sizeWord(defaults.constData()), 84u);
}

void tst_SimParamStore::dateTimeKeepsBothForms()
{
    QByteArray record(88, '\0');
    const ParamRequest query { 524, nullptr, record.data(), 88, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterQueryParamEx(m_dvr->handle, &query), 0);
    QCOMPARE(sizeWord(record.constData()), 88u);
    // From here the recorder answers with 72-byte records. The query still offers 88 bytes, so the
    // filler behind byte 71 has to survive.
    setOldDateTimeForm(QStringLiteral("dvr"), true);
    QByteArray old(88, char(0x77));
    const ParamRequest oldQuery { 524, nullptr, old.data(), 88, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterQueryParamEx(m_dvr->handle, &oldQuery), 0);
    QCOMPARE(sizeWord(old.constData()), 72u);
    QCOMPARE(old.at(72), char(0x77)); // nothing past the 72 bytes
    // A set is checked against the form in use: the 72-byte record just read is accepted, while
    // the 88-byte one read earlier is refused.
    const ParamSetRequest set { 524, old.constData(), nullptr, 0, 0 };
    QCOMPARE(QKVAdapterSetParam(m_dvr->handle, &set), 0);
    const ParamSetRequest wrong { 524, record.constData(), nullptr, 0, 0 };
    QCOMPARE(QKVAdapterSetParam(m_dvr->handle, &wrong), int(KVAdapterFailure));
    // The other form was switched on by hand, so it is switched off again for the tests that
    // follow.
    setOldDateTimeForm(QStringLiteral("dvr"), false);
}

void tst_SimParamStore::defaultsFollowTheFleetEntry()
{
    const QByteArray info = storedParameter(QStringLiteral("dvr"), 502, -1);
    QCOMPARE(info.size(), 404);
    // Building the array from a bare pointer reads up to the first zero byte. The check therefore
    // covers the text and its terminator at the given offset, not the whole field.
    QCOMPARE(QByteArray(info.constData() + 4), QByteArray("Shop"));
    QCOMPARE(QByteArray(info.constData() + 81), QByteArray("V1.2.3"));
    const QByteArray nvrInfo = storedParameter(QStringLiteral("nvr"), 502, -1);
    QCOMPARE(QByteArray(nvrInfo.constData() + 225), QByteArray("HW-2"));
    QCOMPARE(QByteArray(nvrInfo.constData() + 256), QByteArray("K-4.9"));
    QCOMPARE(QByteArray(nvrInfo.constData() + 292), QByteArray("W-1.0"));
    // The older recorder has its profile's one disk, the other the three its entry names.
    for (const auto& [handle, count] : { std::pair { m_dvr->handle, 1 }, std::pair { m_nvr->handle, 3 } }) {
        Collected c;
        c.headerSize = 528;
        c.itemSize = 40;
        const ParamAsyncRequest disks { 503, nullptr, 528, &onHeader, 40, &onItem, &c, 0 };
        QCOMPARE(QKVAdapterQueryParam(handle, &disks), 0);
        QCOMPARE(c.items.size(), count);
    }
}

void tst_SimParamStore::camerasFoundByTheRecorder()
{
    struct Found
    {
        QList<QByteArray> entries;
    } found;
    const quint32 argument = 0;
    TemporaryParamRequest request {};
    request.paramId = 310;
    request.argument = &argument;
    // The callback copies 336 bytes from each entry, so this size and the one in the callback have
    // to stay equal.
    request.entrySize = 336;
    request.entryCallback = [](const void* entry, void* user) {
        static_cast<Found*>(user)->entries.append(QByteArray(static_cast<const char*>(entry), 336));
    };
    request.user = &found;
    QCOMPARE(QKVAdapterQueryTemporaryParam(m_nvr->handle, &request), 0);
    QCOMPARE(found.entries.size(), 3); // the cameras waiting on the recorder's network
    QCOMPARE(quint8(found.entries.at(0).at(4)), quint8(10));
    QCOMPARE(quint8(found.entries.at(0).at(7)), quint8(201));
}

void tst_SimParamStore::servedColourLooksLikeTheCamerasOwnPicture_data()
{
    // The recorder, its address and password, and the top of its colour range.
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("top");
    QTest::newRow("range 0 to 63") << QStringLiteral("dvr") << QByteArray("10.6.0.1")
                                   << QByteArray("Dvr-pass1") << 63;
    QTest::newRow("range 0 to 255") << QStringLiteral("wide") << QByteArray("10.6.0.3")
                                    << QByteArray("Wide-pass1") << 255;
}

// Reads the colour values of one channel, sends them back unchanged and asks the simulated image
// whether it now counts as adjusted. This catches a mismatch between the range the values are
// served in and the range the image works with, for instance a middle meant for 0 to 255 sent to a
// recorder that ends at 63.
void tst_SimParamStore::servedColourLooksLikeTheCamerasOwnPicture()
{
    QFETCH(QString, recorder);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, password);
    QFETCH(int, top);
    // Opens a session of its own, because init() has none for "wide". For "dvr" this is a second
    // connection beside m_dvr.
    Session session(host, password);
    QVERIFY(session.loggedIn());
    constexpr int Channel = 2;
    const ParamSelector one { 8, 1u << Channel };
    Collected served;
    served.itemSize = int(sizeof(VideoColorRecord));
    const ParamAsyncRequest query { 508, &one, 0, nullptr, served.itemSize, &onItem, &served, 0 };
    QCOMPARE(QKVAdapterQueryParam(session.handle, &query), 0);
    QCOMPARE(served.items.size(), 1);
    VideoColorRecord colour {};
    std::memcpy(&colour, served.items.first().constData(), sizeof colour);
    const QList<int> values { colour.colour, colour.brightness, colour.contrast, colour.saturation };
    for (int value : values)
        QVERIFY2(value >= 0 && value <= top, qPrintable(QString::number(value)));

    // The colour panel shows these values; moving one slider sends the other three as served.
    // Sent back unchanged, they leave the camera's own picture.
    QVERIFY(!KVSimImage::lookOf(recorder, Channel).colourAdjusted());
    const ParamSetRequest set { 508, nullptr, &colour, 1, 0 };
    QCOMPARE(QKVAdapterSetParam(session.handle, &set), 0);
    const KVSimImage::Look look = KVSimImage::lookOf(recorder, Channel);
    QCOMPARE(look.colourMaximum, top);
    // The list compares in the order hue, brightness, contrast, saturation, with the record's
    // colour field standing for the hue.
    QCOMPARE(QList<int>({ look.hue, look.brightness, look.contrast, look.saturation }), values);
    QVERIFY2(!look.colourAdjusted(),
        qPrintable(QStringLiteral("served %1, neutral %2").arg(values.first()).arg(look.colourMiddle())));
}

namespace {

// Builds the 128-byte body of test type 323: server at 0, port at 36, user at 40 and password at
// 76. Nothing checks lengths, so server and user must stay below 36 characters to keep a
// terminating zero and not run into the next field. An empty server leaves its field zeroed.
QByteArray ftpBody(const QByteArray& server, const QByteArray& user)
{
    QByteArray body(128, '\0');
    std::memcpy(body.data(), server.constData(), size_t(server.size()));
    std::memcpy(body.data() + 40, user.constData(), size_t(user.size()));
    // A check needs the whole account and a port.
    const qint32 port = 21;
    std::memcpy(body.data() + 36, &port, sizeof port);
    std::memcpy(body.data() + 76, "secret", 6);
    return body;
}

// Starts a remote test that reports to the page and returns the adapter's immediate answer. In the
// tests below, 3 means that the test runs and an outcome event will follow, while 0, 1 and 801
// come without one. An empty body is passed as a null pointer with size 0.
int startTest(KVAdapterHandle handle, int type, QObject* page, const QByteArray& body = QByteArray(),
    int timeoutMs = 120000)
{
    QByteArray copy = body; // dies with the call, as the page's stack does
    RemoteTestRequest request {};
    request.testType = quint16(type);
    request.body = copy.isEmpty() ? nullptr : copy.constData();
    request.bodySize = int(copy.size());
    request.timeoutMs = timeoutMs;
    request.receiver = page;
    request.context = page;
    const int result = QKVAdapterRemoteTest(handle, &request);
    copy.fill('\0');
    return result;
}

// Outcome code from the start of a payload: 0 is a success, and it is signed because a time-out is
// reported as -1.
qint32 codeOf(const QByteArray& payload)
{
    qint32 code = 0;
    std::memcpy(&code, payload.constData(), 4);
    return code;
}

} // namespace

void tst_SimParamStore::oneOutcomePerTest()
{
    Sink page;
    QCOMPARE(startTest(m_dvr->handle, 323, &page, ftpBody("ftp.example", "user")), 3);
    // The call has returned and its copy of the body is gone, so the recorder must have kept bytes
    // of its own to answer this.
    QCOMPARE(lastRemoteTestBody(QStringLiteral("dvr"), 323), ftpBody("ftp.example", "user"));
    QTRY_COMPARE(page.outcomes.size(), 1);
    QCOMPARE(page.outcomes.at(0), 323);
    QCOMPARE(codeOf(page.payloads.at(0)), 0);
    QCOMPARE(runningRemoteTests(), 0);
    // No second event follows.
    QTest::qWait(50);
    QCOMPARE(page.outcomes.size(), 1);
}

void tst_SimParamStore::scriptedRefusalsAndDelays()
{
    Sink page;
    // The entries are used up one per started test, in order. Each holds the immediate answer, the
    // outcome code, the outcome text and the delay in milliseconds: the fourth answers 3 and
    // reports code 17 with "no route" after 5 ms.
    QVERIFY(scriptRemoteTests(QStringLiteral("dvr"), 301,
        { { 1, 0, {}, 0 }, { 801, 0, {}, 0 }, { 0, 0, {}, 0 }, { 3, 17, "no route", 5 },
            { 3, 0, {}, 100000 } }));
    QCOMPARE(startTest(m_dvr->handle, 301, &page), 1);
    QCOMPARE(startTest(m_dvr->handle, 301, &page), 801);
    QCOMPARE(startTest(m_dvr->handle, 301, &page), 0);
    // The three answers so far leave no test running, so the single outcome awaited next can
    // belong to the fourth start alone.
    QCOMPARE(runningRemoteTests(), 0);
    QCOMPARE(startTest(m_dvr->handle, 301, &page), 3);
    QTRY_COMPARE(page.outcomes.size(), 1);
    QCOMPARE(codeOf(page.payloads.at(0)), 17);
    QCOMPARE(QByteArray(page.payloads.at(0).constData() + 4), QByteArray("no route"));
    // An outcome later than the request's time-out comes at the time-out, as a failure.
    QCOMPARE(startTest(m_dvr->handle, 301, &page, QByteArray(), 20), 3);
    QTRY_COMPARE(page.outcomes.size(), 2);
    // The script would report 0 after 100000 ms, but the request allows 20 ms, so the code is the
    // time-out's -1.
    QCOMPARE(codeOf(page.payloads.at(1)), -1);
}

void tst_SimParamStore::defaultOutcomeFollowsTheBody()
{
    Sink page;
    // Nothing is scripted here, so the outcome depends on the body. The empty server makes it a
    // failure, yet the test still starts and answers 3.
    QCOMPARE(startTest(m_dvr->handle, 323, &page, ftpBody("", "user")), 3);
    QTRY_COMPARE(page.outcomes.size(), 1);
    QVERIFY(codeOf(page.payloads.at(0)) != 0);
    // Body of test type 301, with the port at 2, the server at 4, the sender at 40 and the
    // receiver at 76. The zero fill makes a field that is not written an empty text.
    QByteArray mail(164, '\0');
    const quint16 port = 25;
    std::memcpy(mail.data() + 2, &port, sizeof port);
    std::memcpy(mail.data() + 4, "smtp.example", 12);
    std::memcpy(mail.data() + 40, "camera@example", 14); // no receiver
    QCOMPARE(startTest(m_dvr->handle, 301, &page, mail), 3);
    QTRY_COMPARE(page.outcomes.size(), 2);
    QVERIFY(codeOf(page.payloads.at(1)) != 0);
    // The same body with a receiver added now succeeds, which ties the failure before to that one
    // field.
    std::memcpy(mail.data() + 76, "ops@example", 11);
    QCOMPARE(startTest(m_dvr->handle, 301, &page, mail), 3);
    QTRY_COMPARE(page.outcomes.size(), 3);
    QCOMPARE(codeOf(page.payloads.at(2)), 0);
}

void tst_SimParamStore::nothingAfterStopOrToADeletedPage()
{
    // Both outcomes are held back for 30 ms, so the stop and the deletion happen while a test is
    // still pending.
    QVERIFY(scriptRemoteTests(QStringLiteral("dvr"), 323, { { 3, 0, {}, 30 }, { 3, 0, {}, 30 } }));
    Sink page;
    QCOMPARE(startTest(m_dvr->handle, 323, &page, ftpBody("a", "b")), 3);
    QCOMPARE(QKVAdapterRemoteTestStop(m_dvr->handle, 323), 0);
    // Checked without waiting: the stop itself has to end the test, not the delay running out.
    QCOMPARE(runningRemoteTests(), 0);
    auto gone = std::make_unique<Sink>();
    QPointer<Sink> watch = gone.get();
    QCOMPARE(startTest(m_dvr->handle, 323, gone.get(), ftpBody("a", "b")), 3);
    gone.reset();
    QTRY_COMPARE(runningRemoteTests(), 0); // the test ended; its event found no page
    // 60 ms is twice the scripted delay. An outcome of the stopped test that was still on its way
    // would have reached the page by then.
    QTest::qWait(60);
    QCOMPARE(page.outcomes.size(), 0);
    QVERIFY(!watch);
}

void tst_SimParamStore::reattachMovesThePendingOutcome()
{
    // The 40 ms delay keeps the test pending long enough to hand its outcome to another receiver.
    QVERIFY(scriptRemoteTests(QStringLiteral("dvr"), 302, { { 3, 0, {}, 40 } }));
    Sink first;
    Sink second;
    QCOMPARE(startTest(m_dvr->handle, 302, &first), 3);
    // The answer is 1 when a pending test of that type was taken over, and 0 for type 321, which
    // was not started.
    QCOMPARE(QKVAdapterGetRemoteTestNotify(m_dvr->handle, &second, &second, 302), 1);
    QCOMPARE(QKVAdapterGetRemoteTestNotify(m_dvr->handle, &second, &second, 321), 0);
    QTRY_COMPARE(second.outcomes.size(), 1);
    QCOMPARE(first.outcomes.size(), 0);
}

void tst_SimParamStore::rebootDropsAndLogsInAgain()
{
    Sink page;
    // A time-out of 0 does not cut the test short: one outcome is still expected, and the
    // connection is lost because of it.
    QCOMPARE(startTest(m_dvr->handle, 303, &page, QByteArray(), 0), 3);
    QTRY_COMPARE(page.outcomes.size(), 1);
    QTRY_VERIFY(m_dvr->sink.states.contains(KVConnLostRetrying));
    // The history already holds the login from init(), so searching for a login would pass too
    // early. It has to stand behind the position of the drop.
    const int at = int(m_dvr->sink.states.lastIndexOf(KVConnLostRetrying));
    QTRY_VERIFY(m_dvr->sink.states.lastIndexOf(KVConnLoggedIn) > at);
}

QTEST_MAIN(tst_SimParamStore)
#include "tst_simparamstore.moc"
