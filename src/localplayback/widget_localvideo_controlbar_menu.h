#pragma once

#include "widgets/kvcontrolbarpopup.h"

#include <QList>

// The popup of a local playback tile's control bar: the buttons the bar has no room for, in one
// row. A Qt::Popup window, so a click anywhere outside closes it.
class Widget_LocalVideo_Controlbar_Menu : public KvControlbarPopup
{
    Q_OBJECT

public:
    Widget_LocalVideo_Controlbar_Menu(
        QWidget* parent, const QList<QWidget*>& left, const QList<QWidget*>& right);

    // Takes the buttons over and lays the popup out again: one row of the left list, then the
    // right one; 30 high when it holds any, as wide as the wider of the two lists.
    void setButtons(const QList<QWidget*>& left, const QList<QWidget*>& right);

    QList<QWidget*> leftButtons() const { return m_leftButtons; }
    QList<QWidget*> rightButtons() const { return m_rightButtons; }

private:
    QList<QWidget*> m_leftButtons;
    QList<QWidget*> m_rightButtons;
};
