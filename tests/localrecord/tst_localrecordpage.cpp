/*
 * Drives the local record widgets as an operator would, by checking boxes, typing and clicking,
 * then compares three views of the outcome: the note or tooltip shown, the objects held by the
 * shared managers, and the rows in the database. The database, language texts, services and faked
 * drives are set up once and shared by the whole run. Before a test a fresh super user is made
 * current, and afterwards strategies, their time rows and leftover messages are cleared. Settings
 * and the drive model's state are not reset there, so tests that change them set their own
 * starting values.
 */
#include "kvtestsupport.h"

#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroup.h"
#include "localrecord/kvlocalrecordrunninginfomodel.h"
#include "localrecord/kvlocalrecordschedule.h"
#include "localrecord/localrecordresults.h"
#include "localrecord/kvrecordschemodelmanager.h"
#include "localrecord/kvtreemodel.h"
#include "localrecord/savepathinfo.h"
#include "localrecord/widget_local_record_runninginfo.h"
#include "localrecord/widget_local_record_schedule.h"
#include "localrecord/widget_recordsche_time.h"
#include "localrecord/widhet_local_record_scheandmng.h"
#include "users/kvuser.h"
#include "users/kvuserbaseright.h"
#include "users/kvuserrighttable.h"
#include "users/kvusersmodel.h"
#include "users/kvusersservices.h"
#include "widgets/kvfilecombobox.h"
#include "widgets/kvtableview.h"
#include "widgets/model_msghelper.h"

#include "fakestorage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutexLocker>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>

// The local record page: the strategy page's editing, Save and rights, the management tab's
// drives, loop days and folders, and the container switching the two.

namespace {

// WithRight and WithoutRight are both operators and differ only in the LocalRecordSchuOP flag that
// become() stores for them.
enum UserKind { SuperUser, WithRight, WithoutRight };

// Gathers the text of all labels inside the notes now on screen. One note can add several strings,
// so callers look for a text with contains() instead of comparing the list. An empty list is how a
// test shows that nothing was told.
QStringList noteTexts()
{
    QStringList texts;
    for (QWidget* note : KvTest::visibleNotes()) {
        for (const QLabel* label : note->findChildren<QLabel*>())
            texts << label->text();
    }
    return texts;
}

// Needed between two steps that expect the same text, or the second wait would be met at once by
// the note left from the first.
void closeNotes()
{
    for (QWidget* note : KvTest::visibleNotes())
        note->close();
}

// Returns false when the statement fails. Tests wrap it in QVERIFY so that a trigger which was
// never created cannot be mistaken for a refusal that had no effect.
bool exec(const QString& statement)
{
    KVDatabase db;
    return db.query().exec(statement);
}

// Asks the table itself and not the manager, so it shows what was really stored. Sorting by
// weekDay lets callers compare with a literal list. A query that fails gives an empty list, just
// as a strategy without rows does.
QList<int> storedDays(qint64 strategyId)
{
    QList<int> days;
    KVDatabase db;
    QSqlQuery& query = db.query();
    query.prepare(
        QStringLiteral("SELECT weekDay FROM TLocalRecordStrategyTime WHERE StrategyID = ? ORDER BY weekDay"));
    query.addBindValue(strategyId);
    if (query.exec()) {
        while (query.next())
            days << query.value(0).toInt();
    }
    return days;
}

// The in-memory counterpart of storedDays(): the same list taken from the manager's row objects.
// It is sorted here, so the comparison does not depend on the order in which the manager keeps
// them.
QList<int> daysOf(qint64 strategyId)
{
    QList<int> days;
    for (const KVLocalRecordStrategyTime* row :
        KVRecordScheModelManager::instance()->strategyTimes(strategyId))
        days << row->weekDay;
    std::sort(days.begin(), days.end());
    return days;
}

// Call this before the click that opens the question, since that click does not return until the
// question is answered. A timer looks every 10 ms for an active modal widget, sends it the key and
// then deletes itself. It goes on looking until one appears, so use it only where a question is
// sure to come.
void answerNextQuestion(Qt::Key key)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The timer is also the context object of the connection, so the lambda cannot run once the
    // timer is gone.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, key] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QTest::keyClick(modal, key);
            // Deletion is deferred because the code is still running inside this timer's own
            // signal.
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace

class tst_LocalRecordPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Strategy page.
    void firstOpeningCreatesAndSelectsAStrategy();
    void highlightedStrategyIsCurrentFromTheStart();
    void saveChecksInOrder_data();
    void saveChecksInOrder();
    void singleWeekdaysStoreExactlyTheirRows();
    void everyDayStoresOnlyItsRow();
    void switchingStoresMasksButNotMinutesOrStream();
    void refusedSaveLeavesTheStoredValues();
    void refusedSchedulesAreTold_data();
    void refusedSchedulesAreTold();
    void refusedStartStopIsUndoneAndTold();
    void deleteStoresTheShownMasksThenRemovesTheRow();
    void rights_data();
    void rights();
    void withoutTheRightSwitchingStoresNothing();

    // Management tab.
    void selectAllBoxFollowsTheDrives();
    void statusHeaderChecksAllUnlessAllAreChecked();
    void daysOutsideTheRangeAreRefused_data();
    void daysOutsideTheRangeAreRefused();
    void folderChooserRefusals();
    void chosenFolderIsAppliedAtSaveAndKept();

    // Container.
    void containerSwitchesThePages();
    void screenshot();

private:
    void become(UserKind kind);
    std::unique_ptr<Widget_local_record_schedule> makePage();
    void useDrives(int count);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Answers for the volumes that useDrives() and the folder tests register, so the drive figures
    // do not depend on the machine running the tests.
    std::unique_ptr<FakeStorage> m_storage;
    // A QTemporaryDir deletes its folder when destroyed, so the drives' folders are held here for
    // the whole run.
    std::vector<std::unique_ptr<QTemporaryDir>> m_roots;
    KVUser* m_user = nullptr;
};

