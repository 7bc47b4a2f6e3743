// The local record index of KVTreeModel: record rows by channel, the checked channels, the day
// lists the tiles play and the file array of a list play.

#include "localrecord/kvtreemodel.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvrecordfiletimes.h"
#include "platform/adapter/qkvosadapter.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcRecordIndex, "kv.localrecord.index")

namespace {

// The key of a channel in the index: the low 32 bits of its ID.
int keyOf(qint64 channelId)
{
    return int(quint32(quint64(channelId)));
}

// The file of a row as it lies now: one the recorder still writes is under its writing name.
bool locateRowFile(QString* path)
{
    if (KVTreeModel::fileExists(*path))
        return true;
    const QString writing = FileSearch::writingPathFor(*path);
    if (writing.isEmpty() || !KVTreeModel::fileExists(writing))
        return false;
    *path = writing;
    return true;
}

bool validTile(int value)
{
    return value >= 0 && value < KVTreeModel::MaxPlayChannels;
}

} // namespace

void KVTreeModel::init()
{
    QList<KVLocalRecordFileInfo*> rows;
    if (KVLocalRecordFileInfosMng* mng = Model_ServiceLocator::localRecordFileInfosMng()) {
        QMutexLocker rowsLocker(&mng->rowsMutex);
        rows = mng->rows;
    }
    initFromRows(rows);
    installFileIndex();
}

void KVTreeModel::initFromRows(const QList<KVLocalRecordFileInfo*>& rows)
{
    QMutexLocker locker(&m_mutex);
    m_checkedChannels.clear();
    m_tileSlots.clear();
    clearTree();
    buildTreeFrom(rows);
    for (KVLocalRecordFileInfo* row : rows) {
        if (row)
            indexRecordFile(keyOf(row->ChannelId), row);
    }
}

void KVTreeModel::indexRecordFile(int channelId, KVLocalRecordFileInfo* row)
{
    if (!row || row->ChannelId != qint64(channelId))
        return;
    QMutexLocker locker(&m_mutex);
    m_channelId2Path[channelId].append(row);
}

void KVTreeModel::addRecordFile(KVLocalRecordFileInfo* row)
{
    if (!row)
        return;
    const int key = keyOf(row->ChannelId);
    bool firstOfChannel = false;
    {
        QMutexLocker locker(&m_mutex);
        auto it = m_channelId2Path.find(key);
        if (it != m_channelId2Path.end()) {
            it->append(row);
        } else {
            m_channelId2Path.insert(key, { row });
            firstOfChannel = true;
        }
    }
    if (firstOfChannel)
        addChannelNode(row);
}

void KVTreeModel::delRecordFile(KVLocalRecordFileInfo* row)
{
    if (!row)
        return;
    const qint64 groupDevId = row->GroupDevId;
    const qint64 channelId = row->ChannelId;
    const int key = keyOf(channelId);
    {
        QMutexLocker locker(&m_mutex);
        auto it = m_channelId2Path.find(key);
        if (it == m_channelId2Path.end())
            return;
        QList<KVLocalRecordFileInfo*> list = *it;
        m_channelId2Path.erase(it);
        list.removeOne(row);
        qCDebug(lcRecordIndex) << "del m_channelId2Path" << channelId << list.size();
        if (!list.isEmpty()) {
            m_channelId2Path.insert(key, list);
            return;
        }
    }
    // The row goes as soon as this returns, so the tree step carries the values, not the row;
    // rows of the tree change on the GUI thread only.
    if (QThread::currentThread() == thread()) {
        removeChannelNodeOf(groupDevId, channelId);
    } else {
        QMetaObject::invokeMethod(
            this, [this, groupDevId, channelId] { removeChannelNodeOf(groupDevId, channelId); },
            Qt::QueuedConnection);
    }
}

bool KVTreeModel::hasRecordFiles(int channelId) const
{
    QMutexLocker locker(&m_mutex);
    return m_channelId2Path.contains(channelId);
}

QList<KVLocalRecordFileInfo*> KVTreeModel::indexedRows(int channelId) const
{
    QMutexLocker locker(&m_mutex);
    return m_channelId2Path.value(channelId);
}

