/*
 * Checks how KVDevice turns the binary analytics messages of a recorder into lines, perimeters and
 * areas per channel. peaBlock() and oscBlock() build the bytes of one channel; the tests join one
 * block per channel, pass them to readPeaShapes() or readOscShapes(), directly or as messages 205
 * and 206, and read the result with analysisLines() and analysisObjects(). Both kinds of shapes
 * share one entry per channel, which exists as long as either is left. The last test reads on a
 * second thread while the first one writes.
 */
#include "devices/kvdevice.h"
#include "devices/kvinanalysis.h"
#include "kvrecordingrouter.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvosadapter.h"

#include <QAtomicInt>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <memory>

namespace {

// One channel's rules of message 205: lines by (x1, y1, x2, y2, two-way), perimeters by points.
struct PeaRule
{
    bool perimeter = false;
    bool twoWay = false;
    // Four numbers for a line, sixteen for the perimeter used here. A rule has 32 bytes, so more
    // than sixteen would run into the next rule.
    QList<qint16> values;
};

// Byte 0 says that the channel has rules. Bytes 1 to 3 hold one bit per rule: present, perimeter,
// two-way. The values start at byte 8. Without rules the block stays all zero.
QByteArray peaBlock(const QList<PeaRule>& rules)
{
    QByteArray block(KVDevice::PeaBlockSize, '\0');
    if (rules.isEmpty())
        return block;
    block[0] = 1;
    for (int r = 0; r < rules.size(); ++r) {
        block[1] = char(quint8(block[1]) | (1u << r));
        if (rules[r].perimeter)
            block[2] = char(quint8(block[2]) | (1u << r));
        if (rules[r].twoWay)
            block[3] = char(quint8(block[3]) | (1u << r));
        // Each rule takes 32 bytes and each value 2: the third value of the second rule (r = 1, k
        // = 2) is at 8 + 32 + 4 = 44.
        for (int k = 0; k < rules[r].values.size(); ++k)
            qToLittleEndian(rules[r].values[k], block.data() + 8 + 32 * r + 2 * k);
    }
    return block;
}

// One channel of message 206: areas of rule 0 by their corners.
QByteArray oscBlock(const QList<OscAreaShape>& areas)
{
    QByteArray block(KVDevice::OscBlockSize, '\0');
    if (areas.isEmpty())
        return block;
    block[0] = 1;
    block[1] = 1;
    for (int a = 0; a < areas.size(); ++a) {
        // Byte 8 is the area mask of rule 0, the only rule marked in byte 1.
        block[8] = char(quint8(block[8]) | (1u << a));
        // An area takes 8 bytes, so area 2 starts at 32. Four areas fit; a fifth would land in the
        // space of rule 1.
        char* p = block.data() + 16 + 8 * a;
        qToLittleEndian(areas[a].x1, p);
        qToLittleEndian(areas[a].y1, p + 2);
        qToLittleEndian(areas[a].x2, p + 4);
        qToLittleEndian(areas[a].y2, p + 6);
    }
    return block;
}

// sendEvent() delivers before it returns and does not take ownership, so the event can live on the
// stack and the caller can check the effect at once.
void sendMessage(KVDevice& device, int code, const QByteArray& payload)
{
    KVDeviceEvent event(KVEventDeviceMessage, code, &device, payload);
    QCoreApplication::sendEvent(&device, &event);
}

} // namespace

class tst_KVInAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineGetsMiddleAndArrows_data();
    void lineGetsMiddleAndArrows();
    void perimeterPointsAreCopied();
    void areasInRuleAndAreaOrder();
    void channelWithoutShapesHasNoEntry();
    void channelNumberMustBeBelowChannelCount();
    void noRulesKeepEntryThatStillHasAreas();
    void noRulesDropsEntryWithoutAreas();
    void analyticsMessagesMarkTheirKind();
    void closingTheConnectionDropsShapes();
    void renderThreadReadsBesideUpdates();

private:
    std::unique_ptr<KVRecordingRouter> m_router;
    std::unique_ptr<KVDevice> m_device;
};

void tst_KVInAnalysis::init()
{
    // Made before the device and deleted after it, so the router is there for the device's whole
    // life.
    m_router = std::make_unique<KVRecordingRouter>();
    m_device = std::make_unique<KVDevice>();
    // Two channels, hence two blocks in each message that the tests with this count send.
    m_device->ChannelNum = 2;
}

