#include "kvdeliveryrelay.h"
#include "kvhandover.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {
std::atomic<void (*)(KVDeliveryEnvelope*)> g_reroute { nullptr };
}

KVDeliveryEnvelope::KVDeliveryEnvelope(QEvent* e, const QPointer<QObject>& r, const KVDeliveryGatePtr& g)
    : QEvent(envelopeType())
    , event(e)
    , receiver(r)
    , gate(g)
{
    // Posted to the receiver's thread once built; its event goes with it.
    kvHandOver(this);
}

KVDeliveryEnvelope::~KVDeliveryEnvelope()
{
    // Also when Qt discards it undelivered, on whichever thread drops the queue.
    kvTakeOver(this);
}

QEvent::Type KVDeliveryEnvelope::envelopeType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

KVDeliveryRelay::KVDeliveryRelay(QObject* parent)
    : QObject(parent)
{
}

KVDeliveryRelay::~KVDeliveryRelay() = default;

void KVDeliveryRelay::setRerouter(void (*reroute)(KVDeliveryEnvelope*))
{
    g_reroute = reroute;
}

bool KVDeliveryRelay::event(QEvent* e)
{
    if (e->type() != KVDeliveryEnvelope::envelopeType())
        return QObject::event(e);
    kvTakeOver(e);
    deliver(static_cast<KVDeliveryEnvelope*>(e));
    return true;
}

void KVDeliveryRelay::deliver(KVDeliveryEnvelope* envelope)
{
    QMutexLocker locker(&envelope->gate->mutex);
    if (!envelope->gate->open)
        return;
    QObject* receiver = envelope->receiver.data();
    if (!receiver)
        return;
    if (receiver->thread() != QThread::currentThread()) {
        // The receiver was moved to another thread after the request: send the envelope on.
        locker.unlock();
        if (auto reroute = g_reroute.load()) {
            auto* forwarded
                = new KVDeliveryEnvelope(envelope->event.release(), envelope->receiver, envelope->gate);
            reroute(forwarded);
        }
        return;
    }
    QCoreApplication::sendEvent(receiver, envelope->event.get());
}