// Runs once, and the order matters: the database has to exist before services and users are
// created on it, and services are registered before the locator creates them. A failing QVERIFY
// here makes Qt Test skip the test functions.
void tst_LocalRecordPage::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    // Expected messages are looked up by number through KVLanguage::text(), so the tests follow
    // the wording of this language file.
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    KVUsersServices::registerServices();
    Model_MsgHelper::registerService();
    KVGroupsModel::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    // The drives are the test's: made before the save paths are first looked for.
    m_storage = std::make_unique<FakeStorage>();
    useDrives(2);
}

// Makes the given number of temporary folders, announces each to the fake storage as a volume and
// writes their paths to the settings as the save roots. The setting is replaced, not extended: it
// holds only the folders made by this call.
void tst_LocalRecordPage::useDrives(int count)
{
    QStringList roots;
    for (int i = 0; i < count; ++i) {
        m_roots.push_back(std::make_unique<QTemporaryDir>());
        roots << m_roots.back()->path();
        m_storage->setVolume(roots.last(), 20480, 10000);
    }
    KVAppSettings::setValue(KVTreeModel::saveRootsKey(), roots);
}

// Qt Test calls this before each test and each data row. A test may end with an operator current,
// so the super user is put back here and not left to the tests.
void tst_LocalRecordPage::init()
{
    become(SuperUser);
}

// Also runs after a failed test, so nothing here may rely on the test having reached its end.
void tst_LocalRecordPage::cleanup()
{
    closeNotes();
    // A tooltip left showing would satisfy the next data row's check of QToolTip::text() before
    // that row's own message came.
    QToolTip::hideText();
    KVRecordScheModelManager* manager = KVRecordScheModelManager::instance();
    // The time rows are removed through the strategies' IDs, so this has to come before the list
    // of strategies is cleared.
    for (KVLocalRecordStrategy* strategy : manager->strategies())
        manager->removeStrategyTimes(strategy->ID);
    manager->clearStrategies();
    // The tables are emptied whole, because deleting a strategy leaves its time rows behind and
    // the loop above no longer meets that strategy.
    QVERIFY(exec(QStringLiteral("DELETE FROM TLocalRecordStrategyTime")));
    QVERIFY(exec(QStringLiteral("DELETE FROM TLocalRecordStrategy")));
}

// Inserts a new user of the given kind, makes it current and signals the change, so pages already
// open apply the new rights. An operator gets a super user of its own as parent. The QVERIFYs only
// return from this helper when they fail; the calling test runs on, though it is marked as failed.
void tst_LocalRecordPage::become(UserKind kind)
{
    auto addUser = [](const QString& name, int type, qint64 parent) -> qint64 {
        KVDatabase db;
        QSqlQuery& q = db.query();
        q.prepare(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID, LoginTimes, "
                                 "LastLoginTime) VALUES(?, 'x', ?, ?, 0, '')"));
        q.addBindValue(name);
        q.addBindValue(type);
        // A parent that is not positive is bound as an invalid QVariant, which is stored as NULL.
        q.addBindValue(parent > 0 ? QVariant(parent) : QVariant());
        return q.exec() ? q.lastInsertId().toLongLong() : -1;
    };
    // Static, so names stay distinct across calls: the first call for a super user adds root1, and
    // a following call for an operator adds root2 and op2.
    static int serial = 0;
    ++serial;
    const qint64 root = addUser(QStringLiteral("root%1").arg(serial), KVUserType_Super, -1);
    QVERIFY(root > 0);
    auto* user = new KVUser;
    user->ID
        = kind == SuperUser ? root : addUser(QStringLiteral("op%1").arg(serial), KVUserType_Operator, root);
    user->Type = kind == SuperUser ? KVUserType_Super : KVUserType_Operator;
    user->ParentUserID = kind == SuperUser ? -1 : root;
    KVUserBaseRight base;
    base.LocalRecordSchuOP = kind != WithoutRight;
    // No rights are stored for the super user, so the tests expecting it to be allowed also show
    // that its type alone is enough.
    if (kind != SuperUser)
        QVERIFY(KVUserRightTable().saveUserRights(user, &base));
    // The user is set before the signal goes out, because the slots reading the current user must
    // find the new one.
    Model_ServiceLocator::setCurUser(user);
    m_user = user;
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        emit users->curUserChangeSingal();
}

// The page comes back already shown, so whatever it does on construction and on first show is over
// when the test starts. The size is fixed to keep the layout the same from run to run.
std::unique_ptr<Widget_local_record_schedule> tst_LocalRecordPage::makePage()
{
    auto page = std::make_unique<Widget_local_record_schedule>();
    page->resize(800, 640);
    page->show();
    return page;
}

// cleanup() leaves no strategies, so the one found here can only come from the page itself.
void tst_LocalRecordPage::firstOpeningCreatesAndSelectsAStrategy()
{
    auto page = makePage();
    QCOMPARE(page->strategyList()->count(), 1);
    KVLocalRecordStrategy* strategy = page->currentStrategy();
    QVERIFY(strategy);
    QVERIFY(strategy->ID > 0);
    // Text 858 is a pattern with a place for a number, and the first strategy gets 0.
    QCOMPARE(strategy->Name, KVLanguage::text(858).arg(0));
    // The list is compared by pointer: page and manager must share one object, not hold two copies
    // of equal content.
    QCOMPARE(
        KVRecordScheModelManager::instance()->listedStrategies(), QList<KVLocalRecordStrategy*> { strategy });
    QCOMPARE(page->switchTimeEdit()->text(), QStringLiteral("30"));
    QVERIFY(page->mainStreamBox()->isChecked());
    QVERIFY(!page->subStreamBox()->isChecked());
    // Editor 0 is the every-day bar and editors 1 to 7 are the weekdays. With no box checked, all
    // eight are closed to editing.
    for (int day = 0; day < 8; ++day)
        QVERIFY(page->dayEditor(day)->isEditDisabled());
}

