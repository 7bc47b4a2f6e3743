/*
 * Exercises the group tree view on a real model, database and device services, with simulated
 * recorders behind them. The adapter, services and two stored devices live for the whole run,
 * while groups, model and view are rebuilt before each test and data row. Tests name rows by paths
 * such as g0/d1/c2, call the view's drag, menu and edit methods, and compare the tree, the tables,
 * the signals and the popup notes. Edits open modal dialogs that block the caller, so a polling
 * timer that answers the dialog must be armed before the edit is started.
 */
#include "../devices/devicelistfixture.h"
#include "../widgets/raiseaftershowwatch.h"

#include "devicemanagement/groupview.h"
#include "devicemanagement/widget_device_group_input.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "log/kvlogdevicelistlog.h"
#include "log/kvlogtypes.h"
#include "log/kvlogwriter.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/qindicatorlinedelegate.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace DeviceListTest;

namespace {

// Addresses, ports and accounts have to agree with the devices stored in initTestCase(), or those
// devices would have no simulated recorder to log in to.
const QByteArray kFleet = R"({"recorders": [
  {"id": "nvr", "profile": "nvr", "channels": 4, "address": "10.6.0.1", "port": 9000,
   "accounts": [{"user": "admin", "password": "Nvr-pass1", "rights": "all"}]},
  {"id": "dvr", "profile": "older", "channels": 4, "address": "10.6.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]}
]})";

// The scheduled recorder as the tree and the view see it: which locks are held when a
// channel is taken from it.
class Recorder : public KVDeviceRecordHooks, public KVGroupTreeRecordService
{
public:
    // Registers the object under both interfaces, so the tree's calls reach this instance. The
    // destructor clears both pointers again, which means the object has to outlive the tree that
    // calls it.
    Recorder()
    {
        KVDeviceRecordHooks::setInstance(this);
        KVGroupTreeRecordService::install(this);
    }
    ~Recorder() override
    {
        KVDeviceRecordHooks::setInstance(nullptr);
        KVGroupTreeRecordService::install(nullptr);
    }
    void deviceLoggedIn(KVDevice*) override { }
    void deviceDisconnected(KVDevice*) override { }
    void stopDeviceRecords(KVDevice*) override { }
    QMutex* scheduleMutex() override { return &schedule; }
    QMutex* recorderMutex() override { return &recorder; }
    // A successful tryLock() proves that nobody held the mutex, so the caller had not locked it;
    // the lock is given back at once. The mutexes are not recursive, so the attempt also fails
    // when the calling thread itself is the holder, which is the expected case. One missing lock
    // out of the two is enough to set locksMissing, and it stays set for later channels.
    void dropChannel(KVGroupChannel*) override
    {
        ++dropped;
        const bool scheduleFree = schedule.tryLock();
        if (scheduleFree)
            schedule.unlock();
        const bool recorderFree = recorder.tryLock();
        if (recorderFree)
            recorder.unlock();
        if (scheduleFree || recorderFree)
            locksMissing = true;
    }
    void removeFromStrategy(KVLocalRecordStrategy*, KVGroupChannel*) override { }
    qint64 strategyId(const KVLocalRecordStrategy*) const override { return -1; }
    bool deleteAllSchedules() override { return true; }
    bool insertSchedule(qint64, qint64, bool, bool) override { return true; }
    void clearStrategies() override { }

    QMutex schedule;
    QMutex recorder;
    int dropped = 0;
    bool locksMissing = false;
};

// The view's own delegate with rows of a fixed odd height, whatever the style's fonts.
class OddRowDelegate : public QIndicatorLineDelegate
{
public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width still comes from the real delegate. A height of 27 leaves 13 pixel rows on
        // either side of the middle one.
        return { QIndicatorLineDelegate::sizeHint(option, index).width(), 27 };
    }
};

// Records which context menu the view would show.
class MenuView : public GroupView
{
public:
    using GroupView::GroupView;
    QStringList shownMenu;

protected:
    // Replaces the real popup, so the test is not blocked by an open menu. Separators are recorded
    // as "-", and the list is cleared first so that it holds the latest menu alone.
    void runMenu(QMenu* menu, const QPoint&) override
    {
        shownMenu.clear();
        for (QAction* action : menu->actions())
            shownMenu << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
};

// Runs act on the next dialog shell that opens, once act says it handled it. The returned
// timer is the caller's to delete when no such dialog may come.
std::unique_ptr<QTimer> onNextDialog(std::function<bool(Dialog_Base*)> act)
{
    // Polls every 5 ms, because the dialog does not exist yet when the caller arms the timer, and
    // its modal event loop is what later delivers the timeouts. If act returns false, as for a
    // dialog of another kind, polling goes on. A stopped timer therefore means that a dialog was
    // handled, and destroying the returned pointer ends the wait early.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, raw, [raw, act] {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        if (shell && act(shell))
            raw->stop();
    });
    timer->start();
    return timer;
}

