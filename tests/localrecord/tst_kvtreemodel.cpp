/*
 * Checks how KVTreeModel chooses the folders for scheduled recordings, using temporary folders
 * whose sizes come from FakeStorage. An entry's flag is 1 for usable, 0 for full and 2 for
 * excluded by the user; the current index is -1 while no folder is chosen. Building a model scans
 * the volumes, creates the save folders and loads the stored array, so storage and settings must
 * be prepared first. A restart is played by building another model over the same settings.
 */
#include "fakestorage.h"
#include "kvtestsupport.h"

#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "localrecord/kvtreemodel.h"
#include "widgets/model_msghelper.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// The save folders of scheduled recording: which volumes are usable, which one is current, how
// both survive a restart, and the clean-up of empty day folders.

class tst_KVTreeModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void reserveDecidesUsable_data();
    void reserveDecidesUsable();
    void firstRunMakesEveryVolumeUsable();
    void refreshNeverRaisesAFlag();
    void checkingARow_data();
    void checkingARow();
    void flagsAndIndexSurviveARestart();
    void indexFollowsItsFolder();
    void damagedArrayLoadsWithoutHarm_data();
    void damagedArrayLoadsWithoutHarm();
    void chosenFolderStaysWhileItExists();
    void chosenFolderReplacesTheDrivesFolderAcrossRestarts();
    void unmeasurableChosenFolderIsTold();
    void removedRecordFileFreesItsSavePath();
    void removeEmptyDayFoldersTakesOnlyEmptyDays();
    void removeEmptyDayFoldersStopsAtAMissingFolder();
    void scanFallsBackToTheDataFolder();
    void scanTakesTheRecordVolumes();
    void folderThatCannotBeMadeIsToldAndLeftOut();
    void currentSavePathFromAnotherThread();
    void itemModelIsWellFormed();
    // Not a check: a picture of the filled save-path table into the file KV_SAVEPATHS_SHOT names.
    void screenshot();

private:
    QString root(int i) const { return m_roots.at(i)->path(); }
    QString saveFolder(int i) const { return root(i) + QStringLiteral("/localRecordFile/"); }
    // Call this once per test: a second call would store just the new roots, while root(0) would
    // still name the first one made.
    void useRoots(int count, qint64 freeMB = 100000);
    // An invalid index leaves the key out. The model then takes the first folder, whereas a stored
    // negative index means that none is current.
    void writeArray(const QList<QPair<QString, int>>& entries, const QVariant& index);
    static QStringList flags(KVTreeModel& model);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<FakeStorage> m_storage;
    QList<QTemporaryDir*> m_roots;
};

void tst_KVTreeModel::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
}

void tst_KVTreeModel::init()
{
    // The fake must be in place before a model is built, since the constructor already measures
    // volumes. With both keys removed, a model starts as on a first run unless the test writes an
    // array.
    m_storage = std::make_unique<FakeStorage>();
    KVAppSettings::remove(QStringLiteral("LocalRecordSaveMng"));
    KVAppSettings::remove(KVTreeModel::saveRootsKey());
}

void tst_KVTreeModel::cleanup()
{
    qDeleteAll(m_roots);
    m_roots.clear();
    m_storage.reset();
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
}

void tst_KVTreeModel::cleanupTestCase()
{
    m_locator.reset();
    KVLanguage::release();
}

void tst_KVTreeModel::useRoots(int count, qint64 freeMB)
{
    QStringList roots;
    for (int i = 0; i < count; ++i) {
        m_roots.append(new QTemporaryDir);
        roots << m_roots.last()->path();
        m_storage->setVolume(roots.last(), 20480 + i, freeMB);
    }
    // The stored roots make the model scan these folders instead of the volumes that the storage
    // reports.
    KVAppSettings::setValue(KVTreeModel::saveRootsKey(), roots);
}

