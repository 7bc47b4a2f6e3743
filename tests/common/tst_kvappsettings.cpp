/*
 * Checks the application's identity strings and the settings items stored in its ini file. Setting
 * up the client once gives a KVAppSettings object that all tests share, together with one file
 * under the test home folder. Items answer with the stored value if there is one and with their
 * default otherwise, so tests that store a value remove it again before others rely on the
 * default. The last two tests use items from several threads, first against each other and then
 * against code that works on the shared QSettings under the settings lock.
 */
#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "kvtestsupport.h"

#include <QDir>
#include <QMutexLocker>
#include <QSettings>
#include <QTest>

#include <atomic>

class tst_KVAppSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void identityStringsFollowExecutableName();
    void settingsFileLiesAtUserIniPlace();
    void dataFoldersExistAfterFirstUse();
    void editionFlagsFromCompany_data();
    void editionFlagsFromCompany();
    void storedValueOverridesDefaultUntilRemoved();
    void itemReadsFileAtEveryCall();
    void pathItemsDefaultUnderHome();
    void missingListIsEmpty();
    void unconvertibleValueGivesZero();
    void itemWritesReachTheFile();
    void concurrentItemUseIsSerialised();
    void directUseUnderTheLockExcludesItems();

private:
    // Set in initTestCase() and used by the tests after it; it is the same object the service
    // locator hands out.
    KVAppSettings* m_settings = nullptr;
};

void tst_KVAppSettings::initTestCase()
{
    m_settings = KvTest::setUpClient();
    QVERIFY(m_settings);
    QCOMPARE(Model_ServiceLocator::appSettings(), m_settings);
}

void tst_KVAppSettings::identityStringsFollowExecutableName()
{
    // Copies, not references: the calls below overwrite the strings themselves.
    const QString saved[] = {KVAppInfo::appName(), KVAppInfo::settingsAppName(),
                             KVAppInfo::statusConfigName(), KVAppInfo::windowIconPath()};
    // The folder with a blank and the suffix .bin show what is taken: the base name MyViewer, in
    // lower case for the file part of the settings name, and the folder for the icon path.
    KVAppInfo::fillFromExecutable(QStringLiteral("/opt/some place/MyViewer.bin"));
    QCOMPARE(KVAppInfo::appName(), QStringLiteral("MyViewer"));
    QCOMPARE(KVAppInfo::settingsAppName(), QStringLiteral("MyViewer/myviewer"));
    QCOMPARE(KVAppInfo::statusConfigName(), QStringLiteral("MyViewer/statusConfig"));
    QCOMPARE(KVAppInfo::windowIconPath(), QStringLiteral("/opt/some place/window.png"));
    // The accessors return references to strings used by the whole process, so the names are put
    // back for the tests that follow.
    KVAppInfo::appName() = saved[0];
    KVAppInfo::settingsAppName() = saved[1];
    KVAppInfo::statusConfigName() = saved[2];
    KVAppInfo::windowIconPath() = saved[3];
}

void tst_KVAppSettings::settingsFileLiesAtUserIniPlace()
{
    QCOMPARE(m_settings->fileName(),
             QDir(KvTest::homePath()).absoluteFilePath(QStringLiteral(".config/kelvomar/Orvik/orvik.ini")));
}

void tst_KVAppSettings::dataFoldersExistAfterFirstUse()
{
    const QDir app(QDir(KvTest::homePath()).absoluteFilePath(QStringLiteral("Orvik")));
    // Nothing here creates the folders; they must already be there from setting up the client.
    for (const char* sub : {"picture", "video", "config", "log", "alarmConfig"})
        QVERIFY2(app.exists(QLatin1String(sub)), sub);
}

