/*
 * Builds the world in which the users tests run and reads or writes its tables past the model.
 * setUp() runs once and makes the settings, database, text table and services in that order;
 * reset() brings them back to an empty state before each test. The reading helpers query the
 * tables directly, so they report what is stored and not what the model holds in memory. Log
 * records wait in a queue, which has to be flushed before they can be counted or cleared.
 * onNextModal() answers a dialog from inside the call that opened it.
 */
#include "userstestenv.h"

#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/kvpasswordhash.h"
#include "common/model_servicelocator.h"
#include "kvtestsupport.h"
#include "log/kvlogwriter.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "users/kvusersservices.h"
#include "users/kvusertable.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

namespace UsersTestEnv {

namespace {
// Made once by setUp() and kept for the whole run.
Model_ServiceLocator* g_locator = nullptr;
// Actions waiting for a modal dialog; a test that expected none leaves them to reset().
QList<QPointer<QTimer>> g_pendingModalActions;
}

bool setUp(QString* error)
{
    // Hundreds of users are stored and logged in here: the slow hash is checked on its own in
    // tst_kvusertable.
    KVPasswordHash::setRoundsForTests(1000);
    // This failure sets its own text; freshDatabase() below is handed the error string to fill in.
    if (!KvTest::setUpClient()) {
        *error = QStringLiteral("no settings");
        return false;
    }
    if (!KvTest::freshDatabase(error))
        return false;
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    KVUsersServices::registerServices();
    Model_MsgHelper::registerService();
    g_locator = new Model_ServiceLocator;
    g_locator->createLoginServices();
    // reset() and the tests use this pointer without checking it, so a missing model has to stop
    // the run here.
    if (!Model_ServiceLocator::usersModel()) {
        *error = QStringLiteral("no users model");
        return false;
    }
    return true;
}

void reset()
{
    // A timer that has fired deletes itself, which turns its QPointer null, and deleting null does
    // nothing. Those still waiting must go, or they would act on a dialog of the next test.
    for (const QPointer<QTimer>& timer : std::as_const(g_pendingModalActions))
        delete timer.data();
    g_pendingModalActions.clear();
    Model_ServiceLocator::setCurUser(nullptr);
    Model_ServiceLocator::usersModel()->reload();
    Model_ServiceLocator::usersModel()->setSwitchViews(nullptr);
    // The model counts failures in memory, so emptying the table does not clear them. A delay left
    // over would refuse the next test's first login.
    Model_ServiceLocator::usersModel()->forgetFailedLogins();
    // Stores what is still queued before the log tables are emptied. Done afterwards, it would put
    // the last test's records into the next test's counts.
    KVLogWriter::instance()->wmQuit();
    KVDatabase db;
    for (const char* table : { "TSystemLog", "TOperationLog", "TUser", "TDevice", "TGroup" })
        db.query().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // The settings outlive a single test, so a value changed by one would otherwise reach the
    // next.
    settings->autoCreateSuper.setBoolValue(false);
    settings->autoLogin.setBoolValue(false);
    settings->autoLoginUserName.setStringValue(QString());
    settings->twoLevelPermission.setBoolValue(false);
}

qint64 addUser(const QString& name, const QString& password, int type, qint64 parentId)
{
    KVUser user;
    user.Name = name;
    user.Password = password;
    user.Type = quint8(type);
    user.ParentUserID = parentId;
    // The table writes the new row's ID into the object. The model is not told, so it lists the
    // user only after its next load.
    return KVUserTable().addUser(&user) == 0 ? user.ID : -1;
}

qint64 addUserRow(const QString& name, int type, qint64 parentId)
{
    KVDatabase db;
    QSqlQuery q(db);
    // The password column gets a bare 'x' where a hash belongs, so no password check can match it.
    q.prepare(QStringLiteral("INSERT INTO TUser(Name, Password, Type, ParentUserID, LoginTimes, "
                             "LastLoginTime) VALUES(?, 'x', ?, ?, 0, '')"));
    q.addBindValue(name);
    q.addBindValue(type);
    // A parent of 0 or less is stored as NULL, which makes the row a top-level user.
    q.addBindValue(parentId > 0 ? QVariant(parentId) : QVariant());
    return q.exec() ? q.lastInsertId().toLongLong() : -1;
}

qint64 addDeviceWithChannel(qint64* channelId)
{
    // Counts on through the whole run and is not set back by reset(), so names stay distinct: the
    // first call makes dev1 with port 8001 and group1, the second dev2 with port 8002 and group2.
    static int serial = 0;
    ++serial;
    KVDatabase db;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO TDevice(Name, Address, Port) VALUES(?, ?, ?)"));
    q.addBindValue(QStringLiteral("dev%1").arg(serial));
    q.addBindValue(QStringLiteral("10.0.0.%1").arg(serial));
    q.addBindValue(8000 + serial);
    if (!q.exec())
        return -1;
    // Each insert needs the ID made by the one before: device and group, then the device's place
    // in the group, then the channel. lastInsertId() must be read before the query object is used
    // again.
    const qint64 device = q.lastInsertId().toLongLong();
    q.prepare(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, 0)"));
    q.addBindValue(QStringLiteral("group%1").arg(serial));
    q.exec();
    const qint64 group = q.lastInsertId().toLongLong();
    q.prepare(
        QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)"));
    q.addBindValue(device);
    q.addBindValue(group);
    q.exec();
    const qint64 groupDevice = q.lastInsertId().toLongLong();
    q.prepare(
        QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, OrderNum) VALUES('ch', ?, 0, 0)"));
    q.addBindValue(groupDevice);
    q.exec();
    // Callers that need only the device may pass null.
    if (channelId)
        *channelId = q.lastInsertId().toLongLong();
    return device;
}

QString currentUserName()
{
    return Model_ServiceLocator::curUser() ? Model_ServiceLocator::curUser()->Name : QString();
}

int count(const QString& table, const QString& where)
{
    KVDatabase db;
    QSqlQuery q(db);
    // Table and condition are pasted in as text: TSystemLog with "LogType = 2" gives SELECT
    // COUNT(*) FROM TSystemLog WHERE LogType = 2. A failed query returns -1, so it cannot pass for
    // an empty table.
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1 %2")
                    .arg(table, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where))
        || !q.next())
        return -1;
    return q.value(0).toInt();
}

