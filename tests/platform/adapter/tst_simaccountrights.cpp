/*
 * Logs in to a simulated recorder, sends changed account, colour and clock records through the
 * adapter, and checks what a later login or query answers. Connections are opened through Session,
 * rights are read back by rightsOf from the raw device information, and onColour gathers the
 * colour records a query delivers. The adapter is started once for the whole run, while init loads
 * the fleet afresh before each test function, so changes made by one test do not reach the next.
 * Two tests call reloadStoredParameters between the change and the check, so the value must come
 * back from what was stored.
 */
#include "kvsimaccountsfixture.h"
#include "kvtestsupport.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDir>
#include <QTest>

#include <cstring>

using namespace KVAdapterControl;

namespace {

// The channel lists turn into bit masks, channel n being bit n: guard's live list [0, 2] is 1 + 4
// = 0x5 at login, and "all" on four channels is 0xF.
const QByteArray kFleet = R"({"recorders": [
  {"id": "short", "profile": "older", "channels": 4, "address": "10.3.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "482913", "rights": "all"},
                {"user": "guard", "password": "Guard1", "rights": {"live": [0, 2], "ptz": [1]}}]}
]})";

// Must agree with the address in kFleet. An id that is not listed here gives an empty address, and
// the login then has no recorder to reach.
const QHash<QString, QByteArray> kAddress = { { "short", "10.3.0.1" } };

// One connection of a recorder of the fleet, stopped when it goes.
struct Session : KvTest::AccountSession
{
    Session(const QString& recorder, const QByteArray& user, const QByteArray& password)
        : AccountSession(kAddress.value(recorder), user, password)
    {
    }
};

using Answer = KvTest::AccountsAnswer;
using KvTest::queryAccounts;
using KvTest::setAccounts;

// The rights block the connection's device information reports: configure word, four masks,
// four switches.
struct Rights
{
    quint32 configure = 0;
    quint32 live = 0;
    quint32 playback = 0;
    quint32 backup = 0;
    quint32 ptz = 0;
    quint8 switches[4] {};
};

// Copies the rights out of the structure by byte offset: configure at 120, the masks at 124, 128,
// 132 and 136, the switches from 140 to 143. A failed query returns an all-zero Rights, which
// looks like an account without rights, so the comparisons with non-zero values are also what
// proves the query worked.
Rights rightsOf(KVAdapterHandle handle)
{
    KVDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    Rights rights;
    if (QKVAdapterGetDevInfo(handle, &info, int(sizeof info)) != 0)
        return rights;
    const auto* block = reinterpret_cast<const char*>(&info) + 120;
    std::memcpy(&rights.configure, block, 4);
    std::memcpy(&rights.live, block + 4, 4);
    std::memcpy(&rights.playback, block + 8, 4);
    std::memcpy(&rights.backup, block + 12, 4);
    std::memcpy(&rights.ptz, block + 16, 4);
    std::memcpy(rights.switches, block + 20, 4);
    return rights;
}

} // namespace

// What a recorder makes of an account list sent back: rights at the account's next login, and
// the other ids with an effect (colour, clock) held by the parameter store.
class tst_SimAccountRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void rightsAndSwitchesApplyAtTheNextLogin();
    void rightsSetSurviveARestartOfTheProgram();
    void colourIsKeptPerChannelAndRestored();
    void clockIsSetAndAnswered();
};

void tst_SimAccountRights::initTestCase()
{
    KvTest::setUpClient();
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QKVAdapterInit();
    setTiming(1, 20, 80);
}

void tst_SimAccountRights::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_SimAccountRights::init()
{
    // Goes before the load, so that settings stored by the previous test are not applied to the
    // same recorder id again.
    forgetStoredSettings();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
}

void tst_SimAccountRights::rightsAndSwitchesApplyAtTheNextLogin()
{
    Session admin("short", "admin", "482913");
    QCOMPARE(admin.loginAnswer(), int(KVConnLoggedIn));
    Session before("short", "guard", "Guard1");
    QCOMPARE(before.loginAnswer(), int(KVConnLoggedIn));
    QCOMPARE(rightsOf(before.handle).live, 0x5u);

    Answer answer;
    QCOMPARE(queryAccounts(admin.handle, &answer), 0);
    QCOMPARE(answer.records.size(), 2);
    // A reference into the list, so the edits below are in what setAccounts sends. The
    // administrator's record goes back with it unchanged, as the list has to hold both accounts.
    SoleUserInfo& guard = answer.records[1];
    guard.operationRights = 0x9;
    // Channels 1 and 2, where the fleet gave 0 and 2: the old mask 0x5 cannot be mistaken for the
    // new one.
    guard.liveMask = 0x6;
    guard.playbackMask = 0x1;
    guard.playbackSwitch = 1;
    guard.ptzMask = 0;
    guard.ptzSwitch = 0;
    QCOMPARE(setAccounts(admin.handle, answer.records), 0);

    // The session already open keeps what it logged in with.
    QCOMPARE(rightsOf(before.handle).live, 0x5u);
    QCOMPARE(rightsOf(before.handle).configure, 0u);

    Session after("short", "guard", "Guard1");
    QCOMPARE(after.loginAnswer(), int(KVConnLoggedIn));
    const Rights rights = rightsOf(after.handle);
    // Looks at bit 0 of the 0x9 that was sent; bit 3 is not compared.
    QCOMPARE(rights.configure & 0x1, 0x1u);
    QCOMPARE(rights.live, 0x6u);
    QCOMPARE(rights.playback, 0x1u);
    QCOMPARE(rights.ptz, 0u);
    // The switches are in the order of the masks: index 1 answers playbackSwitch and index 3
    // ptzSwitch.
    QCOMPARE(int(rights.switches[1]), 1);
    QCOMPARE(int(rights.switches[3]), 0);
    // The password was not in the list: it stays.
    QVERIFY(acceptsPassword("short", "guard", "Guard1"));
    // The administrator's rights are what they were.
    QCOMPARE(rightsOf(admin.handle).live, 0xFu);
}

