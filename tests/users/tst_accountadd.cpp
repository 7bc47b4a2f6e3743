/*
 * Checks the account dialog against the client's database: a test stores users and rights as rows,
 * logs one user in, builds a Widget_Account_Add, works its widgets and compares item states or
 * stored rows. initTestCase makes two devices with five channels once, while init empties the user
 * and right tables and puts back one super user, so tests share the devices but not the accounts.
 * The current user and the users model are global, reached through the service locator. Tests
 * therefore write their users and rights first, then call logIn, which reloads the model, and only
 * then make the dialog. The last test works on the rights list alone.
 */
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupsmodel.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvrightitem.h"
#include "users/kvrightlistwidget.h"
#include "users/kvuser.h"
#include "users/kvuserbaseright.h"
#include "users/kvuserrighttable.h"
#include "users/kvusersmodel.h"
#include "users/kvusertable.h"
#include "users/widget_account_add.h"
#include "userstestenv.h"
#include "widgets/widget_playback_grouptree.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

using namespace UsersTestEnv;

namespace {

// The eight channel rights in row order, as stored.
using ChannelFlags = QList<int>;
// Tests copy this and clear single positions: index 0 is live view, 1 PTZ control, 2 capture and 3
// record, as in the INSERT below.
const ChannelFlags AllChannelRights { 1, 1, 1, 1, 1, 1, 1, 1 };

// The flags are bound in the column order of the INSERT, so the list must hold exactly eight
// values; with the two ids they fill the ten placeholders. A failing QVERIFY2 returns from this
// helper only: the test is marked as failed, but its caller carries on.
void putChannelRight(qint64 userId, qint64 channelId, const ChannelFlags& flags)
{
    KVDatabase db;
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, "
                       "Record, Playback, DownloadRecord, RemoteRecord, LocalPlayBack) "
                       "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(userId);
    q.addBindValue(channelId);
    for (int flag : flags)
        q.addBindValue(flag);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// One loop binds the six flags, so all operation rights go on or off together. The user id is
// bound last because the WHERE clause holds the seventh placeholder. An id without a row changes
// nothing and still passes, since updating no rows is not an SQL error.
void putOperationRights(qint64 userId, bool on)
{
    KVDatabase db;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE TUser SET DeviceOP = ?, GroupOP = ?, LogOP = ?, EmapOP = ?, "
                             "LocalRecordSchuOP = ?, AlarmConfig = ? WHERE ID = ?"));
    for (int i = 0; i < 6; ++i)
        q.addBindValue(on ? 1 : 0);
    q.addBindValue(userId);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// The item carries a KVRightItem as a void pointer in its user role, and the object of that is
// taken for a KVGroupChannel. Neither cast is checked, so pass only items of the third tree level,
// as channelItem does.
qint64 channelOf(const QTreeWidgetItem* item)
{
    auto* record = static_cast<KVRightItem*>(item->data(0, Qt::UserRole).value<void*>());
    return static_cast<KVGroupChannel*>(record->object)->ID;
}

bool isEnabled(const QTreeWidgetItem* item)
{
    return item->flags() & Qt::ItemIsEnabled;
}

} // namespace

// What the account dialog offers, limits and writes: the rights a creator can pass on, the
// rights of a user under its parent's, the read-only view of one's own account, and a save
// that writes the user with all its rights or nothing.
class tst_AccountAdd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase and cleanupTestCase run once, init and
    // cleanup run around each test function and again for each of its data rows, and a slot ending
    // in _data fills the table for the test it is named after.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void superUserAddingStartsWithEverythingChecked();
    void creatorGrantsOnlyWhatItHolds_data();
    void creatorGrantsOnlyWhatItHolds();
    void modifyStaysWithinParentRights_data();
    void modifyStaysWithinParentRights();
    void modifyingOneselfChangesOnlyThePassword();
    void modifyingAnotherUserKeepsAnEmptyPassword();
    void rowCountFollowsPermissionLevels_data();
    void rowCountFollowsPermissionLevels();
    void twoLevelSaveDropsDeviceAndGroupRights();
    void saveRefusesInOrder_data();
    void saveRefusesInOrder();
    void addedOperatorGetsTheCheckedChannels();
    void failedSaveWritesNothingAndStaysOpen_data();
    void failedSaveWritesNothingAndStaysOpen();
    void failedModifyCommitListsWhatIsStored();
    void emptyTypeListWritesNothing();
    void channelCheckSurvivesRowSwitch();
    void defaultRightsCheckEverythingGrantable();
    void rowClickMakesCurrentAndTogglesOnlyWhenAllowed_data();
    void rowClickMakesCurrentAndTogglesOnlyWhenAllowed();

private:
    qint64 logIn(qint64 id);
    static KvRightListWidget* rows(Widget_Account_Add& dialog);
    static Widget_Playback_GroupTree* tree(Widget_Account_Add& dialog);
    static QListWidget* deviceList(Widget_Account_Add& dialog);
    static QLineEdit* edit(Widget_Account_Add& dialog, int index);
    static QPushButton* saveButton(Widget_Account_Add& dialog);
    static QTreeWidgetItem* channelItem(Widget_Account_Add& dialog, qint64 channelId);
    static void fill(
        Widget_Account_Add& dialog, const QString& name, const QString& password, const QString& confirm);
    KVUser* listed(qint64 id) const;

    std::unique_ptr<Model_ServiceLocator> m_locator;
    QList<qint64> m_channels; // five channels: three on the first device, two on the second
    // The ids 1 and 2 chosen in initTestCase, unlike the channel ids, which the database assigns.
    QList<qint64> m_devices;
    // Set anew by init() before each test, because the row it names is deleted there.
    qint64 m_super = -1;
};

