#pragma once

#include <QAbstractSpinBox>
#include <QDate>

// A date field that shows and takes dates of the solar calendar while holding the Gregorian
// date behind them. A Gregorian date field cannot hold solar dates such as the 30th of the
// second month, so the recorder's clock is kept here as the Gregorian date it is and only
// written out in solar terms. The arrow keys and the wheel step the section under the cursor;
// typed text is taken once it names a solar date in range.
class SolarDateEdit : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit SolarDateEdit(QWidget* parent = nullptr);

    // The Gregorian date shown. A date set here is shown whatever the range; the range only
    // bounds what the operator types or steps to.
    QDate date() const { return m_date; }
    void setDate(const QDate& gregorian);
    void setDateRange(const QDate& first, const QDate& last);
    // 0 month/day/year, 1 year-month-day, 2 day/month/year.
    void setDateOrder(int order);
    int dateOrder() const { return m_order; }
    // The solar date as the field writes it in its order.
    QString solarText(const QDate& gregorian) const;
    // The Gregorian date a text of the field's order names, invalid when it names none in range.
    QDate dateFromText(const QString& text) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

Q_SIGNALS:
    // A date the operator typed or stepped to.
    void dateEdited(const QDate& gregorian);

protected:
    StepEnabled stepEnabled() const override;

private:
    enum Section { Year, Month, Day };
    Section sectionAt(int cursor) const;
    bool inRange(const QDate& date) const;
    void takeEdit(const QDate& date);
    void showDate();

    QDate m_date;
    QDate m_first;
    QDate m_last;
    int m_order = 0;
};
