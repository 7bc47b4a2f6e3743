/*
 * Each test plants recorded days as small real files with index rows on two temporary save roots,
 * sets the flags and free space of both volumes, moves a clock of its own and calls checkSavePath.
 * The outcome is read from the files left on disk, the row count, the save path flags and the two
 * signals. Services, record index and KVTreeModel live for the whole run, so init clears the rows
 * and makes a new rotation object for each test. The flags are not reset there: a test that calls
 * checkSavePath sets them first with setFlags.
 */
#include "fakestorage.h"
#include "kvtestsupport.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupchannel.h"
#include "localrecord/kvlocalrecordclock.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvlocalrecordfilemng.h"
#include "localrecord/kvtreemodel.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <memory>

// The disk rotation with volumes whose free space the test sets: when it moves to the next save
// path, when it deletes the oldest recorded day, when it stops the recorder, and its daily
// re-check while stopped.

class tst_KVLocalRecordFileMng : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void reserveDecidesTheSwitch_data();
    void reserveDecidesTheSwitch();
    void dueLoopRecordingDeletesTheOldestDay();
    void notYetDueStopsAndTheNextDayResumes();
    void loopRecordingOffNeverDeletes();
    void durationBelowOneCountsAsOne();
    void excludedCurrentPathIsNotMeasured();
    void dayOutsideTheSaveFoldersIsPassedOver_data();
    void dayOutsideTheSaveFoldersIsPassedOver();

private:
    // cleanPath drops a trailing slash, so the result has exactly one separator before
    // localRecordFile and can be compared with paths built elsewhere.
    QString saveFolder(int i) const
    {
        return QDir::cleanPath(m_roots[i]->path()) + QStringLiteral("/localRecordFile/");
    }
    // Returns nullptr when the file cannot be created or the index refuses the row, so callers
    // check the result before using it.
    KVLocalRecordFileInfo* addFile(int root, const QDate& day, int number);
    void setFlags(int first, int second, int current);
    int flagOf(int i);
    int rowCount();

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<FakeStorage> m_storage;
    QTemporaryDir m_rootA;
    QTemporaryDir m_rootB;
    // The index is shared with m_savePathInfos: the roots are stored in the settings in this same
    // order, so 0 means m_rootA in setFlags, flagOf and addFile alike.
    QTemporaryDir* m_roots[2] = { &m_rootA, &m_rootB };
    // The clock function reads this member on each call, so assigning to it moves the time at once
    // for the code under test.
    QDateTime m_now;
    std::unique_ptr<KVLocalRecordFileMng> m_rotation;
};

void tst_KVLocalRecordFileMng::initTestCase()
{
    // A fixed zone keeps local days and hours the same on every machine that runs the test.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    Model_MsgHelper::registerService();
    KVLocalRecordFileInfosMng::registerService();
    // The save folders before the services: loading the record index reads them (it looks there
    // for files a run left under their writing names).
    m_storage = std::make_unique<FakeStorage>();
    // 100 MB free is far below the 3000 MB reserve, so by default both volumes count as short of
    // room when measured.
    m_storage->setVolume(m_rootA.path(), 500000, 100);
    m_storage->setVolume(m_rootB.path(), 500000, 100);
    // Settings left from before are removed first, so that the two temporary roots are the only
    // save paths.
    KVAppSettings::remove(QStringLiteral("LocalRecordSaveMng"));
    KVAppSettings::setValue(KVTreeModel::saveRootsKey(), QStringList { m_rootA.path(), m_rootB.path() });
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::localRecordFileInfosMng());

    // The tests address save paths 0 and 1 directly, so exactly two must have been loaded.
    QCOMPARE(KVTreeModel::instance()->m_savePathInfos.size(), 2);
    // The function captures this, so cleanupTestCase has to take it back before the test object
    // goes.
    KVLocalRecordClock::setNowFunction([this] { return m_now; });
}

void tst_KVLocalRecordFileMng::init()
{
    m_now = QDateTime(QDate(2026, 4, 30), QTime(12, 0));
    KVAppSettings* settings = KVAppSettings::instance();
    // Defaults for each test: loop recording on, with days due at 30 days. Tests that need other
    // values change them afterwards.
    settings->localRecordSaveIsCover.setBoolValue(true);
    settings->localRecordDurationDays.setIntValue(30);
    KVLocalRecordFileInfosMng* files = Model_ServiceLocator::localRecordFileInfosMng();
    // The list is copied under the lock and walked without it, because the loop below takes
    // entries out of files->rows itself.
    const QList<KVLocalRecordFileInfo*> rows = [files] {
        QMutexLocker locker(&files->rowsMutex);
        return files->rows;
    }();
    for (KVLocalRecordFileInfo* row : rows) {
        // The tree gives up the row first, while the index still lists it and the pointer is
        // certainly valid.
        KVTreeModel::instance()->delRecordFile(row);
        files->removeRecordFile(row);
    }
    m_storage->setFree(m_rootA.path(), 100);
    m_storage->setFree(m_rootB.path(), 100);
    // A new object for each test, so nothing it remembers from earlier checks, such as a stop,
    // reaches the next one.
    m_rotation = std::make_unique<KVLocalRecordFileMng>();
}