// Types a name into the next name dialog and confirms it, or cancels it when name is null.
std::unique_ptr<QTimer> answerNextName(const QString* name, int* asked = nullptr)
{
    // The name is copied into the callback, so the caller's string need not outlive this call. The
    // `asked` pointer is kept as it is and must stay valid as long as the timer can fire.
    const QString typed = name ? *name : QString();
    const bool confirm = name != nullptr;
    return onNextDialog([typed, confirm, asked](Dialog_Base* shell) {
        auto* body = shell->findChild<Widget_Device_Group_Input*>();
        if (!body)
            return false;
        if (asked)
            ++*asked;
        if (confirm) {
            body->findChild<QLineEdit*>(QStringLiteral("lineedit"))->setText(typed);
            body->yes();
        } else {
            body->cancel();
        }
        return true;
    });
}

// Answers the next confirm box; *message gets the question it asked.
std::unique_ptr<QTimer> answerNextConfirm(bool yes, QString* message = nullptr, int* asked = nullptr)
{
    return onNextDialog([yes, message, asked](Dialog_Base* shell) {
        auto* box = shell->findChild<Widget_ConfirmBox*>();
        if (!box)
            return false;
        if (asked)
            ++*asked;
        if (message) {
            // The texts of all labels in the box are joined without a separator, so callers should
            // look for the question with contains() and not compare the whole string.
            for (const QLabel* label : box->findChildren<QLabel*>())
                *message += label->text();
        }
        if (yes)
            box->yesRequest();
        else
            box->cancelRequest();
        return true;
    });
}

// The texts of the popup notes on screen (a note's picture label has none).
QStringList notes()
{
    QStringList texts = shownNotes();
    texts.removeAll(QString());
    return texts;
}

// Reads the names from the table and not from the tree, so a test can tell whether an edit reached
// the database. OrderNum gives the order in which groups are shown.
QStringList storedGroupNames()
{
    KVDatabase db;
    QSqlQuery query(db);
    QStringList names;
    query.exec(QStringLiteral("SELECT Name FROM TGroup ORDER BY OrderNum"));
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// Stores the queued log records and counts the rows that say a device or a placement was
// changed.
int modifyLogs()
{
    KVLogWriter::instance()->wmQuit();
    return count(
        "SELECT COUNT(*) FROM TOperationLog WHERE LogType IN (?, ?) AND CAST(Content AS INTEGER) = ?",
        { int(KVOperationLogType_Device), int(KVOperationLogType_GroupDevice),
            int(KVOperationLogSubType_Modify) });
}

// The ID is 900 plus the type, which matches the TUser rows that initTestCase() inserts. A new
// user type in a test needs a row there as well.
void setUser(int type)
{
    auto* user = new KVUser;
    user->ID = 900 + type;
    user->Name = QStringLiteral("user%1").arg(type);
    user->Type = quint8(type);
    Model_ServiceLocator::setCurUser(user);
}

} // namespace

class tst_GroupView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rowHalves_data();
    void rowHalves();
    void groupDragAimsAtTheGroupOfTheRow_data();
    void groupDragAimsAtTheGroupOfTheRow();
    void deviceDragAims_data();
    void deviceDragAims();
    void channelDragStaysInItsPlacement_data();
    void channelDragStaysInItsPlacement();
    void dropMovesByTheHalfOfTheTargetRow_data();
    void dropMovesByTheHalfOfTheTargetRow();
    void contextMenuFollowsTheCurrentItem_data();
    void contextMenuFollowsTheCurrentItem();
    void expandGroupOpensItsDevices();
    void doubleClick_data();
    void doubleClick();
    void editingNeedsTheGroupRight_data();
    void editingNeedsTheGroupRight();
    void addGroupSelectsTheNewGroup();
    void renamedPlacementRenamesItsDevice();
    void refusedRenameLeavesTheDeviceName();
    void refusedDeviceRowKeepsEveryName_data();
    void refusedDeviceRowKeepsEveryName();
    void deleteAsksByBusinessAndHoldsTheScheduleLock_data();
    void deleteAsksByBusinessAndHoldsTheScheduleLock();
    void dialogsComeUpActive_data();
    void dialogsComeUpActive();
    // Not a check: writes a picture of the tree when KV_GROUPVIEW_SHOT names a file.
    void screenshot();

private:
    // Turns a path into a model index: "g0/d1/c2" is channel row 2 of placement row 1 of group row
    // 0.
    QModelIndex at(const QString& path) const;
    // y of a row's upper half, lower half or middle pixel row.
    int yIn(const QModelIndex& index, GroupView::RowHalf half) const;

    // Members are destroyed in reverse order, so even without cleanup() the view goes before its
    // model, and the model before the recorder it calls.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<KVGroupsModel> m_tree;
    std::unique_ptr<MenuView> m_view;
    // Database IDs of the two stored devices, -1 until initTestCase() has stored them.
    qint64 m_nvr = -1;
    qint64 m_dvr = -1;
};

