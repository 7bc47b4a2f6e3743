/*
 * Sets up a borderless scroll area that shows no vertical bar and does not scroll by wheel or keys
 * itself.
 */
#include "mainwindow/kvscrollarea.h"

#include <QKeyEvent>
#include <QWheelEvent>

KvScrollArea::KvScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The leading dot matches this class but not its subclasses.
    setStyleSheet(QStringLiteral(".KvScrollArea { border: none; }"));
}

void KvScrollArea::wheelEvent(QWheelEvent* event)
{
    // An ignored event is passed on to the parent widget, which can then act on it.
    event->ignore();
}

void KvScrollArea::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}
