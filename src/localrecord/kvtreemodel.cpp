/*
 * Keeps the list of save folders for scheduled recording and sets up the model's slots, icons and
 * lookups. An empty list is scanned from the configured roots, the probe or the home folder and
 * then merged with the stored flags; a filled one is only measured again. A folder is Usable, Full
 * or Excluded, and the current index names one of them or is -1. The mutex is recursive because
 * locked methods call each other; where the settings mutex is held with it, that one is taken
 * second. Changes stay in memory until saveSavePaths.
 */
#include "localrecord/kvtreemodel.h"

#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgrouptreefileindex.h"
#include "localrecord/kvlocaldiskinfo.h"
#include "localrecord/kvstorageprobe.h"
#include "widgets/kvdragitemlookup.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSettings>
#include <QTableWidget>

Q_LOGGING_CATEGORY(lcSavePaths, "kv.localrecord.savepaths")

namespace {

// Text numbers for KVLanguage::text. The first two enclose the folder path in one message; 9771
// gets the path through arg.
constexpr int TextCannotCreateBefore = 532;
constexpr int TextCannotCreateAfter = 533;
constexpr int TextColumnNumber = 534;
constexpr int TextColumnFolder = 535;
constexpr int TextColumnTotal = 536;
constexpr int TextColumnFree = 537;
constexpr int SaveFolderColumnWidth = 200;
constexpr int TextCannotMeasure = 9771;

const QString ArrayName = QStringLiteral("LocalRecordSaveMng");
const QString CurrentIndexKey = QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex");

// Save folders are compared by their clean form with one trailing '/'.
QString folderKey(const QString& path)
{
    // cleanPath drops a trailing slash except on the root, so "/mnt/a//b/" becomes "/mnt/a/b/" and
    // "/" stays "/". An empty path would become "/" too, so configured and stored paths are
    // checked for emptiness first.
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

// 3500 MB gives "3.428", as 3500 is 3 * 1024 + 428.
QString sizeText(qint64 megabytes)
{
    // The figure after the point counts MB (0 to 1023), as the operators know it.
    return QStringLiteral("%1.%2").arg(megabytes / 1024).arg(megabytes % 1024);
}

// Eight digits are not enough: "20240230" is no date, so removeEmptyDayFolders leaves a folder of
// that name alone.
bool isDayFolderName(const QString& name)
{
    if (name.size() != 8)
        return false;
    for (const QChar c : name) {
        if (!c.isDigit())
            return false;
    }
    return QDate::fromString(name, QStringLiteral("yyyyMMdd")).isValid();
}

// What the group tree shows of the index: its channels' record-file check.
class TreeModelFileIndex : public KVGroupTreeFileIndex
{
public:
    explicit TreeModelFileIndex(const KVTreeModel* model)
        : m_model(model)
    {
    }
    // The group tree asks with its own channel; the checked list holds this index's copies of
    // channels, so the two are the same channel when their IDs are.
    bool isChannelSelected(KVGroupChannel* channel) const override
    {
        if (!channel)
            return false;
        for (const KVGroupChannel* checked : m_model->checkedChannels()) {
            if (checked && checked->ID == channel->ID)
                return true;
        }
        return false;
    }
    bool hasRecordFiles(int channelId) const override { return m_model->hasRecordFiles(channelId); }

private:
    const KVTreeModel* m_model;
};

// Drags from the local playback tree carry the identifiers of its own nodes.
class TreeModelDragLookup : public KvDragItemLookup
{
public:
    explicit TreeModelDragLookup(const KVTreeModel* model)
        : m_model(model)
    {
    }
    QObject* dragItem(int kind, qint64 id) const override { return m_model->nodeOfId(kind, id); }

private:
    const KVTreeModel* m_model;
};

void showMessage(const QString& text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text);
}

} // namespace

KVTreeModel* KVTreeModel::instance()
{
    static KVTreeModel* const model = new KVTreeModel;
    return model;
}

// Building the model already touches the disk: the list is still empty, so updateSavePaths scans,
// creates missing save folders and may show a message.
KVTreeModel::KVTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
    for (int i = 0; i < MaxPlayChannels; ++i)
        m_playSlots.append(new PlaySlot);
    m_groupIcon = new QIcon(Model_ServiceLocator::iconPath(QStringLiteral("addgroup")));
    m_deviceIcon = new QIcon(Model_ServiceLocator::iconPath(QStringLiteral("device")));
    m_channelIcon = new QIcon(Model_ServiceLocator::iconPath(QStringLiteral("channel")));
    m_dragLookup = new TreeModelDragLookup(this);
    KvDragItemLookup::install(this, m_dragLookup);
    updateSavePaths();
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        connect(groups, &KVGroupsModel::modifyItemRequest, this, &KVTreeModel::modifyItemResponse);
}