// The rotation goes before the services it works with, and the clock function is taken back while
// m_now still exists.
void tst_KVLocalRecordFileMng::cleanupTestCase()
{
    m_rotation.reset();
    KVLocalRecordClock::setNowFunction({});
    m_locator.reset();
}

KVLocalRecordFileInfo* tst_KVLocalRecordFileMng::addFile(int root, const QDate& day, int number)
{
    const QString folder = saveFolder(root) + day.toString(QStringLiteral("yyyyMMdd"));
    QDir().mkpath(folder);
    auto* row = new KVLocalRecordFileInfo;
    row->ChannelId = 7;
    row->GroupDevId = 3;
    row->filePath = folder + QStringLiteral("/gate_%1.264").arg(number);
    row->SaveTime = QDateTime(day, QTime(8, number));
    // The file really exists on disk, so a test can tell a deleted day from a row that was merely
    // dropped.
    QFile file(row->filePath);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write("frames");
    file.close();
    if (!Model_ServiceLocator::localRecordFileInfosMng()->insertRecordFile(row))
        return nullptr;
    // The tree is told only once the index has accepted the row. The rows outside the save folders
    // that some tests add skip this step.
    KVTreeModel::instance()->addRecordFile(row);
    return row;
}

// Flags and current index change under one lock, so no reader sees the new flags with the old
// index.
void tst_KVLocalRecordFileMng::setFlags(int first, int second, int current)
{
    KVTreeModel* paths = KVTreeModel::instance();
    QMutexLocker locker(&paths->mutex());
    paths->m_savePathInfos[0]->flag = first;
    paths->m_savePathInfos[1]->flag = second;
    paths->m_curSavePathInfoIndex = current;
}

int tst_KVLocalRecordFileMng::flagOf(int i)
{
    KVTreeModel* paths = KVTreeModel::instance();
    QMutexLocker locker(&paths->mutex());
    return paths->m_savePathInfos.at(i)->flag;
}

int tst_KVLocalRecordFileMng::rowCount()
{
    KVLocalRecordFileInfosMng* files = Model_ServiceLocator::localRecordFileInfosMng();
    QMutexLocker locker(&files->rowsMutex);
    return int(files->rows.size());
}

// The two rows sit on either side of the limit: 3000 MB free is still enough, one MB less is not.
void tst_KVLocalRecordFileMng::reserveDecidesTheSwitch_data()
{
    QTest::addColumn<qint64>("freeMB");
    QTest::addColumn<bool>("switches");
    QTest::newRow("2999 MB switches") << qint64(2999) << true;
    QTest::newRow("3000 MB stays") << qint64(3000) << false;
}

void tst_KVLocalRecordFileMng::reserveDecidesTheSwitch()
{
    QFETCH(qint64, freeMB);
    QFETCH(bool, switches);
    setFlags(SavePathInfo::Usable, SavePathInfo::Usable, 0);
    m_storage->setFree(m_rootA.path(), freeMB);
    // The second volume has plenty of room, so a switch can always succeed and a full signal would
    // be an error in both rows.
    m_storage->setFree(m_rootB.path(), 100000);
    QSignalSpy switched(m_rotation.get(), &KVLocalRecordFileMng::switchLocalRecordFilepath);
    QSignalSpy full(m_rotation.get(), &KVLocalRecordFileMng::DirFullSignal);
    m_rotation->checkSavePath(false);
    QCOMPARE(switched.count(), switches ? 1 : 0);
    QCOMPARE(flagOf(0), switches ? int(SavePathInfo::Full) : int(SavePathInfo::Usable));
    QCOMPARE(KVTreeModel::instance()->currentSavePathIndex(), switches ? 1 : 0);
    QCOMPARE(full.count(), 0);
}

