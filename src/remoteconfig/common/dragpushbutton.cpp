/*
 * Gives a schedule cell its size and replaces QPushButton's mouse handlers without calling them,
 * so a click here leaves the checked state for other code to set.
 */
#include "remoteconfig/common/dragpushbutton.h"

#include <QMouseEvent>

DragPushButton::DragPushButton(QWidget* parent)
    : QPushButton(parent)
{
    setCheckable(true);
    setFixedSize(20, 20);
}

void DragPushButton::mousePressEvent(QMouseEvent* event)
{
    if (paramTrackingState().tracking)
        ParamTracking::reportChange(this);
    event->ignore();
}

void DragPushButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void DragPushButton::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}
