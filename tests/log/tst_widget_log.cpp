/*
 * Drives the log page as a user would, through its combos, buttons, Enter key and file chooser,
 * and checks the resulting table, filter states, notes, files and stored log entries. The tests
 * share one fixture: init fills a fresh database with a few operation-log rows, creates the
 * services, installs a fake source of users and rights and then builds the page, in that order,
 * and cleanup takes them down with the page first. Choices go through choose() and searches
 * through search(), so the page's own handlers run. Tests that need another right or a parent
 * replace the page themselves.
 */
#include "log/kvlog.h"
#include "log/kvlogbackup.h"
#include "log/kvlogpageusers.h"
#include "log/kvlogsmodel.h"
#include "log/kvlogstruct.h"
#include "log/widget_log.h"
#include "logtestdb.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "kvtestsupport.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvdatetimeedit.h"
#include "widgets/model_msghelper.h"

#include <QAbstractItemModelTester>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Binds the values to the statement's ? marks in order and returns the new row's id. A statement
// that fails gives -1, so callers test for a result above 0.
qint64 insert(const QString& statement, const QVariantList& values)
{
    KVDatabase db;
    QSqlQuery query(db);
    if (!query.prepare(statement))
        return -1;
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

// An id of 0 or less stands for "no object" and becomes a typed null, which stores NULL in the
// column and not the number 0.
QVariant idOrNull(qint64 id)
{
    return id > 0 ? QVariant(id) : QVariant(QMetaType::fromType<qint64>());
}

// An operation-log row of today at that time.
void operationLog(qint64 user, const LogTestDb::Tree& at, int logType, const QString& time)
{
    // "10:00:00" becomes today's date, a space and 10:00:00. Rows of today fall inside the range
    // the page starts with, 00:00:00 to 23:59:59, so the tests find them without touching the
    // dates.
    const QString happenTime = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd ")) + time;
    // QVERIFY returns from this function alone; a failed insert marks the test as failed, but the
    // caller runs on.
    QVERIFY(insert(QStringLiteral("INSERT INTO TOperationLog(UserID, GroupID, GroupDeviceID, GroupChannelID, "
                                  "HappenTime, LogType, Content, Comment) VALUES(?, ?, ?, ?, ?, ?, 1, '')"),
                { user, idOrNull(at.group), idOrNull(at.groupDevice), idOrNull(at.groupChannel), happenTime,
                    logType })
        > 0);
}

// The users and rights the page sees, under the test's control.
class FakeUsers : public QObject, public KVLogPageUsers
{
    Q_OBJECT

public:
    // Tests edit the list after the page has read it, to make a choice in the page go stale.
    QList<User> list;
    // Setting this tells the page nothing. A page that already exists hears of it when the test
    // emits curUserChanged.
    bool right = true;

    QList<User> users() const override { return list; }
    bool canLogOP() const override { return right; }
    QMetaObject::Connection onCurUserChanged(QObject* context, std::function<void()> changed) override
    {
        // With context as the receiver, Qt drops the connection when that object is destroyed, so
        // changed is not called for a page that is gone.
        return connect(this, &FakeUsers::curUserChanged, context, std::move(changed));
    }

Q_SIGNALS:
    void curUserChanged();
};

// A parent that counts the key presses its child passes on.
class KeyCounter : public QWidget
{
public:
    int presses = 0;

protected:
    // Does not call the base class, so the event stays accepted and goes no further up.
    void keyPressEvent(QKeyEvent*) override { ++presses; }
};

// Runs action on the file dialog of the next modal shell, once.
void onNextChooser(std::function<void(QFileDialog*)> action)
{
    // Has to be armed before the click that opens the chooser. The tests look at the outcome as
    // soon as click() returns, so the dialog runs inside the click and this timer fires in the
    // dialog's event loop. The timer has no parent and deletes itself once it has found its
    // dialog.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        auto* dialog = shell ? shell->findChild<QFileDialog*>() : nullptr;
        // No chooser on screen yet: leave the timer running and look again 10 ms later.
        if (!dialog || !shell->isVisible())
            return;
        // Stopped before the action, so that events handled during the action cannot start it a
        // second time. The deletion is deferred because this code runs from the timer's own
        // signal.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

// Matches part of a label's text, so a note may say more than the text looked for. It looks once;
// a test that expects a note to appear polls it with QTRY_VERIFY.
bool noteShows(const QString& text)
{
    const QList<QWidget*> notes = KvTest::visibleNotes();
    for (QWidget* note : notes) {
        const QList<QLabel*> labels = note->findChildren<QLabel*>();
        for (const QLabel* label : labels) {
            if (label->text().contains(text))
                return true;
        }
    }
    return false;
}

// The texts in index order, so a comparison also checks the order and the "all" entry at index 0.
QStringList items(const QComboBox* combo)
{
    QStringList result;
    for (int item = 0; item < combo->count(); ++item)
        result << combo->itemText(item);
    return result;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the test of that name once per row,
// with init and cleanup around each run. Rows therefore do not see each other's database or page.
class tst_Widget_Log : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithAlarmKindAllEntriesAndToday();
    void rightsStepEnablesFilters_data();
    void rightsStepEnablesFilters();
    void logKindResetsObjectFilters_data();
    void logKindResetsObjectFilters();
    void minorTypeFlagsEnableObjectFilters_data();
    void minorTypeFlagsEnableObjectFilters();
    void groupChoiceCascadesToDevicesAndChannels();
    void searchFiltersByObjectsAndSetsBackup();
    void staleChoicesGiveEmptyTable_data();
    void staleChoicesGiveEmptyTable();
    void enterSearchesOnlyWithRightAndGoesOn_data();
    void enterSearchesOnlyWithRightAndGoesOn();
    void backupThroughChooserWritesChosenName_data();
    void backupThroughChooserWritesChosenName();
    void viewBackupShowsRowsAndKeepsFilters();
    void backupThatCannotBeOpenedIsReported();
    void damagedBackupShowsWhatWasReadAndSaysSo();
    void saveScreenshot();

private:
    KvComboBox* combo(const char* name) const;
    void choose(const char* comboName, int index);
    void choose(const char* comboName, const QString& text);
    void search();
    QPushButton* button(int text) const;
    int searchEntries() const;

    // Members are destroyed in reverse order, so the page goes before the users and the locator,
    // the same order cleanup uses.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<FakeUsers> m_users;
    std::unique_ptr<Widget_Log> m_page;
    // Lives as long as the test object, across the tests, so each test that writes here uses file
    // names of its own.
    QTemporaryDir m_dir;
    // The user on whose behalf KVLog writes entries during a test. It owns none of the rows that
    // init inserts, which keeps the searches' own entries apart from alice's and bob's.
    qint64 m_root = 0;
    LogTestDb::Tree m_alice;
    LogTestDb::Tree m_bob;
};

// Looks the combo up by object name, so renaming a widget in the page breaks the tests. The result
// is null when there is no such combo.
KvComboBox* tst_Widget_Log::combo(const char* name) const
{
    return m_page->findChild<KvComboBox*>(QLatin1String(name));
}

// Finds a button by its shown text, given as a language text number, and returns the first match
// or null. It depends on the language file loaded in initTestCase.
QPushButton* tst_Widget_Log::button(int text) const
{
    const QList<QPushButton*> buttons = m_page->findChildren<QPushButton*>();
    for (QPushButton* candidate : buttons) {
        if (candidate->text() == KVLanguage::text(text))
            return candidate;
    }
    return nullptr;
}

// The page's own log-search entries stored so far.
int tst_Widget_Log::searchEntries() const
{
    // init inserts the types 3, 1, 3 and 16, so a row of type 14 can come only from a search made
    // during the test. A query that fails gives -1.
    KVDatabase db;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM TOperationLog WHERE LogType = 14")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// As the user does it: the combo shows the entry and says it was activated.
void tst_Widget_Log::choose(const char* comboName, int index)
{
    KvComboBox* box = combo(comboName);
    QVERIFY(box);
    QVERIFY2(index < box->count(), comboName);
    box->setCurrentIndex(index);
    // QComboBox emits activated for user input but not for setCurrentIndex, so the signal is sent
    // by hand. It is also sent when the index was current already; staleChoicesGiveEmptyTable
    // counts on that when it picks the Operation kind again to reset the object filters.
    Q_EMIT box->activated(index);
}

void tst_Widget_Log::choose(const char* comboName, const QString& text)
{
    KvComboBox* box = combo(comboName);
    QVERIFY(box);
    // findText matches the whole text and case by default, so "alice-g" does not hit "alice-gd". A
    // missing entry gives -1 and fails with the text as the message.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    choose(comboName, index);
}

void tst_Widget_Log::search()
{
    QPushButton* searchButton = button(1011);
    QVERIFY(searchButton);
    // click() does nothing on a disabled button, so this searches only while the page allows it.
    searchButton->click();
}

void tst_Widget_Log::initTestCase()
{
    QString error;
    QVERIFY2(LogTestDb::setUp(&error), qPrintable(error));
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
    // One known text shows that the language file was really loaded. Later checks compare the page
    // with KVLanguage::text itself and might not notice a missing file.
    QCOMPARE(KVLanguage::text(1011), QStringLiteral("Search"));
    QVERIFY(m_dir.isValid());
}

void tst_Widget_Log::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    m_root = insert(QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('root', '', 0)"), {});
    QVERIFY(m_root > 0);
    m_alice = LogTestDb::insertTree(QStringLiteral("alice"));
    m_bob = LogTestDb::insertTree(QStringLiteral("bob"));
    // The lambda copies the id rather than capturing this, so the source does not depend on the
    // test object. cleanup replaces it with an empty one.
    const qint64 root = m_root;
    KVLog::setCurrentUserIdSource([root]() -> std::optional<qint64> { return root; });

    operationLog(m_alice.user, m_alice, 3, QStringLiteral("10:00:00")); // live view on alice-ch
    LogTestDb::Tree aliceDevice = m_alice;
    // A channel id of 0 is stored as NULL by idOrNull, which makes this a row about the device
    // alone.
    aliceDevice.groupChannel = 0;
    operationLog(m_alice.user, aliceDevice, 1, QStringLiteral("10:05:00")); // device, on alice-gd
    operationLog(m_bob.user, m_bob, 3, QStringLiteral("11:00:00"));
    // The empty tree leaves out group, device and channel, so this row can be found by user but
    // not by object.
    operationLog(m_bob.user, {}, 16, QStringLiteral("12:00:00"));

    // Registrations come before the locator that creates the services, and the trees are in the
    // database before that, since the group names the tests choose come from them.
    Model_ServiceLocator::clearRegistrations();
    Model_MsgHelper::registerService();
    KVGroupsModel::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::groupsModel());

    m_users = std::make_unique<FakeUsers>();
    m_users->list = { { m_root, QStringLiteral("root") }, { m_alice.user, QStringLiteral("alice") },
        { m_bob.user, QStringLiteral("bob") } };
    // Must precede the page, whose user combo is expected to hold these names right after
    // construction. The test keeps ownership of the object.
    KVLogPageUsers::install(m_users.get());
    m_page = std::make_unique<Widget_Log>();
    // Checks the model's signals and indexes as its contents change and fails the test on a
    // breach. It is a child of this page, so pages that a test builds itself run without it.
    new QAbstractItemModelTester(m_page->logsModel(), m_page.get());
}

void tst_Widget_Log::cleanup()
{
    // The page goes first because it uses both the users and the services. The installed pointer
    // is cleared before FakeUsers is deleted, so it does not dangle.
    m_page.reset();
    KVLogPageUsers::install(nullptr);
    m_users.reset();
    m_locator.reset();
    Model_ServiceLocator::clearRegistrations();
    KVLog::setCurrentUserIdSource({});
}

void tst_Widget_Log::startsWithAlarmKindAllEntriesAndToday()
{
    QCOMPARE(combo("m_pCbLogType")->currentIndex(), 0);
    QCOMPARE(items(combo("m_pCbLogType")),
        (QStringList { KVLanguage::text(1014), KVLanguage::text(1015), KVLanguage::text(1016) }));
    QCOMPARE(items(combo("m_pCbMinorType")), logTypeNames(KVLogKind_Alarm));
    QCOMPARE(combo("m_pCbMinorType")->currentText(), KVLanguage::text(1626));
    QCOMPARE(items(combo("m_pCbUserName")),
        (QStringList { KVLanguage::text(1017), QStringLiteral("root"), QStringLiteral("alice"),
            QStringLiteral("bob") }));
    QCOMPARE(items(combo("m_pCbGroup")).first(), KVLanguage::text(1018));
    QVERIFY(items(combo("m_pCbGroup")).contains(QStringLiteral("alice-g")));
    // With no group chosen there is nothing to list, so devices and channels offer just their
    // "all" entry and stay disabled.
    QCOMPARE(items(combo("m_pCbGroupDevice")), QStringList { KVLanguage::text(1019) });
    QCOMPARE(items(combo("m_pCbGroupChannel")), QStringList { KVLanguage::text(1020) });
    QVERIFY(!combo("m_pCbGroupDevice")->isEnabled());
    QVERIFY(!combo("m_pCbGroupChannel")->isEnabled());
    const QDate today = QDate::currentDate();
    QCOMPARE(m_page->findChild<KvDateTimeEdit*>(QStringLiteral("m_pDateStart"))->dateTime(),
        QDateTime(today, QTime(0, 0, 0)));
    QCOMPARE(m_page->findChild<KvDateTimeEdit*>(QStringLiteral("m_pDateEnd"))->dateTime(),
        QDateTime(today, QTime(23, 59, 59)));
    QCOMPARE(m_page->logsModel()->rowCount(), 0);
    QVERIFY(!button(1012)->isEnabled());
    QCOMPARE(button(1012)->objectName(), QStringLiteral("pushbutton"));
    QCOMPARE(button(1013)->objectName(), QStringLiteral("m_pBtnImport"));
}

void tst_Widget_Log::rightsStepEnablesFilters_data()
{
    QTest::addColumn<bool>("rightAtStart");
    QTest::addColumn<bool>("rightAfterChange");

    QTest::newRow("gains the right") << false << true;
    QTest::newRow("loses the right") << true << false;
}

void tst_Widget_Log::rightsStepEnablesFilters()
{
    QFETCH(bool, rightAtStart);
    QFETCH(bool, rightAfterChange);

    const QList<const char*> filters = { "m_pCbLogType", "m_pCbMinorType", "m_pCbUserName", "m_pCbGroup" };
    // Set before the page is built, so that the first pass of the loop sees it as the starting
    // state and not as a change.
    m_users->right = rightAtStart;
    m_page = std::make_unique<Widget_Log>();
    // The first pass checks the starting right and then switches it; the second checks the result.
    // For "loses the right", the first pass searches and turns Backup on, and the second finds it
    // off along with the filters.
    for (bool right : { rightAtStart, rightAfterChange }) {
        for (const char* name : filters)
            QVERIFY2(combo(name)->isEnabled() == right, name);
        QCOMPARE(m_page->findChild<KvDateTimeEdit*>(QStringLiteral("m_pDateStart"))->isEnabled(), right);
        QCOMPARE(m_page->findChild<KvDateTimeEdit*>(QStringLiteral("m_pDateEnd"))->isEnabled(), right);
        QCOMPARE(button(1011)->isEnabled(), right);
        QCOMPARE(button(1013)->isEnabled(), right);
        QVERIFY(!button(1012)->isEnabled());
        QVERIFY(!combo("m_pCbGroupDevice")->isEnabled());
        QVERIFY(!combo("m_pCbGroupChannel")->isEnabled());

        if (right) {
            // Rows found enable Backup; the next change of user disables it again.
            choose("m_pCbLogType", KVLogKind_Operation);
            search();
            QVERIFY(m_page->logsModel()->rowCount() > 0);
            QVERIFY(button(1012)->isEnabled());
        }
        m_users->right = rightAfterChange;
        Q_EMIT m_users->curUserChanged();
    }
}

void tst_Widget_Log::logKindResetsObjectFilters_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("groupEnabled");

    QTest::newRow("alarm") << int(KVLogKind_Alarm) << true;
    QTest::newRow("operation") << int(KVLogKind_Operation) << true;
    QTest::newRow("system") << int(KVLogKind_System) << false;
}

void tst_Widget_Log::logKindResetsObjectFilters()
{
    QFETCH(int, kind);
    QFETCH(bool, groupEnabled);

    // Begin with as much chosen as possible, so that index 0 and the disabled combos further down
    // can only come from the change of kind.
    choose("m_pCbLogType", KVLogKind_Operation);
    choose("m_pCbMinorType", 3); // live view: all three object filters
    choose("m_pCbGroup", QStringLiteral("alice-g"));
    choose("m_pCbGroupDevice", QStringLiteral("alice-gd"));
    QVERIFY(combo("m_pCbGroupChannel")->isEnabled());

    choose("m_pCbLogType", kind);
    QCOMPARE(items(combo("m_pCbMinorType")), logTypeNames(kind));
    QCOMPARE(combo("m_pCbMinorType")->currentIndex(), 0);
    QCOMPARE(combo("m_pCbGroup")->isEnabled(), groupEnabled);
    for (const char* name : { "m_pCbGroup", "m_pCbGroupDevice", "m_pCbGroupChannel" })
        QVERIFY2(combo(name)->currentIndex() == 0, name);
    QVERIFY(!combo("m_pCbGroupDevice")->isEnabled());
    QVERIFY(!combo("m_pCbGroupChannel")->isEnabled());
    // The items stay for a later minor type to use.
    QCOMPARE(items(combo("m_pCbGroupDevice")),
        (QStringList { KVLanguage::text(1019), QStringLiteral("alice-gd") }));
}

void tst_Widget_Log::minorTypeFlagsEnableObjectFilters_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("typeIndex");
    // In the order group, device, channel.
    QTest::addColumn<QList<bool>>("enabled");

    // The number in brackets is the flag value: 1 for group, 2 for device and 4 for channel, added
    // up. Live view has 7 and so uses all three filters.
    QTest::newRow("operation, all types (1)")
        << int(KVLogKind_Operation) << 0 << QList<bool> { true, false, false };
    QTest::newRow("operation, device (3)")
        << int(KVLogKind_Operation) << 1 << QList<bool> { true, true, false };
    QTest::newRow("operation, live view (7)")
        << int(KVLogKind_Operation) << 3 << QList<bool> { true, true, true };
    QTest::newRow("system, login (0)") << int(KVLogKind_System) << 1 << QList<bool> { false, false, false };
}

