/*
 * Checks which alarm actions stop when marked members are removed from a virtual device. The
 * fixture stores a hall and a virtual device row, starts the services once and waits until the
 * hall is logged in. The test then builds the members from the hall's channels, hangs three group
 * channels on them and raises a motion alarm on each. What stopped is read from the alarm model's
 * channel states and from the adapter's live previews and recordings.
 */
#include "alarm/alarm_process_s.h"
#include "alarm/kvalarmconfig.h"
#include "alarm/kvalarmconfigmodelmng.h"
#include "alarm/kvalarmconfigstrategy.h"
#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "alarmfleetsupport.h"
#include "alarmtestsupport.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvvirtualchannel.h"
#include "devices/kvvirtualchanneltable.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QSqlQuery>
#include <QTest>
#include <QWidget>

#include <memory>

// A member channel that leaves its virtual device takes the alarm actions of the channels that
// show it along, even where no tree item of the member is removed with it.

namespace {

// Hands back only whether the statement executed. The query's error text is lost with the local
// query, so a failure shows as a bare failed check in the caller.
bool run(const QString& statement)
{
    KVDatabase db;
    QSqlQuery query(db);
    return query.exec(statement);
}

} // namespace

class tst_AlarmVirtualMember : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Model_ServiceLocator> locator;
    // Looked up in the devices model by initTestCase. The test uses it both as the source of the
    // members and as the device of each shown channel.
    KVDevice* hall = nullptr;
    qint64 virtualDeviceId = -1;

    Model_Alarms* alarms() const { return Model_ServiceLocator::alarmsModel(); }
    // Null when the model holds no state for the channel, which the test reads as its actions
    // having ended.
    ALARM_PROCESS_S* stateOf(KVGroupChannel* c) const { return alarms()->channelStates.value(c, nullptr); }

    // A strategy that records on motion; the channel is linked to it.
    bool linkRecording(KVGroupChannel* c)
    {
        // Static, so the count runs on across calls and each channel gets a strategy name of its
        // own: "member 1", "member 2", "member 3".
        static int serial = 0;
        KVAlarmConfigStrategy* strategy
            = KVAlarmConfigModelMng::instance()->createStrategy(QStringLiteral("member %1").arg(++serial));
        if (!strategy)
            return false;
        // The manager's list is not limited to the new strategy, so the configs are picked by
        // StrategyID before they are changed.
        for (KVAlarmConfig* config : KVAlarmConfigModelMng::instance()->configs) {
            if (config->StrategyID == strategy->ID) {
                config->TriggerRecord = true;
                config->TriggerRecordTime = 1;
            }
        }
        c->alarmStrategyId = strategy->ID;
        c->alarmStrategyFlag = 1;
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(AlarmFleet::startClient(&error), qPrintable(error));
        const qint64 device = AlarmFleet::storeHall(false);
        QVERIFY(device > 0);
        virtualDeviceId = AlarmTest::insertRow(
            QStringLiteral("INSERT INTO TDevice(Name, ChannelNum, IsVirtualDevice) VALUES('Wall', 0, 1)"),
            {});
        QVERIFY(virtualDeviceId > 0);
        locator = AlarmFleet::startServices();
        QVERIFY(alarms());
        hall = Model_ServiceLocator::devicesModel()->deviceById(device);
        QVERIFY(hall);
        // The login completes while the event loop runs, so the status is polled for up to 15
        // seconds rather than read once.
        QTRY_COMPARE_WITH_TIMEOUT(hall->status(), DEV_LOGIN, 15000);
    }

    void cleanupTestCase()
    {
        // Must come before the locator is reset, since alarms() reaches the model through the
        // service locator.
        alarms()->stopAllAlarmActions();
        locator.reset();
        QKVAdapterRelease();
    }

    // Three members alarm and record; the first is removed, the second stays, the third is
    // marked but its row cannot be deleted, so it stays too.
    void onlyTheRemovedMembersActionsStop()
    {
        QWidget mainWindow;
        alarms()->setMainWindow(&mainWindow);

        KVDevice wall;
        wall.IsVirtualDevice = true;
        wall.ID = virtualDeviceId;
        wall.Name = QStringLiteral("Wall");
        // All four hall channels become members. Only members 0 to 2 get a group channel below;
        // the fourth has none.
        QCOMPARE(wall.addVirtualChannels(hall, -1, nullptr), 4);
        wall.renumberVirtualChannels();
        QVERIFY(KVVirtualChannelTable().insertChannels(&wall));

        // The virtual placement is the alarm model's only: no tree item shows the members.
        const AlarmTest::Placement shown = AlarmTest::makePlacement(this, "vg", "Wall", 3);
        for (int no = 0; no < 3; ++no) {
            KVGroupChannel* c = shown.channels.at(no);
            c->inVirtualDevice = true;
            c->virtualDevice = &wall;
            c->device = hall;
            c->VirtualChID = wall.virtualChannelAt(no)->ID;
            QVERIFY(linkRecording(c));
            const KVDeviceAlarmRecord r = AlarmTest::record(no, 1);
            alarms()->addAlarm(shown.groupDevice, &r, KVAlarmTypeMotion);
            QVERIFY(stateOf(c) && stateOf(c)->previewHandle);
        }
        QCOMPARE(KVAdapterControl::livePreviewCount(), 3);
        // Read now, because the handle can't be reached through the state once the first member's
        // state is gone.
        const int removedPort = kvAdapterHandleId(stateOf(shown.channels.at(0))->previewHandle);
        QVERIFY(KVAdapterControl::isRecording(removedPort));

        const qint64 lockedRow = wall.virtualChannelAt(2)->ID;
        // The trigger aborts the delete of this one row, so removal fails for member 2 while the
        // delete for member 0 goes through.
        QVERIFY(run(QStringLiteral("CREATE TRIGGER TTestKeepMember BEFORE DELETE ON TVirtualChannel "
                                   "WHEN OLD.ID = %1 BEGIN SELECT RAISE(ABORT, 'kept'); END")
                        .arg(lockedRow)));
        wall.setVirtualChannelMarked(0, true);
        wall.setVirtualChannelMarked(2, true);
        wall.removeMarkedVirtualChannels();
        QVERIFY(run(QStringLiteral("DROP TRIGGER TTestKeepMember")));

        QVERIFY(!stateOf(shown.channels.at(0)));
        QVERIFY(!KVAdapterControl::isRecording(removedPort));
        QVERIFY(stateOf(shown.channels.at(1)));
        QVERIFY(stateOf(shown.channels.at(2)));
        // Three previews less the removed member's one leaves two: the unmarked member and the one
        // whose row was kept.
        QCOMPARE(KVAdapterControl::livePreviewCount(), 2);

        alarms()->stopAllAlarmActions();
        QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
        // The main window is a local of this test, so the model must let go of it before the scope
        // ends.
        alarms()->setMainWindow(nullptr);
        // The channels point at the local wall, so the group is deleted while wall still exists.
        delete shown.group;
    }
};

QTEST_MAIN(tst_AlarmVirtualMember)
#include "tst_alarmvirtualmember.moc"
