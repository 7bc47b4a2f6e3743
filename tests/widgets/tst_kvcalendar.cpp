/*
 * Exercises the month calendar widget through its public interface and named child widgets: the
 * 42-cell grid, the look and marks of the cells, navigation, dragging, the enabled range and the
 * Persian date label. Most tests build a calendar on a known date, act on it by slot, click or
 * mouse event, then read the result back from the day buttons and labels. Two dates have to be
 * kept apart throughout: the selection, and the first day of the shown month, which navigation
 * moves alone. Expected cell indexes count from the Sunday that opens the first row, so they
 * depend on the weekday of the 1st.
 */
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "kvtestsupport.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvcalendarbutton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// Text that does not fit the format gives an invalid QDate rather than an error, so a typing slip
// in a test row shows up only as a failed or meaningless comparison.
QDate day(const char* text)
{
    return QDate::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd"));
}

// Reads the dates back from the buttons in index order, so the result describes what the grid
// really holds and not what the calendar computes from its current month.
QList<QDate> shownDates(const KvCalendar& calendar)
{
    QList<QDate> dates;
    for (int index = 0; index < KvCalendar::DayCount; ++index)
        dates.append(calendar.dayButton(index)->date());
    return dates;
}

// Returns ascending cell indexes, whatever the order in which the days were marked, so callers can
// compare with a sorted list.
QList<int> markedIndexes(const KvCalendar& calendar)
{
    QList<int> indexes;
    for (int index = 0; index < KvCalendar::DayCount; ++index) {
        if (calendar.dayButton(index)->isMarked())
            indexes.append(index);
    }
    return indexes;
}

QString label(const KvCalendar& calendar, const char* name)
{
    const auto* widget = calendar.findChild<QLabel*>(QLatin1String(name));
    return widget ? widget->text() : QStringLiteral("<none>");
}

// Builds the event by hand because a move during a drag has to report the left button as held. Qt
// keeps button() at NoButton for moves, since no button changed, and lists the held ones in
// buttons(). sendEvent delivers it synchronously and directly to the given widget, so its effect
// can be checked on the next line.
void moveWithLeftButton(QWidget* widget, const QPoint& pos)
{
    QMouseEvent move(
        QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

// QtTest runs the private slots in order of declaration and feeds each test from the slot of the
// same name ending in _data, if there is one. Tests that need a calendar build their own, so they
// do not depend on each other's order.
class tst_KvCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void gridShowsSixWholeWeeks_data();
    void gridShowsSixWholeWeeks();
    void looksFollowMonthWeekendAndSelection();
    void clickingGreyDayMovesToItsMonth();
    void navigationStopsAtLimits_data();
    void navigationStopsAtLimits();
    void navigationKeepsSelectionAndDropsOtherMarks();
    void markDayMarksOnlyShownCells();
    void unchangedMarksRepaintNothing();
    void selectedDateIsFirstOfSelection();
    void dragSelectsRunWithinMonth_data();
    void dragSelectsRunWithinMonth();
    void dateRangeEnablesOnlyDaysInside();
    void persianDate_data();
    void persianDate();
    void persianDateShownOnlyInItsEdition();
    void navigationButtonsShowTheirArrows();
};

// Runs once before the tests. The month labels are later compared with the same language table the
// expected values come from, so a wrong table could go unnoticed there; checking one known text
// here rules that out.
void tst_KvCalendar::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    QCOMPARE(KVLanguage::text(1545), QStringLiteral("Jan"));
}