void tst_Widget_Log::minorTypeFlagsEnableObjectFilters()
{
    QFETCH(int, kind);
    QFETCH(int, typeIndex);
    QFETCH(QList<bool>, enabled);

    // Ties the table of this test to the flags the page works from. Shifts bind tighter than |, so
    // { true, true, false } gives 1 | 2 | 0 = 3.
    QCOMPARE(quint8(enabled[0] | enabled[1] << 1 | enabled[2] << 2), logTypeFilterFlags(kind, typeIndex));
    // Start from every object chosen, then pick the kind and the minor type.
    choose("m_pCbLogType", KVLogKind_Operation);
    choose("m_pCbMinorType", 3);
    choose("m_pCbGroup", QStringLiteral("alice-g"));
    choose("m_pCbGroupDevice", QStringLiteral("alice-gd"));
    choose("m_pCbGroupChannel", QStringLiteral("alice-ch"));
    // Choosing a kind resets the object filters, even when it is the current one. It is skipped
    // for Operation so that the minor type alone has to clear what it does not use.
    if (kind != KVLogKind_Operation)
        choose("m_pCbLogType", kind);
    choose("m_pCbMinorType", typeIndex);

    const char* names[] = { "m_pCbGroup", "m_pCbGroupDevice", "m_pCbGroupChannel" };
    for (int level = 0; level < 3; ++level) {
        QVERIFY2(combo(names[level])->isEnabled() == enabled[level], names[level]);
        // A filter that is switched off must also return to "all", otherwise an object the user
        // can no longer change would still narrow the search.
        if (!enabled[level])
            QVERIFY2(combo(names[level])->currentIndex() == 0, names[level]);
    }
}

