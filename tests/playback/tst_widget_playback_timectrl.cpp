/*
 * Builds a real ruler at a fixed width, sends it mouse events and button calls, and checks the
 * state it reports, the pixels it paints and the positions it emits. Each test starts from a new
 * ruler at zoom level 0, and most then move the window, add entries or press the mouse before
 * reading the result. Expected x positions come from an 80 pixel name column and 60 pixels per
 * step, so they hold only for the width set before each test. The ruler has rows 0 to 3, and rows
 * outside that range must change nothing.
 */
#include "kvtestsupport.h"

#include "common/kvlanguage.h"
#include "playback/kvplaybackrules.h"
#include "playback/widget_playback_timectrl.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The record time ruler driven as the user drives it: zoom, stepping, dragging the scale, the
// bars it paints and the clicks it turns into play positions.

namespace {

// 160 + 12 x 60: sixty pixels per step, so at the whole-day zoom a pixel is two minutes.
constexpr int RulerWidth = 880;
// Marks table rows where no signal is expected. It cannot be -1, because the ruler really sends -1
// as the index in synchronous playback.
constexpr int NoEmission = -2;
constexpr int NegativeWaitMs = 100;

KVRecordEntry entry(int type, const QTime& start, const QTime& end)
{
    KVRecordSegment segment = {};
    segment.start = KVPlaybackRules::adapterTime(QDate(2024, 3, 7), start);
    segment.end = KVPlaybackRules::adapterTime(QDate(2024, 3, 7), end);
    segment.recordType = type;
    segment.size = 1000;
    return KVRecordEntry::fromSegment(segment);
}

int rowMiddle(int row)
{
    return Widget_Playback_TimeCtrl::HeaderHeight + Widget_Playback_TimeCtrl::RowHeight * row + 12;
}

// Just below the top of a row's bars, where the gradient still shows the entry's colour.
int barTop(int row)
{
    return Widget_Playback_TimeCtrl::HeaderHeight + Widget_Playback_TimeCtrl::RowHeight * row + 3;
}

enum class Shade { Background, Green, Red, White, Other };

// Sorts a pixel by wide thresholds, so the bars' gradient does not matter as long as one channel
// clearly leads. The two exact background colours are tested first. A mixed colour such as yellow
// (255, 255, 0) fails every test and ends as Other, which no check here expects.
Shade shadeAt(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    if (c == QColor(0x1F, 0x1D, 0x1E) || c == QColor(0, 0, 0))
        return Shade::Background;
    if (c.green() > 180 && c.red() < 80 && c.blue() < 80)
        return Shade::Green;
    if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
        return Shade::Red;
    if (c.red() > 240 && c.green() > 240 && c.blue() > 240)
        return Shade::White;
    return Shade::Other;
}

} // namespace

Q_DECLARE_METATYPE(Shade)

class TestTimeCtrl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void zoomTable();
    void zoomPinsTheWindow_data();
    void zoomPinsTheWindow();
    void levelZeroHasNothingToMove();
    void arrowsStepTheWindow();
    void pullingRightAtTheFirstStepKeepsOffsetZero();
    void pullingLeftMovesOnAStep();
    void labelsWrapPastMidnight_data();
    void labelsWrapPastMidnight();
    void barsAreClippedToTheWindow();
    void barsOfOneRow_data();
    void barsOfOneRow();
    void pointersOfPlayingRows();
    void clicks_data();
    void clicks();
    void dragPointerStaysInThePressedRow();
    void hoverShowsTheTimeUnderTheMouse();
    void rowsOutsideTheRulerAreIgnored();
    void narrowRulerPaintsOnlyBackgroundAndNames_data();
    void narrowRulerPaintsOnlyBackgroundAndNames();

private:
    void reach(int level, int forwardSteps);
    void click(const QPoint& press, const QPoint& release);
    QImage picture();

    std::unique_ptr<Widget_Playback_TimeCtrl> m_ruler;
};

