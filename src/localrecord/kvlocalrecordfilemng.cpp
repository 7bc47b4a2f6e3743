/*
 * Decides which save path scheduled recording may write to, and makes room by deleting old
 * recordings when loop recording allows it. A pass enters through checkSavePath: the current
 * path's free space is measured, its flag set, and when it is full the search goes on in
 * moveToNextSavePath, which may delete the oldest day first. The outcome leaves as signals: path
 * switched, disks full, or recording may go on. The path list lives in KVTreeModel under its
 * mutex, which is let go before measuring, deleting or emitting.
 */
#include "localrecord/kvlocalrecordfilemng.h"

#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "localrecord/kvlocaldiskinfo.h"
#include "localrecord/kvlocalrecordclock.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvtreemodel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcRotation, "kv.localrecord.rotation")

KVLocalRecordFileMng* KVLocalRecordFileMng::instance()
{
    static KVLocalRecordFileMng* const manager = new KVLocalRecordFileMng;
    return manager;
}

// Starting from today's date makes a stopped recorder wait for the next date before its first
// re-check.
KVLocalRecordFileMng::KVLocalRecordFileMng(QObject* parent)
    : QObject(parent)
    , lastCheckDay(KVLocalRecordClock::now())
{
}

void KVLocalRecordFileMng::checkSavePath(bool stopped)
{
    // While recording runs, the path is measured on each call; while stopped, the work is done
    // once per date: calls at 23:59 and 00:01 give one check, and the rest of the new day returns
    // early.
    if (!stopped) {
        checkCurrentSavePath();
        return;
    }
    const QDateTime now = KVLocalRecordClock::now();
    if (now.date() == lastCheckDay.date())
        return;
    lastCheckDay = now;
    if (noUsableSavePath() && loopRecordingDue()) {
        checkCurrentSavePath();
        emit DirFullSignal(true);
    }
}

void KVLocalRecordFileMng::resumeCheck()
{
    if (!noUsableSavePath()) {
        emit DirFullSignal(true);
        return;
    }
    if (loopRecordingDue()) {
        checkCurrentSavePath();
        emit DirFullSignal(true);
    }
}

void KVLocalRecordFileMng::dirFullNoRecordChanege(bool loopOn)
{
    if (loopOn && loopRecordingDue())
        emit doWorkReq();
}

void KVLocalRecordFileMng::moveToNextSavePath()
{
    // Called before the lock, because the search takes the same mutex and may delete a whole day
    // of files.
    const int next = nextSavePathIndex();
    KVTreeModel* paths = KVTreeModel::instance();
    QMutexLocker locker(&paths->mutex());
    if (next == -1) {
        qCDebug(lcRotation) << "nextIndex is not valid" << next;
        return;
    }
    if (next == paths->m_curSavePathInfoIndex)
        return;
    qCDebug(lcRotation) << "nextIndex" << next;
    paths->m_curSavePathInfoIndex = next;
    // The slot at the other end closes files under the recorder lock, so the path mutex is not
    // kept across the signal.
    locker.unlock();
    emit switchLocalRecordFilepath();
}

void KVLocalRecordFileMng::checkCurrentSavePath()
{
    KVTreeModel* paths = KVTreeModel::instance();
    const int index = paths->currentSavePathIndex();
    if (index == -1) {
        if (noUsableSavePath() && loopRecordingDue())
            moveToNextSavePath();
        return;
    }
    QString path;
    {
        QMutexLocker locker(&paths->mutex());
        if (index >= paths->m_savePathInfos.size())
            return;
        const SavePathInfo* entry = paths->m_savePathInfos.at(index);
        if (entry->flag == SavePathInfo::Excluded)
            return;
        path = entry->path;
    }
    // Measured without the lock, so the volume query holds up nobody; the list may change
    // meanwhile, which is why index and entry are looked up again below.
    const qint64 freeMB = driveFreeMB(path);
    {
        QMutexLocker locker(&paths->mutex());
        if (index >= paths->m_savePathInfos.size())
            return;
        SavePathInfo* entry = paths->m_savePathInfos[index];
        // The user may have excluded it while it was measured.
        if (entry->flag == SavePathInfo::Excluded)
            return;
        // The limit itself still counts as usable: 3000 MB gives Usable, 2999 MB gives Full.
        entry->flag = freeMB >= UsableFreeMB ? SavePathInfo::Usable : SavePathInfo::Full;
        if (entry->flag == SavePathInfo::Usable)
            return;
    }
    // With the current path now full, the recorder is stopped only if no other path is usable and
    // no old day may be deleted.
    if (noUsableSavePath() && !loopRecordingDue()) {
        emit DirFullSignal(false);
        return;
    }
    moveToNextSavePath();
}

