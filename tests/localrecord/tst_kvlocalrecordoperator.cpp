/*
 * Runs KVLocalRecordOperator pass by pass against a simulated two-channel recorder. initTestCase
 * inserts the device rows, starts the services, waits for the login and connects the recorder's
 * reports to the running-info model; init links the first channel to the one strategy, and cleanup
 * stops and unlinks it. One pass opens the preview, a later one starts the file once frames have
 * come. Results are read from the last report code, the index rows, the files and the adapter. Two
 * tests run passes on a worker thread while the test's thread makes changes. Index rows and files
 * stay between tests, so declaration order matters.
 */
#include "fakestorage.h"
#include "kvtestsupport.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/filesearchlists.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "localrecord/kvlocalrecordclock.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvlocalrecordoperator.h"
#include "localrecord/kvlocalrecordrunninginfomodel.h"
#include "localrecord/kvlocalrecordschedule.h"
#include "localrecord/kvrecordfiletimes.h"
#include "localrecord/kvrecordschemodelmanager.h"
#include "localrecord/kvtreemodel.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvadapterdiskroom.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <ctime>
#include <memory>

// The scheduled recorder against a simulated recorder: which half hour is in schedule, a
// channel's life from its first pass through file switches and midnight, and what it does when
// the library or the disk says no. Passes are run by the test with a clock of its own.

namespace {

// Address, port and account have to agree with the TDevice row inserted in initTestCase, or the
// device never reaches DEV_LOGIN.
const QByteArray kFleet = R"({"recorders": [
  {"id": "yard", "profile": "older", "channels": 2, "address": "10.6.0.9", "port": 9000,
   "accounts": [{"user": "admin", "password": "Yard-pass1", "rights": "all"}]}
]})";

// A file that cannot be opened gives the same empty array as an empty file, so callers check for
// content where it matters.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A unit of the elementary stream begins at offset (its three- or four-byte start code).
bool unitStartsAt(const QByteArray& stream, qsizetype offset)
{
    // The lengths are passed because the start codes contain zero bytes, at which a plain literal
    // would end. Near the end of the stream mid returns fewer bytes, and the comparison is simply
    // false.
    return stream.mid(offset, 3) == QByteArray("\x00\x00\x01", 3)
        || stream.mid(offset, 4) == QByteArray("\x00\x00\x00\x01", 4);
}

// Binds the values to the question marks in order and returns the new row's ID, or -1 when the
// statement fails.
qint64 insertRow(const QString& statement, const QVariantList& values)
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec() ? query.lastInsertId().toLongLong() : -1;
}

// Bit n stands for the half hour that begins n times 30 minutes after midnight: 20 is 10:00 up to
// 10:30, and 47 the last one from 23:30. Valid cells are 0 to 47.
QBitArray cells(std::initializer_list<int> set)
{
    QBitArray mask(48);
    for (int cell : set)
        mask.setBit(cell);
    return mask;
}

QBitArray allDay()
{
    return QBitArray(48, true);
}

} // namespace

class tst_KVLocalRecordOperator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void scheduleStateOf_data();
    void scheduleStateOf();
    // Qt Test runs the slots in the order declared here. This one expects exactly one row for its
    // channel, so no test placed before it may record.
    void channelRecordsFromFirstFrame();
    void fileSwitchesAfterSwitchFileTime();
    void midnightStartsANewDayFolder();
    void loggedOutDeviceIsLeftAlone();
    void emptyRecordPathReportsEveryPass();
    void refusedRecordFileIsReportedAndRetried();
    void recordNotice_data();
    void recordNotice();
    void fullDisksCloseFilesWithTheirTimes();
    void unwritableFileStopsTheChannelAndNamesTheFolder();
    void recordingCutByAKillIsRepairedAtTheNextStart();
    void refusedRowEndsTheFileAndTells();
    void fileWithoutARowIsListedAtTheNextStart();
    void disksFullBeforeAnyStartAreTold();
    void droppedChannelLeavesNothingBehind();
    void deletedDeviceHandsOverItsChannelsFirst();
    void queuedReportForAnUnlinkedChannelIsIgnored();
    void startStoresTheSwitchesAtOnce();
    void recordFileCheckMatchesTheIndexCopyById();
    void guiChangesDuringPassesOnAnotherThread();
    void deviceStateChangesDuringPassesOnAnotherThread();

private:
    // Each pair is a week day and its 48 half hours. Week day 0 applies daily and 7 is Sunday. The
    // rows given replace all earlier ones of the strategy.
    void setDayRows(const QList<QPair<int, QBitArray>>& rows);
    // Runs passes until the channel records (the preview needs its first frame).
    bool passUntilRecording(KVGroupChannel* channel);
    int lastCode(KVGroupChannel* channel) const;
    QList<KVLocalRecordFileInfo*> rowsOf(KVGroupChannel* channel) const;

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<FakeStorage> m_storage;
    QTemporaryDir m_root;
    // These four point to objects of the services and singletons; the test looks them up once and
    // does not delete them.
    KVDevice* m_device = nullptr;
    KVGroupChannel* m_channel = nullptr;
    KVLocalRecordStrategy* m_strategy = nullptr;
    KVLocalRecordOperator* m_recorder = nullptr;
    QDateTime m_now;
};