void tst_KVInAnalysis::cleanup()
{
    m_device.reset();
    m_router.reset();
}

// The expected numbers fit this rule: q lies three eighths along the line, d = mid - q, the arrow
// is (midX + dY, midY - dX) and the second arrow lies opposite. First row: q = (264, 0), d = (88,
// 0), so the arrow is (352, -88).
void tst_KVInAnalysis::lineGetsMiddleAndArrows_data()
{
    QTest::addColumn<QList<qint16>>("line");
    QTest::addColumn<bool>("twoWay");
    QTest::addColumn<QList<qint16>>("expected"); // mid x, y, arrow x, y, second arrow x, y
    // A one-way line has no second arrow, which shows as -1, -1.
    QTest::newRow("one way along the top") << QList<qint16>{0, 0, 704, 0} << false
                                           << QList<qint16>{352, 0, 352, -88, -1, -1};
    QTest::newRow("two way along the top") << QList<qint16>{0, 0, 704, 0} << true
                                           << QList<qint16>{352, 0, 352, -88, 352, 88};
    // Truncation toward zero: mid (-2, 0) of (-5,0)-(0,0); q = trunc(-3.125) = -3.
    QTest::newRow("truncates toward zero") << QList<qint16>{-5, 0, 0, 0} << true
                                           << QList<qint16>{-2, 0, -2, -1, -2, 1};
    // q = (100, 216) and d = (0, 72), so the arrow lies beside the line at x = 100 + 72 = 172.
    QTest::newRow("vertical") << QList<qint16>{100, 0, 100, 576} << false
                              << QList<qint16>{100, 288, 172, 288, -1, -1};
}

void tst_KVInAnalysis::lineGetsMiddleAndArrows()
{
    QFETCH(QList<qint16>, line);
    QFETCH(bool, twoWay);
    QFETCH(QList<qint16>, expected);
    // The empty block comes first, so the line belongs to channel 1 and is found only if the
    // second block is read at the right offset.
    m_device->readPeaShapes(peaBlock({}) + peaBlock({{false, twoWay, line}}), 2 * KVDevice::PeaBlockSize);

    QVector<PeaLineShape> lines;
    QVector<PeaPerimeterShape> perimeters;
    QVERIFY(m_device->analysisLines(1, &lines, &perimeters));
    QCOMPARE(lines.size(), 1);
    QVERIFY(perimeters.isEmpty());
    const PeaLineShape& l = lines.first();
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE((QList<qint16>{l.startX, l.startY, l.endX, l.endY}), line);
    QCOMPARE((QList<qint16>{l.midX, l.midY, l.arrowX, l.arrowY, l.secondArrowX, l.secondArrowY}), expected);
}

void tst_KVInAnalysis::perimeterPointsAreCopied()
{
    QList<qint16> points;
    // The values run from -50 to 100 and none repeats, so a lost sign or swapped points would
    // show.
    for (int k = 0; k < 16; ++k)
        points << qint16(10 * k - 50);
    // A perimeter and a line in one channel: the perimeter bit decides which list a rule goes to.
    m_device->readPeaShapes(peaBlock({{true, false, points}, {false, false, {1, 2, 3, 4}}}) + peaBlock({}),
                            2 * KVDevice::PeaBlockSize);
    QVector<PeaLineShape> lines;
    QVector<PeaPerimeterShape> perimeters;
    QVERIFY(m_device->analysisLines(0, &lines, &perimeters));
    QCOMPARE(perimeters.size(), 1);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(QList<qint16>(std::begin(perimeters[0].points), std::end(perimeters[0].points)), points);
}