void tst_GroupView::initTestCase()
{
    KvTest::setUpClient();
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
    // Set ahead of the adapter's initialisation, so that the value is already in the environment
    // when the adapter starts.
    qputenv("QKV_ADAPTER_DATA", QDir(KvTest::homePath()).filePath(QStringLiteral("recorders")).toLocal8Bit());
    QKVAdapterInit();
    QVERIFY2(KVAdapterControl::loadFleetJson(kFleet, &error), qPrintable(error));
    KVDevice::setReconnectDelay(-1);
    clearTables();
    m_nvr = storeDevice("NVR", "10.6.0.1", 9000, "admin", "Nvr-pass1", 4);
    m_dvr = storeDevice("DVR", "10.6.0.2", 9000, "admin", "Dvr-pass1", 4);

    KVUsersServices::registerServices();
    Model_MsgHelper::registerService();
    DevMsgDistributor::registerService();
    KVDevicesModel::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    // The services below are created with a user already logged in; init() puts the same user type
    // back before each test.
    setUser(KVUserType_Super);
    m_locator->createServices();
    // Renames are logged as the program logs them, for the users the tests log in.
    KVLogDeviceListLog::install();
    for (int type : { int(KVUserType_Super), int(KVUserType_Administrator), int(KVUserType_Operator) })
        QVERIFY(exec("INSERT INTO TUser(ID, Name, Password, Type, LoginTimes, LastLoginTime) "
                     "VALUES(?, ?, 'x', ?, 0, '')",
            { 900 + type, QStringLiteral("user%1").arg(type), type }));
    QVERIFY(Model_ServiceLocator::devicesModel());
    QVERIFY(Model_ServiceLocator::devMsgDistributor());
}

void tst_GroupView::cleanupTestCase()
{
    // Takes things down in the opposite order to initTestCase(): the services go first and the
    // adapter they were built on goes last.
    m_locator.reset();
    Model_ServiceLocator::setCurUser(nullptr);
    QKVAdapterRelease();
}

void tst_GroupView::init()
{
    setUser(KVUserType_Super);
    // The deletion test counts the whole channel table, so placements and channels have to
    // disappear together with their groups here.
    exec("DELETE FROM TGroup");
    // The rename tests change this device's name both in the table and in the live KVDevice, which
    // outlives the test, so both copies are put back.
    QVERIFY(exec("UPDATE TDevice SET Name = 'NVR' WHERE ID = ?", { m_nvr }));
    Model_ServiceLocator::devicesModel()->deviceById(m_nvr)->Name = QStringLiteral("NVR");
    // G0: NVR (4 channels), DVR (2); G1: DVR (3); G2: empty.
    const qint64 g0 = storeGroup("G0", 0);
    const qint64 g1 = storeGroup("G1", 1);
    storeGroup("G2", 2);
    storePlacement(g0, m_nvr, "NVR", 4);
    exec("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('DVR', ?, ?, 1)", { m_dvr, g0 });
    // The newest placement has the highest ID, which makes this the DVR row inserted just above;
    // its two channels are then attached to it.
    const qint64 dvrInG0 = count("SELECT MAX(ID) FROM TGroupDevice");
    for (int n = 0; n < 2; ++n)
        exec("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, OrderNum) VALUES(?, ?, ?, ?)",
            { QStringLiteral("DVR-%1").arg(n + 1), dvrInG0, n, n });
    storePlacement(g1, m_dvr, "DVR", 3);

    // The recorder is installed before the tree exists, so the tree has its hooks from the start.
    // cleanup() resets the three objects in reverse for the same reason.
    m_recorder = std::make_unique<Recorder>();
    m_tree = std::make_unique<KVGroupsModel>();
    // The tester watches the model's signals and indexes during the whole test and reports a
    // broken model contract as a test failure. The tree is its parent and deletes it.
    new QAbstractItemModelTester(
        m_tree.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_tree.get());
    m_view = std::make_unique<MenuView>();
    m_view->setModel(m_tree.get());
    m_view->resize(320, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Rows of odd height have a middle pixel row, which aims at nothing.
    auto* delegate = new OddRowDelegate;
    // setItemDelegate() does not take ownership, so the view is made the parent to have the
    // delegate deleted with it.
    delegate->setParent(m_view.get());
    m_view->setItemDelegate(delegate);
    // Forces a layout with the new row height now, since the tests read row rectangles right after
    // this. The comparison below confirms that the delegate is in effect.
    m_view->doItemsLayout();
    QCOMPARE(m_view->visualRect(at("g0")).height(), 27);
}

void tst_GroupView::cleanup()
{
    closeNotes();
    m_view.reset();
    m_tree.reset();
    m_recorder.reset();
}

// Walks down from the root, taking one row number per step. The letter in front of the number is
// skipped and serves the reader. Paths must name existing rows: an invalid index in the middle
// would act as the root, and the next step would count from the top level again.
QModelIndex tst_GroupView::at(const QString& path) const
{
    QModelIndex index;
    for (const QString& step : path.split(QLatin1Char('/')))
        index = m_tree->index(step.mid(1).toInt(), 0, index);
    return index;
}

// For a row with top 100 and height 27, whose bottom is 126, this gives 101 for the upper half,
// 125 for the lower half and 113 for the middle. The middle value is a true middle pixel row
// because the test delegate makes the height odd.
int tst_GroupView::yIn(const QModelIndex& index, GroupView::RowHalf half) const
{
    const QRect row = m_view->visualRect(index);
    switch (half) {
    case GroupView::RowHalf::Upper:
        return row.top() + 1;
    case GroupView::RowHalf::Lower:
        return row.bottom() - 1;
    case GroupView::RowHalf::Middle:
        return row.top() + row.height() / 2;
    }
    return -1;
}

// With height 25, offsets 0 to 11 are the upper half, 12 is the middle and 13 to 24 are the lower
// half. With height 24 there is no middle row, so 11 and 12 lie directly on either side of the
// border. Positions outside the row count towards the nearer half.
void tst_GroupView::rowHalves_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("half");
    const int upper = int(GroupView::RowHalf::Upper);
    const int lower = int(GroupView::RowHalf::Lower);
    const int middle = int(GroupView::RowHalf::Middle);
    QTest::newRow("odd: top pixel") << 25 << 0 << upper;
    QTest::newRow("odd: last of the upper half") << 25 << 11 << upper;
    QTest::newRow("odd: middle pixel row") << 25 << 12 << middle;
    QTest::newRow("odd: first of the lower half") << 25 << 13 << lower;
    QTest::newRow("odd: bottom pixel") << 25 << 24 << lower;
    QTest::newRow("even: last of the upper half") << 24 << 11 << upper;
    QTest::newRow("even: first of the lower half") << 24 << 12 << lower;
    QTest::newRow("pointer above the row") << 24 << -30 << upper;
    QTest::newRow("pointer below the row") << 24 << 60 << lower;
}