void tst_KVLocalRecordOperator::initTestCase()
{
    // Local time with a daylight-saving rule: file days and half hours follow the local clock.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    // Set before the adapter is initialised, and inside the test's own home folder.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QCOMPARE(QKVAdapterInit(), 0);
    QVERIFY2(KVAdapterControl::loadFleetJson(kFleet, &error), qPrintable(error));

    // Device, group, placement and channels are inserted before the services are created, because
    // the models take them from the database. Each row refers to the ID of the one before it.
    const qint64 device
        = insertRow(QStringLiteral("INSERT INTO TDevice(Name, Address, DeviceID, IDType, Port,"
                                   " User, Password, ChannelNum, IsVirtualDevice)"
                                   " VALUES('Yard', '10.6.0.9', '', 0, 9000, 'admin', ?, 2, 0)"),
            { QStringLiteral("Yard-pass1") });
    const qint64 group
        = insertRow(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('Outside', 0)"), {});
    const qint64 placement = insertRow(
        QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('Yard', ?, ?, 0)"),
        { device, group });
    // Channel numbers count from 0 and names from 1, so number 0 is Gate 1, the channel most tests
    // record.
    for (int no = 0; no < 2; ++no) {
        QVERIFY(insertRow(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType,"
                                         " StreamContent, StreamProtocol, OrderNum, VirtualChID)"
                                         " VALUES(?, ?, ?, 0, 0, 0, ?, 0)"),
                    { QStringLiteral("Gate %1").arg(no + 1), placement, no, no })
            > 0);
    }

    m_storage = std::make_unique<FakeStorage>();
    // 200000 MB free is far above what the rotation asks for, so the disk stays out of the way
    // until a test lowers it.
    m_storage->setVolume(m_root.path(), 500000, 200000);
    KVAppSettings::remove(QStringLiteral("LocalRecordSaveMng"));
    KVAppSettings::setValue(KVTreeModel::saveRootsKey(), QStringList { m_root.path() });

    Model_MsgHelper::registerService();
    DevMsgDistributor::registerService();
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    KVLocalRecordFileInfosMng::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::localRecordFileInfosMng());

    m_now = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
    // m_now has no lock of its own. The tests that run passes on a worker leave it alone while the
    // worker runs, and a new one must do the same.
    KVLocalRecordClock::setNowFunction([this] { return m_now; });

    m_device = Model_ServiceLocator::devicesModel()->deviceById(device);
    QVERIFY(m_device);
    // The login goes on in the background and passes leave a logged-out device alone, so no test
    // can start before it is done.
    QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), DEV_LOGIN, 15000);
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    m_channel = groups->groups().first()->groupDeviceAt(0)->channels().first();
    QVERIFY(m_channel);

    KVTreeModel::instance();
    KVRecordScheModelManager* manager = KVRecordScheModelManager::instance();
    // The database is new, so this is the only strategy and first() below is certain to be it.
    manager->newStrategy(nullptr);
    QCOMPARE(manager->strategies().size(), 1);
    m_strategy = manager->strategies().first();
    m_recorder = KVLocalRecordOperator::instance();
    // Reports are emitted on the thread that runs the pass. When that is the test's thread the
    // model is updated before runPass returns, which is why lastCode can be read straight after
    // it.
    connect(m_recorder, &KVLocalRecordOperator::localRecordStatusChanegeReq,
        KVLocalRecordRunningInfoModel::instance(),
        &KVLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
}

void tst_KVLocalRecordOperator::init()
{
    // Most tests start from the same Tuesday, 10:00; time then stands still unless the test moves
    // it.
    m_now = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
    m_storage->setFree(m_root.path(), 200000);
    {
        QMutexLocker locker(&KVTreeModel::instance()->mutex());
        // A test with full disks leaves its mark on the path, so the flag is set back here.
        for (SavePathInfo* info : std::as_const(KVTreeModel::instance()->m_savePathInfos))
            info->flag = SavePathInfo::Usable;
    }
    // Lifts the stop that a test with full disks leaves on the recorder.
    m_recorder->startWork();
    m_strategy->SwitchFileTime = 30;
    // setDayRows locks recordMutex itself, so it runs before this method takes the same lock.
    setDayRows({ { 0, allDay() } });
    QMutexLocker locker(&KVRecordScheModelManager::instance()->recordMutex);
    m_channel->localRecordStrategy = m_strategy;
    // Some tests take the channel out of the list and others leave it in; the check keeps it from
    // being listed twice.
    if (!m_strategy->channels.contains(m_channel))
        m_strategy->channels.append(m_channel);
    m_channel->IsChecked = true;
    m_channel->IsStart = true;
    // A null start lets the first pass stamp the switch time anew, instead of measuring 30 minutes
    // from an earlier test.
    m_channel->recordFileStart = QDateTime();
}

void tst_KVLocalRecordOperator::cleanup()
{
    // Files and previews are closed while the channel still belongs to its strategy; only then is
    // it unlinked.
    m_recorder->stopAllRecords();
    QMutexLocker locker(&KVRecordScheModelManager::instance()->recordMutex);
    m_strategy->channels.clear();
    m_channel->localRecordStrategy = nullptr;
}

// The clock function goes first as it uses this object, then the services with their logged-in
// device, and the adapter they call is released last.
void tst_KVLocalRecordOperator::cleanupTestCase()
{
    KVLocalRecordClock::setNowFunction({});
    m_locator.reset();
    QKVAdapterRelease();
}

void tst_KVLocalRecordOperator::setDayRows(const QList<QPair<int, QBitArray>>& rows)
{
    KVRecordScheModelManager* manager = KVRecordScheModelManager::instance();
    // Old rows go and new ones come under one lock, so a pass on another thread never finds the
    // strategy without rows in between.
    QMutexLocker locker(&manager->recordMutex);
    manager->removeStrategyTimes(m_strategy->ID);
    for (const auto& [weekDay, mask] : rows) {
        auto* row = new KVLocalRecordStrategyTime;
        row->weekDay = weekDay;
        row->NomalRecord = mask;
        row->StrategyID = m_strategy->ID;
        manager->addStrategyTime(row);
    }
}

// qWaitFor runs a pass, checks, and lets events be handled before the next try. It returns false
// after five seconds without a file. The test clock does not move meanwhile, so no file switch
// falls due during the wait.
bool tst_KVLocalRecordOperator::passUntilRecording(KVGroupChannel* channel)
{
    return QTest::qWaitFor(
        [this, channel] {
            m_recorder->runPass();
            return m_recorder->isRecording(channel);
        },
        5000);
}

int tst_KVLocalRecordOperator::lastCode(KVGroupChannel* channel) const
{
    const LocalRecordResults* status = KVLocalRecordRunningInfoModel::instance()->statusOf(channel);
    // A channel without a status row gives -100, which no test here expects, so a missing report
    // cannot pass for a real code.
    return status ? status->code : -100;
}

// Rows come in the order of the index, and tests take last() as the newest file. The list is a
// copy made under the lock, but the row objects are those of the index.
QList<KVLocalRecordFileInfo*> tst_KVLocalRecordOperator::rowsOf(KVGroupChannel* channel) const
{
    KVLocalRecordFileInfosMng* files = Model_ServiceLocator::localRecordFileInfosMng();
    QMutexLocker locker(&files->rowsMutex);
    QList<KVLocalRecordFileInfo*> found;
    for (KVLocalRecordFileInfo* row : std::as_const(files->rows)) {
        if (row->ChannelId == channel->ID)
            found.append(row);
    }
    return found;
}

