/*
 * Holds one Gregorian date, writes it out as solar text for display and converts typed text back
 * before taking it. Typing and stepping both end in takeEdit, which stores the date, refreshes the
 * text where needed, emits dateEdited and reports the change; setDate stores and shows without
 * that signal. Writing, parsing and finding the section under the cursor share one layout table,
 * so they agree on order and separator.
 */
#include "remoteconfig/pages/solardateedit.h"

#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/pages/generalpage.h"

#include <QLineEdit>
#include <QRegularExpression>

namespace {

struct Layout
{
    // These numbers are compared with and cast to SolarDateEdit::Section, so they must follow the
    // order of that enum.
    int sections[3];
    QChar separator;
};

const Layout& layoutOf(int order)
{
    // Month, day, year / year, month, day / day, month, year (0 = year, 1 = month, 2 = day).
    static const Layout layouts[] = { { { 1, 2, 0 }, QLatin1Char('/') }, { { 0, 1, 2 }, QLatin1Char('-') },
        { { 2, 1, 0 }, QLatin1Char('/') } };
    return layouts[qBound(0, order, 2)];
}

bool tracking()
{
    return paramTrackingState().tracking != 0;
}

} // namespace

SolarDateEdit::SolarDateEdit(QWidget* parent)
    : QAbstractSpinBox(parent)
    , m_date(QDate::currentDate())
    , m_first(2000, 1, 1)
    , m_last(2036, 12, 31)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // textEdited comes only from the operator's typing, not from setText, so showDate cannot start
    // this handler again.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const QDate typed = dateFromText(text);
        if (typed.isValid() && typed != m_date)
            takeEdit(typed);
    });
    // Text left unfinished gives way to the date held.
    connect(this, &QAbstractSpinBox::editingFinished, this, &SolarDateEdit::showDate);
    showDate();
}

void SolarDateEdit::setDate(const QDate& gregorian)
{
    // An invalid date is ignored and the field keeps the one it holds.
    if (!gregorian.isValid())
        return;
    m_date = gregorian;
    showDate();
}

void SolarDateEdit::setDateRange(const QDate& first, const QDate& last)
{
    m_first = first;
    m_last = last;
}

void SolarDateEdit::setDateOrder(int order)
{
    m_order = qBound(0, order, 2);
    showDate();
}

QString SolarDateEdit::solarText(const QDate& gregorian) const
{
    const GeneralPage::SolarDate solar = GeneralPage::toSolar(gregorian);
    const Layout& layout = layoutOf(m_order);
    QStringList parts;
    for (int section : layout.sections) {
        if (section == Year)
            parts << QStringLiteral("%1").arg(solar.year, 4, 10, QLatin1Char('0'));
        else
            parts << QStringLiteral("%1").arg(
                section == Month ? solar.month : solar.day, 2, 10, QLatin1Char('0'));
    }
    return parts.join(layout.separator);
}

QDate SolarDateEdit::dateFromText(const QString& text) const
{
    const Layout& layout = layoutOf(m_order);
    const QStringList parts = text.trimmed().split(layout.separator);
    if (parts.size() != 3)
        return QDate();
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok);
        if (!ok || parts.at(i).size() > (layout.sections[i] == Year ? 4 : 2))
            return QDate();
        // Indexing by section undoes the field's order: with order 2, 30/02/1403 gives values[Day]
        // = 30, values[Month] = 2 and values[Year] = 1403.
        values[layout.sections[i]] = value;
    }
    // A year still being typed, such as 140 on the way to 1403, must not count as a date.
    if (values[Year] < 1000)
        return QDate();
    const QDate date = GeneralPage::fromSolar(values[Year], values[Month], values[Day]);
    return inRange(date) ? date : QDate();
}

bool SolarDateEdit::inRange(const QDate& date) const
{
    return date.isValid() && date >= m_first && date <= m_last;
}

QValidator::State SolarDateEdit::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos)
    if (dateFromText(input).isValid())
        return QValidator::Acceptable;
    // Accepts either separator and loose digit counts, so a half-typed or out-of-range date can
    // still be edited; letters are refused outright.
    static const QRegularExpression partial(QStringLiteral("^\\d{0,4}[/-]?\\d{0,4}[/-]?\\d{0,4}$"));
    return partial.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void SolarDateEdit::fixup(QString& input) const
{
    input = solarText(m_date);
}

SolarDateEdit::Section SolarDateEdit::sectionAt(int cursor) const
{
    const Layout& layout = layoutOf(m_order);
    const QString text = lineEdit()->text();
    int index = 0;
    // Counts the separators left of the cursor: in 1403-02-30 with the cursor at 6 there is one,
    // which selects the month.
    for (int i = 0; i < cursor && i < text.size(); ++i) {
        if (text.at(i) == layout.separator)
            ++index;
    }
    return Section(layout.sections[qBound(0, index, 2)]);
}

void SolarDateEdit::stepBy(int steps)
{
    const int cursor = lineEdit()->cursorPosition();
    QDate next;
    const Section section = sectionAt(cursor);
    if (section == Day) {
        next = m_date.addDays(steps);
    } else {
        const GeneralPage::SolarDate solar = GeneralPage::toSolar(m_date);
        int year = solar.year;
        int month = solar.month;
        if (section == Year) {
            year += steps;
        } else {
            // Counting in months from zero carries over the year end: month 12 of 1403 plus one is
            // 16848, which gives year 1404 and month 1.
            const int months = year * 12 + month - 1 + steps;
            year = months / 12;
            month = months % 12 + 1;
        }
        // A day the target month lacks becomes its last day.
        for (int day = solar.day; day >= 1 && !next.isValid(); --day)
            next = GeneralPage::fromSolar(year, month, day);
    }
    // A step that leaves the range, or finds no date at all, changes nothing.
    if (inRange(next))
        takeEdit(next);
    // Setting the text moves the cursor to its end; putting it back lets the next step act on the
    // same section.
    lineEdit()->setCursorPosition(cursor);
}

QAbstractSpinBox::StepEnabled SolarDateEdit::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (m_date > m_first)
        enabled |= StepDownEnabled;
    if (m_date < m_last)
        enabled |= StepUpEnabled;
    return enabled;
}

void SolarDateEdit::takeEdit(const QDate& date)
{
    m_date = date;
    // Text being typed that already names the date is left alone, so 1403-2-5 is not padded under
    // the cursor; showDate does that when editing finishes.
    if (!lineEdit()->hasFocus() || dateFromText(lineEdit()->text()) != date)
        showDate();
    Q_EMIT dateEdited(date);
    if (tracking())
        ParamTracking::reportChange(this);
}

void SolarDateEdit::showDate()
{
    const QString text = solarText(m_date);
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}
