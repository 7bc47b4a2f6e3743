/*
 * Draws one map object as an icon with its name, puts alarm icons beside it and reports left
 * clicks by signals. Icon and name are painted on a child widget from an event filter, so a change
 * of name, colour or selection has to update that child. One timer blinks the alarm icons by
 * swapping their pixmaps; whether they are visible is decided apart from that, when an alarm is
 * shown, hidden or cleared.
 */
#include "emap/widget_emap_object.h"

#include "alarm/model_alarm.h"
#include "common/model_servicelocator.h"
#include "emap/kvemap.h"
#include "emap/kvemapcolors.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// Indexed by alarm type in showAlarm() and by 0 to 2 in AlarmLightFlicke(), so this order, the
// order of the label arrays and the alarm type values have to agree.
const char* const kAlarmIcons[] = { "emap-alarm-motion", "emap-alarm-io", "emap-alarm-videoLoss" };

QPixmap alarmIcon(int type)
{
    return QPixmap(Model_ServiceLocator::iconPath(QLatin1String(kAlarmIcons[type])));
}

} // namespace

Widget_emap_Object::Widget_emap_Object(KVEmapObject* object, QWidget* parent)
    : QWidget(parent)
    , m_object(object)
{
    setObjectName(QStringLiteral("Widget_emap_Object"));
    m_Emapobject = new QWidget(this);
    m_Emapobject->setObjectName(QStringLiteral("m_Emapobject"));
    m_Emapobject->setGeometry(0, 0, 60, 60);
    m_Emapobject->setFixedSize(60, 60);
    const char* names[] = { "m_motion", "m_inputIO", "m_videoloss" };
    QLabel** labels[] = { &m_motion, &m_inputIO, &m_videoloss };
    // The labels stack at x 60, just right of the icon area, with y at 0, 20 and 40. At the normal
    // width of 60 they lie outside the widget, which is why showAlarm() widens it.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(names[i]));
        label->setGeometry(60, i * 20, 20, 20);
        label->setFixedSize(20, 20);
        label->setScaledContents(true);
        label->hide();
        *labels[i] = label;
    }
    setFixedHeight(60);
    setFixedWidth(60);
    if (m_object) {
        m_displayName = m_object->Name;
        m_textColor = KVEmapColors::colorOf(m_object->ColorName);
    } else {
        m_textColor = QColor(Qt::black);
    }
    m_Emapobject->installEventFilter(this);
    m_blinkTimer = new QTimer(this);
    connect(m_blinkTimer, &QTimer::timeout, this, &Widget_emap_Object::AlarmLightFlicke);
    m_blinkTimer->start(m_blinkInterval);
    refreshToolTip();
}

Widget_emap_Object::~Widget_emap_Object()
{
    m_blinkTimer->stop();
}

void Widget_emap_Object::select()
{
    m_selected = true;
    update();
    m_Emapobject->update();
}

void Widget_emap_Object::unselect()
{
    m_selected = false;
    update();
    m_Emapobject->update();
}

void Widget_emap_Object::setTextColor(const QColor& color)
{
    m_textColor = color;
    m_Emapobject->update();
}

void Widget_emap_Object::setDisplayName(const QString& name)
{
    m_displayName = name;
    m_Emapobject->update();
}

QString Widget_emap_Object::drawnName() const
{
    // Eight characters fit under the icon; a longer name shows its first five and "...".
    if (m_displayName.size() <= 8)
        return m_displayName;
    // "Entrance" has eight characters and is drawn whole; "Warehouse" has nine and becomes
    // "Wareh...".
    return m_displayName.left(5) + QStringLiteral("...");
}

void Widget_emap_Object::refreshToolTip()
{
    // Takes the record's name, not the previewed one, so it has to be called again after the
    // record is renamed.
    m_Emapobject->setToolTip(m_object ? m_object->Name : QString());
}

QLabel* Widget_emap_Object::alarmLabel(int type) const
{
    switch (type) {
    case KVAlarmTypeMotion:
        return m_motion;
    case KVAlarmTypeInput:
        return m_inputIO;
    case KVAlarmTypeVideoLoss:
        return m_videoloss;
    default:
        return nullptr;
    }
}

void Widget_emap_Object::setBlinkInterval(int msec)
{
    m_blinkInterval = msec;
    // A timer stopped by clearAlarm() stays stopped; the new interval then applies from the next
    // showAlarm().
    if (m_blinkTimer->isActive())
        m_blinkTimer->start(m_blinkInterval);
}

