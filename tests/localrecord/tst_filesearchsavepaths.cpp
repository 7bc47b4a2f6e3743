/*
 * Checks the names FileSearch builds for record files and for pictures taken from them. A
 * temporary folder serves as both the fake volume and the save root, and one group with one device
 * and one channel supplies names and IDs. These are made once in initTestCase and shared by the
 * tests, as are the settings, so picturePath keeps what the last test stored in it.
 */
#include "fakestorage.h"
#include "kvtestsupport.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "localrecord/filesearchsavepaths.h"
#include "localrecord/kvtreemodel.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The names scheduled recording writes under its save path, and the picture of a capture taken
// while a record file plays.

class tst_FileSearchSavePaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void recordPathUnderTheCurrentSavePath();
    void noSavePathGivesNoPathAndNoMessage();
    void pictureForARecordKeepsItsDeviceAndChannel_data();
    void pictureForARecordKeepsItsDeviceAndChannel();
    void pictureForARecordWithoutPictureFolder();

private:
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<FakeStorage> m_storage;
    QTemporaryDir m_volume;
    std::unique_ptr<KVGroup> m_group;
    // A plain pointer into the tree under m_group; it is not to be used once cleanupTestCase has
    // reset the group.
    KVGroupChannel* m_channel = nullptr;
    KVAppSettings* m_settings = nullptr;
};

void tst_FileSearchSavePaths::initTestCase()
{
    m_settings = KvTest::setUpClient();
    QVERIFY(m_settings);
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_storage = std::make_unique<FakeStorage>();
    m_storage->setVolume(m_volume.path(), 100000, 50000);
    // The save root is the folder registered as a volume just above, so a space lookup below it
    // finds 50000 MB free.
    KVAppSettings::setValue(KVTreeModel::saveRootsKey(), QStringList({ m_volume.path() }));

    m_group = std::make_unique<KVGroup>(QStringLiteral("Site"), ushort(0));
    // The colon and the slash cannot stay in a file name: the tests expect "Gate_ 1_2", with the
    // space kept.
    auto* groupDevice = new KVGroupDevice(QStringLiteral("Gate: 1/2"), 0, m_group.get());
    groupDevice->ID = 42;
    m_group->groupDevices() << groupDevice;
    // The underscore in Lane_A is also the separator of the name parts, so the IDs cannot be found
    // by counting parts from the left.
    m_channel = new KVGroupChannel(QStringLiteral("Lane_A"), 3, 42, 3, groupDevice);
    m_channel->ID = 7;
    groupDevice->channels() << m_channel;
}

void tst_FileSearchSavePaths::cleanupTestCase()
{
    // Group, locator and language go in the reverse of the order in which they were made.
    m_group.reset();
    m_locator.reset();
    KVLanguage::release();
}

void tst_FileSearchSavePaths::recordPathUnderTheCurrentSavePath()
{
    const QDateTime time(QDate(2031, 3, 14), QTime(10, 11, 12));
    const QString path = FileSearch::recordFilePathInSavePath(time, m_channel, 131073);
    const QString folder = m_volume.path() + QStringLiteral("/localRecordFile/20310314/");
    // After the device and channel names come the third argument, device ID 42, channel ID 7 and
    // the time as yyyyMMddhhmmss. The folder is named after the date alone.
    QCOMPARE(path,
        QDir::toNativeSeparators(folder + QStringLiteral("Gate_ 1_2_Lane_A_131073_42_7_20310314101112.264")));
    // Asking for the path has already created the date folder.
    QVERIFY(QDir(folder).exists());
    // The base name keeps forward slashes and ends in a counter, _001, instead of an extension.
    QCOMPARE(FileSearch::makeFileBaseName(time, m_channel, 131073),
        folder + QStringLiteral("Gate_ 1_2_Lane_A_131073_42_7_20310314101112_001"));
    QCOMPARE(FileSearch::makeFileBaseName(time, nullptr, 131073), QString());
    QVERIFY(FileSearch::isRecordFileName(path));
}