// Expected is 0 inside the schedule and -1 outside it; the -2 for a missing strategy is checked in
// the test itself.
void tst_KVLocalRecordOperator::scheduleStateOf_data()
{
    QTest::addColumn<QList<int>>("weekDays");
    QTest::addColumn<QList<int>>("cellsSet");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("expected");

    // 2026-03-10 is a Tuesday, 2026-03-15 a Sunday.
    const QDate tuesday(2026, 3, 10);
    const QDate sunday(2026, 3, 15);
    QTest::newRow("daily row applies on a Tuesday")
        << QList<int> { 0 } << QList<int> { 20 } << QDateTime(tuesday, QTime(10, 15)) << 0;
    QTest::newRow("Sunday row not on a Tuesday")
        << QList<int> { 7 } << QList<int> { 20 } << QDateTime(tuesday, QTime(10, 15)) << -1;
    QTest::newRow("Sunday row on a Sunday")
        << QList<int> { 7 } << QList<int> { 20 } << QDateTime(sunday, QTime(10, 15)) << 0;
    // 10:29:59 is minute 629, and 629 / 30 gives 20; one second later it is minute 630 and cell
    // 21.
    QTest::newRow("10:29:59 tests bit 20")
        << QList<int> { 0 } << QList<int> { 20 } << QDateTime(tuesday, QTime(10, 29, 59)) << 0;
    QTest::newRow("10:30:00 tests bit 21, not 20")
        << QList<int> { 0 } << QList<int> { 20 } << QDateTime(tuesday, QTime(10, 30)) << -1;
    QTest::newRow("10:30:00 tests bit 21")
        << QList<int> { 0 } << QList<int> { 21 } << QDateTime(tuesday, QTime(10, 30)) << 0;
    // Minute 1439 / 30 gives 47, the last bit of the mask, so the end of the day stays in range.
    QTest::newRow("23:59 tests bit 47")
        << QList<int> { 0 } << QList<int> { 47 } << QDateTime(tuesday, QTime(23, 59)) << 0;
    QTest::newRow("no rows: never") << QList<int> {} << QList<int> {} << QDateTime(tuesday, QTime(10, 15))
                                    << -1;
}

void tst_KVLocalRecordOperator::scheduleStateOf()
{
    QFETCH(QList<int>, weekDays);
    QFETCH(QList<int>, cellsSet);
    QFETCH(QDateTime, now);
    QFETCH(int, expected);

    QList<QPair<int, QBitArray>> rows;
    for (int weekDay : weekDays) {
        QBitArray mask(48);
        for (int cell : cellsSet)
            mask.setBit(cell);
        rows.append({ weekDay, mask });
    }
    setDayRows(rows);
    m_now = now;
    // No pass runs in this test, so the recorder is told directly that the rows have changed.
    m_recorder->refreshStrategyTimes();
    // scheduleStateOf is called with recordMutex held, since it works on rows that the interface
    // may replace.
    QMutexLocker locker(&KVRecordScheModelManager::instance()->recordMutex);
    QCOMPARE(m_recorder->scheduleStateOf(m_strategy), expected);
    QCOMPARE(m_recorder->scheduleStateOf(nullptr), -2);
}

void tst_KVLocalRecordOperator::channelRecordsFromFirstFrame()
{
    QSignalSpy added(m_recorder, &KVLocalRecordOperator::addRecordFileReq);
    QSignalSpy reports(m_recorder, &KVLocalRecordOperator::localRecordStatusChanegeReq);
    // One pass is enough to open the preview, but the file waits until frames have arrived.
    m_recorder->runPass();
    QVERIFY(m_recorder->hasPreview(m_channel));
    // Until the preview's first frame the channel has no stream; from it, it records.
    QVERIFY(lastCode(m_channel) == LocalRecordNoStream || lastCode(m_channel) == LocalRecordRecording);
    QVERIFY(passUntilRecording(m_channel));
    QCOMPARE(lastCode(m_channel), int(LocalRecordRecording));
    QCOMPARE(added.count(), 1);
    const QList<KVLocalRecordFileInfo*> rows = rowsOf(m_channel);
    // Holds because no earlier test has recorded; rows are not cleared between tests.
    QCOMPARE(rows.size(), 1);
    const QString path = rows.first()->filePath;
    QVERIFY2(path.startsWith(QDir::cleanPath(m_root.path()) + QStringLiteral("/localRecordFile/")),
        qPrintable(path));
    QVERIFY(path.endsWith(QStringLiteral(".264")));
    QVERIFY(!path.contains(QLatin1Char('\\')));
    // The row takes its time from the test clock and not from the system clock.
    QCOMPARE(rows.first()->SaveTime, m_now);
    // Asks the adapter too, so that recorder and library agree that a file is being written.
    QVERIFY(KVAdapterControl::isRecording(kvAdapterHandleId(m_recorder->previewOf(m_channel))));

    // Switched off: the next pass closes file and preview, with the times stored.
    m_channel->IsStart = false;
    // A switched-off channel gives up its preview as well, unlike a file switch, which keeps it.
    m_recorder->runPass();
    QVERIFY(!m_recorder->hasPreview(m_channel));
    QCOMPARE(lastCode(m_channel), int(LocalRecordNotRecording));
    QVERIFY(rows.first()->timesSaved);
    QVERIFY(QFileInfo(path).size() > 0);
    // Idle: further passes report nothing.
    const int before = int(reports.count());
    // Nothing has changed since the last pass, so no report is sent. An open error such as a
    // missing record path does report again.
    m_recorder->runPass();
    QCOMPARE(int(reports.count()), before);
}

void tst_KVLocalRecordOperator::fileSwitchesAfterSwitchFileTime()
{
    QSignalSpy added(m_recorder, &KVLocalRecordOperator::addRecordFileReq);
    QVERIFY(passUntilRecording(m_channel));
    // The first pass stamped the switch time; 29 minutes on nothing changes.
    m_now = m_now.addSecs(29 * 60);
    m_recorder->runPass();
    QVERIFY(m_recorder->isRecording(m_channel));
    m_now = m_now.addSecs(60);
    // 29 minutes and 60 seconds make exactly the 30 of SwitchFileTime, so the limit itself already
    // closes the file.
    m_recorder->runPass();
    QVERIFY(!m_recorder->isRecording(m_channel));
    // Switching takes two passes: this one closes the file and stores its times, the next one
    // opens a new file. The preview stays open throughout, so there is no wait for a first frame.
    QVERIFY(m_recorder->hasPreview(m_channel));
    const QList<KVLocalRecordFileInfo*> rows = rowsOf(m_channel);
    QVERIFY(!rows.isEmpty());
    QVERIFY(rows.last()->timesSaved);
    // A pass later the next file starts on the same preview.
    m_now = m_now.addMSecs(400);
    m_recorder->runPass();
    QVERIFY(m_recorder->isRecording(m_channel));
    QCOMPARE(added.count(), 2);
}