void TestTimeCtrl::initTestCase()
{
    KvTest::setUpIdentity();
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
}

// Runs before each test and before each row of a data-driven one. The two compares guard the
// geometry behind the fixed pixel numbers: 80 + 12 x 60 + 80 = 880. If the margins or the step
// width change, the failure shows here, and Qt Test does not run the test body.
void TestTimeCtrl::init()
{
    m_ruler = std::make_unique<Widget_Playback_TimeCtrl>();
    m_ruler->resize(RulerWidth, Widget_Playback_TimeCtrl::FixedHeight);
    m_ruler->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_ruler.get()));
    QCOMPARE(m_ruler->stepWidth(), 60);
    QCOMPARE(m_ruler->rightMargin(), 80);
}

void TestTimeCtrl::cleanup()
{
    m_ruler.reset();
}

// Brings a new ruler to a known window. btnZoomOut raises the level and so shortens the step, from
// 120 minutes at level 0 to 60 at level 1. The steps must fit the day: the first step can be at
// most stepsPerDay - 12, which is 0 at level 0, 12 at level 1 and 276 at level 5. A failed compare
// returns from this helper only, so the calling test runs on.
void TestTimeCtrl::reach(int level, int forwardSteps)
{
    for (int i = 0; i < level; ++i)
        m_ruler->btnZoomOut();
    for (int i = 0; i < forwardSteps; ++i)
        m_ruler->btnForward();
    QCOMPARE(m_ruler->zoomLevel(), level);
    QCOMPARE(m_ruler->firstStep(), forwardSteps);
}

void TestTimeCtrl::click(const QPoint& press, const QPoint& release)
{
    QTest::mouseMove(m_ruler.get(), press);
    QTest::mousePress(m_ruler.get(), Qt::LeftButton, {}, press);
    QTest::mouseMove(m_ruler.get(), release);
    QTest::mouseRelease(m_ruler.get(), Qt::LeftButton, {}, release);
}

// Paints the ruler into an image without waiting for a paint event. The tests index it with widget
// coordinates, which match image pixels at a device pixel ratio of 1.
QImage TestTimeCtrl::picture()
{
    return m_ruler->grab().toImage();
}

// Each level halves or shortens the step while the window keeps 12 of them, so the visible span
// falls from 24 hours to one hour (12 x 5 minutes).
void TestTimeCtrl::zoomTable()
{
    const int minutes[] = { 120, 60, 30, 15, 10, 5 };
    for (int level = 0; level <= 5; ++level) {
        QCOMPARE(m_ruler->zoomLevel(), level);
        QCOMPARE(m_ruler->minutesPerStep(), minutes[level]);
        QCOMPARE(m_ruler->stepsPerDay(), 1440 / minutes[level]);
        QCOMPARE(m_ruler->lastStep() - m_ruler->firstStep(), 12);
        m_ruler->btnZoomOut();
    }
    // The last pass above pressed btnZoomOut at level 5, so this shows that the top level holds.
    // The loop below does the same for level 0.
    QCOMPARE(m_ruler->zoomLevel(), 5);
    for (int level = 5; level >= 0; --level) {
        QCOMPARE(m_ruler->zoomLevel(), level);
        m_ruler->btnZoomIn();
    }
    QCOMPARE(m_ruler->zoomLevel(), 0);
    QCOMPARE(m_ruler->viewStart(), QTime(0, 0));
}

