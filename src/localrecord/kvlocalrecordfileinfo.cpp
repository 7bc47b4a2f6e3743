#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvlocalrecordclock.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupchannel.h"
#include "localrecord/kvtreemodel.h"
#include "localrecord/savepathinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSqlError>

#include <optional>

#include <dirent.h>

Q_LOGGING_CATEGORY(lcRecordFiles, "kv.localrecord")

namespace {
const QString kTimeFormat = QStringLiteral("yyyyMMdd hh:mm:ss");

QString timeText(const QDateTime& time)
{
    return time.isValid() ? time.toString(kTimeFormat) : QString(QLatin1String(""));
}

// Local times of one load. Every local date and time asks the time zone for its offset, which
// on a large table costs more than the rest of the load together; a day that keeps one offset
// from its first to its last second is asked once and its times get that offset. A day on which
// the offset changes asks for each time.
class LocalTimes
{
public:
    QDateTime at(const QDate& date, const QTime& time)
    {
        auto it = m_offsets.constFind(date);
        if (it == m_offsets.cend())
            it = m_offsets.insert(date, dayOffset(date));
        if (!it->has_value())
            return QDateTime(date, time);
        return QDateTime(date, time, Qt::OffsetFromUTC, **it);
    }

private:
    static std::optional<int> dayOffset(const QDate& date)
    {
        const int first = QDateTime(date, QTime(0, 0)).offsetFromUtc();
        for (const QTime& time : { QTime(12, 0), QTime(23, 59, 59) }) {
            if (QDateTime(date, time).offsetFromUtc() != first)
                return std::nullopt;
        }
        return first;
    }

    QHash<QDate, std::optional<int>> m_offsets;
};

// Reads "yyyyMMdd hh:mm:ss" by hand: the general parser costs most of the start-up load of a
// large table. Anything else (empty, malformed, impossible dates) gives a null time.
QDateTime timeFromText(const QString& text, LocalTimes& localTimes)
{
    if (text.size() != 17 || text[8] != u' ' || text[11] != u':' || text[14] != u':')
        return QDateTime();
    auto number = [&text](int from, int length, bool* ok) {
        int value = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') {
                *ok = false;
                return 0;
            }
            value = value * 10 + int(c - u'0');
        }
        return value;
    };
    bool ok = true;
    const QDate date(number(0, 4, &ok), number(4, 2, &ok), number(6, 2, &ok));
    const QTime time(number(9, 2, &ok), number(12, 2, &ok), number(15, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return QDateTime();
    return localTimes.at(date, time);
}

// Tells whether files exist from one listing of each folder instead of a status query per
// file. Names the listing cannot answer for - links, entries of unknown type, folders that
// cannot be listed - are asked the usual way.
class FileChecks
{
public:
    bool exists(const QFileInfo& file)
    {
        const QString name = file.fileName();
        if (name.isEmpty())
            return file.exists();
        const QString folder = file.absolutePath();
        auto it = m_folders.constFind(folder);
        if (it == m_folders.cend())
            it = m_folders.insert(folder, listFolder(folder));
        if (!it->listed)
            return file.exists();
        const auto entry = it->entries.constFind(name);
        if (entry == it->entries.cend())
            return false;
        return entry.value() ? true : file.exists();
    }

    // False when the folder is not there: its files' rows may belong to a volume not mounted yet.
    bool folderExists(const QString& folder)
    {
        auto it = m_folders.constFind(folder);
        if (it == m_folders.cend())
            it = m_folders.insert(folder, listFolder(folder));
        return it->listed || QDir(folder).exists();
    }

private:
    struct Folder
    {
        bool listed = false;
        // Name -> its type says by itself that it exists.
        QHash<QString, bool> entries;
    };

    static Folder listFolder(const QString& folder)
    {
        Folder result;
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            return result;
        result.listed = true;
        while (const dirent* entry = ::readdir(dir)) {
            const bool plain = entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
            result.entries.insert(QFile::decodeName(entry->d_name), plain);
        }
        ::closedir(dir);
        return result;
    }

    QHash<QString, Folder> m_folders;
};

// A file the recorder was writing when a run ended lies under its writing name, cut inside its
// last picture: it is cut back to its last whole picture and gets the name its row holds, and
// its times come from what it holds. One without a whole picture goes, and its row with it.
bool repairCutFile(const QString& path, FileChecks& files)
{
    const QString writing = FileSearch::writingPathFor(path);
    if (writing.isEmpty() || !files.exists(QFileInfo(writing)))
        return false;
    if (FileSearch::trimToLastWholePicture(writing) && QFile::rename(writing, path)) {
        qCInfo(lcRecordFiles) << "record file cut short by the end of a run kept as" << path;
        return true;
    }
    QFile::remove(writing);
    qCInfo(lcRecordFiles) << "record file cut short by the end of a run removed" << writing;
    return false;
}

// A count the library left at zero is no time at all.
QDateTime deviceTime(qint64 microseconds)
{
    return microseconds == 0 ? QDateTime() : FileSearch::microsecondsToDateTime(microseconds);
}
} // namespace

