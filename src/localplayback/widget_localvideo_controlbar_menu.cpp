/*
 * Keeps the two button lists and hands them to the base popup's layout in the same call, so both
 * change together.
 */
#include "localplayback/widget_localvideo_controlbar_menu.h"

Widget_LocalVideo_Controlbar_Menu::Widget_LocalVideo_Controlbar_Menu(
    QWidget* parent, const QList<QWidget*>& left, const QList<QWidget*>& right)
    : KvControlbarPopup(parent)
{
    setButtons(left, right);
}

void Widget_LocalVideo_Controlbar_Menu::setButtons(const QList<QWidget*>& left, const QList<QWidget*>& right)
{
    m_leftButtons = left;
    m_rightButtons = right;
    layOutButtons(m_leftButtons, m_rightButtons);
}