void tst_AccountAdd::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
    // Has to come before QKVAdapterInit(), which could otherwise start with whatever the variable
    // held before.
    qputenv(
        "QKV_ADAPTER_FLEET", QDir(KvTest::homePath()).filePath(QStringLiteral("nofleet.json")).toLocal8Bit());
    QKVAdapterInit();
    // With -1 the devices never reconnect; these tests need their rows, not a live connection.
    KVDevice::setReconnectDelay(-1);

    KVDatabase db;
    QSqlQuery q(db);
    // Device, group and group device share the id d, so one value serves as key and as reference.
    // The first device gets three channels with NO 0 to 2 ("camera 1-1" to "camera 1-3"), the
    // second gets two with NO 0 and 1.
    for (int d = 1; d <= 2; ++d) {
        q.prepare(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum, IsVirtualDevice) "
                                 "VALUES(?, ?, ?, 9000, ?, 0)"));
        q.addBindValue(d);
        q.addBindValue(QStringLiteral("recorder %1").arg(d));
        q.addBindValue(QStringLiteral("10.254.0.%1").arg(d));
        q.addBindValue(d == 1 ? 3 : 2);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        m_devices << d;
        q.prepare(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(?, ?, ?)"));
        q.addBindValue(d);
        q.addBindValue(QStringLiteral("site %1").arg(d));
        q.addBindValue(d);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        q.prepare(QStringLiteral(
            "INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, ?, 0)"));
        q.addBindValue(d);
        q.addBindValue(QStringLiteral("recorder %1").arg(d));
        q.addBindValue(d);
        q.addBindValue(d);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        for (int n = 0; n < (d == 1 ? 3 : 2); ++n) {
            q.prepare(QStringLiteral(
                "INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 1, 1, 1, ?, 0)"));
            q.addBindValue(QStringLiteral("camera %1-%2").arg(d).arg(n + 1));
            q.addBindValue(d);
            q.addBindValue(n);
            q.addBindValue(n);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            // Read back in insertion order: indexes 0 to 2 belong to the first device, 3 and 4 to
            // the second. The tests pick channels by these positions, so changing the loops above
            // changes what they check.
            m_channels << q.lastInsertId().toLongLong();
        }
    }
    // The services are created only now that the rows are written, because the check at the end
    // expects the devices model to hold both devices already.
    DevMsgDistributor::registerService();
    KVDevicesModel::registerService();
    KVGroupsModel::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::devicesModel());
    QVERIFY(Model_ServiceLocator::groupsModel());
    QCOMPARE(Model_ServiceLocator::devicesModel()->devices().size(), 2);
}

void tst_AccountAdd::cleanupTestCase()
{
    // The current user is taken off first, then the services go, and the adapter is released last,
    // so that no service is left running on an adapter that has already been released.
    Model_ServiceLocator::setCurUser(nullptr);
    m_locator.reset();
    QKVAdapterRelease();
}

void tst_AccountAdd::init()
{
    // The last test's user is taken off before its row is deleted. The model is loaded again by
    // logIn once a test has its own users.
    Model_ServiceLocator::setCurUser(nullptr);
    Model_ServiceLocator::usersModel()->reload();
    KVDatabase db;
    // Only accounts and their rights are wiped; the devices, groups and channels from initTestCase
    // stay, and so do the ids in m_channels and m_devices.
    QVERIFY(db.query().exec(QStringLiteral("DELETE FROM TUser")));
    QVERIFY(db.query().exec(QStringLiteral("DELETE FROM TChannelRight")));
    QVERIFY(db.query().exec(QStringLiteral("DELETE FROM TDeviceRight")));
    // The setting outlives a test. Left on by one of the two-level tests, it would change the rows
    // and account types the next dialog offers.
    Model_ServiceLocator::appSettings()->twoLevelPermission.setBoolValue(false);
    m_super = addUserRow(QStringLiteral("root"), KVUserType_Super, -1);
    QVERIFY(m_super > 0);
}

void tst_AccountAdd::cleanup()
{
    KVDatabase db;
    // Drops what failedSaveWritesNothingAndStaysOpen creates. Left in place, the trigger would
    // refuse the channel rights of later tests on the same connection. IF EXISTS lets this run
    // after the tests that never made it.
    db.query().exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.refuse_rights"));
    // The tool tip is global to the application, so one still showing could be taken for the tip
    // of the next data row. It need not vanish at once, hence the wait.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
}

// Reads the user from the database, makes it the current one and only then reloads the users
// model, because what the model lists depends on who is logged in. The user's row must exist
// before the call. Returns the id it was given.
qint64 tst_AccountAdd::logIn(qint64 id)
{
    Model_ServiceLocator::setCurUser(KVUserTable().getUserById(id));
    Model_ServiceLocator::usersModel()->reload();
    return id;
}