void tst_LocalRecordPage::highlightedStrategyIsCurrentFromTheStart()
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    QVERIFY(groups);
    // The groups model is shared, so an earlier test may have left a strategy current; clearing it
    // makes the next comparison prove that this page set it.
    groups->setCurrentRecordStrategy(nullptr);
    // A fresh profile: the page makes the first strategy itself.
    auto page = makePage();
    QVERIFY(page->currentStrategy());
    QCOMPARE(groups->currentRecordStrategy, page->currentStrategy());
    // Made current elsewhere meanwhile, the highlighted one is current again once shown.
    page->hide();
    groups->setCurrentRecordStrategy(nullptr);
    page->show();
    QCOMPARE(groups->currentRecordStrategy, page->currentStrategy());
    // The first page is destroyed before the model is cleared again, so only the second page can
    // make a strategy current.
    page.reset();
    // A later opening highlights the first stored strategy and makes it current.
    groups->setCurrentRecordStrategy(nullptr);
    auto again = makePage();
    QCOMPARE(groups->currentRecordStrategy, again->currentStrategy());
    // Leaves the model without a current strategy before cleanup() empties the manager.
    groups->setCurrentRecordStrategy(nullptr);
}

// Save checks the list, then the minutes, then the days, and stops at the first failure. Two rows
// break two rules at once to prove that order: an empty list with minutes 0 must give 1274, and
// minutes 3 with no day must give 1276. The text column is a language number; asTip tells a
// tooltip at the minutes field from a note.
void tst_LocalRecordPage::saveChecksInOrder_data()
{
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<bool>("aDay");
    QTest::addColumn<int>("text");
    QTest::addColumn<bool>("asTip");

    QTest::newRow("empty list before bad minutes") << true << QStringLiteral("0") << false << 1274 << false;
    QTest::newRow("minutes empty") << false << QString() << true << 1277 << true;
    QTest::newRow("minutes letters") << false << QStringLiteral("ab") << true << 1277 << true;
    // Zero has a message of its own, 1275, while 1, 4 and 61 share 1276. The smallest value shown
    // to be accepted is 5, in the last row.
    QTest::newRow("minutes 0") << false << QStringLiteral("0") << true << 1275 << true;
    QTest::newRow("minutes 1") << false << QStringLiteral("1") << true << 1276 << true;
    QTest::newRow("minutes 4") << false << QStringLiteral("4") << true << 1276 << true;
    QTest::newRow("minutes 61") << false << QStringLiteral("61") << true << 1276 << true;
    QTest::newRow("bad minutes before no day") << false << QStringLiteral("3") << false << 1276 << true;
    QTest::newRow("no day") << false << QStringLiteral("30") << false << 1278 << false;
    QTest::newRow("saved") << false << QStringLiteral("5") << true << 1280 << false;
}

void tst_LocalRecordPage::saveChecksInOrder()
{
    QFETCH(bool, emptyList);
    QFETCH(QString, minutes);
    QFETCH(bool, aDay);
    QFETCH(int, text);
    QFETCH(bool, asTip);

    auto page = makePage();
    KVLocalRecordStrategy* strategy = page->currentStrategy();
    QVERIFY(strategy);
    if (aDay)
        page->weekDayBox(0)->setChecked(true);
    // takeItem() hands ownership of the item to the caller. Only the list entry goes away; the
    // strategy stays in the manager and can still be read below.
    std::unique_ptr<QListWidgetItem> taken;
    if (emptyList)
        taken.reset(page->strategyList()->takeItem(0));
    page->switchTimeEdit()->setText(minutes);
    page->saveButton()->click();

    if (asTip) {
        QTRY_COMPARE(QToolTip::text(), KVLanguage::text(text));
        // A tooltip refusal also moves the focus to the minutes field, so the operator can correct
        // it at once.
        QCOMPARE(page->focusWidget(), page->switchTimeEdit());
        QVERIFY(noteTexts().isEmpty());
    } else {
        QTRY_VERIFY(noteTexts().contains(KVLanguage::text(text)));
    }
    // 1280 is the message for a successful save, which only the last row expects. There the
    // minutes go from the default 30 to 5 and weekday box 0 becomes the row for day 1; in the
    // other rows 30 stays and no row is stored.
    const bool saved = text == 1280;
    QCOMPARE(strategy->SwitchFileTime, quint16(saved ? 5 : 30));
    QCOMPARE(storedDays(strategy->ID), saved ? QList<int> { 1 } : QList<int> {});
}

void tst_LocalRecordPage::singleWeekdaysStoreExactlyTheirRows()
{
    auto page = makePage();
    KVLocalRecordStrategy* strategy = page->currentStrategy();
    // Boxes count from 0 but days from 1, as day 0 means every day: box 1 opens editor 2 and
    // stores weekDay 2, box 4 opens editor 5 and stores weekDay 5.
    page->weekDayBox(1)->setChecked(true); // Tuesday
    page->weekDayBox(4)->setChecked(true); // Friday
    QVERIFY(!page->dayEditor(2)->isEditDisabled());
    QVERIFY(!page->dayEditor(5)->isEditDisabled());
    // Monday's box was left alone, so its editor has to stay closed.
    QVERIFY(page->dayEditor(1)->isEditDisabled());
    page->saveButton()->click();
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1280)));
    // Empty masks are rows all the same.
    QCOMPARE(storedDays(strategy->ID), (QList<int> { 2, 5 }));
    QCOMPARE(daysOf(strategy->ID), (QList<int> { 2, 5 }));
}

