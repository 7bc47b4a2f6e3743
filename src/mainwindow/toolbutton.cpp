/*
 * Turns mouse entry into a signal carrying the button itself, then lets the base class do its
 * normal enter handling.
 */
#include "mainwindow/toolbutton.h"

ToolButton::ToolButton(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("kvtoolbutton"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void ToolButton::enterEvent(QEnterEvent* event)
{
    Q_EMIT mouseEnter(this);
    QToolButton::enterEvent(event);
}