// Gives the model's own object, so the caller must not delete it, unlike the users from
// KVUserTable that tests wrap in a unique_ptr. Null when the current user's list does not hold the
// id. Ask again after a save or a reload instead of keeping the pointer.
KVUser* tst_AccountAdd::listed(qint64 id) const
{
    for (KVUser* user : Model_ServiceLocator::usersModel()->users()) {
        if (user->ID == id)
            return user;
    }
    return nullptr;
}

KvRightListWidget* tst_AccountAdd::rows(Widget_Account_Add& dialog)
{
    return dialog.findChild<KvRightListWidget*>();
}

Widget_Playback_GroupTree* tst_AccountAdd::tree(Widget_Account_Add& dialog)
{
    return dialog.findChild<Widget_Playback_GroupTree*>();
}

// Looked up by object name because the rights list is a QListWidget too, and a search by type
// alone could return that one.
QListWidget* tst_AccountAdd::deviceList(Widget_Account_Add& dialog)
{
    return dialog.findChild<QListWidget*>(QStringLiteral("m_pDeviceList"));
}

// Only direct children count, which leaves out line edits nested inside other widgets of the
// dialog. An index past the end gives null, not a failure here.
QLineEdit* tst_AccountAdd::edit(Widget_Account_Add& dialog, int index)
{
    // Name, password, confirmation, in the order the form makes them.
    return dialog.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly).value(index);
}

QPushButton* tst_AccountAdd::saveButton(Widget_Account_Add& dialog)
{
    return dialog.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).value(0);
}

// Walks the three levels of the tree: group, device, channel. Null when the channel is not in the
// tree. The item stays the tree's own and remains the same one when another right's row is
// selected, so a test may hold on to it.
QTreeWidgetItem* tst_AccountAdd::channelItem(Widget_Account_Add& dialog, qint64 channelId)
{
    QTreeWidget* groups = tree(dialog);
    for (int g = 0; g < groups->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = groups->topLevelItem(g);
        for (int d = 0; d < group->childCount(); ++d) {
            for (int c = 0; c < group->child(d)->childCount(); ++c) {
                QTreeWidgetItem* item = group->child(d)->child(c);
                if (channelOf(item) == channelId)
                    return item;
            }
        }
    }
    return nullptr;
}

void tst_AccountAdd::fill(
    Widget_Account_Add& dialog, const QString& name, const QString& password, const QString& confirm)
{
    edit(dialog, 0)->setText(name);
    edit(dialog, 1)->setText(password);
    edit(dialog, 2)->setText(confirm);
}

void tst_AccountAdd::superUserAddingStartsWithEverythingChecked()
{
    logIn(m_super);
    Widget_Account_Add dialog(nullptr);
    KvRightListWidget* list = rows(dialog);
    // Sixteen is the count with three permission levels, which init() has restored; with two
    // levels there are fourteen.
    QCOMPARE(list->count(), 16);
    for (int row = 0; row < list->count(); ++row) {
        QCOMPARE(list->item(row)->checkState(), Qt::Checked);
        QVERIFY(list->item(row)->flags() & Qt::ItemIsEnabled);
    }
    for (qint64 channel : std::as_const(m_channels)) {
        QTreeWidgetItem* item = channelItem(dialog, channel);
        QVERIFY(item);
        QVERIFY(isEnabled(item));
        QCOMPARE(item->checkState(0), Qt::Checked);
    }
    // Rows about devices show the device list in place of the channel tree. The checks ask
    // isHidden() because the dialog is never shown here: isVisible() would be false for both
    // widgets and could not tell them apart.
    list->setCurrentRow(Widget_Account_Add::RowDeviceConfig);
    QListWidget* devices = deviceList(dialog);
    QVERIFY(!devices->isHidden());
    QVERIFY(tree(dialog)->isHidden());
    QCOMPARE(devices->count(), 2);
    for (int i = 0; i < devices->count(); ++i) {
        QVERIFY(devices->item(i)->flags() & Qt::ItemIsEnabled);
        QCOMPARE(devices->item(i)->checkState(), Qt::Checked);
    }
}

void tst_AccountAdd::creatorGrantsOnlyWhatItHolds_data()
{
    QTest::addColumn<bool>("othersHaveRows");
    // Rows without live view on the three other channels; or no rows there at all, where the
    // creator holds nothing and so can grant nothing.
    QTest::newRow("rows without live view") << true;
    QTest::newRow("no rows") << false;
}