void tst_KVLocalRecordOperator::midnightStartsANewDayFolder()
{
    m_now = QDateTime(QDate(2026, 3, 10), QTime(23, 59, 50));
    m_recorder->runPass(); // the day of the last pass is now this one
    QVERIFY(passUntilRecording(m_channel));
    const int rowsBefore = int(rowsOf(m_channel).size());
    m_now = QDateTime(QDate(2026, 3, 11), QTime(0, 0, 1));
    // The file is only seconds old, far from its 30 minutes, so the change of date alone closes
    // it.
    m_recorder->runPass();
    QVERIFY(!m_recorder->isRecording(m_channel));
    QVERIFY(rowsOf(m_channel).last()->timesSaved);
    m_recorder->runPass();
    QVERIFY(m_recorder->isRecording(m_channel));
    const QList<KVLocalRecordFileInfo*> rows = rowsOf(m_channel);
    QCOMPARE(int(rows.size()), rowsBefore + 1);
    // The folder is the day of the newest frame's device time.
    const QString day = QFileInfo(rows.last()->filePath).dir().dirName();
    // Device time does not follow m_now, so the test checks that the folder name is a valid date
    // and not which one.
    QVERIFY2(QDate::fromString(day, QStringLiteral("yyyyMMdd")).isValid(), qPrintable(day));
}

// The GUI thread logs the device out and in while passes run on another thread: each pass sees
// one state or the other, and the recording goes on once the device is back.
void tst_KVLocalRecordOperator::deviceStateChangesDuringPassesOnAnotherThread()
{
    QVERIFY(passUntilRecording(m_channel));
    std::atomic<bool> stop { false };
    std::atomic<int> passes { 0 };
    // The function captures the locals by reference, so the thread must be joined before this
    // method returns.
    QThread* worker = KvTest::createThread([&] {
        while (!stop.load()) {
            m_recorder->runPass();
            ++passes;
            QThread::msleep(2);
        }
    });
    worker->start();
    // Even rounds log the device out and odd rounds log it in. The last round is 19, so the device
    // ends logged in and recording can be checked.
    for (int round = 0; round < 20; ++round) {
        m_device->setStatus(round % 2 == 0 ? DEV_OFFLINE : DEV_LOGIN);
        const int before = passes.load();
        // Waits until another pass has finished, so that changes and passes really take turns.
        QTRY_VERIFY(passes.load() > before);
    }
    stop = true;
    QVERIFY(KvTest::join(worker, 10000));
    delete worker;
    QCOMPARE(m_device->status(), DEV_LOGIN);
    QVERIFY(m_recorder->isRecording(m_channel));
}

void tst_KVLocalRecordOperator::loggedOutDeviceIsLeftAlone()
{
    QVERIFY(passUntilRecording(m_channel));
    m_device->setStatus(DEV_LOGOUT);
    m_channel->IsStart = false;
    // Both reasons to close the file are now given: the channel is switched off and its file is an
    // hour old. The logged-out device overrides both.
    m_now = m_now.addSecs(3600);
    m_recorder->runPass();
    // Neither stopped nor switched.
    QVERIFY(m_recorder->isRecording(m_channel));
    m_device->setStatus(DEV_LOGIN);
    // With the device back, the switch-off that was held up takes effect in a single pass.
    m_recorder->runPass();
    QVERIFY(!m_recorder->hasPreview(m_channel));
}

void tst_KVLocalRecordOperator::emptyRecordPathReportsEveryPass()
{
    // A first recording is needed only for its preview, which tells the day the device believes it
    // is.
    QVERIFY(passUntilRecording(m_channel));
    const KVAdapterHandle preview = m_recorder->previewOf(m_channel);
    const qint64 newest = QKVAdapterGetCurPlayedTime(m_device->handle(), kvAdapterHandleId(preview), 0, 0);
    // The adapter counts in microseconds, so the value is divided by 1000 for the millisecond
    // constructor.
    const QDate day = QDateTime::fromMSecsSinceEpoch(newest / 1000, Qt::UTC).date();
    m_channel->IsStart = false;
    m_recorder->runPass();
    // A file where the day folders would go: no folder, so no record path.
    const QString saveFolder = QDir::cleanPath(m_root.path()) + QStringLiteral("/localRecordFile/");
    QStringList blockers;
    // The day before and the day after are blocked too, in case the device passes midnight or the
    // folder day differs from the UTC date.
    for (int i = -1; i <= 1; ++i) {
        const QString name = saveFolder + day.addDays(i).toString(QStringLiteral("yyyyMMdd"));
        // A folder from an earlier test is moved aside first, as a file of the same name could not
        // be created while it is there.
        if (QFileInfo(name).isDir())
            QVERIFY(QDir().rename(name, name + QStringLiteral(".kept")));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        blockers << name;
    }
    m_channel->IsStart = true;
    QSignalSpy reports(m_recorder, &KVLocalRecordOperator::localRecordStatusChanegeReq);
    // The lambda runs a pass at each try. Until the new preview has a frame the code says
    // something else, so the wait goes on until the path is asked for.
    QTRY_COMPARE_WITH_TIMEOUT(([this] {
        m_recorder->runPass();
        return lastCode(m_channel);
    }()),
        int(LocalRecordNoPath), 5000);
    // Every later pass says so again, the preview kept open.
    const int before = int(reports.count());
    m_recorder->runPass();
    m_recorder->runPass();
    // Two passes give two reports, although the code is the same each time.
    QCOMPARE(int(reports.count()), before + 2);
    QCOMPARE(lastCode(m_channel), int(LocalRecordNoPath));
    QVERIFY(m_recorder->hasPreview(m_channel));
    QVERIFY(!m_recorder->isRecording(m_channel));
    // The blocking files are removed and the moved folders put back, or later tests could not
    // record on these days.
    for (const QString& name : std::as_const(blockers)) {
        QFile::remove(name);
        if (QFileInfo(name + QStringLiteral(".kept")).isDir())
            QDir().rename(name + QStringLiteral(".kept"), name);
    }
}

void tst_KVLocalRecordOperator::refusedRecordFileIsReportedAndRetried()
{
    // A preview with frames and no file: the notice closes the first file and keeps the preview.
    QVERIFY(passUntilRecording(m_channel));
    QVERIFY(KVAdapterControl::postRecordNotice(kvAdapterHandleId(m_recorder->previewOf(m_channel))));
    QTRY_VERIFY(!m_recorder->isRecording(m_channel));
    // Only the next call fails, so the pass after it can show the retry succeeding without any
    // further help.
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterStartlocalrecordEx"));
    QSignalSpy added(m_recorder, &KVLocalRecordOperator::addRecordFileReq);
    m_recorder->runPass();
    QCOMPARE(lastCode(m_channel), int(LocalRecordFileRefused));
    QVERIFY(!m_recorder->isRecording(m_channel));
    // A refused file must not be announced, or the list would show a recording that does not
    // exist.
    QCOMPARE(added.count(), 0);
    m_recorder->runPass();
    QVERIFY(m_recorder->isRecording(m_channel));
    QCOMPARE(lastCode(m_channel), int(LocalRecordRecording));
    QCOMPARE(added.count(), 1);
}

