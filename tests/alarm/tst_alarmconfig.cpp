/*
 * Checks how alarm strategies are stored: the table classes that read and write the rows, and the
 * manager that keeps strategies and their records in memory. Before each test the manager is reset
 * and the database replaced, so that row counts and list positions can be compared exactly. The
 * table tests put rows in by plain SQL or through the table classes and read them back. The
 * manager tests go through KVAlarmConfigModelMng and then look at the database as well, since both
 * have to tell the same story. The services made in initTestCase serve the whole run.
 */
#include "alarm/kvalarmconfig.h"
#include "alarm/kvalarmconfigmodelmng.h"
#include "alarm/kvalarmconfigstrategy.h"
#include "alarm/kvalarmconfigstrategytable.h"
#include "alarm/kvalarmconfigtable.h"
#include "alarm/kvchannelalarmstrategy.h"
#include "alarm/kvchannelalarmstrategytable.h"
#include "alarmtestsupport.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvgroupchannel.h"
#include "kvtestsupport.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QListWidget>
#include <QTest>

#include <memory>

using AlarmTest::insertRow;
using AlarmTest::rowCount;

class tst_AlarmConfig : public QObject
{
    Q_OBJECT

private:
    // Filled in initTestCase and dropped in cleanupTestCase, after the manager has been reset.
    std::unique_ptr<Model_ServiceLocator> locator;

    // A stored channel for the link rows to point at.
    static qint64 insertChannel()
    {
        // The rows go in from parent to child, because each insert needs an id returned by an
        // earlier one: group and device, then the placement that joins them, then channel 0 on
        // that placement.
        const qint64 group
            = insertRow(QStringLiteral("INSERT INTO TGroup(Name, OrderNum) VALUES('g', 0)"), {});
        const qint64 device
            = insertRow(QStringLiteral("INSERT INTO TDevice(Name, ChannelNum) VALUES('d', 4)"), {});
        const qint64 groupDevice = insertRow(
            QStringLiteral(
                "INSERT INTO TGroupDevice(Name, DeviceID, GroupID, OrderNum) VALUES('gd', ?, ?, 0)"),
            { device, group });
        return insertRow(
            QStringLiteral(
                "INSERT INTO TGroupChannel(Name, GroupDeviceID, NO, OrderNum) VALUES('c', ?, 0, 0)"),
            { groupDevice });
    }

    // Counts the rows of one strategy. A query that fails gives -1, so a broken statement cannot
    // pass for the 0 that the deletion test expects. The table name is pasted into the text
    // because SQL placeholders stand for values only; pass literals here.
    static int rowsOf(const QString& table, qint64 strategyId)
    {
        KVDatabase db;
        db.query().prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE StrategyID = ?").arg(table));
        db.query().addBindValue(strategyId);
        if (!db.query().exec() || !db.query().next())
            return -1;
        return db.query().value(0).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        AlarmTest::prepareTexts();
        QVERIFY(KvTest::setUpClient());
        Model_MsgHelper::registerService();
        locator = std::make_unique<Model_ServiceLocator>();
        locator->createLoginServices();
    }

    void init()
    {
        // The manager is a singleton. Without the reset it would carry the strategies of the test
        // before into the new database.
        KVAlarmConfigModelMng::resetForTests();
        QString error;
        QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        KVAlarmConfigModelMng::resetForTests();
        locator.reset();
    }

    void emptyTablesReadAsEmptyLists()
    {
        // This also shows that a new database comes without any strategies, records or links, on
        // which the exact row counts of the other tests rest.
        QVERIFY(KVAlarmConfigStrategyTable().selectAll().isEmpty());
        QVERIFY(KVAlarmConfigTable().selectAll().isEmpty());
        QVERIFY(KVChannelAlarmStrategyTable().selectAll().isEmpty());
    }

