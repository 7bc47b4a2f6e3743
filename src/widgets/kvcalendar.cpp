/*
 * Builds a month view of fixed size and refills its 42 cells on navigation, clicks, drags and
 * range changes. Those paths first update m_date, m_selectedDates or the range and then call
 * updateDays(), which writes the labels, gives each cell its date and look, applies the range and
 * emits dateChanged(). A refill clears the marks of cells that are not selected, so marks have to
 * be set after it. A cell's index, its grid position and its place in m_dayButtons are the same
 * number, and the fill and drag arithmetic depend on that.
 */
#include "widgets/kvcalendar.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "widgets/kvcalendarbutton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int TextFirstWeekday = 1531; // Sunday; Saturday is 1537
constexpr int TextFirstMonth = 1545; // January; December is 1556

// Without a settings object the answer is no, and the Persian date line stays hidden.
bool isTessalyEdition()
{
    const KVAppSettings* settings = KVAppSettings::instance();
    return settings && settings->isTessaly;
}

// Two invalid dates do not count as the same month, so a cell that has no date yet cannot match.
bool sameMonth(const QDate& a, const QDate& b)
{
    return a.isValid() && b.isValid() && a.year() == b.year() && a.month() == b.month();
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The title widget has no layout, so the geometry given here is final and must fit its 28 pixels
// of height.
QToolButton* navigationButton(QWidget* title, const char* name, const QRect& geometry, const char* icon)
{
    auto* button = new QToolButton(title);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(20, 20));
    QFont font = button->font();
    font.setPointSize(8);
    button->setFont(font);
    return button;
}

