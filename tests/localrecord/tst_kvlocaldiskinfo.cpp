/*
 * Checks when KVLocalDiskInfo emits showMessageRequest and which sizes it reports, with
 * FakeStorage supplying the figures. Before each test, init makes a new storage and folder and
 * sets the limit to 600 MB, switched on, with the video path inside that folder. A test then
 * registers the sizes it needs and triggers a check, either through tick, which follows the
 * settings, or by calling checkDiskFree with a path. The last two tests leave sizes aside and
 * cover the monitor's life on a thread and its shared instance.
 */
#include "fakestorage.h"
#include "kvtestsupport.h"

#include "common/kvappsettings.h"
#include "localrecord/kvlocaldiskinfo.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimerEvent>

#include <memory>

// The disk-space monitor: when it warns, and the free-space figures it gives. The tests drive
// its timer by hand: every timer event of the monitor is one check.

class tst_KVLocalDiskInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void warnsBelowTheLimit_data();
    void warnsBelowTheLimit();
    void switchedOffNeverMeasures();
    void checkDiskFreeNamesTheVolume();
    void sizesInMegabytes();
    void unmeasurableVolume();
    void runsAndQuitsOnItsThread();
    void oneMonitorForAllThreads();

private:
    static void tick(KVLocalDiskInfo& monitor);

    std::unique_ptr<FakeStorage> m_storage;
    std::unique_ptr<QTemporaryDir> m_volume;
    KVAppSettings* m_settings = nullptr;
};

void tst_KVLocalDiskInfo::initTestCase()
{
    m_settings = KvTest::setUpClient();
    QVERIFY(m_settings);
}

void tst_KVLocalDiskInfo::init()
{
    // The new storage knows no volumes and has counted no measurements, so a test starts from
    // zero.
    m_storage = std::make_unique<FakeStorage>();
    m_volume = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_volume->path()).mkpath(QStringLiteral("video")));
    m_settings->videoPath.setStringValue(m_volume->path() + QStringLiteral("/video"));
    m_settings->diskFree.setIntValue(600);
    m_settings->isSetDiskFree.setBoolValue(true);
}

void tst_KVLocalDiskInfo::cleanup()
{
    // This has to precede the next init. Assigning a new FakeStorage over a live one would install
    // the new one first and then run the old destructor, which installs null.
    m_storage.reset();
    m_volume.reset();
}

void tst_KVLocalDiskInfo::tick(KVLocalDiskInfo& monitor)
{
    // sendEvent runs the handler before it returns, so signals can be counted right after a tick.
    // The monitor must live in the calling thread.
    QTimerEvent event(1);
    QCoreApplication::sendEvent(&monitor, &event);
}

void tst_KVLocalDiskInfo::warnsBelowTheLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<qint64>("freeMB");
    QTest::addColumn<bool>("warns");
    // The limit itself is still enough: 599 MB warns and 600 MB does not.
    QTest::newRow("599 MB under 600") << 600 << qint64(599) << true;
    QTest::newRow("600 MB under 600") << 600 << qint64(600) << false;
    QTest::newRow("plenty") << 600 << qint64(80000) << false;
    // FakeStorage reports 1000 bytes for this row, which rounds down to 0 MB. That is also the
    // figure freeSpaceMB gives for a volume it cannot measure, so it must not warn.
    QTest::newRow("0 MB is not measured") << 600 << qint64(0) << false;
    QTest::newRow("1 MB") << 600 << qint64(1) << true;
    QTest::newRow("raised limit") << 5000 << qint64(4999) << true;
}

void tst_KVLocalDiskInfo::warnsBelowTheLimit()
{
    QFETCH(int, limit);
    QFETCH(qint64, freeMB);
    QFETCH(bool, warns);
    m_settings->diskFree.setIntValue(limit);
    m_storage->setVolume(m_volume->path(), 100000, freeMB);
    KVLocalDiskInfo monitor;
    QSignalSpy warnings(&monitor, &KVLocalDiskInfo::showMessageRequest);
    tick(monitor);
    tick(monitor);
    // Every check warns again while the volume stays short.
    QCOMPARE(warnings.size(), warns ? 2 : 0);
    // The signal carries the volume root, although the setting names the video folder below it.
    if (warns)
        QCOMPARE(warnings.first().first().toString(), m_volume->path());
}

