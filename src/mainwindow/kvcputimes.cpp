#include "mainwindow/kvcputimes.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

KvCpuTimes KvCpuTimes::readSystem()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The first line is the sum over all processors; it is all we read.
    return fromProcStat(file.readLine(), sysconf(_SC_CLK_TCK));
}

KvCpuTimes KvCpuTimes::fromProcStat(const QByteArray& text, long clockTicks)
{
    const int end = text.indexOf('\n');
    const QList<QByteArray> fields = text.left(end < 0 ? text.size() : end).simplified().split(' ');
    if (fields.size() < 5 || fields.first() != "cpu" || clockTicks <= 0)
        return {};
    // user nice system idle iowait irq softirq steal ...
    quint64 value[8] = {};
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i)
        value[i] = fields.at(i + 1).toULongLong();
    const quint64 unitsPerTick = 10000000ULL / quint64(clockTicks);
    const quint64 idle = value[3] + value[4];
    KvCpuTimes times;
    times.idle = idle * unitsPerTick;
    // Time stolen by the host was not ours to use: it counts as busy, like kernel time.
    times.kernel = (value[2] + idle + value[5] + value[6] + value[7]) * unitsPerTick;
    times.user = (value[0] + value[1]) * unitsPerTick;
    return times;
}

bool KvCpuTimes::loadBetween(const KvCpuTimes& previous, const KvCpuTimes& current, int* load)
{
    const qint64 idle = qint64(current.idle - previous.idle);
    const qint64 kernel = qint64(current.kernel - previous.kernel);
    const qint64 user = qint64(current.user - previous.user);
    if (kernel == 0 && user == 0)
        return false;
    const qint64 total = kernel + user;
    if (load)
        *load = int((total - idle) * 100 / total);
    return true;
}