void tst_KVTreeModel::writeArray(const QList<QPair<QString, int>>& entries, const QVariant& index)
{
    // The lock covers the whole array, because beginWriteArray() changes the key prefix of the
    // shared QSettings object until endArray(). Keys written by another thread in between would
    // land inside the array.
    QMutexLocker locker(&KVAppSettings::mutex());
    QSettings* settings = KVAppSettings::settings();
    // Entries of a longer earlier array would otherwise stay behind beyond the new size.
    settings->remove(QStringLiteral("LocalRecordSaveMng"));
    settings->beginWriteArray(QStringLiteral("LocalRecordSaveMng"));
    for (int i = 0; i < entries.size(); ++i) {
        settings->setArrayIndex(i);
        settings->setValue(QStringLiteral("Filepath"), entries.at(i).first);
        settings->setValue(QStringLiteral("flag"), entries.at(i).second);
    }
    settings->endArray();
    if (index.isValid())
        settings->setValue(QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex"), index);
}

QStringList tst_KVTreeModel::flags(KVTreeModel& model)
{
    QStringList list;
    for (const SavePathInfo* info : std::as_const(model.m_savePathInfos))
        list << QString::number(info->flag);
    return list;
}

void tst_KVTreeModel::reserveDecidesUsable_data()
{
    QTest::addColumn<qint64>("freeMB");
    QTest::addColumn<int>("flag");
    QTest::addColumn<qint64>("usableMB");
    QTest::addColumn<QString>("shownFree");
    // 3000 MB are held back: 3001 leaves 1 usable MB and flag 1, 3000 leaves 0 and flag 0, and
    // with less usableMB stays at 0 instead of going negative. The shown figure is not freeMB /
    // 1024. The rows fit usableMB / 1024 + 2.952, which gives 2.95298 for 1 MB and 100.02 for
    // 99400 MB.
    QTest::newRow("3001 MB usable") << qint64(3001) << 1 << qint64(1) << "2.953";
    QTest::newRow("3000 MB full") << qint64(3000) << 0 << qint64(0) << "2.952";
    QTest::newRow("nearly empty") << qint64(10) << 0 << qint64(0) << "2.952";
    QTest::newRow("plenty") << qint64(102400) << 1 << qint64(99400) << "100.0";
}

void tst_KVTreeModel::reserveDecidesUsable()
{
    QFETCH(qint64, freeMB);
    QFETCH(int, flag);
    QFETCH(qint64, usableMB);
    QFETCH(QString, shownFree);
    useRoots(1, freeMB);
    // A stored entry of another folder: the scanned volume keeps its measured flag.
    writeArray({ { QStringLiteral("/nowhere/localRecordFile/"), 1 } }, 0);
    KVTreeModel model;
    QCOMPARE(model.m_savePathInfos.size(), 1);
    const SavePathInfo* info = model.m_savePathInfos.first();
    QCOMPARE(info->path, saveFolder(0));
    QVERIFY(QFileInfo(saveFolder(0)).isDir());
    QCOMPARE(info->flag, flag);
    QCOMPARE(info->usableMB, usableMB);
    QCOMPARE(info->totalMB, qint64(20480));
    QCOMPARE(model.allSavePathsFull(), flag != 1);

    QTableWidget table;
    model.fillSavePathTable(&table);
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.columnCount(), 4);
    QCOMPARE(table.horizontalHeaderItem(1)->text(), KVLanguage::text(535));
    QCOMPARE(table.item(0, 0)->text(), QStringLiteral("1"));
    // The tick is expected in the rows with flag 0 too: being full does not untick a volume.
    QCOMPARE(table.item(0, 0)->checkState(), Qt::Checked);
    // 49 is 1 + 16 + 32 in Qt's item flags: selectable, user-checkable and enabled, but not
    // editable.
    QCOMPARE(int(table.item(0, 0)->flags()), 49);
    QCOMPARE(table.item(0, 1)->text(), saveFolder(0));
    QCOMPARE(table.item(0, 2)->text(), QStringLiteral("20.0"));
    QCOMPARE(table.item(0, 3)->text(), shownFree);
}

