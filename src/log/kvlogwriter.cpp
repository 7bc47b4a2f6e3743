#include "log/kvlogwriter.h"

#include "common/kvblockingcall.h"
#include "log/kvlogcategory.h"
#include "platform/adapter/kvhandover.h"

#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>

namespace {

constexpr int tickMs = 1000;

// The writer's thread while it runs; touched on the GUI thread only.
QThread* s_thread = nullptr;

} // namespace

KVLogWriter::KVLogWriter(QObject* parent)
    : QObject(parent)
{
}

KVLogWriter::~KVLogWriter()
{
    if (!m_queue.isEmpty())
        qCWarning(lcLog) << m_queue.size() << "log records were never stored";
    qDeleteAll(m_queue);
}

KVLogWriter* KVLogWriter::instance()
{
    // Never deleted: at process exit it may still belong to its own thread.
    static KVLogWriter* const writer = new KVLogWriter;
    return writer;
}

void KVLogWriter::writeLogs(KVLogStruct* ls)
{
    if (!ls)
        return;
    kvTakeOver(ls); // built on the thread that submitted it
    m_queue.append(ls);
    // After wmQuit no tick comes any more: store at once rather than leave the record behind.
    if (ls->m_urgent || m_quit)
        storeQueue();
}

void KVLogWriter::doWork()
{
    m_quit = false;
    if (m_timerId == 0)
        m_timerId = startTimer(tickMs);
}

void KVLogWriter::wmQuit()
{
    m_quit = true;
    storeQueue();
    // A record the database refused for being busy keeps a retry tick alive (retryLater).
    if (m_timerId != 0 && m_queue.isEmpty()) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void KVLogWriter::timerEvent(QTimerEvent* event)
{
    if (event && event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    storeQueue();
    if (m_quit && m_queue.isEmpty() && m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void KVLogWriter::storeQueue()
{
    int urgentDone = 0;
    // Records stored in arrival order, one statement each. A busy database stops the walk so
    // that the order holds when the rest are tried again.
    while (!m_queue.isEmpty()) {
        KVLogStruct* record = m_queue.first();
        if (record->write() == KVLogWriteResult::Busy) {
            retryLater();
            break;
        }
        m_queue.removeFirst();
        if (record->m_urgent)
            ++urgentDone;
        delete record;
    }
    // Once per urgent record, after everything queued before it is stored.
    for (; urgentDone > 0; --urgentDone)
        Q_EMIT wrLogComplete();
}

void KVLogWriter::retryLater()
{
    // Before the thread started, the first tick will store the queue anyway.
    if (m_timerId == 0 && m_quit)
        m_timerId = startTimer(tickMs);
}

void KVLogWriter::startThread()
{
    if (s_thread)
        return;
    KVLogWriter* writer = instance();
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("KVLogWriter"));
    connect(thread, &QThread::started, writer, &KVLogWriter::doWork);
    writer->moveToThread(thread);
    s_thread = thread;
    thread->start(QThread::InheritPriority);
}

void KVLogWriter::stopThread()
{
    KVLogWriter* writer = instance();
    if (!s_thread) {
        writer->wmQuit();
        return;
    }
    QThread* home = QThread::currentThread();
    // Runs after every record posted to the writer before this call: those are stored first.
    kvBlockingCall(writer, [writer, home] {
        writer->wmQuit();
        writer->moveToThread(home);
    });
    s_thread->quit();
    s_thread->wait();
    delete s_thread;
    s_thread = nullptr;
    // Back on this thread: a record the database was too busy for is tried once more now (and
    // by the retry tick, which moved along, while an event loop still runs here).
    if (!writer->m_queue.isEmpty())
        writer->storeQueue();
}

bool KVLogWriter::isThreadRunning()
{
    return s_thread != nullptr;
}
