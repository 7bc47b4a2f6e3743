#pragma once

#include <QDate>
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <QVector>

class KvCalendarButton;
class QLabel;
class QRect;
class QToolButton;

// A date in the Persian (solar hijri) calendar.
struct KvPersianDate
{
    int year = 0;
    int month = 0;
    int day = 0;
};

// The client's month calendar: month and year navigation between 2000 and 2036, weekday names
// and 42 day cells that always show six whole weeks, the shown month framed by the end of the
// previous one and the start of the next. Days with recordings carry a mark; a click selects a
// day (a grey day also moves to its month), and without single selection a drag within the
// shown month selects a run of days.
class KvCalendar : public QFrame
{
    Q_OBJECT

public:
    static constexpr int DayCount = 42;
    static constexpr int FirstYear = 2000;
    static constexpr int LastYear = 2036;

    // flag is kept for the callers' sake and changes nothing.
    KvCalendar(const QDate& date, bool singleSelection, bool flag, QWidget* parent = nullptr);
    // Single selection, as every page that only picks a day uses it.
    explicit KvCalendar(const QDate& date, QWidget* parent = nullptr);
    ~KvCalendar() override;

    // The first day of the shown month (the month whose recordings a page looks for).
    QDate currentDate() const;
    // The selection, in order; one day, or the days of a drag.
    QList<QDate> selectedDates() const;
    // The first selected day; a null date when nothing is selected.
    QDate selectedDate() const;
    // Selects date alone and shows its month.
    void setDate(const QDate& date);

    void clearMarkedDays();
    // Marks the first cell that shows date; a day outside the grid marks nothing.
    void markDay(QDate date);
    // Only the days between the two (both included) stay enabled; both null lifts the range.
    void setDateRange(const QDate& minDate, const QDate& maxDate);

    // The cell whose geometry in the calendar holds pos; null when none does.
    KvCalendarButton* dayButtonAt(const QPoint& pos) const;
    // The selection becomes the shown month's days whose cells touch rect; nothing is redrawn.
    void selectDaysInRect(const QRect& rect);
    void setPressPos(QPoint pos);
    void setPressedButton(KvCalendarButton* button);
    // One step of a drag selection with the left button held, pos in calendar coordinates.
    void dragSelectTo(const QPoint& pos);

    KvCalendarButton* dayButton(int index) const { return m_dayButtons.value(index); }

    static KvPersianDate persianDate(const QDate& date);

Q_SIGNALS:
    // After every fill of the grid: the shown month or the selection changed.
    void dateChanged();

public Q_SLOTS:
    void backTOLastMonth();
    void forwordToMonth();
    void backTolastyear();
    void forwordToyear();
    // The clicked cell's day becomes the selection.
    void currentDateChanged();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildForm();
    void updateDays(const QDate& date);
    void applyDateRange();
    void assignSelected(int year, int month, int firstIndex, int lastIndex, int offset);

    QStringList m_monthNames;
    QDate m_date;
    int m_firstDayOfWeek = 1;
    QList<QDate> m_selectedDates;
    QVector<KvCalendarButton*> m_dayButtons;
    QPoint m_pressPos;
    KvCalendarButton* m_pPressedButton = nullptr;
    KvCalendarButton* m_pLastHovered = nullptr;
    QDate m_minDate;
    QDate m_maxDate;
    bool m_singleSelection = true;
    bool m_flag = false;

    QLabel* m_monthLabel = nullptr;
    QLabel* m_yearLabel = nullptr;
    QLabel* m_persianLabel = nullptr;
};