void tst_FileSearchSavePaths::noSavePathGivesNoPathAndNoMessage()
{
    KVTreeModel* model = KVTreeModel::instance();
    QList<int> kept;
    {
        // With every save path marked full and no current index, the lookup has nowhere to write.
        // The block ends the lock before FileSearch is called, so a lookup that takes the mutex is
        // not blocked.
        QMutexLocker locker(&model->mutex());
        for (SavePathInfo* info : std::as_const(model->m_savePathInfos)) {
            kept << info->flag;
            info->flag = SavePathInfo::Full;
        }
        model->m_curSavePathInfoIndex = -1;
    }
    const QDateTime time(QDate(2031, 3, 15), QTime(1, 0, 0));
    QCOMPARE(FileSearch::makeDateFolder(time), QString());
    QCOMPARE(FileSearch::recordFilePathInSavePath(time, m_channel, 131073), QString());
    // Lets pending events run, so that a message queued by the calls above would be visible by
    // now.
    QTest::qWait(0);
    QVERIFY(KvTest::visibleNotes().isEmpty());
    // The flags go back by position, which relies on the list having kept its order since they
    // were read.
    QMutexLocker locker(&model->mutex());
    for (int i = 0; i < kept.size(); ++i)
        model->m_savePathInfos[i]->flag = kept.at(i);
}

void tst_FileSearchSavePaths::pictureForARecordKeepsItsDeviceAndChannel_data()
{
    QTest::addColumn<QString>("recordPath");
    QTest::addColumn<QString>("namePart");
    QTest::newRow("scheduled")
        << "/r/localRecordFile/20310314/Gate_ 1_2_Lane_A_131073_42_7_20310314101112.264"
        << "Gate_ 1_2_Lane_A_512_42_7_";
    // Backslashes, a trailing counter and a device ID beyond 32 bits: 9000000000 is more than
    // 4294967295, so the ID has to be carried as a 64-bit number.
    QTest::newRow("counter") << "C:\\video\\20310314\\Hall_Door_5_9000000000_3_20310314101112_017.264"
                             << "Hall_Door_512_9000000000_3_";
}

void tst_FileSearchSavePaths::pictureForARecordKeepsItsDeviceAndChannel()
{
    QFETCH(QString, recordPath);
    QFETCH(QString, namePart);
    const QString pictures = m_volume.path() + QStringLiteral("/pictures");
    m_settings->picturePath.setStringValue(pictures);
    const QString path = FileSearch::pictureFilePathForRecord(recordPath);
    // The folder takes today's date, not the 20310314 in the record's name.
    const QString folder
        = pictures + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Only the start of the name is compared, with 512 in place of the record's own code. The time
    // that follows is just read back and checked for validity.
    QVERIFY2(path.startsWith(folder + QLatin1Char('/') + namePart), qPrintable(path));
    QVERIFY(path.endsWith(QStringLiteral(".png")));
    QVERIFY(QDir(folder).exists());
    const FileSearch::NameParts parts = FileSearch::readFileName(path);
    QCOMPARE(parts.code, 512);
    QVERIFY(parts.time.isValid());
}

void tst_FileSearchSavePaths::pictureForARecordWithoutPictureFolder()
{
    m_settings->picturePath.setStringValue(QString());
    QCOMPARE(FileSearch::pictureFilePathForRecord(QStringLiteral("/r/20310314/a_b_5_1_2_20310314101112.264")),
        QString());
    // The note may appear after the call has returned, so the test waits for it.
    QTRY_COMPARE(KvTest::visibleNotes().size(), 1);
    // A name that says nothing gives nothing, without a message.
    m_settings->picturePath.setStringValue(m_volume.path());
    QCOMPARE(FileSearch::pictureFilePathForRecord(QStringLiteral("/r/clip.264")), QString());
}

QTEST_MAIN(tst_FileSearchSavePaths)
#include "tst_filesearchsavepaths.moc"
