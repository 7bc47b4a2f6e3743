#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QThread;

// The main window's background workers, each on a thread of its own. The threads are kept so
// that the shutdown can quit and join them: a worker still running while the process tears
// down its services would write into what is being deleted.
class KvWorkerThreads : public QObject
{
    Q_OBJECT

public:
    explicit KvWorkerThreads(QObject* parent = nullptr);
    // Joins what quitAll() has not.
    ~KvWorkerThreads() override;

    // Moves the parentless worker onto a new thread and starts it: the thread's start runs
    // startSlot, its end deletes the worker; quitAll() runs quitSlot. Slots are given as
    // SLOT()-less method names, e.g. "doWork". A worker already on another thread (another
    // window's) is left alone: nullptr.
    QThread* start(QObject* worker, const char* startSlot, const char* quitSlot);
    // A worker that runs its own thread (the log writer): only its quit slot is called here.
    void addQuitOnly(QObject* worker, const char* quitSlot);

    int threadCount() const { return m_threads.size(); }

public Q_SLOTS:
    // Runs each worker's quit slot on the worker's thread and waits until it has returned.
    void quitAll();
    // Ends and joins every thread started here.
    void joinAll();

private:
    struct Worker
    {
        QPointer<QObject> object;
        QByteArray quitSlot;
    };
    QList<Worker> m_workers;
    QList<QThread*> m_threads;
};
