#include "widgets/kvstackedwidget.h"

#include <QKeyEvent>

KvStackedWidget::KvStackedWidget(QWidget* parent)
    : QStackedWidget(parent)
{
}

void KvStackedWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        setFocus(Qt::OtherFocusReason);
        QWidget::keyPressEvent(event);
        return;
    }
    // Escape outside full screen is swallowed.
    if (!isFullScreen())
        return;
    setFocus(Qt::OtherFocusReason);
    // Back to a child widget of the window it was taken out of.
    setWindowFlags(Qt::SubWindow);
    if (QWidget* top = window(); top && top != this)
        top->show();
    showNormal();
}
