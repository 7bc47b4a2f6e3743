#pragma once

#include <QDate>
#include <QPushButton>

class KvCalendar;

// One day cell of KvCalendar: shows its day of the month, one of four looks (day of the shown
// month, weekend day, selected day, day of a neighbouring month) and, when the day has
// recordings, a small orange corner.
class KvCalendarButton : public QPushButton
{
    Q_OBJECT

public:
    // The looks of setStyleState.
    enum StyleState {
        WeekdayStyle = 0,
        WeekendStyle = 1,
        SelectedStyle = 2,
        OtherMonthStyle = 3,
    };

    KvCalendarButton(int index, QWidget* parent);

    void setDate(int year, int month, int day);
    QDate date() const { return m_date; }
    int index() const { return m_index; }
    // Applies the look only when it differs from the last one.
    void setStyleState(int state);
    int styleState() const { return m_styleState; }
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }

    // Set while the calendar fills its grid: the cell already has its day.
    bool m_assigned = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_index;
    KvCalendar* m_pCalendar;
    QDate m_date;
    int m_styleState = -1;
    bool m_marked = false;
};