KVTreeModel::~KVTreeModel()
{
    // The installed index points back to this model, so it is withdrawn before it is deleted. An
    // index that another model installed stays in place.
    if (m_fileIndex && KVGroupTreeFileIndex::instance() == m_fileIndex)
        KVGroupTreeFileIndex::install(nullptr);
    delete m_fileIndex;
    delete m_dragLookup;
    clearTileFiles();
    qDeleteAll(m_playSlots);
    clearTree();
    delete m_groupIcon;
    delete m_deviceIcon;
    delete m_channelIcon;
    qDeleteAll(m_savePathInfos);
}

void KVTreeModel::installFileIndex()
{
    if (!m_fileIndex)
        m_fileIndex = new TreeModelFileIndex(this);
    KVGroupTreeFileIndex::install(m_fileIndex);
}

QString KVTreeModel::saveRootsKey()
{
    return QStringLiteral("localRecord/saveRoots");
}

QString KVTreeModel::saveFolderName()
{
    return QStringLiteral("localRecordFile/");
}

// Flags move only towards Full when known folders are measured again. A folder becomes Usable
// again elsewhere, for instance in onRecordFileRemoved or setSavePathChecked.
void KVTreeModel::updateSavePaths()
{
    QMutexLocker locker(&m_mutex);
    if (m_savePathInfos.isEmpty()) {
        scanSavePaths();
        return;
    }
    KVLocalDiskInfo disk;
    for (SavePathInfo* info : std::as_const(m_savePathInfos)) {
        qint64 totalMB = 0;
        qint64 freeMB = 0;
        if (!disk.diskSpaceMB(info->path, &totalMB, &freeMB))
            continue;
        info->totalMB = totalMB;
        // With 5000 MB free, 2000 MB are usable. Exactly 3000 MB free already counts as full.
        if (freeMB > SaveReserveMB) {
            info->usableMB = freeMB - SaveReserveMB;
        } else {
            info->usableMB = 0;
            if (info->flag != SavePathInfo::Excluded)
                info->flag = SavePathInfo::Full;
        }
    }
}