void tst_KVInAnalysis::areasInRuleAndAreaOrder()
{
    // Filled by hand, because oscBlock() knows only rule 0.
    QByteArray channel0(KVDevice::OscBlockSize, '\0');
    channel0[0] = 1;
    channel0[1] = char(0b101); // rules 0 and 2
    channel0[8 + 0] = char(0b0010); // rule 0: area 1
    channel0[8 + 2] = char(0b1001); // rule 2: areas 0 and 3
    // Rules have room for four areas each: rule 2, area 3 starts at 16 + 8 * 11 = 104. The corners
    // count up from x1, so y2 is x1 + 3.
    auto put = [&](int rule, int area, qint16 x1) {
        char* p = channel0.data() + 16 + 8 * (4 * rule + area);
        qToLittleEndian(x1, p);
        qToLittleEndian(qint16(x1 + 1), p + 2);
        qToLittleEndian(qint16(x1 + 2), p + 4);
        qToLittleEndian(qint16(x1 + 3), p + 6);
    };
    put(0, 1, 10);
    put(2, 0, 20);
    put(2, 3, 30);
    put(1, 0, 99); // rule 1 is absent: never read
    m_device->readOscShapes(channel0 + oscBlock({}), 2 * KVDevice::OscBlockSize);

    QVector<OscAreaShape> areas;
    QVERIFY(m_device->analysisObjects(0, &areas));
    // Areas are listed without gaps, by rule and then by area, so position 2 holds area 3 of rule
    // 2.
    QCOMPARE(areas.size(), 3);
    QCOMPARE(areas[0].x1, qint16(10));
    QCOMPARE(areas[1].x1, qint16(20));
    QCOMPARE(areas[2].x1, qint16(30));
    QCOMPARE(areas[2].y2, qint16(33));
    QVERIFY(!m_device->analysisObjects(1, &areas));
}

void tst_KVInAnalysis::channelWithoutShapesHasNoEntry()
{
    m_device->readPeaShapes(peaBlock({{false, false, {0, 0, 10, 10}}}) + peaBlock({}), 2 * KVDevice::PeaBlockSize);
    // Both lists start with an element, to show that a lookup without an entry empties them.
    QVector<PeaLineShape> lines{PeaLineShape{}};
    QVector<PeaPerimeterShape> perimeters{PeaPerimeterShape{}};
    QVERIFY(!m_device->analysisLines(1, &lines, &perimeters));
    QVERIFY(lines.isEmpty());
    QVERIFY(perimeters.isEmpty());
}

void tst_KVInAnalysis::channelNumberMustBeBelowChannelCount()
{
    m_device->readPeaShapes(peaBlock({{false, false, {0, 0, 10, 10}}}) + peaBlock({}), 2 * KVDevice::PeaBlockSize);
    QVector<PeaLineShape> lines{PeaLineShape{}};
    // With two channels, 2 is the first number out of range. This refusal leaves the list alone,
    // unlike a missing entry, which empties it.
    QVERIFY(!m_device->analysisLines(2, &lines, nullptr));
    QCOMPARE(lines.size(), 1); // left as it was
    QVector<OscAreaShape> areas;
    QVERIFY(!m_device->analysisObjects(2, &areas));
}

void tst_KVInAnalysis::noRulesKeepEntryThatStillHasAreas()
{
    m_device->readOscShapes(oscBlock({{1, 2, 3, 4}}) + oscBlock({}), 2 * KVDevice::OscBlockSize);
    m_device->readPeaShapes(peaBlock({{false, false, {0, 0, 8, 8}}}) + peaBlock({}), 2 * KVDevice::PeaBlockSize);
    // Removes the line rules only. The areas keep the entry alive, so analysisLines() still
    // succeeds, with an empty list.
    m_device->readPeaShapes(peaBlock({}) + peaBlock({}), 2 * KVDevice::PeaBlockSize);

    QVector<PeaLineShape> lines;
    QVERIFY(m_device->analysisLines(0, &lines, nullptr));
    QVERIFY(lines.isEmpty());
    QVector<OscAreaShape> areas;
    QVERIFY(m_device->analysisObjects(0, &areas));
    QCOMPARE(areas.size(), 1);
}

void tst_KVInAnalysis::noRulesDropsEntryWithoutAreas()
{
    m_device->readPeaShapes(peaBlock({{false, false, {0, 0, 8, 8}}}) + peaBlock({}), 2 * KVDevice::PeaBlockSize);
    // The same second message as in the test above, but with no areas stored, so the entry goes.
    m_device->readPeaShapes(peaBlock({}) + peaBlock({}), 2 * KVDevice::PeaBlockSize);
    QVector<PeaLineShape> lines;
    QVERIFY(!m_device->analysisLines(0, &lines, nullptr));
}

