#pragma once

#include <QFrame>

class QHBoxLayout;
class QPushButton;
class QToolButton;

// The alarm dock's bar: the Alarm button that shows or hides the lists, clear, the alarm
// arrival sound switch, and the auto-hide, maximise and show/hide buttons.
class Widget_StatusBar : public QFrame
{
    Q_OBJECT

public:
    Widget_StatusBar(bool autoHide, bool listsHidden, QWidget* parent = nullptr);
    // Stores the sound switch in the user settings, where the next start reads it.
    ~Widget_StatusBar() override;

    bool isBarHidden() const { return listsHidden; }
    void setDockButtonsVisible(bool visible);
    bool isAlarmSoundOn() const { return alarmSoundOn; }

    // The settings key of the sound switch, in the user settings and in "default.ini".
    static QString alarmSoundKey();
    // The sound switch as the user left it; the factory default when never switched.
    static bool storedAlarmSound();

    bool maximised = false;

Q_SIGNALS:
    void AlarmClicked();
    void ClearClicked();
    void AutoHideClicked(bool autoHide);
    void MaxClicked();
    void HideClicked(bool hidden);
    void AlarmSoundClicked(bool on);

public Q_SLOTS:
    void setHide(bool hidden);
    void setAutoHide(bool hidden);
    void btnAlarmClicked();
    void btnClearClicked();
    void btnAutoHideClicked();
    void btnMaxClicked();
    void btnHideClicked();
    void btnAlarmSoundClicked();

public:
    QHBoxLayout* m_pLayout = nullptr;
    QPushButton* m_pAlarmButton = nullptr;
    QToolButton* m_pClearButton = nullptr;
    QToolButton* m_pAutoHideButton = nullptr;
    QToolButton* m_pMaxButton = nullptr;
    QToolButton* m_pHideButton = nullptr;
    QToolButton* m_pAlarmSoundButton = nullptr;

private:
    bool autoHide = false;
    bool listsHidden = true;
    bool alarmSoundOn = false;
};
