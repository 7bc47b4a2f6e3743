#pragma once

#include "widgets/widget_dialogbase.h"

#include <QHash>

class QAbstractButton;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QToolButton;

// Qt's moc needs the name the signals carry; the platform's unsigned word.
using UINT = unsigned int;

// The dialog body with which the operator steers the pan-tilt-zoom camera of one live channel:
// a direction pad, zoom, focus and iris buttons, a speed slider, automatic scan, 255 presets with
// call, set and clear, and the camera's cruise. The panel never talks to a device: every action
// is one emission of one of its three requests, which its host turns into one PTZ call on the
// channel it serves. A host creates one panel, without parent, for its whole life and shows it
// in a Dialog_Base of its own.
class Widget_MainView_PTZ : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_MainView_PTZ(QWidget* parent = nullptr);
    ~Widget_MainView_PTZ() override;

Q_SIGNALS:
    // (command, action, speed): action 0 starts (button pressed), 1 stops (released); speed 0 to
    // 100. Moves 1 to 8, lens 11 to 16, automatic scan 21.
    void ptzNormalCtrlReq(UINT command, UINT action, UINT speed);
    // (zero-based row of the preset list, command): 91 set, 92 clear, 93 go to.
    void ptzPresetCtrlReq(UINT row, UINT command);
    // (action, number): 0 starts the cruise, 1 stops it; number is always 0.
    void ptzCruiseCtrlReq(UINT action, UINT number);

public Q_SLOTS:
    void slot_1(); // preset page
    void slot_2(); // cruise page
    void slot_4(); // speed minus
    void slot_5(); // speed plus
    void presetPlay();
    void presetedit();
    void presetDelete();
    void patternplay();
    void patternstop();
    void startOrStopAutoScan();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* padButton(const char* name, const char* icon);
    QToolButton* toolButton(const char* icon, int tipText);
    // The preset list's current row, -1 when none was chosen.
    int currentPresetRow() const;

    QSlider* m_pSpeedSlider = nullptr;
    QStackedWidget* m_pStackedWidget = nullptr;
    QTableWidget* m_pPresetTable = nullptr;
    // The press-and-hold buttons and the command word each sends.
    QHash<QObject*, UINT> m_commands;
};