// Which is 0 for the channel's own handle, 1 for one the recorder does not know and 2 for null.
void tst_KVLocalRecordOperator::recordNotice_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("closes");
    QTest::newRow("own handle closes the file") << 0 << true;
    QTest::newRow("unknown handle changes nothing") << 1 << false;
    QTest::newRow("null handle changes nothing") << 2 << false;
}

void tst_KVLocalRecordOperator::recordNotice()
{
    QFETCH(int, which);
    QFETCH(bool, closes);
    QVERIFY(passUntilRecording(m_channel));
    const int port = kvAdapterHandleId(m_recorder->previewOf(m_channel));
    QVERIFY(!m_channel->recordFileStart.isNull());
    if (which == 0) {
        QVERIFY(KVAdapterControl::postRecordNotice(port));
    } else {
        int unknown = 0;
        // The port is still that of the running preview; only the handle is wrong. The address of
        // a local variable cannot equal a handle the recorder holds.
        QVERIFY(KVAdapterControl::postRecordNoticeWithHandle(
            port, which == 1 ? static_cast<KVAdapterHandle>(&unknown) : nullptr));
    }
    if (closes) {
        QTRY_VERIFY(!m_recorder->isRecording(m_channel));
        // The null start marks that no file is running, so the next pass stamps a new one; the
        // preview is kept.
        QVERIFY(m_channel->recordFileStart.isNull());
        QVERIFY(rowsOf(m_channel).last()->timesSaved);
        QVERIFY(m_recorder->hasPreview(m_channel));
        return;
    }
    // Notices arrive in order: once a later one for the other channel has closed its file, the
    // first one has been handled, and it changed nothing.
    KVGroupChannel* second
        = Model_ServiceLocator::groupsModel()->groups().first()->groupDeviceAt(0)->channels().at(1);
    {
        // The second channel joins the strategy under the lock, as passes read this list.
        QMutexLocker locker(&KVRecordScheModelManager::instance()->recordMutex);
        second->localRecordStrategy = m_strategy;
        m_strategy->channels.append(second);
        second->IsStart = true;
    }
    // cleanup resets only the first channel's pointer, so the second is unlinked here, also when a
    // check fails and the test returns early. Recording stops before the lock is taken.
    const auto unlinkSecond = qScopeGuard([this, second] {
        m_recorder->stopAllRecords();
        QMutexLocker locker(&KVRecordScheModelManager::instance()->recordMutex);
        m_strategy->removeChannel(second);
        second->localRecordStrategy = nullptr;
        second->IsStart = false;
    });
    QVERIFY(passUntilRecording(second));
    QVERIFY(KVAdapterControl::postRecordNotice(kvAdapterHandleId(m_recorder->previewOf(second))));
    QTRY_VERIFY(!m_recorder->isRecording(second));
    QVERIFY(m_recorder->isRecording(m_channel));
    QVERIFY(!m_channel->recordFileStart.isNull());
}

void tst_KVLocalRecordOperator::fullDisksCloseFilesWithTheirTimes()
{
    QVERIFY(passUntilRecording(m_channel));
    // With loop recording off and a single save path the rotation can neither delete nor move on,
    // so it has to stop the recorder.
    KVAppSettings::instance()->localRecordSaveIsCover.setBoolValue(false);
    m_storage->setFree(m_root.path(), 100);
    m_recorder->runPass();
    QVERIFY(m_recorder->isStopped());
    // All previews are closed with the stop, not just the files.
    QCOMPARE(m_recorder->previewCount(), 0);
    QCOMPARE(lastCode(m_channel), int(LocalRecordDisksFull));
    QVERIFY(rowsOf(m_channel).last()->timesSaved);
    // init does not touch this setting, so it is switched on again for the tests that follow.
    KVAppSettings::instance()->localRecordSaveIsCover.setBoolValue(true);
}

void tst_KVLocalRecordOperator::unwritableFileStopsTheChannelAndNamesTheFolder()
{
    QVERIFY(passUntilRecording(m_channel));
    const int port = kvAdapterHandleId(m_recorder->previewOf(m_channel));
    // At least one frame must be in the file before the disk fills up, or the size check further
    // down would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(KVAdapterControl::recordedFrameCount(port) >= 1, 30000);
    KVLocalRecordFileInfo* row = rowsOf(m_channel).last();
    const QString folder = QFileInfo(row->filePath).absolutePath();
    // A limit of -1 means none. The guard lifts it also when a check fails, as otherwise no later
    // test could write.
    const auto lift = qScopeGuard([this] { KVAdapterControl::setWriteLimit(m_root.path(), -1); });
    // The library must not complain once per frame: a warning about a single frame fails the test,
    // while the expected one about the file has to appear.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("writing a frame")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be written")));
    // The disk fills up under the running recording.
    KVAdapterControl::setWriteLimit(m_root.path(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_recorder->hasPreview(m_channel), 30000);
    QCOMPARE(lastCode(m_channel), int(LocalRecordWriteFailed));
    QVERIFY(row->timesSaved);
    QVERIFY(QFileInfo(row->filePath).size() > 0);
    // Looks through the labels of all visible windows, because the note is a window of its own
    // that the test has no pointer to.
    const auto notesNaming = [](const QString& text) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (const QLabel* label : top->findChildren<QLabel*>()) {
                if (top->isVisible() && label->text().contains(text))
                    return true;
            }
        }
        return false;
    };
    // The note shows the folder with the platform's own separators, so the text searched for is
    // converted the same way.
    QTRY_VERIFY_WITH_TIMEOUT(notesNaming(QDir::toNativeSeparators(folder)), 30000);
    // Still in its schedule the channel is not started again into the same folder.
    m_recorder->runPass();
    m_recorder->runPass();
    // The channel is still switched on and in schedule, so only the remembered write failure keeps
    // it closed.
    QVERIFY(!m_recorder->hasPreview(m_channel));
    QCOMPARE(lastCode(m_channel), int(LocalRecordWriteFailed));
    // Switched off and on again with room back, it records.
    KVAdapterControl::setWriteLimit(m_root.path(), -1);
    m_channel->IsStart = false;
    // The pass with the channel switched off is what clears the failure; switching off and on
    // between two passes would go unseen.
    m_recorder->runPass();
    m_channel->IsStart = true;
    QVERIFY(passUntilRecording(m_channel));
}

