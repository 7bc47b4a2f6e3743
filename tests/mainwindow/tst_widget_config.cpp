/*
 * Tests the settings dialog with its general, file and alarm sound pages, from the stored settings
 * through the controls and back through the Save button. The suite sets up language, database and
 * services once; init() then removes the stored values of dialogKeys(), so each test and data row
 * begins with defaults. Most tests set stored values first and then build the dialog or page,
 * which shows them on construction, change controls, press Save and read the settings again. Fakes
 * stand in for the local record index, the disk monitor and the sound device, while messages are
 * checked through the notes and tool tips really shown. The test with the unwritable settings file
 * has to remain last.
 */
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "log/kvlogtimer.h"
#include "mainwindow/kvlocalfilesbridge.h"
#include "mainwindow/widget_config.h"
#include "mainwindow/widget_config_alarmsound.h"
#include "mainwindow/widget_config_file.h"
#include "mainwindow/widget_config_general.h"
#include "users/kvstartuplogin.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/kvusersservices.h"
#include "users/kvusertable.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvfilecombobox.h"
#include "widgets/model_msghelper.h"

#include "kvtestsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>

namespace {

// The local record index and disk monitor as the dialog sees them, with what it asked.
class FakeLocalFiles : public KVLocalFilesBridge
{
public:
    // The fake installs itself for as long as it lives. Tests declare it before the dialog, so it
    // is destroyed after the dialog and can still answer while that is being taken down.
    FakeLocalFiles() { setInstance(this); }
    ~FakeLocalFiles() override { setInstance(nullptr); }

    bool localPlaybackOpen() const override { return playbackOpen; }
    bool checkDiskFree(const QString& path) override
    {
        // Notes the path together with the limit stored at the moment of the call. This lets a
        // test tell whether a folder is judged by the stored limit or by the number typed in the
        // field.
        checkedPaths << path;
        checkedLimits << Model_ServiceLocator::appSettings()->diskFree.intValue();
        // True means that the drive has too little room, so driveShort makes the page show its
        // warning.
        return driveShort;
    }
    void recordVideoFilePathChange() override { ++rebuilds; }

    bool playbackOpen = false;
    bool driveShort = false;
    QStringList checkedPaths;
    QList<int> checkedLimits;
    int rebuilds = 0;
};

// Stand-ins of the index model and the disk monitor, as the real bridge reaches them.
struct StubTreeModel
{
    static StubTreeModel* instance()
    {
        // One object for the whole process, so a test that changes it has to put the values back
        // itself.
        static StubTreeModel model;
        return &model;
    }
    void recordVideoFilePathChange() { ++rebuilds; }
    quint8 m_localPlaybackOpen = 0;
    int rebuilds = 0;
};

struct StubDiskInfo
{
    // Counts how often a disk monitor is constructed.
    StubDiskInfo() { ++made; }
    // Any path beginning with "/full" counts as a drive short of room, so a test chooses the
    // answer by the folder it picks.
    bool checkDiskFree(const QString& path) { return path.startsWith(QLatin1String("/full")); }
    static inline int made = 0;
};

// The alarm sound page with a pretend sound device that notes what it was asked to play.
class ListeningSoundPage : public widget_config_alarmsound
{
public:
    bool outputAvailable = true;
    QStringList started; // files of the kept sound when it was started
    QStringList stopped; // files of the kept sound when it was stopped
    QStringList detached;

protected:
    // These overrides replace the calls that would need a real sound device. The page's own logic
    // still decides which of them runs and with which file, and the lists above record it.
    bool soundOutputAvailable() const override { return outputAvailable; }
    void startSound(QSoundEffect* sound) override { started << sound->source().toLocalFile(); }
    void stopSound(QSoundEffect* sound) override { stopped << sound->source().toLocalFile(); }
    void playDetached(const QString& file) override { detached << file; }
};

// A folder or file pick as the chooser makes it.
void pick(KvFileComboBox* box, const QString& path)
{
    // The pick becomes entry 0 and older entries move down, so a box holding one stored path has
    // two entries afterwards. The signal is sent by hand as the last step, when the new path is
    // already current, since the page reacts to it by reading the box.
    box->insertItem(0, path);
    box->setCurrentIndex(0);
    emit box->currentTextChanged();
}

bool noteShows(const QString& text)
{
    // Searches the labels of the notes on screen for the text as a part, so a note may carry more
    // words around it. Notes can appear late, so tests that expect one call this inside
    // QTRY_VERIFY.
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>()) {
            if (label->text().contains(text))
                return true;
        }
    }
    return false;
}

void hideNotes()
{
    // Also used in the middle of a test, so that a later noteShows() can't be satisfied by a note
    // from an earlier step.
    for (QWidget* note : KvTest::visibleNotes())
        note->hide();
}

QStringList dialogKeys()
{
    const KVAppSettings* s = Model_ServiceLocator::appSettings();
    // The list serves two purposes: init() removes these keys before each test, and the test of
    // the refused save demands that none of them was written. A setting added to the dialog
    // belongs here too, or its value leaks from one test into the next.
    QStringList keys;
    for (const KVSettingItem* item : { &s->languageMask, &s->languageCurrent, &s->logKeepingTime,
             &s->autoLogin, &s->autoLoginUserName, &s->enableMultiSound, &s->autoOpenSound,
             &s->liveViewStatus, &s->videoPath, &s->picturePath, &s->diskFree, &s->isSetDiskFree,
             &s->recordType, &s->motionDetectionSound, &s->videoExceptionSound, &s->alarmInputSound })
        keys << item->key();
    return keys;
}

QString text(int number)
{
    return KVLanguage::text(number);
}

// Cancels every modal dialog that opens while it lives, noting the class of its body: the
// start-up login step runs its dialogs in their own event loop, inside exec().
class ModalCanceller : public QObject
{
public:
    ModalCanceller()
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalCanceller::look);
        // A dialog run by exec() blocks the caller, but its event loop still delivers timers.
        // Looking every 5 ms therefore finds a dialog while the code that opened it is waiting.
        m_timer.start(5);
    }

    // Class names of the dialog bodies in the order they were cancelled; an empty string stands
    // for a dialog without a body.
    QStringList bodies;

