/*
 * Opens two recorder settings pages, one for line and perimeter rules and one for object areas, on
 * a simulated recorder, and checks what they show, draw and store. A test usually edits the stored
 * channel records first, because the page shows what it read when it was opened, then sends mouse
 * events to the drawing surface and compares the page's state or the records left by saveParams.
 * Records hold coordinates on a 704 by 576 grid and the surface measures 375 by 300 pixels, so
 * most expected numbers are conversions between the two. init reloads the fleet before each test,
 * and cleanup closes the dialog and requires that no preview is left running.
 */
#include "olderpagesfixture.h"
#include "pagefixture.h"

#include "userspagefixture.h"

#include "platform/adapter/kvsimanalytics.h"
#include "platform/adapter/kvsimparamstore.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/nvrpages/analyticsrecords.h"
#include "remoteconfig/nvrpages/oscpage.h"
#include "remoteconfig/nvrpages/peapage.h"
#include "widgets/kvcombobox.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <atomic>
#include <thread>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

namespace {

// The analytics recorder answers as "nvr" does in the shared fixture (address and account), with
// a two-way line and a perimeter on channel 1 and an area on channel 2.
const QByteArray AnalyticsFleet = R"({"recorders": [
  {"id": "nvr", "profile": "analytics", "channels": 4, "address": "10.5.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}],
   "analytics": {
     "lines": [{"channel": 0, "rule": 0, "from": [100, 300], "to": [600, 300], "twoWay": true}],
     "perimeters": [{"channel": 0, "rule": 1, "points": [[120, 80], [350, 60], [580, 80], [640, 250],
                                                          [580, 480], [350, 520], [120, 480], [60, 250]]}],
     "areas": [{"channel": 1, "rule": 0, "area": 0, "rect": [200, 200, 400, 400]}]}}
]})";

// Must equal the id in AnalyticsFleet, since opening a page and reading or writing its records
// both name the recorder by it.
const QString Recorder = QStringLiteral("nvr");

// Sends a press and a release at one point with no move between them, which places a point or
// marks a shape but cannot draw an area. sendEvent delivers synchronously, so the page has handled
// both when this returns and the caller can compare its state at once.
void pressAt(QWidget* surface, QPoint at)
{
    QMouseEvent press(
        QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &press);
    // The release carries NoButton as its button state because Qt reports the buttons still held
    // after the event, not the one just let go.
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(surface, &release);
}

// Sends a press, four evenly spaced moves and a release. From (300, 200) to (500, 400) the moves
// are at (350, 250), (400, 300), (450, 350) and (500, 400). The end may lie outside the surface,
// which is how the clamping is tested.
void drag(QWidget* surface, QPoint from, QPoint to)
{
    QMouseEvent press(
        QEvent::MouseButtonPress, from, surface->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &press);
    for (int i = 1; i <= 4; ++i) {
        // Multiplying before dividing makes the last step land exactly on the end point, as the
        // factor is then 4 / 4.
        const QPoint at = from + (to - from) * i / 4;
        // A move has no button of its own, but the left one must be reported as held for it to
        // count as dragging.
        QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(surface, &move);
    }
    QMouseEvent release(
        QEvent::MouseButtonRelease, to, surface->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(surface, &release);
}

// Stores records for the recorder as if the client had set them.
void storeRecords(int paramId, const QList<QByteArray>& records, int size)
{
    // The joined bytes stay in a named local because itemsSet is handed only a raw pointer to
    // them, and they have to exist until setOf has run.
    const QByteArray array = RecordFields::joinedRecords(records, size);
    const ParamSetRequest request = RecordFields::itemsSet(paramId, array.constData(), int(records.size()));
    QCOMPARE(KVSimParamStore::setOf(Recorder, &request), 0);
}

// Returns one record for each channel, with the list index equal to the zero-based channel. Tests
// change the one they need and store the whole list again, so the other channels keep what the
// fleet gave them.
QList<QByteArray> currentRecords(int paramId, int channels)
{
    QList<QByteArray> records;
    for (int channel = 0; channel < channels; ++channel)
        records.append(KVSimParamStore::recordOf(Recorder, paramId, channel));
    return records;
}

} // namespace

// Perimeter and line rules (566) and object areas (568): the records, the drawing over the
// preview, the switch of the analysis between channels, and the recorder's messages that follow.
class tst_AnalyticsPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test runs a slot whose name ends in _data first and then calls its partner once for each
    // row, with init and cleanup around every row.
    void conversions_data();
    void conversions();
    void lineTicks();
    void loadShowsFleetRulesAndPreviewRuns();
    void secondPointNearTheFirstIsIgnored_data();
    void secondPointNearTheFirstIsIgnored();
    void shapesGoToLowestFreeRuleWithItsType();
    void fifthShapeIsRefusedUntilOneIsCleared();
    void typeChangeDropsTheShape();
    void unfinishedPerimeterIsNotStored();
    void unplacedPointsAndUneditedSlotsRoundTrip();
    void copyKeepsTargetsOwnFields();
    void analysisStaysWithTheChannelItIsOnFor();
    void areaDragIsClampedAndRounded();
    void ruleSelectionMarksItsAreasAndClearRemovesThem();
    void areaNeedsAFreeEnabledSlot();
    void allZeroAreaSlotSavesAsEmpty();
    void savedLineReachesTheDeviceShapes();
    void untouchedShapesGoBackAsServed_data();
    void untouchedShapesGoBackAsServed();
    void editedShapeIsConvertedTheOthersKept();
    void renderThreadPaintsWhileGuiEdits();