void tst_GroupView::rowHalves()
{
    QFETCH(int, height);
    QFETCH(int, offset);
    QFETCH(int, half);
    const QRect row(0, 100, 200, height);
    QCOMPARE(int(GroupView::rowHalf(row, row.top() + offset)), half);
}

// A dragged group can land beside another group and nowhere deeper, so whatever lies under the
// pointer is traced up to the group that contains it.
void tst_GroupView::groupDragAimsAtTheGroupOfTheRow_data()
{
    QTest::addColumn<QString>("under");
    QTest::addColumn<QString>("target");
    QTest::newRow("a group") << "g1"
                             << "g1";
    QTest::newRow("a placement") << "g1/d0"
                                 << "g1";
    QTest::newRow("a channel") << "g0/d1/c1"
                               << "g0";
}

void tst_GroupView::groupDragAimsAtTheGroupOfTheRow()
{
    QFETCH(QString, under);
    QFETCH(QString, target);
    m_view->expandAll();
    const QModelIndex underIndex = at(under);
    // Measured while the tree is still expanded; the call below closes the groups and moves the
    // rows, so the position would be different afterwards.
    const int y = yIn(underIndex, GroupView::RowHalf::Upper);
    // Starts as true so that the check below proves the call wrote false into it.
    bool stop = true;
    QCOMPARE(m_view->dropTargetFor(at("g2"), underIndex, y, &stop), at(target));
    QVERIFY(!stop);
    // The first move of a group drag closes every group.
    for (const QModelIndex& group : m_tree->allGroupIndexes())
        QVERIFY(!m_view->isExpanded(group));
}

void tst_GroupView::deviceDragAims_data()
{
    QTest::addColumn<QString>("under");
    QTest::addColumn<int>("half");
    QTest::addColumn<bool>("aboveCollapsed"); // the group above is closed after the pass
    QTest::addColumn<QString>("target"); // "" for no target
    const int upper = int(GroupView::RowHalf::Upper);
    const int lower = int(GroupView::RowHalf::Lower);
    const int middle = int(GroupView::RowHalf::Middle);
    // The upper half of a group row means the end of the group above it. With G0 open that is its
    // last placement, g0/d1; with G0 closed there is no visible placement to aim at, so the group
    // row itself is the target.
    QTest::newRow("upper half of a group below an open one") << "g1" << upper << false << "g0/d1";
    QTest::newRow("upper half of a group below a closed one") << "g1" << upper << true << "g1";
    QTest::newRow("upper half of a group below one with one placement") << "g2" << upper << false << "g1/d0";
    // There is no group above the first one, so this position has no target.
    QTest::newRow("upper half of the first group") << "g0" << upper << false << "";
    // The lower half of a group row means the start of that group: its first placement, or the
    // group itself if it has none, as in the next row.
    QTest::newRow("lower half of an open group") << "g0" << lower << false << "g0/d0";
    QTest::newRow("lower half of an empty group") << "g2" << lower << false << "g2";
    QTest::newRow("middle of a group") << "g1" << middle << false << "";
    QTest::newRow("upper half of the first placement") << "g0/d0" << upper << false << "g0/d0";
    QTest::newRow("upper half below a closed placement") << "g0/d1" << upper << false << "g0/d1";
    QTest::newRow("lower half of a placement") << "g0/d1" << lower << false << "g0/d1";
    QTest::newRow("a channel") << "g0/d0/c2" << upper << false << "g0/d0";
}

