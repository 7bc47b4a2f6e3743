/*
 * Drives the alarm model with device records and reads the effects in four places: the alarm list,
 * the table rows, the signals for the map, and the logs caught on their way out. Each test starts
 * with a fresh model and an empty tree object; add() turns a channel, a state and a type into a
 * record and passes it to addAlarm. List and table have separate contents: the filter decides what
 * gets a row, while the list takes alarms of every type. An alarm therefore may live on in one
 * after leaving the other, which the limit tests work through.
 */
#include "alarm/kvalarmrowsmodel.h"
#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "alarmtestsupport.h"
#include "common/kvlanguage.h"
#include "devices/kvgroupchannel.h"
#include "kvtestsupport.h"
#include "log/kvalarmlog.h"
#include "log/kvlog.h"
#include "log/kvlogtypes.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using AlarmTest::makePlacement;
using AlarmTest::record;

class tst_Model_Alarms : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QObject> tree;
    std::unique_ptr<Model_Alarms> model;
    QList<int> loggedKinds;
    QMetaObject::Connection logConnection;

    void add(const AlarmTest::Placement& placement, int channel, int state, int type)
    {
        // The record is a local, so its pointer is valid only during the addAlarm call.
        const KVDeviceAlarmRecord r = record(channel, state);
        model->addAlarm(placement.groupDevice, &r, type);
    }
    QString cell(int row, int column) const { return model->itemModel->index(row, column).data().toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        AlarmTest::prepareTexts();
        KvTest::setUpIdentity();
        // A logged-in user, so the alarm logs are built; the records are caught here instead
        // of being written.
        KVLog::setCurrentUserIdSource([] { return std::optional<qint64>(1); });
        // The direct connection runs the handler inside the emit, so a log is noted before the
        // code that wrote it goes on.
        logConnection = connect(
            KVLog::instance(), &KVLog::writeLog, this,
            [this](KVLogStruct* log) {
                // Only alarm logs are noted; a log of another kind is deleted without a trace.
                if (auto* alarm = dynamic_cast<KVAlarmLog*>(log))
                    loggedKinds << alarm->LogType;
                // The handler is the end of the line for the log object, so it has to free it,
                // noted or not.
                delete log;
            },
            Qt::DirectConnection);
    }

    void init()
    {
        tree = std::make_unique<QObject>();
        model = std::make_unique<Model_Alarms>();
        loggedKinds.clear();
    }

    void cleanup()
    {
        // The model goes before the tree, so it never outlives the placement objects its alarms
        // were raised on.
        model.reset();
        tree.reset();
    }

    void addAlarm_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVector<int>>("filter");
        // An alarm can be listed without being shown: the list ignores the filter, the rows obey
        // it.
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QList<int>>("logs");
        // Number of the language text expected in the state column. It is 0 where nothing gets
        // listed, as the test returns before it is used.
        QTest::addColumn<int>("stateText");

        const QVector<int> all { 0, 1, 2 };
        // The placement has channels 0 and 1 only, so channel 7 matches none and the record is
        // dropped whole: no list entry, map signal, row or log.
        QTest::newRow("channel the group device lacks")
            << 7 << 1 << 0 << all << false << false << QList<int>() << 0;
        QTest::newRow("motion begins")
            << 1 << 1 << 0 << all << true << true << QList<int> { KVAlarmLogKind_Motion } << 324;
        // The end of a motion alarm is an alarm of its own, with its own row and log.
        QTest::newRow("motion ends") << 1 << 0 << 0 << all << true << true
                                     << QList<int> { KVAlarmLogKind_Motion } << 325;
        // Alarm inputs are listed and shown but write no log, at their begin or their end.
        QTest::newRow("alarm input begins") << 0 << 1 << 1 << all << true << true << QList<int>() << 326;
        QTest::newRow("alarm input ends") << 1 << 0 << 1 << all << true << true << QList<int>() << 327;
        QTest::newRow("alarm input of a channel the group device lacks")
            << 5 << 1 << 1 << all << false << false << QList<int>() << 0;
        QTest::newRow("video loss ends")
            << 0 << 0 << 2 << all << true << true << QList<int> { KVAlarmLogKind_VideoLoss } << 329;
        // Type 0 is not in the filter of 1 and 2: the alarm gets no row, but is still listed,
        // logged and signalled to the map.
        QTest::newRow("filtered-out type") << 0 << 1 << 0 << QVector<int> { 1, 2 } << true << false
                                           << QList<int> { KVAlarmLogKind_Motion } << 324;
    }

    void addAlarm()
    {
        QFETCH(int, channel);
        QFETCH(int, state);
        QFETCH(int, type);
        QFETCH(QVector<int>, filter);
        QFETCH(bool, listed);
        QFETCH(bool, shown);
        QFETCH(QList<int>, logs);
        QFETCH(int, stateText);

        QAbstractItemModelTester tester(
            model->itemModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const AlarmTest::Placement placement = makePlacement(tree.get(), "g", "d", 2);
        // Set before the alarm comes, since this test is about the filter at arrival and not about
        // a rebuild.
        model->setFilter(filter);
        QSignalSpy mapSpy(model.get(), &Model_Alarms::sendAlarmInfoForEmap);
        add(placement, channel, state, type);

        QCOMPARE(model->alarms.size(), listed ? 1 : 0);
        QCOMPARE(mapSpy.size(), listed ? 1 : 0);
        QCOMPARE(model->itemModel->rowCount(), shown ? 1 : 0);
        QCOMPARE(loggedKinds, logs);
        QCOMPARE(model->liveAlarmCount(), listed ? 1 : 0);
        if (!listed)
            return;
        Model_Alarm* alarm = model->alarms.first();
        QCOMPARE(alarm->stateText, KVLanguage::text(stateText));
        QCOMPARE(alarm->state, state);
        // The second argument of the map signal carries the channel itself, not its name or
        // number.
        QCOMPARE(mapSpy.first().at(1).value<KVGroupChannel*>(), placement.channels.at(channel));
        if (!shown)
            return;
        QCOMPARE(model->alarmAtRow(0), alarm);
        QCOMPARE(cell(0, 1), QStringLiteral("g"));
        QCOMPARE(cell(0, 2), QStringLiteral("d"));
        QCOMPARE(cell(0, 3), placement.channels.at(channel)->Name);
        QCOMPARE(cell(0, 5), KVLanguage::text(stateText));
        QCOMPARE(cell(0, 6), KVLanguage::text(333));
        QCOMPARE(cell(0, 7), KVLanguage::text(334));
    }

    void motionBeginAndEndWriteTwoLogs()
    {
        const AlarmTest::Placement placement = makePlacement(tree.get(), "g", "d", 1);
        add(placement, 0, 1, 0);
        add(placement, 0, 0, 0);
        QCOMPARE(loggedKinds, (QList<int> { KVAlarmLogKind_Motion, KVAlarmLogKind_Motion }));
        // The newest is on top, so the end of the motion is in row 0 and its begin in row 1.
        QCOMPARE(cell(0, 5), KVLanguage::text(325));
        QCOMPARE(cell(1, 5), KVLanguage::text(324));
    }

    void aFilteredOutAlarmStillTakesTheBottomRowOfAFullTable()
    {
        const AlarmTest::Placement placement = makePlacement(tree.get(), "g", "d", 1);
        for (int i = 0; i < Model_Alarms::MaxRows; ++i)
            add(placement, 0, 1, 0);
        model->setFilter({ 0 });
        // All 500 alarms are motion, so the narrower filter rebuilds the same full table.
        QCOMPARE(model->itemModel->rowCount(), 500);
        // The next alarm will drop the oldest one, which leaves this one at the bottom of the
        // table.
        Model_Alarm* secondOldest = model->alarms.at(1);
        // An alarm input is filtered out and adds no row, yet the full table gives up its bottom
        // row: 500 becomes 499.
        add(placement, 0, 1, 1);
        QCOMPARE(model->itemModel->rowCount(), 499);
        QCOMPARE(model->alarmAtRow(498), secondOldest);
        // Below the limit a shown alarm only adds its row.
        add(placement, 0, 1, 0);
        QCOMPARE(model->itemModel->rowCount(), 500);
        QCOMPARE(model->alarmAtRow(0), model->alarms.last());
        // This alarm has by now left the list as the oldest of 501, but its row stays until the
        // table is rebuilt.
        QCOMPARE(model->alarmAtRow(499), secondOldest);
        // A rebuild shows the listed alarms of the shown type again.
        model->setFilter({ 0 });
        // The list holds 500 alarms, one of them the alarm input, so 499 motion alarms get a row.
        QCOMPARE(model->itemModel->rowCount(), 499);
    }

    void alarm501DropsTheOldestListEntry()
    {
        const AlarmTest::Placement placement = makePlacement(tree.get(), "g", "d", 1);
        // Keeps the pointer of each alarm in order of arrival, so that the list's ends can be
        // compared with what was sent.
        QSignalSpy mapSpy(model.get(), &Model_Alarms::sendAlarmInfoForEmap);
        for (int i = 0; i < Model_Alarms::MaxAlarms + 1; ++i)
            add(placement, 0, 1, 1);
        QCOMPARE(model->alarms.size(), 500);
        // After 501 alarms the first is gone, so the list starts with the second one, number 1 in
        // the spy.
        QCOMPARE(model->alarms.first(), mapSpy.at(1).at(0).value<Model_Alarm*>());
        QCOMPARE(model->alarms.last(), mapSpy.last().at(0).value<Model_Alarm*>());
        QCOMPARE(model->itemModel->rowCount(), 500);
        QCOMPARE(model->alarmAtRow(0), model->alarms.last());
    }

    void aStormKeepsAtMostAThousandAlarms()
    {
        const AlarmTest::Placement placement = makePlacement(tree.get(), "g", "d", 1);
        // Rows show only motion while the list takes every type, so rows and list part ways.
        model->setFilter({ 0 });
        // Type 0 comes in runs of 700, each followed by 1400 of type 1: motion at 0 to 699, inputs
        // at 700 to 2099, motion again from 2100.
        for (int i = 0; i < 10000; ++i)
            add(placement, 0, i % 2, (i / 700) % 3 == 0 ? 0 : 1);
        // The worst case is 500 rows and 500 list entries with no alarm in common, hence 1000.
        QVERIFY2(model->liveAlarmCount() <= 1000, qPrintable(QString::number(model->liveAlarmCount())));
        // Every row still reaches a living alarm.
        for (int row = 0; row < model->itemModel->rowCount(); ++row)
            QVERIFY(model->children().contains(model->alarmAtRow(row)));
        // The rebuild draws the rows from the list alone, so alarms that only a row still held are
        // freed and 500 remain.
        model->setFilter({ 0, 1, 2 });
        QCOMPARE(model->liveAlarmCount(), 500);
    }

    void filterOffAndOnRestoresRowsNewestOnTop()
    {
        const AlarmTest::Placement placement = makePlacement(tree.get(), "g", "d", 3);
        add(placement, 0, 1, 0);
        add(placement, 1, 1, 2);
        add(placement, 2, 1, 0);
        model->setFilter({ 2 });
        // Only the alarm of channel 1 has type 2.
        QCOMPARE(model->itemModel->rowCount(), 1);
        model->setFilter({ 0, 1, 2 });
        QCOMPARE(model->itemModel->rowCount(), 3);
        // The rebuild walks the list so that the last alarm to arrive, on ch2, ends on top again.
        QCOMPARE(cell(0, 3), QStringLiteral("ch2"));
        QCOMPARE(cell(1, 3), QStringLiteral("ch1"));
        QCOMPARE(cell(2, 3), QStringLiteral("ch0"));
        model->setFilter({});
        // An empty filter shows no type at all, rather than every type; the list keeps its three
        // alarms.
        QCOMPARE(model->itemModel->rowCount(), 0);
        QCOMPARE(model->alarms.size(), 3);
    }

    void clearLeavesTheHeaderAndClearsTheMaps()
    {
        const AlarmTest::Placement placement = makePlacement(tree.get(), "g", "d", 1);
        add(placement, 0, 1, 0);
        add(placement, 0, 0, 0);
        // The spy is made after both alarms, and clearing must send a single signal for the two of
        // them.
        QSignalSpy clearSpy(model.get(), &Model_Alarms::clearAllAlarmForEmap);
        model->clearAlarms();
        QCOMPARE(clearSpy.size(), 1);
        QCOMPARE(model->itemModel->rowCount(), 0);
        QCOMPARE(model->itemModel->columnCount(), 8);
        QCOMPARE(model->itemModel->headerData(0, Qt::Horizontal).toString(), KVLanguage::text(335));
        QCOMPARE(model->itemModel->headerData(7, Qt::Horizontal).toString(), KVLanguage::text(340));
        QVERIFY(model->alarms.isEmpty());
        QCOMPARE(model->liveAlarmCount(), 0);
    }

    void equallyNamedChannelsSignalTheAlarmingOne()
    {
        const AlarmTest::Placement first = makePlacement(tree.get(), "g", "d", 1, "c");
        const AlarmTest::Placement second = makePlacement(tree.get(), "g", "d", 1, "c");
        QSignalSpy mapSpy(model.get(), &Model_Alarms::sendAlarmInfoForEmap);
        // Only the second channel gets a flag other than 0, so the change to 0 below tells which
        // of the two the model handled.
        second.channels.first()->alarmStrategyFlag = 3;
        add(second, 0, 1, 0);
        QCOMPARE(mapSpy.size(), 1);
        // Group, device and channel names are equal in both placements, so only the pointer shows
        // that the channel came from the given group device and not from a search by name.
        QCOMPARE(mapSpy.first().at(1).value<KVGroupChannel*>(), second.channels.first());
        QCOMPARE(second.channels.first()->alarmStrategyFlag, 0);
        QCOMPARE(first.channels.first()->alarmStrategyFlag, 0);
    }

    void installsItselfForTheTreeWhileItLives()
    {
        // The casts give the address of the interface part of the model, which is what instance()
        // hands out.
        QCOMPARE(KVGroupTreeAlarmService::instance(), static_cast<KVGroupTreeAlarmService*>(model.get()));
        QCOMPARE(KVDeviceAlarmActions::instance(), static_cast<KVDeviceAlarmActions*>(model.get()));
        // Destroying the model must clear both instances, or the tree would call into a dead
        // object. The reset in cleanup then finds an empty pointer and does nothing.
        model.reset();
        QCOMPARE(KVGroupTreeAlarmService::instance(), nullptr);
        QCOMPARE(KVDeviceAlarmActions::instance(), nullptr);
    }
};

QTEST_MAIN(tst_Model_Alarms)
#include "tst_model_alarms.moc"
