// The simulated LAN as the search dialog meets it: every answer of a search, in order, then
// the end; many answers; several searches at once, each ending by itself; no answer after a
// search was stopped.

#include "kvtestsupport.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDir>
#include <QTest>

#include <cstring>

using namespace KVAdapterControl;

namespace {

const QByteArray kFleet = R"({"recorders": [
  {"id": "a", "profile": "newer", "channels": 4, "address": "10.6.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "482913", "rights": "all"}]},
  {"id": "b", "profile": "older", "channels": 8, "address": "10.6.0.2", "port": 9000, "lanVisible": false,
   "accounts": [{"user": "admin", "password": "482913", "rights": "all"}]}
]})";

// What one search reported: the found addresses in order, and whether it ended.
class Finder : public QObject
{
public:
    QStringList found;
    int ends = 0;
    int afterEnd = 0;
    KVAdapterHandle handle = nullptr;

    // The finder passes itself as both fields of the request. customEvent drops events whose
    // object() is another one, which keeps two searches running at once apart.
    void start()
    {
        KVSearchDevRequest request { this, this };
        handle = QKVAdapterSearchDev(&request);
    }

protected:
    void customEvent(QEvent* event) override
    {
        auto* e = dynamic_cast<KVDeviceEvent*>(event);
        if (!e || e->type() != QEvent::Type(KVEventLanSearch) || e->object() != this)
            return;
        if (ends)
            ++afterEnd;
        // An event with a FoundDeviceInfo payload is an answer, and one without it marks the end.
        // Anything that arrives after the first end, be it an answer or a second end, also raises
        // afterEnd.
        if (const auto* record = e->payloadAs<FoundDeviceInfo>())
            found << QString::fromUtf8(record->address);
        else
            ++ends;
    }
};

FoundDeviceInfo announcement(int n)
{
    FoundDeviceInfo found;
    std::memset(&found, 0, sizeof found);
    const QByteArray address = QStringLiteral("10.7.%1.%2").arg(n / 250).arg(n % 250 + 1).toLatin1();
    std::memcpy(found.address, address.constData(), size_t(address.size()));
    found.mediaPort = 9000;
    found.channelCount = 4;
    return found;
}

} // namespace

class tst_SimLanSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void answersComeInOrderThenTheEnd();
    void manyAnnouncementsAllArrive();
    void searchesAtOnceEachEndByThemselves();
    void aStoppedSearchSaysNothingMore();
};

void tst_SimLanSearch::initTestCase()
{
    KvTest::setUpIdentity();
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
}

void tst_SimLanSearch::cleanupTestCase()
{
    QKVAdapterRelease();
}

// Fleet, announcements and timing are held outside the test object, so they are set anew before
// each test. Otherwise the thousand announcements or the changed timing of one test would reach
// the next.
void tst_SimLanSearch::init()
{
    QVERIFY(loadFleetJson(kFleet));
    clearLanAnnouncements();
    setTiming(2, 20, 80, 1);
}

void tst_SimLanSearch::answersComeInOrderThenTheEnd()
{
    addLanAnnouncement(announcement(0));
    Finder finder;
    finder.start();
    QVERIFY(finder.handle);
    QTRY_COMPARE(finder.ends, 1);
    // The hidden recorder does not answer; announcements follow the fleet.
    QCOMPARE(finder.found, QStringList({ "10.6.0.1", "10.7.0.1" }));
    QKVAdapterStopSearch(finder.handle);
    QCOMPARE(finder.afterEnd, 0);
}

void tst_SimLanSearch::manyAnnouncementsAllArrive()
{
    setTiming(2, 20, 80, 0);
    for (int n = 0; n < 1000; ++n)
        addLanAnnouncement(announcement(n));
    Finder finder;
    finder.start();
    QTRY_COMPARE_WITH_TIMEOUT(finder.ends, 1, 20000);
    // One recorder and a thousand announcements. The last address belongs to announcement(999),
    // which shows that the order held to the end.
    QCOMPARE(finder.found.size(), 1001);
    QCOMPARE(finder.found.last(), QStringLiteral("10.7.3.250"));
    QKVAdapterStopSearch(finder.handle);
}

void tst_SimLanSearch::searchesAtOnceEachEndByThemselves()
{
    Finder first;
    Finder second;
    first.start();
    second.start();
    QVERIFY(first.handle && second.handle && first.handle != second.handle);
    QTRY_COMPARE(first.ends, 1);
    QTRY_COMPARE(second.ends, 1);
    QCOMPARE(first.found, QStringList({ "10.6.0.1" }));
    QCOMPARE(second.found, QStringList({ "10.6.0.1" }));
    QKVAdapterStopSearch(first.handle);
    QKVAdapterStopSearch(second.handle);
    // Both searches have been stopped by now, so no handle object may be left over.
    QCOMPARE(handleObjectCount(), 0);
}

void tst_SimLanSearch::aStoppedSearchSaysNothingMore()
{
    setTiming(2, 20, 80, 20);
    for (int n = 0; n < 5; ++n)
        addLanAnnouncement(announcement(n));
    Finder stopped;
    Finder running;
    stopped.start();
    running.start();
    // Waiting for the first answer makes the stop fall into a search that has begun to report.
    QTRY_VERIFY(!stopped.found.isEmpty());
    QCOMPARE(QKVAdapterStopSearch(stopped.handle), 0);
    const int seen = int(stopped.found.size());
    // The running search serves as the clock. Once it has ended with its six answers, one recorder
    // and five announcements, the stopped one would have had time to report too, so its count must
    // still be what it was right after the stop.
    QTRY_COMPARE(running.ends, 1);
    QCOMPARE(running.found.size(), 6);
    QCOMPARE(stopped.found.size(), seen);
    QCOMPARE(stopped.ends, 0);
    QKVAdapterStopSearch(running.handle);
}

QTEST_MAIN(tst_SimLanSearch)
#include "tst_simlansearch.moc"