QLabel* navigationLabel(QWidget* title, const char* name, const QRect& geometry)
{
    auto* label = new QLabel(title);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

KvCalendar::KvCalendar(const QDate& date, bool singleSelection, bool flag, QWidget* parent)
    : QFrame(parent)
    , m_date(date)
    , m_singleSelection(singleSelection)
    , m_flag(flag)
{
    // Stored from January on, so month m is found at position m - 1.
    for (int month = 0; month < 12; ++month)
        m_monthNames.append(KVLanguage::text(TextFirstMonth + month));
    // The selection has to be in place before the first fill, or the starting day would be drawn
    // as an ordinary one. The dateChanged() of that fill reaches no listener, since nobody can
    // connect before the constructor is done.
    m_selectedDates.append(date);
    buildForm();
    updateDays(date);
}

KvCalendar::KvCalendar(const QDate& date, QWidget* parent)
    : KvCalendar(date, true, true, parent)
{
}

KvCalendar::~KvCalendar() = default;

void KvCalendar::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KvCalendar"));
    resize(183, 200);
    setMinimumSize(183, 200);
    setMaximumSize(183, 200);
    setFont(QFont(QStringLiteral("System")));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_4"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* title = new QWidget(this);
    title->setObjectName(QStringLiteral("title"));
    title->setMinimumHeight(28);
    title->setMaximumHeight(28);
    outer->addWidget(title);

    const char* backIcon = ":/icons/res/gray1/mainview_ptz_13.png";
    const char* forwardIcon = ":/icons/res/gray1/mainview_ptz_16.png";
    QToolButton* monthBack = navigationButton(title, "toolButton_monB_2", QRect(5, 5, 20, 20), backIcon);
    m_monthLabel = navigationLabel(title, "label_mon_2", QRect(20, 5, 35, 20));
    QToolButton* monthForward
        = navigationButton(title, "toolButton_monT_3", QRect(55, 5, 20, 20), forwardIcon);
    QToolButton* yearBack = navigationButton(title, "toolButton_yearB_2", QRect(100, 5, 20, 20), backIcon);
    m_yearLabel = navigationLabel(title, "label_year_2", QRect(120, 5, 35, 20));
    QToolButton* yearForward
        = navigationButton(title, "toolButton_yearT_2", QRect(155, 5, 20, 20), forwardIcon);

    auto* body = new QVBoxLayout();
    body->setObjectName(QStringLiteral("verticalLayout_3"));
    body->setContentsMargins(3, 0, 3, 0);
    outer->addLayout(body);

    m_persianLabel = new QLabel(this);
    m_persianLabel->setObjectName(QStringLiteral("bosiTime"));
    m_persianLabel->setMinimumHeight(20);
    m_persianLabel->setMaximumHeight(20);
    m_persianLabel->setAlignment(Qt::AlignCenter);
    body->addWidget(m_persianLabel);

    auto* weekdays = new QFrame(this);
    weekdays->setObjectName(QStringLiteral("frame"));
    weekdays->setMinimumHeight(25);
    weekdays->setMaximumHeight(25);
    weekdays->setFrameShape(QFrame::StyledPanel);
    weekdays->setFrameShadow(QFrame::Raised);
    auto* weekdayRow = new QHBoxLayout(weekdays);
    weekdayRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    weekdayRow->setSpacing(0);
    weekdayRow->setContentsMargins(0, 0, 0, 0);
    // Sunday comes first. The fill relies on this order: dayOfWeek() runs from 1 for Monday to 7
    // for Sunday, so a month's first day lands in the matching column when that value is used as
    // its index.
    for (int column = 0; column < 7; ++column) {
        auto* label = new QLabel(KVLanguage::text(TextFirstWeekday + column), weekdays);
        label->setObjectName(QStringLiteral("label_%1").arg(8 + column));
        label->setFont(QFont(QStringLiteral("Arial")));
        label->setAlignment(Qt::AlignCenter);
        weekdayRow->addWidget(label);
    }
    body->addWidget(weekdays);

    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    body->addLayout(grid);
    m_dayButtons.reserve(DayCount);
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 7; ++column) {
            // The calendar is the direct parent, so cell geometries are in calendar coordinates,
            // as dayButtonAt() and selectDaysInRect() expect. The index must equal the position in
            // m_dayButtons.
            auto* cell = new KvCalendarButton(row * 7 + column, this);
            cell->setIconSize(QSize(16, 16));
            cell->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
            grid->addWidget(cell, row, column);
            connect(cell, &QPushButton::clicked, this, &KvCalendar::currentDateChanged);
            m_dayButtons.append(cell);
        }
    }

    // Replaces the individual names given at creation, so the four buttons cannot be told apart by
    // object name afterwards.
    for (QToolButton* button : { monthBack, monthForward, yearBack, yearForward })
        button->setObjectName(QStringLiteral("toolbutton"));
    connect(monthBack, &QToolButton::clicked, this, &KvCalendar::backTOLastMonth);
    connect(monthForward, &QToolButton::clicked, this, &KvCalendar::forwordToMonth);
    connect(yearBack, &QToolButton::clicked, this, &KvCalendar::backTolastyear);
    connect(yearForward, &QToolButton::clicked, this, &KvCalendar::forwordToyear);

    m_persianLabel->setVisible(isTessalyEdition());
}

QDate KvCalendar::currentDate() const
{
    return m_date;
}

QList<QDate> KvCalendar::selectedDates() const
{
    return m_selectedDates;
}

QDate KvCalendar::selectedDate() const
{
    return m_selectedDates.isEmpty() ? QDate() : m_selectedDates.first();
}

// The selection is set before the fill because updateDays() reads it to decide which cells look
// selected.
void KvCalendar::setDate(const QDate& date)
{
    m_selectedDates = { date };
    updateDays(date);
}

void KvCalendar::clearMarkedDays()
{
    for (KvCalendarButton* cell : std::as_const(m_dayButtons))
        cell->setMarked(false);
}

// The grid shows consecutive days, so at most one cell can match. The mark stays with the cell
// until a refill or clearMarkedDays() removes it; call this after changing the month.
void KvCalendar::markDay(QDate date)
{
    for (KvCalendarButton* cell : std::as_const(m_dayButtons)) {
        if (cell->date() == date) {
            cell->setMarked(true);
            return;
        }
    }
}