void Widget_emap_Object::showAlarm(Model_Alarm* alarm)
{
    if (!alarm)
        return;
    // The three values go into one arg() call, so a "%1" inside the state text is not replaced in
    // turn.
    const QString tip = QStringLiteral("AlarmTime : %1  \nAlarmType : %2\nAlarmInfo  : %3")
                            .arg(alarm->time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                                alarm->typeName(), alarm->stateText);
    if (QLabel* label = alarmLabel(alarm->type)) {
        label->setPixmap(alarmIcon(alarm->type));
        label->setProperty("kvHadPixmap", true);
        label->setToolTip(tip);
        label->show();
        label->repaint();
    }
    setFixedWidth(100);
    // Restarting gives the fresh icon a full interval before the first tick empties it.
    m_blinkTimer->start(m_blinkInterval);
    update();
}

void Widget_emap_Object::hideAlarmIcons()
{
    for (QLabel* label : { m_motion, m_inputIO, m_videoloss })
        label->hide();
    setFixedWidth(60);
    update();
}

void Widget_emap_Object::clearAlarm()
{
    setFixedWidth(60);
    for (QLabel* label : { m_motion, m_inputIO, m_videoloss }) {
        label->setPixmap(QPixmap());
        label->setProperty("kvHadPixmap", true);
        label->repaint();
        label->hide();
    }
    m_blinkTimer->stop();
}

void Widget_emap_Object::AlarmLightFlicke()
{
    QLabel* labels[] = { m_motion, m_inputIO, m_videoloss };
    // Each label toggles on its own: a set pixmap is emptied, and an emptied one is reloaded on
    // the next tick. A label that never had one is only marked on its first tick and gets its icon
    // on the second.
    for (int type = 0; type < 3; ++type) {
        QLabel* label = labels[type];
        if (label->pixmap().isNull()) {
            // Empty (or never set): the icon comes back.
            if (label->property("kvHadPixmap").toBool()) {
                label->setFixedSize(20, 20);
                label->setPixmap(alarmIcon(type));
            } else {
                label->setPixmap(QPixmap());
                label->setProperty("kvHadPixmap", true);
            }
        } else {
            label->setPixmap(QPixmap());
        }
    }
}

bool Widget_emap_Object::eventFilter(QObject* watched, QEvent* event)
{
    // Qt allows painting on a widget only while its paint event is being handled, which is when
    // this filter runs.
    if (watched == m_Emapobject && event->type() == QEvent::Paint)
        paintIconArea();
    return QWidget::eventFilter(watched, event);
}

void Widget_emap_Object::paintIconArea()
{
    QPainter painter(m_Emapobject);
    painter.save();
    painter.setPen(m_textColor);
    const QRect area = m_Emapobject->rect();
    // In the 60 by 60 area right() and bottom() are 59, so the marks start at x 10 and 44 and at y
    // 0 and 39.
    if (m_selected) {
        painter.drawRect(area.left() + 10, area.top(), 4, 4);
        painter.drawRect(area.right() - 15, area.top(), 4, 4);
        painter.drawRect(area.left() + 10, area.bottom() - 20, 4, 4);
        painter.drawRect(area.right() - 15, area.bottom() - 20, 4, 4);
    }
    if (m_object) {
        const char* icon = m_object->Type == KVEmapObject::Channel ? "emap-hotspot"
            : m_object->Type == KVEmapObject::HotRegion            ? "emap-hot-region"
                                                                   : nullptr;
        if (icon)
            painter.drawPixmap(
                QRect(15, 5, 30, 30), QPixmap(Model_ServiceLocator::iconPath(QLatin1String(icon))));
        painter.drawText(QRect(0, 40, NameWidth, 20), Qt::AlignHCenter | Qt::TextSingleLine, drawnName());
    }
    painter.restore();
}

void Widget_emap_Object::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Cleared before the signal, so a listener already finds the alarm gone.
    if (m_inEditMode && !m_inEditMode())
        clearAlarm();
    emit eMapObjectPress();
    event->accept();
}

void Widget_emap_Object::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Qt has already sent a press for the first click of the pair, so eMapObjectPress comes before
    // this. The base class is not called, since its handler calls mousePressEvent() and would emit
    // that signal again.
    emit eMapObjectDBPress();
    event->accept();
}
