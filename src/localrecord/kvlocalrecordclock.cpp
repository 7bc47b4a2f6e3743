/*
 * Gives the current time from a replaceable function, or from the system clock while none is set.
 */
#include "localrecord/kvlocalrecordclock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex& clockLock()
{
    static QMutex lock;
    return lock;
}

std::function<QDateTime()>& clockFunction()
{
    static std::function<QDateTime()> function;
    return function;
}
} // namespace

QDateTime KVLocalRecordClock::now()
{
    QMutexLocker locker(&clockLock());
    const std::function<QDateTime()>& function = clockFunction();
    // Runs under the non-recursive lock, so the function must not call back into this class.
    return function ? function() : QDateTime::currentDateTime();
}

void KVLocalRecordClock::setNowFunction(std::function<QDateTime()> function)
{
    QMutexLocker locker(&clockLock());
    clockFunction() = std::move(function);
}
