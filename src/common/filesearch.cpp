#include "common/filesearch.h"

#include "common/kvappsettings.h"

#include <QDir>
#include <QMutex>
#include <QTime>

#include <cstring>

namespace {
QMutex g_stampTimeLock;
QMutex g_stampCounterLock;
QTime g_lastStampTime; // null: earlier than any time of day
int g_stampCounter = 0;

bool laterThan(const QTime& a, const QTime& b)
{
    return a.isValid() && (!b.isValid() || a > b);
}
} // namespace

QStringList FileSearch::pictureSuffixes()
{
    return { QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("tiff"), QStringLiteral("jpg") };
}

QStringList FileSearch::recordSuffixes()
{
    return { QStringLiteral("264") };
}

QString FileSearch::snapshotPathForRecord(const QString& recordPath)
{
    // Without a dot nothing of the path is kept: the result is the bare suffix.
    const qsizetype dot = recordPath.lastIndexOf(QLatin1Char('.'));
    return recordPath.left(dot + 1) + pictureSuffixes().constFirst();
}

QDateTime FileSearch::microsecondsToDateTime(qint64 microseconds)
{
    const quint64 seconds = (quint64(microseconds) + 500000u) / 1000000u;
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(seconds)), Qt::UTC);
}

qint64 FileSearch::dateTimeToMicroseconds(QDateTime time)
{
    time.setTimeSpec(Qt::UTC);
    return qint64(quint32(time.toSecsSinceEpoch())) * 1000000 - 500000;
}

void FileSearch::fillCharBuffer(char* buffer, const QString& text, int size)
{
    if (!buffer || text.isEmpty() || size <= 0)
        return;
    std::memset(buffer, 0, size_t(size));
    const QByteArray bytes = text.toUtf8();
    std::memcpy(buffer, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), size - 1)));
}

bool FileSearch::fitsCharBuffer(const QString& text, int size)
{
    return text.toUtf8().size() < size;
}

QString FileSearch::makeTimeStamp(const QDateTime& time)
{
    QTime t = time.time();
    t = QTime(t.hour(), t.minute(), t.second());
    QTime last;
    {
        QMutexLocker locker(&g_stampTimeLock);
        last = g_lastStampTime;
    }
    if (laterThan(last, t))
        t = last;
    int counter = 0;
    {
        QMutexLocker locker(&g_stampCounterLock);
        counter = g_stampCounter;
    }
    if (counter >= 999 && t == last) {
        {
            QMutexLocker locker(&g_stampCounterLock);
            g_stampCounter = -1;
        }
        t = t.addSecs(1);
        QMutexLocker locker(&g_stampTimeLock);
        g_lastStampTime = g_lastStampTime.addSecs(1);
        last = g_lastStampTime;
    }
    if (t == last) {
        {
            QMutexLocker locker(&g_stampCounterLock);
            counter = ++g_stampCounter;
        }
        const QDateTime stamp(time.date(), t.addMSecs(counter));
        return stamp.toString(
            counter != 0 ? QStringLiteral("yyyyMMddhhmmss_zzz") : QStringLiteral("yyyyMMddhhmmss"));
    }
    {
        QMutexLocker locker(&g_stampCounterLock);
        g_stampCounter = 0;
    }
    const QString stamp = QDateTime(time.date(), t).toString(QStringLiteral("yyyyMMddhhmmss"));
    QMutexLocker locker(&g_stampTimeLock);
    g_lastStampTime = t;
    return stamp;
}

QString FileSearch::makeSettingsDateFolder(const QDateTime& time, int kind)
{
    KVAppSettings* settings = KVAppSettings::instance();
    QString root;
    if (settings && kind == 0)
        root = settings->picturePath.stringValue();
    else if (settings && kind == 1)
        root = settings->videoPath.stringValue();
    if (root.isEmpty())
        return QString();
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString folder = root + time.date().toString(QStringLiteral("yyyyMMdd"));
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return QString();
    return folder;
}

QString FileSearch::makeFileName(const QString& deviceName, const QString& channelName, int code,
    qint64 deviceId, qint64 channelId, const QDateTime& time)
{
    QString name = deviceName + QLatin1Char('_') + channelName + QLatin1Char('_') + QString::number(code)
        + QLatin1Char('_') + QString::number(deviceId) + QLatin1Char('_') + QString::number(channelId)
        + QLatin1Char('_') + makeTimeStamp(time);
    static const QString forbidden = QStringLiteral("/:\\*<>|\"\n");
    for (QChar& c : name) {
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    }
    return name;
}
