#pragma once

#include <QDate>
#include <QFrame>

class QLabel;
class QTimer;

// The date at the left end of the live-view page's control bar: month and day over weekday and
// year, repainted every second for the widget's whole life.
class Widget_MainView_Date : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_MainView_Date(QWidget* parent = nullptr);
    ~Widget_MainView_Date() override;

    // The labels for a given date (doCheckDate shows today's).
    void showDate(const QDate& date);
    // Text numbers of a date's month and weekday.
    static int monthText(const QDate& date);
    static int weekdayText(const QDate& date);

public Q_SLOTS:
    void doCheckDate();

private:
    QLabel* m_pDatemonth = nullptr;
    QLabel* m_pDateday = nullptr;
    QLabel* m_pDateweek = nullptr;
    QLabel* m_pDateyear = nullptr;
    QTimer* m_pTimer = nullptr;
};