private:
    // Kept out of the slots section so that Qt Test does not take it for a test.
    template <class Page> Page* openPage(int index);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Holds the device and the dialog of the current test. A page pointer from openPage should not
    // be used once this has been closed.
    OpenDialog m_open;
};

// The client is set up before the two pages are installed, and it stays in place for all tests;
// only the fleet is loaded anew for each.
void tst_AnalyticsPages::initTestCase()
{
    m_locator = setUpClient();
    PEAPage::install();
    OSCPage::install();
}

// The OSC factory is reset by hand because releasePageClient is told only about PEA.
void tst_AnalyticsPages::cleanupTestCase()
{
    RemoteSetWidget::setPageFactory(OSC, nullptr);
    releasePageClient(PEA, m_locator);
}

// Stored settings are dropped before the fleet is loaded, since the tests save records under the
// same recorder id and each one expects to start from the rules in AnalyticsFleet.
void tst_AnalyticsPages::init()
{
    KVAdapterControl::forgetStoredSettings();
    QString error;
    QVERIFY2(KVAdapterControl::loadFleetJson(AnalyticsFleet, &error), qPrintable(error));
}

// The flags are compared after the dialog is closed, because an open page normally has its preview
// running. A page that leaves its flag set therefore fails the very test that opened it.
void tst_AnalyticsPages::cleanup()
{
    closeNotes();
    m_open.close();
    QCOMPARE(previewRunningFlags().pea, quint8(0));
    QCOMPARE(previewRunningFlags().osc, quint8(0));
}

// Callers check the result with QVERIFY themselves, as that macro returns only from the function
// it stands in and could not end the test from here.
template <class Page> Page* tst_AnalyticsPages::openPage(int index)
{
    return m_open.open<Page>(Recorder, index);
}

// Rules cut the fraction off and areas round to the nearest unit, so the same input may differ by
// one: 10 px is 18.77 units, stored as 18 for a rule and 19 for an area.
void tst_AnalyticsPages::conversions_data()
{
    QTest::addColumn<bool>("rounded");
    QTest::addColumn<bool>("toPreview");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("previewSize");
    QTest::addColumn<int>("referenceSize");
    QTest::addColumn<int>("expected");
    // 375 * 100 / 704 = 53.27; 375 * 703 / 704 = 374.47; 300 * 575 / 576 = 299.48
    QTest::newRow("rule to preview truncates") << false << true << 100 << 375 << 704 << 53;
    // 703 is the last column of the 704 grid and must land on 374, the last column of the 375 px
    // preview.
    QTest::newRow("rule to preview, far edge") << false << true << 703 << 375 << 704 << 374;
    QTest::newRow("area to preview rounds down") << true << true << 100 << 375 << 704 << 53;
    QTest::newRow("area to preview rounds up") << true << true << 575 << 300 << 576 << 299;
    // 10 * 704 / 375 = 18.77; 160 * 576 / 300 = 307.2; 1 * 704 / 375 = 1.877
    QTest::newRow("rule to reference truncates") << false << false << 10 << 375 << 704 << 18;
    QTest::newRow("area to reference rounds up") << true << false << 10 << 375 << 704 << 19;
    // 307.2 plus 0.5 is 307.7, which is cut to 307, so adding the half does not push every value
    // up.
    QTest::newRow("area to reference rounds down") << true << false << 160 << 300 << 576 << 307;
    // 1 px is 1.877 units and becomes 2. This is the smallest value an area corner can store,
    // because drags are clamped to pixel 1.
    QTest::newRow("area clamp minimum") << true << false << 1 << 375 << 704 << 2;
    // A preview size of 0 would be the divisor in value * reference / preview; the expected result
    // is 0 in place of a division by zero.
    QTest::newRow("no preview size") << false << false << 10 << 0 << 704 << 0;
}

// The two flags select one of four conversion functions, so a single table covers both directions
// and both ways of treating the fraction.
void tst_AnalyticsPages::conversions()
{
    QFETCH(bool, rounded);
    QFETCH(bool, toPreview);
    QFETCH(int, value);
    QFETCH(int, previewSize);
    QFETCH(int, referenceSize);
    QFETCH(int, expected);
    int got = 0;
    if (toPreview)
        got = rounded ? ReferenceFrame::toPreviewRounded(value, previewSize, referenceSize)
                      : ReferenceFrame::toPreviewTruncated(value, previewSize, referenceSize);
    else
        got = rounded ? ReferenceFrame::toReferenceRounded(value, previewSize, referenceSize)
                      : ReferenceFrame::toReferenceTruncated(value, previewSize, referenceSize);
    QCOMPARE(got, expected);
}

void tst_AnalyticsPages::lineTicks()
{
    // A horizontal line: the tick stands upright on its middle, A above or below and B opposite.
    const PeaEditLine line = PeaEditLine::between(QPoint(0, 100), QPoint(80, 100));
    // The middle is the average of the ends, (0 + 80) / 2 = 40, and the tick is built around it.
    QCOMPARE(QPoint(line.midX, line.midY), QPoint(40, 100));
    // P = (30, 100): A = (40 + 100 - 100, 100 + 30 - 40), B = (40 + 100 - 100, 40 + 100 - 30)
    QCOMPARE(QPoint(line.tickAX, line.tickAY), QPoint(40, 90));
    // P lies 10 px before the middle on the line. Turning it a quarter circle around the middle
    // gives A, and the opposite turn gives B, so the tick reaches 10 px to either side.
    QCOMPARE(QPoint(line.tickBX, line.tickBY), QPoint(40, 110));
}

