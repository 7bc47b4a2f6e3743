#pragma once

#include <QtGlobal>

class QByteArray;

// One reading of the machine's processor times, summed over all processors, in 100 ns units.
// As the meter counts them, kernel time includes idle time, so kernel + user is all the time
// that passed on every processor.
struct KvCpuTimes
{
    quint64 idle = 0;
    quint64 kernel = 0;
    quint64 user = 0;

    // The times now, from /proc/stat; all zero when it cannot be read.
    static KvCpuTimes readSystem();
    // The times in the "cpu" line of the text of /proc/stat, clockTicks ticks to the second.
    static KvCpuTimes fromProcStat(const QByteArray& text, long clockTicks);

    // The load in percent between two readings, truncated; false when no kernel or user time
    // passed between them (nothing to report).
    static bool loadBetween(const KvCpuTimes& previous, const KvCpuTimes& current, int* load);
};
