/*
 * Sets up a program with its database, fills the tables, reads values back, and acts on dialogs
 * and notes. prepareProgram() has to run before the helpers that store or read rows. The dialog
 * helpers only start a timer and return; the work happens later, inside the event loop of the
 * confirm box, so they are called before the code that opens it. Neighbours registers itself for
 * eight interfaces while it lives and logs selected calls as strings, which tests compare
 * afterwards.
 */
#pragma once

#include "kvdbexec.h"

// Shared by the device-list tests: a fresh program folder and database, the simulated fleet,
// and one object standing in for every neighbour of the device list (distributor, alarm model,
// scheduled recorder, users and log areas) that records what it is asked.

#include "common/kvappinfo.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicealarmactions.h"
#include "devices/kvdevicelistlog.h"
#include "devices/kvdevicelistrights.h"
#include "devices/kvdevicelistrouter.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvdevicerouter.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvgrouptreealarmservice.h"
#include "devices/kvgrouptreerecordservice.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/widget_popup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

// A small body for the type that the record service handles by pointer, so that strategyId() below
// can read an ID. It is a global class, so a test using this header cannot include another
// definition of it.
class KVLocalRecordStrategy
{
public:
    qint64 ID = -1;
};

namespace DeviceListTest {

using KvDbTest::exec;

// Returns the first column of the first row as a number, so it also serves to read IDs and not
// only counts. A failed statement or an empty result gives -1. A NULL gives 0: MAX(ID) over an
// empty table yields one row with NULL, hence 0 and not -1.
inline int count(const QString& statement, const QVariantList& values = {})
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(statement);
    // Values are bound by position, so their order must follow the question marks in the
    // statement.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

inline QString text(const QString& statement, const QVariantList& values = {})
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return QStringLiteral("<none>");
    return query.value(0).toString();
}

// Fresh home, settings and factory database; the message helper exists.
inline void prepareProgram(std::unique_ptr<Model_ServiceLocator>& locator)
{
    KvTest::setUpClient();
    Model_ServiceLocator::appSettings()->setCompany(
        QStringLiteral("kelvomar"), QStringLiteral("1.0.0"), false);
    KvTest::freshDatabase();
    Model_MsgHelper::registerService();
    // The caller owns the locator. On a repeated call the new one is constructed before the
    // assignment destroys the old one.
    locator = std::make_unique<Model_ServiceLocator>();
    locator->createLoginServices();
}

inline void clearTables()
{
    // SQL cannot bind a table name as a value, so the names are put into the statement as text;
    // they come only from this fixed list.
    for (const char* table : { "TLocalRecordSchedule", "TChannelAlarmStrategy", "TVirtualChannel", "TGroup",
             "TDevice", "TDeviceRight", "TChannelRight" })
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}

// Answers the next confirm box with yes or cancel, after running `meanwhile` inside its loop.
inline void answerNextQuestion(bool yes, std::function<void()> meanwhile = {}, int* asked = nullptr)
{
    // On the heap, because this function returns before the box opens. The timer keeps polling
    // until a confirm box appears, so each call has to be matched by one box; otherwise it would
    // answer a box that belongs to a later step.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, yes, meanwhile, asked] {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        auto* box = shell ? shell->findChild<Widget_ConfirmBox*>() : nullptr;
        if (!box)
            return;
        // Stopped before `meanwhile` runs: if that opens an event loop of its own, another tick
        // would answer the same box again.
        timer->stop();
        // The counter is written when the box is found, long after the call returned, so the
        // caller's variable has to live until then.
        if (asked)
            ++*asked;
        if (meanwhile)
            meanwhile();
        if (yes)
            box->yesRequest();
        else
            box->cancelRequest();
        // Deleted later and not at once, since the timer's own signal is still being delivered.
        timer->deleteLater();
    });
    timer->start();
}

