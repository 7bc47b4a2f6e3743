/*
 * Hands the window frame three functions for working on the alarm dock through a plain QWidget
 * pointer. Each one casts the dock when it is called, so nothing about a particular dock is kept.
 */
#include "alarm/kvalarmdockaccess.h"

#include "alarm/kvdockwidget.h"
#include "alarm/widget_statusbar.h"
#include "mainwindow/window_base.h"

namespace {

// Null when the dock is null, of another class, or without a status bar of this type.
Widget_StatusBar* barOf(QWidget* dock)
{
    auto* frame = qobject_cast<KvDockWidget*>(dock);
    return frame ? qobject_cast<Widget_StatusBar*>(frame->barWidget()) : nullptr;
}

} // namespace

void KVAlarmDockAccess::install()
{
    Window_Base::AlarmDockAccess access;
    access.isBarHidden = [](QWidget* dock) {
        Widget_StatusBar* bar = barOf(dock);
        // A dock without a bar counts as not hidden.
        return bar && bar->isBarHidden();
    };
    access.leaveTab = [](QWidget* dock) {
        if (Widget_StatusBar* bar = barOf(dock)) {
            bar->setDockButtonsVisible(true);
            bar->maximised = false;
        }
    };
    access.contentWidget = [](QWidget* dock) -> QWidget* {
        auto* frame = qobject_cast<KvDockWidget*>(dock);
        return frame ? frame->contentWidget() : nullptr;
    };
    Window_Base::setAlarmDockAccess(access);
}