void tst_KVInAnalysis::analyticsMessagesMarkTheirKind()
{
    sendMessage(*m_device, 205, peaBlock({{false, false, {0, 0, 8, 8}}}) + peaBlock({}));
    sendMessage(*m_device, 206, oscBlock({{1, 2, 3, 4}}) + oscBlock({}));
    // Message 205 is marked as 566 and message 206 as 568, once each and in the order sent.
    QCOMPARE(m_router->calls, (QStringList{"markAnalytics(566)", "markAnalytics(568)"}));
    QVector<OscAreaShape> areas;
    QVERIFY(m_device->analysisObjects(0, &areas));
}

void tst_KVInAnalysis::closingTheConnectionDropsShapes()
{
    m_device->readOscShapes(oscBlock({{1, 2, 3, 4}}) + oscBlock({}), 2 * KVDevice::OscBlockSize);
    // Set by hand, because the test never opens a connection.
    m_device->loginState = DEV_OFFLINE;
    m_device->closeConnection(false);
    QVector<OscAreaShape> areas;
    QVERIFY(!m_device->analysisObjects(0, &areas));
}

// The overlay painter copies shapes on the library's render thread while recorder messages
// replace and drop them on this thread, and a login may bring another channel count, which the
// painter checks the channel against. Run under the thread sanitizer to see races.
void tst_KVInAnalysis::renderThreadReadsBesideUpdates()
{
    m_device->ChannelNum = 4;
    QAtomicInt stop(0);
    QAtomicInt reads(0);
    // Counts lines whose end does not fit their start, as a copy taken halfway through a write
    // would give.
    QAtomicInt torn(0);
    // The lambda uses the locals by reference, so the thread has to be joined before they go out
    // of scope.
    std::unique_ptr<QThread> painter(KvTest::createThread([&] {
        QVector<PeaLineShape> lines;
        QVector<PeaPerimeterShape> perimeters;
        QVector<OscAreaShape> areas;
        while (!stop.loadRelaxed()) {
            for (unsigned c = 0; c < 4; ++c) {
                if (m_device->analysisLines(c, &lines, &perimeters)) {
                    // Every line the writer sends has its end at start + 100.
                    for (const PeaLineShape& l : std::as_const(lines))
                        if (l.endX != l.startX + 100)
                            torn.ref();
                }
                // The result is not checked; the call is there to read the areas while the other
                // thread replaces them.
                m_device->analysisObjects(c, &areas);
                reads.ref();
            }
        }
    }));
    painter->start();

    for (int round = 0; round < 400; ++round) {
        QByteArray pea;
        QByteArray osc;
        // The two remainders empty rules and areas in different rounds, so entries come, shrink
        // and go. In round 0, channel 0 gets neither, channels 1 and 2 get both, and channel 3
        // gets areas only.
        for (int c = 0; c < 4; ++c) {
            const qint16 x = qint16(round % 300);
            pea += (round + c) % 3 == 0 ? peaBlock({}) : peaBlock({{false, true, {x, 0, qint16(x + 100), 50}}, {false, false, {x, 10, qint16(x + 100), 60}}});
            osc += (round + c) % 4 == 0 ? oscBlock({}) : oscBlock({{x, x, qint16(x + 5), qint16(x + 5)}});
        }
        // The round before may have left 3, while the messages carry four blocks.
        m_device->ChannelNum = 4;
        m_device->readPeaShapes(pea.constData(), int(pea.size()));
        m_device->readOscShapes(osc.constData(), int(osc.size()));
        if (round % 50 == 0)
            m_device->clearAnalysis();
        // The count stays at 3 until the next round, so the painter meanwhile asks for a channel 3
        // that is out of range.
        if (round % 7 == 0)
            m_device->ChannelNum = 3; // as a login reporting fewer channels does
    }
    // Without enough reads the test would prove nothing, as the painter might hardly have run
    // beside the updates.
    QTRY_VERIFY(reads.loadRelaxed() > 100);
    stop.storeRelaxed(1);
    // Joined before the count is read, so no late read is missed.
    KvTest::join(painter.get());
    QCOMPARE(torn.loadRelaxed(), 0);
}

QTEST_MAIN(tst_KVInAnalysis)
#include "tst_kvinanalysis.moc"