void tst_KVTreeModel::firstRunMakesEveryVolumeUsable()
{
    useRoots(2, 100); // both far below the reserve
    // No array is stored, so both volumes count as usable with just 100 MB free. Once an array
    // exists, even one for an unrelated folder as in reserveDecidesUsable(), the measured flag
    // holds.
    KVTreeModel model;
    QCOMPARE(flags(model), QStringList({ "1", "1" }));
    QCOMPARE(model.m_curSavePathInfoIndex, -1);
    QVERIFY(!model.allSavePathsFull());
    // This call has a side effect: with no current folder it picks the first usable one and
    // remembers it, so the -1 has to be checked before it.
    QCOMPARE(model.currentSavePathIndex(), 0);
    QCOMPARE(model.m_curSavePathInfoIndex, 0);
    QCOMPARE(model.currentSavePath(), saveFolder(0));
}

void tst_KVTreeModel::refreshNeverRaisesAFlag()
{
    useRoots(3, 5000);
    KVTreeModel model;
    model.m_savePathInfos[1]->flag = SavePathInfo::Excluded;
    m_storage->setFree(root(0), 2000);
    m_storage->setFree(root(1), 2000);
    // 2000 MB is below the reserve, so the first volume drops from 1 to 0. The excluded one keeps
    // its 2, because a refresh must not lose the user's choice.
    model.updateSavePaths();
    QCOMPARE(flags(model), QStringList({ "0", "2", "1" }));
    m_storage->setFree(root(0), 9000);
    // More space updates usableMB (9000 - 3000 = 6000) but leaves the flag at 0. Ticking the row
    // or onRecordFileRemoved() can raise it.
    model.updateSavePaths();
    QCOMPARE(flags(model), QStringList({ "0", "2", "1" }));
    QCOMPARE(model.m_savePathInfos.at(0)->usableMB, qint64(6000));
}

void tst_KVTreeModel::checkingARow_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("checkState");
    QTest::addColumn<qint64>("freeMB");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("index");
    // The emitted column counts curSavePathChangeReq signals. Excluding the current volume sends
    // one and resets the index to -1; excluding another volume does neither.
    QTest::newRow("excluding the current volume")
        << 0 << 0 << int(Qt::Unchecked) << qint64(9000) << 1 << 2 << -1;
    QTest::newRow("excluding another volume") << 0 << 1 << int(Qt::Unchecked) << qint64(9000) << 0 << 2 << 0;
    // 3000 MB leaves nothing usable, so the ticked volume becomes full instead of usable. As it is
    // the current one, the index is dropped as well, and two signals are expected.
    QTest::newRow("ticking a full current volume")
        << 0 << 0 << int(Qt::Checked) << qint64(3000) << 2 << 0 << -1;
    QTest::newRow("ticking a volume back while another is current")
        << 0 << 1 << int(Qt::Checked) << qint64(9000) << 0 << 1 << 0;
    // The signal goes out because a usable folder has turned up, but the index stays -1;
    // currentSavePathIndex() is what picks a folder.
    QTest::newRow("ticking while none is current")
        << -1 << 1 << int(Qt::Checked) << qint64(3001) << 1 << 1 << -1;
    QTest::newRow("partly checked excludes")
        << 1 << 1 << int(Qt::PartiallyChecked) << qint64(9000) << 1 << 2 << -1;
    // Row 5 of 2 must be ignored. The -1 for the flag is a filler that the test does not compare.
    QTest::newRow("no such row") << 0 << 5 << int(Qt::Unchecked) << qint64(9000) << 0 << -1 << 0;
}

void tst_KVTreeModel::checkingARow()
{
    QFETCH(int, current);
    QFETCH(int, row);
    QFETCH(int, checkState);
    QFETCH(qint64, freeMB);
    QFETCH(int, emitted);
    QFETCH(int, flag);
    QFETCH(int, index);
    useRoots(2);
    KVTreeModel model;
    model.m_curSavePathInfoIndex = current;
    if (row < 2) {
        m_storage->setFree(root(row), freeMB);
        // Starting from Excluded, a tick has to change the flag. For the rows that untick, the
        // flag is 2 already, so their signal depends on the volume being current and not on a
        // changed flag.
        model.m_savePathInfos[row]->flag = SavePathInfo::Excluded;
    }
    QSignalSpy changes(&model, &KVTreeModel::curSavePathChangeReq);
    model.setSavePathChecked(row, checkState);
    QCOMPARE(changes.size(), emitted);
    if (row < 2)
        QCOMPARE(model.m_savePathInfos.at(row)->flag, flag);
    QCOMPARE(model.m_curSavePathInfoIndex, index);
}