// Runs under the lock of updateSavePaths and only for an empty list, since it appends without
// looking for folders already listed. The first source that yields a root wins.
void KVTreeModel::scanSavePaths()
{
    QStringList roots = KVAppSettings::value(saveRootsKey()).toStringList();
    // An empty entry would turn into "/" in folderKey and put the save folder at the root of the
    // file system.
    roots.removeAll(QString());
    if (roots.isEmpty())
        roots = KVStorageProbe::current()->recordVolumes();
    // A machine with one disk records into the client's own data folder.
    if (roots.isEmpty())
        roots.append(QDir::home().absoluteFilePath(KVAppInfo::appName()));

    KVLocalDiskInfo disk;
    for (const QString& root : std::as_const(roots)) {
        const QString folder = folderKey(root) + saveFolderName();
        if (!QFileInfo(folder).isDir()) {
            if (!QDir().mkpath(folder)) {
                showMessage(KVLanguage::text(TextCannotCreateBefore) + folder
                    + KVLanguage::text(TextCannotCreateAfter));
                continue;
            }
            // Recordings are the user's alone.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qint64 totalMB = 0;
        qint64 freeMB = 0;
        if (!disk.diskSpaceMB(folder, &totalMB, &freeMB))
            continue;
        addSavePath(folder, totalMB, freeMB);
    }
    loadSavePathFlags();
}

// The caller holds m_mutex, and the model frees the entry in its destructor. At or below the
// reserve, usableMB and flag keep the values SavePathInfo starts with.
SavePathInfo* KVTreeModel::addSavePath(const QString& folder, qint64 totalMB, qint64 freeMB)
{
    auto* info = new SavePathInfo;
    info->path = folder;
    info->totalMB = totalMB;
    if (freeMB > SaveReserveMB) {
        info->usableMB = freeMB - SaveReserveMB;
        info->flag = SavePathInfo::Usable;
    }
    m_savePathInfos.append(info);
    return info;
}

// Copies the settings out under their own mutex, releases it, and applies the copy under m_mutex.
// Waiting for m_mutex with the settings mutex still held could deadlock with saveSavePaths, which
// takes them in the reverse order.
void KVTreeModel::loadSavePathFlags()
{
    struct Stored
    {
        QString folder;
        int flag;
        QString driveFolder;
    };
    QList<Stored> stored;
    int storedIndex = -1;
    {
        QMutexLocker settingsLocker(&KVAppSettings::mutex());
        QSettings* settings = KVAppSettings::settings();
        if (!settings)
            return;
        const int count = settings->beginReadArray(ArrayName);
        for (int i = 0; i < count; ++i) {
            settings->setArrayIndex(i);
            stored.append({ settings->value(QStringLiteral("Filepath")).toString(),
                settings->value(QStringLiteral("flag")).toInt(),
                settings->value(QStringLiteral("Drivepath")).toString() });
        }
        settings->endArray();
        storedIndex = settings->value(CurrentIndexKey, 0).toInt();
    }

    QMutexLocker locker(&m_mutex);
    if (stored.isEmpty()) {
        for (SavePathInfo* info : std::as_const(m_savePathInfos))
            info->flag = SavePathInfo::Usable;
        m_curSavePathInfoIndex = -1;
        return;
    }

    KVLocalDiskInfo disk;
    QList<SavePathInfo*> storedEntries; // per stored entry, the save path it became; null if none
    for (const Stored& entry : std::as_const(stored)) {
        SavePathInfo* match = nullptr;
        if (!entry.folder.isEmpty()) {
            const QString key = folderKey(entry.folder);
            for (SavePathInfo* info : std::as_const(m_savePathInfos)) {
                if (folderKey(info->path) == key) {
                    match = info;
                    break;
                }
            }
            // A folder of the operator's own choice stays while it exists; a volume that is
            // gone takes its folder with it. Chosen for a drive, it takes the place of the
            // drive's own folder instead of coming back beside it.
            SavePathInfo* drive = nullptr;
            if (!match && !entry.driveFolder.isEmpty()) {
                const QString driveKey = folderKey(entry.driveFolder);
                for (SavePathInfo* info : std::as_const(m_savePathInfos)) {
                    if (info->driveFolder.isEmpty() && folderKey(info->path) == driveKey) {
                        drive = info;
                        break;
                    }
                }
            }
            qint64 totalMB = 0;
            qint64 freeMB = 0;
            // Only a folder that still exists and can be measured comes back. Otherwise the entry
            // finds no save path, and the next saveSavePaths no longer writes it.
            if (!match && QFileInfo(key).isDir() && disk.diskSpaceMB(key, &totalMB, &freeMB)) {
                if (drive) {
                    // The drive's own folder is kept so that saveSavePaths writes it as Drivepath
                    // and the next load can pair the two again.
                    drive->driveFolder = drive->path;
                    drive->path = key;
                    drive->totalMB = totalMB;
                    drive->usableMB = freeMB > SaveReserveMB ? freeMB - SaveReserveMB : 0;
                    drive->flag = freeMB > SaveReserveMB ? SavePathInfo::Usable : SavePathInfo::Full;
                    match = drive;
                } else {
                    match = addSavePath(key, totalMB, freeMB);
                }
            }
        }
        // A stored flag replaces the measured one; if space has run short, the next
        // updateSavePaths sets Full unless the folder is Excluded. An entry with an unknown flag
        // changes no flag and cannot become the current one.
        const bool knownFlag = entry.flag >= SavePathInfo::Full && entry.flag <= SavePathInfo::Excluded;
        if (match && knownFlag)
            match->flag = entry.flag;
        storedEntries.append(knownFlag ? match : nullptr);
    }
    // The index follows the folder it pointed to when it was saved, so a volume that went away
    // does not shift recording onto another one.
    SavePathInfo* current
        = storedIndex >= 0 && storedIndex < storedEntries.size() ? storedEntries.at(storedIndex) : nullptr;
    // Say "/mnt/a" and "/mnt/b" were stored with index 1 and "/mnt/a" is gone: storedEntries holds
    // null and b, b now stands at position 0, and the index becomes 0. A stored index of 0 would
    // give -1.
    m_curSavePathInfoIndex = current ? int(m_savePathInfos.indexOf(current)) : -1;
}

void KVTreeModel::saveSavePaths()
{
    QMutexLocker locker(&m_mutex);
    QMutexLocker settingsLocker(&KVAppSettings::mutex());
    QSettings* settings = KVAppSettings::settings();
    if (!settings)
        return;
    // The group is emptied first, as a shorter list would leave old entries behind and an entry
    // back on its drive folder would keep a stale Drivepath. This also removes the current index,
    // which is written again below.
    settings->beginGroup(ArrayName);
    settings->remove(QString());
    settings->endGroup();
    settings->beginWriteArray(ArrayName);
    for (int i = 0; i < m_savePathInfos.size(); ++i) {
        settings->setArrayIndex(i);
        settings->setValue(QStringLiteral("Filepath"), m_savePathInfos.at(i)->path);
        settings->setValue(QStringLiteral("flag"), m_savePathInfos.at(i)->flag);
        if (!m_savePathInfos.at(i)->driveFolder.isEmpty())
            settings->setValue(QStringLiteral("Drivepath"), m_savePathInfos.at(i)->driveFolder);
    }
    settings->endArray();
    settings->setValue(CurrentIndexKey, m_curSavePathInfoIndex);
    qCDebug(lcSavePaths) << "saved" << m_savePathInfos.size() << "save paths";
    if (KVAppSettings* appSettings = KVAppSettings::instance())
        appSettings->sync();
}

// Chooses only when the index is -1, taking the first Usable folder and remembering it. An index
// already set is returned without a look at its flag; with none set and none usable the result is
// -1.
int KVTreeModel::currentSavePathIndex()
{
    QMutexLocker locker(&m_mutex);
    if (m_curSavePathInfoIndex == -1) {
        for (int i = 0; i < m_savePathInfos.size(); ++i) {
            if (m_savePathInfos.at(i)->flag == SavePathInfo::Usable) {
                m_curSavePathInfoIndex = i;
                break;
            }
        }
    }
    return m_curSavePathInfoIndex;
}

QString KVTreeModel::currentSavePath()
{
    QMutexLocker locker(&m_mutex);
    // Locks m_mutex a second time, which its recursive type allows. Holding it across both steps
    // keeps the index and the list in agreement.
    const int index = currentSavePathIndex();
    return index >= 0 && index < m_savePathInfos.size() ? m_savePathInfos.at(index)->path : QString();
}

// Excluded folders count like full ones, and an empty list gives true.
bool KVTreeModel::allSavePathsFull()
{
    QMutexLocker locker(&m_mutex);
    for (const SavePathInfo* info : std::as_const(m_savePathInfos)) {
        if (info->flag == SavePathInfo::Usable)
            return false;
    }
    return true;
}

// Ticking measures the folder and makes it Usable or Full; unticking makes it Excluded. When the
// current folder is given up the index goes to -1, so the next currentSavePathIndex chooses
// afresh.
void KVTreeModel::setSavePathChecked(int index, int checkState)
{
    int changes = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (index < 0 || index >= m_savePathInfos.size())
            return;
        SavePathInfo* info = m_savePathInfos.at(index);
        if (checkState == Qt::Checked) {
            KVLocalDiskInfo disk;
            // volumeOf climbs to the nearest existing folder, so it can name a volume even when
            // the save folder itself has been deleted.
            const qint64 freeMB = disk.freeSpaceMB(KVStorageProbe::current()->volumeOf(info->path));
            if (freeMB > SaveReserveMB) {
                info->flag = SavePathInfo::Usable;
            } else {
                info->flag = SavePathInfo::Full;
                if (index == m_curSavePathInfoIndex) {
                    m_curSavePathInfoIndex = -1;
                    ++changes;
                }
            }
            if (m_curSavePathInfoIndex == -1)
                ++changes;
        } else {
            info->flag = SavePathInfo::Excluded;
            if (index == m_curSavePathInfoIndex) {
                m_curSavePathInfoIndex = -1;
                ++changes;
            }
        }
    }
    // Emitted after the lock taken above is released, so directly connected slots do not run under
    // it.
    for (int i = 0; i < changes; ++i)
        Q_EMIT curSavePathChangeReq();
}