void TestTimeCtrl::zoomPinsTheWindow_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("forwardSteps");
    QTest::addColumn<QTime>("viewStartBefore");
    QTest::addColumn<int>("firstStep");
    QTest::addColumn<int>("lastStep");
    QTest::addColumn<QTime>("viewStart");

    // Step 276 of 5 minutes is minute 1380, or 23:00. At 10 minutes that would be step 138, but a
    // day has 144 steps and the window needs 12, so the first step is pulled back to 132, which is
    // 22:00.
    QTest::newRow("23:00 at 5 min ends the 10 min window at midnight")
        << 5 << 276 << QTime(23, 0) << 132 << 144 << QTime(22, 0);
    // 64 x 10 is minute 640. Divided by 15 it gives 42.67, which is cut to step 42, or 10:30.
    QTest::newRow("10:40 at 10 min starts the 15 min window at 10:30")
        << 4 << 64 << QTime(10, 40) << 42 << 54 << QTime(10, 30);
    QTest::newRow("10:00 at 1 h back to the whole day") << 1 << 10 << QTime(10, 0) << 0 << 12 << QTime(0, 0);
}

void TestTimeCtrl::zoomPinsTheWindow()
{
    QFETCH(int, level);
    QFETCH(int, forwardSteps);
    QFETCH(QTime, viewStartBefore);
    QFETCH(int, firstStep);
    QFETCH(int, lastStep);
    QFETCH(QTime, viewStart);

    reach(level, forwardSteps);
    QCOMPARE(m_ruler->viewStart(), viewStartBefore);
    m_ruler->btnZoomIn();
    QCOMPARE(m_ruler->zoomLevel(), level - 1);
    QCOMPARE(m_ruler->firstStep(), firstStep);
    QCOMPARE(m_ruler->lastStep(), lastStep);
    QCOMPARE(m_ruler->viewStart(), viewStart);
    QCOMPARE(m_ruler->scrollOffset(), 0);
}

// At level 0 the 12 visible steps are the whole day, so neither the buttons nor a drag on the
// scale (y 15 is in the header) may shift anything. The drag passes the press point in both
// directions.
void TestTimeCtrl::levelZeroHasNothingToMove()
{
    m_ruler->btnForward();
    m_ruler->btnNext();
    QCOMPARE(m_ruler->firstStep(), 0);
    QCOMPARE(m_ruler->viewStart(), QTime(0, 0));

    QTest::mouseMove(m_ruler.get(), QPoint(400, 15));
    QTest::mousePress(m_ruler.get(), Qt::LeftButton, {}, QPoint(400, 15));
    for (int x : { 300, 200, 500, 790 })
        QTest::mouseMove(m_ruler.get(), QPoint(x, 15));
    QTest::mouseRelease(m_ruler.get(), Qt::LeftButton, {}, QPoint(790, 15));
    QCOMPARE(m_ruler->firstStep(), 0);
    QCOMPARE(m_ruler->lastStep(), 12);
    QCOMPARE(m_ruler->scrollOffset(), 0);
    QCOMPARE(m_ruler->viewStart(), QTime(0, 0));
}

// btnForward moves to later times and btnNext to earlier ones. At one hour per step the first step
// stops at 24 - 12 = 12, so eight of the twenty presses do nothing, and a single btnNext then
// leads to 11.
void TestTimeCtrl::arrowsStepTheWindow()
{
    reach(1, 0);
    m_ruler->btnNext();
    QCOMPARE(m_ruler->firstStep(), 0);
    for (int i = 0; i < 20; ++i)
        m_ruler->btnForward();
    QCOMPARE(m_ruler->firstStep(), 12);
    QCOMPARE(m_ruler->lastStep(), 24);
    QCOMPARE(m_ruler->viewStart(), QTime(12, 0));
    m_ruler->btnNext();
    QCOMPARE(m_ruler->firstStep(), 11);
    QCOMPARE(m_ruler->viewStart(), QTime(11, 0));
}