void tst_AccountAdd::creatorGrantsOnlyWhatItHolds()
{
    QFETCH(bool, othersHaveRows);
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    for (int i = 0; i < m_channels.size(); ++i) {
        ChannelFlags flags = AllChannelRights;
        // Index 0 is live view: the first two channels have it, the other three do not. Without
        // othersHaveRows those three get no row at all, and the expectations below are the same
        // for both ways of not holding the right.
        flags[0] = i < 2 ? 1 : 0;
        if (i < 2 || othersHaveRows)
            putChannelRight(admin, m_channels.at(i), flags);
    }
    putDeviceRight(admin, m_devices.at(0), true, true);
    logIn(admin);

    Widget_Account_Add dialog(nullptr);
    KvRightListWidget* list = rows(dialog);
    // Devices alike: only the one the administrator has a row for can be granted.
    list->setCurrentRow(Widget_Account_Add::RowDualtalk);
    QListWidget* devices = deviceList(dialog);
    for (int i = 0; i < devices->count(); ++i) {
        const bool held = i == 0;
        QCOMPARE(bool(devices->item(i)->flags() & Qt::ItemIsEnabled), held);
        QCOMPARE(devices->item(i)->checkState(), held ? Qt::Checked : Qt::Unchecked);
    }
    list->setCurrentRow(Widget_Account_Add::RowLiveView);
    // The row counts as checked although only two of the five channels are: one granted channel is
    // enough.
    QCOMPARE(list->item(Widget_Account_Add::RowLiveView)->checkState(), Qt::Checked);
    for (int i = 0; i < m_channels.size(); ++i) {
        QTreeWidgetItem* item = channelItem(dialog, m_channels.at(i));
        QCOMPARE(isEnabled(item), i < 2);
        QCOMPARE(item->checkState(0), i < 2 ? Qt::Checked : Qt::Unchecked);
    }

    // Unchecking the row clears the channels it may grant.
    QListWidgetItem* liveView = list->item(Widget_Account_Add::RowLiveView);
    // itemStateChanged is what a click on the box sends, as the last test shows. The state is set
    // from code here, so the signal is sent by hand for the dialog to react.
    liveView->setCheckState(Qt::Unchecked);
    Q_EMIT list->itemStateChanged(liveView);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(channelItem(dialog, m_channels.at(i))->checkState(0), Qt::Unchecked);

    // Even checked by hand, a channel the creator cannot grant is not saved as granted.
    QTreeWidgetItem* outside = channelItem(dialog, m_channels.at(4));
    outside->setCheckState(0, Qt::Checked);
    fill(dialog, QStringLiteral("op1"), QStringLiteral("secret1"), QStringLiteral("secret1"));
    // save() is called directly, not through the button. One doneRequest means that the save went
    // through; a refused or failed save sends none.
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.save();
    QCOMPARE(done.size(), 1);
    const std::unique_ptr<KVUser> added(KVUserTable().getUserByName(QStringLiteral("op1")));
    QVERIFY(added);
    for (int i = 0; i < m_channels.size(); ++i) {
        const QList<int> stored = channelRightRow(added->ID, m_channels.at(i));
        // A missing row and a stored 0 both count as not granted. The first two channels must be
        // off as well, although the creator could grant them, because unchecking the row cleared
        // them above.
        QVERIFY(stored.isEmpty() || stored.at(0) == 0);
    }
}

void tst_AccountAdd::modifyStaysWithinParentRights_data()
{
    QTest::addColumn<bool>("parentHasRow");
    QTest::newRow("parent lacks capture") << true;
    QTest::newRow("parent has no row") << false;
}

void tst_AccountAdd::modifyStaysWithinParentRights()
{
    QFETCH(bool, parentHasRow);
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    const qint64 op = addUserRow(QStringLiteral("op1"), KVUserType_Operator, admin);
    const qint64 limited = m_channels.at(1);
    for (qint64 channel : std::as_const(m_channels)) {
        ChannelFlags flags = AllChannelRights;
        if (channel == limited)
            flags[2] = 0;
        // The limited channel has either a row with Capture (index 2) off or no row at all. Both
        // must limit the operator alike.
        if (channel != limited || parentHasRow)
            putChannelRight(admin, channel, flags);
        // The operator itself holds everything, even where its parent does not, so an unchecked
        // box below can come only from the parent's limit.
        putChannelRight(op, channel, AllChannelRights);
    }
    // The super user is logged in, not the parent. That the limited channel is still disabled
    // shows that the limits come from the edited user's parent and not from whoever edits.
    logIn(m_super);
    KVUser* user = listed(op);
    QVERIFY(user);

    Widget_Account_Add dialog(user);
    QVERIFY(!dialog.isReadOnly());
    QVERIFY(saveButton(dialog)->isEnabled());
    rows(dialog)->setCurrentRow(Widget_Account_Add::RowCapture);
    for (qint64 channel : std::as_const(m_channels)) {
        QTreeWidgetItem* item = channelItem(dialog, channel);
        QCOMPARE(isEnabled(item), channel != limited);
        QCOMPARE(item->checkState(0), channel == limited ? Qt::Unchecked : Qt::Checked);
    }
}

