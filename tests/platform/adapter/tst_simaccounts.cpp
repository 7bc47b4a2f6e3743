/*
 * Reads the account list of a simulated recorder through the adapter, edits it, sends it back and
 * checks which changes take effect. The tests that change something share one course: log in as
 * "admin", query into an Answer, edit its records in place, pass the same list to setAccounts,
 * then look with acceptsPassword, accountRecords, a new login or a second query. Session sinks
 * collect the event codes, which show whether a password change dropped the connection. init
 * clears stored settings and account records and loads kFleet again, so each test begins with the
 * passwords written there.
 */
#include "kvsimaccountsfixture.h"
#include "kvtestsupport.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <cstring>

using namespace KVAdapterControl;

namespace {

// A short-password recorder with two accounts and a long-password one.
const QByteArray kFleet = R"({"recorders": [
  {"id": "short", "profile": "older", "channels": 4, "address": "10.3.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "482913", "rights": "all"},
                {"user": "guard", "password": "Guard1", "rights": {"live": [0, 2], "ptz": [1]}}]},
  {"id": "long", "profile": "newer", "channels": 8, "address": "10.3.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "482913", "rights": "all"}]}
]})";

// Must be kept in step with the addresses in kFleet, since Session looks a recorder up by its id
// here and connects by address.
const QHash<QString, QByteArray> kAddress = { { "short", "10.3.0.1" }, { "long", "10.3.0.2" } };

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

// Header and account records both begin with their own size in four bytes. Copying them out works
// for a plain byte buffer too, which need not be aligned for a quint32.
quint32 sizeWord(const void* record)
{
    quint32 size = 0;
    std::memcpy(&size, record, sizeof size);
    return size;
}

// Clears the whole field first, so nothing of a longer old text stays behind the new one. At most
// width bytes are copied, and a text that fills the field has no closing null: "Nw4567" leaves two
// zero bytes in a field of 8.
void putText(char* field, int width, const QByteArray& text)
{
    std::memset(field, 0, size_t(width));
    std::memcpy(field, text.constData(), size_t(qMin<qsizetype>(text.size(), width)));
}

} // namespace

class tst_SimAccounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void queryAnswersOneRecordPerAccount();
    void passwordInTheSelectedPairTakesEffectAtNextLogin_data();
    void passwordInTheSelectedPairTakesEffectAtNextLogin();
    void refusedListChangesNothing_data();
    void refusedListChangesNothing();
    void emptyPasswordKeepsItAndOtherBytesAreKept();
    void fleetCanMarkARecorderStillOnItsFactoryPassword();
};

void tst_SimAccounts::initTestCase()
{
    KvTest::setUpIdentity();
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    // A failed comparison in initTestCase makes Qt Test skip the test functions, which could not
    // log in without the adapter.
    QCOMPARE(QKVAdapterInit(), 0);
    setTiming(2, 20, 80);
}

void tst_SimAccounts::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_SimAccounts::init()
{
    forgetStoredSettings();
    forgetAccountRecords();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
}

void tst_SimAccounts::queryAnswersOneRecordPerAccount()
{
    Session session("short", "admin", "482913");
    QCOMPARE(session.loginAnswer(), int(KVConnLoggedIn));
    Answer answer;
    QCOMPARE(queryAccounts(session.handle, &answer), 0);

    QCOMPARE(answer.headers.size(), 1);
    QCOMPARE(sizeWord(answer.headers.first().constData()), 48u);
    QCOMPARE(answer.records.size(), 2);
    // Built without a length, the byte array ends at the first null, so the padding behind the
    // name does not matter.
    QCOMPARE(QByteArray(answer.records.at(0).userName), QByteArray("admin"));
    QCOMPARE(QByteArray(answer.records.at(1).userName), QByteArray("guard"));
    for (const SoleUserInfo& record : std::as_const(answer.records)) {
        QCOMPARE(sizeWord(&record), 144u);
        QCOMPARE(record.passwordSwitch, quint8(1));
        // The recorder keeps hashes only: no password travels back.
        for (const char* field : { record.shortPassword, record.shortPasswordConfirm })
            QCOMPARE(QByteArray(field, 8), QByteArray(8, '\0'));
        // The explicit length compares all 32 bytes; without it the text would end at the first
        // null and a leftover behind it would go unseen.
        for (const char* field : { record.longPassword, record.longPasswordConfirm })
            QCOMPARE(QByteArray(field, 32), QByteArray(32, '\0'));
    }
    const SoleUserInfo& guard = answer.records.at(1);
    // From the fleet's lists: live [0, 2] is 1 + 4 = 0x5 and ptz [1] is 0x2. Playback is not
    // mentioned there, which gives an empty mask and a switch of 0.
    QCOMPARE(guard.liveMask, 0x5u);
    QCOMPARE(guard.ptzMask, 0x2u);
    QCOMPARE(guard.playbackMask, 0u);
    QCOMPARE(guard.liveSwitch, quint8(1));
    QCOMPARE(guard.ptzSwitch, quint8(1));
    QCOMPARE(guard.playbackSwitch, quint8(0));
    QCOMPARE(answer.records.at(0).liveMask, 0xFu);
    // The recorder's own copy is the two records end to end, 288 bytes, without the 48-byte
    // header.
    QCOMPARE(accountRecords("short").size(), 2 * 144);

    // A caller with other record sizes gets nothing.
    Answer wrong;
    // The header size 48 is right and the record size 100 is not, so the refusal is down to the
    // record size alone.
    const ParamAsyncRequest request { 505, nullptr, 48, &Answer::onHeader, 100, &Answer::onRecord, &wrong, 0 };
    QCOMPARE(QKVAdapterQueryParam(session.handle, &request), 1);
    QVERIFY(wrong.records.isEmpty());
}