// Runs action once, while the next confirm box is open, without answering it.
inline void whileNextQuestionIsOpen(std::function<void()> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        if (!shell || !shell->findChild<Widget_ConfirmBox*>())
            return;
        // The timer is finished before the action starts, so the action may run its own event loop
        // or answer the box without being called a second time.
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

// A quit asked for inside a dialog's loop stays pending for every later event loop of the
// thread until an application loop has run; this runs an empty one.
inline void settlePendingQuit()
{
    // A quit() called before exec() would have no effect, so it is queued with a zero timer and
    // takes effect as soon as the loop runs.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// The texts of the popup notes on screen.
inline QStringList shownNotes()
{
    // Collects the text of each label in a visible note, including the empty text of a label that
    // shows a picture. Callers that compare whole lists have to filter those out.
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* note = qobject_cast<Widget_Popup*>(widget);
        if (!note || !note->isVisible())
            continue;
        for (const QLabel* label : note->findChildren<QLabel*>())
            texts << label->text();
    }
    return texts;
}

inline void closeNotes()
{
    // topLevelWidgets() returns a list of its own, so deleting widgets during the loop does not
    // disturb it. Hidden notes are deleted too.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<Widget_Popup*>(widget))
            delete widget;
    }
}

// While it lives, no commit that deletes the held device or group-channel row goes through:
// a table of the test's own refers to the row with a foreign key checked only at commit, the
// way a failing file or a constraint would refuse the commit.
class CommitBlocker
{
public:
    enum Row { Device, GroupChannel };
    // The held row must exist. Only one column is filled; the other stays NULL, and a NULL foreign
    // key is not checked. The table name is fixed, so only one blocker can exist at a time.
    CommitBlocker(Row row, qint64 id)
    {
        exec(QStringLiteral("CREATE TABLE TTestCommitBlocker ("
                            "DeviceID INTEGER REFERENCES TDevice(ID) DEFERRABLE INITIALLY DEFERRED, "
                            "ChannelID INTEGER REFERENCES TGroupChannel(ID) DEFERRABLE INITIALLY DEFERRED)"));
        exec(row == Device ? QStringLiteral("INSERT INTO TTestCommitBlocker(DeviceID) VALUES(?)")
                           : QStringLiteral("INSERT INTO TTestCommitBlocker(ChannelID) VALUES(?)"),
            { id });
    }
    ~CommitBlocker() { exec(QStringLiteral("DROP TABLE TTestCommitBlocker")); }
    // A copy would drop the table in its destructor while the first object still counts on it.
    CommitBlocker(const CommitBlocker&) = delete;
    CommitBlocker& operator=(const CommitBlocker&) = delete;
};

