/*
 * Checks the FileSearch functions that build picture and record paths, convert device time and
 * fill fixed-size text fields. initTestCase builds the services and a single group, device and
 * channel by hand, and the path tests look for their names and IDs inside the generated file
 * names. Time stamps carry state from one call to the next, so a second already used may come back
 * with a counter; tests that follow on such a second compare only the start of a name. Tests with
 * several cases take their rows from the slot of the same name ending in _data.
 */
#include "kvtestsupport.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/filesearchchannelpaths.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QTest>

#include <cstring>
#include <memory>

// Names of the pictures and record files of a channel, the time stamps inside them, device time
// and the text fields of library requests.

class tst_FileSearchPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void stampsWithinOneSecondCount();
    void fileNamesReplaceForbiddenCharacters();
    void channelPaths_data();
    void channelPaths();
    void emptyRootGivesNoPath();
    void deviceTime_data();
    void deviceTime();
    void charBufferFit_data();
    void charBufferFit();

private:
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVGroup> m_group;
    // Points into the tree held by m_group; the tests do not delete it themselves.
    KVGroupChannel* m_channel = nullptr;
};

void tst_FileSearchPaths::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    Model_MsgHelper::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_group = std::make_unique<KVGroup>(QStringLiteral("Site"), ushort(0));
    // The names contain characters that file names must not keep, and the IDs 42 and 7 reappear in
    // the expected names.
    auto* groupDevice = new KVGroupDevice(QStringLiteral("Gate: 1/2"), 0, m_group.get());
    groupDevice->ID = 42;
    m_group->groupDevices() << groupDevice;
    m_channel = new KVGroupChannel(QStringLiteral("Door?*"), 3, 42, 3, groupDevice);
    m_channel->ID = 7;
    groupDevice->channels() << m_channel;
}

void tst_FileSearchPaths::cleanupTestCase()
{
    // Taken down in reverse order of creation: the group's items go while the services still
    // exist.
    m_group.reset();
    m_locator.reset();
    KVLanguage::release();
}

void tst_FileSearchPaths::stampsWithinOneSecondCount()
{
    const QDate day(2031, 3, 14);
    QCOMPARE(
        FileSearch::makeTimeStamp(QDateTime(day, QTime(23, 59, 58, 400))), QStringLiteral("20310314235958"));
    // Only 400 ms from the stamp before, thus the same whole second, so a counter is appended.
    QCOMPARE(
        FileSearch::makeTimeStamp(QDateTime(day, QTime(23, 59, 58))), QStringLiteral("20310314235958_001"));
    // Every stamp keeps its own time, later or earlier than the one before.
    QCOMPARE(FileSearch::makeTimeStamp(QDateTime(day.addDays(1), QTime(10, 0, 0))),
        QStringLiteral("20310315100000"));
    // Goes back before the previous stamp, yet gets no counter and is not moved forward.
    QCOMPARE(FileSearch::makeTimeStamp(QDateTime(day, QTime(23, 59, 59))), QStringLiteral("20310314235959"));
}

void tst_FileSearchPaths::fileNamesReplaceForbiddenCharacters()
{
    const QString name = FileSearch::makeFileName(QStringLiteral("Gate: 1/2"),
        QStringLiteral("a\\b<c>d|e\"f\ng?h"), 2, 42, 7, QDateTime(QDate(2031, 3, 14), QTime(23, 59, 59)));
    // Each forbidden character, the line break included, becomes one underscore, while the
    // question mark stays. Only the start is compared because the previous test already used this
    // second, so a counter may follow.
    QVERIFY2(
        name.startsWith(QStringLiteral("Gate_ 1_2_a_b_c_d_e_f_g?h_2_42_7_20310314235959")), qPrintable(name));
}

void tst_FileSearchPaths::channelPaths_data()
{
    QTest::addColumn<bool>("record");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("picture") << false << ".png";
    QTest::newRow("record") << true << ".264";
}