// Goes through a full refill of the shown month, which enables every cell before the new range is
// applied. As a result dateChanged() is emitted here too, and unselected cells lose their marks.
void KvCalendar::setDateRange(const QDate& minDate, const QDate& maxDate)
{
    m_minDate = minDate;
    m_maxDate = maxDate;
    updateDays(m_date);
}

KvCalendarButton* KvCalendar::dayButtonAt(const QPoint& pos) const
{
    for (KvCalendarButton* cell : m_dayButtons) {
        if (cell->geometry().contains(pos))
            return cell;
    }
    return nullptr;
}

// Walks the cells in grid order, so the days come out ascending. The new selection becomes visible
// only with the next updateDays().
void KvCalendar::selectDaysInRect(const QRect& rect)
{
    QList<QDate> dates;
    for (KvCalendarButton* cell : std::as_const(m_dayButtons)) {
        // Neighbouring cells share no pixel; a rectangle that ends next to a cell touches it.
        if (cell->geometry().adjusted(-1, -1, 1, 1).intersects(rect) && sameMonth(cell->date(), m_date))
            dates.append(cell->date());
    }
    m_selectedDates = dates;
}

void KvCalendar::setPressPos(QPoint pos)
{
    m_pressPos = pos;
}

void KvCalendar::setPressedButton(KvCalendarButton* button)
{
    m_pPressedButton = button;
}

// Does nothing until setPressPos() has stored a position; (0, 0) stands for no press. Moves within
// the cell last handled are dropped, so the grid is refilled once per cell entered and not once
// per pixel.
void KvCalendar::dragSelectTo(const QPoint& pos)
{
    if (m_singleSelection || m_pressPos == QPoint(0, 0))
        return;
    KvCalendarButton* cell = dayButtonAt(pos);
    if (!cell || cell == m_pLastHovered)
        return;
    if (m_pPressedButton && sameMonth(cell->date(), m_pPressedButton->date())) {
        // Ordering the two ends makes a backward drag work: pressed at index 12 and now over 9,
        // the run is 9 to 12. Both ends lie in the same month, so the days between them do too.
        const int from = std::min(cell->index(), m_pPressedButton->index());
        const int to = std::max(cell->index(), m_pPressedButton->index());
        QList<QDate> dates;
        for (int index = from; index <= to; ++index)
            dates.append(m_dayButtons.at(index)->date());
        m_selectedDates = dates;
        updateDays(m_date);
    }
    m_pLastHovered = cell;
}

void KvCalendar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        dragSelectTo(event->position().toPoint());
    QFrame::mouseMoveEvent(event);
}

void KvCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    // Back to the no-press value, which ends the drag for dragSelectTo().
    m_pressPos = QPoint(0, 0);
    QFrame::mouseReleaseEvent(event);
}

// m_date is the first of a month after every fill, so stepping by months never has to shorten a
// day such as the 31st. The limits bind only navigation: setDate() or a click on a grey day can
// show a month beyond them, from which the opposite button still leads back.
void KvCalendar::backTOLastMonth()
{
    if (m_date.year() < FirstYear || (m_date.year() == FirstYear && m_date.month() == 1))
        return;
    m_date = m_date.addMonths(-1);
    updateDays(m_date);
}

void KvCalendar::forwordToMonth()
{
    if (m_date.year() > LastYear || (m_date.year() == LastYear && m_date.month() == 12))
        return;
    m_date = m_date.addMonths(1);
    updateDays(m_date);
}

void KvCalendar::backTolastyear()
{
    if (m_date.year() <= FirstYear)
        return;
    m_date = m_date.addYears(-1);
    updateDays(m_date);
}

void KvCalendar::forwordToyear()
{
    if (m_date.year() >= LastYear)
        return;
    m_date = m_date.addYears(1);
    updateDays(m_date);
}

// Works only as a slot of a cell, since sender() tells which day was clicked.
void KvCalendar::currentDateChanged()
{
    auto* cell = qobject_cast<KvCalendarButton*>(sender());
    if (!cell || !cell->date().isValid())
        return;
    // Copied before the refill, which may give this cell another date: clicking a grey day brings
    // its own month into view.
    const QDate date = cell->date();
    m_selectedDates = { date };
    updateDays(date);
}

