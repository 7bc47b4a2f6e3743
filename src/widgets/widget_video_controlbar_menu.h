#pragma once

#include "widgets/kvcontrolbarpopup.h"

#include <QList>

class QToolButton;

// The popup of a video tile's control bar: one row of the buttons the bar has no room for.
// A Qt::Popup window, so a click anywhere outside closes it.
class Widget_Video_Controlbar_Menu : public KvControlbarPopup
{
    Q_OBJECT

public:
    Widget_Video_Controlbar_Menu(
        QWidget* parent, const QList<QToolButton*>& first, const QList<QToolButton*>& second);

    // Takes the buttons over (each list only when it changed) and lays the popup out again.
    void setButtons(const QList<QToolButton*>& first, const QList<QToolButton*>& second);
    // One row of all buttons; 30 high when it holds any, as wide as the buttons plus spacing.
    void relayout();

    QList<QToolButton*> firstButtons() const { return m_firstButtons; }
    QList<QToolButton*> secondButtons() const { return m_secondButtons; }

private:
    QList<QToolButton*> m_firstButtons;
    QList<QToolButton*> m_secondButtons;
};
