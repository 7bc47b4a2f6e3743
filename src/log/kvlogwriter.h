#pragma once

#include "log/kvlogstruct.h"

#include <QList>
#include <QObject>

class QThread;

// Stores log records off the GUI thread. Records queue up in arrival order and are written
// once a second; an urgent record (the log search's own entry) has the whole queue written at
// once, itself last, and is answered with wrLogComplete().
//
// Life: created on the GUI thread, where records emitted meanwhile (the login at start-up) wait
// in the queue; startThread() moves it onto a thread of its own, whose first tick stores them.
// wmQuit() stores the queue and stops the ticks; records that still arrive afterwards (the exit
// entry written at shutdown) are stored as they come. stopThread() does all that and ends the
// thread, so nothing queued is lost when the process ends.
class KVLogWriter : public QObject
{
    Q_OBJECT

public:
    explicit KVLogWriter(QObject* parent = nullptr);
    // Records never handed to the database are deleted unstored.
    ~KVLogWriter() override;

    // The writer every KVLog entry goes to; made on first use, lives to the end of the process.
    static KVLogWriter* instance();

    // Hosting the writer's thread (GUI thread only). startThread moves instance() onto a new
    // thread and starts it; nothing when it already runs. stopThread stores everything queued,
    // brings the writer back to the calling thread, quits and joins the thread; from then on
    // every record is stored as soon as it arrives. Both may be called again.
    static void startThread();
    static void stopThread();
    static bool isThreadRunning();

    int pendingCount() const { return m_queue.size(); }

Q_SIGNALS:
    void wrLogComplete();

public Q_SLOTS:
    // Takes ownership of the record.
    void writeLogs(KVLogStruct* ls);
    // Starts the one-second ticks on the thread the writer lives on.
    void doWork();
    // Stores the queue and stops the ticks; later records are stored as they arrive.
    void wmQuit();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void storeQueue();
    void retryLater();

    QList<KVLogStruct*> m_queue;
    int m_timerId = 0;
    bool m_quit = false;
};
