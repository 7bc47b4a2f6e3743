/*
 * Checks the time bar of local playback by clicking its buttons, dragging its ruler and reading
 * back times, pixels and signals. The ruler holds the visible stretch of the day as a begin time
 * and a step in seconds, and the 32 rows below it follow that stretch. What a row draws comes from
 * the file list its tile has in the KVTreeModel, so a test fills that list first and then resets
 * the row. The model is set on the widget's class, so it must be there before a bar is made and be
 * taken away before it is freed.
 */
#include "kvtestsupport.h"

#include "common/kvlanguage.h"
#include "localplayback/widget_localplayback_timectrl.h"
#include "localrecord/kvtreemodel.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

// The time bar of local playback: its ruler's zoom, scroll and ticks, the rows' spans and
// captions, and the signals the page gets from it.

namespace {

const QDate Day(2026, 3, 14);

// UTC has no daylight saving jumps, so each time of day exists exactly once and differences come
// out as written.
QDateTime at(const QDate& day, const QTime& time)
{
    return QDateTime(day, time, Qt::UTC);
}

} // namespace

class tst_LocalTimeBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void zoomGoesFromDayToHourAndStops();
    void ticksOnAndOffTheStep_data();
    void ticksOnAndOffTheStep();
    void scrollButtonsMoveByAStep();
    void dragStopsAtMidnightAndWrapsTheOtherWay();
    void fitToFilesKeepsTheZoomLevel();
    void captionsBeforeAndAfterASwap();
    void midnightFilesAreDrawnToTheEndOfTheDay_data();
    void midnightFilesAreDrawnToTheEndOfTheDay();
    void rowsShowTheirTilesFiles();
    void doubleClickSeeksTwice();
    void outOfRangeRowsAreIgnored();
    void screenshot();

private:
    // Appends files to a tile's list and shows them. endDay matters only for a span whose end is
    // earlier than its begin, that is, one running past midnight.
    void load(int tile, const QList<QPair<QTime, QTime>>& spans, const QDate& endDay = Day);

    std::unique_ptr<KVTreeModel> m_model;
    // Declared after the model so that it is also destroyed first, should cleanup not have done
    // it.
    std::unique_ptr<widget_Localplayback_timectrl> m_bar;
};

void tst_LocalTimeBar::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
}

// The model is set before the bar is constructed. The size is fixed at 1039 by 130 pixels and the
// window is waited for, because the ruler's interval width and the pixel positions depend on the
// laid out size.
void tst_LocalTimeBar::init()
{
    m_model = std::make_unique<KVTreeModel>();
    widget_Localplayback_timectrl::setModel(m_model.get());
    m_bar = std::make_unique<widget_Localplayback_timectrl>();
    m_bar->resize(18 * 2 + 80 + 3 + 12 * 60 + 200, 130);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
}

// The order matters: the bar goes while its model is still alive, then the class drops its
// pointer, and only then is the model freed.
void tst_LocalTimeBar::cleanup()
{
    m_bar.reset();
    widget_Localplayback_timectrl::setModel(nullptr);
    m_model.reset();
}

void tst_LocalTimeBar::load(int tile, const QList<QPair<QTime, QTime>>& spans, const QDate& endDay)
{
    PlaySlot* slot = m_model->m_playSlots.at(tile);
    // The list is made at the first use; a second call for the same tile adds to it.
    if (!slot->files)
        slot->files = new QList<PlayFileItem*>;
    for (const auto& [begin, end] : spans) {
        // With endDay set to the next day, 23:50 to 0:05 ends on that day, while 8:15 to 9:00
        // stays on Day whatever endDay is.
        const QDate last = end < begin ? endDay : Day;
        slot->files->append(new PlayFileItem { QStringLiteral("f"), at(Day, begin), at(last, end) });
    }
    m_model->mapTileToChannel(tile, tile);
    // Comes last, as the row takes its spans from the list filled above.
    m_bar->resetRow(tile);
}