// Each row gives a company name and the complete list of flags it may set; any flag not listed has
// to be false.
void tst_KVAppSettings::editionFlagsFromCompany_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QStringList>("flags");
    const auto row = [](const char* tag, const char* company, QStringList flags) {
        QTest::newRow(tag) << QString::fromLatin1(company) << flags;
    };
    row("factory default", "kelvomar", {"isPellundra"});
    // A name that is not known falls back to the same flag as the factory default, and so does an
    // empty one.
    row("unknown", "Somebody", {"isPellundra"});
    row("empty", "", {"isPellundra"});
    // Names are matched with case, so the lower-case spelling counts as unknown.
    row("lower-case Obrant", "obrant", {"isPellundra"});
    row("Obrant", "Obrant", {"isObrant"});
    row("Tamsel", "Tamsel", {"isTamsel"});
    row("Pellundra", "Pellundra", {"isPellundra"});
    row("Velmont", "Velmont", {"isVelmont"});
    row("Kestrin", "Kestrin", {"isKestrin"});
    row("Pelorn", "Pelorn", {"isPelorn"});
    row("Nimbi", "Nimbi", {"isNimbi"});
    row("Fostrel", "Fostrel", {"isFostrel"});
    row("Zemro", "Zemro", {"isZemro"});
    row("Galvo", "Galvo", {"isGalvo"});
    // Some names set two flags, their own and the fallback one; code that treats the flags as
    // exclusive would be wrong for these.
    row("Tessaly", "Tessaly", {"isTessaly", "isPellundra"});
    row("Corvadel", "Corvadel", {"isCorvadel", "isPellundra"});
    row("Pexa", "Pexa", {"isPexa"});
    row("Dravent", "Dravent", {"isDravent", "isPellundra"});
}

void tst_KVAppSettings::editionFlagsFromCompany()
{
    QFETCH(QString, company);
    QFETCH(QStringList, flags);
    KVAppSettings& s = *m_settings;
    // Start from a messy state so that a flag left over from an earlier call shows up.
    s.channels128 = true;
    s.customCode = 1;
    // No row expects isEdition3, so it fails at once if setCompany() does not clear the flags
    // first.
    s.isGalvo = s.isEdition3 = true;
    s.setCompany(company, QStringLiteral("2.1.0"), true);

    // Holds copies of the flags, so it has to be built after setCompany().
    const QList<QPair<const char*, bool>> all = {
        {"isGalvo", s.isGalvo},         {"isTamsel", s.isTamsel},     {"isObrant", s.isObrant},
        {"isEdition3", s.isEdition3},   {"isEdition4", s.isEdition4}, {"isFostrel", s.isFostrel},
        {"isPellundra", s.isPellundra}, {"isEdition7", s.isEdition7}, {"isVelmont", s.isVelmont},
        {"isKestrin", s.isKestrin},     {"isPelorn", s.isPelorn},     {"isNimbi", s.isNimbi},
        {"isZemro", s.isZemro},         {"isTessaly", s.isTessaly},   {"isCorvadel", s.isCorvadel},
        {"isPexa", s.isPexa},           {"isDravent", s.isDravent}};
    // Compares both ways: a listed flag that is missing fails as well as one that is set without
    // being listed.
    for (const auto& [name, value] : all)
        QVERIFY2(value == flags.contains(QLatin1String(name)), name);
    // Every company in the table ends with these same two values, whatever was set before the
    // call.
    QCOMPARE(s.customCode, 15);
    QCOMPARE(s.channels128, false);
    QCOMPARE(s.companyName, company);
    QCOMPARE(s.version, QStringLiteral("2.1.0"));
    QCOMPARE(s.alarmSound, true);
}

void tst_KVAppSettings::storedValueOverridesDefaultUntilRemoved()
{
    KVSettingItem& item = m_settings->liveViewStatus;
    QCOMPARE(item.defaultValue().toBool(), true);
    QCOMPARE(item.boolValue(), true);
    item.setBoolValue(false);
    QCOMPARE(item.boolValue(), false);
    // Writing true would look the same but leave a stored value; removing the key makes the item
    // answer with its default again.
    KVAppSettings::remove(item.key());
    QCOMPARE(item.boolValue(), true);
}