// Strips the file and its day folder: "/mnt/a/localRecordFile/20240131/x.mp4" leaves
// "/mnt/a/localRecordFile", compared with and without a final slash because save paths end in one.
// Only the flag changes; usableMB waits for the next updateSavePaths.
void KVTreeModel::onRecordFileRemoved(QString filePath)
{
    qCDebug(lcSavePaths) << "record file removed" << filePath;
    const QString path = QDir::fromNativeSeparators(filePath);
    const QString dayFolder = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QString root = dayFolder.left(dayFolder.lastIndexOf(QLatin1Char('/')));
    const QString rootWithSlash = root + QLatin1Char('/');
    QMutexLocker locker(&m_mutex);
    for (SavePathInfo* info : std::as_const(m_savePathInfos)) {
        const QString savePath = QDir::fromNativeSeparators(info->path);
        if ((savePath == root || savePath == rootWithSlash) && info->flag != SavePathInfo::Excluded) {
            info->flag = SavePathInfo::Usable;
            qCDebug(lcSavePaths) << "save path usable again" << info->path;
        }
    }
}

void KVTreeModel::removeEmptyDayFolders()
{
    // The paths are copied under the lock and the disk is visited without it, so slow folders do
    // not hold up the recorder.
    QStringList folders;
    {
        QMutexLocker locker(&m_mutex);
        for (const SavePathInfo* info : std::as_const(m_savePathInfos))
            folders.append(info->path);
    }
    // Absolute paths only: the working folder is the whole process's and other threads use it.
    for (QString folder : std::as_const(folders)) {
        if (folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        const QFileInfo folderInfo(folder);
        if (!folderInfo.isDir())
            return;
        const QDir saveFolder(folder);
        const QFileInfoList days = saveFolder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo& day : days) {
            if (!isDayFolderName(day.completeBaseName()))
                continue;
            const QDir dayFolder(day.absoluteFilePath());
            if (!dayFolder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                continue;
            // rmdir takes only empty folders, so if a recording starts in this one after the check
            // above, the call fails and the file stays.
            if (!saveFolder.rmdir(day.fileName()))
                qCDebug(lcSavePaths) << "cannot remove the empty day folder" << day.absoluteFilePath();
        }
    }
}

// Picking "/data/x" leads to "/data/x/localRecordFile/". The folder is made before the index is
// checked, so it can exist even when the result is false; the entry is then unchanged.
bool KVTreeModel::setSavePathFolder(int index, const QString& chosen)
{
    const QString base = folderKey(chosen);
    // A save folder picked itself is taken as it is.
    const QString folder
        = QDir(base).dirName() + QLatin1Char('/') == saveFolderName() ? base : base + saveFolderName();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            showMessage(
                KVLanguage::text(TextCannotCreateBefore) + folder + KVLanguage::text(TextCannotCreateAfter));
            return false;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QMutexLocker locker(&m_mutex);
    if (index < 0 || index >= m_savePathInfos.size())
        return false;
    SavePathInfo* info = m_savePathInfos.at(index);
    if (folderKey(info->path) == folder)
        return true;
    qint64 totalMB = 0;
    qint64 freeMB = 0;
    KVLocalDiskInfo disk;
    // Measured before a field of the entry is written, so a failure leaves it as it was. The lock
    // is released early so that no thread waits for it while the message is shown.
    if (!disk.diskSpaceMB(folder, &totalMB, &freeMB)) {
        locker.unlock();
        showMessage(KVLanguage::text(TextCannotMeasure).arg(folder));
        return false;
    }
    // driveFolder holds the folder the entry had before its first move. Later moves leave it
    // alone, and moving back to that folder clears it.
    if (info->driveFolder.isEmpty())
        info->driveFolder = info->path;
    else if (folderKey(info->driveFolder) == folder)
        info->driveFolder.clear();
    info->path = folder;
    info->totalMB = totalMB;
    info->usableMB = freeMB > SaveReserveMB ? freeMB - SaveReserveMB : 0;
    if (info->flag != SavePathInfo::Excluded)
        info->flag = freeMB > SaveReserveMB ? SavePathInfo::Usable : SavePathInfo::Full;
    return true;
}

void KVTreeModel::fillSavePathTable(QTableWidget* table)
{
    if (!table)
        return;
    const QStringList labels = { KVLanguage::text(TextColumnNumber), KVLanguage::text(TextColumnFolder),
        KVLanguage::text(TextColumnTotal), KVLanguage::text(TextColumnFree) };
    // Measures again so that the table shows present sizes. Rows follow the list, so a row is also
    // the index that setSavePathChecked and setSavePathFolder take.
    updateSavePaths();
    QMutexLocker locker(&m_mutex);
    table->setRowCount(int(m_savePathInfos.size()));
    table->setColumnCount(labels.size());
    table->setHorizontalHeaderLabels(labels);
    for (int row = 0; row < m_savePathInfos.size(); ++row) {
        const SavePathInfo* info = m_savePathInfos.at(row);
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // A Full folder is shown ticked too: the tick tells whether the folder may be used, not
        // whether it has room.
        number->setCheckState(info->flag == SavePathInfo::Excluded ? Qt::Unchecked : Qt::Checked);
        table->setItem(row, 0, number);
        table->setItem(row, 1, new QTableWidgetItem(info->path));
        table->setItem(row, 2, new QTableWidgetItem(sizeText(info->totalMB)));
        // usableMB leaves out the reserve, so it is added back: 5000 MB free is kept as 2000 and
        // shown as "4.904".
        table->setItem(row, 3, new QTableWidgetItem(sizeText(info->usableMB + SaveReserveMB)));
    }
    table->setColumnWidth(1, SaveFolderColumnWidth);
}