void tst_KvCalendar::gridShowsSixWholeWeeks_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("firstOfMonthIndex");
    QTest::addColumn<QDate>("firstShown");
    QTest::addColumn<QDate>("lastShown");

    // Starts on a Sunday: the whole first row belongs to January.
    QTest::newRow("February 2015") << day("2015-02-14") << 7 << day("2015-01-25") << day("2015-03-07");
    // 1 March 2024 is a Friday, so five February days (25 to 29) fill indexes 0 to 4. With 31
    // March days that makes 36 cells, and the remaining six show 1 to 6 April.
    QTest::newRow("March 2024") << day("2024-03-20") << 5 << day("2024-02-25") << day("2024-04-06");
    // Starts on a Monday: one day of the previous month.
    QTest::newRow("January 2024") << day("2024-01-31") << 1 << day("2023-12-31") << day("2024-02-10");
    // The 29th must be counted: four January days and 29 February days fill 33 cells, which leaves
    // nine for March. Taking February as 28 days would end the grid on the same date but break the
    // run of days inside it.
    QTest::newRow("leap February 2024") << day("2024-02-29") << 4 << day("2024-01-28") << day("2024-03-09");
    // The last month navigation can reach. The grid still runs over the limit and shows the first
    // ten days of January 2037.
    QTest::newRow("December 2036") << day("2036-12-01") << 1 << day("2036-11-30") << day("2037-01-10");
}

void tst_KvCalendar::gridShowsSixWholeWeeks()
{
    QFETCH(QDate, date);
    QFETCH(int, firstOfMonthIndex);
    QFETCH(QDate, firstShown);
    QFETCH(QDate, lastShown);

    // The second argument turns on single selection, as the drag test uses it.
    KvCalendar calendar(date, true, false);
    const QList<QDate> dates = shownDates(calendar);
    QCOMPARE(dates.size(), 42);
    QCOMPARE(dates.first(), firstShown);
    QCOMPARE(dates.last(), lastShown);
    // Together with the first and last date this proves there is no gap or repeated day where one
    // month runs into the next.
    for (int index = 1; index < dates.size(); ++index)
        QCOMPARE(dates.at(index), dates.at(index - 1).addDays(1));
    QCOMPARE(dates.at(firstOfMonthIndex), QDate(date.year(), date.month(), 1));
    for (int index = 0; index < dates.size(); ++index)
        QCOMPARE(calendar.dayButton(index)->text(), QString::number(dates.at(index).day()));
    // currentDate() is the first of the shown month, not the date passed in: 2024-03-20 gives
    // 2024-03-01.
    QCOMPARE(calendar.currentDate(), QDate(date.year(), date.month(), 1));
    QCOMPARE(label(calendar, "label_year_2"), QString::number(date.year()));
    // Month names are consecutive texts starting at 1545 for January, hence the minus one: March
    // is 1545 + 3 - 1 = 1547.
    QCOMPARE(label(calendar, "label_mon_2"), KVLanguage::text(1545 + date.month() - 1));
}

// Checks which look wins when several apply. A day outside the shown month is grey even on a
// weekend, and a selected day looks selected even on a Saturday.
void tst_KvCalendar::looksFollowMonthWeekendAndSelection()
{
    // March 2024 starts on a Friday (index 5); the 13th is selected.
    KvCalendar calendar(day("2024-03-13"), true, false);
    const QList<std::pair<int, int>> expected = {
        { 0, KvCalendarButton::OtherMonthStyle }, // Sunday 25 February: grey, not red
        { 4, KvCalendarButton::OtherMonthStyle }, { 5, KvCalendarButton::WeekdayStyle }, // Friday 1 March
        { 6, KvCalendarButton::WeekendStyle }, // Saturday 2 March
        { 7, KvCalendarButton::WeekendStyle }, // Sunday 3 March
        { 8, KvCalendarButton::WeekdayStyle }, { 17, KvCalendarButton::SelectedStyle }, // the 13th
        { 35, KvCalendarButton::WeekendStyle }, // Sunday 31 March
        { 41, KvCalendarButton::OtherMonthStyle }, // Saturday 6 April
    };
    // Passing the index as the message tells which cell of the list failed.
    for (const auto& [index, style] : expected)
        QVERIFY2(calendar.dayButton(index)->styleState() == style, qPrintable(QString::number(index)));
    QCOMPARE(calendar.dayButton(17)->date(), day("2024-03-13"));

    // The selected look moves with the selection; the old cell gets its own look back.
    calendar.setDate(day("2024-03-16"));
    // The cast gives both sides of QCOMPARE the same type, as it does not compare an int with an
    // enumerator.
    QCOMPARE(calendar.dayButton(17)->styleState(), int(KvCalendarButton::WeekdayStyle));
    // The 16th is a Saturday, so this also shows that the selected look takes precedence over the
    // weekend look.
    QCOMPARE(calendar.dayButton(20)->styleState(), int(KvCalendarButton::SelectedStyle));
}