private:
    void look()
    {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        // Modal windows of another class and dialogs not shown yet are passed over; the next tick
        // looks again.
        if (!shell || !shell->isVisible())
            return;
        const QWidget* body = shell->bodyWidget();
        bodies << QString::fromLatin1(body ? body->metaObject()->className() : "");
        // The test of the start-up login relies on -1 counting as a cancel.
        shell->closeDialog(-1);
    }

    QTimer m_timer;
};

} // namespace

class tst_Widget_Config : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pagesAndHeadersFollowTheList();
    void saveWritesEveryPageWhicheverIsShown();
    void languageListFollowsTheMask_data();
    void languageListFollowsTheMask();
    void logKeepingTimeOutsideTheListSavesMinusOne_data();
    void logKeepingTimeOutsideTheListSavesMinusOne();
    void autoLoginStoresTheUserLoggedInNow_data();
    void autoLoginStoresTheUserLoggedInNow();
    void autoLoginBoxDecidesTheNextStart();
    void smallOrMissingDiskLimitRefusesTheWholeSave_data();
    void smallOrMissingDiskLimitRefusesTheWholeSave();
    void refusedLimitsTipGoesWithTheNextGoodSave();
    void defaultResetsTheShownPageOnly_data();
    void defaultResetsTheShownPageOnly();
    void generalDefaultThenSaveSwitchesAutoSoundAndLoginOff();
    void singleSoundSaveClosesEverySound_data();
    void singleSoundSaveClosesEverySound();
    void saveRunsLogCleanUpAndIndexRebuild();

    void installedBridgeReachesIndexAndDiskMonitor();

    void folderPickTicksTheDiskAlarm();
    void samePickTwiceLeavesTwoEntries();
    void untickingTheAlarmMakesTheLimitHarmless();
    void typedLimitGetsLiveTips_data();
    void typedLimitGetsLiveTips();
    void newRecordFolderRefusedWhileLocalPlaybackOpen();
    void recordFolderTestedAgainstStoredLimit();
    void recordTypeHiddenOutsidePellundraAndKept();

    void emptySoundShowsAndSavesTheDefault();
    void testPlayUsesEntryZeroAndKeepsTheFirstSound();
    void testPlayWithoutSoundDeviceDoesNothing();
    void soundDefaultThenSaveWritesDefaults();

    void openerRunsTheDialogModally();
    void pagesLieOnALightGroundWithDarkWords_data();
    void pagesLieOnALightGroundWithDarkWords();
    void screenshots();
    // Last: it leaves the settings object with its write error.
    void unwritableSettingsFileIsReported();

private:
    // Saves through the button, as a user does, so its connection to the dialog is tested too.
    void save(Widget_Config& dialog);

    // Comes from setUpClient() and is not deleted by this class.
    KVAppSettings* m_settings = nullptr;
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void tst_Widget_Config::initTestCase()
{
    m_settings = KvTest::setUpClient();
    QVERIFY(m_settings);
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    QVERIFY(!text(866).isEmpty());
    QString error;
    // The auto login test adds and deletes a real account, which calls for a database without
    // leftovers from an earlier run.
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    KVUsersServices::registerServices();
    Model_MsgHelper::registerService();
    KVLogTimer::registerService();
    DevMsgDistributor::registerService();
    // The services are registered first; the locator then creates the login services and after
    // them the others. The checks that follow confirm that the log timer, the message distributor
    // and the message helper exist, since later tests use them without asking.
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::logTimer());
    QVERIFY(Model_ServiceLocator::devMsgDistributor());
    QVERIFY(Model_MsgHelper::instance());
}

void tst_Widget_Config::init()
{
    // Every test starts from the defaults of what the dialog shows.
    for (const QString& key : dialogKeys())
        KVAppSettings::remove(key);
}

void tst_Widget_Config::cleanup()
{
    // A note or tip left standing could be taken for the message that the next test waits for.
    hideNotes();
    QToolTip::hideText();
    // This is a plain member and not a stored value, so removing the keys in init() wouldn't reset
    // it.
    m_settings->isPellundra = false;
}

void tst_Widget_Config::cleanupTestCase()
{
    // Logs out while the locator, which owns the logged-in user, still exists.
    Model_ServiceLocator::setCurUser(nullptr);
    m_locator.reset();
}

void tst_Widget_Config::save(Widget_Config& dialog)
{
    dialog.configsaveButton->click();
}

void tst_Widget_Config::pagesAndHeadersFollowTheList()
{
    Widget_Config dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("Widget_Config"));
    QCOMPARE(dialog.minimumSize(), QSize(800, 560));
    QCOMPARE(dialog.maximumSize(), QSize(800, 560));
    QCOMPARE(dialog.configstackedWidget->count(), 3);
    // The order of the stacked pages has to match the rows of the list, because a row number is
    // used directly as page index.
    QCOMPARE(dialog.configstackedWidget->widget(0), dialog.generalPage());
    QCOMPARE(dialog.configstackedWidget->widget(1), dialog.filePage());
    QCOMPARE(dialog.configstackedWidget->widget(2), dialog.alarmSoundPage());
    QCOMPARE(dialog.configlistWidget->count(), 3);
    QCOMPARE(dialog.configlistWidget->item(2)->text(), text(878));
    QCOMPARE(dialog.configlistWidget->focusPolicy(), Qt::NoFocus);
    QCOMPARE(dialog.configsaveButton->text(), text(866));
    QCOMPARE(dialog.configdefaultButton->text(), text(867));
    // Opening shows the general page under its opening subtitle.
    QCOMPARE(dialog.configlabel->text(), text(868));
    QCOMPARE(dialog.configlabel_2->text(), text(869));

    dialog.configlistWidget->setCurrentRow(2);
    QCOMPARE(dialog.configstackedWidget->currentIndex(), 2);
    QCOMPARE(dialog.configlabel->text(), text(874));
    QCOMPARE(dialog.configlabel_2->text(), text(875));
    dialog.configlistWidget->setCurrentRow(0);
    // The general page has two subtitles: text 869 on opening and 871 once its row has been
    // selected.
    QCOMPARE(dialog.configlabel_2->text(), text(871));
    // Only pages 0 to 2 exist. An index outside them has to leave the general page with its
    // heading, not an empty area.
    dialog.setCurrentWidget(7);
    QCOMPARE(dialog.configstackedWidget->currentIndex(), 0);
    QCOMPARE(dialog.configlabel->text(), text(868));
}

