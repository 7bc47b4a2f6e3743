/*
 * Shows a date in four labels and keeps it current. A one-second timer, started in the
 * constructor, calls doCheckDate, which passes today's date to showDate. Year and day are
 * formatted directly, while month and weekday become text numbers that KVLanguage turns into
 * words.
 */
#include "liveview/widget_mainview_date.h"

#include "common/kvlanguage.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int kWidth = 100;
constexpr int kTick = 1000; // ms
constexpr int kJanuaryText = 1545; // to December 1556
constexpr int kSundayText = 1524;
constexpr int kMondayText = 1525; // to Saturday 1530

QLabel* dateLabel(QWidget* parent, const char* name, const char* style)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumSize(43, 19);
    label->setStyleSheet(QLatin1String(style));
    return label;
}

} // namespace

// Minimum and maximum width are both set to the same value, so the control bar's layout cannot
// stretch or squeeze the widget.
Widget_MainView_Date::Widget_MainView_Date(QWidget* parent)
    : QFrame(parent)
{
    setMinimumWidth(kWidth);
    setMaximumWidth(kWidth);
    resize(kWidth, 53);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(3);
    grid->setContentsMargins(3, 3, 1, 3);
    m_pDatemonth = dateLabel(this, "m_pDatemonth", "QLabel{font:18px;}");
    m_pDateday = dateLabel(this, "m_pDateday", "QLabel{font:24px;}");
    m_pDateweek = dateLabel(this, "m_pDateweek", "QLabel{font:20px;}");
    m_pDateyear = dateLabel(this, "m_pDateyear", "QLabel{font:15px;}");
    grid->addWidget(m_pDatemonth, 0, 0);
    grid->addWidget(m_pDateday, 0, 1);
    grid->addWidget(m_pDateweek, 1, 0);
    grid->addWidget(m_pDateyear, 1, 1);

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kTick);
    connect(m_pTimer, &QTimer::timeout, this, &Widget_MainView_Date::doCheckDate);
    m_pTimer->start();
    // The first timeout comes a full second after the start, so this call fills the labels until
    // then.
    doCheckDate();
}

Widget_MainView_Date::~Widget_MainView_Date() = default;

// Needs a valid date, since month() is 0 for an invalid one. March gives 1545 + 3 - 1 = 1547.
int Widget_MainView_Date::monthText(const QDate& date)
{
    return kJanuaryText + date.month() - 1;
}

// Sunday is Qt's day 7 but its text comes just before Monday's, hence the special case. Wednesday,
// day 3, gives 1525 + 3 - 1 = 1527.
int Widget_MainView_Date::weekdayText(const QDate& date)
{
    const int day = date.dayOfWeek(); // 1 Monday to 7 Sunday
    return day == Qt::Sunday ? kSundayText : kMondayText + day - 1;
}

void Widget_MainView_Date::showDate(const QDate& date)
{
    m_pDateyear->setText(date.toString(QStringLiteral("yyyy")));
    m_pDatemonth->setText(KVLanguage::text(monthText(date)));
    m_pDateday->setText(date.toString(QStringLiteral("d")));
    m_pDateweek->setText(KVLanguage::text(weekdayText(date)));
}

void Widget_MainView_Date::doCheckDate()
{
    showDate(QDate::currentDate());
}
