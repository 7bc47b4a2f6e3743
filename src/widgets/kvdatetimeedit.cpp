/*
 * Divides mouse presses between the inherited editor and the popup. The popup is loaded with the
 * current time and date before it shows, and its confirmed value is set here before
 * dateChangeEvent goes out, so receivers already read the new value.
 */
#include "widgets/kvdatetimeedit.h"

#include "widgets/kvcalendar.h"
#include "widgets/kvdatetimeeditpopup.h"

#include <QMouseEvent>
#include <QTimeEdit>

KvDateTimeEdit::KvDateTimeEdit(QWidget* parent)
    : QDateTimeEdit(parent)
    , m_pPopup(std::make_unique<KvDateTimeEditPopup>())
{
    connect(m_pPopup.get(), &KvDateTimeEditPopup::currentDateTimeChanged, this,
        &KvDateTimeEdit::currentDateTimeChanged);
}

KvDateTimeEdit::~KvDateTimeEdit() = default;

void KvDateTimeEdit::currentDateTimeChanged(const QDateTime& datetime)
{
    setDateTime(datetime);
    Q_EMIT dateChangeEvent(datetime);
}

void KvDateTimeEdit::mousePressEvent(QMouseEvent* event)
{
    // In a field 150 wide, x up to 132 goes to the editor and 133 to 149, the last 17 pixels, to
    // the popup.
    if (event->position().toPoint().x() <= width() - ArrowZoneWidth - 1) {
        QDateTimeEdit::mousePressEvent(event);
        return;
    }
    const QDateTime hidden = m_pPopup->hideTime();
    // An invalid hide time means the popup has not been hidden yet, so the first press opens it.
    if (hidden.isValid() && hidden.msecsTo(QDateTime::currentDateTime()) <= ReopenGuardMs)
        return;
    m_pPopup->setGeometry(QRect(mapToGlobal(QPoint(0, height())), QSize(323, 238)));
    m_pPopup->timeEdit()->setTime(time());
    m_pPopup->calendar()->setDate(date());
    m_pPopup->show();
}