QList<KVTreeModel::RowTimes> KVTreeModel::channelRowTimes(qint64 channelId) const
{
    QList<RowTimes> copies;
    KVLocalRecordFileInfosMng* mng = Model_ServiceLocator::localRecordFileInfosMng();
    // The index lock keeps the rows alive (the rotation takes a row out of the index under it
    // before freeing it); the rows' lock is the one their times are written under.
    QMutexLocker locker(&m_mutex);
    const QList<KVLocalRecordFileInfo*> rows = m_channelId2Path.value(keyOf(channelId));
    QMutexLocker rowsLocker(mng ? &mng->rowsMutex : nullptr);
    copies.reserve(rows.size());
    for (KVLocalRecordFileInfo* row : rows) {
        if (row)
            copies.append(
                { row, row->ChannelId, row->filePath, row->StartTime, row->EndTime, row->timesSaved });
    }
    return copies;
}

bool KVTreeModel::completeRowTimes(qint64 channelId, RowTimes* copy)
{
    if (copy->timesSaved)
        return true;
    // The adapter is asked with no lock held: the recorder's pass needs the index lock.
    if (!kvProbeRecordFileTimes(copy->filePath, &copy->start, &copy->end))
        return false;
    KVLocalRecordFileInfosMng* mng = Model_ServiceLocator::localRecordFileInfosMng();
    QMutexLocker locker(&m_mutex);
    if (!m_channelId2Path.value(keyOf(channelId)).contains(copy->row))
        return true;
    QMutexLocker rowsLocker(mng ? &mng->rowsMutex : nullptr);
    // The recorder may have stored the real times meanwhile.
    if (copy->row->timesSaved) {
        copy->start = copy->row->StartTime;
        copy->end = copy->row->EndTime;
    } else {
        copy->row->StartTime = copy->start;
        copy->row->EndTime = copy->end;
    }
    return true;
}

QList<QDate> KVTreeModel::recordDaysOfChannel(KVGroupChannel* channel)
{
    QList<QDate> days;
    if (!channel)
        return days;
    for (RowTimes copy : channelRowTimes(channel->ID)) {
        if (copy.channelId != channel->ID || !locateRowFile(&copy.filePath)
            || !completeRowTimes(channel->ID, &copy))
            continue;
        if (!copy.start.isValid())
            continue;
        days.append(copy.start.date());
    }
    return days;
}

bool KVTreeModel::isChannelSelected(KVGroupChannel* channel) const
{
    return channel && m_checkedChannels.contains(channel);
}

QList<KVGroupChannel*> KVTreeModel::checkedChannels() const
{
    return m_checkedChannels;
}

bool KVTreeModel::addCheckedChannel(KVGroupChannel* channel)
{
    if (!channel)
        return false;
    if (m_checkedChannels.contains(channel))
        return true;
    if (m_checkedChannels.size() >= MaxPlayChannels)
        return false;
    m_checkedChannels.append(channel);
    Q_EMIT LocalRecordChannleCheckBoxChange();
    return true;
}

void KVTreeModel::dropCheckedChannel(int position)
{
    if (position < 0 || position >= m_checkedChannels.size())
        return;
    // Only the list: the loaded day lists belong to the tiles that show them, and a tile may
    // show a channel long after the search or drop took it off the checked list.
    m_checkedChannels.removeAt(position);
}

bool KVTreeModel::removeTileChannel(int tile, KVGroupChannel* channel)
{
    if (!channel)
        return false;
    // The tile stops showing the channel whether or not the channel is still checked: a search
    // or a drop unchecks every channel while the tiles keep playing theirs.
    const int slot = positionOfTile(tile);
    if (validTile(slot) && m_playSlots.at(slot)->channelId == keyOf(channel->ID))
        removeTileMapping(tile);
    const int position = int(m_checkedChannels.indexOf(channel));
    if (position < 0)
        return false;
    dropCheckedChannel(position);
    Q_EMIT LocalRecordChannleCheckBoxChange();
    return true;
}

int KVTreeModel::loadedSlotOf(int channelKey) const
{
    for (int i = 0; i < m_playSlots.size(); ++i) {
        const PlaySlot* slot = m_playSlots.at(i);
        if (slot->files && slot->channelId == channelKey)
            return i;
    }
    return -1;
}

bool KVTreeModel::slotInUse(int slot) const
{
    return m_playSlots.at(slot)->files
        || std::find(m_tileSlots.cbegin(), m_tileSlots.cend(), slot) != m_tileSlots.cend();
}