// The step starts at 7200 seconds, where twelve intervals make a full day, and ends at 300, where
// they make an hour. Here zoomOutButton makes the step smaller and zoomInButton is the one that
// has no effect at the start. A click at either end sends no signal.
void tst_LocalTimeBar::zoomGoesFromDayToHourAndStops()
{
    LocalTimeRuler_label* ruler = m_bar->rulerRow()->ruler();
    QCOMPARE(ruler->step(), 7200);
    QSignalSpy zooms(ruler, &LocalTimeRuler_label::ZoomChangeSignal);
    m_bar->rulerRow()->zoomInButton()->click();
    QCOMPARE(zooms.count(), 0);
    const QList<int> steps = { 3600, 1800, 900, 600, 300 };
    for (int step : steps) {
        m_bar->rulerRow()->zoomOutButton()->click();
        QCOMPARE(ruler->step(), step);
        // The centre lies six intervals after the begin: with a step of 3600 the view begins six
        // hours before it. addSecs wraps at midnight, so this also holds when the begin falls on
        // the other side.
        QCOMPARE(ruler->beginTime(), ruler->centreTime().addSecs(-6 * step));
    }
    QCOMPARE(zooms.count(), 5);
    m_bar->rulerRow()->zoomOutButton()->click();
    QCOMPARE(ruler->step(), 300);
    QCOMPARE(ruler->zoomLevel(), 5);
    // Pixel 3 of a row's bar must stand for the same time as the ruler's begin; the last row is
    // taken to show that the change reaches all the way down.
    QCOMPARE(zooms.count(), 5);
    // The rows follow the ruler.
    QCOMPARE(m_bar->rows()->rowAt(31)->bar()->timeAt(3), ruler->beginTime());
}

// All three cases have their last tick at 11:05. From 10:00 that makes 14 ticks five minutes
// apart, and from 10:05 it makes 13.
void tst_LocalTimeBar::ticksOnAndOffTheStep_data()
{
    QTest::addColumn<QTime>("begin");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QTime>("firstTick");
    QTest::newRow("on the step") << QTime(10, 0) << 14 << QTime(10, 0);
    QTest::newRow("off the step") << QTime(10, 2) << 13 << QTime(10, 5);
    QTest::newRow("just off the step") << QTime(10, 4) << 13 << QTime(10, 5);
}

void tst_LocalTimeBar::ticksOnAndOffTheStep()
{
    QFETCH(QTime, begin);
    QFETCH(int, ticks);
    QFETCH(QTime, firstTick);
    LocalTimeRuler_label* ruler = m_bar->rulerRow()->ruler();
    ruler->fitTo(begin, begin.addSecs(3600));
    QCOMPARE(ruler->step(), 300);
    QCOMPARE(ruler->tickCount(), ticks);
    // The first tick stands at the first multiple of the step, the others one interval apart.
    const QList<int> positions = ruler->tickPositions();
    const int w = ruler->intervalWidth();
    // Multiplies before dividing, since this is integer arithmetic: from 10:02 to 10:05 are 180
    // seconds, and 180 / 300 alone would be 0 instead of three fifths of an interval.
    const int first = ruler->axisLeft() + begin.secsTo(firstTick) * w / ruler->step();
    for (int i = 0; i < positions.size(); ++i)
        QCOMPARE(positions.at(i), first + i * w);
}

// One click left and two right end one step after the start. The expected times wrap at midnight
// as QTime does: 0:00 less 7200 seconds is 22:00.
void tst_LocalTimeBar::scrollButtonsMoveByAStep()
{
    LocalTimeRuler_label* ruler = m_bar->rulerRow()->ruler();
    const QTime begin = ruler->beginTime();
    m_bar->rulerRow()->leftButton()->click();
    QCOMPARE(ruler->beginTime(), begin.addSecs(-7200));
    m_bar->rulerRow()->rightButton()->click();
    m_bar->rulerRow()->rightButton()->click();
    QCOMPARE(ruler->beginTime(), begin.addSecs(7200));
}

void tst_LocalTimeBar::dragStopsAtMidnightAndWrapsTheOtherWay()
{
    LocalTimeRuler_label* ruler = m_bar->rulerRow()->ruler();
    ruler->fitTo(QTime(0, 10), QTime(0, 40));
    const int w = ruler->intervalWidth();
    QVERIFY(w > 10);
    const int y = ruler->height() / 2;
    // Right by more than ten minutes' worth (one interval is five minutes).
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(20, y));
    QTest::mouseMove(ruler, QPoint(20 + 3 * w, y));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(20 + 3 * w, y));
    // Three intervals are 15 minutes, which would take 0:10 back to 23:55 of the day before; the
    // ruler stops at 0:00 instead.
    QCOMPARE(ruler->beginTime(), QTime(0, 0));

    ruler->fitTo(QTime(23, 55), QTime(23, 58));
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(20 + 3 * w, y));
    QTest::mouseMove(ruler, QPoint(20, y));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(20, y));
    // Dragging left has no such stop: 23:55 plus 15 minutes goes past midnight to 0:10.
    QCOMPARE(ruler->beginTime(), QTime(0, 10));
    QVERIFY(ruler->hoverTime().isValid());
}

