#pragma once

#include <QDateTime>

#include <functional>

// The local time that scheduled recording goes by: the recorder's half hours, file switches and
// midnight, the rotation's day checks and the record-file rows' save times. One clock, so that a
// test can move all of them at once; the running program reads the system's local time.
class KVLocalRecordClock
{
public:
    static QDateTime now();
    // A test's clock; an empty function goes back to the system's.
    static void setNowFunction(std::function<QDateTime()> function);
};