// The recorder decides which pair of password fields counts: the "older" one reads the short pair,
// the "newer" one the long pair. A password in the other pair is ignored without an error, as
// setAccounts returns 0 in all four rows.
void tst_SimAccounts::passwordInTheSelectedPairTakesEffectAtNextLogin_data()
{
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<bool>("longFields");
    QTest::addColumn<bool>("applies");
    QTest::newRow("short recorder, short fields") << "short" << false << true;
    QTest::newRow("short recorder, long fields") << "short" << true << false;
    QTest::newRow("long recorder, long fields") << "long" << true << true;
    QTest::newRow("long recorder, short fields") << "long" << false << false;
}

void tst_SimAccounts::passwordInTheSelectedPairTakesEffectAtNextLogin()
{
    QFETCH(QString, recorder);
    QFETCH(bool, longFields);
    QFETCH(bool, applies);
    const QByteArray fresh = "Nw4567";

    Session session(recorder, "admin", "482913");
    QCOMPARE(session.loginAnswer(), int(KVConnLoggedIn));
    Answer answer;
    QCOMPARE(queryAccounts(session.handle, &answer), 0);
    // Only the administrator's record gets a password. Guard's fields stay empty as queried, which
    // has to leave guard's password alone.
    SoleUserInfo& first = answer.records.first();
    if (longFields) {
        putText(first.longPassword, 32, fresh);
        putText(first.longPasswordConfirm, 32, fresh);
    } else {
        putText(first.shortPassword, 8, fresh);
        putText(first.shortPasswordConfirm, 8, fresh);
    }
    QCOMPARE(setAccounts(session.handle, answer.records), 0);

    // The two comparisons are opposites: exactly one of the passwords opens the account, so a
    // state in which both or neither work fails the row.
    QCOMPARE(acceptsPassword(recorder, "admin", fresh), applies);
    QCOMPARE(acceptsPassword(recorder, "admin", "482913"), !applies);
    if (recorder == QLatin1String("short"))
        QVERIFY(acceptsPassword(recorder, "guard", "Guard1"));
    // A change ends the account's sessions, as the recorder would.
    const auto dropped = [&session] { return session.sink.codes.contains(KVConnLostAfterPasswordChange); };
    // Without a change no drop comes: waited for with a bound.
    QCOMPARE(QTest::qWaitFor(dropped, applies ? 5000 : 200), applies);

    // Repeats the check with real logins, which also shows that the account can be used again
    // after its sessions were dropped.
    Session withNew(recorder, "admin", fresh);
    QCOMPARE(withNew.loginAnswer(), int(applies ? KVConnLoggedIn : KVConnLoginRefused));
    Session withOld(recorder, "admin", "482913");
    QCOMPARE(withOld.loginAnswer(), int(applies ? KVConnLoginRefused : KVConnLoggedIn));
}

void tst_SimAccounts::refusedListChangesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("fewer records") << "count";
    QTest::newRow("broken size word") << "size";
    QTest::newRow("renamed account") << "name";
    QTest::newRow("header record") << "header";
}