void tst_KVTreeModel::flagsAndIndexSurviveARestart()
{
    useRoots(3);
    {
        KVTreeModel model;
        model.m_savePathInfos[0]->flag = SavePathInfo::Excluded;
        model.m_savePathInfos[1]->flag = SavePathInfo::Full;
        model.m_curSavePathInfoIndex = 2;
        model.saveSavePaths();
    }
    {
        QMutexLocker locker(&KVAppSettings::mutex());
        QSettings* settings = KVAppSettings::settings();
        QCOMPARE(settings->value(QStringLiteral("LocalRecordSaveMng/size")).toInt(), 3);
        // QSettings numbers array entries from 1 in its keys, so list entry 0 is found under 1 and
        // entry 2 under 3.
        QCOMPARE(settings->value(QStringLiteral("LocalRecordSaveMng/1/Filepath")).toString(), saveFolder(0));
        QCOMPARE(settings->value(QStringLiteral("LocalRecordSaveMng/3/flag")).toInt(), 1);
    }
    KVTreeModel restarted;
    QCOMPARE(flags(restarted), QStringList({ "2", "0", "1" }));
    QCOMPARE(restarted.m_curSavePathInfoIndex, 2);
    QCOMPARE(restarted.currentSavePath(), saveFolder(2));
    // Saving again drops what is no longer in the list.
    restarted.m_curSavePathInfoIndex = -1;
    restarted.saveSavePaths();
    // The -1 must be stored as such: with the key left out the next model would start at folder 0,
    // and with the old value at folder 2.
    KVTreeModel again;
    QCOMPARE(again.m_curSavePathInfoIndex, -1);
}

void tst_KVTreeModel::indexFollowsItsFolder()
{
    useRoots(3);
    writeArray({ { saveFolder(0), 1 }, { saveFolder(1), 2 }, { saveFolder(2), 1 } }, 2);
    // The first volume is gone: the current one is the second of the new list.
    KVAppSettings::setValue(KVTreeModel::saveRootsKey(), QStringList({ root(1), root(2) }));
    // This shifts the numbering: root(0) and root(1) now name the old second and third roots, so
    // saveFolder(1) below is the folder stored as entry 2. The new root list had to be written
    // before it, with the old numbers.
    delete m_roots.takeFirst();
    KVTreeModel model;
    QCOMPARE(flags(model), QStringList({ "2", "1" }));
    QCOMPARE(model.m_curSavePathInfoIndex, 1);
    QCOMPARE(model.currentSavePath(), saveFolder(1));
}

void tst_KVTreeModel::damagedArrayLoadsWithoutHarm_data()
{
    QTest::addColumn<QStringList>("folders"); // "0", "1": the test's save folders; others as they are
    QTest::addColumn<QList<int>>("storedFlags");
    QTest::addColumn<QVariant>("storedIndex");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("index");
    // The index counts stored entries from 0, so with two of them 2 is already out of range, and
    // no folder becomes current.
    QTest::newRow("index out of range") << QStringList({ "0", "1" }) << QList<int>({ 1, 1 }) << QVariant(2)
                                        << QStringList({ "1", "1" }) << -1;
    QTest::newRow("negative index") << QStringList({ "0", "1" }) << QList<int>({ 1, 1 }) << QVariant(-5)
                                    << QStringList({ "1", "1" }) << -1;
    // Text that is no number ends up as 0, the first entry. That folder becomes current although
    // its flag is 0, so loading the index does not depend on the flag.
    QTest::newRow("index no number") << QStringList({ "0", "1" }) << QList<int>({ 0, 1 }) << QVariant("x")
                                     << QStringList({ "0", "1" }) << 0;
    QTest::newRow("no index: the first")
        << QStringList({ "0", "1" }) << QList<int>({ 1, 2 }) << QVariant() << QStringList({ "1", "2" }) << 0;
    // The vanished folder takes the current index with it, since no scanned folder matches its
    // path. The first volume has no stored entry and keeps its measured 1, while the second gets
    // its stored 2.
    QTest::newRow("unknown folder is current")
        << QStringList({ "/gone/localRecordFile/", "1" }) << QList<int>({ 2, 2 }) << QVariant(0)
        << QStringList({ "1", "2" }) << -1;
    QTest::newRow("drive letter of old") << QStringList({ "D:", "" }) << QList<int>({ 0, 0 }) << QVariant(1)
                                         << QStringList({ "1", "1" }) << -1;
    // 7 is none of the known flags, so the measured 1 stays. The entry after it is still read, and
    // so is the index.
    QTest::newRow("flag out of range")
        << QStringList({ "0", "1" }) << QList<int>({ 7, 2 }) << QVariant(1) << QStringList({ "1", "2" }) << 1;
}