// Gives the cells firstIndex..lastIndex that show selected days of (year, month) the selected
// look; a selected day d sits at index d + offset.
void KvCalendar::assignSelected(int year, int month, int firstIndex, int lastIndex, int offset)
{
    // Checking the first day is enough to skip the whole month, because a selection stays within
    // one month.
    const QDate sel = selectedDate();
    if (!sel.isValid() || sel.year() != year || sel.month() != month)
        return;
    for (const QDate& day : std::as_const(m_selectedDates)) {
        if (day.year() != year || day.month() != month)
            continue;
        // Days of a neighbouring month that are not on the grid fall outside the bounds. With an
        // offset of -26, 31 May gets index 5, while 10 May gets -16 and is skipped; without the
        // check at() would be called out of range.
        const int index = day.day() + offset;
        if (index < firstIndex || index > lastIndex)
            continue;
        KvCalendarButton* cell = m_dayButtons.at(index);
        cell->setDate(day.year(), day.month(), day.day());
        cell->setStyleState(KvCalendarButton::SelectedStyle);
        cell->m_assigned = true;
    }
}

// Fills the grid in three stretches: the shown month, the end of the previous one and the start of
// the next. In each, the selected days are placed first and flagged with m_assigned, and the plain
// fill then passes over them. An invalid date leaves everything as it was.
void KvCalendar::updateDays(const QDate& date)
{
    if (!date.isValid())
        return;
    m_yearLabel->setText(QString::number(date.year()));
    m_monthLabel->setText(m_monthNames.value(date.month() - 1));
    if (isTessalyEdition()) {
        const KvPersianDate persian = persianDate(date);
        m_persianLabel->setText(
            QStringLiteral("%1-%2-%3").arg(persian.year).arg(persian.month).arg(persian.day));
    }
    // Flags from the last fill would make the loops below skip cells, and cells disabled by an
    // earlier range have to come back before the range is applied again.
    for (KvCalendarButton* cell : std::as_const(m_dayButtons)) {
        cell->m_assigned = false;
        cell->setEnabled(true);
    }

    const QDate first(date.year(), date.month(), 1);
    // Also the index of day 1. It lies between 1 and 7, so at least one day of the previous month
    // is shown, and a 31-day month starting at 7 ends at index 37, well inside the 42 cells. June
    // 2024 begins on a Saturday: start is 6 and its 30 days take indexes 6 to 35.
    const int start = first.dayOfWeek();
    m_firstDayOfWeek = start;
    const int days = first.daysInMonth();

    assignSelected(first.year(), first.month(), start, start + days - 1, start - 1);
    for (int day = 1; day <= days; ++day) {
        KvCalendarButton* cell = m_dayButtons.at(start + day - 1);
        if (cell->m_assigned)
            continue;
        cell->setMarked(false);
        cell->setDate(first.year(), first.month(), day);
        const bool weekend = cell->date().dayOfWeek() >= Qt::Saturday;
        cell->setStyleState(weekend ? KvCalendarButton::WeekendStyle : KvCalendarButton::WeekdayStyle);
        cell->m_assigned = true;
    }

    const QDate previous = first.addMonths(-1);
    const int previousDays = previous.daysInMonth();
    // Day d of the previous month sits at start - (previousDays - d) - 1.
    assignSelected(previous.year(), previous.month(), 0, start - 1, start - previousDays - 1);
    // Runs backwards from the last day: for June 2024, 31 May goes to index 5 and 26 May to index
    // 0.
    for (int index = start - 1, day = previousDays; index >= 0; --index, --day) {
        KvCalendarButton* cell = m_dayButtons.at(index);
        if (cell->m_assigned)
            continue;
        cell->setMarked(false);
        cell->setDate(previous.year(), previous.month(), day);
        cell->setStyleState(KvCalendarButton::OtherMonthStyle);
        cell->m_assigned = true;
    }

    const QDate next = first.addMonths(1);
    // Day 1 of the next month follows directly: for June 2024, 1 July sits at 30 + 6 = 36 and 6
    // July closes the grid at 41.
    assignSelected(next.year(), next.month(), days + start, DayCount - 1, days + start - 1);
    for (int index = days + start, day = 1; index < DayCount; ++index, ++day) {
        KvCalendarButton* cell = m_dayButtons.at(index);
        if (cell->m_assigned)
            continue;
        cell->setMarked(false);
        cell->setDate(next.year(), next.month(), day);
        cell->setStyleState(KvCalendarButton::OtherMonthStyle);
        cell->m_assigned = true;
    }

    // Navigation passes m_date itself by reference, so it may be overwritten only now that date is
    // no longer read. The range and the signal come last, so listeners find the finished grid.
    m_date = first;
    applyDateRange();
    Q_EMIT dateChanged();
}