// With the window held at step 0 the scale cannot follow the mouse, so the hover time must change
// instead. At level 1 a pixel is a minute: x 130 reads 00:50:00 and x 790 reads 11:50:00.
void TestTimeCtrl::pullingRightAtTheFirstStepKeepsOffsetZero()
{
    reach(1, 0);
    QTest::mouseMove(m_ruler.get(), QPoint(100, 15));
    QTest::mousePress(m_ruler.get(), Qt::LeftButton, {}, QPoint(100, 15));
    for (int x : { 130, 200, 400, 790 }) {
        QTest::mouseMove(m_ruler.get(), QPoint(x, 15));
        QCOMPARE(m_ruler->scrollOffset(), 0);
        QCOMPARE(m_ruler->firstStep(), 0);
        // The window cannot move on: the time under the mouse follows it.
        QCOMPARE(m_ruler->hoverText(), m_ruler->timeAt(x).toString(QStringLiteral("hh:mm:ss")));
    }
    QTest::mouseRelease(m_ruler.get(), Qt::LeftButton, {}, QPoint(790, 15));
}

void TestTimeCtrl::pullingLeftMovesOnAStep()
{
    reach(1, 0);
    QTest::mouseMove(m_ruler.get(), QPoint(700, 15));
    QTest::mousePress(m_ruler.get(), Qt::LeftButton, {}, QPoint(700, 15));
    const QString under = m_ruler->hoverText();
    QCOMPARE(under, QStringLiteral("10:20:00"));

    // 50 pixels left is less than a step, yet the first step is already 1: its tick stands 60 - 50
    // = 10 pixels right of the name column, which is the scroll offset. The time under the mouse
    // is then 01:00 plus 650 - 80 - 10 = 560 minutes, still 10:20.
    QTest::mouseMove(m_ruler.get(), QPoint(650, 15));
    QCOMPARE(m_ruler->firstStep(), 1);
    QCOMPARE(m_ruler->viewStart(), QTime(1, 0));
    QCOMPARE(m_ruler->scrollOffset(), 10);
    // The scale follows the mouse: the same time stays under it.
    QCOMPARE(m_ruler->hoverText(), under);
    QCOMPARE(m_ruler->timeAt(650).toString(QStringLiteral("hh:mm:ss")), under);

    QTest::mouseMove(m_ruler.get(), QPoint(640, 15));
    QCOMPARE(m_ruler->scrollOffset(), 0);
    QCOMPARE(m_ruler->firstStep(), 1);

    // Pulled back right past a whole step, the window returns to the first step.
    QTest::mouseMove(m_ruler.get(), QPoint(701, 15));
    // From x 640 to 701 is 61 pixels: one whole step back to step 0 and one pixel left over as the
    // offset.
    QCOMPARE(m_ruler->firstStep(), 0);
    QCOMPARE(m_ruler->scrollOffset(), 1);
    QTest::mouseRelease(m_ruler.get(), Qt::LeftButton, {}, QPoint(701, 15));
}

void TestTimeCtrl::labelsWrapPastMidnight_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("forwardSteps");
    QTest::addColumn<int>("tick");
    QTest::addColumn<QString>("label");

    QTest::newRow("whole day, first") << 0 << 0 << 0 << QStringLiteral("00:00");
    QTest::newRow("whole day, last") << 0 << 0 << 12 << QStringLiteral("00:00");
    QTest::newRow("whole day, middle") << 0 << 0 << 6 << QStringLiteral("12:00");
    QTest::newRow("1 h, last window, before midnight") << 1 << 12 << 11 << QStringLiteral("23:00");
    QTest::newRow("1 h, last window, midnight") << 1 << 12 << 12 << QStringLiteral("00:00");
    // The tick counts from the window's first step: (276 + 12) x 5 is minute 1440, which must read
    // 00:00 and not 24:00. Tick 11 gives minute 1435, or 23:55.
    QTest::newRow("5 min, last window") << 5 << 276 << 12 << QStringLiteral("00:00");
    QTest::newRow("5 min, last window, 23:55") << 5 << 276 << 11 << QStringLiteral("23:55");
}

