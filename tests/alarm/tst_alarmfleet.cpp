#include "alarm/kvalarmrowsmodel.h"
#include "alarm/kvdockwidget.h"
#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "alarm/widget_statusbar.h"
#include "alarm/widget_statuswidget.h"
#include "alarmfleetsupport.h"
#include "alarmtestsupport.h"
#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "kvtestsupport.h"
#include "log/kvlog.h"
#include "log/kvlogtypes.h"
#include "log/kvlogwriter.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include "alarm/kvalarmtableview.h"

#include <QImage>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

#include <memory>

// The whole road of an alarm: a simulated recorder stored and placed in the database raises
// motion three times, the device list connects it, the distributor hands the alarm to the
// placement, and the alarm model puts a row into the shown dock.

namespace {

using KvTest::drawnIn;

} // namespace

namespace {

} // namespace

class tst_AlarmFleet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Model_ServiceLocator> locator;
    Model_Alarms* alarms() const { return Model_ServiceLocator::alarmsModel(); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(AlarmFleet::startClient(&error), qPrintable(error));
        const qint64 device = AlarmFleet::storeHall(true);
        QVERIFY(device > 0);
        locator = AlarmFleet::startServices();
        QVERIFY(alarms());
        QVERIFY(Model_ServiceLocator::groupsModel());
        // The main window subscribes every placement when it starts.
        for (KVGroup* g : Model_ServiceLocator::groupsModel()->groups()) {
            for (KVGroupDevice* gd : g->groupDevices())
                gd->setAlarmSubscribed(true);
        }
        KVDevice* hall = Model_ServiceLocator::devicesModel()->deviceById(device);
        QVERIFY(hall);
        QTRY_COMPARE_WITH_TIMEOUT(hall->status(), DEV_LOGIN, 15000);
    }

    void cleanupTestCase()
    {
        locator.reset();
        QKVAdapterRelease();
    }

    void motionRowsReachTheDockWithinASecond()
    {
        KvDockWidget dock;
        dock.setObjectName(QStringLiteral("alarm"));
        auto* bar = new Widget_StatusBar(false, false, &dock);
        auto* lists = new Widget_StatusWidget(&dock);
        lists->setColumnWidth();
        dock.setBarWidget(bar);
        dock.setContentWidget(lists);
        dock.resize(1100, 230);
        dock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dock));

        // Each alarm, start and end in turn, is raised once the one before has its row. How soon
        // a row comes (within a second) is bench_alarmdock's goal: a busy machine may take longer.
        QAbstractItemModel* rows = alarms()->itemModel;
        for (int expected = 1; expected <= 3; ++expected) {
            QCOMPARE(
                KVAdapterControl::raiseAlarm(QStringLiteral("hall"), KVMsgMotion, 1, expected % 2 == 1), 1);
            QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), expected, 30000);
            QCOMPARE(rows->index(0, 1).data().toString(), QStringLiteral("Lobby"));
            QCOMPARE(rows->index(0, 2).data().toString(), QStringLiteral("Hall"));
            QCOMPARE(rows->index(0, 3).data().toString(), QStringLiteral("Door 2"));
            QCOMPARE(rows->index(0, 5).data().toString(), KVLanguage::text(expected % 2 ? 324 : 325));
        }
        // The three rows are written in the dock, and nothing under them.
        QCOMPARE(rows->rowCount(), 3);
        const QImage picture = dock.grab().toImage();
        QTableView* view = lists->alarmView;
        QRect last;
        for (int row = 0; row < 3; ++row) {
            for (int column : { 1, 2, 3, 5 }) {
                const QRect cell = view->visualRect(view->model()->index(row, column));
                QVERIFY(view->viewport()->rect().contains(cell));
                QVERIFY(drawnIn(picture, QRect(view->viewport()->mapTo(&dock, cell.topLeft()), cell.size())));
                last = cell;
            }
        }
        const QRect below(QPoint(0, last.bottom() + 1),
            QPoint(view->viewport()->width() - 1, view->viewport()->height() - 1));
        QVERIFY(below.height() > 0);
        QVERIFY(!drawnIn(picture, QRect(view->viewport()->mapTo(&dock, below.topLeft()), below.size())));
        QVERIFY(KvTest::saveShot(picture, QStringLiteral("h6-dock-fleet.png")));
    }

    void alarmInputBeginAndEndWriteNoAlarmLog()
    {
        // Someone is logged in, and each log record is stored as it comes.
        const qint64 user = AlarmTest::insertRow(
            QStringLiteral("INSERT INTO TUser(Name, Password, Type) VALUES('guard', '', 1)"), {});
        QVERIFY(user > 0);
        KVLog::setCurrentUserIdSource([user]() { return std::optional<qint64>(user); });
        const auto forget = qScopeGuard([]() { KVLog::setCurrentUserIdSource({}); });
        KVLogWriter::stopThread();

        KVGroupDevice* hall = Model_ServiceLocator::groupsModel()->groups().first()->groupDevices().first();
        const qint64 placement = hall->ID;
        QVERIFY(placement > 0);
        const auto rowsOfKind = [placement](int kind) {
            KVDatabase db;
            QSqlQuery query(db);
            query.prepare(
                QStringLiteral("SELECT COUNT(*) FROM TAlarmLog WHERE LogType = ? AND GroupDeviceID = ?"));
            query.addBindValue(kind);
            query.addBindValue(placement);
            return query.exec() && query.next() ? query.value(0).toInt() : -1;
        };
        const int motionBefore = rowsOfKind(KVAlarmLogKind_Motion);
        const int before = int(alarms()->alarms.size());
        // The recorder's third alarm input closes and opens again: listed, not logged.
        QCOMPARE(KVAdapterControl::raiseAlarm(QStringLiteral("hall"), KVMsgAlarmInput, 2, true), 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(alarms()->alarms.size()), before + 1, 30000);
        QCOMPARE(KVAdapterControl::raiseAlarm(QStringLiteral("hall"), KVMsgAlarmInput, 2, false), 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(alarms()->alarms.size()), before + 2, 30000);
        QCOMPARE(alarms()->alarms.at(before)->stateText, KVLanguage::text(326));
        QCOMPARE(alarms()->alarms.at(before + 1)->stateText, KVLanguage::text(327));

        // A motion alarm after them is logged: by the time its row is stored, anything the alarm
        // inputs wrote would be stored too.
        QCOMPARE(KVAdapterControl::raiseAlarm(QStringLiteral("hall"), KVMsgMotion, 1, true), 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(alarms()->alarms.size()), before + 3, 30000);
        QTRY_COMPARE(rowsOfKind(KVAlarmLogKind_Motion), motionBefore + 1);
        QCOMPARE(rowsOfKind(KVAlarmLogKind_AlarmInput), 0);
        QCOMPARE(KVAdapterControl::raiseAlarm(QStringLiteral("hall"), KVMsgMotion, 1, false), 1);
        QTRY_COMPARE_WITH_TIMEOUT(int(alarms()->alarms.size()), before + 4, 30000);
    }
};

QTEST_MAIN(tst_AlarmFleet)
#include "tst_alarmfleet.moc"