// Follows the fleet's rules from the record into the page's shapes and on into the drawn picture,
// with nothing edited on the way.
void tst_AnalyticsPages::loadShowsFleetRulesAndPreviewRuns()
{
    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    QVERIFY(page->previewRunning());
    QCOMPARE(previewRunningFlags().pea, quint8(1));
    QCOMPARE(page->previewWidth(), 375);
    QCOMPARE(page->previewHeight(), 300);
    QVERIFY(page->switchGroup()->isChecked());
    // Each bit stands for one rule, lowest first: bit 0 is the line of rule 1 and bit 1 the
    // perimeter of rule 2. The maps returned by lines() and perimeters() use the same zero-based
    // rule as key.
    QCOMPARE(page->drawnMask(), quint8(0x03));
    const QHash<int, PeaEditLine> lines = page->lines();
    QCOMPARE(lines.size(), 1);
    // 375 * 100 / 704 = 53.3, 300 * 300 / 576 = 156.25
    QCOMPARE(QPoint(lines.value(0).startX, lines.value(0).startY), QPoint(53, 156));
    QCOMPARE(page->perimeters().value(1).placedCount(), 8);
    QCOMPARE(page->twoWayMask(), quint8(0x01));
    // Frames arrive while the event loop runs, so the count is polled instead of being read once.
    QTRY_VERIFY(KVAdapterControl::previewFrameCount(page->preview().port()) > 1);
    QCOMPARE(KVAdapterControl::drawCallbacksOf(static_cast<AnalyticsPageBase*>(page)), 1);
    // The picture the library composes carries the rules: yellow of the line's colour is there.
    QImage image(AnalyticsPageBase::SurfaceWidth, AnalyticsPageBase::SurfaceHeight, QImage::Format_RGB32);
    // A new QImage has undefined contents, and without the fill the colour compared below could
    // come from leftover memory.
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        page->drawRules(&painter);
    }
    // The line runs at y = 156 from x = 53 to 319 (600 * 375 / 704 = 319.6, cut). x = 200 lies on
    // it and also 14 px to the right of the middle at 186, so the pixel belongs to the line itself
    // and not to its tick.
    QCOMPARE(image.pixelColor(200, 156), QColor(0xFF, 0xFF, 0x00));
}

// The first point is at (100, 100). The second is ignored while it is at most 3 px away in both
// directions, and 4 px in one direction is enough to accept it, as (104, 100) shows.
void tst_AnalyticsPages::secondPointNearTheFirstIsIgnored_data()
{
    QTest::addColumn<QPoint>("second");
    QTest::addColumn<bool>("made");
    QTest::newRow("3 px both ways") << QPoint(103, 103) << false;
    QTest::newRow("3 px above and left") << QPoint(97, 97) << false;
    QTest::newRow("4 px right") << QPoint(104, 100) << true;
    QTest::newRow("4 px above") << QPoint(100, 96) << true;
}

// Uses a channel without rules, so that the line, if it is made, must be rule 1's and the mask is
// exactly 1 or 0.
void tst_AnalyticsPages::secondPointNearTheFirstIsIgnored()
{
    QFETCH(QPoint, second);
    QFETCH(bool, made);
    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    page->channelCombo()->setCurrentIndex(2); // no rules there
    clickGroup(page->switchGroup(), true);
    pressAt(page->surface(), QPoint(100, 100));
    pressAt(page->surface(), second);
    QCOMPARE(page->lines().contains(0), made);
    QCOMPARE(page->drawnMask(), quint8(made ? 1 : 0));
}

// A drawn shape takes the lowest rule that is still empty, and that rule's type bit decides
// whether the presses make a line or a perimeter. The operator does not choose the kind while
// drawing.
void tst_AnalyticsPages::shapesGoToLowestFreeRuleWithItsType()
{
    // Rules 1 and 2 perimeters, 3 and 4 lines, all empty.
    QList<QByteArray> records = currentRecords(PeaChannelRecord::ParamId, 4);
    QByteArray& record = records[2];
    RecordFields::setU8(record, PeaChannelRecord::AnalysisOn, 1);
    // A set bit makes the rule a perimeter and a cleared one a line, so 0x03 gives two of each
    // among the four editable rules.
    RecordFields::setU8(record, PeaChannelRecord::TypeMask, 0x03);
    storeRecords(PeaChannelRecord::ParamId, records, PeaChannelRecord::Size);

    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    page->channelCombo()->setCurrentIndex(2);
    QVERIFY(page->switchGroup()->isChecked());
    const QPoint points[8] = { { 50, 50 }, { 150, 40 }, { 250, 60 }, { 300, 150 }, { 250, 250 }, { 150, 270 },
        { 60, 250 }, { 20, 150 } };
    // The second round is moved by 5 px both ways so that its points do not coincide with those of
    // the perimeter already there.
    for (int round = 0; round < 2; ++round) {
        for (int k = 0; k < 8; ++k)
            pressAt(page->surface(), points[k] + QPoint(round * 5, round * 5));
        // Eight accepted presses close it: the first gives point 0, the last point 7.
        QCOMPARE(page->drawnMask(), quint8(round == 0 ? 0x01 : 0x03));
    }
    QCOMPARE(page->perimeters().size(), 2);
    QCOMPARE(page->perimeters().value(1).placedCount(), 8);
    // Both perimeter rules are full now, so the same kind of press makes lines: two presses fill
    // rule 3 and the next two rule 4, which brings the mask from 0x03 to 0x0F.
    pressAt(page->surface(), QPoint(10, 10));
    pressAt(page->surface(), QPoint(60, 10));
    pressAt(page->surface(), QPoint(10, 30));
    pressAt(page->surface(), QPoint(60, 30));
    QCOMPARE(page->drawnMask(), quint8(0x0F));
    QCOMPARE(page->lines().keys().size(), 2);
    QVERIFY(page->lines().contains(2) && page->lines().contains(3));
    // Drawing alone, with no save, has to mark the page as changed. The flag is polled because it
    // need not be set by the time the press returns.
    QTRY_VERIFY(paramTrackingState().isDirty(PEA));
}