void tst_LocalRecordPage::everyDayStoresOnlyItsRow()
{
    auto page = makePage();
    KVLocalRecordStrategy* strategy = page->currentStrategy();
    // Checked first on purpose: once every day is chosen, this weekday must not leave a row for
    // day 3 beside the row for day 0.
    page->weekDayBox(2)->setChecked(true);
    page->everyDayBox()->setChecked(true);
    // A day's schedule is a mask of 48 bits. Setting a single bit makes a shifted or lost mask
    // show up in the comparison below.
    QBitArray mask(48);
    mask.setBit(16);
    page->dayEditor(0)->setSchedule(mask);
    page->saveButton()->click();
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1280)));
    QCOMPARE(storedDays(strategy->ID), QList<int> { 0 });

    // Shown again: every weekday checked and closed, only the every-day bar open.
    page->strategyList()->setCurrentItem(nullptr);
    page->strategyList()->setCurrentRow(0);
    QVERIFY(page->everyDayBox()->isChecked());
    for (int i = 0; i < 7; ++i) {
        QVERIFY(page->weekDayBox(i)->isChecked());
        QVERIFY(!page->weekDayBox(i)->isEnabled());
        QVERIFY(page->dayEditor(i + 1)->isEditDisabled());
    }
    QVERIFY(!page->dayEditor(0)->isEditDisabled());
    QCOMPARE(page->dayEditor(0)->schedule(), mask);

    // Unchecking every day unchecks the weekdays; Save then has no day.
    page->everyDayBox()->setChecked(false);
    for (int i = 0; i < 7; ++i)
        QVERIFY(!page->weekDayBox(i)->isChecked());
    closeNotes();
    page->saveButton()->click();
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1278)));
}

// Leaving a strategy stores the masks of its checked days without asking, while minutes and stream
// type are taken over only by Save. The test edits all three, then leaves by creating a new
// strategy.
void tst_LocalRecordPage::switchingStoresMasksButNotMinutesOrStream()
{
    auto page = makePage();
    KVLocalRecordStrategy* first = page->currentStrategy();
    page->weekDayBox(0)->setChecked(true);
    QBitArray mask(48);
    mask.setBit(20);
    page->dayEditor(1)->setSchedule(mask);
    page->switchTimeEdit()->setText(QStringLiteral("45"));
    // The two stream boxes exclude each other, so one click checks this one and unchecks the main
    // stream.
    page->subStreamBox()->click();
    QVERIFY(!page->mainStreamBox()->isChecked());

    // Creating a strategy also selects it, and that change of selection is what stores the first
    // one's masks.
    page->newButton()->click();
    KVLocalRecordStrategy* second = page->currentStrategy();
    QVERIFY(second && second != first);
    QCOMPARE(page->strategyList()->count(), 2);
    // The new strategy starts clear.
    QVERIFY(!page->weekDayBox(0)->isChecked());
    QCOMPARE(page->dayEditor(1)->schedule(), QBitArray(48));

    const QList<KVLocalRecordStrategyTime*> rows
        = KVRecordScheModelManager::instance()->strategyTimes(first->ID);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->weekDay, 1);
    QCOMPARE(rows.first()->NomalRecord, mask);
    // The typed 45 and the chosen sub stream are gone: the strategy still has 30 minutes and
    // stream type 0.
    QCOMPARE(first->SwitchFileTime, quint16(30));
    QCOMPARE(first->LocalRecordStreamType, quint16(0));
}

void tst_LocalRecordPage::refusedSaveLeavesTheStoredValues()
{
    auto page = makePage();
    KVLocalRecordStrategy* strategy = page->currentStrategy();
    // The page inserted its strategy when it was opened, so a trigger on UPDATE hits only the Save
    // below. RAISE(ABORT) makes that statement fail as a real storage error would.
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TLocalRecordStrategy "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    page->weekDayBox(0)->setChecked(true);
    page->switchTimeEdit()->setText(QStringLiteral("45"));
    page->subStreamBox()->click();
    page->saveButton()->click();
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1282)));
    // The trigger has to go before the second Save, and before later tests, which use the same
    // database.
    QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse")));
    // The recorder stays on what is stored.
    QCOMPARE(strategy->SwitchFileTime, quint16(30));
    QCOMPARE(strategy->LocalRecordStreamType, quint16(0));
    QVERIFY(storedDays(strategy->ID).isEmpty());

    closeNotes();
    // Nothing is entered again: a refused Save keeps the input on the page, so the second attempt
    // stores 45 and the sub stream.
    page->saveButton()->click();
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1280)));
    QCOMPARE(strategy->SwitchFileTime, quint16(45));
    QCOMPARE(strategy->LocalRecordStreamType, quint16(1));
}

void tst_LocalRecordPage::refusedSchedulesAreTold_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("message");
    // The channels' schedules refused by a statement; or every statement passes and the commit
    // is refused, through a link checked only then that the day rows leave dangling.
    QTest::newRow("schedules refused") << "CREATE TRIGGER refuse BEFORE DELETE ON TLocalRecordSchedule "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"
                                       << 529;
    // No strategy has ID -1, but the reference is deferred, so the insert itself passes and the
    // violation comes up only at COMMIT.
    QTest::newRow("commit refused") << "CREATE TRIGGER refuse AFTER INSERT ON TLocalRecordStrategyTime "
                                       "BEGIN INSERT INTO TTestCommitGuard VALUES (-1); END"
                                    << 1282;
}

