/*
 * Shows a clock, a date and a processor-load bar that one timer refreshes every second. The load
 * is never read directly: each tick takes a new sample from the time source and compares it with
 * the previous one, so the constructor takes a first sample before the timer starts. Entering the
 * widget with the mouse refreshes a separate tip frame and shows it below, and leaving hides it.
 */
#include "mainwindow/widget_cpu.h"

#include "common/kvlanguage.h"
#include "mainwindow/kvcputooltip.h"
#include "mainwindow/myprogressbar1.h"
#include "widgets/kvscreenfit.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int TextCpuCaption = 932;
constexpr int RefreshMs = 1000;

} // namespace

Widget_Cpu::Widget_Cpu(QWidget* parent)
    : Widget_Cpu(&KvCpuTimes::readSystem, parent)
{
}

Widget_Cpu::Widget_Cpu(TimesSource source, QWidget* parent)
    : QFrame(parent)
    , m_source(std::move(source))
{
    // Must run first: it installs the horizontal layout that the cast below relies on, and the bar
    // is then added to the right of the caption.
    buildForm();
    m_pBar = new myProgressBar1(this);
    m_pBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    static_cast<QHBoxLayout*>(layout())->addWidget(m_pBar);
    m_pToolTip = new KvCpuToolTip(this);
    // At least the meter's width; wider where its texts need it.
    m_pToolTip->setMinimumWidth(width() + 5);

    // Fills the labels at once; otherwise they would stay empty until the first tick a second
    // later.
    xytimerUpDate();
    m_previous = m_source();
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(RefreshMs);
    connect(m_pTimer, &QTimer::timeout, this, &Widget_Cpu::xytimerUpDate);
    connect(m_pTimer, &QTimer::timeout, this, &Widget_Cpu::cpuUpDate);
    m_pTimer->start();
}

void Widget_Cpu::buildForm()
{
    setObjectName(QStringLiteral("Widget_Cpu"));
    setFixedSize(180, 38);
    auto* row = new QHBoxLayout(this);
    // Time, caption and bar fill the 180 px with no room to spare for the style's margins.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(column->contentsMargins().left(), 0, column->contentsMargins().right(), 0);
    // This expanding spacer and its twin at the end of the column keep the two labels centred
    // vertically.
    column->addItem(new QSpacerItem(70, 13, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QFont timeFont(QStringLiteral("Arial"), 11);
    m_pLbTime = new QLabel(this);
    m_pLbTime->setObjectName(QStringLiteral("m_pLbTime"));
    m_pLbTime->setFixedSize(76, 17);
    m_pLbTime->setFont(timeFont);
    m_pLbTime->setAlignment(Qt::AlignCenter);
    m_pLbTime->setStyleSheet(QStringLiteral("QLabel{font:14px;}"));
    column->addWidget(m_pLbTime);

    m_pLbDate = new QLabel(this);
    m_pLbDate->setObjectName(QStringLiteral("m_pLbDate"));
    m_pLbDate->setFixedSize(76, 17);
    m_pLbDate->setAlignment(Qt::AlignCenter);
    m_pLbDate->setStyleSheet(QStringLiteral("QLabel{font:11px;}"));
    column->addWidget(m_pLbDate);
    column->addItem(new QSpacerItem(70, 13, QSizePolicy::Minimum, QSizePolicy::Expanding));
    row->addLayout(column);

    m_pCaption = new QLabel(this);
    m_pCaption->setObjectName(QStringLiteral("Cpu_label"));
    m_pCaption->setFont(QFont(QStringLiteral("Arial"), 10));
    m_pCaption->setStyleSheet(QStringLiteral("QLabel{font:13px;}"));
    m_pCaption->setText(KVLanguage::text(TextCpuCaption));
    row->addWidget(m_pCaption);
}

QString Widget_Cpu::timeText() const
{
    return m_pLbTime->text();
}

QString Widget_Cpu::dateText() const
{
    return m_pLbDate->text();
}

void Widget_Cpu::xytimerUpDate()
{
    // Read once for both labels, so that time and date belong to the same moment even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    m_pLbTime->setText(now.toString(QStringLiteral("hh:mm:ss ")));
    m_pLbDate->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
}

void Widget_Cpu::cpuUpDate()
{
    const KvCpuTimes current = m_source();
    int load = 0;
    // When no load can be computed from the two samples, the old sample, load and bar all stay,
    // and the next tick compares over the longer span.
    if (!KvCpuTimes::loadBetween(m_previous, current, &load))
        return;
    m_previous = current;
    m_load = load;
    m_pBar->setValue(load);
    m_pBar->repaint();
}

void Widget_Cpu::enterEvent(QEnterEvent* event)
{
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // Refreshed before its size is asked for, so that the hint matches the texts about to be
    // shown.
    m_pToolTip->refresh();
    const QSize size = m_pToolTip->sizeHint().expandedTo(QSize(width() + 5, 0));
    // Directly below the meter and 5 px to its left: a meter at (1000, 0) with its fixed size of
    // 180 by 38 puts the tip at (995, 38), at least 185 px wide.
    QRect place(QPoint(topLeft.x() - 5, topLeft.y() + height()), size);
    if (const QScreen* shown = screen())
        place = KvScreenFit::fitted(place, shown->availableGeometry());
    m_pToolTip->setGeometry(place);
    m_pToolTip->show();
    QFrame::enterEvent(event);
}

void Widget_Cpu::leaveEvent(QEvent* event)
{
    m_pToolTip->hide();
    QFrame::leaveEvent(event);
}
