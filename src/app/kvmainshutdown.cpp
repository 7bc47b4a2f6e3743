/*
 * Keeps the installed stop actions and the observer in process-wide slots and runs both stops
 * through the same step(), so the caller needs no knowledge of who installed them.
 */
#include "app/kvmainshutdown.h"

namespace {

KvMainShutdown::Action& recordingsStopper()
{
    // Built on first use, so an action can be installed even during static initialisation.
    static KvMainShutdown::Action action;
    return action;
}

KvMainShutdown::Action& alarmActionsStopper()
{
    static KvMainShutdown::Action action;
    return action;
}

std::function<void(const QString&)>& observer()
{
    static std::function<void(const QString&)> function;
    return function;
}

} // namespace

void KvMainShutdown::setStopRecordings(Action action)
{
    recordingsStopper() = std::move(action);
}

void KvMainShutdown::setStopAlarmActions(Action action)
{
    alarmActionsStopper() = std::move(action);
}

bool KvMainShutdown::hasStopRecordings()
{
    return bool(recordingsStopper());
}

bool KvMainShutdown::hasStopAlarmActions()
{
    return bool(alarmActionsStopper());
}

void KvMainShutdown::setObserver(std::function<void(const QString&)> function)
{
    observer() = std::move(function);
}

void KvMainShutdown::step(const char* name, const Action& action)
{
    // The observer hears the name even when the action is empty and nothing will run.
    if (observer())
        observer()(QString::fromLatin1(name));
    if (action)
        action();
}

void KvMainShutdown::stopRecordings()
{
    step("stop recordings", recordingsStopper());
}

void KvMainShutdown::stopAlarmActions()
{
    step("stop alarm actions", alarmActionsStopper());
}
