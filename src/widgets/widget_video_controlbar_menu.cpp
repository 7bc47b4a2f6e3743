/*
 * Keeps the popup's two button lists and passes them to the base class, which arranges them.
 */
#include "widgets/widget_video_controlbar_menu.h"

#include <QToolButton>

Widget_Video_Controlbar_Menu::Widget_Video_Controlbar_Menu(
    QWidget* parent, const QList<QToolButton*>& first, const QList<QToolButton*>& second)
    : KvControlbarPopup(parent)
    , m_firstButtons(first)
    , m_secondButtons(second)
{
    relayout();
}

void Widget_Video_Controlbar_Menu::setButtons(
    const QList<QToolButton*>& first, const QList<QToolButton*>& second)
{
    if (first != m_firstButtons)
        m_firstButtons = first;
    if (second != m_secondButtons)
        m_secondButtons = second;
    // Runs even when both lists are unchanged, because the bar has made itself the buttons' parent
    // again before it calls setButtons.
    relayout();
}

void Widget_Video_Controlbar_Menu::relayout()
{
    // A list of QToolButton pointers does not convert to one of QWidget pointers, so the pointers
    // are copied.
    layOutButtons(QList<QWidget*>(m_firstButtons.cbegin(), m_firstButtons.cend()),
        QList<QWidget*>(m_secondButtons.cbegin(), m_secondButtons.cend()));
}