void tst_Widget_Log::groupChoiceCascadesToDevicesAndChannels()
{
    choose("m_pCbLogType", KVLogKind_Operation);
    choose("m_pCbMinorType", 3);
    choose("m_pCbGroup", QStringLiteral("alice-g"));
    QCOMPARE(items(combo("m_pCbGroupDevice")),
        (QStringList { KVLanguage::text(1019), QStringLiteral("alice-gd") }));
    // The channel list follows the device choice, and the device is still at "all" here.
    QCOMPARE(items(combo("m_pCbGroupChannel")), QStringList { KVLanguage::text(1020) });
    choose("m_pCbGroupDevice", QStringLiteral("alice-gd"));
    QCOMPARE(items(combo("m_pCbGroupChannel")),
        (QStringList { KVLanguage::text(1020), QStringLiteral("alice-ch") }));

    choose("m_pCbGroup", QStringLiteral("bob-g"));
    QCOMPARE(
        items(combo("m_pCbGroupDevice")), (QStringList { KVLanguage::text(1019), QStringLiteral("bob-gd") }));
    // The new group also discards the channels of alice-gd, two levels down.
    QCOMPARE(items(combo("m_pCbGroupChannel")), QStringList { KVLanguage::text(1020) });

    choose("m_pCbGroup", 0);
    QCOMPARE(items(combo("m_pCbGroupDevice")), QStringList { KVLanguage::text(1019) });
    QCOMPARE(items(combo("m_pCbGroupChannel")), QStringList { KVLanguage::text(1020) });
}