// Save stores the strategy, the channels' schedules and the day rows together: when any of it
// cannot be stored, none of it is, and Save says so rather than "saved".
void tst_LocalRecordPage::refusedSchedulesAreTold()
{
    QFETCH(QString, refusal);
    QFETCH(int, message);
    auto page = makePage();
    KVLocalRecordStrategy* strategy = page->currentStrategy();
    // SQLite triggers fire once per affected row. With an empty table the DELETE would touch
    // nothing and never be refused, so one row is put in first.
    QVERIFY(exec(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart) "
                                "VALUES(NULL, 1, 0, 0)")));
    // Made for both data rows, though only the commit row writes to it. Being deferred, its
    // foreign key is checked at the end of the transaction and not at the insert.
    QVERIFY(exec(QStringLiteral("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TLocalRecordStrategy (ID) "
                                "DEFERRABLE INITIALLY DEFERRED)")));
    QVERIFY(exec(refusal));
    page->weekDayBox(0)->setChecked(true);
    page->switchTimeEdit()->setText(QStringLiteral("45"));
    page->saveButton()->click();
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(message)));
    QVERIFY(!noteTexts().contains(KVLanguage::text(1280)));
    QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse")));
    QVERIFY(exec(QStringLiteral("DROP TABLE TTestCommitGuard")));
    // A depth of 0 shows that the failed save ended its transaction. One left open would take in
    // the statements of later tests.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    // Nothing of the save was stored, and the recorder stays on what is.
    QVERIFY(storedDays(strategy->ID).isEmpty());
    // The strategy's minutes are read from the table as well as from the object, since either
    // could have taken the 45 without the other.
    KVDatabase db;
    QSqlQuery& query = db.query();
    query.prepare(QStringLiteral("SELECT SwitchFileTime FROM TLocalRecordStrategy WHERE ID = ?"));
    query.addBindValue(strategy->ID);
    QVERIFY(query.exec() && query.next());
    QCOMPARE(query.value(0).toInt(), 30);
    QCOMPARE(strategy->SwitchFileTime, quint16(30));

    closeNotes();
    // The same input is saved once the obstacle is gone, which shows that the refusal left neither
    // page nor database in a state that blocks a retry.
    page->saveButton()->click();
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1280)));
    QCOMPARE(storedDays(strategy->ID), QList<int> { 1 });
    QCOMPARE(strategy->SwitchFileTime, quint16(45));
    // cleanup() does not empty this table, so the test removes its rows itself.
    QVERIFY(exec(QStringLiteral("DELETE FROM TLocalRecordSchedule")));
}

// Start and stop on the running-info page are stored at once; when they cannot be, the channels
// go back to what is stored and the operator is told.
void tst_LocalRecordPage::refusedStartStopIsUndoneAndTold()
{
    // The group outlives the model that shows its channels.
    KVGroup group;
    KVLocalRecordRunningInfoModel model(nullptr, false);
    auto* device = new KVGroupDevice(QStringLiteral("Gate"), 1, &group);
    auto* started = new KVGroupChannel(QStringLiteral("g1"), 101, device);
    auto* stopped = new KVGroupChannel(QStringLiteral("g2"), 102, device);
    // Both channels are checked, so start and stop act on both, but only one is started. A refused
    // start must therefore put g2 back to stopped, and a refused stop must put g1 back to started;
    // a rollback to one fixed value would fail one of the two.
    started->IsChecked = true;
    started->IsStart = true;
    stopped->IsChecked = true;
    QVERIFY(model.localRecordStatusChanegeRes(started, new LocalRecordResults { -1, 2 }));
    QVERIFY(model.localRecordStatusChanegeRes(stopped, new LocalRecordResults { -1, 2 }));
    // As in the test above, a row must exist for the DELETE trigger to fire.
    QVERIFY(exec(QStringLiteral("INSERT INTO TLocalRecordSchedule(ChannelID, StrategyID, IsChecked, IsStart) "
                                "VALUES(NULL, 1, 0, 0)")));
    QVERIFY(exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON TLocalRecordSchedule "
                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // A failing QVERIFY returns from the function at once. The guard drops the trigger and the row
    // on that path too, so the tests that follow are not refused. IF EXISTS covers the normal
    // path, where the trigger is already gone.
    const auto allow = qScopeGuard([] {
        exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
        exec(QStringLiteral("DELETE FROM TLocalRecordSchedule"));
    });

    model.startCheckedChannels();
    QVERIFY(started->IsStart);
    QVERIFY(!stopped->IsStart);
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(529)));
    // The stop is expected to give the same text 529, so the first note has to be gone before
    // waiting for it.
    closeNotes();
    model.stopCheckedChannels();
    QVERIFY(started->IsStart);
    QVERIFY(!stopped->IsStart);
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(529)));

    QVERIFY(exec(QStringLiteral("DROP TRIGGER refuse")));
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    closeNotes();
    model.startCheckedChannels();
    QVERIFY(started->IsStart && stopped->IsStart);
    // A successful start says nothing, so no note may be visible afterwards.
    QVERIFY(noteTexts().isEmpty());
}

void tst_LocalRecordPage::deleteStoresTheShownMasksThenRemovesTheRow()
{
    auto page = makePage();
    // A second strategy is added so that one remains to be selected after the deletion.
    page->newButton()->click();
    QCOMPARE(page->strategyList()->count(), 2);
    KVLocalRecordStrategy* doomed = page->currentStrategy();
    // The ID is copied because the strategy object must not be used once it has been deleted.
    const qint64 doomedId = doomed->ID;
    // Box 3 stands for day 4. The mask is only set on the page and never saved, so finding it
    // stored later shows that the deletion stored it on the way.
    page->weekDayBox(3)->setChecked(true);
    QBitArray mask(48);
    mask.setBit(40);
    page->dayEditor(4)->setSchedule(mask);

    // Has to be armed first: the click below waits inside the question until Return is pressed.
    answerNextQuestion(Qt::Key_Return);
    page->deleteButton()->click();
    QCOMPARE(page->strategyList()->count(), 1);
    QVERIFY(page->currentStrategy());
    QVERIFY(page->currentStrategy()->ID != doomedId);
    KVDatabase db;
    QVERIFY(
        db.query().exec(QStringLiteral("SELECT COUNT(*) FROM TLocalRecordStrategy")) && db.query().next());
    QCOMPARE(db.query().value(0).toInt(), 1);
    // Its time rows stay, with the masks as they were shown.
    QCOMPARE(storedDays(doomedId), QList<int> { 4 });
    const QList<KVLocalRecordStrategyTime*> rows
        = KVRecordScheModelManager::instance()->strategyTimes(doomedId);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->NomalRecord, mask);
    // The recorder lock is free again.
    QVERIFY(KVRecordScheModelManager::instance()->recordMutex.tryLock());
    // Gives back the lock that tryLock() took, as a later lock of the mutex would otherwise wait
    // for ever.
    KVRecordScheModelManager::instance()->recordMutex.unlock();
}

