#pragma once

#include "kvdeliverygate.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <memory>

// Carries one library event to the relay of the receiver's thread.
class KVDeliveryEnvelope : public QEvent
{
public:
    KVDeliveryEnvelope(QEvent* event, const QPointer<QObject>& receiver, const KVDeliveryGatePtr& gate);
    ~KVDeliveryEnvelope() override;

    static QEvent::Type envelopeType();

    std::unique_ptr<QEvent> event;
    QPointer<QObject> receiver;
    KVDeliveryGatePtr gate;
};

// Lives in a receiver's thread and hands each envelope's event to its receiver there, but only
// while the receiver exists and the handle's gate is open. This is what makes "no event after
// the stop call returned" hold for events that were already queued.
class KVDeliveryRelay : public QObject
{
    Q_OBJECT

public:
    explicit KVDeliveryRelay(QObject* parent = nullptr);
    ~KVDeliveryRelay() override;

    bool event(QEvent* e) override;

    // Set when the relay's receiver moved to another thread; used to route the envelope on.
    static void setRerouter(void (*reroute)(KVDeliveryEnvelope* envelope));

private:
    void deliver(KVDeliveryEnvelope* envelope);
};
