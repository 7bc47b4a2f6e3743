#include "common/filesearch.h"

#include "common/filesearchrecovery.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTime>

#include <cstring>

namespace {
QMutex g_stampLock;
// Per stamped second (its calendar fields read as UTC, in seconds since the epoch), the last
// counter given in it (0 for the stamp alone) and when it was given (steady clock).
struct StampCounter
{
    int counter = 0;
    qint64 givenAt = 0;
};
QHash<qint64, StampCounter> g_stampCounters;
// A name's file is on disk (finished or being written) moments after its stamp was given, and
// the name builders step over names found on disk; a counter only has to outlive that moment.
constexpr qint64 StampHeldMs = 60 * 1000;

qint64 steadyMilliseconds()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
qint64 (*g_stampClock)() = &steadyMilliseconds;

// Every suffix a file of the client may carry: a base name is in use when any of them is.
QStringList writtenSuffixes()
{
    return FileSearch::recordSuffixes() + FileSearch::pictureSuffixes()
        + QStringList { QStringLiteral("avi") };
}

constexpr int TextTypeOther = 85;
constexpr int TextKind = 86;
constexpr int TextTime = 87;
constexpr int TextFolder = 88;
constexpr int TextName = 89;

// The kinds of file that have a text of their own: the code, then its text.
constexpr int TypeTexts[][2] = { { 0x2, 75 }, { 0x5, 76 }, { 0x8, 77 }, { 0x11, 78 }, { 0x20, 79 },
    { 0x41, 80 }, { 0x81, 81 }, { 0x101, 82 }, { 0x200, 83 }, { 0x401, 84 } };

int typeText(int code)
{
    for (const auto& entry : TypeTexts) {
        if (entry[0] == code)
            return entry[1];
    }
    return TextTypeOther;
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

bool FileSearch::fillCharBuffer(char* buffer, const QString& text, int size)
{
    if (text.isEmpty())
        return true;
    if (!buffer || size <= 0)
        return false;
    std::memset(buffer, 0, size_t(size));
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() < size) {
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        return true;
    }
    // Stop before the character that would be cut: the library would read a broken name.
    qsizetype length = size - 1;
    while (length > 0 && (uchar(bytes.at(length)) & 0xC0) == 0x80)
        --length;
    std::memcpy(buffer, bytes.constData(), size_t(length));
    return false;
}

bool FileSearch::fitsCharBuffer(const QString& text, int size)
{
    return text.toUtf8().size() < size;
}

QString FileSearch::makeTimeStamp(const QDateTime& time)
{
    // One step under one lock: two threads stamping in the same second must never get the same
    // stamp, or one file would overwrite the other. A name carries the second it was made for
    // (a search by time window finds it there), with a counter when that second was stamped
    // before; a second whose counters are used up hands on to the next one.
    const QTime ofDay = time.time();
    const QDateTime asked(time.date(), QTime(ofDay.hour(), ofDay.minute(), ofDay.second()), Qt::UTC);
    qint64 second = asked.toSecsSinceEpoch();
    int counter = 0;
    {
        QMutexLocker locker(&g_stampLock);
        const qint64 now = g_stampClock();
        g_stampCounters.removeIf([now](const QHash<qint64, StampCounter>::iterator it) {
            return now - it.value().givenAt > StampHeldMs;
        });
        for (;; ++second) {
            auto it = g_stampCounters.find(second);
            if (it == g_stampCounters.end()) {
                g_stampCounters.insert(second, { 0, now });
                break;
            }
            if (it.value().counter < 999) {
                counter = ++it.value().counter;
                it.value().givenAt = now;
                break;
            }
        }
    }
    const QString stamp
        = QDateTime::fromSecsSinceEpoch(second, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss"));
    return counter == 0 ? stamp : stamp + QString::asprintf("_%03d", counter);
}

void FileSearch::forgetTimeStamps()
{
    QMutexLocker locker(&g_stampLock);
    g_stampCounters.clear();
}

int FileSearch::heldTimeStamps()
{
    QMutexLocker locker(&g_stampLock);
    return int(g_stampCounters.size());
}

void FileSearch::setTimeStampClock(qint64 (*milliseconds)())
{
    QMutexLocker locker(&g_stampLock);
    g_stampClock = milliseconds ? milliseconds : &steadyMilliseconds;
}

bool FileSearch::baseNameIsFree(const QString& basePath)
{
    for (const QString& suffix : writtenSuffixes()) {
        const QString path = basePath + QLatin1Char('.') + suffix;
        if (QFileInfo::exists(path) || QFileInfo::exists(writingPathFor(path)))
            return false;
    }
    return true;
}

QString FileSearch::makeFreeFileBaseName(const QString& folder, const QString& deviceName,
    const QString& channelName, int code, qint64 deviceId, qint64 channelId, const QDateTime& time)
{
    // Each try takes a further stamp; a second whose counters run out hands on to the next, so
    // the bound only guards against a folder that answers every name as taken.
    QString base;
    for (int tries = 0; tries < 10000; ++tries) {
        base = folder + makeFileName(deviceName, channelName, code, deviceId, channelId, time);
        if (baseNameIsFree(QDir::fromNativeSeparators(base)))
            break;
    }
    return base;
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

FileSearch::NameParts FileSearch::readFileName(const QString& pathOrName)
{
    const qsizetype folderEnd
        = qMax(pathOrName.lastIndexOf(QLatin1Char('/')), pathOrName.lastIndexOf(QLatin1Char('\\')));
    const QString name = pathOrName.mid(folderEnd + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    QString base = name.left(dot);
    if (base.size() >= 4 && base.at(base.size() - 4) == QLatin1Char('_'))
        base.chop(4); // the stamp's counter
    if (base.count(QLatin1Char('_')) < 5)
        return {};

    const auto takeLast = [&base]() {
        const qsizetype underscore = base.lastIndexOf(QLatin1Char('_'));
        const QString part = base.mid(underscore + 1);
        base.truncate(underscore);
        return part;
    };
    NameParts parts;
    const QString stamp = takeLast();
    parts.channelId = takeLast();
    parts.deviceId = takeLast();
    bool isNumber = false;
    parts.code = takeLast().toInt(&isNumber);
    if (!isNumber)
        parts.code = 0;
    parts.names = base;
    parts.time = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddhhmmss"));
    parts.valid = true;
    return parts;
}

bool FileSearch::isRecordFileName(const QString& name)
{
    return (readFileName(name).code & 1) != 0;
}

QString FileSearch::fileToolTip(const QString& path)
{
    const NameParts parts = readFileName(path);
    const QFileInfo info(path);
    const QString time
        = parts.time.isValid() ? parts.time.toString(QStringLiteral("yyyy/MM/dd dddd hh:mm:ss")) : QString();
    return KVLanguage::text(TextKind) + KVLanguage::text(typeText(parts.code)) + QLatin1Char('\n')
        + KVLanguage::text(TextTime) + time + QLatin1Char('\n') + KVLanguage::text(TextFolder)
        + info.absolutePath() + QLatin1Char('\n') + KVLanguage::text(TextName) + info.fileName();
}
