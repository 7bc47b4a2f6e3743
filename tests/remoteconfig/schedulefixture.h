#pragma once

// Shared by the week schedule and network page tests: a page built on its own against a
// logged-in recorder, and a counter of the change notices a page receives.

#include "olderpagesfixture.h"

#include "remoteconfig/frame/paramtracking.h"

#include <QMouseEvent>

#include <cstring>

namespace ScheduleTest {

// A context of a logged-in device, with the recorder's device information.
inline void fillContext(RemoteDeviceContext& context, KVDevice* device, const QString& id)
{
    context.handle = device->handle();
    const QByteArray info = KVAdapterControl::deviceInfo(id);
    std::memcpy(&context.info, info.constData(), size_t(qMin<qsizetype>(info.size(), sizeof context.info)));
}

// Counts the change notices posted to a page.
class ChangeCounter : public QObject
{
public:
    explicit ChangeCounter(QObject* page) { page->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == ParamTracking::ParamChangedEventType)
            ++count;
        return false;
    }
};

// Mouse events as the board gets them from a user.
inline void sendMouse(
    QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void click(QWidget* board, const QPoint& at)
{
    sendMouse(board, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(board, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

inline void drag(QWidget* board, const QPoint& from, const QPoint& to)
{
    sendMouse(board, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(board, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(board, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(board, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

} // namespace ScheduleTest