bool KVLocalRecordFileInfoTable::insert(KVLocalRecordFileInfo* row)
{
    if (!row)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("INSERT INTO TLocalRecordFileInfo (GroupDevId, ChannelId, filePath ,SaveTime,StartTime,"
                                 "EndTime) VALUES(?, ?, ?, ?, ?, ?)"));
    query.addBindValue(row->GroupDevId);
    query.addBindValue(row->ChannelId);
    query.addBindValue(row->filePath);
    query.addBindValue(timeText(row->SaveTime));
    query.addBindValue(timeText(row->StartTime));
    query.addBindValue(timeText(row->EndTime));
    if (!query.exec()) {
        qCWarning(lcRecordFiles) << "insert record file:" << query.lastError().text();
        return false;
    }
    row->ID = query.lastInsertId().toLongLong();
    return true;
}

bool KVLocalRecordFileInfoTable::updateTimes(KVLocalRecordFileInfo* row)
{
    if (!row)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE  TLocalRecordFileInfo set StartTime = ?,EndTime = ? WHERE ID = ?;"));
    query.addBindValue(timeText(row->StartTime));
    query.addBindValue(timeText(row->EndTime));
    query.addBindValue(row->ID);
    if (!query.exec()) {
        qCWarning(lcRecordFiles) << "update record file times:" << query.lastError().text();
        return false;
    }
    return true;
}

bool KVLocalRecordFileInfoTable::remove(KVLocalRecordFileInfo* row)
{
    if (!row)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TLocalRecordFileInfo WHERE  ID = ?;"));
    query.addBindValue(row->ID);
    if (!query.exec()) {
        qCWarning(lcRecordFiles) << " delete record file failure! " << query.lastError().text();
        return false;
    }
    return true;
}

QList<KVLocalRecordFileInfo*> KVLocalRecordFileInfoTable::selectAll()
{
    QList<KVLocalRecordFileInfo*> rows;
    QSqlQuery& query = m_db.query();
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT ID,GroupDevId, ChannelId, filePath ,SaveTime,  StartTime,EndTime  FROM "
                                   "TLocalRecordFileInfo ORDER BY SaveTime ASC"))) {
        qCWarning(lcRecordFiles) << "select record files:" << query.lastError().text();
        return rows;
    }
    LocalTimes localTimes;
    while (query.next()) {
        auto* row = new KVLocalRecordFileInfo;
        row->ID = query.value(0).toLongLong();
        row->GroupDevId = query.value(1).toLongLong();
        row->ChannelId = query.value(2).toLongLong();
        row->filePath = query.value(3).toString();
        row->SaveTime = timeFromText(query.value(4).toString(), localTimes);
        row->StartTime = timeFromText(query.value(5).toString(), localTimes);
        row->EndTime = timeFromText(query.value(6).toString(), localTimes);
        row->timesSaved = row->StartTime.isValid() && row->EndTime.isValid();
        rows.append(row);
    }
    return rows;
}

KVLocalRecordFileInfosMng::KVLocalRecordFileInfosMng(QObject* parent)
    : QObject(parent)
{
    load();
}

KVLocalRecordFileInfosMng::~KVLocalRecordFileInfosMng()
{
    QMutexLocker locker(&rowsMutex);
    qDeleteAll(rows);
    rows.clear();
}

void KVLocalRecordFileInfosMng::registerService()
{
    Model_ServiceLocator::registerFactory<KVLocalRecordFileInfosMng>(
        [](QObject* parent) { return new KVLocalRecordFileInfosMng(parent); });
}

void KVLocalRecordFileInfosMng::load()
{
    const QList<KVLocalRecordFileInfo*> loaded = KVLocalRecordFileInfoTable().selectAll();
    QList<KVLocalRecordFileInfo*> kept;
    kept.reserve(loaded.size());
    FileChecks files;
    KVLocalRecordFileInfoTable table;
    for (KVLocalRecordFileInfo* row : loaded) {
        const QFileInfo file(row->filePath);
        if (files.exists(file) || repairCutFile(row->filePath, files)) {
            kept.append(row);
            continue;
        }
        // A file gone from a folder that is there was deleted; a folder that is not there may
        // be a volume not mounted yet, whose rows must survive for a later run.
        if (files.folderExists(file.absolutePath()))
            table.remove(row);
        delete row;
    }
    // A kill between the start of a file and the insert of its row leaves a file under its
    // writing name that no row names: it is repaired and gets a row, or goes. It lies in a save
    // folder's day folder, or beside files the index holds; nothing outside those is touched.
    QStringList roots;
    {
        KVTreeModel* paths = KVTreeModel::instance();
        QMutexLocker pathsLocker(&paths->mutex());
        for (const SavePathInfo* entry : std::as_const(paths->m_savePathInfos))
            roots << entry->path;
    }
    QStringList folders;
    for (const KVLocalRecordFileInfo* row : std::as_const(kept))
        folders << QFileInfo(row->filePath).absolutePath();
    for (const QString& path : FileSearch::recoverCutRecordFiles(roots, folders)) {
        const FileSearch::NameParts parts = FileSearch::readFileName(path);
        auto* row = new KVLocalRecordFileInfo;
        row->GroupDevId = parts.deviceId.toLongLong();
        row->ChannelId = parts.channelId.toLongLong();
        row->filePath = path;
        row->SaveTime = parts.time.isValid() ? parts.time : QFileInfo(path).lastModified();
        if (table.insert(row)) {
            kept.append(row);
            continue;
        }
        // Not indexed it would never be listed nor rotated.
        delete row;
        QFile::remove(path);
        qCWarning(lcRecordFiles) << "record file cut short by the end of a run removed" << path;
    }
    QMutexLocker locker(&rowsMutex);
    rows = kept;
}

