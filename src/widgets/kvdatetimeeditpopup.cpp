/*
 * Builds the popup and joins a day from the calendar with a time from the time editor. A half hour
 * picked in the list is only written into the editor, which makes the editor the one source of the
 * time that is reported. Yes emits the result and hides the popup, and every hide is timestamped
 * so that the opener can recognise the press that caused it.
 */
#include "widgets/kvdatetimeeditpopup.h"

#include "common/kvlanguage.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvwidgetslog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
constexpr int TextTimeTitle = 672;
constexpr int TextYes = 1490;
} // namespace

KvDateTimeEditPopup::KvDateTimeEditPopup(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("KvDateTimeEditPopup"));

    // The calendar is laid out in the popup, which then owns it.
    m_pCalendar = new KvCalendar(QDate::currentDate(), true, false, nullptr);

    m_pTitle = new QLabel(KVLanguage::text(TextTimeTitle));
    m_pTitle->setFixedHeight(28);
    m_pTitle->setObjectName(QStringLiteral("title"));

    m_pTimeList = new QListWidget();
    // Without a focus policy the list leaves the keyboard focus where it is; a click still changes
    // its current item.
    m_pTimeList->setFocusPolicy(Qt::NoFocus);
    QTime halfHour(0, 0, 0, 0);
    // 48 steps of 1800 seconds cover the day from 00:00 to 23:30; the last addSecs() wraps to
    // midnight and is not listed.
    for (int item = 0; item < 48; ++item) {
        m_pTimeList->addItem(halfHour.toString(QStringLiteral("hh:mm")));
        halfHour = halfHour.addSecs(1800);
    }

    m_pTimeEdit = new QTimeEdit();
    m_pTimeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    m_pFrame = new QFrame();
    m_pFrame->setFixedHeight(200);
    m_pFrame->setObjectName(QStringLiteral("frame"));

    m_pYesButton = new QPushButton(KVLanguage::text(TextYes));
    m_pYesButton->setFixedHeight(25);
    m_pYesButton->setObjectName(QStringLiteral("pushbutton"));

    auto* frameLayout = new QVBoxLayout(m_pFrame);
    frameLayout->setContentsMargins(3, 1, 3, 3);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(m_pTitle);
    frameLayout->addWidget(m_pTimeList);
    frameLayout->addWidget(m_pTimeEdit);

    auto* pickRow = new QHBoxLayout();
    pickRow->addWidget(m_pCalendar);
    pickRow->addWidget(m_pFrame);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_pYesButton);

    auto* popupLayout = new QVBoxLayout(this);
    popupLayout->setContentsMargins(4, 4, 4, 4);
    // The calendar, the frame and the button were created without a parent; they become children
    // of the popup when their rows join its layout.
    popupLayout->addLayout(pickRow);
    popupLayout->addLayout(buttonRow);
    setFixedSize(323, 238);

    connect(m_pTimeList, &QListWidget::currentItemChanged, this, &KvDateTimeEditPopup::currentItemChanged);
    connect(m_pYesButton, &QPushButton::clicked, this, &KvDateTimeEditPopup::yesResponse);
}

KvDateTimeEditPopup::~KvDateTimeEditPopup() = default;

void KvDateTimeEditPopup::currentItemChanged(QListWidgetItem* current, QListWidgetItem*)
{
    // The list reports null when it no longer has a current item; the edited time then stays.
    if (!current)
        return;
    // The half hour replaces hours and minutes; the seconds the operator typed stay.
    const QString text = current->text() + QLatin1Char(':') + QString::number(m_pTimeEdit->time().second());
    // The second is joined without padding, hence the single s: 09:30 with 5 seconds gives
    // "09:30:5".
    const QTime time = QTime::fromString(text, QStringLiteral("H:mm:s"));
    qCDebug(lcWidgets) << "picked time" << time;
    m_pTimeEdit->setTime(time);
}

void KvDateTimeEditPopup::yesResponse()
{
    // Only the first selected day counts. With none selected nothing is emitted, but the popup
    // still closes.
    const QList<QDate> dates = m_pCalendar->selectedDates();
    if (!dates.isEmpty()) {
        // Text and parser must keep the same format, as in "2024-3-5 9:05:00"; a change to one
        // alone would yield an invalid date and time. Milliseconds are dropped on the way.
        const QString text = dates.first().toString(QStringLiteral("yyyy-M-d")) + QLatin1Char(' ')
            + m_pTimeEdit->time().toString(QStringLiteral("H:mm:ss"));
        Q_EMIT currentDateTimeChanged(QDateTime::fromString(text, QStringLiteral("yyyy-M-d H:mm:ss")));
    }
    hide();
}

void KvDateTimeEditPopup::hideEvent(QHideEvent* event)
{
    // Taken in the hide event because both Yes and a click outside end up here.
    m_hideTime = QDateTime::currentDateTime();
    QFrame::hideEvent(event);
}