void TestTimeCtrl::labelsWrapPastMidnight()
{
    QFETCH(int, level);
    QFETCH(int, forwardSteps);
    QFETCH(int, tick);
    QFETCH(QString, label);
    reach(level, forwardSteps);
    QCOMPARE(m_ruler->tickLabel(tick), label);
}

// The end of a bar is exclusive. The 04:00 to 08:00 entry is cut at the left edge, x 80, and ends
// before 80 + 2 x 60 = 200. The 16:00 to 20:00 entry starts at 80 + 10 x 60 = 680 and is cut
// before 800. Each entry has its own row, so no bar hides another.
void TestTimeCtrl::barsAreClippedToTheWindow()
{
    reach(1, 6); // 06:00 to 18:00, sixty pixels an hour
    m_ruler->addEntry(0, entry(1, QTime(4, 0), QTime(8, 0)));
    m_ruler->addEntry(1, entry(1, QTime(16, 0), QTime(20, 0)));
    m_ruler->addEntry(2, entry(1, QTime(10, 0), QTime(10, 0)));
    const QImage image = picture();

    QCOMPARE(shadeAt(image, 79, barTop(0)), Shade::Background);
    QCOMPARE(shadeAt(image, 80, barTop(0)), Shade::Green);
    QCOMPARE(shadeAt(image, 199, barTop(0)), Shade::Green);
    QCOMPARE(shadeAt(image, 200, barTop(0)), Shade::Background);

    QCOMPARE(shadeAt(image, 679, barTop(1)), Shade::Background);
    QCOMPARE(shadeAt(image, 680, barTop(1)), Shade::Green);
    QCOMPARE(shadeAt(image, 799, barTop(1)), Shade::Green);
    QCOMPARE(shadeAt(image, 800, barTop(1)), Shade::Background);

    // A recording of no length is one pixel wide.
    QCOMPARE(shadeAt(image, 319, barTop(2)), Shade::Background);
    QCOMPARE(shadeAt(image, 320, barTop(2)), Shade::Green);
    QCOMPARE(shadeAt(image, 321, barTop(2)), Shade::Background);
}

// At level 0 an hour is 30 pixels, so 01:00 is x 110, 02:00 is 140, 03:00 is 170 and 05:00 is 230.
// The names of the shade columns follow from these borders. In the first row the red middle entry
// keeps 02:00 to 03:00 although a green one comes after it in the list.
void TestTimeCtrl::barsOfOneRow_data()
{
    QTest::addColumn<int>("secondType");
    QTest::addColumn<int>("thirdType");
    QTest::addColumn<Shade>("overlapOfFirstTwo"); // 01:00 - 02:00, x 110 - 139
    QTest::addColumn<Shade>("overlapOfLastTwo"); // 02:00 - 03:00, x 140 - 169
    QTest::addColumn<Shade>("afterTheOverlap"); // x 170 - 229

    // 00:00 - 02:00 type 1, 01:00 - 03:00 second type, 02:00 - 05:00 third type.
    QTest::newRow("type 2 over type 1, type 1 not over type 2")
        << 2 << 1 << Shade::Red << Shade::Red << Shade::Green;
    QTest::newRow("equal priorities draw in list order")
        << 1 << 2 << Shade::Green << Shade::Red << Shade::Red;
    QTest::newRow("type 2 twice") << 2 << 2 << Shade::Red << Shade::Red << Shade::Red;
}

void TestTimeCtrl::barsOfOneRow()
{
    QFETCH(int, secondType);
    QFETCH(int, thirdType);
    QFETCH(Shade, overlapOfFirstTwo);
    QFETCH(Shade, overlapOfLastTwo);
    QFETCH(Shade, afterTheOverlap);

    m_ruler->addEntry(3, entry(1, QTime(0, 0), QTime(2, 0)));
    m_ruler->addEntry(3, entry(secondType, QTime(1, 0), QTime(3, 0)));
    m_ruler->addEntry(3, entry(thirdType, QTime(2, 0), QTime(5, 0)));
    QCOMPARE(m_ruler->entryCount(3), 3);
    const QImage image = picture();

    QCOMPARE(shadeAt(image, 95, barTop(3)), Shade::Green);
    QCOMPARE(shadeAt(image, 120, barTop(3)), overlapOfFirstTwo);
    QCOMPARE(shadeAt(image, 150, barTop(3)), overlapOfLastTwo);
    QCOMPARE(shadeAt(image, 200, barTop(3)), afterTheOverlap);
    QCOMPARE(shadeAt(image, 235, barTop(3)), Shade::Background);
}

