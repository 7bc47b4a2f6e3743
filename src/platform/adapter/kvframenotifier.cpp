#include "kvframenotifier.h"

#include <QCoreApplication>
#include <QEvent>

KVFrameNotifier::KVFrameNotifier(std::function<void()> deliver)
    : m_deliver(std::move(deliver))
{
}

QEvent::Type KVFrameNotifier::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void KVFrameNotifier::frameReady()
{
    if (!m_pending.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(eventType()));
}

bool KVFrameNotifier::event(QEvent* e)
{
    if (e->type() != eventType())
        return QObject::event(e);
    // Cleared before the windows are collected: a picture published from now on queues a new
    // event, one published before is collected now.
    m_pending = false;
    if (m_deliver)
        m_deliver();
    return true;
}