void tst_FileSearchPaths::channelPaths()
{
    QFETCH(bool, record);
    QFETCH(QString, suffix);
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const QString root
        = QDir(KvTest::homePath()).filePath(record ? QStringLiteral("videos") : QStringLiteral("pictures"));
    (record ? settings->videoPath : settings->picturePath).setStringValue(root);
    const QDateTime time(QDate(2032, 1, 2), QTime(12, 0, 0));
    const QString path = record ? FileSearch::recordFilePath(time, m_channel, 5)
                                : FileSearch::pictureFilePath(time, m_channel, 2);
    const QString folder = root + QStringLiteral("/20320102/");
    QVERIFY2(path.startsWith(folder), qPrintable(path));
    // The test does not create the day folder, so finding it shows that asking for the path does.
    QVERIFY(QDir(folder).exists());
    const QString name = path.mid(folder.size());
    // In "Door?*" the star becomes the first underscore and the separator before the number is the
    // second.
    QVERIFY2(name.startsWith(QStringLiteral("Gate_ 1_2_Door?__%1_42_7_20320102").arg(record ? 5 : 2)),
        qPrintable(name));
    QVERIFY(name.endsWith(suffix));
}

void tst_FileSearchPaths::emptyRootGivesNoPath()
{
    Model_ServiceLocator::appSettings()->picturePath.setStringValue(QString());
    QCOMPARE(FileSearch::pictureFilePathNow(m_channel, 2), QString());
    // The missing folder setting is reported once. The null channel comes after this count, so
    // only its empty result is checked.
    QCOMPARE(KvTest::visibleNotes().size(), 1);
    QCOMPARE(FileSearch::pictureFilePathNow(nullptr, 2), QString());
}

void tst_FileSearchPaths::deviceTime_data()
{
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<QDateTime>("time");
    const QDateTime base(QDate(2031, 3, 14), QTime(15, 9, 26), Qt::UTC);
    const qint64 us = base.toSecsSinceEpoch() * 1000000;
    QTest::newRow("whole second") << us << base;
    QTest::newRow("just under half") << us + 499999 << base;
    QTest::newRow("half rounds up") << us + 500000 << base.addSecs(1);
    // Half a second before 15:09:26 is 25.5 seconds, which rounds up to 26 again.
    QTest::newRow("half before") << us - 500000 << base;
}

void tst_FileSearchPaths::deviceTime()
{
    QFETCH(qint64, microseconds);
    QFETCH(QDateTime, time);
    const QDateTime converted = FileSearch::microsecondsToDateTime(microseconds);
    QCOMPARE(converted, time);
    QCOMPARE(converted.timeSpec(), Qt::UTC);
    // The round trip loses nothing because the expected times are whole seconds.
    QCOMPARE(FileSearch::microsecondsToDateTime(FileSearch::dateTimeToMicroseconds(time)), time);
}

void tst_FileSearchPaths::charBufferFit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("259 bytes") << QString(259, QLatin1Char('a')) << true;
    QTest::newRow("260 bytes") << QString(260, QLatin1Char('a')) << false;
    // This character takes two bytes in UTF-8, so 129 of them need 258 bytes and 130 need 260,
    // which leaves no room for the terminator.
    QTest::newRow("two-byte characters, 258 bytes") << QString(129, QChar(0x00e9)) << true;
    QTest::newRow("two-byte characters, 260 bytes") << QString(130, QChar(0x00e9)) << false;
}

void tst_FileSearchPaths::charBufferFit()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QCOMPARE(FileSearch::fitsCharBuffer(text, 260), fits);
    char field[260];
    // Filled with a non-zero byte first, so the zero found at index 259 must come from
    // fillCharBuffer.
    std::memset(field, 'x', sizeof(field));
    FileSearch::fillCharBuffer(field, text, int(sizeof(field)));
    QCOMPARE(field[259], '\0');
    // For text that is too long only the terminator is checked, not where the text was cut.
    if (fits)
        QCOMPARE(QString::fromUtf8(field), text);
}

QTEST_MAIN(tst_FileSearchPaths)
#include "tst_filesearchpaths.moc"