void tst_KvCalendar::clickingGreyDayMovesToItsMonth()
{
    KvCalendar calendar(day("2024-03-13"), true, false);
    QSignalSpy changed(&calendar, &KvCalendar::dateChanged);
    // Index 38 shows 3 April.
    QCOMPARE(calendar.dayButton(38)->date(), day("2024-04-03"));
    calendar.dayButton(38)->click();
    // Selecting the day and switching the month are one change to listeners: a single click must
    // not announce both.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(calendar.selectedDates(), QList<QDate> { day("2024-04-03") });
    QCOMPARE(calendar.currentDate(), day("2024-04-01"));
    // April 2024 starts on a Monday: the 3rd is at index 3 and looks selected.
    QCOMPARE(calendar.dayButton(3)->date(), day("2024-04-03"));
    QCOMPARE(calendar.dayButton(3)->styleState(), int(KvCalendarButton::SelectedStyle));
}

// Each limit is tried from the month or year at the edge, where nothing may move, and from the one
// next to it, where the last permitted step must still work. The shown months run from January
// 2000 to December 2036.
void tst_KvCalendar::navigationStopsAtLimits_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QDate>("shownAfter");

    QTest::newRow("previous month at January 2000")
        << day("2000-01-15") << "backTOLastMonth" << day("2000-01-01");
    QTest::newRow("previous month at February 2000")
        << day("2000-02-15") << "backTOLastMonth" << day("2000-01-01");
    QTest::newRow("next month at December 2036")
        << day("2036-12-15") << "forwordToMonth" << day("2036-12-01");
    QTest::newRow("next month at November 2036")
        << day("2036-11-15") << "forwordToMonth" << day("2036-12-01");
    // A year step keeps the month, so any month of 2000 has to stay put, not just January.
    QTest::newRow("previous year anywhere in 2000")
        << day("2000-11-15") << "backTolastyear" << day("2000-11-01");
    QTest::newRow("previous year in 2001") << day("2001-11-15") << "backTolastyear" << day("2000-11-01");
    QTest::newRow("next year anywhere in 2036") << day("2036-02-15") << "forwordToyear" << day("2036-02-01");
    QTest::newRow("next year in 2035") << day("2035-02-15") << "forwordToyear" << day("2036-02-01");
    // Starts on the 31st and crosses the year end, so both the year and the month have to change.
    QTest::newRow("next month over the year") << day("2023-12-31") << "forwordToMonth" << day("2024-01-01");
}

void tst_KvCalendar::navigationStopsAtLimits()
{
    QFETCH(QDate, date);
    QFETCH(QString, slot);
    QFETCH(QDate, shownAfter);

    KvCalendar calendar(date, true, false);
    QSignalSpy changed(&calendar, &KvCalendar::dateChanged);
    // The slot is called by its name in text, so the spelling in the data rows must match the
    // declaration exactly. invokeMethod returns false for an unknown name, and QVERIFY turns that
    // into a failure.
    QVERIFY(QMetaObject::invokeMethod(&calendar, qPrintable(slot)));
    QCOMPARE(calendar.currentDate(), shownAfter);
    // The signal follows a real change of the shown month. When the expected month equals the
    // starting one, the step was refused and must stay silent.
    QCOMPARE(changed.count(), shownAfter == QDate(date.year(), date.month(), 1) ? 0 : 1);
    QCOMPARE(label(calendar, "label_year_2"), QString::number(shownAfter.year()));
    QCOMPARE(label(calendar, "label_mon_2"), KVLanguage::text(1545 + shownAfter.month() - 1));
    // Navigation never changes what is selected.
    QCOMPARE(calendar.selectedDates(), QList<QDate> { date });
}