void tst_Widget_Log::searchFiltersByObjectsAndSetsBackup()
{
    choose("m_pCbLogType", KVLogKind_Operation);
    choose("m_pCbMinorType", 3);
    choose("m_pCbGroup", QStringLiteral("alice-g"));
    choose("m_pCbGroupDevice", QStringLiteral("alice-gd"));
    choose("m_pCbGroupChannel", QStringLiteral("alice-ch"));
    search();
    KVLogsModel* model = m_page->logsModel();
    // Two rows have type 3, alice's at 10:00:00 and bob's at 11:00:00; the object filters leave
    // alice's.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->logAt(0)->UserName, QStringLiteral("alice"));
    QCOMPARE(model->logAt(0)->GroupChannelName, QStringLiteral("alice-ch"));
    QVERIFY(button(1012)->isEnabled());

    // The device type leaves the channel filter off: the device-level row of alice-gd.
    choose("m_pCbMinorType", 1);
    QCOMPARE(combo("m_pCbGroupChannel")->currentIndex(), 0);
    search();
    // The 10:05:00 row, the one row of type 1.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->logAt(0)->GroupDeviceName, QStringLiteral("alice-gd"));
    QVERIFY(model->logAt(0)->GroupChannelName.isEmpty());

    // By user, every type: bob's two rows.
    choose("m_pCbMinorType", 0);
    choose("m_pCbGroup", 0);
    choose("m_pCbUserName", QStringLiteral("bob"));
    search();
    // The rows of 11:00:00 and 12:00:00. The entries written by the searches themselves belong to
    // root, so the user filter keeps them out.
    QCOMPARE(model->rowCount(), 2);

    // Nothing found disables Backup.
    choose("m_pCbLogType", KVLogKind_System);
    search();
    // init writes to TOperationLog alone, so the System kind has nothing to find.
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!button(1012)->isEnabled());
}