void tst_KVLocalDiskInfo::switchedOffNeverMeasures()
{
    m_settings->isSetDiskFree.setBoolValue(false);
    // 10 MB is far below the limit of 600, so it is the switch alone that keeps the ticks silent.
    m_storage->setVolume(m_volume->path(), 100000, 10);
    KVLocalDiskInfo monitor;
    QSignalSpy warnings(&monitor, &KVLocalDiskInfo::showMessageRequest);
    tick(monitor);
    QCOMPARE(m_storage->measurements(), 0);
    QCOMPARE(warnings.size(), 0);
    // Asked directly, the check still measures: the settings dialog uses it for a new folder.
    QVERIFY(monitor.checkDiskFree(m_settings->videoPath.stringValue()));
    QCOMPARE(warnings.size(), 1);
}

void tst_KVLocalDiskInfo::checkDiskFreeNamesTheVolume()
{
    QTemporaryDir other;
    m_storage->setVolume(m_volume->path(), 100000, 100);
    m_storage->setVolume(other.path(), 100000, 90000);
    KVLocalDiskInfo probe;
    QSignalSpy warnings(&probe, &KVLocalDiskInfo::showMessageRequest);
    // True means short of space. The deep folder does not exist; its volume is found from the path
    // text.
    QVERIFY(!probe.checkDiskFree(other.path() + QStringLiteral("/deep/folder")));
    QVERIFY(probe.checkDiskFree(m_volume->path() + QStringLiteral("/video")));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first().first().toString(), m_volume->path());
}

void tst_KVLocalDiskInfo::sizesInMegabytes()
{
    // The fake adds 1000 bytes to the free space, so getting exactly 1234 back shows that the
    // figure is rounded down.
    m_storage->setVolume(m_volume->path(), 476940, 1234);
    KVLocalDiskInfo probe;
    qint64 total = -1;
    qint64 free = -1;
    QVERIFY(probe.diskSpaceMB(m_volume->path() + QStringLiteral("/video"), &total, &free));
    QCOMPARE(total, qint64(476940));
    QCOMPARE(free, qint64(1234));
    QCOMPARE(probe.freeSpaceMB(m_volume->path()), qint64(1234));
}

void tst_KVLocalDiskInfo::unmeasurableVolume()
{
    KVLocalDiskInfo probe;
    // A failed call must leave both outputs alone, which -1 makes visible, since no measured size
    // is negative.
    qint64 total = -1;
    qint64 free = -1;
    QVERIFY(!probe.diskSpaceMB(QStringLiteral("/no/such/volume"), &total, &free));
    QCOMPARE(total, qint64(-1));
    QCOMPARE(free, qint64(-1));
    // Without an output to leave alone, a failure is reported as 0 here.
    QCOMPARE(probe.freeSpaceMB(QStringLiteral("/no/such/volume")), qint64(0));
    QSignalSpy warnings(&probe, &KVLocalDiskInfo::showMessageRequest);
    QVERIFY(!probe.checkDiskFree(QStringLiteral("/no/such/volume")));
    QCOMPARE(warnings.size(), 0);
}

void tst_KVLocalDiskInfo::runsAndQuitsOnItsThread()
{
    // Wired as the main window wires it: started by the thread, stopped by a blocking call,
    // deleted when the thread ends.
    QThread thread;
    // The QPointer turns null when the monitor is deleted, which the last check waits for.
    QPointer<KVLocalDiskInfo> monitor = new KVLocalDiskInfo;
    connect(&thread, &QThread::started, monitor, &KVLocalDiskInfo::doWork);
    connect(&thread, &QThread::finished, monitor, &QObject::deleteLater);
    monitor->moveToThread(&thread);
    thread.start();
    // The thread emits started before its event loop runs, so doWork has returned by the time
    // wmQuit is handled. The call blocks until wmQuit is done, and would deadlock if made from the
    // monitor's own thread.
    QVERIFY(QMetaObject::invokeMethod(monitor, "wmQuit", Qt::BlockingQueuedConnection));
    thread.quit();
    QVERIFY(thread.wait(10000));
    QTRY_VERIFY(monitor.isNull());
}

void tst_KVLocalDiskInfo::oneMonitorForAllThreads()
{
    KVLocalDiskInfo* seen[2] = { nullptr, nullptr };
    // Both threads may ask for the instance at the same moment, and they must get the same one.
    // seen[1] is read only after the join, so the two accesses cannot overlap.
    std::unique_ptr<QThread> other(KvTest::createThread([&seen] { seen[1] = KVLocalDiskInfo::instance(); }));
    other->start();
    seen[0] = KVLocalDiskInfo::instance();
    QVERIFY(KvTest::join(other.get(), 10000));
    QVERIFY(seen[0]);
    QCOMPARE(seen[0], seen[1]);
    QCOMPARE(KVLocalDiskInfo::instance(), seen[0]);
    // The other thread has ended by now, so it cannot still be using the shared instance.
    delete seen[0];
}

QTEST_GUILESS_MAIN(tst_KVLocalDiskInfo)
#include "tst_kvlocaldiskinfo.moc"