// Four rules can be edited, so a channel holds at most four shapes. Further presses are ignored
// until Clear frees a rule, and the next shape goes into the freed one.
void tst_AnalyticsPages::fifthShapeIsRefusedUntilOneIsCleared()
{
    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    // Channel 1 holds rules 1 and 2; two more lines fill rules 3 and 4.
    pressAt(page->surface(), QPoint(10, 10));
    pressAt(page->surface(), QPoint(60, 10));
    pressAt(page->surface(), QPoint(10, 30));
    pressAt(page->surface(), QPoint(60, 30));
    QCOMPARE(page->drawnMask(), quint8(0x0F));
    // No rule is empty here, so these two presses must neither add a shape nor replace one.
    pressAt(page->surface(), QPoint(200, 250));
    pressAt(page->surface(), QPoint(250, 250));
    QCOMPARE(page->lines().size() + page->perimeters().size(), 4);
    QVERIFY(!page->lines().contains(4));
    // Pressing the start of rule 4's line marks it; Clear frees its rule for the next shape.
    pressAt(page->surface(), QPoint(10, 30));
    QCOMPARE(page->highlightMask(), quint8(0x08));
    page->clearButton()->click();
    QCOMPARE(page->highlightMask(), quint8(0));
    QVERIFY(!page->lines().contains(3));
    // Only bit 3 has gone from 0x0F, so clearing the marked line left the other three shapes
    // alone.
    QCOMPARE(page->drawnMask(), quint8(0x07));
    pressAt(page->surface(), QPoint(200, 250));
    pressAt(page->surface(), QPoint(250, 250));
    // The same two presses that were refused above now make rule 4's line.
    QCOMPARE(page->lines().value(3).startX, qint16(200));
}

void tst_AnalyticsPages::typeChangeDropsTheShape()
{
    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    page->ruleButton()->click();
    page->ruleNumberCombo()->setCurrentIndex(0);
    // Changing the rule's switch must leave its shape in place, which shows that the loss below is
    // due to the type.
    page->ruleSwitchCombo()->setCurrentIndex(1);
    QVERIFY(page->lines().contains(0));
    page->ruleTypeCombo()->setCurrentIndex(1);
    QVERIFY(!page->lines().contains(0));
    // Rule 2's perimeter remains, as the type change touches only the selected rule.
    QCOMPARE(page->drawnMask(), quint8(0x02));
    // Direction applies to lines, so the choice is disabled once the rule is a perimeter.
    QVERIFY(!page->twoWayCombo()->isEnabled());
    // The next shape is rule 1's, now a perimeter.
    pressAt(page->surface(), QPoint(20, 20));
    pressAt(page->surface(), QPoint(80, 20));
    // Two presses would have finished a line. Here they are just the first two of eight perimeter
    // points, which proves that the new type is in use.
    QCOMPARE(page->perimeters().value(0).placedCount(), 2);
}

// A perimeter needs all eight points. A save with fewer succeeds, but writes the rule's slot as
// empty while keeping the type the operator chose.
void tst_AnalyticsPages::unfinishedPerimeterIsNotStored()
{
    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    page->ruleButton()->click();
    page->ruleTypeCombo()->setCurrentIndex(1); // rule 1 becomes a perimeter: its line goes
    // Places five points in a zigzag: (20, 20), (50, 60), (80, 20), (110, 60) and (140, 20). Each
    // is 30 px from the one before, far enough not to be ignored.
    for (int k = 0; k < 5; ++k)
        pressAt(page->surface(), QPoint(20 + 30 * k, 20 + (k % 2) * 40));
    QCOMPARE(page->perimeters().value(0).placedCount(), 5);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVSimParamStore::recordOf(Recorder, PeaChannelRecord::ParamId, 0);
    QVERIFY(!PeaRuleSlot::read(stored, 0).holdsShape());
    QCOMPARE(PeaRuleSlot::read(stored, 0).values, PeaRuleSlot::empty().values);
    QVERIFY(PeaRuleSlot::read(stored, 1).holdsShape());
    // The type bit is stored although the shape is not, so the rule comes back as an empty
    // perimeter and not as a line.
    QCOMPARE(RecordFields::u8(stored, PeaChannelRecord::TypeMask) & 0x01, 0x01);
}

void tst_AnalyticsPages::unplacedPointsAndUneditedSlotsRoundTrip()
{
    QList<QByteArray> records = currentRecords(PeaChannelRecord::ParamId, 4);
    QByteArray& record = records[0];
    // Rule 2's perimeter with points 5 to 8 unplaced; rule 6 (not editable here) holds a line.
    PeaRuleSlot partial = PeaRuleSlot::empty();
    // The 16 values are eight x, y pairs, and -1 in both marks a point that was not placed. Four
    // pairs are filled, which is the placed count expected below.
    partial.values = { 100, 100, 300, 100, 300, 300, 100, 300, -1, -1, -1, -1, -1, -1, -1, -1 };
    partial.write(record, 1);
    PeaRuleSlot hidden = PeaRuleSlot::empty();
    hidden.values[0] = 11;
    hidden.values[1] = 22;
    hidden.values[2] = 33;
    hidden.values[3] = 44;
    hidden.write(record, 5);
    storeRecords(PeaChannelRecord::ParamId, records, PeaChannelRecord::Size);

    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    const PeaEditPerimeter shown = page->perimeters().value(1);
    QCOMPARE(shown.placedCount(), 4);
    // Points are counted from zero, so this is the fifth, the first unplaced one. Its -1 must come
    // through unconverted and not be scaled like a coordinate.
    QCOMPARE(shown.point(4), QPoint(-1, -1));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVSimParamStore::recordOf(Recorder, PeaChannelRecord::ParamId, 0);
    // The rule was not edited: its slot goes back as it came, unplaced points included.
    QCOMPARE(PeaRuleSlot::read(stored, 1).values, partial.values);
    QCOMPARE(PeaRuleSlot::read(stored, 5).values, hidden.values);
    // From the seventh slot, at 32 bytes a slot, to the end of the record the bytes must match
    // what was stored. The save has to carry along whatever the page does not offer for editing.
    QCOMPARE(stored.mid(PeaChannelRecord::Slots + 6 * 32), record.mid(PeaChannelRecord::Slots + 6 * 32));
}