void tst_KVLocalRecordFileMng::dueLoopRecordingDeletesTheOldestDay()
{
    // 30 April less 30 days is 31 March, which is just due at the set duration. The next day, 1
    // April, is 29 days old and must survive.
    const QDate oldest = m_now.date().addDays(-30);
    KVLocalRecordFileInfo* first = addFile(1, oldest, 1);
    KVLocalRecordFileInfo* second = addFile(1, oldest, 2);
    KVLocalRecordFileInfo* nextDay = addFile(1, oldest.addDays(1), 3);
    QVERIFY(first && second && nextDay);
    // Copied now because the row is removed together with its file; the pointer must not be used
    // after the deletion.
    const QString firstPath = first->filePath;
    // A row that points outside every save folder is never followed there.
    QTemporaryDir elsewhere;
    auto* stray = new KVLocalRecordFileInfo;
    stray->ChannelId = 7;
    stray->filePath = elsewhere.path() + QStringLiteral("/keep.264");
    stray->SaveTime = QDateTime(oldest, QTime(9, 0));
    {
        QFile file(stray->filePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(Model_ServiceLocator::localRecordFileInfosMng()->insertRecordFile(stray));
    // A file the recorder is still writing on that day stays too.
    KVGroupChannel writer;
    writer.ID = 8;
    const QDateTime today = m_now;
    // createRecordFile is given no time, so the clock is set back to 23:00 of the oldest day to
    // make the open file belong to that day.
    m_now = QDateTime(oldest, QTime(23, 0));
    const QString openPath = saveFolder(1) + oldest.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("/open.264");
    {
        QFile file(openPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(Model_ServiceLocator::localRecordFileInfosMng()->createRecordFile(&writer, openPath));
    // Back to 30 April before the check; seen from the oldest day itself nothing would be due.
    m_now = today;
    // Two files of the oldest day, one of the next, the stray one and the open one.
    QCOMPARE(rowCount(), 5);

    // The first volume is current but has only 100 MB, and the second is marked full, so deleting
    // is the only way to go on.
    setFlags(SavePathInfo::Usable, SavePathInfo::Full, 0);
    QSignalSpy switched(m_rotation.get(), &KVLocalRecordFileMng::switchLocalRecordFilepath);
    QSignalSpy full(m_rotation.get(), &KVLocalRecordFileMng::DirFullSignal);
    m_rotation->checkSavePath(false);

    QVERIFY(!QFileInfo::exists(firstPath));
    QVERIFY(QFileInfo::exists(openPath));
    QVERIFY(QFileInfo::exists(nextDay->filePath));
    QVERIFY(QFileInfo::exists(stray->filePath));
    // Only the two closed files of the oldest day are gone; the next day, the stray row and the
    // open file remain.
    QCOMPARE(rowCount(), 3);
    // The volume that gave room is usable again and becomes current.
    QCOMPARE(flagOf(1), int(SavePathInfo::Usable));
    // The free space set for the second volume is still 100 MB, so it became usable through the
    // deletion and not through a measurement above the reserve.
    QCOMPARE(switched.count(), 1);
    QCOMPARE(KVTreeModel::instance()->currentSavePathIndex(), 1);
    // Once closed, the file goes with the next deletion of its day.
    Model_ServiceLocator::localRecordFileInfosMng()->saveFileTimes(&writer, 0, 0);
    // With both paths full the deletion is called directly, without the measuring that
    // checkSavePath does first.
    setFlags(SavePathInfo::Full, SavePathInfo::Full, 0);
    m_rotation->deleteOldestDay();
    QVERIFY(!QFileInfo::exists(openPath));
    // The open file was the last one in the folder, so now the folder itself can go.
    KVTreeModel::instance()->removeEmptyDayFolders();
    QVERIFY(!QFileInfo::exists(saveFolder(1) + oldest.toString(QStringLiteral("yyyyMMdd"))));
    QCOMPARE(full.count(), 0);
}

void tst_KVLocalRecordFileMng::notYetDueStopsAndTheNextDayResumes()
{
    // 1 April is 29 days before 30 April, one day short of the duration.
    const QDate oldest = m_now.date().addDays(-29);
    KVLocalRecordFileInfo* row = addFile(0, oldest, 1);
    QVERIFY(row);
    const QString path = row->filePath;
    setFlags(SavePathInfo::Usable, SavePathInfo::Full, 0);
    QSignalSpy full(m_rotation.get(), &KVLocalRecordFileMng::DirFullSignal);
    m_rotation->checkSavePath(false);
    QCOMPARE(full.count(), 1);
    // The signal's argument is false when recording has to stop and true when it may resume.
    QCOMPARE(full.first().first().toBool(), false);
    QVERIFY(QFileInfo::exists(path));

    // The same day, stopped: no re-check.
    m_rotation->checkSavePath(true);
    QCOMPARE(full.count(), 1);
    // The next day the oldest file is 30 days old: its day goes and recording resumes.
    m_now = m_now.addDays(1);
    // The argument says that the recorder is stopped. On 1 May the file of 1 April is 30 days old,
    // so this check deletes it.
    m_rotation->checkSavePath(true);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(full.count(), 2);
    QCOMPARE(full.last().first().toBool(), true);
    QCOMPARE(flagOf(0), int(SavePathInfo::Usable));
}

void tst_KVLocalRecordFileMng::loopRecordingOffNeverDeletes()
{
    KVAppSettings::instance()->localRecordSaveIsCover.setBoolValue(false);
    // 90 days is long past the 30 day duration, so only the switched off loop recording protects
    // this file.
    KVLocalRecordFileInfo* row = addFile(0, m_now.date().addDays(-90), 1);
    QVERIFY(row);
    setFlags(SavePathInfo::Usable, SavePathInfo::Full, 0);
    QSignalSpy full(m_rotation.get(), &KVLocalRecordFileMng::DirFullSignal);
    m_rotation->checkSavePath(false);
    QCOMPARE(full.count(), 1);
    QCOMPARE(full.first().first().toBool(), false);
    // The date changes before each check, so the daily re-check does take place and still deletes
    // and signals nothing.
    for (int day = 1; day <= 3; ++day) {
        m_now = m_now.addDays(1);
        m_rotation->checkSavePath(true);
    }
    QVERIFY(QFileInfo::exists(row->filePath));
    QCOMPARE(full.count(), 1);
}

void tst_KVLocalRecordFileMng::durationBelowOneCountsAsOne()
{
    // A duration of 0 taken literally would make today's file due at once. Counted as 1, age 0 is
    // not due and age 1 on the next day is.
    KVAppSettings::instance()->localRecordDurationDays.setIntValue(0);
    QVERIFY(addFile(0, m_now.date(), 1));
    QVERIFY(!m_rotation->loopRecordingDue());
    m_now = m_now.addDays(1);
    QVERIFY(m_rotation->loopRecordingDue());
}

void tst_KVLocalRecordFileMng::excludedCurrentPathIsNotMeasured()
{
    setFlags(SavePathInfo::Excluded, SavePathInfo::Usable, 0);
    // The count is compared before and after, because the services may have measured the volumes
    // already.
    const int before = m_storage->measurements();
    m_rotation->checkSavePath(false);
    QCOMPARE(m_storage->measurements(), before);
    QCOMPARE(flagOf(0), int(SavePathInfo::Excluded));
}

// 30 days ago the second day is due and frees room; 10 days ago it is not, and nothing can be
// freed.
void tst_KVLocalRecordFileMng::dayOutsideTheSaveFoldersIsPassedOver_data()
{
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("next day due") << 30 << true;
    QTest::newRow("next day not due") << 10 << false;
}

void tst_KVLocalRecordFileMng::dayOutsideTheSaveFoldersIsPassedOver()
{
    QFETCH(int, daysAgo);
    QFETCH(bool, deleted);
    // The oldest day's only file lies where a drive's save folder pointed before.
    QTemporaryDir formerFolder;
    auto* former = new KVLocalRecordFileInfo;
    former->ChannelId = 7;
    former->GroupDevId = 3;
    former->filePath = formerFolder.path() + QStringLiteral("/gate_0.264");
    // 21 March is older than either day used for the other file, so the search for the oldest day
    // meets this one first.
    former->SaveTime = QDateTime(m_now.date().addDays(-40), QTime(8, 0));
    {
        QFile file(former->filePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(Model_ServiceLocator::localRecordFileInfosMng()->insertRecordFile(former));
    KVLocalRecordFileInfo* row = addFile(1, m_now.date().addDays(-daysAgo), 1);
    QVERIFY(row);
    const QString path = row->filePath;

    setFlags(SavePathInfo::Usable, SavePathInfo::Full, 0);
    QSignalSpy switched(m_rotation.get(), &KVLocalRecordFileMng::switchLocalRecordFilepath);
    QSignalSpy full(m_rotation.get(), &KVLocalRecordFileMng::DirFullSignal);
    m_rotation->checkSavePath(false);

    QVERIFY(QFileInfo::exists(former->filePath));
    QCOMPARE(!QFileInfo::exists(path), deleted);
    // In both cases the former file stays. What differs is whether the day after it could be
    // deleted, and so whether recording moves to that volume or stops.
    if (deleted) {
        QCOMPARE(switched.count(), 1);
        QCOMPARE(KVTreeModel::instance()->currentSavePathIndex(), 1);
        QCOMPARE(full.count(), 0);
    } else {
        // Nothing can be freed yet: the recorder is told to stop instead of waiting for good.
        QCOMPARE(switched.count(), 0);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.first().first().toBool(), false);
    }
}

QTEST_MAIN(tst_KVLocalRecordFileMng)
#include "tst_kvlocalrecordfilemng.moc"