// Needs the dates of the current fill and expects all cells enabled. If either limit is invalid
// there is no restriction.
void KvCalendar::applyDateRange()
{
    if (!m_minDate.isValid() || !m_maxDate.isValid())
        return;
    for (KvCalendarButton* cell : std::as_const(m_dayButtons))
        cell->setEnabled(false);
    const QDate firstShown = m_dayButtons.first()->date();
    const QDate lastShown = m_dayButtons.last()->date();
    if (m_maxDate < firstShown || m_minDate > lastShown)
        return;
    // Cuts the range to what is shown: with 26 May to 6 July on the grid, a range from 10 June to
    // 31 August enables 10 June to 6 July.
    const QDate from = std::max(m_minDate, firstShown);
    const QDate to = std::min(m_maxDate, lastShown);
    for (KvCalendarButton* cell : std::as_const(m_dayButtons)) {
        if (cell->date() >= from && cell->date() <= to)
            cell->setEnabled(true);
    }
}

// Converts by day count: the Persian year is taken to begin on day 80 of the Gregorian year, its
// first six months have 31 days and the following ones 30. An invalid date gives 0-0-0.
KvPersianDate KvCalendar::persianDate(const QDate& date)
{
    static const int commonStarts[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
    static const int leapStarts[12] = { 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335 };
    KvPersianDate persian;
    if (!date.isValid())
        return persian;
    const int year = date.year();
    const int* starts = isLeapYear(year) ? leapStarts : commonStarts;
    // The table holds the days before each month, so 21 March 2023 is 59 + 21 = 80.
    const int dayOfYear = starts[date.month() - 1] + date.day();
    if (dayOfYear <= 79) {
        // Up to day 79 the date belongs to the Persian year begun the spring before. On 31
        // December 10 days of its month 10 have passed, or 11 after a leap year, so 1 January 2024
        // gives t = 11 and becomes 1402-10-11.
        const int t = dayOfYear + (isLeapYear(year - 1) ? 11 : 10);
        persian.year = year - 622;
        // The last day of a month leaves no remainder and would otherwise become day 0 of the
        // next: 20 January 2023 gives t = 30, which is day 30 of month 10.
        if (t % 30 == 0) {
            persian.month = t / 30 + 9;
            persian.day = 30;
        } else {
            persian.month = t / 30 + 10;
            persian.day = t % 30;
        }
        return persian;
    }
    // Day 80 becomes day 1 of the new year, so 21 March 2023 is 1402-1-1.
    const int t = dayOfYear - 79;
    persian.year = year - 621;
    // 186 is six months of 31 days. 22 September 2023 gives exactly 186 and is day 31 of month 6.
    if (t <= 186) {
        if (t % 31 == 0) {
            persian.month = t / 31;
            persian.day = 31;
        } else {
            persian.month = t / 31 + 1;
            persian.day = t % 31;
        }
        return persian;
    }
    // Counts on from month 7 in steps of 30: 23 September 2023 gives u = 1 and becomes 1402-7-1,
    // and 22 October gives u = 30, day 30 of the same month.
    const int u = t - 186;
    if (u % 30 == 0) {
        persian.month = u / 30 + 6;
        persian.day = 30;
    } else {
        persian.month = u / 30 + 7;
        persian.day = u % 30;
    }
    return persian;
}