// Noon is x 80 + 360 = 440 and 06:00 is x 260. Row 1 has a time but is not playing, so no pointer
// appears there. In synchronous playback the shared time replaces row 0's own noon, and rows that
// were never set to playing show it too.
void TestTimeCtrl::pointersOfPlayingRows()
{
    m_ruler->setPointerTime(0, 12, 0, 0, false);
    m_ruler->setPointerTime(1, 6, 0, 0, false);
    m_ruler->setRowPlaying(0, true, false);
    QImage image = picture();
    QCOMPARE(shadeAt(image, 440, rowMiddle(0)), Shade::White);
    QCOMPARE(shadeAt(image, 260, rowMiddle(1)), Shade::Background);

    // Synchronous playback: one pointer across every row, at the shared time.
    m_ruler->setPointerTime(0, 6, 0, 0, true);
    m_ruler->setRowPlaying(0, true, true);
    image = picture();
    QCOMPARE(shadeAt(image, 440, rowMiddle(0)), Shade::Background);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(shadeAt(image, 260, rowMiddle(row)), Shade::White);
}

// The clicks run at the whole-day zoom, where the time is (x - 80) x 2 minutes: x 200 is 04:00,
// 260 is 06:00 and 380 is 10:00. A lone row answers only if the time lies before the end of its
// own entries. In synchronous playback the latest end of all rows decides.
void TestTimeCtrl::clicks_data()
{
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<QList<QPoint>>("rowEnds"); // x: row, y: end hour of its only entry
    QTest::addColumn<QList<QPoint>>("path"); // move and press, then moves, the last one released
    QTest::addColumn<int>("wndIndex");
    QTest::addColumn<QTime>("time");

    const QList<QPoint> row1Noon = { QPoint(1, 12) };
    // x 380 stands for 10:00:00.
    QTest::newRow("before the end of the row")
        << false << row1Noon << QList<QPoint> { { 380, rowMiddle(1) } } << 1 << QTime(10, 0);
    QTest::newRow("a row without entries")
        << false << row1Noon << QList<QPoint> { { 380, rowMiddle(2) } } << NoEmission << QTime();
    QTest::newRow("after the end of the row")
        << false << QList<QPoint> { { 1, 8 } } << QList<QPoint> { { 380, rowMiddle(1) } } << NoEmission
        << QTime();
    QTest::newRow("released in another row")
        << false << row1Noon << QList<QPoint> { { 380, rowMiddle(1) }, { 380, rowMiddle(2) } } << NoEmission
        << QTime();
    // The release decides the time: the press at x 380 stood for 10:00, but x 200 gives 04:00.
    // Leaving the row on the way does not cancel the click.
    QTest::newRow("back into the pressed row")
        << false << row1Noon
        << QList<QPoint> { { 380, rowMiddle(1) }, { 380, rowMiddle(2) }, { 200, rowMiddle(1) } } << 1
        << QTime(4, 0);
    QTest::newRow("the name column") << false << row1Noon << QList<QPoint> { { 40, rowMiddle(1) } }
                                     << NoEmission << QTime();
    QTest::newRow("the header") << false << row1Noon << QList<QPoint> { { 380, 15 } } << NoEmission
                                << QTime();
    // Row 3 is empty and row 0 ends at 08:00, but row 2 lasts until 12:00, so 10:00 counts. The
    // index is -1 because no single row is meant.
    QTest::newRow("synchronous, any row before the latest end")
        << true << QList<QPoint> { { 0, 8 }, { 2, 12 } } << QList<QPoint> { { 380, rowMiddle(3) } } << -1
        << QTime(10, 0);
    QTest::newRow("synchronous, released in another row")
        << true << QList<QPoint> { { 0, 8 }, { 2, 12 } }
        << QList<QPoint> { { 380, rowMiddle(3) }, { 260, rowMiddle(0) } } << -1 << QTime(6, 0);
    QTest::newRow("synchronous, after the latest end")
        << true << QList<QPoint> { { 0, 8 }, { 2, 9 } } << QList<QPoint> { { 380, rowMiddle(2) } }
        << NoEmission << QTime();
    QTest::newRow("synchronous, every row empty")
        << true << QList<QPoint> {} << QList<QPoint> { { 380, rowMiddle(0) } } << NoEmission << QTime();
}