void tst_KVTreeModel::damagedArrayLoadsWithoutHarm()
{
    QFETCH(QStringList, folders);
    QFETCH(QList<int>, storedFlags);
    QFETCH(QVariant, storedIndex);
    QFETCH(QStringList, flags);
    QFETCH(int, index);
    useRoots(2);
    QList<QPair<QString, int>> entries;
    for (int i = 0; i < folders.size(); ++i) {
        // The data rows are built before useRoots() creates the temporary folders, so they name
        // them by number and the paths are filled in here.
        const QString folder = folders.at(i) == QLatin1String("0") ? saveFolder(0)
            : folders.at(i) == QLatin1String("1")                  ? saveFolder(1)
                                                                   : folders.at(i);
        entries.append({ folder, storedFlags.at(i) });
    }
    writeArray(entries, storedIndex);
    KVTreeModel model;
    // Qualified, because the fetched local variable flags hides the static method of the same
    // name.
    QCOMPARE(tst_KVTreeModel::flags(model), flags);
    QCOMPARE(model.m_curSavePathInfoIndex, index);
}

void tst_KVTreeModel::chosenFolderStaysWhileItExists()
{
    useRoots(1);
    QTemporaryDir chosen;
    m_storage->setVolume(chosen.path(), 5000, 4000);
    const QString kept = chosen.path() + QStringLiteral("/clips/");
    QVERIFY(QDir().mkpath(kept));
    // Both extra entries lie outside the scanned root. The one whose folder exists is appended
    // with its stored flag, and the other is dropped. Its usableMB is 4000 - 3000 = 1000, from the
    // volume that holds it.
    writeArray({ { saveFolder(0), 1 }, { kept, 2 }, { chosen.path() + QStringLiteral("/gone/"), 1 } }, 1);
    KVTreeModel model;
    QCOMPARE(model.m_savePathInfos.size(), 2);
    QCOMPARE(model.m_savePathInfos.at(1)->path, kept);
    QCOMPARE(model.m_savePathInfos.at(1)->flag, 2);
    QCOMPARE(model.m_savePathInfos.at(1)->usableMB, qint64(1000));
    QCOMPARE(model.m_curSavePathInfoIndex, 1);
}

void tst_KVTreeModel::chosenFolderReplacesTheDrivesFolderAcrossRestarts()
{
    useRoots(2);
    QTemporaryDir chosen;
    m_storage->setVolume(chosen.path(), 5000, 4000);
    const QString folder = chosen.path() + QStringLiteral("/localRecordFile/");
    {
        KVTreeModel model;
        // The method adds localRecordFile to the chosen folder. The replaced volume is still among
        // the roots, so a restart has to leave out saveFolder(1) instead of listing both.
        QVERIFY(model.setSavePathFolder(1, chosen.path()));
        model.saveSavePaths();
    }
    // The second pass reads what the first restart saved, so a replacement that got lost in the
    // rewritten array would show up there.
    for (int start = 0; start < 2; ++start) {
        KVTreeModel restarted;
        QStringList paths;
        for (const SavePathInfo* info : std::as_const(restarted.m_savePathInfos))
            paths << info->path;
        QCOMPARE(paths, QStringList({ saveFolder(0), folder }));
        QCOMPARE(restarted.m_savePathInfos.at(1)->usableMB, qint64(1000));
        restarted.saveSavePaths();
    }
}