void tst_KVAppSettings::itemReadsFileAtEveryCall()
{
    // Another writer of the same file (here a second QSettings) is seen at the next read.
    const QString file = m_settings->fileName();
    {
        // The block ends this QSettings, whose destructor writes its changes out, before the items
        // are read.
        QSettings other(file, QSettings::IniFormat);
        other.setValue(QStringLiteral("gen/logkeepingtime"), 45);
        other.setValue(QStringLiteral("autoLogin/username"), QStringLiteral("clerk"));
    }
    QCOMPARE(m_settings->logKeepingTime.intValue(), 45);
    QCOMPARE(m_settings->autoLoginUserName.stringValue(), QStringLiteral("clerk"));
    {
        QSettings other(file, QSettings::IniFormat);
        other.setValue(QStringLiteral("gen/logkeepingtime"), 7);
        other.remove(QStringLiteral("autoLogin/username"));
    }
    QCOMPARE(m_settings->logKeepingTime.intValue(), 7);
    QCOMPARE(m_settings->autoLoginUserName.stringValue(), QString());
    KVAppSettings::remove(QStringLiteral("gen/logkeepingtime"));
    // Without a stored value the item is back at its default, which reads as 0.
    QCOMPARE(m_settings->logKeepingTime.intValue(), 0);
}

void tst_KVAppSettings::pathItemsDefaultUnderHome()
{
    const QDir app(QDir(KvTest::homePath()).absoluteFilePath(QStringLiteral("Orvik")));
    QCOMPARE(m_settings->videoPath.stringValue(), app.absoluteFilePath(QStringLiteral("video")));
    QCOMPARE(m_settings->picturePath.stringValue(), app.absoluteFilePath(QStringLiteral("picture")));
    QCOMPARE(m_settings->logPath.stringValue(), app.absoluteFilePath(QStringLiteral("log")));
    // The sound comes from the program folder, unlike the paths above, which lie under the home
    // folder.
    QCOMPARE(m_settings->motionDetectionSound.stringValue(),
             QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Alarm.WAV")));
    QCOMPARE(m_settings->windowSize.sizeValue(), QSize(1024, 768));
    // Holds only while no value is stored, which is why the tests that store one remove it.
    QCOMPARE(m_settings->diskFree.intValue(), 600);
    QCOMPARE(m_settings->localRecordDurationDays.intValue(), 30);
}

void tst_KVAppSettings::missingListIsEmpty()
{
    QVERIFY(m_settings->alarmSubscribedDevices.listValue().isEmpty());
    // Two entries are stored because the size then shows that they come back as a list and not as
    // one joined text.
    m_settings->alarmSubscribedDevices.setListValue({QStringLiteral("4"), QStringLiteral("9")});
    QCOMPARE(m_settings->alarmSubscribedDevices.listValue().size(), 2);
    KVAppSettings::remove(m_settings->alarmSubscribedDevices.key());
    QVERIFY(m_settings->alarmSubscribedDevices.listValue().isEmpty());
}

void tst_KVAppSettings::unconvertibleValueGivesZero()
{
    KVAppSettings::setValue(QStringLiteral("file/DiskFree"), QStringLiteral("plenty"));
    // Not the default of 600: the default stands in for a missing key only, while a stored text
    // that is no number converts to 0.
    QCOMPARE(m_settings->diskFree.intValue(), 0);
    KVAppSettings::setValue(QStringLiteral("function-customize/LanguageCurrent"), QStringLiteral("x"));
    QCOMPARE(m_settings->languageCurrent.uintValue(), 0u);
    KVAppSettings::remove(QStringLiteral("file/DiskFree"));
    KVAppSettings::remove(QStringLiteral("function-customize/LanguageCurrent"));
}

void tst_KVAppSettings::itemWritesReachTheFile()
{
    m_settings->languageCurrent.setUIntValue(8);
    // Makes sure the value is in the file before another QSettings opens it.
    m_settings->sync();
    QSettings reader(m_settings->fileName(), QSettings::IniFormat);
    QCOMPARE(reader.value(QStringLiteral("function-customize/LanguageCurrent")).toUInt(), 8u);
    KVAppSettings::remove(m_settings->languageCurrent.key());
}

void tst_KVAppSettings::concurrentItemUseIsSerialised()
{
    // Worker threads use the same items as the GUI thread; unguarded, QSettings' caches race.
    KVSettingItem& item = m_settings->screenAutoSwitchInterval;
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, as the loop variable changes while the threads
        // run.
        threads.append(KvTest::createThread([&item, t] {
            for (int i = 0; i < 500; ++i) {
                // Thread t writes t * 1000 to t * 1000 + 499, so a value tells which thread wrote
                // it and when.
                item.setIntValue(t * 1000 + i);
                const int v = item.intValue();
                Q_UNUSED(v);
            }
        }));
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        QVERIFY(KvTest::join(thread, 30000));
        delete thread;
    }
    const int last = item.intValue();
    // Whichever thread wrote last, its final value was t * 1000 + 499, so only 499, 1499, 2499 or
    // 3499 can remain. Anything else means a lost or damaged write.
    QVERIFY(last % 1000 == 499);
    KVAppSettings::remove(item.key());
}