// A kill in the middle of a picture, and the next start. While the recording is written it is
// no whole file: the file page does not list it, though the day search finds it. The next start
// finds what the kill left, cuts it back to its last whole picture under the file's own name and
// keeps its row; from then on the file page lists it.
void tst_KVLocalRecordOperator::recordingCutByAKillIsRepairedAtTheNextStart()
{
    KVTreeModel* index = KVTreeModel::instance();
    const qsizetype daysBefore = index->recordDaysOfChannel(m_channel).size();
    QVERIFY(passUntilRecording(m_channel));
    KVLocalRecordFileInfo* row = rowsOf(m_channel).last();
    const qint64 rowId = row->ID;
    const QString finished = row->filePath;
    const QFileInfo finishedInfo(finished);
    const QDir dayFolder = finishedInfo.dir();
    // The star matches both names the file can have, the one while it is being written and the
    // final one, so onDisk sees it before and after the repair.
    const QStringList ofThisFile { finishedInfo.completeBaseName() + QStringLiteral("*") };
    const auto onDisk = [&] { return dayFolder.entryList(ofThisFile, QDir::Files); };
    const auto listed = [&] {
        QStringList found;
        FileSearch::collectChannelFiles(found, nullptr, m_channel, dayFolder, QTime(0, 0), QTime(23, 59, 59),
            { QStringLiteral("*.264") });
        // Earlier tests may have left files in the same day folder, so the result is narrowed to
        // this recording.
        return found.filter(finishedInfo.completeBaseName());
    };
    // 30000 bytes leave whole pictures in the file even after its end is cut off.
    QTRY_VERIFY_WITH_TIMEOUT(
        onDisk().size() == 1 && QFileInfo(dayFolder.filePath(onDisk().first())).size() > 30000, 30000);
    QCOMPARE(listed(), QStringList());
    QCOMPARE(index->recordDaysOfChannel(m_channel).size(), daysBefore + 1);

    // The program dies here: the disk keeps what was written, cut inside a picture, and the row
    // never gets its times.
    const QString left = dayFolder.filePath(onDisk().first());
    // The bytes are read while the recording still runs; losing the last 40 leaves the final
    // picture incomplete.
    QByteArray cut = contentsOf(left);
    cut.chop(40);
    // The recording is ended normally to get the complete file as a reference. It is then removed
    // and the cut bytes are put back under the writing name, which is what a kill would have left.
    m_recorder->stopAllRecords();
    const QByteArray whole = contentsOf(finished);
    // The running file only grows at its end, so the cut must be a true beginning of the whole.
    QVERIFY(whole.startsWith(cut));
    QVERIFY(QFile::remove(finished));
    {
        QFile file(left);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(cut), cut.size());
    }
    {
        KVDatabase db;
        QSqlQuery& query = db.query();
        // The normal stop has stored the times, so they are emptied again in the database as if
        // the stop had never happened.
        query.prepare(
            QStringLiteral("UPDATE TLocalRecordFileInfo SET StartTime = '', EndTime = '' WHERE ID = ?"));
        query.addBindValue(rowId);
        QVERIFY(query.exec());
        QCOMPARE(query.numRowsAffected(), 1);
    }

    // A second index built on the same database and folders plays the next start; its constructor
    // does the loading and the repair.
    KVLocalRecordFileInfosMng nextStart;
    KVLocalRecordFileInfo* kept = nullptr;
    // Matched by ID, to show that the old row was kept and not replaced by a new one.
    for (KVLocalRecordFileInfo* loaded : std::as_const(nextStart.rows))
        kept = loaded->ID == rowId ? loaded : kept;
    QVERIFY(kept);
    QCOMPARE(kept->filePath, finished);
    QVERIFY(!kept->timesSaved);
    // Only the final name is left; the writing name is gone.
    QCOMPARE(onDisk(), QStringList { finishedInfo.fileName() });
    // Its cut picture is gone; what stays ends where the next unit of the whole stream begins.
    const QByteArray repaired = contentsOf(finished);
    QVERIFY(!repaired.isEmpty());
    QVERIFY2(repaired.size() < cut.size(),
        qPrintable(QStringLiteral("%1 of %2 bytes").arg(repaired.size()).arg(cut.size())));
    // The repair only shortens the file: nothing is rewritten, and the end lies on a unit border
    // of the reference.
    QVERIFY(whole.startsWith(repaired));
    QVERIFY(unitStartsAt(whole, repaired.size()));
    // It plays: the library reads its first and last picture's times, within the whole file's.
    QDateTime begin;
    QDateTime end;
    QVERIFY(kvProbeRecordFileTimes(finished, &begin, &end));
    // The beginning was not touched, so it equals the time stored at the normal stop. The end may
    // be earlier because pictures were cut away.
    QCOMPARE(begin, row->StartTime);
    QVERIFY2(end <= row->EndTime && end >= begin, qPrintable(end.toString(Qt::ISODateWithMs)));
    QCOMPARE(listed(), QStringList { finished });
}

namespace {
bool execStatement(const QString& statement)
{
    KVDatabase db;
    return db.query().exec(statement);
}

bool noteShows(const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (const QLabel* label : top->findChildren<QLabel*>()) {
            if (top->isVisible() && label->text().contains(text))
                return true;
        }
    }
    return false;
}

// Files still being written also end in .264, so a leftover under its writing name is found as
// well.
QStringList recordFilesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, { QStringLiteral("*.264") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}
} // namespace