KVLocalRecordFileInfo* KVLocalRecordFileInfosMng::createRecordFile(KVGroupChannel* channel, const QString& path)
{
    if (!channel)
        return nullptr;
    auto* row = new KVLocalRecordFileInfo;
    row->ChannelId = channel->ID;
    row->GroupDevId = channel->GroupDeviceID;
    row->filePath = path;
    row->SaveTime = KVLocalRecordClock::now();
    const bool stored = insertRecordFile(row);
    QMutexLocker locker(&rowsMutex);
    if (!stored) {
        // Nobody may announce or index a row the database does not hold; the channel's close
        // then has no row to fill, and an older open row of it is left alone.
        m_openRows.remove(channel->ID);
        locker.unlock();
        qCWarning(lcRecordFiles) << "record file not stored in the index:" << path;
        delete row;
        return nullptr;
    }
    m_openRows.insert(channel->ID, row);
    return row;
}

bool KVLocalRecordFileInfosMng::insertRecordFile(KVLocalRecordFileInfo* row)
{
    if (!KVLocalRecordFileInfoTable().insert(row))
        return false;
    QMutexLocker locker(&rowsMutex);
    rows.append(row);
    return true;
}

void KVLocalRecordFileInfosMng::saveFileTimes(KVGroupChannel* channel, qint64 firstUs, qint64 lastUs)
{
    if (!channel)
        return;
    qCDebug(lcRecordFiles) << "start time or end time " << firstUs << lastUs;
    QMutexLocker locker(&rowsMutex);
    KVLocalRecordFileInfo* row = m_openRows.take(channel->ID);
    if (!row || row->timesSaved)
        return;
    row->StartTime = deviceTime(firstUs);
    row->EndTime = deviceTime(lastUs);
    row->timesSaved = row->StartTime.isValid() && row->EndTime.isValid();
    const bool inserted = rows.contains(row);
    locker.unlock();
    if (inserted)
        KVLocalRecordFileInfoTable().updateTimes(row);
}

KVLocalRecordFileInfo* KVLocalRecordFileInfosMng::oldestRecordFile()
{
    QMutexLocker locker(&rowsMutex);
    KVLocalRecordFileInfo* oldest = nullptr;
    for (KVLocalRecordFileInfo* row : std::as_const(rows)) {
        if (!oldest || row->SaveTime < oldest->SaveTime)
            oldest = row;
    }
    return oldest;
}

QList<KVLocalRecordFileInfosMng::ClosedFile> KVLocalRecordFileInfosMng::closedRecordFiles()
{
    QList<ClosedFile> closed;
    QMutexLocker locker(&rowsMutex);
    closed.reserve(rows.size());
    for (const KVLocalRecordFileInfo* row : std::as_const(rows)) {
        bool open = false;
        for (const KVLocalRecordFileInfo* written : std::as_const(m_openRows))
            open = open || written == row;
        if (!open)
            closed.append({ row->SaveTime, row->filePath });
    }
    return closed;
}

bool KVLocalRecordFileInfosMng::isOpenRecordFile(const KVLocalRecordFileInfo* row)
{
    QMutexLocker locker(&rowsMutex);
    for (const KVLocalRecordFileInfo* open : std::as_const(m_openRows)) {
        if (open == row)
            return true;
    }
    return false;
}

bool KVLocalRecordFileInfosMng::removeRecordFile(KVLocalRecordFileInfo* row)
{
    if (!row || !KVLocalRecordFileInfoTable().remove(row))
        return false;
    QMutexLocker locker(&rowsMutex);
    const qsizetype index = rows.indexOf(row);
    qCDebug(lcRecordFiles) << "index" << index << row->filePath;
    if (index < 0)
        return true;
    rows.removeAt(index);
    for (auto it = m_openRows.begin(); it != m_openRows.end();) {
        it = it.value() == row ? m_openRows.erase(it) : std::next(it);
    }
    delete row;
    return true;
}
