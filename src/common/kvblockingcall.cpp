/*
 * Runs a function on another object's thread by posting an event to a helper moved there, while
 * the caller sleeps on a semaphore. The Call lives on the caller's stack and stays valid because
 * kvBlockingCall cannot return before the release.
 */
#include "common/kvblockingcall.h"

#include "platform/adapter/kvhandover.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <semaphore>
#include <utility>

namespace {

const QEvent::Type runEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct Call
{
    std::function<void()> run;
    std::binary_semaphore finished { 0 };
};

// Lives on the target thread for one call, then goes with deleteLater (a thread that ends
// deletes what is left to delete on it).
class Runner final : public QObject
{
public:
    explicit Runner(Call* call)
        : m_call(call)
    {
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != runEvent)
            return QObject::event(event);
        kvTakeOver(this);
        Call* call = std::exchange(m_call, nullptr);
        call->run();
        deleteLater();
        // This must be the last use of call: once released, the caller may return and its stack
        // frame is gone.
        call->finished.release();
        return true;
    }

private:
    Call* m_call;
};

} // namespace

bool kvBlockingCall(QObject* context, std::function<void()> call)
{
    QThread* thread = context ? context->thread() : nullptr;
    if (!thread)
        return false;
    // Waiting here would deadlock, as this thread could not deliver the event it waits for.
    if (thread == QThread::currentThread()) {
        call();
        return true;
    }
    Call pending { std::move(call) };
    auto* runner = new Runner(&pending);
    runner->moveToThread(thread);
    kvHandOver(runner);
    QCoreApplication::postEvent(runner, new QEvent(runEvent));
    pending.finished.acquire();
    return true;
}