void tst_AccountAdd::modifyingOneselfChangesOnlyThePassword()
{
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    // addUser stores a known password, which addUserRow has no argument for; the last check needs
    // it to have been replaced.
    const qint64 op = addUser(QStringLiteral("op1"), QStringLiteral("before1"), KVUserType_Operator, admin);
    for (qint64 channel : std::as_const(m_channels))
        putChannelRight(admin, channel, AllChannelRights);
    // Live view and Capture on one channel only. The pattern is uneven, so a save that rewrote the
    // rights as all on or all off would show at the end.
    ChannelFlags some { 1, 0, 1, 0, 0, 0, 0, 0 };
    putChannelRight(op, m_channels.at(0), some);
    logIn(op);

    Widget_Account_Add dialog(listed(op));
    QVERIFY(dialog.isReadOnly());
    QVERIFY(!dialog.findChild<QComboBox*>()->isEnabled());
    QVERIFY(!edit(dialog, 0)->isEnabled());
    QCOMPARE(edit(dialog, 0)->text(), QStringLiteral("op1"));
    // No stored password is ever shown.
    QVERIFY(edit(dialog, 1)->text().isEmpty());
    QVERIFY(edit(dialog, 2)->text().isEmpty());
    QVERIFY(!saveButton(dialog)->isEnabled());
    QVERIFY(!rows(dialog)->checkEnabled());
    // The stored right is still shown as checked while the channel, its device and its group are
    // all disabled.
    QTreeWidgetItem* own = channelItem(dialog, m_channels.at(0));
    QVERIFY(!isEnabled(own));
    QVERIFY(!isEnabled(own->parent()));
    QVERIFY(!isEnabled(own->parent()->parent()));
    QCOMPARE(own->checkState(0), Qt::Checked);

    // No control changes what the view shows, Default included; every row is looked at.
    const auto shown = [&dialog] {
        // Selecting each row in turn makes the tree show that right's channels, so the snapshot
        // also covers states that are not on screen. Tree entries follow the row they belong to,
        // which ties each state to its right. The last row is left current.
        QStringList states;
        for (int row = 0; row < rows(dialog)->count(); ++row) {
            rows(dialog)->setCurrentRow(row);
            states << QStringLiteral("row %1: %2").arg(row).arg(rows(dialog)->item(row)->checkState());
            for (QTreeWidgetItemIterator it(dialog.findChild<QTreeWidget*>()); *it; ++it)
                states << QStringLiteral("  %1: %2").arg((*it)->text(0)).arg((*it)->checkState(0));
        }
        return states;
    };
    const QStringList before = shown();
    // The dialog's two buttons: Save, then Default.
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(buttons.size(), 2);
    QPushButton* defaults = buttons.at(1);
    QVERIFY(!defaults->isEnabled());
    // Called directly, as a disabled button would not pass a click on: the method itself has to
    // leave a read-only view alone.
    dialog.defaultUserRight();
    QCOMPARE(shown(), before);
    // Moves off the last row, where shown() ended, to a right this user does not hold (index 1 of
    // its flags is 0), so the save starts from there.
    rows(dialog)->setCurrentRow(Widget_Account_Add::RowPTZControl);

    // Typing a new password is what enables Save. This is checked before the confirmation is
    // filled in, so the first field alone is enough.
    edit(dialog, 1)->setText(QStringLiteral("after12"));
    QVERIFY(saveButton(dialog)->isEnabled());
    edit(dialog, 2)->setText(QStringLiteral("after12"));
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.save();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).value<ResultType>(), Yes);
    // A read-only view writes no rights: the uneven flags are unchanged and the other channels
    // still have no row. Saving another user's account does write rows of zeros, as the next test
    // shows.
    QCOMPARE(channelRightRow(op, m_channels.at(0)), some);
    for (int i = 1; i < m_channels.size(); ++i)
        QVERIFY(channelRightRow(op, m_channels.at(i)).isEmpty());
    QVERIFY(std::unique_ptr<KVUser>(KVUserTable().getUser(QStringLiteral("op1"), QStringLiteral("after12"))));
}

void tst_AccountAdd::modifyingAnotherUserKeepsAnEmptyPassword()
{
    const qint64 op = addUser(QStringLiteral("op1"), QStringLiteral("before1"), KVUserType_Operator, m_super);
    logIn(m_super);
    Widget_Account_Add dialog(listed(op));
    QVERIFY(edit(dialog, 1)->text().isEmpty());
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    // Both password fields are empty, which is refused when adding a user. For an existing user it
    // means that the stored password stays, so the old one must still find the account.
    dialog.save();
    QCOMPARE(done.size(), 1);
    QVERIFY(std::unique_ptr<KVUser>(KVUserTable().getUser(QStringLiteral("op1"), QStringLiteral("before1"))));
    // Its rights are written as shown: none were held, none were checked.
    QCOMPARE(channelRightRow(op, m_channels.at(0)), QList<int>(8, 0));
}

void tst_AccountAdd::rowCountFollowsPermissionLevels_data()
{
    QTest::addColumn<bool>("twoLevels");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("types");
    QTest::newRow("three levels") << false << 16
                                  << QStringList { QStringLiteral("Administrator"),
                                         QStringLiteral("Operator") };
    QTest::newRow("two levels") << true << 14 << QStringList { QStringLiteral("User") };
}

void tst_AccountAdd::rowCountFollowsPermissionLevels()
{
    QFETCH(bool, twoLevels);
    QFETCH(int, count);
    QFETCH(QStringList, types);
    // Set before the dialog is built, because its rows and account types are read as they stand
    // right after construction.
    Model_ServiceLocator::appSettings()->twoLevelPermission.setBoolValue(twoLevels);
    logIn(m_super);
    Widget_Account_Add dialog(nullptr);
    QCOMPARE(rows(dialog)->count(), count);
    auto* combo = dialog.findChild<QComboBox*>();
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, types);
}

void tst_AccountAdd::twoLevelSaveDropsDeviceAndGroupRights()
{
    Model_ServiceLocator::appSettings()->twoLevelPermission.setBoolValue(true);
    const qint64 op = addUserRow(QStringLiteral("op1"), KVUserType_Operator, m_super);
    // All six operation rights start on, so DeviceOP and GroupOP can be off only through the save,
    // and LogOP still being on shows that it did not simply clear them all.
    putOperationRights(op, true);
    logIn(m_super);
    Widget_Account_Add dialog(listed(op));
    QVERIFY(!dialog.isReadOnly());
    dialog.save();
    const std::unique_ptr<KVUser> user(KVUserTable().getUserById(op));
    const std::unique_ptr<KVUserBaseRight> stored(KVUserRightTable().getUserRights(user.get()));
    QVERIFY(stored);
    QVERIFY(!stored->DeviceOP);
    QVERIFY(!stored->GroupOP);
    QVERIFY(stored->LogOP);
}