void tst_SimAccountRights::rightsSetSurviveARestartOfTheProgram()
{
    {
        // The inner block ends this session before the parameters are reloaded, so no open
        // connection can carry the new rights over.
        Session admin("short", "admin", "482913");
        QCOMPARE(admin.loginAnswer(), int(KVConnLoggedIn));
        Answer answer;
        QCOMPARE(queryAccounts(admin.handle, &answer), 0);
        answer.records[1].liveMask = 0x8;
        QCOMPARE(setAccounts(admin.handle, answer.records), 0);
    }
    // Takes the place of a restart. The fleet still grants guard channels 0 and 2, so the 0x8
    // expected below can come only from the stored parameters.
    reloadStoredParameters();
    Session guard("short", "guard", "Guard1");
    QCOMPARE(guard.loginAnswer(), int(KVConnLoggedIn));
    QCOMPARE(rightsOf(guard.handle).live, 0x8u);
}

namespace {

struct Colours
{
    QList<VideoColorRecord> records;
};

// Record callback of the colour query. The user pointer must be the Colours given in the request;
// the record is copied, so nothing refers to the caller's memory after the return.
void onColour(const void* record, void* user)
{
    VideoColorRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    static_cast<Colours*>(user)->records.append(copy);
}

} // namespace

void tst_SimAccountRights::colourIsKeptPerChannelAndRestored()
{
    Session admin("short", "admin", "482913");
    QCOMPARE(admin.loginAnswer(), int(KVConnLoggedIn));
    VideoColorRecord record {};
    record.size = sizeof record;
    record.channelMask = 1u << 2;
    record.colour = 10;
    record.brightness = 20;
    record.contrast = 30;
    record.saturation = 40;
    // Holds a pointer to record and not a copy: the later changes to channelMask and
    // restoreDefaults are sent by this same request.
    const ParamSetRequest set { 508, nullptr, &record, 1, 0 };
    QCOMPARE(QKVAdapterSetParam(admin.handle, &set), 0);
    QCOMPARE(int(videoColour("short", 2).brightness), 20);
    // Channel 1 still answers 32, the value channel 2 returns to at the end, so the set reached
    // only the channel in its mask.
    QCOMPARE(int(videoColour("short", 1).brightness), 32);

    reloadStoredParameters();
    const ParamSelector selector { 8, 1u << 2 };
    Colours colours;
    const ParamAsyncRequest query { 508, &selector, 0, nullptr, 16, &onColour, &colours, 0 };
    QCOMPARE(QKVAdapterQueryParam(admin.handle, &query), 0);
    // Read straight after the call, so onColour has to have run before QKVAdapterQueryParam
    // returned.
    QCOMPARE(colours.records.size(), 1);
    QCOMPARE(int(colours.records.first().contrast), 30);

    // Two channels in one mask, or none of the recorder's, are refused.
    record.channelMask = 0x3;
    QCOMPARE(QKVAdapterSetParam(admin.handle, &set), int(KVAdapterFailure));
    const ParamSelector beyond { 8, 1u << 9 };
    const ParamAsyncRequest none { 508, &beyond, 0, nullptr, 16, &onColour, &colours, 0 };
    QCOMPARE(QKVAdapterQueryParam(admin.handle, &none), int(KVAdapterFailure));

    record.channelMask = 1u << 2;
    // The record still says brightness 20, but the restore flag outweighs it: the answer goes back
    // to 32.
    record.restoreDefaults = 1;
    QCOMPARE(QKVAdapterSetParam(admin.handle, &set), 0);
    QCOMPARE(int(videoColour("short", 2).brightness), 32);
}

void tst_SimAccountRights::clockIsSetAndAnswered()
{
    Session admin("short", "admin", "482913");
    QCOMPARE(admin.loginAnswer(), int(KVConnLoggedIn));
    QByteArray record(88, '\0');
    // The first query fills the record, so the bytes the test does not touch go back as the
    // recorder gave them.
    const ParamRequest query { 524, nullptr, record.data(), 88, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterQueryParamEx(admin.handle, &query), 0);
    record[16] = 1; // a byte the recorder does not interpret, kept as set
    const quint16 year = 31;
    // The year takes bytes 8 and 9 in the machine's byte order; the single bytes from 10 to 14
    // follow it.
    std::memcpy(record.data() + 8, &year, 2);
    record[10] = 6;
    record[11] = 15;
    record[12] = 8;
    record[13] = 30;
    record[14] = 0;
    const ParamSetRequest set { 524, record.constData(), nullptr, 0, 0 };
    QCOMPARE(QKVAdapterSetParam(admin.handle, &set), 0);

    QByteArray again(88, '\0');
    const ParamRequest queryAgain { 524, nullptr, again.data(), 88, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterQueryParamEx(admin.handle, &queryAgain), 0);
    quint16 answeredYear = 0;
    std::memcpy(&answeredYear, again.constData() + 8, 2);
    QCOMPARE(answeredYear, year);
    QCOMPARE(int(again.at(10)), 6);
    QCOMPARE(int(again.at(11)), 15);
    // Bytes 13 and 14 were set as well but are not compared, so the test makes no demand on them.
    QCOMPARE(int(again.at(12)), 8);
    QCOMPARE(int(again.at(16)), 1);
}

QTEST_MAIN(tst_SimAccountRights)
#include "tst_simaccountrights.moc"