// Copying a channel's settings takes over most of the source record, but leaves the target its
// first eight bytes and its RecordChannels. The comparison is made on the page's own records, as
// nothing is saved here.
void tst_AnalyticsPages::copyKeepsTargetsOwnFields()
{
    QList<QByteArray> records = currentRecords(PeaChannelRecord::ParamId, 4);
    // Recognisable values are put into the target's own fields, so that overwriting them with the
    // source's would show.
    RecordFields::setU32(records[2], 4, 0xA5A5A5A5u);
    RecordFields::setU32(records[2], PeaChannelRecord::RecordChannels, 0x0Cu);
    storeRecords(PeaChannelRecord::ParamId, records, PeaChannelRecord::Size);

    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    page->copyButton()->click();
    QVERIFY(page->copyPopup());
    // The channel being copied from cannot be chosen as a target.
    QVERIFY(!page->copyPopup()->channelBoxes[0]->isEnabled());
    page->copyPopup()->channelBoxes[2]->setChecked(true);
    page->copyPopup()->okButton->click();
    const QByteArray source = page->records().at(0);
    const QByteArray target = page->records().at(2);
    QCOMPARE(target.left(8), records[2].left(8));
    QCOMPARE(RecordFields::u32(target, PeaChannelRecord::RecordChannels), 0x0Cu);
    // Bytes 8 to 15 and everything from 20 on come from the source. Bytes 16 to 19 are left out of
    // both comparisons.
    QCOMPARE(target.mid(8, 8), source.mid(8, 8));
    QCOMPARE(target.mid(20), source.mid(20));
    // Channel 2 was not ticked, so its record must not change.
    QCOMPARE(page->records().at(1), records[1]);
}

// The switch is shown for each channel, but here a save leaves the analysis on for one channel
// only: the one where it was last switched on. Merely viewing another channel must not move it.
void tst_AnalyticsPages::analysisStaysWithTheChannelItIsOnFor()
{
    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    QVERIFY(page->switchGroup()->isChecked());
    // Channel 2 is off: viewing it shows it off, and a save leaves channel 1 on.
    page->channelCombo()->setCurrentIndex(1);
    QVERIFY(!page->switchGroup()->isChecked());
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(RecordFields::u8(KVSimParamStore::recordOf(Recorder, 566, 0), PeaChannelRecord::AnalysisOn),
        quint8(1));
    QCOMPARE(RecordFields::u8(KVSimParamStore::recordOf(Recorder, 566, 1), PeaChannelRecord::AnalysisOn),
        quint8(0));
    // Switching channel 2 on moves the analysis there.
    clickGroup(page->switchGroup(), true);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(RecordFields::u8(KVSimParamStore::recordOf(Recorder, 566, 0), PeaChannelRecord::AnalysisOn),
        quint8(0));
    QCOMPARE(RecordFields::u8(KVSimParamStore::recordOf(Recorder, 566, 1), PeaChannelRecord::AnalysisOn),
        quint8(1));
}

// Drags that leave the surface are cut to its edges in preview pixels before they are converted,
// so the stored corners follow from the clamped pixels and not from where the mouse ended.
void tst_AnalyticsPages::areaDragIsClampedAndRounded()
{
    OSCPage* page = openPage<OSCPage>(OSC);
    QVERIFY(page);
    QVERIFY(page->previewRunning());
    QCOMPARE(previewRunningFlags().osc, quint8(1));
    QVERIFY(!page->switchGroup()->isChecked()); // the fleet's area is on channel 2
    clickGroup(page->switchGroup(), true);
    page->ruleButton()->click();
    // Ticking a box puts that area of the rule in use. Two are ticked so that each of the two
    // drags finds a slot.
    page->areaBox(0)->click();
    page->areaBox(1)->click();
    drag(page->surface(), QPoint(300, 200), QPoint(500, 400));
    drag(page->surface(), QPoint(50, 50), QPoint(-20, -20));
    const OSCPage::AreaState state = page->areaState();
    QCOMPARE(state.present[0], quint8(0x03));
    // The drag ended at (500, 400), and the surface's last pixel is (374, 299).
    QCOMPARE(QPoint(state.areas[0].x2, state.areas[0].y2), QPoint(374, 299));
    // At the top and left the limit is 1 and not 0. The corners are also put in order: the drag
    // went up and to the left, yet its end becomes x1, y1 and its start x2, y2.
    QCOMPARE(QPoint(state.areas[1].x1, state.areas[1].y1), QPoint(1, 1));
    QCOMPARE(QPoint(state.areas[1].x2, state.areas[1].y2), QPoint(50, 50));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVSimParamStore::recordOf(Recorder, OscChannelRecord::ParamId, 0);
    const OscAreaSlot far = OscAreaSlot::read(stored, 0);
    QCOMPARE(QPoint(far.x2, far.y2), QPoint(702, 574)); // 374 * 704 / 375 + 0.5, 299 * 576 / 300 + 0.5
    const OscAreaSlot corner = OscAreaSlot::read(stored, 1);
    QCOMPARE(QPoint(corner.x1, corner.y1), QPoint(2, 2)); // 1 * 704 / 375 + 0.5 = 2.38
    QCOMPARE(RecordFields::u8(stored, OscChannelRecord::AreaEnable), quint8(0x03));
    QCOMPARE(RecordFields::u8(stored, OscChannelRecord::AnalysisOn), quint8(1));
}