// Fitting sets a step of its own but leaves the zoom level alone. One click gives level 1; the fit
// then sets step 600, begins at the earliest file of both tiles, 8:15, and puts the centre 6 * 600
// seconds later, at 9:15. The next click goes on to level 2, so the step becomes 1800, larger than
// the fitted one.
void tst_LocalTimeBar::fitToFilesKeepsTheZoomLevel()
{
    LocalTimeRuler_label* ruler = m_bar->rulerRow()->ruler();
    m_bar->rulerRow()->zoomOutButton()->click();
    load(0, { { QTime(8, 15), QTime(9, 0) } });
    load(1, { { QTime(9, 30), QTime(10, 40) } });
    m_bar->fitToFiles();
    QCOMPARE(ruler->step(), 600);
    QCOMPARE(ruler->beginTime(), QTime(8, 15));
    QCOMPARE(ruler->centreTime(), QTime(9, 15));
    QCOMPARE(ruler->zoomLevel(), 1);
    m_bar->rulerRow()->zoomOutButton()->click();
    QCOMPARE(ruler->step(), 1800);
}

// Until the first swap the captions are a translated text with a two-digit number, such as 01.
// After it all 32 rows, not just the two swapped, read "window" and their plain position, counted
// from 1.
void tst_LocalTimeBar::captionsBeforeAndAfterASwap()
{
    for (int i = 0; i < 32; ++i)
        QCOMPARE(
            m_bar->rows()->rowAt(i)->caption(), KVLanguage::text(1135) + QString::asprintf("%02d", i + 1));
    widget_Localplayback_ProgressBar* first = m_bar->rows()->rowAt(0);
    widget_Localplayback_ProgressBar* second = m_bar->rows()->rowAt(1);
    m_bar->swapRows(0, 1);
    QCOMPARE(m_bar->rows()->rowAt(0), second);
    QCOMPARE(m_bar->rows()->rowAt(1), first);
    QCOMPARE(m_bar->rows()->mapped(0), 1);
    QCOMPARE(m_bar->rows()->mapped(1), 0);
    for (int i = 0; i < 32; ++i)
        QCOMPARE(m_bar->rows()->rowAt(i)->caption(), QStringLiteral("window%1").arg(i + 1));
    // The rows keep their own tiles.
    QCOMPARE(m_bar->rows()->rowAt(0)->bar()->rowIndex(), 1);
    // Positions run from 0 to 31. If one of the two is outside, nothing moves, not even the valid
    // one.
    m_bar->swapRows(0, 32);
    m_bar->swapRows(-1, 3);
    QCOMPARE(m_bar->rows()->rowAt(0), second);
}

// One end differs from midnight only in its seconds and the other in its minutes; both must be cut
// to the same last second of the day.
void tst_LocalTimeBar::midnightFilesAreDrawnToTheEndOfTheDay_data()
{
    QTest::addColumn<QTime>("end");
    QTest::newRow("half a minute after") << QTime(0, 0, 30);
    QTest::newRow("five minutes after") << QTime(0, 5);
}

// Taken as bare times, the end 0:05 lies before the begin 23:50, which would give a span running
// backwards. drawnSpan therefore ends it at 23:59:59, and the painted row is checked at one point
// within the span and one before it.
void tst_LocalTimeBar::midnightFilesAreDrawnToTheEndOfTheDay()
{
    QFETCH(QTime, end);
    const PlayFileItem item { QStringLiteral("f"), at(Day, QTime(23, 50)), at(Day.addDays(1), end) };
    QTime s;
    QTime e;
    LocalTimeAxis::drawnSpan(item, &s, &e);
    QCOMPARE(s, QTime(23, 50));
    QCOMPARE(e, QTime(23, 59, 59));

    // And on the screen: the last hour of the day shows the span up to its end.
    LocalTimeRuler_label* ruler = m_bar->rulerRow()->ruler();
    ruler->fitTo(QTime(23, 0), QTime(23, 30));
    load(0, { { QTime(23, 50), end } }, Day.addDays(1));
    LocalRecTimeLabel* bar = m_bar->rows()->rowAt(0)->bar();
    const QImage picture = bar->grab().toImage();
    const int y = bar->height() / 2;
    const int inside = bar->pixelOf(QTime(23, 55));
    const int before = bar->pixelOf(QTime(23, 45));
    // Compares green with red instead of asking for an exact colour; a grey pixel has both equal
    // and gives 0.
    auto greenish = [](QRgb pixel) { return qGreen(pixel) - qRed(pixel) > 60; };
    QVERIFY(greenish(picture.pixel(inside, y)));
    QVERIFY(!greenish(picture.pixel(before, y)));
}