void tst_KVTreeModel::unmeasurableChosenFolderIsTold()
{
    useRoots(1);
    QTemporaryDir unknown;
    KVTreeModel model;
    // The fake storage knows no volume for this folder, so it cannot be measured. The call must
    // return false, keep the old path and name the refused folder in a note.
    QVERIFY(!model.setSavePathFolder(0, unknown.path()));
    QCOMPARE(model.m_savePathInfos.at(0)->path, saveFolder(0));
    const QString expected = KVLanguage::text(9771).arg(unknown.path() + QStringLiteral("/localRecordFile/"));
    QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
    bool shown = false;
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>())
            shown = shown || label->text() == expected;
    }
    QVERIFY2(shown, qPrintable(expected));
}

void tst_KVTreeModel::removedRecordFileFreesItsSavePath()
{
    useRoots(3);
    KVTreeModel model;
    model.m_savePathInfos[0]->flag = SavePathInfo::Full;
    model.m_savePathInfos[1]->flag = SavePathInfo::Excluded;
    model.m_savePathInfos[2]->flag = SavePathInfo::Full;
    // A removed recording makes room, so the full volume it lay on goes back to 1. An excluded
    // volume stays 2. The third path is on the right volume but outside its save folder, so that
    // one stays 0.
    model.onRecordFileRemoved(saveFolder(0) + QStringLiteral("20310314/a_b_131073_1_2_20310314101112.264"));
    model.onRecordFileRemoved(saveFolder(1) + QStringLiteral("20310314/a_b_131073_1_2_20310314101112.264"));
    model.onRecordFileRemoved(root(2) + QStringLiteral("/elsewhere/20310314/a.264"));
    QCOMPARE(flags(model), QStringList({ "1", "2", "0" }));
}

void tst_KVTreeModel::removeEmptyDayFoldersTakesOnlyEmptyDays()
{
    useRoots(2);
    KVTreeModel model;
    const QDir first(saveFolder(0));
    // Of these, 20310314 alone is both a valid date and empty. 20311314 has month 13, 2031031 is
    // one digit short, abcdefgh is no date, and the last two get a file and a subfolder below.
    for (const char* day : { "20310314", "20311314", "2031031", "abcdefgh", "20310315", "20310316" })
        QVERIFY(first.mkpath(QLatin1String(day)));
    QFile file(first.filePath(QStringLiteral("20310315/a.264")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(first.mkpath(QStringLiteral("20310316/sub")));
    QVERIFY(QDir(saveFolder(1)).mkpath(QStringLiteral("20310101")));
    // The working folder belongs to the whole process, so the removal must not leave it changed.
    const QString workingFolder = QDir::currentPath();

    model.removeEmptyDayFolders();
    QStringList left = first.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(left, QStringList({ "2031031", "20310315", "20310316", "20311314", "abcdefgh" }));
    QVERIFY(!QDir(saveFolder(1)).exists(QStringLiteral("20310101")));
    QCOMPARE(QDir::currentPath(), workingFolder);
}

void tst_KVTreeModel::removeEmptyDayFoldersStopsAtAMissingFolder()
{
    useRoots(2);
    KVTreeModel model;
    QVERIFY(QDir(saveFolder(1)).mkpath(QStringLiteral("20310101")));
    // Removed after the model is built, because the constructor creates the save folders.
    QVERIFY(QDir(saveFolder(0)).removeRecursively());
    model.removeEmptyDayFolders();
    // One missing save folder ends the whole pass: the empty day in the second folder is still
    // there.
    QVERIFY(QDir(saveFolder(1)).exists(QStringLiteral("20310101")));
}

void tst_KVTreeModel::scanFallsBackToTheDataFolder()
{
    const QString dataFolder = QDir::home().absoluteFilePath(KVAppInfo::appName());
    // With no stored roots and no record volumes, the scan falls back to one folder under the
    // user's home, which the model has to create.
    m_storage->setVolume(dataFolder, 8192, 6000);
    KVTreeModel model;
    QCOMPARE(model.m_savePathInfos.size(), 1);
    QCOMPARE(model.m_savePathInfos.first()->path, dataFolder + QStringLiteral("/localRecordFile/"));
    QVERIFY(QFileInfo(model.m_savePathInfos.first()->path).isDir());
    // Neither the group nor others may read the folder; write and execute bits are not looked at.
    QCOMPARE(
        QFileInfo(model.m_savePathInfos.first()->path).permissions() & (QFile::ReadOther | QFile::ReadGroup),
        QFile::Permissions());
}

void tst_KVTreeModel::scanTakesTheRecordVolumes()
{
    QTemporaryDir a;
    QTemporaryDir b;
    m_storage->setVolume(a.path(), 1000, 900);
    m_storage->setVolume(b.path(), 1000, 900);
    // The order of the list is kept, b before a, and the slash after a must not be doubled in the
    // save path.
    m_storage->setRecordVolumes({ b.path(), a.path() + QStringLiteral("/") });
    KVTreeModel model;
    QCOMPARE(model.m_savePathInfos.size(), 2);
    QCOMPARE(model.m_savePathInfos.at(0)->path, b.path() + QStringLiteral("/localRecordFile/"));
    QCOMPARE(model.m_savePathInfos.at(1)->path, a.path() + QStringLiteral("/localRecordFile/"));
}

void tst_KVTreeModel::folderThatCannotBeMadeIsToldAndLeftOut()
{
    useRoots(2);
    // A file where the first root's save folder would go.
    QFile blocker(saveFolder(0).chopped(1));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    KVTreeModel model;
    QCOMPARE(model.m_savePathInfos.size(), 1);
    QCOMPARE(model.m_savePathInfos.first()->path, saveFolder(1));
    QTRY_COMPARE(KvTest::visibleNotes().size(), 1);
    const QString expected = KVLanguage::text(532) + saveFolder(0) + KVLanguage::text(533);
    bool shown = false;
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>())
            shown = shown || label->text() == expected;
    }
    QVERIFY(shown);
}

