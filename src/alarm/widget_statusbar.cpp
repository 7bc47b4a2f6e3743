/*
 * Builds a fixed-height strip of six buttons and turns their clicks into signals, around three
 * switches: auto-hide, lists hidden and alarm sound. A click on a switch button flips its state,
 * swaps the icon and emits the new value; showing or hiding the lists is left to whoever listens.
 * setHide() and setAutoHide() let outside code drive the same state. Only the sound switch
 * outlives the object: it is read from the settings on construction and written back on
 * destruction.
 */
#include "alarm/widget_statusbar.h"

#include "alarm/kvalarmlogging.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QToolButton>

namespace {

QIcon themeIcon(const char* name)
{
    return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name)));
}

// The parent owns the button. Every button made here has the same object name, so one style sheet
// rule reaches them together.
QToolButton* makeToolButton(QWidget* parent, int tooltip, const char* icon)
{
    auto* button = new QToolButton(parent);
    button->setToolTip(KVLanguage::text(tooltip));
    button->setIconSize(QSize(20, 20));
    button->setObjectName(QStringLiteral("toolbutton"));
    button->setIcon(themeIcon(icon));
    return button;
}

} // namespace

Widget_StatusBar::Widget_StatusBar(bool autoHide, bool listsHidden, QWidget* parent)
    : QFrame(parent)
    , autoHide(autoHide)
    , listsHidden(listsHidden)
    , alarmSoundOn(storedAlarmSound())
{
    setObjectName(QStringLiteral("widget_statusbar"));
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(true);

    m_pAlarmButton = new QPushButton(KVLanguage::text(1167), this);
    m_pAlarmButton->setObjectName(QStringLiteral("Alarm"));
    m_pAlarmButton->setFixedSize(75, 25);
    m_pClearButton = makeToolButton(this, 1169, "clearinfo");
    m_pAutoHideButton = makeToolButton(this, 1170, autoHide ? "enableautohide" : "disableautohide");
    m_pMaxButton = makeToolButton(this, 1171, "statusbarmax");
    m_pHideButton = makeToolButton(this, 1172, listsHidden ? "statusbarshow" : "statusbarhide");
    m_pAlarmSoundButton = makeToolButton(this, 1173, alarmSoundOn ? "AlarmSoundOn" : "AlarmSoundOff");

    connect(m_pAlarmButton, &QPushButton::clicked, this, &Widget_StatusBar::btnAlarmClicked);
    connect(m_pClearButton, &QToolButton::clicked, this, &Widget_StatusBar::btnClearClicked);
    connect(m_pAutoHideButton, &QToolButton::clicked, this, &Widget_StatusBar::btnAutoHideClicked);
    connect(m_pMaxButton, &QToolButton::clicked, this, &Widget_StatusBar::btnMaxClicked);
    connect(m_pHideButton, &QToolButton::clicked, this, &Widget_StatusBar::btnHideClicked);
    connect(m_pAlarmSoundButton, &QToolButton::clicked, this, &Widget_StatusBar::btnAlarmSoundClicked);
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Without settings, or with neither flag set, the button is hidden explicitly, so showing the
    // bar later does not bring it back.
    if (!settings || !(settings->isObrant || settings->isKestrin))
        m_pAlarmSoundButton->hide();

    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setSpacing(3);
    m_pLayout->setContentsMargins(5, 0, 5, 0);
    auto* alarmLayout = new QHBoxLayout;
    alarmLayout->addWidget(m_pAlarmButton);
    m_pLayout->addLayout(alarmLayout);
    m_pLayout->addWidget(m_pClearButton);
    m_pLayout->addWidget(m_pAlarmSoundButton);
    m_pLayout->addStretch();
    m_pLayout->addWidget(m_pAutoHideButton);
    m_pLayout->addWidget(m_pMaxButton);
    m_pLayout->addWidget(m_pHideButton);

    // No click has happened yet, so the distributor is told the stored state directly; later
    // changes go out as AlarmSoundClicked.
    if (DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor())
        distributor->setAlarmSoundEnabled(alarmSoundOn);
}

Widget_StatusBar::~Widget_StatusBar()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // With no settings object the switch is not stored, and a change made in this session is lost.
    if (!settings)
        return;
    KVAppSettings::setValue(alarmSoundKey(), alarmSoundOn);
    settings->sync();
    qCDebug(lcAlarm) << "~~~" << settings->fileName() << alarmSoundOn;
}

QString Widget_StatusBar::alarmSoundKey()
{
    return QStringLiteral("function-customize/AlarmSound");
}

bool Widget_StatusBar::storedAlarmSound()
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Without settings the fallback is off.
    const bool factory = settings && settings->alarmSound;
    return KVAppSettings::value(alarmSoundKey(), factory).toBool();
}

void Widget_StatusBar::setDockButtonsVisible(bool visible)
{
    m_pAutoHideButton->setVisible(visible);
    m_pMaxButton->setVisible(visible);
    m_pHideButton->setVisible(visible);
}

// Emits HideClicked even when the state does not change. It does not look at maximised:
// setAutoHide() and btnAlarmClicked() test that before they call.
void Widget_StatusBar::setHide(bool hidden)
{
    m_pHideButton->setIcon(themeIcon(hidden ? "statusbarshow" : "statusbarhide"));
    listsHidden = hidden;
    emit HideClicked(hidden);
}

void Widget_StatusBar::setAutoHide(bool hidden)
{
    // With auto-hide off, or while maximised, the request is dropped and not made up for later.
    if (!maximised && autoHide)
        setHide(hidden);
}

void Widget_StatusBar::btnAlarmClicked()
{
    // While maximised the lists keep their state, but AlarmClicked still goes out.
    if (!maximised)
        setHide(!listsHidden);
    emit AlarmClicked();
}

void Widget_StatusBar::btnClearClicked()
{
    emit ClearClicked();
}

void Widget_StatusBar::btnAutoHideClicked()
{
    // Only the permission changes; the lists stay as they are until the next setAutoHide() call.
    autoHide = !autoHide;
    m_pAutoHideButton->setIcon(themeIcon(autoHide ? "enableautohide" : "disableautohide"));
    emit AutoHideClicked(autoHide);
}

void Widget_StatusBar::btnMaxClicked()
{
    emit MaxClicked();
}

void Widget_StatusBar::btnHideClicked()
{
    listsHidden = !listsHidden;
    m_pHideButton->setIcon(themeIcon(listsHidden ? "statusbarshow" : "statusbarhide"));
    emit HideClicked(listsHidden);
}

void Widget_StatusBar::btnAlarmSoundClicked()
{
    // The new value lives in memory until the destructor stores it.
    alarmSoundOn = !alarmSoundOn;
    m_pAlarmSoundButton->setIcon(themeIcon(alarmSoundOn ? "AlarmSoundOn" : "AlarmSoundOff"));
    emit AlarmSoundClicked(alarmSoundOn);
}