// The statement must have two placeholders, the user first and the object second. The flags come
// back in the order of its SELECT list, however many columns it names; the list is empty when
// there is no row or the query fails.
static QList<int> rightRow(const QString& statement, qint64 userId, qint64 objectId)
{
    KVDatabase db;
    QSqlQuery q(db);
    q.prepare(statement);
    q.addBindValue(userId);
    q.addBindValue(objectId);
    QList<int> flags;
    if (q.exec() && q.next()) {
        for (int i = 0; i < q.record().count(); ++i)
            flags.append(q.value(i).toInt());
    }
    return flags;
}

QList<int> deviceRightRow(qint64 userId, qint64 deviceId)
{
    return rightRow(
        QStringLiteral("SELECT DeviceConfig, Dualtalk FROM TDeviceRight WHERE UserID = ? AND DeviceID = ?"),
        userId, deviceId);
}

// Eight flags in the order of the SELECT list: LiveView is at index 0, Capture at 2, LocalPlayBack
// at 7.
QList<int> channelRightRow(qint64 userId, qint64 channelId)
{
    return rightRow(QStringLiteral("SELECT LiveView, PTZControl, Capture, Record, Playback, DownloadRecord, "
                                   "RemoteRecord, LocalPlayBack "
                                   "FROM TChannelRight WHERE UserID = ? AND GroupChannelID = ?"),
        userId, channelId);
}

void putDeviceRight(qint64 userId, qint64 deviceId, bool config, bool talk)
{
    KVDatabase db;
    QSqlQuery q(db);
    // OR REPLACE lets a test write the same right twice: a row that clashes on a unique key is
    // replaced instead of making the insert fail.
    q.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO TDeviceRight(UserID, DeviceID, DeviceConfig, Dualtalk) VALUES(?, ?, ?, ?)"));
    q.addBindValue(userId);
    q.addBindValue(deviceId);
    q.addBindValue(int(config));
    q.addBindValue(int(talk));
    q.exec();
}

qint64 loginTimes(qint64 userId)
{
    KVDatabase db;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT LoginTimes FROM TUser WHERE ID = ?"));
    q.addBindValue(userId);
    // A missing user gives -1, which a test can tell from a user who has never logged in.
    return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
}

int systemLogs(int type)
{
    // Records are written from a queue, so a count without this step could miss the latest ones.
    // Tests also call this function just for the flush and ignore the result.
    KVLogWriter::instance()->wmQuit();
    return count(QStringLiteral("TSystemLog"), QStringLiteral("LogType = %1").arg(type));
}

UserTableUnreadable::UserTableUnreadable()
{
    KVDatabase db;
    // Renaming makes statements on TUser fail as on a missing table, while the rows themselves are
    // kept.
    db.query().exec(QStringLiteral("ALTER TABLE TUser RENAME TO TUserAway"));
}

// Renaming back in the destructor restores the table even when a failed check returns early from
// the test.
UserTableUnreadable::~UserTableUnreadable()
{
    KVDatabase db;
    db.query().exec(QStringLiteral("ALTER TABLE TUserAway RENAME TO TUser"));
}

QPointer<QTimer> onNextModal(std::function<void(QDialog*)> action)
{
    // The dialog does not exist yet when this is called, so a timer looks for it every 10 ms. It
    // keeps firing inside the dialog's own event loop while the caller is blocked there.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The timer is also the context of the connection, so deleting it drops the action.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action]() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the action runs: an action that handles events while the dialog is still
        // open would otherwise be started a second time. deleteLater() is needed because this code
        // runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
    g_pendingModalActions.append(timer);
    return timer;
}

} // namespace UsersTestEnv