void tst_Widget_Config::saveWritesEveryPageWhicheverIsShown()
{
    Widget_Config dialog;
    // The sound page is shown while controls on all three pages change. A Save that read only the
    // visible page would miss the general and file values.
    dialog.configlistWidget->setCurrentRow(2);
    Widget_Config_General* general = dialog.generalPage();
    general->logKTimecomboBox->setCurrentIndex(2);
    general->mEnMultiSound->setChecked(true);
    general->statuecheckBox->setChecked(false);
    Widget_Config_File* file = dialog.filePage();
    pick(file->configfilevideoBox, QStringLiteral("/srv/records"));
    pick(file->configfilepictureBox, QStringLiteral("/srv/pictures"));
    // 750 lies above the minimum of 500, so the limit doesn't stop the save.
    file->lineEdit->setText(QStringLiteral("750"));
    widget_config_alarmsound* sounds = dialog.alarmSoundPage();
    pick(sounds->configsoundmotionBox, QStringLiteral("/srv/motion.wav"));
    pick(sounds->configsoundvideoBox, QStringLiteral("/srv/video.wav"));
    pick(sounds->configsoundalarmBox, QStringLiteral("/srv/input.wav"));

    save(dialog);

    QCOMPARE(m_settings->logKeepingTime.intValue(), 2);
    QCOMPARE(m_settings->enableMultiSound.boolValue(), true);
    QCOMPARE(m_settings->liveViewStatus.boolValue(), false);
    QCOMPARE(m_settings->videoPath.stringValue(), QStringLiteral("/srv/records"));
    QCOMPARE(m_settings->picturePath.stringValue(), QStringLiteral("/srv/pictures"));
    QCOMPARE(m_settings->diskFree.intValue(), 750);
    // Picking a folder ticks the disk alarm, so a successful save has to store it as on.
    QCOMPARE(m_settings->isSetDiskFree.boolValue(), true);
    QCOMPARE(m_settings->motionDetectionSound.stringValue(), QStringLiteral("/srv/motion.wav"));
    QCOMPARE(m_settings->videoExceptionSound.stringValue(), QStringLiteral("/srv/video.wav"));
    QCOMPARE(m_settings->alarmInputSound.stringValue(), QStringLiteral("/srv/input.wav"));
    QTRY_VERIFY(noteShows(text(870)));
    // The values are in the file itself, not only in memory.
    QSettings onDisk(m_settings->fileName(), QSettings::IniFormat);
    // Opens the settings file a second time as INI, which shows that Save has written the value
    // out and not just kept it in the object.
    QCOMPARE(onDisk.value(QStringLiteral("file/DiskFree")).toInt(), 750);
    // Save leaves the dialog as it is.
    QCOMPARE(dialog.configstackedWidget->currentIndex(), 2);
}

void tst_Widget_Config::languageListFollowsTheMask_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("current");
    // Numbers of the language texts expected as entries, in list order. Each set bit of the mask
    // gives one entry, from the lowest bit upwards.
    QTest::addColumn<QList<int>>("captions");
    QTest::addColumn<int>("shown");
    QTest::addColumn<uint>("saved");
    // Mask 0x7 has bits 0, 1 and 2 and so three entries. The stored language 4 is bit 2, which
    // stands at index 2 and is saved unchanged.
    QTest::newRow("stored language listed") << 0x7u << 4u << QList<int> { 1569, 1565, 1590 } << 2 << 4u;
    // Language 1 isn't in mask 0x6, so the box falls back to its first entry. That is bit 1, and
    // Save replaces the stored 1 with 2.
    QTest::newRow("stored language not listed") << 0x6u << 1u << QList<int> { 1565, 1590 } << 0 << 2u;
    QTest::newRow("nothing stored") << 0x101u << 0u << QList<int> { 1569, 1571 } << 0 << 1u;
    // The mask has bits 0, 9, 10 and 31. The last two have no caption of their own, hence text
    // number 0, but they still get entries, and 0x400, which is bit 10, is found at index 2.
    QTest::newRow("bits 10 to 31") << 0x80000601u << 0x400u << QList<int> { 1569, 1580, 0, 0 } << 2 << 0x400u;
    // Without entries there is no current index, and Save stores 0 although 2 was stored before.
    QTest::newRow("empty mask") << 0u << 2u << QList<int> {} << -1 << 0u;
}

void tst_Widget_Config::languageListFollowsTheMask()
{
    QFETCH(uint, mask);
    QFETCH(uint, current);
    QFETCH(QList<int>, captions);
    QFETCH(int, shown);
    QFETCH(uint, saved);
    m_settings->languageMask.setUIntValue(mask);
    m_settings->languageCurrent.setUIntValue(current);

    Widget_Config dialog;
    KvComboBox* languages = dialog.generalPage()->languagecomboBox;
    QCOMPARE(languages->count(), captions.size());
    uint bitsSeen = 0;
    for (int i = 0; i < captions.size(); ++i) {
        QCOMPARE(languages->itemText(i), text(captions.at(i)));
        const uint value = languages->itemData(i).toUInt();
        // An entry's value has to be a single bit of the mask: value & (value - 1) is 0 for 4 but
        // 4 for 6, which has two bits. It also has to exceed the value before it, so the entries
        // are ascending and free of duplicates.
        QVERIFY(value && !(value & (value - 1)) && (mask & value) && value > bitsSeen);
        bitsSeen = value;
    }
    QCOMPARE(languages->currentIndex(), shown);

    save(dialog);
    QCOMPARE(m_settings->languageCurrent.uintValue(), saved);
    // The list is never written from here.
    QCOMPARE(m_settings->languageMask.uintValue(), mask);
}

void tst_Widget_Config::logKeepingTimeOutsideTheListSavesMinusOne_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("saved");
    QTest::newRow("30 days") << 2 << 2 << 2;
    // The box has three entries, 0 to 2. A stored number outside them selects nothing, and Save
    // then writes the index -1 over the stored 3 or -4.
    QTest::newRow("above the list") << 3 << -1 << -1;
    QTest::newRow("below the list") << -4 << -1 << -1;
}

void tst_Widget_Config::logKeepingTimeOutsideTheListSavesMinusOne()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, saved);
    m_settings->logKeepingTime.setIntValue(stored);
    Widget_Config dialog;
    QCOMPARE(dialog.generalPage()->logKTimecomboBox->count(), 3);
    QCOMPARE(dialog.generalPage()->logKTimecomboBox->currentIndex(), shown);
    save(dialog);
    QCOMPARE(m_settings->logKeepingTime.intValue(), saved);
}