void TestTimeCtrl::clicks()
{
    QFETCH(bool, synchronous);
    QFETCH(QList<QPoint>, rowEnds);
    QFETCH(QList<QPoint>, path);
    QFETCH(int, wndIndex);
    QFETCH(QTime, time);

    for (const QPoint& rowEnd : rowEnds)
        m_ruler->addEntry(rowEnd.x(), entry(1, QTime(0, 0), QTime(rowEnd.y(), 0)));
    m_ruler->setRowPlaying(0, synchronous, true);

    QSignalSpy spy(m_ruler.get(), &Widget_Playback_TimeCtrl::SendChangePos);
    QTest::mouseMove(m_ruler.get(), path.first());
    QTest::mousePress(m_ruler.get(), Qt::LeftButton, {}, path.first());
    for (const QPoint& point : path.mid(1))
        QTest::mouseMove(m_ruler.get(), point);
    QTest::mouseRelease(m_ruler.get(), Qt::LeftButton, {}, path.last());

    if (wndIndex == NoEmission) {
        QVERIFY(!spy.wait(NegativeWaitMs));
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toTime(), time);
    QCOMPARE(spy.at(0).at(1).toInt(), wndIndex);
    QVERIFY(!m_ruler->isDragging());
}

// The red drag pointer belongs to the pressed row. Leaving that row ends isDragging and uncovers
// the green bar, but the press is remembered, so coming back resumes the drag until the button is
// released. The entry reaches to 23:00, x 770, so every probed x lies on green.
void TestTimeCtrl::dragPointerStaysInThePressedRow()
{
    m_ruler->addEntry(1, entry(1, QTime(0, 0), QTime(23, 0)));
    QTest::mouseMove(m_ruler.get(), QPoint(300, rowMiddle(1)));
    QTest::mousePress(m_ruler.get(), Qt::LeftButton, {}, QPoint(300, rowMiddle(1)));
    QVERIFY(m_ruler->isDragging());
    QCOMPARE(shadeAt(picture(), 300, barTop(1)), Shade::Red);

    QTest::mouseMove(m_ruler.get(), QPoint(320, rowMiddle(2)));
    QVERIFY(!m_ruler->isDragging());
    QCOMPARE(shadeAt(picture(), 320, barTop(1)), Shade::Green);

    QTest::mouseMove(m_ruler.get(), QPoint(340, rowMiddle(1)));
    QVERIFY(m_ruler->isDragging());
    QCOMPARE(shadeAt(picture(), 340, barTop(1)), Shade::Red);
    QTest::mouseRelease(m_ruler.get(), Qt::LeftButton, {}, QPoint(340, rowMiddle(1)));
    QVERIFY(!m_ruler->isDragging());
}