void tst_LocalTimeBar::rowsShowTheirTilesFiles()
{
    load(2, { { QTime(1, 0), QTime(2, 0) }, { QTime(3, 0), QTime(4, 0) } });
    QCOMPARE(m_bar->rowRangeCount(2), 2);
    QCOMPARE(m_bar->rowRangeCount(3), 0);
    m_bar->clearRowRanges(2);
    QCOMPARE(m_bar->rowRangeCount(2), 0);
    // Clearing emptied just the row; the model still had its list, so both spans come back.
    m_bar->reloadRowRanges(2);
    QCOMPARE(m_bar->rowRangeCount(2), 2);
    // A new day frees the loaded lists; the row reads nothing freed.
    m_model->clearTileFiles();
    QCOMPARE(m_bar->rowRangeCount(2), 0);
    // Grabbing forces a paint, which would touch the freed items if the row had kept pointers to
    // them.
    m_bar->rows()->rowAt(2)->bar()->grab();
}

// The click and the double click each ask for a seek, so two arrive, carrying the time under the
// pointer and the row index. After the release the bar must no longer show its pointer.
void tst_LocalTimeBar::doubleClickSeeksTwice()
{
    QSignalSpy seeks(m_bar.get(), &widget_Localplayback_timectrl::SendChangePos);
    QSignalSpy presses(m_bar.get(), &widget_Localplayback_timectrl::sendProgressbarPress);
    LocalRecTimeLabel* bar = m_bar->rows()->rowAt(4)->bar();
    const QPoint point(bar->pixelOf(QTime(14, 0)), 10);
    QTest::mouseClick(bar, Qt::LeftButton, {}, point);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, point);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, point);
    QCOMPARE(seeks.count(), 2);
    QCOMPARE(seeks.at(0).at(0).toTime(), QTime(14, 0));
    QCOMPARE(seeks.at(0).at(1).toInt(), 4);
    QVERIFY(presses.count() >= 1);
    QCOMPARE(presses.first().at(0).toInt(), 4);
    QVERIFY(!bar->pointerShown());
}

// Row numbers just outside 0 to 31, and one far outside, must do nothing and leave no row playing.
// The valid calls after them show the difference: with a false last argument just row 3 plays,
// with true all rows do.
void tst_LocalTimeBar::outOfRangeRowsAreIgnored()
{
    m_bar->setPlayState(40, true, false);
    m_bar->setPlayTime(-1, QTime(1, 0));
    m_bar->clearRowRanges(32);
    m_bar->resetRow(32);
    m_bar->reloadRowRanges(-1);
    QCOMPARE(m_bar->rowRangeCount(33), 0);
    for (int i = 0; i < 32; ++i)
        QVERIFY(!m_bar->rows()->rowAt(i)->bar()->isPlaying());
    m_bar->setPlayState(3, true, false);
    QVERIFY(m_bar->rows()->rowAt(3)->bar()->isPlaying());
    m_bar->setPlayState(0, true, true);
    for (int i = 0; i < 32; ++i)
        QVERIFY(m_bar->rows()->rowAt(i)->bar()->isPlaying());
}

// Skipped unless the environment names a folder. The play time is set to 8:40, inside the first
// span of row 0, and the bar is made 180 pixels high for the picture.
void tst_LocalTimeBar::screenshot()
{
    const QByteArray target = qgetenv("KV_SHOTS_DIR");
    if (target.isEmpty())
        QSKIP("KV_SHOTS_DIR names no folder for pictures");
    load(0, { { QTime(8, 15), QTime(9, 0) }, { QTime(9, 10), QTime(10, 40) } });
    load(1, { { QTime(9, 30), QTime(10, 0) } });
    load(2, { { QTime(8, 0), QTime(8, 40) }, { QTime(10, 0), QTime(11, 0) } });
    m_bar->fitToFiles();
    m_bar->setPlayState(0, true, false);
    m_bar->setPlayTime(0, QTime(8, 40));
    m_bar->highlightRow(0);
    m_bar->setFixedHeight(30 + 6 * 25);
    QVERIFY(
        m_bar->grab().save(QDir(QString::fromLocal8Bit(target)).filePath(QStringLiteral("h4-timebar.png"))));
}

QTEST_MAIN(tst_LocalTimeBar)
#include "tst_localtimebar.moc"