int KVLocalRecordFileMng::nextSavePathIndex()
{
    // Files are deleted only when nothing is usable, so a second path with room spares the
    // recordings on the first. Whether loop recording permits it has to be settled by the caller.
    if (noUsableSavePath()) {
        deleteOldestDay();
        KVTreeModel::instance()->removeEmptyDayFolders();
    }
    KVTreeModel* paths = KVTreeModel::instance();
    QMutexLocker locker(&paths->mutex());
    for (int i = 0; i < paths->m_savePathInfos.size(); ++i) {
        if (paths->m_savePathInfos.at(i)->flag == SavePathInfo::Usable)
            return i;
    }
    return -1;
}

bool KVLocalRecordFileMng::insideSaveFolder(const QString& absolutePath)
{
    KVTreeModel* paths = KVTreeModel::instance();
    QMutexLocker locker(&paths->mutex());
    for (const SavePathInfo* info : std::as_const(paths->m_savePathInfos)) {
        const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(info->path));
        // The added slash keeps neighbours apart: with the folder /rec, /rec/a.mp4 is inside and
        // /record2/a.mp4 is not. An empty or relative folder matches nothing.
        if (!folder.isEmpty() && QDir::isAbsolutePath(folder)
            && absolutePath.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

QDate KVLocalRecordFileMng::oldestDeletableDay()
{
    KVLocalRecordFileInfosMng* files = Model_ServiceLocator::localRecordFileInfosMng();
    if (!files)
        return {};
    QDate oldest;
    for (const KVLocalRecordFileInfosMng::ClosedFile& file : files->closedRecordFiles()) {
        const QDate day = file.saveTime.date();
        // Only an earlier day is worth the path check, so rows without a date, or of the same or a
        // later day, are skipped first.
        if (!day.isValid() || (oldest.isValid() && day >= oldest))
            continue;
        const QString path = QDir::cleanPath(QDir::fromNativeSeparators(file.filePath));
        if (QDir::isAbsolutePath(path) && insideSaveFolder(path))
            oldest = day;
    }
    return oldest;
}

void KVLocalRecordFileMng::deleteOldestDay()
{
    KVLocalRecordFileInfosMng* files = Model_ServiceLocator::localRecordFileInfosMng();
    if (!files)
        return;
    const QDate day = oldestDeletableDay();
    if (!day.isValid())
        return;
    KVTreeModel* index = KVTreeModel::instance();

    // The rows of that day, taken under the rows' lock; each is then handled on its own.
    QList<KVLocalRecordFileInfo*> dayRows;
    {
        QMutexLocker locker(&files->rowsMutex);
        for (KVLocalRecordFileInfo* row : std::as_const(files->rows)) {
            row->filePath = QDir::fromNativeSeparators(row->filePath);
            if (row->SaveTime.date() == day)
                dayRows.append(row);
        }
    }
    for (KVLocalRecordFileInfo* row : std::as_const(dayRows)) {
        // A file still being written stays, with its row, until it is closed.
        if (files->isOpenRecordFile(row))
            continue;
        const QString path = QDir::cleanPath(row->filePath);
        const QFileInfo file(path);
        if (!file.isAbsolute() || !insideSaveFolder(path)) {
            qCDebug(lcRotation) << "not inside a save folder, left alone" << row->filePath;
            continue;
        }
        // exists() follows links, so a link whose target is gone needs isSymLink to be removed as
        // well.
        if (file.exists() || file.isSymLink()) {
            // A file that cannot be deleted keeps its row, so a later round can try it again.
            if (!QFile::remove(path)) {
                qCDebug(lcRotation) << "delete file failure" << row->filePath;
                continue;
            }
            index->onRecordFileRemoved(row->filePath);
        } else {
            // The file is already gone; its row still goes below, or this day would be picked as
            // the oldest again.
            qCDebug(lcRotation) << row->ChannelId << row->filePath;
        }
        // The index lets go of the row before the table frees it.
        index->delRecordFile(row);
        files->removeRecordFile(row);
    }
}

bool KVLocalRecordFileMng::noUsableSavePath()
{
    KVTreeModel* paths = KVTreeModel::instance();
    QMutexLocker locker(&paths->mutex());
    for (const SavePathInfo* info : std::as_const(paths->m_savePathInfos)) {
        if (info->flag == SavePathInfo::Usable)
            return false;
    }
    return true;
}

bool KVLocalRecordFileMng::loopRecordingDue()
{
    KVAppSettings* settings = KVAppSettings::instance();
    if (!settings || !settings->localRecordSaveIsCover.boolValue())
        return false;
    const QDate oldestDay = oldestDeletableDay();
    if (!oldestDay.isValid())
        return false;
    // Fewer than one day would delete what was recorded today.
    const int days = qMax(1, settings->localRecordDurationDays.intValue());
    // With 7 days and an oldest day of 1 May it is due from 8 May on; a setting of 0 counts as 1,
    // so from 2 May.
    return KVLocalRecordClock::now().date() >= oldestDay.addDays(days);
}

qint64 KVLocalRecordFileMng::driveFreeMB(const QString& path)
{
    // Volumes have no letters here: the volume that holds the save folder is measured.
    return KVLocalDiskInfo().freeSpaceMB(path);
}