void tst_AccountAdd::saveRefusesInOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("tip");

    // The name check comes before the password checks, the length before the confirmation.
    QTest::newRow("no name, no password")
        << QString() << QString() << QString() << QStringLiteral("Please enter a user name");
    QTest::newRow("no password") << QStringLiteral("new1") << QString() << QString()
                                 << QStringLiteral("Please enter a password");
    // The confirmation "x" is wrong as well, so the tip tells which of the two checks comes first.
    QTest::newRow("five characters") << QStringLiteral("new1") << QStringLiteral("abcde")
                                     << QStringLiteral("x")
                                     << QStringLiteral("The password must have at least 6 characters");
    QTest::newRow("confirmation differs in case")
        << QStringLiteral("new1") << QStringLiteral("abcdef") << QStringLiteral("ABCDEF")
        << QStringLiteral("The passwords do not match");
    QTest::newRow("name listed") << QStringLiteral("admin1") << QStringLiteral("abcdef")
                                 << QStringLiteral("abcdef")
                                 << QStringLiteral("This user name is already in use");
    // Another administrator's operator is not listed here, yet its name is taken.
    QTest::newRow("name of a user not listed")
        << QStringLiteral("other-op") << QStringLiteral("abcdef") << QStringLiteral("abcdef")
        << QStringLiteral("This user name is already in use");
}

void tst_AccountAdd::saveRefusesInOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, tip);

    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    const qint64 other = addUserRow(QStringLiteral("admin2"), KVUserType_Administrator, m_super);
    addUserRow(QStringLiteral("other-op"), KVUserType_Operator, other);
    logIn(admin);
    // Both counts are taken after the login, which reloads the model. A refused save must change
    // neither the table nor the list.
    const int users = count(QStringLiteral("TUser"));
    const int listedRows = Model_ServiceLocator::usersModel()->rowCount();

    Widget_Account_Add dialog(nullptr);
    // Unlike the other dialog tests, this one shows the dialog, because the refusal is read from a
    // tool tip on screen.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fill(dialog, name, password, confirm);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.save();
    // The last two data rows expect the same text. They stay independent only because cleanup()
    // waits until the tip of the row before is gone.
    QTRY_COMPARE(QToolTip::text(), tip);
    QCOMPARE(done.size(), 0);
    QCOMPARE(count(QStringLiteral("TUser")), users);
    QCOMPARE(Model_ServiceLocator::usersModel()->rowCount(), listedRows);
}

void tst_AccountAdd::addedOperatorGetsTheCheckedChannels()
{
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    for (qint64 channel : std::as_const(m_channels))
        putChannelRight(admin, channel, AllChannelRights);
    // The first device gets one of its two rights only, so the check below can tell a right passed
    // on from one the administrator lacks.
    putDeviceRight(admin, m_devices.at(0), true, false);
    logIn(admin);
    const int listedRows = Model_ServiceLocator::usersModel()->rowCount();

    Widget_Account_Add dialog(nullptr);
    // Live view on the first device's channels only.
    channelItem(dialog, m_channels.at(0))->parent()->setCheckState(0, Qt::Checked);
    // The device items are set, not the channels: the parent of index 0 covers 0 to 2, that of
    // index 3 covers 3 and 4. The change reaches the channels below and applies to live view, the
    // right shown when the dialog opens.
    channelItem(dialog, m_channels.at(3))->parent()->setCheckState(0, Qt::Unchecked);
    fill(dialog, QStringLiteral("op1"), QStringLiteral("secret1"), QStringLiteral("secret1"));
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.save();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.at(0).at(0).value<ResultType>(), Yes);

    // logIn is not called again, so the new entry in the list is the save's own doing.
    QCOMPARE(Model_ServiceLocator::usersModel()->rowCount(), listedRows + 1);
    const std::unique_ptr<KVUser> added(KVUserTable().getUserByName(QStringLiteral("op1")));
    QVERIFY(added);
    QCOMPARE(int(added->Type), int(KVUserType_Operator));
    QCOMPARE(added->ParentUserID, admin);
    // value(0) gives 0 for an empty list, so for channels 3 and 4 a missing row passes just like a
    // stored 0. For the first three, where 1 is expected, a missing row fails.
    for (int i = 0; i < m_channels.size(); ++i)
        QCOMPARE(channelRightRow(added->ID, m_channels.at(i)).value(0), i < 3 ? 1 : 0);
    QCOMPARE(deviceRightRow(added->ID, m_devices.at(0)), (QList<int> { 1, 0 }));
    // The administrator holds no row for the second device: nothing is granted there.
    QCOMPARE(deviceRightRow(added->ID, m_devices.at(1)), (QList<int> { 0, 0 }));
}

void tst_AccountAdd::failedSaveWritesNothingAndStaysOpen_data()
{
    QTest::addColumn<bool>("modify");
    QTest::newRow("add") << false;
    QTest::newRow("modify") << true;
}