    // The column holds an integer and the field a bool. The values 2 and -1 tell a test for "not
    // zero" from a comparison with 1, which would read both as false.
    void storedFlagsOtherThanZeroReadTrue_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("read");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("-1") << -1 << true;
    }

    void storedFlagsOtherThanZeroReadTrue()
    {
        QFETCH(int, stored);
        QFETCH(bool, read);
        const qint64 strategy
            = insertRow(QStringLiteral("INSERT INTO TAlarmConfigStrategy(Name) VALUES('s')"), {});
        // The four flags share one value, while the plain numbers differ from each other (3, 4, 5
        // and 2), so a column read into the wrong field shows up.
        QVERIFY(insertRow(
                    QStringLiteral(
                        "INSERT INTO TAlarmConfig(StrategyID, TriggerCapture, TriggerRecord,"
                        " TriggerRecordTime, TriggerPopup, TriggerPopupTime, TriggerSound,"
                        " SoundFilePath, CapturePicCount, AlarmType) VALUES(?, ?, ?, 3, ?, 4, ?, 'x', 5, 2)"),
                    { strategy, stored, stored, stored, stored })
            > 0);
        // The objects in the list belong to the caller, hence the qDeleteAll at the end.
        const QList<KVAlarmConfig*> configs = KVAlarmConfigTable().selectAll();
        QCOMPARE(configs.size(), 1);
        const KVAlarmConfig* c = configs.first();
        QCOMPARE(c->StrategyID, strategy);
        QCOMPARE(c->TriggerCapture, read);
        QCOMPARE(c->TriggerRecord, read);
        QCOMPARE(c->TriggerPopup, read);
        QCOMPARE(c->TriggerSound, read);
        QCOMPARE(c->TriggerRecordTime, 3);
        QCOMPARE(c->TriggerPopupTime, 4);
        QCOMPARE(c->CapturePicCount, 5);
        QCOMPARE(c->AlarmType, 2);
        qDeleteAll(configs);
    }

    void quotedNamesAndPathsAreStoredAsTyped()
    {
        // Holds both kinds of quote. The single one would end an SQL string literal early if the
        // name were pasted into the statement and not bound.
        const QString name = QStringLiteral("it's \"night\"");
        // Only stored, never opened; the quotes in it are what counts.
        const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("o'clock \"bell\".wav"));
        KVAlarmConfigStrategy strategy;
        strategy.Name = name;
        QVERIFY(KVAlarmConfigStrategyTable().insert(&strategy));
        // The insert writes the new row's id back into the object; the record below needs it as
        // its StrategyID.
        QVERIFY(strategy.ID > 0);
        KVAlarmConfig config(strategy.ID);
        config.AlarmType = 0;
        config.SoundFilePath = path;
        QVERIFY(KVAlarmConfigTable().insert(&config));
        // One more quote makes the updated path differ from the inserted one, so the value read
        // back can only come from the update.
        config.SoundFilePath = path + QLatin1Char('\'');
        QVERIFY(KVAlarmConfigTable().update(&config));

        const QList<KVAlarmConfigStrategy*> strategies = KVAlarmConfigStrategyTable().selectAll();
        QCOMPARE(strategies.size(), 1);
        QCOMPARE(strategies.first()->Name, name);
        const QList<KVAlarmConfig*> configs = KVAlarmConfigTable().selectAll();
        QCOMPARE(configs.size(), 1);
        QCOMPARE(configs.first()->SoundFilePath, path + QLatin1Char('\''));
        qDeleteAll(strategies);
        qDeleteAll(configs);
    }

    // An update finds its rows by StrategyID and AlarmType together, not by a row id. With the
    // types 1, 1 and 2 stored, a change for type 1 has to reach two rows and leave the third
    // alone.
    void updateChangesEveryRowOfThePair()
    {
        const qint64 strategy
            = insertRow(QStringLiteral("INSERT INTO TAlarmConfigStrategy(Name) VALUES('s')"), {});
        for (int type : { 1, 1, 2 }) {
            KVAlarmConfig config(strategy);
            config.AlarmType = type;
            QVERIFY(KVAlarmConfigTable().insert(&config));
        }
        KVAlarmConfig change(strategy);
        change.AlarmType = 1;
        change.TriggerPopup = true;
        change.TriggerPopupTime = 7;
        QVERIFY(KVAlarmConfigTable().update(&change));
        // No record has this strategy id, yet the update returns true: the result says that the
        // statement ran, not that a row was changed.
        change.StrategyID = strategy + 100;
        QVERIFY(KVAlarmConfigTable().update(&change));

        const QList<KVAlarmConfig*> configs = KVAlarmConfigTable().selectAll();
        QCOMPARE(configs.size(), 3);
        for (const KVAlarmConfig* c : configs) {
            QCOMPARE(c->TriggerPopup, c->AlarmType == 1);
            // Both rows of type 1 read 7. The row of type 2 keeps 1, the popup time that a new
            // KVAlarmConfig starts with.
            QCOMPARE(c->TriggerPopupTime, c->AlarmType == 1 ? 7 : 1);
        }
        qDeleteAll(configs);
    }

    void linkRowsRoundTrip()
    {
        const qint64 channel = insertChannel();
        const qint64 strategy
            = insertRow(QStringLiteral("INSERT INTO TAlarmConfigStrategy(Name) VALUES('s')"), {});
        QVERIFY(KVChannelAlarmStrategyTable().insert(channel, strategy));
        QList<KVChannelAlarmStrategy*> links = KVChannelAlarmStrategyTable().selectAll();
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first()->ChannelID, channel);
        QCOMPARE(links.first()->StrategyID, strategy);
        qDeleteAll(links);
        QVERIFY(KVChannelAlarmStrategyTable().deleteAll());
        // Counted by SQL, so the check does not depend on selectAll.
        QCOMPARE(rowCount(QStringLiteral("TChannelAlarmStrategy")), 0);
    }

    void emptyTableFillCreatesTheFirstStrategy()
    {
        KVAlarmConfigModelMng* manager = KVAlarmConfigModelMng::instance();
        // Creating the manager over empty tables adds nothing. The first strategy comes only with
        // the fill below.
        QVERIFY(manager->strategies.isEmpty());
        QListWidget list;
        manager->fillStrategyList(&list);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.item(0)->text(), KVLanguage::text(858).arg(0));
        // Exactly these two flags: the row can be selected but neither edited, dragged nor ticked.
        QCOMPARE(list.item(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QCOMPARE(list.item(0)->sizeHint(), QSize(0, 25));
        QCOMPARE(rowCount(QStringLiteral("TAlarmConfigStrategy")), 1);
        const QList<KVAlarmConfig*> configs = manager->configsOfRow(0);
        QCOMPARE(configs.size(), 3);
        // The position in the list equals the AlarmType, 0 to 2, so the order of the records is
        // part of what is checked.
        for (int type = 0; type < 3; ++type) {
            QCOMPARE(configs.at(type)->AlarmType, type);
            QCOMPARE(configs.at(type)->TriggerRecordTime, 1);
            QCOMPARE(configs.at(type)->SoundFilePath, QString(""));
        }
        QCOMPARE(rowsOf(QStringLiteral("TAlarmConfig"), manager->strategies.first()->ID), 3);
    }

    void queriesOutsideTheListAreEmpty()
    {
        KVAlarmConfigModelMng* manager = KVAlarmConfigModelMng::instance();
        QVERIFY(manager->createStrategy(QStringLiteral("a")));
        // With one strategy, row 1 is the first one past the end, and -1 is what a QListWidget
        // reports when it has no current row.
        QVERIFY(manager->configsOfRow(1).isEmpty());
        QVERIFY(manager->configsOfRow(-1).isEmpty());
        KVGroupChannel channel;
        channel.alarmStrategyId = -1;
        QVERIFY(manager->configsOfChannel(&channel).isEmpty());
        QVERIFY(manager->configsOfChannel(nullptr).isEmpty());
        channel.alarmStrategyId = manager->strategies.first()->ID;
        QCOMPARE(manager->configsOfChannel(&channel).size(), 3);
        QCOMPARE(manager->findStrategy(channel.alarmStrategyId), manager->strategies.first());
        QCOMPARE(manager->findStrategy(-5), nullptr);
    }

    void aStrategyWhoseRecordsFailIsNotStored()
    {
        KVAlarmConfigModelMng* manager = KVAlarmConfigModelMng::instance();
        {
            KVDatabase db;
            // The third record of every strategy is refused, after the first two went in.
            QVERIFY(db.query().exec(QStringLiteral(
                "CREATE TRIGGER refuse_video_loss BEFORE INSERT ON TAlarmConfig WHEN NEW.AlarmType = 2"
                " BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        }
        // The strategy row and two records are already written when the third is refused. Zero
        // rows in both tables show that the whole creation is undone, and the lists in memory have
        // to stay empty too, or they would hold a strategy that a reload could not find.
        QCOMPARE(manager->createStrategy(QStringLiteral("half")), nullptr);
        QVERIFY(manager->strategies.isEmpty());
        QVERIFY(manager->configs.isEmpty());
        QCOMPARE(rowCount(QStringLiteral("TAlarmConfigStrategy")), 0);
        QCOMPARE(rowCount(QStringLiteral("TAlarmConfig")), 0);
        QTRY_VERIFY(AlarmTest::noteTexts().contains(KVLanguage::text(431)));
    }

    void deletingRemovesRecordsAndLinksAndMovesLaterRowsUp()
    {
        KVAlarmConfigModelMng* manager = KVAlarmConfigModelMng::instance();
        KVAlarmConfigStrategy* first = manager->createStrategy(QStringLiteral("a"));
        KVAlarmConfigStrategy* second = manager->createStrategy(QStringLiteral("b"));
        KVAlarmConfigStrategy* third = manager->createStrategy(QStringLiteral("c"));
        QVERIFY(first && second && third);
        // Copied while the object surely exists; second is not touched after the deletion.
        const qint64 secondId = second->ID;
        QVERIFY(KVChannelAlarmStrategyTable().insert(insertChannel(), secondId));
        // The lists are compared by pointer: the very objects that answer for row 2 now must
        // answer for row 1 once "b" is gone.
        const QList<KVAlarmConfig*> thirdConfigs = manager->configsOfRow(2);

        QVERIFY(manager->deleteStrategy(1));
        QCOMPARE(manager->strategies, (QList<KVAlarmConfigStrategy*> { first, third }));
        QCOMPARE(manager->configsOfRow(1), thirdConfigs);
        // Three strategies with three records each make 9; without "b" there are 6, in memory and
        // in the table.
        QCOMPARE(manager->configs.size(), 6);
        QCOMPARE(rowsOf(QStringLiteral("TAlarmConfig"), secondId), 0);
        QCOMPARE(rowsOf(QStringLiteral("TChannelAlarmStrategy"), secondId), 0);
        QCOMPARE(rowCount(QStringLiteral("TAlarmConfig")), 6);

        // Rows 0 and 1 are left, so 2 lies just past the end.
        QVERIFY(!manager->deleteStrategy(2));
        QVERIFY(!manager->deleteStrategy(-1));
        QTRY_VERIFY(AlarmTest::noteTexts().contains(KVLanguage::text(429)));
    }

    void updateConfigWritesTheSharedRecord()
    {
        KVAlarmConfigModelMng* manager = KVAlarmConfigModelMng::instance();
        QVERIFY(manager->createStrategy(QStringLiteral("a")));
        KVAlarmConfig* motion = manager->configsOfRow(0).first();
        motion->TriggerCapture = true;
        QVERIFY(manager->updateConfig(motion));
        // Drops what the manager holds, so the next instance() has to read the tables. Without it
        // the check would only see the object changed above.
        KVAlarmConfigModelMng::resetForTests();
        KVAlarmConfig* reloaded = KVAlarmConfigModelMng::instance()->configsOfRow(0).first();
        QVERIFY(reloaded->TriggerCapture);
    }

    // The distributor keeps its alarm-sound rules until a writer of these tables says they
    // changed: every write of the manager says so.
    void writesTellTheDistributorItsSoundRulesChanged()
    {
        // Read first and then compared step by step, because the starting value depends on what
        // ran before.
        quint64 generation = DevMsgDistributor::alarmSoundRulesGeneration();
        KVAlarmConfigModelMng* manager = KVAlarmConfigModelMng::instance();

        QVERIFY(manager->createStrategy(QStringLiteral("a")));
        // One step for the whole creation, although it writes four rows: the strategy and its
        // three records.
        QCOMPARE(DevMsgDistributor::alarmSoundRulesGeneration(), ++generation);
        KVAlarmConfig* motion = manager->configsOfRow(0).first();
        motion->TriggerSound = true;
        QVERIFY(manager->updateConfig(motion));
        QCOMPARE(DevMsgDistributor::alarmSoundRulesGeneration(), ++generation);
        QVERIFY(manager->deleteStrategy(0));
        QCOMPARE(DevMsgDistributor::alarmSoundRulesGeneration(), ++generation);
        // A refused write says nothing.
        QVERIFY(!manager->deleteStrategy(0));
        QCOMPARE(DevMsgDistributor::alarmSoundRulesGeneration(), generation);
    }
};

QTEST_MAIN(tst_AlarmConfig)
#include "tst_alarmconfig.moc"