void tst_KvCalendar::navigationKeepsSelectionAndDropsOtherMarks()
{
    // March 2024: the 13th at index 17, the 20th at index 24.
    KvCalendar calendar(day("2024-03-13"), true, false);
    calendar.markDay(day("2024-03-13"));
    calendar.markDay(day("2024-03-20"));
    calendar.markDay(day("2024-03-27"));
    // The marks are a week apart, so their indexes differ by seven: 17, 24, 31.
    QCOMPARE(markedIndexes(calendar), (QList<int> { 17, 24, 31 }));
    // A click redraws the grid: only the newly selected cell keeps its mark.
    calendar.dayButton(24)->click();
    QCOMPARE(markedIndexes(calendar), QList<int> { 24 });
    calendar.forwordToMonth();
    // 20 March is not in the April grid, which begins on 31 March, so no cell is left to keep a
    // mark.
    QVERIFY(markedIndexes(calendar).isEmpty());
    calendar.backTOLastMonth();
    // Coming back does not restore the mark, even on the selected day: marks belong to the cells
    // and are lost on redraw, unlike the selection. Whoever sets marks has to set them again after
    // navigation.
    QVERIFY(markedIndexes(calendar).isEmpty());
    // The selection went along and is shown again.
    QCOMPARE(calendar.selectedDates(), QList<QDate> { day("2024-03-20") });
    QCOMPARE(calendar.dayButton(24)->styleState(), int(KvCalendarButton::SelectedStyle));
}

// The dates sit on both sides of each grid edge. The first cell is 25 February and the last is 6
// April, so 24 February and 7 April would fall at indexes -1 and 42; they must be ignored without
// touching a cell.
void tst_KvCalendar::markDayMarksOnlyShownCells()
{
    KvCalendar calendar(day("2024-03-13"), true, false);
    calendar.markDay(day("2024-02-26")); // grey, first row
    calendar.markDay(day("2024-03-20"));
    calendar.markDay(day("2024-04-06")); // the last cell
    calendar.markDay(day("2024-04-07")); // not shown
    calendar.markDay(day("2024-02-24")); // not shown
    QCOMPARE(markedIndexes(calendar), (QList<int> { 1, 24, 41 }));
    calendar.clearMarkedDays();
    QVERIFY(markedIndexes(calendar).isEmpty());
}

// Counts the paint events of the cells it watches.
class PaintCounter : public QObject
{
public:
    // Keyed by cell, with an entry created at the first paint, so the size of the hash is the
    // number of different cells painted, however often each was.
    QHash<QObject*, int> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        // Returning false passes the event on, so the cells still paint normally while being
        // counted.
        return false;
    }
};

void tst_KvCalendar::unchangedMarksRepaintNothing()
{
    KvCalendar calendar(day("2024-03-13"), true, false);
    calendar.markDay(day("2024-03-20"));
    calendar.show();
    // The first exposure paints the cells. Installing the filters only after it keeps those paints
    // from being counted against a step.
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    PaintCounter counter;
    for (int index = 0; index < KvCalendar::DayCount; ++index)
        calendar.dayButton(index)->installEventFilter(&counter);
    // Whatever repaints the marks asked for is done in the pass that paints the newly marked
    // cell: clearing and setting marks that are already so repaints no other cell.
    struct Step
    {
        const char* name;
        std::function<void()> change;
        // The cell to wait for, or -1 when the step should cause no paint and there is nothing to
        // wait for.
        int changedIndex;
    };
    // The steps build on each other, so their order matters. The 20th (index 24) is marked at the
    // start; the second step adds the 5th (index 9), the third clears both, and the fourth clears
    // an already empty grid before marking the 5th again.
    const QList<Step> steps {
        { "a mark set again", [&] { calendar.markDay(day("2024-03-20")); }, -1 },
        { "a new mark", [&] { calendar.markDay(day("2024-03-05")); }, 9 },
        { "all cleared", [&] { calendar.clearMarkedDays(); }, 24 },
        { "cleared again, then a new mark",
            [&] {
                calendar.clearMarkedDays();
                calendar.markDay(day("2024-03-05"));
            },
            9 },
    };
    for (const Step& step : steps) {
        counter.paints.clear();
        step.change();
        // No waiting here, yet the step is still checked: a repaint it wrongly asked for stays
        // pending and is delivered during the next step, where the extra cell makes the count 2
        // instead of 1.
        if (step.changedIndex < 0)
            continue;
        KvCalendarButton* changed = calendar.dayButton(step.changedIndex);
        QTRY_VERIFY2(counter.paints.value(changed) > 0, step.name);
        // Only the step that clears everything changes two cells, 9 and 24. Elsewhere a second
        // entry means a cell was repainted without need.
        QCOMPARE(counter.paints.size(), step.changedIndex == 24 ? 2 : 1);
    }
}