// Areas lie in one list with four to a rule, so index 4 is rule 2's first area and index 5 its
// second. The present and highlight masks are kept for each rule, with a bit for each of its
// areas.
void tst_AnalyticsPages::ruleSelectionMarksItsAreasAndClearRemovesThem()
{
    QList<QByteArray> records = currentRecords(OscChannelRecord::ParamId, 4);
    QByteArray& record = records[0];
    RecordFields::setU8(record, OscChannelRecord::AnalysisOn, 1);
    // Rule 1: area 2 only; rule 2: areas 1 and 2.
    RecordFields::setU8(record, OscChannelRecord::AreaEnable, 0x02);
    RecordFields::setU8(record, OscChannelRecord::AreaEnable + 1, 0x03);
    OscAreaSlot { 10, 10, 100, 100 }.write(record, 1);
    OscAreaSlot { 200, 200, 300, 300 }.write(record, 4);
    OscAreaSlot { 400, 200, 500, 300 }.write(record, 5);
    storeRecords(OscChannelRecord::ParamId, records, OscChannelRecord::Size);

    OSCPage* page = openPage<OSCPage>(OSC);
    QVERIFY(page);
    OSCPage::AreaState state = page->areaState();
    QCOMPARE(state.present[0], quint8(0x02));
    QCOMPARE(state.present[1], quint8(0x03));
    // Rule 1's lone area 2 can be hit and marked.
    pressAt(page->surface(), QPoint(20, 20));
    QCOMPARE(page->areaState().highlight[0], quint8(0x02));
    page->ruleButton()->click();
    // Choosing a rule marks all its areas and takes the marks off the previous rule, so Clear
    // below acts on rule 2 alone.
    page->ruleNumberCombo()->setCurrentIndex(1);
    state = page->areaState();
    QCOMPARE(state.highlight[0], quint8(0));
    QCOMPARE(state.highlight[1], quint8(0x03));
    page->clearButton()->click();
    state = page->areaState();
    QCOMPARE(state.present[0], quint8(0x02));
    QCOMPARE(state.present[1], quint8(0));
    // A removed area has its coordinates set to -1, and the saved record further down holds the
    // same value.
    QCOMPARE(state.areas[4].x1, qint16(-1));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVSimParamStore::recordOf(Recorder, OscChannelRecord::ParamId, 0);
    QVERIFY(OscAreaSlot::read(stored, 1).holdsArea());
    QCOMPARE(OscAreaSlot::read(stored, 4).x1, qint16(-1));
    // Clear removes the drawn areas but not the ticks that put them in use, so the enable mask is
    // still 0x03 after the save and new areas can be drawn into the same slots.
    QCOMPARE(RecordFields::u8(stored, OscChannelRecord::AreaEnable + 1), quint8(0x03));
}

// An area can be drawn only into a slot that is in use and still empty. Each drag fills one, and
// with none left it does nothing.
void tst_AnalyticsPages::areaNeedsAFreeEnabledSlot()
{
    OSCPage* page = openPage<OSCPage>(OSC);
    QVERIFY(page);
    page->channelCombo()->setCurrentIndex(1);
    // Rule 1 has area 1 in use and present: nothing is free.
    drag(page->surface(), QPoint(250, 20), QPoint(300, 80));
    QCOMPARE(page->areaState().present[0], quint8(0x01));
    page->ruleButton()->click();
    page->areaBox(1)->click();
    // One slot was freed by ticking area 2, so the first drag fills it and the second finds
    // nothing, which leaves the mask at 0x03.
    drag(page->surface(), QPoint(250, 20), QPoint(300, 80));
    drag(page->surface(), QPoint(250, 120), QPoint(300, 180));
    QCOMPARE(page->areaState().present[0], quint8(0x03));
    // A release without a move adds nothing.
    page->areaBox(2)->click();
    pressAt(page->surface(), QPoint(10, 250));
    QCOMPARE(page->areaState().present[0], quint8(0x03));
}

// An area in use with all coordinates zero counts as no area. The page does not show it and writes
// it back as four times -1.
void tst_AnalyticsPages::allZeroAreaSlotSavesAsEmpty()
{
    QList<QByteArray> records = currentRecords(OscChannelRecord::ParamId, 4);
    QByteArray& record = records[0];
    RecordFields::setU8(record, OscChannelRecord::AreaEnable, 0x01);
    OscAreaSlot { 0, 0, 0, 0 }.write(record, 0);
    storeRecords(OscChannelRecord::ParamId, records, OscChannelRecord::Size);

    OSCPage* page = openPage<OSCPage>(OSC);
    QVERIFY(page);
    QCOMPARE(page->areaState().present[0], quint8(0));
    QCOMPARE(page->saveParams(), 0);
    const OscAreaSlot back = OscAreaSlot::read(KVSimParamStore::recordOf(Recorder, 568, 0), 0);
    QCOMPARE(QList<qint16>({ back.x1, back.y1, back.x2, back.y2 }), QList<qint16>({ -1, -1, -1, -1 }));
}

