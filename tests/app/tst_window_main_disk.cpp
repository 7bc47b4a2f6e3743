/*
 * Follows the low-disk warning from a faked volume to the note on screen, using a real main window
 * and the monitor on its own thread. The settings made once in initTestCase hold for every case: a
 * limit of 600, the check switched on, and a video folder inside a temporary directory. A case
 * sets the volume's free space, posts a check to the monitor and waits until the measurement and
 * the signal queued from it have both come through. The last case asks about the same volume
 * through the files bridge instead.
 */
#include "../localrecord/fakestorage.h"
#include "kvtestsupport.h"

#include "app/window_main.h"
#include "common/kvappsettings.h"
#include "common/kvblockingcall.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "localrecord/kvlocaldiskinfo.h"
#include "log/kvlogwriter.h"
#include "mainwindow/kvlocalfilesbridge.h"
#include "widgets/model_msghelper.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>

#include <memory>

// The main window runs the disk-space monitor: while the video folder's volume is short of the
// user's limit, each check shows the warning note.

class tst_WindowMainDisk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void warnsWhileTheVideoVolumeIsShort_data();
    void warnsWhileTheVideoVolumeIsShort();
    void settingsDialogReachesTheMonitor();

private:
    static int warningNotes();
    // One check of the monitor, on its own thread, as its timer would start it.
    static void check();

    KVAppSettings* m_settings = nullptr;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<FakeStorage> m_storage;
    QTemporaryDir m_volume;
    // Declared after the storage and the volume, so it is destroyed before them, the same order
    // cleanup keeps.
    std::unique_ptr<Window_Main> m_window;
};

void tst_WindowMainDisk::initTestCase()
{
    m_settings = KvTest::setUpClient();
    QVERIFY(m_settings);
    QVERIFY(KvTest::freshDatabase());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    QVERIFY(QDir(m_volume.path()).mkpath(QStringLiteral("video")));
    m_settings->videoPath.setStringValue(m_volume.path() + QStringLiteral("/video"));
    m_settings->diskFree.setIntValue(600);
    m_settings->isSetDiskFree.setBoolValue(true);
    KVAppSettings::setValue(QStringLiteral("localRecord/saveRoots"), QStringList({ m_volume.path() }));
}

void tst_WindowMainDisk::cleanupTestCase()
{
    KVLogWriter::stopThread();
    m_locator.reset();
    KVLanguage::release();
}

void tst_WindowMainDisk::init()
{
    // The fake must stand before the window exists and outlast it, because the monitor may measure
    // from its own thread in between.
    m_storage = std::make_unique<FakeStorage>();
    m_window = std::make_unique<Window_Main>();
}

void tst_WindowMainDisk::cleanup()
{
    m_window.reset();
    // A note left open would be counted in the next row: the 600 MB row expects none right after
    // the 599 MB row expected one.
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
    m_storage.reset();
}

int tst_WindowMainDisk::warningNotes()
{
    int count = 0;
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>()) {
            // Notes are recognised by the text in the loaded language, so other notes on screen do
            // not count.
            if (label->text() == KVLanguage::text(1333))
                ++count;
        }
    }
    return count;
}

void tst_WindowMainDisk::check()
{
    // Posting hands the event to the monitor's own thread, where a direct call would run the check
    // on this one. The event queue takes ownership, so the event has to be on the heap.
    QCoreApplication::postEvent(KVLocalDiskInfo::instance(), new QTimerEvent(1));
}

void tst_WindowMainDisk::warnsWhileTheVideoVolumeIsShort_data()
{
    QTest::addColumn<qint64>("freeMB");
    QTest::addColumn<bool>("warns");
    // The two rows sit on either side of the limit of 600: one below warns, exactly the limit does
    // not.
    QTest::newRow("599 MB") << qint64(599) << true;
    QTest::newRow("600 MB") << qint64(600) << false;
}

void tst_WindowMainDisk::warnsWhileTheVideoVolumeIsShort()
{
    QFETCH(qint64, freeMB);
    QFETCH(bool, warns);
    m_storage->setVolume(m_volume.path(), 200000, freeMB);
    QVERIFY(KVLocalDiskInfo::instance()->thread() != QThread::currentThread());
    // Counted on this thread: the monitor emits on its own.
    int warnings = 0;
    const QMetaObject::Connection counter = connect(
        KVLocalDiskInfo::instance(), &KVLocalDiskInfo::showMessageRequest, this, [&warnings] { ++warnings; },
        Qt::QueuedConnection);
    // Read before the check is posted; read afterwards, it might already include the new
    // measurement, and the wait would then look for one more.
    const int before = m_storage->measurements();
    check();
    QTRY_VERIFY(m_storage->measurements() > before);
    // Once a call queued behind the check has run on the monitor's thread, the check is over and
    // whatever it emitted is queued here.
    QVERIFY(kvBlockingCall(KVLocalDiskInfo::instance(), [] {}));
    // Delivers the queued count now. Without it the 600 MB row could find zero warnings merely
    // because none had arrived yet.
    QCoreApplication::sendPostedEvents();
    // The note may need further turns of the event loop to appear. The comparisons below then
    // require exactly one signal and one note.
    if (warns)
        QTRY_COMPARE(warningNotes(), 1);
    QCOMPARE(warnings, warns ? 1 : 0);
    QCOMPARE(warningNotes(), warns ? 1 : 0);
    // The lambda refers to a local of this call and each row connects anew, so the connection must
    // not outlive the row.
    disconnect(counter);
}

void tst_WindowMainDisk::settingsDialogReachesTheMonitor()
{
    m_storage->setVolume(m_volume.path(), 200000, 100);
    KVLocalFilesBridge* bridge = KVLocalFilesBridge::instance();
    QVERIFY(bridge);
    // True means short of space: 100 MB free is under the limit of 600, while the 90000 MB set
    // below is not and gives false.
    QVERIFY(bridge->checkDiskFree(m_volume.path() + QStringLiteral("/video")));
    QVERIFY(!bridge->localPlaybackOpen());
    m_storage->setFree(m_volume.path(), 90000);
    QVERIFY(!bridge->checkDiskFree(m_volume.path() + QStringLiteral("/video")));
}

QTEST_MAIN(tst_WindowMainDisk)
#include "tst_window_main_disk.moc"