void tst_KVTreeModel::currentSavePathFromAnotherThread()
{
    // The recorder's thread asks for the current folder while the user ticks volumes.
    useRoots(3);
    KVTreeModel model;
    std::atomic<bool> stop { false };
    // Filled by the worker alone and read after the join, so it needs no lock.
    QStringList seen;
    std::unique_ptr<QThread> recorder(KvTest::createThread([&] {
        while (!stop.load()) {
            // currentSavePath() may also pick and remember a new current folder, so this thread
            // changes the model as well as reading it.
            const QString path = model.currentSavePath();
            if (!seen.contains(path))
                seen << path;
        }
    }));
    recorder->start();
    for (int i = 0; i < 300; ++i) {
        // Passes 0 to 2 untick the three rows, passes 3 to 5 tick them again, and so on. At times
        // no volume is usable, which is why an empty path is accepted below.
        model.setSavePathChecked(i % 3, (i / 3) % 2 ? Qt::Checked : Qt::Unchecked);
        model.updateSavePaths();
    }
    stop = true;
    QVERIFY(KvTest::join(recorder.get(), 30000));
    for (const QString& path : std::as_const(seen))
        QVERIFY2(path.isEmpty() || path.endsWith(QStringLiteral("/localRecordFile/")), qPrintable(path));
}

void tst_KVTreeModel::itemModelIsWellFormed()
{
    useRoots(1);
    KVTreeModel model;
    // The tester checks the model on construction. With QtTest reporting, a broken rule fails this
    // test although nothing is compared here.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void tst_KVTreeModel::screenshot()
{
    const QString target = qEnvironmentVariable("KV_SAVEPATHS_SHOT");
    if (target.isEmpty())
        QSKIP("KV_SAVEPATHS_SHOT names no file");
    useRoots(3);
    // These figures replace those of useRoots(), which had to run first to create the roots. They
    // give a roomy volume, one with 1 usable MB and one below the reserve. With no array stored
    // all three start as usable, and the third is then unticked.
    m_storage->setVolume(root(0), 953869, 412345);
    m_storage->setVolume(root(1), 476940, 3001);
    m_storage->setVolume(root(2), 1907729, 2000);
    KVTreeModel model;
    model.setSavePathChecked(2, Qt::Unchecked);
    QTableWidget table;
    model.fillSavePathTable(&table);
    table.resize(620, 160);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QVERIFY(table.grab().save(target));
}

QTEST_MAIN(tst_KVTreeModel)
#include "tst_kvtreemodel.moc"
