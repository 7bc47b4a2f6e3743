#pragma once

#include <QMutexLocker>

#include <memory>
#include <mutex>

// Shared between a handle and every event queued for it. Closing the gate (under its mutex)
// guarantees that nothing of that handle is delivered afterwards: delivery holds the same mutex
// while it checks the gate and hands the event over. The mutex is recursive because a receiver
// may stop the handle from inside its own event handler. A standard mutex: the thread sanitizer
// sees its locking, which QRecursiveMutex does inside Qt's own uninstrumented library.
struct KVDeliveryGate
{
    std::recursive_mutex mutex;
    bool open = true;

    void close()
    {
        QMutexLocker locker(&mutex);
        open = false;
    }
};

using KVDeliveryGatePtr = std::shared_ptr<KVDeliveryGate>;