void tst_LocalRecordPage::rights_data()
{
    QTest::addColumn<int>("kind");
    // True where the user may edit. The test also takes its opposite as the expected state after
    // the user is switched.
    QTest::addColumn<bool>("allowed");
    QTest::newRow("super user") << int(SuperUser) << true;
    QTest::newRow("user with the right") << int(WithRight) << true;
    QTest::newRow("user without the right") << int(WithoutRight) << false;
}

// Checks both moments at which rights count: when a widget is built, and when the current user
// changes while it is open. The second half switches to a user with the opposite right and expects
// the controls to flip.
void tst_LocalRecordPage::rights()
{
    QFETCH(int, kind);
    QFETCH(bool, allowed);

    // Decided on construction ...
    become(UserKind(kind));
    auto page = makePage();
    // The box is enabled and checked by hand to open Monday's editor, even for a user who may not.
    // applyRights() must then put the enabled state back to what the user's right says.
    page->weekDayBox(0)->setEnabled(true);
    page->weekDayBox(0)->setChecked(true);
    page->applyRights();
    const QList<QWidget*> controls = { page->saveButton(), page->newButton(), page->deleteButton(),
        page->switchTimeEdit(), page->mainStreamBox(), page->subStreamBox(), page->everyDayBox(),
        page->weekDayBox(0), page->weekDayBox(6) };
    for (QWidget* control : controls)
        QCOMPARE(control->isEnabled(), allowed);
    QCOMPARE(page->dayEditor(1)->isEnabled(), allowed);
    // Two separate states: isEnabled() follows the user's right, while isEditDisabled() follows
    // the day's box. The day stays open here even when the user may not touch it.
    QVERIFY(!page->dayEditor(1)->isEditDisabled());
    // The list stays usable without the right, so such a user can still look through the
    // strategies.
    QVERIFY(page->strategyList()->isEnabled());

    auto tab = std::make_unique<Widget_local_record_RunningInfo>();
    for (QWidget* control : QList<QWidget*> { tab->saveButton(), tab->startButton(), tab->stopButton(),
             tab->selectAllBox(), tab->diskTable() })
        QCOMPARE(control->isEnabled(), allowed);

    // ... and again when the user changes.
    become(allowed ? WithoutRight : SuperUser);
    // No call to applyRights() here: the signal sent by become() has to reach the open page and
    // the open tab by itself.
    for (QWidget* control : controls)
        QCOMPARE(control->isEnabled(), !allowed);
    QCOMPARE(page->dayEditor(1)->isEnabled(), !allowed);
    QCOMPARE(tab->saveButton()->isEnabled(), !allowed);
    QCOMPARE(tab->startButton()->isEnabled(), !allowed);
}

void tst_LocalRecordPage::withoutTheRightSwitchingStoresNothing()
{
    auto page = makePage();
    KVLocalRecordStrategy* first = page->currentStrategy();
    page->weekDayBox(0)->setChecked(true);
    // Saved with an empty mask while the user still has the right. That gives a known row, which
    // the later switch must not change.
    page->saveButton()->click();
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1280)));
    page->newButton()->click();
    QCOMPARE(page->strategyList()->count(), 2);

    become(WithoutRight);
    page->strategyList()->setCurrentRow(0);
    QCOMPARE(page->currentStrategy(), first);
    QVERIFY(!page->dayEditor(1)->isEditDisabled());
    QVERIFY(!page->dayEditor(1)->isEnabled());
    // Whatever the bar holds, leaving the strategy stores nothing for this user.
    QBitArray mask(48, true);
    page->dayEditor(1)->setSchedule(mask);
    // Leaving the strategy is the moment at which an allowed user's masks would be stored.
    page->strategyList()->setCurrentRow(1);
    const QList<KVLocalRecordStrategyTime*> rows
        = KVRecordScheModelManager::instance()->strategyTimes(first->ID);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->NomalRecord, QBitArray(48));
}

// The box sums up the check marks in column 0 of the drive table: checked for all, unchecked for
// none, partial in between. It works both ways, so a click on the box also has to reach the rows.
void tst_LocalRecordPage::selectAllBoxFollowsTheDrives()
{
    Widget_local_record_RunningInfo tab;
    QTableWidget* table = tab.diskTable();
    // The two rows are the two drives made in initTestCase().
    QCOMPARE(table->rowCount(), 2);
    QCheckBox* all = tab.selectAllBox();
    QCOMPARE(all->checkState(), Qt::Checked);
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(all->checkState(), Qt::PartiallyChecked);
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(all->checkState(), Qt::Unchecked);
    table->item(1, 0)->setCheckState(Qt::Checked);
    QCOMPARE(all->checkState(), Qt::PartiallyChecked);
    table->item(0, 0)->setCheckState(Qt::Checked);
    QCOMPARE(all->checkState(), Qt::Checked);

    // A click when all are checked unchecks all; from partial it checks all.
    all->click();
    QCOMPARE(all->checkState(), Qt::Unchecked);
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(table->item(1, 0)->checkState(), Qt::Unchecked);
    table->item(1, 0)->setCheckState(Qt::Checked);
    QCOMPARE(all->checkState(), Qt::PartiallyChecked);
    all->click();
    QCOMPARE(all->checkState(), Qt::Checked);
    // Row 0 is the one that was unchecked, so it shows that the click went out to the rows.
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
}

