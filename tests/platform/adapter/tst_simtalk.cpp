// The simulated recorders' side of the live-view page's device operations: the date-time record
// (524) in the newer 88-byte and the older 72-byte form, and a recorder ending its two-way talk
// (event 1011, code 350) for its own talk only.

#include "kvsimconnectionfixture.h"
#include "kvtestsupport.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

using namespace KVAdapterControl;

namespace {

// Both recorders are alike apart from id and address, so whatever reaches only one of them in the
// talk test comes from which recorder was addressed, not from a difference in setup.
const QByteArray kFleet = R"({"recorders": [
  {"id": "a", "profile": "newer", "channels": 4, "address": "10.4.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "482913", "rights": "all"}]},
  {"id": "b", "profile": "newer", "channels": 4, "address": "10.4.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "482913", "rights": "all"}]}
]})";

// The events a connection or a talk reports, by type.
class Sink : public QObject
{
public:
    struct Seen
    {
        int type;
        int code;
        void* object;
    };
    QList<Seen> seen;

    // Order and repeats do not matter here: one matching entry anywhere in the list is enough, and
    // the list is never cleared.
    bool has(int type, int code) const
    {
        for (const Seen& s : seen) {
            if (s.type == type && s.code == code)
                return true;
        }
        return false;
    }

protected:
    void customEvent(QEvent* event) override
    {
        // The cast lets other custom events pass unrecorded. The object is kept as a bare pointer
        // to be compared, not followed.
        if (auto* e = dynamic_cast<KVDeviceEvent*>(event))
            seen.append({ int(e->type()), e->code(), e->object() });
    }
};

struct Session : KvTest::SimSession<Sink>
{
    explicit Session(const QByteArray& host)
        : SimSession(host, "admin", "482913")
    {
    }
    bool loggedIn()
    {
        // The wait runs the event loop, which delivers the queued events to the sink; a plain loop
        // over has() would never see the login.
        return QTest::qWaitFor([this] { return sink.has(KVEventConnectionState, KVConnLoggedIn); });
    }
};

} // namespace

class tst_SimTalk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void dateTimeAnswersTheRecordersForm_data();
    void dateTimeAnswersTheRecordersForm();
    void recorderEndsOnlyItsOwnTalk();
};

void tst_SimTalk::initTestCase()
{
    KvTest::setUpIdentity();
    // The folder is named before QKVAdapterInit(), so the library cannot start with another one.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
    setTiming(2, 20, 80);
}

void tst_SimTalk::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_SimTalk::init()
{
    // This runs before each data row too, so a clock or record form from one row is cleared away
    // before the fleet is loaded again.
    forgetStoredSettings();
    QString error;
    QVERIFY2(loadFleetJson(kFleet, &error), qPrintable(error));
}

void tst_SimTalk::dateTimeAnswersTheRecordersForm_data()
{
    QTest::addColumn<bool>("old");
    QTest::addColumn<int>("size");
    QTest::newRow("newer recorder") << false << 88;
    QTest::newRow("older recorder") << true << 72;
}

void tst_SimTalk::dateTimeAnswersTheRecordersForm()
{
    QFETCH(bool, old);
    QFETCH(int, size);
    setOldDateTimeForm(QStringLiteral("a"), old);
    Session session("10.4.0.1");
    QVERIFY(session.loggedIn());
    const QDateTime clock(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
    // The recorder's clock counts microseconds, hence the factor 1000 here and the division by
    // 1000 when it is read back.
    QVERIFY(setRecorderClock(QStringLiteral("a"), clock.toMSecsSinceEpoch() * 1000));

    KVDateTimeRecord record;
    // The fill makes untouched bytes recognisable: byte 87, the last of the 88, stays 0xAB after a
    // 72-byte answer and becomes 0 after an 88-byte one.
    std::memset(&record, 0xAB, sizeof record);
    const ParamRequest query { 524, nullptr, &record, 88, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterQueryParamEx(session.handle, &query), 0);
    QCOMPARE(int(record.size), size);
    QCOMPARE(int(record.blockSize), 44);
    QCOMPARE(int(record.yearSince2000), 26);
    QCOMPARE(int(record.month), 3);
    // Only the tens digit is compared because the clock may move on after it was set: from 53 up
    // to 59 seconds the result is still 5.
    QCOMPARE(int(record.second) / 10, 5);
    // Past its record the older form leaves the caller's bytes alone.
    const auto* bytes = reinterpret_cast<const quint8*>(&record);
    QCOMPARE(int(bytes[87]), old ? 0xAB : 0);

    // The record goes back in the form it came in.
    record.yearSince2000 = 27;
    record.month = 1;
    record.day = 2;
    record.hour = 3;
    record.minute = 4;
    record.second = 5;
    // The record still holds the size the query wrote, 88 or 72, and that field tells the recorder
    // which form it is given.
    const ParamSetRequest set { 524, &record, nullptr, 0, 0 };
    QCOMPARE(QKVAdapterSetParam(session.handle, &set), 0);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(recorderClock(QStringLiteral("a")) / 1000, Qt::UTC);
    QCOMPARE(now.date(), QDate(2027, 1, 2));
    // Seconds are left out: the clock was set to 03:04:05, so it has 55 seconds before the minute
    // would change.
    QCOMPARE(now.time().hour(), 3);
    QCOMPARE(now.time().minute(), 4);

    // An older recorder does not take the newer form.
    record.size = 88;
    // Both rows use this line: the newer recorder must return 0 and the older one anything else.
    // The request points to the record, so the changed size counts without building it anew.
    QCOMPARE(QKVAdapterSetParam(session.handle, &set) == 0, !old);
}

void tst_SimTalk::recorderEndsOnlyItsOwnTalk()
{
    Session a("10.4.0.1");
    Session b("10.4.0.2");
    QVERIFY(a.loggedIn());
    QVERIFY(b.loggedIn());
    Sink talkA;
    Sink talkB;
    // The addresses of these two variables identify the talks; their values are not compared.
    int contextA = 1;
    int contextB = 2;
    const KVTalkRequest requestA { &talkA, &contextA };
    const KVTalkRequest requestB { &talkB, &contextB };
    KVAdapterHandle handleA = QKVAdapterStartDualtalk(a.handle, &requestA);
    KVAdapterHandle handleB = QKVAdapterStartDualtalk(b.handle, &requestB);
    QVERIFY(handleA);
    QVERIFY(handleB);

    // The count returned is 1 although two talks are open, so b's talk was not touched.
    QCOMPARE(endTalks(QStringLiteral("a")), 1);
    QTRY_VERIFY(talkA.has(KVEventTalkState, KVTalkEndedByDevice));
    QCOMPARE(talkA.seen.first().object, static_cast<void*>(&contextA));
    // b's talk goes on: nothing arrives for it, and it stops normally.
    QVERIFY(!QTest::qWaitFor([&talkB] { return !talkB.seen.isEmpty(); }, 200));
    // A result of 0 shows that the library still knew this talk, which the silence before it alone
    // would not prove.
    QCOMPARE(QKVAdapterStopDualtalk(b.handle, handleB), 0);
    // a's handle is gone with its end.
    QVERIFY(QKVAdapterStopDualtalk(a.handle, handleA) != 0);
}

QTEST_MAIN(tst_SimTalk)
#include "tst_simtalk.moc"