void tst_KVAppSettings::directUseUnderTheLockExcludesItems()
{
    // Whoever works on the shared QSettings itself holds the settings lock, here across a group.
    // Items used meanwhile on other threads must wait for it: otherwise their keys land in that
    // group, and the group state they read changes under them.
    KVSettingItem& item = m_settings->screenAutoSwitchInterval;
    const QString group = QStringLiteral("lockProbe");
    // Atomics, since the workers and this thread use them without holding the settings lock.
    std::atomic<bool> stop = false;
    std::atomic<int> running = 0;
    std::atomic<int> itemCalls = 0;
    QList<QThread*> threads;
    for (int t = 0; t < 3; ++t) {
        threads.append(KvTest::createThread([&item, &stop, &running, &itemCalls, t] {
            ++running;
            while (!stop) {
                item.setIntValue(t);
                item.intValue();
                // Counts one write and one read, so the loop below can tell that items were really
                // used meanwhile.
                itemCalls += 2;
            }
        }));
        threads.last()->start();
    }
    // Without this wait the loop could be through before any worker has started.
    QTRY_COMPARE(running.load(), 3);

    // Until the group has been entered, and the items used, often enough to have met many
    // times over.
    int misread = 0;
    const int callsBefore = itemCalls;
    int i = 0;
    // Runs at least 2000 rounds and on until the workers have made 20000 calls; the limit of
    // 1000000 rounds ends the test even if they get no turn.
    for (; (i < 2000 || itemCalls - callsBefore < 20000) && i < 1000000; ++i) {
        {
            // The lock covers everything from beginGroup() to endGroup(), because the open group
            // is state of the one shared QSettings. Released in between, an item's key would be
            // stored below lockProbe.
            QMutexLocker locker(&KVAppSettings::mutex());
            QSettings* shared = KVAppSettings::settings();
            shared->beginGroup(group);
            shared->setValue(QStringLiteral("probe"), i);
            // Only counted here and compared at the end, so that a misread does not leave the
            // function while workers are running.
            misread += shared->value(QStringLiteral("probe")).toInt() != i;
            shared->endGroup();
        }
        // Lets a waiting item in.
        QThread::yieldCurrentThread();
    }
    // The workers loop until they see this, so it has to come before the joins.
    stop = true;
    for (QThread* thread : threads) {
        QVERIFY(KvTest::join(thread, 30000));
        delete thread;
    }

    QMutexLocker locker(&KVAppSettings::mutex());
    QSettings* shared = KVAppSettings::settings();
    // Shows that every beginGroup() was matched; a leftover group would shift all later keys.
    QCOMPARE(shared->group(), QString());
    shared->beginGroup(group);
    // Inside the group only its own keys are listed, without the prefix. An item that slipped in
    // would show up next to probe.
    const QStringList inGroup = shared->allKeys();
    shared->endGroup();
    // Cleaning up comes before the last comparisons, since a failing QCOMPARE returns at once and
    // would leave the keys in the file.
    shared->remove(group);
    KVAppSettings::remove(item.key());
    QCOMPARE(inGroup, QStringList { QStringLiteral("probe") });
    QCOMPARE(misread, 0);
}

QTEST_GUILESS_MAIN(tst_KVAppSettings)
#include "tst_kvappsettings.moc"