void tst_Widget_Log::staleChoicesGiveEmptyTable_data()
{
    QTest::addColumn<QString>("stale");

    QTest::newRow("user renamed") << "user";
    QTest::newRow("group renamed") << "group";
    QTest::newRow("device renamed") << "device";
    QTest::newRow("device chosen under all groups") << "orphan device";
}

void tst_Widget_Log::staleChoicesGiveEmptyTable()
{
    QFETCH(QString, stale);

    // A search with rows first, so that Backup is on.
    choose("m_pCbLogType", KVLogKind_Operation);
    search();
    QVERIFY(m_page->logsModel()->rowCount() > 0);
    QVERIFY(button(1012)->isEnabled());

    choose("m_pCbMinorType", 1); // device: group and group device filters
    KVGroup* aliceGroup = nullptr;
    // Taken from the live model, because the rename below has to hit the object the page will look
    // up.
    for (KVGroup* group : Model_ServiceLocator::groupsModel()->groups()) {
        if (group->Name == QLatin1String("alice-g"))
            aliceGroup = group;
    }
    QVERIFY(aliceGroup);
    if (stale == QLatin1String("user")) {
        choose("m_pCbUserName", QStringLiteral("alice"));
        // Index 1 is alice, after root. Without curUserChanged the combo goes on showing "alice",
        // a name the list no longer has.
        m_users->list[1].name = QStringLiteral("alice2");
    } else if (stale == QLatin1String("group")) {
        choose("m_pCbGroup", QStringLiteral("alice-g"));
        // A plain field write that announces nothing, so the combo keeps the old name.
        aliceGroup->Name = QStringLiteral("renamed");
    } else if (stale == QLatin1String("device")) {
        choose("m_pCbGroup", QStringLiteral("alice-g"));
        choose("m_pCbGroupDevice", QStringLiteral("alice-gd"));
        aliceGroup->groupDevices().first()->Name = QStringLiteral("renamed");
    } else {
        choose("m_pCbGroup", QStringLiteral("alice-g"));
        choose("m_pCbGroupDevice", QStringLiteral("alice-gd"));
        // A new kind puts the group back to all groups but keeps the device items.
        choose("m_pCbLogType", KVLogKind_Operation);
        choose("m_pCbMinorType", 1);
        // The device combo still lists alice-gd although no group is chosen, which leaves the
        // search without a group to find the device in.
        QCOMPARE(combo("m_pCbGroup")->currentIndex(), 0);
        QVERIFY(combo("m_pCbGroupDevice")->isEnabled());
        choose("m_pCbGroupDevice", QStringLiteral("alice-gd"));
    }
    search();
    QCOMPARE(m_page->logsModel()->rowCount(), 0);
    // A choice that cannot be resolved empties the table but leaves Backup as the earlier search
    // set it. This differs from a search that runs and finds nothing, which disables Backup.
    QVERIFY(button(1012)->isEnabled());
}

