#pragma once

#include <QString>

#include <functional>

// What the main window's close event stops, in the order the stored files and the devices
// depend on: the layout is saved while every page still is where the user left it; video
// stops before the recordings and alarm actions that feed on it; the devices are closed once
// nothing uses them; the workers go last, the log writer having stored what it holds.
//
// The recordings and alarm actions belong to later areas, which install how they stop; a step
// nobody installed is skipped. An observer (tests) hears each step's name before it runs.
class KvMainShutdown
{
public:
    using Action = std::function<void()>;

    // Process-wide: how scheduled and alarm recordings stop, how alarm actions stop.
    static void setStopRecordings(Action action);
    static void setStopAlarmActions(Action action);
    static bool hasStopAlarmActions();
    static bool hasStopRecordings();
    static void setObserver(std::function<void(const QString& step)> observer);

    // Runs one named step: tells the observer, then runs the action when there is one.
    static void step(const char* name, const Action& action);
    static void stopRecordings();
    static void stopAlarmActions();
};