class Neighbours : public KVDeviceRouter,
                   public KVDeviceAlarmActions,
                   public KVDeviceRecordHooks,
                   public KVDeviceListRouter,
                   public KVDeviceListRights,
                   public KVDeviceListLog,
                   public KVGroupTreeRecordService,
                   public KVGroupTreeAlarmService
{
public:
    Neighbours()
    {
        // Each interface keeps one global instance, so a second Neighbours would take over from
        // the first, and the destructor of either would leave none registered. It has to be
        // created before the code under test calls these interfaces and must outlive those calls.
        KVDeviceRouter::setInstance(this);
        KVDeviceAlarmActions::setInstance(this);
        KVDeviceRecordHooks::setInstance(this);
        KVDeviceListRouter::setInstance(this);
        KVDeviceListRights::setInstance(this);
        KVDeviceListLog::setInstance(this);
        KVGroupTreeRecordService::install(this);
        KVGroupTreeAlarmService::install(this);
    }
    ~Neighbours() override
    {
        KVDeviceRouter::setInstance(nullptr);
        KVDeviceAlarmActions::setInstance(nullptr);
        KVDeviceRecordHooks::setInstance(nullptr);
        KVDeviceListRouter::setInstance(nullptr);
        KVDeviceListRights::setInstance(nullptr);
        KVDeviceListLog::setInstance(nullptr);
        KVGroupTreeRecordService::install(nullptr);
        KVGroupTreeAlarmService::install(nullptr);
    }

    KVDevicesModel* model = nullptr; // gets the device refreshes as the distributor passes them
    // Counts only the refreshes that reached the model, not those skipped for skipRow or for a
    // missing model.
    int refreshesPassedOn = 0;
    // Entries have the form "method:name" or "method:id", as in "closeDeviceViews:Yard", in the
    // order of the calls, so tests can check the order as well as the number.
    QStringList calls;
    // Devices named here are reported as busy by isDeviceBusy().
    QSet<QString> busyNames;
    // Handed out by scheduleMutex(), so this is the very lock that the code under test takes. The
    // methods below probe it to see whether it is held at the time of a call.
    QMutex schedule;
    QMutex recorder;
    bool scheduleHeldAtDrop = false;
    // Per stopDeviceRecords call: whether the schedule lock was held, and whether the device was
    // still in the list then.
    QStringList stopsWithScheduleHeld;
    QStringList stopsOfUnlistedDevices;

    // Needs the full entry with its argument. Inside the class it hides the free count(), which
    // reads the database.
    int count(const QString& call) const { return int(calls.count(call)); }

    // KVDeviceRouter
    void refreshDevice(KVDevice* device, bool skipRow) override
    {
        if (!skipRow && model) {
            ++refreshesPassedOn;
            model->refreshDevice(device);
        }
    }
    void refreshChannelStates(KVDevice*) override { }
    void closeDeviceViews(KVDevice* device) override
    {
        calls << QStringLiteral("closeDeviceViews:%1").arg(device->Name);
    }
    void applyChannelState(KVDevice*, int, int) override { }
    void applyChannelMask(KVDevice*, int) override { }
    void queueAlarm(KVDevice*, int, const QByteArray&) override { }
    void markAnalytics(KVDevice*, short) override { }
    void showStatusLetters(const QByteArray&, KVDevice*) override { }
    void addUpgradeDevice(KVDevice*) override { }
    void addAndStartUpgrade(KVDevice*) override { }
    void updateUpgrade(KVDevice*, int, int, bool) override { }
    void stopMainStreamViews(KVDevice*) override { }
    void stopRemotePlayback() override { }
    void virtualChannelRemoved(KVDevice* device, KVVirtualChannel* channel) override
    {
        if (model)
            model->dropVirtualChannelItems(device, channel);
    }
    void renameDeviceItems(KVDevice* device, const QString& name) override
    {
        // The tree is optional: without an active groups model the rename goes no further.
        if (KVGroupsModel* tree = KVGroupsModel::activeModel())
            tree->renameDeviceItems(device, name);
    }

    // KVDeviceAlarmActions
    void stopDeviceAlarmActions(KVDevice* device) override
    {
        calls << QStringLiteral("stopDeviceAlarmActions:%1").arg(device->Name);
    }

    // KVDeviceRecordHooks
    void deviceLoggedIn(KVDevice*) override { }
    void deviceDisconnected(KVDevice*) override { }
    void stopDeviceRecords(KVDevice* device) override
    {
        calls << QStringLiteral("stopDeviceRecords:%1").arg(device->Name);
        // QMutex is not recursive, so tryLock() also fails when the calling thread itself holds
        // the lock. This detects the lock without blocking; when the lock was free it is released
        // again at once.
        if (schedule.tryLock())
            schedule.unlock();
        else
            stopsWithScheduleHeld << device->Name;
        // Notes a device whose records are stopped only after it has left the list. Without a
        // model nothing is noted.
        if (model && !model->devices().contains(device))
            stopsOfUnlistedDevices << device->Name;
    }
    QMutex* scheduleMutex() override { return &schedule; }

    // KVDeviceListRouter
    bool isDeviceBusy(KVDevice* device) override { return busyNames.contains(device->Name); }
    void dropDeviceAlarms(KVDevice* device) override
    {
        calls << QStringLiteral("dropDeviceAlarms:%1").arg(device->Name);
        // The same probe as in stopDeviceRecords(), but it keeps one flag for all calls: once set,
        // it stays set until the test clears it.
        if (schedule.tryLock())
            schedule.unlock();
        else
            scheduleHeldAtDrop = true;
    }
    void closeChannelViews(KVGroupChannel* channel) override
    {
        // Channels are logged by ID and not by name, unlike the device calls.
        calls << QStringLiteral("closeChannelViews:%1").arg(channel->ID);
    }
    void closeVirtualChannelViews(qint64 deviceId, qint64 channelId) override
    {
        calls << QStringLiteral("closeVirtualChannelViews:%1:%2").arg(deviceId).arg(channelId);
    }

    // KVDeviceListRights
    void grantAddedDevice(qint64 deviceId) override
    {
        calls << QStringLiteral("grantAddedDevice:%1").arg(deviceId);
    }
    void removeDeviceRight(qint64 deviceId) override
    {
        calls << QStringLiteral("removeDeviceRight:%1").arg(deviceId);
    }
    void removeChannelRight(qint64 channelId) override
    {
        calls << QStringLiteral("removeChannelRight:%1").arg(channelId);
    }

    // KVDeviceListLog
    void writeAddDeviceLog(QObject* device) override
    {
        // The cast is not checked at run time, so the log interface must be given a KVDevice here.
        calls << QStringLiteral("writeAddDeviceLog:%1").arg(static_cast<KVDevice*>(device)->Name);
    }
    void writeModifyDeviceLog(QObject* device) override
    {
        calls << QStringLiteral("writeModifyDeviceLog:%1").arg(static_cast<KVDevice*>(device)->Name);
    }
    void writeModifyGroupDeviceLog(QObject*) override
    {
        calls << QStringLiteral("writeModifyGroupDeviceLog");
    }
    void writeModifyChannelLog(QObject*) override { calls << QStringLiteral("writeModifyChannelLog"); }

    // KVGroupTreeRecordService
    QMutex* recorderMutex() override { return &recorder; }
    void dropChannel(KVGroupChannel* channel) override
    {
        calls << QStringLiteral("dropChannel:%1").arg(channel->ID);
    }
    void removeFromStrategy(KVLocalRecordStrategy*, KVGroupChannel* channel) override
    {
        calls << QStringLiteral("removeFromStrategy:%1").arg(channel->ID);
    }
    qint64 strategyId(const KVLocalRecordStrategy* strategy) const override { return strategy->ID; }
    // These report success without storing anything, so callers go on as if the schedules had been
    // saved.
    bool deleteAllSchedules() override { return true; }
    bool insertSchedule(qint64, qint64, bool, bool) override { return true; }
    void clearStrategies() override { }

    // KVGroupTreeAlarmService
    void addAlarm(KVGroupDevice*, KVAlarmRecord*, int) override { }
    void stopChannelAlarmActions(KVGroupChannel* channel) override
    {
        calls << QStringLiteral("stopChannelAlarmActions:%1").arg(channel->ID);
    }
    bool deleteAllChannelStrategies() override { return true; }
    bool insertChannelStrategy(qint64, qint64) override { return true; }
};