void tst_GroupView::deviceDragAims()
{
    QFETCH(QString, under);
    QFETCH(int, half);
    QFETCH(bool, aboveCollapsed);
    QFETCH(QString, target);
    m_view->collapseAll();
    m_view->expand(at("g0/d0"));
    // The first move of a device drag opens every group and closes every placement.
    m_view->dropTargetFor(at("g1/d0"), at("g1/d0"), 0);
    QVERIFY(m_view->isExpanded(at("g0")));
    QVERIFY(m_view->isExpanded(at("g1")));
    QVERIFY(!m_view->isExpanded(at("g0/d0")));
    if (aboveCollapsed)
        m_view->collapse(at("g0"));
    // A channel has a rectangle to point at only while its placement is open, and the first move
    // has just closed it.
    if (under.contains(QLatin1Char('c')))
        m_view->expand(at("g0/d0"));
    const QModelIndex underIndex = at(under);
    const int y = yIn(underIndex, GroupView::RowHalf(half));
    const QModelIndex expected = target.isEmpty() ? QModelIndex() : at(target);
    QCOMPARE(m_view->dropTargetFor(at("g1/d0"), underIndex, y), expected);
}

// Channels can be reordered within their own placement but not moved out of it. Pointing at the
// placement's own row stands for its first channel, c0; other placements and group rows give no
// target.
void tst_GroupView::channelDragStaysInItsPlacement_data()
{
    QTest::addColumn<QString>("under");
    QTest::addColumn<QString>("target");
    QTest::newRow("a sibling") << "g0/d0/c3"
                               << "g0/d0/c3";
    QTest::newRow("itself") << "g0/d0/c1"
                            << "g0/d0/c1";
    QTest::newRow("its own placement") << "g0/d0"
                                       << "g0/d0/c0";
    QTest::newRow("a channel of another placement") << "g0/d1/c0"
                                                    << "";
    QTest::newRow("another placement") << "g0/d1"
                                       << "";
    QTest::newRow("a group") << "g0"
                             << "";
}

void tst_GroupView::channelDragStaysInItsPlacement()
{
    QFETCH(QString, under);
    QFETCH(QString, target);
    m_view->expandAll();
    const QModelIndex underIndex = at(under);
    bool stop = true;
    const QModelIndex expected = target.isEmpty() ? QModelIndex() : at(target);
    QCOMPARE(
        m_view->dropTargetFor(at("g0/d0/c1"), underIndex, yIn(underIndex, GroupView::RowHalf::Upper), &stop),
        expected);
    QVERIFY(!stop);
}

// G2 is dragged onto G1, its neighbour above. Before G1 gives G0, G2, G1. After G1 is where G2
// already stands, so the drop counts as done although the order stays the same. The middle row
// aims at nothing and the drop is turned down.
void tst_GroupView::dropMovesByTheHalfOfTheTargetRow_data()
{
    QTest::addColumn<int>("half");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("upper half: before")
        << int(GroupView::RowHalf::Upper) << true << QStringList { "G0", "G2", "G1" };
    QTest::newRow("lower half: after")
        << int(GroupView::RowHalf::Lower) << true << QStringList { "G0", "G1", "G2" };
    QTest::newRow("middle row: nothing")
        << int(GroupView::RowHalf::Middle) << false << QStringList { "G0", "G1", "G2" };
}

void tst_GroupView::dropMovesByTheHalfOfTheTargetRow()
{
    QFETCH(int, half);
    QFETCH(bool, dropped);
    QFETCH(QStringList, groups);
    const QModelIndex target = at("g1");
    QSignalSpy moved(m_tree.get(), &QAbstractItemModel::rowsMoved);
    QCOMPARE(m_view->dropOnTarget(at("g2"), target, yIn(target, GroupView::RowHalf(half))), dropped);
    QStringList names;
    for (const KVGroup* group : m_tree->groups())
        names << group->Name;
    QCOMPARE(names, groups);
    // Only the upper half really moves a row. Dropping G2 after G1 is accepted but must not emit
    // rowsMoved for a move that changes nothing.
    QCOMPARE(moved.size(), half == int(GroupView::RowHalf::Upper) ? 1 : 0);
}