void tst_KvCalendar::selectedDateIsFirstOfSelection()
{
    KvCalendar calendar(day("2024-03-13"), static_cast<QWidget*>(nullptr));
    QCOMPARE(calendar.selectedDate(), day("2024-03-13"));
    calendar.setDate(day("2025-07-04"));
    QCOMPARE(calendar.selectedDate(), day("2025-07-04"));
    QCOMPARE(calendar.currentDate(), day("2025-07-01"));
    QCOMPARE(calendar.selectedDates(), QList<QDate> { day("2025-07-04") });
}

// The calendar starts with the 13th selected, so a drag that is refused can be told from one that
// selects something by finding that date still there.
void tst_KvCalendar::dragSelectsRunWithinMonth_data()
{
    QTest::addColumn<bool>("singleSelection");
    QTest::addColumn<int>("toIndex");
    QTest::addColumn<QList<QDate>>("selected");

    // March 2024: the 3rd is at index 7, the 9th at 13, 1 April at 36.
    QList<QDate> thirdToNinth;
    // Both ends belong to the run: indexes 7 to 13 give seven dates, the 3rd to the 9th.
    for (int dayOfMonth = 3; dayOfMonth <= 9; ++dayOfMonth)
        thirdToNinth.append(QDate(2024, 3, dayOfMonth));
    QTest::newRow("3rd to 9th") << false << 13 << thirdToNinth;
    QTest::newRow("into the next month") << false << 36 << QList<QDate> { day("2024-03-13") };
    QTest::newRow("single selection") << true << 13 << QList<QDate> { day("2024-03-13") };
}

void tst_KvCalendar::dragSelectsRunWithinMonth()
{
    QFETCH(bool, singleSelection);
    QFETCH(int, toIndex);
    QFETCH(QList<QDate>, selected);

    KvCalendar calendar(day("2024-03-13"), singleSelection, false);
    calendar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calendar));
    KvCalendarButton* from = calendar.dayButton(7);
    KvCalendarButton* to = calendar.dayButton(toIndex);
    QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, from->rect().center());
    // The pressed cell holds the mouse: the moves reach it, not the calendar.
    moveWithLeftButton(from, from->mapFrom(&calendar, to->geometry().center()));
    QCOMPARE(calendar.selectedDates(), selected);
    // Releasing elsewhere clicks nothing and ends the drag.
    QTest::mouseRelease(
        from, Qt::LeftButton, Qt::NoModifier, from->mapFrom(&calendar, to->geometry().center()));
    QCOMPARE(calendar.selectedDates(), selected);
    // A move with the button still reported as held, over the 4th, must not extend the selection,
    // because the release has already ended the drag. It goes to the calendar itself, since no
    // cell holds the mouse now.
    moveWithLeftButton(&calendar, calendar.dayButton(8)->geometry().center());
    QCOMPARE(calendar.selectedDates(), selected);
}

// Both ends of the range are included, and the grey days follow the same rule as those of the
// shown month: indexes 14 (10 March) to 37 (2 April) are enabled.
void tst_KvCalendar::dateRangeEnablesOnlyDaysInside()
{
    KvCalendar calendar(day("2024-03-13"), true, false);
    calendar.setDateRange(day("2024-03-10"), day("2024-04-02"));
    for (int index = 0; index < KvCalendar::DayCount; ++index) {
        const QDate date = calendar.dayButton(index)->date();
        const bool inside = date >= day("2024-03-10") && date <= day("2024-04-02");
        QVERIFY2(calendar.dayButton(index)->isEnabled() == inside, qPrintable(date.toString()));
    }
    // A range that misses the shown weeks leaves every day disabled.
    calendar.setDateRange(day("2023-01-01"), day("2023-02-01"));
    for (int index = 0; index < KvCalendar::DayCount; ++index)
        QVERIFY(!calendar.dayButton(index)->isEnabled());
}

