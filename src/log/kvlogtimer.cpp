#include "log/kvlogtimer.h"

#include "common/model_servicelocator.h"
#include "log/kvlog.h"

#include <QTimer>

#include <algorithm>

KVLogTimer::KVLogTimer(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // A coarse timer may fire minutes early over a day's interval, which would run the
    // clean-up before midnight and then again a moment later.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &KVLogTimer::autoDelLogs);
}

KVLogTimer::~KVLogTimer() = default;

void KVLogTimer::registerService()
{
    Model_ServiceLocator::registerFactory<KVLogTimer>([](QObject* parent) { return new KVLogTimer(parent); });
}

void KVLogTimer::scheduleAt(const QDateTime& when, const QDateTime& now)
{
    // Milliseconds, not whole seconds: in the last second before midnight whole seconds give 0,
    // and the timer would fire again and again until midnight.
    const qint64 interval = std::max<qint64>(now.msecsTo(when), 0);
    m_timer->start(std::chrono::milliseconds(interval));
}

void KVLogTimer::autoDelLogs()
{
    KVLog::deleteExpiredLogs();
}