void tst_KVLocalRecordOperator::refusedRowEndsTheFileAndTells()
{
    // The trigger makes the database refuse each new row while the rest of it works normally.
    QVERIFY(execStatement(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TLocalRecordFileInfo "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Dropped also after a failed check, because with it in place no later test could store a
    // recording.
    const auto lift = qScopeGuard([] { execStatement(QStringLiteral("DROP TRIGGER refuse")); });
    // Puts a neutral code in place first, so that a failure reported in an earlier test is not
    // taken for this one.
    KVLocalRecordRunningInfoModel::instance()->localRecordStatusChanegeRes(
        m_channel, new LocalRecordResults { 0, LocalRecordNotRecording });
    const QStringList before = recordFilesUnder(m_root.path());
    const qsizetype rowsBefore = rowsOf(m_channel).size();
    QSignalSpy added(m_recorder, &KVLocalRecordOperator::addRecordFileReq);
    QList<int> shown;
    QVERIFY(QTest::qWaitFor(
        [this, &shown] {
            // The code is noted after each pass, which shows later that recording was not reported
            // even for a moment.
            m_recorder->runPass();
            shown << lastCode(m_channel);
            return shown.last() == LocalRecordWriteFailed;
        },
        5000));
    // It never said it recorded, wrote no file nobody knows of, and stays stopped in its schedule.
    QVERIFY(!shown.contains(int(LocalRecordRecording)));
    QCOMPARE(added.count(), 0);
    QVERIFY(!m_recorder->isRecording(m_channel));
    // The file list is the same as before, so the file the library had begun was removed when its
    // row was refused.
    QCOMPARE(recordFilesUnder(m_root.path()), before);
    QCOMPARE(rowsOf(m_channel).size(), rowsBefore);
    QTRY_VERIFY_WITH_TIMEOUT(noteShows(KVLanguage::text(9982).arg(m_channel->Name)), 30000);
    // One more pass inside the schedule confirms that the channel does not try again by itself.
    m_recorder->runPass();
    QVERIFY(!m_recorder->isRecording(m_channel));
}

void tst_KVLocalRecordOperator::fileWithoutARowIsListedAtTheNextStart()
{
    QVERIFY(passUntilRecording(m_channel));
    KVLocalRecordFileInfo* row = rowsOf(m_channel).last();
    const qint64 rowId = row->ID;
    const QString finished = row->filePath;
    // The name the file has while it is written; the final name does not exist on disk until the
    // recording ends.
    const QString writing = FileSearch::writingPathFor(finished);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(writing).size() > 30000, 30000);
    // A kill between the library's start and the insert: the file is there, no row names it.
    QByteArray cut = contentsOf(writing);
    cut.chop(40);
    // As in the test before, the normal stop frees the file, which is then replaced by its cut
    // form under the writing name.
    m_recorder->stopAllRecords();
    QVERIFY(QFile::remove(finished));
    {
        QFile file(writing);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(cut), cut.size());
    }
    {
        KVDatabase db;
        QSqlQuery& query = db.query();
        // Removing the row makes it look as though the insert never took place.
        query.prepare(QStringLiteral("DELETE FROM TLocalRecordFileInfo WHERE ID = ?"));
        query.addBindValue(rowId);
        QVERIFY(query.exec());
    }
    // And one that holds no whole picture goes.
    const QString empty
        = QFileInfo(writing).dir().filePath(QStringLiteral("Yard_Gate 1_131073_1_1_20260310090000.part.264"));
    {
        QFile file(empty);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text holds no start code and so no picture to cut back to.
        QVERIFY(file.write("no picture") > 0);
    }

    KVLocalRecordFileInfosMng nextStart;
    KVLocalRecordFileInfo* listed = nullptr;
    // Matched by path, because a row made for a found file has a new ID.
    for (KVLocalRecordFileInfo* loaded : std::as_const(nextStart.rows))
        listed = loaded->filePath == finished ? loaded : listed;
    QVERIFY(listed);
    QVERIFY(listed->ID > 0);
    // Both IDs have to be found again without the deleted row, or the file would be listed under
    // no channel.
    QCOMPARE(listed->ChannelId, m_channel->ID);
    QCOMPARE(listed->GroupDevId, m_channel->GroupDeviceID);
    QVERIFY(!listed->timesSaved);
    QVERIFY(QFileInfo::exists(finished));
    QVERIFY(!QFileInfo::exists(writing));
    QVERIFY(!QFileInfo::exists(empty));
}

void tst_KVLocalRecordOperator::disksFullBeforeAnyStartAreTold()
{
    KVAppSettings::instance()->localRecordSaveIsCover.setBoolValue(false);
    const auto restore
        = qScopeGuard([] { KVAppSettings::instance()->localRecordSaveIsCover.setBoolValue(true); });
    // No preview may be open, so that the full disk is met before the channel has started
    // anything.
    m_recorder->stopAllRecords();
    KVLocalRecordRunningInfoModel::instance()->localRecordStatusChanegeRes(
        m_channel, new LocalRecordResults { 0, LocalRecordNotRecording });
    m_storage->setFree(m_root.path(), 100);
    m_recorder->runPass();
    QVERIFY(m_recorder->isStopped());
    QVERIFY(!m_recorder->hasPreview(m_channel));
    // The channel is told the reason although it had no file or preview to close.
    QCOMPARE(lastCode(m_channel), int(LocalRecordDisksFull));
}

void tst_KVLocalRecordOperator::droppedChannelLeavesNothingBehind()
{
    QVERIFY(passUntilRecording(m_channel));
    QVERIFY(KVLocalRecordRunningInfoModel::instance()->rows.contains(m_channel));
    {
        // dropChannel is called with recordMutex already held, so that the channel's removal and
        // the caller's own changes to the schedule form one step.
        QMutexLocker locker(&KVRecordScheModelManager::instance()->recordMutex);
        m_recorder->dropChannel(m_channel);
    }
    QVERIFY(!m_recorder->hasPreview(m_channel));
    QVERIFY(!m_channel->IsStart);
    QVERIFY(!m_channel->IsChecked);
    QVERIFY(!KVLocalRecordRunningInfoModel::instance()->rows.contains(m_channel));
    // Dropping the channel ends its file properly, with the times stored.
    QVERIFY(rowsOf(m_channel).last()->timesSaved);
}

void tst_KVLocalRecordOperator::deletedDeviceHandsOverItsChannelsFirst()
{
    QVERIFY(passUntilRecording(m_channel));
    KVDeviceRecordHooks* hooks = KVDeviceRecordHooks::instance();
    QVERIFY(hooks);
    // The device code gets the lock through the hooks; it has to be the very mutex the passes use,
    // or the removal would not keep them out.
    QCOMPARE(hooks->scheduleMutex(), &KVRecordScheModelManager::instance()->recordMutex);
    {
        QMutexLocker locker(hooks->scheduleMutex());
        // Called with the lock held, like dropChannel, and it covers all channels of the device at
        // once.
        hooks->dropDeviceChannels(m_device);
    }
    QCOMPARE(m_recorder->previewCount(), 0);
    QVERIFY(!m_strategy->channels.contains(m_channel));
    // The channel keeps its strategy pointer; the switches are cleared.
    QCOMPARE(m_channel->localRecordStrategy, m_strategy);
    QVERIFY(!m_channel->IsStart);
    QVERIFY(!KVLocalRecordRunningInfoModel::instance()->rows.contains(m_channel));
    QVERIFY(rowsOf(m_channel).last()->timesSaved);
}