void tst_AnalyticsPages::untouchedShapesGoBackAsServed_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("paramId");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("served");
    // Values that no preview pixel converts back to: a line and a perimeter (with its last
    // points unplaced) in rules 1 and 3, and areas in rules 1 and 5.
    QByteArray rules(PeaChannelRecord::Size, '\0');
    PeaRuleSlot line = PeaRuleSlot::empty();
    // 101 units show at pixel 53 (53.8, cut), and pixel 53 converts back to 99. A page that
    // rebuilt untouched rules from the preview would therefore store a different value.
    line.values[0] = 101;
    line.values[1] = 97;
    line.values[2] = 603;
    line.values[3] = 413;
    line.write(rules, 0);
    PeaRuleSlot perimeter = PeaRuleSlot::empty();
    perimeter.values = { 7, 9, 351, 13, 697, 289, 355, 571, 5, 287, 11, 3, -1, -1, -1, -1 };
    perimeter.write(rules, 2);
    // Unused rules are written as empty explicitly, since a zero-filled slot is not the same as an
    // empty one.
    PeaRuleSlot::empty().write(rules, 1);
    PeaRuleSlot::empty().write(rules, 3);
    QTest::newRow("perimeter rules") << int(PEA) << PeaChannelRecord::ParamId << PeaChannelRecord::Size
                                     << PeaChannelRecord::Slots
                                     << rules.mid(PeaChannelRecord::Slots,
                                            PeaChannelRecord::EditableRules * PeaChannelRecord::SlotSize);
    QByteArray areas(OscChannelRecord::Size, '\0');
    for (int i = 0; i < OscChannelRecord::AreaCount; ++i)
        OscAreaSlot().write(areas, i);
    // Rounding does not save these values either: 3 units become pixel 2, and pixel 2 becomes 4
    // units.
    OscAreaSlot { 3, 5, 701, 571 }.write(areas, 0);
    OscAreaSlot { 13, 7, 29, 33 }.write(areas, 1);
    // With four areas to a rule, 17 = 4 * 4 + 1 is the second area of rule 5.
    OscAreaSlot { 100, 101, 333, 289 }.write(areas, 17);
    QTest::newRow("object areas") << int(OSC) << OscChannelRecord::ParamId << OscChannelRecord::Size
                                  << OscChannelRecord::Areas
                                  << areas.mid(OscChannelRecord::Areas,
                                         OscChannelRecord::AreaCount * OscChannelRecord::AreaSize);
}

// Shapes the operator did not edit go back as the recorder holds them: viewing another channel
// and saving twice moves none of them.
void tst_AnalyticsPages::untouchedShapesGoBackAsServed()
{
    QFETCH(int, page);
    QFETCH(int, paramId);
    QFETCH(int, size);
    QFETCH(int, offset);
    QFETCH(QByteArray, served);
    QList<QByteArray> records = currentRecords(paramId, 4);
    // Exactly as many bytes are replaced as are inserted, so the record keeps its size and the
    // fields around the shapes keep their values.
    records[0].replace(offset, served.size(), served);
    RecordFields::setU8(records[0], 8, 1); // the analysis on
    storeRecords(paramId, records, size);

    // Opened through the common base class, because both pages run through the same steps here.
    AnalyticsPageBase* shown = m_open.open<AnalyticsPageBase>(Recorder, page);
    QVERIFY(shown);
    // Leaving the channel and coming back makes the page put its shapes away and show them again,
    // a point where converted values could slip into the record.
    shown->channelCombo()->setCurrentIndex(1);
    shown->channelCombo()->setCurrentIndex(0);
    // The second save checks that the first did not leave altered values behind in the page.
    for (int save = 1; save <= 2; ++save) {
        QCOMPARE(shown->saveParams(), 0);
        const QByteArray stored = KVSimParamStore::recordOf(Recorder, paramId, 0);
        // Compared as hex text so that a mismatch prints readable bytes.
        QCOMPARE(stored.mid(offset, served.size()).toHex(), served.toHex());
    }
}

// A shape the operator draws is converted from the preview; the rule beside it keeps its bytes.
void tst_AnalyticsPages::editedShapeIsConvertedTheOthersKept()
{
    QList<QByteArray> records = currentRecords(PeaChannelRecord::ParamId, 4);
    QByteArray& record = records[0];
    RecordFields::setU8(record, PeaChannelRecord::AnalysisOn, 1);
    // All rules become lines and all slots are emptied, the hidden ones too, so the fleet's
    // perimeter cannot take the rule into which the new line is to go.
    RecordFields::setU8(record, PeaChannelRecord::TypeMask, 0);
    for (int r = 0; r < PeaChannelRecord::SlotCount; ++r)
        PeaRuleSlot::empty().write(record, r);
    PeaRuleSlot kept = PeaRuleSlot::empty();
    kept.values[0] = 101;
    kept.values[1] = 97;
    kept.values[2] = 603;
    kept.values[3] = 413;
    kept.write(record, 0);
    storeRecords(PeaChannelRecord::ParamId, records, PeaChannelRecord::Size);

    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    // Rule 1 is taken, so this line goes to rule 2, the lowest empty one.
    pressAt(page->surface(), QPoint(40, 150));
    pressAt(page->surface(), QPoint(300, 150));
    QCOMPARE(page->lines().size(), 2);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVSimParamStore::recordOf(Recorder, PeaChannelRecord::ParamId, 0);
    QCOMPARE(PeaRuleSlot::read(stored, 0).values, kept.values);
    // 40 * 704 / 375 = 75.09, 150 * 576 / 300 = 288, 300 * 704 / 375 = 563.2
    const PeaRuleSlot drawn = PeaRuleSlot::read(stored, 1);
    QCOMPARE(QList<qint16>({ drawn.values[0], drawn.values[1], drawn.values[2], drawn.values[3] }),
        QList<qint16>({ 75, 288, 563, 288 }));
}