void KVTreeModel::releaseSlotIfUnused(int slot)
{
    if (!validTile(slot) || std::find(m_tileSlots.cbegin(), m_tileSlots.cend(), slot) != m_tileSlots.cend())
        return;
    PlaySlot* unused = m_playSlots.at(slot);
    if (!unused->files)
        return;
    qDeleteAll(*unused->files);
    delete unused->files;
    unused->files = nullptr;
}

void KVTreeModel::releaseTilesOf(KVGroupChannel* channel)
{
    const int loaded = channel ? loadedSlotOf(keyOf(channel->ID)) : -1;
    if (loaded < 0)
        return;
    for (auto it = m_tileSlots.begin(); it != m_tileSlots.end();) {
        if (it.value() == loaded)
            it = m_tileSlots.erase(it);
        else
            ++it;
    }
    releaseSlotIfUnused(loaded);
}

void KVTreeModel::loadChannelDayFiles(KVGroupChannel* channel, QDate day, int tile)
{
    if (!channel || !m_checkedChannels.contains(channel) || !validTile(tile))
        return;
    if (day != m_playDate) {
        clearTileFiles();
        m_playDate = day;
    }
    // A slot holds one channel's day and is shared by every tile that shows that channel; the
    // tile lets go of what it showed before, which is freed once no tile shows it.
    const int key = keyOf(channel->ID);
    const int shown = positionOfTile(tile);
    if (validTile(shown) && m_playSlots.at(shown)->files && m_playSlots.at(shown)->channelId == key)
        return;
    removeTileMapping(tile);
    const int loaded = loadedSlotOf(key);
    if (loaded >= 0) {
        m_tileSlots.insert(tile, loaded);
        return;
    }
    const QList<RowTimes> rows = channelRowTimes(channel->ID);
    if (rows.isEmpty())
        return;
    // The tile's own number first, so that a day search puts channel i into slot i.
    int chosen = slotInUse(tile) ? -1 : tile;
    for (int i = 0; chosen < 0 && i < m_playSlots.size(); ++i) {
        if (!slotInUse(i))
            chosen = i;
    }
    if (chosen < 0)
        return;
    PlaySlot* slot = m_playSlots.at(chosen);
    slot->files = new QList<PlayFileItem*>;
    slot->channelId = key;
    m_tileSlots.insert(tile, chosen);
    for (RowTimes copy : rows) {
        if (copy.channelId != channel->ID)
            continue;
        // The day first: it costs nothing, the file checks cost a disk access each.
        if (copy.start.isValid() && copy.start.date() != day)
            continue;
        if (!locateRowFile(&copy.filePath))
            continue;
        if (!completeRowTimes(channel->ID, &copy))
            continue;
        if (!copy.start.isValid() || copy.start.date() != day)
            continue;
        insertPlayFileItem(slot->files, { copy.filePath, copy.start, copy.end });
    }
}

void KVTreeModel::loadDayFiles(QDate day)
{
    clearTileFiles();
    const QList<KVGroupChannel*> checked = m_checkedChannels;
    for (int i = 0; i < checked.size(); ++i)
        loadChannelDayFiles(checked.at(i), day, i);
}

void KVTreeModel::clearTileFiles()
{
    for (PlaySlot* slot : std::as_const(m_playSlots)) {
        if (!slot->files)
            continue;
        qDeleteAll(*slot->files);
        delete slot->files;
        slot->files = nullptr;
    }
    m_tileSlots.clear();
}

void KVTreeModel::mapTileToChannel(int tile, int position)
{
    if (!validTile(tile) || !validTile(position))
        return;
    const int old = positionOfTile(tile);
    m_tileSlots.insert(tile, position);
    if (old != position)
        releaseSlotIfUnused(old);
}

void KVTreeModel::addTileMapping(int tile, int position)
{
    if (!validTile(tile) || !validTile(position) || m_tileSlots.contains(tile))
        return;
    m_tileSlots.insert(tile, position);
}

void KVTreeModel::removeTileMapping(int tile)
{
    const int old = positionOfTile(tile);
    if (m_tileSlots.remove(tile))
        releaseSlotIfUnused(old);
}

int KVTreeModel::positionOfTile(int tile) const
{
    return m_tileSlots.value(tile, -1);
}

