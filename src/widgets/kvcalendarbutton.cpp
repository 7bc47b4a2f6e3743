/*
 * Draws one day cell and turns the mouse events it receives into a selection drag on the calendar
 * that is its parent. The look and the mark are kept as state, and their setters return early when
 * nothing changes, so refilling a month costs no needless style sheet work or repaints. A press
 * gives the calendar the start position and the cell, moves with the left button held extend the
 * selection, and the release puts the position back to (0, 0). Positions are mapped to the
 * calendar's coordinates first, so a drag can be compared across cells.
 */
#include "widgets/kvcalendarbutton.h"

#include "widgets/kvcalendar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

// Place %1 takes the gradient stops and %2 the text colour. Only weekday and weekend cells get the
// hover rule, so selected days and days of a neighbouring month do not light up under the mouse.
QString styleSheetFor(int state)
{
    static const QString common
        = QStringLiteral("QPushButton{border:1px solid rgb(135,135,135);border-radius:4px;"
                         "background:qlineargradient(spread:pad,x1:0,y1:1,x2:0,y2:0,%1);color:%2;}"
                         "QPushButton:disabled{color:rgb(129,120,137);}");
    static const QString normalStops
        = QStringLiteral("stop:0 rgba(179,176,176,255),stop:0.48 rgba(173,170,170,255),"
                         "stop:0.5 rgba(191,187,187,255),stop:1 rgba(230,230,230,255)");
    static const QString hover
        = QStringLiteral("QPushButton:hover{background:qlineargradient(spread:pad,x1:0,y1:1,x2:0,y2:0,"
                         "stop:0 rgba(211,180,6,255),stop:1 rgba(253,255,65,255));}");
    switch (state) {
    case KvCalendarButton::WeekdayStyle:
        return common.arg(normalStops, QStringLiteral("black")) + hover;
    case KvCalendarButton::WeekendStyle:
        return common.arg(normalStops, QStringLiteral("red")) + hover;
    case KvCalendarButton::SelectedStyle:
        return common.arg(QStringLiteral("stop:0 rgba(113,113,113,255),stop:1 rgba(80,80,80,255)"),
            QStringLiteral("black"));
    default:
        return common.arg(normalStops, QStringLiteral("rgb(129,120,137)"));
    }
}

} // namespace

// The cast gives null for a parent that is not a KvCalendar. The mouse handlers test for that, and
// such a cell then behaves as a plain button.
KvCalendarButton::KvCalendarButton(int index, QWidget* parent)
    : QPushButton(parent)
    , m_index(index)
    , m_pCalendar(qobject_cast<KvCalendar*>(parent))
{
}

void KvCalendarButton::setDate(int year, int month, int day)
{
    m_date = QDate(year, month, day);
    setText(QString::number(day));
}

void KvCalendarButton::setStyleState(int state)
{
    // m_styleState starts at -1, outside the enum, so the first valid look is always applied. The
    // range test relies on WeekdayStyle being the lowest value and OtherMonthStyle the highest.
    if (state == m_styleState || state < WeekdayStyle || state > OtherMonthStyle)
        return;
    setStyleSheet(styleSheetFor(state));
    m_styleState = state;
}

void KvCalendarButton::setMarked(bool marked)
{
    // The pages clear every mark at each change of their channel selection: a cell repainted
    // for a mark it already had made each click in the group tree redraw the whole month.
    if (m_marked == marked)
        return;
    m_marked = marked;
    update();
}

void KvCalendarButton::paintEvent(QPaintEvent* event)
{
    // The button is painted first, so that the corner lies on top of its background.
    QPushButton::paintEvent(event);
    if (!m_marked)
        return;
    const int w = width();
    const int h = height();
    const QColor orange(255, 85, 0, 255);
    QPainter painter(this);
    painter.setPen(orange);
    painter.setBrush(QBrush(orange, Qt::SolidPattern));
    // A cell of 42 x 30 gets the triangle (42,30), (28,30), (42,20): a third of each side,
    // measured from the bottom right.
    painter.drawPolygon(QPolygon({ QPoint(w, h), QPoint(w - w / 3, h), QPoint(w, h - h / 3) }));
}

void KvCalendarButton::mousePressEvent(QMouseEvent* event)
{
    // The calendar learns of the press before the base class emits pressed(), so slots of that
    // signal already find the new start position and cell.
    if (event->button() == Qt::LeftButton && m_pCalendar) {
        m_pCalendar->setPressPos(mapTo(m_pCalendar, event->position().toPoint()));
        m_pCalendar->setPressedButton(this);
    }
    QPushButton::mousePressEvent(event);
}

void KvCalendarButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    // The pressed cell holds the mouse during a drag; the calendar needs the moves to select.
    if ((event->buttons() & Qt::LeftButton) && m_pCalendar)
        m_pCalendar->dragSelectTo(mapTo(m_pCalendar, event->position().toPoint()));
}

void KvCalendarButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Reset before the base class emits released() and clicked(), so their slots no longer see the
    // start of the drag.
    if (event->button() == Qt::LeftButton && m_pCalendar)
        m_pCalendar->setPressPos(QPoint(0, 0));
    QPushButton::mouseReleaseEvent(event);
}
