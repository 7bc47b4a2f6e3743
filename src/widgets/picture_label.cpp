/*
 * Emits openFileReq() for a press of any button, then ignores the event so that it goes on to the
 * parent widget.
 */
#include "widgets/picture_label.h"

#include <QMouseEvent>

Picture_label::Picture_label(QWidget* parent)
    : QLabel(parent)
{
}

void Picture_label::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT openFileReq();
    event->ignore();
}