void tst_Widget_Config::autoLoginStoresTheUserLoggedInNow_data()
{
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<QString>("stored");
    // Whether the box is ticked when the dialog opens. That depends on the stored name alone, not
    // on switchOn.
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("saved");
    QTest::newRow("ticked by the stored login, another user now")
        << true << "admin" << true << true << "operator7";
    QTest::newRow("ticked by the user") << false << "" << false << true << "operator7";
    QTest::newRow("unticked") << true << "admin" << true << false << "";
    // Start-up logs a stored name in whatever the login dialogs' switch says, so the box shows it.
    QTest::newRow("name without the switch") << false << "admin" << true << true << "operator7";
    QTest::newRow("name without the switch, unticked") << false << "admin" << true << false << "";
}

void tst_Widget_Config::autoLoginStoresTheUserLoggedInNow()
{
    QFETCH(bool, switchOn);
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    QFETCH(bool, tick);
    QFETCH(QString, saved);
    m_settings->autoLogin.setBoolValue(switchOn);
    m_settings->autoLoginUserName.setStringValue(stored);
    // The locator owns the logged-in user, as after a login.
    auto* user = new KVUser;
    user->Name = QStringLiteral("operator7");
    Model_ServiceLocator::setCurUser(user);
    auto logOut = qScopeGuard([] { Model_ServiceLocator::setCurUser(nullptr); });

    Widget_Config dialog;
    QCOMPARE(dialog.generalPage()->logincheckBox->isChecked(), shown);
    dialog.generalPage()->logincheckBox->setChecked(tick);
    save(dialog);
    // A ticked box stores the name of the user logged in now, so "admin" becomes "operator7" in
    // the first row; an unticked box stores an empty name.
    QCOMPARE(m_settings->autoLoginUserName.stringValue(), saved);
    // The login dialogs' own switch is theirs: this page neither shows nor writes it.
    QCOMPARE(m_settings->autoLogin.boolValue(), switchOn);
}

void tst_Widget_Config::autoLoginBoxDecidesTheNextStart()
{
    KVUsersModel* users = Model_ServiceLocator::usersModel();
    QVERIFY(users);
    // The only (super) user; the login dialogs' own box was never ticked.
    KVUser account;
    account.Name = QStringLiteral("operator7");
    account.Password = QStringLiteral("op7-secret");
    account.Type = KVUserType_Super;
    // addUser() returns 0 on success.
    QCOMPARE(KVUserTable().addUser(&account), 0);
    // Logs out first and then deletes the account, also when a check below fails, so that no later
    // test finds a user in the table.
    auto removeAccount = qScopeGuard([&account] {
        Model_ServiceLocator::setCurUser(nullptr);
        KVUserTable().deleteUser(&account);
    });
    // With the login dialogs' switch off, only the name stored by this dialog can make the next
    // start log in by itself.
    m_settings->autoLogin.setBoolValue(false);
    // A real login is needed first, because ticking the box stores the name of the current user.
    QVERIFY(users->login(account.Name, QStringLiteral("op7-secret")));

    // One start: nobody logged in, the login step of start-up decides; a dialog it opens is
    // cancelled, which ends the program. Returns whether somebody was logged in.
    QStringList dialogs;
    const auto start = [users, &dialogs]() {
        Model_ServiceLocator::setCurUser(nullptr);
        users->reload();
        // Has to exist before run(), which doesn't return while a login dialog is open. Without it
        // the test would hang there.
        ModalCanceller canceller;
        const bool loggedIn = KVStartupLogin::run();
        // The list is copied out before the canceller goes out of scope at the end of the lambda.
        dialogs = canceller.bodies;
        return loggedIn;
    };

    {
        Widget_Config dialog;
        QVERIFY(!dialog.generalPage()->logincheckBox->isChecked());
        dialog.generalPage()->logincheckBox->setChecked(true);
        save(dialog);
    }
    QVERIFY(start());
    // An empty list shows that the user was logged in without any dialog, not by one that was
    // answered.
    QCOMPARE(dialogs, QStringList());
    QVERIFY(Model_ServiceLocator::curUser());
    QCOMPARE(Model_ServiceLocator::curUser()->Name, account.Name);

    {
        Widget_Config dialog;
        QVERIFY(dialog.generalPage()->logincheckBox->isChecked());
        dialog.generalPage()->logincheckBox->setChecked(false);
        save(dialog);
    }
    // After the unticked save the name is empty, so the start opens the login dialog. It is
    // cancelled, and the step reports that nobody is logged in.
    QVERIFY(!start());
    QCOMPARE(dialogs, QStringList { QStringLiteral("Widget_Account_Login") });
    QCOMPARE(Model_ServiceLocator::curUser(), nullptr);
}

void tst_Widget_Config::smallOrMissingDiskLimitRefusesTheWholeSave_data()
{
    QTest::addColumn<QString>("limit");
    // The highest number still refused, as 500 is the smallest accepted limit.
    QTest::newRow("499") << "499";
    // The middle character is the letter o, so the text looks like 600 but can't be read as a
    // number.
    QTest::newRow("not a number") << "6o0";
    QTest::newRow("empty") << "";
}

void tst_Widget_Config::smallOrMissingDiskLimitRefusesTheWholeSave()
{
    QFETCH(QString, limit);
    Widget_Config dialog;
    // The refusal shows a tool tip at a field of the dialog, so the dialog has to be on screen.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Valid changes on the general page and in the video folder go along with the bad limit. They
    // have to remain unsaved too, because the limit is checked before anything is written.
    dialog.generalPage()->statuecheckBox->setChecked(false);
    pick(dialog.filePage()->configfilevideoBox, QStringLiteral("/srv/other"));
    dialog.filePage()->lineEdit->setText(limit);
    QSignalSpy cleanUps(&dialog, &Widget_Config::triggerTimer);

    save(dialog);

    QCOMPARE(dialog.filePage()->lineEdit->text(), QStringLiteral("500"));
    QTRY_COMPARE(QToolTip::text(), text(890));
    // The dialog stays on the page it showed.
    QCOMPARE(dialog.configstackedWidget->currentIndex(), 0);
    QCOMPARE(cleanUps.size(), 0);
    // init() removed all of these keys, so one that has a value now must have been written by the
    // refused save.
    for (const QString& key : dialogKeys())
        QVERIFY2(!KVAppSettings::value(key).isValid(), qPrintable(key));
}