void tst_KvCalendar::persianDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("dayOfMonth");

    // These two rows are neighbouring days on either side of the year change; the twelfth month of
    // 1402 has only 29 days.
    QTest::newRow("new year 1403") << day("2024-03-20") << 1403 << 1 << 1;
    QTest::newRow("last day of 1402") << day("2024-03-19") << 1402 << 12 << 29;
    QTest::newRow("1 January 2023") << day("2023-01-01") << 1401 << 10 << 11;
    // The year 1402 begins on 21 March 2023. Its first six months have 31 days each, 186 in all,
    // so the seventh begins on 23 September and 1 October is its ninth day.
    QTest::newRow("1 October 2023") << day("2023-10-01") << 1402 << 7 << 9;
    // The 31st day of a 31-day month and the 30th of a 30-day month.
    QTest::newRow("end of the first month") << day("2023-04-20") << 1402 << 1 << 31;
    QTest::newRow("end of the seventh month") << day("2023-10-22") << 1402 << 7 << 30;
}

void tst_KvCalendar::persianDate()
{
    QFETCH(QDate, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, dayOfMonth);

    const KvPersianDate persian = KvCalendar::persianDate(date);
    QCOMPARE(persian.year, year);
    QCOMPARE(persian.month, month);
    QCOMPARE(persian.day, dayOfMonth);
}

void tst_KvCalendar::persianDateShownOnlyInItsEdition()
{
    KVAppSettings* settings = KVAppSettings::instance();
    QVERIFY(settings);
    const bool wasTessaly = settings->isTessaly;
    // The settings object is shared by the whole process, so the flag has to be put back even when
    // a failed check returns early. The guard is declared before the second calendar and therefore
    // runs after that calendar is destroyed.
    auto restore = qScopeGuard([&] { settings->isTessaly = wasTessaly; });

    settings->isTessaly = false;
    {
        KvCalendar calendar(day("2024-03-20"), true, false);
        // A child of a window that is not shown reports isVisible() as false in any case, so
        // without show() this check would prove nothing.
        calendar.show();
        QVERIFY(!calendar.findChild<QLabel*>(QStringLiteral("bosiTime"))->isVisible());
    }
    // Set before the calendar is built, as in the first half, so each calendar sees one value for
    // its whole life.
    settings->isTessaly = true;
    KvCalendar calendar(day("2024-03-20"), true, false);
    calendar.show();
    QVERIFY(calendar.findChild<QLabel*>(QStringLiteral("bosiTime"))->isVisible());
    // Month and day are written without leading zeros. Before any navigation the label gives the
    // selected date, 20 March 2024.
    QCOMPARE(label(calendar, "bosiTime"), QStringLiteral("1403-1-1"));
    calendar.backTOLastMonth();
    // The shown month's first day: 1 February 2024.
    QCOMPARE(label(calendar, "bosiTime"), QStringLiteral("1402-11-12"));
}

// The arrows are compiled-in drawings of the client's theme; a wrong resource name leaves the
// buttons blank without any other sign.
void tst_KvCalendar::navigationButtonsShowTheirArrows()
{
    KvCalendar calendar(day("2024-03-13"), true, false);
    // Month back and forward, year back and forward; the form names them all "toolbutton".
    const QList<QToolButton*> buttons = calendar.findChildren<QToolButton*>(QStringLiteral("toolbutton"));
    // The count has to be checked first: with no buttons found, the loop below would pass without
    // testing anything.
    QCOMPARE(buttons.size(), 4);
    for (QToolButton* button : buttons)
        QVERIFY(!button->icon().pixmap(20, 20).isNull());
}

// Supplies main() with a QApplication, which widgets require. The moc output is included after it
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_KvCalendar)
#include "tst_kvcalendar.moc"
