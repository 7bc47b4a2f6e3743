#include "log/kvlogtimer.h"

#include "common/model_servicelocator.h"
#include "log/kvlog.h"
#include "log/kvlogcategory.h"

#include <QTimer>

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

qint64 KVLogTimer::intervalTo(const QDateTime& when, const QDateTime& now)
{
    // Milliseconds, not whole seconds: in the last second before midnight whole seconds give 0.
    const qint64 interval = when.isValid() && now.isValid() ? now.msecsTo(when) : 0;
    if (interval > 0)
        return interval;
    // A time that does not exist or has passed would make the timer fire again at once, and
    // the clean-up would re-arm it the same way over and over. Come back a day later instead.
    qCWarning(lcLog) << "log clean-up time" << when << "is not after" << now << "- next run in a day";
    return FallbackInterval;
}

void KVLogTimer::scheduleAt(const QDateTime& when, const QDateTime& now)
{
    m_timer->start(std::chrono::milliseconds(intervalTo(when, now)));
}

void KVLogTimer::autoDelLogs()
{
    KVLog::deleteExpiredLogs();
}