// The header state is 0 for none, 1 for all and 2 for some. A click on column 0 turns 0 and 2 into
// 1, and 1 into 0; a click on another column changes nothing.
void tst_LocalRecordPage::statusHeaderChecksAllUnlessAllAreChecked()
{
    Widget_local_record_RunningInfo tab;
    auto* model = qobject_cast<KVLocalRecordRunningInfoModel*>(tab.infoTable()->model());
    QVERIFY(model);
    model->setHeaderCheckState(0);
    tab.onHeaderClicked(1);
    QCOMPARE(model->headerCheckState, 0);
    tab.onHeaderClicked(0);
    QCOMPARE(model->headerCheckState, 1);
    tab.onHeaderClicked(0);
    QCOMPARE(model->headerCheckState, 0);
    model->setHeaderCheckState(2);
    tab.onHeaderClicked(0);
    QCOMPARE(model->headerCheckState, 1);
}

// Both ends of the range and their neighbours: 1 and 999 are stored, while 0, 1000 and an empty
// field are refused.
void tst_LocalRecordPage::daysOutsideTheRangeAreRefused_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<bool>("saved");
    QTest::newRow("0") << QStringLiteral("0") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("1000") << QStringLiteral("1000") << false;
    QTest::newRow("1") << QStringLiteral("1") << true;
    QTest::newRow("999") << QStringLiteral("999") << true;
}

void tst_LocalRecordPage::daysOutsideTheRangeAreRefused()
{
    QFETCH(QString, days);
    QFETCH(bool, saved);
    // Set before the tab is built, because the tab fills its field from it. It also gives a known
    // value to find unchanged after a refusal.
    KVAppSettings::setValue(QStringLiteral("localRecord/durationDays"), 30);
    Widget_local_record_RunningInfo tab;
    tab.show();
    QCOMPARE(tab.daysEdit()->text(), QStringLiteral("30"));
    tab.daysEdit()->setText(days);
    tab.saveButton()->click();
    if (saved) {
        QTRY_VERIFY(noteTexts().contains(KVLanguage::text(840)));
        QCOMPARE(KVAppSettings::value(QStringLiteral("localRecord/durationDays")).toInt(), days.toInt());
    } else {
        QTRY_COMPARE(QToolTip::text(), KVLanguage::text(1252));
        QCOMPARE(tab.focusWidget(), tab.daysEdit());
        QCOMPARE(KVAppSettings::value(QStringLiteral("localRecord/durationDays")).toInt(), 30);
    }
}

// Goes through the reasons for not opening a folder chooser, then the allowed case, and last the
// check that Save makes for itself. The drive model is a shared instance, so the index and the
// playback flag changed here are put back.
void tst_LocalRecordPage::folderChooserRefusals()
{
    KVTreeModel* model = KVTreeModel::instance();
    Widget_local_record_RunningInfo tab;
    tab.show();
    QTableWidget* table = tab.diskTable();
    {
        // The index belongs to state guarded by the model's mutex. The block frees the lock before
        // the tab is used, as its slots may take the same mutex.
        QMutexLocker locker(&model->mutex());
        // Index 0 makes the drive in the table's first row the one in use.
        model->m_curSavePathInfoIndex = 0;
    }
    // Only the path column opens a chooser.
    tab.OnDiskItemDoubleClick(table->item(1, 0));
    tab.OnDiskItemDoubleClick(table->item(1, 2));
    QVERIFY(!table->cellWidget(1, 1));
    // The drive in use.
    tab.OnDiskItemDoubleClick(table->item(0, 1));
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1250)));
    QVERIFY(!table->cellWidget(0, 1));
    closeNotes();
    // Local playback open.
    model->m_localPlaybackOpen = 1;
    tab.OnDiskItemDoubleClick(table->item(1, 1));
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1249)));
    QVERIFY(!table->cellWidget(1, 1));
    // Put back at once, or the double click below would be refused for playback again.
    model->m_localPlaybackOpen = 0;
    closeNotes();
    // Another drive: a chooser starting at its folder.
    tab.OnDiskItemDoubleClick(table->item(1, 1));
    auto* chooser = qobject_cast<KvFileComboBox*>(table->cellWidget(1, 1));
    QVERIFY(chooser);
    QCOMPARE(chooser->currentText(), table->item(1, 1)->text());
    QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
    // A folder picked for the drive in use is still refused at Save, and nothing is stored.
    table->item(0, 1)->setText(QStringLiteral("/nowhere/at/all"));
    KVAppSettings::setValue(QStringLiteral("localRecord/durationDays"), 30);
    // 12 is a valid number of days. That the setting stays at 30 shows that the refused folder
    // stops the whole save, not just its own part.
    tab.daysEdit()->setText(QStringLiteral("12"));
    tab.saveButton()->click();
    QTRY_VERIFY(noteTexts().contains(KVLanguage::text(1250)));
    QCOMPARE(KVAppSettings::value(QStringLiteral("localRecord/durationDays")).toInt(), 30);
    {
        QMutexLocker locker(&model->mutex());
        QVERIFY(model->m_savePathInfos.at(0)->path != QStringLiteral("/nowhere/at/all"));
        // Back to no drive in use, for the tests that follow.
        model->m_curSavePathInfoIndex = -1;
    }
}