// x 381 is 301 pixels into the day, or 602 minutes. The name column has no time, while the header
// does, starting with midnight at x 80.
void TestTimeCtrl::hoverShowsTheTimeUnderTheMouse()
{
    QTest::mouseMove(m_ruler.get(), QPoint(381, rowMiddle(0)));
    QCOMPARE(m_ruler->hoverText(), QStringLiteral("10:02:00"));
    QTest::mouseMove(m_ruler.get(), QPoint(40, rowMiddle(0)));
    QVERIFY(m_ruler->hoverText().isEmpty());
    QTest::mouseMove(m_ruler.get(), QPoint(80, 15));
    QCOMPARE(m_ruler->hoverText(), QStringLiteral("00:00:00"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_ruler.get(), &leave);
    QVERIFY(m_ruler->hoverText().isEmpty());
}

// Every setter must ignore rows -1 and 4. The pointer time is sent with the synchronous flag, so
// the check of the shared time after the loop shows that a bad row does not reach the common
// pointer either.
void TestTimeCtrl::rowsOutsideTheRulerAreIgnored()
{
    for (int row : { -1, 4 }) {
        m_ruler->addEntry(row, entry(1, QTime(1, 0), QTime(2, 0)));
        QCOMPARE(m_ruler->entryCount(row), 0);
        QVERIFY(m_ruler->rowEntries(row).isEmpty());
        m_ruler->setPointerTime(row, 5, 0, 0, true);
        m_ruler->setRowPlaying(row, true, false);
        QVERIFY(!m_ruler->isRowPlaying(row));
    }
    QCOMPARE(m_ruler->sharedPointerTime(), QTime(0, 0, 0));
    m_ruler->addEntry(2, entry(4, QTime(1, 0), QTime(2, 0)));
    QCOMPARE(m_ruler->rowEntries(2).size(), 1);
    QCOMPARE(m_ruler->rowEntries(2).first().colour, 0xFFFFFF00u);
    m_ruler->clearRow(2);
    QCOMPARE(m_ruler->entryCount(2), 0);
}

// The step width is (width - 160) / 12 in whole pixels: 165 gives 5 / 12 = 0 and 171 gives 11 / 12
// = 0, while 172 would give 1. A width of 100 is smaller than the two margins, and the step width
// must then be 0 and not negative.
void TestTimeCtrl::narrowRulerPaintsOnlyBackgroundAndNames_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("100 px") << 100;
    QTest::newRow("165 px, no pixel per step") << 165;
    QTest::newRow("171 px") << 171;
}

void TestTimeCtrl::narrowRulerPaintsOnlyBackgroundAndNames()
{
    QFETCH(int, width);
    m_ruler->resize(width, Widget_Playback_TimeCtrl::FixedHeight);
    // The window system may carry out the resize of a shown window later, so the test waits for
    // the width before it reads the layout.
    QTRY_COMPARE(m_ruler->width(), width);
    QCOMPARE(m_ruler->stepWidth(), 0);
    for (int row = 0; row < 4; ++row)
        m_ruler->addEntry(row, entry(2, QTime(0, 0), QTime(23, 59, 59)));
    m_ruler->setRowPlaying(0, true, false);

    const QImage image = picture();
    QCOMPARE(image.pixelColor(40, 2), QColor(0, 0, 0));
    for (int row = 0; row < 4; ++row) {
        for (int x = 81; x < width; ++x)
            QCOMPARE(shadeAt(image, x, barTop(row)), Shade::Background);
        QCOMPARE(shadeAt(image, 80, barTop(row)), Shade::Background);
    }

    QSignalSpy spy(m_ruler.get(), &Widget_Playback_TimeCtrl::SendChangePos);
    for (int x : { 80, 82, width - 1 })
        click(QPoint(x, rowMiddle(1)), QPoint(x, rowMiddle(1)));
    QVERIFY(!spy.wait(NegativeWaitMs));
    QVERIFY(m_ruler->hoverText().isEmpty());
}

QTEST_MAIN(TestTimeCtrl)
#include "tst_widget_playback_timectrl.moc"