void tst_AccountAdd::failedSaveWritesNothingAndStaysOpen()
{
    QFETCH(bool, modify);
    const qint64 op = addUser(QStringLiteral("op1"), QStringLiteral("before1"), KVUserType_Operator, m_super);
    logIn(m_super);
    const int listedRows = Model_ServiceLocator::usersModel()->rowCount();
    const int users = count(QStringLiteral("TUser"));
    {
        KVDatabase db;
        // ABORT undoes only the refused insert and leaves an open transaction open. The save
        // therefore has to roll back by itself, including a user row it may already have written,
        // and the transaction depth and the counts below check that it did.
        QVERIFY2(
            db.query().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_rights BEFORE INSERT ON TChannelRight "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")),
            qPrintable(db.query().lastError().text()));
    }

    Widget_Account_Add dialog(modify ? listed(op) : nullptr);
    if (modify)
        fill(dialog, QStringLiteral("op1"), QStringLiteral("after12"), QStringLiteral("after12"));
    else
        fill(dialog, QStringLiteral("op2"), QStringLiteral("secret1"), QStringLiteral("secret1"));
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.save();

    QCOMPARE(done.size(), 0);
    // A failure of the database is reported in a popup note, while refused input gets a tool tip.
    // No doneRequest is sent in either case, so the dialog stays open.
    QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    QCOMPARE(count(QStringLiteral("TUser")), users);
    QCOMPARE(Model_ServiceLocator::usersModel()->rowCount(), listedRows);
    // The test put no channel rights in, so 0 means that nothing of the save was kept.
    QCOMPARE(count(QStringLiteral("TChannelRight")), 0);
    // This check matters for adding, the next one for modifying, where the old password must still
    // work. Each holds in the other case too, so both run for both data rows.
    QVERIFY(!std::unique_ptr<KVUser>(KVUserTable().getUserByName(QStringLiteral("op2"))));
    QVERIFY(std::unique_ptr<KVUser>(KVUserTable().getUser(QStringLiteral("op1"), QStringLiteral("before1"))));
    // Hidden so that the wait for a visible note in the next data row cannot be met by this one.
    for (QWidget* note : KvTest::visibleNotes())
        note->hide();
}

void tst_AccountAdd::failedModifyCommitListsWhatIsStored()
{
    const qint64 op = addUser(QStringLiteral("op1"), QStringLiteral("before1"), KVUserType_Operator, m_super);
    logIn(m_super);
    // Every write to TUser succeeds and leaves a dangling link that only the commit checks.
    {
        KVDatabase db;
        // No user has the id -1, so each update of a TUser row leaves a broken reference behind.
        // As the check is deferred, the UPDATE itself succeeds and the COMMIT fails. This works
        // only while foreign keys are enforced on the connection.
        QVERIFY(db.query().exec(QStringLiteral("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TUser "
                                               "(ID) DEFERRABLE INITIALLY DEFERRED)")));
        QVERIFY(db.query().exec(QStringLiteral("CREATE TEMP TRIGGER refuse_commit AFTER UPDATE ON TUser "
                                               "BEGIN INSERT INTO TTestCommitGuard VALUES (-1); END")));
    }
    // A guard, not statements at the end, because a failing check returns early and a trigger left
    // behind would spoil the commit of later tests that update TUser. The trigger goes first, as
    // it writes to the table.
    const auto dropGuard = qScopeGuard([] {
        KVDatabase db;
        db.query().exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.refuse_commit"));
        db.query().exec(QStringLiteral("DROP TABLE IF EXISTS TTestCommitGuard"));
    });

    Widget_Account_Add dialog(listed(op));
    // The name changes along with the password, so the name in the list tells the stored row from
    // the refused one.
    fill(dialog, QStringLiteral("op9"), QStringLiteral("after12"), QStringLiteral("after12"));
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.save();

    QCOMPARE(done.size(), 0);
    QTRY_VERIFY(!KvTest::visibleNotes().isEmpty());
    QCOMPARE(KVDatabase::transactionDepth(), 0);
    // The list shows the stored row, not the values the refused commit would have stored.
    QCOMPARE(listed(op)->Name, QStringLiteral("op1"));
    QVERIFY(std::unique_ptr<KVUser>(KVUserTable().getUser(QStringLiteral("op1"), QStringLiteral("before1"))));
    for (QWidget* note : KvTest::visibleNotes())
        note->hide();
}

void tst_AccountAdd::emptyTypeListWritesNothing()
{
    // With two levels the super user can give the single type "User" and an administrator none,
    // which leaves the type list empty for admin1.
    Model_ServiceLocator::appSettings()->twoLevelPermission.setBoolValue(true);
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    logIn(admin);
    const int users = count(QStringLiteral("TUser"));
    Widget_Account_Add dialog(nullptr);
    QCOMPARE(dialog.findChild<QComboBox*>()->count(), 0);
    // Name, password and confirmation would all pass, so only the missing type can stop the save.
    fill(dialog, QStringLiteral("op1"), QStringLiteral("secret1"), QStringLiteral("secret1"));
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.save();
    QCOMPARE(done.size(), 0);
    QCOMPARE(count(QStringLiteral("TUser")), users);
}