// Groups get two extra entries and a separator ahead of the modify and delete entries; placements
// and channels get just those two.
void tst_GroupView::contextMenuFollowsTheCurrentItem_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("menu");
    const QString modify = KVLanguage::text(1620);
    const QString remove = KVLanguage::text(1621);
    QTest::newRow("group") << "g0"
                           << QStringList { KVLanguage::text(1617), KVLanguage::text(1618), "-", modify,
                                  remove };
    QTest::newRow("placement") << "g0/d1" << QStringList { modify, remove };
    QTest::newRow("channel") << "g1/d0/c2" << QStringList { modify, remove };
}

void tst_GroupView::contextMenuFollowsTheCurrentItem()
{
    QFETCH(QString, current);
    QFETCH(QStringList, menu);
    m_view->setCurrentIndex(at(current));
    // The current item counts, not the one under the pointer.
    m_view->slotCustomContextMenu(m_view->visualRect(at("g2")).center());
    QCOMPARE(m_view->shownMenu, menu);
}

// Opening a group includes its placements, and closing it closes them too, while the neighbouring
// group G1 stays as it was.
void tst_GroupView::expandGroupOpensItsDevices()
{
    m_view->collapseAll();
    m_view->setCurrentIndex(at("g0"));
    m_view->expandGroup();
    for (const char* path : { "g0", "g0/d0", "g0/d1" })
        QVERIFY2(m_view->isExpanded(at(path)), path);
    QVERIFY(!m_view->isExpanded(at("g1")));
    m_view->collapseGroup();
    for (const char* path : { "g0", "g0/d0", "g0/d1" })
        QVERIFY2(!m_view->isExpanded(at(path)), path);
}

// A double click on the text asks for a new name if the user may edit groups. Without that right,
// or beside the text, it opens or closes the row instead. The right button does neither.
void tst_GroupView::doubleClick_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<bool>("onText");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("toggled");
    QTest::newRow("text, with the right")
        << int(KVUserType_Super) << true << int(Qt::LeftButton) << true << false;
    QTest::newRow("text, without the right")
        << int(KVUserType_Operator) << true << int(Qt::LeftButton) << false << true;
    QTest::newRow("branch area") << int(KVUserType_Super) << false << int(Qt::LeftButton) << false << true;
    QTest::newRow("right button") << int(KVUserType_Super) << true << int(Qt::RightButton) << false << false;
}

void tst_GroupView::doubleClick()
{
    QFETCH(int, userType);
    QFETCH(bool, onText);
    QFETCH(int, button);
    QFETCH(bool, asked);
    QFETCH(bool, toggled);
    setUser(userType);
    m_view->collapseAll();
    const QRect row = m_view->visualRect(at("g0"));
    // The item's rectangle starts after the indentation, so half an indentation to the left of it
    // falls in the branch area of the same row.
    const QPoint pos
        = onText ? row.center() : QPoint(row.left() - m_view->indentation() / 2, row.center().y());
    int questions = 0;
    // The name dialog is cancelled, so the test counts whether it was asked for without renaming
    // anything.
    const auto answer = answerNextName(nullptr, &questions);
    QMouseEvent click(QEvent::MouseButtonDblClick, pos, m_view->viewport()->mapToGlobal(pos),
        Qt::MouseButton(button), Qt::MouseButton(button), Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &click);
    QCOMPARE(questions, asked ? 1 : 0);
    QCOMPARE(m_view->isExpanded(at("g0")), toggled);
}

void tst_GroupView::editingNeedsTheGroupRight_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("add") << "add";
    QTest::newRow("rename") << "rename";
    QTest::newRow("delete") << "delete";
}

void tst_GroupView::editingNeedsTheGroupRight()
{
    QFETCH(QString, action);
    setUser(KVUserType_Operator);
    m_view->setCurrentIndex(at("g1"));
    int asked = 0;
    const QString name = QStringLiteral("Renamed");
    // Both kinds of dialog are watched and share one counter, so it stays 0 only if the action
    // opened neither. The timers are still polling at the end and are removed with their pointers.
    const auto nameAnswer = answerNextName(&name, &asked);
    const auto confirmAnswer = answerNextConfirm(true, nullptr, &asked);
    if (action == "add")
        m_view->addGroup();
    else if (action == "rename")
        m_view->modifyItem();
    else
        m_view->deleteItem();
    QCOMPARE(asked, 0);
    QCOMPARE(notes(), QStringList { KVLanguage::text(1474) });
    QCOMPARE(storedGroupNames(), QStringList({ "G0", "G1", "G2" }));
    QCOMPARE(m_tree->groups().size(), 3);
}

// The name is stored with its spaces untouched, and the new group goes to the end, row 3 after G0
// to G2, where it becomes the current item.
void tst_GroupView::addGroupSelectsTheNewGroup()
{
    const QString name = QStringLiteral("  Yard ");
    const auto answer = answerNextName(&name);
    m_view->addGroup();
    QCOMPARE(m_tree->groups().size(), 4);
    QCOMPARE(m_tree->groups().last()->Name, name);
    QCOMPARE(m_view->currentIndex(), at("g3"));
}