// Checks the way back from the recorder: after a save, the device object must receive the new
// shapes through the recorder's messages, without the page handing them over.
void tst_AnalyticsPages::savedLineReachesTheDeviceShapes()
{
    PEAPage* page = openPage<PEAPage>(PEA);
    QVERIFY(page);
    KVDevice* device = m_open.device.get();
    QVector<PeaLineShape> lines;
    QVector<PeaPerimeterShape> perimeters;
    // The answer to the extra-status subscription brought the fleet's rules.
    QTRY_VERIFY(device->analysisLines(0, &lines, &perimeters) && lines.size() == 1);
    // Either answer will do for a channel without rules, a refusal or an empty list.
    QVERIFY(!device->analysisLines(1, &lines, &perimeters) || lines.isEmpty());

    page->channelCombo()->setCurrentIndex(1);
    clickGroup(page->switchGroup(), true);
    pressAt(page->surface(), QPoint(40, 150));
    pressAt(page->surface(), QPoint(300, 150));
    QCOMPARE(page->saveParams(), 0);
    // Each poll calls analysisLines again, and the call that succeeds leaves the line compared
    // below in the vector.
    QTRY_VERIFY(device->analysisLines(1, &lines, &perimeters) && lines.size() == 1);
    // 40 * 704 / 375 = 75.09, 150 * 576 / 300 = 288, 300 * 704 / 375 = 563.2
    QCOMPARE(QPoint(lines.at(0).startX, lines.at(0).startY), QPoint(75, 288));
    QCOMPARE(QPoint(lines.at(0).endX, lines.at(0).endY), QPoint(563, 288));
    // Channel 1's analysis went off with the save: the recorder no longer reports its rules.
    QTRY_VERIFY(!device->analysisLines(0, &lines, &perimeters) || (lines.isEmpty() && perimeters.isEmpty()));
    // A later subscription answer carries the same shapes.
    const QByteArray payload = KVSimAnalytics::linesPayloadOf(Recorder);
    // The payload has one block of 264 bytes for each of the four channels. Offset 264 + 1 is thus
    // the second byte of channel 2's block.
    QCOMPARE(payload.size(), 4 * 264);
    QCOMPARE(quint8(payload.at(264 + 1)), quint8(0x01));
}

// Paints from a second thread while this one adds, marks and clears shapes and changes channels,
// first on the rules page and then on the areas page. The only result checked is that frames were
// painted; a crash or a hang is what the test is there to provoke.
void tst_AnalyticsPages::renderThreadPaintsWhileGuiEdits()
{
    PEAPage* pea = openPage<PEAPage>(PEA);
    QVERIFY(pea);
    // The page's own preview is stopped, and the thread below takes over the painting.
    pea->stopPreview();
    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 };
    std::thread painter([&] {
        // The image belongs to the painting thread alone, so the page's shapes are the only
        // drawing data both threads touch.
        QImage image(AnalyticsPageBase::SurfaceWidth, AnalyticsPageBase::SurfaceHeight, QImage::Format_RGB32);
        while (!done.load()) {
            QPainter p(&image);
            pea->drawRules(&p);
            ++frames;
        }
    });
    for (int round = 0; round < 20; ++round) {
        pressAt(pea->surface(), QPoint(10 + round, 10));
        pressAt(pea->surface(), QPoint(80, 60 + round));
        // The third press returns to the start of the line just drawn, the spot that marks a line,
        // so that Clear has a shape to remove.
        pressAt(pea->surface(), QPoint(10 + round, 10));
        pea->clearButton()->click();
        pea->channelCombo()->setCurrentIndex(round % 2);
    }
    QTRY_VERIFY(frames.load() > 10);
    // The flag has to be set before join, or the loop would never end, and the thread must have
    // finished before the dialog is closed because it paints through the page pointer.
    done = true;
    painter.join();
    m_open.close();

    OSCPage* osc = openPage<OSCPage>(OSC);
    QVERIFY(osc);
    osc->stopPreview();
    osc->ruleButton()->click();
    // Both values are reset before the second thread starts. Otherwise its loop would stop at
    // once, and the old frame count would already satisfy the check below.
    done = false;
    frames = 0;
    std::thread areaPainter([&] {
        QImage image(AnalyticsPageBase::SurfaceWidth, AnalyticsPageBase::SurfaceHeight, QImage::Format_RGB32);
        while (!done.load()) {
            QPainter p(&image);
            osc->drawAreas(&p);
            ++frames;
        }
    });
    clickGroup(osc->switchGroup(), true);
    for (int round = 0; round < 20; ++round) {
        // The box cycles through the rule's four areas, and the rule number below cycles through
        // four rules, so the slot masks keep changing while they are painted.
        osc->areaBox(round % 4)->click();
        drag(osc->surface(), QPoint(10 + round, 10), QPoint(100, 100 + round));
        pressAt(osc->surface(), QPoint(50, 50));
        osc->ruleNumberCombo()->setCurrentIndex(round % 4);
        osc->clearButton()->click();
    }
    QTRY_VERIFY(frames.load() > 10);
    done = true;
    areaPainter.join();
}

// Supplies main with an application object for widgets. The moc output is included below it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_AnalyticsPages)
#include "tst_analyticspages.moc"