void tst_Widget_Log::enterSearchesOnlyWithRightAndGoesOn_data()
{
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("key");

    QTest::newRow("Return with the right") << true << int(Qt::Key_Return);
    QTest::newRow("Enter with the right") << true << int(Qt::Key_Enter);
    QTest::newRow("Return without the right") << false << int(Qt::Key_Return);
    QTest::newRow("Enter without the right") << false << int(Qt::Key_Enter);
}

void tst_Widget_Log::enterSearchesOnlyWithRightAndGoesOn()
{
    QFETCH(bool, right);
    QFETCH(int, key);

    KeyCounter parent;
    // As in the rights test, the right is set before the new page is built.
    m_users->right = right;
    m_page.reset(new Widget_Log(&parent));
    choose("m_pCbLogType", KVLogKind_Operation);
    const int entriesBefore = searchEntries();
    QTest::keyClick(m_page.get(), Qt::Key(key));
    QCOMPARE(searchEntries(), entriesBefore + (right ? 1 : 0));
    // The rows that init inserted are there to be found in both cases, so an empty table without
    // the right shows that no search ran.
    QCOMPARE(m_page->logsModel()->rowCount() > 0, right);
    // The page handles Enter and still passes it on, whether or not it searched.
    QCOMPARE(parent.presses, 1);
    // Any other key goes on as well.
    QTest::keyClick(m_page.get(), Qt::Key_A);
    QCOMPARE(parent.presses, 2);
    QCOMPARE(searchEntries(), entriesBefore + (right ? 1 : 0));
    // The page is a child of the local parent, whose destructor would delete it while m_page still
    // pointed to it. Deleting it here takes it off the parent first.
    m_page.reset();
}