// Renaming a placement also renames the device behind it, in memory and in TDevice, and announces
// the device once through refresh(). NVR is placed in G0 alone, which keeps the expected log count
// small.
void tst_GroupView::renamedPlacementRenamesItsDevice()
{
    QSignalSpy refreshed(m_view.get(), &GroupView::refresh);
    const int logsBefore = modifyLogs();
    const QString name = QStringLiteral("Front NVR");
    const auto answer = answerNextName(&name);
    m_view->modifyItem(at("g0/d0"));
    // The device's and its one placement's.
    QCOMPARE(modifyLogs() - logsBefore, 2);
    KVDevice* nvr = Model_ServiceLocator::devicesModel()->deviceById(m_nvr);
    QCOMPARE(nvr->Name, name);
    QCOMPARE(text("SELECT Name FROM TDevice WHERE ID = ?", { m_nvr }), name);
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(refreshed.first().at(0).value<QList<KVDevice*>>(), QList<KVDevice*> { nvr });
    QCOMPARE(refreshed.first().at(1).toInt(), -2);
}

void tst_GroupView::refusedRenameLeavesTheDeviceName()
{
    // Another placement of G0 already has the name: the placements keep theirs, and so does
    // the device.
    QSignalSpy refreshed(m_view.get(), &GroupView::refresh);
    const QString name = QStringLiteral("DVR");
    const auto answer = answerNextName(&name);
    m_view->modifyItem(at("g0/d0"));
    QCOMPARE(notes(), QStringList { KVLanguage::text(485) });
    QCOMPARE(Model_ServiceLocator::devicesModel()->deviceById(m_nvr)->Name, QString("NVR"));
    QCOMPARE(text("SELECT Name FROM TDevice WHERE ID = ?", { m_nvr }), QString("NVR"));
    QVERIFY(refreshed.isEmpty());
}

// The two rows fail at different moments: the first while the TDevice row is being written, the
// second after the writes have gone through, when the transaction is committed.
void tst_GroupView::refusedDeviceRowKeepsEveryName_data()
{
    QTest::addColumn<bool>("commitFails");
    QTest::newRow("device row refused") << false;
    QTest::newRow("commit refused") << true;
}

// The device and its placements take a name together or not at all; a refusal is told and
// nothing is logged or announced as renamed.
void tst_GroupView::refusedDeviceRowKeepsEveryName()
{
    QFETCH(bool, commitFails);
    if (commitFails) {
        // Every write passes; the dangling link it leaves is checked at the commit.
        QVERIFY(exec("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TGroup (ID) DEFERRABLE "
                     "INITIALLY DEFERRED)"));
        // No group has the ID -1, so the inserted link is broken, but the deferred constraint lets
        // the statement pass and makes the commit fail.
        QVERIFY(exec("CREATE TRIGGER TTestRefuseDevice AFTER UPDATE ON TDevice BEGIN "
                     "INSERT INTO TTestCommitGuard VALUES (-1); END"));
    } else {
        QVERIFY(exec("CREATE TRIGGER TTestRefuseDevice BEFORE UPDATE ON TDevice BEGIN "
                     "SELECT RAISE(ABORT, 'refused'); END"));
    }
    // Runs on an early return from a failed check as well. A trigger left behind would refuse the
    // update of TDevice in the next init(). The trigger goes first because it may refer to the
    // guard table.
    const auto allow = qScopeGuard([] {
        exec("DROP TRIGGER IF EXISTS TTestRefuseDevice");
        exec("DROP TABLE IF EXISTS TTestCommitGuard");
    });
    QSignalSpy refreshed(m_view.get(), &GroupView::refresh);
    const int logsBefore = modifyLogs();
    const QString name = QStringLiteral("Front NVR");
    const auto answer = answerNextName(&name);
    m_view->modifyItem(at("g0/d0"));

    QCOMPARE(modifyLogs(), logsBefore);
    QVERIFY(notes().contains(KVLanguage::text(486)));
    QVERIFY(refreshed.isEmpty());
    // The refused change must not leave a transaction open, or later writes would silently become
    // part of it.
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QCOMPARE(Model_ServiceLocator::devicesModel()->deviceById(m_nvr)->Name, QString("NVR"));
    QCOMPARE(text("SELECT Name FROM TDevice WHERE ID = ?", { m_nvr }), QString("NVR"));
    // The placement's name is checked in the tree as well as in the table, since the two copies
    // could drift apart after a rollback.
    QCOMPARE(static_cast<KVGroupDevice*>(m_tree->itemFromIndex(at("g0/d0")))->Name, QString("NVR"));
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupDevice WHERE Name = 'Front NVR'"), 0);
}

