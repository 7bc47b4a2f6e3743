/*
 * Turns the byte counts of KVStorageProbe into whole megabytes and watches the video volume. Once
 * doWork has started the timer, each tick reads the settings and, if the check is switched on,
 * hands the video path to checkDiskFree, which measures its volume and may emit
 * showMessageRequest. The timer id is the only state kept, so measuring works without doWork.
 */
#include "localrecord/kvlocaldiskinfo.h"

#include "common/kvappsettings.h"
#include "localrecord/kvstorageprobe.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QTimerEvent>

Q_LOGGING_CATEGORY(lcDiskInfo, "kv.localrecord.disk")

namespace {

// Shifting right by 20 drops the remainder: 5767168 bytes (5.5 MB) give 5.
constexpr int MegabyteShift = 20;

} // namespace

KVLocalDiskInfo::KVLocalDiskInfo(QObject* parent)
    : QObject(parent)
{
}

KVLocalDiskInfo::~KVLocalDiskInfo() = default;

KVLocalDiskInfo* KVLocalDiskInfo::instance()
{
    // The monitor dies with its thread at exit; a QPointer keeps a late caller from a dangling one.
    static QMutex lock;
    static QPointer<KVLocalDiskInfo> monitor;
    QMutexLocker locker(&lock);
    if (!monitor)
        monitor = new KVLocalDiskInfo;
    return monitor;
}

qint64 KVLocalDiskInfo::freeSpaceMB(const QString& root)
{
    qint64 freeBytes = 0;
    if (!KVStorageProbe::current()->measure(root, nullptr, &freeBytes)) {
        qCDebug(lcDiskInfo) << "cannot measure the free space of" << root;
        return 0;
    }
    return freeBytes >> MegabyteShift;
}

bool KVLocalDiskInfo::diskSpaceMB(const QString& path, qint64* totalMB, qint64* freeMB)
{
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;
    if (!KVStorageProbe::current()->measure(path, &totalBytes, &freeBytes)) {
        qCDebug(lcDiskInfo) << "cannot measure the volume of" << path;
        return false;
    }
    if (totalMB)
        *totalMB = totalBytes >> MegabyteShift;
    if (freeMB)
        *freeMB = freeBytes >> MegabyteShift;
    return true;
}

bool KVLocalDiskInfo::checkDiskFree(const QString& path)
{
    const QString drive = KVStorageProbe::current()->volumeOf(path);
    const qint64 freeMB = drive.isEmpty() ? 0 : freeSpaceMB(drive);
    KVAppSettings* settings = KVAppSettings::instance();
    // With a limit of 500, 499 MB warns and 500 does not. Nothing remembers an earlier warning, so
    // it repeats at each tick while space stays low.
    if (!settings || freeMB == 0 || freeMB >= settings->diskFree.intValue())
        return false;
    Q_EMIT showMessageRequest(drive);
    return true;
}

void KVLocalDiskInfo::doWork()
{
    // A second start would overwrite the id, and wmQuit could no longer kill the first timer.
    if (m_timerId == 0)
        m_timerId = startTimer(CheckIntervalMs);
}

void KVLocalDiskInfo::wmQuit()
{
    if (m_timerId != 0) {
        // Qt requires killTimer on the object's own thread.
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void KVLocalDiskInfo::timerEvent(QTimerEvent* event)
{
    Q_UNUSED(event)
    KVAppSettings* settings = KVAppSettings::instance();
    if (settings && settings->isSetDiskFree.boolValue())
        checkDiskFree(settings->videoPath.stringValue());
}