void tst_Widget_Log::backupThroughChooserWritesChosenName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    QTest::newRow("without suffix") << "day"
                                    << "day.xml";
    QTest::newRow("with suffix") << "night.xml"
                                 << "night.xml";
}

void tst_Widget_Log::backupThroughChooserWritesChosenName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);

    choose("m_pCbLogType", KVLogKind_Operation);
    search();
    const int rows = m_page->logsModel()->rowCount();
    QVERIFY(rows > 0);
    const QDir dir(m_dir.path());
    // Capturing by reference works because the dialog opens and closes within the click below,
    // while these locals exist.
    onNextChooser([&](QFileDialog* dialog) {
        dialog->setDirectory(dir);
        dialog->selectFile(chosen);
        // QFileDialog declares accept() protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    button(1012)->click();
    QVERIFY(QFileInfo::exists(dir.filePath(written)));
    // The suffix is added only where it is missing: "day" becomes day.xml, but "night.xml" must
    // not turn into night.xml.xml.
    QVERIFY(!QFileInfo::exists(dir.filePath(written + QStringLiteral(".xml"))));
    // The file must not be readable by the group or by others.
    QCOMPARE(
        QFileInfo(dir.filePath(written)).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
        QFileDevice::Permissions());
    KVLogsModel reread;
    reread.setLogs({});
    const auto result = KVLogBackup::read(dir.filePath(written));
    QCOMPARE(result.status, KVLogBackup::ReadStatus::Read);
    QCOMPARE(result.logs.size(), rows);
    // The entries come back as plain pointers that belong to the caller.
    qDeleteAll(result.logs);
}

void tst_Widget_Log::viewBackupShowsRowsAndKeepsFilters()
{
    const QString path = m_dir.filePath(QStringLiteral("view.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Each entry leaves out some fields, so reading must cope with missing elements.
    file.write("<?xml version = '1.0' encoding='UTF-8'?>\n<Logs>\n"
               "<Log><HappenTime>2024-01-01 00:00:01</HappenTime><UserName>ann</UserName></Log>\n"
               "<Log><UserName>ben</UserName><GroupName>north</GroupName></Log>\n</Logs>\n");
    file.close();

    choose("m_pCbLogType", KVLogKind_Operation);
    choose("m_pCbMinorType", 3);
    choose("m_pCbGroup", QStringLiteral("alice-g"));
    QVERIFY(!button(1012)->isEnabled());
    // Starts with a value other than the expected one, so the check fails if the chooser never
    // ran.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    onNextChooser([&](QFileDialog* dialog) {
        mode = dialog->fileMode();
        dialog->setDirectory(m_dir.path());
        dialog->selectFile(QFileInfo(path).fileName());
        static_cast<QDialog*>(dialog)->accept();
    });
    button(1013)->click();
    QCOMPARE(mode, QFileDialog::ExistingFile);
    KVLogsModel* model = m_page->logsModel();
    QCOMPARE(model->rowCount(), 2);
    // Column 0 numbers the rows from 1; the file holds no such number. Columns 3 and 4 are the
    // user and the group name.
    QCOMPARE(model->data(model->index(0, 0)).toInt(), 1);
    QCOMPARE(model->data(model->index(1, 0)).toInt(), 2);
    QCOMPARE(model->data(model->index(0, 3)).toString(), QStringLiteral("ann"));
    QCOMPARE(model->data(model->index(1, 4)).toString(), QStringLiteral("north"));
    // Filters and Backup as they were.
    QVERIFY(!button(1012)->isEnabled());
    QCOMPARE(combo("m_pCbLogType")->currentIndex(), int(KVLogKind_Operation));
    QCOMPARE(combo("m_pCbMinorType")->currentIndex(), 3);
    QCOMPARE(combo("m_pCbGroup")->currentText(), QStringLiteral("alice-g"));
    // A search afterwards replaces the imported rows.
    choose("m_pCbGroup", 0);
    search();
    QVERIFY(model->rowCount() > 0);
    QVERIFY(model->logAt(0)->UserName != QLatin1String("ann"));
}

void tst_Widget_Log::backupThatCannotBeOpenedIsReported()
{
    // Makes sure the note is not already on screen, so that seeing it later is due to the failed
    // backup.
    QVERIFY(!noteShows(KVLanguage::text(1022)));
    // The folder does not exist, so the file cannot be created.
    QVERIFY(!m_page->backupTo(m_dir.filePath(QStringLiteral("missing/folder/logs.xml"))));
    QTRY_VERIFY(noteShows(KVLanguage::text(1022)));
}

void tst_Widget_Log::damagedBackupShowsWhatWasReadAndSaysSo()
{
    const QString path = m_dir.filePath(QStringLiteral("cut.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Cut off inside the third entry. The two complete ones must be shown, and the partial "cl"
    // must not become a row.
    file.write("<?xml version = '1.0' encoding='UTF-8'?>\n<Logs>\n"
               "<Log><UserName>ann</UserName></Log>\n<Log><UserName>ben</UserName></Log>\n"
               "<Log><UserName>cl");
    file.close();
    m_page->importFrom(path);
    QCOMPARE(m_page->logsModel()->rowCount(), 2);
    QTRY_VERIFY(noteShows(KVLanguage::text(9721)));
}

void tst_Widget_Log::saveScreenshot()
{
    const QString target = qEnvironmentVariable("KV_LOGPAGE_SHOT");
    // Takes a picture only on request; a normal run skips this test.
    if (target.isEmpty())
        QSKIP("KV_LOGPAGE_SHOT names no file");
    // Dressed as the program dresses it.
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    // Without the style sheet the picture is still taken, just unstyled.
    if (styleSheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    m_page = std::make_unique<Widget_Log>();
    choose("m_pCbLogType", KVLogKind_Operation);
    search();
    QVERIFY(m_page->logsModel()->rowCount() > 0);
    m_page->resize(1000, 520);
    m_page->show();
    // Waits until the window system has really shown the page before it is grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QVERIFY(m_page->grab().save(target));
}

// Creates a QApplication, which widgets need; the writer's test does without one.
QTEST_MAIN(tst_Widget_Log)
#include "tst_widget_log.moc"