// The tree starts with 4 + 2 + 3 = 9 channels. Deleting one leaves 8, deleting the NVR placement
// leaves 9 - 4 = 5, and deleting G0 leaves 9 - 6 = 3. Question 158 is asked when nothing is in
// use, 157 for a channel in preview, and 156 for a placement or group that contains one.
void tst_GroupView::deleteAsksByBusinessAndHoldsTheScheduleLock_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("question");
    QTest::addColumn<int>("channelsLeft");
    QTest::newRow("idle channel") << "g0/d0/c1" << false << true << 158 << 8;
    QTest::newRow("previewed channel") << "g0/d0/c1" << true << true << 157 << 8;
    QTest::newRow("placement with a previewed channel") << "g0/d0" << true << true << 156 << 5;
    QTest::newRow("group with a previewed channel") << "g0" << true << true << 156 << 3;
    QTest::newRow("answered no") << "g0" << false << false << 158 << 9;
}

void tst_GroupView::deleteAsksByBusinessAndHoldsTheScheduleLock()
{
    QFETCH(QString, current);
    QFETCH(bool, busy);
    QFETCH(bool, yes);
    QFETCH(int, question);
    QFETCH(int, channelsLeft);
    // The cast relies on the path naming a channel. The same channel is made busy in each busy
    // row, so the placement and group cases find it among their children.
    if (busy)
        static_cast<KVGroupChannel*>(m_tree->itemFromIndex(at("g0/d0/c1")))->setPreviewState(2, false);
    m_view->setCurrentIndex(at(current));
    QString asked;
    const auto answer = answerNextConfirm(yes, &asked);
    m_view->deleteItem();
    QVERIFY2(asked.contains(KVLanguage::text(question)), qPrintable(asked));
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel"), channelsLeft);
    // Channels are taken from the recorder if and only if the user agreed. The lock check that
    // follows has something to prove in those cases; after a "no", dropChannel() was never called.
    QCOMPARE(m_recorder->dropped > 0, yes);
    QVERIFY(!m_recorder->locksMissing);
}

void tst_GroupView::dialogsComeUpActive_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::newRow("name of a new group") << false;
    QTest::newRow("delete question") << true;
}

void tst_GroupView::dialogsComeUpActive()
{
    QFETCH(bool, deleting);
    // The view is made the active window first, so that the dialog has to take the activation over
    // from it.
    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    // Created before the dialog opens, because it has to see the dialog being shown in order to
    // tell whether a raise came afterwards.
    RaiseAfterShowWatch watch;
    bool raised = false;
    bool active = false;
    // Both waits run inside the callback while the dialog is still open, for up to 5 seconds each.
    // Their results are stored and checked after the dialog has closed, which also lets the edit
    // call return if one of them fails.
    const auto answer = onNextDialog([&](Dialog_Base* shell) {
        raised = QTest::qWaitFor([&] { return watch.raisedSinceShown(shell); }, 5000);
        active = QTest::qWaitFor([shell] { return QApplication::activeWindow() == shell; }, 5000);
        shell->closeDialog();
        return true;
    });
    if (deleting) {
        m_view->setCurrentIndex(at("g2"));
        m_view->deleteItem();
    } else {
        m_view->addGroup();
    }
    // An active timer would mean that no dialog ever came up, which separates that failure from a
    // dialog that was not raised or not activated.
    QVERIFY(!answer->isActive());
    QVERIFY(raised);
    QVERIFY(active);
    // Closing the shell counts as a refusal in both cases: no group was added and G2 was not
    // deleted.
    QCOMPARE(m_tree->groups().size(), 3);
}

void tst_GroupView::screenshot()
{
    const QString path = QString::fromLocal8Bit(qgetenv("KV_GROUPVIEW_SHOT"));
    if (path.isEmpty())
        QSKIP("KV_GROUPVIEW_SHOT names the picture to write");
    // The two new groups are appended as g3 and g4, the rows that the import and the move below
    // refer to.
    for (const char* name : { "Front door", "Car park" })
        QVERIFY(m_tree->addGroup(QString::fromLatin1(name)));
    QCOMPARE(m_tree->importDevice(Model_ServiceLocator::devicesModel()->deviceById(m_nvr), at("g3")), 1);
    QCOMPARE(m_tree->modifyItem(at("g0/d1/c0"), "Entrance"), 0);
    QCOMPARE(m_tree->moveItem(at("g4"), at("g1"), true), 1);
    m_view->expandAll();
    m_view->setCurrentIndex(at("g0/d0/c1"));
    // A drag in progress: the line above the DVR of the first group.
    m_tree->dropTargetIndex = at("g0/d1");
    m_tree->dropAbove = true;
    KVDevice* nvr = Model_ServiceLocator::devicesModel()->deviceById(m_nvr);
    // The login runs in the background, so the picture waits up to 10 seconds for it; the groups
    // are then updated so that they show the device's new state.
    QTRY_VERIFY_WITH_TIMEOUT(nvr->status() == DEV_LOGIN, 10000);
    m_tree->updateAllGroups();
    m_view->resize(320, 760);
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QVERIFY(m_view->grab().save(path));
}

QTEST_MAIN(tst_GroupView)
#include "tst_groupview.moc"