// Follows a chosen folder from the table through Save into the model, the disk and the settings,
// then tries one that cannot be created. Drive 0 is in use throughout, so the change is made on
// drive 1.
void tst_LocalRecordPage::chosenFolderIsAppliedAtSaveAndKept()
{
    KVTreeModel* model = KVTreeModel::instance();
    {
        QMutexLocker locker(&model->mutex());
        model->m_curSavePathInfoIndex = 0;
    }
    QTemporaryDir elsewhere;
    // The new folder gets a volume of its own, as the fake storage has to know the place that Save
    // is about to use.
    m_storage->setVolume(elsewhere.path(), 40960, 20000);
    // The drives' save folder is a subfolder: for a chosen folder /a, Save uses /a/ followed by
    // saveFolderName().
    const QString expected = elsewhere.path() + QLatin1Char('/') + KVTreeModel::saveFolderName();
    {
        Widget_local_record_RunningInfo tab;
        tab.show();
        QTableWidget* table = tab.diskTable();
        tab.OnDiskItemDoubleClick(table->item(1, 1));
        auto* chooser = qobject_cast<KvFileComboBox*>(table->cellWidget(1, 1));
        QVERIFY(chooser);
        table->setCurrentCell(1, 1);
        // As the chooser does when a folder is picked.
        chooser->insertItem(0, elsewhere.path());
        chooser->setCurrentIndex(0);
        // Picking changes only the text in the table. The model takes the path over at Save, which
        // also closes the chooser.
        QCOMPARE(table->item(1, 1)->text(), elsewhere.path());
        tab.saveButton()->click();
        QTRY_VERIFY(noteTexts().contains(KVLanguage::text(840)));
        QVERIFY(!table->cellWidget(1, 1));
    }
    // Save creates the subfolder; the test made only its parent.
    QVERIFY(QFileInfo(expected).isDir());
    {
        QMutexLocker locker(&model->mutex());
        QCOMPARE(model->m_savePathInfos.at(1)->path, expected);
        QCOMPARE(model->m_savePathInfos.at(1)->flag, int(SavePathInfo::Usable));
        // Changing drive 1 must not move the drive in use away from 0.
        QCOMPARE(model->m_curSavePathInfoIndex, 0);
    }
    // A restart finds it in the settings.
    KVTreeModel restarted;
    {
        QMutexLocker locker(&restarted.mutex());
        bool found = false;
        for (const SavePathInfo* info : std::as_const(restarted.m_savePathInfos))
            found = found || info->path == expected;
        QVERIFY(found);
    }
    // A folder that cannot be made is told and changes nothing.
    {
        Widget_local_record_RunningInfo tab;
        QTableWidget* table = tab.diskTable();
        // A plain file takes the place of a folder, so no subfolder can be created below it on any
        // platform or with any permissions.
        QFile blocker(elsewhere.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        table->item(1, 1)->setText(blocker.fileName());
        closeNotes();
        tab.saveButton()->click();
        // Text 533 may be only part of what is shown, so the labels are joined and searched for it
        // without its outer blanks.
        QTRY_VERIFY(noteTexts().join(QString()).contains(KVLanguage::text(533).trimmed()));
        // Taken after the click, because Save may need the mutex itself. As the last local
        // declared, the locker is also destroyed first, so the tab is torn down without the lock
        // held.
        QMutexLocker locker(&model->mutex());
        QCOMPARE(model->m_savePathInfos.at(1)->path, expected);
        model->m_curSavePathInfoIndex = -1;
    }
}

void tst_LocalRecordPage::containerSwitchesThePages()
{
    QWidget host;
    // Made with new because host, as its parent, deletes it.
    auto* page = new Widhet_Local_record_ScheAndMng(&host);
    host.resize(900, 700);
    host.show();
    QCOMPARE(page->objectName(), QStringLiteral("LocalRecordScheAndMng"));
    QCOMPARE(page->parentWindow(), &host);
    QVERIFY(page->managementTab()->isVisible());
    QVERIFY(!page->schedulePage()->isVisible());
    page->scheduleButton()->click();
    // The second click is deliberate: pressing the button of the page already shown must keep that
    // page and not switch back.
    page->scheduleButton()->click();
    QVERIFY(page->schedulePage()->isVisible());
    QVERIFY(!page->managementTab()->isVisible());
    page->managementButton()->click();
    QVERIFY(page->managementTab()->isVisible());
    QVERIFY(!page->schedulePage()->isVisible());
    QWidget other;
    page->setParentWindow(&other);
    QCOMPARE(page->parentWindow(), &other);
    QCOMPARE(page->managementButton()->text(), KVLanguage::text(1283));
    QCOMPARE(page->scheduleButton()->text(), KVLanguage::text(1284));
}

// Saves a picture of each page to the test home folder for viewing by eye. Only the grabbing and
// saving are checked; the pictures are not compared with anything.
void tst_LocalRecordPage::screenshot()
{
    Widhet_Local_record_ScheAndMng page;
    page.resize(1000, 760);
    page.show();
    // Waits until the window system has really shown the window, so that the layout is complete
    // before the first picture.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.scheduleButton()->click();
    Widget_local_record_schedule* schedule = page.schedulePage();
    schedule->weekDayBox(0)->setChecked(true);
    schedule->weekDayBox(4)->setChecked(true);
    QBitArray mask(48);
    // Fills cells 16 to 35, 20 of the 48, for the two checked days: boxes 0 and 4 belong to
    // editors 1 and 5.
    for (int cell = 16; cell < 36; ++cell)
        mask.setBit(cell);
    schedule->dayEditor(1)->setSchedule(mask);
    schedule->dayEditor(5)->setSchedule(mask);
    // Lets pending events run, so the bars are repainted with their masks before the grab.
    QTest::qWait(0);
    const QString dir = KvTest::homePath();
    QVERIFY(page.grab().save(QDir(dir).absoluteFilePath(QStringLiteral("localrecord-schedule.png"))));
    page.managementButton()->click();
    QTest::qWait(0);
    QVERIFY(page.grab().save(QDir(dir).absoluteFilePath(QStringLiteral("localrecord-management.png"))));
}

// Creates the QApplication that widgets need and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(tst_LocalRecordPage)
#include "tst_localrecordpage.moc"