// The refusal puts "500" in the field without a keystroke, so only the next Save can answer the
// tip: once it stores the limit, the tip goes.
void tst_Widget_Config::refusedLimitsTipGoesWithTheNextGoodSave()
{
    Widget_Config dialog;
    dialog.configlistWidget->setCurrentRow(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // 120 is below the minimum, so the first Save is refused and the field is set to 500.
    dialog.filePage()->lineEdit->setText(QStringLiteral("120"));
    save(dialog);
    QTRY_COMPARE(QToolTip::text(), text(890));
    QVERIFY(QToolTip::isVisible());

    // Nothing is typed in between: the second Save accepts the 500 that the refusal put in and has
    // to take the tip away itself.
    save(dialog);
    QCOMPARE(m_settings->diskFree.intValue(), 500);
    QTRY_VERIFY(!QToolTip::isVisible());
}

void tst_Widget_Config::defaultResetsTheShownPageOnly_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("general") << 0;
    QTest::newRow("file") << 1;
    QTest::newRow("alarm sound") << 2;
}

void tst_Widget_Config::defaultResetsTheShownPageOnly()
{
    QFETCH(int, page);
    // These values differ from the defaults and are stored before the dialog is built, so it shows
    // them. Later they tell a reset control from an untouched one.
    m_settings->videoPath.setStringValue(QStringLiteral("/srv/stored"));
    m_settings->recordType.setIntValue(1);
    Widget_Config dialog;
    Widget_Config_General* general = dialog.generalPage();
    Widget_Config_File* file = dialog.filePage();
    widget_config_alarmsound* sounds = dialog.alarmSoundPage();
    // Controls on all three pages are changed, though Default is pressed for just one. The other
    // two have to keep these changes.
    general->logKTimecomboBox->setCurrentIndex(1);
    general->statuecheckBox->setChecked(false);
    pick(file->configfilepictureBox, QStringLiteral("/srv/pictures"));
    file->lineEdit->setText(QStringLiteral("900"));
    file->m_DiskFreecheckBox->setCheckState(Qt::Unchecked);
    pick(sounds->configsoundvideoBox, QStringLiteral("/srv/video.wav"));

    dialog.configlistWidget->setCurrentRow(page);
    dialog.configdefaultButton->click();

    QCOMPARE(general->logKTimecomboBox->currentIndex(), page == 0 ? 0 : 1);
    QCOMPARE(general->statuecheckBox->isChecked(), page == 0);
    const QString defaultVideo = m_settings->videoPath.defaultValue().toString();
    if (page == 1) {
        // Default replaces the whole list of the box, so the stored folder disappears from it as
        // well and one entry is left.
        QCOMPARE(file->configfilevideoBox->count(), 1);
        QCOMPARE(file->configfilevideoBox->currentText(), defaultVideo);
        QCOMPARE(file->configfilevideoBox->toolTip(), defaultVideo);
        QCOMPARE(file->configfilepictureBox->count(), 1);
        QCOMPARE(
            file->configfilepictureBox->currentText(), m_settings->picturePath.defaultValue().toString());
        // The default limit is 600, while a refused or unticked limit becomes the minimum of 500.
        QCOMPARE(file->lineEdit->text(), QStringLiteral("600"));
        QCOMPARE(file->m_DiskFreecheckBox->checkState(), Qt::Checked);
        QVERIFY(file->lineEdit->isEnabled());
    } else {
        QCOMPARE(file->configfilevideoBox->currentText(), QStringLiteral("/srv/stored"));
        QCOMPARE(file->configfilepictureBox->currentText(), QStringLiteral("/srv/pictures"));
        QCOMPARE(file->lineEdit->text(), QStringLiteral("900"));
        QCOMPARE(file->m_DiskFreecheckBox->checkState(), Qt::Unchecked);
    }
    // Default leaves the record type alone even on its own page, so 1 is expected in all three
    // rows.
    QCOMPARE(file->RecordTypeCombox->currentIndex(), 1);
    QCOMPARE(sounds->configsoundvideoBox->currentText(),
        page == 2 ? m_settings->videoExceptionSound.defaultValue().toString()
                  : QStringLiteral("/srv/video.wav"));
    // Default writes nothing.
    QCOMPARE(m_settings->videoPath.stringValue(), QStringLiteral("/srv/stored"));
    QCOMPARE(m_settings->logKeepingTime.intValue(), 0);
}

void tst_Widget_Config::generalDefaultThenSaveSwitchesAutoSoundAndLoginOff()
{
    m_settings->autoOpenSound.setBoolValue(true);
    m_settings->autoLoginUserName.setStringValue(QStringLiteral("admin"));
    m_settings->enableMultiSound.setBoolValue(true);
    Widget_Config dialog;
    QVERIFY(dialog.generalPage()->mAutoOpensound->isChecked());
    // The box is hidden from the user but still takes part: it shows the stored value, Default
    // unticks it and Save writes it. Leaving it out of either step would keep the automatic sound
    // on.
    QVERIFY(dialog.generalPage()->mAutoOpensound->isHidden());
    dialog.configdefaultButton->click();
    save(dialog);
    QCOMPARE(m_settings->autoOpenSound.boolValue(), false);
    QCOMPARE(m_settings->autoLoginUserName.stringValue(), QString());
    QCOMPARE(m_settings->enableMultiSound.boolValue(), false);
    QCOMPARE(m_settings->liveViewStatus.boolValue(), true);
}

void tst_Widget_Config::singleSoundSaveClosesEverySound_data()
{
    QTest::addColumn<bool>("multiSound");
    QTest::newRow("one sound at a time") << false;
    QTest::newRow("several sounds") << true;
}

void tst_Widget_Config::singleSoundSaveClosesEverySound()
{
    QFETCH(bool, multiSound);
    Widget_Config dialog;
    dialog.generalPage()->mEnMultiSound->setChecked(multiSound);
    QSignalSpy closes(Model_ServiceLocator::devMsgDistributor(), &DevMsgDistributor::closeSoundRequest);
    save(dialog);
    // With several sounds allowed no request may come at all. Waiting 50 ms catches one that is
    // sent late, after Save has returned.
    if (multiSound)
        QVERIFY(!closes.wait(50));
    QCOMPARE(closes.size(), multiSound ? 0 : 1);
}