// Every row changes guard's live mask along with its fault, so a list applied in part, up to the
// faulty record or around it, would show in accountRecords.
void tst_SimAccounts::refusedListChangesNothing()
{
    QFETCH(QString, fault);
    Session session("short", "admin", "482913");
    QCOMPARE(session.loginAnswer(), int(KVConnLoggedIn));
    Answer answer;
    QCOMPARE(queryAccounts(session.handle, &answer), 0);
    putText(answer.records[0].shortPassword, 8, "Nw4567");
    answer.records[1].liveMask = 0x1;
    // The edits above exist only in the local answer, so this is still the recorder's untouched
    // state.
    const QByteArray before = accountRecords("short");

    const UserListHeader header {};
    const void* headerRecord = nullptr;
    // One fault per row: a record fewer than the recorder has accounts, a size word that no longer
    // says 144, a user name it does not know, or a header record where the other rows pass null.
    if (fault == QLatin1String("count"))
        answer.records.removeLast();
    else if (fault == QLatin1String("size"))
        answer.records[1].reserved0[0] = 100;
    else if (fault == QLatin1String("name"))
        putText(answer.records[1].userName, 9, "keeper");
    else
        headerRecord = &header;
    QCOMPARE(setAccounts(session.handle, answer.records, headerRecord), 1);

    QVERIFY(acceptsPassword("short", "admin", "482913"));
    QVERIFY(!acceptsPassword("short", "admin", "Nw4567"));
    QCOMPARE(accountRecords("short"), before);
    QVERIFY(!QTest::qWaitFor(
        [&session] { return session.sink.codes.contains(KVConnLostAfterPasswordChange); }, 200));
}

// The query hands out empty password fields, so a client that changes a right sends empty ones
// back. They must mean "keep the password", or every change of rights would lock the accounts out.
void tst_SimAccounts::emptyPasswordKeepsItAndOtherBytesAreKept()
{
    Session session("short", "admin", "482913");
    QCOMPARE(session.loginAnswer(), int(KVConnLoggedIn));
    Answer answer;
    QCOMPARE(queryAccounts(session.handle, &answer), 0);
    answer.records[1].liveMask = 0x8;
    // Has to come back as sent, so the recorder cannot rebuild its answer from the rights alone;
    // it must keep the record's other bytes too.
    answer.records[1].reserved64[3] = 0x5A;
    QCOMPARE(setAccounts(session.handle, answer.records), 0);

    QVERIFY(acceptsPassword("short", "admin", "482913"));
    QVERIFY(acceptsPassword("short", "guard", "Guard1"));
    Answer again;
    QCOMPARE(queryAccounts(session.handle, &again), 0);
    QCOMPARE(again.records.size(), 2);
    QCOMPARE(again.records.at(1).liveMask, 0x8u);
    QCOMPARE(again.records.at(1).reserved64[3], quint8(0x5A));
    QCOMPARE(QByteArray(again.records.at(0).shortPassword, 8), QByteArray(8, '\0'));
}

// Replaces the fleet of init with its own two recorders, which differ in the flag, and reads the
// device information by byte offset without logging in.
void tst_SimAccounts::fleetCanMarkARecorderStillOnItsFactoryPassword()
{
    QVERIFY(loadFleetJson(R"({"recorders": [
      {"id": "asks", "profile": "older", "onFactoryPassword": true, "address": "10.3.0.9",
       "accounts": [{"user": "admin", "password": "482913"}]},
      {"id": "quiet", "profile": "older", "address": "10.3.0.10",
       "accounts": [{"user": "admin", "password": "482913"}]}]})"));
    QCOMPARE(quint8(deviceInfo("asks").at(173)), quint8(1));
    QCOMPARE(quint8(deviceInfo("quiet").at(173)), quint8(0));
    // Short passwords still: the flag changes nothing else.
    QCOMPARE(quint8(deviceInfo("asks").at(228)) & 0x08, 0);

    QString error;
    // The number 1 is not taken for true: the load fails, and the message must name the key so
    // that the entry can be found in the fleet's text.
    QVERIFY(!loadFleetJson(R"({"recorders": [{"id": "x", "onFactoryPassword": 1,
       "accounts": [{"user": "admin", "password": "1"}]}]})",
        &error));
    QVERIFY2(error.contains(QLatin1String("onFactoryPassword")), qPrintable(error));
}

QTEST_MAIN(tst_SimAccounts)
#include "tst_simaccounts.moc"