void tst_KVLocalRecordOperator::queuedReportForAnUnlinkedChannelIsIgnored()
{
    KVLocalRecordRunningInfoModel* model = KVLocalRecordRunningInfoModel::instance();
    model->removeChannel(m_channel);
    {
        QMutexLocker locker(&KVRecordScheModelManager::instance()->recordMutex);
        m_strategy->channels.removeAll(m_channel);
    }
    auto* late = new LocalRecordResults { 0, LocalRecordRecording };
    // Marks the report as one that was waiting in the event queue while the channel was unlinked.
    late->queued = true;
    // The model returns false and makes no row; otherwise the late report would bring the removed
    // channel back into the list.
    QVERIFY(!model->localRecordStatusChanegeRes(m_channel, late));
    QVERIFY(!model->rows.contains(m_channel));
}

void tst_KVLocalRecordOperator::startStoresTheSwitchesAtOnce()
{
    KVLocalRecordRunningInfoModel* model = KVLocalRecordRunningInfoModel::instance();
    // The model needs a row for the channel first, since starting works on its checked rows.
    QVERIFY(model->localRecordStatusChanegeRes(
        m_channel, new LocalRecordResults { -1, LocalRecordNotRecording }));
    m_channel->IsStart = false;
    // The header box is brought in line with the rows, as it would be in the window.
    model->setHeaderCheckState(model->checkedRowsState());
    model->startCheckedChannels();
    QVERIFY(m_channel->IsStart);
    KVDatabase db;
    QSqlQuery& query = db.query();
    // Read back from the table itself and not from the channel, to show that the switches were
    // stored without a separate save.
    query.prepare(QStringLiteral("SELECT IsChecked, IsStart FROM TLocalRecordSchedule WHERE ChannelID = ?"));
    query.addBindValue(m_channel->ID);
    QVERIFY(query.exec());
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    QCOMPARE(query.value(1).toInt(), 1);
    model->stopCheckedChannels();
    // The prepared query keeps its bound channel ID, so running it again reads the same row after
    // the stop.
    QVERIFY(query.exec());
    QVERIFY(query.next());
    QCOMPARE(query.value(1).toInt(), 0);
}

void tst_KVLocalRecordOperator::recordFileCheckMatchesTheIndexCopyById()
{
    KVTreeModel* index = KVTreeModel::instance();
    index->installFileIndex();
    // The local playback tree checks its own copy of the channel.
    KVGroupChannel copy;
    // Only the ID is the same; the address differs, so a comparison of pointers would not find the
    // channel.
    copy.ID = m_channel->ID;
    index->m_checkedChannels.append(&copy);
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    const QModelIndex own = groups->indexOfChannel(m_channel);
    QVERIFY(own.isValid());
    // 2 is the value of Qt::Checked.
    QCOMPARE(groups->data(own, RecordFileCheckRole).toInt(), 2);
    // The list holds the address of a local object, so it is taken out before that object goes.
    index->m_checkedChannels.removeAll(&copy);
    QVERIFY(groups->data(own, RecordFileCheckRole).toInt() != 2);
}

void tst_KVLocalRecordOperator::guiChangesDuringPassesOnAnotherThread()
{
    KVRecordScheModelManager* manager = KVRecordScheModelManager::instance();
    KVGroupChannel* second
        = Model_ServiceLocator::groupsModel()->groups().first()->groupDeviceAt(0)->channels().at(1);
    {
        QMutexLocker locker(&manager->recordMutex);
        second->localRecordStrategy = m_strategy;
        m_strategy->channels.append(second);
        second->IsChecked = true;
        second->IsStart = true;
    }
    std::atomic<bool> stop { false };
    std::atomic<int> passes { 0 };
    QThread* worker = KvTest::createThread([&] {
        while (!stop.load()) {
            m_recorder->runPass();
            ++passes;
            QThread::msleep(2);
        }
    });
    worker->start();
    // Each of the four kinds of change comes up ten times, against passes that run every few
    // milliseconds.
    for (int round = 0; round < 40; ++round) {
        switch (round % 4) {
        case 0: {
            // Unlinked and linked again, as the strategy tree's check box does.
            QMutexLocker locker(&manager->recordMutex);
            // All steps happen under one lock, so a pass sees the channel linked or unlinked but
            // never half done. dropChannel clears IsStart, so it is set again at the end.
            m_recorder->dropChannel(second);
            m_strategy->removeChannel(second);
            m_strategy->channels.append(second);
            second->IsStart = true;
            break;
        }
        case 1:
            // These calls are made without recordMutex held, unlike dropChannel above.
            m_recorder->stopDeviceRecords(m_device);
            m_recorder->deviceDisconnected(m_device);
            m_recorder->deviceLoggedIn(m_device);
            break;
        case 2:
            // Rounds 2, 10, 18 and so on pass 1 and rounds 6, 14, 22 pass 0, so each call changes
            // the stream type back or forth.
            m_recorder->changeStrategyStreamType(m_strategy, quint16(round % 8 == 2 ? 1 : 0));
            break;
        default:
            // The Tuesday row covers 10:00 to 11:00 and the daily one the whole day, so the
            // schedule is rebuilt while the channels remain in it.
            setDayRows({ { 0, allDay() }, { 2, cells({ 20, 21 }) } });
            break;
        }
        // Rounds 0, 10, 20 and 30 add a notice from the library. Its result is not checked, as the
        // preview may just be closed.
        if (round % 10 == 0)
            KVAdapterControl::postRecordNotice(kvAdapterHandleId(m_recorder->previewOf(m_channel)));
        // Let at least one pass run between two changes.
        const int before = passes.load();
        QTRY_VERIFY(passes.load() > before);
    }
    stop = true;
    // The worker must have ended before it is deleted and before the locals it refers to go out of
    // scope.
    QVERIFY(KvTest::join(worker, 10000));
    delete worker;
    QVERIFY(passes.load() > 0);
    // Reports sent from the worker are still queued for this thread, so they are delivered before
    // the final stop.
    QCoreApplication::processEvents();
    m_recorder->stopAllRecords();
    QCOMPARE(m_recorder->previewCount(), 0);
    QMutexLocker locker(&manager->recordMutex);
    // cleanup empties the strategy's list but resets only the first channel's pointer, so the
    // second is unlinked here.
    m_strategy->removeChannel(second);
    second->localRecordStrategy = nullptr;
}

QTEST_MAIN(tst_KVLocalRecordOperator)
#include "tst_kvlocalrecordoperator.moc"