void tst_Widget_Config::saveRunsLogCleanUpAndIndexRebuild()
{
    // Counts the calls that come through the bridge, so the dialog's signal and the call it leads
    // to can be compared.
    FakeLocalFiles localFiles;
    Widget_Config dialog;
    QSignalSpy cleanUps(&dialog, &Widget_Config::triggerTimer);
    QSignalSpy rebuilds(&dialog, &Widget_Config::recordFilePathSwitchReq);
    KVLogTimer* logTimer = Model_ServiceLocator::logTimer();
    // Stopped first, so that a running timer at the end proves that the save has started it again.
    logTimer->timer()->stop();
    save(dialog);
    // The second Save changes nothing, yet it too has to run the clean-up and the rebuild.
    save(dialog);
    QCOMPARE(cleanUps.size(), 2);
    QCOMPARE(rebuilds.size(), 2);
    QCOMPARE(localFiles.rebuilds, 2);
    // The clean-up ran and re-armed its midnight timer.
    QVERIFY(logTimer->timer()->isActive());
}

void tst_Widget_Config::installedBridgeReachesIndexAndDiskMonitor()
{
    // Here the bridge is built from types, as in the program, and not replaced by a fake. This
    // tests how it reaches the index through instance() and the monitor through checkDiskFree().
    KVLocalFilesBridge::install<StubTreeModel, StubDiskInfo>();
    // Takes the bridge out again even after a failed check, so later tests don't reach the stubs.
    auto uninstall = qScopeGuard([] { KVLocalFilesBridge::setInstance(nullptr); });
    StubTreeModel* model = StubTreeModel::instance();
    Widget_Config dialog;
    Widget_Config_File* page = dialog.filePage();

    pick(page->configfilevideoBox, QStringLiteral("/full/records"));
    QCOMPARE(StubDiskInfo::made, 1);
    QTRY_VERIFY(noteShows(text(892)));
    hideNotes();
    // The bridge reads this member at the time of the pick, so changing it after the dialog was
    // built has to take effect.
    model->m_localPlaybackOpen = 1;
    pick(page->configfilevideoBox, QStringLiteral("/srv/records"));
    QTRY_VERIFY(noteShows(text(891)));
    // Set back because the stub model is shared by the whole process, and so that playback no
    // longer counts as open for the save.
    model->m_localPlaybackOpen = 0;
    save(dialog);
    QCOMPARE(model->rebuilds, 1);
}

void tst_Widget_Config::folderPickTicksTheDiskAlarm()
{
    // Starts with the alarm off and the field disabled, so the change can only come from the pick.
    // The picture folder has this effect too, not just the video folder.
    m_settings->isSetDiskFree.setBoolValue(false);
    Widget_Config_File page;
    QCOMPARE(page.m_DiskFreecheckBox->checkState(), Qt::Unchecked);
    QVERIFY(!page.lineEdit->isEnabled());
    pick(page.configfilepictureBox, QStringLiteral("/srv/pictures"));
    QCOMPARE(page.m_DiskFreecheckBox->checkState(), Qt::Checked);
    QVERIFY(page.lineEdit->isEnabled());
    QCOMPARE(page.configfilepictureBox->toolTip(), QStringLiteral("/srv/pictures"));
}

void tst_Widget_Config::samePickTwiceLeavesTwoEntries()
{
    Widget_Config_File page;
    pick(page.configfilevideoBox, QStringLiteral("/srv/a"));
    pick(page.configfilevideoBox, QStringLiteral("/srv/a"));
    // The entry shown at first and the two picks make three; equal paths are not merged.
    QCOMPARE(page.configfilevideoBox->count(), 3);
    QCOMPARE(page.configfilevideoBox->itemText(0), QStringLiteral("/srv/a"));
    QCOMPARE(page.configfilevideoBox->itemText(1), QStringLiteral("/srv/a"));
}

void tst_Widget_Config::untickingTheAlarmMakesTheLimitHarmless()
{
    Widget_Config_File page;
    page.lineEdit->setText(QStringLiteral("100"));
    // Unticking disables the field, so the user could no longer correct a bad number there. The
    // refused 100 is therefore raised to 500, which keeps the limit from blocking a later Save.
    page.m_DiskFreecheckBox->setCheckState(Qt::Unchecked);
    QCOMPARE(page.lineEdit->text(), QStringLiteral("500"));
    QVERIFY(!page.lineEdit->isEnabled());
    page.m_DiskFreecheckBox->setCheckState(Qt::Checked);
    QCOMPARE(page.lineEdit->text(), QStringLiteral("500"));
    QVERIFY(page.lineEdit->isEnabled());
    // A limit that is already allowed stays.
    page.lineEdit->setText(QStringLiteral("800"));
    page.m_DiskFreecheckBox->setCheckState(Qt::Unchecked);
    QCOMPARE(page.lineEdit->text(), QStringLiteral("800"));
}

void tst_Widget_Config::typedLimitGetsLiveTips_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("tip"); // -1: no tip
    QTest::newRow("499") << "499" << 890;
    QTest::newRow("500") << "500" << -1;
    QTest::newRow("letter") << "5a0" << 893;
}

void tst_Widget_Config::typedLimitGetsLiveTips()
{
    QFETCH(QString, typed);
    QFETCH(int, tip);
    Widget_Config_File page;
    page.show();
    // Key presses and tool tips need a window that is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.lineEdit->clear();
    // A tip that shows before must go when the typed limit is good.
    QToolTip::showText(page.lineEdit->mapToGlobal(QPoint()), QStringLiteral("earlier"), page.lineEdit);
    // The keys arrive one by one, so the check runs on each partial number. Typing 500 passes
    // through 5 and 50, which are too small, before the complete limit has to clear the tip.
    QTest::keyClicks(page.lineEdit, typed);
    if (tip < 0)
        QTRY_VERIFY(!QToolTip::isVisible());
    else
        QTRY_COMPARE(QToolTip::text(), text(tip));
    // The tip must not take the keyboard focus away, or the user couldn't go on typing.
    QCOMPARE(QApplication::focusWidget(), page.lineEdit);
}

