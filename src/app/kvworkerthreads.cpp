#include "app/kvworkerthreads.h"

#include "common/kvblockingcall.h"

#include <QThread>

KvWorkerThreads::KvWorkerThreads(QObject* parent)
    : QObject(parent)
{
}

KvWorkerThreads::~KvWorkerThreads()
{
    joinAll();
}

QThread* KvWorkerThreads::start(QObject* worker, const char* startSlot, const char* quitSlot)
{
    // A worker that already runs on a thread of another owner stays that owner's to quit and
    // end: moving it would fail, and this thread's end would delete it under its owner.
    if (worker->thread() != thread())
        return nullptr;
    auto* thread = new QThread;
    const QByteArray slot(startSlot);
    connect(thread, &QThread::started, worker, [worker, slot] { QMetaObject::invokeMethod(worker, slot.constData()); });
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    worker->moveToThread(thread);
    m_workers.append({worker, QByteArray(quitSlot)});
    m_threads.append(thread);
    thread->start(QThread::InheritPriority);
    return thread;
}

void KvWorkerThreads::addQuitOnly(QObject* worker, const char* quitSlot)
{
    m_workers.append({worker, QByteArray(quitSlot)});
}

void KvWorkerThreads::quitAll()
{
    for (const Worker& worker : std::as_const(m_workers)) {
        QObject* object = worker.object.data();
        if (!object)
            continue;
        QThread* thread = object->thread();
        // Blocking on a worker that lives on this thread (or on a stopped one) would never end.
        const bool elsewhere = thread != QThread::currentThread() && thread && thread->isRunning();
        const QByteArray slot = worker.quitSlot;
        const auto quit
            = [object, slot] { QMetaObject::invokeMethod(object, slot.constData(), Qt::DirectConnection); };
        if (elsewhere)
            kvBlockingCall(object, quit);
        else
            quit();
    }
}

void KvWorkerThreads::joinAll()
{
    const QList<QThread*> threads = std::exchange(m_threads, {});
    for (QThread* thread : threads) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}