void KVTreeModel::exchangeTiles(int first, int second)
{
    if (!validTile(first) || !validTile(second) || first == second)
        return;
    // The two tiles trade what they show, checked or not: mapping one tile after the other would
    // free the second tile's list for a moment, while it still shows it. The same lists stay
    // shown, so nothing is freed.
    const int firstSlot = positionOfTile(first);
    const int secondSlot = positionOfTile(second);
    m_tileSlots.remove(first);
    m_tileSlots.remove(second);
    if (firstSlot >= 0)
        m_tileSlots.insert(second, firstSlot);
    if (secondSlot >= 0)
        m_tileSlots.insert(first, secondSlot);
}

void KVTreeModel::setChannelTile(KVGroupChannel* channel, int tile)
{
    if (!channel || !m_checkedChannels.contains(channel) || !m_tileSlots.contains(tile))
        return;
    const int loaded = loadedSlotOf(keyOf(channel->ID));
    if (loaded >= 0)
        mapTileToChannel(tile, loaded);
}

QList<PlayFileItem*>* KVTreeModel::tileFiles(int tile) const
{
    if (!validTile(tile))
        return nullptr;
    const int position = positionOfTile(tile);
    if (!validTile(position))
        return nullptr;
    return m_playSlots.at(position)->files;
}

PlaySlot* KVTreeModel::playSlotOfChannel(KVGroupChannel* channel) const
{
    const int loaded = channel ? loadedSlotOf(keyOf(channel->ID)) : -1;
    return loaded >= 0 ? m_playSlots.at(loaded) : nullptr;
}

char* KVTreeModel::buildPlayFileEntries(PlaySlot* slot, int* count)
{
    if (count)
        *count = 0;
    if (!slot || !slot->files || slot->files->isEmpty())
        return nullptr;
    const qsizetype n = slot->files->size();
    char* array = new char[size_t(n) * PlayFileEntryBytes];
    std::memset(array, 0, size_t(n) * PlayFileEntryBytes);
    int written = 0;
    for (const PlayFileItem* item : std::as_const(*slot->files)) {
        LocalPlayFileEntry entry {};
        // A file the recorder still wrote when the day was searched has its own name once closed.
        QString path = item->path;
        if (FileSearch::isWritingPath(path) && !fileExists(path))
            path = FileSearch::finishedPathFor(path);
        FileSearch::fillCharBuffer(entry.path, path, int(sizeof(entry.path)));
        entry.begin = FileSearch::dateTimeToMicroseconds(item->begin);
        entry.end = FileSearch::dateTimeToMicroseconds(item->end);
        std::memcpy(array + qsizetype(written) * PlayFileEntryStride, &entry, sizeof(entry));
        ++written;
    }
    if (count)
        *count = written;
    return array;
}

bool KVTreeModel::insertPlayFileItem(QList<PlayFileItem*>* list, const PlayFileItem& item)
{
    if (!list)
        return false;
    for (qsizetype i = 0; i < list->size(); ++i) {
        const PlayFileItem* e = list->at(i);
        if (e->begin < item.begin && item.end < e->end)
            return false;
        if (item.begin < e->begin) {
            list->insert(i, new PlayFileItem(item));
            return true;
        }
    }
    list->append(new PlayFileItem(item));
    return true;
}

void KVTreeModel::updateDayTimeBounds()
{
    m_dayStartTime = QTime(23, 59, 59);
    m_dayEndTime = QTime(0, 0, 0);
    for (const PlaySlot* slot : std::as_const(m_playSlots)) {
        if (!slot->files)
            continue;
        for (const PlayFileItem* item : std::as_const(*slot->files)) {
            if (item->begin.time() < m_dayStartTime)
                m_dayStartTime = item->begin.time();
            if (item->end.time() > m_dayEndTime)
                m_dayEndTime = item->end.time();
        }
    }
}

int KVTreeModel::countFilesInPlay(const QStringList& paths) const
{
    int count = 0;
    for (const PlaySlot* slot : std::as_const(m_playSlots)) {
        if (!slot->files)
            continue;
        for (const PlayFileItem* item : std::as_const(*slot->files))
            count += int(paths.count(item->path));
    }
    return count;
}

bool KVTreeModel::fileExists(const QString& path)
{
    return QFileInfo(path).exists();
}