void tst_AccountAdd::channelCheckSurvivesRowSwitch()
{
    // The operator has no right rows, so its channels start unchecked for every right and the one
    // check made below stands out.
    const qint64 op = addUserRow(QStringLiteral("op1"), KVUserType_Operator, m_super);
    logIn(m_super);
    Widget_Account_Add dialog(listed(op));
    KvRightListWidget* list = rows(dialog);
    list->setCurrentRow(Widget_Account_Add::RowRecord);
    QTreeWidgetItem* item = channelItem(dialog, m_channels.at(2));
    QCOMPARE(item->checkState(0), Qt::Unchecked);
    item->setCheckState(0, Qt::Checked);
    // Checking a single channel also checks the row of its right.
    QCOMPARE(list->item(Widget_Account_Add::RowRecord)->checkState(), Qt::Checked);
    // LogOP has no channels, so the tree is hidden. Playback then shows its own states in the same
    // items, which overwrites the check made for Record on screen; it can return only if the
    // dialog kept it per right.
    list->setCurrentRow(Widget_Account_Add::RowLogOP);
    QVERIFY(tree(dialog)->isHidden());
    list->setCurrentRow(Widget_Account_Add::RowPlayback);
    QCOMPARE(item->checkState(0), Qt::Unchecked);
    list->setCurrentRow(Widget_Account_Add::RowRecord);
    QCOMPARE(item->checkState(0), Qt::Checked);

    dialog.save();
    const QList<int> stored = channelRightRow(op, m_channels.at(2));
    // Only index 3, Record, is set: passing through Playback left nothing behind at index 4.
    QCOMPARE(stored, (QList<int> { 0, 0, 0, 1, 0, 0, 0, 0 }));
}

void tst_AccountAdd::defaultRightsCheckEverythingGrantable()
{
    const qint64 admin = addUserRow(QStringLiteral("admin1"), KVUserType_Administrator, m_super);
    const qint64 op = addUserRow(QStringLiteral("op1"), KVUserType_Operator, admin);
    // The administrator lacks PTZ control (index 1) on the first channel and holds everything
    // else, so exactly one channel must stay off in that row.
    ChannelFlags noPtz = AllChannelRights;
    noPtz[1] = 0;
    for (qint64 channel : std::as_const(m_channels))
        putChannelRight(admin, channel, channel == m_channels.at(0) ? noPtz : AllChannelRights);
    putOperationRights(admin, false);
    logIn(admin);
    Widget_Account_Add dialog(listed(op));
    KvRightListWidget* list = rows(dialog);
    list->setCurrentRow(Widget_Account_Add::RowPTZControl);
    // Called while a channel row is current: the tree has to show the new states of that same row,
    // without the selection moving.
    dialog.defaultUserRight();

    QVERIFY(!tree(dialog)->isHidden());
    QCOMPARE(list->currentRow(), int(Widget_Account_Add::RowPTZControl));
    for (qint64 channel : std::as_const(m_channels)) {
        QTreeWidgetItem* item = channelItem(dialog, channel);
        const bool grantable = channel != m_channels.at(0);
        QCOMPARE(isEnabled(item), grantable);
        QCOMPARE(item->checkState(0), grantable ? Qt::Checked : Qt::Unchecked);
    }
    // Operation rights the administrator lacks stay off.
    QCOMPARE(list->item(Widget_Account_Add::RowLogOP)->checkState(), Qt::Unchecked);
    QVERIFY(!(list->item(Widget_Account_Add::RowLogOP)->flags() & Qt::ItemIsEnabled));

    dialog.save();
    // The first channel gets all that the administrator holds there, with PTZ control (index 1)
    // left at 0. The other rights are set too although their rows were never selected, so the
    // defaults reach beyond the row on screen.
    QCOMPARE(channelRightRow(op, m_channels.at(0)), (QList<int> { 1, 0, 1, 1, 1, 1, 1, 1 }));
    QCOMPARE(channelRightRow(op, m_channels.at(4)), AllChannelRights);
}

void tst_AccountAdd::rowClickMakesCurrentAndTogglesOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("checkEnabled");
    QTest::newRow("editable") << true;
    QTest::newRow("own rights, read-only") << false;
}

void tst_AccountAdd::rowClickMakesCurrentAndTogglesOnlyWhenAllowed()
{
    QFETCH(bool, checkEnabled);
    KvRightListWidget list;
    list.resize(200, 120);
    for (int i = 0; i < 3; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("row %1").arg(i), &list);
        // The items are enabled and checkable for both data rows, so only setCheckEnabled()
        // decides whether a click toggles them.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    list.setCurrentRow(0);
    list.setCheckEnabled(checkEnabled);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Made after the items are filled in, so their first setCheckState() calls are not counted.
    QSignalSpy changed(&list, &KvRightListWidget::itemStateChanged);

    // On the check box of the third row.
    QListWidgetItem* target = list.item(2);
    // Asks the style where the check box lies within the item's rectangle, so the click lands on
    // it under any style. Without HasCheckIndicator the style would not lay out a box for the
    // item.
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = list.visualItemRect(target);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
    // Sent to the viewport, not the list, because visualItemRect() is in viewport coordinates.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());

    // The clicked row becomes current in both cases, so a read-only view can still be looked
    // through row by row; only the toggle depends on checkEnabled. One signal is expected, so a
    // click that both selects and toggles must not report the change twice.
    QCOMPARE(list.currentItem(), target);
    QCOMPARE(target->checkState(), checkEnabled ? Qt::Checked : Qt::Unchecked);
    QCOMPARE(changed.size(), checkEnabled ? 1 : 0);
    if (checkEnabled)
        QCOMPARE(changed.at(0).at(0).value<QListWidgetItem*>(), target);
}

// Creates the QApplication that widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_AccountAdd)
#include "tst_accountadd.moc"