void tst_Widget_Config::newRecordFolderRefusedWhileLocalPlaybackOpen()
{
    m_settings->videoPath.setStringValue(QStringLiteral("/srv/stored"));
    FakeLocalFiles localFiles;
    localFiles.playbackOpen = true;
    Widget_Config dialog;
    Widget_Config_File* page = dialog.filePage();
    // The pick puts the new folder at entry 0. The page refuses it by placing the stored folder
    // above it again, so the refused one moves to entry 1 while its path remains as the tool tip.
    pick(page->configfilevideoBox, QStringLiteral("/srv/new"));
    QCOMPARE(page->configfilevideoBox->currentIndex(), 0);
    QCOMPARE(page->configfilevideoBox->currentText(), QStringLiteral("/srv/stored"));
    QCOMPARE(page->configfilevideoBox->itemText(1), QStringLiteral("/srv/new"));
    QCOMPARE(page->configfilevideoBox->toolTip(), QStringLiteral("/srv/new"));
    QTRY_VERIFY(noteShows(text(891)));
    // The refusal concerns the folder alone: Save still goes through and writes the stored folder
    // again.
    save(dialog);
    QCOMPARE(m_settings->videoPath.stringValue(), QStringLiteral("/srv/stored"));

    // A picture folder is not the playback page's business.
    pick(page->configfilepictureBox, QStringLiteral("/srv/pictures"));
    QCOMPARE(page->configfilepictureBox->currentText(), QStringLiteral("/srv/pictures"));
}

void tst_Widget_Config::recordFolderTestedAgainstStoredLimit()
{
    m_settings->diskFree.setIntValue(2000);
    FakeLocalFiles localFiles;
    localFiles.driveShort = true;
    Widget_Config_File page;
    // The field says 500 while 2000 is stored, so the two possible limits can be told apart.
    page.lineEdit->setText(QStringLiteral("500"));
    pick(page.configfilepictureBox, QStringLiteral("/srv/pictures"));
    // A picture folder isn't tested for free space; only the video folder reaches the bridge.
    QVERIFY(localFiles.checkedPaths.isEmpty());
    pick(page.configfilevideoBox, QStringLiteral("/srv/records"));
    QCOMPARE(localFiles.checkedPaths, QStringList { QStringLiteral("/srv/records") });
    // The limit in force during the test is the stored 2000, since the typed 500 doesn't count
    // before it is saved.
    QCOMPARE(localFiles.checkedLimits, QList<int> { 2000 });
    QTRY_VERIFY(noteShows(text(892)));
    // The folder stays chosen.
    QCOMPARE(page.configfilevideoBox->currentText(), QStringLiteral("/srv/records"));
}

void tst_Widget_Config::recordTypeHiddenOutsidePellundraAndKept()
{
    m_settings->recordType.setIntValue(1);
    for (bool pellundra : { false, true }) {
        m_settings->isPellundra = pellundra;
        Widget_Config dialog;
        // A control on a stacked page counts as visible only while that page is shown, so the file
        // page has to be selected before isVisible() says anything.
        dialog.configlistWidget->setCurrentRow(1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.filePage()->RecordTypeCombox->isVisible(), pellundra);
        QCOMPARE(dialog.filePage()->RecordType->isVisible(), pellundra);
        QCOMPARE(dialog.filePage()->RecordTypeCombox->currentIndex(), 1);
        // Save also runs with the box hidden. The box still holds the stored type, so saving
        // doesn't change it to another one.
        save(dialog);
        QCOMPARE(m_settings->recordType.intValue(), 1);
    }
}

void tst_Widget_Config::emptySoundShowsAndSavesTheDefault()
{
    // Only the alarm input sound is empty; the motion sound has a file, which shows that the
    // default fills just the empty one.
    m_settings->alarmInputSound.setStringValue(QString());
    m_settings->motionDetectionSound.setStringValue(QStringLiteral("/srv/motion.wav"));
    const QString fallback = m_settings->alarmInputSound.defaultValue().toString();
    QVERIFY(fallback.endsWith(QLatin1String("/Alarm.WAV")));
    Widget_Config dialog;
    widget_config_alarmsound* sounds = dialog.alarmSoundPage();
    QCOMPARE(sounds->configsoundalarmBox->count(), 1);
    QCOMPARE(sounds->configsoundalarmBox->currentText(), fallback);
    QCOMPARE(sounds->configsoundalarmBox->toolTip(), fallback);
    QCOMPARE(sounds->configsoundmotionBox->currentText(), QStringLiteral("/srv/motion.wav"));
    save(dialog);
    // Opening the dialog and saving is enough to turn the empty value into the default path, with
    // no pick made.
    QCOMPARE(m_settings->alarmInputSound.stringValue(), fallback);
    QCOMPARE(m_settings->motionDetectionSound.stringValue(), QStringLiteral("/srv/motion.wav"));
}

void tst_Widget_Config::testPlayUsesEntryZeroAndKeepsTheFirstSound()
{
    m_settings->videoExceptionSound.setStringValue(QStringLiteral("/srv/video.wav"));
    ListeningSoundPage page;
    // The picked file is entry 0 of its box but not saved. The test button has to play it all the
    // same, so it reads the box and not the setting.
    pick(page.configsoundmotionBox, QStringLiteral("/srv/picked.wav"));
    // The first test creates the sound object that the page keeps, here with the stored video
    // file.
    page.hornButton_2->click();
    QCOMPARE(page.started, QStringList { QStringLiteral("/srv/video.wav") });
    QVERIFY(page.testSound());

    // From the second test on the kept sound is only stopped, and the file now wanted is played
    // detached. Started therefore still has one entry at the end.
    page.hornButton_1->click();
    QCOMPARE(page.stopped, QStringList { QStringLiteral("/srv/video.wav") });
    QCOMPARE(page.detached, QStringList { QStringLiteral("/srv/picked.wav") });
    // The kept sound keeps its first file.
    QCOMPARE(page.testSound()->source().toLocalFile(), QStringLiteral("/srv/video.wav"));
    QCOMPARE(page.started.size(), 1);
}

void tst_Widget_Config::testPlayWithoutSoundDeviceDoesNothing()
{
    ListeningSoundPage page;
    page.outputAvailable = false;
    for (QPushButton* button : { page.hornButton_1, page.hornButton_2, page.hornButton_3 })
        button->click();
    // Without an output no sound object is even created, and neither way of playing is used.
    QVERIFY(!page.testSound());
    QVERIFY(page.started.isEmpty());
    QVERIFY(page.detached.isEmpty());
}