// A stored device row, as the device page would have added it.
inline qint64 storeDevice(const QString& name, const QString& address, int port, const QString& user,
    const QString& password, unsigned channels, const QString& deviceId = {}, int idType = 0,
    bool isVirtual = false)
{
    // Returns -1 when the insert fails. Otherwise it returns the highest ID in the table, which is
    // taken to be that of the new row, so nothing else may add a device in between.
    if (!exec(QStringLiteral("INSERT INTO TDevice(Name, Address, DeviceID, IDType, Port, User, Password, "
                             "ChannelNum, IsVirtualDevice) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { name, address, deviceId, idType, port, user, password, channels, int(isVirtual) }))
        return -1;
    return count(QStringLiteral("SELECT MAX(ID) FROM TDevice"));
}

inline qint64 storeGroup(const QString& name, int order)
{
    exec(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES(?, ?)"), { name, order });
    return count(QStringLiteral("SELECT MAX(ID) FROM TGroup"));
}

// A placement with channels 0..channels-1 (VirtualChID per channel when given).
inline qint64 storePlacement(qint64 groupId, qint64 deviceId, const QString& name, int channels,
    const QList<qint64>& virtualIds = {}, const QList<int>& numbers = {})
{
    // Returns the ID of the placement. Group and device must be stored first, as their IDs go into
    // this row.
    exec(QStringLiteral("INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES(?, ?, ?, 0)"),
        { name, deviceId, groupId });
    const qint64 placement = count(QStringLiteral("SELECT MAX(ID) FROM TGroupDevice"));
    // Names count from 1 and channel numbers from 0: a placement "Yard" with two channels gives
    // "Yard-1" with NO 0 and "Yard-2" with NO 1. `numbers` replaces the leading ones, so {5} gives
    // NO 5 and then 1. Channels without an entry in `virtualIds` get 0.
    for (int n = 0; n < channels; ++n) {
        exec(QStringLiteral("INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, StreamType, StreamContent, "
                            "StreamProtocol, OrderNum, VirtualChID) VALUES(?, ?, ?, 1, 1, 1, ?, ?)"),
            { QStringLiteral("%1-%2").arg(name).arg(n + 1), placement, numbers.value(n, n), n,
                virtualIds.value(n, 0) });
    }
    return placement;
}

} // namespace DeviceListTest