void tst_Widget_Config::soundDefaultThenSaveWritesDefaults()
{
    // The list holds const pointers, so writing through them needs the const_cast. The settings
    // object itself isn't const, which makes the write allowed.
    for (const KVSettingItem* item :
        { &m_settings->motionDetectionSound, &m_settings->videoExceptionSound, &m_settings->alarmInputSound })
        const_cast<KVSettingItem*>(item)->setStringValue(QStringLiteral("/srv/old.wav"));
    Widget_Config dialog;
    // An unsaved pick comes on top of the stored files, so Default has to discard both before Save
    // writes.
    pick(dialog.alarmSoundPage()->configsoundalarmBox, QStringLiteral("/srv/new.wav"));
    dialog.configlistWidget->setCurrentRow(2);
    dialog.configdefaultButton->click();
    save(dialog);
    for (const KVSettingItem* item :
        { &m_settings->motionDetectionSound, &m_settings->videoExceptionSound, &m_settings->alarmInputSound })
        QCOMPARE(item->stringValue(), item->defaultValue().toString());
}

void tst_Widget_Config::openerRunsTheDialogModally()
{
    // A QPointer becomes null when its object is deleted, so after the call it tells whether the
    // dialog was destroyed.
    QPointer<Widget_Config> seen;
    bool wasShown = false;
    // showDialog() doesn't return until the dialog is closed. The timer is set beforehand, fires
    // in the dialog's own event loop, looks at it there and closes it.
    QTimer::singleShot(0, this, [&] {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        QVERIFY(shell);
        seen = qobject_cast<Widget_Config*>(shell->bodyWidget());
        wasShown = seen && seen->isVisible();
        shell->closeDialog();
    });
    Widget_Config::showDialog(QStringLiteral("Local settings"));
    QVERIFY(wasShown);
    // The shell took the dialog with it.
    QVERIFY(seen.isNull());
}

void tst_Widget_Config::pagesLieOnALightGroundWithDarkWords_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("general") << 0;
    QTest::newRow("file") << 1;
    QTest::newRow("alarm sound") << 2;
}

// Every page of the dialog is read as in every other dialog: dark words on a light ground, with
// the download file type named in words.
void tst_Widget_Config::pagesLieOnALightGroundWithDarkWords()
{
    QFETCH(int, page);
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    // Removes the application-wide style sheet on any way out, so the tests after this one run
    // without it.
    auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    // Makes the record type and its label visible, so that this label is measured with the others
    // on the file page.
    m_settings->isPellundra = true;
    Widget_Config dialog;
    dialog.configlistWidget->setCurrentRow(page);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage picture = dialog.grab().toImage();
    KvTest::saveShot(picture, QStringLiteral("settings-ground-%1.png").arg(page));

    // The ground: the bottom of the page area, below every control.
    QWidget* shown = dialog.configstackedWidget->currentWidget();
    // Taken in the middle of the page, 4 pixels above its lower edge, and converted to dialog
    // coordinates because the picture covers the whole dialog.
    const QPoint ground = shown->mapTo(&dialog, QPoint(shown->width() / 2, shown->height() - 4));
    // qGray() runs from 0 for black to 255 for white, so more than 160 means a clearly light
    // ground.
    QVERIFY2(qGray(picture.pixel(ground)) > 160, qPrintable(QString::number(qGray(picture.pixel(ground)))));
    // Each label's words are darker than its ground.
    const QList<QLabel*> labels = shown->findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    for (QLabel* label : labels) {
        // Hidden or empty labels have no words to measure and would fail on their plain ground.
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QImage words = label->grab().toImage();
        // Starts at white and falls to the darkest pixel found. Letters are the darkest part of a
        // label on a light ground, so one value below 100 shows that the words are dark.
        int darkest = 255;
        for (int y = 0; y < words.height(); ++y) {
            for (int x = 0; x < words.width(); ++x)
                darkest = qMin(darkest, qGray(words.pixel(x, y)));
        }
        QVERIFY2(darkest < 100, qPrintable(label->text()));
    }
    if (page == 1)
        QCOMPARE(dialog.filePage()->RecordType->text(), text(9815));
}

void tst_Widget_Config::screenshots()
{
    const QString folder = qEnvironmentVariable("KV_SHOTS_DIR");
    // Without the variable the test is skipped and not failed, so an ordinary run writes no
    // pictures.
    if (folder.isEmpty())
        QSKIP("KV_SHOTS_DIR names the folder to write into");
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    // 0x3ff has the ten lowest bits set, which gives the language box ten entries; the current one
    // is bit 0, the first of them.
    m_settings->languageMask.setUIntValue(0x3ffu);
    m_settings->languageCurrent.setUIntValue(1u);
    m_settings->isPellundra = true;
    Widget_Config dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const char* names[] = { "h2-settings-general.png", "h2-settings-file.png", "h2-settings-sound.png" };
    // The file names are in the order of the list rows, so the page number picks the right one.
    for (int page = 0; page < 3; ++page) {
        dialog.configlistWidget->setCurrentRow(page);
        QVERIFY(dialog.grab().save(QDir(folder).filePath(QLatin1String(names[page]))));
    }
}

void tst_Widget_Config::unwritableSettingsFileIsReported()
{
    const QString path = m_settings->fileName();
    Widget_Config dialog;
    dialog.generalPage()->logKTimecomboBox->setCurrentIndex(1);
    // A folder where the file should be: nobody, not even an administrator, can write it.
    QFile::remove(path);
    // Creates a folder with the path of the settings file. The file has to be removed first,
    // because a folder can't be made where a file of that name exists.
    QVERIFY(QDir().mkpath(path));
    // Removes the folder again, so that it doesn't remain in place of the settings file after the
    // run.
    auto restore = qScopeGuard([path] { QDir(path).removeRecursively(); });
    QSignalSpy cleanUps(&dialog, &Widget_Config::triggerTimer);
    save(dialog);
    QTRY_VERIFY(noteShows(text(9627)));
    // The failure note replaces the note of a successful save; both together would contradict each
    // other.
    QVERIFY(!noteShows(text(870)));
    // The new values still hold for this run.
    QCOMPARE(m_settings->logKeepingTime.intValue(), 1);
    // The write error doesn't cut the save short: the log clean-up is still requested once.
    QCOMPARE(cleanUps.size(), 1);
}

// Widgets, tool tips and grabbed pictures need a full QApplication, which this macro creates.
QTEST_MAIN(tst_Widget_Config)
#include "tst_widget_config.moc"
